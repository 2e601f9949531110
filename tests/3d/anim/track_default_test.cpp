/*
 * Checks the constant tracks: which value kinds they answer, where eval() writes, how they are
 * stored, and how their calls are timed. A factory builds each track and returns it as the base
 * interface, so the calls go through virtual dispatch. The fixture registers the track classes
 * before each test, because reading a track back creates it from the class name in the stream.
 */
#include <gtest/gtest.h>

#include <memory>

#include "track_test_util.h"
#include "vyx/3d/track.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VX3D;
using VX3DTEST::readTrack;
using VX3DTEST::writeTrack;
using VXMISC::uint8;

namespace
{

class TrackDefault : public ::testing::Test
{
protected:
	void SetUp() override { VX3DTEST::registerTrackClasses(); }
};

template <class TTrack, class T> std::unique_ptr<ITrack> makeDefault(const T& value)
{
	auto track = std::make_unique<TTrack>();
	track->setDefaultValue(value);
	return track;
}

} // namespace

TEST_F(TrackDefault, InterpolateAnswersOnlyItsOwnKind)
{
	auto track = makeDefault<CTrackDefaultVector>(CVector(1, 2, 3));
	// The value 7 shows that a refused kind leaves the output untouched.
	float f = 7.f;
	EXPECT_FALSE(track->interpolate(0.f, f));
	EXPECT_EQ(f, 7.f);
	// The times lie before, on and after the track's range of 0 to 0; a constant answers them all
	// alike.
	for (float t : {-5.f, 0.f, 100.f})
	{
		CVector v;
		EXPECT_TRUE(track->interpolate(t, v));
		EXPECT_EQ(v, CVector(1, 2, 3));
	}
	EXPECT_EQ(track->getBeginTime(), 0.f);
	EXPECT_EQ(track->getEndTime(), 0.f);
	EXPECT_TRUE(track->getLoopMode());

	// Each kind reaches its own interpolate.
	bool b = false;
	EXPECT_TRUE(makeDefault<CTrackDefaultBool>(true)->interpolate(1.f, b));
	EXPECT_TRUE(b);
	std::string s;
	EXPECT_TRUE(makeDefault<CTrackDefaultString>(std::string("walk"))->interpolate(1.f, s));
	EXPECT_EQ(s, "walk");
	sint32 i = 0;
	EXPECT_TRUE(makeDefault<CTrackDefaultInt>(sint32(-4))->interpolate(1.f, i));
	EXPECT_EQ(i, -4);
	CRGBA c;
	EXPECT_TRUE(makeDefault<CTrackDefaultRGBA>(CRGBA(1, 2, 3, 4))->interpolate(1.f, c));
	EXPECT_EQ(c, CRGBA(1, 2, 3, 4));
	// Starts away from identity, so the identity found below must come from the track.
	CQuat q(1, 0, 0, 0);
	EXPECT_TRUE(CTrackDefaultQuat().interpolate(1.f, q));
	EXPECT_TRUE(q.isIdentity());
	EXPECT_FALSE(CTrackDefaultQuat().interpolate(1.f, c));
}

TEST_F(TrackDefault, EvalWritesTheMemberOfItsKind)
{
	CAnimatedValueSet set;
	auto a = makeDefault<CTrackDefaultFloat>(1.5f);
	auto b = makeDefault<CTrackDefaultFloat>(-2.f);
	const IAnimatedValue& first = a->eval(0.f, set);
	// The result refers to a member of the caller's set, so the next eval() of the same kind
	// overwrites it. Read or copy it before then.
	EXPECT_EQ(&first, &set.ValueFloat);
	b->eval(3.f, set);
	EXPECT_EQ(set.ValueFloat.Value, -2.f);
}

TEST_F(TrackDefault, NewQuaternionTrackStoresIdentity)
{
	CTrackDefaultQuat track;
	VXMISC::CMemStream out;
	track.serial(out);
	// A version byte of 0, twelve zero bytes for x, y and z, then w = 1 as the little-endian float
	// 00 00 80 3f: 17 bytes in all.
	const std::vector<uint8> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f};
	EXPECT_EQ(VX3DTEST::bytesOf(out), expected);
}

TEST_F(TrackDefault, EveryKindRoundTripsAsAPolymorphicPointer)
{
	std::vector<std::unique_ptr<ITrack>> tracks;
	tracks.push_back(makeDefault<CTrackDefaultFloat>(0.25f));
	tracks.push_back(makeDefault<CTrackDefaultVector>(CVector(1, -2, 3)));
	tracks.push_back(makeDefault<CTrackDefaultQuat>(CQuat(0.5f, 0.5f, 0.5f, 0.5f)));
	tracks.push_back(makeDefault<CTrackDefaultInt>(sint32(-123456)));
	tracks.push_back(makeDefault<CTrackDefaultRGBA>(CRGBA(10, 20, 30, 40)));
	tracks.push_back(makeDefault<CTrackDefaultString>(std::string("run")));
	tracks.push_back(makeDefault<CTrackDefaultString>(std::string()));
	tracks.push_back(makeDefault<CTrackDefaultBool>(true));
	for (auto& track : tracks)
	{
		SCOPED_TRACE(track->getClassName());
		std::unique_ptr<ITrack> back(readTrack(writeTrack(track.get())));
		ASSERT_TRUE(back);
		EXPECT_EQ(back->getClassName(), track->getClassName());
		// The same bytes again: the value came back whole.
		EXPECT_EQ(writeTrack(back.get()), writeTrack(track.get()));
	}
	// Index 6 is the empty string, checked by value as well; the output starts as "x", so the
	// emptiness has to be written by the track.
	std::unique_ptr<ITrack> s(readTrack(writeTrack(tracks[6].get())));
	std::string text = "x";
	EXPECT_TRUE(s->interpolate(0.f, text));
	EXPECT_TRUE(text.empty());
}

TEST_F(TrackDefault, TruncatedOrNewerRecordIsRefused)
{
	auto track = makeDefault<CTrackDefaultVector>(CVector(1, 2, 3));
	std::vector<uint8> bytes = writeTrack(track.get());
	// The cuts drop the last byte, drop all three floats so that the data ends after the version
	// byte, and stop inside the length of the class name.
	for (size_t cut : {bytes.size() - 1, bytes.size() - 12, size_t(9)})
	{
		std::vector<uint8> part(bytes.begin(), bytes.begin() + cut);
		// The delete frees the track if the read should succeed against expectation.
		EXPECT_THROW(delete readTrack(part), VXMISC::EStream) << cut;
	}
	// The version byte follows the id (8 bytes) and the class name (4 + 19).
	const size_t version = 8 + 4 + std::string("CTrackDefaultVector").size();
	// Makes sure the offset still hits the version byte before it is changed.
	ASSERT_EQ(bytes[version], 0);
	bytes[version] = 1;
	EXPECT_THROW(delete readTrack(bytes), VXMISC::ENewerStream);
	// Put back, so that the next failure can come from the class name alone.
	bytes[version] = 0;
	// Byte 12 is the first letter of the name, after the 8-byte id and 4-byte length; no class is
	// registered under the changed name.
	bytes[12] = 'X';
	EXPECT_THROW(delete readTrack(bytes), VXMISC::EUnregisteredClass);
}

TEST_F(TrackDefault, InterpolationsShareOneTimer)
{
	using VXMISC::CHTimer;
	CHTimer::startBench(false, true, true);
	float f;
	CVector v;
	makeDefault<CTrackDefaultFloat>(1.f)->interpolate(0.f, f);
	makeDefault<CTrackDefaultVector>(CVector())->interpolate(0.f, v);
	// This call asks for the wrong kind and returns false, yet it counts as the third visit.
	makeDefault<CTrackDefaultVector>(CVector())->interpolate(0.f, f);
	CHTimer::endBench();
	std::vector<const CHTimer::CNode*> nodes;
	// Searches the direct sons of the root only. A timer for each track class would show up as two
	// nodes here.
	for (const CHTimer::CNode* son : CHTimer::getRootNode().Sons)
		if (std::string(son->Owner->getName()) == "VX3D_UTrack_interpolate")
			nodes.push_back(son);
	ASSERT_EQ(nodes.size(), 1u);
	EXPECT_EQ(nodes[0]->NumVisits, 3u);
	// The timer's state is static and outlives the test, so it is cleared, after the last use of
	// the node pointers.
	CHTimer::clear();
}
