/*
 * Checks sampled animation tracks, whose key frames are stored as byte offsets inside time blocks,
 * through building, evaluation, thinning and streaming. The track helper gives each key an x equal
 * to its frame number, so an evaluated x shows where on the track a date landed. Stored blocks are
 * flattened back to absolute frames for comparison. A last case covers the packed quaternion
 * alone.
 */
#include <gtest/gtest.h>

#include "fuzz_sampled_tracks.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/animation.h"

using namespace VXMISC;
using namespace VX3D;
using VYXFUZZ::CTestTrackSampledQuat;
using VYXFUZZ::CTestTrackSampledVector;

namespace
{

CTestTrackSampledVector vectorTrack(const std::vector<uint16>& frames, float begin, float end, bool loop = true)
{
	CTestTrackSampledVector t;
	std::vector<CVector> keys;
	for (uint16 f : frames)
		keys.push_back(CVector(float(f), 0, 0));
	t.build(frames, keys, begin, end);
	t.setLoopMode(loop);
	return t;
}

float evalX(ITrack& t, float date)
{
	CAnimatedValueSet values;
	// The preset survives when eval writes nothing, which tells a track without keys from one that
	// yields 0.
	values.ValueVector.Value = CVector(-99, 0, 0);
	t.eval(date, values);
	return values.ValueVector.Value.x;
}

std::vector<uint32> blockFrames(const CTrackSampledCommon& t)
{
	std::vector<uint32> frames;
	for (uint32 b = 0; b < t.getTimeBlocks().size(); ++b)
	{
		const auto& block = t.getTimeBlocks()[b];
		// A block's KeyOffset must equal the number of keys in the blocks before it.
		EXPECT_EQ(block.KeyOffset, frames.size());
		for (uint32 j = 0; j < block.Times.size(); ++j)
			frames.push_back(block.TimeOffset + block.Times[j]);
	}
	return frames;
}

} // namespace

TEST(TrackSampled, BlocksSplitWhereFramesLeaveTheByteRange)
{
	// 300 is more than 255 past the first block's offset 0, so it opens a block; 555 is exactly
	// 255 past 300 and stays there, while 556 below needs a third.
	CTestTrackSampledVector t = vectorTrack({0, 200, 300, 555}, 0, 5.55f);
	ASSERT_EQ(t.getTimeBlocks().size(), 2u);
	EXPECT_EQ(t.getTimeBlocks()[1].TimeOffset, 300);
	EXPECT_EQ(t.getTimeBlocks()[1].KeyOffset, 2u);

	CTestTrackSampledVector u = vectorTrack({0, 200, 300, 555, 556}, 0, 5.56f);
	ASSERT_EQ(u.getTimeBlocks().size(), 3u);
	EXPECT_EQ(u.getTimeBlocks()[2].TimeOffset, 556);
	EXPECT_EQ(blockFrames(u), (std::vector<uint32>{0, 200, 300, 555, 556}));
}

TEST(TrackSampled, EvaluationFindsKeysAndWraps)
{
	// Frames 0 to 4 over one second: a frame is 0.25 s, keys give x = frame.
	CTestTrackSampledVector t = vectorTrack({0, 1, 2, 4}, 0.f, 1.f);
	struct
	{
		float Date, X;
	} cases[] = {
	    {0.f, 0.f},     {0.125f, 0.5f}, {0.3125f, 1.25f}, {0.625f, 2.5f}, // 2 frames apart: a fraction of the gap
	    {1.f, 0.f},                                                      // loops at the end time to key 0
	    {-0.25f, 3.f},                                                   // a quarter before: three quarters in
	};
	// At 0.625 s the frame is 2.5, a quarter of the way from key 2 to key 4: x = 2 + 0.25 * 2.
	for (const auto& c : cases)
		EXPECT_FLOAT_EQ(evalX(t, c.Date), c.X) << c.Date;

	t.setLoopMode(false);
	EXPECT_FLOAT_EQ(evalX(t, -5.f), 0.f);
	EXPECT_FLOAT_EQ(evalX(t, 5.f), 4.f);

	// With begin equal to end the range has no length to wrap in, and the single key must still
	// answer.
	CTestTrackSampledVector one = vectorTrack({0}, 2.f, 2.f);
	EXPECT_FLOAT_EQ(evalX(one, 100.f), 0.f);
	CTestTrackSampledVector none = vectorTrack({}, 0.f, 0.f);
	EXPECT_FLOAT_EQ(evalX(none, 1.f), -99.f);
}

TEST(TrackSampled, ThinningKeepsBlockEndsAndSpacedKeys)
{
	// Divisor 3 keeps 0 and 3, then 4 as the block's last key although it is only one frame on.
	struct
	{
		uint32 Divisor;
		std::vector<uint32> Kept;
	} cases[] = {{2, {0, 2, 4}}, {3, {0, 3, 4}}, {1, {0, 1, 2, 3, 4}}};
	for (const auto& c : cases)
	{
		CTestTrackSampledVector t = vectorTrack({0, 1, 2, 3, 4}, 0, 4);
		t.applySampleDivisor(c.Divisor);
		EXPECT_EQ(blockFrames(t), c.Kept) << c.Divisor;
		ASSERT_EQ(t.getNumKeys(), c.Kept.size());
		for (uint32 i = 0; i < c.Kept.size(); ++i)
			EXPECT_EQ(t._Keys[i].V.x, float(c.Kept[i]));
		// Timing is unchanged, so the kept keys play at their own times.
		EXPECT_FLOAT_EQ(evalX(t, 3.5f), 3.5f);
	}
}

TEST(TrackSampled, TimingRoundTripsAndDamagedBlocksAreRefused)
{
	VYXFUZZ::ensureSampledTrackClasses();
	CTestTrackSampledVector t = vectorTrack({0, 100, 300, 301}, -1.f, 2.f, false);
	std::vector<uint8> bytes = VX3DTEST::writeBytes(t);
	CTestTrackSampledVector back;
	VX3DTEST::readBytes(back, bytes);
	EXPECT_EQ(VX3DTEST::writeBytes(back), bytes);
	EXPECT_FALSE(back.getLoopMode());
	EXPECT_EQ(blockFrames(back), blockFrames(t));

	// Layout: track and timing versions, loop, six floats, block count, then block 0 (version, offset, key offset).
	const size_t firstKeyOffset = 1 + 1 + 1 + 24 + 4 + 1 + 2;
	// After block 0's key offset come its time count (4 bytes) and one byte each for frames 0 and
	// 100: 34 + 10 = 44.
	const size_t secondBlock = firstKeyOffset + 4 + 4 + 2;
	struct
	{
		const char* What;
		size_t At;
		uint8 Value;
	} damage[] = {
	    {"first block starting past key 0", firstKeyOffset, 1},
	    {"second block overlapping the first", secondBlock + 1 + 2, 0},
	    {"empty first block", firstKeyOffset + 4, 0},
	};
	for (const auto& d : damage)
	{
		std::vector<uint8> bad = bytes;
		bad[d.At] = d.Value;
		CTestTrackSampledVector r;
		EXPECT_THROW(VX3DTEST::readBytes(r, bad), EStream) << d.What;
	}
	// Twenty bytes end inside the six floats, which take bytes 3 to 26.
	std::vector<uint8> cut(bytes.begin(), bytes.begin() + 20);
	CTestTrackSampledVector r;
	EXPECT_THROW(VX3DTEST::readBytes(r, cut), EStream);
}

TEST(TrackSampled, QuatPackUnpacksNormalised)
{
	CQuat q;
	q.setAngleAxis(CVector(0, 0, 1), 1.f);
	CQuatPack p;
	p.pack(q);
	CQuat u;
	p.unpack(u);
	// The components may lose a little to packing; the norm is held tighter because unpacking must
	// renormalise.
	EXPECT_NEAR(u.z, q.z, 1e-4f);
	EXPECT_NEAR(u.w, q.w, 1e-4f);
	EXPECT_NEAR(u.sqrnorm(), 1.f, 1e-6f);
	CQuatPack same = p;
	EXPECT_TRUE(same == p);
	same.w++;
	EXPECT_FALSE(same == p);
}
