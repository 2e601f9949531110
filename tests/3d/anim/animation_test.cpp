/*
 * Covers a single animation: its file format across versions, refusal of damaged files, time range
 * and name lookups, and the two header compressions. Helpers build short float and quaternion
 * tracks, and a hand-written file lets a test put chosen objects into the track slots. Quaternion
 * compression is called on the animation itself, while name compression comes from building a set
 * created with header optimisation. Tests that compress compare values or ids with those expected
 * from the uncompressed tracks.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <map>

#include "fuzz_sampled_tracks.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/track_sampled_quat_small_header.h"
#include "vyx/misc/file.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// The two keys, value 1 at begin and value 2 at end, also fix the track's time range, which the
// time tests rely on.
CTrackKeyFramerLinearFloat* floatTrack(float begin, float end, bool loop = false)
{
	auto* t = new CTrackKeyFramerLinearFloat;
	CTrackKeyFramerLinearFloat::TKey k;
	k.Value = 1.f;
	t->insertKey(k, begin);
	k.Value = 2.f;
	t->insertKey(k, end);
	t->enableLoop(loop);
	return t;
}

// Key i is a turn of 0.3 * i radians about z at frame i. The keys don't depend on the times, so
// two tracks with the same range and key count are alike, which the header sharing test needs.
CTrackSampledQuat* quatTrack(float begin, float end, uint32 numKeys = 3)
{
	auto* t = new CTrackSampledQuat;
	std::vector<uint16> frames;
	std::vector<CQuat> keys;
	for (uint32 i = 0; i < numKeys; ++i)
	{
		frames.push_back(uint16(i));
		CQuat q;
		q.setAngleAxis(CVector(0, 0, 1), 0.3f * float(i));
		keys.push_back(q);
	}
	t->build(frames, keys, begin, end);
	return t;
}

struct AnimationFile : ::testing::Test
{
	void SetUp() override { VYXFUZZ::ensureSampledTrackClasses(); }
};

} // namespace

TEST_F(AnimationFile, RoundTripsWithTagsAndVersion)
{
	CAnimation a;
	a.setName("walk");
	a.addTrack("bone.pos", floatTrack(0, 2));
	a.addTrack("bone.rotquat", quatTrack(0, 2));
	// The minimum of 3 exceeds the tracks' end of 2, so an end time of 3 after loading proves that
	// the field was read.
	a.setMinEndTime(3.f);
	a.addSSSShape("spark.shape");
	std::vector<uint8> bytes = VX3DTEST::writeBytes(a);
	ASSERT_GT(bytes.size(), 9u);
	EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "VYX_ANIM");
	EXPECT_EQ(bytes[8], 2);

	CAnimation b;
	VX3DTEST::readBytes(b, bytes);
	EXPECT_EQ(VX3DTEST::writeBytes(b), bytes);
	EXPECT_EQ(b.getName(), "walk");
	EXPECT_EQ(b.getIdTrackByName("bone.rotquat"), 1u);
	EXPECT_EQ(b.getEndTime(), 3.f);
	EXPECT_EQ(b.getSSSShapes(), std::vector<std::string>{"spark.shape"});
	// Tracks are stored as polymorphic pointers, so the concrete class has to come back as well.
	EXPECT_NE(dynamic_cast<CTrackSampledQuat*>(b.getTrack(1)), nullptr);

	// Older versions lack the trailing fields.
	CAnimation empty;
	empty.setMinEndTime(5.f);
	std::vector<uint8> v2 = VX3DTEST::writeBytes(empty);
	// An animation without shapes ends in a 4-byte float, the minimum end time, and a 4-byte shape
	// count of 0. Dropping the count gives version 1, dropping both gives version 0.
	std::vector<uint8> v0(v2.begin(), v2.end() - 8), v1(v2.begin(), v2.end() - 4);
	v0[8] = 0;
	v1[8] = 1;
	CAnimation r0, r1;
	VX3DTEST::readBytes(r0, v0);
	VX3DTEST::readBytes(r1, v1);
	// With no field to read, the minimum stays at the lowest float, which raises no end time.
	EXPECT_EQ(r0.getMinEndTime(), -FLT_MAX);
	EXPECT_EQ(r1.getMinEndTime(), 5.f);
	EXPECT_TRUE(r1.getSSSShapes().empty());
}

TEST_F(AnimationFile, DamagedFilesAreRefused)
{
	CAnimation a;
	a.addTrack("x", floatTrack(0, 1));
	a.addTrack("y", floatTrack(0, 1));
	const std::vector<uint8> bytes = VX3DTEST::writeBytes(a);

	std::vector<uint8> badTag = bytes;
	badTag[2] = 'Z';
	CAnimation r;
	try
	{
		VX3DTEST::readBytes(r, badTag);
		// Reached only when the bad tag was accepted; the try block is there because the message
		// is checked too.
		ADD_FAILURE();
	}
	catch (const EInvalidDataStream& e)
	{
		EXPECT_NE(std::string(e.what()).find("Invalid data format"), std::string::npos);
	}

	// The name map: version, name (4-byte empty string), count, "x" -> 0, "y" -> 1; make "y" -> 2.
	std::vector<uint8> badId = bytes;
	// This adds up to 31: tag and version 9, empty name 4, count 4, the whole "x" entry 9, then
	// the length and letter of "y" 5.
	const size_t yId = 9 + 4 + 4 + (4 + 1 + 4) + (4 + 1);
	// Stops the test if the layout has moved, before a wrong byte is changed.
	ASSERT_EQ(badId[yId], 1);
	// Two tracks allow ids 0 and 1.
	badId[yId] = 2;
	CAnimation r2;
	EXPECT_THROW(VX3DTEST::readBytes(r2, badId), EInvalidDataStream);

	// The cut at 4 splits the tag, and the one at 12 leaves three of the four bytes of the name's
	// length.
	for (size_t cut : {size_t(4), size_t(12), bytes.size() / 2, bytes.size() - 1})
	{
		CAnimation r3;
		EXPECT_THROW(VX3DTEST::readBytes(r3, std::vector<uint8>(bytes.begin(), bytes.begin() + cut)), EStream) << cut;
	}
}

namespace
{
// A version-2 animation file of the given track names, its slots holding the given objects.
std::vector<uint8> animationFileHolding(std::string name, std::map<std::string, uint32> ids,
                                        const std::vector<IStreamable*>& slots)
{
	CMemStream out(false);
	// Stored little-endian, the two words spell "VYX_ANIM".
	uint32 tag0 = 0x5f585956, tag1 = 0x4d494e41;
	out.serial(tag0, tag1);
	out.serialVersion(2);
	out.serial(name, ids);
	uint32 n = uint32(slots.size());
	out.serial(n);
	for (IStreamable* slot : slots)
	{
		IStreamable* p = slot;
		out.serialIStreamable(p);
	}
	float minEnd = 0;
	std::vector<std::string> shapes;
	out.serial(minEnd, shapes);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}
} // namespace

TEST_F(AnimationFile, OneTrackObjectInTwoSlotsIsRefused)
{
	// A file whose second slot refers back to the first slot's object.
	CTrackKeyFramerLinearFloat shared;
	CAnimation r;
	EXPECT_THROW(VX3DTEST::readBytes(r, animationFileHolding("twice", {{"x", 0}, {"y", 1}}, {&shared, &shared})),
	             EInvalidDataStream);
}

TEST_F(AnimationFile, ASlotHoldingAnotherClassIsRefused)
{
	// One slot, holding a mesh geometry where a track goes.
	CMeshGeom geom;
	CAnimation r;
	try
	{
		VX3DTEST::readBytes(r, animationFileHolding("other", {{"x", 0}}, {&geom}));
		ADD_FAILURE();
	}
	catch (const EStream& e)
	{
		// EStream covers many failures, so the text is what shows that the wrong class was the
		// cause.
		EXPECT_NE(std::string(e.what()).find("The animation holds an object that is not a track"), std::string::npos)
		    << e.what();
	}
}

TEST(Animation, TimesLoopAndLookups)
{
	CAnimation empty;
	// Without tracks the minimum is not applied: the end time stays 0, not 5.
	empty.setMinEndTime(5.f);
	EXPECT_EQ(empty.getBeginTime(), 0.f);
	EXPECT_EQ(empty.getEndTime(), 0.f);
	// No track breaks the rule, so an empty animation counts as looping.
	EXPECT_TRUE(empty.allTracksLoop());
	EXPECT_EQ(empty.getTrackByName("x"), nullptr);

	CAnimation a;
	a.addTrack("a", floatTrack(-1, 2, true));
	a.addTrack("b", floatTrack(0, 4));
	ITrack* second = floatTrack(0, 1);
	// A repeated name still adds a track, in slot 2, but the name goes on answering slot 0. The
	// second track can be reached by index only.
	a.addTrack("a", second);
	EXPECT_EQ(a.getIdTrackByName("a"), 0u);
	EXPECT_EQ(a.getTrack(2), second);
	EXPECT_EQ(a.getIdTrackByName("none"), CAnimation::NotFound);
	EXPECT_EQ(a.getBeginTime(), -1.f);
	EXPECT_EQ(a.getEndTime(), 4.f);
	// One track that does not loop is enough to make this false.
	EXPECT_FALSE(a.allTracksLoop());
	// The longest track ends at 4, so a minimum of 3 changes nothing, while the later 6 wins.
	a.setMinEndTime(3.f);
	a.addTrack("c", floatTrack(0, 1));
	EXPECT_EQ(a.getEndTime(), 4.f);
	a.setMinEndTime(6.f);
	a.addTrack("d", floatTrack(0, 1));
	EXPECT_EQ(a.getEndTime(), 6.f);
}

TEST(Animation, QuaternionHeaderCompressionSharesOnePack)
{
	CAnimation plain;
	plain.addTrack("f", floatTrack(0, 1));
	plain.applyTrackQuatHeaderCompression();
	EXPECT_EQ(plain.getTrackSamplePack(), nullptr);

	CAnimation a;
	a.addTrack("f", floatTrack(0, 1));
	a.addTrack("q1", quatTrack(0.f, 2.f));
	a.addTrack("q2", quatTrack(0.f, 2.f));
	// This range differs from that of q1 and q2, so it needs a header of its own: two headers for
	// three tracks, and 3 * 3 = 9 keys.
	a.addTrack("q3", quatTrack(1.f, 2.f));
	CAnimatedValueSet before[3];
	// Values are taken first because compression puts objects of another class into the slots.
	// Track pointers fetched earlier must not be used afterwards.
	for (uint32 i = 0; i < 3; ++i)
		a.getTrack(i + 1)->eval(0.7f, before[i]);
	a.applyTrackQuatHeaderCompression();
	const CTrackSamplePack* pack = a.getTrackSamplePack();
	ASSERT_NE(pack, nullptr);
	EXPECT_EQ(pack->TrackHeaders.size(), 2u);
	EXPECT_EQ(pack->Keys.size(), 9u);
	EXPECT_EQ(a.getIdTrackByName("q2"), 2u);
	for (uint32 i = 0; i < 3; ++i)
	{
		ITrack* t = a.getTrack(i + 1);
		ASSERT_NE(dynamic_cast<CTrackSampledQuatSmallHeader*>(t), nullptr);
		CAnimatedValueSet after;
		t->eval(0.7f, after);
		// The comparison is exact: sharing headers must not change the keys or the sampling.
		EXPECT_EQ(after.ValueQuat.Value, before[i].ValueQuat.Value) << i;
	}
	// A second call finds the work done and must keep the same pack.
	a.applyTrackQuatHeaderCompression();
	EXPECT_EQ(a.getTrackSamplePack(), pack);
}

TEST(Animation, HeaderCompressionResolvesNamesThroughTheSet)
{
	// The argument asks for header optimisation, which build() carries out on the animations.
	CAnimationSet set(true);
	auto* a = new CAnimation;
	a->addTrack("zeta", floatTrack(0, 1));
	a->addTrack("alpha", floatTrack(0, 2));
	auto* b = new CAnimation;
	b->addTrack("mid", floatTrack(0, 1));
	set.addAnimation("a", a);
	set.addAnimation("b", b);
	set.build();
	ASSERT_EQ(set.getNumChannel(), 3u);
	// Channels alpha 0, mid 1, zeta 2: the tracks are re-sorted by channel id.
	EXPECT_EQ(a->getIdTrackByName("alpha"), 0u);
	EXPECT_EQ(a->getIdTrackByName("zeta"), 1u);
	// The track moved along with its name: zeta ends at 1 and alpha at 2.
	EXPECT_EQ(a->getTrack(1)->getEndTime(), 1.f);
	// The name is a channel of the set, but this animation has no track for it.
	EXPECT_EQ(a->getIdTrackByName("mid"), CAnimation::NotFound);
	EXPECT_EQ(a->getIdTrackByChannelId(7), CAnimation::NotFound);
	std::set<std::string> names;
	a->getTrackNames(names);
	EXPECT_EQ(names, (std::set<std::string>{"alpha", "zeta"}));
	// Building again must not sort the tracks a second time.
	set.build();
	EXPECT_EQ(a->getIdTrackByName("zeta"), 1u);
}
