#include <set>

#include "patch_edit_fixture.h"

using namespace VXPATCHEDITTEST;

namespace
{

const CRollupPage* page(Interface* ip, int templateId)
{
	for (const CRollupPage& p : ip->RollupPages())
		if (p.TemplateId == templateId)
			return &p;
	return nullptr;
}

class CSelectTest : public CPatchEditTest
{
protected:
	void SetUp() override
	{
		CPatchEditTest::SetUp();
		Node = addNode(stripMesh());
		open(EP_VERTEX);
		Mc = static_cast<IDerivedObject*>(Node->GetObjectRef())->GetModContext(0);
		// Looking down on the strip: 100 pixels a unit, the strip's centre in the middle.
		Vpt = Ip->GetActiveViewport();
		Vpt->SetView(200, 200, TransMatrix(Point3(-1, -0.5f, 0)), false, 100);
		Vpt->ClearSubObjHitList();
	}
	void TearDown() override
	{
		Vpt->ClearSubObjHitList();
		EditPatchMod::hitLevelOverride = 0;
		EditPatchMod::filterVerts = TRUE;
		CPatchEditTest::TearDown();
	}
	// The kinds of everything in the view at the current level.
	std::set<int> hitKinds()
	{
		Vpt->ClearSubObjHitList();
		IPoint2 box[2] = {IPoint2(0, 0), IPoint2(199, 199)};
		Mod->HitTest(0, Node, HITTYPE_BOX, 1, 0, box, Vpt, Mc);
		std::set<int> kinds;
		for (HitRecord* h = Vpt->GetSubObjHitList().First(); h; h = h->Next())
		{
			EXPECT_EQ(h->hitInfo, 123456u);
			EXPECT_EQ(h->modContext, Mc);
			kinds.insert(static_cast<PatchHitData*>(h->hitData)->type);
		}
		return kinds;
	}
	// A hit record chain over the given (index, kind) hits of the node.
	std::vector<std::unique_ptr<HitRecord>> hits(const std::vector<std::pair<int, int>>& of)
	{
		std::vector<std::unique_ptr<HitRecord>> out;
		for (const auto& [index, kind] : of)
		{
			auto h = std::make_unique<HitRecord>();
			h->modContext = Mc;
			h->nodeRef = Node;
			h->hitData = new PatchHitData(cached(Node), index, kind);
			if (!out.empty())
				out.back()->next = h.get();
			out.push_back(std::move(h));
		}
		return out;
	}
	void freeHits(std::vector<std::unique_ptr<HitRecord>>& h)
	{
		for (auto& r : h)
			delete r->hitData;
	}
	INode* Node = nullptr;
	ModContext* Mc = nullptr;
	ViewExp* Vpt = nullptr;
};

} // namespace

TEST_F(CSelectTest, HitTestAsksForTheLevelsElements)
{
	EXPECT_EQ(hitKinds(), (std::set<int>{PATCH_HIT_VERTEX, PATCH_HIT_VECTOR}));
	EditPatchMod::hitLevelOverride = EP_EDGE;
	EXPECT_EQ(hitKinds(), std::set<int>{PATCH_HIT_EDGE});
	EditPatchMod::hitLevelOverride = 0;
	Ip->SetSubObjectLevel(EP_EDGE);
	EXPECT_EQ(hitKinds(), std::set<int>{PATCH_HIT_EDGE});
	Ip->SetSubObjectLevel(EP_PATCH);
	EXPECT_EQ(hitKinds(), std::set<int>{PATCH_HIT_PATCH});
	Ip->SetSubObjectLevel(EP_TILE);
	EXPECT_EQ(hitKinds(), std::set<int>{PATCH_HIT_TILE});
	// A context without data reports nothing and the window's limits come back.
	ModContext empty;
	GraphicsWindow* gw = Vpt->getGW();
	gw->setRndLimits(GW_LIGHTING | GW_WIREFRAME);
	Vpt->ClearSubObjHitList();
	IPoint2 box[2] = {IPoint2(0, 0), IPoint2(199, 199)};
	EXPECT_EQ(Mod->HitTest(0, Node, HITTYPE_BOX, 1, 0, box, Vpt, &empty), 0);
	EXPECT_EQ(Vpt->NumSubObjHits(), 0);
	EXPECT_EQ(gw->getRndLimits(), GW_LIGHTING | GW_WIREFRAME);
}

TEST_F(CSelectTest, PicksByLevel)
{
	// One pick with several hits: only the first counts; a vector hit selects nothing.
	auto h = hits({{1, PATCH_HIT_VERTEX}, {2, PATCH_HIT_VERTEX}});
	Mod->SelectSubComponent(h[0].get(), TRUE, FALSE);
	EXPECT_EQ(result(Node)->patch.vertSel.NumberSet(), 1);
	EXPECT_TRUE(result(Node)->patch.vertSel[1]);
	auto v = hits({{3, PATCH_HIT_VECTOR}});
	Mod->SelectSubComponent(v[0].get(), TRUE, TRUE);
	EXPECT_EQ(result(Node)->patch.vertSel.NumberSet(), 1);
	// A region: every hit; invert toggles.
	Mod->SelectSubComponent(h[0].get(), TRUE, TRUE, TRUE);
	EXPECT_FALSE(result(Node)->patch.vertSel[1]);
	EXPECT_TRUE(result(Node)->patch.vertSel[2]);
	// With the Vertices filter off nothing changes at the vertex level.
	EditPatchMod::filterVerts = FALSE;
	Mod->SelectSubComponent(h[0].get(), TRUE, TRUE);
	Mod->SelectAll(EP_VERTEX);
	Mod->ClearSelection(EP_VERTEX);
	EXPECT_EQ(result(Node)->patch.vertSel.NumberSet(), 1);
	freeHits(h);
	freeHits(v);
}

TEST_F(CSelectTest, InvertLeavesHiddenElementsOut)
{
	PatchMesh* m = cached(Node);
	m->patches[1].SetHidden(TRUE);
	Ip->SetSubObjectLevel(EP_PATCH);
	Mod->InvertSelection(EP_PATCH);
	EXPECT_TRUE(result(Node)->patch.patchSel[0]);
	EXPECT_FALSE(result(Node)->patch.patchSel[1]);
	// Edges: out only when both ends are hidden.
	m = cached(Node);
	const int a = vertexAt(*m, 2, 0), b = vertexAt(*m, 2, 1);
	m->verts[size_t(a)].SetHidden(TRUE);
	m->verts[size_t(b)].SetHidden(TRUE);
	Ip->SetSubObjectLevel(EP_EDGE);
	Mod->InvertSelection(EP_EDGE);
	const PatchMesh& out = result(Node)->patch;
	for (int e = 0; e < out.numEdges; ++e)
	{
		const PatchEdge& edge = out.edges[size_t(e)];
		const bool bothHidden = (edge.v1 == a || edge.v1 == b) && (edge.v2 == a || edge.v2 == b);
		EXPECT_EQ(out.edgeSel[e] != 0, !bothHidden) << e;
	}
}

TEST_F(CSelectTest, LevelsSwapTheirRollupsAndModes)
{
	Ip->SetSubObjectLevel(EP_PATCH);
	ASSERT_NE(page(Ip, 1149), nullptr);
	Ip->SetSubObjectLevel(EP_EDGE);
	EXPECT_EQ(page(Ip, 1149), nullptr);
	ASSERT_NE(page(Ip, 1152), nullptr);
	Ip->SetRollupPanelOpen(EditPatchMod::hEdgePanel, FALSE);
	Ip->SetSubObjectLevel(EP_PATCH);
	EXPECT_EQ(page(Ip, 1152), nullptr);
	Ip->SetSubObjectLevel(EP_EDGE);
	EXPECT_EQ(page(Ip, 1152)->Flags & APPENDROLL_CLOSED, APPENDROLL_CLOSED);
	// The mesh follows the level at once.
	EXPECT_EQ(cached(Node)->selLevel, PATCH_EDGE);
	EXPECT_EQ(cached(Node)->dispFlags & DISP_SELEDGES, DISP_SELEDGES);
	XFormModes modes;
	Mod->ActivateSubobjSel(EP_TILE, modes);
	EXPECT_EQ(modes.move, nullptr);
	EXPECT_EQ(modes.select, EditPatchMod::selectMode);
	ASSERT_NE(page(Ip, 1151), nullptr);
	// Leaving the vertex level leaves the bind mode.
	Mod->ActivateSubobjSel(EP_VERTEX, modes);
	Ip->SetCommandMode(EditPatchMod::bindMode);
	Mod->ActivateSubobjSel(EP_EDGE, modes);
	EXPECT_NE(Ip->GetCommandMode(), EditPatchMod::bindMode);
}

TEST_F(CSelectTest, UndoOfATilePickBringsTheTilesBack)
{
	Ip->SetSubObjectLevel(EP_TILE);
	auto h = hits({{FPatchMesh::GetTileNumber(1, 2, 3), PATCH_HIT_TILE}});
	theHold.Begin();
	Mod->SelectSubComponent(h[0].get(), TRUE, FALSE);
	theHold.Accept("Select");
	EXPECT_TRUE(result(Node)->PatchData->TileSel[256 + 2 + 16 * 3]);
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(result(Node)->PatchData->TileSel.NumberSet(), 0);
	freeHits(h);
}

TEST_F(CSelectTest, NamedSetShownWhenEveryNodeAgrees)
{
	PatchMesh* m = cached(Node);
	m->vertSel.ClearAll();
	m->vertSel.Set(2);
	BitArray other(m->numVerts), same = m->vertSel;
	other.Set(3);
	data(Node)->vselSet.AppendSet(other, 1, "first");
	data(Node)->vselSet.AppendSet(same, 2, "second");
	Mod->AddSet("first", 1);
	Mod->AddSet("second", 1);
	Mod->MatchNamedSelection();
	EXPECT_EQ(Ip->CurNamedSelSet(), "second");
	Mod->ClearSelection(EP_VERTEX);
	Mod->MatchNamedSelection();
	EXPECT_EQ(Ip->CurNamedSelSet(), "");
}

TEST_F(CSelectTest, TypeChangesOfTheSelectionOrSayNothingIsSelected)
{
	Ip->SetSubObjectLevel(EP_PATCH);
	Mod->ChangePatchType(0);
	EXPECT_EQ(Ip->PromptLog().back(), "temp 2000 No patches selected");
	EXPECT_TRUE(theHold.UndoTexts().empty());
	cached(Node)->patchSel.Set(1);
	cached(Node)->patches[1].setMatID(4);
	Mod->ChangePatchType(0);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Patch Change"});
	EXPECT_FALSE(result(Node)->patch.patches[1].IsAuto());
	EXPECT_EQ(result(Node)->patch.patches[1].getMatID(), 4);
	EXPECT_TRUE(result(Node)->patch.patches[0].IsAuto());
	Ip->SetSubObjectLevel(EP_VERTEX);
	cached(Node)->vertSel.Set(0);
	Mod->ChangeVertexType(PVERT_COPLANAR);
	EXPECT_EQ(result(Node)->patch.verts[0].GetType(), PVERT_COPLANAR);
	EXPECT_EQ(theHold.UndoTexts().back(), "Vertex Change");
}

TEST_F(CSelectTest, RightClickRemembersAnUnselectedPatchOnly)
{
	Ip->SetSubObjectLevel(EP_PATCH);
	// Patch 0 fills the left half of the view, patch 1 the right half.
	ASSERT_EQ(Mod->RememberPatchAt(nullptr, IPoint2(50, 100)), 1);
	EXPECT_EQ(Mod->rememberedPatch, cached(Node));
	EXPECT_EQ(result(Node)->patch.patchSel.NumberSet(), 1);
	const int picked = Mod->rememberedIndex;
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Select"});
	Mod->ChangePatchType(0); // the remembered patch alone
	EXPECT_FALSE(result(Node)->patch.patches[size_t(picked)].IsAuto());
	EXPECT_TRUE(result(Node)->patch.patches[size_t(1 - picked)].IsAuto());
	// Both selected, of different types: nothing remembered, the type mixed.
	cached(Node)->patchSel.SetAll();
	ASSERT_EQ(Mod->RememberPatchAt(nullptr, IPoint2(50, 100)), 1);
	EXPECT_EQ(Mod->rememberedPatch, nullptr);
	EXPECT_EQ(Mod->rememberedType, -1);
	EXPECT_EQ(Mod->RememberPatchAt(nullptr, IPoint2(199, 5)), 0); // nothing there
}

// In the extrude and bevel modes a press over the selection drives the procedure and any other
// press selects; over the selection the cursor is the mode's transform cursor.
TEST_F(CSelectTest, ExtrudeAndBevelModesExtrudeOverTheSelectionAndSelectElsewhere)
{
	struct
	{
		CommandMode* Mode;
		int Cursor;
		std::vector<std::string> Entries;                       // of the drive over the selection
	} cases[] = {{EditPatchMod::extrudeMode, 102, {"Extrude"}}, // the cursor resources' ids
	             {EditPatchMod::bevelMode, 170, {"Extrude", "Bevel"}}};
	Ip->SetSubObjectLevel(EP_PATCH);
	const IPoint2 left(50, 100), right(150, 100); // patch 0, patch 1
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Cursor);
		theHold.ClearStack();
		cached(Node)->patchSel.ClearAll();
		cached(Node)->patchSel.Set(0);
		int points = 0;
		MouseCallBack* mp = c.Mode->MouseProc(&points);
		ASSERT_NE(mp, nullptr);
		auto* sp = dynamic_cast<SelectionProcessor*>(mp);
		ASSERT_NE(sp, nullptr);
		const std::optional<VXUI::CCursor> cursor = VXUI::cursorOf(sp->GetTransformCursor());
		ASSERT_TRUE(cursor.has_value());
		EXPECT_EQ(cursor->Id, c.Cursor);
		EXPECT_EQ(cursor->Module, hInstance());
		EXPECT_EQ(cursor->Width, 32);
		mp->proc(nullptr, MOUSE_FREEMOVE, 0, 0, left);
		ASSERT_TRUE(VXUI::currentCursor().has_value());
		EXPECT_EQ(VXUI::currentCursor()->Id, c.Cursor);
		mp->proc(nullptr, MOUSE_FREEMOVE, 0, 0, right);
		EXPECT_NE(VXUI::currentCursor()->Id, c.Cursor);

		// Away from the selection: a click selects what it hits, nothing is extruded.
		mp->proc(nullptr, MOUSE_POINT, 0, MOUSE_LBUTTON, right);
		EXPECT_EQ(Mod->inExtrude, 0);
		EXPECT_EQ(mp->proc(nullptr, MOUSE_POINT, 1, 0, right), FALSE);
		EXPECT_EQ(result(Node)->patch.numPatches, 2);
		EXPECT_FALSE(result(Node)->patch.patchSel[0]);
		EXPECT_TRUE(result(Node)->patch.patchSel[1]);
		theHold.ClearStack();

		// Over it: the drag extrudes (and the bevel's second stage outlines).
		mp->proc(nullptr, MOUSE_POINT, 0, MOUSE_LBUTTON, right);
		EXPECT_EQ(Mod->inExtrude, 1);
		mp->proc(nullptr, MOUSE_MOVE, 1, MOUSE_LBUTTON, IPoint2(150, 80));
		mp->proc(nullptr, MOUSE_POINT, 1, 0, IPoint2(150, 80));
		if (points == 3)
		{
			EXPECT_EQ(Mod->inBevel, 1);
			mp->proc(nullptr, MOUSE_MOVE, 2, 0, IPoint2(150, 70));
			mp->proc(nullptr, MOUSE_POINT, 2, 0, IPoint2(150, 70));
		}
		EXPECT_EQ(Mod->inExtrude, 0);
		EXPECT_EQ(Mod->inBevel, 0);
		EXPECT_GT(result(Node)->patch.numPatches, 2);
		EXPECT_EQ(theHold.UndoTexts(), c.Entries);
		// After the gesture a free move over the selection shows the transform cursor again.
		mp->proc(nullptr, MOUSE_FREEMOVE, 0, 0, left);
		mp->proc(nullptr, MOUSE_FREEMOVE, 0, 0, right);
		EXPECT_EQ(VXUI::currentCursor()->Id, c.Cursor);
		while (theHold.Undo())
			;
		EXPECT_EQ(result(Node)->patch.numPatches, 2);
	}
	EXPECT_EQ(Ip->ViewportsHeld(), 0);
}
