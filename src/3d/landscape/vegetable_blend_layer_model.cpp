/*
 * Draws the sort blocks that the manager assigned to one blend layer, as a transparent model in
 * the scene. setWorldPos places the model, while the triangles are drawn with the model matrix
 * kept by the manager. SortBlocks is filled by CVegetableManager::render for one frame and emptied
 * here after the draw.
 */
#include "vyx/3d/vegetable_blend_layer_model.h"

#include "vyx/3d/driver.h"
#include "vyx/3d/primitive_profile.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/vegetable_manager.h"
#include "vyx/3d/vegetable_sort_block.h"
#include "vyx/misc/class_id.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

void CVegetableBlendLayerModel::registerBasic()
{
	CScene::registerModel(VegetableBlendLayerModelClassId, TransformClassId, CVegetableBlendLayerModel::creator);
}

CVegetableBlendLayerModel::CVegetableBlendLayerModel()
{
	// Placed by the manager, never animated.
	setTransformMode(DirectMatrix);
	setTransparency(true);
	setOpacity(false);
	setIsRenderable(true);
}

CVegetableBlendLayerModel::~CVegetableBlendLayerModel()
{
	// The manager clears its slot for this model. When the manager itself deletes the model, it
	// sets VegetableManager to null first.
	if (VegetableManager)
		VegetableManager->forgetBlendLayerModel(this);
}

void CVegetableBlendLayerModel::setWorldPos(const CVector& pos)
{
	CMatrix m;
	m.setPos(pos);
	setMatrix(m);
	setWorldMatrix(m);
}

void CVegetableBlendLayerModel::traverseRender()
{
	CScene* scene = getOwnerScene();
	if (scene)
		render(scene->getDriver());
}

void CVegetableBlendLayerModel::render(IDriver* driver)
{
	HTIMER_SCOPE("VX3D_Vegetable_Render");
	vxassert(VegetableManager);
	if (!VegetableManager || !driver || SortBlocks.empty())
	{
		// Emptied even without a draw, so that blocks of this frame are not drawn in the next one.
		SortBlocks.clear();
		return;
	}
	CVegetableManager& mgr = *VegetableManager;
	mgr.setupRenderStateForBlendLayerModel(driver);

	bool hardMode = true;
	mgr.getVBAllocatorForRdrPassAndVBHardMode(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT, hardMode).activate();
	CPrimitiveProfile in, out;
	driver->profileRenderedPrimitives(in, out);
	const uint32 before = out.NTriangles;

	for (CVegetableSortBlock* sb : SortBlocks)
	{
		// Switches the vertex buffer where the mode changes along the list, whose far to near
		// order has to be kept.
		if (sb->ZSortHardMode != hardMode)
		{
			hardMode = sb->ZSortHardMode;
			mgr.getVBAllocatorForRdrPassAndVBHardMode(VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED_ZSORT, hardMode).activate();
		}
		if (sb->_NTriangles == 0)
			continue;
		driver->activeIndexBuffer(sb->_SortedTriangleArray);
		driver->renderSimpleTriangles(sb->_SortedTriangleIndices[sb->_QuadrantId], sb->_NTriangles);
	}

	driver->profileRenderedPrimitives(in, out);
	mgr.addNumFacesRendered(out.NTriangles - before);
	SortBlocks.clear();
	mgr.exitRenderStateForBlendLayerModel(driver);
}

} // namespace VX3D
