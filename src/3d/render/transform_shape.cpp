// The scene model that instances a shape: clip test, render, load balancing.
#include "vyx/3d/transform_shape.h"

#include <algorithm>

#include "vyx/3d/driver.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_block_manager.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/hierarchical_timer.h"

namespace VX3D
{

CTransformShape::CTransformShape()
{
	setStateFlag(IsTransformShape, true);
	setIsRenderable(true);
	setIsLoadbalancable(true);
}

CTransformShape::~CTransformShape()
{
	_QuadClusterListNode.unlink();
	Shape = nullptr;
}

void CTransformShape::registerBasic()
{
	CScene::registerModel(TransformShapeClassId, TransformClassId, CTransformShape::creator);
}

float CTransformShape::getNumTriangles(float distance)
{
	// A user-clipped model may reach load balancing without a shape.
	return Shape ? Shape->getNumTriangles(distance) : 0.f;
}

// Without a shape, the box is a point at the origin, so callers still get defined values.
void CTransformShape::getAABBox(CAABBox& bbox) const
{
	if (Shape)
	{
		Shape->getAABBox(bbox);
		return;
	}
	bbox.setCenter(CVector::Zero);
	bbox.setHalfSize(CVector::Zero);
}

// Gives the point and radius at which the model is lit. Only a model flagged IsBigLightable gets a
// radius, half the diagonal of its box; others count as a point.
void CTransformShape::getLightHotSpotInWorld(CVector& modelPos, float& modelRadius) const
{
	modelPos = getWorldMatrix().getPos();
	modelRadius = 0.f;
	if (getStateFlag(IsBigLightable))
	{
		CAABBox bbox;
		getAABBox(bbox);
		modelRadius = bbox.getHalfSize().norm();
	}
}

// Returns true when the model is to stay visible. The cheap distance test comes first and still
// applies when the frustum test is skipped.
bool CTransformShape::clip()
{
	HTIMER_SCOPE("VX3D_TrShape_Clip");
	if (!Shape || !_OwnerScene)
		return false;
	CClipTrav& clipTrav = _OwnerScene->getClipTrav();
	// A DistMax of -1 means no limit. Squared values are compared to save a root: a limit of 50
	// rejects above 2500.
	if (DistMax != -1.f)
	{
		const float dist2 = (clipTrav.CamPos - getWorldMatrix().getPos()).sqrnorm();
		if (dist2 > DistMax * DistMax)
			return false;
	}
	if (clipTrav.SkipFrustumTest || clipTrav.ForceNoFrustumClip)
		return true;
	return Shape->clip(clipTrav.WorldPlanes, getWorldMatrix());
}

void CTransformShape::profileRender()
{
	if (Shape && _OwnerScene)
	{
		CRenderTrav& rdrTrav = _OwnerScene->getRenderTrav();
		Shape->profileSceneRender(&rdrTrav, this, rdrTrav.isCurrentPassOpaque());
	}
}

// Uses the values traverseRender has just stored, so they must be set before this is called.
void CTransformShape::changeLightSetup(CRenderTrav* rdrTrav)
{
	if (rdrTrav)
		rdrTrav->changeLightSetup(LightContribution, UseLocalAttenuation);
}

void CTransformShape::traverseRender()
{
	HTIMER_SCOPE("VX3D_TrShape_Render");
	if (getStateFlag(IsFinalLightable))
	{
		UseLocalAttenuation = Shape ? Shape->useLightingLocalAttenuation() : false;
		// A model stuck to a bone is lit as its skeleton.
		CSkeletonModel* skeleton = getAncestorSkeletonModel();
		CTransform* lit = skeleton ? static_cast<CTransform*>(skeleton) : this;
		LightContribution = &lit->getLightContribution();
	}
	else
	{
		LightContribution = nullptr;
		UseLocalAttenuation = false;
	}

	if (!Shape || !_OwnerScene)
		return;
	CRenderTrav& rdrTrav = _OwnerScene->getRenderTrav();
	const bool opaque = rdrTrav.isCurrentPassOpaque();
	// Stays null in the transparent pass, so those models are always drawn directly below.
	IMeshGeom* meshGeom = nullptr;
	float polygonCount = 0.f;
	if (opaque)
		meshGeom = Shape->supportMeshBlockRendering(this, polygonCount);
	// Only mesh instances can be drawn by a geometry's block renderer.
	auto* meshInstance = meshGeom ? dynamic_cast<CMeshBaseInstance*>(this) : nullptr;
	if (meshInstance)
	{
		// The instance is handed to the block manager and not drawn here, so this path returns
		// before light and cull state are touched.
		rdrTrav.MeshBlockManager.addInstance(meshGeom, meshInstance, polygonCount);
		return;
	}
	changeLightSetup(&rdrTrav);
	IDriver* drv = rdrTrav.getDriver();
	auto* mesh = dynamic_cast<CMeshBaseInstance*>(this);
	// The mesh may ask for another cull mode. It is set for this one draw and then put back, so
	// the next model finds the driver as it was.
	const uint32 cull = drv ? drv->getCullMode() : 0;
	const uint32 drawn = mesh && drv ? mesh->drawnCullMode(cull) : cull;
	if (drawn != cull)
		drv->setCullMode(drawn);
	Shape->render(drv, this, opaque);
	if (drawn != cull)
		drv->setCullMode(cull);
}

// Pass 0 adds up the faces each group asks for, and pass 1 scales them by the group's ratio. Pass
// 0 must come first, as pass 1 reads the FaceCount it stored.
void CTransformShape::traverseLoadBalancing()
{
	if (!_OwnerScene)
		return;
	if (_OwnerScene->getLoadBalancingTrav().getLoadPass() == 0)
		traverseLoadBalancingPass0();
	else
		traverseLoadBalancingPass1();
}

void CTransformShape::traverseLoadBalancingPass0()
{
	CLoadBalancingTrav& lbTrav = _OwnerScene->getLoadBalancingTrav();
	CVector pos = getWorldMatrix().getPos();
	// A model stuck to a skeleton is measured from the skeleton's first bone and not from its own
	// position.
	CSkeletonModel* skeleton = getFatherSkeletonModel();
	if (skeleton && !skeleton->Bones.empty())
		pos = skeleton->Bones[0].getWorldMatrix().getPos();
	FaceCount = getNumTriangles((lbTrav.CamPos - pos).norm());
	if (CLoadBalancingGroup* group = getLoadBalancingGroupPtr())
		group->NbFaceAsked += FaceCount;
}

void CTransformShape::traverseLoadBalancingPass1()
{
	if (getTransformMode() != DirectMatrix)
	{
		const CVector scale = getScale();
		// The 1 in the list means shrinking never lowers the count. At scale 2, 1000 faces become
		// 2000, while 100 are first raised to 400 and become 800. Pass 0 sets FaceCount anew, so
		// the scaling does not pile up.
		const float s = std::max({scale.x, scale.y, scale.z, 1.f});
		if (s > 1.f)
			FaceCount = s * std::max(200.f * s, FaceCount);
	}
	CLoadBalancingGroup* group = getLoadBalancingGroupPtr();
	// A model without a group keeps its full count.
	const float ratio = group ? group->getFaceRatio() : 1.f;
	LoadBalancedFaceCount = ratio * FaceCount;
}

} // namespace VX3D
