// Binding of vertices onto bigger patches, and the upkeep of the user data through topology edits.
#include <gtest/gtest.h>

#include "patch_fixture.h"
#include "patch_mirror.h"
#include "vyx_patch_mesh.h"

using namespace VXPATCHTEST;

namespace
{

// A 2 x 2 patch with two unit patches against its edge at x = 2 (its edge slot 2).
PatchMesh hookMesh()
{
	return quadMesh(
	    {{{{0, 0}, {0, 2}, {2, 2}, {2, 0}}}, {{{2, 0}, {2, 1}, {3, 1}, {3, 0}}}, {{{2, 1}, {2, 2}, {3, 2}, {3, 1}}}});
}

// A 4 x 4 patch with four unit patches against its edge at x = 4.
PatchMesh tripleMesh()
{
	std::vector<TQuad> quads{{{{0, 0}, {0, 4}, {4, 4}, {4, 0}}}};
	for (int y = 0; y < 4; ++y)
		quads.push_back({{{4, y}, {4, y + 1}, {5, y + 1}, {5, y}}});
	return quadMesh(quads);
}

// The triple mesh's middle vertex on the big patch's edge at x = 4, with the two quarter vertices
// CheckBind finds beside it; -1 each where it finds no triple.
struct CTriple
{
	int Seg = -1, First = -1, Middle = -1, Mid0 = -1, Mid1 = -1;
};
CTriple checkTriple(PatchMesh& m)
{
	CTriple t;
	t.Seg = m.patches[0].edge[2];
	int second = -1;
	CVertexEdgeTable table;
	table.build(m);
	t.Middle = vertexAt(m, 4, 2);
	if (CheckBind(t.Middle, t.Seg, t.First, second, t.Mid0, t.Mid1, table, m, false, true) != 1)
		t.Mid0 = t.Mid1 = -1;
	return t;
}

// The point at parameter f along the primary edge, from its first vertex.
Point3 along(const PatchMesh& m, int edge, float f)
{
	const PatchEdge& e = m.edges[size_t(edge)];
	return m.verts[size_t(e.v1)].p + (m.verts[size_t(e.v2)].p - m.verts[size_t(e.v1)].p) * f;
}

void expectNear(const Point3& a, const Point3& b)
{
	EXPECT_NEAR(a.x, b.x, 1e-5f);
	EXPECT_NEAR(a.y, b.y, 1e-5f);
	EXPECT_NEAR(a.z, b.z, 1e-5f);
}

class PatchBindingTest : public CPatchTest
{
};

} // namespace

TEST_F(PatchBindingTest, HookLandsHalfwayWithItsHandlesAndFollowsOnlyWhenReset)
{
	PatchMesh m = hookMesh();
	FPatchMesh data(&m);
	const int v = vertexAt(m, 2, 1), seg = m.patches[0].edge[2];
	int first, second, mid0 = -1, mid1 = -1;
	CVertexEdgeTable table;
	table.build(m);
	ASSERT_EQ(CheckBind(v, seg, first, second, mid0, mid1, table, m, false, true), 0);
	// Away from the edge, its transverse handle where it was.
	m.verts[size_t(v)].p = Point3(2.5f, 1.3f, 0.f);
	data.AddHook(v, seg, m);
	EXPECT_EQ(data.ValidBindingPos, BINDING_EMPTY);
	data.UpdateBinding(m, 0);
	const UI_VERTEX::CBinding& b = data.getUIVertex(v).Binding;
	ASSERT_TRUE(b.bBound);
	EXPECT_EQ(b.nType, BIND_SINGLE);
	EXPECT_EQ(b.nPrimary, v);
	expectNear(m.verts[size_t(v)].p, along(m, seg, 0.5f));
	expectNear(m.vecs[b.nVecBFar].p, along(m, seg, 1.f / 6));
	expectNear(m.vecs[b.nVecB].p, along(m, seg, 1.f / 3));
	expectNear(m.vecs[b.nVecA].p, along(m, seg, 2.f / 3));
	expectNear(m.vecs[b.nVecAFar].p, along(m, seg, 5.f / 6));
	// The T handle kept its offset from the vertex (a third along x from where it started).
	expectNear(m.vecs[b.nVecT].p - m.verts[size_t(v)].p, Point3(1.f / 3, 0, 0) - Point3(0.5f, 0.3f, 0));

	// Valid intervals: nothing moves; a reset position follows the edge again.
	m.verts[size_t(v)].p = Point3(9, 9, 0);
	data.UpdateBinding(m, 0);
	EXPECT_EQ(m.verts[size_t(v)].p, Point3(9, 9, 0));
	data.ValidBindingPos = NEVER;
	data.UpdateBinding(m, 0);
	expectNear(m.verts[size_t(v)].p, along(m, seg, 0.5f));
}

TEST_F(PatchBindingTest, TripleGroupLandsAtQuartersAndUnbindsAsOne)
{
	PatchMesh m = tripleMesh();
	FPatchMesh data(&m);
	const auto [seg, first, middle, mid0, mid1] = checkTriple(m);
	ASSERT_GE(mid0, 0);
	EXPECT_EQ(first, m.edges[size_t(seg)].v1);
	EXPECT_EQ(m.verts[size_t(mid0)].p, along(m, seg, 0.25f));
	EXPECT_EQ(m.verts[size_t(mid1)].p, along(m, seg, 0.75f));
	for (int v : {mid0, middle, mid1})
		m.verts[size_t(v)].p += Point3(0.3f, 0.1f, 0);
	data.AddHook(mid0, middle, mid1, seg, m);
	data.UpdateBinding(m, 0);
	expectNear(m.verts[size_t(mid0)].p, along(m, seg, 0.25f));
	expectNear(m.verts[size_t(middle)].p, along(m, seg, 0.5f));
	expectNear(m.verts[size_t(mid1)].p, along(m, seg, 0.75f));
	const UI_VERTEX::CBinding& q = data.getUIVertex(mid0).Binding;
	EXPECT_EQ(q.nType, BIND_25);
	expectNear(m.vecs[q.nVecBFar].p, along(m, seg, 1.f / 12));
	expectNear(m.vecs[q.nVecB].p, along(m, seg, 1.f / 6));
	expectNear(m.vecs[q.nVecA].p, along(m, seg, 1.f / 3));
	expectNear(m.vecs[q.nVecAFar].p, along(m, seg, 5.f / 12));
	const UI_VERTEX::CBinding& r = data.getUIVertex(mid1).Binding;
	EXPECT_EQ(r.nType, BIND_75);
	expectNear(m.vecs[r.nVecBFar].p, along(m, seg, 7.f / 12));
	expectNear(m.vecs[r.nVecB].p, along(m, seg, 2.f / 3));
	expectNear(m.vecs[r.nVecA].p, along(m, seg, 5.f / 6));
	expectNear(m.vecs[r.nVecAFar].p, along(m, seg, 11.f / 12));

	data.UnbindVertexGroup(middle);
	for (int v : {mid0, middle, mid1})
		EXPECT_FALSE(data.getUIVertex(v).Binding.bBound) << v;
	const UI_VERTEX before = data.getUIVertex(0);
	data.UnbindVertexGroup(0);
	EXPECT_EQ(data.getUIVertex(0), before);
}

// Turned inside out, as a mirrored attach turns them, the patches keep their bound vertices where
// they were: a binding's edge takes its new number, and the quarters their ends, since the edge
// runs the other way once the mesh is linked again.
TEST_F(PatchBindingTest, MirroredPatchesKeepTheirBoundVerticesInPlace)
{
	PatchMesh m = tripleMesh();
	FPatchMesh data(&m);
	const auto [seg, first, middle, mid0, mid1] = checkTriple(m);
	ASSERT_GE(mid0, 0);
	data.AddHook(mid0, middle, mid1, seg, m);
	data.UpdateBinding(m, 0);
	std::vector<Point3> placed;
	for (const PatchVert& v : m.verts)
		placed.push_back(v.p);

	mirrorPatches(m, &data);
	ASSERT_TRUE(m.buildLinkages());
	for (int v : {mid0, middle, mid1})
		m.verts[size_t(v)].p += Point3(0.3f, 0.1f, 0);
	data.UpdateBinding(m, 0);
	for (int v : {mid0, middle, mid1})
	{
		ASSERT_TRUE(data.getUIVertex(v).Binding.bBound) << v;
		expectNear(m.verts[size_t(v)].p, placed[size_t(v)]);
	}
	EXPECT_EQ(data.getUIVertex(mid0).Binding.nEdge, 0);
}

TEST_F(PatchBindingTest, CheckBindRefusesSharedEdgesCornersAndAmbiguousPaths)
{
	PatchMesh m = hookMesh();
	CVertexEdgeTable table;
	table.build(m);
	int first, second, mid0, mid1;
	const int shared = m.patches[1].edge[1]; // between the two small patches
	ASSERT_EQ(m.edges[size_t(shared)].patches.Count(), 2);
	EXPECT_EQ(CheckBind(vertexAt(m, 3, 2), shared, first, second, mid0, mid1, table, m, false, true), -1);
	const int seg = m.patches[0].edge[2];
	// An end of the edge is joined to both ends, but it is a corner of the edge's patch.
	EXPECT_EQ(CheckBind(m.edges[size_t(seg)].v1, seg, first, second, mid0, mid1, table, m, false, true), -1);
	// A far vertex reaches neither end through one middle vertex.
	EXPECT_EQ(CheckBind(vertexAt(m, 3, 1), seg, first, second, mid0, mid1, table, m, false, true), -1);
	EXPECT_EQ(WhereIsTheEdge(1, seg, m), -1);
}

TEST_F(PatchBindingTest, BindingsOntoNothingAreDroppedNotFollowed)
{
	PatchMesh m = hookMesh();
	FPatchMesh data(&m);
	const int v = vertexAt(m, 2, 1);
	// A scene's binding naming a patch, then a primary, past the mesh; then one whose vertex has no
	// transverse edge.
	UI_VERTEX::CBinding& b = data.getUIVertex(v).Binding;
	for (auto [patch, edge] : {std::pair(7, 0), std::pair(0, 9)})
	{
		b = UI_VERTEX::CBinding();
		b.bBound = 1, b.nType = BIND_SINGLE, b.nPatch = uint16_t(patch), b.nEdge = uint16_t(edge);
		data.ValidBindingInfo = data.ValidBindingPos = NEVER;
		data.UpdateBinding(m, 0);
		EXPECT_FALSE(b.bBound);
	}
	const Point3 corner = m.verts[0].p;
	EXPECT_EQ(data.BindingVertex(0, 0, 2, 0, BIND_SINGLE)->Binding.bBound, 1);
	data.ValidBindingInfo = data.ValidBindingPos = NEVER;
	data.UpdateBinding(m, 0);
	EXPECT_FALSE(data.getUIVertex(0).Binding.bBound);
	EXPECT_EQ(m.verts[0].p, corner);
	EXPECT_EQ(data.BindingVertex(99, 0, 0, 0, BIND_SINGLE), nullptr);
}

namespace
{

// User data whose patch 0 has numbered tiles and colours; more patches after it, 16 x 16.
void numbered(FPatchMesh& data, int patches, int u, int v)
{
	data.SetUIPatchSize(0);
	data.SetUIPatchSize(patches);
	UI_PATCH& p = data.getUIPatch(0);
	p.Init(u, v, false);
	for (int t = 0; t < p.getTileSize(); ++t)
	{
		p.Tile[t].NumLayers = 1;
		p.Tile[t].Layer[0].Tile = uint16_t(t);
	}
	for (int c = 0; c < p.getColorSize(); ++c)
		p.Color[c] = uint32_t(c);
	for (int e = 0; e < 4; ++e)
		p.EdgeFlag[e] = uint32_t(10 + e);
}

} // namespace

TEST_F(PatchBindingTest, SubdivideTurnsThreeQuartersAndWrapsSmallGrids)
{
	PatchMesh m = quadMesh({{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}});
	FPatchMesh data(&m);
	numbered(data, 5, 2, 2);
	data.Subdivide(0, 0, 0, 0, 0, 0, 1, m);
	for (int k = 1; k <= 4; ++k)
		EXPECT_EQ(data.getUIPatch(k).getTileSize(), 4);
	const UI_PATCH& first = data.getUIPatch(1);
	const int unturned[4] = {0, 1, 4, 5};
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(first.Tile[i].Layer[0].Tile, unturned[i]);
		EXPECT_EQ(first.Tile[i].Layer[0].Rotate, 0);
	}
	// Old (0, 2) at (1, 0) of the second piece, turned by 3.
	EXPECT_EQ(data.getUIPatch(2).Tile[1].Layer[0].Tile, 8);
	EXPECT_EQ(data.getUIPatch(2).Tile[1].Layer[0].Rotate, 3);
	EXPECT_EQ(data.getUIPatch(2).EdgeFlag[3], 10u);
	EXPECT_EQ(data.getUIPatch(2).EdgeFlag[0], 11u);

	numbered(data, 5, 0, 0);
	data.Subdivide(0, 0, 0, 0, 0, 0, 1, m);
	const int turns[4] = {0, 3, 2, 1};
	for (int k = 0; k < 4; ++k)
	{
		EXPECT_EQ(data.getUIPatch(1 + k).getTileSize(), 1);
		EXPECT_EQ(data.getUIPatch(1 + k).Tile[0].Layer[0].Tile, 0);
		EXPECT_EQ(data.getUIPatch(1 + k).Tile[0].Layer[0].Rotate, turns[k]);
	}
	EXPECT_EQ(data.getUIPatch(1).Color[3], 0u); // (1, 1) wraps to old colour 0
}

TEST_F(PatchBindingTest, HalvingSplitsMoveOrDropBindingsByEdge)
{
	PatchMesh m = hookMesh();
	FPatchMesh data(&m);
	numbered(data, 5, 2, 1);
	const int a = vertexAt(m, 2, 1), b = vertexAt(m, 3, 1);
	data.BindingVertex(a, 0, 0, a, BIND_SINGLE);
	data.BindingVertex(b, 0, 1, b, BIND_SINGLE);
	data.SubdivideU(0, 0, 0, 3, m);
	EXPECT_EQ(data.getUIPatch(3).Log2TilesU, 1);
	EXPECT_EQ(data.getUIPatch(3).Log2TilesV, 1);
	// The old rows are the columns: old tile (0, 1) first in piece 0, turned; (2, 1) in piece 1.
	EXPECT_EQ(data.getUIPatch(3).Tile[0].Layer[0].Tile, 4);
	EXPECT_EQ(data.getUIPatch(3).Tile[0].Layer[0].Rotate, 3);
	EXPECT_EQ(data.getUIPatch(4).Tile[0].Layer[0].Tile, 6);
	EXPECT_TRUE(data.getUIVertex(a).Binding.bBound);
	EXPECT_EQ(data.getUIVertex(a).Binding.nPatch, 3);
	EXPECT_EQ(data.getUIVertex(a).Binding.nEdge, 3);
	EXPECT_FALSE(data.getUIVertex(b).Binding.bBound);
	EXPECT_EQ(data.ValidBindingInfo, BINDING_EMPTY);

	numbered(data, 5, 2, 1);
	data.BindingVertex(a, 0, 1, a, BIND_SINGLE);
	data.SubdivideV(0, 0, 0, 3, m);
	EXPECT_EQ(data.getUIVertex(a).Binding.nPatch, 4);
	EXPECT_EQ(data.getUIVertex(a).Binding.nEdge, 1);
}

TEST_F(PatchBindingTest, ExtrusionWallsTakeTheirOldNeighboursTileCounts)
{
	PatchMesh m = quadMesh(
	    {{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, {{{1, 0}, {1, 1}, {2, 1}, {2, 0}}}, {{{5, 5}, {5, 6}, {6, 6}, {6, 5}}}});
	FPatchMesh data;
	data.SetUIPatchSize(1);
	data.getUIPatch(0).Init(2, 3, false);
	data.CreateExtrusion(&m);
	ASSERT_EQ(data.getUIPatchSize(), 3);
	EXPECT_EQ(data.getUIPatch(1).Log2TilesU, 4);
	EXPECT_EQ(data.getUIPatch(1).Log2TilesV, 3);
	EXPECT_EQ(data.getUIPatch(2).Log2TilesU, 4);
	EXPECT_EQ(data.getUIPatch(2).Log2TilesV, 4);

	data.AddPatch(m.patches[0].edge[1], 0, &m);
	EXPECT_EQ(data.getUIPatch(3).Log2TilesU, 2);
	EXPECT_EQ(data.getUIPatch(3).Log2TilesV, 2);
}

TEST_F(PatchBindingTest, DeletingUnbindsGroupsRenumbersAndMovesTileSelection)
{
	PatchMesh m = tripleMesh();
	FPatchMesh data(&m);
	const int seg = m.patches[0].edge[2];
	const int v25 = vertexAt(m, 4, 1), v50 = vertexAt(m, 4, 2), v75 = vertexAt(m, 4, 3);
	data.AddHook(v25, v50, v75, seg, m);
	BitArray noVerts(m.numVerts), patches(m.numPatches);
	// Deleting the primary patch frees the group; the others move down with their tile selection.
	patches.Set(0);
	data.TileSel.Set(2 * NUM_TILE_SEL + 5);
	data.getUIPatch(2).Init(1, 1, false);
	data.DeleteAndSweep(noVerts, patches, m);
	EXPECT_EQ(data.getUIPatchSize(), 4);
	EXPECT_EQ(data.getUIPatch(1).Log2TilesU, 1);
	EXPECT_TRUE(data.TileSel[NUM_TILE_SEL + 5]);
	EXPECT_FALSE(data.TileSel[2 * NUM_TILE_SEL + 5]);
	for (int v : {v25, v50, v75})
		EXPECT_FALSE(data.getUIVertex(v).Binding.bBound);

	// Deleting the middle vertex frees all three; the others are renumbered.
	PatchMesh m2 = tripleMesh();
	FPatchMesh data2(&m2);
	data2.AddHook(v25, v50, v75, seg, m2);
	BitArray verts(m2.numVerts), none(m2.numPatches);
	verts.Set(0);
	data2.DeleteAndSweep(verts, none, m2);
	EXPECT_EQ(data2.getUIVertexSize(), m2.numVerts - 1);
	EXPECT_TRUE(data2.getUIVertex(v50 - 1).Binding.bBound);
	EXPECT_EQ(data2.getUIVertex(v50 - 1).Binding.nPrimary, v50 - 1);
	BitArray middle(data2.getUIVertexSize()), none2(m2.numPatches);
	middle.Set(v50 - 1);
	data2.DeleteAndSweep(middle, none2, m2);
	for (int i = 0; i < data2.getUIVertexSize(); ++i)
		EXPECT_FALSE(data2.getUIVertex(i).Binding.bBound) << i;
}

TEST_F(PatchBindingTest, AttachShiftsBindingsAndTagsRemapRecords)
{
	PatchMesh m = hookMesh();
	FPatchMesh data(&m), other(&m);
	const int v = vertexAt(m, 2, 1);
	other.AddHook(v, m.patches[0].edge[2], m);
	data.Attach(&other);
	EXPECT_EQ(data.getUIVertexSize(), 2 * m.numVerts);
	const UI_VERTEX::CBinding& b = data.getUIVertex(m.numVerts + v).Binding;
	EXPECT_TRUE(b.bBound);
	EXPECT_EQ(b.nPatch, 3);
	EXPECT_EQ(b.nPrimary, m.numVerts + v);

	// Tags: the mesh reversed its patches and lost vertex 0.
	FPatchMesh tagged(&m);
	tagged.AddHook(v, m.patches[0].edge[2], m);
	tagged.getUIPatch(2).Init(1, 2, false);
	for (int p = 0; p < m.numPatches; ++p)
		m.patches[size_t(p)].aux2 = m.numPatches - 1 - p;
	for (int i = 0; i < m.numVerts; ++i)
		m.verts[size_t(i)].aux2 = i;
	m.verts[0].aux2 = -1;
	tagged.RemapFromTopologyTags(m);
	EXPECT_EQ(tagged.getUIPatch(0).Log2TilesV, 2);
	EXPECT_EQ(tagged.getUIVertex(v).Binding.nPatch, 2);
	EXPECT_FALSE(tagged.getUIVertex(0).Binding.bBound);
}
