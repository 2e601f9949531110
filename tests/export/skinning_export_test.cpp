// Skinning from the Skin and Physique deformers: weights, results, skeleton roots, bind poses.
#include <gtest/gtest.h>

#include "export_fixture.h"
#include "text_log_capture.h"
#include "vyx/3d/mesh.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;

namespace
{

// A skinned triangle mesh under a chain Top > A > B > C hanging from the scene root.
class SkinningExportTest : public CExportTest
{
protected:
	// Positions are world ones, one unit apart along x for the chain. The mesh and Build both have
	// three vertices, a match buildSkinning requires. Map numbers the five nodes under Top and
	// leaves Other out, which makes Other a bone of a foreign hierarchy until a test adds it.
	void SetUp() override
	{
		CExportTest::SetUp();
		Top = bone("Top", nullptr, Point3(0, 0, 0));
		A = bone("A", Top, Point3(1, 0, 0));
		B = bone("B", A, Point3(2, 0, 0));
		C = bone("C", B, Point3(3, 0, 0));
		D = bone("D", Top, Point3(0, 1, 0));
		Other = bone("Other", nullptr, Point3(0, 0, 5));
		auto* tri = mesh();
		tri->mesh.setNumVerts(3);
		Derived = CreateDerivedObject(tri);
		Body = addNode("Body", Derived);
		Build.Vertices.resize(3);
		Map = {{Top, 0}, {A, 1}, {B, 2}, {C, 3}, {D, 4}};
	}
	void TearDown() override
	{
		// Whatever the exporter obtained from a deformer must have been given back, on the paths
		// that stop early with 1 or 2 as well. A test that never created the deformer has a null
		// pointer here.
		if (Skin)
		{
			EXPECT_EQ(Skin->Outstanding(), 0);
		}
		if (Phy)
		{
			EXPECT_EQ(Phy->Outstanding(), 0);
		}
		CExportTest::TearDown();
	}

	INode* bone(const char* name, INode* parent, const Point3& at)
	{
		INode* n = addNode(name, nullptr, parent);
		n->SetNodeTM(0, TransMatrix(at));
		return n;
	}
	// The skin's bones in the order given: skin-bone i is bones[i].
	ISkinModifier::CContext& skin(std::initializer_list<INode*> bones)
	{
		// Attaches to the current Derived and Body. The node's matrix at time 0 becomes its bind
		// matrix, so A binds at (1, 0, 0). Indices in the returned context count along this list
		// and not along Map: with skin({C}), index 0 is C, whose exported id is 3.
		Skin = new ISkinModifier;
		Derived->AddModifier(Skin);
		for (INode* b : bones)
			Skin->AddBone(b, b->GetNodeTM(0));
		return Skin->NodeContext(Body);
	}
	IPhysiqueModifier::CNodeData& physique(std::initializer_list<INode*> bones)
	{
		Phy = new IPhysiqueModifier;
		Derived->AddModifier(Phy, 1);
		for (INode* b : bones)
			Phy->AddBone(b, b->GetNodeTM(0));
		return Phy->NodeData(Body);
	}
	// Returns 0 when every vertex got its weights, 1 when a vertex ends up with no usable bone,
	// and 2 when the input cannot be used: no deformer, no interface or context, a differing
	// vertex count, or a bone outside Map. Build belongs to the fixture, so what one call writes
	// is still there for the next.
	uint32 buildSkinning()
	{
		CExportVyx e(false, false, false, &Ip, "Vyx Export", nullptr);
		return e.buildSkinning(Build, Map, *Body);
	}

	INode *Top = nullptr, *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr, *Other = nullptr, *Body = nullptr;
	IDerivedObject* Derived = nullptr;
	ISkinModifier* Skin = nullptr;
	IPhysiqueModifier* Phy = nullptr;
	CMesh::CMeshBuild Build;
	TInodePtrInt Map;
};

} // namespace

TEST_F(SkinningExportTest, HeaviestFourBonesNormalised)
{
	ISkinModifier::CContext& c = skin({Top, A, B, C, D});
	c.Points.resize(3);
	// The four kept weights add up to 0.9, so 0.3 becomes 0.3333 and each 0.2 becomes 0.2222. The
	// skin lists bones in Map's order here, which makes its indices equal to the exported ids.
	c.Points[0].Bones = {{0, 0.1f}, {1, 0.2f}, {2, 0.3f}, {3, 0.2f}, {4, 0.2f}};
	c.Points[1].Bones = {{3, 1.f}};
	c.Points[2].Bones = {{1, 0.25f}, {2, 0.25f}};
	ASSERT_EQ(buildSkinning(), 0u);
	ASSERT_EQ(Build.SkinWeights.size(), 3u);
	const CMesh::CSkinWeight& w = Build.SkinWeights[0];
	// 0.3 first, then the 0.2s latest gathered first; the 0.1 dropped.
	const uint32 ids[] = {2, 4, 3, 1};
	const float weights[] = {0.3333f, 0.2222f, 0.2222f, 0.2222f};
	for (int s = 0; s < 4; ++s)
	{
		EXPECT_EQ(w.MatrixId[s], ids[s]) << s;
		EXPECT_NEAR(w.Weights[s], weights[s], 1e-4f) << s;
	}
	EXPECT_EQ(Build.SkinWeights[1].MatrixId[0], 3u);
	EXPECT_EQ(Build.SkinWeights[1].Weights[0], 1.f);
	EXPECT_EQ(Build.SkinWeights[1].Weights[1], 0.f);
	EXPECT_EQ(Build.SkinWeights[2].Weights[0] + Build.SkinWeights[2].Weights[1], 1.f);
	// Top is listed although its only weight was dropped: the table follows Map, not the bones in
	// use.
	EXPECT_EQ(Build.BonesNames, (std::vector<std::string>{"Top", "A", "B", "C", "D"}));
}

// The format holds four weights a vertex: the rest are dropped and told once for the mesh, with how
// many vertices lost weights and the largest part of a vertex's weight dropped.
TEST_F(SkinningExportTest, DroppedWeightsAreToldOncePerMesh)
{
	const std::string told = "$'Body': 2 of its 3 vertices have weights on more than 4 bones, which the skin "
	                         "cannot hold: each keeps its 4 heaviest, scaled to add up to 1, and the rest are "
	                         "dropped (the largest dropped is 0.125 of its vertex's weight)";
	ISkinModifier::CContext& c = skin({Top, A, B, C, D, Other});
	// Without an id for Other the build would stop with 2 before reaching the weights.
	Map[Other] = 5;
	c.Points.resize(3);
	c.Points[0].Bones = {{0, 0.1f}, {1, 0.2f}, {2, 0.3f}, {3, 0.2f}, {4, 0.2f}};
	// These add up to 2.4 and lose 0.3 and 0.1. The figure told is the largest single weight as a
	// share of its vertex, 0.3 / 2.4 = 0.125, not the 0.4 lost together; it beats the first
	// vertex's 0.1 / 1. The third vertex has exactly four bones and is not counted.
	c.Points[1].Bones = {{0, 0.6f}, {1, 0.6f}, {2, 0.4f}, {3, 0.4f}, {4, 0.3f}, {5, 0.1f}};
	c.Points[2].Bones = {{0, 0.25f}, {1, 0.25f}, {2, 0.25f}, {3, 0.25f}};
	{
		CToldTexts texts;
		ASSERT_EQ(buildSkinning(), 0u);
		EXPECT_EQ(texts.Warnings, std::vector<std::string>{told});
	}
	// Four or fewer everywhere: nothing to tell.
	c.Points[0].Bones.resize(4);
	c.Points[1].Bones.resize(3);
	CToldTexts texts;
	ASSERT_EQ(buildSkinning(), 0u);
	EXPECT_TRUE(texts.Warnings.empty()) << texts.Warnings.front();
}

TEST_F(SkinningExportTest, DroppedPhysiqueWeightsAreTold)
{
	// Same rule through the other deformer: only the blended vertex exceeds four links, its sum is
	// 1, and the dropped 0.1 is told as it is. With one vertex concerned the text reads \"has\".
	IPhysiqueModifier::CNodeData& p = physique({Top, A, B, C, D});
	p.Vertices.resize(3);
	p.Vertices[0].Links = {{1, 1.f}};
	p.Vertices[1].Blended = true;
	p.Vertices[1].Links = {{0, 0.1f}, {1, 0.2f}, {2, 0.3f}, {3, 0.2f}, {4, 0.2f}};
	p.Vertices[2].Links = {{2, 1.f}};
	CToldTexts texts;
	ASSERT_EQ(buildSkinning(), 0u);
	EXPECT_EQ(texts.Warnings, std::vector<std::string>{"$'Body': 1 of its 3 vertices has weights on more than 4 "
	                                                   "bones, which the skin cannot hold: each keeps its 4 "
	                                                   "heaviest, scaled to add up to 1, and the rest are dropped "
	                                                   "(the largest dropped is 0.1 of its vertex's weight)"});
}

TEST_F(SkinningExportTest, ResultsForCountsForeignBonesAndUnassignedVertices)
{
	ISkinModifier::CContext& c = skin({A, Other});
	// The counts differ, so no weight is written, yet the bone names are already in place when the
	// call gives up.
	c.Points.resize(2); // three vertices in the build
	EXPECT_EQ(buildSkinning(), 2u);
	EXPECT_TRUE(Build.SkinWeights.empty());
	EXPECT_EQ(Build.BonesNames.size(), 5u);

	c.Points.resize(3);
	c.Points[0].Bones = {{0, 1.f}};
	c.Points[1].Bones = {{1, 1.f}}; // a bone of another hierarchy
	EXPECT_EQ(buildSkinning(), 2u);

	c.Points[1].Bones = {};
	// Emptied so that the three entries checked next can only come from the coming call, which
	// stops at the second vertex after writing the first.
	Build.SkinWeights.clear();
	EXPECT_EQ(buildSkinning(), 1u);
	ASSERT_EQ(Build.SkinWeights.size(), 3u);
	EXPECT_EQ(Build.SkinWeights[0].MatrixId[0], 1u); // earlier vertices kept
	EXPECT_EQ(Build.SkinWeights[0].Weights[0], 1.f);

	// Weights that sum to nothing: not assigned either.
	c.Points[1].Bones = {{0, 0.f}};
	EXPECT_EQ(buildSkinning(), 1u);
}

TEST_F(SkinningExportTest, MissingInterfacesContextsAndDeformersGiveTwo)
{
	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(buildSkinning(), 2u); // neither deformer
	EXPECT_FALSE(CExportVyx::hasSkinModifier(*Body));
	// The deformer is attached from here on, so the 2s that follow come from its missing context
	// and then its missing interface, not from its absence.
	ISkinModifier::CContext& c = skin({A});
	c.Points.resize(3);
	Skin->NullContext = true;
	EXPECT_EQ(buildSkinning(), 2u);
	EXPECT_FALSE(CExportVyx::hasSkinModifier(*Body));
	Skin->NullContext = false;
	Skin->NullInterface = true;
	EXPECT_EQ(buildSkinning(), 2u);
	EXPECT_EQ(CExportVyx::getSkeletonRootBone(*Body), nullptr);
	EXPECT_GE(asserts.count(), 3u);
	VXTEST::resetAssertCount();
}

TEST_F(SkinningExportTest, SkinBeatsPhysique)
{
	// Every vertex hangs on Other, which Map does not know: if Physique were still read once a
	// skin is added, the build would return 2 instead of 0, and the root would stay Other.
	IPhysiqueModifier::CNodeData& p = physique({Other});
	p.Vertices.resize(3);
	for (auto& v : p.Vertices)
		v.Links = {{0, 1.f}};
	EXPECT_TRUE(CExportVyx::hasSkinModifier(*Body));
	EXPECT_EQ(CExportVyx::getSkeletonRootBone(*Body), Other);

	ISkinModifier::CContext& c = skin({C});
	c.Points.resize(3);
	// The first point is left without a bone so that the root search has to pass over it. From C
	// it then climbs B and A to Top, the last node below the scene root.
	c.Points[1].Bones = c.Points[2].Bones = {{0, 1.f}};
	EXPECT_TRUE(CExportVyx::hasSkinModifier(*Body));
	// The first point with a bone, three levels below Top.
	EXPECT_EQ(CExportVyx::getSkeletonRootBone(*Body), Top);
	// The search tolerates a point without bones but the build does not: it would return 1.
	c.Points[0].Bones = {{0, 1.f}};
	EXPECT_EQ(buildSkinning(), 0u);
	EXPECT_EQ(Build.SkinWeights[2].MatrixId[0], 3u);

	// The switch acts on the deformer in use, so Physique must be left as it was.
	CExportVyx::setSkinModifierEnabled(*Body, false);
	EXPECT_FALSE(Skin->IsEnabled());
	EXPECT_TRUE(Phy->IsEnabled());
	CExportVyx::setSkinModifierEnabled(*Body, true);
	EXPECT_TRUE(Skin->IsEnabled());
}

TEST_F(SkinningExportTest, PhysiqueRigidBlendedAndNullVertices)
{
	IPhysiqueModifier::CNodeData& p = physique({B, C, D});
	p.Vertices.resize(3);
	// Link indices count along {B, C, D}: 1 is C, exported as 3, and 2 is D, exported as 4.
	p.Vertices[0].Links = {{1, 1.f}};
	p.Vertices[1].Blended = true;
	p.Vertices[1].Links = {{0, 0.25f}, {2, 0.25f}};
	p.Vertices[2].Blended = true;
	p.Vertices[2].Links = {{2, 0.5f}, {1, 0.5f}};
	EXPECT_TRUE(CExportVyx::hasSkinModifier(*Body));
	ASSERT_EQ(buildSkinning(), 0u);
	EXPECT_EQ(Build.SkinWeights[0].MatrixId[0], 3u);
	EXPECT_EQ(Build.SkinWeights[0].Weights[0], 1.f);
	EXPECT_EQ(Build.SkinWeights[1].Weights[0], 0.5f);
	EXPECT_EQ(Build.SkinWeights[2].MatrixId[0], 3u); // equal weights: the later one first
	EXPECT_EQ(Build.SkinWeights[2].MatrixId[1], 4u);

	// A vertex without interface: the root search goes on, the skinning stops with 1.
	Phy->NullVertices = {0};
	{
		VXTEST::CTextLogCapture log;
		EXPECT_EQ(CExportVyx::getSkeletonRootBone(*Body), Top);
		EXPECT_TRUE(log.contains("Physique vertex interface NULL"));
	}
	// The first vertex is the missing one, so the build stops at once, whereas the search above
	// went on to the second vertex and climbed from B to Top.
	EXPECT_EQ(buildSkinning(), 1u);
	Phy->NullVertices.clear();

	// A blended vertex whose nodes read null is skipped node by node, and then has no bone.
	Phy->NullNodes = {1};
	VXTEST::CTextLogCapture log;
	EXPECT_EQ(buildSkinning(), 1u);
	EXPECT_TRUE(log.contains("node == NULL; bone = 0 / 2"));
	EXPECT_TRUE(log.contains("node == NULL; bone = 1 / 2"));
	EXPECT_EQ(Build.SkinWeights[0].MatrixId[0], 3u);
}

TEST_F(SkinningExportTest, FirstBindPoseWins)
{
	ISkinModifier::CContext& c = skin({A, B});
	c.Points.resize(3);
	c.Points[0].Bones = {{0, 1.f}};
	c.Points[1].Bones = {{1, 0.5f}, {0, 0.5f}};
	TBoneBindPoseMap poses;
	CMatrix kept;
	kept.setPos(CVector(7, 7, 7));
	// B already has a pose before the skin is read; its bind position (2, 0, 0) must not replace
	// it, while A, which has none, is added.
	poses[B] = kept;
	CExportVyx e(false, false, false, &Ip, "Vyx Export", nullptr);
	e.addSkeletonBindPos(*Body, poses);
	ASSERT_EQ(poses.size(), 2u);
	EXPECT_EQ(poses[A].getPos(), CVector(1, 0, 0));
	EXPECT_EQ(poses[B].getPos(), CVector(7, 7, 7));

	// Physique: the same rule; a node whose matrix is not returned is stored all the same.
	auto* tri = mesh();
	tri->mesh.setNumVerts(3);
	// A new node, because physique() attaches to the current Derived and Body, and on the old one
	// the skin would be used in its place. The poses map is kept, so the two nodes' bones add up
	// to four.
	Derived = CreateDerivedObject(tri);
	Body = addNode("Body2", Derived);
	IPhysiqueModifier::CNodeData& p = physique({C, D});
	p.Vertices.resize(3);
	p.Vertices[0].Links = {{0, 1.f}};
	p.Vertices[1].Blended = true;
	p.Vertices[1].Links = {{1, 0.5f}, {0, 0.5f}};
	// D's matrix request answers with code 3. The index in the message is the link's place within
	// its vertex, 0 of 2, although D is second in the bone list. D is met once, which gives the
	// single assert; C comes up again in the same vertex and keeps its first pose.
	Phy->InitCodes = {{D, 3}};
	VXTEST::CAssertCounter asserts;
	VXTEST::CTextLogCapture log;
	e.addSkeletonBindPos(*Body, poses);
	EXPECT_EQ(poses.size(), 4u);
	EXPECT_EQ(poses[C].getPos(), CVector(3, 0, 0));
	EXPECT_TRUE(log.contains("res != MATRIX_RETURNED; res = 3; boneIndex = 0 / 2"));
	EXPECT_TRUE(log.contains("bone = D"));
	EXPECT_TRUE(log.contains("boneName = D"));
	EXPECT_EQ(asserts.count(), 1u);
	VXTEST::resetAssertCount();
}
