#include "vyx/3d/seg_remanence_shape.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{
// Corners of one segment a file may hold; a trail is a few dozen at most.
constexpr uint32 MaxCorners = 1u << 16;
} // namespace

CSegRemanenceShape::CSegRemanenceShape() : _Corners(2)
{
	_DefaultScale.setDefaultValue(CVector(1, 1, 1));
}

void CSegRemanenceShape::setNumSlices(uint32 count)
{
	vxassert(count >= 2);
	if (count >= 2)
		_NumSlices = count;
}

void CSegRemanenceShape::setSliceTime(float sliceDuration)
{
	vxassert(sliceDuration > 0);
	if (sliceDuration > 0)
		_SliceTime = sliceDuration;
}

void CSegRemanenceShape::setRollupRatio(float ratio)
{
	vxassert(ratio > 0);
	if (ratio > 0)
		_RollUpRatio = ratio;
}

void CSegRemanenceShape::setNumCorners(uint count)
{
	vxassert(count >= 2);
	if (count >= 2 && count <= MaxCorners)
		_Corners.resize(count, CVector(0, 0, 0));
}

void CSegRemanenceShape::setCorner(uint corner, const CVector& value)
{
	vxassert(corner < _Corners.size());
	if (corner < _Corners.size())
		_Corners[corner] = value;
}

const CVector& CSegRemanenceShape::getCorner(uint corner) const
{
	vxassert(corner < _Corners.size());
	return _Corners[corner < _Corners.size() ? corner : 0];
}

void CSegRemanenceShape::setAnimatedMaterial(const std::string& name)
{
	vxassert(!name.empty());
	vxassert(_AnimatedMaterialName.empty());
	if (!name.empty() && _AnimatedMaterialName.empty())
		_AnimatedMaterialName = name;
}

void CSegRemanenceShape::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(_NumSlices);
	f.serial(_SliceTime);
	f.serial(_RollUpRatio);
	if (f.isReading() && (_NumSlices < 2 || !(_SliceTime > 0) || !(_RollUpRatio > 0)))
		throw EStream(f, "CSegRemanenceShape: bad slice settings");
	_Mat.serial(f);
	f.serialCont(_Corners);
	if (f.isReading() && (_Corners.size() < 2 || _Corners.size() > MaxCorners))
		throw EStream(f, "CSegRemanenceShape: bad corner count");
	f.serial(_TextureShifting);
	f.serial(_AnimatedMaterialName);
	_DefaultPos.serial(f);
	_DefaultRotQuat.serial(f);
	_DefaultScale.serial(f);
}

} // namespace VX3D
