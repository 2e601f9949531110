// The collision primitive objects: their parameters, their size through scripts, the scene file.
#include <gtest/gtest.h>

#include "host/scene_file.h"
#include "host/sdk.h"

namespace
{

// Empties the shared scene around each test, and also collects the values that the scripts left
// behind.
class HostPacsObject : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Ip = GetCOREInterface();
		Ip->ResetScene();
	}
	void TearDown() override
	{
		Ip->ResetScene();
		collectValues();
	}
	// The class id decides whether the one object class acts as a box or as a cylinder.
	INode* add(const char* name, Class_ID cid)
	{
		INode* n = Ip->CreateObjectNode(new PacsPrimitiveObject(cid));
		n->SetName(name);
		return n;
	}
	Interface* Ip = nullptr;
};

float scriptFloat(const char* s)
{
	return ExecuteScript(s)->to_float();
}

} // namespace

TEST_F(HostPacsObject, SizeThroughScriptsOnTheOneSelectedNode)
{
	INode* box = add("Pbox", PACS_BOX_CLASS_ID);
	INode* cylinder = add("Pcyl", PACS_CYLINDER_CLASS_ID);
	// Block 1 holds the size. Id 2 is the width of a box but the radius of a cylinder, so the same
	// id reads back under different script names.
	IParamBlock2* size = box->GetObjectRef()->GetParamBlockByID(1);
	size->SetValue(1, 0, 2.5f); // height
	size->SetValue(3, 0, 7.f);  // length
	cylinder->GetObjectRef()->GetParamBlockByID(1)->SetValue(2, 0, 0.75f);

	Ip->SelectNode(box);
	EXPECT_EQ(scriptFloat("$.box.height"), 2.5f);
	// The width was never set, so this is its default.
	EXPECT_EQ(scriptFloat("$.box.width"), 1.f);
	EXPECT_EQ(scriptFloat("$.box.length"), 7.f);
	// The property group has to match the shape: a box has no cylinder group, and asking for it
	// throws.
	EXPECT_THROW(ExecuteScript("$.cylinder.radius"), RuntimeError);
	Ip->SelectNode(cylinder);
	EXPECT_EQ(scriptFloat("$.cylinder.radius"), 0.75f);
	EXPECT_EQ(scriptFloat("$.cylinder.height"), 1.f);
	EXPECT_THROW(ExecuteScript("$.box.height"), RuntimeError);
	// None or two selected: "$" is no node.
	Ip->SelectNode(box, 0);
	// The 0 adds the box to the selection instead of replacing it, so the cylinder is still
	// selected as well.
	EXPECT_THROW(ExecuteScript("$.box.height"), RuntimeError);
	Ip->ClearNodeSelection();
	EXPECT_THROW(ExecuteScript("$.box.height"), RuntimeError);

	// The collision parameters, by name, with their defaults.
	Object* o = box->GetObjectRef();
	IParamBlock2* pacs = o->GetParamBlockByID(0);
	ASSERT_NE(pacs, nullptr);
	const char* names[] = {"Reaction",       "Obstacle",      "EnterTrigger",  "ExitTrigger",
	                       "OverlapTrigger", "CollisionMask", "OcclusionMask", "UserData0",
	                       "UserData1",      "UserData2",     "UserData3",     "Absorbtion"};
	// Stops the test on a wrong count, since the loop below goes through twelve positions.
	ASSERT_EQ(pacs->NumParams(), 12);
	// Positions and ids differ here: Reaction is at position 0 with id 1, and Absorbtion at
	// position 11 with id 12. The definitions are therefore reached through IndextoID.
	for (int p = 0; p < 12; ++p)
		EXPECT_STREQ(pacs->GetParamDef(pacs->IndextoID(p)).int_name, names[p]);
	EXPECT_EQ(pacs->GetInt(1), 1);
	EXPECT_EQ(pacs->GetFloat(12), 1.f);
}

TEST_F(HostPacsObject, TheSceneFileKeepsThem)
{
	INode* box = add("Pbox", PACS_BOX_CLASS_ID);
	box->GetObjectRef()->GetParamBlockByID(0)->SetValue(1, 0, 3);    // Reaction
	box->GetObjectRef()->GetParamBlockByID(1)->SetValue(2, 0, 4.5f); // width
	add("Pcyl", PACS_CYLINDER_CLASS_ID)->GetObjectRef()->GetParamBlockByID(1)->SetValue(2, 0, 0.25f);
	const std::string text = WriteSceneText(Ip);
	Ip->ResetScene();
	std::string error;
	ASSERT_TRUE(ReadSceneText(Ip, text, "pacs.vxs", false, &error)) << error;
	// Writing the scene that was read gives the same text again, so nothing written was lost or
	// altered on the way in.
	EXPECT_EQ(WriteSceneText(Ip), text);

	// The reset removed the first nodes, so the objects are looked up again by name and the
	// earlier box pointer must not be used.
	auto* readBox = dynamic_cast<PacsPrimitiveObject*>(Ip->GetINodeByName("Pbox")->GetObjectRef());
	auto* readCylinder = dynamic_cast<PacsPrimitiveObject*>(Ip->GetINodeByName("Pcyl")->GetObjectRef());
	ASSERT_NE(readBox, nullptr);
	ASSERT_NE(readCylinder, nullptr);
	EXPECT_TRUE(readBox->IsBox());
	EXPECT_FALSE(readCylinder->IsBox());
	EXPECT_EQ(readBox->GetParamBlockByID(0)->GetInt(1), 3);
	Ip->SelectNode(Ip->GetINodeByName("Pbox"));
	EXPECT_EQ(scriptFloat("$.box.width"), 4.5f);
	Ip->SelectNode(Ip->GetINodeByName("Pcyl"));
	EXPECT_EQ(scriptFloat("$.cylinder.radius"), 0.25f);
}
