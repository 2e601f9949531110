// The trail rings of the trail renderers: sampling, level of detail and the four interpolations.
#include "vyx/3d/ps_ribbon_base.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_read_guard.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/3d/texture_mem.h"

namespace VX3D
{

namespace
{
// Lower limit for a time step or a distance used as a divisor. The time-spaced routines stop at a
// smaller interval, the length-spaced ones skip the segment.
constexpr float MinInterval = 0.00001f;

// The stride is in bytes, so points can be written straight into an interleaved vertex buffer.
// dest is taken by reference and moves on to the next vertex with each call.
inline void store(CVector*& dest, uint32 stride, const CVector& v)
{
	*dest = v;
	dest = reinterpret_cast<CVector*>(reinterpret_cast<VXMISC::uint8*>(dest) + stride);
}

inline void fill(CVector* dest, uint32 stride, uint32 count, const CVector& v)
{
	while (count--)
		store(dest, stride, v);
}

// Cubic Hermite value between p0 and p1 with tangents t0 and t1.
inline CVector hermite(float l, const CVector& p0, const CVector& t0, const CVector& p1, const CVector& t1)
{
	const float l2 = l * l, l3 = l2 * l;
	// The weights give exactly p0 at l = 0 and p1 at l = 1, so neighbouring segments meet at their
	// shared point. At l = 0.5 the weights are 0.5, 0.125, 0.5 and -0.125.
	return (2.f * l3 - 3.f * l2 + 1.f) * p0 + (l3 - 2.f * l2 + l) * t0 + (-2.f * l3 + 3.f * l2) * p1 + (l3 - l2) * t1;
}
} // namespace

CPSRibbonBase::CPSRibbonBase()
{
	initDateVect();
}

// Reading checks each stored value before it becomes an enum or a ring size, and throws on a bad
// one. Fields added by later versions come last, so an older stream leaves them at their present
// values.
void CPSRibbonBase::serial(VXMISC::IStream& f)
{
	CPSParticle::serial(f);
	const uint32 ver = f.serialVersion(2);
	if (f.isReading())
	{
		VXMISC::sint32 ribbonMode = 0, interpMode = 0;
		f.serial(ribbonMode, interpMode);
		if (ribbonMode < 0 || ribbonMode >= RibbonModeLast || interpMode < 0 || interpMode >= InterpModeLast)
			throw VXMISC::EInvalidDataStream(f, "particle trail mode out of range");
		_RibbonMode = TRibbonMode(ribbonMode);
		_InterpolationMode = TInterpolationMode(interpMode);
		uint32 nbSegs = 0;
		f.serial(nbSegs);
		// Must run before _NbSegs is set: the count is a divisor for the segment length below and
		// a factor of the ring allocation in resize().
		checkStoredNbSegs(f, nbSegs);
		_NbSegs = nbSegs;
	}
	else
	{
		f.serialEnum(_RibbonMode);
		f.serialEnum(_InterpolationMode);
		f.serial(_NbSegs);
	}
	f.serial(_SegDuration);
	if (_RibbonMode == FixedSize)
	{
		f.serial(_RibbonLength);
		// The segment length is not in the stream; it is derived again from the total. The
		// division relies on the count having been checked as non-zero.
		if (f.isReading())
			_SegLength = _RibbonLength / float(_NbSegs);
	}
	if (f.isReading())
	{
		// The stored count may give rings of another size, in which the old head slot could lie
		// out of range.
		_RibbonIndex = 0;
		if (_Owner)
		{
			resize(_Owner->getMaxSize());
			initDateVect();
			resetFromOwner();
		}
		else
			initDateVect();
	}
	if (ver >= 1)
		f.serial(_LODDegradation);
	if (ver >= 2)
	{
		if (f.isReading())
		{
			VXMISC::sint32 mode = 0;
			f.serial(mode);
			// PSMatrixModeCount itself is accepted, because it is the value that means "use the
			// matrix mode of the owner"; see getEffectiveMatrixMode().
			if (mode < 0 || mode > PSMatrixModeCount)
				throw VXMISC::EInvalidDataStream(f, "particle trail matrix mode out of range");
			_MatrixMode = TPSMatrixMode(mode);
		}
		else
			f.serialEnum(_MatrixMode);
	}
}

// Bounds the segment count alone, then the total number of ring points for all particles. Without
// an owner, or with one of zero capacity, the total is taken for one particle.
void CPSRibbonBase::checkStoredNbSegs(VXMISC::IStream& f, uint32 nbSegs) const
{
	if (nbSegs == 0 || nbSegs > getMaxNbSegs())
		throw VXMISC::EInvalidDataStream(f, "particle trail segment count out of range");
	const uint32 particles = _Owner ? std::max(_Owner->getMaxSize(), 1u) : 1u;
	// The product is made in 64 bits, since two large 32-bit factors could wrap round and pass the
	// test. 1000 particles with 30 segments count as 1000 * 32 = 32000 points.
	if (uint64_t(particles) * (uint64_t(nbSegs) + 2) > MaxStoredRingPoints)
		throw VXMISC::EInvalidDataStream(f, "particle trail rings too large");
}

// Reads the older header layout, in which the particle and bindable versions come first and their
// fields follow. The order of the reads is the stream format: _NoAutoLOD belongs to the particle
// version but comes after the bindable fields.
void CPSRibbonBase::serialOldParticleHeader(VXMISC::IStream& f)
{
	vxassert(f.isReading());
	const uint32 particleVer = f.serialVersion(2);
	const uint32 bindableVer = f.serialVersion(4);
	CPSReadGuard::serialOwner(f, _Owner);
	if (bindableVer >= 2)
	{
		VXMISC::sint32 lod = 0;
		f.serial(lod);
		if (lod < 0 || lod >= PSLodCount)
			throw VXMISC::EInvalidDataStream(f, "particle bindable LOD out of range");
		_LOD = TPSBindableLod(lod);
	}
	if (bindableVer >= 3)
		serialPSName(f, _Name);
	if (bindableVer >= 4)
	{
		uint32 id = 0;
		f.serial(id);
		setExternID(id);
	}
	if (particleVer >= 2)
		f.serial(_NoAutoLOD);
}

// A new segment count changes the size of every ring, so old samples no longer line up. The head
// goes back to slot 0, the rings are refilled from the particle positions and the dates are
// cleared.
void CPSRibbonBase::setTailNbSeg(uint32 nbSegs)
{
	vxassert(nbSegs >= 1);
	if (nbSegs < 1)
		return;
	_NbSegs = nbSegs;
	_RibbonIndex = 0;
	if (_Owner)
		resize(_Owner->getMaxSize());
	initDateVect();
}

void CPSRibbonBase::setRibbonLength(float length)
{
	vxassert(length > 0.f);
	_RibbonLength = length;
	// A length of 6 over 4 segments gives 1.5 per segment. updateLOD() stretches this value before
	// the length-spaced routines use it.
	_SegLength = length / float(_NbSegs);
}

void CPSRibbonBase::setRibbonMode(TRibbonMode mode)
{
	vxassert(mode < RibbonModeLast);
	if (mode < RibbonModeLast)
		_RibbonMode = mode;
}

void CPSRibbonBase::setInterpolationMode(TInterpolationMode mode)
{
	vxassert(mode < InterpModeLast);
	if (mode < InterpModeLast)
		_InterpolationMode = mode;
}

void CPSRibbonBase::setLODDegradation(float percent)
{
	vxassert(percent >= 0 && percent <= 1);
	_LODDegradation = percent;
}

void CPSRibbonBase::setMatrixMode(TPSMatrixMode mode)
{
	if (mode == _MatrixMode)
		return;
	// Set before the reset, because resetSingleRibbon() asks for the effective mode to convert the
	// positions.
	_MatrixMode = mode;
	// The rings start again in the new coordinate system.
	if (_Owner && !_Parametric)
		resetFromOwner();
}

// Resolves the mode in which ring points are stored: the trail's own if it has one, otherwise the
// owner's, or the system matrix when there is no owner. Sampling, reset and display must all go
// through here to agree on the coordinate system.
TPSMatrixMode CPSRibbonBase::getEffectiveMatrixMode() const
{
	if (_MatrixMode != PSMatrixModeCount)
		return _MatrixMode;
	return _Owner ? _Owner->getMatrixMode() : PSSystemMatrix;
}

const CMatrix& CPSRibbonBase::getLocalToWorldTrailMatrix() const
{
	// Static because the method returns a reference, which must outlive the call.
	static const CMatrix identity;
	const CParticleSystem* ps = _Owner ? _Owner->getOwner() : nullptr;
	if (!ps)
		return identity;
	return CPSLocated::getConversionMatrix(*ps, PSWorldMatrix, getEffectiveMatrixMode());
}

ITexture* CPSRibbonBase::createGradientTexture()
{
	// Two texels of four bytes: all channels 0, then all channels 255. Filtering between them
	// gives the fade along the trail. The array is static so that the bytes outlive this call.
	static VXMISC::uint8 texels[8] = {0, 0, 0, 0, 255, 255, 255, 255};
	auto* tex = new CTextureMem(texels, sizeof(texels), false, false, 2, 1);
	tex->setShareName("#GradBW");
	return tex;
}

void CPSRibbonBase::modulateStage(CMaterial& mat, uint stage, CMaterial::TTexSource a, CMaterial::TTexSource b)
{
	mat.texEnvOpRGB(stage, CMaterial::Modulate);
	mat.texEnvOpAlpha(stage, CMaterial::Modulate);
	mat.texEnvArg0RGB(stage, a, CMaterial::SrcColor);
	mat.texEnvArg1RGB(stage, b, CMaterial::SrcColor);
	mat.texEnvArg0Alpha(stage, a, CMaterial::SrcAlpha);
	mat.texEnvArg1Alpha(stage, b, CMaterial::SrcAlpha);
}

// Lighting applies if either the whole system forces it or this trail asks for it.
bool CPSRibbonBase::isGlobalColorLit() const
{
	const CParticleSystem* ps = _Owner ? _Owner->getOwner() : nullptr;
	return (ps && ps->getForceGlobalColorLightingFlag()) || usesGlobalColorLighting();
}

// Multiplies the colour by the lit global colour if lighting applies, otherwise by the plain
// global colour if the system has one to apply. With neither, or without a system, the colour
// comes back unchanged.
CRGBA CPSRibbonBase::getTrailColor(CRGBA color) const
{
	const CParticleSystem* ps = _Owner ? _Owner->getOwner() : nullptr;
	if (!ps)
		return color;
	CRGBA value = color;
	if (isGlobalColorLit())
		value.modulate(ps->getGlobalColorLighted(), color);
	else if (systemNeedsGlobalColor())
		value.modulate(ps->getGlobalColor(), color);
	return value;
}

// The motion pass records a new sample; the render passes only read the rings. Parametric trails
// skip the sampling, since they keep no rings.
void CPSRibbonBase::step(TPSProcessPass pass)
{
	if (pass == PSMotion)
	{
		if (!_Parametric)
			updateGlobals();
		return;
	}
	// A trail draws in the solid pass only if it has opaque faces and in the blend pass only if it
	// has transparent ones, so one with both is drawn twice.
	if (!((pass == PSSolidRender && hasOpaqueFaces()) || (pass == PSBlendRender && hasTransparentFaces())))
		return;
	uint32 srcStep, numToProcess;
	computeSrcStep(srcStep, numToProcess);
	if (!numToProcess || !_Owner || !_Owner->getOwner())
		return;
	CParticleSystem* ps = _Owner->getOwner();
	getTrailMaterial().setColor(isGlobalColorLit() ? ps->getGlobalColorLighted() : ps->getGlobalColor());
	displayRibbons(numToProcess, srcStep);
}

// Common start of the drawing. On false nothing is to be drawn and display is left unfilled; the
// caller must stop there.
bool CPSRibbonBase::beginTrailDisplay(uint32 nbRibbons, CPSAttribMaker<CRGBA>* colorScheme, CTrailDisplay& display)
{
	if (!nbRibbons)
		return false;
	vxassert(_Owner);
	if (!_Owner || !_Owner->getOwner())
		return false;
	// Must come before any ring is interpolated: it sets the _UsedNbSegs, _UsedSegDuration and
	// _UsedSegLength of this display. Fewer than two segments left by the level of detail means no
	// drawing.
	updateLOD();
	if (_UsedNbSegs < 2)
		return false;
	IDriver* driver = getDriver();
	if (!driver)
		return false;
	driver->setupModelMatrix(getLocalToWorldTrailMatrix());
	CPSLocated::NumDrawnParticles += nbRibbons;
	CVBnPB& buffers = getVBnPB();
	// The buffer takes the driver's colour order before it is filled, not at its activation.
	buffers.VB.setVertexColorFormat(CVertexBuffer::TVertexColorFormat(driver->getVertexColorFormat()));
	// updateColorFlags() returns true only when a colour condition has changed since its last
	// call, which tells the material setup whether its stages are out of date.
	setupTrailMaterial(updateColorFlags());
	display.Driver = driver;
	display.Buffers = &buffers;
	display.VertexSize = buffers.VB.getVertexSize();
	display.ColorOff = 0;
	if (colorScheme)
	{
		colorScheme->setColorType(CVertexBuffer::TVertexColorFormat(driver->getVertexColorFormat()));
		display.ColorOff = buffers.VB.getColorOff();
	}
	return true;
}

// Picks the texture stages from three conditions. Scheme and fading together need the gradient
// texture, because the diffuse colour already carries the scheme; a global colour then takes a
// second stage. A single product needs one stage, and a colour that needs no product uses none.
void CPSRibbonBase::setupUntexturedTrailMaterial(CPSMaterial& material, bool scheme, bool global, bool fading,
                                                 ITexture* (*gradient)(), bool clampGradient)
{
	CMaterial& mat = material.getMaterial();
	if (scheme && fading)
	{
		ITexture* tex = gradient();
		if (clampGradient && !global)
		{
			tex->setWrapS(ITexture::Clamp);
			tex->setWrapT(ITexture::Clamp);
		}
		mat.setTexture(0, tex);
		material.forceTexturedMaterialStages(global ? 2 : 1);
		if (global)
		{
			// The first stage multiplies the gradient by the global colour, held as the stage
			// constant. The second multiplies that result by the scheme colour of the vertex.
			modulateStage(mat, 0, CMaterial::Texture, CMaterial::Constant);
			modulateStage(mat, 1, CMaterial::Previous, CMaterial::Diffuse);
		}
		else
			modulateStage(mat, 0, CMaterial::Texture, CMaterial::Diffuse);
	}
	else if ((scheme && global) || (!scheme && fading))
	{
		material.forceTexturedMaterialStages(1);
		modulateStage(mat, 0, CMaterial::Diffuse, CMaterial::Constant);
	}
	else
		material.forceTexturedMaterialStages(0);
}

// Puts the colour where the chosen stages expect it. With a scheme the constant holds only the
// global colour, as the vertices carry the rest; with fading alone it holds the whole trail
// colour; with neither, the material colour does. The owner must belong to a system.
void CPSRibbonBase::setupTrailGlobalColor(CMaterial& mat, bool scheme, bool fading, CRGBA color, uint schemeStage,
                                          uint fadingStage) const
{
	const CParticleSystem* ps = _Owner->getOwner();
	if (scheme)
		mat.texConstantColor(schemeStage, isGlobalColorLit() ? ps->getGlobalColorLighted() : ps->getGlobalColor());
	else if (fading)
		mat.texConstantColor(fadingStage, getTrailColor(color));
	else
		mat.setColor(getTrailColor(color));
}

// Compares the three conditions with those of the last call and stores the new ones. A change is
// therefore reported once, and the caller must act on it then.
bool CPSRibbonBase::updateColorFlags()
{
	const CParticleSystem* ps = _Owner ? _Owner->getOwner() : nullptr;
	const bool globalColor = systemNeedsGlobalColor();
	const bool lighted = usesGlobalColorLighting();
	const bool forceLighted = ps && ps->getForceGlobalColorLightingFlag();
	if (globalColor == _GlobalColorSeen && lighted == _LightedSeen && forceLighted == _ForceLightedSeen)
		return false;
	_GlobalColorSeen = globalColor;
	_LightedSeen = lighted;
	_ForceLightedSeen = forceLighted;
	return true;
}

bool CPSRibbonBase::systemNeedsGlobalColor() const
{
	CParticleSystem* ps = _Owner ? const_cast<CParticleSystem*>(_Owner->getOwner()) : nullptr;
	// A white user colour would leave every modulated colour as it is, so it counts as no global
	// colour.
	return ps && (ps->getColorAttenuationScheme() != nullptr || ps->getUserColor() != CRGBA::White);
}

// ---------------------------------------------------------------------------------------------
// Rings

void CPSRibbonBase::initDateVect()
{
	// One date for each ring slot, but ordered by age rather than by slot: entry 0 is always the
	// newest sample, wherever _RibbonIndex stands. All particles share these dates.
	_SamplingDate.assign(_NbSegs + 2, 0.f);
}

// Fills the whole ring with one point, so the trail has no length until the particle moves and
// shows nothing of the slot's former particle. The position is given in the owner's matrix mode
// and converted to the trail's if they differ.
void CPSRibbonBase::resetSingleRibbon(uint32 index, const CVector& pos)
{
	vxassert(!_Parametric);
	const uint32 ringSize = _NbSegs + 2;
	// Ring i takes the points from i * ringSize up to (i + 1) * ringSize. With 4 segments a ring
	// has 6 points, and ring 2 covers points 12 to 17.
	if (_Parametric || (uint64_t(index) + 1) * ringSize > _Ribbons.size())
		return;
	CVector p = pos;
	const TPSMatrixMode mode = getEffectiveMatrixMode();
	if (_Owner && mode != _Owner->getMatrixMode())
	{
		vxassert(_Owner->getOwner());
		if (_Owner->getOwner())
			p = CPSLocated::getConversionMatrix(*_Owner->getOwner(), mode, _Owner->getMatrixMode()).mulPoint(pos);
	}
	std::fill_n(_Ribbons.begin() + size_t(index) * ringSize, ringSize, p);
}

void CPSRibbonBase::resetFromOwner()
{
	vxassert(!_Parametric);
	if (_Parametric || !_Owner)
		return;
	const uint32 size = _Owner->getSize();
	for (uint32 i = 0; i < size; ++i)
		resetSingleRibbon(i, _Owner->getPos()[i]);
}

void CPSRibbonBase::dupRibbon(uint32 dest, uint32 src)
{
	vxassert(!_Parametric);
	vxassert(_Owner);
	if (_Parametric || !_Owner)
		return;
	const uint32 size = _Owner->getSize();
	vxassert(dest < size && src < size);
	const uint32 ringSize = _NbSegs + 2;
	if (dest >= size || src >= size || (uint64_t(std::max(dest, src)) + 1) * ringSize > _Ribbons.size())
		return;
	// A plain copy is enough: all rings share _RibbonIndex and the dates, so equal slots hold
	// samples of the same age.
	std::copy_n(_Ribbons.begin() + size_t(src) * ringSize, ringSize, _Ribbons.begin() + size_t(dest) * ringSize);
}

void CPSRibbonBase::newElement(const CPSEmitterState& info)
{
	if (!_Parametric && _Owner)
	{
		// The owner's count does not yet include the new particle, so it is the index of that
		// particle. Its position must already be written when this is called.
		const uint32 index = _Owner->getSize();
		resetSingleRibbon(index, _Owner->getPos()[index]);
	}
	CPSParticle::newElement(info);
}

void CPSRibbonBase::deleteElement(uint32 index)
{
	if (!_Parametric && _Owner)
	{
		const uint32 size = _Owner->getSize();
		// The last ring moves into the freed place, which keeps the rings packed in step with the
		// particles. Deleting particle 1 of 5 copies ring 4 over ring 1; deleting the last one
		// needs no copy. The count must still include the deleted particle here.
		if (size && index != size - 1)
			dupRibbon(index, size - 1);
	}
	CPSParticle::deleteElement(index);
}

void CPSRibbonBase::resize(uint32 size)
{
	if (!isValidInstanceCapacity(size))
		return;
	if (!_Parametric)
	{
		_Ribbons.resize(size_t(size) * (_NbSegs + 2));
		// The vector keeps its old values at their old offsets, which are wrong if the ring size
		// has changed, so the rings of all live particles are written again.
		resetFromOwner();
	}
	resizeInstanceTables(size);
}

void CPSRibbonBase::motionTypeChanged(bool parametric)
{
	_Parametric = parametric;
	if (parametric)
	{
		// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
		std::vector<CVector>().swap(_Ribbons);
		return;
	}
	vxassert(_Owner);
	if (!_Owner)
		return;
	// _Parametric is already false at this point, which resize() needs in order to allocate the
	// rings.
	resize(_Owner->getMaxSize());
	initDateVect();
	resetFromOwner();
}

void CPSRibbonBase::systemDateChanged()
{
	vxassert(_Owner && _Owner->getOwner());
	if (!_Owner || !_Owner->getOwner())
		return;
	const float date = _Owner->getOwner()->getSystemDate();
	// After a jump in time the old dates would give false intervals, or negative ones. With equal
	// dates the time-spaced routines stop at the first segment and draw the trail gathered at its
	// newest point until new samples come in.
	std::fill(_SamplingDate.begin(), _SamplingDate.end(), date);
	_LastUpdateDate = date;
}

// ---------------------------------------------------------------------------------------------
// Sampling and level of detail

void CPSRibbonBase::updateGlobals()
{
	vxassert(!_Parametric);
	vxassert(_Owner);
	if (_Parametric || !_Owner || !_Owner->getOwner())
		return;
	const uint32 size = std::min<size_t>(_Owner->getSize(), _Ribbons.size() / (_NbSegs + 2));
	if (size == 0)
		return;
	const float currDate = _Owner->getOwner()->getSystemDate() + CParticleSystem::RealEllapsedTime;
	if (currDate - _LastUpdateDate >= _SegDuration)
	{
		// The head moves backwards, so walking forwards from it meets older and older points. With
		// 4 segments it goes from slot 0 to slot 5, then to 4, each time replacing the oldest
		// sample.
		_RibbonIndex = _RibbonIndex == 0 ? _NbSegs + 1 : _RibbonIndex - 1;
		// Shifts the dates by one place towards the old end and drops the oldest. It has to run
		// from the back, as the ranges overlap.
		std::copy_backward(_SamplingDate.begin(), _SamplingDate.end() - 1, _SamplingDate.end());
		_LastUpdateDate = currDate;
	}
	_SamplingDate[0] = currDate;

	const uint32 ringSize = _NbSegs + 2;
	const TPSMatrixMode mode = getEffectiveMatrixMode();
	CVector* slot = &_Ribbons[_RibbonIndex];
	const CVector* pos = _Owner->getPos().data();
	if (mode == _Owner->getMatrixMode())
	{
		for (uint32 i = 0; i < size; ++i, slot += ringSize)
			*slot = pos[i];
	}
	else
	{
		const CMatrix& m = CPSLocated::getConversionMatrix(*_Owner->getOwner(), mode, _Owner->getMatrixMode());
		for (uint32 i = 0; i < size; ++i, slot += ringSize)
			*slot = m.mulPoint(pos[i]);
	}
}

void CPSRibbonBase::updateLOD()
{
	vxassert(_Owner);
	const CParticleSystem* ps = _Owner ? _Owner->getOwner() : nullptr;
	const float r = ps ? ps->getOneMinusCurrentLODRatio() : 1.f;
	const float s = r * r;
	// The ratio falls with the sixth power of r from 1 down to _LODDegradation. With r = 0.5 and a
	// degradation of 0.2 it is 0.8 * 0.015625 + 0.2 = 0.2125, so 20 segments become 4.
	const float lodRatio = (1.f - _LODDegradation) * s * s * s + _LODDegradation;
	const float segs = float(_NbSegs) * lodRatio;
	_UsedNbSegs = segs > 0.f ? std::min(uint32(segs), _NbSegs) : 0;
	// Duration and length grow as the count shrinks, so a trail with fewer segments still covers
	// about the same extent. The floor of 0.001 avoids a division by zero.
	const float d = lodRatio > 0.001f ? lodRatio : 0.001f;
	_UsedSegDuration = _SegDuration / d;
	_UsedSegLength = _SegLength / d;
}

// ---------------------------------------------------------------------------------------------
// Interpolation

void CPSRibbonBase::computeRibbon(uint32 index, CVector* dest, uint32 stride)
{
	const uint32 ringSize = _NbSegs + 2;
	vxassert(!_Parametric);
	if (_Parametric || (uint64_t(index) + 1) * ringSize > _Ribbons.size() || _SamplingDate.size() != ringSize)
		return;
	switch (_InterpolationMode)
	{
		case Linear:
			if (_RibbonMode == VariableSize)
				computeLinearRibbon(index, dest, stride);
			else
				computeLinearCstSizeRibbon(index, dest, stride);
			break;
		case Hermitte:
			if (_RibbonMode == VariableSize)
				computeHermitteRibbon(index, dest, stride);
			else
				computeHermitteCstSizeRibbon(index, dest, stride);
			break;
		default:
			vxassert(0);
			break;
	}
}

void CPSRibbonBase::integrateTrail(uint32 index, uint32 nbSegs, CVector* dest, uint32 stride)
{
	if (!_Owner || !_Owner->getOwner())
		return;
	const float date = _Owner->getOwner()->getSystemDate();
	// For trails without rings the owner computes the points from its motion. With 4 segments of
	// 0.1 s at date 2 it is asked for 5 points, with 1.5 as the start date.
	_Owner->integrateSingle(date - float(nbSegs + 1) * _UsedSegDuration, _UsedSegDuration, nbSegs + 1, index, dest,
	                        stride);
}

// The walk of the time-spaced routines: from the newest point (slot _RibbonIndex) towards the
// oldest; point k of the walk was sampled at _SamplingDate[k]. The walk ends at the oldest point
// at the latest, whose value then fills what is left.
void CPSRibbonBase::computeLinearRibbon(uint32 index, CVector* dest, uint32 stride)
{
	const uint32 ringSize = _NbSegs + 2;
	const CVector* ring = &_Ribbons[size_t(index) * ringSize];
	uint32 currSlot = _RibbonIndex;
	uint32 leftToDo = _UsedNbSegs + 1;
	// lambda is the place of the next output point within the current segment, from 0 at curr to 1
	// at next. lastStep is the step in which lambda was last measured.
	float lambda = 0.f, lastStep = 1.f;
	for (uint32 k = 0;; ++k)
	{
		const CVector& curr = ring[currSlot];
		// At the oldest point there is no further segment, and _SamplingDate[k + 1] would lie past
		// the end.
		if (k + 1 >= ringSize)
			return fill(dest, stride, leftToDo, curr);
		const uint32 nextSlot = currSlot + 1 == ringSize ? 0 : currSlot + 1;
		const CVector& next = ring[nextSlot];
		const float dt = _SamplingDate[k] - _SamplingDate[k + 1];
		if (dt < MinInterval)
			return fill(dest, stride, leftToDo, curr);
		const float step = _UsedSegDuration / dt;
		// What was left over from the last segment is converted to the scale of this one. With an
		// output spacing of 0.1 s, a segment of 0.08 s leaves 0.25 of itself, or 0.02 s; in a next
		// segment of 0.1 s that becomes 0.25 * 1 / 1.25 = 0.2.
		lambda *= step / lastStep;
		lastStep = step;
		float oneMinusLambda = 1.f - lambda;
		while (lambda < 1.f)
		{
			store(dest, stride, oneMinusLambda * curr + lambda * next);
			if (--leftToDo == 0)
				return;
			lambda += step;
			oneMinusLambda -= step;
		}
		// If the spacing is longer than the segment, lambda can still be 1 or more here. The next
		// segment then stores nothing and the walk goes on.
		lambda -= 1.f;
		currSlot = nextSlot;
	}
}

void CPSRibbonBase::computeHermitteRibbon(uint32 index, CVector* dest, uint32 stride)
{
	const uint32 ringSize = _NbSegs + 2;
	const CVector* ring = &_Ribbons[size_t(index) * ringSize];
	auto after = [ringSize](uint32 slot) { return slot + 1 == ringSize ? 0 : slot + 1; };
	const uint32 start = _RibbonIndex;
	uint32 currSlot = start;
	uint32 nextSlot = after(currSlot);
	// The newest point has no newer neighbour, so its tangent is the plain difference to the next
	// point. Inner points take half the difference between their two neighbours.
	CVector t0 = ring[nextSlot] - ring[currSlot];
	CVector t1 = 0.5f * (ring[after(nextSlot)] - ring[currSlot]);
	uint32 leftToDo = _UsedNbSegs + 1;
	float lambda = 0.f, lastStep = 1.f;
	for (uint32 k = 0;; ++k)
	{
		const CVector& curr = ring[currSlot];
		if (k + 1 >= ringSize)
			return fill(dest, stride, leftToDo, curr);
		const CVector& next = ring[nextSlot];
		const float dt = _SamplingDate[k] - _SamplingDate[k + 1];
		if (dt < MinInterval)
			return fill(dest, stride, leftToDo, curr);
		const float step = _UsedSegDuration / dt;
		lambda *= step / lastStep;
		lastStep = step;
		while (lambda < 1.f)
		{
			store(dest, stride, hermite(lambda, curr, t0, next, t1));
			if (--leftToDo == 0)
				return;
			lambda += step;
		}
		lambda -= 1.f;
		// The next segment.
		currSlot = nextSlot;
		nextSlot = after(nextSlot);
		const uint32 nn = after(nextSlot);
		// The end tangent of one segment becomes the start tangent of the next, which keeps the
		// curve free of kinks at the samples.
		t0 = t1;
		// When nn is back at the head, nextSlot is the oldest point. Its tangent must be
		// one-sided, or it would be bent towards the newest point.
		t1 = nn == start ? ring[nextSlot] - ring[currSlot] : 0.5f * (ring[nn] - ring[currSlot]);
	}
}

// Spaces the points by distance instead of time, so the dates are not used. With a spacing of 2, a
// segment of length 5 gives points at 0, 0.4 and 0.8 and carries 0.2, or 1 unit, into the next
// one.
void CPSRibbonBase::computeLinearCstSizeRibbon(uint32 index, CVector* dest, uint32 stride)
{
	const uint32 ringSize = _NbSegs + 2;
	const CVector* ring = &_Ribbons[size_t(index) * ringSize];
	auto after = [ringSize](uint32 slot) { return slot + 1 == ringSize ? 0 : slot + 1; };
	const uint32 start = _RibbonIndex;
	uint32 currSlot = start;
	uint32 nextSlot = after(start);
	uint32 leftToDo = _UsedNbSegs + 1;
	float lambda = 0.f, lastStep = 1.f;
	for (;;)
	{
		const CVector& curr = ring[currSlot];
		const CVector& next = ring[nextSlot];
		const float len = (next - curr).norm();
		// Coinciding points, as after a reset, are passed over without touching lambda or
		// lastStep, so the distance carried over stays right. If all points coincide, the final
		// fill writes the whole trail.
		if (len > MinInterval)
		{
			const float step = _UsedSegLength / len;
			lambda *= step / lastStep;
			lastStep = step;
			while (lambda < 1.f)
			{
				store(dest, stride, (1.f - lambda) * curr + lambda * next);
				if (--leftToDo == 0)
					return;
				lambda += step;
			}
			lambda -= 1.f;
		}
		currSlot = nextSlot;
		nextSlot = after(nextSlot);
		// The last segment of the ring is not used: the oldest point fills what is left.
		if (after(nextSlot) == start)
			return fill(dest, stride, leftToDo, ring[nextSlot]);
	}
}

// The same walk by distance, with curved segments. Lengths are measured along the straight line
// between samples, so the spacing on the curve itself is only approximate.
void CPSRibbonBase::computeHermitteCstSizeRibbon(uint32 index, CVector* dest, uint32 stride)
{
	const uint32 ringSize = _NbSegs + 2;
	const CVector* ring = &_Ribbons[size_t(index) * ringSize];
	auto after = [ringSize](uint32 slot) { return slot + 1 == ringSize ? 0 : slot + 1; };
	const uint32 start = _RibbonIndex;
	uint32 currSlot = start;
	uint32 nextSlot = after(start);
	CVector t0 = ring[nextSlot] - ring[start];
	CVector t1 = 0.5f * (ring[after(nextSlot)] - ring[start]);
	uint32 leftToDo = _UsedNbSegs + 1;
	float lambda = 0.f, lastStep = 1.f;
	for (;;)
	{
		const CVector& curr = ring[currSlot];
		const CVector& next = ring[nextSlot];
		const float len = (next - curr).norm();
		if (len > MinInterval)
		{
			const float step = _UsedSegLength / len;
			lambda *= step / lastStep;
			lastStep = step;
			while (lambda < 1.f)
			{
				store(dest, stride, hermite(lambda, curr, t0, next, t1));
				if (--leftToDo == 0)
					return;
				lambda += step;
			}
			lambda -= 1.f;
		}
		currSlot = nextSlot;
		nextSlot = after(nextSlot);
		const uint32 nn = after(nextSlot);
		// This return comes before the tangents are updated, so the central difference below never
		// reaches across from the oldest point to the newest.
		if (nn == start)
			return fill(dest, stride, leftToDo, ring[nextSlot]);
		t0 = t1;
		t1 = 0.5f * (ring[nn] - ring[currSlot]);
	}
}

} // namespace VX3D
