// Morph targets: a morpher's targets become blend shapes of a plain mesh (only the vertices that
// move), or stand-alone mesh builds in channel order for the multi-resolution build.
#include <gtest/gtest.h>

#include <memory>

#include "export_fixture.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mesh_morpher.h"
#include "vyx/3d/register_3d.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;

namespace
{

class MorphExportTest : public CExportTest
{
protected:
	void SetUp() override
	{
		CExportTest::SetUp();
		registerSerial3d();
	}
	// A box node whose morpher has the given targets in the given channels.
	INode* morphed(std::initializer_list<std::pair<int, INode*>> targets)
	{
		IDerivedObject* stack = CreateDerivedObject(boxObject());
		auto* morpher = new MorphR3;
		for (const auto& [channel, target] : targets)
			EXPECT_TRUE(morpher->SetChannelTarget(channel, target));
		stack->AddModifier(morpher);
		return addNode("Base", stack);
	}
	CExportVyx exporter() { return CExportVyx(false, false, false, &Ip, "Vyx Export", nullptr); }
	std::unique_ptr<CMesh> shape(INode& node)
	{
		CExportVyx e = exporter();
		return std::unique_ptr<CMesh>(dynamic_cast<CMesh*>(e.buildShape(node, 0, nullptr, true)));
	}
};

} // namespace

TEST_F(MorphExportTest, TargetsBecomeBlendShapesOfTheVerticesThatMove)
{
	INode* same = addNode("Same", boxObject());
	INode* pulled = addNode("Pulled", boxObject(Point3(0, 0, -0.5f)));
	INode* base = morphed({{2, same}, {7, pulled}});
	std::unique_ptr<CMesh> mesh = shape(*base);
	ASSERT_NE(mesh, nullptr);
	EXPECT_TRUE(theListener().Text().empty());

	// The mesh base animates one factor per target, named after it.
	ASSERT_EQ(mesh->getAnimatedMorphs().size(), 2u);
	EXPECT_EQ(mesh->getAnimatedMorphs()[0].Name, "Same");
	EXPECT_EQ(mesh->getAnimatedMorphs()[1].Name, "Pulled");

	const std::vector<CBlendShape>& shapes = mesh->getMeshGeom().getMeshMorpher().BlendShapes;
	ASSERT_EQ(shapes.size(), 2u);
	// A target like the base keeps its name and nothing else.
	EXPECT_EQ(shapes[0].Name, "Same");
	EXPECT_TRUE(shapes[0].VertexIds.empty());
	EXPECT_TRUE(shapes[0].PosDeltas.empty());
	EXPECT_TRUE(shapes[0].NormalDeltas.empty());
	EXPECT_TRUE(shapes[0].UVDeltas.empty());
	EXPECT_TRUE(shapes[0].ColorDeltas.empty());

	// Corner 0 is a vertex of three flat faces, so of three built vertices: three equal entries.
	const CBlendShape& p = shapes[1];
	EXPECT_EQ(p.Name, "Pulled");
	ASSERT_EQ(p.VertexIds.size(), p.PosDeltas.size());
	size_t moved = 0;
	for (size_t i = 0; i < p.PosDeltas.size(); ++i)
		if (p.PosDeltas[i].norm() > 0.001f)
		{
			EXPECT_TRUE(near(p.PosDeltas[i], CVector(0, 0, -0.5f))) << i;
			++moved;
		}
	EXPECT_EQ(moved, 3u);
	// The faces around it turn: their normals move too, and the lists stay parallel.
	EXPECT_EQ(p.NormalDeltas.size(), p.VertexIds.size());
	EXPECT_TRUE(p.UVDeltas.empty());
	EXPECT_TRUE(p.ColorDeltas.empty());
	for (size_t i = 1; i < p.VertexIds.size(); ++i)
		EXPECT_LT(p.VertexIds[i - 1], p.VertexIds[i]);
	for (uint32 ref : p.VertexIds)
		EXPECT_LT(ref, mesh->getVertexBuffer().getNumVertices());
}

TEST_F(MorphExportTest, TargetsOfAnotherTopologyAreReportedWithTheirSlot)
{
	INode* bigger = addNode("Bigger", boxObject(Point3(0, 0, 0), 1));
	INode* fine = addNode("Fine", boxObject(Point3(1, 0, 0)));
	INode* base = morphed({{3, bigger}, {5, fine}});
	std::unique_ptr<CMesh> mesh = shape(*base);
	ASSERT_NE(mesh, nullptr);
	EXPECT_NE(theListener().Text().find("The morph target \"Bigger\" in slot 4 has not the same vertex count than "
	                                    "the original object \"Base\"."),
	          std::string::npos);
	const std::vector<CBlendShape>& shapes = mesh->getMeshGeom().getMeshMorpher().BlendShapes;
	ASSERT_EQ(shapes.size(), 1u);
	EXPECT_EQ(shapes[0].Name, "Fine");

	// A target with fewer faces.
	TriObject* fewer = boxObject();
	fewer->GetMesh().setNumFaces(11, TRUE);
	INode* cut = addNode("Cut", fewer);
	theListener().Clear();
	std::unique_ptr<CMesh> again = shape(*morphed({{0, cut}}));
	EXPECT_NE(theListener().Text().find("\"Cut\" in slot 1 has not the same polygon count"), std::string::npos);
	EXPECT_TRUE(again->getMeshGeom().getMeshMorpher().BlendShapes.empty());
}

TEST_F(MorphExportTest, StandAloneBuildsComeInChannelOrder)
{
	INode* late = addNode("Late", boxObject(Point3(0, 1, 0)));
	INode* early = addNode("Early", boxObject(Point3(1, 0, 0)));
	INode* base = morphed({{9, late}, {2, early}});
	CExportVyx e = exporter();
	std::vector<CMesh::CMeshBuild*> builds;
	e.buildBlendShapeMeshBuilds(builds, *base, 0, false);
	ASSERT_EQ(builds.size(), 2u);
	EXPECT_TRUE(near(builds[0]->Vertices[0], CVector(1, 0, 0)));
	EXPECT_TRUE(near(builds[1]->Vertices[0], CVector(0, 1, 0)));
	for (CMesh::CMeshBuild* b : builds)
		delete b;
	builds.clear();

	// Without a morpher: nothing, and no mesh-base morph entries.
	INode* plain = addNode("Plain", boxObject());
	e.buildBlendShapeMeshBuilds(builds, *plain, 0, false);
	EXPECT_TRUE(builds.empty());
	CMaxBaseBuild maxBaseBuild;
	CMeshBase::CMeshBaseBuild baseBuild;
	e.buildBaseMeshInterface(baseBuild, maxBaseBuild, *plain, 0, CMatrix());
	EXPECT_TRUE(baseBuild.MorphNames.empty());
	CMaxBaseBuild maxBaseBuild2;
	CMeshBase::CMeshBaseBuild baseBuild2;
	e.buildBaseMeshInterface(baseBuild2, maxBaseBuild2, *base, 0, CMatrix());
	EXPECT_EQ(baseBuild2.MorphNames, (std::vector<std::string>{"Early", "Late"}));
	EXPECT_EQ(baseBuild2.DefaultMorphFactors, (std::vector<float>{0.f, 0.f}));
}
