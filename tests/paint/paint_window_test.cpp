// The paint window through whole painting passes on the null driver: scripted frames of mouse and
// key events, the zones, the overlay as drawn, the settings and the write-back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "driver_null.h"
#include "paint.h"
#include "paint_keys.h"
#include "patch_fixture.h"
#include "test_support.h"
#include "ui/model.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/landscape_model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_corner_smoother.h"
#include "vyx/kest/kest_config.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "win/registry.h"
#include "vyx_3dsmax_shared.h"
#include "win/user_config.h"

using namespace VXMISC;
using VXPATCHTEST::quadMesh;
using VXPATCHTEST::TQuad;
namespace fs = std::filesystem;

namespace
{

// What is told to the user as warnings while it lives; the teller before it is put back after.
class CToldWarnings
{
public:
	CToldWarnings() : _Before(SetUserWarningTeller(&CToldWarnings::keep)) { texts().clear(); }
	~CToldWarnings() { SetUserWarningTeller(_Before); }
	CToldWarnings(const CToldWarnings&) = delete;
	CToldWarnings& operator=(const CToldWarnings&) = delete;
	static std::vector<std::string>& texts()
	{
		static std::vector<std::string> told;
		return told;
	}

private:
	static void keep(const std::string& text) { texts().push_back(text); }
	TUserWarningTeller _Before;
};

// Facing up, towards the camera.
const TQuad Unit{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
const float TileSetCell[2] = {1.5f / 8.f, 0.5f / 6.f};

// What the overlay drew: bitmaps and quads with their rectangles.
struct COverlayCall
{
	bool Bitmap;
	float X0, Y0, X1, Y1;
	const VX3D::ITexture* Texture;
	CRGBA Colour;
};
class CRecordingOverlay : public IPaintOverlay
{
public:
	void drawBitmap(float x, float y, float w, float h, VX3D::ITexture& t, VX3D::IDriver&, bool) override
	{
		Calls.push_back({true, x, y, x + w, y + h, &t, CRGBA()});
	}
	void drawQuad(float x0, float y0, float x1, float y1, CRGBA c0, CRGBA, CRGBA, CRGBA, VX3D::IDriver&) override
	{
		Calls.push_back({false, x0, y0, x1, y1, nullptr, c0});
	}
	// The bitmap drawn in a cell of the 8 x 6 grid.
	const VX3D::ITexture* inCell(int c, int r) const
	{
		for (const COverlayCall& call : Calls)
			if (call.Bitmap && std::abs(call.X0 - float(c) / 8.f) < 1e-4f && std::abs(call.Y0 - float(r) / 6.f) < 1e-4f)
				return call.Texture;
		return nullptr;
	}
	std::vector<COverlayCall> Calls;
};

class PaintWindow : public VXPATCHTEST::CPatchTest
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
		_SavedConfig = paintConfig();
		_SavedBrush = PaintPatchMod::brushSize;
		paintState() = CPaintState();
		paintState().Tile256 = 0;
		paintConfig() = CPaintConfig();
		PaintPatchMod::brushSize = 0;
		myThread = paintWindow;
		_SavedPaths = CLibrary::getLibrarySearchPaths();
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPath(VYX_NULL_DRIVER_DIR);
		VXUI::setManualTime(true);
		static int counter = 0;
		Dir = VXTEST::workDir() / ("paint_window_" + std::to_string(++counter));
		fs::create_directories(Dir);
		PaintModuleFileForTests = (Dir / "vyx_patch_paint.so").string();
		writeKeys("");
		// The grid an install gives the window beside its plug-in.
		std::ofstream(Dir / "stelvane.cfg")
		    << "cell_size = 100;\nsnap = 1;\nzone_snapeshot_res = 128;\nprimitive_class_filename = \"\";\n";
		writeBank(3);
		setPaintOverlay(&Overlay);
		PaintFrameHook = [this](int frame)
		{
			++Frames;
			auto& input = static_cast<VX3D::CDriverNull*>(VX3D::CVYXU::Driver)->getEmitter();
			if (frame < int(Script.size()))
				Script[size_t(frame)](input);
			else
				input.keyDown(0x1B);
		};
		Mod = new PaintPatchMod;
		PatchObject host;
		host.patch = quadMesh({Unit});
		Stack = CreateDerivedObject(new FPO(host));
		Stack->AddModifier(Mod);
		// The host looks straight down on the patch from 2 units above its middle.
		Matrix3 view(1);
		view.SetTrans(Point3(-0.5f, -0.5f, -2.f));
		Ip->GetActiveViewport()->SetView(800, 600, view, true, 1.f);
	}
	void TearDown() override
	{
		PaintFrameHook = nullptr;
		setPaintOverlay(nullptr);
		PaintModuleFileForTests.clear();
		VXUI::setManualTime(false);
		releasePaintWindow();
		VXUI::reset();
		if (VX3D::CVYXU::Driver)
			VX3D::CVYXU::release();
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPaths(_SavedPaths);
		Ip->CloseModifier();
		Ip->ResetScene();
		theHold.ClearStack();
		myThread = _SavedThread;
		paintState() = _SavedState;
		paintBank() = _SavedBank;
		paintConfig() = _SavedConfig;
		PaintPatchMod::brushSize = _SavedBrush;
		paintSymmetrisations().clear();
		CPatchTest::TearDown();
	}
	void writeKeys(const std::string& text) { std::ofstream(Dir / "keys.cfg") << text; }
	// A bank of n plain tile sets, named by the registry; its tiles in that folder when one is given.
	void writeBank(int sets, const std::string& tiles = "")
	{
		VX3D::CTileBank bank;
		bank.setAbsPath(tiles);
		int at = 0;
		for (int s = 0; s < sets; ++s)
		{
			const int ts = bank.addTileSet("set" + std::to_string(s));
			bank.getTileSet(ts)->addTile128(at, bank);
			bank.getTile(bank.getTileSet(ts)->getTile128(0))->setFileName(VX3D::CTile::diffuse, "set.tga");
		}
		const std::string path = (Dir / "paint.bank").string();
		COFile out(path);
		bank.serial(out);
		out.close();
		SetBankPathInRegistry(path);
	}
	INode* addNode(INode* parent = nullptr, bool select = true)
	{
		INode* node = Ip->CreateObjectNode(Stack);
		if (parent)
			parent->AttachChild(node);
		if (select)
			Ip->SelectNode(node, 0);
		node->EvalWorldState(0);
		return node;
	}
	PaintPatchData* data() { return static_cast<PaintPatchData*>(Stack->GetModContext(0)->localData); }
	// One pass: the rollup open, a click in a viewport.
	void pass()
	{
		Ip->OpenModifier(Mod);
		int points = 0;
		PaintPatchMod::paintMode->MouseProc(&points)->proc(nullptr, MOUSE_POINT, 1, 0, IPoint2(0, 0));
	}
	// One pass, and what it told the user as warnings.
	std::vector<std::string> passTellingWarnings()
	{
		const CToldWarnings warnings;
		pass();
		return CToldWarnings::texts();
	}
	static VX3D::CLandscape* landscape()
	{
		for (VX3D::CTransform* m : VX3D::CVYXU::Scene->getModels())
			if (auto* l = dynamic_cast<VX3D::CLandscapeModel*>(m))
				return &l->Landscape;
		return nullptr;
	}
	// The painted tiles of the patch in the stored mesh, and in the shown zone.
	int storedPainted()
	{
		int n = 0;
		for (int t = 0; t < 256; ++t)
			n += data()->finalFPatch.getTileDescByNumber(t).NumLayers > 0;
		return n;
	}
	static int zonePainted()
	{
		int n = 0;
		for (const VX3D::CTileElement& e : landscape()->getZone(0)->getPatchTexture(0))
			n += e.Tile[0] != 0xFFFF;
		return n;
	}
	// Half a unit up for a corner of the shown mesh.
	void raiseCorner()
	{
		FPatchMesh* f = nullptr;
		PatchMesh* mesh = data()->TempData(Mod)->GetPatch(0, f);
		ASSERT_NE(mesh, nullptr);
		mesh->verts[2].p.z += 0.5f;
		mesh->InvalidateGeomCache();
	}
	// The models of the scene that are no shape instances.
	static size_t modelsWithoutMeshes()
	{
		size_t n = 0;
		for (VX3D::CTransform* m : VX3D::CVYXU::Scene->getModels())
			n += dynamic_cast<VX3D::CTransformShape*>(m) == nullptr;
		return n;
	}
	static void click(VX3D::CEventEmitterBase& in, float x, float y, uint32_t buttons = leftButton)
	{
		in.mouseDown(x, y, buttons);
		in.mouseUp(x, y, buttons);
	}
	static void key(VX3D::CEventEmitterBase& in, uint32_t k, uint32_t buttons = 0)
	{
		in.keyDown(k, buttons);
		in.keyUp(k);
	}

	Interface* Ip = GetCOREInterface();
	PaintPatchMod* Mod = nullptr;
	IDerivedObject* Stack = nullptr;
	fs::path Dir;
	std::vector<std::function<void(VX3D::CEventEmitterBase&)>> Script;
	int Frames = 0;
	CRecordingOverlay Overlay;

private:
	void (*_SavedThread)(EPM_PaintThreadData*) = nullptr;
	CPaintState _SavedState;
	VX3D::CTileBank _SavedBank;
	CPaintConfig _SavedConfig;
	int _SavedBrush = 0;
	std::vector<std::string> _SavedPaths;
};

} // namespace

TEST_F(PaintWindow, APassPaintsUndoesRedoesAndWritesBackOnEscape)
{
	addNode();
	int painted = -1, undone = -1, redone = -1;
	auto zoneTile = [] { return zonePainted(); };
	Script = {
	    [](auto& in) { in.keyDown(0x20); },
	    [](auto& in) { click(in, TileSetCell[0], TileSetCell[1]); },
	    [](auto& in) { in.keyUp(0x20); },
	    [](auto& in) { click(in, 0.51f, 0.51f); },
	    [&](auto& in)
	    {
		    painted = zoneTile();
		    key(in, 'Z', ctrlButton);
	    },
	    [&](auto& in)
	    {
		    undone = zoneTile();
		    key(in, 'E', ctrlButton);
	    },
	    [&](auto&) { redone = zoneTile(); },
	};
	pass();
	EXPECT_EQ(Frames, int(Script.size()) + 1);
	EXPECT_EQ(paintState().CurrentTileSet, 0);
	EXPECT_EQ(painted, 1);
	EXPECT_EQ(undone, 0);
	EXPECT_EQ(redone, 1);
	EXPECT_EQ(storedPainted(), 1);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Patch change"});
	EXPECT_TRUE(Boxes.Calls.empty());
	EXPECT_EQ(paintInterface(), nullptr);
}

TEST_F(PaintWindow, TheNextPassPaintsInTheKeptWindowTheModesEndTakesItDown)
{
	addNode();
	Script = {
	    [](auto& in) { in.keyDown(0x20); },
	    [](auto& in) { click(in, TileSetCell[0], TileSetCell[1]); },
	    [](auto& in) { in.keyUp(0x20); },
	    [](auto& in) { click(in, 0.51f, 0.51f); },
	};
	pass();
	VX3D::IDriver* const driver = VX3D::CVYXU::Driver;
	ASSERT_NE(driver, nullptr);
	EXPECT_EQ(paintInterface(), nullptr);

	// The next pass: the same driver and landscape, whose one zone is the mesh as written back.
	bool same = false;
	int atStart = -1, zones = -1;
	Script = {[&](auto& in)
	          {
		          same = VX3D::CVYXU::Driver == driver;
		          atStart = zonePainted();
		          std::vector<uint16> ids;
		          landscape()->listZoneIds(ids);
		          zones = int(ids.size());
		          click(in, 0.45f, 0.45f);
	          }};
	pass();
	EXPECT_TRUE(same);
	EXPECT_EQ(atStart, 1);
	EXPECT_EQ(zones, 1);
	EXPECT_EQ(storedPainted(), 2);
	EXPECT_EQ(theHold.UndoTexts(), (std::vector<std::string>{"Patch change", "Patch change"}));

	// A pass after the tile bank changed takes the new bank's tiles.
	writeBank(2);
	int sets = -1;
	Script = {[&](auto&) { sets = landscape()->TileBank.getTileSetCount(); }};
	pass();
	EXPECT_EQ(sets, 2);

	// The modifier closed, the paint mode ends and the window goes.
	Ip->CloseModifier();
	EXPECT_EQ(VX3D::CVYXU::Driver, nullptr);
}

// A tile picture changed on disk between two passes of the mode is read again, as a new window
// reads it; one left as it was is not.
TEST_F(PaintWindow, TheKeptWindowReadsATilePictureChangedSinceItsLastPass)
{
	addNode();
	const fs::path picture = Dir / "set.tga";
	const auto writePicture = [&](uint32 side)
	{
		CBitmap b;
		b.resize(side, side, CBitmap::RGBA);
		COFile out(picture.string());
		b.writeTGA(out, 32);
		out.close();
	};
	writePicture(4);
	writeBank(1, (Dir / "").string());
	// The sides of the level-0 uploads of the tile's picture in a pass.
	std::vector<sint32> sides;
	Script = {[&](auto&)
	          {
		          auto* driver = static_cast<VX3D::CDriverNull*>(VX3D::CVYXU::Driver);
		          const size_t before = driver->getUploads().size();
		          const VX3D::CTileBank& bank = landscape()->TileBank;
		          landscape()->flushTiles(driver, uint32(bank.getTileSet(0)->getTile128(0)), 1);
		          const auto& uploads = driver->getUploads();
		          for (size_t i = before; i < uploads.size(); ++i)
			          if (uploads[i].Level == 0)
				          sides.push_back(uploads[i].Rect.Width);
	          }};
	pass();
	EXPECT_EQ(sides, std::vector<sint32>{4});
	sides.clear();
	pass();
	EXPECT_TRUE(sides.empty());
	writePicture(8);
	pass();
	EXPECT_EQ(sides, std::vector<sint32>{8});
}

TEST_F(PaintWindow, ColourModeDragsPaintAndTheCloseBoxEndsTheLoop)
{
	addNode();
	const CRGBA before = data()->finalFPatch.getColorAt(0, 8, 8);
	Script = {
	    [](auto& in) { key(in, 0x71); },
	    [](auto& in)
	    {
		    in.mouseDown(0.49f, 0.49f, leftButton);
		    in.mouseMove(0.51f, 0.51f, leftButton);
		    in.mouseUp(0.51f, 0.51f, leftButton);
	    },
	    [](auto& in) { in.closeWindow(); },
	    [](auto&) { ADD_FAILURE() << "the close box did not end the loop"; },
	};
	paintState().Color1 = 0x0000FF;
	pass();
	EXPECT_EQ(paintState().PaintSubMode, 1);
	EXPECT_NE(data()->finalFPatch.getColorAt(0, 8, 8), before);
	EXPECT_EQ(data()->finalFPatch.getColorAt(0, 8, 8).R, 255);
}

TEST_F(PaintWindow, TwoEntriesGiveTwoZonesAndUnbuildableZonesAreReported)
{
	INode* a = addNode();
	a->SetName("first");
	// A second instance of the object: its own entry.
	INode* b = addNode(a, false);
	b->SetName("second");
	std::vector<bool> zones;
	Script = {[&](auto&)
	          {
		          for (int z = 0; z < 3; ++z)
			          zones.push_back(landscape()->getZone(z) != nullptr);
	          }};
	pass();
	EXPECT_EQ(zones, (std::vector<bool>{true, true, false}));
	EXPECT_TRUE(Boxes.Calls.empty());

	// Without a bank no zone builds: one box each, the window opens all the same; a pass painting
	// no node, before, refuses nothing.
	SetBankPathInRegistry("");
	Ip->ClearNodeSelection();
	pass();
	EXPECT_TRUE(Boxes.Calls.empty());
	Ip->SelectNode(a);
	Frames = 0;
	theListener().Clear();
	pass();
	EXPECT_EQ(Frames, 2);
	ASSERT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Can't build the zone named first");
	EXPECT_EQ(Boxes.Calls[1].Text, "Can't build the zone named second");
	EXPECT_EQ(Boxes.Calls[1].Caption, "Vyx Painter");
	const std::vector<std::string> causes = theListener().Lines();
	EXPECT_EQ(causes.size(), 2u);
	// The next passes of the mode, the registry naming the same bank: said once is enough.
	for (int k = 0; k < 2; ++k)
	{
		zones.clear();
		pass();
		EXPECT_EQ(zones, (std::vector<bool>{false, false, false}));
	}
	EXPECT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(theListener().Lines(), causes);
	// Another bank named, and missing: told again; a bank again, the zones are back.
	SetBankPathInRegistry((Dir / "gone.bank").string());
	pass();
	EXPECT_EQ(Boxes.Calls.size(), 4u);
	writeBank(3);
	zones.clear();
	pass();
	EXPECT_EQ(zones, (std::vector<bool>{true, true, false}));
	EXPECT_EQ(Boxes.Calls.size(), 4u);

	// A damaged bank: what its reading met, told once, and each zone's box, in the first pass alone.
	const fs::path damaged = Dir / "damaged.bank";
	fs::copy_file(Dir / "paint.bank", damaged);
	fs::resize_file(damaged, fs::file_size(damaged) / 2);
	SetBankPathInRegistry(damaged.string());
	Boxes.Calls.clear();
	pass();
	std::vector<std::string> told;
	for (const VXWIN::CMessageBoxCall& c : Boxes.Calls)
		told.push_back(c.Caption + ": " + c.Text);
	ASSERT_EQ(told.size(), 3u);
	EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
	EXPECT_NE(Boxes.Calls[0].Text.find("damaged.bank"), std::string::npos) << Boxes.Calls[0].Text;
	EXPECT_EQ(std::vector<std::string>(told.begin() + 1, told.end()),
	          (std::vector<std::string>{"Vyx Painter: Can't build the zone named first",
	                                    "Vyx Painter: Can't build the zone named second"}));
	for (int k = 0; k < 2; ++k)
		pass();
	EXPECT_EQ(Boxes.Calls.size(), told.size());
}

TEST_F(PaintWindow, NoPaintedNodeOpensAnEmptyWindow)
{
	// A node that is not selected: no context, no entry.
	addNode(nullptr, false);
	bool empty = false;
	Script = {[](auto& in) { click(in, 0.51f, 0.51f); }, [&](auto&) { empty = landscape()->getZone(0) == nullptr; }};
	pass();
	EXPECT_EQ(Frames, 3);
	EXPECT_TRUE(empty);
	EXPECT_TRUE(Boxes.Calls.empty());
}

TEST_F(PaintWindow, KeysFileSetsBindingsAndLightsAndItsErrorsStopTheWindow)
{
	addNode();
	writeKeys("ZoomIn = 33;\nLightDiffuse = {300, 0, 0};\nLightDirection = {1, 2};\n");
	Boxes.Calls.clear();
	Frames = 0;
	const std::vector<std::string> told = passTellingWarnings();
	EXPECT_EQ(paintConfig().KeyBindings[KeyZoomIn], 33);
	EXPECT_EQ(paintConfig().KeyBindings[KeyZoomOut], 0x32);
	// What cannot be taken as written keeps its value, told as a warning; the window opens.
	EXPECT_EQ(paintConfig().LightDiffuse.R, 255);
	EXPECT_EQ(paintConfig().LightDirection, CVector(1, 1, -1));
	EXPECT_GT(Frames, 0);
	EXPECT_TRUE(Boxes.Calls.empty());
	const std::string keys = (Dir / "keys.cfg").string();
	EXPECT_EQ(told, (std::vector<std::string>{
	                    keys + ", line 3: variable \"LightDirection\" holds 2 values where 3 are wanted: it is ignored",
	                    keys + ", line 2: variable \"LightDiffuse\" holds 300, out of 0 to 255: it is ignored"}));
	Ip->CloseModifier();

	// A broken file and a missing one: the box, no window, the meshes still written back.
	for (bool missing : {false, true})
	{
		SCOPED_TRACE(missing);
		if (missing)
			fs::remove(Dir / "keys.cfg");
		else
			writeKeys("ZoomIn = ;;");
		theHold.ClearStack();
		Boxes.Calls.clear();
		Frames = 0;
		pass();
		EXPECT_EQ(Frames, 0);
		ASSERT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx Painter");
		// A missing one names both places it was looked for, and how to mend it.
		const std::string own = VXWIN::userConfigFolder() + "keys.cfg", beside = (Dir / "keys.cfg").string();
		if (missing)
			EXPECT_EQ(Boxes.Calls[0].Text, "File \"" + beside + "\" not found: no keys.cfg: looked for " + own +
			                                   ", then " + beside + "; copy the installed one (lib/keys.cfg) to " +
			                                   own + " and edit it there");
		else
			EXPECT_EQ(Boxes.Calls[0].Text.find("looked for"), std::string::npos) << Boxes.Calls[0].Text;
		EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Patch change"});
		EXPECT_EQ(VX3D::CVYXU::Driver, nullptr);
	}
}

// The user's keys.cfg comes first, so that a copy of the plug-in with none beside it paints too.
TEST_F(PaintWindow, TheUsersKeysFileComesBeforeTheOneBesideThePlugin)
{
	addNode();
	writeKeys("ZoomIn = 33;\n");
	const fs::path own = fs::path(VXWIN::CRegistry::defaultStorageFile()).parent_path() / "keys.cfg";
	fs::create_directories(own.parent_path());
	std::ofstream(own) << "ZoomIn = 34;\n";
	for (const bool beside : {true, false})
	{
		SCOPED_TRACE(beside ? "keys.cfg beside the plug-in" : "none beside the plug-in");
		if (!beside)
			fs::remove(Dir / "keys.cfg");
		paintConfig() = CPaintConfig();
		Boxes.Calls.clear();
		Frames = 0;
		pass();
		EXPECT_GT(Frames, 0);
		EXPECT_TRUE(Boxes.Calls.empty());
		EXPECT_EQ(paintConfig().KeyBindings[KeyZoomIn], 34);
		Ip->CloseModifier();
	}
	fs::remove(own);
}

// A keys.cfg of the user's that is no plain file is passed over for the one beside the plug-in,
// told as a warning; the window opens with the other.
TEST_F(PaintWindow, AUsersKeysFileThatIsNoPlainFileIsPassedOverAndTold)
{
	addNode();
	writeKeys("ZoomIn = 33;\n");
	const fs::path own = fs::path(VXWIN::userConfigFolder()) / "keys.cfg";
	fs::create_directories(own);
	paintConfig() = CPaintConfig();
	Boxes.Calls.clear();
	Frames = 0;
	const std::vector<std::string> told = passTellingWarnings();
	fs::remove(own);
	EXPECT_GT(Frames, 0);
	EXPECT_TRUE(Boxes.Calls.empty());
	EXPECT_EQ(paintConfig().KeyBindings[KeyZoomIn], 33);
	EXPECT_EQ(told, std::vector<std::string>{"File \"" + own.string() + "\" is passed over: it is a folder; \"" +
	                                         (Dir / "keys.cfg").string() + "\" is read in its place"});
}

TEST_F(PaintWindow, ADriverThatCannotLoadOrOpenShowsItsBox)
{
	addNode();
	for (const std::string& dir : {Dir.string(), std::string(VYX_FAKE_DRIVER_DIR) + "/no_display"})
	{
		SCOPED_TRACE(dir);
		theHold.ClearStack();
		Boxes.Calls.clear();
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPath(dir);
		pass();
		EXPECT_EQ(Frames, 0);
		ASSERT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx driver utility");
		EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Patch change"});
		EXPECT_EQ(VX3D::CVYXU::Driver, nullptr);
	}
}

TEST_F(PaintWindow, ListenerPicksIgnoresCtrlClicksRepeatsAndCellsPastTheSets)
{
	addNode();
	paintState().CurrentTileSet = 1;
	int afterCtrl = -1, strokes = -1, afterUndo = -1;
	std::optional<VXUI::CCursor> pickCursor, plainCursor;
	auto cellClick = [](auto& in, int cell) { click(in, (float(cell) + 0.5f) / 8.f, TileSetCell[1]); };
	Script = {
	    [](auto& in) { in.keyDown(0x20); },
	    // Past the three sets: nothing.
	    [&](auto& in) { cellClick(in, 4); },
	    [&](auto& in)
	    {
		    EXPECT_EQ(paintState().CurrentTileSet, 1);
		    cellClick(in, 0);
	    },
	    [&](auto& in)
	    {
		    EXPECT_EQ(paintState().CurrentTileSet, -1);
		    cellClick(in, 1);
	    },
	    [](auto& in) { in.keyUp(0x20); },
	    [](auto& in) { click(in, 0.51f, 0.51f, leftButton | ctrlButton); },
	    [&](auto& in)
	    {
		    afterCtrl = zonePainted();
		    // Two strokes, the second a drag within one tile.
		    click(in, 0.51f, 0.51f);
		    in.mouseDown(0.45f, 0.45f, leftButton);
		    in.mouseMove(0.451f, 0.451f, leftButton);
		    in.mouseUp(0.451f, 0.451f, leftButton);
	    },
	    [&](auto& in)
	    {
		    strokes = paintState().undo->undoCount();
		    // Ctrl, then Z held with its auto-repeat, as the keyboard sends them: one undo.
		    in.keyDown(0x11);
		    in.keyDown('Z');
		    in.keyDown('Z');
		    in.keyDown('Z');
		    in.keyUp('Z');
		    in.keyUp(0x11);
	    },
	    [&](auto& in)
	    {
		    afterUndo = paintState().undo->undoCount();
		    plainCursor = VXUI::currentCursor();
		    paintState().CurrentTileSet = -1;
		    in.keyDown('P');
	    },
	    // Pick takes the tile set of the painted tile.
	    [](auto& in) { click(in, 0.51f, 0.51f); },
	    [&](auto& in)
	    {
		    pickCursor = VXUI::currentCursor();
		    in.keyUp('P');
	    },
	};
	pass();
	EXPECT_EQ(afterCtrl, 0);
	EXPECT_EQ(strokes, 2);
	EXPECT_EQ(afterUndo, 1);
	EXPECT_EQ(paintState().CurrentTileSet, 0);
	ASSERT_TRUE(pickCursor && plainCursor);
	EXPECT_EQ(pickCursor->Id, IDC_PAINT_PICK);
	EXPECT_EQ(plainCursor->Module, nullptr);
	EXPECT_EQ(plainCursor->Id, 32512);
}

TEST_F(PaintWindow, SelectShowsOnlyThePaletteInItsCells)
{
	writeBank(9);
	addNode();
	std::vector<COverlayCall> palette, status;
	Script = {
	    [&](auto& in)
	    {
		    in.keyDown(0x20);
		    Overlay.Calls.clear();
	    },
	    [&](auto& in)
	    {
		    palette = Overlay.Calls;
		    in.keyUp(0x20);
	    },
	    [&](auto&) { Overlay.Calls.clear(); },
	    [&](auto&) { status = Overlay.Calls; },
	};
	pass();
	// Nine sets from cell (1, 0): the eighth in (0, 1); no status icon.
	ASSERT_EQ(palette.size(), 9u);
	CRecordingOverlay p;
	p.Calls = palette;
	EXPECT_NE(p.inCell(1, 0), nullptr);
	EXPECT_NE(p.inCell(0, 1), nullptr);
	EXPECT_EQ(p.inCell(0, 0), nullptr);
	EXPECT_EQ(p.inCell(0, 3), nullptr);
	// Out of Select: the brush size in (0, 3) and the tile size in (0, 4).
	CRecordingOverlay s;
	s.Calls = status;
	EXPECT_NE(s.inCell(0, 3), nullptr);
	EXPECT_NE(s.inCell(0, 4), nullptr);
}

// The palette shows a grey tile picture as grey: its textures load grey as luminance.
TEST_F(PaintWindow, ThePalettesTilePicturesLoadGreyAsLuminance)
{
	writeBank(1);
	addNode();
	bool iconGreyAsAlpha = true;
	Script = {[&](auto&) { iconGreyAsAlpha = paintState().palette.at(0).icon->getGreyAsAlpha(); }};
	pass();
	EXPECT_FALSE(iconGreyAsAlpha);
}

TEST_F(PaintWindow, PaletteClicksOnTheWindowsEdgesTakeTheCellUnderThem)
{
	// 50 sets fill the palette's 47 cells after the clear cell.
	writeBank(50);
	addNode();
	struct Case
	{
		float x, y; // from the bottom left
		int tileSet;
	};
	const Case cases[] = {
	    {0.25f, 0.5f, 25},     // a corner between cells: the cell up and right of it
	    {1.f, 0.5f / 6.f, 6},  // the right edge: the last cell of the row
	    {0.5f / 8.f, 1.f, 39}, // the top edge: the top row
	    {1.f, 1.f, 46},        // the top right corner
	};
	std::vector<int> chosen;
	Script = {[](auto& in) { in.keyDown(0x20); }};
	for (const Case& c : cases)
	{
		Script.push_back([c](auto& in) { click(in, c.x, c.y); });
		Script.push_back([&](auto&) { chosen.push_back(paintState().CurrentTileSet); });
	}
	Script.push_back([](auto& in) { in.keyUp(0x20); });
	pass();
	ASSERT_EQ(chosen.size(), std::size(cases));
	for (size_t i = 0; i < chosen.size(); ++i)
		EXPECT_EQ(chosen[i], cases[i].tileSet) << cases[i].x << ", " << cases[i].y;
}

TEST_F(PaintWindow, ArrowKeysAndZoomMoveTheCameraByTheClock)
{
	addNode();
	std::vector<float> heights;
	auto height = [] { return VX3D::CVYXU::Scene->getCam()->getMatrix().getPos().z; };
	auto second = [](auto& in, uint32_t k)
	{
		in.keyDown(k);
		VXUI::advanceClock(1000);
	};
	Script = {
	    [&](auto&) { heights.push_back(height()); },
	    // Forward one second along the view, which looks down.
	    [&](auto& in) { second(in, 0x26); },
	    [&](auto& in)
	    {
		    heights.push_back(height());
		    in.keyUp(0x26);
		    in.keyDown('1');
		    second(in, '2');
	    },
	    // Zooming in and out together: nowhere.
	    [&](auto& in)
	    {
		    heights.push_back(height());
		    in.keyUp('1');
		    in.keyUp('2');
		    // Held Select: the camera stays, its clock too.
		    second(in, 0x20);
	    },
	    [&](auto& in)
	    {
		    heights.push_back(height());
		    in.keyUp(0x20);
	    },
	    [&](auto&) { heights.push_back(height()); },
	};
	pass();
	ASSERT_EQ(heights.size(), 5u);
	EXPECT_FLOAT_EQ(heights[0], 2.f);
	EXPECT_NEAR(heights[1], 2.f - 8.33f, 1e-3f);
	EXPECT_NEAR(heights[2], heights[1], 1e-3f);
	EXPECT_NEAR(heights[3], heights[1], 1e-3f);
	EXPECT_NEAR(heights[4], heights[1], 1e-3f);
}

TEST_F(PaintWindow, ArrowsAndAutomaticLightingRefreshTheLandscape)
{
	addNode();
	std::string arrowName, restoredName;
	bool lit = false, unlit = true;
	auto additive = [] { return landscape()->TileBank.getTile(0)->getFileName(VX3D::CTile::additive); };
	// A key reported as pushed counts again only once released in a later frame.
	Script = {
	    [](auto& in) { in.keyDown('C'); },
	    [&](auto& in)
	    {
		    arrowName = additive();
		    in.keyUp('C');
	    },
	    [](auto& in)
	    {
		    in.keyDown('C');
		    in.keyDown('A');
	    },
	    [&](auto& in)
	    {
		    restoredName = additive();
		    lit = landscape()->getAutomaticLighting();
		    in.keyUp('C');
		    in.keyUp('A');
	    },
	    [](auto& in) { in.keyDown('A'); },
	    [&](auto&) { unlit = landscape()->getAutomaticLighting(); },
	};
	pass();
	EXPECT_EQ(arrowName, "arrow.tga");
	EXPECT_EQ(restoredName, paintBank().getTile(0)->getFileName(VX3D::CTile::additive));
	EXPECT_TRUE(lit);
	EXPECT_FALSE(unlit);
	EXPECT_FALSE(paintState().ShowArrows);
}

TEST_F(PaintWindow, DisplacementPaletteWithoutMapsShowsGreyCells)
{
	// A node, so that the scene owns the object.
	addNode();
	VX3D::CTileBank bank;
	bank.addTileSet("bare");
	paintBank() = bank;
	createPaintInterface(paintBank());
	paintState().DisplaceTileSet = 0;
	CPaintColor colour(nullptr, nullptr, nullptr, nullptr);
	VX3D::CDriverNull driver;
	drawInterface(1, 2, driver, colour);
	ASSERT_EQ(Overlay.Calls.size(), 16u);
	for (size_t k = 0; k < 16; ++k)
	{
		EXPECT_FALSE(Overlay.Calls[k].Bitmap);
		EXPECT_EQ(Overlay.Calls[k].Colour, CRGBA(128, 128, 128, 255));
		EXPECT_FLOAT_EQ(Overlay.Calls[k].X0, float(k % 8) / 8.f);
	}
	// The colour gauge: a tenth of the cell at size 0, the whole cell at 10.
	for (int size : {0, 10})
	{
		Overlay.Calls.clear();
		paintState().ColorBrushSize = size;
		drawInterface(0, 1, driver, colour);
		ASSERT_FALSE(Overlay.Calls.empty());
		const COverlayCall& gauge = Overlay.Calls.back();
		EXPECT_NEAR(gauge.X1 - gauge.X0, size == 0 ? 0.1f / 8.f : 1.f / 8.f, 1e-5f);
		EXPECT_NEAR((gauge.X0 + gauge.X1) / 2, 0.0625f, 1e-5f);
	}
	releasePaintInterface();

	// A bank without displacement maps: one warning a tile set.
	bank.clear();
	bank.addTileSet("a");
	bank.addTileSet("b");
	paintBank() = bank;
	createPaintInterface(paintBank());
	ASSERT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(Boxes.Calls[1].Caption, "Vyx Patch Paint");
	releasePaintInterface();
}

TEST(PaintKeysFile, TheShippedFileHoldsTheDefaults)
{
	const CPaintConfig saved = paintConfig();
	paintConfig() = CPaintConfig();
	for (int& k : paintConfig().KeyBindings)
		k = -1;
	CConfigFile file;
	file.load(CFile::getPath(VYX_PATCH_PAINT_PLUGIN) + "keys.cfg");
	loadKeyBindings(file);
	loadLightAndZoomSettings(file);
	const CPaintConfig defaults;
	for (int k = 0; k < PaintKeyCount; ++k)
		EXPECT_EQ(paintConfig().KeyBindings[k], defaults.KeyBindings[k]) << paintKeyName(k);
	EXPECT_EQ(paintConfig().LightDirection, defaults.LightDirection);
	EXPECT_EQ(paintConfig().ZoomSpeed, defaults.ZoomSpeed);
	paintConfig() = saved;

	// Found beside the plug-in's file, whichever separator names it.
	PaintModuleFileForTests = "C:\\tools\\vyx_patch_paint.dlu";
	EXPECT_EQ(besidePaintPlugin("keys.cfg"), "C:\\tools\\keys.cfg");
	PaintModuleFileForTests.clear();
}

TEST(PaintKestConfig, TheUsersFileComesBeforeTheOneBesideThePlugin)
{
	const fs::path dir = VXTEST::workDir() / "paint_kest_config";
	fs::create_directories(dir);
	std::ofstream(dir / "stelvane.cfg") << "cell_size = 3.0;\nsnap = 0.1;\nzone_snapeshot_res = 64;\n"
	                                       "primitive_class_filename = \"\";\n";
	const fs::path own = fs::path(VXWIN::CRegistry::defaultStorageFile()).parent_path() / "stelvane.cfg";
	fs::create_directories(own.parent_path());
	std::ofstream(own) << "cell_size = 7.0;\nsnap = 0.5;\nzone_snapeshot_res = 64;\nprimitive_class_filename = \"\";\n";
	PaintModuleFileForTests = (dir / "vyx_patch_paint.so").string();
	VXKEST::CKestConfig config;
	EXPECT_TRUE(loadKestConfigFile(config, nullptr));
	EXPECT_FLOAT_EQ(config.CellSize, 7.f);
	EXPECT_FLOAT_EQ(config.Snap, 0.5f);
	fs::remove(own);
	VXKEST::CKestConfig beside;
	EXPECT_TRUE(loadKestConfigFile(beside, nullptr));
	EXPECT_FLOAT_EQ(beside.CellSize, 3.f);
	PaintModuleFileForTests.clear();
	fs::remove_all(dir);
}

// A stelvane.cfg of the user's that is no plain file is passed over for the one beside the plug-in,
// and told.
TEST(PaintKestConfig, AUsersFileThatIsNoPlainFileIsPassedOverAndTold)
{
	const fs::path dir = VXTEST::workDir() / "paint_kest_passed_over";
	fs::create_directories(dir);
	std::ofstream(dir / "stelvane.cfg") << "cell_size = 3.0;\nsnap = 0.1;\nzone_snapeshot_res = 64;\n"
	                                       "primitive_class_filename = \"\";\n";
	const fs::path own = fs::path(VXWIN::userConfigFolder()) / "stelvane.cfg";
	fs::create_directories(own);
	PaintModuleFileForTests = (dir / "vyx_patch_paint.so").string();
	VXKEST::CKestConfig config;
	std::vector<std::string> told;
	{
		const CToldWarnings warnings;
		EXPECT_TRUE(loadKestConfigFile(config, nullptr));
		told = CToldWarnings::texts();
	}
	EXPECT_FLOAT_EQ(config.CellSize, 3.f);
	EXPECT_EQ(told, std::vector<std::string>{"File \"" + own.string() + "\" is passed over: it is a folder; \"" +
	                                         (dir / "stelvane.cfg").string() + "\" is read in its place"});
	PaintModuleFileForTests.clear();
	fs::remove(own);
	fs::remove_all(dir);
}

// A stelvane.cfg that cannot be read leaves the window its own grid: told as a warning of the
// stroke, naming the file and why, and where it was looked for when it is in neither place.
TEST(PaintKestConfig, AFileThatCannotBeReadIsTold)
{
	const fs::path dir = VXTEST::workDir() / "paint_kest_unread";
	fs::create_directories(dir);
	const fs::path own = fs::path(VXWIN::userConfigFolder()) / "stelvane.cfg";
	fs::create_directories(own.parent_path());
	PaintModuleFileForTests = (dir / "vyx_patch_paint.so").string();
	const struct
	{
		const char* Text; // the user's file; null: none in either place
		std::string Told;
	} cases[] = {
	    {"cell_size = 160;\nsnap = 0.1;\nzone_snap", "Parse error on the \"" + own.string() + "\" file, line 3"},
	    {"cell_size = 0;\nsnap = 0.1;\nzone_snapeshot_res = 64;\nprimitive_class_filename = \"\";\n",
	     "variable \"cell_size\" is 0 in file \"" + own.string() + "\", line 1: it must be a size above 0"},
	    {nullptr, "looked for " + own.string() + ", then " + (dir / "stelvane.cfg").string()},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Told);
		if (c.Text)
			std::ofstream(own) << c.Text;
		VXKEST::CKestConfig config;
		std::vector<std::string> told;
		{
			const CToldWarnings warnings;
			EXPECT_FALSE(loadKestConfigFile(config, nullptr));
			told = CToldWarnings::texts();
		}
		ASSERT_EQ(told.size(), 1u);
		EXPECT_EQ(told[0].rfind("Error loading the config file stelvane.cfg: ", 0), 0u) << told[0];
		EXPECT_NE(told[0].find(c.Told), std::string::npos) << told[0];
		fs::remove(own);
	}
	PaintModuleFileForTests.clear();
	fs::remove_all(dir);
}

TEST_F(PaintWindow, MeshesPutsTheScenesMeshesAndLightsOnTheDriverOnlyWhenOn)
{
	addNode();
	TriObject* tri = CreateNewTriObject();
	Mesh& m = tri->GetMesh();
	m.setNumVerts(3);
	m.verts[0] = Point3(0, 0, 0), m.verts[1] = Point3(1, 0, 0), m.verts[2] = Point3(0, 1, 0);
	m.setNumFaces(1);
	m.faces[0].setVerts(0, 1, 2);
	Ip->CreateObjectNode(tri)->SetName("rock");
	Ip->CreateObjectNode(new GenLight(Class_ID(0x1011, 0), OMNI_LIGHT))->SetName("sun");
	for (const bool on : {false, true})
	{
		SCOPED_TRACE(on ? "Meshes on" : "Meshes off");
		Mod->includeMeshes = on;
		bool lit = !on;
		size_t shapes = on ? 0 : 1;
		Script = {[&](auto&)
		          {
			          lit = static_cast<VX3D::CDriverNull*>(VX3D::CVYXU::Driver)->isLightEnabled(0);
			          shapes = VX3D::CVYXU::Scene->getModels().size() - modelsWithoutMeshes();
		          }};
		Frames = 0;
		pass();
		EXPECT_EQ(lit, on);
		EXPECT_EQ(shapes, on ? 1u : 0u); // the rock; the painted patch object is the landscape
	}
	Mod->includeMeshes = false;
}

TEST_F(PaintWindow, AClickOnATileCornerOfACurvedPatchPaintsOneOfItsTiles)
{
	// The window's middle looks at the corner of four tiles; the patch is bent there.
	PatchMesh& patch = static_cast<FPO*>(Stack->GetObjRef())->patch;
	for (int k = 0; k < patch.numVerts; ++k)
		patch.verts[size_t(k)].p.z = 0.1f * float((k * 7 + 3) % 5) - 0.2f;
	addNode();
	int painted = -1;
	Script = {
	    [](auto& in) { in.keyDown(0x20); },      [](auto& in) { click(in, TileSetCell[0], TileSetCell[1]); },
	    [](auto& in) { in.keyUp(0x20); },        [](auto& in) { click(in, 0.5f, 0.5f); },
	    [&](auto&) { painted = zonePainted(); },
	};
	pass();
	EXPECT_EQ(painted, 1);
	int tile = -1;
	for (int t = 0; t < 256; ++t)
		if (data()->finalFPatch.getTileDescByNumber(t).NumLayers > 0)
			tile = t;
	EXPECT_TRUE(tile == 7 * 16 + 7 || tile == 7 * 16 + 8 || tile == 8 * 16 + 7 || tile == 8 * 16 + 8) << tile;
}

// The window kept between passes shows at each pass the mesh as it is then: painted in it, the
// painting undone by the host, or moved.
TEST_F(PaintWindow, AKeptWindowShowsEachPassTheMeshAsItIsThen)
{
	INode* node = addNode();
	int shown = -1;
	float top = 0;
	const auto look = [&](auto&)
	{
		shown = zonePainted();
		top = landscape()->getZone(0)->getZoneBB().getMax().z;
	};
	Script = {
	    [](auto& in) { in.keyDown(0x20); },
	    [](auto& in) { click(in, TileSetCell[0], TileSetCell[1]); },
	    [](auto& in) { in.keyUp(0x20); },
	    [](auto& in) { click(in, 0.51f, 0.51f); },
	    look,
	};
	pass();
	EXPECT_EQ(shown, 1);
	EXPECT_EQ(storedPainted(), 1);
	// Painted again in the kept zone: it holds what a zone built from the stored mesh holds.
	Script = {[](auto& in) { click(in, 0.42f, 0.42f); }, look};
	pass();
	EXPECT_EQ(shown, 2);
	EXPECT_EQ(storedPainted(), 2);
	{
		PaintPatchData* d = data();
		VX3D::CZone built;
		VX3D::CZoneSymmetrisation symmetry;
		ASSERT_TRUE(d->finalFPatch.exportZone(node, &d->finalPatch, built, symmetry, 0, 100.f, 1.f, true));
		const VX3D::CZone* kept = landscape()->getZone(0);
		ASSERT_EQ(kept->getNumPatchs(), built.getNumPatchs());
		for (sint p = 0; p < built.getNumPatchs(); ++p)
		{
			EXPECT_TRUE(kept->getPatchTexture(p) == built.getPatchTexture(p)) << p;
			EXPECT_TRUE(kept->getPatchColor(p) == built.getPatchColor(p)) << p;
		}
	}
	// Both passes undone: nothing painted.
	ASSERT_TRUE(theHold.Undo());
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(storedPainted(), 0);
	Script = {look};
	pass();
	EXPECT_EQ(shown, 0);
	const float flat = top;
	// A corner raised.
	ASSERT_NO_FATAL_FAILURE(raiseCorner());
	pass();
	EXPECT_GT(top, flat + 0.25f);
	EXPECT_EQ(shown, 0);
}

// Through passes that paint, are undone and move a vertex, the zone each pass starts with, kept or
// built anew, is byte for byte the zone a new landscape shows of the zone built from the mesh that
// pass paints.
TEST_F(PaintWindow, EachPassStartsOnTheFileOfTheZoneItsMeshBuilds)
{
	INode* node = addNode();
	const auto bytes = [](VX3D::CZone& zone)
	{
		CMemStream out;
		zone.serial(out);
		return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
	};
	struct CStart
	{
		std::vector<uint8> Shown, Plain;
		int Faces = 0;
	};
	std::vector<CStart> starts;
	const auto look = [&](auto&)
	{
		CStart start;
		VX3D::CLandscape* land = landscape();
		start.Faces = land->getNumTessFaces();
		start.Shown = bytes(*land->getZone(0));
		FPatchMesh* f = nullptr;
		PatchMesh* mesh = data()->TempData(Mod)->GetPatch(0, f);
		VX3D::CZone plain;
		VX3D::CZoneSymmetrisation symmetry;
		if (mesh && f && f->exportZone(node, mesh, plain, symmetry, 0, 100.f, 1.f, true))
		{
			VX3D::CZoneCornerSmoother smoother;
			smoother.computeAllCornerSmoothFlags(&plain, std::vector<VX3D::CZone*>());
			VX3D::CLandscape fresh;
			fresh.init();
			if (fresh.addZone(plain))
				start.Plain = bytes(*fresh.getZone(0));
		}
		starts.push_back(std::move(start));
	};
	const auto paintAt = [](float x, float y) { return [x, y](auto& in) { click(in, x, y); }; };
	Script = {
	    look,
	    [](auto& in) { in.keyDown(0x20); },
	    [](auto& in) { click(in, TileSetCell[0], TileSetCell[1]); },
	    [](auto& in) { in.keyUp(0x20); },
	    paintAt(0.51f, 0.51f),
	};
	pass();
	Script = {look, paintAt(0.42f, 0.42f)};
	pass();
	Script = {look};
	pass();
	// Both paintings undone, then a corner raised.
	ASSERT_TRUE(theHold.Undo());
	ASSERT_TRUE(theHold.Undo());
	pass();
	ASSERT_NO_FATAL_FAILURE(raiseCorner());
	pass();
	pass();

	ASSERT_EQ(starts.size(), 6u);
	for (size_t i = 0; i < starts.size(); ++i)
	{
		ASSERT_FALSE(starts[i].Plain.empty()) << i;
		EXPECT_TRUE(starts[i].Shown == starts[i].Plain) << "pass " << i;
	}
	// The zone was kept, with its tessellation, where only its tiles had changed or nothing had;
	// built anew after the undo and after the move.
	const int built = starts[0].Faces;
	EXPECT_EQ(starts[3].Faces, built);
	EXPECT_EQ(starts[4].Faces, built);
	for (size_t i : {1, 2, 5})
		EXPECT_GT(starts[i].Faces, built) << "pass " << i;
}
