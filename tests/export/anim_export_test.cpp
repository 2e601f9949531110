// Key-framer tracks made from host controllers, and the tracks a node hierarchy gives an animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "export_fixture.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/track_keyframer.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;

namespace
{

// Builds host controllers key by key, has the exporter turn them into engine tracks, and compares
// times, values, tangents and track names with figures worked out by hand. Single controllers go
// through the fixture's track(), which calls buildControllerTrack() and casts the result to the
// expected class; the last tests give controllers to nodes and go through addAnimation(). Host
// times are in ticks, 4800 to the second, and engine times in seconds. Controllers made here are
// raw pointers until track(), a transform or a node takes them.
template <class TKey> Control* keyed(Class_ID cid, std::initializer_list<TKey> keys)
{
	auto* c = new Control(cid);
	for (const TKey& k : keys)
		EXPECT_TRUE(c->SetKey(k));
	return c;
}

// Sets the time only. The other members are what the key type's default constructor leaves, so a
// test that reads a value back sets it first.
template <class TKey> TKey key(TimeValue t)
{
	TKey k;
	k.time = t;
	return k;
}

// Serves for positions and colours alike; for a colour, x, y and z stand for red, green and blue.
ILinPoint3Key point(TimeValue t, Point3 p)
{
	auto k = key<ILinPoint3Key>(t);
	k.val = p;
	return k;
}

// Keeps the controllers and the tracks made from them until the test ends, so the pointers that
// track() returns stay usable across several calls.
class AnimExportTest : public CExportTest
{
protected:
	CExportVyx exporter() { return CExportVyx(false, false, false, &Ip, "Vyx Export", nullptr); }

	// The track of a controller (owned by the test), of the class asked.
	template <class TTrack>
	TTrack* track(Control* c, TTrackValueKind kind, const CTrackBuildDesc& desc = CTrackBuildDesc())
	{
		// Taken over before anything is built, so the controller is freed even when no track comes
		// of it.
		Owned.emplace_back(c);
		INode* n = addNode("n", mesh());
		CExportVyx e = exporter();
		ITrack* t = e.buildControllerTrack(*c, kind, *n, desc, nullptr, false);
		Tracks.emplace_back(t);
		// Null means either that no track was built or that it is of another class. Asking for
		// ITrack leaves only the first meaning, which is what the tests for missing tracks do.
		return dynamic_cast<TTrack*>(t);
	}
	// Needs a track that is not null and has at least one key.
	template <class TTrack> auto first(TTrack* t) { return t->getKeys().begin()->second.Value; }

	std::vector<std::unique_ptr<Control>> Owned;
	std::vector<std::unique_ptr<ITrack>> Tracks;
};

} // namespace

TEST_F(AnimExportTest, RangeLoopAndTimes)
{
	ASSERT_EQ(GetFrameRate(), 30);
	// An explicit range in seconds, whatever the keys.
	Control* c = keyed(LININTERP_FLOAT_CLASS_ID, {key<ILinFloatKey>(960), key<ILinFloatKey>(1440)});
	c->SetTimeRange(Interval(0, 4800));
	auto* t = track<CTrackKeyFramerLinearFloat>(c, TrackFloat);
	ASSERT_NE(t, nullptr);
	EXPECT_FLOAT_EQ(t->getBeginTime(), 0.f);
	EXPECT_FLOAT_EQ(t->getEndTime(), 1.f);
	// 960 / 4800 = 0.2 s. The key keeps its own time, although the range of 0 to 4800 ticks starts
	// before it and ends well after the last key.
	EXPECT_FLOAT_EQ(t->getKeys().begin()->first, 0.2f);

	// Forever: the first to the last key; one key gives a range of zero length.
	c = keyed(LININTERP_FLOAT_CLASS_ID, {key<ILinFloatKey>(480), key<ILinFloatKey>(160)});
	// The keys were given with the later one first, yet the range runs from 160 / 4800 = 1/30 s to
	// 480 / 4800 = 0.1 s.
	c->SetTimeRange(FOREVER);
	t = track<CTrackKeyFramerLinearFloat>(c, TrackFloat);
	EXPECT_FLOAT_EQ(t->getBeginTime(), 1.f / 30.f);
	EXPECT_FLOAT_EQ(t->getEndTime(), 0.1f);
	c = keyed(LININTERP_FLOAT_CLASS_ID, {key<ILinFloatKey>(320)});
	c->SetTimeRange(FOREVER);
	t = track<CTrackKeyFramerLinearFloat>(c, TrackFloat);
	EXPECT_FLOAT_EQ(t->getBeginTime(), t->getEndTime());
	EXPECT_FLOAT_EQ(t->getBeginTime(), 320.f / 4800.f);

	// Only the loop type loops.
	for (int ort : {ORT_CONSTANT, ORT_CYCLE, ORT_LOOP})
	{
		c = keyed(LININTERP_FLOAT_CLASS_ID, {key<ILinFloatKey>(0), key<ILinFloatKey>(160)});
		c->SetORT(ort, ORT_AFTER);
		// A cycling controller has to come out as not looping, just like a constant one.
		EXPECT_EQ(track<CTrackKeyFramerLinearFloat>(c, TrackFloat)->getLoopMode(), ort == ORT_LOOP) << ort;
	}
}

TEST_F(AnimExportTest, ColourKeysTruncateClampAndTakeTheSpecularLevel)
{
	struct
	{
		Point3 In;
		CRGBA Want;
	} cases[] = {{{255.9f, 128.2f, -0.5f}, CRGBA(255, 128, 0, 255)}, {{300.f, -5.f, 17.f}, CRGBA(255, 0, 17, 255)}};
	// Fractions are cut, not rounded (255.9 gives 255), and values outside 0 to 255 stop at the
	// nearer end and don't wrap. Alpha is opaque although the key has none.
	for (const auto& e : cases)
	{
		auto* t = track<CTrackKeyFramerLinearRGBA>(keyed(LININTERP_POSITION_CLASS_ID, {point(0, e.In)}), TrackColor);
		ASSERT_NE(t, nullptr);
		EXPECT_EQ(first(t), e.Want);
	}

	Mtl material;
	IParamBlock2* block = material.AddParamBlock(0, "params");
	block->AddParam(1, "specularLevel", TYPE_PCNT_FRAC);
	CTrackBuildDesc desc;
	desc.Specular = true;
	desc.Material = &material;
	// The wanted values match an integer factor of level * 255 followed by a division by 256: 0.5
	// gives 127, so 200 becomes 99 and alpha 126. A level of 1.7 is held at 1, factor 255, which
	// gives 199 and 254, so even the full level takes one off. Alpha is scaled with the colour.
	for (auto [level, want] : {std::pair{0.5f, CRGBA(99, 99, 99, 126)}, std::pair{1.7f, CRGBA(199, 199, 199, 254)}})
	{
		block->SetValue(1, 0, level);
		auto* t = track<CTrackKeyFramerLinearRGBA>(keyed(LININTERP_POSITION_CLASS_ID, {point(0, {200, 200, 200})}),
		                                           TrackColor, desc);
		EXPECT_EQ(first(t), want) << level;
	}
	// A vector key takes the level as it is.
	block->SetValue(1, 0, 0.5f);
	auto* v = track<CTrackKeyFramerLinearVector>(keyed(LININTERP_POSITION_CLASS_ID, {point(0, {2, 4, 6})}),
	                                             TrackPosition, desc);
	// The product is taken in floats, so 0.5 halves the vector exactly, without the loss seen in
	// the colours.
	EXPECT_TRUE(near(first(v), CVector(1, 2, 3)));
}

TEST_F(AnimExportTest, BezierTangentsStepsAndRotations)
{
	auto bezFloat = key<IBezFloatKey>(0);
	bezFloat.intan = bezFloat.outtan = 0.25f;
	// The flags hold one type for each tangent. The shift puts the step into the outgoing one,
	// which alone makes the engine key hold its value.
	bezFloat.flags = BEZKEY_STEP << BEZKEY_OUTTYPESHIFT;
	auto* f = track<CTrackKeyFramerBezierFloat>(keyed(HYBRIDINTERP_FLOAT_CLASS_ID, {bezFloat}), TrackFloat);
	ASSERT_NE(f, nullptr);
	// A float key's tangents come through unscaled, unlike those of the point key below.
	EXPECT_FLOAT_EQ(f->getKeys().begin()->second.InTangent, 0.25f);
	EXPECT_FLOAT_EQ(f->getKeys().begin()->second.OutTangent, 0.25f);
	EXPECT_TRUE(f->getKeys().begin()->second.Hold);

	// Point3 tangents go from ticks to seconds; an in-tangent step alone is no step.
	auto bezPoint = key<IBezPoint3Key>(0);
	bezPoint.intan = Point3(0, 0.25f, 0);
	bezPoint.outtan = Point3(0.25f, 0, 0);
	bezPoint.flags = BEZKEY_STEP; // in-tangent type
	auto* p = track<CTrackKeyFramerBezierVector>(keyed(HYBRIDINTERP_POINT3_CLASS_ID, {bezPoint}), TrackPosition);
	ASSERT_NE(p, nullptr);
	// A host tangent is per tick and the engine's per second: 0.25 * 4800 = 1200.
	EXPECT_TRUE(near(p->getKeys().begin()->second.OutTangent, CVector(1200, 0, 0)));
	EXPECT_TRUE(near(p->getKeys().begin()->second.InTangent, CVector(0, 1200, 0)));
	EXPECT_FALSE(p->getKeys().begin()->second.Hold);
	// The same key asked for as a colour has to give the colour class; its values are not looked
	// at.
	auto* rgba = track<CTrackKeyFramerBezierRGBA>(keyed(HYBRIDINTERP_POSITION_CLASS_ID, {bezPoint}), TrackColor);
	EXPECT_NE(rgba, nullptr);

	auto rot = key<ILinRotKey>(0);
	rot.val = Quat(0, 0, 0.7071f, 0.7071f);
	const CQuat q = first(track<CTrackKeyFramerLinearQuat>(keyed(LININTERP_ROTATION_CLASS_ID, {rot}), TrackRotation));
	EXPECT_FLOAT_EQ(q.z, 0.7071f);
	// Only w changes sign. As q and -q are one rotation, this is the same as inverting it: the
	// engine's quaternion turns the opposite way from the host's.
	EXPECT_FLOAT_EQ(q.w, -0.7071f);
	auto bezRot = key<IBezQuatKey>(0);
	bezRot.val = rot.val;
	EXPECT_FLOAT_EQ(
	    first(track<CTrackKeyFramerBezierQuat>(keyed(HYBRIDINTERP_ROTATION_CLASS_ID, {bezRot}), TrackRotation)).w,
	    -0.7071f);

	auto tcb = key<ITCBRotKey>(0);
	tcb.val = AngAxis(Point3(0, 0, 1), 1.2f);
	tcb.tens = 0.1f, tcb.cont = 0.2f, tcb.bias = 0.3f, tcb.easeIn = 0.4f, tcb.easeOut = 0.5f;
	auto* r = track<CTrackKeyFramerTCBQuat>(keyed(TCBINTERP_ROTATION_CLASS_ID, {tcb}), TrackRotation);
	ASSERT_NE(r, nullptr);
	const auto& k = r->getKeys().begin()->second;
	// The angle-axis form of the same inversion: the angle changes sign and the axis stays.
	EXPECT_FLOAT_EQ(k.Value.Angle, -1.2f);
	EXPECT_TRUE(near(k.Value.Axis, CVector(0, 0, 1)));
	// Compared exactly, since these parameters are to be passed on without arithmetic.
	EXPECT_EQ(k.Tension, 0.1f);
	EXPECT_EQ(k.Continuity, 0.2f);
	EXPECT_EQ(k.Bias, 0.3f);
	EXPECT_EQ(k.ArriveEase, 0.4f);
	EXPECT_EQ(k.LeaveEase, 0.5f);
}

namespace
{
// The angle between two rotations, host and engine, in degrees; q and -q are the same rotation.
double degreesBetween(const Quat& host, const CQuat& engine)
{
	// The engine's w has the opposite sign, so its product is subtracted to compare both in the
	// host's convention.
	const double dot = host.x * engine.x + host.y * engine.y + host.z * engine.z - host.w * engine.w;
	// The absolute value makes q and -q agree. Rounding can take the product just over 1, where
	// acos would give NaN, hence the cap. For a quarter turn the product is 0.7071, whose arc
	// cosine of 45 degrees doubles to 90.
	return 2 * std::acos(std::min(1.0, std::fabs(dot))) * 180 / M_PI;
}
} // namespace

// A full turn about z in quarter turns, every other key written as the negation of its rotation:
// between keys the engine turns the short way, as the host does.
TEST_F(AnimExportTest, RotationKeysOfEitherSignTurnTheShortWayBetweenKeys)
{
	// Takes the angle in turns: 0.25 is 90 degrees about z.
	const auto rotation = [](double turns) { return QFromAngAxis(float(turns * 2 * M_PI), Point3(0, 0, 1)); };
	for (Class_ID cid : {LININTERP_ROTATION_CLASS_ID, HYBRIDINTERP_ROTATION_CLASS_ID})
	{
		auto* c = new Control(cid);
		// Five keys, 1600 ticks or a third of a second apart.
		for (int i = 0; i <= 4; ++i)
		{
			Quat q = rotation(i / 4.0);
			// Negating the odd keys gives every neighbouring pair a negative dot product.
			// Interpolating those numbers as they stand would turn 270 degrees between keys where
			// 90 are meant.
			if (i % 2)
				q = Quat(-q.x, -q.y, -q.z, -q.w);
			auto lin = key<ILinRotKey>(i * 1600);
			auto bez = key<IBezQuatKey>(i * 1600);
			lin.val = bez.val = q;
			// Only the key type that belongs to the controller's class is set; the other one is
			// left unused.
			EXPECT_TRUE(cid == LININTERP_ROTATION_CLASS_ID ? c->SetKey(lin) : c->SetKey(bez));
		}
		ITrack* t = track<ITrack>(c, TrackRotation);
		ASSERT_NE(t, nullptr);
		for (TimeValue tick = 0; tick <= 6400; tick += 200)
		{
			CQuat engine;
			ASSERT_TRUE(t->interpolate(tick / 4800.f, engine));
			Quat host;
			Interval valid = FOREVER;
			// The host's own interpolation is the reference. GetValue() may narrow valid, which is
			// not used afterwards.
			c->GetValue(tick, &host, valid);
			EXPECT_LT(degreesBetween(host, engine), 0.1) << cid.PartA() << " at " << tick;
			// Within the quarter turn between its keys (the long way lies farther from both);
			// linear keys turn evenly.
			const int before = std::min(tick / 1600, 3);
			// At tick 6400 the division gives 4, past the last pair of keys, so before is held at
			// 3. Halfway along the long way from 0 to 90 degrees lies 225, which is 135 from both
			// keys and fails here. The extra 0.1 allows for rounding.
			EXPECT_LE(degreesBetween(rotation(before / 4.0), engine), 90.1) << cid.PartA() << " at " << tick;
			EXPECT_LE(degreesBetween(rotation((before + 1) / 4.0), engine), 90.1) << cid.PartA() << " at " << tick;
			if (cid == LININTERP_ROTATION_CLASS_ID)
			{
				// The whole turn takes 6400 ticks, so tick / 6400 is the expected share of it.
				// Bezier keys need not turn at an even rate and are left out.
				EXPECT_LT(degreesBetween(rotation(tick / 6400.0), engine), 0.1) << tick;
			}
		}
	}
}

TEST_F(AnimExportTest, ScalesKeepTheDiagonalAlongTheirAxes)
{
	auto lin = key<ILinScaleKey>(0);
	lin.val = ScaleValue(Point3(2, 1, 1));
	EXPECT_TRUE(near(first(track<CTrackKeyFramerLinearVector>(keyed(LININTERP_SCALE_CLASS_ID, {lin}), TrackScale)),
	                 CVector(2, 1, 1)));
	// The factor 2 applies along the key's own x axis. Turning that axis by 90 degrees about z
	// lays it on y, so (2, 1, 1) becomes (1, 2, 1).
	lin.val.q = QFromAngAxis(float(M_PI / 2), Point3(0, 0, 1));
	EXPECT_TRUE(near(first(track<CTrackKeyFramerLinearVector>(keyed(LININTERP_SCALE_CLASS_ID, {lin}), TrackScale)),
	                 CVector(1, 2, 1)));
	auto tcb = key<ITCBScaleKey>(0);
	tcb.val = lin.val;
	EXPECT_TRUE(near(first(track<CTrackKeyFramerTCBVector>(keyed(TCBINTERP_SCALE_CLASS_ID, {tcb}), TrackScale)),
	                 CVector(1, 2, 1)));
	// Bezier scale tangents stay as stored.
	auto bez = key<IBezScaleKey>(0);
	bez.val = lin.val;
	bez.outtan = Point3(0.5f, 0, 0);
	auto* b = track<CTrackKeyFramerBezierVector>(keyed(HYBRIDINTERP_SCALE_CLASS_ID, {bez}), TrackScale);
	ASSERT_NE(b, nullptr);
	// The factor of 4800 used for position tangents would have given 2400 here.
	EXPECT_TRUE(near(b->getKeys().begin()->second.OutTangent, CVector(0.5f, 0, 0)));
}

TEST_F(AnimExportTest, NoTrackWithoutKeysOrForAKindNoRowServes)
{
	// The class and the kind fit each other here, so the missing keys are the only reason for
	// getting no track.
	EXPECT_EQ((track<ITrack>(new Control(LININTERP_POSITION_CLASS_ID), TrackPosition)), nullptr);
	auto rot = key<ILinRotKey>(0);
	// From here on there is a key, but the kind asked for doesn't fit the controller: a rotation
	// as a colour, a point as a float, a float as a rotation.
	EXPECT_EQ((track<ITrack>(keyed(LININTERP_ROTATION_CLASS_ID, {rot}), TrackColor)), nullptr);
	EXPECT_EQ((track<ITrack>(keyed(HYBRIDINTERP_POINT3_CLASS_ID, {key<IBezPoint3Key>(0)}), TrackFloat)), nullptr);
	EXPECT_EQ((track<ITrack>(keyed(LININTERP_FLOAT_CLASS_ID, {key<ILinFloatKey>(0)}), TrackRotation)), nullptr);
	// A transform controller has no keys of its own.
	EXPECT_EQ((track<ITrack>(new Control(PRS_CONTROL_CLASS_ID), TrackPosition)), nullptr);
}

namespace
{
// A transform controller with keyed position, rotation and scale.
Control* transform(bool roll = false)
{
	auto* t = new Control(PRS_CONTROL_CLASS_ID);
	// The tests read these values back: the first key as the camera's target, the second, at 160
	// ticks, as the last position key. Rotation and scale only have to have a key for their tracks
	// to exist.
	t->SetPositionController(keyed(LININTERP_POSITION_CLASS_ID, {point(0, {1, 2, 3}), point(160, {2, 2, 3})}));
	auto rot = key<ILinRotKey>(0);
	t->SetRotationController(keyed(LININTERP_ROTATION_CLASS_ID, {rot}));
	auto scale = key<ILinScaleKey>(0);
	t->SetScaleController(keyed(LININTERP_SCALE_CLASS_ID, {scale}));
	// A roll controller is set only on request, so that a test can tell who gets a "roll" track.
	if (roll)
		t->SetRollController(keyed(LININTERP_FLOAT_CLASS_ID, {key<ILinFloatKey>(0)}));
	return t;
}

// A set hides order and repeats, so a test that cares about the number of tracks also checks
// getNumTrack().
std::set<std::string> names(const CAnimation& a)
{
	std::set<std::string> s;
	a.getTrackNames(s);
	return s;
}
} // namespace

TEST_F(AnimExportTest, TrackNamesCarryThePrefixAndTheNodesOwnName)
{
	INode* root = addNode("Root", mesh());
	INode* child = addNode("Child", mesh(), root);
	INode* grand = addNode("Grand", mesh(), child);
	INode* loose = addNode("Loose", mesh(), child); // rolls, but is no camera
	for (INode* n : {root, child, grand})
		n->SetTMController(transform());
	loose->SetTMController(transform(true));
	// A transform without position sub-controller gives no "pos": it has no keys itself.
	INode* still = addNode("Still", mesh(), root);
	// Has none of the three sub-controllers, so no name with "Still" appears in the wanted set.
	still->SetTMController(new Control(PRS_CONTROL_CLASS_ID));

	CExportVyx e = exporter();
	CAnimation animation;
	e.addAnimation(animation, *root, "inst.", true);
	// The root's tracks carry the prefix alone, without "Root". Descendants add just their own
	// name and not the path to them: Grand, below Child, is "inst.Grand.". Two descendants of one
	// name would therefore ask for the same track names.
	const std::set<std::string> want = {"inst.scale",       "inst.rotquat",       "inst.pos",
	                                    "inst.Child.scale", "inst.Child.rotquat", "inst.Child.pos",
	                                    "inst.Grand.scale", "inst.Grand.rotquat", "inst.Grand.pos",
	                                    "inst.Loose.scale", "inst.Loose.rotquat", "inst.Loose.pos"};
	EXPECT_EQ(names(animation), want);

	// A second call adds nothing; the first call's tracks stay.
	ITrack* before = animation.getTrack(animation.getIdTrackByName("inst.Grand.pos"));
	e.addAnimation(animation, *root, "inst.", true);
	EXPECT_EQ(animation.getNumTrack(), want.size());
	// Comparing addresses shows that the track was kept and not replaced by an equal one.
	EXPECT_EQ(animation.getTrack(animation.getIdTrackByName("inst.Grand.pos")), before);

	// The position keys, in seconds.
	auto* pos = dynamic_cast<CTrackKeyFramerLinearVector*>(before);
	ASSERT_NE(pos, nullptr);
	ASSERT_EQ(pos->getKeys().size(), 2u);
	// The second key lies at 160 ticks: 160 / 4800 = 1/30 s.
	EXPECT_FLOAT_EQ(pos->getKeys().rbegin()->first, 1.f / 30.f);
	EXPECT_TRUE(near(pos->getKeys().rbegin()->second.Value, CVector(2, 2, 3)));
}

TEST_F(AnimExportTest, OnlyATargetCameraGetsRollAndTarget)
{
	INode* target = addNode("Target", mesh());
	target->SetTMController(transform());
	INode* camera = addNode("Camera", new CameraObject());
	camera->SetTMController(transform(true));
	// The roll controller alone is not enough, as Loose shows in the test above.
	camera->SetTarget(target);
	CExportVyx e = exporter();
	CAnimation animation;
	e.addAnimation(animation, *camera, "", true);
	// An empty prefix leaves the bare track names. The target node has rotation and scale
	// controllers too, but adds nothing beyond the one "target" track.
	EXPECT_EQ(names(animation), (std::set<std::string>{"scale", "rotquat", "pos", "roll", "target"}));
	// The target track is the target's position.
	auto* t = dynamic_cast<CTrackKeyFramerLinearVector*>(animation.getTrack(animation.getIdTrackByName("target")));
	ASSERT_NE(t, nullptr);
	EXPECT_TRUE(near(t->getKeys().begin()->second.Value, CVector(1, 2, 3)));

	// A node without transform controller gets no track.
	INode* bare = addNode("Bare", mesh());
	// Clears the controller explicitly, so the node has no transform to take keys from, and
	// addAnimation() has to cope with null.
	bare->SetTMController(nullptr);
	CAnimation none;
	e.addAnimation(none, *bare, "", true);
	EXPECT_EQ(none.getNumTrack(), 0u);
}
