/*
 * Turns particle data into plane bases, each a pair of vectors X and Y. The spinner keeps a table
 * of rotations about an axis, and both setters and a stream read end in updateSamples, which
 * rebuilds it. The follow-speed maker derives a basis from each particle's speed: make, make4 and
 * makeN share fill, which steps through the speeds and writes one or more copies per particle.
 * Among them, make alone applies the projection plane; get, make4 and makeN build from the full
 * speed vector. registerPlaneBasisMakers registers the scheme classes under their names.
 */
#include "vyx/3d/ps_plane_basis_maker.h"

#include <cmath>
#include <cstring>

using namespace VXMISC;

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Spinner

void CSpinnerFunctor::setAxis(const CVector& axis)
{
	_Axis = axis;
	updateSamples();
}

void CSpinnerFunctor::setNumSamples(uint32 nbSamples)
{
	vxassert(nbSamples > 0);
	vxassert(nbSamples <= MaxSamples);
	_NbSamples = std::min(nbSamples, MaxSamples);
	updateSamples();
}

// Turns the base X and Y within their own plane in n equal steps. The table has n + 1 entries, so
// the last closes the turn on the first, up to rounding: n = 4 gives 0, 90, 180, 270 and 360
// degrees. A count of 0 leaves the table as it was.
void CSpinnerFunctor::updateSamples()
{
	const uint32 n = _NbSamples;
	if (n == 0)
		return;
	const float step = float(6.283185307179586 / double(n));
	_Rotations.resize(size_t(n) + 1);
	const CPlaneBasis base(_Axis);
	const CVector &i = base.X, &j = base.Y;
	for (uint32 k = 0; k <= n; ++k)
	{
		const float theta = step * float(k);
		const float c = float(std::cos(double(theta)));
		const float s = float(std::sin(double(theta)));
		// At a quarter turn c is 0 and s is 1, so X becomes j and Y becomes -i: the pair turns
		// together and keeps its angle.
		_Rotations[k].X = c * i + s * j;
		_Rotations[k].Y = c * j - s * i;
	}
}

void CSpinnerFunctor::serial(IStream& f)
{
	f.serialVersion(1);
	if (!f.isReading())
	{
		f.serial(_Axis, _NbSamples);
		return;
	}
	// Reading goes through locals so that a refused count throws before any member has changed.
	CVector axis;
	uint32 nbSamples = 0;
	f.serial(axis, nbSamples);
	if (nbSamples > MaxSamples)
		throw EInvalidDataStream(f, "particle spinner with too many samples");
	_Axis = axis;
	_NbSamples = nbSamples;
	updateSamples();
}

// ---------------------------------------------------------------------------------------------
// Gradient

CPSPlaneBasisGradient::CPSPlaneBasisGradient() : CPSValueGradient<CPlaneBasis>(1.f)
{
	const CPlaneBasis keys[2] = {CPlaneBasis(CVector(1, 0, 0)), CPlaneBasis(CVector(0, 1, 0))};
	_F.setValues(keys, 2, 16);
}

// ---------------------------------------------------------------------------------------------
// Follow-speed

CPlaneBasis CPSPlaneBasisFollowSpeed::projected(const CVector& s, TProjectionPlane plane)
{
	// A zero length gives a factor of 0, so a speed at right angles to the plane yields null
	// vectors, not a division by zero.
	auto inverse = [](float sq) -> float
	{
		const float n = std::sqrt(sq);
		return n == 0.f ? 0.f : float(1.0 / double(n));
	};
	CPlaneBasis b;
	switch (plane)
	{
		case NoProjection:
			return CPlaneBasis(s);
		case ProjectXY:
		{
			const float m = inverse(s.x * s.x + s.y * s.y);
			b.X = CVector(s.x * m, s.y * m, 0.f);
			b.Y = CVector(-b.X.y, b.X.x, 0.f);
			break;
		}
		case ProjectXZ:
		{
			const float m = inverse(s.x * s.x + s.z * s.z);
			b.X = CVector(s.x * m, 0.f, s.z * m);
			b.Y = CVector(-b.X.z, 0.f, b.X.x);
			break;
		}
		case ProjectYZ:
		{
			const float m = inverse(s.y * s.y + s.z * s.z);
			b.X = CVector(0.f, s.y * m, s.z * m);
			b.Y = CVector(0.f, -b.X.z, b.X.y);
			break;
		}
	}
	return b;
}

CPlaneBasis CPSPlaneBasisFollowSpeed::get(CPSLocated* loc, uint32 index)
{
	vxassert(loc);
	if (!loc || index >= loc->getSpeed().getSize())
		return CPlaneBasis();
	return CPlaneBasis(loc->getSpeed()[index]);
}

// Positions are 16.16 fixed point: from index 0, a srcStep of 0x8000 reads speeds 0, 0, 1, 1. Each
// basis is written nbReplicate times, stride bytes apart. Without speeds, dest is left untouched.
template <class Basis>
void CPSPlaneBasisFollowSpeed::fill(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 numAttrib,
                                    uint32 nbReplicate, uint32 srcStep, Basis basis) const
{
	vxassert(numAttrib);
	vxassert(loc);
	if (!loc || numAttrib == 0 || loc->getSpeed().getSize() == 0)
		return;
	const CPSAttrib<CVector>& speeds = loc->getSpeed();
	const uint32 last = speeds.getSize() - 1;
	// A step of exactly one indexes directly, which also avoids the 32-bit overflow of firstIndex
	// * srcStep from index 65536 on.
	const bool unit = srcStep == (1 << 16);
	uint32 pos = firstIndex * srcStep;
	uint8* out = static_cast<uint8*>(dest);
	for (uint32 k = 0; k < numAttrib; ++k)
	{
		const uint32 index = unit ? firstIndex + k : pos >> 16;
		pos += srcStep;
		const CPlaneBasis b = basis(speeds[std::min(index, last)]);
		for (uint32 r = 0; r < nbReplicate; ++r, out += stride)
			std::memcpy(out, &b, sizeof(CPlaneBasis));
	}
}

void* CPSPlaneBasisFollowSpeed::make(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count,
                                     bool /* allowOwnData */, uint32 srcStep, bool /* forceClamp */) const
{
	const TProjectionPlane plane = _ProjectionPlane;
	// serial casts the stored integer to the enum without a range check, so an unknown plane is
	// stopped here before projected switches on it.
	if (plane != NoProjection && plane != ProjectXY && plane != ProjectXZ && plane != ProjectYZ)
	{
		vxstop;
		return dest;
	}
	fill(loc, firstIndex, dest, stride, count, 1, srcStep, [plane](const CVector& s) { return projected(s, plane); });
	return dest;
}

void CPSPlaneBasisFollowSpeed::make4(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count,
                                     uint32 srcStep) const
{
	fill(loc, firstIndex, dest, stride, count, 4, srcStep, [](const CVector& s) { return CPlaneBasis(s); });
}

void CPSPlaneBasisFollowSpeed::makeN(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count,
                                     uint32 nbReplicate, uint32 srcStep) const
{
	vxassert(nbReplicate > 1);
	if (nbReplicate < 2)
		return;
	fill(loc, firstIndex, dest, stride, count, nbReplicate, srcStep, [](const CVector& s) { return CPlaneBasis(s); });
}

void CPSPlaneBasisFollowSpeed::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(2);
	if (ver >= 2)
	{
		sint32 plane = sint32(_ProjectionPlane);
		f.serial(plane);
		_ProjectionPlane = TProjectionPlane(plane);
	}
	else if (f.isReading())
		_ProjectionPlane = NoProjection;
}

// ---------------------------------------------------------------------------------------------
// Registration

void registerPlaneBasisMakers()
{
	PSSchemeDetail::registerScheme<CPSPlaneBasisBlender>("CPSPlaneBasisBlender");
	PSSchemeDetail::registerScheme<CPSPlaneBasisGradient>("CPSPlaneBasisGradient");
	PSSchemeDetail::registerScheme<CPSPlaneBasisMemory>("CPSPlaneBasisMemory");
	PSSchemeDetail::registerScheme<CPSPlaneBasisBinOp>("CPSPlaneBasisBinOp");
	PSSchemeDetail::registerScheme<CPSPlaneBasisFollowSpeed>("CPSPlaneBasisFollowSpeed");
	PSSchemeDetail::registerScheme<CPSBasisSpinner>("CPSBasisSpinner");
}

} // namespace VX3D
