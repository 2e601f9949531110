// The remanence segment: a polyline, moving with its node, that leaves a trail of slices over
// time, drawn with one material.
#ifndef VX3D_SEG_REMANENCE_SHAPE_H
#define VX3D_SEG_REMANENCE_SHAPE_H

#include <string>
#include <vector>

#include "vyx/3d/material.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/track.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CSegRemanenceShape : public IShape
{
public:
	CSegRemanenceShape();

	// At least 2.
	void setNumSlices(uint32 count);
	uint32 getNumSlices() const { return _NumSlices; }
	// Above 0.
	void setSliceTime(float sliceDuration);
	float getSliceTime() const { return _SliceTime; }
	// Above 0.
	void setRollupRatio(float ratio);
	float getRollupRatio() const { return _RollUpRatio; }
	void setMaterial(const CMaterial& mat) { _Mat = mat; }
	const CMaterial& getMaterial() const { return _Mat; }
	// At least 2; new corners start at the origin.
	void setNumCorners(uint count);
	uint getNumCorners() const { return uint(_Corners.size()); }
	void setCorner(uint corner, const VXMISC::CVector& value);
	const VXMISC::CVector& getCorner(uint corner) const;
	void setTextureShifting(bool on = true) { _TextureShifting = on; }
	bool getTextureShifting() const { return _TextureShifting; }
	// Once, with a name.
	void setAnimatedMaterial(const std::string& name);
	const std::string& getAnimatedMaterialName() const { return _AnimatedMaterialName; }

	CTrackDefaultVector* getDefaultPos() { return &_DefaultPos; }
	CTrackDefaultQuat* getDefaultRotQuat() { return &_DefaultRotQuat; }
	CTrackDefaultVector* getDefaultScale() { return &_DefaultScale; }

	void render(IDriver* /* drv */, CTransformShape* /* trans */, bool /* opaquePass */) override {}
	void flushTextures(IDriver& /* driver */, uint /* selectedTexture */) override {}
	float getNumTriangles(float /* distance */) override { return 0.f; }
	// Version 0: the settings above in declaration order, then the default tracks.
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CSegRemanenceShape)

private:
	uint32 _NumSlices = 8;
	float _SliceTime = 0.05f;
	float _RollUpRatio = 1.f;
	CMaterial _Mat;
	std::vector<VXMISC::CVector> _Corners;
	bool _TextureShifting = false;
	std::string _AnimatedMaterialName;
	CTrackDefaultVector _DefaultPos;
	CTrackDefaultQuat _DefaultRotQuat;
	CTrackDefaultVector _DefaultScale;
};

} // namespace VX3D

#endif
