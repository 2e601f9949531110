/*
 * Checks what deleting vertices, edges and patches, welding and resetting a corner do to a mesh
 * and to the user data kept beside it for each patch and vertex. Most tests open a node at a
 * level, select on its cached mesh, run the operation through the modifier and then read the
 * evaluated result, the undo texts and the prompt log. The mapping and hook tests call the delete
 * functions directly on a PatchMesh. Vertices and edges are found by position, because a delete
 * renumbers them.
 */
#include <cmath>

#include "patch_edit_fixture.h"

using namespace VXPATCHEDITTEST;

namespace
{

class CDeleteTest : public CPatchEditTest
{
protected:
	INode* openOn(const PatchMesh& mesh, int level)
	{
		INode* node = addNode(mesh);
		open(level);
		return node;
	}
	PatchMesh& mesh(INode* node) { return result(node)->patch; }
	// Gives an empty string for an empty log, where back() would be undefined.
	std::string lastPrompt() { return Ip->PromptLog().empty() ? std::string() : Ip->PromptLog().back(); }
};

} // namespace

TEST_F(CDeleteTest, CentreVertexOfAGridTakesEverything)
{
	INode* node = openOn(gridMesh(), EP_VERTEX);
	// The vertex at (1, 1) is a corner of all four patches, so every patch goes, and the nine
	// vertices go with them as no patch is left to use them.
	selectVertices(node, {vertexAt(*cached(node), 1, 1)});
	Mod->DeleteSelection();
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Delete Vertex"});
	const PatchMesh& m = mesh(node);
	EXPECT_EQ(m.numPatches, 0);
	EXPECT_EQ(m.numVerts, 0);
	EXPECT_EQ(m.numVecs, 0);
	EXPECT_EQ(result(node)->PatchData->getUIPatchSize(), 0);
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(mesh(node).numPatches, 4);
	EXPECT_EQ(mesh(node).numVerts, 9);
}

TEST_F(CDeleteTest, PatchOfTwoKeepsTheSharedEdgeAndTheSelectionOfWhatStays)
{
	INode* node = openOn(stripMesh(), EP_PATCH);
	PatchMesh* m = cached(node);
	// Copied by value before the delete, since vector indices change with it. Each edge has two
	// vectors in vec, so edge 2 starts at 2 * 2 = 4.
	const Point3 sharedVec = m->vecs[size_t(m->patches[0].vec[4])].p; // edge 2 of the first patch: the shared one
	m->patchSel.Set(1);
	m->vertSel.Set(vertexAt(*m, 0, 1));
	Mod->DeleteSelection();
	const PatchMesh& out = mesh(node);
	ASSERT_EQ(out.numPatches, 1);
	EXPECT_EQ(out.numVerts, 4);
	EXPECT_EQ(out.numVecs, 12); // the kept patch's 8 edge vectors and 4 interiors
	EXPECT_NE(vertexAt(out, 1, 0), -1);
	EXPECT_NE(vertexAt(out, 1, 1), -1);
	EXPECT_EQ(vertexAt(out, 2, 0), -1);
	EXPECT_EQ(out.vecs[size_t(out.patches[0].vec[4])].p, sharedVec);
	EXPECT_EQ(out.vertSel.NumberSet(), 1);
	// The selection bit has to follow its vertex to the new number, so it is looked up by position
	// again and not by the old index.
	EXPECT_TRUE(out.vertSel[vertexAt(out, 0, 1)]);
	EXPECT_EQ(out.patchSel.NumberSet(), 0);
	// The bit array must be resized with the edges, or later code would index it by edge numbers
	// it doesn't have.
	EXPECT_EQ(out.edgeSel.GetSize(), out.numEdges);
	EXPECT_EQ(result(node)->PatchData->getUIVertexSize(), 4);
}

TEST_F(CDeleteTest, SharedEdgeTakesBothPatchesOpenEdgeItsOne)
{
	INode* node = openOn(stripMesh(), EP_EDGE);
	auto selectEdge = [&](Point3 a, Point3 b)
	{
		PatchMesh* m = cached(node);
		m->edgeSel.ClearAll();
		for (int e = 0; e < m->numEdges; ++e)
		{
			const Point3 p = m->verts[size_t(m->edges[size_t(e)].v1)].p, q = m->verts[size_t(m->edges[size_t(e)].v2)].p;
			// An edge may run either way between its two ends, so both orders count as a match.
			if ((p == a && q == b) || (p == b && q == a))
				m->edgeSel.Set(e);
		}
		ASSERT_EQ(m->edgeSel.NumberSet(), 1);
	};
	selectEdge(Point3(2, 0, 0), Point3(2, 1, 0)); // open
	Mod->DeleteSelection();
	EXPECT_EQ(mesh(node).numPatches, 1);
	EXPECT_EQ(mesh(node).numVerts, 4);
	ASSERT_TRUE(theHold.Undo());
	selectEdge(Point3(1, 0, 0), Point3(1, 1, 0)); // shared
	Mod->DeleteSelection();
	EXPECT_EQ(mesh(node).numPatches, 0);
	// The first delete was undone and is no longer listed, so one entry remains from the two
	// deletes.
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Delete Edge"});
}

TEST_F(CDeleteTest, NothingToDeleteLeavesNoUndoAndSaysWhy)
{
	INode* node = openOn(stripMesh(), EP_PATCH);
	Mod->DoPatchDelete();
	EXPECT_EQ(lastPrompt(), "temp 2000 No patches selected");
	EXPECT_TRUE(theHold.UndoTexts().empty());
	// At the object and tile levels the delete key does nothing at all.
	for (int level : {EP_OBJECT, EP_TILE})
	{
		Ip->SetSubObjectLevel(level);
		// Everything is selected so that a delete at these levels would have something to take.
		cached(node)->vertSel.SetAll();
		cached(node)->patchSel.SetAll();
		// The earlier prompt stays in the log, so silence is shown by an unchanged count, not by
		// the last text.
		const size_t prompts = Ip->PromptLog().size();
		Mod->DeleteSelection();
		EXPECT_EQ(Ip->PromptLog().size(), prompts);
		EXPECT_EQ(mesh(node).numPatches, 2);
	}
}

TEST_F(CDeleteTest, CurvedMappingKeepsTheHandlesMapVertices)
{
	PatchMesh strip = stripMesh();
	// Channel 1: four corners, eight handles and four interiors of map vertices per patch.
	strip.setMapSupport(1);
	strip.setNumMapVerts(1, 32);
	strip.setNumMapPatches(1, 2);
	// Each map vertex carries its own number as x, which tells after the renumbering which ones
	// were kept.
	for (int i = 0; i < 32; ++i)
		strip.mapVerts(1)[i] = Point3(float(i), 0, 0);
	for (int p = 0; p < 2; ++p)
	{
		TVPatch& tp = strip.mapPatches(1)[p];
		// Patch p owns the 16 numbers from 16 * p: corners at 0 to 3, handles at 4 to 11,
		// interiors at 12 to 15.
		for (int j = 0; j < 4; ++j)
			tp.tv[j] = 16 * p + j;
		for (int h = 0; h < 8; ++h)
			tp.handles[h] = 16 * p + 4 + h;
		for (int j = 0; j < 4; ++j)
			tp.interiors[j] = 16 * p + 12 + j;
	}
	strip.patches[0].SetAuto(FALSE); // a manual interior keeps its interiors' map vertices
	strip.patchSel.Set(1);
	FPatchMesh f(&strip);
	DeleteSelectedPatches(&strip, &f);
	// Patch 1 takes its 16 of the 32 along. The kept patch's handle h must still find x = 4 + h,
	// and its interior 3 finds 12 + 3 = 15.
	ASSERT_EQ(strip.getNumMapVerts(1), 16);
	ASSERT_EQ(strip.getNumMapPatches(1), 1);
	const TVPatch& tp = strip.mapPatches(1)[0];
	for (int h = 0; h < 8; ++h)
		EXPECT_EQ(strip.mapVerts(1)[tp.handles[h]].p.x, float(4 + h));
	EXPECT_EQ(strip.mapVerts(1)[tp.interiors[3]].p.x, 15.f);
	EXPECT_EQ(f.getUIPatchSize(), 1);

	// Automatic interiors give theirs up.
	PatchMesh autoStrip = stripMesh();
	autoStrip.setMapSupport(1);
	autoStrip.setNumMapVerts(1, 16);
	autoStrip.setNumMapPatches(1, 2);
	for (int p = 0; p < 2; ++p)
	{
		TVPatch& t = autoStrip.mapPatches(1)[p];
		// Both patches share corners 0 to 3 and, below, handles 12 to 15; only the interiors are
		// their own, 4 to 7 and 8 to 11. The kept patch is automatic, so its interiors go as well
		// as the deleted one's: 16 - 8 = 8.
		for (int j = 0; j < 4; ++j)
			t.tv[j] = j, t.interiors[j] = 4 + 4 * p + j;
		for (int h = 0; h < 8; ++h)
			t.handles[h] = 12 + (h % 4);
	}
	autoStrip.patchSel.Set(1);
	DeleteSelectedPatches(&autoStrip, nullptr);
	EXPECT_EQ(autoStrip.getNumMapVerts(1), 8); // four corners and four handles
}

TEST_F(CDeleteTest, WeldSaysWhatItFoundAndRenumbersTheUserData)
{
	INode* node = openOn(stripMesh(), EP_VERTEX);
	const int a = vertexAt(*cached(node), 2, 0), b = vertexAt(*cached(node), 2, 1);
	selectVertices(node, {a});
	// One vertex can't be welded to anything, and it gets the same prompt as an empty selection.
	Mod->DoVertWeld();
	EXPECT_EQ(lastPrompt(), "temp 2000 No vertices selected");
	selectVertices(node, {a, b});
	Mod->DoVertWeld();
	EXPECT_EQ(lastPrompt(), "temp 2000 No vertices within weld threshold.");
	EXPECT_TRUE(theHold.UndoTexts().empty());
	// Two vertices 0.05 apart merge at the default threshold.
	cached(node)->verts[size_t(b)].p = cached(node)->verts[size_t(a)].p + Point3(0, 0.05f, 0);
	Mod->DoVertWeld();
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Weld Vertex"});
	FPO* out = result(node);
	// The strip's six vertices become five, and the user data must shrink with them to stay
	// matched by index.
	EXPECT_EQ(out->patch.numVerts, 5);
	EXPECT_EQ(out->PatchData->getUIVertexSize(), 5);
}

TEST_F(CDeleteTest, ResetPutsTheHandlesOfAFlatCornerBackInItsPlane)
{
	PatchMesh quad = quadMesh({TQuad{{{0, 0}, {0, 3}, {3, 3}, {3, 0}}}});
	INode* node = openOn(quad, EP_VERTEX);
	PatchMesh* m = cached(node);
	const int corner = vertexAt(*m, 0, 0);
	for (int k = 0; k < m->verts[size_t(corner)].vectors.Count(); ++k)
		m->vecs[size_t(m->verts[size_t(corner)].vectors[k])].p.z = 2; // lifted out of the plane
	selectVertices(node, {corner});
	Mod->DoVertReset();
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Reset Vertex"});
	const PatchMesh& out = mesh(node);
	std::vector<Point3> handles;
	for (int k = 0; k < out.verts[size_t(corner)].vectors.Count(); ++k)
		handles.push_back(out.vecs[size_t(out.verts[size_t(corner)].vectors[k])].p);
	// Two edges meet at the corner of a single quad, and each has one handle there.
	ASSERT_EQ(handles.size(), 2u);
	for (const Point3& h : handles)
	{
		EXPECT_NEAR(h.z, 0, 1e-5);
		// The handles belong at (1, 0) and (0, 1), in either order: both have coordinate sum 1 and
		// product 0, so the test needn't know which is which.
		EXPECT_NEAR(h.x + h.y, 1, 1e-5); // one third of the 3-unit edge
		EXPECT_NEAR(h.x * h.y, 0, 1e-5);
	}
	// With nothing selected the reset says nothing.
	selectVertices(node, {});
	const size_t prompts = Ip->PromptLog().size();
	Mod->DoVertReset();
	EXPECT_EQ(Ip->PromptLog().size(), prompts);
}

// Hooks name vertices and edges by index: a delete that renumbers both keeps each hook on the same
// vertex and edge, and drops a hook whose vertex goes.
TEST(PatchEditDeleteParts, HooksFollowTheRenumbering)
{
	PatchMesh m = quadMesh({TQuad{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, TQuad{{{1, 0}, {1, 1}, {2, 1}, {2, 0}}},
	                        TQuad{{{2, 0}, {2, 1}, {3, 1}, {3, 0}}}});
	// The hooked vertex and its edge: the last vertex, and the edge of the last patch from (2, 1) to
	// (3, 1), both numbered after what the first patch takes away.
	const int vert = vertexAt(m, 3, 0), gone = vertexAt(m, 0, 0);
	int edge = -1;
	for (int e = 0; e < m.numEdges; ++e)
	{
		const Point3 a = m.verts[size_t(m.edges[size_t(e)].v1)].p, b = m.verts[size_t(m.edges[size_t(e)].v2)].p;
		if ((a == Point3(2, 1, 0) && b == Point3(3, 1, 0)) || (b == Point3(2, 1, 0) && a == Point3(3, 1, 0)))
			edge = e;
	}
	ASSERT_GE(edge, 0);
	// The hooked vertex must be numbered after the one that goes, or its number needn't drop and
	// the check for a lower one would prove nothing.
	ASSERT_GT(vert, gone);
	const Point3 ends[2] = {m.verts[size_t(m.edges[size_t(edge)].v1)].p, m.verts[size_t(m.edges[size_t(edge)].v2)].p};
	// Both hooks name the same surviving edge, so the second can only be dropped on account of its
	// vertex.
	m.hooks = {{vert, edge}, {gone, edge}};
	const Point3 hooked = m.verts[size_t(vert)].p;
	// No vertex is marked. The one at (0, 0) goes because patch 0 was the only patch using it.
	BitArray verts(m.numVerts), patches(m.numPatches);
	patches.Set(0);
	DeleteMeshParts(&m, nullptr, verts, patches);
	ASSERT_EQ(m.numPatches, 2);
	ASSERT_EQ(m.hooks.size(), 1u);
	const PatchHook h = m.hooks[0];
	ASSERT_GE(h.vert, 0);
	ASSERT_LT(h.vert, m.numVerts);
	EXPECT_LT(h.vert, vert);
	EXPECT_EQ(m.verts[size_t(h.vert)].p, hooked);
	ASSERT_GE(h.edge, 0);
	ASSERT_LT(h.edge, m.numEdges);
	const Point3 a = m.verts[size_t(m.edges[size_t(h.edge)].v1)].p, b = m.verts[size_t(m.edges[size_t(h.edge)].v2)].p;
	EXPECT_TRUE((a == ends[0] && b == ends[1]) || (a == ends[1] && b == ends[0]));
	// Fixing the hooks moves the hooked vertex alone.
	const std::vector<Point3> before = vertPositions(m);
	m.HookFixTopology();
	for (int v = 0; v < m.numVerts; ++v)
		if (v != h.vert)
		{
			EXPECT_EQ(m.verts[size_t(v)].p, before[size_t(v)]) << v;
		}
	// The fix puts the vertex halfway between the ends of its edge: from (3, 0, 0) to (2.5, 1, 0).
	EXPECT_LT((m.verts[size_t(h.vert)].p - (ends[0] + ends[1]) / 2.f).Length(), 1e-5f);
}
