// Physique weights mirrored across x = 0 onto the vertices facing the selection, with their
// bones swapped side for side.
#include <gtest/gtest.h>

#include "export_fixture.h"
#include "test_support.h"
#include "text_log_capture.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;

namespace
{

// A skeleton Root > Arm R Hand, Arm L Hand, Spine, Leg L, Bone0..9, and a mesh of points along x
// deformed by Physique.
class PhysiqueMirrorTest : public CExportTest
{
protected:
	void SetUp() override
	{
		CExportTest::SetUp();
		Root = bone("Root", nullptr);
		for (const char* name : {"Arm R Hand", "Arm L Hand", "Spine", "Leg L"})
			Bones[name] = bone(name, Root);
		for (int i = 0; i < 10; ++i)
			Extra.push_back(bone(("Bone" + std::to_string(i)).c_str(), Root));
		TriObject* tri = mesh();
		// 0 selected right hand, 1 its mirror; 2 on the plane; 3 and 4 selected, 5 and 6 their
		// free mirrors; 7 with ten links, 8 its mirror; 9 a spine vertex, 10 its mirror.
		const float xs[] = {1, -1, 0, 3, 3.05f, -3.02f, -3.08f, 5, -5, 7, -7};
		tri->mesh.setNumVerts(11);
		for (int i = 0; i < 11; ++i)
			tri->mesh.verts[size_t(i)] = Point3(xs[i], 0, 0);
		Derived = CreateDerivedObject(tri);
		Body = addNode("Body", Derived);
		Phy = new IPhysiqueModifier;
		Derived->AddModifier(Phy);
		for (INode* b : {Bones["Arm R Hand"], Bones["Arm L Hand"], Bones["Spine"], Bones["Leg L"]})
			Phy->AddBone(b, b->GetNodeTM(0));
		for (INode* b : Extra)
			Phy->AddBone(b, b->GetNodeTM(0));
		IPhysiqueModifier::CNodeData& d = Phy->NodeData(Body);
		d.Vertices.resize(11);
		d.Vertices[0].Links = {{0, 1.f}}; // rigid
		for (int v : {3, 4})
		{
			d.Vertices[size_t(v)].Blended = true;
			d.Vertices[size_t(v)].Links = {{0, 0.5f}, {3, 0.5f}};
		}
		d.Vertices[7].Blended = true;
		for (int b = 0; b < 10; ++b)
			d.Vertices[7].Links.emplace_back(4 + b, 0.1f);
		d.Vertices[9].Blended = true;
		d.Vertices[9].Links = {{2, 1.f}};
		for (int v : {1, 5, 6, 8, 10})
			d.Vertices[size_t(v)].Links = {{2, 1.f}}; // the spine, before mirroring
	}
	void TearDown() override
	{
		EXPECT_EQ(Phy->Outstanding(), 0);
		CExportTest::TearDown();
	}
	INode* bone(const char* name, INode* parent)
	{
		return addNode(name, new GenericObject(Class_ID(0x9125, 0), HELPER_CLASS_ID), parent);
	}
	bool mirror(std::vector<uint32> vertices, float threshold)
	{
		CExportVyx e(false, false, false, &Ip, "Vyx Export", nullptr);
		return e.mirrorPhysiqueSelection(*Body, 0, vertices, threshold);
	}
	// A vertex's links as (bone name, weight).
	std::vector<std::pair<std::string, float>> links(int v)
	{
		std::vector<std::pair<std::string, float>> out;
		for (auto [b, w] : Phy->NodeData(Body).Vertices[size_t(v)].Links)
			out.emplace_back(Phy->Bone(b)->GetName(), w);
		return out;
	}

	INode* Root = nullptr;
	INode* Body = nullptr;
	std::map<std::string, INode*> Bones;
	std::vector<INode*> Extra;
	IDerivedObject* Derived = nullptr;
	IPhysiqueModifier* Phy = nullptr;
};

using Links = std::vector<std::pair<std::string, float>>;

} // namespace

TEST_F(PhysiqueMirrorTest, MirrorsWeightsOntoTheFacingVerticesWithSidesSwapped)
{
	// 4 comes first and takes 5, the nearest to both mirrors; 3 takes its next one, 6.
	ASSERT_TRUE(mirror({0, 2, 4, 3, 7}, 0.1f));
	EXPECT_EQ(links(1), (Links{{"Arm L Hand", 1.f}}));
	EXPECT_TRUE(Phy->NodeData(Body).Vertices[1].Blended); // written blended though read rigid
	EXPECT_TRUE(Phy->NodeData(Body).Vertices[1].Locked);
	EXPECT_EQ(links(5), (Links{{"Arm L Hand", 0.5f}, {"Leg L", 0.5f}}));
	EXPECT_EQ(links(6), (Links{{"Arm L Hand", 0.5f}, {"Leg L", 0.5f}}));
	// Ten links keep their first eight.
	const Links eight = links(8);
	ASSERT_EQ(eight.size(), 8u);
	EXPECT_EQ(eight.back().first, "Bone7");
	// The vertex on the plane mirrors onto itself, which is selected: nothing.
	EXPECT_EQ(links(2), Links{});
	// Untouched elsewhere.
	EXPECT_EQ(links(10), (Links{{"Spine", 1.f}}));
}

TEST_F(PhysiqueMirrorTest, ThresholdZeroTakesOnlyTheExactVertex)
{
	ASSERT_TRUE(mirror({4}, 0.f)); // -3.05 exists nowhere
	EXPECT_EQ(links(5), (Links{{"Spine", 1.f}}));
	ASSERT_TRUE(mirror({9}, 0.f));
	EXPECT_EQ(links(10), (Links{{"Spine", 1.f}}));
	EXPECT_TRUE(Phy->NodeData(Body).Vertices[10].Blended);
}

TEST_F(PhysiqueMirrorTest, MirrorBoneNames)
{
	struct
	{
		const char* Name;
		int Side;
		const char* Mirror;
		const char* Found;
	} cases[] = {
	    {"Arm R Hand", 1, "Arm L Hand", "Arm L Hand"},
	    {"Arm L Hand", -1, "Arm R Hand", "Arm R Hand"},
	    {"Spine", 0, "Spine", "Spine"},
	    {"Leg L", 0, "Leg L", "Leg L"}, // a side needs a space on both sides
	};
	std::vector<INode*> skeleton;
	for (auto& [name, node] : Bones)
		skeleton.push_back(node);
	for (const auto& c : cases)
	{
		std::string mirrored;
		EXPECT_EQ(CExportVyx::getMirrorBoneName(*Bones[c.Name], mirrored), c.Side) << c.Name;
		EXPECT_EQ(mirrored, c.Mirror);
		EXPECT_EQ(CExportVyx::findMirrorBone(skeleton, Bones[c.Name])->GetName(), std::string(c.Found));
	}
	// Without its mirror in the list, the bone itself.
	EXPECT_EQ(CExportVyx::findMirrorBone({Root}, Bones["Arm R Hand"]), Bones["Arm R Hand"]);
}

TEST_F(PhysiqueMirrorTest, EmptySelectionBadIndexAndMissingPhysique)
{
	EXPECT_TRUE(mirror({}, 1.f));
	// Each refusal says why on the log.
	{
		VXTEST::CAssertCounter asserts;
		VXTEST::CTextLogCapture log;
		EXPECT_FALSE(mirror({0, 11}, 0.1f)); // past the vertices: nothing written
		EXPECT_TRUE(log.contains("Body is not mirrored: it has no vertex 12, only 11")) << log.lines();
		// A script's index is input, not a broken invariant: no assertion, which batch mode
		// would answer by ending the host.
		EXPECT_EQ(asserts.count(), 0u);
	}
	EXPECT_EQ(links(1), (Links{{"Spine", 1.f}}));
	struct CCase
	{
		bool IPhysiqueModifier::*Fault;
		const char* Told;
	} cases[] = {
	    {&IPhysiqueModifier::NullImport, "Body is not mirrored: its Physique modifier takes no weights for it"},
	    {&IPhysiqueModifier::NullContext, "Body is not mirrored: it has no skeleton"},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Told);
		VXTEST::CTextLogCapture log;
		Phy->*c.Fault = true;
		EXPECT_FALSE(mirror({0}, 0.1f));
		Phy->*c.Fault = false;
		EXPECT_TRUE(log.contains(c.Told));
	}
	EXPECT_EQ(links(1), (Links{{"Spine", 1.f}}));
}
