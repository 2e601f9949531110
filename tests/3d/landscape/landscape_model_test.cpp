#include <gtest/gtest.h>

#include <vector>

#include "driver_null.h"
#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/landscape_model.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/class_id.h"

using namespace VXMISC;
using namespace VX3D;
using VXTEST::makeSquarePatchInfo;

namespace
{

class LandscapeModel : public VXTEST::CLandscapeTest
{
protected:
	LandscapeModel()
	{
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		Scene.initDefaultRoots();
		Scene.getRenderTrav().setDriver(&Drv);
		Model = static_cast<CLandscapeModel*>(Scene.createModel(LandscapeModelClassId));
		CZone zone;
		zone.build(1, {makeSquarePatchInfo(0, 0, 40, 4, 4)}, {});
		EXPECT_TRUE(Model->Landscape.addZone(zone));
		CClipTrav& clip = Scene.getClipTrav();
		// Near, far, left, top, right, bottom: all far behind, clipping nothing.
		for (size_t i = 0; i < 6; ++i)
			clip.FrustumWorldPlanes[i] = CPlane(0, 0, 0, -float(i + 1));
		clip.WorldPlanes = clip.FrustumWorldPlanes;
	}
	~LandscapeModel() override
	{
		Scene.deleteModel(Model);
		Scene.release();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		for (CPlane& p : CLandscapeGlobals::CurrentClipPlanes)
			p = CPlane();
	}

	void cameraAt(const CVector& p)
	{
		CMatrix m;
		m.setPos(p);
		Scene.getClipTrav().setCamMatrix(m);
		Scene.getRenderTrav().setCamMatrix(m);
		Scene.getClipTrav().CamPos = p;
		Scene.getRenderTrav().CamPos = p;
	}

	CDriverNull Drv;
	CScene Scene{true};
	CLandscapeModel* Model = nullptr;
};

TEST_F(LandscapeModel, IsRegisteredAndClippedThroughTheRootCluster)
{
	ASSERT_NE(Model, nullptr);
	EXPECT_EQ(Model->Landscape.getScene(), &Scene);
	EXPECT_TRUE(Model->clipHasParent(Scene.getRootCluster()));
	EXPECT_FALSE(Model->clipHasParent(Scene.getRoot()));
	EXPECT_EQ(Model->getRenderFilterType(), 1u);
	EXPECT_FALSE(Model->AdditiveEnabled);
}

TEST_F(LandscapeModel, TwoDifferentPyramidsInAFrameClipWithTheFullFrustum)
{
	CClipTrav& clip = Scene.getClipTrav();
	const std::vector<CPlane> narrow = {CPlane(1, 0, 0, -5), CPlane(0, 1, 0, -5)};
	const std::vector<CPlane> other = {CPlane(-1, 0, 0, -5)};
	clip.CurrentDate = 10;
	clip.WorldPlanes = narrow;
	Model->traverseClip();
	Model->traverseClip();
	EXPECT_EQ(Model->CurrentPyramid.size(), narrow.size());
	EXPECT_FALSE(Model->isPyramidFullFrustum());
	clip.WorldPlanes = other;
	Model->traverseClip();
	EXPECT_TRUE(Model->isPyramidFullFrustum());
	EXPECT_EQ(Model->CurrentPyramid.size(), 6u);
	// A new frame starts from the pyramid it comes through.
	clip.CurrentDate = 11;
	Model->traverseClip();
	EXPECT_FALSE(Model->isPyramidFullFrustum());
	EXPECT_EQ(Model->CurrentPyramid.size(), other.size());
}

TEST_F(LandscapeModel, ClipsRefinesAndRendersAroundTheChosenCentre)
{
	cameraAt(CVector(5, 5, 2));
	Model->CurrentPyramid.clear();
	Model->clipAndRenderLandscape();
	EXPECT_FALSE(Model->Landscape.isLocked());
	// The side planes in the order left, right, top, bottom: 2, 4, 3, 5.
	const float expected[4] = {-3, -5, -4, -6};
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(Model->ClipPlanes[i].d, expected[i]) << i;
	EXPECT_EQ(Model->Landscape.getPZBModelPosition(), CVector(5, 5, 2));
	EXPECT_FALSE(Drv.getDraws().empty());
	const CPatch& pa = *Model->Landscape.getZone(1)->getPatch(0);
	for (int i = 0; i < 10; ++i)
		Model->clipAndRenderLandscape();
	EXPECT_EQ(VXTEST::deepestLeafLevel(pa), pa.TileLimitLevel);

	// A user centre far away: the tessellation goes coarse, the model position stays the camera's.
	Model->setRefineCenterAuto(false);
	Model->setRefineCenterUser(CVector(5000, 0, 0));
	for (int i = 0; i < 20; ++i)
		Model->clipAndRenderLandscape();
	EXPECT_LT(VXTEST::deepestLeafLevel(pa), pa.TileLimitLevel);
	EXPECT_EQ(Model->Landscape.getPZBModelPosition(), CVector(5, 5, 2));
	EXPECT_EQ(Model->Landscape.getLastRefineCenter(), CVector(5000, 0, 0));
}

TEST_F(LandscapeModel, WithoutASixPlaneFrustumNothingIsDrawn)
{
	cameraAt(CVector(5, 5, 2));
	Scene.getClipTrav().FrustumWorldPlanes.resize(4);
	Drv.clearLogs();
	Model->clipAndRenderLandscape();
	EXPECT_TRUE(Drv.getDraws().empty());
	EXPECT_FALSE(Model->Landscape.isLocked());
	Scene.getClipTrav().FrustumWorldPlanes.resize(6);
}

TEST_F(LandscapeModel, TheRenderTraversalDrawsEachListedLandscapeOnce)
{
	cameraAt(CVector(5, 5, 2));
	CRenderTrav& rt = Scene.getRenderTrav();
	rt.clearRenderLandscapeList();
	Model->traverseRender();
	Drv.clearLogs();
	rt.renderLandscapes();
	EXPECT_FALSE(Drv.getDraws().empty());
	rt.clearRenderLandscapeList();
	Drv.clearLogs();
	rt.renderLandscapes();
	EXPECT_TRUE(Drv.getDraws().empty());
}

} // namespace
