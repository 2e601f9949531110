// Bones (descriptions, matrices, channels) and the skeleton shape with its ".skel" file.
#include <gtest/gtest.h>

#include <memory>

#include "../../misc/vector_stream.h"
#include "test_support.h"
#include "vyx/3d/bone.h"
#include "vyx/3d/channel_mixer.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"

using namespace VX3D;
using namespace VXMISC;
using VXTEST::CVectorStream;

namespace
{

void expectNear(const CVector& a, const CVector& b, float eps = 1e-5f)
{
	EXPECT_NEAR(a.x, b.x, eps);
	EXPECT_NEAR(a.y, b.y, eps);
	EXPECT_NEAR(a.z, b.z, eps);
}

// The father is an index into the same list of bones, with -1 for a root. Everything not given
// here keeps its default.
CBoneBase bone(const std::string& name, sint32 father, float dist)
{
	CBoneBase b;
	b.BoneName = name;
	b.FatherId = father;
	b.BoneLodDistance = dist;
	return b;
}

// A bone description as an old writer stored it.
void writeBone(IStream& f, uint32 version, const CBoneBase& b)
{
	f.serialVersion(version);
	// serial reads or writes through a non-const reference, so each field passes through a local
	// copy and b stays unchanged.
	std::string name = b.BoneName;
	f.serial(name);
	CMatrix m = b.InverseBindMatrix;
	f.serial(m);
	sint32 father = b.FatherId;
	f.serial(father);
	bool sni = b.ScaleNotInherited;
	f.serial(sni);
	// The distance sits in the middle, between the scale flag and the tracks, while the skin scale
	// of version 2 comes at the very end. A reader must therefore branch on the version at both
	// places.
	if (version >= 1)
	{
		float d = b.BoneLodDistance;
		f.serial(d);
	}
	CBoneBase copy = b;
	copy.DefaultPosTrack.serial(f);
	copy.DefaultRotEulerTrack.serial(f);
	copy.DefaultRotQuatTrack.serial(f);
	copy.DefaultScaleTrack.serial(f);
	copy.DefaultPivotTrack.serial(f);
	if (version >= 2)
		f.serial(copy.SkinScaleFactor);
}

// A skeleton body with its parts given apart, so that a test can break one.
std::vector<uint8> skeletonBody(uint32 version, const std::vector<CBoneBase>& bones,
                                const std::vector<std::pair<std::string, uint32>>& names,
                                const std::vector<CSkeletonShape::CBoneLodLevel>& levels)
{
	// Nothing is checked or derived here, unlike in CSkeletonShape::build: fathers, names and
	// levels are written just as given. The layout is the version, then each list as a signed
	// count followed by its elements.
	CVectorStream f;
	f.serialVersion(version);
	sint32 n = sint32(bones.size());
	f.serial(n);
	// Bones are written in their version-2 form whatever the version of the body, as each bone
	// carries its own version.
	for (const CBoneBase& b : bones)
		writeBone(f, 2, b);
	n = sint32(names.size());
	f.serial(n);
	for (auto [name, id] : names)
	{
		f.serial(name);
		f.serial(id);
	}
	// A version-0 body has no levels, so the argument is ignored there.
	if (version >= 1)
	{
		n = sint32(levels.size());
		f.serial(n);
		for (CSkeletonShape::CBoneLodLevel level : levels)
			level.serial(f);
	}
	return f.Bytes;
}

} // namespace

TEST(Bone, OldDescriptionsKeepTheDefaults)
{
	CBoneBase b = bone("arm", 0, 7.f);
	b.SkinScaleFactor = CVector(2, 2, 2);
	b.DefaultPosTrack.setDefaultValue(CVector(1, 2, 3));
	for (uint32 version : {0u, 1u, 2u})
	{
		CVectorStream out;
		writeBone(out, version, b);
		CVectorStream in(true, out.Bytes);
		CBoneBase back;
		back.serial(in);
		EXPECT_EQ(back.BoneName, "arm");
		EXPECT_EQ(back.FatherId, 0);
		EXPECT_EQ(back.BoneLodDistance, version >= 1 ? 7.f : 0.f) << version;
		EXPECT_EQ(back.SkinScaleFactor, version >= 2 ? CVector(2, 2, 2) : CVector(1, 1, 1)) << version;
		EXPECT_EQ(back.DefaultPosTrack.getDefaultValue(), CVector(1, 2, 3));
		// The reader must stop exactly at the end: it may neither skip a field of the old form nor
		// ask for a newer one.
		EXPECT_EQ(in.Pos, in.Bytes.size());
	}
	// The current writer is the version-2 form.
	CVectorStream cur, v2;
	// Ties the helper to the real writer, so the older forms tested above differ from it only in
	// the fields they leave out.
	b.serial(cur);
	writeBone(v2, 2, b);
	EXPECT_EQ(cur.Bytes, v2.Bytes);
}

TEST(Bone, MatricesFromTheFather)
{
	CBoneBase fatherDesc = bone("father", -1, 0);
	fatherDesc.DefaultScaleTrack.setDefaultValue(CVector(2, 2, 2));
	CBoneBase sonDesc = bone("son", 0, 0);
	sonDesc.DefaultPosTrack.setDefaultValue(CVector(1, 0, 0));
	CBone father(&fatherDesc), son(&sonDesc);
	EXPECT_EQ(son.getBoneName(), "son");
	EXPECT_EQ(son.getRotOrder(), uint32(CMatrix::ZXY));
	CMatrix root;
	root.identity();
	root.setPos(CVector(0, 0, 10));
	// The father is computed first, because the son builds its matrices from the father's. The
	// father's scale of 2 takes the son's place from x = 1 to x = 2, and the root then lifts it to
	// z = 10 in the world matrix only.
	father.compute(nullptr, root, nullptr);
	son.compute(&father, root, nullptr);
	// The son keeps its place in the scaled frame; its axes ignore the scale.
	expectNear(son.getLocalSkeletonMatrix().getPos(), CVector(2, 0, 0));
	expectNear(son.getLocalSkeletonMatrix().getI(), CVector(1, 0, 0));
	expectNear(son.getWorldMatrix().getPos(), CVector(2, 0, 10));

	// The description is changed after the bone was made and still takes effect at the next
	// compute, so the bone reads it through the pointer it was given. A description must therefore
	// outlive its bones.
	sonDesc.ScaleNotInherited = false;
	son.compute(&father, root, nullptr);
	expectNear(son.getLocalSkeletonMatrix().getI(), CVector(2, 0, 0));

	// The skin scale changes the skin matrix alone.
	CMatrix world = son.getWorldMatrix();
	// Both matrices are kept from before the skin scale, as the reference for what may change and
	// what may not.
	CMatrix skin = son.getBoneSkinMatrix();
	son.setSkinScaleFactor(CVector(1, 3, 1));
	son.compute(&father, root, nullptr);
	EXPECT_EQ(son.getWorldMatrix().getPos(), world.getPos());
	expectNear(son.getWorldMatrix().getJ(), world.getJ());
	expectNear(son.getBoneSkinMatrix().getJ(), skin.getJ() * 3);

	// Blending: 1 keeps the bone's matrix, 0 gives the other one.
	CMatrix other;
	other.identity();
	other.setPos(CVector(5, 5, 5));
	CMatrix own = son.getBoneSkinMatrix();
	// Weight 1 comes first because it leaves the matrix as it was; weight 0 then overwrites it
	// with the other one.
	son.blendSkinMatrix(other, 1.f);
	expectNear(son.getBoneSkinMatrix().getJ(), own.getJ());
	son.blendSkinMatrix(other, 0.f);
	expectNear(son.getBoneSkinMatrix().getPos(), CVector(5, 5, 5));
	expectNear(son.getBoneSkinMatrix().getJ(), CVector(0, 1, 0));
}

TEST(Bone, ChannelsAndControllers)
{
	// Counts its calls, which shows when a bone runs its controller. It is declared before the
	// bone that gets its address, so it outlives it.
	struct CCounter : IBoneController
	{
		int Calls = 0;
		void compute(CSkeletonModel*, CBone*) override { ++Calls; }
	} counter;
	CBoneBase desc = bone("b", -1, 0);
	CBone b(&desc);
	// A channel id of -1 means not registered in a mixer, the state of every channel of a new
	// bone.
	for (uint32 id = 1; id <= 5; ++id)
		EXPECT_EQ(b.getChannelId(id), -1);
	CChannelMixer mixer;
	// Never registered: nothing to switch.
	b.lodEnableChannels(&mixer, false);
	EXPECT_EQ(static_cast<CTrackDefaultQuat*>(b.getDefaultTrack(ITransformable::RotQuatValueId))->getDefaultValue(),
	          CQuat::Identity);
	b.setBoneController(&counter);
	CMatrix id;
	id.identity();
	CSkeletonModel skel;
	// Without a skeleton the controller is skipped; with one it runs once per compute.
	b.compute(nullptr, id, nullptr);
	EXPECT_EQ(counter.Calls, 0);
	b.compute(nullptr, id, &skel);
	EXPECT_EQ(counter.Calls, 1);
}

TEST(SkeletonShape, BuildPropagatesDistancesAndMakesLevels)
{
	struct Case
	{
		float Father, Son, Expected;
	};
	// A son's distance is limited by its father's, and 0 means no limit. So 10 under 5 becomes 5,
	// 0 under 5 becomes 5, 3 under 0 stays 3, and negative distances count as 0.
	for (Case c : {Case{5, 10, 5}, Case{5, 0, 5}, Case{5, 3, 3}, Case{0, 3, 3}, Case{-2, -1, 0}})
	{
		CSkeletonShape s;
		s.build({bone("f", -1, c.Father), bone("s", 0, c.Son)});
		std::vector<CBoneBase> out;
		s.copyBoneDescs(out);
		EXPECT_EQ(out[1].BoneLodDistance, c.Expected) << c.Father << " " << c.Son;
	}

	CSkeletonShape s;
	// Each distinct distance makes one level, so b and c share the one at 5 and there are three:
	// 0, 5 and 10. A level keeps the bones whose distance is 0 or lies beyond its own; at 5 these
	// are a and d, at 10 only a.
	s.build({bone("a", -1, 0), bone("b", 0, 5), bone("c", 0, 5), bone("d", 0, 10)});
	const auto& levels = s.getBoneLodLevels();
	ASSERT_EQ(levels.size(), 3u);
	EXPECT_EQ(levels[0].Distance, 0.f);
	EXPECT_EQ(levels[0].BoneEnabled, (std::vector<uint8>{0xff, 0xff, 0xff, 0xff}));
	EXPECT_EQ(levels[1].Distance, 5.f);
	EXPECT_EQ(levels[1].BoneEnabled, (std::vector<uint8>{0xff, 0, 0, 0xff}));
	EXPECT_EQ(levels[2].BoneEnabled, (std::vector<uint8>{0xff, 0, 0, 0}));
	// The chosen level is the last one whose distance has been reached, so 5 itself already
	// belongs to level 1.
	EXPECT_EQ(s.getBoneLodLevel(4.9f), 0u);
	EXPECT_EQ(s.getBoneLodLevel(5.f), 1u);
	EXPECT_EQ(s.getBoneLodLevel(100.f), 2u);
	EXPECT_EQ(s.getBoneIdByName("c"), 2);
	EXPECT_EQ(s.getBoneIdByName("zz"), -1);
	EXPECT_EQ(s.getNumTriangles(3.f), 0.f);
	CAABBox box;
	s.getAABBox(box);
	EXPECT_EQ(box.getCenter(), CVector(0, 0, 1.5f));
}

TEST(SkeletonShape, FileRoundTripsAndOldBodiesGetOneLevel)
{
	registerSerial3d();
	CSkeletonShape s;
	// c asks for 10 but hangs below b, so build lowers it to 5. That leaves two levels, 0 and 5,
	// rather than three.
	s.build({bone("a", -1, 0), bone("b", 0, 5), bone("c", 1, 10)});
	CMemStream out;
	CShapeStream(&s).serial(out);
	const std::vector<uint8> file(out.buffer(), out.buffer() + out.length());
	ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "SHAP");

	CMemStream in(true);
	in.fillFrom(file.data(), uint32(file.size()));
	CShapeStream envelope;
	envelope.serial(in);
	// The envelope hands out a plain pointer to the shape it read, and the test takes over its
	// deletion.
	std::unique_ptr<IShape> shape(envelope.getShapePointer());
	auto* back = dynamic_cast<CSkeletonShape*>(shape.get());
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->getClassName(), "CSkeletonShape");
	ASSERT_EQ(back->getBones().size(), 3u);
	EXPECT_EQ(back->getBones()[2].BoneLodDistance, 5.f);
	EXPECT_EQ(back->getBoneIdByName("c"), 2);
	ASSERT_EQ(back->getNumBoneLodLevels(), 2u);
	EXPECT_EQ(back->getBoneLodLevels()[1].BoneEnabled, s.getBoneLodLevels()[1].BoneEnabled);
	// The file ends with the last level: version, distance, then the enabled list.
	const std::vector<uint8> lastLevel = {0, 0, 0, 0xa0, 0x40, 3, 0, 0, 0, 0xff, 0, 0};
	// The twelve bytes are 1 for the version, 4 for the distance, 4 for the count and 1 for each
	// of the three bones. At this level only the root is still enabled.
	EXPECT_EQ(std::vector<uint8>(file.end() - 12, file.end()), lastLevel);
	CMemStream again;
	CShapeStream(back).serial(again);
	EXPECT_EQ(std::vector<uint8>(again.buffer(), again.buffer() + again.length()), file);

	// Every cut of the file is refused.
	for (size_t len = 0; len < file.size(); len += 7)
	{
		CMemStream cut(true);
		cut.fillFrom(file.data(), uint32(len));
		CShapeStream e;
		EXPECT_THROW(e.serial(cut), EStream) << len;
		// A failed read must leave no shape behind, so the caller has nothing to delete.
		EXPECT_EQ(e.getShapePointer(), nullptr);
	}

	// A version-0 body: one level, every bone enabled; the name map is taken as stored.
	std::vector<CBoneBase> bones = {bone("a", -1, 0), bone("b", 0, 5)};
	// The map disagrees with the bone names on purpose. Finding "other" and not "b" shows that the
	// reader does not rebuild it from the bones.
	CVectorStream old(true, skeletonBody(0, bones, {{"a", 0}, {"other", 1}}, {}));
	CSkeletonShape oldShape;
	oldShape.serial(old);
	ASSERT_EQ(oldShape.getNumBoneLodLevels(), 1u);
	EXPECT_EQ(oldShape.getBoneLodLevels()[0].Distance, 0.f);
	// Bone b is enabled too, although its own distance is 5: the distances are not used to make
	// levels for an old body.
	EXPECT_EQ(oldShape.getBoneLodLevels()[0].BoneEnabled, (std::vector<uint8>{0xff, 0xff}));
	EXPECT_EQ(oldShape.getBoneIdByName("other"), 1);
	EXPECT_EQ(oldShape.getBoneIdByName("b"), -1);
}

TEST(SkeletonShape, DamagedBodiesAreRefused)
{
	// Both are meant for two bones: full has a flag for each, shortLevel lacks one.
	CSkeletonShape::CBoneLodLevel full{0.f, {0xff, 0xff}}, shortLevel{5.f, {0xff}};
	struct Case
	{
		const char* What;
		std::vector<CBoneBase> Bones;
		std::vector<std::pair<std::string, uint32>> Names;
		std::vector<CSkeletonShape::CBoneLodLevel> Levels;
	};
	// Each case breaks a single rule and is otherwise whole. A father must come before its son in
	// the list or be -1, a name must point at an existing bone (index 2 is one too far for two
	// bones), each level needs one flag per bone, and there must be at least one level.
	const Case cases[] = {
	    {"father after", {bone("a", 1, 0), bone("b", -1, 0)}, {}, {full}},
	    {"father itself", {bone("a", -1, 0), bone("b", 1, 0)}, {}, {full}},
	    {"father below -1", {bone("a", -2, 0), bone("b", 0, 0)}, {}, {full}},
	    {"name out of range", {bone("a", -1, 0), bone("b", 0, 0)}, {{"a", 2}}, {full}},
	    {"short level", {bone("a", -1, 0), bone("b", 0, 0)}, {}, {full, shortLevel}},
	    {"no level", {bone("a", -1, 0), bone("b", 0, 0)}, {}, {}},
	};
	for (const Case& c : cases)
	{
		// Version 1 is needed here, since the levels are part of the body only from then on.
		CVectorStream in(true, skeletonBody(1, c.Bones, c.Names, c.Levels));
		CSkeletonShape s;
		EXPECT_THROW(s.serial(in), EStream) << c.What;
	}
	// Newer than the reader.
	CVectorStream newer(true, skeletonBody(2, {}, {}, {}));
	CSkeletonShape s;
	EXPECT_THROW(s.serial(newer), EStream);
}

TEST(SkeletonShape, InstancesHaveOneBonePerDescription)
{
	// The registry is shared by the whole process. It is emptied and filled again before the test
	// and once more after it, so that later tests find the basic models registered.
	CSceneModelRegistry::instance().clear();
	CScene::registerBasics();
	{
		CScene scene(true);
		scene.initDefaultRoots();
		// Holds a reference to the shape for the whole block, so it stays alive while the instance
		// points at it.
		CSmartPtr<IShape> keep = new CSkeletonShape;
		auto* s = static_cast<CSkeletonShape*>(keep.getPtr());
		s->build({bone("root", -1, 0), bone("arm", 0, 4)});
		auto* skel = dynamic_cast<CSkeletonModel*>(s->createInstance(scene));
		ASSERT_NE(skel, nullptr);
		ASSERT_EQ(skel->Bones.size(), 2u);
		EXPECT_EQ(skel->Bones[1].getBoneName(), "arm");
		EXPECT_EQ(skel->Shape, s);
		EXPECT_EQ(skel->getLoadBalancingGroup(), "Skin");
		EXPECT_EQ(skel->getBoneUsage(1, CSkeletonModel::UsageNormal), 0);
		// A bone change marks the skeleton.
		skel->clearFlag(CSkeletonModel::OwnerBit);
		skel->Bones[1].setPos(CVector(1, 0, 0));
		EXPECT_TRUE(skel->isTouched(CSkeletonModel::OwnerBit));
		// The model goes before the scene that made it, and the block ends before the registry is
		// emptied.
		scene.deleteModel(skel);
		scene.release();
	}
	CSceneModelRegistry::instance().clear();
	CScene::registerBasics();
}

TEST(SkeletonShape, XmlFormRoundTrips)
{
	CSkeletonShape s;
	s.build({bone("a", -1, 0), bone("b", 0, 5)});
	CMemStream out;
	{
		// The writer lives in its own block, so it is gone before the text is taken from out.
		COXml xml;
		ASSERT_TRUE(xml.init(&out));
		xml.xmlPush("SKELETON");
		s.serial(xml);
		xml.xmlPop();
	}
	const std::string text(out.buffer(), out.buffer() + out.length());
	// The bone list must appear as a vector of two elements; on failure the start of the text is
	// printed.
	EXPECT_NE(text.find("<VECTOR size=\"2\""), std::string::npos) << text.substr(0, 400);
	EXPECT_NE(text.find("<KEY"), std::string::npos);

	CMemStream in(true);
	in.fillFrom(reinterpret_cast<const uint8*>(text.data()), uint32(text.size()));
	CIXml xml;
	ASSERT_TRUE(xml.init(in));
	// The reader must enter the same node the writer pushed before the shape can find its own
	// data.
	xml.xmlPush("SKELETON");
	CSkeletonShape back;
	back.serial(xml);
	xml.xmlPop();
	ASSERT_EQ(back.getBones().size(), 2u);
	EXPECT_EQ(back.getBoneIdByName("b"), 1);
	EXPECT_EQ(back.getBoneLodLevels().size(), 2u);
	EXPECT_EQ(back.getBones()[1].BoneLodDistance, 5.f);
}
