/*
 * Keeps the render state of a surface: shader, blending, depth, lighting, textures with their
 * environments, and lightmaps. On/off switches and per-stage bits are packed in _Flags, while bits
 * in _Touched record which groups of state have changed. The shader type decides which texture
 * calls are allowed, so it is chosen before textures and environments are set. The block of user
 * texture matrices exists only while a stage has its matrix enabled. Loading accepts older
 * layouts, checks ranges and counts, and marks everything as touched.
 */
#include "vyx/3d/material.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vyx/3d/driver.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{
const CRGBA OpaqueBlack(0, 0, 0, 255);
const CRGBA OpaqueWhite(255, 255, 255, 255);

// An enumeration read from a file must be one of its values.
template <class E> void serialCheckedEnum(IStream& f, E& value, sint32 count)
{
	if (f.isReading())
	{
		// The number is tested as an integer before the cast, so on a throw the setting keeps its
		// former value.
		sint32 v;
		f.serial(v);
		if (v < 0 || v >= count)
			throw EInvalidDataStream(f, "material setting out of range");
		value = static_cast<E>(v);
	}
	else
		f.serialEnum(value);
}

// A count read from a file, checked against what remains before anything is sized by it.
uint32 checkedCount(IStream& f, uint32 count, uint32 minBytesPerElement)
{
	// The product is formed in 64 bits and capped: 0x10000000 elements of 17 bytes would otherwise
	// wrap to 0x10000000 bytes and pass with far too little data.
	uint64 need = uint64(count) * minBytesPerElement;
	f.checkAvailableSize(need > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32(need));
	return count;
}
} // namespace

void CMaterial::CLightMap::serial(IStream& f)
{
	// Version 0 has no ambient colour, so the entry keeps the one it was constructed with.
	uint32 ver = f.serialVersion(1);
	f.serial(Factor);
	f.serial(DiffuseColor);
	if (ver >= 1)
		f.serial(AmbientColor);
	serialTexture(f, Texture);
}

// Layout inside materials of versions 3 to 6: no version number and no colours besides the factor.
void CMaterial::CLightMap::serial2(IStream& f)
{
	f.serial(Factor);
	serialTexture(f, Texture);
}

// Depth writing is the one switch that starts on. The blend factors are preset for ordinary
// transparency but have no effect until blending is enabled.
CMaterial::CMaterial()
    : _ShaderType(Normal), _Flags(IDRV_MAT_Z_WRITE), _SrcBlend(BlendSrcAlpha), _DstBlend(BlendInvSrcAlpha),
      _ZFunction(ZLessEqual), _ZBias(0), _Color(255, 255, 255, 255), _Emissive(0, 0, 0, 0), _Ambient(0, 0, 0, 0),
      _Diffuse(0, 0, 0, 0), _Specular(0, 0, 0, 0), _Shininess(0), _AlphaTestThreshold(0.5f), _Touched(0),
      _StainedGlassWindow(false), _TexCoordGenMode(0), _LightMapsDouble(false)
{
	// Unset until enableTexAddrMode; zero so that a new material always writes the same bytes.
	std::fill(std::begin(_TexAddrMode), std::end(_TexAddrMode), uint8(0));
}

// Delegates to the default constructor so that members outside the assignment, such as the driver
// record, start from a defined state.
CMaterial::CMaterial(const CMaterial& other) : CMaterial()
{
	_Flags = 0;
	_Touched = 0;
	operator=(other);
}

CMaterial& CMaterial::operator=(const CMaterial& other)
{
	// Textures end up shared by both materials, whereas the user matrices are duplicated. The
	// driver record is not copied: the target keeps its own, and the full touched mask below marks
	// all its state as changed. A new state member has to be added here as well as in serial.
	if (this == &other)
		return *this;
	_ShaderType = other._ShaderType;
	_Flags = other._Flags;
	_SrcBlend = other._SrcBlend;
	_DstBlend = other._DstBlend;
	_ZFunction = other._ZFunction;
	_ZBias = other._ZBias;
	_Color = other._Color;
	_Emissive = other._Emissive;
	_Ambient = other._Ambient;
	_Diffuse = other._Diffuse;
	_Specular = other._Specular;
	_Shininess = other._Shininess;
	_AlphaTestThreshold = other._AlphaTestThreshold;
	_TexCoordGenMode = other._TexCoordGenMode;
	_StainedGlassWindow = other._StainedGlassWindow;
	for (uint i = 0; i < IDRV_MAT_MAXTEXTURES; ++i)
	{
		_Textures[i] = other._Textures[i];
		_TexEnvs[i] = other._TexEnvs[i];
		_TexAddrMode[i] = other._TexAddrMode[i];
	}
	_LightMaps = other._LightMaps;
	_LightMapsDouble = other._LightMapsDouble;
	if (other._TexUserMat)
		_TexUserMat = std::make_unique<CUserTexMat>(*other._TexUserMat);
	else
		_TexUserMat.reset();
	_Touched = IDRV_TOUCHED_ALL;
	return *this;
}

CMaterial::~CMaterial()
{
	// The driver record goes first, while the textures and lightmaps of the material are still
	// held.
	_MatDrvInfo.kill();
	_LightMaps.clear();
	for (CSmartPtr<ITexture>& t : _Textures)
		t = nullptr;
	_TexUserMat.reset();
}

void CMaterial::initUnlit()
{
	// The shader comes first because it decides how setTexture treats the stages cleared below.
	// Blend factors, the alpha test switch, two-sidedness and texture environments are not reset,
	// so a reused material keeps them.
	setShader(Normal);
	setLighting(false, OpaqueBlack, OpaqueBlack, OpaqueBlack, OpaqueBlack, 10);
	setColor(OpaqueWhite);
	for (uint8 i = 0; i < IDRV_MAT_MAXTEXTURES; ++i)
		setTexture(i, nullptr);
	setZBias(0);
	setZFunc(ZLessEqual);
	setZWrite(true);
	setBlend(false);
	setAlphaTestThreshold(0.5f);
}

void CMaterial::initLit()
{
	// The lit flag is raised after this call because initUnlit clears it.
	initUnlit();
	_Flags |= IDRV_MAT_LIT;
	_Emissive = _Ambient = _Diffuse = _Specular = OpaqueBlack;
	_Shininess = 10;
	_Touched |= IDRV_TOUCHED_LIGHTING;
}

// ---------------------------------------------------------------------------------------------
// Shader and textures

void CMaterial::setShader(TShader val)
{
	// The old shader decides which stages may be cleared: LightMap and UserColor accept stage 0
	// alone, and for UserColor that clears stage 1 too. Textures are lost even when the shader
	// stays the same, so they must be set after this call.
	if (_ShaderType == LightMap || _ShaderType == UserColor)
		setTexture(0, nullptr);
	else
		for (uint8 i = 0; i < IDRV_MAT_MAXTEXTURES; ++i)
			setTexture(i, nullptr);

	if (val == UserColor)
	{
		// The environments are set while the shader still allows it.
		_ShaderType = Normal;
		// Stage 0 mixes the texture with the constant that setUserColor stores, and stage 1
		// multiplies the result by the diffuse colour. Both stages pass on the previous alpha.
		texEnvOpRGB(0, InterpolateTexture);
		texEnvArg0RGB(0, Texture, SrcColor);
		texEnvArg1RGB(0, Constant, SrcColor);
		texEnvOpAlpha(0, Replace);
		texEnvArg0Alpha(0, Previous, SrcAlpha);
		texEnvOpRGB(1, Modulate);
		texEnvArg0RGB(1, Previous, SrcColor);
		texEnvArg1RGB(1, Diffuse, SrcColor);
		texEnvOpAlpha(1, Replace);
		texEnvArg0Alpha(1, Previous, SrcAlpha);
	}
	// Set after the environments, which assert the Normal shader, and after the textures, which
	// were cleared under the old type.
	_ShaderType = val;
	_Touched |= IDRV_TOUCHED_SHADER;
}

void CMaterial::setTexture(uint8 stage, ITexture* ptex)
{
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	if (stage >= IDRV_MAT_MAXTEXTURES)
		return;
	if (_ShaderType == UserColor)
	{
		// One texture on both stages.
		vxassert(stage == 0);
		_Textures[0] = ptex;
		_Textures[1] = ptex;
		_Touched |= IDRV_TOUCHED_TEX_0 | IDRV_TOUCHED_TEX_1;
		return;
	}
	// Under this shader the numbered stages hold just the base texture; lightmaps go through
	// setLightMap.
	if (_ShaderType == LightMap)
		vxassert(stage == 0);
	_Textures[stage] = ptex;
	// The touched bits of the stages must stay consecutive, as stage 2 marks IDRV_TOUCHED_TEX_0 <<
	// 2.
	_Touched |= IDRV_TOUCHED_TEX_0 << stage;
}

ITexture* CMaterial::getTexture(uint8 stage) const
{
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	return stage < IDRV_MAT_MAXTEXTURES ? _Textures[stage].getPtr() : nullptr;
}

bool CMaterial::texturePresent(uint8 stage) const
{
	return getTexture(stage) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Blending, depth, alpha test

void CMaterial::setBlend(bool active)
{
	if (active)
		_Flags |= IDRV_MAT_BLENDING;
	else
		_Flags &= ~IDRV_MAT_BLENDING;
	// The switch and the blend factors have separate touched bits, so turning blending on or off
	// does not mark the factors as changed.
	_Touched |= IDRV_TOUCHED_BLEND;
}

void CMaterial::setSrcBlend(TBlend val)
{
	_SrcBlend = val;
	_Touched |= IDRV_TOUCHED_BLEND_FUNC;
}

void CMaterial::setDstBlend(TBlend val)
{
	_DstBlend = val;
	_Touched |= IDRV_TOUCHED_BLEND_FUNC;
}

void CMaterial::setBlendFunc(TBlend src, TBlend dst)
{
	_SrcBlend = src;
	_DstBlend = dst;
	_Touched |= IDRV_TOUCHED_BLEND_FUNC;
}

void CMaterial::setZFunc(TZFunc val)
{
	_ZFunction = val;
	_Touched |= IDRV_TOUCHED_ZFUNC;
}

void CMaterial::setZWrite(bool active)
{
	if (active)
		_Flags |= IDRV_MAT_Z_WRITE;
	else
		_Flags &= ~IDRV_MAT_Z_WRITE;
	_Touched |= IDRV_TOUCHED_ZWRITE;
}

void CMaterial::setZBias(float val)
{
	_ZBias = val;
	_Touched |= IDRV_TOUCHED_ZBIAS;
}

void CMaterial::setDoubleSided(bool active)
{
	if (active)
		_Flags |= IDRV_MAT_TWO_SIDED;
	else
		_Flags &= ~IDRV_MAT_TWO_SIDED;
	_Touched |= IDRV_TOUCHED_TWO_SIDED;
}

void CMaterial::setAlphaTest(bool active)
{
	if (active)
		_Flags |= IDRV_MAT_ALPHA_TESTING;
	else
		_Flags &= ~IDRV_MAT_ALPHA_TESTING;
	_Touched |= IDRV_TOUCHED_ALPHA_TEST;
}

void CMaterial::setAlphaTestThreshold(float thre)
{
	_AlphaTestThreshold = thre;
	_Touched |= IDRV_TOUCHED_ALPHA_TEST_THRESHOLD;
}

// ---------------------------------------------------------------------------------------------
// Colours and lighting

void CMaterial::setColor(CRGBA rgba)
{
	// Unchanged colours cost the driver nothing.
	if (_Color != rgba)
	{
		_Color = rgba;
		_Touched |= IDRV_TOUCHED_COLOR;
	}
}

// Replaces the whole diffuse colour, its alpha included, so an opacity set earlier is overwritten;
// setDiffuse preserves it.
void CMaterial::setLighting(bool active, CRGBA emissive, CRGBA ambient, CRGBA diffuse, CRGBA specular, float shininess)
{
	if (active)
		_Flags |= IDRV_MAT_LIT;
	else
		_Flags &= ~IDRV_MAT_LIT;
	_Emissive = emissive;
	_Ambient = ambient;
	_Diffuse = diffuse;
	_Specular = specular;
	_Shininess = shininess;
	_Touched |= IDRV_TOUCHED_LIGHTING;
}

void CMaterial::setEmissive(CRGBA emissive)
{
	_Emissive = emissive;
	_Touched |= IDRV_TOUCHED_LIGHTING;
}

void CMaterial::setAmbient(CRGBA ambient)
{
	_Ambient = ambient;
	_Touched |= IDRV_TOUCHED_LIGHTING;
}

void CMaterial::setDiffuse(CRGBA diffuse)
{
	// The alpha is the opacity, kept.
	_Diffuse.R = diffuse.R;
	_Diffuse.G = diffuse.G;
	_Diffuse.B = diffuse.B;
	_Touched |= IDRV_TOUCHED_LIGHTING;
}

void CMaterial::setOpacity(uint8 opa)
{
	// Opacity has no field of its own: it is the alpha of the diffuse colour.
	_Diffuse.A = opa;
	_Touched |= IDRV_TOUCHED_LIGHTING;
}

void CMaterial::setSpecular(CRGBA specular)
{
	_Specular = specular;
	_Touched |= IDRV_TOUCHED_LIGHTING;
}

void CMaterial::setShininess(float shininess)
{
	_Shininess = shininess;
	_Touched |= IDRV_TOUCHED_LIGHTING;
}

void CMaterial::setVertexColorLit(bool lit)
{
	if (lit)
		_Flags |= IDRV_MAT_VERTEX_COLOR_LIT;
	else
		_Flags &= ~IDRV_MAT_VERTEX_COLOR_LIT;
	_Touched |= IDRV_TOUCHED_LIGHTING;
}

// ---------------------------------------------------------------------------------------------
// Texture environments

void CMaterial::setTexEnvField(uint stage, CTexEnv::TField field, uint32 value)
{
	// Every single-field environment setter passes through here. Other shaders define their own
	// environments, hence the assertion on Normal. The stage is tested again so that a bad one is
	// dropped if execution goes on past the assertion.
	vxassert(_ShaderType == CMaterial::Normal);
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	if (stage >= IDRV_MAT_MAXTEXTURES)
		return;
	_TexEnvs[stage].set(field, value);
	_Touched |= IDRV_TOUCHED_TEXENV;
}

void CMaterial::texEnvOpRGB(uint stage, TTexOperator ope)
{
	setTexEnvField(stage, CTexEnv::OpRGB, uint32(ope));
}

void CMaterial::texEnvArg0RGB(uint stage, TTexSource src, TTexOperand oper)
{
	// An argument is two fields, where the value comes from and which part of it is used, so both
	// have to be written.
	setTexEnvField(stage, CTexEnv::SrcArg0RGB, uint32(src));
	setTexEnvField(stage, CTexEnv::OpArg0RGB, uint32(oper));
}

void CMaterial::texEnvArg1RGB(uint stage, TTexSource src, TTexOperand oper)
{
	setTexEnvField(stage, CTexEnv::SrcArg1RGB, uint32(src));
	setTexEnvField(stage, CTexEnv::OpArg1RGB, uint32(oper));
}

void CMaterial::texEnvArg2RGB(uint stage, TTexSource src, TTexOperand oper)
{
	setTexEnvField(stage, CTexEnv::SrcArg2RGB, uint32(src));
	setTexEnvField(stage, CTexEnv::OpArg2RGB, uint32(oper));
}

void CMaterial::texEnvOpAlpha(uint stage, TTexOperator ope)
{
	setTexEnvField(stage, CTexEnv::OpAlpha, uint32(ope));
}

void CMaterial::texEnvArg0Alpha(uint stage, TTexSource src, TTexOperand oper)
{
	// The alpha half combines single values, so a colour operand makes no sense here.
	vxassert(oper == SrcAlpha || oper == InvSrcAlpha);
	setTexEnvField(stage, CTexEnv::SrcArg0Alpha, uint32(src));
	setTexEnvField(stage, CTexEnv::OpArg0Alpha, uint32(oper));
}

void CMaterial::texEnvArg1Alpha(uint stage, TTexSource src, TTexOperand oper)
{
	vxassert(oper == SrcAlpha || oper == InvSrcAlpha);
	setTexEnvField(stage, CTexEnv::SrcArg1Alpha, uint32(src));
	setTexEnvField(stage, CTexEnv::OpArg1Alpha, uint32(oper));
}

void CMaterial::texEnvArg2Alpha(uint stage, TTexSource src, TTexOperand oper)
{
	vxassert(oper == SrcAlpha || oper == InvSrcAlpha);
	setTexEnvField(stage, CTexEnv::SrcArg2Alpha, uint32(src));
	setTexEnvField(stage, CTexEnv::OpArg2Alpha, uint32(oper));
}

void CMaterial::texConstantColor(uint stage, CRGBA color)
{
	vxassert(_ShaderType == CMaterial::Normal);
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	if (stage >= IDRV_MAT_MAXTEXTURES)
		return;
	// The constant colour is stored beside the packed fields, not in them, so setTexEnvField
	// cannot write it.
	_TexEnvs[stage].ConstantColor = color;
	_Touched |= IDRV_TOUCHED_TEXENV;
}

uint32 CMaterial::getTexEnvMode(uint stage) const
{
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	// A getter has to return something, so the stage goes through clampStage instead of leading to
	// an early return.
	return _TexEnvs[clampStage(stage)].Env;
}

// Replaces every packed field of the stage in one go with a value such as getTexEnvMode returns.
// To copy a stage completely, the constant colour must be copied separately.
void CMaterial::setTexEnvMode(uint stage, uint32 packed)
{
	vxassert(_ShaderType == CMaterial::Normal);
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	if (stage >= IDRV_MAT_MAXTEXTURES)
		return;
	_TexEnvs[stage].Env = packed;
	_Touched |= IDRV_TOUCHED_TEXENV;
}

CMaterial::TTexOperator CMaterial::getTexEnvOpRGB(uint stage) const
{
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	return TTexOperator(_TexEnvs[clampStage(stage)].get(CTexEnv::OpRGB));
}

CMaterial::TTexOperator CMaterial::getTexEnvOpAlpha(uint stage) const
{
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	return TTexOperator(_TexEnvs[clampStage(stage)].get(CTexEnv::OpAlpha));
}

CRGBA CMaterial::getTexConstantColor(uint stage) const
{
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	return _TexEnvs[clampStage(stage)].ConstantColor;
}

void CMaterial::setUserColor(CRGBA userColor)
{
	vxassert(_ShaderType == CMaterial::UserColor);
	// Written directly because texConstantColor asserts the Normal shader. Stage 0 is the one
	// whose interpolation uses the constant.
	_TexEnvs[0].ConstantColor = userColor;
	_Touched |= IDRV_TOUCHED_TEXENV;
}

CRGBA CMaterial::getUserColor() const
{
	vxassert(_ShaderType == CMaterial::UserColor);
	return _TexEnvs[0].ConstantColor;
}

// ---------------------------------------------------------------------------------------------
// Addressing, coordinate generation, user matrices

void CMaterial::enableTexAddrMode(bool enable)
{
	if (enable)
	{
		// Enabling twice keeps the modes already chosen. Enabling after a disable resets them to
		// 0, although disabling leaves the array alone.
		if (_Flags & IDRV_MAT_TEX_ADDR)
			return;
		_Flags |= IDRV_MAT_TEX_ADDR;
		std::fill(std::begin(_TexAddrMode), std::end(_TexAddrMode), uint8(0));
	}
	else
		_Flags &= ~IDRV_MAT_TEX_ADDR;
}

// Addressing must be enabled first, since enabling it resets the modes. A mode out of range is not
// stored, which keeps the written value acceptable to serial.
void CMaterial::setTexAddressingMode(uint8 stage, TTexAddressingMode mode)
{
	vxassert(_Flags & IDRV_MAT_TEX_ADDR);
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	vxassert(mode < TexAddrCount);
	if (stage >= IDRV_MAT_MAXTEXTURES || uint32(mode) >= uint32(TexAddrCount))
		return;
	_TexAddrMode[stage] = uint8(mode);
}

CMaterial::TTexAddressingMode CMaterial::getTexAddressingMode(uint8 stage) const
{
	vxassert(_Flags & IDRV_MAT_TEX_ADDR);
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	return TTexAddressingMode(_TexAddrMode[clampStage(stage)]);
}

void CMaterial::setTexCoordGen(uint stage, bool generate)
{
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	if (stage >= IDRV_MAT_MAXTEXTURES)
		return;
	// One bit per stage, counted up from IDRV_MAT_TEXGEN_0, so those flags have to be consecutive.
	if (generate)
		_Flags |= IDRV_MAT_TEXGEN_0 << stage;
	else
		_Flags &= ~(IDRV_MAT_TEXGEN_0 << stage);
	_Touched |= IDRV_TOUCHED_TEXGEN;
}

bool CMaterial::getTexCoordGen(uint stage) const
{
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	return (_Flags & (IDRV_MAT_TEXGEN_0 << clampStage(stage))) != 0;
}

void CMaterial::setTexCoordGenMode(uint stage, uint32 mode)
{
	if (stage >= IDRV_MAT_MAXTEXTURES)
		return;
	// Each stage has two bits, cleared and then set: mode 3 on stage 2 uses shift 4 and fills the
	// mask 0x30. The mode is cut to 0 to 3, and the 16-bit field has room for eight stages at
	// most.
	uint32 shift = 2 * stage;
	_TexCoordGenMode = uint16((_TexCoordGenMode & ~(3u << shift)) | ((mode & 3u) << shift));
	_Touched |= IDRV_TOUCHED_TEXGEN;
}

uint32 CMaterial::getTexCoordGenMode(uint stage) const
{
	if (stage >= IDRV_MAT_MAXTEXTURES)
		return 0;
	return (_TexCoordGenMode >> (2 * stage)) & 3u;
}

void CMaterial::enableUserTexMat(uint stage, bool enabled)
{
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	if (stage >= IDRV_MAT_MAXTEXTURES)
		return;
	if (enabled)
	{
		// One block serves all stages and is allocated when the first is enabled. The test must
		// run before the stage's bit is raised, or the block would seem to exist already.
		if (!(_Flags & IDRV_MAT_USER_TEXMAT_ANY))
		{
			vxassert(_TexUserMat.get() == NULL);
			_TexUserMat = std::make_unique<CUserTexMat>();
		}
		_Flags |= IDRV_MAT_USER_TEXMAT_0 << stage;
		// Enabling a stage again also resets its matrix to identity.
		_TexUserMat->TexMat[stage].identity();
	}
	else if (_Flags & IDRV_MAT_USER_TEXMAT_ANY)
	{
		_Flags &= ~(IDRV_MAT_USER_TEXMAT_0 << stage);
		// When the last stage is disabled the block goes too, keeping the rule that it exists
		// exactly while one of the flags is set.
		if (!(_Flags & IDRV_MAT_USER_TEXMAT_ANY))
			_TexUserMat.reset();
	}
}

bool CMaterial::isUserTexMatEnabled(uint stage) const
{
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	return stage < IDRV_MAT_MAXTEXTURES && (_Flags & (IDRV_MAT_USER_TEXMAT_0 << stage)) != 0;
}

void CMaterial::setUserTexMat(uint stage, const CMatrix& m)
{
	vxassert(isUserTexMatEnabled(stage));
	vxassert(_TexUserMat.get() != NULL);
	// The stage needs enableUserTexMat first; without a block the matrix is dropped.
	if (stage >= IDRV_MAT_MAXTEXTURES || !_TexUserMat)
		return;
	_TexUserMat->TexMat[stage] = m;
}

const CMatrix& CMaterial::getUserTexMat(uint stage) const
{
	// Static, so that a reference to it stays valid after the call when there is no block to refer
	// to.
	static const CMatrix identityMatrix;
	vxassert(isUserTexMatEnabled(stage));
	if (stage >= IDRV_MAT_MAXTEXTURES || !_TexUserMat)
		return identityMatrix;
	return _TexUserMat->TexMat[stage];
}

void CMaterial::decompUserTexMat(uint stage, float& uTrans, float& vTrans, float& wRot, float& uScale, float& vScale)
{
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	vxassert(isUserTexMatEnabled(stage));
	const CMatrix& user = getUserTexMat(stage);

	// (u, v) to (u, 1 - v), its own inverse.
	CMatrix convert;
	convert.setRot(CVector(1, 0, 0), CVector(0, -1, 0), CVector(0, 0, 1));
	convert.setPos(CVector(0, 1, 0));
	CMatrix tmp, m;
	// Applies the flip on both sides, which expresses the user matrix in coordinates whose v axis
	// runs the other way.
	tmp.setMulMatrix(convert, user);
	m.setMulMatrix(tmp, convert);

	CVector i = m.getI();
	CVector j = m.getJ();
	// The scales are the lengths of the first two rows: i = (2, 0) and j = (0, 3) give 2 and 3.
	uScale = std::sqrt(i.x * i.x + j.x * j.x);
	vScale = std::sqrt(i.y * i.y + j.y * j.y);
	i.normalize();
	// Rounding can push the component slightly past 1, where acos would return NaN.
	wRot = std::acos(std::clamp(i.x, -1.f, 1.f));
	// The arc cosine covers only half a turn, so the sign of y picks the other half: i = (0, -1)
	// gives pi / 2, turned into 3 * pi / 2.
	if (i.y < 0)
		wRot = 2.f * std::numbers::pi_v<float> - wRot;

	CMatrix rot;
	rot.setRot(m.getI(), m.getJ(), m.getK());
	rot.invert();
	// Rotation and scale act around the centre of the texture, so the position is taken relative
	// to (0.5, 0.5) before they are undone. With no rotation and unit scale, a position of (0.25,
	// 0) yields uTrans = -0.25.
	CVector t = rot.mulVector(m.getPos() - CVector(0.5f, 0.5f, 0.f)) + CVector(0.5f, 0.5f, 0.f);
	uTrans = -t.x;
	vTrans = -t.y;
}

// ---------------------------------------------------------------------------------------------
// Lightmaps

void CMaterial::growLightMaps(uint lmapId)
{
	// Lightmaps may be set in any order. Setting id 3 with one entry present grows the list to
	// four, and the entries between have no texture until they are set.
	if (lmapId >= _LightMaps.size())
		_LightMaps.resize(size_t(lmapId) + 1);
}

void CMaterial::setLightMap(uint lmapId, ITexture* lmap)
{
	vxassert(_ShaderType == CMaterial::LightMap);
	growLightMaps(lmapId);
	_LightMaps[lmapId].Texture = lmap;
	_Touched |= IDRV_TOUCHED_LIGHTMAP;
}

ITexture* CMaterial::getLightMap(uint lmapId) const
{
	vxassert(_ShaderType == CMaterial::LightMap);
	// An id past the end is a normal question and gives null; unlike the setters, this does not
	// grow the list.
	return lmapId < _LightMaps.size() ? _LightMaps[lmapId].Texture.getPtr() : nullptr;
}

void CMaterial::setLightMapFactor(uint lmapId, CRGBA factor)
{
	// Under another shader the call is ignored without an assertion, whereas setLightMap asserts.
	if (_ShaderType != CMaterial::LightMap)
		return;
	growLightMaps(lmapId);
	_LightMaps[lmapId].Factor = factor;
	_Touched |= IDRV_TOUCHED_LIGHTMAP;
}

void CMaterial::setLightMapColors(uint lmapId, CRGBA ambColor, CRGBA diffColor)
{
	if (_ShaderType != CMaterial::LightMap)
		return;
	growLightMaps(lmapId);
	_LightMaps[lmapId].AmbientColor = ambColor;
	_LightMaps[lmapId].DiffuseColor = diffColor;
	_Touched |= IDRV_TOUCHED_LIGHTMAP;
}

// ---------------------------------------------------------------------------------------------
// Drivers

bool CMaterial::isSupportedByDriver(IDriver& drv, bool forceBaseCaps) const
{
	uint32 numTexStages = drv.getNumTextureStages();
	// Three stages are of no use to any shader: count two.
	if (numTexStages == 3)
		numTexStages = 2;
	// Answers as if the hardware had two stages at most, whatever the driver reports.
	if (forceBaseCaps)
		numTexStages = std::min(numTexStages, uint32(2));

	switch (_ShaderType)
	{
		case Normal:
		{
			// Counts the unbroken run of textures from stage 0, stopping at the first empty stage.
			// The operator checks below visit every textured stage.
			uint32 used = 0;
			while (used < IDRV_MAT_MAXTEXTURES && _Textures[used])
				++used;
			if (used > numTexStages)
				return false;
			for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
			{
				if (!_Textures[stage])
					continue;
				// Colour and alpha have separate operators, and one unsupported operator in either
				// is enough to refuse the material.
				const TTexOperator ops[2] = {TTexOperator(_TexEnvs[stage].get(CTexEnv::OpRGB)),
				                             TTexOperator(_TexEnvs[stage].get(CTexEnv::OpAlpha))};
				for (TTexOperator op : ops)
				{
					switch (op)
					{
						case InterpolateConstant:
							if (!drv.supportConstantBlendColor())
								return false;
							break;
						case BumpEnvMap:
							// Support depends on the stage as well as on the driver, and base
							// capabilities exclude it altogether.
							if (forceBaseCaps || !drv.supportBumpEnvMap() || !drv.isBumpEnvMapSupportedAtStage(stage))
								return false;
							break;
						case MultiplyAdd:
							if (!drv.supportMultiplyAddOperator())
								return false;
							break;
						default:
							break;
					}
				}
			}
			return true;
		}
		case UserColor:
		case LightMap:
		case Specular:
		case Cloud:
		case Water:
			return true;
		case Reserved1:
		case Reserved5:
			return false;
		case PerPixelLighting:
			return drv.supportPerPixelLighting(true);
		case PerPixelLightingNoSpecular:
			return drv.supportPerPixelLighting(false);
		default:
			vxstop;
			return false;
	}
}

void CMaterial::flushTextures(IDriver& driver, uint selectedTexture)
{
	for (CSmartPtr<ITexture>& tex : _Textures)
	{
		if (tex)
		{
			// The selection precedes the setup so that the driver receives the chosen texture of a
			// set. Lightmaps below are set up without a selection.
			tex->selectTexture(selectedTexture);
			driver.setupTexture(*tex);
		}
	}
	if (_ShaderType == LightMap)
		for (CLightMap& lm : _LightMaps)
			if (lm.Texture)
				driver.setupTexture(*lm.Texture);
}

void CMaterial::selectTextureSet(uint index)
{
	// Changes the selection without any driver work; flushTextures does both.
	for (CSmartPtr<ITexture>& tex : _Textures)
		if (tex)
			tex->selectTexture(index);
}

// ---------------------------------------------------------------------------------------------
// Serial

void CMaterial::serial(IStream& f)
{
	// The order of the fields is the file format. A new field needs a higher version and a test on
	// it, as with the ones below.
	uint32 ver = f.serialVersion(9);

	serialCheckedEnum(f, _ShaderType, shaderCount);
	// Read early because the flags decide which later sections are present: addressing modes and
	// user matrices.
	f.serial(_Flags);
	serialCheckedEnum(f, _SrcBlend, blendCount);
	serialCheckedEnum(f, _DstBlend, blendCount);
	serialCheckedEnum(f, _ZFunction, zfuncCount);
	f.serial(_ZBias);
	f.serial(_Color);
	f.serial(_Emissive, _Ambient, _Diffuse, _Specular);
	// When reading a version without the shininess or the alpha threshold, the material keeps its
	// present value, while the coordinate generation modes are reset to 0.
	if (ver >= 2)
		f.serial(_Shininess);
	if (ver >= 5)
		f.serial(_AlphaTestThreshold);
	if (ver >= 8)
		f.serial(_TexCoordGenMode);
	else if (f.isReading())
		_TexCoordGenMode = 0;

	for (uint stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
	{
		serialTexture(f, _Textures[stage]);
		CTexEnv& env = _TexEnvs[stage];
		if (ver < 1)
		{
			// Version 0 has a texture but no environment for each stage, so the stage gets the
			// default one and the loop moves on.
			if (f.isReading())
				env.setDefault();
			continue;
		}
		// One byte per field, masked to its width on reading.
		auto field = [&](CTexEnv::TField which)
		{
			// The byte carries the value in both directions: it starts as the current field and is
			// stored back only when reading.
			uint8 b = uint8(env.get(which));
			f.serial(b);
			if (f.isReading())
				env.set(which, b);
		};
		field(CTexEnv::OpRGB);
		field(CTexEnv::SrcArg0RGB);
		field(CTexEnv::OpArg0RGB);
		field(CTexEnv::SrcArg1RGB);
		field(CTexEnv::OpArg1RGB);
		// The third argument exists from version 9 on; with older data those fields are left as
		// they are.
		if (ver >= 9)
		{
			field(CTexEnv::SrcArg2RGB);
			field(CTexEnv::OpArg2RGB);
		}
		field(CTexEnv::OpAlpha);
		field(CTexEnv::SrcArg0Alpha);
		field(CTexEnv::OpArg0Alpha);
		field(CTexEnv::SrcArg1Alpha);
		field(CTexEnv::OpArg1Alpha);
		if (ver >= 9)
		{
			field(CTexEnv::SrcArg2Alpha);
			field(CTexEnv::OpArg2Alpha);
		}
		f.serial(env.ConstantColor);
	}

	if (ver >= 7)
	{
		uint32 n = uint32(_LightMaps.size());
		f.serial(n);
		if (f.isReading())
		{
			// Version byte, two colours and a pointer id at least.
			_LightMaps.clear();
			// Entries start from their defaults because the list was emptied first, which matters
			// for an entry that carries no ambient colour.
			_LightMaps.resize(checkedCount(f, n, 17));
		}
		for (CLightMap& lm : _LightMaps)
			lm.serial(f);
		f.serial(_LightMapsDouble);
	}
	else if (ver >= 3)
	{
		sint32 n = sint32(_LightMaps.size());
		// The tag calls have to keep this order, for they are part of the layout that versions 3
		// to 6 use around the list.
		f.xmlPushBegin("VECTOR");
		f.xmlSetAttrib("size");
		f.serial(n);
		f.xmlPushEnd();
		if (f.isReading())
		{
			// The count is signed in this layout, so a negative one must be refused before the
			// conversion to unsigned makes it huge.
			if (n < 0)
				throw EInvalidDataStream(f, "negative lightmap count");
			f.checkAvailableSize(uint32(n));
			_LightMaps.clear();
			// A colour and a pointer id at least.
			_LightMaps.resize(checkedCount(f, uint32(n), 12));
		}
		for (CLightMap& lm : _LightMaps)
		{
			f.xmlPush("ELM");
			lm.serial2(f);
			f.xmlPop();
		}
		f.xmlPop();
	}

	// Present only if the flag was set when the material was written, so the test relies on the
	// flags read above.
	if (ver >= 4 && (_Flags & IDRV_MAT_TEX_ADDR))
	{
		for (uint8& mode : _TexAddrMode)
		{
			f.serial(mode);
			if (f.isReading() && mode >= TexAddrCount)
				throw EInvalidDataStream(f, "texture addressing mode out of range");
		}
	}

	if (f.isReading())
	{
		// This flag overrides the colours just read. The diffuse alpha is left out because it
		// holds the opacity.
		if (_Flags & IDRV_MAT_DEFAULT_LIGHT_COLORS)
		{
			_Emissive = OpaqueBlack;
			_Ambient = OpaqueWhite;
			_Diffuse.R = _Diffuse.G = _Diffuse.B = 255;
			_Specular = OpaqueBlack;
		}
		// Any state may differ from what was there before the load, so nothing can be left
		// unmarked.
		_Touched = IDRV_TOUCHED_ALL;
		// Identity matrices, filled below from version 6 on.
		if (_Flags & IDRV_MAT_USER_TEXMAT_ANY)
			_TexUserMat = std::make_unique<CUserTexMat>();
		else
			_TexUserMat.reset();
	}

	if (ver >= 6)
	{
		// Stages without the flag have no matrix in the stream. A raised flag guarantees the block
		// exists: it was allocated above when reading, and by enableUserTexMat otherwise.
		for (uint stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
			if (_Flags & (IDRV_MAT_USER_TEXMAT_0 << stage))
				f.serial(_TexUserMat->TexMat[stage]);
	}
}

} // namespace VX3D
