// The remanence segment: a polyline, moving with its node, that leaves a trail of slices over
// time, drawn with one material.
#ifndef VX3D_SEG_REMANENCE_SHAPE_H
#define VX3D_SEG_REMANENCE_SHAPE_H

#include <string>
#include <vector>

#include "vyx/3d/material.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/track.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CSegRemanence;

class CSegRemanenceShape : public IShape
{
public:
	CSegRemanenceShape();
	CSegRemanenceShape(const CSegRemanenceShape& other);
	CSegRemanenceShape& operator=(const CSegRemanenceShape& other);
	~CSegRemanenceShape() override;

	// The trail's vertices ((slices + 1) x corners) are addressed by 16-bit indices.
	static constexpr uint32 MaxTrailVertices = 1u << 16;

	// At least 2.
	void setNumSlices(uint32 count);
	uint32 getNumSlices() const { return _NumSlices; }
	// Above 0.
	void setSliceTime(float sliceDuration);
	float getSliceTime() const { return _SliceTime; }
	// Above 0.
	void setRollupRatio(float ratio);
	float getRollupRatio() const { return _RollUpRatio; }
	void setMaterial(const CMaterial& mat);
	const CMaterial& getMaterial() const { return _Mat; }
	CMaterial& getMaterial() { return _Mat; }
	// At least 2; every corner goes back to the origin.
	void setNumCorners(uint count);
	uint getNumCorners() const { return uint(_Corners.size()); }
	void setCorner(uint corner, const VXMISC::CVector& value);
	const VXMISC::CVector& getCorner(uint corner) const;
	// The texture unrolls along the trail when it starts and rolls up when it stops.
	void setShiftTexture(bool on = true);
	bool getShiftTexture() const { return ShiftTexture; }
	// Once, with a name: the instances animate the shape's material under it.
	void setAnimatedMaterial(const std::string& name);
	std::string getAnimatedMaterialName() const { return _AnimatedMat ? _AnimatedMat->Name : std::string(); }
	CMeshBase::CMaterialBase* getAnimatedMaterialBase() const { return _AnimatedMat.getPtr(); }
	void setBBox(const VXMISC::CAABBox& box) { _BBox = box; }

	CTrackDefaultVector* getDefaultPos() { return &_DefaultPos; }
	CTrackDefaultQuat* getDefaultRotQuat() { return &_DefaultRotQuat; }
	CTrackDefaultVector* getDefaultScale() { return &_DefaultScale; }

	// A stopped instance of this shape.
	CTransformShape* createInstance(CScene& scene) override;
	bool clip(const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix) override;
	// A started instance, in the pass its material's blending calls for.
	void render(IDriver* drv, CTransformShape* trans, bool opaquePass) override;
	void flushTextures(IDriver& driver, uint selectedTexture) override;
	void getAABBox(VXMISC::CAABBox& bbox) const override { bbox = _BBox; }
	float getNumTriangles(float /* distance */) override { return float(2 * _NumSlices); }
	// Version 2.
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CSegRemanenceShape)

private:
	// Clamped stage-0 texture, double-sided, unlit: applied once after a change.
	void setupMaterial();
	void copyFrom(const CSegRemanenceShape& other);

	bool _MatDirty = true;
	bool ShiftTexture = true;
	uint32 _NumSlices = 8;
	float _SliceTime = 0.05f;
	float _RollUpRatio = 1.f;
	std::vector<VXMISC::CVector> _Corners;
	CMaterial _Mat;
	VXMISC::CAABBoxExt _BBox;
	VXMISC::CSmartPtr<CMeshBase::CMaterialBase> _AnimatedMat;
	CTrackDefaultVector _DefaultPos;
	CTrackDefaultQuat _DefaultRotQuat;
	CTrackDefaultVector _DefaultScale;
};

} // namespace VX3D

#endif
