/*
 * Exercises named selections, whose data lives in two places: the modifier keeps a list of names
 * per level, and the data of each node keeps the matching bits. The tests create, activate,
 * combine, rename, copy, paste and remove sets, and check that both sides agree or, after an
 * undone rename, where they differ. Dialogs are answered by scripts, which must be registered
 * before the call that opens the dialog. The last tests cover the selection count text and how
 * sets follow a weld.
 */
#include "patch_edit_fixture.h"

using namespace VXPATCHEDITTEST;

namespace
{

class CNamedSetTest : public CPatchEditTest
{
protected:
	void TearDown() override
	{
		// Dialog scripts are global, so they are dropped here to keep them from answering a dialog
		// in a later test.
		VXUI::clearDialogScripts();
		CPatchEditTest::TearDown();
	}
	// Nodes over the strip, the modifier open at the vertex level.
	void openNodes(int count)
	{
		for (int i = 0; i < count; ++i)
			addNode(stripMesh());
		open(EP_VERTEX);
	}
	void select(INode* node, std::vector<int> verts) { selectVertices(node, verts); }
	BitArray bits(std::initializer_list<int> on)
	{
		// Sized to the strip's vertex count, to match the sets it is compared with.
		BitArray b(stripMesh().numVerts);
		for (int i : on)
			b.Set(i);
		return b;
	}
	std::string count()
	{
		char buf[256] = {};
		GetDlgItemTextA(EditPatchMod::hSelectPanel, IDC_NUMSEL_LABEL, buf, int(sizeof(buf)));
		return buf;
	}
};

} // namespace

TEST_F(CNamedSetTest, SetsMadeActivatedAndUndone)
{
	openNodes(1);
	INode* n = Nodes[0];
	select(n, {1, 2});
	TSTR name = "pair";
	Mod->NewSetFromCurSel(name);
	EXPECT_EQ(Mod->NumNamedSelSets(), 1);
	EXPECT_EQ(Mod->GetNamedSelSetName(0), "pair");
	ASSERT_NE(data(n)->vselSet.GetSet(name), nullptr);
	EXPECT_TRUE(*data(n)->vselSet.GetSet(name) == bits({1, 2}));
	Mod->SetupNamedSelDropDown();
	EXPECT_EQ(Ip->NamedSelBox(), std::vector<std::string>{"pair"});
	select(n, {});
	Mod->ActivateSubSelSet(name);
	EXPECT_TRUE(result(n)->patch.vertSel == bits({1, 2}));
	EXPECT_EQ(Ip->CurNamedSelSet(), "pair");
	// Making the set left no undo entry; activating it is the one step recorded.
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Select"});
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(result(n)->patch.vertSel.NumberSet(), 0);
	// No named sets at the tile level.
	Ip->SetSubObjectLevel(EP_TILE);
	// Names are counted for the current level, so the vertex set drops out here and can be reached
	// again after switching back.
	EXPECT_EQ(Mod->NumNamedSelSets(), 0);
	Ip->SetSubObjectLevel(EP_VERTEX);
	Mod->RemoveSubSelSet(name);
	EXPECT_EQ(Mod->NumNamedSelSets(), 0);
	EXPECT_EQ(data(n)->vselSet.Count(), 0);
}

TEST_F(CNamedSetTest, OperatorsAndRenames)
{
	openNodes(2);
	for (INode* n : Nodes)
	{
		// The bits go into the nodes directly, so the names have to be added to the modifier
		// separately below.
		data(n)->vselSet.AppendSet(bits({0, 1, 2}), 0, "A");
		data(n)->vselSet.AppendSet(bits({1}), 0, "B");
	}
	Mod->AddSet("A", 1);
	Mod->AddSet("B", 1);
	TSTR name = "A-B";
	Tab<int> sets;
	const int ab[2] = {0, 1};
	sets.Append(2, ab);
	// Operator 3 takes B = {1} out of A = {0, 1, 2}, which leaves {0, 2} in both nodes. The new
	// name lands at index 2, behind A and B.
	Mod->NewSetByOperator(name, sets, 3);
	for (INode* n : Nodes)
		EXPECT_TRUE(*data(n)->vselSet.GetSet(name) == bits({0, 2}));
	EXPECT_EQ(Mod->FindSet("A-B", 1), 2);
	// A rename undone brings back the modifier's name; the nodes keep the new one.
	TSTR renamed = "C";
	theHold.Begin();
	Mod->SetNamedSelSetName(0, renamed);
	theHold.Accept("Rename");
	EXPECT_NE(data(Nodes[1])->vselSet.GetSet(TSTR("C")), nullptr);
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(Mod->GetNamedSelSetName(0), "A");
	EXPECT_NE(data(Nodes[0])->vselSet.GetSet(TSTR("C")), nullptr);
	EXPECT_EQ(data(Nodes[0])->vselSet.GetSet(TSTR("A")), nullptr);
}

TEST_F(CNamedSetTest, CopyAndPasteThroughTheClipboard)
{
	openNodes(3);
	// Node 1 gets no set, so the clipboard ends up with two sets from three nodes.
	data(Nodes[0])->vselSet.AppendSet(bits({0}), 0, "S");
	data(Nodes[2])->vselSet.AppendSet(bits({5}), 0, "S");
	Mod->AddSet("S", 1);
	VXUI::scriptDialog(IDD_NAMEDSET_COPY,
	                   [](HWND d)
	                   {
		                   SendDlgItemMessageA(d, IDC_NS_LIST, LB_SETCURSEL, 0, 0);
		                   SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	Mod->CopyNamedSelection();
	PatchNamedSelClip* clip = Ip->GetPatchNamedSelClip(CLIP_P_VERT);
	ASSERT_NE(clip, nullptr);
	EXPECT_EQ(clip->name, "S");
	EXPECT_EQ(clip->sets.Count(), 2);
	// The name is taken: asked until a free one is given.
	int asked = 0;
	VXUI::scriptDialog(IDD_NAMEDSET_PASTE,
	                   [&asked](HWND d)
	                   {
		                   // The first OK leaves the proposed name as it is, which is taken, so
		                   // the dialog comes back. The second time "T" is filled in.
		                   if (++asked == 2)
			                   SetDlgItemTextA(d, IDC_NS_NAME, "T");
		                   SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	Mod->PasteNamedSelection();
	EXPECT_EQ(asked, 2);
	ASSERT_EQ(Mod->FindSet("T", 1), 1);
	EXPECT_TRUE(*data(Nodes[0])->vselSet.GetSet(TSTR("T")) == bits({0}));
	// Sets are handed out by position and not by origin: {5} came from node 2 but lands in node 1,
	// the second in line. Node 2 finds no set left and gets an empty one.
	EXPECT_TRUE(*data(Nodes[1])->vselSet.GetSet(TSTR("T")) == bits({5}));
	EXPECT_EQ(data(Nodes[2])->vselSet.GetSet(TSTR("T"))->NumberSet(), 0);
	// Cancelled: nothing pasted.
	VXUI::scriptDialog(IDD_NAMEDSET_PASTE, [](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); });
	Mod->PasteNamedSelection();
	EXPECT_EQ(Mod->NumNamedSelSets(), 2);
}

TEST_F(CNamedSetTest, SelectionCountText)
{
	openNodes(1);
	select(Nodes[0], {0});
	Mod->ShowSelectionCount();
	// The text counts from one, so vertex index 0 is shown as 1.
	EXPECT_EQ(count(), "Vertex 1 Selected");
	select(Nodes[0], {});
	Mod->ShowSelectionCount();
	EXPECT_EQ(count(), "0 Vertices Selected");
	Ip->SetSubObjectLevel(EP_TILE);
	FPatchMesh* f = nullptr;
	data(Nodes[0])->TempData(Mod)->GetPatch(0, f);
	// Patch 1, tile 3 gives 1 * 256 + 3 = 259, shown as 260.
	f->TileSel.Set(FPatchMesh::GetTileNumber(1, 3, 0));
	Mod->ShowSelectionCount();
	EXPECT_EQ(count(), "Tile " + std::to_string(256 + 3 + 1) + " Selected");
	Ip->SetSubObjectLevel(EP_OBJECT);
	Mod->ShowSelectionCount();
	EXPECT_EQ(count(), "Whole Object Selected");
}

TEST_F(CNamedSetTest, SetsFollowATopologyChangeUnderUndo)
{
	openNodes(1);
	data(Nodes[0])->vselSet.AppendSet(bits({3}), 0, "three");
	theHold.Begin();
	// Must come before the mesh changes: the tags let ResolveTopologyChanges find where the old
	// vertices went. Both calls sit in one hold, so undo restores the sets together.
	Mod->RecordTopologyTags();
	PatchMesh* m = cached(Nodes[0]);
	m->vertSel.ClearAll();
	m->vertSel.Set(0), m->vertSel.Set(1);
	// Puts vertex 1 on top of vertex 0, within the weld distance of 0.01.
	m->verts[1].p = m->verts[0].p;
	ASSERT_TRUE(m->Weld(0.01f));
	Mod->ResolveTopologyChanges();
	theHold.Accept("Weld");
	// The weld removes one vertex below it, so old vertex 3 is now number 2.
	EXPECT_TRUE((*data(Nodes[0])->vselSet.GetSetByIndex(0))[2]);
	ASSERT_TRUE(theHold.Undo());
	EXPECT_TRUE(*data(Nodes[0])->vselSet.GetSetByIndex(0) == bits({3}));
}
