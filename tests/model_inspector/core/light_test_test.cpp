// The dynamic-object lighting test: the object snapped onto a collision surface with a step.
#include "viewer_fixture.h"
#include "viewer_files.h"

#include "vyx/3d/instance_group.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/pacs/u_global_retriever.h"

using namespace VXMI;
using namespace VXMITEST;
using VXMISC::CVector;
using VXPACS::UGlobalPos;

namespace
{
// Flat ground at z 0 below x 5, a step up to z 1 beyond; instance 0, surface 0 or 1.
class CStepRetriever : public VXPACS::UGlobalRetriever
{
public:
	mutable int Finds = 0;
	bool reservedQuery(VXMISC::uint32, VXMISC::uint32) const override { return false; }
	const VXMISC::CAABBox& getBBox() const override { return _Box; }
	float getGroundHeight(const UGlobalPos& p) const override { return p.LocalPosition.Estimate.z; }
	const std::string& getIdentifier(const UGlobalPos&) const override { return _Id; }
	VXMISC::sint32 findLocalRetriever(const std::string&) const override { return 0; }
	VXMISC::sint32 getLocalRetrieverId(const UGlobalPos& p) const override { return p.InstanceId < 0 ? -1 : 7; }
	bool buildInstance(const std::string&, const VXMISC::CDoubleVector&, VXMISC::sint32&) override { return false; }
	void removeInstance(VXMISC::sint32) override {}
	VXMISC::uint32 getMaterial(const UGlobalPos&) const override { return 0; }
	UGlobalPos retrievePosition(const VXMISC::CDoubleVector& e, double) const override
	{
		return retrievePosition(e.asVector());
	}
	UGlobalPos retrievePosition(const CVector& e, float) const override { return retrievePosition(e); }
	UGlobalPos retrievePosition(const VXMISC::CDoubleVector& e) const override
	{
		return retrievePosition(e.asVector());
	}
	UGlobalPos retrievePosition(const CVector& e) const override
	{
		++Finds;
		const bool up = e.x >= 5.f;
		return UGlobalPos(0, VXPACS::ULocalPos(up ? 1 : 0, CVector(e.x, e.y, up ? 1.f : 0.f)));
	}
	bool testPosition(UGlobalPos&) const override { return true; }
	bool insurePosition(UGlobalPos&) const override { return true; }
	bool isInterior(const UGlobalPos&) const override { return false; }
	bool isWaterPosition(const UGlobalPos&, float&) const override { return false; }
	float distanceToSurfaceBorder(const UGlobalPos&) const override { return 0.f; }
	void getBorders(const VXMISC::CAABBox&, std::vector<VXPACS::CBorderSegment>&) const override {}
	void getBorders(const UGlobalPos&, std::vector<VXPACS::CBorderSegment>&) const override {}
	CVector getGlobalPosition(const UGlobalPos& p) const override { return p.LocalPosition.Estimate; }
	VXMISC::CDoubleVector getDoubleGlobalPosition(const UGlobalPos& p) const override
	{
		return VXMISC::CDoubleVector(p.LocalPosition.Estimate);
	}
	void refreshLrAround(const CVector&, float) override {}
	void refreshLrAroundNow(const CVector&, float) override {}

private:
	VXMISC::CAABBox _Box;
	std::string _Id;
};

class LightTest : public CViewerTest
{
protected:
	void openWithShape()
	{
		writeStrip(Dir, "light_test.shape");
		writeConfig("search_pathes = {\"" + Dir.string() + "\"};\nobject_light_test = \"light_test.shape\";\n");
		open();
	}
	CStepRetriever Retriever;
	VX3D::CInstanceGroup Group;
};
} // namespace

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
