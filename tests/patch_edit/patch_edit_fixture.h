// What the patch edit tests share: landscape patch objects under the modifier in a node's stack,
// the modifier open in the panel, and a fixture that gives back what it changes.
#ifndef VX_TEST_PATCH_EDIT_FIXTURE_H
#define VX_TEST_PATCH_EDIT_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "np.h"
#include "patch_fixture.h"
#include "test_support.h"
#include "ui/model.h"
#include "win/message_box.h"

extern "C"
{
	BOOL DllMain(HINSTANCE instance, ULONG reason, void*);
	const char* LibDescription();
	int LibNumberClasses();
	ClassDesc* LibClassDesc(int i);
	ULONG LibVersion();
	int CanAutoDefer();
}

namespace VXPATCHEDITTEST
{

using VXPATCHTEST::chunkContent;
using VXPATCHTEST::chunkIds;
using VXPATCHTEST::nestedChunk;
using VXPATCHTEST::quadMesh;
using VXPATCHTEST::rawChunk;
using VXPATCHTEST::TQuad;
using VXPATCHTEST::vertexAt;

// A 2 x 1 strip of quads: (0,0)-(2,1).
inline PatchMesh stripMesh()
{
	return quadMesh({TQuad{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, TQuad{{{1, 0}, {1, 1}, {2, 1}, {2, 0}}}});
}

// A 2 x 2 grid of quads: vertex (1,1) is shared by all four and has four edge vectors.
inline PatchMesh gridMesh()
{
	std::vector<TQuad> quads;
	for (int y = 0; y < 2; ++y)
		for (int x = 0; x < 2; ++x)
			quads.push_back(TQuad{{{x, y}, {x, y + 1}, {x + 1, y + 1}, {x + 1, y}}});
	return quadMesh(quads);
}

// The positions of a mesh's vertices, or of its vectors.
inline std::vector<Point3> vertPositions(const PatchMesh& m)
{
	std::vector<Point3> out;
	for (const PatchVert& v : m.verts)
		out.push_back(v.p);
	return out;
}
inline std::vector<Point3> vecPositions(const PatchMesh& m)
{
	std::vector<Point3> out;
	for (const PatchVec& v : m.vecs)
		out.push_back(v.p);
	return out;
}

// A landscape patch object over a mesh, with default user data.
inline FPO* patchObject(const PatchMesh& mesh)
{
	PatchObject host;
	host.patch = mesh;
	return new FPO(host);
}

class CPatchEditTest : public testing::Test
{
protected:
	void SetUp() override
	{
		DllMain(hInstance(), DLL_PROCESS_ATTACH, nullptr);
		Ip->ResetScene();
		Ip->SetTime(0);
		theHold.ClearStack();
		_PreviousBoxes = VXWIN::setMessageBoxHandler(&Boxes);
		Mod = new EditPatchMod;
	}
	void TearDown() override
	{
		Ip->CloseModifier();
		// The first stack owns the modifier; the others give it back.
		for (size_t i = 1; i < Stacks.size(); ++i)
			Stacks[i]->ReleaseModifier(0);
		Ip->ResetScene();
		theHold.ClearStack();
		if (!Added)
			delete Mod;
		EditPatchMod::ResetClassParams();
		EditPatchMod::lockHandles = FALSE;
		EditPatchMod::rsSel = EditPatchMod::rsOps = EditPatchMod::rsSurf = EditPatchMod::rsTile = EditPatchMod::rsEdge =
		    TRUE;
		EditPatchMod::handleMode = 0;
		Ip->SetCoordCenter(ORIGIN_SELECTION);
		// The view the host starts with, for the tests that set another.
		Ip->GetActiveViewport()->SetView(640, 480, Matrix3(), false, 10);
		VXUI::setKeyState(VK_SHIFT, false);
		VXWIN::setMessageBoxHandler(_PreviousBoxes);
	}

	// A node with the object under the modifier, selected with the others made before.
	INode* addNode(FPO* object)
	{
		IDerivedObject* stack = CreateDerivedObject(object);
		Bases.push_back(object);
		Stacks.push_back(stack);
		stack->AddModifier(Mod);
		Added = true;
		INode* node = Ip->CreateObjectNode(stack);
		Ip->SelectNode(node, 0);
		Nodes.push_back(node);
		return node;
	}
	INode* addNode(const PatchMesh& mesh) { return addNode(patchObject(mesh)); }
	// The modifier in the panel at a level.
	void open(int level = EP_OBJECT)
	{
		for (INode* n : Nodes)
			result(n); // the scene was shown before
		Mod->selLevel = level;
		Ip->OpenModifier(Mod);
		Ip->SetSubObjectLevel(level);
	}
	FPO* result(INode* node, TimeValue t = 0) { return dynamic_cast<FPO*>(node->EvalWorldState(t).obj); }
	EditPatchData* data(INode* node)
	{
		auto* stack = static_cast<IDerivedObject*>(node->GetObjectRef());
		return static_cast<EditPatchData*>(stack->GetModContext(0)->localData);
	}
	PatchMesh* cached(INode* node)
	{
		FPatchMesh* f = nullptr;
		return data(node)->TempData(Mod)->GetPatch(Ip->GetTime(), f);
	}
	// Selects the vertices of a node's cached mesh.
	void selectVertices(INode* node, const std::vector<int>& verts)
	{
		PatchMesh* m = cached(node);
		m->vertSel.ClearAll();
		for (int v : verts)
			m->vertSel.Set(v);
	}
	// A move of the selection by d, as one drag under one undo entry.
	void drag(const Point3& d, const char* text = "Move")
	{
		Matrix3 id(TRUE);
		Point3 v = d;
		theHold.Begin();
		Mod->Move(0, id, id, v);
		theHold.Accept(text);
	}

	Interface* Ip = GetCOREInterface();
	EditPatchMod* Mod = nullptr;
	bool Added = false;
	std::vector<FPO*> Bases;
	std::vector<IDerivedObject*> Stacks;
	std::vector<INode*> Nodes;
	VXWIN::CScriptedMessageBoxes Boxes;

private:
	VXWIN::IMessageBoxHandler* _PreviousBoxes = nullptr;
};

} // namespace VXPATCHEDITTEST

#endif
