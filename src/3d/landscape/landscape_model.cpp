/*
 * Ties a landscape to the scene graph and runs its work for one frame. The clip traversal leaves
 * the visible pyramid in CurrentPyramid, the render traversal registers the model, and
 * clipAndRenderLandscape then uses that pyramid to clip, light, refine and draw. Clipping
 * therefore has to come before rendering in a frame, and a received shadow relies on the matrix
 * and position left by the last clipAndRenderLandscape.
 */
#include "vyx/3d/landscape_model.h"

#include "vyx/3d/clip_trav.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/light_trav.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/class_id.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

void CLandscapeModel::registerBasic()
{
	CScene::registerModel(LandscapeModelClassId, TransformClassId, CLandscapeModel::creator);
}

CLandscapeModel::CLandscapeModel()
{
	Landscape.setOwnerModel(this);
	Landscape.init();
	setIsRenderable(true);
	setRenderFilterType(1);
	_RenderWorldMatrix.identity();
}

CLandscapeModel::~CLandscapeModel()
{
	CurrentPyramid.clear();
}

void CLandscapeModel::initModel()
{
	CTransform::initModel();
	CScene* scene = getOwnerScene();
	if (!scene)
		return;
	// The clip link moves from the root to the root cluster, so that the landscape is reached
	// through the cluster system instead of directly under the root.
	if (CTransform* root = scene->getRoot())
		root->clipDelChild(this);
	if (CCluster* rootCluster = scene->getRootCluster())
		rootCluster->clipAddChild(this);
	Landscape.getVegetableManager().createVegetableBlendLayersModels(scene);
}

void CLandscapeModel::updateWorldMatrixRecurs()
{
	CTransform::updateWorldMatrixRecurs();
	if (CScene* scene = getOwnerScene())
		Landscape.setPointLightFactor(*scene);
}

namespace
{

// Compares exactly and in order; planes that differ slightly or are merely reordered count as
// different, which at worst widens the pyramid in traverseClip.
bool samePyramid(const std::vector<CPlane>& a, const std::vector<CPlane>& b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); ++i)
		if (a[i].a != b[i].a || a[i].b != b[i].b || a[i].c != b[i].c || a[i].d != b[i].d)
			return false;
	return true;
}

} // namespace

// The model can be visited several times under one clip date, but keeps a single pyramid. The
// first visit stores its planes; a later visit with the same planes changes nothing, and one with
// other planes switches to the whole frustum, which stays until the date changes.
void CLandscapeModel::traverseClip()
{
	CScene* scene = getOwnerScene();
	if (!scene)
		return;
	CClipTrav& clipTrav = scene->getClipTrav();
	if (_LastClipDate != clipTrav.CurrentDate)
	{
		_LastClipDate = clipTrav.CurrentDate;
		CurrentPyramid = clipTrav.WorldPlanes;
		_PyramidIsFullFrustum = false;
	}
	else if (!_PyramidIsFullFrustum && !samePyramid(clipTrav.WorldPlanes, CurrentPyramid))
	{
		CurrentPyramid = clipTrav.FrustumWorldPlanes;
		_PyramidIsFullFrustum = true;
	}
	CTransform::traverseClip();
}

void CLandscapeModel::traverseRender()
{
	CScene* scene = getOwnerScene();
	if (!scene)
		return;
	scene->getRenderTrav().addRenderLandscape(this);
	if (_ReceiveShadows)
		scene->getRenderTrav().ShadowMapManager.addReceiver(this);
}

void CLandscapeModel::getReceiverBBox(CAABBox& bbox)
{
	// The box follows the last refine centre, not the full terrain: a near tile distance of 50
	// gives a half size of 75.
	bbox.setCenter(Landscape.getLastRefineCenter());
	const float h = 1.5f * Landscape.getTileNear();
	bbox.setHalfSize(CVector(h, h, h));
}

void CLandscapeModel::receiveShadowMap(CShadowMap* shadowMap, const CVector& casterPos, const CMaterial& shadowMat)
{
	CScene* scene = getOwnerScene();
	IDriver* drv = scene ? scene->getRenderTrav().getDriver() : nullptr;
	if (!drv)
		return;
	// Must match the position passed below, which renderReceivedShadow subtracts from the
	// receiver's geometry.
	drv->setupModelMatrix(_RenderWorldMatrix);
	Landscape.renderReceivedShadow(drv, shadowMap, casterPos, shadowMat, Landscape.getPZBModelPosition());
}

void CLandscapeModel::clipAndRenderLandscape()
{
	HTIMER_SCOPE("VX3D_Landscape_Clip");
	vxassert(!Landscape.isLocked());
	CScene* scene = getOwnerScene();
	vxassert(scene);
	if (!scene)
		return;
	CClipTrav& clipTrav = scene->getClipTrav();
	CRenderTrav& renderTrav = scene->getRenderTrav();
	IDriver* drv = renderTrav.getDriver();
	// The four side planes come from a full six-plane frustum; without it nothing is drawn.
	if (clipTrav.FrustumWorldPlanes.size() < 6 || !drv)
		return;
	ClipPlanes[0] = clipTrav.FrustumWorldPlanes[2];
	ClipPlanes[1] = clipTrav.FrustumWorldPlanes[4];
	ClipPlanes[2] = clipTrav.FrustumWorldPlanes[3];
	ClipPlanes[3] = clipTrav.FrustumWorldPlanes[5];

	Landscape.setDriver(drv);
	const CVector refineCenter = RefineCenterAuto ? clipTrav.CamPos : RefineCenterUser;

	// The lock taken here spans the lighting and refinement below; the closing assertion expects
	// it to be released by the end of render.
	Landscape.refreshGlobalsAndLock(refineCenter);
	Landscape.clip(refineCenter, CurrentPyramid);

	// The landscape and the model matrix get the same camera position; receiveShadowMap reads both
	// again later, so they have to be changed together.
	Landscape.setPZBModelPosition(renderTrav.CamPos);
	_RenderWorldMatrix.identity();
	_RenderWorldMatrix.setPos(renderTrav.CamPos);
	drv->setupModelMatrix(_RenderWorldMatrix);

	// The vegetation's animation time and the clock of its lighting update.
	Landscape.setVegetableTime(scene->getCurrentTime());
	Landscape.setVegetableLightingTime(scene->getCurrentSystemTime());
	{
		HTIMER_SCOPE("VX3D_Landscape_UpdateLighting");
		Landscape.advanceLighting(scene->getCurrentSystemTime());
	}
	if (scene->isLightingSystemEnabled())
	{
		HTIMER_SCOPE("VX3D_Landscape_DynamicLighting");
		Landscape.setupVegetableLighting(scene->getSunAmbient(), scene->getSunDiffuse(), scene->getSunDirection());
		Landscape.applyDynamicLights(scene->getLightTrav().LightingManager.getDynamicLights());
	}
	{
		HTIMER_SCOPE("VX3D_Landscape_Refine");
		Landscape.refine(refineCenter);
	}
	{
		HTIMER_SCOPE("VX3D_Landscape_Render");
		Landscape.render(refineCenter, renderTrav.CamLook, ClipPlanes, AdditiveEnabled);
	}
	vxassert(!Landscape.isLocked());
}

} // namespace VX3D
