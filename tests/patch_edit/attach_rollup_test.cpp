/*
 * Drives attach, detach and the rollup panels of a patch-editing modifier, then checks the
 * resulting meshes, tile data, materials, nodes and undo stack. A typical test adds a two-patch
 * strip, opens the modifier at some level, writes a selection straight into the cached mesh, and
 * runs an operation by direct call, window message or scripted click. Results are read back
 * through the fixture's helpers. Options, panel handles and callbacks are static members of
 * EditPatchMod, and dialogs are answered by scripts registered beforehand, so a script must be in
 * place before the operation that opens its dialog.
 */
#include <algorithm>
#include <memory>

#include "patch_edit_fixture.h"

using namespace VXPATCHEDITTEST;

namespace
{

// Fixture for the tests below. Dialog scripts are cleared both before and after a test, so an
// answer that was registered but never used cannot reply to a dialog of another test.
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
		// These options are static and outlive a test's modifier, so a value left set would carry
		// over into the next test.
		EditPatchMod::attachReorient = EditPatchMod::detachCopy = EditPatchMod::detachReorient = 0;
		CPatchEditTest::TearDown();
	}
	// Looks the result up again on each call, so tests call it afresh after an operation, an undo
	// or a redo instead of relying on an older reference.
	PatchMesh& mesh(INode* node) { return result(node)->patch; }
	FPatchMesh& user(INode* node) { return *result(node)->PatchData; }
	// A node holding a patch object, not under the modifier.
	INode* plainNode(const PatchMesh& m)
	{
		INode* n = Ip->CreateObjectNode(patchObject(m));
		n->SetName("other");
		return n;
	}
	// Replaces the selection instead of adding to it; an empty list deselects all patches. The
	// bits are written directly, not by a command, so the undo texts a test checks hold only the
	// operation itself.
	void selectPatches(INode* node, const std::vector<int>& patches)
	{
		PatchMesh* m = cached(node);
		m->patchSel.ClearAll();
		for (int p : patches)
			m->patchSel.Set(p);
	}
	// Registers the answer to the detach dialog: the name is typed in either case, then OK or
	// Cancel is sent. The lambda captures nothing, so the values travel in statics and are read
	// only when the dialog runs. A second call before that replaces both.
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
	// Looks only in the operations panel; controls of the other panels must be fetched through
	// their own handles.
	static bool enabled(int id) { return VXUI::state(control(id)).Enabled; }
};

// One unit quad with its corners listed clockwise as seen from positive z.
PatchMesh squareMesh()
{
	return quadMesh({TQuad{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}});
}

} // namespace

TEST_F(CAttachTest, MirroredNodeReversesWindingAndKeepsItsTilesInPlace)
{
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	INode* other = plainNode(squareMesh());
	// Scaling x by -1 gives the transform a negative determinant, so the attached patch would face
	// the other way unless its corner order is reversed.
	other->SetNodeTM(0, ScaleMatrix(Point3(-1, 1, 1)));
	FPatchMesh* attData = result(other)->PatchData;
	UI_PATCH& up = attData->getUIPatch(0);
	up.Init(2, 1); // 4 x 2 tiles
	up.getTileDesc(1 * 4 + 3).NumLayers = 2;
	// Colours belong to tile corners, so a row of four tiles has five of them. Index 2 * 5 + 4 =
	// 14 is the last corner of the 5 x 3 grid.
	up.setColor(2 * 5 + 4, 0x123456);
	up.EdgeFlag[2] = 1;
	// Copied by value, because up refers into the picked node's object and the attach removes that
	// node from the scene.
	const UI_PATCH was = up;
	// DoAttach receives pointers to the mesh and tile data, so it gets copies of its own, and
	// local stays as the unmoved reference for the comparison below.
	PatchMesh local = result(other)->patch;
	PatchMesh attMesh = local;
	FPatchMesh attUser(*attData);
	// Goes from the other node's object space through world space into the edited node's object
	// space. It has to be computed before the attach takes the other node away.
	const Matrix3 tm = other->GetObjectTM(0) * Inverse(node->GetObjectTM(0));
	BOOL canUndo = TRUE;
	ASSERT_EQ(Mod->DoAttach(other, &attMesh, &attUser, canUndo), 1);
	EXPECT_TRUE(canUndo);
	EXPECT_EQ(Ip->GetINodeByName("other"), nullptr);
	const PatchMesh& m = mesh(node);
	ASSERT_EQ(m.numPatches, 3);
	// The strip's six vertices plus the square's four: attaching appends and welds nothing.
	EXPECT_EQ(m.numVerts, 10);
	// The mirrored patch, turned inside out, faces the way the strip does.
	PatchMesh copy = m;
	// A positive dot product means both normals point to the same side; without the reversal the
	// mirrored patch would give a negative one.
	EXPECT_GT(DotProd(copy.PatchNormal(2), copy.PatchNormal(0)), 0.f);
	// Flipped along u: tile (3, 1) lands at (0, 1), colour (4, 2) at (0, 2), edge 2's flag on edge 0.
	EXPECT_EQ(user(node).getUIPatch(2).getTileDesc(1 * 4 + 0).NumLayers, 2);
	EXPECT_EQ(user(node).getUIPatch(2).getColor(2 * 5 + 0), 0x123456u);
	EXPECT_EQ(user(node).getUIPatch(2).EdgeFlag[0], 1u);
	local.computeInteriors(); // as the attach computes the moved ones
	VXPATCHTEST::expectTilesInPlace(local, was, 0, copy, user(node).getUIPatch(2), 2, tm);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Attach"});
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(mesh(node).numPatches, 2);
	EXPECT_EQ(Ip->GetINodeByName("other"), other); // the picked node is back
}

// A mirrored manual triangle and textured quad attach as the same surfaces and textures.
TEST_F(CAttachTest, MirroredNodeKeepsItsSurfacesAndTextures)
{
	INode* node = addNode(VXPATCHTEST::mirrorProbe());
	open(EP_PATCH);
	INode* other = plainNode(VXPATCHTEST::mirrorProbe());
	// Mirroring and a shift of 4 in z are combined, so the check covers a transform with both a
	// flip and a translation.
	Matrix3 tm = ScaleMatrix(Point3(-1, 1, 1));
	tm.SetTrans(Point3(0, 0, 4));
	other->SetNodeTM(0, tm);
	PatchMesh local = result(other)->patch;
	PatchMesh attMesh = local;
	FPatchMesh attUser(*result(other)->PatchData);
	BOOL canUndo = TRUE;
	ASSERT_EQ(Mod->DoAttach(other, &attMesh, &attUser, canUndo), 1);
	PatchMesh m = mesh(node);
	ASSERT_EQ(m.numPatches, 4);
	// Map channel 1 has to cover the attached patches as well, which is required before the loop
	// compares patches 2 and 3.
	ASSERT_GE(m.getNumMapPatches(1), 4);
	// Attached patches follow the node's own two, so source patch 0 is found at 2 and source patch
	// 1 at 3.
	for (int p = 0; p < 2; ++p)
		VXPATCHTEST::expectMirrored(local, p, m, 2 + p, tm);
}

// One undo step takes back the node an attach deleted or a detach made, and redo does it again.
TEST_F(CAttachTest, UndoAndRedoOfAttachAndDetachTakeTheNodeAlong)
{
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	// Owned by the test while the nodes hold only a plain pointer, so the scene has to be reset
	// before this goes out of scope.
	std::unique_ptr<StdMat> mtl(NewDefaultStdMat());
	struct
	{
		bool Attach;
		int Patches; // of the edited mesh after the operation
	} cases[] = {{true, 3}, {false, 1}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Attach ? "attach" : "detach");
		// Leaves the coming operation as the only step on the stack, so the single Undo below must
		// take back the mesh change and the node change together.
		theHold.ClearStack();
		INode* other = nullptr;
		if (c.Attach)
		{
			other = plainNode(squareMesh());
			other->SetMtl(mtl.get()); // the edited node has none: nothing is combined
			PatchMesh attMesh = result(other)->patch;
			FPatchMesh attUser(*result(other)->PatchData);
			BOOL canUndo = TRUE;
			ASSERT_EQ(Mod->DoAttach(other, &attMesh, &attUser, canUndo), 1);
			EXPECT_TRUE(canUndo);
			EXPECT_EQ(Ip->GetINodeByName("other"), nullptr);
		}
		else
		{
			selectPatches(node, {0});
			nameDialog("Piece", true);
			Mod->DoPatchDetach(FALSE, FALSE);
			other = Ip->GetINodeByName("Piece");
			ASSERT_NE(other, nullptr);
		}
		EXPECT_EQ(mesh(node).numPatches, c.Patches);
		ASSERT_TRUE(theHold.Undo());
		EXPECT_EQ(mesh(node).numPatches, 2);
		if (c.Attach)
		{
			ASSERT_EQ(Ip->GetINodeByName("other"), other);
			EXPECT_EQ(other->GetParentNode(), Ip->GetRootNode());
			EXPECT_EQ(other->GetMtl(), mtl.get());
			ASSERT_NE(dynamic_cast<FPO*>(other->GetObjectRef()), nullptr);
			EXPECT_EQ(result(other)->patch.numPatches, 1);
			EXPECT_EQ(node->GetMtl(), nullptr); // the material the attach gave goes too
		}
		else
			EXPECT_EQ(Ip->GetINodeByName("Piece"), nullptr);
		ASSERT_TRUE(theHold.Redo());
		EXPECT_EQ(mesh(node).numPatches, c.Patches);
		if (c.Attach)
		{
			EXPECT_EQ(Ip->GetINodeByName("other"), nullptr);
			EXPECT_EQ(node->GetMtl(), mtl.get());
		}
		else
		{
			INode* again = Ip->GetINodeByName("Piece");
			// Comparing pointers shows that redo brings the same node back and does not build a
			// second one under the same name.
			ASSERT_EQ(again, other);
			EXPECT_EQ(dynamic_cast<FPO*>(again->GetObjectRef())->patch.numPatches, 1);
		}
		// Back to the strip for the next case.
		ASSERT_TRUE(theHold.Undo());
		// Leaves the strip without a material, since an attach in a later case would otherwise
		// have two materials to combine.
		node->SetMtl(nullptr);
		if (!c.Attach)
		{
			EXPECT_EQ(Ip->GetINodeByName("Piece"), nullptr);
		}
	}
	theHold.ClearStack();
	Ip->ResetScene(); // before the material goes
	Nodes.clear();
}

// Attach with the three material options: the edited node has [A, B, C] on ids 0 and 2, the
// attached node D.
TEST_F(CAttachTest, AttachMaterialOptionsCombineFitAndCondense)
{
	// The attached patch has id 1, but D is a single material. IDTOMAT folds the id to 0 and adds
	// the three slots in front, giving 3; condensing first drops unused B, so C moves from 2 to 1
	// and D lands on 2. MATTOID keeps id 1 and pads D with an empty slot instead, giving 3 + 1 =
	// 4. NEITHER leaves the id at 1, so the patch ends up showing B.
	struct
	{
		int AttachMat;
		BOOL Condense;
		std::vector<int> Slots; // of A, B, C, D (3) or none (-1) in the node's material
		std::vector<int> Ids;   // strip patches, then the attached one
	} cases[] = {{ATTACHMAT_IDTOMAT, TRUE, {0, 2, 3}, {0, 1, 2}},
	             {ATTACHMAT_IDTOMAT, FALSE, {0, 1, 2, 3}, {0, 2, 3}},
	             {ATTACHMAT_MATTOID, FALSE, {0, 1, 2, 3, -1}, {0, 2, 4}},
	             {ATTACHMAT_NEITHER, FALSE, {0, 1, 2, 3}, {0, 2, 1}}};
	for (const auto& c : cases)
	{
		// Names the case in a failure message by its option times ten plus the condense flag.
		SCOPED_TRACE(c.AttachMat * 10 + c.Condense);
		// The four sub-materials belong to this pass of the loop, while the multi-material that
		// points to them is handed to the scene. ResetScene at the end of the pass therefore has
		// to run before these are destroyed.
		std::unique_ptr<StdMat> subs[4] = {
		    std::unique_ptr<StdMat>(NewDefaultStdMat()), std::unique_ptr<StdMat>(NewDefaultStdMat()),
		    std::unique_ptr<StdMat>(NewDefaultStdMat()), std::unique_ptr<StdMat>(NewDefaultStdMat())};
		auto* multi = new Mtl(MULTI_CLASS_ID);
		Ip->SceneMaterials().emplace_back(multi);
		multi->SetNumSubMtls(3);
		for (int i = 0; i < 3; ++i)
			multi->SetSubMtl(i, subs[i].get());
		PatchMesh strip = stripMesh();
		// The strip now uses ids 0 and 2, which leaves slot 1 unused and gives condensing
		// something to remove.
		strip.setPatchMtlIndex(1, 2);
		PatchMesh square = squareMesh();
		square.setPatchMtlIndex(0, 1); // past D's one slot
		// When the previous pass set Added, Mod points to a modifier that the reset already freed,
		// so a new one is made and marked as not yet on a stack.
		if (Added)
		{
			Mod = new EditPatchMod;
			Added = false;
		}
		// Entries from the previous pass refer to a scene that has been reset, so they must go
		// before a new node is added.
		Nodes.clear();
		Stacks.clear();
		INode* node = addNode(strip);
		node->SetMtl(multi);
		open(EP_PATCH);
		INode* other = plainNode(square);
		other->SetMtl(subs[3].get());
		EditPatchMod::attachMat = c.AttachMat;
		EditPatchMod::condenseMat = c.Condense;
		PatchMesh attMesh = result(other)->patch;
		FPatchMesh attUser(*result(other)->PatchData);
		BOOL canUndo = TRUE;
		ASSERT_EQ(Mod->DoAttach(other, &attMesh, &attUser, canUndo), 1);
		// Combining materials cannot be undone, and DoAttach reports that by clearing the flag it
		// was given as TRUE.
		EXPECT_FALSE(canUndo);
		Mtl* m = node->GetMtl();
		ASSERT_NE(m, nullptr);
		// The count is required first because an empty slot reads as null, and a missing one must
		// not pass for it.
		ASSERT_EQ(m->NumSubMtls(), int(c.Slots.size()));
		for (size_t i = 0; i < c.Slots.size(); ++i)
			EXPECT_EQ(m->GetSubMtl(int(i)), c.Slots[i] < 0 ? nullptr : subs[c.Slots[i]].get()) << i;
		// Reads the mesh again on each call, so the same check serves both the open modifier and
		// the result stored after it closes.
		auto ids = [&]
		{
			std::vector<int> out;
			for (const Patch& p : mesh(node).patches)
				out.push_back(p.getMatID());
			return out;
		};
		EXPECT_EQ(ids(), c.Ids);
		Ip->CloseModifier();
		EXPECT_EQ(ids(), c.Ids); // what was stored
		// The scene owns what the attach made.
		auto& owned = Ip->SceneMaterials();
		// The node's new material must be in the scene's list, so that the reset below frees it
		// and the test does not have to.
		EXPECT_TRUE(std::any_of(owned.begin(), owned.end(), [m](const auto& o) { return o.get() == m; }));
		Ip->ResetScene();
		theHold.ClearStack();
		Added = true; // the stack took the modifier and the reset freed it
	}
	Nodes.clear();
	Stacks.clear();
}

TEST_F(CAttachTest, FilterRefusesOwnNodesAndTakesOtherPatchObjects)
{
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	INode* other = plainNode(squareMesh());
	// The pick callback is one static object that works for whichever modifier ep names, so ep
	// must be set before Filter or Pick is called directly.
	EditPatchMod::pickCB.ep = Mod;
	EXPECT_FALSE(EditPatchMod::pickCB.Filter(node));
	EXPECT_TRUE(EditPatchMod::pickCB.Filter(other));
	EXPECT_FALSE(EditPatchMod::pickCB.Filter(nullptr));
}

// The Attach button, then a click on another patch object in the viewport, as the user's hand
// (or a script's viewportStroke) gives it: the node clicked is attached and goes.
TEST_F(CAttachTest, AttachButtonThenAClickOnTheOtherNodeAttachesIt)
{
	INode* node = addNode(stripMesh());
	open(EP_OBJECT);
	// The square spans x from 3 to 4 and y from 0 to 1, so a click at (3.5, 0.5) hits its middle
	// and one at (3.5, 5.5) misses it.
	plainNode(quadMesh({TQuad{{{3, 0}, {3, 1}, {4, 1}, {4, 0}}}}));
	ASSERT_TRUE(VXUI::click(control(IDC_ATTACH)));
	ASSERT_EQ(Ip->GetCurPickMode(), &EditPatchMod::pickCB);
	VXTEST::CAssertCounter asserts;
	Ip->ViewportStroke({Point3(3.5f, 0.5f, 0)}, false, {}, false);
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_EQ(mesh(node).numPatches, 3);
	// Tile data is kept per patch, so its count has to grow along with the mesh.
	EXPECT_EQ(user(node).getUIPatchSize(), 3);
	EXPECT_EQ(Ip->GetINodeByName("other"), nullptr);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Attach"});
	// A click on nothing attaches nothing.
	Ip->ViewportStroke({Point3(3.5f, 5.5f, 0)}, false, {}, false);
	EXPECT_EQ(mesh(node).numPatches, 3);
	EXPECT_EQ(asserts.count(), 0u);
	Nodes.resize(1);
}

TEST_F(CAttachTest, DetachCopyKeepsTheMeshAndTakesOnlyWhatTheSelectionUses)
{
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	selectPatches(node, {1});
	nameDialog("Piece", true);
	// The first argument asks for a copy, which is why the source still has both its patches
	// afterwards.
	Mod->DoPatchDetach(TRUE, FALSE);
	EXPECT_EQ(mesh(node).numPatches, 2);
	INode* made = Ip->GetINodeByName("Piece");
	ASSERT_NE(made, nullptr);
	auto* obj = dynamic_cast<FPO*>(made->GetObjectRef());
	ASSERT_NE(obj, nullptr);
	EXPECT_EQ(obj->patch.numPatches, 1);
	// Only the four corners patch 1 uses are taken over, not all six of the strip. Its 12 vectors
	// are two handles on each of four edges plus four interior ones.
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
	// The dialog is cancelled although a name was typed, so neither the mesh nor the undo stack
	// may change.
	nameDialog("x", false);
	Mod->DoPatchDetach(FALSE, FALSE);
	EXPECT_EQ(mesh(node).numPatches, 2);
	EXPECT_TRUE(theHold.UndoTexts().empty());
	nameDialog("Patch", true);
	Mod->DoPatchDetach(FALSE, FALSE);
	EXPECT_EQ(mesh(node).numPatches, 0);
	// Vertices and vectors that no patch uses any more have to go with the patches.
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
	// Read before the click, so the checks hold whichever mode the panel starts in. If it starts
	// tiled, the tile steps spinner is enabled first; after the click the plain one is enabled,
	// keep mapping is disabled and tileMode is 0.
	const bool tiled = VXUI::state(control(IDC_TILEMODE)).Check == BST_CHECKED;
	EXPECT_EQ(enabled(IDC_STEPSSPINNER), !tiled);
	EXPECT_EQ(enabled(IDC_TILESTEPSSPINNER), tiled);
	ASSERT_TRUE(VXUI::click(control(IDC_TILEMODE)));
	EXPECT_EQ(enabled(IDC_STEPSSPINNER), tiled);
	EXPECT_EQ(enabled(IDC_KEEP_MAPPING), !tiled);
	EXPECT_EQ(Mod->tileMode, tiled ? 0 : 1);
	// Expected button states by level: at edge level, for instance, Add Quad and Subdivide are
	// enabled while Extrude and Weld are not.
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
		// One right-click menu is registered at a sub-object level and none at object level, so
		// changing levels must not pile menus up.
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
	// The second argument sends the change notification, so the value acts as typed input and
	// extrudes at once. The spinner then returns to zero, which makes the next typed amount start
	// from the new surface.
	spin->SetValue(5.f, TRUE);
	EXPECT_FLOAT_EQ(spin->GetFVal(), 0.f);
	// Pairs with GetISpinner, which has to be matched by a release.
	ReleaseISpinner(spin);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Extrude"});
	EXPECT_GT(mesh(node).numPatches, 2);
	EXPECT_EQ(Mod->inExtrude, 0);
	// A posted Add Quad away from edge level does nothing.
	SendMessageA(EditPatchMod::hOpsPanel, WM_COMMAND, IDC_ADDQUAD, 0);
	// The count is still the one Extrude step, so the command left no step of its own.
	EXPECT_EQ(theHold.UndoTexts().size(), 1u);
}

TEST_F(CAttachTest, ExtrudeButtonTogglesItsMode)
{
	addNode(stripMesh());
	open(EP_PATCH);
	SendMessageA(EditPatchMod::hOpsPanel, WM_COMMAND, IDC_EP_EXTRUDE, 0);
	EXPECT_EQ(Ip->GetCommandMode(), EditPatchMod::extrudeMode);
	EXPECT_TRUE(VXUI::state(control(IDC_EP_EXTRUDE)).Checked);
	// The same command sent while the mode is active leaves it, and the button has to follow.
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
	// Flags only the edge selected so far. Edge 0 joins the selection afterwards, so the two
	// selected edges disagree and the box shows the mixed state.
	Mod->SetSmoothFlags(1);
	m = cached(node);
	m->edgeSel.Set(m->patches[0].edge[0]);
	// The selection was written directly into the mesh, so the panel has to be marked stale before
	// painting will read it again.
	EditPatchMod::edgeUIValid = FALSE;
	VXUI::paint(EditPatchMod::hEdgePanel);
	HWND box = GetDlgItem(EditPatchMod::hEdgePanel, IDC_NO_SMOOTH);
	EXPECT_EQ(VXUI::state(box).Check, BST_INDETERMINATE);
	ASSERT_TRUE(VXUI::click(box));
	// A click on the mixed box clears the flag on the whole selection and does not set it.
	EXPECT_EQ(Mod->GetSelSmoothFlags(), 0);
}

TEST_F(CAttachTest, SurfaceRollupShowsTheSelectionAndSetsGroups)
{
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	HWND surf = EditPatchMod::hSurfPanel;
	ASSERT_NE(surf, nullptr);
	PatchMesh* m = cached(node);
	// Different ids on the selected patches leave the spinner without a single value to show. Of
	// the groups, bit 0 is on in both patches and bit 1 only in the second, so button 1 shows its
	// number and button 2 is blank.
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
	// The press adds bit 1 to what each patch has: 0x1 becomes 0x3, and 0x3 stays as it is.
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
	// Set without notification, so nothing is applied until the U value below is set with it.
	v->SetValue(1, FALSE);
	u->SetValue(2, TRUE);
	ReleaseISpinner(u);
	ReleaseISpinner(v);
	// The values are exponents of two: 2 and 1 stand for 4 x 2 tiles.
	EXPECT_EQ(user(node).getUIPatch(1).Log2TilesU, 2);
	EXPECT_EQ(user(node).getUIPatch(1).Log2TilesV, 1);
}

TEST_F(CAttachTest, SelectBySmoothGroupHidesUnusedGroups)
{
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	PatchMesh* m = cached(node);
	// Bits 0 and 2 are groups 1 and 3; no patch uses group 2, so its button must be hidden.
	m->patches[0].smGroup = 0x1;
	m->patches[1].smGroup = 0x4;
	selectPatches(node, {});
	// The dialog script captures nothing and so reports through statics, which are reset here
	// because they keep their values if the test runs again in the same process.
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
	// Tool ids start at 1 and the tips array at 0, hence the id - 1 below.
	for (int id = 1; id <= 4; ++id)
	{
		std::string tip;
		EXPECT_TRUE(VXUI::hoverTool(bar, id, &tip));
		EXPECT_EQ(tip, tips[id - 1]);
	}
	// Level numbers double as command ids here. Sending the current level's id again switches back
	// to object level.
	SendMessageA(sel, WM_COMMAND, EP_EDGE, 0);
	EXPECT_EQ(Ip->GetSubObjectLevel(), EP_EDGE);
	SendMessageA(sel, WM_COMMAND, EP_EDGE, 0);
	EXPECT_EQ(Ip->GetSubObjectLevel(), EP_OBJECT);
	// The two filters are never both off.
	ASSERT_TRUE(VXUI::click(GetDlgItem(sel, IDC_FILTVERTS)));
	EXPECT_FALSE(EditPatchMod::filterVerts);
	// With the vertex filter off, the vector filter is disabled, so the click is refused and one
	// filter stays on.
	EXPECT_FALSE(VXUI::click(GetDlgItem(sel, IDC_FILTVECS)));
	ASSERT_TRUE(VXUI::click(GetDlgItem(sel, IDC_FILTVERTS)));
	EXPECT_TRUE(VXUI::state(GetDlgItem(sel, IDC_FILTVECS)).Enabled);
	EXPECT_TRUE(EditPatchMod::filterVerts);
}

TEST_F(CAttachTest, RollupsShowTheirGroupBoxes)
{
	addNode(stripMesh());
	open(EP_PATCH);
	auto groups = [](HWND dialog)
	{
		std::vector<std::string> out;
		for (HWND c : VXUI::state(dialog).Children)
		{
			const VXUI::CWindowState s = VXUI::state(c);
			// The low four bits of a button style hold its type as a number, not as separate
			// flags, so they are masked out and compared whole.
			if (s.Kind == VXUI::KindButton && (s.Style & 0xF) == BS_GROUPBOX)
				out.push_back(s.Text);
		}
		return out;
	};
	const struct
	{
		HWND Dialog;
		// Captions are compared in the order of the child windows. A doubled ampersand is how a
		// Windows caption writes a literal one.
		std::vector<std::string> Captions;
	} rollups[] = {{EditPatchMod::hOpsPanel, {"Surface", "Tiles", "Topology", "Subdivision", "Extrude && Bevel"}},
	               {EditPatchMod::hSelectPanel, {"Filter", "Named Selections:"}}};
	for (const auto& r : rollups)
	{
		ASSERT_NE(r.Dialog, nullptr);
		EXPECT_EQ(groups(r.Dialog), r.Captions);
	}
}

TEST_F(CAttachTest, CursorsAndToolbarBitmapsComeFromTheModulesTables)
{
	const struct
	{
		int Id;
		POINT Hot;
	} cursors[] = {
	    {IDC_BIND_CUR, {0, 0}}, {IDC_EXTRUDECUR, {15, 15}}, {IDC_BEVELCUR, {15, 15}}, {IDC_ATTACH_CUR, {0, 0}}};
	for (const auto& c : cursors)
	{
		const std::optional<VXUI::CCursor> got = VXUI::cursorOf(LoadCursorA(hInstance(), MAKEINTRESOURCE(c.Id)));
		ASSERT_TRUE(got.has_value()) << c.Id;
		EXPECT_EQ(got->Width, 32);
		EXPECT_EQ(got->HotSpot.x, c.Hot.x);
		EXPECT_EQ(got->HotSpot.y, c.Hot.y);
	}
	EXPECT_EQ(LoadCursorA(hInstance(), MAKEINTRESOURCE(999)), nullptr); // not in the table
	EXPECT_EQ(VXUI::cursorOf(EditPatchMod::pickCB.GetHitCursor(Ip))->Id, IDC_ATTACH_CUR);
	for (int id : {IDB_SELTYPES, IDB_SELMASK})
	{
		HBITMAP b = LoadBitmapA(hInstance(), MAKEINTRESOURCE(id));
		const std::optional<VXUI::CBitmapResource> got = VXUI::bitmapOf(b);
		ASSERT_TRUE(got.has_value()) << id;
		// Eight images across 192 pixels make each one 24 wide, matching the height.
		EXPECT_EQ(got->Width, 192); // the strip of eight images
		EXPECT_EQ(got->Height, 24);
		// A bitmap from LoadBitmap belongs to the caller and must be deleted; cursors from
		// LoadCursor are shared and are not.
		DeleteObject(b);
	}
	EXPECT_EQ(LoadBitmapA(hInstance(), MAKEINTRESOURCE(998)), nullptr);
}

// A pick attaches the node under the viewport's closest hit, asks for the material options when
// both nodes have different materials (a cancel attaches nothing), clears the undo stack after a
// combination, and never ends the pick mode.
TEST_F(CAttachTest, PickAttachesTheHitNodeAndAsksAboutMaterials)
{
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	EditPatchMod::pickCB.ep = Mod;
	// Declared outside the scene's ownership, so the nodes using them must be gone before the test
	// returns.
	std::unique_ptr<StdMat> a(NewDefaultStdMat()), b(NewDefaultStdMat());
	node->SetMtl(a.get());
	INode* other = plainNode(squareMesh());
	other->SetMtl(b.get());
	ViewExp* vpt = Ip->GetActiveViewport();
	// Clears the hit list on both sides, so the pick sees this one hit and leaves none behind for
	// the next.
	auto pickOther = [&]
	{
		vpt->ClearSubObjHitList();
		vpt->LogHit(other, nullptr, 0, 0);
		const BOOL r = EditPatchMod::pickCB.Pick(Ip, vpt);
		vpt->ClearSubObjHitList();
		return r;
	};
	ScriptAttachMatOptionDialog(FALSE, ATTACHMAT_IDTOMAT, FALSE);
	// FALSE keeps the pick mode running. The second pick also returns it after a successful
	// attach, so the result does not tell whether anything was attached.
	EXPECT_FALSE(pickOther());
	EXPECT_EQ(Ip->GetINodeByName("other"), other);
	EXPECT_EQ(mesh(node).numPatches, 2);
	theHold.Begin();
	theHold.Put(new PatchSelRestore(data(node), Mod, cached(node))); // something to clear
	theHold.Accept("Before");
	ScriptAttachMatOptionDialog(TRUE, ATTACHMAT_NEITHER, FALSE);
	EXPECT_FALSE(pickOther());
	EXPECT_EQ(Ip->GetINodeByName("other"), nullptr);
	EXPECT_EQ(mesh(node).numPatches, 3);
	EXPECT_EQ(EditPatchMod::attachMat, ATTACHMAT_NEITHER);
	EXPECT_TRUE(theHold.UndoTexts().empty()); // the combination cannot be undone
	ASSERT_NE(node->GetMtl(), nullptr);
	// Two different single materials become one multi-material with a slot for each.
	EXPECT_EQ(node->GetMtl()->NumSubMtls(), 2);
	Ip->ResetScene(); // before the materials go
	Nodes.clear();
}
