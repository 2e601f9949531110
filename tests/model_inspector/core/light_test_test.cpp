// The dynamic-object lighting test: the object snapped onto a collision surface with a step.
#include "viewer_fixture.h"
#include "viewer_files.h"

#include "step_retriever.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/transform_shape.h"

using namespace VXMI;
using namespace VXMITEST;
using VXMISC::CVector;

namespace
{
class LightTest : public CViewerTest
{
protected:
	void openWithShape()
	{
		writeStrip(Dir, "light_test.shape");
		writeConfig("search_pathes = {\"" + Dir.string() + "\"};\nobject_light_test = \"light_test.shape\";\n");
		open();
	}
	// A frame of the loop, Escape let go first so that each one ends.
	void frame1()
	{
		::PostMessageA(view(), WM_KEYUP, 27, 0);
		frameOnce();
	}
	// The Scene menu's "Move light test" as it shows once the menu opens (the screen's update pass).
	VXUI::CMenuItemState openedMenuItem()
	{
		HMENU bar = ::GetMenu(frame().m_hWnd);
		for (const VXUI::CMenuItemState& popup : VXUI::menuItems(bar))
			for (const VXUI::CMenuItemState& item : VXUI::menuItems(popup.Popup))
				if (item.Id == 32884)
				{
					::SendMessageA(frame().m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.Popup), 0);
					for (const VXUI::CMenuItemState& shown : VXUI::menuItems(popup.Popup))
						if (shown.Id == 32884)
							return shown;
				}
		ADD_FAILURE() << "no Move light test item";
		return {};
	}
	CStepRetriever Retriever;
	VX3D::CInstanceGroup Group;
};
} // namespace

TEST_F(LightTest, MoveLightTestIsDisabledWithATipUntilTheTestObjectExists)
{
	openWithShape();
	CToolBar& bar = frame().toolBar();
	const int button = bar.CommandToIndex(32884);
	ASSERT_GE(button, 0);

	// A viewer opened on its own (no collision data handed over): no test object.
	frame1();
	EXPECT_FALSE(bar.IsButtonEnabled(button));
	EXPECT_NE(std::string(bar.GetButtonTip(button).GetString()).find("no test object"), std::string::npos);
	EXPECT_FALSE(bar.clickButton(button));
	EXPECT_EQ(frame().MoveMode, 0);
	const VXUI::CMenuItemState off = openedMenuItem();
	EXPECT_EQ(off.Text, "Move light test");
	EXPECT_TRUE(off.Grayed);
	EXPECT_EQ(off.Tip, std::string(bar.GetButtonTip(button).GetString()));

	// The export's View hands the collision data over: the object stands, the mode is offered.
	Viewer->enableDynamicObjectLightingTest(&Retriever, &Group);
	ASSERT_NE(Viewer->getObjectLightTest(), nullptr);
	frame1();
	EXPECT_TRUE(bar.IsButtonEnabled(button));
	EXPECT_EQ(std::string(bar.GetButtonTip(button).GetString()), "") << "the command's own tip";
	const VXUI::CMenuItemState on = openedMenuItem();
	EXPECT_FALSE(on.Grayed);
	EXPECT_EQ(on.Tip, "");
	EXPECT_TRUE(bar.clickButton(button));
	EXPECT_EQ(frame().MoveMode, 3);
}

TEST_F(LightTest, ObjectSnapsEachFrameAndFollowsAStepInLightTestMode)
{
	openWithShape();
	Viewer->enableDynamicObjectLightingTest(&Retriever, &Group);
	VX3D::CTransformShape* object = Viewer->getObjectLightTest();
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(Viewer->getLogicInfo().GPos.InstanceId, -1) << "until the first frame";
	EXPECT_EQ(Viewer->getLogicInfo().IG, &Group);

	// Move light test: the drag starts over the step; the snapped place becomes the drag's.
	frame().setMoveMode(3);
	VXMISC::CMatrix dragged;
	dragged.setPos(CVector(6, 2, 5));
	Viewer->getMouseListener().setModelMatrix(dragged);
	frameOnce();
	EXPECT_EQ(Viewer->getLogicInfo().GPos.InstanceId, 0);
	EXPECT_EQ(Viewer->getLogicInfo().GPos.LocalPosition.Surface, 1);
	EXPECT_EQ(object->getPos(), CVector(6, 2, 1));
	EXPECT_EQ(Viewer->getObjectLightTestMatrix().getPos(), CVector(6, 2, 1));
	EXPECT_EQ(Viewer->getMouseListener().getModelMatrix().getPos(), CVector(6, 2, 1));

	// Another mode: snapped each frame, the user's matrix kept.
	frame().setMoveMode(0);
	Viewer->getObjectLightTestMatrix().setPos(CVector(1, 0, 3));
	Viewer->stepLightTest();
	EXPECT_EQ(object->getPos(), CVector(1, 0, 0));
	EXPECT_EQ(Viewer->getObjectLightTestMatrix().getPos(), CVector(1, 0, 3));
	EXPECT_EQ(Viewer->getLogicInfo().GPos.LocalPosition.Surface, 0);
}

TEST_F(LightTest, ASecondCallReplacesTheObjectAndNullStopsIt)
{
	openWithShape();
	Viewer->enableDynamicObjectLightingTest(&Retriever, &Group);
	Viewer->getObjectLightTestMatrix().setPos(CVector(9, 9, 9));
	Viewer->enableDynamicObjectLightingTest(&Retriever, &Group);
	ASSERT_NE(Viewer->getObjectLightTest(), nullptr);
	EXPECT_EQ(Viewer->getObjectLightTestMatrix().getPos(), CVector(0, 0, 0)) << "the shape's own placement";
	Viewer->enableDynamicObjectLightingTest(nullptr, nullptr);
	EXPECT_EQ(Viewer->getObjectLightTest(), nullptr);
	const int finds = Retriever.Finds;
	Viewer->stepLightTest();
	EXPECT_EQ(Retriever.Finds, finds);
	EXPECT_TRUE(Boxes.Calls.empty());
}

TEST_F(LightTest, MissingShapeWarnsAndEmptyNameIsSilent)
{
	writeConfig("object_light_test = \"nowhere.shape\";\n");
	open();
	Viewer->enableDynamicObjectLightingTest(&Retriever, &Group);
	EXPECT_EQ(Viewer->getObjectLightTest(), nullptr);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Path not found for Light Test Shape: nowhere.shape");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Dynamic Object Light Test");
	Viewer->stepLightTest();
	EXPECT_EQ(Retriever.Finds, 0);
}

TEST_F(LightTest, EmptyShapeNameStaysOffSilently)
{
	open();
	Viewer->enableDynamicObjectLightingTest(&Retriever, &Group);
	EXPECT_EQ(Viewer->getObjectLightTest(), nullptr);
	EXPECT_TRUE(Boxes.Calls.empty());
}
