// The host scene built into an engine scene: shapes in the bank under their keys, one instance
// each, the group of them and of the real-time lights, and the host's sun and ambient light.
#include <gtest/gtest.h>

#include <memory>

#include "driver_null.h"
#include "export_fixture.h"
#include "vyx/3d/landscape.h"
#include "unit_patch_object.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape_bank.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;

namespace
{

class SceneBuildTest : public CExportTest
{
protected:
	void SetUp() override
	{
		CExportTest::SetUp();
		registerSerial3d();
		CScene::registerBasics();
		Scene.initDefaultRoots();
		Scene.setDriver(&Drv);
		Scene.setShapeBank(&Bank);
	}
	void TearDown() override
	{
		if (Group)
			Group->removeFromScene(Scene);
		delete Group;
		Scene.release();
		Drv.release();
		CExportTest::TearDown();
	}
	INode* box(const char* name, const char* shapeName, INode* parent = nullptr)
	{
		INode* n = addNode(name, boxObject(), parent);
		CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_INSTANCE_SHAPE, std::string(shapeName));
		return n;
	}
	void build(bool lighting, CLandscape* landscape = nullptr)
	{
		CExportOptions options;
		options.ExportLighting = lighting;
		CExportVyx e(false, false, false, &Ip, "Vyx Export", &options);
		Group = e.buildScene(Scene, Bank, Drv, 0, landscape, nullptr, false, false, false);
		ASSERT_NE(Group, nullptr);
	}
	bool inBank(const char* key) { return Bank.getPresentState(key) == CShapeBank::Present; }

	CDriverNull Drv;
	CShapeBank Bank;
	CScene Scene{true};
	CInstanceGroup* Group = nullptr;
};

} // namespace

TEST_F(SceneBuildTest, ShapesGoToTheBankUnderTheirKeys)
{
	box("Table", "Table.shape");
	box("Rock", "Rock.SHAPE"); // the extension test is case-sensitive
	box("Stone", "stone");
	INode* dummy = addNode("Group", new GenericObject(Class_ID(0x876234, 0), HELPER_CLASS_ID));
	box("Hidden", "inner.shape", dummy);     // below the root's children: left out
	box("Ghost", "ghost.shape")->Hide(TRUE); // hidden nodes are not built here
	INode* portal = box("Portal", "portal.shape");
	CExportVyx::setScriptAppData(*portal, VYX3D_APPDATA_ACCEL, 1); // an accelerator: no shape
	const bool ambientWas = Scene.isLightingSystemEnabled();
	build(false);
	EXPECT_TRUE(inBank("table.shape"));
	EXPECT_TRUE(inBank("rock.shape.shape"));
	EXPECT_TRUE(inBank("stone.shape"));
	EXPECT_FALSE(inBank("inner.shape"));
	EXPECT_FALSE(inBank("portal.shape"));
	EXPECT_FALSE(inBank("ghost.shape"));
	// One instance per shape, in the group too.
	EXPECT_EQ(Group->getNumInstance(), 3u);
	// No lighting asked: the scene's lighting is left as it was.
	EXPECT_EQ(Scene.isLightingSystemEnabled(), ambientWas);
}

TEST_F(SceneBuildTest, SunAndAmbientComeFromTheHost)
{
	box("Table", "Table.shape");
	auto* light = new GenLight(Class_ID(0x77, 0), DIR_LIGHT);
	light->GetParamBlock(0)->SetValue(GenLight::PColor, 0, Point3(1, 0.5f, 0));
	INode* sun = addNode("Sun", light);
	sun->SetNodeTM(0, RotateXMatrix(float(M_PI / 2)));
	CExportVyx::setScriptAppData(*sun, VYX3D_APPDATA_REALTIME_SUN_LIGHT, 1);
	Ip.SetAmbient(0, Point3(0.2f, 0.2f, 0.2f));
	build(true);
	EXPECT_TRUE(Scene.isLightingSystemEnabled());
	EXPECT_EQ(Scene.getSunAmbient(), CRGBA(51, 51, 51, 255));
	EXPECT_EQ(Scene.getSunDiffuse(), CRGBA(255, 127, 0, 255));
	EXPECT_EQ(Scene.getAmbientGlobal(), CRGBA(0, 0, 0, 255));
	EXPECT_EQ(Drv.getAmbientColor(), CRGBA(0, 0, 0, 255));
	EXPECT_TRUE(inBank("table.shape"));
}

TEST_F(SceneBuildTest, PatchObjectsBecomeZonesOfTheLandscapeNumberedOn)
{
	addNode("Land", unitPatchObject());
	CLandscape landscape;
	landscape.init();
	build(false, &landscape);
	std::vector<uint16> ids;
	landscape.listZoneIds(ids);
	ASSERT_EQ(ids.size(), 1u);
	const uint16 first = ids[0];
	// A second build numbers its zones on.
	delete Group;
	Group = nullptr;
	CLandscape again;
	again.init();
	build(false, &again);
	ids.clear();
	again.listZoneIds(ids);
	ASSERT_EQ(ids.size(), 1u);
	EXPECT_EQ(ids[0], uint16(first + 1));
}
