#include <gtest/gtest.h>

#include <cmath>

#include "host/sdk.h"

namespace
{
Control* floatTrack(std::initializer_list<std::pair<TimeValue, float>> keys)
{
	auto* c = new Control(LININTERP_FLOAT_CLASS_ID);
	for (auto [t, v] : keys)
	{
		ILinFloatKey k;
		k.time = t, k.val = v;
		EXPECT_TRUE(c->SetKey(k));
	}
	return c;
}

float at(Control* c, TimeValue t)
{
	float v = 0;
	Interval valid = FOREVER;
	c->GetValue(t, &v, valid);
	return v;
}
} // namespace

TEST(HostController, KeysRangeAndOutOfRangeTypes)
{
	Control* c = floatTrack({{320, 4.f}, {0, 0.f}, {160, 2.f}}); // stored by time
	EXPECT_EQ(c->SuperClassID(), CTRL_FLOAT_CLASS_ID);
	EXPECT_EQ(c->NumKeys(), 3);
	EXPECT_EQ(c->GetKeyTime(1), 160);
	EXPECT_EQ(c->GetTimeRange(), Interval(0, 320));
	auto* keys = static_cast<IKeyControl*>(c->GetInterface(I_KEYCONTROL));
	ASSERT_NE(keys, nullptr);
	ILinFloatKey k;
	keys->GetKey(2, &k);
	EXPECT_EQ(k.time, 320);
	EXPECT_EQ(k.val, 4.f);
	ILinPoint3Key other; // a record of another kind is refused
	other.time = -1;
	keys->GetKey(2, &other);
	EXPECT_EQ(other.time, -1);
	EXPECT_FALSE(c->SetKey(other));

	// Values at keys, between them, and out of range under each type.
	struct
	{
		int Ort;
		TimeValue T;
		float Want;
	} cases[] = {{ORT_CONSTANT, 80, 1.f}, {ORT_CONSTANT, 0, 0.f},	{ORT_CONSTANT, 400, 4.f},
				 {ORT_CONSTANT, -50, 0.f}, {ORT_CYCLE, 400, 1.f},	{ORT_LOOP, 480, 2.f},
				 {ORT_LOOP, -80, 3.f},	   {ORT_CYCLE, 640, 0.f}};
	for (const auto& e : cases)
	{
		c->SetORT(e.Ort, ORT_BEFORE);
		c->SetORT(e.Ort, ORT_AFTER);
		EXPECT_NEAR(at(c, e.T), e.Want, 1e-5) << e.Ort << " at " << e.T;
	}
	EXPECT_EQ(c->GetORT(ORT_AFTER), ORT_CYCLE);
	c->SetTimeRange(Interval(0, 960));
	EXPECT_EQ(c->GetTimeRange(), Interval(0, 960));
	c->DeleteThis();

	Control empty(LININTERP_FLOAT_CLASS_ID);
	EXPECT_EQ(empty.GetTimeRange(), NEVER);
	empty.Value = 0.5f;
	EXPECT_EQ(at(&empty, 100), 0.5f);
}

TEST(HostController, ParameterReadsItsControllerAtTime)
{
	IParamBlock2 pb(0, "params");
	pb.AddParam(1, "FOV", TYPE_FLOAT);
	Control* c = floatTrack({{0, 10.f}, {100, 20.f}});
	pb.SetController(1, 0, c);
	float v = 0;
	Interval valid = FOREVER;
	EXPECT_TRUE(pb.GetValue(1, 50, v, valid));
	EXPECT_NEAR(v, 15.f, 1e-5);
	pb.SetController(1, 0, c); // setting it again keeps it
	EXPECT_EQ(pb.GetController(1), c);
}

TEST(HostController, TransformControllerGivesLocalTimesParent)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	INode* parent = ip->CreateObjectNode(nullptr);
	INode* child = ip->CreateObjectNode(nullptr);
	parent->AttachChild(child, 0);
	parent->SetNodeTM(0, ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(0, 0, 10)));

	auto* prs = new Control(PRS_CONTROL_CLASS_ID);
	auto* pos = new Control(LININTERP_POSITION_CLASS_ID);
	auto* rot = new Control(LININTERP_ROTATION_CLASS_ID);
	ILinPoint3Key p0, p1;
	p0.time = 0, p1.time = 100, p1.val = Point3(4, 0, 0);
	pos->SetKey(p0);
	pos->SetKey(p1);
	ILinRotKey r0, r1;
	r0.time = 0, r1.time = 100, r1.val = QFromAngAxis(float(M_PI / 2), Point3(0, 0, 1));
	rot->SetKey(r0);
	rot->SetKey(r1);
	EXPECT_TRUE(prs->SetPositionController(pos));
	EXPECT_TRUE(prs->SetRotationController(rot));
	EXPECT_FALSE(pos->SetPositionController(rot)); // only a transform controller has them
	EXPECT_EQ(rot->SuperClassID(), CTRL_ROTATION_CLASS_ID);
	child->SetTMController(prs);

	Matrix3 world = child->GetNodeTM(50);
	EXPECT_NEAR(world.GetTrans().x, 4.f, 1e-5); // half of 4, doubled by the parent
	EXPECT_NEAR(world.GetTrans().z, 10.f, 1e-5);
	// The key's rotation decomposes back to the key (either sign).
	AffineParts parts;
	decomp_affine(child->GetNodeTM(100), &parts);
	Quat q = r1.val;
	float dot = parts.q.x * q.x + parts.q.y * q.y + parts.q.z * q.z + parts.q.w * q.w;
	EXPECT_NEAR(std::abs(dot), 1.f, 1e-5);
	EXPECT_NEAR(parts.k.x, 2.f, 1e-5);

	prs->SetInheritanceFlags(INHERIT_ALL); // the parent's scale dropped
	decomp_affine(child->GetNodeTM(100), &parts);
	EXPECT_NEAR(parts.k.x, 1.f, 1e-5);
	EXPECT_NEAR(child->GetNodeTM(100).GetTrans().x, 4.f, 1e-5);
	ip->ResetScene();
}
