/*
 * Holds the settings that trails of one kind share, creates their models and draws them with one
 * common material. createInstance copies the placement and slice time into a new CSegRemanence,
 * which reads corners and sizes back from the shape. At draw time, render prepares the material if
 * _MatDirty is set and passes it to the model, which builds the mesh. Changing or loading the
 * material sets that flag, and serial checks the sizes it reads before going on.
 */
#include "vyx/3d/seg_remanence_shape.h"

#include "vyx/3d/animated_material.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/seg_remanence.h"
#include "vyx/3d/texture.h"
#include "vyx/misc/bsphere.h"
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
	_BBox.setCenter(CVector(0, 0, 0));
	_BBox.setHalfSize(CVector(3, 3, 3));
	_DefaultPos.setDefaultValue(CVector(0, 0, 0));
	_DefaultScale.setDefaultValue(CVector(1, 1, 1));
}

// copyFrom leaves the default tracks out, so they get the same starting values here as in the
// default constructor.
CSegRemanenceShape::CSegRemanenceShape(const CSegRemanenceShape& other) : IShape(other)
{
	_DefaultPos.setDefaultValue(CVector(0, 0, 0));
	_DefaultScale.setDefaultValue(CVector(1, 1, 1));
	copyFrom(other);
}

CSegRemanenceShape& CSegRemanenceShape::operator=(const CSegRemanenceShape& other)
{
	if (this != &other)
	{
		IShape::operator=(other);
		copyFrom(other);
	}
	return *this;
}

CSegRemanenceShape::~CSegRemanenceShape() = default;

// The default tracks keep their own values.
void CSegRemanenceShape::copyFrom(const CSegRemanenceShape& other)
{
	// Cloned rather than shared, so each shape has its own material description.
	_AnimatedMat = other._AnimatedMat ? new CMeshBase::CMaterialBase(*other._AnimatedMat) : nullptr;
	_MatDirty = other._MatDirty;
	ShiftTexture = other.ShiftTexture;
	_NumSlices = other._NumSlices;
	_SliceTime = other._SliceTime;
	_RollUpRatio = other._RollUpRatio;
	_Corners = other._Corners;
	_Mat = other._Mat;
	_BBox = other._BBox;
}

// A refused value leaves the old one in place. setSliceTime and setRollupRatio work the same way,
// and their test also refuses NaN.
void CSegRemanenceShape::setNumSlices(uint32 count)
{
	vxassertmsg(count >= 2, ("numSlices >= 2"));
	if (count >= 2)
		_NumSlices = count;
}

void CSegRemanenceShape::setSliceTime(float sliceDuration)
{
	vxassertmsg(sliceDuration > 0, ("sliceTime > 0"));
	if (sliceDuration > 0)
		_SliceTime = sliceDuration;
}

void CSegRemanenceShape::setRollupRatio(float ratio)
{
	vxassertmsg(ratio > 0, ("ratio > 0"));
	if (ratio > 0)
		_RollUpRatio = ratio;
}

void CSegRemanenceShape::setMaterial(const CMaterial& mat)
{
	_Mat = mat;
	_MatDirty = true;
}

void CSegRemanenceShape::setShiftTexture(bool on)
{
	ShiftTexture = on;
	_MatDirty = true;
}

// Setting the count moves all corners to the origin, even if it is unchanged, so setCorner must
// follow.
void CSegRemanenceShape::setNumCorners(uint count)
{
	vxassertmsg(count >= 2, ("numCorners >= 2"));
	if (count < 2 || count > MaxCorners)
		return;
	_Corners.assign(count, CVector(0, 0, 0));
}

void CSegRemanenceShape::setCorner(uint corner, const CVector& value)
{
	vxassertmsg(corner < _Corners.size(), ("corner < _Corners.size()"));
	if (corner < _Corners.size())
		_Corners[corner] = value;
}

const CVector& CSegRemanenceShape::getCorner(uint corner) const
{
	vxassertmsg(corner < _Corners.size(), ("corner < _Corners.size()"));
	return _Corners[corner < _Corners.size() ? corner : 0];
}

void CSegRemanenceShape::setAnimatedMaterial(const std::string& name)
{
	vxassertmsg(!name.empty(), ("!name.empty()"));
	vxassertmsg(_AnimatedMat == nullptr, ("_AnimatedMat == NULL"));
	if (name.empty() || _AnimatedMat)
		return;
	_AnimatedMat = new CMeshBase::CMaterialBase;
	_AnimatedMat->Name = name;
}

// Shape has to be set before initFromShape, which reads the sizes through it. The slice time must
// be passed on as well, since start does nothing while it is 0. The model takes ownership of the
// new CAnimatedMaterial.
CTransformShape* CSegRemanenceShape::createInstance(CScene& scene)
{
	auto* model = dynamic_cast<CSegRemanence*>(scene.createModel(SegRemanenceClassId));
	if (!model)
		return nullptr;
	model->Shape = this;
	if (_AnimatedMat)
	{
		// Every instance animates the shape's one material.
		auto* animated = new CAnimatedMaterial(_AnimatedMat.getPtr());
		animated->setMaterial(&_Mat);
		model->setAnimatedMaterial(animated);
	}
	model->initFromShape();
	model->setLoadBalancingGroup("Fx");
	model->setPos(_DefaultPos.getDefaultValue());
	model->setRotQuat(_DefaultRotQuat.getDefaultValue());
	model->setScale(_DefaultScale.getDefaultValue());
	model->setSliceTime(_SliceTime);
	return model;
}

bool CSegRemanenceShape::clip(const std::vector<CPlane>& pyramid, const CMatrix& worldMatrix)
{
	CBSphere world;
	CBSphere(_BBox.getCenter(), _BBox.RadiusMax).applyTransform(worldMatrix, world);
	// The planes face outward: a centre farther in front of one than the radius puts the whole
	// sphere outside.
	for (const CPlane& p : pyramid)
		if (p * world.Center > world.Radius)
			return false;
	return true;
}

void CSegRemanenceShape::render(IDriver* drv, CTransformShape* trans, bool opaquePass)
{
	auto* trail = dynamic_cast<CSegRemanence*>(trans);
	// Blended materials draw in the transparent pass and the others in the opaque one, so equal
	// flags mean this is the wrong pass.
	if (!drv || !trail || _Mat.getBlend() == opaquePass || !trail->isStarted())
		return;
	setupMaterial();
	trail->render(drv, _Mat);
}

// Applies what the trail's mesh relies on. The texture matrix carries the slide set in
// CSegRemanence::render, clamping keeps the shifted texture from repeating, and lighting is off
// because the trail's vertices have no normals.
void CSegRemanenceShape::setupMaterial()
{
	if (!_MatDirty)
		return;
	_Mat.enableUserTexMat(0);
	if (ITexture* texture = _Mat.getTexture(0))
	{
		texture->setWrapS(ITexture::Clamp);
		texture->setWrapT(ITexture::Clamp);
	}
	_Mat.setDoubleSided(true);
	_Mat.setLighting(false, CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), 10.f);
	_MatDirty = false;
}

void CSegRemanenceShape::flushTextures(IDriver& driver, uint selectedTexture)
{
	for (uint stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
		if (ITexture* texture = _Mat.getTexture(uint8(stage)))
		{
			texture->selectTexture(selectedTexture);
			driver.setupTexture(*texture);
		}
}

// Reading and writing share one field order, which is the file format, so new fields need a
// version test. Version 1 adds the rollup ratio and version 2 the default tracks; when an older
// file is read, the object keeps the values it had for them.
void CSegRemanenceShape::serial(IStream& f)
{
	const sint version = f.serialVersion(2);
	f.serial(_NumSlices);
	f.serial(_SliceTime);
	// The negated comparison refuses NaN as well.
	if (f.isReading() && (_NumSlices < 2 || !(_SliceTime > 0)))
		throw EStream(f, "CSegRemanenceShape: bad slice settings");
	f.serialCont(_Corners);
	// The slice count is widened to 64 bits before the addition; in 32 bits, 4294967295 would wrap
	// to 0 and pass.
	if (f.isReading() && (_Corners.size() < 2 || _Corners.size() > MaxCorners ||
	                      (uint64(_NumSlices) + 1) * _Corners.size() > MaxTrailVertices))
		throw EStream(f, "CSegRemanenceShape: bad corner count");
	_Mat.serial(f);
	_BBox.serial(f);
	f.serial(ShiftTexture);
	CMeshBase::CMaterialBase* animated = _AnimatedMat.getPtr();
	if (f.isReading())
	{
		animated = nullptr;
		try
		{
			f.serialPtr(animated);
		}
		catch (...)
		{
			// A record cut inside the material description: the new object is ours alone.
			_AnimatedMat = animated;
			throw;
		}
		_AnimatedMat = animated;
	}
	else
		f.serialPtr(animated);
	if (version >= 1)
	{
		f.serial(_RollUpRatio);
		if (f.isReading() && !(_RollUpRatio > 0))
			throw EStream(f, "CSegRemanenceShape: bad rollup ratio");
	}
	if (version >= 2)
	{
		_DefaultPos.serial(f);
		_DefaultRotQuat.serial(f);
		_DefaultScale.serial(f);
	}
	// The material just read brings its own settings, so setupMaterial has to apply the trail's
	// again.
	if (f.isReading())
		_MatDirty = true;
}

} // namespace VX3D
