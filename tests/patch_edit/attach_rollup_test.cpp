#include "patch_edit_fixture.h"

using namespace VXPATCHEDITTEST;

namespace
{

class CAttachTest : public CPatchEditTest
{
protected:
	void SetUp() override
	{
		CPatchEditTest::SetUp();
		VXUI::clearDialogScripts();
	}
	void TearDown() override
	{
		VXUI::clearDialogScripts();
		EditPatchMod::attachReorient = EditPatchMod::detachCopy = EditPatchMod::detachReorient = 0;
		CPatchEditTest::TearDown();
	}
	PatchMesh& mesh(INode* node) { return result(node)->patch; }
	FPatchMesh& user(INode* node) { return *result(node)->PatchData; }
	// A node holding a patch object, not under the modifier.
	INode* plainNode(const PatchMesh& m)
	{
		INode* n = Ip->CreateObjectNode(patchObject(m));
		n->SetName("other");
		return n;
	}
	void selectPatches(INode* node, const std::vector<int>& patches)
	{
		PatchMesh* m = cached(node);
		m->patchSel.ClearAll();
		for (int p : patches)
			m->patchSel.Set(p);
	}
	static void nameDialog(const char* name, bool ok)
	{
		static std::string text;
		static bool accept;
		text = name;
		accept = ok;
		VXUI::scriptDialog(IDD_DETACH,
						   [](HWND d)
						   {
							   SetDlgItemTextA(d, IDC_DETACH_NAME, text.c_str());
							   SendMessageA(d, WM_COMMAND, accept ? IDOK : IDCANCEL, 0);
						   });
	}
	// The rollup's control.
	static HWND control(int id) { return GetDlgItem(EditPatchMod::hOpsPanel, id); }
	static bool enabled(int id) { return VXUI::state(control(id)).Enabled; }
};

PatchMesh squareMesh()
{
	return quadMesh({TQuad{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}});
}

} // namespace

TEST_F(CAttachTest, MirroredNodeReversesWindingAndTurnsItsTiles)
{
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	INode* other = plainNode(squareMesh());
	other->SetNodeTM(0, ScaleMatrix(Point3(-1, 1, 1)));
	FPatchMesh* attData = result(other)->PatchData;
	UI_PATCH& up = attData->getUIPatch(0);
	up.Init(2, 1); // 4 x 2 tiles
	up.getTileDesc(1 * 4 + 3).NumLayers = 2;
	up.setColor(2 * 5 + 4, 0x123456);
	PatchMesh attMesh = result(other)->patch;
	FPatchMesh attUser(*attData);
	BOOL canUndo = TRUE;
	ASSERT_EQ(Mod->DoAttach(other, &attMesh, &attUser, canUndo), 1);
	EXPECT_TRUE(canUndo);
	EXPECT_EQ(Ip->GetINodeByName("other"), nullptr);
	const PatchMesh& m = mesh(node);
	ASSERT_EQ(m.numPatches, 3);
	EXPECT_EQ(m.numVerts, 10);
	// The mirrored patch, turned inside out, faces the way the strip does.
	PatchMesh copy = m;
	EXPECT_GT(DotProd(copy.PatchNormal(2), copy.PatchNormal(0)), 0.f);
	EXPECT_EQ(user(node).getUIPatch(2).getTileDesc(0).NumLayers, 2);
	EXPECT_EQ(user(node).getUIPatch(2).getColor(0), 0x123456u);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Attach"});
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(mesh(node).numPatches, 2);
}

TEST_F(CAttachTest, FilterRefusesOwnNodesAndTakesOtherPatchObjects)
{
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	INode* other = plainNode(squareMesh());
	EditPatchMod::pickCB.ep = Mod;
	EXPECT_FALSE(EditPatchMod::pickCB.Filter(node));
	EXPECT_TRUE(EditPatchMod::pickCB.Filter(other));
	EXPECT_FALSE(EditPatchMod::pickCB.Filter(nullptr));
}

TEST_F(CAttachTest, DetachCopyKeepsTheMeshAndTakesOnlyWhatTheSelectionUses)
{
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	selectPatches(node, {1});
	nameDialog("Piece", true);
	Mod->DoPatchDetach(TRUE, FALSE);
	EXPECT_EQ(mesh(node).numPatches, 2);
	INode* made = Ip->GetINodeByName("Piece");
	ASSERT_NE(made, nullptr);
	auto* obj = dynamic_cast<FPO*>(made->GetObjectRef());
	ASSERT_NE(obj, nullptr);
	EXPECT_EQ(obj->patch.numPatches, 1);
	EXPECT_EQ(obj->patch.numVerts, 4);
	EXPECT_EQ(obj->patch.numVecs, 12);
	EXPECT_EQ(obj->PatchData->getUIPatchSize(), 1);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Detach Patch"});
}

TEST_F(CAttachTest, DetachAllEmptiesTheMeshCancelChangesNothing)
{
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	selectPatches(node, {0, 1});
	nameDialog("x", false);
	Mod->DoPatchDetach(FALSE, FALSE);
	EXPECT_EQ(mesh(node).numPatches, 2);
	EXPECT_TRUE(theHold.UndoTexts().empty());
	nameDialog("Patch", true);
	Mod->DoPatchDetach(FALSE, FALSE);
	EXPECT_EQ(mesh(node).numPatches, 0);
	EXPECT_EQ(mesh(node).numVerts, 0);
	EXPECT_EQ(mesh(node).numVecs, 0);
	selectPatches(node, {});
	Mod->DoPatchDetach(FALSE, FALSE);
	EXPECT_EQ(Ip->PromptLog().back(), "temp 2000 No patches selected");
}

TEST_F(CAttachTest, GeometryRollupTiledModeAndLevelEnables)
{
	INode* node = addNode(stripMesh());
	open(EP_EDGE);
	(void)node;
	ASSERT_NE(EditPatchMod::hOpsPanel, nullptr);
	const bool tiled = VXUI::state(control(IDC_TILEMODE)).Check == BST_CHECKED;
	EXPECT_EQ(enabled(IDC_STEPSSPINNER), !tiled);
	EXPECT_EQ(enabled(IDC_TILESTEPSSPINNER), tiled);
	ASSERT_TRUE(VXUI::click(control(IDC_TILEMODE)));
	EXPECT_EQ(enabled(IDC_STEPSSPINNER), tiled);
	EXPECT_EQ(enabled(IDC_KEEP_MAPPING), !tiled);
	EXPECT_EQ(Mod->tileMode, tiled ? 0 : 1);
	struct
	{
		int Level;
		bool AddQuad, Subdivide, Extrude, Weld, Unhide;
	} cases[] = {{EP_OBJECT, false, false, false, false, true},
				 {EP_VERTEX, false, false, false, true, true},
				 {EP_EDGE, true, true, false, false, true},
				 {EP_PATCH, false, true, true, false, true},
				 {EP_TILE, false, false, false, false, false}};
	for (const auto& c : cases)
	{
		Ip->SetSubObjectLevel(c.Level);
		EXPECT_EQ(enabled(IDC_ADDQUAD), c.AddQuad) << c.Level;
		EXPECT_EQ(enabled(IDC_SUBDIVIDE), c.Subdivide) << c.Level;
		EXPECT_EQ(enabled(IDC_EP_EXTRUDE), c.Extrude) << c.Level;
		EXPECT_EQ(enabled(IDC_WELD), c.Weld) << c.Level;
		EXPECT_EQ(enabled(IDC_UNHIDE), c.Unhide) << c.Level;
		EXPECT_EQ(Ip->GetRightClickMenuManager()->NumMenus(), c.Level == EP_OBJECT ? 0 : 1) << c.Level;
	}
	Ip->CloseModifier();
	EXPECT_EQ(Ip->GetRightClickMenuManager()->NumMenus(), 0);
}

TEST_F(CAttachTest, TypedExtrusionIsOneAcceptedExtrudeAndAddOnlyAtEdgeLevel)
{
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	selectPatches(node, {0});
	ISpinnerControl* spin = GetISpinner(control(IDC_EP_EXTRUDESPINNER));
	ASSERT_NE(spin, nullptr);
	spin->SetValue(5.f, TRUE);
	EXPECT_FLOAT_EQ(spin->GetFVal(), 0.f);
	ReleaseISpinner(spin);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Extrude"});
	EXPECT_GT(mesh(node).numPatches, 2);
	EXPECT_EQ(Mod->inExtrude, 0);
	// A posted Add Quad away from edge level does nothing.
	SendMessageA(EditPatchMod::hOpsPanel, WM_COMMAND, IDC_ADDQUAD, 0);
	EXPECT_EQ(theHold.UndoTexts().size(), 1u);
}

TEST_F(CAttachTest, ExtrudeButtonTogglesItsMode)
{
	addNode(stripMesh());
	open(EP_PATCH);
	SendMessageA(EditPatchMod::hOpsPanel, WM_COMMAND, IDC_EP_EXTRUDE, 0);
	EXPECT_EQ(Ip->GetCommandMode(), EditPatchMod::extrudeMode);
	EXPECT_TRUE(VXUI::state(control(IDC_EP_EXTRUDE)).Checked);
	SendMessageA(EditPatchMod::hOpsPanel, WM_COMMAND, IDC_EP_EXTRUDE, 0);
	EXPECT_NE(Ip->GetCommandMode(), EditPatchMod::extrudeMode);
	EXPECT_FALSE(VXUI::state(control(IDC_EP_EXTRUDE)).Checked);
}

TEST_F(CAttachTest, EdgeRollupShowsMixedAndAClickClears)
{
	INode* node = addNode(stripMesh());
	open(EP_EDGE);
	ASSERT_NE(EditPatchMod::hEdgePanel, nullptr);
	PatchMesh* m = cached(node);
	m->edgeSel.ClearAll();
	m->edgeSel.Set(m->patches[0].edge[2]);
	Mod->SetSmoothFlags(1);
	m = cached(node);
	m->edgeSel.Set(m->patches[0].edge[0]);
	EditPatchMod::edgeUIValid = FALSE;
	VXUI::paint(EditPatchMod::hEdgePanel);
	HWND box = GetDlgItem(EditPatchMod::hEdgePanel, IDC_NO_SMOOTH);
	EXPECT_EQ(VXUI::state(box).Check, BST_INDETERMINATE);
	ASSERT_TRUE(VXUI::click(box));
	EXPECT_EQ(Mod->GetSelSmoothFlags(), 0);
}

TEST_F(CAttachTest, SurfaceRollupShowsTheSelectionAndSetsGroups)
{
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	HWND surf = EditPatchMod::hSurfPanel;
	ASSERT_NE(surf, nullptr);
	PatchMesh* m = cached(node);
	m->setPatchMtlIndex(0, 2);
	m->setPatchMtlIndex(1, 3);
	m->patches[0].smGroup = 0x1;
	m->patches[1].smGroup = 0x3;
	selectPatches(node, {0, 1});
	EditPatchMod::surfUIValid = FALSE;
	VXUI::paint(surf);
	EXPECT_TRUE(VXUI::state(GetDlgItem(surf, IDC_MAT_IDSPIN)).Indeterminate);
	HWND group2 = GetDlgItem(surf, IDC_SMOOTH_GRP1 + 1);
	EXPECT_EQ(VXUI::state(group2).Text, "");
	EXPECT_FALSE(VXUI::state(group2).Checked);
	EXPECT_EQ(VXUI::state(GetDlgItem(surf, IDC_SMOOTH_GRP1)).Text, "1");
	// Pressing the blank group sets it on every selected patch.
	ASSERT_TRUE(VXUI::click(group2));
	EXPECT_EQ(mesh(node).patches[0].smGroup, 0x3u);
	EXPECT_EQ(mesh(node).patches[1].smGroup, 0x3u);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Assign Smooth Group"});
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(mesh(node).patches[0].smGroup, 0x1u);
	// One id: the spinner shows it one higher; typing a U count applies U and V.
	selectPatches(node, {1});
	EditPatchMod::surfUIValid = FALSE;
	VXUI::paint(surf);
	EXPECT_EQ(VXUI::state(GetDlgItem(surf, IDC_MAT_IDSPIN)).IntValue, 4);
	ISpinnerControl* u = GetISpinner(GetDlgItem(surf, IDC_TESS_USPIN));
	ISpinnerControl* v = GetISpinner(GetDlgItem(surf, IDC_TESS_VSPIN));
	v->SetValue(1, FALSE);
	u->SetValue(2, TRUE);
	ReleaseISpinner(u);
	ReleaseISpinner(v);
	EXPECT_EQ(user(node).getUIPatch(1).Log2TilesU, 2);
	EXPECT_EQ(user(node).getUIPatch(1).Log2TilesV, 1);
}

TEST_F(CAttachTest, SelectBySmoothGroupHidesUnusedGroups)
{
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	PatchMesh* m = cached(node);
	m->patches[0].smGroup = 0x1;
	m->patches[1].smGroup = 0x4;
	selectPatches(node, {});
	static bool hiddenTwo, shownThree;
	hiddenTwo = shownThree = false;
	VXUI::scriptDialog(IDD_SELECTBYSMOOTH,
					   [](HWND d)
					   {
						   hiddenTwo = !VXUI::state(GetDlgItem(d, IDC_SMOOTH_GRP1 + 1)).Visible;
						   shownThree = VXUI::state(GetDlgItem(d, IDC_SMOOTH_GRP1 + 2)).Visible;
						   VXUI::click(GetDlgItem(d, IDC_SMOOTH_GRP1 + 2)); // group 3 on
						   SendMessageA(d, WM_COMMAND, IDOK, 0);
					   });
	SendMessageA(EditPatchMod::hSurfPanel, WM_COMMAND, IDC_SELECT_BYSMOOTH, 0);
	EXPECT_TRUE(hiddenTwo);
	EXPECT_TRUE(shownThree);
	// Group 1 (kept from before) and group 3: both patches.
	EXPECT_EQ(cached(node)->patchSel.NumberSet(), 2);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Select By Smooth Groups"});
}

TEST_F(CAttachTest, SelectionRollupLevelsFiltersTipsAndVersion)
{
	addNode(stripMesh());
	open(EP_PATCH);
	HWND sel = EditPatchMod::hSelectPanel;
	ASSERT_NE(sel, nullptr);
	EXPECT_EQ(VXUI::state(GetDlgItem(sel, IDC_VERSION)).Text, "Version 1.0.0.1");
	HWND bar = GetDlgItem(sel, IDC_SELTYPE);
	const char* tips[4] = {"Vertex", "Edge", "Patch", "Tile"};
	for (int id = 1; id <= 4; ++id)
	{
		std::string tip;
		EXPECT_TRUE(VXUI::hoverTool(bar, id, &tip));
		EXPECT_EQ(tip, tips[id - 1]);
	}
	SendMessageA(sel, WM_COMMAND, EP_EDGE, 0);
	EXPECT_EQ(Ip->GetSubObjectLevel(), EP_EDGE);
	SendMessageA(sel, WM_COMMAND, EP_EDGE, 0);
	EXPECT_EQ(Ip->GetSubObjectLevel(), EP_OBJECT);
	// The two filters are never both off.
	ASSERT_TRUE(VXUI::click(GetDlgItem(sel, IDC_FILTVERTS)));
	EXPECT_FALSE(EditPatchMod::filterVerts);
	EXPECT_FALSE(VXUI::click(GetDlgItem(sel, IDC_FILTVECS)));
	ASSERT_TRUE(VXUI::click(GetDlgItem(sel, IDC_FILTVERTS)));
	EXPECT_TRUE(VXUI::state(GetDlgItem(sel, IDC_FILTVECS)).Enabled);
	EXPECT_TRUE(EditPatchMod::filterVerts);
}
