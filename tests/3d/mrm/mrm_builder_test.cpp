/*
 * Exercises the mesh reduction code from its small parts up to the bytes of whole shape files.
 * Helpers generate input meshes in code (loose triangles, tori, boxes, a plane), and the tests
 * pass them to CMRMBuilder or to the shape classes built on it, then inspect the resulting LODs,
 * which run from the coarsest at index 0 to the full mesh at the end. Some tests go below
 * compileMRM, to the sewing data, the face lists, the edge queue or the two steps that make the
 * levels. Each test builds its own meshes, parameters and outputs, so the tests can run in any
 * order. The hash checks at the end of the chain react to a change in any byte written, while the
 * geometric checks say which property was lost.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "mrm_builder_fixture.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/mrm_builder.h"
#include "vyx/3d/shape.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Fills the slots in the order given, without sorting or normalising, so a test can hand over
// weights that are out of order or do not sum to 1. The number of entries must not exceed the
// slots of CSkinWeight, since nothing here checks it.
CMesh::CSkinWeight skin(std::initializer_list<std::pair<uint32, float>> entries)
{
	CMesh::CSkinWeight sw;
	uint i = 0;
	for (const auto& e : entries)
	{
		sw.MatrixId[i] = e.first;
		sw.Weights[i] = e.second;
		++i;
	}
	return sw;
}

// Adds up the index triples over the render passes, so a face that names one vertex twice still
// counts as a face.
uint32 faceCount(const CMeshMRMGeom::CLod& lod)
{
	uint32 n = 0;
	for (const CMeshMRMGeom::CRdrPass& p : lod.RdrPasses)
		n += p.PBlock.getNumIndexes() / 3;
	return n;
}

// Places n vertices counter-clockwise on the unit circle. The first vertex is not repeated at the
// end, so the edge from n - 1 back to 0 is implied.
CMesh::CInterface loop(uint32 n)
{
	CMesh::CInterface itf;
	for (uint32 i = 0; i < n; ++i)
	{
		const float a = 6.2831853f * float(i) / float(n);
		itf.Vertices.push_back({CVector(std::cos(a), std::sin(a), 0), CVector(0, 0, 1)});
	}
	return itf;
}

// One triangle, one material per face given, with a per-vertex colour.
CMesh::CMeshBuild triangles(const std::vector<sint32>& materials)
{
	CMesh::CMeshBuild mb;
	mb.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;
	for (size_t f = 0; f < materials.size(); ++f)
	{
		CMesh::CFace face;
		face.MaterialId = materials[f];
		for (sint k = 0; k < 3; ++k)
		{
			// The index is taken before the vertex is pushed, so it names the vertex added two
			// lines below.
			face.Corner[k].Vertex = sint32(mb.Vertices.size());
			face.Corner[k].Normal = CVector(0, 0, 1);
			// Face f gets x = 3f, 3f + 1, 3f + 2 and y = 0, 1, 4. The three points are never in
			// line, so each face has an area, and no two faces share a vertex.
			mb.Vertices.push_back(CVector(float(f * 3 + k), float(k * k), 0));
		}
		mb.Faces.push_back(face);
	}
	return mb;
}

} // namespace

TEST(MRMSewingMesh, ListsTheBorderEdgesPerLod)
{
	CMRMSewingMesh sewing;
	// Three LODs with divisor 4 take the twelve border vertices down to 12 / 4 = 3: the step below
	// LOD 2 collapses 4 edges and leaves 8, the step below LOD 1 collapses 5 and leaves 3, and LOD
	// 0 has nothing coarser to go to.
	sewing.build(loop(12), 3, 4);
	EXPECT_EQ(sewing.getNumCollapseEdge(2), 4u);
	EXPECT_EQ(sewing.getNumCollapseEdge(1), 5u);
	EXPECT_EQ(sewing.getNumCollapseEdge(0), 0u);

	const CSewingEdge first = sewing.getLods()[2].EdgesToCollapse[0];
	uint removed = 99;
	// The key is built with its ends swapped on purpose: the lookup must find the edge whichever
	// way round it is named, return its index in the list (0 here) and report V0 as the vertex
	// that goes.
	EXPECT_EQ(sewing.mustCollapseEdge(2, CMRMEdgeKey(sint32(first.V1), sint32(first.V0)), removed), 0);
	EXPECT_EQ(removed, first.V0);
	removed = 99;
	// Vertices 0 and 6 face each other across the loop, so no edge joins them. The sentinel 99
	// must survive, which shows that a miss leaves the output argument untouched.
	EXPECT_EQ(sewing.mustCollapseEdge(2, CMRMEdgeKey(0, 6), removed), -1);
	EXPECT_EQ(removed, 99u);

	// A square with mid-side vertices loses those first.
	CMesh::CInterface square;
	const float pts[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
	for (const auto& p : pts)
		square.Vertices.push_back({CVector(p[0], p[1], 0), CVector(0, 0, 1)});
	// The same object is built again, so the results of the twelve-vertex loop must be replaced,
	// not added to. Eight vertices with divisor 2 leave four, hence four collapses.
	sewing.build(square, 2, 2);
	ASSERT_EQ(sewing.getNumCollapseEdge(1), 4u);
	// The mid-side points sit at the odd indices of pts, and removing one does not change the
	// outline, unlike removing a corner.
	for (const CSewingEdge& e : sewing.getLods()[1].EdgesToCollapse)
		EXPECT_EQ(e.V0 % 2, 1u);

	sewing.build(loop(12), 1, 4);
	EXPECT_EQ(sewing.getNumCollapseEdge(0), 0u);
}

TEST(MRMBuilder, SkinWeights)
{
	// The heavier matrix moves to the front, and the weights are divided by their sum: 0.6 / 0.8 =
	// 0.75 and 0.2 / 0.8 = 0.25.
	const CMesh::CSkinWeight n = CMRMBuilder::sortAndNormalizeSkinWeight(skin({{5, 0.2f}, {7, 0.6f}}));
	EXPECT_EQ(n.MatrixId[0], 7u);
	EXPECT_FLOAT_EQ(n.Weights[0], 0.75f);
	EXPECT_EQ(n.MatrixId[1], 5u);
	EXPECT_FLOAT_EQ(n.Weights[1], 0.25f);
	EXPECT_EQ(n.Weights[2], 0.f);

	struct Case
	{
		sint32 reduction;
		CMesh::CSkinWeight a, b;
		float t;
		std::vector<std::pair<uint32, float>> expected;
	};
	// Each row blends a into b by t and then limits how many matrices remain. In the row with
	// SkinReductionMax the blend is 0.5, 0.25, 0.25 for matrices 1, 2, 4; the larger input count
	// is two, so matrix 4 drops out and 0.5 and 0.25 are rescaled by 0.75 to 2/3 and 1/3. With
	// SkinReductionMin the smaller count rules, so an empty input gives an empty result, and an
	// even tie keeps matrix 1.
	const Case cases[] = {
	    {CMRMParameters::SkinReductionMin, skin({{3, 1}}), skin({{3, 1}}), 0.5f, {{3, 1.f}}},
	    {CMRMParameters::SkinReductionMin, skin({{1, 1}}), skin({{2, 1}}), 0.5f, {{1, 1.f}}},
	    {CMRMParameters::SkinReductionBest, skin({{1, 1}}), skin({{2, 1}}), 0.5f, {{1, 0.5f}, {2, 0.5f}}},
	    {CMRMParameters::SkinReductionMax,
	     skin({{1, 1}}),
	     skin({{2, 0.5f}, {4, 0.5f}}),
	     0.5f,
	     {{1, 2.f / 3.f}, {2, 1.f / 3.f}}},
	    {CMRMParameters::SkinReductionMin, skin({}), skin({{2, 1}}), 0.5f, {}},
	    {CMRMParameters::SkinReductionMin, skin({{1, 1}}), skin({{2, 1}}), 1.f, {{2, 1.f}}},
	};
	for (const Case& c : cases)
	{
		CMRMBuilder builder;
		// The mode is set straight on the member because collapseSkinWeight is called here without
		// going through compileMRM.
		builder._SkinReduction = c.reduction;
		const CMesh::CSkinWeight r = builder.collapseSkinWeight(c.a, c.b, c.t);
		for (uint i = 0; i < 4; ++i)
		{
			// Slots past the expected list need a zero weight; their matrix id is not looked at.
			if (i < c.expected.size())
			{
				EXPECT_EQ(r.MatrixId[i], c.expected[i].first);
				EXPECT_FLOAT_EQ(r.Weights[i], c.expected[i].second);
			}
			else
				EXPECT_EQ(r.Weights[i], 0.f);
		}
	}
}

TEST(MRMBuilder, ClosedMeshChain)
{
	// 25 x 20 quads of two triangles each make the 1000 faces.
	const CMesh::CMeshBuild torus = VXTEST::makeTorus(25, 20);
	ASSERT_EQ(torus.Faces.size(), 1000u);
	std::vector<CMesh::CMeshBuild*> noShapes;
	CMRMParameters params;
	CMeshMRMGeomBuild out;
	CMRMBuilder().compileMRM(torus, noShapes, params, out, 1);
	ASSERT_EQ(out.Lods.size(), 11u);
	for (uint32 i = 0; i < 10; ++i)
	{
		// The face counts rise in even steps from 50 (1000 / 20) to 1000, so LOD 3 aims at 50 +
		// 285 = 335. A level may fall up to two faces short, since collapsing an edge of a closed
		// mesh usually takes two faces at once.
		const uint32 target = 50 + 95 * i;
		EXPECT_LE(faceCount(out.Lods[i]), target) << i;
		EXPECT_GE(faceCount(out.Lods[i]), target - 2) << i;
	}
	EXPECT_EQ(faceCount(out.Lods[10]), 1000u);
	// All LODs share one vertex buffer, and the finest LOD uses the whole of it.
	EXPECT_EQ(out.VBuffer.getNumVertices(), out.Lods.back().NumWedges);

	// Geomorph slots lead the table; a LOD never uses fewer wedges than a coarser one.
	size_t slots = 0;
	for (const CMeshMRMGeom::CLod& lod : out.Lods)
		slots = std::max(slots, lod.Geomorphs.size());
	EXPECT_GT(slots, 0u);
	EXPECT_TRUE(out.Lods[0].Geomorphs.empty());
	for (size_t i = 0; i < out.Lods.size(); ++i)
	{
		if (i > 0)
		{
			EXPECT_GE(out.Lods[i].NumWedges, out.Lods[i - 1].NumWedges);
		}
		for (const CMRMGeomorph& g : out.Lods[i].Geomorphs)
		{
			// The first slots entries are kept for the results of geomorphs, so a geomorph must
			// start from a wedge behind them. Its end must be a wedge that the next coarser LOD
			// already has.
			EXPECT_GE(g.Start, slots);
			EXPECT_LT(g.Start, out.Lods[i].NumWedges);
			// Lods[i - 1] is read only for a LOD that has geomorphs, and LOD 0 is expected above
			// to have none.
			EXPECT_LT(g.End, out.Lods[i - 1].NumWedges);
		}
	}

	// One LOD: no reduction, no geomorph.
	params.StepCount = 1;
	// The output object still holds eleven LODs from the first run; a size of 1 afterwards shows
	// that compileMRM replaces them.
	CMRMBuilder().compileMRM(torus, noShapes, params, out, 1);
	ASSERT_EQ(out.Lods.size(), 1u);
	EXPECT_EQ(faceCount(out.Lods[0]), 1000u);
	EXPECT_TRUE(out.Lods[0].Geomorphs.empty());

	// Four faces are never reduced.
	const CMesh::CMeshBuild four = triangles({0, 0, 0, 0});
	params.StepCount = 3;
	CMRMBuilder().compileMRM(four, noShapes, params, out, 1);
	for (const CMeshMRMGeom::CLod& lod : out.Lods)
		EXPECT_EQ(faceCount(lod), 4u);
}

TEST(MRMBuilder, SharedInterfaceReducesTheSameWay)
{
	// Two tori with one shared loop: the ring j = 0. Their other rings differ.
	auto build = [](float bulge)
	{
		// makeTorus numbers its vertices ring by ring, so the first 16 are the ring j = 0. They
		// become the interface in the same order, which makes the link index equal to the vertex
		// index.
		CMesh::CMeshBuild mb = VXTEST::makeTorus(16, 10);
		CMesh::CInterface itf;
		mb.InterfaceLinks.resize(mb.Vertices.size());
		for (size_t v = 0; v < mb.Vertices.size(); ++v)
		{
			if (v < 16)
			{
				mb.InterfaceLinks[v].InterfaceId = 0;
				mb.InterfaceLinks[v].InterfaceVertexId = uint32(v);
				itf.Vertices.push_back({mb.Vertices[v], CVector(0, 0, 1)});
			}
			else
			{
				// An interface id of -1 marks a vertex that lies on no shared border.
				mb.InterfaceLinks[v].InterfaceId = -1;
				// Scaling z makes the two tori reduce differently away from the border, while a
				// vertex with z = 0 stays exactly where it was.
				mb.Vertices[v].z *= bulge;
			}
		}
		mb.Interfaces.push_back(itf);
		return mb;
	};
	std::vector<CMesh::CMeshBuild*> noShapes;
	CMRMParameters params;
	params.StepCount = 4;
	params.Divisor = 4;
	std::vector<std::vector<CVector>> border[2];
	for (int m = 0; m < 2; ++m)
	{
		const CMesh::CMeshBuild mb = build(m == 0 ? 1.f : 1.7f);
		CMeshMRMGeomBuild out;
		CMRMBuilder().compileMRM(mb, noShapes, params, out, 1);
		CVertexBufferRead vba;
		out.VBuffer.lock(vba);
		for (const CMeshMRMGeom::CLod& lod : out.Lods)
		{
			// The border positions used by the LOD, from its triangles.
			std::vector<CVector> pts;
			for (const CMeshMRMGeom::CRdrPass& p : lod.RdrPasses)
			{
				std::vector<uint32> idx;
				p.PBlock.toSerialVector(idx);
				for (uint32 i : idx)
				{
					CVector v;
					std::memcpy(&v, vba.getVertexCoordPointer(i), sizeof(v));
					// The test against exact zero picks out vertices in the plane of the shared
					// loop. Several wedges can lie at one position, so each position is kept once.
					if (v.z == 0.f && !(std::find(pts.begin(), pts.end(), v) != pts.end()))
						pts.push_back(v);
				}
			}
			// The triangles of the two tori list the border in different orders, so the points are
			// sorted by x and then y before they are compared.
			std::sort(pts.begin(), pts.end(),
			          [](const CVector& a, const CVector& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
			border[m].push_back(pts);
		}
	}
	ASSERT_EQ(border[0].size(), 4u);
	EXPECT_EQ(border[0], border[1]);
	// Without this check the comparison above would also hold if the border were not reduced at
	// all.
	EXPECT_LT(border[0][0].size(), border[0][3].size());
}

TEST(MRMBuilder, Output)
{
	std::vector<CMesh::CMeshBuild*> noShapes;
	CMRMParameters params;
	params.StepCount = 1;

	// Stage 1 with three coordinates takes the extended format; materials 0 and 2 make two passes.
	CMesh::CMeshBuild mb = triangles({2, 0, 2});
	mb.VertexFlags |= CVertexBuffer::TexCoord1Flag;
	mb.NumCoords[1] = 3;
	CMeshMRMGeomBuild out;
	CMRMBuilder().compileMRM(mb, noShapes, params, out, 3);
	EXPECT_EQ(out.VBuffer.getValueType(CVertexBuffer::Position), CVertexBuffer::Float3);
	EXPECT_EQ(out.VBuffer.getValueType(CVertexBuffer::Normal), CVertexBuffer::Float3);
	EXPECT_EQ(out.VBuffer.getValueType(CVertexBuffer::TexCoord0), CVertexBuffer::Float2);
	EXPECT_EQ(out.VBuffer.getValueType(CVertexBuffer::TexCoord1), CVertexBuffer::Float3);
	// Passes come in order of material id, not in the order of the faces: the one face of material
	// 0 gives 3 indexes, the two of material 2 give 6. Material 1 has no faces and gets no pass.
	ASSERT_EQ(out.Lods[0].RdrPasses.size(), 2u);
	EXPECT_EQ(out.Lods[0].RdrPasses[0].MaterialId, 0u);
	EXPECT_EQ(out.Lods[0].RdrPasses[0].PBlock.getNumIndexes(), 3u);
	EXPECT_EQ(out.Lods[0].RdrPasses[1].MaterialId, 2u);
	EXPECT_EQ(out.Lods[0].RdrPasses[1].PBlock.getNumIndexes(), 6u);
	EXPECT_FALSE(out.Skinned);
	EXPECT_TRUE(out.Lods[0].MatrixInfluences.empty());

	// Colours truncate.
	EXPECT_EQ(CMRMBuilder::toColor(CMRMValue(127.5f, 300.f, -2.f, 0.f)), CRGBA(127, 255, 0, 0));

	// The skinned record: a one-matrix wedge group comes first.
	CMesh::CMeshBuild sk = triangles({0});
	sk.VertexFlags |= CVertexBuffer::PaletteSkinFlag;
	// Vertex 0 depends on two matrices and the other two on one each, so the groups below hold two
	// wedges and one.
	sk.SkinWeights = {skin({{7, 0.7f}, {3, 0.3f}}), skin({{3, 1}}), skin({{3, 1}})};
	CMeshMRMSkinnedGeom::CMeshBuildMRM skOut;
	CMRMBuilder().compileMRM(sk, noShapes, params, skOut, 1);
	ASSERT_TRUE(skOut.Skinned);
	ASSERT_EQ(skOut.Lods.size(), 1u);
	const CMeshMRMSkinnedGeom::CLod& lod = skOut.Lods[0];
	// The matrix list is in ascending order and free of duplicates, although the heavier matrix 7
	// is met first.
	EXPECT_EQ(lod.MatrixInfluences, (std::vector<uint32>{3, 7}));
	EXPECT_EQ(lod.SkinnedVertices[0].size(), 2u);
	EXPECT_EQ(lod.SkinnedVertices[1].size(), 1u);
	ASSERT_EQ(lod.RdrPass.size(), 1u);
	EXPECT_EQ(lod.RdrPass[0].PBlock.size(), 3u);
	// SkinWeights runs parallel to the vertex buffer, one entry per vertex.
	EXPECT_EQ(skOut.SkinWeights.size(), skOut.VBuffer.getNumVertices());

	// A vertex without weight is left out of the groups.
	sk.SkinWeights[1] = skin({});
	CMRMBuilder().compileMRM(sk, noShapes, params, skOut, 1);
	EXPECT_EQ(skOut.Lods[0].SkinnedVertices[0].size() + skOut.Lods[0].SkinnedVertices[1].size(), 2u);

	// Skin bits with a skin weight count that does not match compile unskinned.
	sk.SkinWeights.pop_back();
	// Two skin weights are now left for three vertices. The compile still succeeds and must clear
	// the Skinned flag that the previous run set in skOut.
	CMRMBuilder().compileMRM(sk, noShapes, params, skOut, 1);
	EXPECT_FALSE(skOut.Skinned);
}

// Runs the plain build and the reducing build on the same bad mesh, once with an index past the
// end and once with a negative one, and compares the texts of their exceptions. A build that does
// not throw leaves its string empty and fails the comparison.
TEST(MRMBuilder, FaceBeyondTheVerticesIsRefusedLikeThePlainBuild)
{
	std::vector<CMesh::CMeshBuild*> noShapes;
	for (sint32 vertex : {99, -1})
	{
		CMesh::CMeshBuild mb = triangles({0, 0});
		mb.Faces[1].Corner[2].Vertex = vertex;
		std::string plain, mrm;
		try
		{
			CMeshGeom g;
			g.build(mb, 1);
		}
		catch (const Exception& e)
		{
			plain = e.what();
		}
		try
		{
			CMeshMRMGeomBuild out;
			CMRMBuilder().compileMRM(mb, noShapes, CMRMParameters(), out, 1);
		}
		catch (const Exception& e)
		{
			mrm = e.what();
		}
		// Two triangles have 3 vertices each, which gives the 6 in the message.
		EXPECT_EQ(plain, "Mesh build: face 1 uses vertex " + std::to_string(vertex) + " of 6");
		EXPECT_EQ(mrm, plain);
	}
}

// Feeds five variants of one mesh as shapes. Those whose faces do not fit the base mesh are left
// out, and the others keep their order, so the results are moved, recoloured and still.
TEST(MRMBuilder, BlendShapes)
{
	std::vector<CMesh::CMeshBuild*> shapes;
	CMRMParameters params;
	params.StepCount = 1;
	CMesh::CMeshBuild mb = triangles({0, 0});
	mb.VertexFlags |= CVertexBuffer::PrimaryColorFlag;

	CMesh::CMeshBuild moved = mb;
	moved.Vertices[1].z = 1.f;
	CMesh::CMeshBuild recoloured = mb;
	// Taking red from 255 to 0 must give a delta of -1, as colour deltas are in units of the full
	// range.
	recoloured.Faces[1].Corner[0].Color = CRGBA(0, 255, 255, 255);
	CMesh::CMeshBuild still = mb;
	// A move this small counts as no change, yet the shape itself stays in the list, with empty
	// deltas, so the shapes after it would not shift.
	still.Vertices[2].z = 0.0005f;
	CMesh::CMeshBuild broken = mb;
	// One face fewer than the base mesh: the corners can no longer be matched, and the shape is
	// dropped.
	broken.Faces.pop_back();
	CMesh::CMeshBuild outside = mb;
	outside.Faces[0].Corner[2].Vertex = 1000;
	// The list holds plain pointers to the local meshes, so these must live until compileMRM
	// returns.
	shapes = {&moved, &broken, &recoloured, &outside, &still};

	CMeshMRMGeomBuild out;
	CMRMBuilder().compileMRM(mb, shapes, params, out, 1);
	ASSERT_EQ(out.BlendShapes.size(), 3u);
	const CBlendShape& m = out.BlendShapes[0];
	// Vertex 1 belongs to one face with one set of attributes, so moving it touches a single
	// wedge. The delta lists that saw no change stay empty instead of being filled with zeroes.
	ASSERT_EQ(m.VertexIds.size(), 1u);
	ASSERT_EQ(m.PosDeltas.size(), 1u);
	EXPECT_EQ(m.PosDeltas[0], CVector(0, 0, 1));
	EXPECT_TRUE(m.ColorDeltas.empty());
	EXPECT_TRUE(m.NormalDeltas.empty());
	const CBlendShape& r = out.BlendShapes[1];
	ASSERT_EQ(r.VertexIds.size(), 1u);
	EXPECT_TRUE(r.PosDeltas.empty());
	ASSERT_EQ(r.ColorDeltas.size(), 1u);
	EXPECT_FLOAT_EQ(r.ColorDeltas[0].R, -1.f);
	EXPECT_FLOAT_EQ(r.ColorDeltas[0].G, 0.f);
	const CBlendShape& s = out.BlendShapes[2];
	EXPECT_TRUE(s.VertexIds.empty());
	EXPECT_TRUE(s.PosDeltas.empty());
}

// Round-trips a blend shape through a memory stream, then edits the written bytes to make an
// old-format input and two broken ones.
TEST(BlendShape, Serial)
{
	CBlendShape bs;
	bs.Name = "smile";
	bs.PosDeltas = {CVector(1, 2, 3), CVector(4, 5, 6)};
	bs.UVDeltas = {CUV(0.5f, 0.25f), CUV(1, 0)};
	bs.ColorDeltas = {CRGBAF(0.1f, 0.2f, 0.3f, 0.4f), CRGBAF()};
	bs.TangentDeltas = {CVector(0, 1, 0), CVector(1, 0, 0)};
	// Each delta list must be empty or as long as this one. NormalDeltas is left empty to cover
	// the first case.
	bs.VertexIds = {3, 9};
	CMemStream out;
	bs.serial(out);
	const std::vector<uint8> bytes(out.buffer(), out.buffer() + out.length());

	auto read = [](const std::vector<uint8>& data, CBlendShape& dst)
	{
		CMemStream in(true);
		in.fillFrom(data.data(), uint32(data.size()));
		dst.serial(in);
	};
	CBlendShape back;
	read(bytes, back);
	EXPECT_EQ(back.Name, bs.Name);
	EXPECT_EQ(back.PosDeltas, bs.PosDeltas);
	EXPECT_TRUE(back.NormalDeltas.empty());
	EXPECT_EQ(back.TangentDeltas, bs.TangentDeltas);
	EXPECT_EQ(back.VertexIds, bs.VertexIds);
	ASSERT_EQ(back.UVDeltas.size(), 2u);
	EXPECT_EQ(back.UVDeltas[0].u, 0.5f);
	EXPECT_EQ(back.ColorDeltas[0].A, 0.4f);

	// Version 0 has no tangent list.
	CBlendShape v0 = bs;
	v0.TangentDeltas.clear();
	CMemStream out0;
	v0.serial(out0);
	std::vector<uint8> bytes0(out0.buffer(), out0.buffer() + out0.length());
	// Drop the version to 0 and the (empty) tangent list before the two vertex ids.
	bytes0[0] = 0;
	// Counted from the end, the last 12 bytes are the id count (4) and two ids (4 each). The 4
	// bytes before them are the zero count of the tangent list.
	bytes0.erase(bytes0.end() - 16, bytes0.end() - 12);
	// back still holds the tangents of the first read, so the empty list below shows that reading
	// version 0 clears what was there.
	read(bytes0, back);
	EXPECT_TRUE(back.TangentDeltas.empty());
	EXPECT_EQ(back.VertexIds, bs.VertexIds);

	// Truncated, and a delta list longer than the vertex list.
	std::vector<uint8> cut(bytes.begin(), bytes.end() - 3);
	// Cutting 3 bytes leaves the last 4-byte id incomplete, so the stream itself runs out.
	EXPECT_THROW(read(cut, back), EStream);
	CBlendShape bad = bs;
	// Three positions against two ids: writing accepts the mismatch, and reading refuses it with a
	// different exception from the one for a short stream.
	bad.PosDeltas.push_back(CVector(0, 0, 0));
	CMemStream outBad;
	bad.serial(outBad);
	EXPECT_THROW(read(std::vector<uint8>(outBad.buffer(), outBad.buffer() + outBad.length()), back),
	             EInvalidDataStream);
}

namespace
{

// FNV-1a over the bytes of a shape file.
uint64 shapeFileHash(IShape& shape)
{
	CMemStream out;
	CShapeStream(&shape).serial(out);
	// Each byte is xored in before the multiplication. Unsigned arithmetic wraps, and the hash
	// relies on that.
	uint64 h = 0xcbf29ce484222325ull;
	for (uint32 i = 0; i < out.length(); ++i)
		h = (h ^ out.buffer()[i]) * 0x100000001b3ull;
	return h;
}

// A torus with two materials, UV and colour seams, a shared border loop and two bones.
CMesh::CMeshBuild seamedTorus(uint32 nu, uint32 nv, bool skinned)
{
	CMesh::CMeshBuild mb = VXTEST::makeTorus(nu, nv);
	mb.VertexFlags |= CVertexBuffer::PrimaryColorFlag;
	for (size_t f = 0; f < mb.Faces.size(); ++f)
	{
		CMesh::CFace& face = mb.Faces[f];
		// f / 2 is the quad, so both triangles of a quad share a material. Quads 4, 13, 22 and so
		// on take material 1.
		face.MaterialId = (f / 2) % 9 == 4 ? 1 : 0;
		for (CMesh::CCorner& c : face.Corner)
		{
			// Three faces in every thirteen shift their U by half, so vertices they share with
			// other faces split into several wedges.
			if (f % 13 < 3)
				c.TexCoords[0].U += 0.5f;
			// Red depends on the vertex alone and wraps past 255 (vertex 86 gives 258, stored as
			// 2). Green depends on the face, so a vertex shared by a face divisible by 5 and
			// another face gets two colours.
			c.Color = CRGBA(uint8(c.Vertex * 3), uint8(f % 5 == 0 ? 200 : 40), 90, 255);
		}
	}
	CMesh::CInterface itf;
	mb.InterfaceLinks.resize(mb.Vertices.size());
	for (size_t v = 0; v < mb.Vertices.size(); ++v)
	{
		mb.InterfaceLinks[v].InterfaceId = v < nu ? 0 : -1;
		mb.InterfaceLinks[v].InterfaceVertexId = v < nu ? uint32(v) : 0;
		if (v < nu)
			itf.Vertices.push_back({mb.Vertices[v], CVector(0, 0, 1)});
	}
	mb.Interfaces.push_back(itf);
	if (skinned)
	{
		mb.VertexFlags |= CVertexBuffer::PaletteSkinFlag;
		for (size_t v = 0; v < mb.Vertices.size(); ++v)
		{
			// The weight of bone 1 grows with the column and both weights sum to 1. With nu = 30,
			// columns 0 to 7 use bone 0 alone and column 15 is split half and half.
			const float w = float(v % nu) / float(nu);
			mb.SkinWeights.push_back(w < 0.25f ? skin({{0, 1}}) : skin({{0, 1 - w}, {1, w}}));
		}
	}
	return mb;
}

// A torus whose faces name one vertex twice or three times, among ordinary ones.
CMesh::CMeshBuild degenerateTorus()
{
	CMesh::CMeshBuild mb = VXTEST::makeTorus(12, 10);
	// f % 2 picks corner 0 or 1 as the one repeated: face 0 copies corner 0, face 7 copies corner
	// 1. The whole corner is copied, attributes included.
	for (size_t f = 0; f < mb.Faces.size(); f += 7)
		mb.Faces[f].Corner[2] = mb.Faces[f].Corner[f % 2];
	mb.Faces[3].Corner[1] = mb.Faces[3].Corner[0];
	mb.Faces[3].Corner[2] = mb.Faces[3].Corner[0];
	return mb;
}

} // namespace

// The shape files of generated meshes, byte for byte as this builder writes them.
TEST(MRMBuilder, ShapeFilesKeepTheirBytes)
{
	CMeshBase::CMeshBaseBuild base;
	// Two materials are needed because seamedTorus uses ids 0 and 1.
	base.Materials.resize(2);
	CMRMParameters params;

	CMesh::CMeshBuild plain = seamedTorus(40, 30, false);
	CMesh::CMeshBuild moved = plain;
	// Offsets run from 0 to 0.1 in a cycle of eleven vertices, so every eleventh vertex has no
	// move at all.
	for (size_t v = 0; v < moved.Vertices.size(); ++v)
		moved.Vertices[v].z += float(v % 11) * 0.01f;
	std::vector<CMesh::CMeshBuild*> shapes = {&moved};
	CMeshMRM mrm;
	mrm.build(base, plain, shapes, params);
	// The expected values record the exact output. Any change to the order of vertices, faces or
	// ties between collapses shows up here, even if the mesh is equally good.
	EXPECT_EQ(shapeFileHash(mrm), 123642484263735501ull);

	// Random meshes of fixed seeds.
	const uint64 jittered[] = {8521545551728582427ull, 9634361343391041400ull};
	for (uint32 seed = 1; seed <= 2; ++seed)
	{
		CMesh::CMeshBuild mb = VXTEST::makeJitteredTorus(36, 24, seed);
		std::vector<CMesh::CMeshBuild*> none;
		CMeshMRM random;
		random.build(base, mb, none, params);
		EXPECT_EQ(shapeFileHash(random), jittered[seed - 1]) << seed;
	}

	// An open mesh: a band of faces cut out of a random torus leaves it two borders.
	CMesh::CMeshBuild open = VXTEST::makeJitteredTorus(36, 24, 3);
	std::vector<CMesh::CFace> kept;
	for (size_t f = 0; f < open.Faces.size(); ++f)
	{
		// Three of the 36 quads in each row are cut out. The vertex list is left as it is, so
		// vertices used by the cut faces alone stay in the input without a face.
		if ((f / 2) % 36 >= 3)
			kept.push_back(open.Faces[f]);
	}
	open.Faces = kept;
	std::vector<CMesh::CMeshBuild*> noShapes;
	CMeshMRM openMrm;
	openMrm.build(base, open, noShapes, params);
	EXPECT_EQ(shapeFileHash(openMrm), 4146439590142221172ull);

	CMesh::CMeshBuild skinned = seamedTorus(30, 20, true);
	CMeshMRM skinnedMrm;
	skinnedMrm.build(base, skinned, noShapes, params);
	EXPECT_EQ(shapeFileHash(skinnedMrm), 12516617870705670644ull);

	skinned.VertexFlags &= ~CVertexBuffer::PrimaryColorFlag;
	ASSERT_TRUE(CMeshMRMSkinned::isCompatible(skinned));
	// params is shared by the meshes above, so the change must come after them; the degenerate
	// mesh below takes fresh parameters instead.
	params.SkinReduction = CMRMParameters::SkinReductionBest;
	CMeshMRMSkinned skinnedShape;
	skinnedShape.build(base, skinned, params);
	EXPECT_EQ(shapeFileHash(skinnedShape), 11947407223544509396ull);

	CMesh::CMeshBuild degenerate = degenerateTorus();
	CMeshMRM reduced;
	reduced.build(base, degenerate, noShapes, CMRMParameters());
	EXPECT_EQ(shapeFileHash(reduced), 217676670200433877ull);
}

TEST(MRMBuilder, DegenerateFacesReduce)
{
	CMesh::CMeshBuild mb = degenerateTorus();
	std::vector<CMesh::CMeshBuild*> noShapes;
	CMRMParameters params;
	CMeshMRMGeomBuild out;
	CMRMBuilder().compileMRM(mb, noShapes, params, out, 1);
	ASSERT_EQ(out.Lods.size(), 11u);
	// The finest level keeps the degenerate faces, so its count equals that of the input.
	EXPECT_EQ(faceCount(out.Lods[10]), uint32(mb.Faces.size()));
	EXPECT_LT(faceCount(out.Lods[0]), faceCount(out.Lods[10]));
}

// A vertex's face list, within its in-place room and past it, and cleared back.
TEST(MRMFaceRefs, KeepsItsFacesInOrderWhereverTheyAreKept)
{
	auto listOf = [](const CMRMFaceRefs& refs) { return std::vector<sint32>(refs.begin(), refs.end()); };
	// The sizes lie on both sides of the step from 8 to 9 entries. Removal and append then change
	// the length again: the list of 3 drops to 2 and grows to 9.
	for (sint32 n : {3, 8, 9, 20})
	{
		CMRMFaceRefs refs;
		std::vector<sint32> expected;
		for (sint32 i = 0; i < n; ++i)
		{
			refs.push_back(i * 5);
			expected.push_back(i * 5);
		}
		EXPECT_EQ(listOf(refs), expected) << n;

		// The entries are multiples of 5, so every second one is odd. removeIf must keep the order
		// of the rest and return whether it removed anything, hence false on the second call.
		auto odd = [](sint32 f) { return f % 2 != 0; };
		EXPECT_TRUE(refs.removeIf(odd)) << n;
		expected.erase(std::remove_if(expected.begin(), expected.end(), odd), expected.end());
		EXPECT_EQ(listOf(refs), expected) << n;
		EXPECT_FALSE(refs.removeIf(odd)) << n;

		CMRMFaceRefs other;
		for (sint32 i = 0; i < 7; ++i)
		{
			other.push_back(100 + i);
			expected.push_back(100 + i);
		}
		refs.append(other);
		EXPECT_EQ(listOf(refs), expected) << n;
		EXPECT_EQ(refs.size(), expected.size()) << n;
		EXPECT_EQ(refs[expected.size() - 1], 106) << n;

		refs.clear();
		EXPECT_TRUE(refs.empty()) << n;
		// Pushing after clear must start from an empty list, also for one that had outgrown its
		// in-place room.
		refs.push_back(42);
		EXPECT_EQ(listOf(refs), std::vector<sint32>{42}) << n;
	}
}

// The edge queue hands its entries out cheapest first, equal costs in the order pushed, whether
// pushed in one go before the first read (then most are set aside until the cheapest run out) or
// between pops, cheaper or dearer than those set aside; zeroes of either sign are one cost, and a
// cost that is not a number comes last. A dropped entry keeps its place and comes out faceless.
TEST(MRMEdgeQueue, HandsOutTheCheapestFirstEqualCostsInOrderPushed)
{
	const float nan = std::nanf("");
	const float inf = std::numeric_limits<float>::infinity();
	uint32 seed = 7;
	// A small generator with a fixed seed makes every run the same. The lowest 8 bits are
	// discarded because they repeat after short periods in generators of this kind.
	auto next = [&seed]
	{
		seed = seed * 1103515245u + 12345u;
		return (seed >> 8) & 0xFFFF;
	};
	for (bool deferred : {false, true})
	{
		CMRMEdgeQueue queue;
		std::vector<CMRMEdgeQueue::CEntry> pushed;
		std::set<uint32> dropped;
		auto push = [&](float cost)
		{
			const sint32 face = sint32(pushed.size() * 2 + 1);
			const uint32 slot = uint32(pushed.size() % 3);
			// The braces evaluate from left to right and store the sequence number that queue.push
			// returns, so pushed mirrors the queue. Faces are odd and positive and cannot be
			// confused with the -1 of a dropped entry.
			pushed.push_back({cost, queue.push(cost, face, slot), face, slot});
		};
		// Where each entry must come: by cost, NaN last, then by sequence number.
		auto before = [](const CMRMEdgeQueue::CEntry& a, const CMRMEdgeQueue::CEntry& b)
		{
			// If just one cost is NaN, the other entry goes first. Two NaNs, or -0 and 0, which
			// compare equal, fall through to the sequence number.
			const bool nanA = std::isnan(a.Cost), nanB = std::isnan(b.Cost);
			if (nanA != nanB)
				return nanB;
			if (!nanA && a.Cost != b.Cost)
				return a.Cost < b.Cost;
			return a.Seq < b.Seq;
		};
		// Compares each pop with a linear search through the mirror list. ASSERT_FALSE returns
		// from this lambda alone, so the calling test goes on after a failure.
		auto popAll = [&](size_t count)
		{
			for (size_t i = 0; i < count; ++i)
			{
				ASSERT_FALSE(queue.empty());
				auto least = std::min_element(pushed.begin(), pushed.end(), before);
				const CMRMEdgeQueue::CEntry top = queue.top();
				EXPECT_EQ(top.Seq, least->Seq) << deferred << " " << i;
				EXPECT_EQ(top.Face, dropped.count(least->Seq) ? -1 : least->Face);
				EXPECT_EQ(top.Slot, least->Slot);
				// NaN does not equal itself and needs its own test.
				EXPECT_TRUE(top.Cost == least->Cost || (std::isnan(top.Cost) && std::isnan(least->Cost)));
				queue.pop();
				pushed.erase(least);
			}
		};
		if (deferred)
			queue.deferOrder();
		for (float cost : {3.f, -0.f, 0.f, nan, 1e-30f, -2.f, inf, 3.f, -inf, 0.f})
			push(cost);
		// The costs take at most 400 values from -4 to 5.975, so 3000 pushes bring many ties and
		// put the order among equals to work.
		for (int i = 0; i < 3000; ++i)
			push(float(next() % 400) * 0.025f - 4.f);
		EXPECT_EQ(queue.size(), pushed.size());
		// 1500 of the 3010 entries leave before the mixed phase, so later pushes meet a queue that
		// has already begun handing out.
		popAll(1500);
		for (int i = 0; i < 2000; ++i)
		{
			push(float(next() % 400) * 0.025f - 4.f);
			if (i % 7 == 0)
			{
				// The entry is picked from those still in the queue. It may have been dropped
				// before, so a second drop must change nothing.
				const uint32 seq = pushed[next() % pushed.size()].Seq;
				queue.drop(seq);
				dropped.insert(seq);
			}
			if (i % 3 == 0)
				popAll(1);
		}
		popAll(pushed.size());
		EXPECT_TRUE(queue.empty());
	}
}

namespace
{

enum class EVertices
{
	Shared,  // one vertex per position
	PerSide, // split along the box's edges
	PerFace  // every face its own three, as model files are read
};

// A closed box of 6 * n * n quads; each side has a normal and UVs of its own, so every box edge
// is a seam of wedges.
CMesh::CMeshBuild seamedBox(uint32 n, EVertices split)
{
	CMesh::CMeshBuild mb;
	mb.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;
	size_t from = 0;
	// Split vertices take the very position of the first vertex there.
	auto vertexAt = [&mb, &from, split](CVector p)
	{
		// With from at the end of the list, no existing vertex qualifies for reuse, so every call
		// adds a new one.
		if (split == EVertices::PerFace)
			from = mb.Vertices.size();
		for (size_t v = 0; v < mb.Vertices.size(); ++v)
		{
			if ((mb.Vertices[v] - p).norm() < 1e-5f)
			{
				if (v >= from)
					return sint32(v);
				// The match belongs to an earlier side or face and may not be reused, but its
				// exact position is taken over. weldedEdges compares positions with ==, so a
				// rounding difference would look like an open edge.
				p = mb.Vertices[v];
			}
		}
		mb.Vertices.push_back(p);
		return sint32(mb.Vertices.size() - 1);
	};
	for (sint side = 0; side < 6; ++side)
	{
		if (split == EVertices::PerSide)
			from = mb.Vertices.size();
		const sint axis = side / 2;
		const float sign = side % 2 ? 1.f : -1.f;
		// u and w span the side. w carries the sign so that u x w points along the normal on both
		// sides of an axis, which keeps the winding outward.
		CVector normal(0, 0, 0), u(0, 0, 0), w(0, 0, 0);
		(&normal.x)[axis] = sign;
		(&u.x)[(axis + 1) % 3] = 1;
		(&w.x)[(axis + 2) % 3] = sign;
		auto corner = [&](uint32 i, uint32 j, uint32, uint32)
		{
			CMesh::CCorner c;
			const float s = float(i) / float(n), t = float(j) / float(n);
			// s and t run from 0 to 1 and are stretched to -1 to 1; with n = 6, i = 3 lands on the
			// middle of the side.
			c.Vertex = vertexAt(normal + u * (2 * s - 1) + w * (2 * t - 1));
			c.Normal = normal;
			c.TexCoords[0].U = s;
			c.TexCoords[0].V = t;
			return c;
		};
		VXTEST::addQuadFaces(mb, n, n, corner);
	}
	return mb;
}

// A flat n x n grid of quads in z = 0, one UV seam down its middle.
CMesh::CMeshBuild seamedPlane(uint32 n)
{
	CMesh::CMeshBuild mb;
	mb.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;
	for (uint32 j = 0; j <= n; ++j)
	{
		for (uint32 i = 0; i <= n; ++i)
			mb.Vertices.push_back(CVector(float(i), float(j), 0));
	}
	// The quads of the right half take their UVs a quarter further on: a seam down the middle.
	const auto corner = [&](uint32 ci, uint32 cj, uint32 quadColumn, uint32)
	{
		CMesh::CCorner c;
		// Vertices lie row by row, n + 1 to a row: for n = 8 the far corner is 8 * 9 + 8 = 80.
		c.Vertex = sint32(cj * (n + 1) + ci);
		c.Normal = CVector(0, 0, 1);
		// The choice goes by the quad and not the vertex, so the middle column gets two U values:
		// for n = 8, 0.5 from the left and 0.75 from the right.
		c.TexCoords[0].U = float(ci) / float(n) + (quadColumn < n / 2 ? 0.f : 0.25f);
		c.TexCoords[0].V = float(cj) / float(n);
		return c;
	};
	VXTEST::addQuadFaces(mb, n, n, corner);
	return mb;
}

// Per edge of a level, vertices welded by position, the number of its faces.
std::map<std::pair<sint32, sint32>, uint32> weldedEdges(const CMRMLevelMesh& level)
{
	std::vector<sint32> weld(level.Vertices.size());
	for (size_t v = 0; v < weld.size(); ++v)
	{
		weld[v] = sint32(v);
		// The first vertex at the same position stands for all of them, so wedges or split
		// vertices along a seam count as one. The search is quadratic, which suits meshes of this
		// size.
		for (size_t o = 0; o < v; ++o)
		{
			if (level.Vertices[o] == level.Vertices[v])
			{
				weld[v] = sint32(o);
				break;
			}
		}
	}
	std::map<std::pair<sint32, sint32>, uint32> edges;
	for (const CMRMLevelFace& f : level.Faces)
	{
		for (sint k = 0; k < 3; ++k)
		{
			const sint32 a = weld[size_t(f.Corner[k].Vertex)], b = weld[size_t(f.Corner[(k + 1) % 3].Vertex)];
			// Edges whose ends weld together have no length and are skipped; the others are keyed
			// with the smaller index first, so both directions meet in one entry.
			if (a != b)
				++edges[std::minmax(a, b)];
		}
	}
	return edges;
}

// Runs just the two steps that make the levels, base mesh and then reduction to five LODs, so the
// tests can look at faces and vertices before they are packed into buffers.
std::vector<CMRMLodMesh> levels(const CMesh::CMeshBuild& mb, uint32 divisor)
{
	CMRMBuilder builder;
	CMRMLevelMesh base;
	builder.buildMrmBaseMesh(mb, base);
	std::vector<CMRMLodMesh> lods;
	builder.buildAllLods(base, lods, 5, divisor);
	return lods;
}

} // namespace

TEST(MRMBuilder, CoarserLevelsOfAClosedMeshStayClosed)
{
	const CMesh::CMeshBuild meshes[] = {seamedBox(6, EVertices::Shared), seamedBox(6, EVertices::PerSide),
	                                    seamedBox(6, EVertices::PerFace), VXTEST::makeTorus(25, 20)};
	for (size_t m = 0; m < std::size(meshes); ++m)
	{
		for (uint32 divisor : {2u, 4u, 20u})
		{
			const std::vector<CMRMLodMesh> lods = levels(meshes[m], divisor);
			// A box has 6 * 36 * 2 = 432 faces, so divisor 20 allows 21 + 2 = 23 in the coarsest
			// level.
			EXPECT_LE(lods[0].Faces.size(), meshes[m].Faces.size() / divisor + 2) << divisor;
			for (size_t l = 0; l < lods.size(); ++l)
			{
				uint32 open = 0;
				// In a closed mesh every edge has exactly two faces. One means a hole, more than
				// two means that sheets have been folded together.
				for (const auto& e : weldedEdges(lods[l]))
					open += e.second != 2 ? 1 : 0;
				EXPECT_EQ(open, 0u) << "mesh " << m << " divisor " << divisor << " level " << l;
			}
		}
	}
}

TEST(MRMBuilder, CoarserLevelsOfAPlaneKeepItsBorderAndCorners)
{
	const uint32 n = 8;
	const CMesh::CMeshBuild plane = seamedPlane(n);
	for (uint32 divisor : {2u, 4u})
	{
		const std::vector<CMRMLodMesh> lods = levels(plane, divisor);
		for (size_t l = 0; l < lods.size(); ++l)
		{
			const CMRMLevelMesh& level = lods[l];
			// Every vertex stays on the square; its four corners stay; the border edges run
			// the border once and make up its length.
			float border = 0;
			for (const auto& e : weldedEdges(level))
			{
				EXPECT_LE(e.second, 2u);
				// An edge with a single face is a border edge, and both its ends must lie on the
				// same side of the square. The seam in the middle does not count, since welding
				// closes it.
				if (e.second == 1)
				{
					const CVector& a = level.Vertices[size_t(e.first.first)];
					const CVector& b = level.Vertices[size_t(e.first.second)];
					const bool onBorder =
					    (a.x == b.x && (a.x == 0 || a.x == n)) || (a.y == b.y && (a.y == 0 || a.y == n));
					EXPECT_TRUE(onBorder) << "divisor " << divisor << " level " << l;
					border += (a - b).norm();
				}
			}
			// The perimeter is 4 * 8 = 32. A gap would make the sum smaller and a doubled stretch
			// would make it larger, which the test of single edges cannot see.
			EXPECT_NEAR(border, 4.f * n, 1e-3f) << "divisor " << divisor << " level " << l;
			for (const CVector& corner :
			     {CVector(0, 0, 0), CVector(float(n), 0, 0), CVector(0, float(n), 0), CVector(float(n), float(n), 0)})
			{
				// The comparison is exact: a corner must stay where it was, as the slightest move
				// would cut into the outline.
				EXPECT_NE(std::find(level.Vertices.begin(), level.Vertices.end(), corner), level.Vertices.end())
				    << "divisor " << divisor << " level " << l;
			}
		}
	}
}
