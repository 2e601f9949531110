// The render state handed to the driver with every draw: shader, blending, depth, colours,
// four texture stages with their combine environments, and the lightmaps of the lightmap shader.
#ifndef VX3D_MATERIAL_H
#define VX3D_MATERIAL_H

#include <memory>
#include <vector>

#include "vyx/3d/texture.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::uint;
using VXMISC::uint16;
using VXMISC::uint32;
using VXMISC::uint8;

class IDriver;
class IMaterialDrvInfos;

// This sizes the texture, environment, addressing and user matrix arrays, and clampStage stops at
// it. The TEXGEN, USER_TEXMAT and TOUCHED_TEX bits are named for four stages too, so a higher
// value also needs new bits in those three groups.
constexpr uint32 IDRV_MAT_MAXTEXTURES = 4;

// State flags.
constexpr uint32 IDRV_MAT_Z_WRITE = 0x00000004;
constexpr uint32 IDRV_MAT_LIT = 0x00000010;
constexpr uint32 IDRV_MAT_DEFAULT_LIGHT_COLORS = 0x00000040;
constexpr uint32 IDRV_MAT_BLENDING = 0x00000080;
constexpr uint32 IDRV_MAT_TWO_SIDED = 0x00000100;
constexpr uint32 IDRV_MAT_ALPHA_TESTING = 0x00000200;
constexpr uint32 IDRV_MAT_TEX_ADDR = 0x00000400;
constexpr uint32 IDRV_MAT_VERTEX_COLOR_LIT = 0x00000800;
// One bit per stage in consecutive positions, so a stage's bit is this one shifted left by the
// stage number: stage 2 gives 0x1000 << 2 = 0x4000.
constexpr uint32 IDRV_MAT_TEXGEN_0 = 0x00001000;
constexpr uint32 IDRV_MAT_TEXGEN_1 = 0x00002000;
constexpr uint32 IDRV_MAT_TEXGEN_2 = 0x00004000;
constexpr uint32 IDRV_MAT_TEXGEN_3 = 0x00008000;
constexpr uint32 IDRV_MAT_USER_TEXMAT_0 = 0x00100000;
constexpr uint32 IDRV_MAT_USER_TEXMAT_1 = 0x00200000;
constexpr uint32 IDRV_MAT_USER_TEXMAT_2 = 0x00400000;
constexpr uint32 IDRV_MAT_USER_TEXMAT_3 = 0x00800000;
// Covers eight bits, 20 to 27, while the four stages use the low four. One test against it tells
// whether at least one stage has its user matrix bit set.
constexpr uint32 IDRV_MAT_USER_TEXMAT_ANY = 0x0FF00000;

// What changed since the driver last set the material up.
constexpr uint32 IDRV_TOUCHED_BLEND_FUNC = 0x00000001;
constexpr uint32 IDRV_TOUCHED_BLEND = 0x00000002;
constexpr uint32 IDRV_TOUCHED_SHADER = 0x00000004;
constexpr uint32 IDRV_TOUCHED_ZFUNC = 0x00000008;
constexpr uint32 IDRV_TOUCHED_ZBIAS = 0x00000010;
constexpr uint32 IDRV_TOUCHED_COLOR = 0x00000020;
constexpr uint32 IDRV_TOUCHED_LIGHTING = 0x00000040;
constexpr uint32 IDRV_TOUCHED_ZWRITE = 0x00000100;
constexpr uint32 IDRV_TOUCHED_TWO_SIDED = 0x00000200;
constexpr uint32 IDRV_TOUCHED_LIGHTMAP = 0x00000400;
constexpr uint32 IDRV_TOUCHED_ALPHA_TEST = 0x00000800;
constexpr uint32 IDRV_TOUCHED_ALPHA_TEST_THRESHOLD = 0x00001000;
constexpr uint32 IDRV_TOUCHED_TEXENV = 0x00002000;
constexpr uint32 IDRV_TOUCHED_TEXGEN = 0x00004000;
// Textures have a bit per stage, found by shifting this one by the stage number, whereas TEXENV
// and TEXGEN are single bits shared by the four stages and do not say which one changed.
constexpr uint32 IDRV_TOUCHED_TEX_0 = 0x00010000;
constexpr uint32 IDRV_TOUCHED_TEX_1 = 0x00020000;
constexpr uint32 IDRV_TOUCHED_TEX_2 = 0x00040000;
constexpr uint32 IDRV_TOUCHED_TEX_3 = 0x00080000;
// Sets all 32 bits, including those with no name here, so a test for a named bit succeeds after
// it.
constexpr uint32 IDRV_TOUCHED_ALL = 0xFFFFFFFF;

// On/off choices are bits of _Flags and the other settings have fields of their own; _Touched
// tells a driver which groups to send again. The CRefCount base lets smart pointers share a
// material, but one can also be a plain member, as in CLodCharacterManager.
class CMaterial : public VXMISC::CRefCount
{
public:
	// The two reserved entries hold places 1 and 5, which keeps LightMap at 3 and PerPixelLighting
	// at 6. Removing one would shift the number of each shader after it.
	enum TShader
	{
		Normal = 0,
		Reserved1,
		UserColor,
		LightMap,
		Specular,
		Reserved5,
		PerPixelLighting,
		PerPixelLightingNoSpecular,
		Cloud,
		Water,
		shaderCount
	};

	enum TBlend
	{
		BlendOne = 0,
		BlendZero,
		BlendSrcAlpha,
		BlendInvSrcAlpha,
		BlendSrcColor,
		BlendInvSrcColor,
		BlendConstantColor,
		BlendInvConstantColor,
		BlendConstantAlpha,
		BlendInvConstantAlpha,
		blendCount
	};

	enum TZFunc
	{
		ZAlways = 0,
		ZNever,
		ZEqual,
		ZNotEqual,
		ZLess,
		ZLessEqual,
		ZGreater,
		ZGreaterEqual,
		zfuncCount
	};

	// The ten operators run from 0 to 9 and have to fit the 4-bit operator fields of CTexEnv,
	// which leaves room for six more.
	enum TTexOperator
	{
		Replace = 0,
		Modulate,
		Add,
		AddSigned,
		InterpolateTexture,
		InterpolatePrevious,
		InterpolateDiffuse,
		InterpolateConstant,
		BumpEnvMap,
		MultiplyAdd,
		TexOperatorCount
	};

	// Four values, exactly what a 2-bit source field can hold; a fifth would be cut to 0 by
	// CTexEnv::set. Constant refers to the stage's own ConstantColor.
	enum TTexSource
	{
		Texture = 0,
		Previous,
		Diffuse,
		Constant
	};

	enum TTexOperand
	{
		SrcColor = 0,
		InvSrcColor,
		SrcAlpha,
		InvSrcAlpha
	};

	// Per-stage addressing operations of the driver.
	enum TTexAddressingMode
	{
		TextureOff = 0,
		FetchTexture,
		PassThrough,
		CullFragment,
		OffsetTexture,
		OffsetTextureScale,
		DependentARTexture,
		DependentGBTexture,
		DotProduct,
		DotProduct2D,
		DotProductCubeMap,
		DotProductReflectCubeMap,
		DotProductConstEyeReflectCubeMap,
		DotProductDiffuseCubeMap,
		DotProductDepthReplace,
		TexAddrCount
	};

	// One stage's combine setup packed in a word, and its constant colour.
	struct CTexEnv
	{
		uint32 Env;
		VXMISC::CRGBA ConstantColor;

		// Read through the fields below, this multiplies the texture by the previous stage, for
		// colour and alpha alike. The low half 0x1101 is Modulate with arguments Texture,
		// Previous, Previous, each as SrcColor; the high half 0x9981 is the same with SrcAlpha,
		// operand 2, which turns the argument nibbles into 8, 9 and 9.
		static constexpr uint32 DefaultEnv = 0x99811101;
		CTexEnv() : Env(DefaultEnv), ConstantColor(255, 255, 255, 255) {}
		void setDefault()
		{
			Env = DefaultEnv;
			ConstantColor = VXMISC::CRGBA(255, 255, 255, 255);
		}
		// Field offsets and widths in Env.
		enum TField
		{
			OpRGB = 0,
			SrcArg0RGB = 4,
			OpArg0RGB = 6,
			SrcArg1RGB = 8,
			OpArg1RGB = 10,
			SrcArg2RGB = 12,
			OpArg2RGB = 14,
			OpAlpha = 16,
			SrcArg0Alpha = 20,
			OpArg0Alpha = 22,
			SrcArg1Alpha = 24,
			OpArg1Alpha = 26,
			SrcArg2Alpha = 28,
			OpArg2Alpha = 30
		};
		// Two operators of 4 bits and twelve sources and operands of 2 bits fill the 32 bits
		// exactly, so there is no spare room for another field.
		static constexpr uint32 fieldWidth(TField f) { return (f == OpRGB || f == OpAlpha) ? 4 : 2; }
		// The field's enum value is its shift. OpArg0Alpha of the default word is (0x99811101 >>
		// 22) & 3 = 2, which is SrcAlpha.
		uint32 get(TField f) const { return (Env >> uint32(f)) & ((1u << fieldWidth(f)) - 1); }
		// Clears the field, then writes the value masked to its width, so neighbouring fields
		// survive a value that is too large. Such a value is cut without notice: 5 in SrcArg0RGB
		// is stored as 1.
		void set(TField f, uint32 value)
		{
			uint32 mask = ((1u << fieldWidth(f)) - 1) << uint32(f);
			Env = (Env & ~mask) | ((value << uint32(f)) & mask);
		}
	};

	// One lightmap of the lightmap shader.
	struct CLightMap
	{
		VXMISC::CSmartPtr<ITexture> Texture;
		VXMISC::CRGBA Factor = VXMISC::CRGBA(255, 255, 255, 255);
		VXMISC::CRGBA AmbientColor = VXMISC::CRGBA(0, 0, 0, 0);
		VXMISC::CRGBA DiffuseColor = VXMISC::CRGBA(255, 255, 255, 255);

		// The record of version 7 files on.
		void serial(VXMISC::IStream& f);
		// The record of versions 3 to 6.
		void serial2(VXMISC::IStream& f);
	};

	CMaterial();
	// The unique_ptr to the user matrices rules out a default copy, so both copy operations are
	// declared by hand. When a member is added, check that they carry it over.
	CMaterial(const CMaterial& other);
	CMaterial& operator=(const CMaterial& other);
	~CMaterial();

	void initUnlit();
	void initLit();

	// Shader and textures.
	void setShader(TShader val);
	TShader getShader() const { return _ShaderType; }
	void setTexture(uint8 stage, ITexture* ptex);
	ITexture* getTexture(uint8 stage) const;
	bool texturePresent(uint8 stage) const;

	// Blending, depth and alpha test.
	void setBlend(bool active);
	void setSrcBlend(TBlend val);
	void setDstBlend(TBlend val);
	void setBlendFunc(TBlend src, TBlend dst);
	void setZFunc(TZFunc val);
	void setZWrite(bool active);
	void setZBias(float val);
	void setDoubleSided(bool active);
	void setAlphaTest(bool active);
	void setAlphaTestThreshold(float thre);
	bool getBlend() const { return (_Flags & IDRV_MAT_BLENDING) != 0; }
	TBlend getSrcBlend() const { return _SrcBlend; }
	TBlend getDstBlend() const { return _DstBlend; }
	TZFunc getZFunc() const { return _ZFunction; }
	bool getZWrite() const { return (_Flags & IDRV_MAT_Z_WRITE) != 0; }
	float getZBias() const { return _ZBias; }
	bool getDoubleSided() const { return (_Flags & IDRV_MAT_TWO_SIDED) != 0; }
	bool getAlphaTest() const { return (_Flags & IDRV_MAT_ALPHA_TESTING) != 0; }
	float getAlphaTestThreshold() const { return _AlphaTestThreshold; }

	// Colours and lighting.
	void setColor(VXMISC::CRGBA rgba);
	// With only the first argument given, the four colours are passed as (0, 0, 0) and the
	// shininess as 10; lit colours have to be passed here or set afterwards.
	void setLighting(bool active, VXMISC::CRGBA emissive = VXMISC::CRGBA(0, 0, 0),
	                 VXMISC::CRGBA ambient = VXMISC::CRGBA(0, 0, 0), VXMISC::CRGBA diffuse = VXMISC::CRGBA(0, 0, 0),
	                 VXMISC::CRGBA specular = VXMISC::CRGBA(0, 0, 0), float shininess = 10);
	void setEmissive(VXMISC::CRGBA emissive);
	void setAmbient(VXMISC::CRGBA ambient);
	void setDiffuse(VXMISC::CRGBA diffuse);
	void setOpacity(uint8 opa);
	void setSpecular(VXMISC::CRGBA specular);
	void setShininess(float shininess);
	void setVertexColorLit(bool lit);
	// Writes the field alone and raises no touched bit, so the change does not show in getTouched.
	void setStainedGlassWindow(bool val) { _StainedGlassWindow = val; }
	VXMISC::CRGBA getColor() const { return _Color; }
	VXMISC::CRGBA getEmissive() const { return _Emissive; }
	VXMISC::CRGBA getAmbient() const { return _Ambient; }
	VXMISC::CRGBA getDiffuse() const { return _Diffuse; }
	// There is no separate opacity field: the value is the alpha of the diffuse colour.
	uint8 getOpacity() const { return _Diffuse.A; }
	VXMISC::CRGBA getSpecular() const { return _Specular; }
	float getShininess() const { return _Shininess; }
	bool isLighted() const { return (_Flags & IDRV_MAT_LIT) != 0; }
	bool getLightedVertexColor() const { return (_Flags & IDRV_MAT_VERTEX_COLOR_LIT) != 0; }
	bool getStainedGlassWindow() const { return _StainedGlassWindow; }

	// Texture environments (Normal shader only).
	void texEnvOpRGB(uint stage, TTexOperator ope);
	void texEnvArg0RGB(uint stage, TTexSource src, TTexOperand oper);
	void texEnvArg1RGB(uint stage, TTexSource src, TTexOperand oper);
	void texEnvArg2RGB(uint stage, TTexSource src, TTexOperand oper);
	void texEnvOpAlpha(uint stage, TTexOperator ope);
	void texEnvArg0Alpha(uint stage, TTexSource src, TTexOperand oper);
	void texEnvArg1Alpha(uint stage, TTexSource src, TTexOperand oper);
	void texEnvArg2Alpha(uint stage, TTexSource src, TTexOperand oper);
	void texConstantColor(uint stage, VXMISC::CRGBA color);
	// The word is CTexEnv::Env and has no room for the constant colour, so copying a stage's whole
	// environment also takes getTexConstantColor and texConstantColor.
	uint32 getTexEnvMode(uint stage) const;
	void setTexEnvMode(uint stage, uint32 packed);
	TTexOperator getTexEnvOpRGB(uint stage) const;
	TTexOperator getTexEnvOpAlpha(uint stage) const;
	VXMISC::CRGBA getTexConstantColor(uint stage) const;
	// The colour of the UserColor shader.
	void setUserColor(VXMISC::CRGBA userColor);
	VXMISC::CRGBA getUserColor() const;

	// Addressing modes.
	void enableTexAddrMode(bool enable = true);
	bool isTexAddrModeEnabled() const { return (_Flags & IDRV_MAT_TEX_ADDR) != 0; }
	void setTexAddressingMode(uint8 stage, TTexAddressingMode mode);
	TTexAddressingMode getTexAddressingMode(uint8 stage) const;

	// Coordinate generation and user texture matrices.
	void setTexCoordGen(uint stage, bool generate);
	bool getTexCoordGen(uint stage) const;
	void setTexCoordGenMode(uint stage, uint32 mode);
	uint32 getTexCoordGenMode(uint stage) const;
	void enableUserTexMat(uint stage, bool enabled = true);
	bool isUserTexMatEnabled(uint stage) const;
	void setUserTexMat(uint stage, const VXMISC::CMatrix& m);
	const VXMISC::CMatrix& getUserTexMat(uint stage) const;
	void decompUserTexMat(uint stage, float& uTrans, float& vTrans, float& wRot, float& uScale, float& vScale);

	// Lightmaps.
	void setLightMap(uint lmapId, ITexture* lmap);
	ITexture* getLightMap(uint lmapId) const;
	void setLightMapFactor(uint lmapId, VXMISC::CRGBA factor);
	void setLightMapColors(uint lmapId, VXMISC::CRGBA ambColor, VXMISC::CRGBA diffColor);
	// Counts the entries of the list, including those whose Texture is null.
	uint32 getNumLightMaps() const { return uint32(_LightMaps.size()); }
	// A reference to the live vector: pointers and iterators to its entries become invalid when a
	// larger lightmap id makes the list reallocate.
	const std::vector<CLightMap>& getLightMaps() const { return _LightMaps; }
	// Like the stained glass setting, this leaves _Touched as it was.
	void setLMCColors(bool doubled) { _LightMapsDouble = doubled; }
	bool getLightMapsDoubled() const { return _LightMapsDouble; }

	// Drivers and texture sets.
	bool isSupportedByDriver(IDriver& drv, bool forceBaseCaps) const;
	void flushTextures(IDriver& driver, uint selectedTexture);
	void selectTextureSet(uint index);

	void serial(VXMISC::IStream& f);

	// Read by drivers.
	uint32 getFlags() const { return _Flags; }
	uint32 getTouched() const { return _Touched; }
	// Clears just the bits passed and keeps the others pending: with 0x3 touched, clearing
	// IDRV_TOUCHED_BLEND_FUNC leaves 0x2, the blend bit.
	void clearTouched(uint32 flags) { _Touched &= ~flags; }
	// A stage out of range reads stage 0 here, while clampStage turns it into the last one: 7
	// gives 0 here and 3 there.
	const CTexEnv& getTexEnv(uint stage) const { return _TexEnvs[stage < IDRV_MAT_MAXTEXTURES ? stage : 0]; }

private:
	struct CUserTexMat
	{
		VXMISC::CMatrix TexMat[IDRV_MAT_MAXTEXTURES];
	};

	// Stage numbers past the last are reported and then clamped, so nothing is written outside.
	static uint clampStage(uint stage) { return stage < IDRV_MAT_MAXTEXTURES ? stage : IDRV_MAT_MAXTEXTURES - 1; }
	void setTexEnvField(uint stage, CTexEnv::TField field, uint32 value);
	void growLightMaps(uint lmapId);

	// The enum, number and bool members from here on have no initialiser, so they are undefined
	// until a constructor sets them; the same holds for one added later.
	TShader _ShaderType;
	uint32 _Flags;
	TBlend _SrcBlend;
	TBlend _DstBlend;
	TZFunc _ZFunction;
	float _ZBias;
	VXMISC::CRGBA _Color;
	VXMISC::CRGBA _Emissive;
	VXMISC::CRGBA _Ambient;
	VXMISC::CRGBA _Diffuse;
	VXMISC::CRGBA _Specular;
	float _Shininess;
	float _AlphaTestThreshold;
	uint32 _Touched;
	bool _StainedGlassWindow;
	// A single 16-bit word for the generation modes of the four stages, although
	// setTexCoordGenMode takes a 32-bit mode.
	uint16 _TexCoordGenMode;
	// One block holds the matrices of the four stages together, apart from the material to keep it
	// small. The pointer can be null, so test it before reading a matrix.
	std::unique_ptr<CUserTexMat> _TexUserMat;
	// Counted references: the raw pointer from getTexture stays valid only while this stage or
	// another smart pointer holds the texture.
	VXMISC::CSmartPtr<ITexture> _Textures[IDRV_MAT_MAXTEXTURES];
	// TTexAddressingMode values, 0 to 14, stored as bytes; they need a cast on the way out.
	uint8 _TexAddrMode[IDRV_MAT_MAXTEXTURES];
	// Each entry sets itself to the default environment when constructed, so a new material starts
	// with modulating stages.
	CTexEnv _TexEnvs[IDRV_MAT_MAXTEXTURES];

public:
	// The driver's record; empty until a driver sets the material up.
	VXMISC::CRefPtr<IMaterialDrvInfos> _MatDrvInfo;

private:
	// Indexed by lightmap id, so an entry's position is its identity and removing one from the
	// middle would renumber those after it.
	std::vector<CLightMap> _LightMaps;
	bool _LightMapsDouble;
};

} // namespace VX3D

#endif
