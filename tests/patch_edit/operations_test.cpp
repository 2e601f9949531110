/*
 * Runs the modifier's editing operations on small flat meshes: adding, subdividing, turning,
 * hiding, tile counts, smoothing, material ids, extruding, bevelling and binding. Selections are
 * written to the cached mesh, the operation is called, and the outcome is read from the node's
 * result. Beside the patch mesh runs a second structure with tile and binding data, whose patch
 * and vertex counts have to stay equal to the mesh's. Many tests also check the undo texts, since
 * an operation should leave one entry, and a prompt with no entry when nothing is selected.
 */
#include <cmath>

#include "patch_edit_fixture.h"

using namespace VXPATCHEDITTEST;

namespace
{

class COperationsTest : public CPatchEditTest
{
protected:
	// The node has to be there before the modifier is opened at the given level.
	INode* openOn(const PatchMesh& mesh, int level)
	{
		INode* node = addNode(mesh);
		open(level);
		return node;
	}
	PatchMesh& mesh(INode* node) { return result(node)->patch; }
	FPatchMesh& user(INode* node) { return *result(node)->PatchData; }
	// Returns a copy, and an empty string while nothing has been prompted.
	std::string lastPrompt() { return Ip->PromptLog().empty() ? std::string() : Ip->PromptLog().back(); }
	// Selects the edge between two positions of the cached mesh.
	void selectEdge(INode* node, Point3 a, Point3 b, bool clear = true)
	{
		// Matches the two end points in either direction with exact float comparison, which works
		// because the test meshes sit on whole numbers. If no edge fits, nothing is selected and
		// no error is raised. With clear set to false the edge joins the current selection.
		PatchMesh* m = cached(node);
		if (clear)
			m->edgeSel.ClearAll();
		for (int e = 0; e < m->numEdges; ++e)
		{
			const Point3 p = m->verts[size_t(m->edges[size_t(e)].v1)].p, q = m->verts[size_t(m->edges[size_t(e)].v2)].p;
			if ((p == a && q == b) || (p == b && q == a))
				m->edgeSel.Set(e);
		}
	}
	void selectPatches(INode* node, const std::vector<int>& patches)
	{
		PatchMesh* m = cached(node);
		m->patchSel.ClearAll();
		for (int p : patches)
			m->patchSel.Set(p);
	}
	static bool near(const Point3& a, const Point3& b) { return Length(a - b) < 1e-4f; }
};

PatchMesh squareMesh()
{
	// The corner order fixes the edge numbers: side 2 runs from the third corner (1,1) to the
	// fourth (1,0). The tests that use edge[2] depend on this.
	return quadMesh({TQuad{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}});
}

} // namespace

TEST_F(COperationsTest, AddQuadContinuesTheSquareAcrossItsOpenEdge)
{
	INode* node = openOn(squareMesh(), EP_EDGE);
	// The open side at x = 1. The new quad continues the square one unit outwards, to x = 2, and
	// adds two vertices to the four.
	selectEdge(node, Point3(1, 0, 0), Point3(1, 1, 0));
	Mod->DoPatchAdd(PATCH_QUAD);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Patch Add"});
	const PatchMesh& m = mesh(node);
	ASSERT_EQ(m.numPatches, 2);
	ASSERT_EQ(m.numVerts, 6);
	// Either of the two new corners may come first, so both orders are accepted.
	EXPECT_TRUE(near(m.verts[4].p, Point3(2, 0, 0)) || near(m.verts[4].p, Point3(2, 1, 0)));
	EXPECT_NE(vertexAt(m, 2, 0), -1);
	EXPECT_NE(vertexAt(m, 2, 1), -1);
	// Growing from a flat square must also keep the curve handles in its plane.
	for (const PatchVec& v : m.vecs)
		EXPECT_FLOAT_EQ(v.p.z, 0.f);
	EXPECT_EQ(user(node).getUIPatchSize(), 2);
	EXPECT_EQ(user(node).getUIVertexSize(), 6);
	// Adding a quad shows no message box, unlike the triangle in the next test.
	EXPECT_TRUE(Boxes.Calls.empty());
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(mesh(node).numPatches, 1);
}

TEST_F(COperationsTest, AddTriWarnsThenPlacesOneVertexOnTheAxis)
{
	INode* node = openOn(squareMesh(), EP_EDGE);
	selectEdge(node, Point3(1, 0, 0), Point3(1, 1, 0));
	Mod->DoPatchAdd(PATCH_TRI);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Caption, "C'est pas cool les tripatches...");
	const PatchMesh& m = mesh(node);
	ASSERT_EQ(m.numPatches, 2);
	EXPECT_EQ(m.patches[1].type, PATCH_TRI);
	ASSERT_EQ(m.numVerts, 5);
	// One vertex, 4 + 1 = 5, opposite the middle of the edge: y = 0.5, and one unit out from x =
	// 1.
	EXPECT_TRUE(near(m.verts[4].p, Point3(2, 0.5f, 0)));
}

TEST_F(COperationsTest, AddOnSharedEdgesOnlyIsStillAccepted)
{
	INode* node = openOn(stripMesh(), EP_EDGE);
	// The edge between the strip's two patches has a patch on both sides. No patch is added to it,
	// yet the command still leaves its undo entry.
	selectEdge(node, Point3(1, 0, 0), Point3(1, 1, 0));
	Mod->DoPatchAdd(PATCH_QUAD);
	EXPECT_EQ(mesh(node).numPatches, 2);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Patch Add"});
}

TEST_F(COperationsTest, AddOnNeighbouringEdgesWeldsTheCoincidingCorner)
{
	// Two open edges meeting at (1,0): their new corners at (1,-1) and (2,0)... each patch gets its
	// own; a third edge's patch landing on an existing vertex is merged.
	INode* node = openOn(stripMesh(), EP_EDGE);
	selectEdge(node, Point3(0, 0, 0), Point3(1, 0, 0));
	// Passing false keeps the first edge selected, so both patches are added by a single command.
	selectEdge(node, Point3(1, 0, 0), Point3(2, 0, 0), false);
	Mod->DoPatchAdd(PATCH_QUAD);
	const PatchMesh& m = mesh(node);
	ASSERT_EQ(m.numPatches, 4);
	// (0,-1), (1,-1), (1,-1), (2,-1): the two at (1,-1) are one.
	EXPECT_EQ(m.numVerts, 6 + 3);
	// The merged corner must also disappear from the tile data, or its vertex numbers would no
	// longer line up with the mesh.
	EXPECT_EQ(user(node).getUIVertexSize(), m.numVerts);
	EXPECT_EQ(user(node).getUIPatchSize(), 4);
}

TEST_F(COperationsTest, NoSelectedEdgePromptsForAddAndSubdivide)
{
	INode* node = openOn(stripMesh(), EP_EDGE);
	// The selection is emptied on purpose: both commands must prompt and leave the undo stack
	// empty.
	cached(node)->edgeSel.ClearAll();
	Mod->DoPatchAdd(PATCH_QUAD);
	EXPECT_EQ(lastPrompt(), "temp 2000 No valid edges selected");
	Mod->DoSubdivide();
	EXPECT_EQ(lastPrompt(), "temp 2000 No valid edges selected");
	EXPECT_TRUE(theHold.UndoTexts().empty());
}

TEST_F(COperationsTest, SubdivideCommandsAreOneUndoStep)
{
	INode* node = openOn(stripMesh(), EP_PATCH);
	selectPatches(node, {0});
	Mod->DoSubdivide();
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Patch Subdivide"});
	EXPECT_GT(mesh(node).numPatches, 2);
	// Subdividing replaces patches, and the tile data has to follow with one entry per patch.
	EXPECT_EQ(user(node).getUIPatchSize(), mesh(node).numPatches);
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(mesh(node).numPatches, 2);
}

TEST_F(COperationsTest, PatchAddRecordReplaysQuadsAndRefusesOtherTypes)
{
	PatchMesh m = squareMesh();
	FPatchMesh f(&m);
	// The bit array needs its size before bits are set.
	m.edgeSel.SetSize(m.numEdges);
	for (int e = 0; e < m.numEdges; ++e)
		m.edgeSel.Set(e);
	PatchAddRecord rec;
	rec.type = 5;
	// An unknown type is refused before anything changes, so the mesh still has its one patch.
	EXPECT_FALSE(rec.Redo(&m, &f, 0));
	EXPECT_EQ(m.numPatches, 1);
	rec.type = PATCH_QUAD;
	EXPECT_TRUE(rec.Redo(&m, &f, 0));
	// The four open edges of the square grow one quad each: 1 + 4 = 5.
	EXPECT_EQ(m.numPatches, 5);
	EXPECT_EQ(f.getUIPatchSize(), 5);
}

TEST_F(COperationsTest, TurnBackAndFourTurnsRestore)
{
	PatchMesh m = stripMesh();
	FPatchMesh f(&m);
	m.patchSel.SetSize(m.numPatches);
	m.patchSel.Set(0);
	// The arguments are powers of two: 2 tiles in U by 4 in V, eight in all.
	f.getUIPatch(0).Init(1, 2);
	for (int i = 0; i < f.getUIPatch(0).getTileSize(); ++i)
	{
		tileDesc& d = f.getUIPatch(0).getTileDesc(i);
		d.NumLayers = 1;
		// Number and rotation differ from tile to tile, so a tile moved to the wrong place or
		// turned the wrong way shows up in the comparison.
		d.Layer[0].Tile = VXMISC::uint16(i);
		d.Layer[0].Rotate = VXMISC::uint8(i & 3);
	}
	for (int i = 0; i < f.getUIPatch(0).getColorSize(); ++i)
		f.getUIPatch(0).setColor(i, VXMISC::uint32(i));
	// Both structures are copied by value, because turning works on the originals in place.
	const PatchMesh m0 = m;
	const std::vector<UI_PATCH> u0 = *f.UIPatch;
	TurnPatch(&m, &f, TRUE);
	// A quarter turn swaps the two directions, so (1, 2) becomes (2, 1), and corner 0 takes over
	// what was corner 1.
	EXPECT_EQ(f.getUIPatch(0).Log2TilesU, 2);
	EXPECT_EQ(f.getUIPatch(0).Log2TilesV, 1);
	EXPECT_EQ(m.patches[0].v[0], m0.patches[0].v[1]);
	TurnPatch(&m, &f, FALSE);
	EXPECT_TRUE(m == m0);
	EXPECT_EQ(*f.UIPatch, u0);
	// Four quarter turns in one direction make a full circle, so the mesh, tile counts and colours
	// must be back where they began.
	for (int i = 0; i < 4; ++i)
		TurnPatch(&m, &f, TRUE);
	EXPECT_TRUE(m == m0);
	EXPECT_EQ(f.getUIPatch(0).Log2TilesU, 1);
	EXPECT_EQ(f.getUIPatch(0).getColor(3), 3u);
}

TEST_F(COperationsTest, TurnIsAPatchChange)
{
	INode* node = openOn(stripMesh(), EP_PATCH);
	selectPatches(node, {1});
	Mod->DoTurnPatch(TRUE);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Patch Change"});
	// With nothing selected the same command prompts instead.
	selectPatches(node, {});
	Mod->DoTurnPatch(FALSE);
	EXPECT_EQ(lastPrompt(), "temp 2000 No patches selected");
}

TEST_F(COperationsTest, HideKeepsSharedCornersAndUnhideIsOneStep)
{
	INode* node = openOn(stripMesh(), EP_PATCH);
	selectPatches(node, {1});
	Mod->DoHide();
	{
		const PatchMesh& m = mesh(node);
		EXPECT_TRUE(m.patches[1].IsHidden());
		EXPECT_FALSE(m.patches[0].IsHidden());
		// The corners at x = 1 also belong to patch 0, which is still visible, so they stay. Those
		// at x = 2 belong to the hidden patch alone and go with it.
		EXPECT_FALSE(m.verts[size_t(vertexAt(m, 1, 0))].IsHidden());
		EXPECT_FALSE(m.verts[size_t(vertexAt(m, 1, 1))].IsHidden());
		EXPECT_TRUE(m.verts[size_t(vertexAt(m, 2, 0))].IsHidden());
		// A hidden patch must not remain selected, or later commands would work on it unseen.
		EXPECT_EQ(m.patchSel.NumberSet(), 0);
	}
	Ip->SetSubObjectLevel(EP_VERTEX);
	selectVertices(node, {vertexAt(*cached(node), 0, 0)});
	Mod->DoHide();
	// Hiding a vertex hides the patch that uses it. Now both patches are hidden, so the shared
	// corners that were spared above disappear as well.
	EXPECT_TRUE(mesh(node).patches[0].IsHidden());
	EXPECT_TRUE(mesh(node).verts[size_t(vertexAt(mesh(node), 1, 0))].IsHidden());
	Mod->DoUnhideAll();
	// Two hides and one unhide. The unhide is a single step, so one undo brings back both hidden
	// patches.
	EXPECT_EQ(theHold.UndoTexts(), (std::vector<std::string>{"Patch Change", "Patch Change", "Patch Change"}));
	for (const PatchVert& v : mesh(node).verts)
		EXPECT_FALSE(v.IsHidden());
	ASSERT_TRUE(theHold.Undo());
	EXPECT_TRUE(mesh(node).patches[0].IsHidden());
	EXPECT_TRUE(mesh(node).patches[1].IsHidden());
}

TEST_F(COperationsTest, HideAtObjectLevelOrWithNothingDoesNothing)
{
	INode* node = openOn(stripMesh(), EP_OBJECT);
	const size_t prompts = Ip->PromptLog().size();
	Mod->DoHide();
	// At the object level the command returns without even a prompt; at the edge level an empty
	// selection does prompt.
	EXPECT_EQ(Ip->PromptLog().size(), prompts);
	Ip->SetSubObjectLevel(EP_EDGE);
	cached(node)->edgeSel.ClearAll();
	Mod->DoHide();
	EXPECT_EQ(lastPrompt(), "temp 2000 No edges selected");
	EXPECT_TRUE(theHold.UndoTexts().empty());
}

TEST_F(COperationsTest, TileCountQueriesSettingAndBalance)
{
	INode* node = openOn(stripMesh(), EP_PATCH);
	FPatchMesh* f = nullptr;
	data(node)->TempData(Mod)->GetPatch(0, f);
	// Sizes are stored as powers of two: 4 x 4 here and 8 x 4 for the other patch. U differs,
	// which is reported as -1; V is 2 in both.
	f->getUIPatch(0).Init(2, 2);
	f->getUIPatch(1).Init(3, 2);
	selectPatches(node, {0, 1});
	EXPECT_EQ(Mod->GetSelTessU(), -1);
	EXPECT_EQ(Mod->GetSelTessV(), 2);
	Mod->SetSelTess(1, 1);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Tile count in U and V change"});
	EXPECT_EQ(Mod->GetSelTessU(), 1);
	// An 8 x 8 selected beside a 16 x 16: the neighbour takes 8 along the shared edge only.
	f = nullptr;
	data(node)->TempData(Mod)->GetPatch(0, f);
	f->getUIPatch(0).Init(3, 3);
	f->getUIPatch(1).Init(4, 4);
	selectPatches(node, {0});
	Mod->BalanceSelPatch();
	const PatchMesh& m = mesh(node);
	const int e = m.patches[0].edge[2]; // the shared edge: from (1,1) to (1,0)
	// Gives the side of patch 1 on which the shared edge lies. The tiles along an odd side are
	// counted in U and along an even one in V, so the checks below pick the count from the lowest
	// bit of s.
	const int s = WhereIsTheEdge(1, e, m);
	const UI_PATCH& n = user(node).getUIPatch(1);
	// The count along the shared edge drops from 4 to 3, that is from 16 tiles to 8. The one
	// across it keeps 16.
	EXPECT_EQ((s & 1) ? n.Log2TilesU : n.Log2TilesV, 3);
	EXPECT_EQ((s & 1) ? n.Log2TilesV : n.Log2TilesU, 4);
	EXPECT_EQ(user(node).getUIPatch(0).Log2TilesU, 3);
	EXPECT_EQ(user(node).getUIPatch(0).Log2TilesV, 3);
}

TEST_F(COperationsTest, SmoothFlagsOnASharedEdgeAndTheMixedState)
{
	INode* node = openOn(stripMesh(), EP_EDGE);
	EXPECT_EQ(Mod->GetSelSmoothFlags(), 0);
	selectEdge(node, Point3(1, 0, 0), Point3(1, 1, 0));
	Mod->SetSmoothFlags(1);
	EXPECT_EQ(Mod->GetSelSmoothFlags(), 1);
	const PatchMesh& m = mesh(node);
	const int e = m.patches[0].edge[2];
	// The flag is stored per patch side, so a shared edge has it twice and both copies must be
	// set.
	EXPECT_TRUE(user(node).getUIPatch(0).getEdgeFlag(WhereIsTheEdge(0, e, m)));
	EXPECT_TRUE(user(node).getUIPatch(1).getEdgeFlag(WhereIsTheEdge(1, e, m)));
	selectEdge(node, Point3(0, 0, 0), Point3(1, 0, 0), false);
	// 2 stands for a mix: the shared edge has the flag and the newly added one does not.
	EXPECT_EQ(Mod->GetSelSmoothFlags(), 2);
	cached(node)->edgeSel.ClearAll();
	Mod->SetSmoothFlags(0);
	EXPECT_EQ(lastPrompt(), "temp 2000 No edges selected");
}

TEST_F(COperationsTest, MaterialIdsSelectByIdAndNextFreeId)
{
	std::vector<TQuad> quads;
	for (int x = 0; x < 3; ++x)
		quads.push_back(TQuad{{{x, 0}, {x, 1}, {x + 1, 1}, {x + 1, 0}}});
	INode* node = openOn(quadMesh(quads), EP_PATCH);
	PatchMesh* m = cached(node);
	// The ids in use are 0, 1 and 3, so 2 is the first gap and 3 the highest.
	m->setPatchMtlIndex(0, 0);
	m->setPatchMtlIndex(1, 1);
	m->setPatchMtlIndex(2, 3);
	ModContext* mc = static_cast<IDerivedObject*>(node->GetObjectRef())->GetModContext(0);
	selectPatches(node, {});
	EXPECT_EQ(Mod->GetNextAvailMtlID(mc), 2);
	EXPECT_EQ(Mod->GetMaxMtlID(mc), 3);
	// -1 covers two situations: nothing selected, as here, and selected patches whose ids differ,
	// as further down.
	EXPECT_EQ(Mod->GetSelMatIndex(), -1);
	selectPatches(node, {0});
	// FALSE keeps the present selection: patch 2 with id 3 joins patch 0.
	Mod->SelectByMat(3, FALSE);
	EXPECT_EQ(cached(node)->patchSel.NumberSet(), 2);
	EXPECT_EQ(Mod->GetSelMatIndex(), -1);
	Mod->SetSelMatIndex(5);
	EXPECT_EQ(Mod->GetSelMatIndex(), 5);
	EXPECT_EQ(Mod->GetSelFaceUniqueMtlID(mc), 5);
	EXPECT_EQ(theHold.UndoTexts(), (std::vector<std::string>{"Select By Material ID", "Patch material ID change"}));
	// Ids 1 and 5 now (patch 1 has 1): the lowest is above 0.
	selectPatches(node, {});
	EXPECT_EQ(Mod->GetNextAvailMtlID(mc), 0);
}

TEST_F(COperationsTest, ExtrudeAcceptedIsOneStepCancelledLeavesTheMesh)
{
	INode* node = openOn(stripMesh(), EP_PATCH);
	selectPatches(node, {0});
	// A copy and not a reference, because the mesh is about to change.
	const PatchMesh before = mesh(node);
	Mod->StartExtrude(0);
	Mod->ApplyExtrude(0, 1.f, 0);
	Mod->ApplyExtrude(0, 2.f, 0);
	// FALSE cancels: both applied amounts are discarded, and neither geometry nor undo entry
	// remains.
	Mod->FinishExtrude(0, FALSE);
	EXPECT_TRUE(theHold.UndoTexts().empty());
	EXPECT_EQ(mesh(node).numPatches, before.numPatches);
	EXPECT_EQ(vertPositions(mesh(node)), vertPositions(before));
	Mod->StartExtrude(0);
	Mod->ApplyExtrude(0, 5.f, 0);
	Mod->FinishExtrude(0, TRUE);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Extrude"});
	EXPECT_GT(mesh(node).numPatches, 2);
	EXPECT_EQ(user(node).getUIPatchSize(), mesh(node).numPatches);
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(mesh(node).numPatches, 2);
}

TEST_F(COperationsTest, ExtrudeWithoutPatchesPromptsAtEveryStep)
{
	INode* node = openOn(stripMesh(), EP_PATCH);
	selectPatches(node, {});
	const size_t before = Ip->PromptLog().size();
	Mod->StartExtrude(0);
	Mod->ApplyExtrude(0, 1.f, 0);
	Mod->FinishExtrude(0, TRUE);
	int prompts = 0;
	for (size_t i = before; i < Ip->PromptLog().size(); ++i)
		prompts += Ip->PromptLog()[i] == "temp 2000 No patches selected";
	// Three calls are made but just two prompts come. Counting starts at the saved log size, so
	// earlier prompts don't interfere.
	EXPECT_EQ(prompts, 2);
	EXPECT_TRUE(theHold.UndoTexts().empty());
	EXPECT_EQ(Mod->inExtrude, 0);
}

TEST_F(COperationsTest, DragAmountCountsOnlyTheVerticalMotion)
{
	ViewExp* vpt = Ip->GetActiveViewport();
	const IPoint2 press(100, 100);
	const float up = DragAmount(vpt, press, IPoint2(100, 80));
	// Screen y grows downwards, so going from 100 to 80 is an upward drag and counts as positive.
	// The same way down gives the negative, and 60 pixels sideways give zero.
	EXPECT_GT(up, 0.f);
	EXPECT_FLOAT_EQ(DragAmount(vpt, press, IPoint2(100, 120)), -up);
	EXPECT_FLOAT_EQ(DragAmount(vpt, press, IPoint2(160, 100)), 0.f);
}

TEST_F(COperationsTest, BevelModeRightClickInTheOutlineKeepsTheExtrusion)
{
	INode* node = openOn(stripMesh(), EP_PATCH);
	selectPatches(node, {0});
	EPM_BevelCMode mode(Mod, Ip);
	// The handler is driven through its base class, with the point number as the second argument
	// after the window.
	MouseCallBack& bevel = mode.eproc;
	// The gesture has two stages. Point 0 starts the extrusion, the move sets its height, and
	// point 1 fixes it and starts the outline. The abort at point 2 takes back the outline alone,
	// so the finished "Extrude" remains as the one undo entry.
	bevel.proc(nullptr, MOUSE_POINT, 0, 0, IPoint2(100, 100));
	bevel.proc(nullptr, MOUSE_MOVE, 1, 0, IPoint2(100, 80));
	bevel.proc(nullptr, MOUSE_POINT, 1, 0, IPoint2(100, 80));
	bevel.proc(nullptr, MOUSE_MOVE, 2, 0, IPoint2(100, 70));
	bevel.proc(nullptr, MOUSE_ABORT, 2, 0, IPoint2(100, 70));
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Extrude"});
	EXPECT_GT(mesh(node).numPatches, 2);
	EXPECT_EQ(Mod->inExtrude, 0);
	EXPECT_EQ(Mod->inBevel, 0);
	EXPECT_EQ(Ip->ViewportsHeld(), 0);
}

TEST_F(COperationsTest, UnbindWithoutVerticesPrompts)
{
	INode* node = openOn(stripMesh(), EP_VERTEX);
	cached(node)->vertSel.ClearAll();
	Mod->DoUnbind();
	EXPECT_EQ(lastPrompt(), "temp 2000 No vertices selected");
	EXPECT_TRUE(theHold.UndoTexts().empty());
}

// A 2 x 2 patch with two unit patches against its edge at x = 2, and a 4 x 4 one with four.
PatchMesh hookMesh()
{
	// The long edge at x = 2 has the small patches' common corner (2,1) at its middle, which is
	// the vertex the bind tests work with.
	return quadMesh({TQuad{{{0, 0}, {0, 2}, {2, 2}, {2, 0}}}, TQuad{{{2, 0}, {2, 1}, {3, 1}, {3, 0}}},
	                 TQuad{{{2, 1}, {2, 2}, {3, 2}, {3, 1}}}});
}
PatchMesh tripleMesh()
{
	std::vector<TQuad> quads{TQuad{{{0, 0}, {0, 4}, {4, 4}, {4, 0}}}};
	// Leaves the vertices (4,1), (4,2) and (4,3) along the big patch's edge, the three that a
	// triple hook binds together.
	for (int y = 0; y < 4; ++y)
		quads.push_back(TQuad{{{4, y}, {4, y + 1}, {5, y + 1}, {5, y}}});
	return quadMesh(quads);
}

TEST_F(COperationsTest, BindModeShowsItsCursorOverAVertexAndDrawsAnXorLine)
{
	openOn(hookMesh(), EP_VERTEX);
	// 50 pixels a unit, world (1.5, 1) in the middle: vertex (2, 1) at (125, 100).
	Ip->GetActiveViewport()->SetView(200, 200, TransMatrix(Point3(-1.5f, -1, 0)), false, 50);
	Ip->SetCommandMode(EditPatchMod::bindMode);
	int points = 0;
	MouseCallBack* mp = EditPatchMod::bindMode->MouseProc(&points);
	const IPoint2 vertex(125, 100), empty(195, 195);
	mp->proc(nullptr, MOUSE_FREEMOVE, 0, 0, vertex);
	ASSERT_TRUE(VXUI::currentCursor().has_value());
	EXPECT_EQ(VXUI::currentCursor()->Id, IDC_BIND_CUR);
	EXPECT_EQ(VXUI::currentCursor()->Module, hInstance());
	mp->proc(nullptr, MOUSE_FREEMOVE, 0, 0, empty);
	EXPECT_NE(VXUI::currentCursor()->Id, IDC_BIND_CUR);
	// A press on the vertex draws the line, a release on nothing erases it and binds nothing.
	VXUI::clearDrawCalls();
	// TRUE keeps the mouse sequence running, FALSE ends it.
	EXPECT_TRUE(mp->proc(nullptr, MOUSE_POINT, 0, 0, vertex));
	EXPECT_FALSE(mp->proc(nullptr, MOUSE_POINT, 1, 0, empty));
	int xorLines = 0;
	for (const VXUI::CDrawCall& c : VXUI::drawCalls())
		xorLines += c.Op == "LineTo" && c.Rop == R2_XORPEN;
	// Drawing the same line twice with XOR restores the pixels, so two lines mean one drawn and
	// one erased.
	EXPECT_EQ(xorLines, 2);
	EXPECT_TRUE(theHold.UndoTexts().empty());
	// A press away from every vertex starts nothing.
	EXPECT_FALSE(mp->proc(nullptr, MOUSE_POINT, 0, 0, empty));
	EXPECT_EQ(Ip->ViewportsHeld(), 0);
}

TEST_F(COperationsTest, HookIsOnePatchChangeAndUnbindingOneOfATripleFreesAll)
{
	struct
	{
		PatchMesh Mesh;
		int Kind;
	} cases[] = {{hookMesh(), 0}, {tripleMesh(), 1}};
	for (auto& c : cases)
	{
		SCOPED_TRACE(c.Kind);
		INode* node = addNode(c.Mesh);
		open(EP_VERTEX);
		PatchMesh* m = cached(node);
		// By the corner order in both meshes, side 2 of the big patch is the long edge that the
		// small patches touch.
		const int seg = m->patches[0].edge[2];
		const int x = c.Kind == 0 ? 2 : 4;
		const int middle = vertexAt(*m, x, c.Kind == 0 ? 1 : 2);
		// Kind 0 binds a single vertex, so the two outer ones are passed as -1. Kind 1 uses the
		// vertices at y = 1, 2 and 3.
		const int mid0 = c.Kind == 0 ? -1 : vertexAt(*m, x, 1), mid1 = c.Kind == 0 ? -1 : vertexAt(*m, x, 3);
		// Empties the stack so that the hook must account for its one entry.
		theHold.ClearStack();
		Mod->DoAddHook(m, mid0, middle, mid1, seg, c.Kind);
		EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Patch Change"});
		std::vector<int> bound{middle};
		if (c.Kind == 1)
			bound = {mid0, middle, mid1};
		for (int v : bound)
			EXPECT_TRUE(user(node).getUIVertex(v).Binding.bBound) << v;
		ASSERT_TRUE(theHold.Undo());
		for (int v : bound)
			EXPECT_FALSE(user(node).getUIVertex(v).Binding.bBound) << v;
		// Redo must bring the binding back, because the unbind below needs something to free.
		ASSERT_TRUE(theHold.Redo());
		// Unbinding the middle vertex alone frees the whole group.
		selectVertices(node, {middle});
		Mod->DoUnbind();
		for (int v : bound)
			EXPECT_FALSE(user(node).getUIVertex(v).Binding.bBound) << v;
		EXPECT_EQ(theHold.UndoTexts().back(), "Patch Change");
		// Resets the scene, the undo stack and the fixture's own bookkeeping, so the second case
		// starts with a new modifier and no nodes. The modifier is closed first, while its nodes
		// still exist.
		Ip->CloseModifier();
		Ip->ResetScene();
		theHold.ClearStack();
		Mod = new EditPatchMod;
		Added = false;
		Nodes.clear();
		Stacks.clear();
	}
}
