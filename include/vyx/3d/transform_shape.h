// The models that display a shape.
#ifndef VX3D_TRANSFORM_SHAPE_H
#define VX3D_TRANSFORM_SHAPE_H

#include "vyx/3d/shape.h"
#include "vyx/3d/transform.h"

namespace VX3D
{

class CTransformShape : public CTransform
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CTransformShape; }

	CTransformShape();

	VXMISC::CSmartPtr<IShape> Shape;

	float getDistMax() const { return _MaxDistance; }
	void setDistMax(float distMax) { _MaxDistance = distMax; }

	// Links the model into a quad-grid clip cluster's list.
	CFastPtrListNode _QuadClusterListNode;
	void unlinkFromQuadCluster() override { _QuadClusterListNode.unlink(); }

private:
	// Negative: unlimited.
	float _MaxDistance = -1.f;
};

} // namespace VX3D

#endif
