/*
 * Provides the parts that particle types are assembled from: the handling of passes and
 * distance-based thinning, a material driven by blending modes, and mix-ins for colour, size,
 * angle and plane basis. Each mix-in holds either a constant or an owned scheme; a non-null scheme
 * pointer means the scheme is in force, so setting a constant deletes it. Their per-element calls
 * go through tables that must stay in step with the located's instances. The last part lets many
 * particles share a few rotating bases, each particle keeping only an index into the set.
 */
#include "vyx/3d/ps_particle_basic.h"

#include <cmath>

#include "vyx/3d/particle_system.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/quat.h"

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// CPSParticle

void CPSParticle::serial(VXMISC::IStream& f)
{
	// Streams older than a field's version leave that field at its present value. The newer flag
	// comes first in the stream, so the two tests cannot trade places.
	const uint32 ver = f.serialVersion(3);
	CPSLocatedBindable::serial(f);
	if (ver >= 3)
		f.serial(_UsesGlobalColorLighting);
	if (ver >= 2)
		f.serial(_NoAutoLOD);
}

// A particle type with both opaque and transparent faces draws in both render passes; the argument
// of draw tells it which faces are wanted, true for opaque.
void CPSParticle::step(TPSProcessPass pass)
{
	switch (pass)
	{
		case PSBlendRender:
			if (hasTransparentFaces())
				draw(false);
			break;
		case PSSolidRender:
			if (hasOpaqueFaces())
				draw(true);
			break;
		case PSToolRender:
			showTool();
			break;
		default:
			break;
	}
}

bool CPSParticle::hasParticles() const
{
	vxassert(_Owner);
	return _Owner && _Owner->getSize() != 0;
}

void CPSParticle::showTool()
{
	// Points are taken in pairs, one pair per line: 20 points make the 10 lines passed below.
	// Corners therefore appear twice, and the last point meets the first.
	static const CVector icon[] = {CVector(0, 2, 0),   CVector(1, 1, 0),     CVector(1, 1, 0),     CVector(2, 1, 0),
	                               CVector(2, 1, 0),   CVector(1, 0, 0),     CVector(1, 0, 0),     CVector(2, -1, 0),
	                               CVector(2, -1, 0),  CVector(0, -0.5f, 0), CVector(0, -0.5f, 0), CVector(-2, -1, 0),
	                               CVector(-2, -1, 0), CVector(-1, 0, 0),    CVector(-1, 0, 0),    CVector(-2, 1, 0),
	                               CVector(-2, 1, 0),  CVector(-1, 1, 0),    CVector(-1, 1, 0),    CVector(0, 2, 0)};
	displayIcon2d(icon, 10, 0.1f);
}

// Decides how many particles to process and the stride through them, in 16.16 fixed point where 1
// << 16 means every particle. Without a system the count is 0.
void CPSParticle::computeSrcStep(uint32& step, uint32& numToProcess)
{
	vxassert(_Owner && _Owner->getOwner());
	if (!_Owner || !_Owner->getOwner())
	{
		step = 1 << 16;
		numToProcess = 0;
		return;
	}
	const CParticleSystem& ps = *_Owner->getOwner();
	const uint32 n = _Owner->getSize();
	step = 1 << 16;
	numToProcess = n;
	// Auto-LOD only applies to sharable systems.
	if (_NoAutoLOD || !ps.isAutoLODEnabled() || !ps.isSharingEnabled() || n == 0)
		return;
	float dist = 1.f - ps.getOneMinusCurrentLODRatio();
	dist = std::clamp(dist, 0.f, 1.f);
	const float start = ps.getAutoLODStartDistPercent();
	if (dist <= start)
		return;
	// r falls from 1 at the start distance to 0 at full distance. With start 0.5, dist 0.75 and
	// exponent 2, r is 0.5 and f is 0.25, so 100 particles become 25. Exponents 0 and 1 both leave
	// f equal to r.
	float r = start == 1.f ? 0.f : (dist - 1.f) / (start - 1.f);
	r = std::clamp(r, 0.f, 1.f);
	float f = r;
	for (uint32 k = 1; k < ps.getAutoLODDegradationExponent(); ++k)
		f *= r;
	// At least one particle remains, which also keeps the division below from dividing by zero.
	numToProcess = std::max<uint32>(1, uint32(float(n) * f));
	// In this mode the kept particles are spread over the whole set: 100 reduced to 25 gives a
	// step of 4 << 16. Otherwise the first ones are taken. The 64-bit shift is needed for counts
	// above 65535.
	if (ps.getAutoLODMode())
		step = uint32((uint64(n) << 16) / numToProcess);
}

// ---------------------------------------------------------------------------------------------
// CPSMaterial

CPSMaterial::CPSMaterial()
{
	setBlendingMode(add);
}

// The mode is not stored; it exists only as material state that getBlendingMode reads back. A new
// mode needs a combination of its own there. The blended modes leave the depth buffer unwritten,
// while alphaTest writes it like an opaque surface.
void CPSMaterial::setBlendingMode(TBlendingMode mode)
{
	switch (mode)
	{
		case add:
			_Mat.setBlend(true);
			_Mat.setBlendFunc(CMaterial::BlendOne, CMaterial::BlendOne);
			_Mat.setZWrite(false);
			_Mat.setAlphaTest(false);
			break;
		case modulate:
			_Mat.setBlend(true);
			_Mat.setBlendFunc(CMaterial::BlendZero, CMaterial::BlendSrcColor);
			_Mat.setZWrite(false);
			_Mat.setAlphaTest(false);
			break;
		case alphaBlend:
			_Mat.setBlend(true);
			_Mat.setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha);
			_Mat.setZWrite(false);
			_Mat.setAlphaTest(false);
			break;
		case alphaTest:
			_Mat.setBlend(false);
			_Mat.setZWrite(true);
			_Mat.setAlphaTest(true);
			break;
		default:
			vxassert(0);
			break;
	}
}

CPSMaterial::TBlendingMode CPSMaterial::getBlendingMode() const
{
	// Asked first because alphaTest leaves the blend factors of the former mode in place, and they
	// would otherwise be mistaken for that mode.
	if (!_Mat.getBlend())
		return alphaTest;
	const CMaterial::TBlend src = _Mat.getSrcBlend();
	const CMaterial::TBlend dst = _Mat.getDstBlend();
	if (src == CMaterial::BlendOne && dst == CMaterial::BlendOne)
		return add;
	if (src == CMaterial::BlendZero && dst == CMaterial::BlendSrcColor)
		return modulate;
	if (src == CMaterial::BlendSrcAlpha && dst == CMaterial::BlendInvSrcAlpha)
		return alphaBlend;
	// Reached when the blend factors were set by other means than setBlendingMode.
	vxassert(0);
	return alphaTest;
}

void CPSMaterial::enableZTest(bool enabled)
{
	_Mat.setZFunc(enabled ? CMaterial::ZLess : CMaterial::ZAlways);
}

bool CPSMaterial::isZTestEnabled() const
{
	// Any comparison other than ZAlways counts as enabled, not just the ZLess set by enableZTest.
	return _Mat.getZFunc() != CMaterial::ZAlways;
}

// The blending mode is common to all versions. Version 2 adds the depth test as a bool; version 3
// packs it into a flag byte that also tells whether a depth bias follows.
void CPSMaterial::serial(VXMISC::IStream& f)
{
	const uint32 ver = f.serialVersion(3);
	sint32 mode = sint32(getBlendingMode());
	f.serial(mode);
	if (f.isReading())
	{
		// Checked before the cast, so a damaged stream raises an exception and the material keeps
		// its mode.
		if (mode < 0 || mode >= sint32(blendingModeCount))
			throw VXMISC::EInvalidDataStream(f, "particle material with an unknown blending mode");
		setBlendingMode(TBlendingMode(mode));
	}
	if (ver == 2)
	{
		bool zTest = isZTestEnabled();
		f.serial(zTest);
		if (f.isReading())
			enableZTest(zTest);
		return;
	}
	if (ver >= 3)
	{
		uint8 flags = 0;
		// Bit 0 is the depth test, bit 1 a nonzero bias. With the test on and a bias of 0.5 the
		// byte is 3 and a float follows; with no bias it is 1 and nothing follows. Reading without
		// bit 1 leaves the material's bias as it was.
		if (!f.isReading())
			flags = uint8((isZTestEnabled() ? 1 : 0) | (_Mat.getZBias() != 0.f ? 2 : 0));
		f.serial(flags);
		if (f.isReading())
			enableZTest((flags & 1) != 0);
		if (flags & 2)
		{
			float bias = _Mat.getZBias();
			f.serial(bias);
			if (f.isReading())
				_Mat.setZBias(bias);
		}
	}
}

// Uses stage 1 to multiply the output of stage 0 by a constant colour, in both RGB and alpha.
// Turning it off just removes the stage's texture, leaving its combiner settings in place.
void CPSMaterial::forceModulateConstantColor(bool force, const CRGBA& col)
{
	if (!force)
	{
		_Mat.setTexture(1, nullptr);
		return;
	}
	_Mat.texConstantColor(1, col);
	_Mat.texEnvOpRGB(1, CMaterial::Modulate);
	_Mat.texEnvOpAlpha(1, CMaterial::Modulate);
	_Mat.texEnvArg0RGB(1, CMaterial::Previous, CMaterial::SrcColor);
	_Mat.texEnvArg1RGB(1, CMaterial::Constant, CMaterial::SrcColor);
	_Mat.texEnvArg0Alpha(1, CMaterial::Previous, CMaterial::SrcAlpha);
	_Mat.texEnvArg1Alpha(1, CMaterial::Constant, CMaterial::SrcAlpha);
	// Stage 1 reads no texture in its formula but still needs one bound to run. This call also
	// clears any texture from stage 2 on.
	forceTexturedMaterialStages(2);
}

// Makes exactly the first count stages textured. Textures already set there are kept, gaps get a
// white pixel, which is neutral when modulated, and later stages are emptied.
void CPSMaterial::forceTexturedMaterialStages(uint count)
{
	ITexture* blank = nullptr;
	for (uint k = 0; k < IDRV_MAT_MAXTEXTURES; ++k)
	{
		if (k < count)
		{
			// A stage without a texture would stop the texture combiners.
			if (!_Mat.getTexture(uint8(k)))
			{
				if (!blank)
					blank = CTextureMem::getWhitePixelTexture();
				_Mat.setTexture(uint8(k), blank);
			}
		}
		else if (_Mat.getTexture(uint8(k)))
			_Mat.setTexture(uint8(k), nullptr);
	}
}

// ---------------------------------------------------------------------------------------------
// Value mix-ins

namespace
{
// Version 1: whether there is a scheme, then the scheme or the constant.
template <class T, class C> void serialSchemeOrConstant(VXMISC::IStream& f, CPSAttribMaker<T>*& scheme, C& constant)
{
	// Writes a flag and then only the value in force. When reading, the old scheme goes first, so
	// that it is not leaked and serialScheme starts from a null pointer. The constant keeps its
	// former value if the stream holds a scheme.
	f.serialVersion(1);
	if (f.isReading())
	{
		delete scheme;
		scheme = nullptr;
	}
	bool useScheme = scheme != nullptr;
	f.serial(useScheme);
	if (useScheme)
		serialScheme(f, scheme);
	else
		f.serial(constant);
}
} // namespace

CPSColoredParticle::~CPSColoredParticle()
{
	delete _ColorScheme;
}

// The material depends on whether the colour is constant or varies, so it is refreshed after the
// scheme changes, as in setColor.
void CPSColoredParticle::setColorScheme(CPSAttribMaker<CRGBA>* col)
{
	vxassert(col);
	psReplaceScheme(_ColorScheme, col, getColorOwner());
	updateMaterialForColor();
}

void CPSColoredParticle::setColor(CRGBA col)
{
	delete _ColorScheme;
	_ColorScheme = nullptr;
	_Color = col;
	updateMaterialForColor();
}

void CPSColoredParticle::newColorElement(const CPSEmitterState& info)
{
	_ColorTable.newElement(info, getColorOwner());
}

void CPSColoredParticle::deleteColorElement(uint32 index)
{
	_ColorTable.deleteElement(index, getColorOwner());
}

// An invalid capacity is ignored and the table keeps its size; the other resize methods of the
// mix-ins follow the same rule.
void CPSColoredParticle::resizeColor(uint32 size)
{
	if (CPSLocatedBindable::isValidInstanceCapacity(size))
		_ColorTable.resize(size, getColorOwner());
}

void CPSColoredParticle::serialColorScheme(VXMISC::IStream& f)
{
	serialSchemeOrConstant(f, _ColorScheme, _Color);
}

CPSSizedParticle::~CPSSizedParticle()
{
	delete _SizeScheme;
}

void CPSSizedParticle::setSizeScheme(CPSAttribMaker<float>* size)
{
	vxassert(size != NULL);
	psReplaceScheme(_SizeScheme, size, getSizeOwner());
}

void CPSSizedParticle::setSize(float size)
{
	delete _SizeScheme;
	_SizeScheme = nullptr;
	_ParticleSize = size;
}

void CPSSizedParticle::newSizeElement(const CPSEmitterState& info)
{
	_SizeTable.newElement(info, getSizeOwner());
}

void CPSSizedParticle::deleteSizeElement(uint32 index)
{
	_SizeTable.deleteElement(index, getSizeOwner());
}

void CPSSizedParticle::resizeSize(uint32 size)
{
	if (CPSLocatedBindable::isValidInstanceCapacity(size))
		_SizeTable.resize(size, getSizeOwner());
}

void CPSSizedParticle::serialSizeScheme(VXMISC::IStream& f)
{
	serialSchemeOrConstant(f, _SizeScheme, _ParticleSize);
}

float CPSRotated2DParticle::_RotTable[4 * 256];
bool CPSRotated2DParticle::_InitializedRotTab = false;

CPSRotated2DParticle::~CPSRotated2DParticle()
{
	delete _Angle2DScheme;
}

void CPSRotated2DParticle::setAngle2DScheme(CPSAttribMaker<float>* angle2DScheme)
{
	vxassert(angle2DScheme);
	psReplaceScheme(_Angle2DScheme, angle2DScheme, getAngle2DOwner());
}

void CPSRotated2DParticle::setAngle2D(float angle)
{
	delete _Angle2DScheme;
	_Angle2DScheme = nullptr;
	_Angle2D = angle;
}

void CPSRotated2DParticle::newAngle2DElement(const CPSEmitterState& info)
{
	_Angle2DTable.newElement(info, getAngle2DOwner());
}

void CPSRotated2DParticle::deleteAngle2DElement(uint32 index)
{
	_Angle2DTable.deleteElement(index, getAngle2DOwner());
}

void CPSRotated2DParticle::resizeAngle2D(uint32 size)
{
	if (CPSLocatedBindable::isValidInstanceCapacity(size))
		_Angle2DTable.resize(size, getAngle2DOwner());
}

void CPSRotated2DParticle::serialAngle2DScheme(VXMISC::IStream& f)
{
	serialSchemeOrConstant(f, _Angle2DScheme, _Angle2D);
}

// initRotTable must have run before this; the assertion is the only check, and the table is
// returned either way.
const float* CPSRotated2DParticle::getRotTable()
{
	vxassert(_InitializedRotTab);
	return _RotTable;
}

// Each of the 256 angles has four floats: the corners (-1, 1) and (1, 1) of a square after
// rotation, as x, y pairs. The other two corners are their negatives. Entry 64, a quarter turn,
// holds about -1, -1, -1, 1.
void CPSRotated2DParticle::initRotTable()
{
	const double pi = 3.14159265358979323846;
	float* p = _RotTable;
	for (uint32 k = 0; k < 256; ++k, p += 4)
	{
		const float c = float(std::cos(2.0 * pi * double(k) / 256.0));
		const float s = float(std::sin(2.0 * pi * double(k) / 256.0));
		p[0] = -c - s;
		p[1] = c - s;
		p[2] = c - s;
		p[3] = c + s;
	}
	_InitializedRotTab = true;
}

// By default the particle lies in the XY plane, facing along Z.
CPSRotated3DPlaneParticle::CPSRotated3DPlaneParticle()
{
	_PlaneBasis.X = CVector(1, 0, 0);
	_PlaneBasis.Y = CVector(0, 1, 0);
}

CPSRotated3DPlaneParticle::~CPSRotated3DPlaneParticle()
{
	delete _PlaneBasisScheme;
}

void CPSRotated3DPlaneParticle::setPlaneBasisScheme(CPSAttribMaker<CPlaneBasis>* basisMaker)
{
	vxassert(basisMaker);
	psReplaceScheme(_PlaneBasisScheme, basisMaker, getPlaneBasisOwner());
}

void CPSRotated3DPlaneParticle::setPlaneBasis(const CPlaneBasis& basis)
{
	delete _PlaneBasisScheme;
	_PlaneBasisScheme = nullptr;
	_PlaneBasis = basis;
}

void CPSRotated3DPlaneParticle::newPlaneBasisElement(const CPSEmitterState& info)
{
	_PlaneBasisTable.newElement(info, getPlaneBasisOwner());
}

void CPSRotated3DPlaneParticle::deletePlaneBasisElement(uint32 index)
{
	_PlaneBasisTable.deleteElement(index, getPlaneBasisOwner());
}

void CPSRotated3DPlaneParticle::resizePlaneBasis(uint32 size)
{
	if (CPSLocatedBindable::isValidInstanceCapacity(size))
		_PlaneBasisTable.resize(size, getPlaneBasisOwner());
}

// Unlike the other mix-ins, no flag is written ahead of the scheme: serialScheme is called even
// for a null pointer, and its result tells whether the constant basis follows. The two layouts are
// therefore not interchangeable.
void CPSRotated3DPlaneParticle::serialPlaneBasisScheme(VXMISC::IStream& f)
{
	f.serialVersion(1);
	if (f.isReading())
	{
		delete _PlaneBasisScheme;
		_PlaneBasisScheme = nullptr;
	}
	serialScheme(f, _PlaneBasisScheme);
	if (!_PlaneBasisScheme)
		f.serial(_PlaneBasis.X, _PlaneBasis.Y);
}

// ---------------------------------------------------------------------------------------------
// Shared rotations

namespace
{
CVector makeRandomUnitVector()
{
	// Drawn in separate statements because the evaluation order of constructor arguments is
	// unspecified; this way each draw goes to a known coordinate.
	const float x = float(VXMISC::crtRand() % 20000 - 10000);
	const float y = float(VXMISC::crtRand() % 20000 - 10000);
	const float z = float(VXMISC::crtRand() % 20000 - 10000);
	CVector v(x, y, z);
	// All three draws can be zero, and a zero vector has no direction to normalise.
	if (v.norm() == 0.f)
		return CVector(0, 0, 1);
	return v.normed();
}
} // namespace

// Replaces the whole set with random orientations, axes and speeds. With limits 1 and 3, a draw of
// 10000 gives a speed of 1 + 0.5 * 2 = 2; the upper limit itself is not reached, as the fraction
// stops at 19999 / 20000.
void drawRotationConfigs(std::vector<CRotationConfig>& configs, uint32 n, float minAngularSpeed, float maxAngularSpeed)
{
	configs.resize(n);
	for (CRotationConfig& config : configs)
	{
		config.Basis = CPlaneBasis(makeRandomUnitVector());
		config.Axis = makeRandomUnitVector();
		config.AngularSpeed =
		    minAngularSpeed + float(VXMISC::crtRand() % 20000) / 20000.f * (maxAngularSpeed - minAngularSpeed);
	}
}

// Gives every slot up to the owner's capacity a random configuration, including slots with no
// particle yet. Without an owner the table keeps its length. Zero configurations must return
// early, or the modulo would divide by zero.
void drawConfigIndexes(std::vector<uint32>& indexes, uint32 nbConfigs, const CPSLocated* owner)
{
	if (owner)
		indexes.resize(owner->getMaxSize(), 0);
	if (nbConfigs == 0)
		return;
	for (uint32& index : indexes)
		index = uint32(VXMISC::crtRand()) % nbConfigs;
}

// Turns each plane by its angular speed over dt. Only the normal, X ^ Y, is rotated, and the basis
// is rebuilt from it, so a spin about the normal itself does not show.
void turnRotationConfigs(std::vector<CRotationConfig>& configs, float dt)
{
	for (CRotationConfig& config : configs)
	{
		VXMISC::CQuat q;
		q.setAngleAxis(config.Axis, config.AngularSpeed * dt);
		CMatrix r;
		r.setRotFromQuat(q);
		config.Basis = CPlaneBasis(r.mulVector(config.Basis.X ^ config.Basis.Y));
	}
}

void CPSConfigIndexTable::newElement(const CPSEmitterState& /* info */, CPSLocated* owner)
{
	if (_Configs.empty() || !owner)
		return;
	// The located's size serves as the index of the newborn, so this must run before the size is
	// raised: with 5 particles, slot 5 is filled.
	const uint32 index = owner->getSize();
	if (index < _Indexes.size())
		_Indexes[index] = uint32(VXMISC::crtRand()) % uint32(_Configs.size());
}

void CPSConfigIndexTable::deleteElement(uint32 index, CPSLocated* owner)
{
	if (_Configs.empty() || !owner || owner->getSize() == 0)
		return;
	// The last particle's index moves into the freed slot, and the size must still include the one
	// being deleted. With 5 particles, deleting 1 copies slot 4 to slot 1.
	const uint32 last = owner->getSize() - 1;
	if (index < _Indexes.size() && last < _Indexes.size())
		_Indexes[index] = _Indexes[last];
}

void CPSConfigIndexTable::resize(uint32 capacity, CPSLocated* /* owner */)
{
	// Added slots refer to configuration 0 until a birth draws another. Without configurations the
	// table is left alone, since the indexes would have nothing to refer to.
	if (!_Configs.empty())
		_Indexes.resize(capacity, 0);
}

} // namespace VX3D
