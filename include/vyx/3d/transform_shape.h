// The models that display a shape.
#ifndef VX3D_TRANSFORM_SHAPE_H
#define VX3D_TRANSFORM_SHAPE_H

#include "vyx/3d/shape.h"
#include "vyx/3d/transform.h"

namespace VX3D
{

class CMaterial;
class CMRMLevelDetail;
class CRenderTrav;

class CTransformShape : public CTransform
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CTransformShape; }

	CTransformShape();
	~CTransformShape() override;

	VXMISC::CSmartPtr<IShape> Shape;
	// Faces this instance may draw this frame, from the second load-balancing pass.
	float LoadBalancedFaceCount = 100.f;
	// The light setup of the current render: the model's own, or its ancestor skeleton's.
	CLightContribution* LightContribution = nullptr;
	bool UseLocalAttenuation = false;
	// Negative: unlimited.
	float DistMax = -1.f;
	// Links the model into a quad-grid clip cluster's list.
	CFastPtrListNode _QuadClusterListNode;
	// Faces asked in the first load-balancing pass.
	float FaceCount = 0.f;

	float getDistMax() const { return DistMax; }
	void setDistMax(float distMax) { DistMax = distMax; }

	void traverseLoadBalancing() override;
	void traverseRender() override;
	bool clip() override;
	void profileRender() override;
	void getLightHotSpotInWorld(CVector& modelPos, float& modelRadius) const override;
	void getAABBox(CAABBox& bbox) const override;
	void unlinkFromQuadCluster() override { _QuadClusterListNode.unlink(); }

	virtual uint32 getNumMaterial() const { return 0; }
	virtual const CMaterial* getMaterial(uint /* materialId */) const { return nullptr; }
	virtual CMaterial* getMaterial(uint /* materialId */) { return nullptr; }
	virtual const CMaterial* getShapeMaterial(uint /* materialId */) const { return nullptr; }
	virtual CMaterial* getShapeMaterial(uint /* materialId */) { return nullptr; }
	// 0 without a shape.
	virtual float getNumTriangles(float distance);
	virtual const CMRMLevelDetail* getLevelDetail() const { return nullptr; }
	virtual bool canStartStop() { return false; }
	virtual void start() {}
	virtual void stop() {}
	virtual bool isStarted() const { return false; }

	void setLightSetup(CLightContribution* lightContribution, bool useLocalAttenuation)
	{
		LightContribution = lightContribution;
		UseLocalAttenuation = useLocalAttenuation;
	}
	void changeLightSetup(CRenderTrav* rdrTrav);

private:
	void traverseLoadBalancingPass0();
	void traverseLoadBalancingPass1();
};

} // namespace VX3D

#endif
