/*
 * Exercises sampled tracks, whose keys sit on frame numbers stored in blocks as a start frame plus
 * byte offsets. Tracks are built from frames and keys, then evaluated, thinned, written and read
 * back, or moved into a shared pack. The pack takes two passes in order: the first collects
 * headers and counts keys, the pack is sized from those totals, and the second fills it and
 * returns small tracks that play from it. The damage tests patch bytes at computed offsets, so
 * they depend on the exact order of the stored fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "heap_peak.h"
#include "fuzz_sampled_tracks.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/animation.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// A key's x equals its frame number, so an evaluated x reads directly as a position in frames.
// Tracks loop unless told otherwise.
CTrackSampledVector vectorTrack(const std::vector<uint16>& frames, float begin, float end, bool loop = true)
{
	CTrackSampledVector t;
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
	// -99 is not a value that these tracks produce, so it shows whether eval wrote anything.
	values.ValueVector.Value = CVector(-99, 0, 0);
	t.eval(date, values);
	return values.ValueVector.Value.x;
}

// Rebuilds the absolute frames from the blocks and checks on the way that a block's KeyOffset
// equals the number of keys in the blocks before it.
std::vector<uint32> blockFrames(const CTrackSampledCommon& t)
{
	std::vector<uint32> frames;
	for (uint32 b = 0; b < t.getTimeBlocks().size(); ++b)
	{
		const auto& block = t.getTimeBlocks()[b];
		EXPECT_EQ(block.KeyOffset, frames.size());
		for (uint32 j = 0; j < block.Times.size(); ++j)
			frames.push_back(block.TimeOffset + block.Times[j]);
	}
	return frames;
}

} // namespace

TEST(TrackSampled, BlocksSplitWhereFramesLeaveTheByteRange)
{
	CTrackSampledVector t = vectorTrack({0, 200, 300, 555}, 0, 5.55f);
	// 300 is too far from 0 for a byte, so it opens a second block; 555 is 255 past it and just
	// fits. The second block starts at key 2 because 0 and 200 come first.
	ASSERT_EQ(t.getTimeBlocks().size(), 2u);
	EXPECT_EQ(t.getTimeBlocks()[1].TimeOffset, 300);
	EXPECT_EQ(t.getTimeBlocks()[1].KeyOffset, 2u);

	CTrackSampledVector u = vectorTrack({0, 200, 300, 555, 556}, 0, 5.56f);
	ASSERT_EQ(u.getTimeBlocks().size(), 3u);
	// 556 is 256 past 300, one more than a byte can hold, so it gets a block of its own.
	EXPECT_EQ(u.getTimeBlocks()[2].TimeOffset, 556);
	EXPECT_EQ(blockFrames(u), (std::vector<uint32>{0, 200, 300, 555, 556}));
}

TEST(TrackSampled, EvaluationFindsKeysAndWraps)
{
	// Frames 0 to 4 over one second: a frame is 0.25 s, keys give x = frame.
	CTrackSampledVector t = vectorTrack({0, 1, 2, 4}, 0.f, 1.f);
	struct
	{
		// Date 0.625 is frame 2.5, a quarter of the way from key 2 to key 4, so x is 2 + 0.25 * 2
		// = 2.5. Date -0.25 wraps to 0.75, frame 3, halfway between the same keys.
		float Date, X;
	} cases[] = {
	    {0.f, 0.f},    {0.125f, 0.5f}, {0.3125f, 1.25f}, {0.625f, 2.5f}, // 2 frames apart: a fraction of the gap
	    {1.f, 0.f},                                                      // loops at the end time to key 0
	    {-0.25f, 3.f},                                                   // a quarter before: three quarters in
	};
	for (const auto& c : cases)
		EXPECT_FLOAT_EQ(evalX(t, c.Date), c.X) << c.Date;

	// Without looping, dates outside the track hold the first and the last key.
	t.setLoopMode(false);
	EXPECT_FLOAT_EQ(evalX(t, -5.f), 0.f);
	EXPECT_FLOAT_EQ(evalX(t, 5.f), 4.f);

	// Begin equals end, so there is no duration to divide by or wrap over; the one key must come
	// back all the same.
	CTrackSampledVector one = vectorTrack({0}, 2.f, 2.f);
	EXPECT_FLOAT_EQ(evalX(one, 100.f), 0.f);
	// With no keys, eval leaves the value set as it was, hence the marker.
	CTrackSampledVector none = vectorTrack({}, 0.f, 0.f);
	EXPECT_FLOAT_EQ(evalX(none, 1.f), -99.f);
}

TEST(TrackSampled, ThinningKeepsBlockEndsAndSpacedKeys)
{
	struct
	{
		uint32 Divisor;
		std::vector<uint32> Kept;
	} cases[] = {{2, {0, 2, 4}}, {3, {0, 3, 4}}, {1, {0, 1, 2, 3, 4}}};
	// The first and last keys of the block stay whatever the divisor. With 3, frame 3 is kept for
	// its spacing and 4 as the end, although it is just one frame on.
	for (const auto& c : cases)
	{
		CTrackSampledVector t = vectorTrack({0, 1, 2, 3, 4}, 0, 4);
		t.applySampleDivisor(c.Divisor);
		EXPECT_EQ(blockFrames(t), c.Kept) << c.Divisor;
		ASSERT_EQ(t.getNumKeys(), c.Kept.size());
		for (uint32 i = 0; i < c.Kept.size(); ++i)
			EXPECT_EQ(t.getKeys()[i].x, float(c.Kept[i]));
		// Timing is unchanged, so the kept keys play at their own times.
		EXPECT_FLOAT_EQ(evalX(t, 3.5f), 3.5f);
	}
}

TEST(TrackSampled, TimingRoundTripsAndDamagedBlocksAreRefused)
{
	// Frames 0 and 100 share a block, 300 and 301 form a second one.
	VYXFUZZ::ensureSampledTrackClasses();
	CTrackSampledVector t = vectorTrack({0, 100, 300, 301}, -1.f, 2.f, false);
	std::vector<uint8> bytes = VX3DTEST::writeBytes(t);
	CTrackSampledVector back;
	VX3DTEST::readBytes(back, bytes);
	EXPECT_EQ(VX3DTEST::writeBytes(back), bytes);
	EXPECT_FALSE(back.getLoopMode());
	EXPECT_EQ(blockFrames(back), blockFrames(t));

	// Layout: track and timing versions, loop, six floats, block count, then block 0 (version, offset, key offset).
	const size_t firstKeyOffset = 1 + 1 + 1 + 24 + 4 + 1 + 2;
	// The first block continues with its 4-byte key offset, a 4-byte count of times and its two
	// time bytes, so the second block starts 10 bytes after firstKeyOffset.
	const size_t secondBlock = firstKeyOffset + 4 + 4 + 2;
	float begin = 0, end = 0;
	std::memcpy(&begin, &bytes[3], 4);
	std::memcpy(&end, &bytes[7], 4);
	EXPECT_EQ(begin, -1.f);
	EXPECT_EQ(end, 2.f);
	struct
	{
		const char* What;
		// At is the byte to overwrite. Within a block, 1 + 2 skips its version and frame offset
		// and reaches the low byte of its key offset, which is 2 in the second block: 0 overlaps
		// the first block's keys, 3 leaves a hole.
		size_t At;
		uint8 Value;
	} damage[] = {
	    {"first block starting past key 0", firstKeyOffset, 1},
	    {"second block overlapping the first", secondBlock + 1 + 2, 0},
	    {"second block past the first's keys", secondBlock + 1 + 2, 3},
	    {"empty first block", firstKeyOffset + 4, 0},
	};
	for (const auto& d : damage)
	{
		std::vector<uint8> bad = bytes;
		bad[d.At] = d.Value;
		CTrackSampledVector r;
		EXPECT_THROW(VX3DTEST::readBytes(r, bad), EStream) << d.What;
	}
	// An empty first block, the second taking key 0 and the keys cut to the two it times.
	std::vector<uint8> empty(bytes.begin(), bytes.begin() + firstKeyOffset + 4);
	// Little-endian counts. The record is pieced together so that its offsets, times and key count
	// agree with each other, leaving the empty block as the one thing to refuse.
	const uint8 none[4] = {0, 0, 0, 0}, two[4] = {2, 0, 0, 0};
	empty.insert(empty.end(), none, none + 4);
	// Three bytes are the second block's version and frame offset; its key offset is then written
	// as 0 in place of 2.
	empty.insert(empty.end(), bytes.begin() + secondBlock, bytes.begin() + secondBlock + 3);
	empty.insert(empty.end(), none, none + 4);
	// Position of the key count in the original bytes: behind the second block's header, its count
	// of times and its two time bytes.
	const size_t keys = secondBlock + 3 + 4 + 4 + 2;
	empty.insert(empty.end(), bytes.begin() + secondBlock + 7, bytes.begin() + keys);
	empty.insert(empty.end(), two, two + 4);
	// Skips the old count and takes two vectors of 12 bytes.
	empty.insert(empty.end(), bytes.begin() + keys + 4, bytes.begin() + keys + 4 + 2 * 12);
	{
		CTrackSampledVector r;
		EXPECT_THROW(VX3DTEST::readBytes(r, empty), EStream);
	}

	// A time block whose count runs far past the file is refused before it is made.
	std::vector<uint8> huge(bytes.begin(), bytes.begin() + firstKeyOffset + 4 + 4);
	// 0x7ffffff0, about two thousand million times, while the data stops right after this count.
	const uint8 count[4] = {0xf0, 0xff, 0xff, 0x7f};
	std::memcpy(&huge[firstKeyOffset + 4], count, 4);
	{
		CTrackSampledVector r;
		// Watches the heap during the read. Staying below 1 MiB shows that the count is checked
		// against the data before storage is reserved for it.
		VXTEST::CHeapPeak watch;
		EXPECT_THROW(VX3DTEST::readBytes(r, huge), EStream);
		EXPECT_LT(watch.allocated(), size_t(1) << 20);
	}

	// 20 bytes end in the middle of the six timing floats, which occupy bytes 3 to 26.
	std::vector<uint8> cut(bytes.begin(), bytes.begin() + 20);
	CTrackSampledVector r;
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
	// Components are kept as 16-bit integers, so a small error remains; the length is held to a
	// tighter bound because unpacking normalises.
	EXPECT_NEAR(u.z, q.z, 1e-4f);
	EXPECT_NEAR(u.w, q.w, 1e-4f);
	EXPECT_NEAR(u.sqrnorm(), 1.f, 1e-6f);
	CQuatPack same = p;
	EXPECT_TRUE(same == p);
	// A single step in one component must count as different: the comparison is exact, with no
	// tolerance.
	same.w++;
	EXPECT_FALSE(same == p);
}

namespace
{

CQuat axisTurn(float angle)
{
	CQuat q;
	q.setAngleAxis(CVector(0, 0, 1), angle);
	return q;
}

CQuat evalQuat(ITrack& t, float date)
{
	CAnimatedValueSet values;
	// The value is copied into the result before the local set goes away, so the reference that
	// eval returns does not outlive it.
	return static_cast<const CAnimatedValueQuat&>(t.eval(date, values)).Value;
}

// A rotation track of n keys on frames 0, 1, 2...
CTrackSampledQuat quatTrack(uint32 n, float end = 1.f)
{
	std::vector<uint16> times;
	std::vector<CQuat> keys;
	for (uint32 i = 0; i < n; ++i)
	{
		times.push_back(uint16(i));
		// Neighbouring keys differ by a small turn, so a mix-up of keys shows in the evaluated
		// rotation.
		keys.push_back(axisTurn(0.01f * float(i)));
	}
	CTrackSampledQuat t;
	// With fewer than two keys, begin and end coincide.
	t.build(times, keys, 0.f, n > 1 ? end : 0.f);
	return t;
}

} // namespace

TEST(TrackSampled, QuatPackRoundsNormalisedComponents)
{
	const struct
	{
		CQuat In;
		// Expected integers after normalising and scaling by 32767. 0.5 gives 16383.5, which goes
		// to 16384, while -16383.5 goes to -16383: halves round upwards, not away from zero. A
		// quaternion of length zero packs as the identity.
		sint16 X, Y, Z, W;
	} cases[] = {
	    {CQuat(0, 0, 0, 0), 0, 0, 0, 32767},
	    {CQuat(-1, 0, 0, 0), -32767, 0, 0, 0},
	    {CQuat(1, 0, 0, 0), 32767, 0, 0, 0},
	    {CQuat(0, 0, 0, 2), 0, 0, 0, 32767},
	    {CQuat(0.5f, 0.5f, -0.5f, -0.5f), 16384, 16384, -16383, -16383},
	};
	for (const auto& c : cases)
	{
		CQuatPack p;
		p.pack(c.In);
		EXPECT_EQ(p.x, c.X);
		EXPECT_EQ(p.y, c.Y);
		EXPECT_EQ(p.z, c.Z);
		EXPECT_EQ(p.w, c.W);
	}
	CQuatPack zero;
	// With all components zero there is no length to divide by, so unpacking gives the identity
	// instead of NaN.
	zero.w = 0;
	CQuat u;
	zero.unpack(u);
	EXPECT_EQ(u, CQuat(0, 0, 0, 1));
	CQuatPack p;
	p.pack(CQuat(0, 0, 0, 0));
	p.unpack(u);
	EXPECT_EQ(u, CQuat(0, 0, 0, 1));
}

TEST(TrackSampled, TracksEvaluateTheirKeys)
{
	// One key holds at every time.
	CTrackSampledQuat one;
	one.build({0}, {axisTurn(0.5f)}, 1.f, 1.f);
	for (float t : {-10.f, 1.f, 7.5f})
		EXPECT_NEAR(evalQuat(one, t).z, axisTurn(0.5f).z, 1e-4f);

	// Equal neighbours give that key, unblended, everywhere between them.
	CTrackSampledQuat flat;
	flat.build({0, 4, 5}, {axisTurn(0.3f), axisTurn(0.3f), axisTurn(1.f)}, 0.f, 5.f);
	CQuat k0;
	flat.getKeys()[0].unpack(k0);
	// Equality is exact here: blending two equal keys and normalising could change the last bits,
	// so the key has to be returned as it is.
	for (float t : {0.f, 1.f, 2.5f, 3.99f})
		EXPECT_EQ(evalQuat(flat, t), k0) << t;
	// One frame lasts a second, so 4.5 lies halfway between the keys at 4 and 5 and the rotation
	// has begun to change.
	CQuat mid = evalQuat(flat, 4.5f);
	EXPECT_GT(mid.z, k0.z);

	CTrackSampledVector v;
	v.build({0, 10}, {CVector(0, 0, 0), CVector(2, 4, 6)}, 0.f, 1.f);
	CAnimatedValueSet values;
	v.setLoopMode(false);
	const CVector half = static_cast<const CAnimatedValueVector&>(v.eval(0.5f, values)).Value;
	EXPECT_FLOAT_EQ(half.x, 1.f);
	EXPECT_FLOAT_EQ(half.y, 2.f);
	EXPECT_FLOAT_EQ(half.z, 3.f);

	// A divisor below 2 changes nothing.
	CTrackSampledQuat t = quatTrack(6);
	const std::vector<uint8> before = VX3DTEST::writeBytes(t);
	t.applySampleDivisor(1);
	EXPECT_EQ(VX3DTEST::writeBytes(t), before);
	t.applySampleDivisor(2);
	// Of frames 0 to 5 the ones kept are 0, 2, 4 and the last, 5. Key 1 is therefore the old key
	// 2.
	EXPECT_EQ(t.getNumKeys(), 4u);
	EXPECT_EQ(t.getKeys()[1], quatTrack(6).getKeys()[2]);
}

TEST(TrackSampled, HeaderCompressionTakesShortOneBlockTracks)
{
	const struct
	{
		// Before is the number of keys already counted. 65281 + 255 = 65536 is the largest total
		// accepted, and one more is refused. A track of 256 keys is refused even by an empty
		// counter.
		uint32 Keys, Before;
		bool Taken;
	} cases[] = {{255, 65281, true}, {255, 65282, false}, {256, 0, false}, {1, 65535, true}, {0, 65536, true}};
	for (const auto& c : cases)
	{
		CTrackSampledQuat t = quatTrack(c.Keys);
		CQuatHeaderCounter counter;
		counter.NumKeys = c.Before;
		EXPECT_EQ(t.applyTrackQuatHeaderCompressionPass0(counter), c.Taken) << c.Keys << " " << c.Before;
		// A refusal must leave the counter as it was, because the pack is sized from these totals.
		EXPECT_EQ(counter.NumKeys, c.Taken ? c.Before + c.Keys : c.Before);
		EXPECT_EQ(counter.TrackHeaders.size(), c.Taken ? 1u : 0u);
	}
	// Two blocks never.
	CTrackSampledQuat two;
	// 300 does not fit a byte from 0, so three keys already need two blocks.
	two.build({0, 255, 300}, {axisTurn(0), axisTurn(1), axisTurn(2)}, 0.f, 3.f);
	CQuatHeaderCounter counter;
	EXPECT_FALSE(two.applyTrackQuatHeaderCompressionPass0(counter));

	// Equal headers are shared; a full list takes no new one.
	CTrackSampledQuat a = quatTrack(3), b = quatTrack(3), c = quatTrack(3, 2.f);
	EXPECT_TRUE(a.applyTrackQuatHeaderCompressionPass0(counter));
	EXPECT_TRUE(b.applyTrackQuatHeaderCompressionPass0(counter));
	// a and b have the same timing and share one header, though the keys of both are counted.
	EXPECT_EQ(counter.TrackHeaders.size(), 1u);
	CQuatHeaderCounter full = counter;
	// 256 headers is a full list. b still passes because its header is found there, while c, which
	// ends at 2 instead of 1, would need a new entry.
	full.TrackHeaders.resize(256, full.TrackHeaders[0]);
	full.TrackHeaders[255].EndTime = 99.f;
	EXPECT_FALSE(c.applyTrackQuatHeaderCompressionPass0(full));
	EXPECT_TRUE(b.applyTrackQuatHeaderCompressionPass0(full));
	EXPECT_TRUE(c.applyTrackQuatHeaderCompressionPass0(counter));

	// The second pass moves the keys into the pack; the small track plays as the old one.
	CTrackSamplePack pack;
	// Room is made for the whole count of the first pass, 9 keys from a, b and c. The second pass
	// fills the storage but does not grow it.
	pack.TrackHeaders.resize(uint32(counter.TrackHeaders.size()));
	for (uint32 i = 0; i < counter.TrackHeaders.size(); ++i)
		pack.TrackHeaders[i] = counter.TrackHeaders[i];
	pack.Times.resize(counter.NumKeys);
	pack.Keys.resize(counter.NumKeys);
	// In and out: the next free key slot of the pack, moved on by the tracks that are taken.
	uint32 offset = 0;
	std::unique_ptr<ITrack> sa(a.applyTrackQuatHeaderCompressionPass1(offset, pack));
	std::unique_ptr<ITrack> sc(c.applyTrackQuatHeaderCompressionPass1(offset, pack));
	ASSERT_TRUE(sa && sc);
	EXPECT_EQ(offset, 6u);
	// a fills slots 0 to 2 and c slots 3 to 5, so slot 4 is c's second key. The source tracks
	// still play below, so packing leaves them intact.
	EXPECT_EQ(pack.Keys[4], c.getKeys()[1]);
	for (float t : {0.f, 0.3f, 0.75f, 1.6f})
	{
		EXPECT_EQ(evalQuat(*sa, t), evalQuat(a, t)) << t;
		EXPECT_EQ(evalQuat(*sc, t), evalQuat(c, t)) << t;
	}
	// A header the pack lacks, or a pack too small for the keys: refused.
	CTrackSampledQuat other = quatTrack(3, 7.f);
	EXPECT_EQ(other.applyTrackQuatHeaderCompressionPass1(offset, pack), nullptr);
	CTrackSamplePack small = pack;
	// Offset 6 plus three keys needs 9 slots and there are 7. The offset stays 6 after both
	// refusals.
	small.Times.resize(7);
	small.Keys.resize(7);
	EXPECT_EQ(b.applyTrackQuatHeaderCompressionPass1(offset, small), nullptr);
	EXPECT_EQ(offset, 6u);
}

TEST(TrackSampled, FilesRoundTripAndOldVersionsRead)
{
	// Reading through the class registry further down needs the track classes registered.
	VX3D::registerSerial3d();
	CTrackSampledQuat q;
	q.build({0, 3, 300}, {axisTurn(0.f), axisTurn(1.f), axisTurn(2.f)}, 0.f, 3.f);
	q.setLoopMode(false);
	const std::vector<uint8> v1 = VX3DTEST::writeBytes(q);
	// Byte 0 is the track's version, byte 1 the timing's own.
	ASSERT_EQ(v1[0], 1);
	ASSERT_EQ(v1[1], 0);
	CTrackSampledQuat back;
	VX3DTEST::readBytes(back, v1);
	EXPECT_EQ(VX3DTEST::writeBytes(back), v1);
	EXPECT_FALSE(back.getLoopMode());
	EXPECT_EQ(back.getKeys()[2], q.getKeys()[2]);

	// Version 0: the same fields without the timing's own version.
	std::vector<uint8> v0 = v1;
	// Turns the new record into an old one by dropping byte 1 and lowering the track version.
	// Writing it again gives version 1, equal to the bytes of the original.
	v0.erase(v0.begin() + 1);
	v0[0] = 0;
	CTrackSampledQuat old;
	VX3DTEST::readBytes(old, v0);
	EXPECT_EQ(VX3DTEST::writeBytes(old), v1);

	CTrackSampledVector v;
	v.build({0, 1}, {CVector(1, 2, 3), CVector(4, 5, 6)}, 0.f, 1.f);
	const std::vector<uint8> vb = VX3DTEST::writeBytes(v);
	CTrackSampledVector vback;
	VX3DTEST::readBytes(vback, vb);
	EXPECT_EQ(VX3DTEST::writeBytes(vback), vb);
	EXPECT_EQ(vback.getKeys()[1], CVector(4, 5, 6));

	// Through the class registry, as an animation stores them.
	for (IStreamable* track : std::initializer_list<IStreamable*>{&q, &v})
	{
		// The flag selects the direction: false writes, true reads.
		CMemStream out(false);
		out.serialIStreamable(track);
		CMemStream in(true);
		in.fillFrom(out.buffer(), out.length());
		IStreamable* read = nullptr;
		in.serialIStreamable(read);
		// Takes ownership before the assertion, which leaves the test on failure and would
		// otherwise leak the object.
		std::unique_ptr<IStreamable> owner(read);
		ASSERT_NE(read, nullptr);
		EXPECT_EQ(read->getClassName(), track->getClassName());
	}
}

TEST(TrackSampled, KeysMustMatchTheTimeBlocks)
{
	CTrackSampledVector v;
	v.build({0, 1, 2}, {CVector(1, 0, 0), CVector(2, 0, 0), CVector(3, 0, 0)}, 0.f, 1.f);
	const std::vector<uint8> bytes = VX3DTEST::writeBytes(v);
	// The record ends with a 4-byte key count and three vectors of 12 bytes; the assertion below
	// confirms the position.
	const size_t keyCount = bytes.size() - 3 * 12 - 4;
	ASSERT_EQ(bytes[keyCount], 3);
	// One key fewer than the blocks time, or one more.
	for (uint8 n : {uint8(2), uint8(4)})
	{
		std::vector<uint8> bad(bytes.begin(), bytes.begin() + keyCount);
		bad.push_back(n);
		bad.insert(bad.end(), 3, 0);
		// Supplies as many zero keys as the count announces, so the data does not run short and
		// the mismatch with the time blocks is what gets reported.
		bad.resize(bad.size() + n * 12, 0);
		CTrackSampledVector r;
		EXPECT_THROW(VX3DTEST::readBytes(r, bad), EInvalidDataStream) << int(n);
	}
	// Cut in the keys, a newer version, a huge key count.
	std::vector<uint8> cut(bytes.begin(), bytes.end() - 5);
	CTrackSampledVector r;
	EXPECT_THROW(VX3DTEST::readBytes(r, cut), EStream);
	std::vector<uint8> newer = bytes;
	// The vector track is at version 0, so 1 is already too new; the rotation track is at 1, so
	// the same check below uses 2.
	newer[0] = 1;
	EXPECT_THROW(VX3DTEST::readBytes(r, newer), EStream);
	std::vector<uint8> huge = bytes;
	// Sets the high byte of the count: 0x40000003, over a thousand million keys.
	huge[keyCount + 3] = 0x40;
	EXPECT_THROW(VX3DTEST::readBytes(r, huge), EStream);
	CTrackSampledQuat q = quatTrack(3);
	std::vector<uint8> qb = VX3DTEST::writeBytes(q);
	qb[0] = 2;
	CTrackSampledQuat rq;
	EXPECT_THROW(VX3DTEST::readBytes(rq, qb), EStream);
}
