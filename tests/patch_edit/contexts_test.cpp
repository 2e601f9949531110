// The editing operations over the contexts open in the panel: what nothing selected leaves, two
// nodes edited in one undo step, and data two nodes share edited once.
#include <functional>
#include <string>
#include <vector>

#include "patch_edit_fixture.h"

using namespace VXPATCHEDITTEST;

namespace
{

class CContextsTest : public CPatchEditTest
{
protected:
	// Outcomes are read from the node's evaluated result, while selections are set on the cached
	// mesh that the operations work from.
	PatchMesh& mesh(INode* node) { return result(node)->patch; }
	void clearSelections(INode* node)
	{
		PatchMesh* m = cached(node);
		m->vertSel.ClearAll();
		m->edgeSel.ClearAll();
		m->patchSel.ClearAll();
	}
	// What an operation may change of a mesh.
	struct CState
	{
		int Patches;
		std::vector<Point3> Verts;
		std::vector<int> Types;
		std::vector<bool> PatchSel;
		bool operator==(const CState&) const = default;
	};
	CState state(INode* node)
	{
		const PatchMesh& m = mesh(node);
		CState s{m.numPatches, vertPositions(m), {}, {}};
		for (int p = 0; p < m.numPatches; ++p)
		{
			s.Types.push_back(m.patches[size_t(p)].IsAuto() ? 1 : 0);
			s.PatchSel.push_back(m.patchSel[p] != 0);
		}
		return s;
	}
	static void detachAs(const char* name)
	{
		// Static because the lambda captures nothing and runs after detachAs has returned, when
		// the detach opens its dialog. A later call overwrites the name.
		static std::string text;
		text = name;
		VXUI::scriptDialog(IDD_DETACH,
		                   [](HWND d)
		                   {
			                   SetDlgItemTextA(d, IDC_DETACH_NAME, text.c_str());
			                   SendMessageA(d, WM_COMMAND, IDOK, 0);
		                   });
	}
};

} // namespace

TEST_F(CContextsTest, NothingSelectedLeavesTheMeshAndNoUndoStep)
{
	// Level is the sub-object level a case runs at; it decides which kind of selection the
	// operation looks for and so which prompt it gives.
	struct
	{
		const char* Name;
		int Level;
		std::function<void(EditPatchMod&)> Run;
		const char* Prompt;
	} cases[] = {
	    {"turn", EP_PATCH, [](EditPatchMod& m) { m.DoTurnPatch(TRUE); }, "No patches selected"},
	    {"detach", EP_PATCH, [](EditPatchMod& m) { m.DoPatchDetach(FALSE, FALSE); }, "No patches selected"},
	    {"patch type", EP_PATCH, [](EditPatchMod& m) { m.ChangeSelPatches(0); }, "No patches selected"},
	    {"vertex type", EP_VERTEX, [](EditPatchMod& m) { m.ChangeSelVerts(0); }, "No vertices selected"},
	    {"material id", EP_PATCH, [](EditPatchMod& m) { m.SetSelMatIndex(3); }, "No patches selected"},
	    {"tile counts", EP_PATCH, [](EditPatchMod& m) { m.SetSelTess(3, 3); }, "No patches selected"},
	    {"edge smoothing", EP_EDGE, [](EditPatchMod& m) { m.SetSmoothFlags(1); }, "No edges selected"},
	    {"vertex delete", EP_VERTEX, [](EditPatchMod& m) { m.DoVertDelete(); }, "No vertices selected"},
	};
	INode* node = addNode(stripMesh());
	open(EP_PATCH);
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		Ip->SetSubObjectLevel(c.Level);
		clearSelections(node);
		const CState before = state(node);
		c.Run(*Mod);
		EXPECT_EQ(Ip->PromptLog().back(), std::string("temp 2000 ") + c.Prompt);
		// The stack isn't cleared between cases, so a step left by an earlier one would show here
		// too.
		EXPECT_TRUE(theHold.UndoTexts().empty());
		EXPECT_TRUE(state(node) == before);
		// A detach that went ahead in spite of the empty selection could have made a node of this
		// name.
		EXPECT_EQ(Ip->GetINodeByName("Patch"), nullptr);
	}
}

TEST_F(CContextsTest, TwoNodesChangeTogetherInOneUndoStep)
{
	// Each case starts with patch 0 of two selected in both nodes. Changed looks for the effect on
	// that patch and for the other being left alone: a move takes the vertex at (0, 0) away, for
	// which vertexAt gives -1, and leaves the one at (2, 0).
	struct
	{
		const char* Name;
		std::function<void(EditPatchMod&)> Run;
		std::string Undo;
		std::function<bool(const PatchMesh&)> Changed;
	} cases[] = {
	    {"patch delete", [](EditPatchMod& m) { m.DoPatchDelete(); }, "Delete Patch",
	     [](const PatchMesh& m) { return m.numPatches == 1; }},
	    {"patch type", [](EditPatchMod& m) { m.ChangeSelPatches(0); }, "Patch Change",
	     [](const PatchMesh& m) { return !m.patches[0].IsAuto() && m.patches[1].IsAuto(); }},
	    {"detach",
	     [](EditPatchMod& m)
	     {
		     detachAs("Piece");
		     m.DoPatchDetach(FALSE, FALSE);
	     },
	     "Detach Patch", [](const PatchMesh& m) { return m.numPatches == 1; }},
	    {"invert",
	     [](EditPatchMod& m)
	     {
		     // InvertSelection and Move run inside a hold opened by the caller; the deletes, type
		     // changes and detaches here are called without one and name their own undo step.
		     theHold.Begin();
		     m.InvertSelection(EP_PATCH);
		     theHold.Accept("Invert");
	     },
	     "Invert", [](const PatchMesh& m) { return !m.patchSel[0] && m.patchSel[1]; }},
	    {"move",
	     [](EditPatchMod& m)
	     {
		     Matrix3 id(TRUE);
		     Point3 d(0, 0, 1);
		     theHold.Begin();
		     m.Move(0, id, id, d);
		     theHold.Accept("Move");
	     },
	     "Move", [](const PatchMesh& m) { return vertexAt(m, 0, 0) == -1 && vertexAt(m, 2, 0) != -1; }},
	};
	INode* a = addNode(stripMesh());
	INode* b = addNode(stripMesh());
	open(EP_PATCH);
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		// Leaves the list of undo texts to this case alone, so it can be compared with a single
		// entry.
		theHold.ClearStack();
		for (INode* n : {a, b})
		{
			clearSelections(n);
			cached(n)->patchSel.Set(0);
		}
		const CState before = state(a);
		// Both nodes must start equal, as the one snapshot taken from a serves to check b after
		// the undo as well.
		ASSERT_TRUE(state(b) == before);
		c.Run(*Mod);
		EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{c.Undo});
		EXPECT_TRUE(c.Changed(mesh(a)));
		EXPECT_TRUE(c.Changed(mesh(b)));
		// One Undo has to bring both nodes back; with a step per node, one of them would stay
		// changed.
		ASSERT_TRUE(theHold.Undo());
		EXPECT_TRUE(state(a) == before);
		EXPECT_TRUE(state(b) == before);
	}
}

TEST_F(CContextsTest, DataTwoNodesShareIsEditedOnce)
{
	INode* a = addNode(stripMesh());
	// Made from the first node's stack, so both nodes show the same modifier data.
	INode* b = Ip->CreateObjectNode(Stacks[0]);
	Ip->SelectNode(b, 0);
	open(EP_PATCH);
	clearSelections(a);
	cached(a)->patchSel.Set(0);
	theHold.Begin();
	// An inversion shows a double edit: run once for each node it would cancel itself and leave
	// patch 0 selected again.
	Mod->InvertSelection(EP_PATCH);
	theHold.Accept("Invert");
	EXPECT_FALSE(mesh(a).patchSel[0]);
	EXPECT_TRUE(mesh(a).patchSel[1]);
	// Acts on patch 1, which the inversion left selected. The result is read through the other
	// node, where the shared data must show it too.
	Mod->ChangeSelPatches(0);
	EXPECT_TRUE(mesh(b).patches[0].IsAuto());
	EXPECT_FALSE(mesh(b).patches[1].IsAuto());
	EXPECT_EQ(theHold.UndoTexts(), (std::vector<std::string>{"Invert", "Patch Change"}));
}
