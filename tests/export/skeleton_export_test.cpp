// Skeleton bones from a node hierarchy, and the skinned, animated model the host imports, exported
// as skeleton, skin and animation that agree with each other.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "export_fixture.h"
#include "host_import.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/material.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/track_keyframer.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;

namespace
{

// A quaternion and its negation describe the same rotation, so either match passes: (0, 0, 0, 1)
// against (0, 0, 0, -1) fails the first test with a difference of 2 in w and passes the second
// with sums of 0. The sign has to flip on all four components together; a mixed flip is another
// rotation and fails.
bool nearUpToSign(const CQuat& a, const CQuat& b, float eps = 1e-4f)
{
	const bool same = std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps &&
	                  std::fabs(a.w - b.w) < eps;
	const bool opposite = std::fabs(a.x + b.x) < eps && std::fabs(a.y + b.y) < eps && std::fabs(a.z + b.z) < eps &&
	                      std::fabs(a.w + b.w) < eps;
	return same || opposite;
}

// Helpers that lay out bones by world matrix, run the bone collection over them and keep the
// resulting node numbering in Map. googletest builds a new fixture for each test, so Map starts
// empty there, but inside one test it carries over from one skeleton() call to the next.
class SkeletonExportTest : public CExportTest
{
protected:
	CExportVyx exporter(Interface* ip = nullptr)
	{
		return CExportVyx(false, false, false, ip ? ip : &Ip, "Vyx Export", nullptr);
	}
	// The matrix is a world one whatever the parent: a Hand placed at (2, 0, 1) under an Arm at
	// (1, 0, 1) sits at (1, 0, 0) locally. The node carries no object.
	INode* bone(const char* name, INode* parent, const Matrix3& world)
	{
		INode* n = addNode(name, nullptr, parent);
		n->SetNodeTM(0, world);
		return n;
	}
	// Starts a collection at the root: father -1, counter 0 and a new name table, so names taken
	// by an earlier call do not force a suffix here. Map is filled as a side effect and is not
	// cleared first; callers that compare it or number another hierarchy clear it themselves. Null
	// poses means no bind pose is supplied.
	std::vector<CBoneBase> skeleton(INode& root, TBoneBindPoseMap* poses = nullptr)
	{
		CExportVyx e = exporter();
		std::vector<CBoneBase> bones;
		CBoneNames names;
		sint32 counter = 0;
		e.collectSkeletonBones(bones, root, poses, Map, names, 0, counter, -1);
		return bones;
	}
	TInodePtrInt Map;
};

} // namespace

TEST_F(SkeletonExportTest, RootChainNamesAndDistances)
{
	// A single root keeps its scale only.
	INode* lone = bone("Lone", nullptr, ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(5, 6, 7)));
	std::vector<CBoneBase> bones = skeleton(*lone);
	ASSERT_EQ(bones.size(), 1u);
	EXPECT_EQ(bones[0].FatherId, -1);
	CVector scale, position;
	CQuat rotation;
	// Points multiply from the left, so the product scales first and translates after: the
	// position stays (5, 6, 7) instead of becoming (10, 12, 14).
	exporter().computeBoneTransform(*lone, 0, scale, rotation, position);
	EXPECT_TRUE(near(scale, CVector(2, 2, 2)));
	EXPECT_TRUE(near(position, CVector(5, 6, 7)));

	// Pre-order numbering: Root > (Arm > Hand, Arm, Arm); each repeat of a name a name of its own.
	INode* root = bone("Root", nullptr, TransMatrix(Point3(0, 0, 1)));
	INode* arm = bone("Arm", root, TransMatrix(Point3(1, 0, 1)));
	INode* hand = bone("Hand", arm, TransMatrix(Point3(2, 0, 1)));
	INode* arm2 = bone("Arm", root, TransMatrix(Point3(0, 1, 1)));
	INode* arm3 = bone("Arm", root, TransMatrix(Point3(0, 2, 1)));
	// Lone is still in Map from the first collection, and the comparison below is for the exact
	// set of five nodes.
	Map.clear();
	bones = skeleton(*root);
	ASSERT_EQ(bones.size(), 5u);
	// The first repeat takes the bare suffix and the number starts at 2 with the next one. A
	// father is an index into the same list and comes before its sons: Hand, at 2, points back to
	// the first Arm at 1.
	const char* names[] = {"Root", "Arm", "Hand", "Arm_Second", "Arm_Second2"};
	const sint32 fathers[] = {-1, 0, 1, 0, 0};
	for (size_t i = 0; i < 5; ++i)
	{
		EXPECT_EQ(bones[i].BoneName, names[i]) << i;
		EXPECT_EQ(bones[i].FatherId, fathers[i]) << i;
	}
	EXPECT_EQ(Map, (TInodePtrInt{{root, 0}, {arm, 1}, {hand, 2}, {arm2, 3}, {arm3, 4}}));
	exporter().computeBoneTransform(*hand, 0, scale, rotation, position);
	EXPECT_TRUE(near(position, CVector(1, 0, 0)));

	// Without bind poses: the inverse world matrix; a map entry wins.
	EXPECT_TRUE(near(bones[2].InverseBindMatrix.getPos(), CVector(-2, 0, -1)));
	// Only Hand gets an entry, at 9 where its node stands at x = 2, so -9 can only come from the
	// map. Arm has none and must still fall back to the inverse of its world matrix.
	TBoneBindPoseMap poses;
	CMatrix pose;
	pose.setPos(CVector(9, 0, 0));
	poses[hand] = pose;
	Map.clear();
	bones = skeleton(*root, &poses);
	EXPECT_TRUE(near(bones[2].InverseBindMatrix.getPos(), CVector(-9, 0, 0)));
	EXPECT_TRUE(near(bones[1].InverseBindMatrix.getPos(), CVector(-1, 0, -1)));
}

// Each name taken is one of its own, whatever the nodes' names repeat or already end with.
TEST_F(SkeletonExportTest, BoneNamesAreEachTakenOnce)
{
	// One table serves the whole list, so the order of the rows matters. The fifth row asks for
	// Arm again: Arm and Arm_Second are gone, and Arm_Second2 was taken by a node really called
	// that, so the search moves on to Arm_Second3. The empty name follows the same rule, its first
	// use staying empty.
	CBoneNames names;
	const std::pair<const char*, const char*> taken[] = {{"Arm", "Arm"},
	                                                     {"Arm", "Arm_Second"},
	                                                     {"Arm_Second", "Arm_Second_Second"},
	                                                     {"Arm_Second2", "Arm_Second2"},
	                                                     {"Arm", "Arm_Second3"},
	                                                     {"", ""},
	                                                     {"", "_Second"},
	                                                     {"", "_Second2"}};
	for (const auto& [name, expected] : taken)
		EXPECT_EQ(names.take(name), expected) << name;
	// A name repeated on many nodes takes them in turn, each once.
	std::set<std::string> many;
	for (int i = 0; i < 5000; ++i)
		EXPECT_TRUE(many.insert(names.take("Bone")).second);
}

TEST_F(SkeletonExportTest, SkeletonShapeHoldsThePoseWithTheRootAtTheOrigin)
{
	INode* root = bone("Root", nullptr, TransMatrix(Point3(3, 0, 0)));
	INode* arm = bone("Arm", root, TransMatrix(Point3(4, 0, 0)));
	INode* hand = bone("Hand", arm, TransMatrix(Point3(4, 2, 0)));
	// Key is what the node stores and Distance what the bone must end up with: a negative key
	// becomes 0. That 0 on the root does not hold Arm down to 0, so it acts as no limit. Hand is
	// given no key at all.
	struct
	{
		INode* Node;
		float Key;
		float Distance;
	} lods[] = {{root, -5.f, 0.f}, {arm, 12.5f, 12.5f}};
	for (const auto& l : lods)
		CExportVyx::setScriptAppData(*l.Node, VYX3D_APPDATA_BONE_LOD_DISTANCE, l.Key);

	CSkeletonShape shape;
	// The root stands at (3, 0, 0) but its default position must read zero. The sons stay relative
	// to their fathers: Arm 4 - 3 = 1 along x, Hand 2 along y.
	exporter().makeSkeletonShape(shape, *root, nullptr, Map, 0);
	const std::vector<CBoneBase>& bones = shape.getBones();
	ASSERT_EQ(bones.size(), 3u);
	EXPECT_EQ(Map, (TInodePtrInt{{root, 0}, {arm, 1}, {hand, 2}}));
	EXPECT_TRUE(near(bones[0].DefaultPosTrack.getDefaultValue(), CVector(0, 0, 0)));
	EXPECT_TRUE(nearUpToSign(bones[0].DefaultRotQuatTrack.getDefaultValue(), CQuat(0, 0, 0, 1)));
	EXPECT_TRUE(near(bones[1].DefaultPosTrack.getDefaultValue(), CVector(1, 0, 0)));
	EXPECT_TRUE(near(bones[2].DefaultPosTrack.getDefaultValue(), CVector(0, 2, 0)));
	EXPECT_TRUE(near(bones[2].DefaultRotEulerTrack.getDefaultValue(), CVector(0, 0, 0)));
	EXPECT_TRUE(near(bones[2].DefaultScaleTrack.getDefaultValue(), CVector(1, 1, 1)));
	EXPECT_EQ(bones[0].BoneLodDistance, 0.f);
	EXPECT_EQ(bones[1].BoneLodDistance, 12.5f);
	// A son switches off no later than its father.
	EXPECT_EQ(bones[2].BoneLodDistance, 12.5f);
	for (const CBoneBase& b : bones)
		EXPECT_EQ(b.ScaleNotInherited, CExportVyx::ignoresParentScale(b.BoneName == "Root"  ? *root
		                                                              : b.BoneName == "Arm" ? *arm
		                                                                                    : *hand));
}

TEST_F(SkeletonExportTest, BipedScalesAndScaleInheritance)
{
	INode* pelvis = bone("Pelvis", nullptr, Matrix3());
	INode* spine = bone("Spine", pelvis, Matrix3());
	INode* son = bone("Son", spine, TransMatrix(Point3(4, 0, 0)));
	spine->SetTMController(new BipedControl(false));
	// The biped bone's scale is measured on its object offset, against the node whose name is its
	// own plus the extension, here Spine_ref. The offset alone gives no scale: with no such node
	// the result is 1.
	spine->SetObjOffset(ScaleMatrix(Point3(4, 6, 8)));
	CExportVyx::setScriptAppData(*spine, VYX3D_APPDATA_EXPORT_BONE_SCALE, 1);
	CExportVyx::setScriptAppData(*spine, VYX3D_APPDATA_EXPORT_BONE_SCALE_NAME_EXT, std::string("_ref"));
	CExportVyx e = exporter();
	// No Spine_ref yet.
	EXPECT_TRUE(near(e.computeBoneScale(*spine, 0), CVector(1, 1, 1)));
	// (4, 6, 8) over (2, 3, 4) gives 2 on each axis. The same exporter failed to find this node a
	// moment ago, so a failed search must not be remembered.
	INode* ref = bone("Spine_ref", nullptr, Matrix3());
	ref->SetObjOffset(ScaleMatrix(Point3(2, 3, 4)));
	EXPECT_TRUE(near(e.computeBoneScale(*spine, 0), CVector(2, 2, 2)));
	EXPECT_EQ(e.findScaleReferenceNode(*spine), ref);
	EXPECT_TRUE(CExportVyx::ignoresParentScale(*spine));

	// The biped father's scale is taken out of the son's position.
	CVector scale, position;
	CQuat rotation;
	// Son is 4 away from Spine in the world and Spine is scaled by 2, so the local offset is 4 / 2
	// = 2.
	e.computeBoneTransform(*son, 0, scale, rotation, position);
	EXPECT_TRUE(near(position, CVector(2, 0, 0)));

	// A scale bit not inherited: the flag, and the world scale.
	INode* big = bone("Big", nullptr, ScaleMatrix(Point3(3, 3, 3)));
	// Made without a fixed world matrix, unlike the bones above, because its transform has to come
	// from the controller set below.
	INode* leaf = addNode("Leaf", nullptr, big);
	auto* prs = new Control(PRS_CONTROL_CLASS_ID);
	auto* s = new Control(LININTERP_SCALE_CLASS_ID);
	ILinScaleKey k;
	k.val = ScaleValue(Point3(2, 2, 2));
	s->SetKey(k);
	prs->SetScaleController(s);
	leaf->SetTMController(prs);
	EXPECT_FALSE(CExportVyx::ignoresParentScale(*leaf));
	// Read before the flag changes, while the father's scale is still inherited; the last check
	// needs this value to show that the flag made a difference. One axis bit is enough to turn the
	// answer of ignoresParentScale.
	const CVector inherited = e.computeBoneScale(*leaf, 0);
	prs->SetInheritanceFlags(INHERIT_SCL_X);
	EXPECT_TRUE(CExportVyx::ignoresParentScale(*leaf));
	EXPECT_FALSE(CExportVyx::ignoresParentScale(*big));
	CVector worldScale, p;
	CExportVyx::decompMatrix(worldScale, rotation, p, leaf->GetNodeTM(0));
	EXPECT_TRUE(near(e.computeBoneScale(*leaf, 0), worldScale));
	EXPECT_FALSE(near(inherited, worldScale));
}

TEST_F(SkeletonExportTest, ImportedSkinnedModelExportsAgreeingSkeletonSkinAndAnimation)
{
	INode* body = nullptr;
	// A fatal failure or a skip inside a helper only leaves the helper. The macro ends the test on
	// the first and the IsSkipped check on the second; otherwise body would be used while possibly
	// null.
	ASSERT_NO_FATAL_FAILURE(importSimpleSkin(body));
	if (IsSkipped())
		return;
	Interface* ip = GetCOREInterface();
	CExportVyx e = exporter(ip);
	ASSERT_TRUE(CExportVyx::hasSkinModifier(*body));
	INode* root = CExportVyx::getSkeletonRootBone(*body);
	ASSERT_NE(root, nullptr);

	// Bind poses are gathered first because the collection below turns them into the inverse bind
	// matrices.
	TBoneBindPoseMap poses;
	e.addSkeletonBindPos(*body, poses);
	EXPECT_FALSE(poses.empty());
	TInodePtrInt map;
	std::vector<CBoneBase> bones;
	CBoneNames names;
	sint32 counter = 0;
	e.collectSkeletonBones(bones, *root, &poses, map, names, 0, counter, -1);
	ASSERT_EQ(bones.size(), map.size());

	// The mesh, read undeformed, carries the skeleton's bone table.
	std::vector<CMaterial> materials;
	CMaxBaseBuild maxBaseBuild;
	e.buildMaterials(materials, maxBaseBuild, *body, 0);
	// With the skin off, the evaluated object has its vertices before deformation, which is what
	// weights and bind poses apply to. It must stay off until the mesh has been read, and go back
	// on before the scene is used as animated.
	CExportVyx::setSkinModifierEnabled(*body, false);
	Object* obj = body->EvalWorldState(0).obj;
	ASSERT_TRUE(obj && obj->CanConvertToType(triObjectClassID));
	// Conversion returns obj itself when it is already a TriObject, and otherwise a new object
	// that the caller owns. Only the second may be deleted, hence the pointer comparison.
	auto* tri = static_cast<TriObject*>(obj->ConvertToType(0, triObjectClassID));
	CMesh::CMeshBuild build;
	e.buildMeshInterface(*tri, build, materials, maxBaseBuild, *body, 0, &map, CMatrix(), CMatrix(), false);
	if (tri != obj)
		tri->DeleteThis();
	CExportVyx::setSkinModifierEnabled(*body, true);
	EXPECT_TRUE(Boxes.Calls.empty());
	EXPECT_NE(build.VertexFlags & CVertexBuffer::PaletteSkinFlag, 0u);
	// Weights refer to bones by index, so the mesh's table must have the skeleton's bones in the
	// same order, not just the same names.
	ASSERT_EQ(build.BonesNames.size(), bones.size());
	for (size_t i = 0; i < bones.size(); ++i)
		EXPECT_EQ(build.BonesNames[i], bones[i].BoneName) << i;
	EXPECT_EQ(build.SkinWeights.size(), build.Vertices.size());

	// Every bone's keys are its local transform at their times.
	CAnimation animation;
	e.addAnimation(animation, *root, "", true);
	int checked = 0;
	for (const auto& [node, index] : map)
	{
		// The root's tracks have no prefix, \"pos\", while another node's carry its name, as in
		// \"Hand.pos\". A node without a track is passed over, which is why the number of keys
		// checked is tested at the end.
		const std::string prefix = node == root ? "" : CExportVyx::getName(*node) + ".";
		const uint32 posId = animation.getIdTrackByName(prefix + "pos");
		const uint32 rotId = animation.getIdTrackByName(prefix + "rotquat");
		if (posId != CAnimation::NotFound)
			for (const auto& [time, key] :
			     dynamic_cast<CTrackKeyFramerLinearVector&>(*animation.getTrack(posId)).getKeys())
			{
				CVector scale, position;
				CQuat rotation;
				// Track times are seconds and the host counts 4800 ticks a second. Rounding
				// matters: tick 160 is stored as 0.03333, and a product a hair under 160 would be
				// cut to 159 by a plain cast, sampling another moment than the key's.
				e.computeBoneTransform(*node, TimeValue(std::lround(time * 4800.f)), scale, rotation, position);
				EXPECT_TRUE(near(key.Value, position, 1e-4f)) << bones[size_t(index)].BoneName << " at " << time;
				++checked;
			}
		if (rotId != CAnimation::NotFound)
			for (const auto& [time, key] :
			     dynamic_cast<CTrackKeyFramerLinearQuat&>(*animation.getTrack(rotId)).getKeys())
			{
				CVector scale, position;
				CQuat rotation;
				e.computeBoneTransform(*node, TimeValue(std::lround(time * 4800.f)), scale, rotation, position);
				// The key is normalised on a copy, leaving the track alone, and compared up to
				// sign since a track may hold either of the two equal quaternions.
				CQuat q = key.Value;
				q.normalize();
				EXPECT_TRUE(nearUpToSign(q, rotation)) << bones[size_t(index)].BoneName << " at " << time;
				++checked;
			}
	}
	EXPECT_GT(checked, 5);
	ip->ResetScene();
}
