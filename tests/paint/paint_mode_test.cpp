/*
 * Drives the paint mode's mouse proc with a stub in place of the paint window and checks what a
 * pass leaves in the mesh data, the host's undo stack, the registry and the message boxes. The
 * fixture points myThread at the stub; click() sends one mouse point, the stub logs what it was
 * given in the global Window and paints a vertex, and the test then compares Window, data() and
 * theHold. Since myThread, paintState() and paintBank() are globals, the fixture saves them before
 * a test and puts them back after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "paint_fixture.h"
#include "paint_mod.h"
#include "test_support.h"
#include "vyx/misc/file.h"
#include "win/registry.h"

using namespace VXMISC;
using VXPATCHTEST::quadMesh;
using VXPATCHTEST::TQuad;

namespace
{

const TQuad Unit{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
const char* const Settings = "Software\\Trenic\\Tarvo\\edit_patch";

// What the paint window saw of each pass; it paints the first vertex of every entry.
struct CWindowLog
{
	int Passes = 0;
	// A copy of the list, but its FMesh pointers still lead to the meshes that were painted.
	std::vector<EPM_PaintMesh> Meshes;
	float Opa1 = 0;
	CPaintUndo* Undo = nullptr;
	// What it paints, and on which patch.
	CRGBA Colour = CRGBA(1, 2, 3, 255);
	int Patch = 0;
};
CWindowLog Window;

// Takes ownership of data and deletes it. The tests read Window as soon as click() returns, so the
// whole pass has to be over by then.
void paintingWindow(EPM_PaintThreadData* data)
{
	++Window.Passes;
	Window.Meshes = *data->meshes;
	Window.Opa1 = paintState().Opa1;
	Window.Undo = paintState().undo;
	// Instances share one FMesh, so it may be painted twice here, with the same colour both times.
	for (EPM_PaintMesh& m : *data->meshes)
		m.FMesh->setColorAt(Window.Patch, 0, 0, Window.Colour);
	delete data;
}

uint32_t dword(const char* name)
{
	VXWIN::CRegValue v;
	// A missing value or one of another size gives a marker, not 0, because 0 is the value
	// expected of Color2 and a missing entry would pass for it.
	if (!VXWIN::CRegistry::instance().queryValue(VXWIN::HKeyCurrentUser, Settings, name, v) || v.Data.size() != 4)
		return 0xDEADBEEF;
	uint32_t u;
	std::memcpy(&u, v.Data.data(), 4);
	return u;
}

class PaintPass : public VXPATCHTEST::CPatchTest
{
protected:
	void SetUp() override
	{
		CPatchTest::SetUp();
		Ip->ResetScene();
		Ip->SetTime(0);
		theHold.ClearStack();
		_SavedThread = myThread;
		_SavedState = paintState();
		_SavedBank = paintBank();
		myThread = paintingWindow;
		Window = CWindowLog();
		Mod = new PaintPatchMod;
		// One patch by default. Nodes are left to the tests, so that one can put another mesh
		// under the modifier before the first evaluation.
		PatchObject host = hostOf(quadMesh({Unit}));
		Stack = CreateDerivedObject(new FPO(host));
		Stack->AddModifier(Mod);
	}
	void TearDown() override
	{
		// The modifier is closed while its nodes still exist; the scene and the undo stack go
		// after it.
		Ip->CloseModifier();
		Ip->ResetScene();
		theHold.ClearStack();
		myThread = _SavedThread;
		paintState() = _SavedState;
		paintBank() = _SavedBank;
		PaintPatchMod::rollupOpen = 1;
		CPatchTest::TearDown();
	}
	static PatchObject hostOf(const PatchMesh& mesh)
	{
		PatchObject host;
		host.patch = mesh;
		return host;
	}
	INode* addNode(INode* parent = nullptr)
	{
		INode* node = Ip->CreateObjectNode(Stack);
		if (parent)
			parent->AttachChild(node);
		Ip->SelectNode(node, 0);
		node->EvalWorldState(0);
		return node;
	}
	// Reads the context of the first modifier, so a test adds its node before calling this.
	PaintPatchData* data() { return static_cast<PaintPatchData*>(Stack->GetModContext(0)->localData); }
	void click()
	{
		int points = 0;
		// One MOUSE_POINT without a window is one whole pass. The point count that MouseProc
		// reports is not needed.
		PaintPatchMod::paintMode->MouseProc(&points)->proc(nullptr, MOUSE_POINT, 1, 0, IPoint2(0, 0));
	}

	Interface* Ip = GetCOREInterface();
	PaintPatchMod* Mod = nullptr;
	IDerivedObject* Stack = nullptr;

private:
	void (*_SavedThread)(EPM_PaintThreadData*) = nullptr;
	CPaintState _SavedState;
	VX3D::CTileBank _SavedBank;
};

} // namespace

TEST_F(PaintPass, OnePassIsOneHostUndoStepAndKeepsTheSettings)
{
	addNode();
	Ip->OpenModifier(Mod);
	VXWIN::CRegistry::instance().createKey(VXWIN::HKeyCurrentUser, Settings);
	const float half = 0.5f;
	uint32_t halfBits;
	// Floats are kept in the registry as the bits of a DWORD: 0.5f is 0x3F000000 and 1.f is
	// 0x3F800000.
	std::memcpy(&halfBits, &half, 4);
	// Set after the modifier was opened, so the 0.5 seen by the stub shows that the click itself
	// reads the settings.
	VXWIN::CRegistry::instance().setValue(VXWIN::HKeyCurrentUser, Settings, "Opa1",
	                                      VXWIN::CRegValue::fromDword(halfBits));
	click();
	ASSERT_EQ(Window.Passes, 1);
	ASSERT_EQ(Window.Meshes.size(), 1u);
	EXPECT_EQ(Window.Opa1, 0.5f);
	EXPECT_NE(Window.Undo, nullptr);
	// The paint undo is there only while the pass runs.
	EXPECT_EQ(paintState().undo, nullptr);
	EXPECT_EQ(data()->finalFPatch.getColorAt(0, 0, 0), CRGBA(1, 2, 3, 255));
	EXPECT_TRUE(data()->flags & PMD_HAS_DATA);
	EXPECT_FALSE(data()->flags & PMD_DONE);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Patch change"});
	// The seven settings, floats as their bit patterns.
	EXPECT_EQ(dword("Background"), 0x808080u);
	EXPECT_EQ(dword("Color1"), 0xFFFFFFu);
	EXPECT_EQ(dword("Color2"), 0u);
	EXPECT_EQ(dword("Opa1"), halfBits);
	const float one = 1.f;
	uint32_t oneBits;
	std::memcpy(&oneBits, &one, 4);
	for (const char* name : {"Opa2", "Hard1", "Hard2"})
		EXPECT_EQ(dword(name), oneBits) << name;

	// Host undo takes the stored and the shown mesh back, redo brings them again.
	ASSERT_TRUE(theHold.Undo());
	EXPECT_NE(data()->finalFPatch.getColorAt(0, 0, 0), CRGBA(1, 2, 3, 255));
	FPatchMesh* f = nullptr;
	data()->TempData(Mod)->GetPatch(0, f);
	ASSERT_NE(f, nullptr);
	EXPECT_NE(f->getColorAt(0, 0, 0), CRGBA(1, 2, 3, 255));
	ASSERT_TRUE(theHold.Redo());
	EXPECT_EQ(data()->finalFPatch.getColorAt(0, 0, 0), CRGBA(1, 2, 3, 255));
}

// The stored and the shown mesh of a node's data, to compare whole.
struct CPaintedState
{
	PatchMesh Stored, Shown;
	FPatchMesh StoredData, ShownData;
	bool operator==(const CPaintedState& o) const
	{
		const auto same = [](const FPatchMesh& a, const FPatchMesh& b)
		{
			// Dereferenced to compare contents, as equal copies may hold their arrays at different
			// addresses. The build stamp counts too, so an undo has to restore more than the
			// colours.
			return *a.UIPatch == *b.UIPatch && *a.UIVertex == *b.UIVertex && *a.MapHit == *b.MapHit &&
			       a.DisplayMesh == b.DisplayMesh && a.TileSteps == b.TileSteps && a.BuildStamp == b.BuildStamp;
		};
		return Stored == o.Stored && Shown == o.Shown && same(StoredData, o.StoredData) && same(ShownData, o.ShownData);
	}
};

TEST_F(PaintPass, HostUndoAndRedoOfPassesOnAGridGiveEachStateWhole)
{
	std::vector<TQuad> quads;
	// Patch i covers x from i to i + 1, so neighbours share an edge.
	for (int i = 0; i < 6; ++i)
		quads.push_back(TQuad{{{i, 0}, {i, 1}, {i + 1, 1}, {i + 1, 0}}});
	PatchObject host = hostOf(quadMesh(quads));
	Stack->ReferenceObject(new FPO(host));
	addNode();
	Ip->OpenModifier(Mod);
	const auto state = [&]
	{
		// Fetched anew at each call rather than kept across an undo or redo.
		FPatchMesh* f = nullptr;
		const PatchMesh* shown = data()->TempData(Mod)->GetPatch(0, f);
		return CPaintedState{data()->finalPatch, *shown, data()->finalFPatch, *f};
	};
	// The first pass stores the mesh; the next ones paint a patch each.
	std::vector<CPaintedState> states;
	// Patch 4 is painted twice, so undoing the third pass must bring back the 9s, not the
	// unpainted colour.
	const std::pair<int, CRGBA> paints[] = {
	    {0, CRGBA(1, 2, 3, 255)}, {4, CRGBA(9, 9, 9, 255)}, {4, CRGBA(7, 7, 7, 255)}, {2, CRGBA(5, 5, 5, 255)}};
	for (const auto& [patch, colour] : paints)
	{
		Window.Patch = patch;
		Window.Colour = colour;
		click();
		states.push_back(state());
	}
	ASSERT_EQ(Window.Passes, 4);
	EXPECT_EQ(states[3].StoredData.getColorAt(4, 0, 0), CRGBA(7, 7, 7, 255));
	EXPECT_EQ(states[3].StoredData.getColorAt(2, 0, 0), CRGBA(5, 5, 5, 255));
	// Four passes give states 0 to 3. Three undos end at state 0; the first pass is not undone, as
	// no state was taken before it.
	for (int k = 2; k >= 0; --k)
	{
		ASSERT_TRUE(theHold.Undo());
		EXPECT_TRUE(state() == states[size_t(k)]) << k;
	}
	for (int k = 1; k <= 3; ++k)
	{
		ASSERT_TRUE(theHold.Redo());
		EXPECT_TRUE(state() == states[size_t(k)]) << k;
	}
	// Undone again after the redo, and a pass after an undo.
	ASSERT_TRUE(theHold.Undo());
	EXPECT_TRUE(state() == states[2]);
	Window.Patch = 5;
	// The colour is still the 5s of the last paint. This pass starts from state 2, so its undo
	// must lead back there.
	click();
	EXPECT_EQ(data()->finalFPatch.getColorAt(5, 0, 0), CRGBA(5, 5, 5, 255));
	ASSERT_TRUE(theHold.Undo());
	EXPECT_TRUE(state() == states[2]);
}

TEST_F(PaintPass, ClosedRollupDoesNothingAndInstancesAreBothWrittenBack)
{
	INode* a = addNode();
	Ip->OpenModifier(Mod);
	HWND rollup = PaintPatchMod::hRollup;
	// A null handle stands for the closed rollup. It is put back below for the second click.
	PaintPatchMod::hRollup = nullptr;
	click();
	EXPECT_EQ(Window.Passes, 0);
	EXPECT_TRUE(theHold.UndoTexts().empty());
	PaintPatchMod::hRollup = rollup;

	// A second node of the same object, below the first.
	INode* b = Ip->CreateObjectNode(Stack);
	// Only a was selected through addNode, yet the pass must list b as well, after its parent.
	a->AttachChild(b);
	click();
	ASSERT_EQ(Window.Passes, 1);
	ASSERT_EQ(Window.Meshes.size(), 2u);
	EXPECT_EQ(Window.Meshes[0].Node, a);
	EXPECT_EQ(Window.Meshes[1].Node, b);
	EXPECT_EQ(Window.Meshes[0].FMesh, Window.Meshes[1].FMesh);
	EXPECT_EQ(data()->finalFPatch.getColorAt(0, 0, 0), CRGBA(1, 2, 3, 255));
	// The edge selection is back as it was.
	EXPECT_FALSE(Window.Meshes[0].FMesh->ShowPatchEdgeSel);
}

TEST_F(PaintPass, ABankWhoseFolderIsGoneTakesItsTilesFromBesideIt)
{
	// Written naming a folder since removed, the bank and its tile copied elsewhere.
	const std::filesystem::path moved = VXTEST::workDir() / "paint_moved";
	std::filesystem::create_directories(moved);
	{
		VX3D::CTileBank bank;
		bank.getTile(bank.createTile())->setFileName(VX3D::CTile::diffuse, "grass_0.tga");
		bank.setAbsPath((VXTEST::workDir() / "paint_gone").string() + "/");
		// Both files close at the end of this block, before the pass looks for them.
		COFile out((moved / "demo.bank").string());
		bank.serial(out);
		// Nothing is written to it: an empty file is enough for the tile to be found.
		COFile tile((moved / "grass_0.tga").string());
	}
	SetBankPathInRegistry((moved / "demo.bank").string());
	addNode();
	Ip->OpenModifier(Mod);
	click();
	ASSERT_EQ(Window.Passes, 1);
	EXPECT_TRUE(Boxes.Calls.empty());
	EXPECT_EQ(paintBank().getAbsPath(), moved.string() + "/");
}

TEST_F(PaintPass, InvalidEdgeAndBrokenBankAreReported)
{
	// A broken bank file: the box shows, the bank in use stays.
	const std::string path = (VXTEST::workDir() / "paint_pass.bank").string();
	{
		VX3D::CTileBank bank;
		bank.addTileSet("kept");
		// One set in use against two in the file: a count of 1 at the end shows that the bank in
		// use was neither replaced nor emptied.
		paintBank() = bank;
		VX3D::CTileBank other;
		other.addTileSet("x");
		other.addTileSet("y");
		COFile out(path);
		other.serial(out);
	}
	// Cut in half, the file ends before the bank has been read. It was closed by the block above,
	// so its full size is known here.
	std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
	SetBankPathInRegistry(path);
	addNode();
	Ip->OpenModifier(Mod);
	click();
	// The broken bank does not stop the pass; only the invalid edge below does.
	ASSERT_EQ(Window.Passes, 1);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
	EXPECT_EQ(paintBank().getTileSetCount(), 1);

	// An edge the mesh does not hold: the box, no window, nothing held.
	theHold.ClearStack();
	Boxes.Calls.clear();
	FPatchMesh* f = nullptr;
	// Damages the shown mesh directly. The message must name all three numbers: edge 2, value -1,
	// patch 0.
	data()->TempData(Mod)->GetPatch(0, f)->patches[0].edge[2] = -1;
	click();
	// Still 1 from the first click, as the check comes before the window is started.
	EXPECT_EQ(Window.Passes, 1);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Invalid edge '2' with value '-1' in patch '0' in PatchMesh");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx Patch Painter");
	EXPECT_TRUE(theHold.UndoTexts().empty());
	EXPECT_FALSE(theHold.Holding());
	EXPECT_FALSE(data()->flags & PMD_DONE);
}
