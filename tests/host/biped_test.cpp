/*
 * Builds a small biped in the host's scene and checks it through the controller interfaces,
 * through script text and through the scene's text form. The scene comes from GetCOREInterface and
 * outlives a test, so it is reset both before the nodes are made and after each test. Expected
 * transforms follow from the keys set in SetUp, with the spine's key applied relative to the body.
 * Refused script writes and refused reads must leave the state as it was.
 */
#include <gtest/gtest.h>

#include "host/scene_file.h"
#include "host/sdk.h"

namespace
{
// A biped: a body under the scene root with two keys, a spine and an arm of slave controllers.
class HostBiped : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Ip = GetCOREInterface();
		Ip->ResetScene();
		Body = Ip->CreateObjectNode(nullptr);
		Body->SetName("Bip01");
		BodyControl = new BipedControl(true);
		IBipedKey k0, k1;
		k0.pos = Point3(1, 2, 0);
		k1.time = 480, k1.pos = Point3(3, 6, 1), k1.rot = QFromAngAxis(float(M_PI / 2), Point3(0, 0, 1));
		k1.scale = Point3(2, 1, 1);
		// The later key goes in first: the controller has to order keys by time, as the tests
		// expect index 1 to be the key at 480.
		BodyControl->SetBipedKey(k1);
		BodyControl->SetBipedKey(k0);
		Body->SetTMController(BodyControl);
		Spine = Ip->CreateObjectNode(nullptr);
		Spine->SetName("Bip01 Spine");
		Body->AttachChild(Spine, 0);
		auto* slave = new BipedControl(false);
		IBipedKey s;
		s.pos = Point3(0, 0, 1);
		slave->SetBipedKey(s);
		Spine->SetTMController(slave);
		Arm = Ip->CreateObjectNode(nullptr);
		// The quote and the backslash make both the script parser and the scene text escape this
		// name.
		Arm->SetName("it's a \\ arm");
		Spine->AttachChild(Arm, 0);
		EXPECT_TRUE(BodyControl->SetLimbNode("larm", Arm));
		EXPECT_TRUE(BodyControl->SetLimbNode("spine", Spine));
		// The same node was accepted as "larm", so it is the limb name that is refused here.
		EXPECT_FALSE(BodyControl->SetLimbNode("head", Arm));
	}
	void TearDown() override
	{
		Ip->ResetScene();
		collectValues();
	}

	Point3 bodyAt(TimeValue t) { return Body->GetNodeTM(t).GetTrans(); }

	Interface* Ip = nullptr;
	INode *Body = nullptr, *Spine = nullptr, *Arm = nullptr;
	BipedControl* BodyControl = nullptr;
};
} // namespace

TEST_F(HostBiped, ControllersKeysAndTransforms)
{
	EXPECT_EQ(BodyControl->ClassID(), BIPBODY_CONTROL_CLASS_ID);
	EXPECT_EQ(Spine->GetTMController()->ClassID(), BIPSLAVE_CONTROL_CLASS_ID);
	EXPECT_EQ(BodyControl->SuperClassID(), CTRL_MATRIX3_CLASS_ID);
	// One controller holds the position, rotation and scale keys: it gives itself as the rotation
	// controller and null for the other two.
	EXPECT_EQ(BodyControl->GetRotationController(), BodyControl);
	EXPECT_EQ(BodyControl->GetPositionController(), nullptr);
	EXPECT_EQ(BodyControl->GetScaleController(), nullptr);

	auto* keys = static_cast<IKeyControl*>(BodyControl->GetInterface(I_KEYCONTROL));
	ASSERT_NE(keys, nullptr);
	ASSERT_EQ(keys->GetNumKeys(), 2);
	IKey plain;
	keys->GetKey(1, &plain);
	EXPECT_EQ(plain.time, 480);
	IBipedKey full;
	keys->GetKey(1, &full);
	EXPECT_EQ(full.scale, Point3(2, 1, 1));

	// Keys interpolate; the spine follows the body.
	EXPECT_EQ(bodyAt(0), Point3(1, 2, 0));
	// Halfway between the keys at 0 and 480: x (1+3)/2 = 2, y (2+6)/2 = 4, z (0+1)/2 = 0.5. Past
	// the last key, its value holds.
	EXPECT_EQ(bodyAt(240), Point3(2, 4, 0.5f));
	EXPECT_EQ(bodyAt(1000), Point3(3, 6, 1));
	Point3 spine = Spine->GetNodeTM(480).GetTrans();
	// The body is at z 1 and the spine's own key adds 1; the quarter turn about z and the x scale
	// leave z alone.
	EXPECT_NEAR(spine.z, 2.f, 1e-6f);
	EXPECT_NEAR(Body->GetNodeTM(480).GetRow(0).Length(), 2.f, 1e-6f);

	// The export interface drops the key scale while asked.
	auto* bip = static_cast<IBipedExport*>(BodyControl->GetInterface(I_BIPINTERFACE));
	ASSERT_NE(bip, nullptr);
	bip->RemoveNonUniformScale(TRUE);
	EXPECT_NEAR(Body->GetNodeTM(480).GetRow(0).Length(), 1.f, 1e-6f);
	bip->RemoveNonUniformScale(FALSE);
	EXPECT_EQ(Control(LININTERP_FLOAT_CLASS_ID).GetInterface(I_BIPINTERFACE), nullptr);

	// In place: x and y stay at the first key's, each mode alone or both at once.
	for (auto [mode, want] : {std::pair{&BipedControl::InPlace, Point3(1, 2, 1)},
	                          {&BipedControl::InPlaceX, Point3(1, 6, 1)},
	                          {&BipedControl::InPlaceY, Point3(3, 2, 1)}})
	{
		// Each mode is cleared again before the next, or the pinned axes would add up. z is never
		// pinned, so it stays at the 1 of the key at 480.
		BodyControl->*mode = true;
		EXPECT_EQ(bodyAt(480), want);
		BodyControl->*mode = false;
	}
	EXPECT_EQ(bodyAt(480), Point3(3, 6, 1));
}

TEST_F(HostBiped, ScriptReadsAndWritesInPlaceModesAndFindsLimbs)
{
	EXPECT_EQ(ExecuteScript("$'Bip01'.controller.inPlaceMode"), false_value);
	EXPECT_EQ(ExecuteScript("$'Bip01'.controller.inPlaceXMode = true"), true_value);
	EXPECT_TRUE(BodyControl->InPlaceX);
	EXPECT_EQ(ExecuteScript("$'Bip01'.controller.inPlaceXMode"), true_value);
	ExecuteScript("$'Bip01'.controller.inPlaceXMode = false\n$'Bip01'.controller.inPlaceYMode = true");
	EXPECT_FALSE(BodyControl->InPlaceX);
	EXPECT_TRUE(BodyControl->InPlaceY);

	Value* larm = ExecuteScript("biped.getNode $'Bip01' #larm");
	ASSERT_TRUE(is_node(larm));
	EXPECT_EQ(larm->to_node(), Arm);
	EXPECT_EQ(ExecuteScript("biped.getNode $'Bip01' #spine")->to_node(), Spine);
	EXPECT_EQ(ExecuteScript("biped.getNode $'Bip01' #tail"), undefined);
	EXPECT_EQ(ExecuteScript("biped.getNode $'Bip01 Spine' #larm"), undefined); // not a body
	// Quoted names take \' and \\.
	EXPECT_EQ(ExecuteScript("$'it\\'s a \\\\ arm'")->to_node(), Arm);

	// A slave has no in-place modes; only booleans are written; a node and a name are needed.
	EXPECT_THROW(ExecuteScript("$'Bip01 Spine'.controller.inPlaceMode"), RuntimeError);
	EXPECT_THROW(ExecuteScript("$'Bip01 Spine'.controller.inPlaceMode = true"), RuntimeError);
	EXPECT_THROW(ExecuteScript("$'Bip01'.controller.inPlaceMode = 1"), TypeError);
	EXPECT_THROW(ExecuteScript("1 = true"), CompileError);
	EXPECT_THROW(ExecuteScript("biped.getNode $'Bip01'"), ArgCountError);
	EXPECT_THROW(ExecuteScript("biped.getNode \"Bip01\" #larm"), TypeError);
	EXPECT_THROW(ExecuteScript("biped.getNode $'Bip01' \"larm\""), TypeError);
	EXPECT_THROW(ExecuteScript("$'Bip01"), CompileError);
	// None of the refused writes above may have changed the mode.
	EXPECT_FALSE(BodyControl->InPlace);
}

TEST_F(HostBiped, SceneFileKeepsBipedKeysModesAndLimbs)
{
	BodyControl->InPlaceY = true;
	std::string text = WriteSceneText(Ip);
	std::string error;
	ASSERT_TRUE(ReadSceneText(Ip, text, "biped.vxs", false, &error)) << error;
	// Equal text shows that the read replaced the scene and did not add to it. The nodes are
	// therefore looked up by name from here on, not through the fixture's pointers.
	EXPECT_EQ(WriteSceneText(Ip), text);
	auto* body = dynamic_cast<BipedControl*>(Ip->GetINodeByName("Bip01")->GetTMController());
	ASSERT_NE(body, nullptr);
	EXPECT_TRUE(body->IsBody() && body->InPlaceY && !body->InPlace);
	ASSERT_EQ(body->BipKeys.size(), 2u);
	EXPECT_EQ(body->BipKeys[1].rot, QFromAngAxis(float(M_PI / 2), Point3(0, 0, 1)));
	EXPECT_EQ(body->GetLimbNode("larm"), Ip->GetINodeByName("it's a \\ arm"));
	EXPECT_EQ(body->GetLimbNode("tail"), nullptr);

	// Damage is refused with its line.
	auto replace = [&](const std::string& from, const std::string& to)
	{
		// Works on a copy and changes the first match only, so each case carries one damage to the
		// same good text.
		std::string t = text;
		size_t at = t.find(from);
		EXPECT_NE(at, std::string::npos) << from;
		return t.replace(at, from.size(), to);
	};
	// Moving the second key from 480 to 0 gives it the first key's time, so equal times count as
	// out of order too.
	for (auto [from, to, why] : {std::tuple{"bk 480", "bk 0", "keys out of time order"},
	                             {"limb \"larm\"", "limb \"head\"", "unknown limb \"head\""},
	                             {"biped 0 0 1 2 2", "biped 0 0 1 2 5", "out of range"},
	                             {"biped 0 0 1 2 2", "biped 0 0 1 2", "takes 5 values"},
	                             {"control 37206 0 0 0", "control 37206 0 0 1", "only a transform controller"}})
	{
		EXPECT_FALSE(ReadSceneText(Ip, replace(from, to), "biped.vxs", false, &error)) << to;
		EXPECT_NE(error.find(why), std::string::npos) << error;
		// The message has to begin with the file name passed to ReadSceneText.
		EXPECT_EQ(error.find("biped.vxs:"), 0u) << error;
	}
	// After all the refused reads the scene still writes the same text, so a failed read changes
	// nothing.
	EXPECT_EQ(WriteSceneText(Ip), text);
}
