/*
 * Checks the host's controllers, parameter blocks and scene nodes, partly against values worked
 * out by hand and partly against the engine's own keyframe tracks given the same keys. Small
 * helpers build a controller, a track or a whole chain of nodes; the tests then read results back
 * through GetValue, GetKey or GetNodeTM. Times on the host side are integer ticks, which become
 * seconds for the engine at 4800 ticks a second. Tests that use nodes share the one scene behind
 * GetCOREInterface, so they empty it with ResetScene before building and again when done. The last
 * three tests deal with kept world transforms: how often a controller is evaluated, and whether
 * every kind of change is noticed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "counted_tm.h"
#include "host/sdk.h"
#include "vyx/3d/track_keyframer.h"

namespace
{
// Returns a raw pointer with no owner yet: a test either ends it with DeleteThis or passes it on
// to a parameter block or a controller slot.
Control* floatTrack(std::initializer_list<std::pair<TimeValue, float>> keys)
{
	auto* c = new Control(LININTERP_FLOAT_CLASS_ID);
	for (auto [t, v] : keys)
	{
		ILinFloatKey k;
		k.time = t, k.val = v;
		// EXPECT and not ASSERT, because a failed ASSERT returns without a value and so compiles
		// only in functions returning void.
		EXPECT_TRUE(c->SetKey(k));
	}
	return c;
}

// Fit only for float controllers, since GetValue writes the controller's own value type through
// the pointer it gets. The validity interval is thrown away, so tests that use this say nothing
// about it.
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
	// The keys went in as 320, 0, 160, so index 1 gives 160 only if they are kept in time order
	// and not in order of insertion.
	EXPECT_EQ(c->GetKeyTime(1), 160);
	EXPECT_EQ(c->GetTimeRange(), Interval(0, 320));
	auto* keys = static_cast<IKeyControl*>(c->GetInterface(I_KEYCONTROL));
	ASSERT_NE(keys, nullptr);
	ILinFloatKey k;
	keys->GetKey(2, &k);
	EXPECT_EQ(k.time, 320);
	EXPECT_EQ(k.val, 4.f);
	ILinPoint3Key other; // a record of another kind is refused
	// No key lies at -1, so the value still being there afterwards shows that GetKey wrote nothing
	// into the record.
	other.time = -1;
	keys->GetKey(2, &other);
	EXPECT_EQ(other.time, -1);
	EXPECT_FALSE(c->SetKey(other));

	// Values at keys, between them, and out of range under each type.
	struct
	{
		// The three keys lie on the line value = t / 80, and the range is 320 ticks long. Cycle at
		// 400 wraps to 80 and gives 1; loop at -80 wraps to 240 and gives 3. Cycle at 640, exactly
		// two ranges on, must give the first key's 0 and not the last key's 4.
		int Ort;
		TimeValue T;
		float Want;
	} cases[] = {{ORT_CONSTANT, 80, 1.f}, {ORT_CONSTANT, 0, 0.f}, {ORT_CONSTANT, 400, 4.f}, {ORT_CONSTANT, -50, 0.f},
	             {ORT_CYCLE, 400, 1.f},   {ORT_LOOP, 480, 2.f},   {ORT_LOOP, -80, 3.f},     {ORT_CYCLE, 640, 0.f}};
	for (const auto& e : cases)
	{
		// Both sides get the same type, so one table can hold times before the first key as well
		// as times after the last.
		c->SetORT(e.Ort, ORT_BEFORE);
		c->SetORT(e.Ort, ORT_AFTER);
		EXPECT_NEAR(at(c, e.T), e.Want, 1e-5) << e.Ort << " at " << e.T;
	}
	// Depends on the table's order: the last row sets ORT_CYCLE, and that is what is still in
	// force here. A new last row with another type would need this line changed too.
	EXPECT_EQ(c->GetORT(ORT_AFTER), ORT_CYCLE);
	c->SetTimeRange(Interval(0, 960));
	EXPECT_EQ(c->GetTimeRange(), Interval(0, 960));
	c->DeleteThis();

	// With no keys there is no range, so NEVER is reported, and the controller gives its plain
	// Value at whatever time it is asked.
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
	// Tick 50 is halfway between the keys 10 at 0 and 20 at 100, hence 15. The parameter never had
	// a value set directly, so the number can come only from the controller.
	EXPECT_TRUE(pb.GetValue(1, 50, v, valid));
	EXPECT_NEAR(v, 15.f, 1e-5);
	// A setter that let go of the old controller before looking at the new one would destroy the
	// very object it is about to store.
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
	// Matrices apply left to right to row vectors: scale first, then move. The parent's own offset
	// of 10 is therefore not doubled.
	parent->SetNodeTM(0, ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(0, 0, 10)));

	auto* prs = new Control(PRS_CONTROL_CLASS_ID);
	auto* pos = new Control(LININTERP_POSITION_CLASS_ID);
	auto* rot = new Control(LININTERP_ROTATION_CLASS_ID);
	ILinPoint3Key p0, p1;
	// p0 keeps its default position, which the halfway check below relies on being the origin.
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
	// A slot takes only its own kind: its readers write that type.
	EXPECT_FALSE(prs->SetScaleController(rot));
	// Roll is a float track, so a position controller is refused here just as a rotation
	// controller was for scale.
	EXPECT_FALSE(prs->SetRollController(pos));
	EXPECT_EQ(prs->GetScaleController(), nullptr);
	EXPECT_EQ(rot->SuperClassID(), CTRL_ROTATION_CLASS_ID);
	child->SetTMController(prs);

	Matrix3 world = child->GetNodeTM(50);
	EXPECT_NEAR(world.GetTrans().x, 4.f, 1e-5); // half of 4, doubled by the parent
	EXPECT_NEAR(world.GetTrans().z, 10.f, 1e-5);
	// The key's rotation decomposes back to the key (either sign).
	AffineParts parts;
	decomp_affine(child->GetNodeTM(100), &parts);
	Quat q = r1.val;
	// For unit quaternions the four-part dot product is 1 or -1 exactly when both stand for the
	// same rotation, since q and -q turn alike. Comparing the parts one by one would fail on a
	// mere change of sign.
	float dot = parts.q.x * q.x + parts.q.y * q.y + parts.q.z * q.z + parts.q.w * q.w;
	EXPECT_NEAR(std::abs(dot), 1.f, 1e-5);
	EXPECT_NEAR(parts.k.x, 2.f, 1e-5);

	prs->SetInheritanceFlags(INHERIT_ALL); // the parent's scale dropped
	decomp_affine(child->GetNodeTM(100), &parts);
	EXPECT_NEAR(parts.k.x, 1.f, 1e-5);
	// At tick 100 the local x is 4. With the parent's scale it would be 8, so 4 shows that the
	// scale is dropped from the child's position as well as from its axes.
	EXPECT_NEAR(child->GetNodeTM(100).GetTrans().x, 4.f, 1e-5);
	ip->ResetScene();
}

namespace
{
// The engine track the exporter makes of the same keys.
template <class Track, class Key, class Fill>
VX3D::CAnimatedValueSet engineAt(const std::vector<TimeValue>& times, float seconds, Fill fill)
{
	// The caller's fill receives each key with its index and sets the value, tangents or tension;
	// the time is added here. Which member of the returned set holds the result depends on the
	// track type: ValueFloat, ValueVector or ValueQuat, so the caller must read the matching one.
	Track track;
	for (size_t i = 0; i < times.size(); ++i)
	{
		Key k;
		fill(k, i);
		// Ticks to seconds: 960 becomes 0.2 and 2400 becomes 0.5. The division is done in double
		// and narrowed once.
		track.insertKey(k, float(times[i] / 4800.0));
	}
	VX3D::CAnimatedValueSet values;
	track.eval(seconds, values);
	return values;
}
} // namespace

TEST(HostController, BezierAndTcbKeysReadBackAndMatchTheEngineTracks)
{
	// The two gaps are unequal, 960 and 1440 ticks, so a mistake in scaling tangents by the length
	// of a segment can't cancel out.
	const std::vector<TimeValue> times{0, 960, 2400};
	// These numbers also serve as continuity and bias further down. The ease values are read
	// forwards for easing in and backwards for easing out, so key 0 has 0 and 1, key 1 has 0.5
	// twice, and key 2 has 1 and 0.
	const float tens[] = {0.5f, -0.25f, 0.f}, ease[] = {0.f, 0.5f, 1.f};
	const Point3 points[] = {Point3(0, 0, 0), Point3(1, 2, 3), Point3(-1, 0, 4)};
	const Quat quats[] = {Quat(), QFromAngAxis(1.f, Point3(0, 0, 1)), QFromAngAxis(2.f, Point3(1, 1, 0))};

	// Bezier float: tangents as stored; a step key holds its value.
	Control bf(HYBRIDINTERP_FLOAT_CLASS_ID);
	for (size_t i = 0; i < 3; ++i)
	{
		IBezFloatKey k;
		k.time = times[i], k.val = points[i].y, k.intan = -0.25f, k.outtan = 0.25f * float(i);
		// The step type goes on the outgoing side of the middle key only, so the curve runs
		// smoothly from 0 to 960 and then stands still until 2400.
		k.flags = i == 1 ? BEZKEY_STEP << BEZKEY_OUTTYPESHIFT : 0;
		ASSERT_TRUE(bf.SetKey(k));
	}
	EXPECT_EQ(bf.SuperClassID(), CTRL_FLOAT_CLASS_ID);
	for (TimeValue t : {0, 480, 960, 1500, 2400, 3000})
	{
		// Tick 3000 is past the last key. The engine is asked at 2400 instead, so the host passes
		// only if it holds its last value there.
		auto v = engineAt<VX3D::CTrackKeyFramerBezierFloat, VX3D::CKeyBezier<float>>(
		    times, std::min(t, 2400) / 4800.f,
		    [&](VX3D::CKeyBezier<float>& k, size_t i)
		    { k.Value = points[i].y, k.InTangent = -0.25f, k.OutTangent = 0.25f * float(i), k.Hold = i == 1; });
		EXPECT_NEAR(at(&bf, t), v.ValueFloat.Value, 1e-5f) << t;
	}
	EXPECT_EQ(at(&bf, 1500), 2.f); // held
	auto* keys = static_cast<IKeyControl*>(bf.GetInterface(I_KEYCONTROL));
	ASSERT_NE(keys, nullptr);
	IBezFloatKey back;
	keys->GetKey(2, &back);
	EXPECT_EQ(back.time, 2400);
	// The outgoing tangent of key 2 is 0.25 * 2 = 0.5; it must come back unscaled.
	EXPECT_EQ(back.outtan, 0.5f);
	ILinFloatKey wrong;
	wrong.val = 7;
	keys->GetKey(2, &wrong); // a record of another kind is left alone
	EXPECT_EQ(wrong.val, 7.f);
	EXPECT_FALSE(bf.SetKey(wrong));

	// Bezier position: tangents are per tick, the engine's per second.
	Control bp(HYBRIDINTERP_POSITION_CLASS_ID);
	for (size_t i = 0; i < 3; ++i)
	{
		IBezPoint3Key k;
		k.time = times[i], k.val = points[i], k.intan = Point3(1e-4f, 0, 0), k.outtan = Point3(0, 2e-4f, 0);
		ASSERT_TRUE(bp.SetKey(k));
	}
	Point3 p;
	Interval valid = FOREVER;
	bp.GetValue(1700, &p, valid);
	auto v = engineAt<VX3D::CTrackKeyFramerBezierVector, VX3D::CKeyBezier<VXMISC::CVector>>(
	    times, 1700 / 4800.f,
	    [&](VX3D::CKeyBezier<VXMISC::CVector>& k, size_t i)
	    {
		    k.Value = VXMISC::CVector(points[i].x, points[i].y, points[i].z);
		    // The host tangents times 4800 ticks a second: 1e-4 becomes 0.48 and 2e-4 becomes
		    // 0.96. If the host's numbers change, these must follow.
		    k.InTangent = VXMISC::CVector(0.48f, 0, 0), k.OutTangent = VXMISC::CVector(0, 0.96f, 0);
	    });
	EXPECT_NEAR(p.x, v.ValueVector.Value.x, 1e-5f);
	EXPECT_NEAR(p.y, v.ValueVector.Value.y, 1e-5f);
	EXPECT_NEAR(p.z, v.ValueVector.Value.z, 1e-5f);
	bp.GetValue(960, &p, valid);
	EXPECT_EQ(p, points[1]); // the key's own value at its time
	EXPECT_EQ(Control(HYBRIDINTERP_POINT3_CLASS_ID).SuperClassID(), CTRL_POINT3_CLASS_ID);

	// TCB rotation: angle-axis records; the engine's angle is negated, its quaternion (x, y, z, -w).
	Control tr(TCBINTERP_ROTATION_CLASS_ID);
	for (size_t i = 0; i < 3; ++i)
	{
		ITCBRotKey k;
		k.time = times[i], k.val = AngAxis(Point3(0, 0, 1), 0.5f * float(i + 1));
		k.tens = tens[i], k.easeIn = ease[i], k.easeOut = ease[2 - i];
		ASSERT_TRUE(tr.SetKey(k));
	}
	ITCBRotKey rk;
	// The stored records are asked for, not an interpolated value: key 1 was set with the angle
	// 0.5 * 2 = 1 and must give back that angle with its tension and ease.
	static_cast<IKeyControl*>(tr.GetInterface(I_KEYCONTROL))->GetKey(1, &rk);
	EXPECT_EQ(rk.val.angle, 1.f);
	EXPECT_EQ(rk.tens, -0.25f);
	EXPECT_EQ(rk.easeIn, 0.5f);
	for (TimeValue t : {0, 700, 2000})
	{
		Quat q;
		tr.GetValue(t, &q, valid);
		auto e = engineAt<VX3D::CTrackKeyFramerTCBQuat, VX3D::CKeyTCB<VXMISC::CAngleAxis>>(
		    times, t / 4800.f,
		    [&](VX3D::CKeyTCB<VXMISC::CAngleAxis>& k, size_t i)
		    {
			    k.Value = VXMISC::CAngleAxis(VXMISC::CVector(0, 0, 1), -0.5f * float(i + 1));
			    k.Tension = tens[i], k.ArriveEase = ease[i], k.LeaveEase = ease[2 - i];
		    });
		const VXMISC::CQuat& eq = e.ValueQuat.Value;
		// The minus before the w term undoes the engine's opposite sign of w, and the absolute
		// value below accepts either sign of the whole quaternion.
		float dot = q.x * eq.x + q.y * eq.y + q.z * eq.z - q.w * eq.w;
		EXPECT_NEAR(std::fabs(dot), 1.f, 1e-5f) << t;
	}

	// TCB and Bezier scale: the diagonal of R^-1 S R between keys; a key keeps its axis.
	for (Class_ID cid : {TCBINTERP_SCALE_CLASS_ID, HYBRIDINTERP_SCALE_CLASS_ID})
	{
		Control sc(cid);
		for (size_t i = 0; i < 2; ++i)
		{
			ITCBScaleKey tk;
			IBezScaleKey bk;
			// Both branches are lvalues that bind as IKey, so k refers to the chosen record
			// itself. A copy would be cut down to the base and lose the value. The fields may be
			// filled after this line for the same reason.
			IKey& k = cid == TCBINTERP_SCALE_CLASS_ID ? static_cast<IKey&>(tk) : bk;
			tk.val = bk.val = ScaleValue(Point3(2, 1, 1), i ? quats[1] : Quat());
			tk.time = bk.time = times[i];
			ASSERT_TRUE(sc.SetKey(k));
		}
		ScaleValue s;
		sc.GetValue(960, &s, valid);
		EXPECT_EQ(s.s, Point3(2, 1, 1));
		// At the key the rotation comes back with the scale, rather than being folded into the
		// three factors as it is between keys.
		EXPECT_EQ(s.q.z, quats[1].z);
		sc.GetValue(480, &s, valid);
		// Scaling x by 2 along an axis turned by 1 radian about Z leaves 2cos²+sin² and 2sin²+cos²
		// on the diagonal. With cos² about 0.292 that is roughly (1.292, 1.708, 1). These
		// diagonals, not the raw factors, are what the engine interpolates as plain vectors; its
		// 0.1 second is tick 480, halfway.
		const float c2 = std::cos(1.f) * std::cos(1.f), s2 = 1 - c2;
		const VXMISC::CVector ends[] = {VXMISC::CVector(2, 1, 1), VXMISC::CVector(2 * c2 + s2, 2 * s2 + c2, 1)};
		VXMISC::CVector want;
		if (cid == TCBINTERP_SCALE_CLASS_ID)
			want = engineAt<VX3D::CTrackKeyFramerTCBVector, VX3D::CKeyTCB<VXMISC::CVector>>(
			           {0, 960}, 0.1f, [&](VX3D::CKeyTCB<VXMISC::CVector>& k, size_t i) { k.Value = ends[i]; })
			           .ValueVector.Value;
		else
			want = engineAt<VX3D::CTrackKeyFramerBezierVector, VX3D::CKeyBezier<VXMISC::CVector>>(
			           {0, 960}, 0.1f, [&](VX3D::CKeyBezier<VXMISC::CVector>& k, size_t i) { k.Value = ends[i]; })
			           .ValueVector.Value;
		EXPECT_NEAR(s.s.x, want.x, 1e-5f);
		EXPECT_NEAR(s.s.y, want.y, 1e-5f);
		// Both keys have 1 as their y factor, so interpolating the factors alone would give
		// exactly 1. Another number shows that the second key's rotation took part.
		EXPECT_NE(s.s.y, 1.f);
	}

	// TCB float and Point3 out of range: repeated under loop, held under constant.
	Control tf(TCBINTERP_FLOAT_CLASS_ID), tp(TCBINTERP_POINT3_CLASS_ID);
	for (size_t i = 0; i < 3; ++i)
	{
		ITCBFloatKey f;
		f.time = times[i], f.val = points[i].z, f.cont = tens[i];
		ASSERT_TRUE(tf.SetKey(f));
		ITCBPoint3Key q;
		q.time = times[i], q.val = points[i], q.bias = tens[i];
		ASSERT_TRUE(tp.SetKey(q));
	}
	EXPECT_FALSE(tp.SetKey(ITCBFloatKey()));
	tf.SetORT(ORT_LOOP, ORT_AFTER);
	// The range is 2400 ticks, so 2900 wraps to 500, inside the first segment.
	EXPECT_NEAR(at(&tf, 2400 + 500), at(&tf, 500), 1e-6f);
	// Only the side after the keys was set to loop; before them the first key's value, 0, still
	// holds.
	EXPECT_EQ(at(&tf, -100), 0.f);
	auto e = engineAt<VX3D::CTrackKeyFramerTCBFloat, VX3D::CKeyTCB<float>>(
	    times, 500 / 4800.f, [&](VX3D::CKeyTCB<float>& k, size_t i) { k.Value = points[i].z, k.Continuity = tens[i]; });
	EXPECT_NEAR(at(&tf, 500), e.ValueFloat.Value, 1e-5f);
	tp.GetValue(5000, &p, valid);
	EXPECT_EQ(p, points[2]);
}

TEST(HostController, LookAtTurnsMinusZTowardTheTarget)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	INode* target = ip->CreateObjectNode(nullptr);
	// Level with the camera's height of 5, so the view runs straight along +Y and each expected
	// axis is a whole unit vector.
	target->SetNodeTM(0, TransMatrix(Point3(0, 10, 5)));
	INode* parent = ip->CreateObjectNode(nullptr);
	parent->SetNodeTM(0, TransMatrix(Point3(0, 0, 4)));
	INode* cam = ip->CreateObjectNode(nullptr);
	parent->AttachChild(cam, 0);
	cam->SetTarget(target);
	auto* look = new Control(LOOKAT_CONTROL_CLASS_ID);
	EXPECT_EQ(look->SuperClassID(), CTRL_MATRIX3_CLASS_ID);
	auto* pos = new Control(LININTERP_POSITION_CLASS_ID);
	ILinPoint3Key p;
	p.val = Point3(0, 0, 1); // in the parent's space: (0, 0, 5) in the world
	pos->SetKey(p);
	ASSERT_TRUE(look->SetPositionController(pos));
	auto* roll = floatTrack({{0, 0.f}, {100, float(M_PI / 2)}});
	ASSERT_TRUE(look->SetRollController(roll));
	cam->SetTMController(look);

	auto near = [](const Point3& a, const Point3& b) { return Length(a - b) < 1e-5f; };
	Matrix3 tm = cam->GetNodeTM(0);
	EXPECT_TRUE(near(tm.GetTrans(), Point3(0, 0, 5)));
	// Rows are the node's axes in the world. The view is (0, 1, 0), so Z is (0, -1, 0); X and Y
	// then follow from keeping Y upright along the world's Z.
	EXPECT_TRUE(near(tm.GetRow(2), Point3(0, -1, 0))); // -Z toward the target
	EXPECT_TRUE(near(tm.GetRow(0), Point3(1, 0, 0)));
	EXPECT_TRUE(near(tm.GetRow(1), Point3(0, 0, 1)));
	tm = cam->GetNodeTM(100); // rolled a quarter about the view axis
	// X has turned to where Y was, which fixes the direction of a positive roll, while the Z row
	// checked next stays as it was.
	EXPECT_TRUE(near(tm.GetRow(0), Point3(0, 0, 1)));
	EXPECT_TRUE(near(tm.GetRow(2), Point3(0, -1, 0)));

	// Straight up or down, another up axis; aiming at each other ends.
	target->SetNodeTM(0, TransMatrix(Point3(0, 0, -3)));
	tm = cam->GetNodeTM(0);
	EXPECT_TRUE(near(tm.GetRow(2), Point3(0, 0, 1)));
	// The view is now parallel to the world's Z, and a cross product of the two has no length. A
	// unit X row shows that some other axis was used in its place.
	EXPECT_NEAR(Length(tm.GetRow(0)), 1.f, 1e-6f);
	// Each node's world now asks for the other's. Coming back from GetNodeTM at all is half of the
	// check; the other half is that the camera's position, which doesn't depend on aiming, is
	// still right.
	auto* back = new Control(LOOKAT_CONTROL_CLASS_ID);
	target->SetTMController(back);
	target->SetTarget(cam);
	tm = cam->GetNodeTM(0);
	EXPECT_TRUE(near(tm.GetTrans(), Point3(0, 0, 5)));
	ip->ResetScene();
}

namespace
{
// Exists only to hold block descriptions. Create gives null because the test makes its owner
// itself.
class CTestDesc : public ClassDesc2
{
public:
	int IsPublic() override { return 1; }
	void* Create(BOOL) override { return nullptr; }
	const char* ClassName() override { return "Test"; }
	SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
	Class_ID ClassID() override { return Class_ID(0x7e57, 1); }
	const char* Category() override { return ""; }
};

// Keeps every message with its sender in order of arrival, so a test can check both how many came
// and from whom.
class COwner : public ReferenceTarget
{
public:
	RefResult NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&, RefMessage message, BOOL) override
	{
		Heard.emplace_back(target, message);
		return REF_SUCCEED;
	}
	std::vector<std::pair<RefTargetHandle, RefMessage>> Heard;
};
} // namespace

TEST(HostController, BlockDescriptionsMakeBlocksTheOwnerHearsAndClones)
{
	// Declared before the two descriptions that take its address, so it is destroyed after them.
	// They add themselves to it on construction: nothing else is called before the count of 2.
	CTestDesc desc;
	ParamBlockDesc2 params(0, "params", P_AUTO_CONSTRUCT, 2, &desc,
	                       {{1, "fSize", TYPE_FLOAT}, {2, "tNames", TYPE_STRING_TAB, 2}});
	// Without P_AUTO_CONSTRUCT this one is passed over by MakeAutoParamBlocks, which is why the
	// owner ends up with one block although the class has two descriptions.
	ParamBlockDesc2 manual(1, "manual", 0, 3, &desc, {{1, "iCount", TYPE_INT}});
	ASSERT_EQ(desc.NumParamBlockDescs(), 2);
	EXPECT_EQ(desc.GetParamBlockDescByID(1), &manual);
	EXPECT_EQ(desc.GetParamBlockDescByID(7), nullptr);

	COwner owner;
	desc.MakeAutoParamBlocks(&owner);
	desc.MakeAutoParamBlocks(&owner); // once
	ASSERT_EQ(owner.NumParamBlocks(), 1);
	IParamBlock2* pb = owner.GetParamBlockByID(0);
	ASSERT_NE(pb, nullptr);
	EXPECT_EQ(pb->GetDesc(), &params);
	EXPECT_EQ(pb->Count(2), 2);
	EXPECT_EQ(pb->GetParameterType(1), TYPE_FLOAT);
	// The 2 given in the description is the owner's reference slot, unlike the block's id, which
	// is 0.
	EXPECT_EQ(owner.GetReference(2), pb);
	ASSERT_EQ(owner.NumSubs(), 1);
	EXPECT_EQ(owner.SubAnim(0), pb);
	EXPECT_EQ(owner.SubAnimName(0), "params");

	// A changed parameter reaches the owner, the block as sender.
	EXPECT_TRUE(pb->SetValue(1, 0, 2.5f));
	EXPECT_FALSE(pb->SetValue(9, 0, 1.f));
	// Exactly one message: neither making the block nor the write to the unknown parameter 9 told
	// the owner anything.
	ASSERT_EQ(owner.Heard.size(), 1u);
	EXPECT_EQ(owner.Heard[0].first, pb);
	EXPECT_EQ(owner.Heard[0].second, REFMSG_CHANGE);

	// A clone has the values and a controller of its own.
	pb->SetController(1, 0, floatTrack({{0, 1.f}, {100, 3.f}}));
	RemapDir remap;
	// The clone has no owner, so the test takes it and deletes it.
	std::unique_ptr<IParamBlock2> copy(static_cast<IParamBlock2*>(remap.CloneRef(pb)));
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(std::get<float>(copy->Params()[0].Values[0]), 2.5f); // the value under the controller
	ASSERT_NE(copy->GetController(1), nullptr);
	EXPECT_NE(copy->GetController(1), pb->GetController(1));
	// Halfway between 1 and 3: the keys were cloned along with the controller.
	EXPECT_EQ(at(copy->GetController(1), 50), 2.f);
	EXPECT_EQ(copy->GetDesc(), &params);
}

namespace
{
Control* rotationTrack(float turn)
{
	auto* rot = new Control(LININTERP_ROTATION_CLASS_ID);
	// r0 is left at its defaults, so the track starts unturned and reaches the full turn about Y
	// at tick 100.
	ILinRotKey r0, r1;
	r1.time = 100, r1.val = QFromAngAxis(turn, Point3(0, 1, 0));
	rot->SetKey(r0);
	rot->SetKey(r1);
	return rot;
}

// A link's controller, counting its evaluations: a unit up its parent.
CCountedTM* unitUp(int& count)
{
	// All links built with the same int add to one total, so a test reads the evaluations of a
	// whole chain from a single number.
	auto* prs = new CCountedTM(count);
	auto* pos = new Control(LININTERP_POSITION_CLASS_ID);
	ILinPoint3Key p;
	p.val = Point3(0, 0, 1);
	pos->SetKey(p);
	prs->SetPositionController(pos);
	return prs;
}

// A chain under a placed root: each link a unit up its parent, turned by its keys; a biped body
// above it and a camera at its end aiming at a target beside it, rolled by a constant.
struct CChain
{
	// Plain pointers into the scene: nothing here deletes them, and they are of no use after
	// ResetScene.
	INode *Body, *Root, *Camera, *Target;
	std::vector<INode*> Links;
	BipedControl* BodyControl;
	Control* Roll;

	CChain(Interface* ip, int links, int& count)
	{
		Body = ip->CreateObjectNode(nullptr);
		BodyControl = new BipedControl(true);
		IBipedKey k0, k1;
		k0.pos = Point3(1, 2, 0);
		// The uneven scale gives the change that removes non-uniform scale something to remove;
		// with equal factors the camera would not move.
		k1.time = 100, k1.pos = Point3(3, 6, 1), k1.scale = Point3(2, 1, 1);
		BodyControl->SetBipedKey(k0);
		BodyControl->SetBipedKey(k1);
		Body->SetTMController(BodyControl);
		Root = ip->CreateObjectNode(nullptr);
		Body->AttachChild(Root, 0);
		Root->SetNodeTM(0, TransMatrix(Point3(5, 0, 0)));
		INode* parent = Root;
		for (int i = 0; i < links; ++i)
		{
			INode* n = ip->CreateObjectNode(nullptr);
			parent->AttachChild(n, 0);
			CCountedTM* prs = unitUp(count);
			// Every link turns by a different amount, so mixing up two links' transforms would
			// show in the worlds.
			prs->SetRotationController(rotationTrack(0.01f * float(i + 1)));
			n->SetTMController(prs);
			Links.push_back(n);
			parent = n;
		}
		Target = ip->CreateObjectNode(nullptr);
		Target->SetNodeTM(0, TransMatrix(Point3(10, 0, 0)));
		Camera = ip->CreateObjectNode(nullptr);
		parent->AttachChild(Camera, 0);
		Camera->SetTarget(Target);
		auto* look = new Control(LOOKAT_CONTROL_CLASS_ID);
		look->SetPositionController(new Control(LININTERP_POSITION_CLASS_ID));
		// Has no keys, so its Value is the roll at all times, and the test of changes can alter it
		// by assigning that one field.
		Roll = new Control(LININTERP_FLOAT_CLASS_ID);
		look->SetRollController(Roll);
		Camera->SetTMController(look);
	}
	// The order is fixed: body, root, links, camera. Two chains of equal length can thus be
	// compared index by index. The target is left out, as it is only aimed at.
	std::vector<INode*> all() const
	{
		std::vector<INode*> nodes{Body, Root};
		nodes.insert(nodes.end(), Links.begin(), Links.end());
		nodes.push_back(Camera);
		return nodes;
	}
	Control* prs(size_t i) const { return Links[i]->GetTMController(); }
};

// Compares exactly, without a tolerance: a kept world must be the very result that taking it
// afresh would give. Row 3 is the translation.
bool same(const Matrix3& a, const Matrix3& b)
{
	for (int i = 0; i < 4; ++i)
		if (!(a.GetRow(i) == b.GetRow(i)))
			return false;
	return true;
}
} // namespace

TEST(HostController, WorldTransformsAreTakenOnceATimeDownAChain)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	constexpr int Links = 200;
	int count = 0;
	CChain chain(ip, Links, count);
	// From the tip to the root: the tip's world takes every link's once, the others' are kept.
	for (TimeValue t : {50, 0})
	{
		// Links have rotation keys, so a world kept for tick 50 can't serve tick 0, and each time
		// costs one evaluation a link. Without keeping, the first loop alone would need 200 + 199
		// + ... + 1 = 20100.
		count = 0;
		for (auto it = chain.Links.rbegin(); it != chain.Links.rend(); ++it)
			(*it)->GetNodeTM(t);
		for (INode* n : chain.Links)
			n->GetNodeTM(t);
		EXPECT_EQ(count, Links) << "at " << t;
	}
	// A world without keys holds for all times.
	INode* still = ip->CreateObjectNode(nullptr);
	still->SetTMController(new CCountedTM(count));
	still->GetTMController()->SetPositionController(new Control(LININTERP_POSITION_CLASS_ID));
	count = 0;
	for (TimeValue t : {7, 70, -4800})
		EXPECT_TRUE(same(still->GetNodeTM(t), Matrix3()));
	// One evaluation for three distant times: with nothing keyed, the first result is valid
	// everywhere.
	EXPECT_EQ(count, 1);
	ip->ResetScene();
}

TEST(HostController, AChainGrownLinkByLinkTakesEachWorldOnce)
{
	// As a scene file is read: each link goes under the last one, whose world is read, then is
	// placed and given its controller, made while no node held it. A link added takes no world
	// above it again.
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	constexpr int Links = 300;
	int count = 0;
	std::vector<INode*> links;
	INode* parent = ip->GetRootNode();
	for (int i = 0; i < Links; ++i)
	{
		INode* n = new INode;
		parent->AttachChild(n, 0);
		// This read, made while the chain is still growing, is what could become costly: walking
		// up afresh at every step would add up to 0 + 1 + ... + 299 = 44850 evaluations.
		EXPECT_EQ(parent->GetNodeTM(0).GetTrans(), Point3(0, 0, float(i)));
		// Placed where the controller will put it too, one unit above its parent, so the world is
		// i + 1 both before and after the controller is set.
		n->SetNodeTM(0, TransMatrix(Point3(0, 0, float(i + 1))));
		CCountedTM* prs = nullptr;
		{
			// The guard covers only the making of the controller and its position track; it is
			// gone before the node takes hold of them.
			CUnheldControllers unheld;
			prs = unitUp(count);
		}
		n->SetTMController(prs);
		links.push_back(n);
		parent = n;
	}
	for (int i = 0; i < Links; ++i)
		EXPECT_EQ(links[size_t(i)]->GetNodeTM(0).GetTrans(), Point3(0, 0, float(i + 1))) << i;
	// An upper bound and not an exact count: up to two evaluations a link on average, 600 in all,
	// still far from a cost that grows with the square of the length.
	EXPECT_LE(count, 2 * Links);
	ip->ResetScene();
}

TEST(HostController, KeptWorldTransformsFollowEachChange)
{
	// Each change, made to a chain whose worlds were taken and to a twin whose were not, leaves
	// both with the same worlds, and moves the camera at the chain's end.
	Interface* ip = GetCOREInterface();
	using CChange = std::function<void(CChain&)>;
	// The name appears in failure messages. Roll's Value and InPlaceX are changed by assignment
	// and not by a method call, and kept worlds must follow these as well. A new way to change a
	// controller or node belongs in this table.
	const std::pair<const char*, CChange> changes[] = {
	    {"key",
	     [](CChain& c)
	     {
		     ILinRotKey k;
		     k.time = 100, k.val = QFromAngAxis(1.f, Point3(1, 0, 0));
		     c.prs(1)->GetRotationController()->SetKey(k);
	     }},
	    {"keys", [](CChain& c) { c.prs(2)->GetRotationController()->SetKeys({}); }},
	    {"out of range", [](CChain& c) { c.prs(0)->GetRotationController()->SetORT(ORT_LOOP, ORT_AFTER); }},
	    {"inheritance", [](CChain& c) { c.prs(3)->SetInheritanceFlags(INHERIT_ALL); }},
	    {"sub-controller", [](CChain& c) { c.prs(1)->SetRotationController(rotationTrack(2.f)); }},
	    {"controller", [](CChain& c) { c.Links[2]->SetTMController(nullptr); }},
	    {"placed", [](CChain& c) { c.Root->SetNodeTM(0, TransMatrix(Point3(0, 3, 0))); }},
	    {"parent", [](CChain& c) { c.Target->AttachChild(c.Links[4], 1); }},
	    {"top", [](CChain& c) { GetCOREInterface()->GetRootNode()->AttachChild(c.Links[1], 0); }},
	    {"target", [](CChain& c) { c.Target->SetNodeTM(0, TransMatrix(Point3(0, 10, 0))); }},
	    {"target's new parent",
	     [](CChain& c)
	     {
		     // The new parent is placed after the target is under it, so the last move reaches the
		     // camera only by way of the target's parent, with no call on the target itself.
		     INode* p = GetCOREInterface()->CreateObjectNode(nullptr);
		     p->AttachChild(c.Target, 1);
		     p->SetNodeTM(0, TransMatrix(Point3(0, 0, 7)));
	     }},
	    {"target node", [](CChain& c) { c.Camera->SetTarget(c.Root); }},
	    {"roll", [](CChain& c) { c.Roll->Value = 1.f; }},
	    {"biped key",
	     [](CChain& c)
	     {
		     IBipedKey k;
		     k.time = 100, k.pos = Point3(0, 0, 9);
		     c.BodyControl->SetBipedKey(k);
	     }},
	    {"in place", [](CChain& c) { c.BodyControl->InPlaceX = true; }},
	    {"scale removed", [](CChain& c) { c.BodyControl->RemoveNonUniformScale(TRUE); }},
	};
	for (const auto& [name, change] : changes)
	{
		ip->ResetScene();
		int count = 0;
		// Both are built by the same steps in one scene, so any later difference between them
		// comes from what was kept. The count is needed by the constructor but not checked here.
		CChain taken(ip, 6, count), twin(ip, 6, count);
		// Tick 200 is past the last keys at 100; the change of out-of-range type has no effect at
		// the other two times.
		const TimeValue times[] = {50, 0, 200};
		std::vector<Matrix3> before;
		for (TimeValue t : times)
			for (INode* n : taken.all())
				before.push_back(n->GetNodeTM(t));
		change(taken);
		change(twin);
		bool moved = false;
		size_t i = 0;
		for (TimeValue t : times)
			for (INode* n : taken.all())
			{
				const Matrix3 tm = n->GetNodeTM(t);
				// Index i relies on this loop visiting times and nodes in the same order as the
				// one that filled the list, 3 times 9 nodes. Moving at one of the times is enough.
				moved = moved || (n == taken.Camera && !same(tm, before[i]));
				++i;
			}
		// Guards the comparison below: a change without effect would leave both chains equal even
		// if stale worlds were never dropped.
		EXPECT_TRUE(moved) << name;
		const std::vector<INode*> a = taken.all(), b = twin.all();
		for (TimeValue t : times)
			for (size_t k = 0; k < a.size(); ++k)
				EXPECT_TRUE(same(a[k]->GetNodeTM(t), b[k]->GetNodeTM(t))) << name << ": node " << k << " at " << t;
	}
	ip->ResetScene();
}
