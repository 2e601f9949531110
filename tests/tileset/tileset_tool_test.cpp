// The tile bank utility: its rollup, bank choice, land and tile materials.
#include <filesystem>

#include "fpo.h"
#include "removed_at_end.h"
#include "test_support.h"
#include "tileset_fixture.h"
#include "vyx/misc/file.h"

namespace fs = std::filesystem;
using namespace VXTILESETTEST;

namespace
{

// Drives the tile bank utility both through its rollup controls and by direct calls on
// theTileset_tool, then checks panel texts, registry values, message boxes and the materials put
// on nodes. A case writes a small bank file with writeBank, loads it through LoadBank or a
// scripted file dialog, and reads the outcome from the panel or the selected node. The tool is one
// global object, so the base fixture's reset around each test is what keeps a bank, path or land
// from reaching the next case.
class TilesetToolTest : public CTilesetTest
{
protected:
	static std::string path(const std::string& name) { return (VXTEST::workDir() / name).string(); }
	// A bank with lands and three tiles: tile 0 with a diffuse and an additive bitmap, tile 1
	// free, tile 2 without bitmap; more bitmap names count as the case says.
	static std::string writeBank(const std::string& name, int lands = 2, bool additiveOnly = false)
	{
		VX3D::CTileBank bank;
		for (int i = 0; i < lands; ++i)
			bank.addLand("land" + std::to_string(i));
		for (int i = 0; i < 3; ++i)
			bank.createTile();
		if (!additiveOnly)
			bank.getTile(0)->setFileName(VX3D::CTile::diffuse, "Grass.tga");
		bank.getTile(0)->setFileName(VX3D::CTile::additive, "Glow.tga");
		// Tile 1 gets its name before it is freed. A count that took free tiles and compared
		// spellings exactly would come to 2 diffuse bitmaps where the cases expect 1.
		bank.getTile(1)->setFileName(VX3D::CTile::diffuse, "GRASS.tga");
		bank.freeTile(1);
		// The folder is kept in the bank and goes before the bitmap names, so Grass.tga becomes
		// /banks/Grass.tga in the material. Nothing here creates that folder.
		bank.setAbsPath("/banks/");
		VXMISC::COFile out;
		// EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
		// returns void.
		EXPECT_TRUE(out.open(path(name)));
		bank.serial(out);
		// Closed before the path is handed out, so a case loads, copies or measures the finished
		// file.
		out.close();
		return path(name);
	}
	HWND open()
	{
		// No case has to close the panel itself: TearDown ends it whenever hPanel is still set.
		theTileset_tool.BeginEditParams(Ip, &Util);
		return theTileset_tool.hPanel;
	}
	static std::string text(HWND page, int id)
	{
		// Zeroed so that an item without text reads as an empty string; longer texts are cut at
		// 255 characters.
		char b[256] = {};
		GetDlgItemTextA(page, id, b, sizeof(b));
		return b;
	}
	static void command(HWND page, int id, int code = 0)
	{
		// WM_COMMAND carries the control's id in the low word and the notification in the high
		// one. Code 0 is BN_CLICKED, so the default is a button click.
		SendMessageA(page, WM_COMMAND, WPARAM(MAKELONG(id, code)), LPARAM(GetDlgItem(page, id)));
	}
	static int tileSetValue() { return GetTileSetFromRegistry(); }
	INode* patchNode(const char* name)
	{
		PatchObject po;
		po.patch = VXPATCHTEST::quadMesh({{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}});
		INode* n = Ip->CreateObjectNode(new FPO(po));
		n->SetName(name);
		return n;
	}
};

} // namespace

TEST_F(TilesetToolTest, ClassAndRollup)
{
	ClassDesc* d = GetTileset_toolDesc();
	EXPECT_STREQ(d->ClassName(), "Vyx Tile Bank");
	EXPECT_EQ(d->ClassID(), Class_ID(0x002301c0, 0x4c156b46));
	EXPECT_EQ(d->SuperClassID(), UTILITY_CLASS_ID);
	EXPECT_STREQ(d->Category(), "Vyx Tools");
	EXPECT_STREQ(d->InternalName(), "Vyx tile bank utility");
	// Both calls return the address of the one global tool, so the host's instance and
	// theTileset_tool share all their state.
	EXPECT_EQ(d->Create(FALSE), &theTileset_tool);
	EXPECT_EQ(d->Create(TRUE), &theTileset_tool);

	HWND page = open();
	ASSERT_TRUE(page);
	ASSERT_EQ(Ip->RollupPages().size(), 1u);
	EXPECT_EQ(Ip->RollupPages()[0].Title, "Parameters");
	EXPECT_EQ(Ip->RollupPages()[0].TemplateId, 101);
	EXPECT_EQ(text(page, 1007), "Version 0.10.0.0");
	EXPECT_EQ(text(page, 1001), "Click to choose a bank..");
	EXPECT_EQ(text(page, 1004), "");
	// The land list and the material button have nothing to work on before a bank is chosen; the
	// next test sees both enabled after the choice.
	EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1002)));
	EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1003)));
	// The host's count runs on, so the test compares with the value just before the message.
	const int mouse = Ip->RollupMouseMessages();
	SendMessageA(page, WM_MOUSEMOVE, 0, 0);
	EXPECT_EQ(Ip->RollupMouseMessages(), mouse + 1);
	theTileset_tool.EndEditParams(Ip, &Util);
	EXPECT_TRUE(Ip->RollupPages().empty());
	EXPECT_FALSE(IsWindow(page));
}

TEST_F(TilesetToolTest, ChoosingABankShowsAndRecordsIt)
{
	fs::create_directories(VXTEST::workDir() / "dir");
	// Three lands make index 2 a valid choice here and an invalid one for the single-land bank
	// chosen later.
	const std::string bank = writeBank("dir/MyBANK.bank", 3);
	HWND page = open();
	// The answer has to be set before the click, since SendMessage returns only after the button's
	// handler has run the dialog.
	VXUI::scriptFileDialog(bank);
	command(page, 1001);
	ASSERT_FALSE(VXUI::fileDialogCalls().empty());
	const VXUI::CFileDialogCall& call = VXUI::fileDialogCalls().back();
	EXPECT_EQ(call.Title, "Choose a bank file");
	EXPECT_EQ(call.BufferSize, 256u);
	EXPECT_TRUE(call.Flags & OFN_FILEMUSTEXIST);
	// The button shows the file name without folder and extension, first letter upper case and the
	// rest lower: dir/MyBANK.bank gives Mybank.
	EXPECT_EQ(text(page, 1001), "Mybank");
	// Names differing in case are one bitmap; free tiles do not count.
	EXPECT_EQ(text(page, 1004), "1 diffuse tiles.");
	EXPECT_EQ(text(page, 1005), "1 additive tiles.");
	EXPECT_EQ(GetBankPathFromRegistry(), bank);
	EXPECT_EQ(tileSetValue(), 0);
	EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1002)));
	EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1003)));
	EXPECT_EQ(SendDlgItemMessageA(page, 1002, CB_GETCOUNT, 0, 0), 3);

	// The land list picks the land.
	SendDlgItemMessageA(page, 1002, CB_SETCURSEL, 2, 0);
	// CB_SETCURSEL does not notify the parent, so the selection change is sent by hand.
	command(page, 1002, CBN_SELCHANGE);
	EXPECT_EQ(theTileset_tool.Land, 2);
	EXPECT_EQ(tileSetValue(), 2);

	// A bank with fewer lands takes the land back to 0.
	VXUI::scriptFileDialog(writeBank("one.bank", 1));
	command(page, 1001);
	EXPECT_EQ(theTileset_tool.Land, 0);
	EXPECT_EQ(tileSetValue(), 0);
	EXPECT_EQ(text(page, 1001), "One");
	// A cancelled choice changes nothing.
	VXUI::scriptFileDialog(std::nullopt);
	command(page, 1001);
	EXPECT_EQ(text(page, 1001), "One");
}

TEST_F(TilesetToolTest, BanksThatCannotBeReadAreReported)
{
	const std::string good = writeBank("good.bank", 2);
	// This load puts the good bank in the registry, which is what the failed loads below fall back
	// on.
	theTileset_tool.LoadBank(good);
	HWND page = open();
	const std::string missing = path("missing.bank");
	theTileset_tool.LoadBank(missing);
	theTileset_tool.SetupUI();
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "File not found: " + missing);
	EXPECT_EQ(Boxes.Calls[0].Caption, "Error..");
	EXPECT_EQ(Boxes.Calls[0].Owner, nullptr);
	// The panel shows the bank the registry keeps.
	EXPECT_EQ(text(page, 1001), "Good");
	EXPECT_EQ(text(page, 1004), "1 diffuse tiles.");
	EXPECT_EQ(theTileset_tool.Bank.getLandCount(), 2);
	EXPECT_EQ(GetBankPathFromRegistry(), good);

	// A damaged bank: the message, no registry value, the registered bank still shown whole.
	const std::string bad = path("bad.bank");
	const VXTEST::CRemovedAtEnd gone{{bad}};
	fs::copy_file(good, bad);
	// Half a file still opens, unlike the missing one, so the failure comes while its contents are
	// read.
	fs::resize_file(bad, fs::file_size(good) / 2);
	theTileset_tool.LoadBank(bad);
	ASSERT_EQ(Boxes.Calls.size(), 2u);
	// rfind from position 0 matches only at the start of the text. The size check after it makes
	// sure that a reason follows the fixed part.
	EXPECT_EQ(Boxes.Calls[1].Text.rfind("Error while loading " + bad + ":\n\n", 0), 0u) << Boxes.Calls[1].Text;
	EXPECT_GT(Boxes.Calls[1].Text.size(), ("Error while loading " + bad + ":\n\n").size());
	EXPECT_EQ(GetBankPathFromRegistry(), good);
	// Checked before SetupUI runs, so the failed load itself must leave Path at the registered
	// bank.
	EXPECT_EQ(theTileset_tool.Path, good);
	theTileset_tool.SetupUI();
	EXPECT_EQ(text(page, 1001), "Good");
	EXPECT_EQ(text(page, 1004), "1 diffuse tiles.");
	EXPECT_EQ(theTileset_tool.Bank.getLandCount(), 2);
}

TEST_F(TilesetToolTest, SetupMaterialBuildsASlotPerTile)
{
	theTileset_tool.LoadBank(writeBank("tiles.bank"));
	INode* land = patchNode("Land");
	INode* pot = Ip->CreateObjectNode(new GenericGeomObject(Class_ID(0x12, 0), GEOMOBJECT_CLASS_ID));
	Ip->SelectNode(land);
	// The 0 adds to the selection instead of replacing it. Both nodes are selected, and only the
	// patch may get the material.
	Ip->SelectNode(pot, 0);
	HWND page = open();
	const int redraws = Ip->RedrawCount();
	command(page, 1003);
	EXPECT_TRUE(Boxes.Calls.empty());
	EXPECT_GT(Ip->RedrawCount(), redraws);
	Mtl* multi = land->GetMtl();
	ASSERT_NE(multi, nullptr);
	EXPECT_EQ(pot->GetMtl(), nullptr);
	EXPECT_TRUE(multi->IsMultiMtl());
	EXPECT_EQ(std::string(multi->GetName()), "Fenwa Bank");
	// Slot 0 is the default material and tile i sits in slot i + 1. Three tiles make four slots:
	// tile 0 fills slot 1, while free tile 1 and bitmapless tile 2 leave slots 2 and 3 null, so
	// the numbering has no shifts.
	ASSERT_EQ(multi->NumSubMtls(), 4);
	auto* def = static_cast<StdMat*>(multi->GetSubMtl(0));
	ASSERT_NE(def, nullptr);
	EXPECT_EQ(std::string(def->GetName()), "Fenwa Tile Default");
	EXPECT_EQ(def->Diffuse, Color(0.5f, 0.5f, 0.5f));
	EXPECT_EQ(def->Specular, Color(0, 0, 0));
	EXPECT_FLOAT_EQ(def->Shininess, 0.f);
	auto* tile = static_cast<StdMat*>(multi->GetSubMtl(1));
	ASSERT_NE(tile, nullptr);
	EXPECT_EQ(std::string(tile->GetName()), "Fenwa Tile");
	EXPECT_EQ(tile->Diffuse, Color(1, 1, 1));
	EXPECT_EQ(multi->GetSubMtl(2), nullptr);
	EXPECT_EQ(multi->GetSubMtl(3), nullptr);
	Texmap* map = tile->GetSubTexmap(ID_DI);
	ASSERT_NE(map, nullptr);
	// The class is checked first because the static_cast below would accept any map.
	ASSERT_EQ(map->ClassID(), RGBADD_CLASS_ID);
	auto* add = static_cast<RGBAdd*>(map);
	auto* diffuse = static_cast<BitmapTex*>(add->GetSubTexmap(0));
	auto* additive = static_cast<BitmapTex*>(add->GetSubTexmap(1));
	ASSERT_NE(diffuse, nullptr);
	ASSERT_NE(additive, nullptr);
	EXPECT_STREQ(diffuse->GetMapName(), "/banks/Grass.tga");
	EXPECT_STREQ(additive->GetMapName(), "/banks/Glow.tga");
	EXPECT_EQ(diffuse->GetAlphaSource(), 3);
	// The viewport shows the diffuse bitmap itself, not the additive map that holds it; the
	// display flag is set on the material and on that bitmap.
	EXPECT_EQ(tile->GetActiveTexmap(), diffuse);
	EXPECT_TRUE(tile->TestMtlFlag(MTL_TEX_DISPLAY_ENABLED));
	EXPECT_TRUE(diffuse->TestMtlFlag(MTL_TEX_DISPLAY_ENABLED));
	EXPECT_FALSE(additive->TestMtlFlag(MTL_TEX_DISPLAY_ENABLED));
}

TEST_F(TilesetToolTest, ABankWhoseFolderIsGoneTakesItsTilesFromBesideIt)
{
	// The bank names /banks/; moved with its tiles, it finds them beside it.
	fs::create_directories(VXTEST::workDir() / "moved");
	const std::string bank = writeBank("moved/tiles.bank");
	{
		// An empty file is enough, since the test looks at map names and not at pixels.
		VXMISC::COFile tile;
		ASSERT_TRUE(tile.open(path("moved/Grass.tga")));
	}
	theTileset_tool.LoadBank(bank);
	INode* land = patchNode("Land");
	Ip->SelectNode(land);
	ASSERT_TRUE(theTileset_tool.SetupMaterial());
	auto* add = static_cast<RGBAdd*>(static_cast<StdMat*>(land->GetMtl()->GetSubMtl(1))->GetSubTexmap(ID_DI));
	EXPECT_EQ(static_cast<BitmapTex*>(add->GetSubTexmap(0))->GetMapName(), path("moved/Grass.tga"));
	// Glow.tga was not written beside the bank, yet its name takes the same folder as Grass.tga.
	EXPECT_EQ(static_cast<BitmapTex*>(add->GetSubTexmap(1))->GetMapName(), path("moved/Glow.tga"));
}

TEST_F(TilesetToolTest, AdditiveOnlyTilesShowNoTexture)
{
	theTileset_tool.LoadBank(writeBank("glow.bank", 1, true));
	INode* land = patchNode("Land");
	Ip->SelectNode(land);
	ASSERT_TRUE(theTileset_tool.SetupMaterial());
	auto* tile = static_cast<StdMat*>(land->GetMtl()->GetSubMtl(1));
	ASSERT_NE(tile, nullptr);
	auto* add = static_cast<RGBAdd*>(tile->GetSubTexmap(ID_DI));
	// The places are fixed: a missing diffuse bitmap leaves sub-map 0 empty and the additive one
	// stays at 1.
	EXPECT_EQ(add->GetSubTexmap(0), nullptr);
	ASSERT_NE(add->GetSubTexmap(1), nullptr);
	EXPECT_EQ(tile->GetActiveTexmap(), nullptr);
	EXPECT_FALSE(tile->TestMtlFlag(MTL_TEX_DISPLAY_ENABLED));
}

TEST_F(TilesetToolTest, SetupMaterialWithoutPatchObjectsWarns)
{
	theTileset_tool.LoadBank(writeBank("tiles.bank"));
	INode* pot = Ip->CreateObjectNode(new GenericGeomObject(Class_ID(0x12, 0), GEOMOBJECT_CLASS_ID));
	Ip->SelectNode(pot);
	HWND page = open();
	command(page, 1003);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Select some vyx patch object..");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Fenwa tile");
	EXPECT_EQ(pot->GetMtl(), nullptr);
	// The refused run must leave nothing behind, neither on the node nor in the scene's material
	// and map lists.
	EXPECT_TRUE(Ip->SceneMaterials().empty());
	EXPECT_TRUE(Ip->SceneMaps().empty());
}
