/*
 * Takes animation sets from building to file and back: channel numbering, name lookups,
 * serialisation, and loading a directory. Factories allocate the animations and weight tables,
 * which the tests hand to a set by raw pointer. Channels come from build(), so lookups follow it,
 * and adding an animation calls for another build. The damage tests write a valid stream, change
 * or cut a few bytes, and check which exception the reader throws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "fuzz_sampled_tracks.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/animation_set.h"
#include "vyx/misc/file.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// Gives each name a constant track of value 1. The caller must own the result or hand it on: the
// directory test keeps it in a unique_ptr, others pass it to addAnimation().
CAnimation* animation(std::initializer_list<const char*> names)
{
	auto* a = new CAnimation;
	for (const char* name : names)
	{
		auto* t = new CTrackDefaultFloat;
		t->setDefaultValue(1.f);
		a->addTrack(name, t);
	}
	return a;
}

CSkeletonWeight* weights()
{
	auto* w = new CSkeletonWeight;
	// The name "a" comes twice and both nodes must survive, so lists must not be merged by name.
	// One third has no exact binary form, so comparing it with == after a round trip shows that
	// the float's bits were kept.
	w->build({{"a", 0.25f}, {"b", 1.f / 3.f}, {"a", 0.5f}});
	return w;
}

struct AnimationSetFile : ::testing::Test
{
	void SetUp() override { VYXFUZZ::ensureSampledTrackClasses(); }
};

std::vector<uint8> bytes(const CMemStream& s)
{
	return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
}

} // namespace

TEST(AnimationSet, ChannelsNumberDistinctNamesInOrder)
{
	CAnimationSet set;
	EXPECT_EQ(set.addAnimation("one", animation({"a", "b"})), 0u);
	// Both animations have "b", which takes one channel, so four tracks make three channels.
	set.addAnimation("two", animation({"b", "c"}));
	set.build();
	EXPECT_EQ(set.getNumChannel(), 3u);
	EXPECT_EQ(set.getChannelIdByName("a"), 0u);
	EXPECT_EQ(set.getChannelIdByName("b"), 1u);
	EXPECT_EQ(set.getChannelIdByName("c"), 2u);
	EXPECT_EQ(set.getChannelName(2), "c");
	EXPECT_EQ(set.getChannelIdByName("d"), CAnimationSet::NotFound);

	// A second animation under the name "one" gets its own id; the name keeps the first.
	EXPECT_EQ(set.addAnimation("one", animation({"0"})), 2u);
	EXPECT_EQ(set.getAnimationIdByName("one"), 0u);
	// Building again renumbers: "0" sorts before "a" and pushes "c" from 2 to 3. Channel ids kept
	// from before a build are stale after it.
	set.build();
	EXPECT_EQ(set.getChannelIdByName("0"), 0u);
	EXPECT_EQ(set.getChannelIdByName("c"), 3u);

	// A divisor of 0 is raised to 1.
	set.setSampleDivisor(0);
	EXPECT_EQ(set.getSampleDivisor(), 1u);
}

TEST(AnimationSet, HeaderOptimisedSetIsBuiltOnce)
{
	CAnimationSet set(true);
	set.addAnimation("one", animation({"a"}));
	set.build();
	set.build();
	EXPECT_EQ(set.getNumChannel(), 1u);
	// Counting starts after the two builds, so just the late addition can raise the assert.
	VXTEST::CAssertCounter asserts;
	CAnimation* late = animation({"b"});
	set.addAnimation("late", late);
	EXPECT_GE(asserts.count(), 1u);
}

TEST_F(AnimationSetFile, RoundTripsAndReadsVersionZero)
{
	CAnimationSet set;
	set.addAnimation("one", animation({"a", "b"}));
	set.addAnimation("two", animation({"b", "c"}));
	set.addSkeletonWeight("upper", weights());
	set.build();
	// The constructor argument is the direction: false writes, true reads.
	CMemStream out(false);
	set.serial(out);
	const std::vector<uint8> file = bytes(out);
	EXPECT_EQ(std::string(file.begin(), file.begin() + 12), "VYX_ANIM_SET");
	EXPECT_EQ(file[12], 1);

	CAnimationSet back;
	CMemStream in(true);
	in.fillFrom(file.data(), uint32(file.size()));
	back.serial(in);
	CMemStream again(false);
	back.serial(again);
	// Writing the loaded set again must give the same bytes, which covers the stored fields
	// without comparing them one by one.
	EXPECT_EQ(bytes(again), file);
	EXPECT_EQ(back.getSkeletonWeight(0)->getNumNodes(), 3u);
	EXPECT_EQ(back.getAnimation(1)->getIdTrackByName("c"), 1u);

	// Version 0 has no channel names: 3 names of one letter at the end.
	std::vector<uint8> v0(file.begin(), file.end() - (4 + 3 * 5));
	// The 19 bytes cut off above are a 4-byte count and three names of 5 bytes, a 4-byte length
	// and a letter. The version byte must change with them, or the reader would still expect the
	// names.
	v0[12] = 0;
	CAnimationSet old;
	CMemStream in0(true);
	in0.fillFrom(v0.data(), uint32(v0.size()));
	old.serial(in0);
	// With no stored names, this one has to come from the channel map.
	EXPECT_EQ(old.getChannelName(1), "b");

	// Its channel map names an id past the map's size.
	std::vector<uint8> badV0 = v0;
	// The letter is followed by its id as a little-endian word. The track "c" inside animation
	// "two" has id 1, so the pattern with 2 finds the channel map's entry.
	const std::vector<uint8> mapTail = {'c', 2, 0, 0, 0};
	auto at = std::search(badV0.begin(), badV0.end(), mapTail.begin(), mapTail.end());
	ASSERT_NE(at, badV0.end());
	// Three channels allow ids 0 to 2, so 3 is the first bad one.
	at[1] = 3;
	CAnimationSet bad;
	CMemStream inBad(true);
	inBad.fillFrom(badV0.data(), uint32(badV0.size()));
	EXPECT_THROW(bad.serial(inBad), EInvalidDataStream);

	// The cuts fall inside the tag, right after the version byte, half way, and one byte before
	// the end.
	for (size_t cut : {size_t(6), size_t(13), file.size() / 2, file.size() - 1})
	{
		CAnimationSet r;
		CMemStream s(true);
		s.fillFrom(file.data(), uint32(cut));
		EXPECT_THROW(r.serial(s), EStream) << cut;
	}
}

TEST_F(AnimationSetFile, NullOrSharedEntriesAndStrayIdsAreRefused)
{
	// Writes a version 1 set field by field, so that it can hold entries such as a null pointer or
	// a stray id. The order of the calls is the file layout and must match what the set reads.
	auto write = [](std::vector<CAnimation*> anims, std::map<std::string, uint32> animIds)
	{
		CMemStream out(false);
		// The words are little-endian text: 0x5f585956 is stored as 56 59 58 5f, "VYX_", and the
		// three together spell the 12-byte tag "VYX_ANIM_SET".
		uint32 t0 = 0x5f585956, t1 = 0x4d494e41, t2 = 0x5445535f;
		out.serial(t0, t1, t2);
		out.serialVersion(1);
		uint32 n = uint32(anims.size());
		out.serial(n);
		for (CAnimation* a : anims)
			out.serialPtr(a);
		uint32 zero = 0;
		out.serial(zero);
		std::vector<std::string> names(anims.size(), "x"), none;
		std::map<std::string, uint32> empty;
		out.serial(names, none, empty, animIds, empty, none);
		return bytes(out);
	};
	CAnimation a;
	struct
	{
		const char* What;
		std::vector<uint8> File;
	} cases[] = {
	    {"null animation", write({nullptr}, {})},
	    {"one animation twice", write({&a, &a}, {})},
	    {"animation id past the vector", write({&a}, {{"x", 1}})},
	};
	for (const auto& c : cases)
	{
		CAnimationSet r;
		CMemStream in(true);
		in.fillFrom(c.File.data(), uint32(c.File.size()));
		EXPECT_THROW(r.serial(in), EInvalidDataStream) << c.What;
	}
	// The same writer with proper entries must load; otherwise the refusals above could come from
	// a wrong layout rather than from the entries.
	CAnimationSet good;
	std::vector<uint8> fine = write({&a}, {{"x", 0}});
	CMemStream in(true);
	in.fillFrom(fine.data(), uint32(fine.size()));
	good.serial(in);
	EXPECT_EQ(good.getNumAnimation(), 1u);
}

TEST_F(AnimationSetFile, LoadFromFilesKeepsTheGoodOnes)
{
	CFile::createDirectory("anims");
	for (const char* name : {"walk", "run"})
	{
		std::unique_ptr<CAnimation> a(animation({name}));
		COFile f(std::string("anims/") + name + ".anim");
		a->serial(f);
		f.close();
	}
	{
		COFile f("anims/broken.anim");
		// The junk begins with the right tag, so reading fails further in than the tag check.
		std::string junk = "VYX_ANIMjunk";
		f.serialBuffer(reinterpret_cast<uint8*>(junk.data()), uint32(junk.size()));
		f.close();
		COFile other("anims/notes.txt");
		other.serialBuffer(reinterpret_cast<uint8*>(junk.data()), uint32(junk.size()));
		other.close();
	}
	CAnimationSet set;
	// One bad file makes the result false, yet the two good ones stay. The text file is passed
	// over for its extension. The channel count below is right without a call to build() here.
	EXPECT_FALSE(set.loadFromFiles("anims", true, "anim", false));
	EXPECT_EQ(set.getNumAnimation(), 2u);
	EXPECT_NE(set.getAnimationIdByName("walk"), CAnimationSet::NotFound);
	EXPECT_NE(set.getAnimationIdByName("run"), CAnimationSet::NotFound);
	EXPECT_EQ(set.getNumChannel(), 2u);
}

TEST(SkeletonWeight, FileRoundTripsAndRefusesDamage)
{
	CSkeletonWeight empty;
	std::vector<uint8> none = VX3DTEST::writeBytes(empty);
	EXPECT_EQ(none, (std::vector<uint8>{'S', 'K', 'W', 'T', 0, 0, 0, 0, 0}));

	std::unique_ptr<CSkeletonWeight> w(weights());
	std::vector<uint8> file = VX3DTEST::writeBytes(*w);
	CSkeletonWeight back;
	VX3DTEST::readBytes(back, file);
	ASSERT_EQ(back.getNumNodes(), 3u);
	EXPECT_EQ(back.getNodeName(2), "a");
	EXPECT_EQ(back.getNodeWeight(1), 1.f / 3.f);
	// After the tag, version and count, each node: its version 0, its name, then its weight.
	const float quarter = 0.25f;
	std::vector<uint8> node = {0, 1, 0, 0, 0, 'a'};
	node.insert(node.end(), reinterpret_cast<const uint8*>(&quarter), reinterpret_cast<const uint8*>(&quarter) + 4);
	// The header takes 9 bytes: tag 4, version 1, count 4. The first node then takes 10: version
	// 1, name length 4, letter 1, weight 4.
	EXPECT_EQ(std::vector<uint8>(file.begin() + 9, file.begin() + 19), node);

	std::vector<uint8> badTag = file;
	badTag[0] = 'X';
	CSkeletonWeight r;
	EXPECT_THROW(VX3DTEST::readBytes(r, badTag), EInvalidDataStream);
	// A node count far beyond the bytes.
	std::vector<uint8> huge = file;
	// Byte 8 is the top byte of the little-endian count, so 3 becomes 0x40000003, over a billion
	// nodes.
	huge[8] = 0x40;
	EXPECT_THROW(VX3DTEST::readBytes(r, huge), EStream);
	EXPECT_THROW(VX3DTEST::readBytes(r, std::vector<uint8>(file.begin(), file.end() - 2)), EStream);
}
