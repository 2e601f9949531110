#include <gtest/gtest.h>

#include "host/sdk.h"

namespace
{
// Only the second key gets a time; the first keeps its default, which the halfway results below
// need to be 0. A float controller takes just the x of each point, so callers leave y and z at 0.
Control* track(Class_ID cid, TimeValue t1, const Point3& a, const Point3& b)
{
	auto* c = new Control(cid);
	ILinPoint3Key k0, k1;
	ILinFloatKey f0, f1;
	k0.val = a, k1.time = t1, k1.val = b;
	f0.val = a.x, f1.time = t1, f1.val = b.x;
	if (cid == LININTERP_FLOAT_CLASS_ID)
		c->SetKey(f0), c->SetKey(f1);
	else
		c->SetKey(k0), c->SetKey(k1);
	return c;
}
} // namespace

TEST(HostLight, StateGettersAndControllers)
{
	GenLight light(Class_ID(0x77, 0), TSPOT_LIGHT);
	EXPECT_EQ(light.SuperClassID(), LIGHT_CLASS_ID);
	IParamBlock2* pb = light.GetParamBlock(0);
	pb->SetValue(GenLight::PHotspot, 0, 30.f);
	pb->SetValue(GenLight::PUseAtten, 0, 1);
	pb->SetValue(GenLight::PAttenFarStart, 0, 5.f);
	pb->SetValue(GenLight::PAttenFarEnd, 0, 100.f);
	pb->SetValue(GenLight::PAttenNearEnd, 0, 2.f);
	pb->SetValue(GenLight::PAmbientOnly, 0, 1);
	// Read at 50 of 100, the colour is halfway from (0, 0, 0) to (2, 1, -1), that is (1, 0.5,
	// -0.5), and the multiplier halfway from 1 to 3, that is 2.
	pb->SetController(GenLight::PColor, 0, track(LININTERP_POSITION_CLASS_ID, 100, Point3(0, 0, 0), Point3(2, 1, -1)));
	pb->SetController(GenLight::PMultiplier, 0, track(LININTERP_FLOAT_CLASS_ID, 100, Point3(1, 0, 0), Point3(3, 0, 0)));

	Interval valid = FOREVER;
	LightState ls;
	ASSERT_EQ(light.EvalLightState(50, valid, &ls), 1);
	EXPECT_EQ(ls.type, TSPOT_LIGHT);
	EXPECT_EQ(ls.color, Color(1, 0.5f, -0.5f)); // unclamped, at the time
	EXPECT_FLOAT_EQ(ls.intens, 2.f);
	// Animated parameters narrow the caller's interval from FOREVER to the one instant read.
	EXPECT_EQ(valid, Interval(50, 50));
	EXPECT_TRUE(ls.ambientOnly && ls.affectDiffuse && ls.affectSpecular && ls.useAtten && !ls.shadow);
	EXPECT_EQ(ls.hotsize, 30.f);
	// Never set above, so this is the default falloff.
	EXPECT_EQ(ls.fallsize, 45.f);
	EXPECT_EQ(ls.attenStart, 5.f);
	EXPECT_EQ(ls.attenEnd, 100.f);
	EXPECT_EQ(light.GetAtten(0, ATTEN1_END, valid), 2.f);
	EXPECT_EQ(light.GetAtten(0, 7, valid), 0.f);
	EXPECT_EQ(light.Type(), TSPOT_LIGHT);

	light.FailEvalLightState = true;
	// A marker value: a failed evaluation must leave the caller's state untouched.
	ls.type = -1;
	EXPECT_EQ(light.EvalLightState(0, valid, &ls), 0);
	EXPECT_EQ(ls.type, -1);
}

TEST(HostLight, ExclusionListAndProjectorBitmap)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	auto* light = new GenLight(Class_ID(0x77, 0), FSPOT_LIGHT);
	INode* node = ip->CreateObjectNode(light);
	INode* other = ip->CreateObjectNode(nullptr);
	ExclList& ex = light->GetExclusionList();
	ex.Append(other);
	ex.Append(nullptr);
	ex.SetFlag(NT_INCLUDE);
	EXPECT_EQ(ex.Count(), 2);
	EXPECT_EQ(ex[0], other);
	EXPECT_EQ(ex[1], nullptr);
	// An index past the end also reads as null, so only Count() tells it from the null entry at 1.
	EXPECT_EQ(ex[2], nullptr);
	EXPECT_TRUE(ex.TestFlag(NT_INCLUDE));

	EXPECT_EQ(light->GetProjMap(), nullptr);
	auto* map = new BitmapTex;
	ip->SceneMaps().emplace_back(map);
	EXPECT_EQ(map->GetBitmap(0), nullptr);
	auto bm = std::make_unique<Bitmap>(3, 2);
	BMM_Color_64 px[3] = {{0xffff, 0, 0x8000, 0xffff}, {1, 2, 3, 4}, {}};
	// From x = 1 a row of 3 has room for two pixels: px[0] lands at x = 1, px[1] at x = 2, and
	// px[2] is dropped.
	EXPECT_EQ(bm->PutPixels(1, 1, 3, px), 2); // cut at the row's end
	map->SetBitmap(std::move(bm));
	light->GetParamBlock(0)->SetValue(GenLight::PProjector, 0, 1);
	light->GetParamBlock(0)->SetValue(GenLight::PProjMap, 0, map);
	ASSERT_TRUE(light->GetProjector());
	auto* tex = dynamic_cast<BitmapTex*>(light->GetProjMap());
	ASSERT_NE(tex, nullptr);
	Bitmap* got = tex->GetBitmap(0);
	ASSERT_NE(got, nullptr);
	EXPECT_EQ(got->Width(), 3);
	EXPECT_EQ(got->Height(), 2);
	BMM_Color_64 read[3];
	EXPECT_EQ(got->GetPixels(0, 1, 3, read), 3);
	EXPECT_EQ(read[1].b, 0x8000);
	EXPECT_EQ(read[2].a, 4);
	EXPECT_EQ(got->GetPixels(0, 2, 1, read), 0); // past the last row
	EXPECT_EQ(node->EvalWorldState(0).obj->SuperClassID(), LIGHT_CLASS_ID);
	ip->ResetScene();
}

TEST(HostCamera, TargetCameraConvertsAndReadsItsFov)
{
	CameraObject target;
	EXPECT_EQ(target.SuperClassID(), CAMERA_CLASS_ID);
	EXPECT_TRUE(target.CanConvertToType(TARGET_CAMERA_CLASS_ID));
	EXPECT_EQ(target.ConvertToType(0, TARGET_CAMERA_CLASS_ID), &target);
	IParamBlock2* pb = target.GetParamBlock(0);
	// The parameter's ID is 1 but its index is 0; the calls below take the ID.
	ASSERT_EQ(pb->IDtoIndex(1), 0);
	EXPECT_STREQ(pb->GetParamDef(1).int_name, "FOV");
	pb->SetController(1, 0, track(LININTERP_FLOAT_CLASS_ID, 200, Point3(0.5f, 0, 0), Point3(1.5f, 0, 0)));
	Interval valid = FOREVER;
	EXPECT_FLOAT_EQ(target.GetFOV(100, valid), 1.f);

	CameraObject free(Class_ID(0x1001, 0));
	EXPECT_FALSE(free.CanConvertToType(TARGET_CAMERA_CLASS_ID));
	EXPECT_EQ(free.ConvertToType(0, TARGET_CAMERA_CLASS_ID), nullptr);
}
