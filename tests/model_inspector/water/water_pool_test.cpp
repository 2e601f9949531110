// The water pool editor on the process-wide pool manager, emptied around each test.
#include "viewer_fixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "ui/model.h"
#include "vyx/3d/water_height_map.h"
#include "vyx/3d/water_pool_manager.h"
#include "water_pool_editor.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{
class WaterPoolTest : public CViewerTest
{
protected:
	void SetUp() override
	{
		CViewerTest::SetUp();
		Manager.reset();
	}
	void TearDown() override
	{
		VXUI::clearDialogScripts();
		CViewerTest::TearDown();
		Manager.reset();
	}
	CWaterPoolEditor& editor()
	{
		if (!Viewer)
			open();
		CWaterPoolEditor* e = Viewer->_WaterPoolDlg;
		e->ShowWindow(SW_SHOW);
		return *e;
	}
	HWND item(int id) { return ::GetDlgItem(editor().m_hWnd, id); }
	std::vector<std::string> lines() { return VXUI::state(item(1211)).Items; }
	// The pool id prompt answering with an id and a name.
	static void answerPoolId(const std::string& id, const std::string& name)
	{
		VXUI::scriptDialog(1092,
		                   [=](HWND d)
		                   {
			                   ::SetDlgItemTextA(d, 1219, id.c_str());
			                   ::SetDlgItemTextA(d, 1220, name.c_str());
			                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
		                   });
	}
	VX3D::CWaterPoolManager& Manager = VX3D::CWaterPoolManager::getInstance();
};
} // namespace

TEST_F(WaterPoolTest, ManagerWithoutPoolsGetsTheDefaultPool)
{
	editor();
	ASSERT_EQ(Manager.getNumPools(), 1u);
	EXPECT_EQ(lines(), (std::vector<std::string>{"0 ()"}));
	const VX3D::CWaterHeightMap& m = Manager.getPoolByID(0);
	EXPECT_EQ(m.getSize(), 256u);
	EXPECT_FLOAT_EQ(m.getDamping(), 0.99f);
	EXPECT_FLOAT_EQ(m.getFilterWeight(), 3.f);
	EXPECT_FLOAT_EQ(m.getUnitSize(), 0.3f);
	EXPECT_FALSE(m.areWavesEnabled());
	EXPECT_FLOAT_EQ(m.getWaveIntensity(), 1.5f);
	EXPECT_EQ(m.getWaveImpulsionRadius(), 3u);
	EXPECT_FLOAT_EQ(m.getWavePeriod(), 0.05f);
	EXPECT_TRUE(m.getBorderWaves());
	// Shown: size 256, waves off, so the wave controls and the borders box disabled.
	EXPECT_EQ(VXUI::state(item(1070)).CurSel, 4);
	EXPECT_EQ(VXUI::state(item(1203)).Check, 0);
	EXPECT_EQ(VXUI::state(item(1055)).Check, 1);
	EXPECT_FALSE(VXUI::state(item(1055)).Enabled);
}

TEST_F(WaterPoolTest, AddDeleteRenameAndSelect)
{
	VX3D::CWaterPoolSettings twelve;
	twelve.PoolId = 12;
	twelve.GridSize = 64;
	twelve.WavesEnabled = true;
	Manager.createWaterPool(VX3D::CWaterPoolSettings());
	Manager.createWaterPool(twelve);
	editor();
	EXPECT_EQ(lines(), (std::vector<std::string>{"0 ()", "12 ()"}));
	answerPoolId("7", "river");
	ASSERT_TRUE(VXUI::click(item(1218)));
	EXPECT_EQ(lines(), (std::vector<std::string>{"0 ()", "12 ()", "7 (river)"}));
	EXPECT_EQ(VXUI::state(item(1211)).CurSel, 2);
	answerPoolId("12", "again");
	ASSERT_TRUE(VXUI::click(item(1218)));
	EXPECT_EQ(Boxes.Calls.back().Text, "Pool already exists");
	EXPECT_EQ(Boxes.Calls.back().Caption, "error");
	// An id that is not a whole number is refused there, the prompt kept open; blanks around one do.
	for (const char* id : {"abc", "0abc", "12x", "", "99999999999"})
	{
		SCOPED_TRACE(id);
		Boxes.Calls.clear();
		bool open = false;
		VXUI::scriptDialog(1092,
		                   [&](HWND d)
		                   {
			                   ::SetDlgItemTextA(d, 1219, id);
			                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
			                   open = ::IsWindowVisible(d) != FALSE;
			                   ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
		                   });
		ASSERT_TRUE(VXUI::click(item(1218)));
		EXPECT_TRUE(open);
		ASSERT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(Boxes.Calls[0].Text, "Invalid value");
		EXPECT_EQ(Boxes.Calls[0].Caption, "error");
	}
	EXPECT_EQ(Manager.getNumPools(), 3u);
	answerPoolId(" 9 ", "");
	ASSERT_TRUE(VXUI::click(item(1218)));
	EXPECT_TRUE(Manager.hasPool(9));
	ASSERT_TRUE(VXUI::click(item(1171)));
	// Selecting pool 12: its size and flags.
	ASSERT_TRUE(VXUI::selectItem(item(1211), 1));
	EXPECT_EQ(VXUI::state(item(1070)).CurSel, 2);
	EXPECT_EQ(VXUI::state(item(1203)).Check, 1);
	EXPECT_TRUE(VXUI::state(item(1055)).Enabled);
	// Size 16 clears it; the borders box goes to the pool.
	ASSERT_TRUE(VXUI::selectItem(item(1070), 0));
	EXPECT_EQ(Manager.getPoolByID(12).getSize(), 16u);
	ASSERT_TRUE(VXUI::click(item(1055)));
	EXPECT_FALSE(Manager.getPoolByID(12).getBorderWaves());
	// Renamed: id kept, the list refilled in id order, the first line selected.
	answerPoolId("12", "lake");
	ASSERT_TRUE(VXUI::click(item(1172)));
	EXPECT_EQ(lines(), (std::vector<std::string>{"0 ()", "7 (river)", "12 (lake)"}));
	EXPECT_EQ(VXUI::state(item(1211)).CurSel, 0);
	EXPECT_EQ(Manager.getPoolByID(12).getSize(), 16u);
	// Deleting down to one pool, then refused.
	ASSERT_TRUE(VXUI::click(item(1171)));
	ASSERT_TRUE(VXUI::click(item(1171)));
	EXPECT_EQ(lines(), (std::vector<std::string>{"12 (lake)"}));
	ASSERT_TRUE(VXUI::click(item(1171)));
	EXPECT_EQ(Boxes.Calls.back().Text, "Must have at least one water pool");
	EXPECT_EQ(Manager.getNumPools(), 1u);
}

TEST_F(WaterPoolTest, WrappersReachTheSelectedPool)
{
	editor();
	CWaterPoolEditor::CPropagationTimeWrapper propagation;
	propagation.Whm = &Manager.getPoolByID(0);
	propagation.set(0.5f);
	EXPECT_EQ(Manager.getPoolByID(0).getPropagationTime(), 0.5f);
	CWaterPoolEditor::CWaveImpulsionRadiusWrapper radius;
	radius.Whm = &Manager.getPoolByID(0);
	radius.set(5);
	EXPECT_EQ(Manager.getPoolByID(0).getWaveImpulsionRadius(), 5u);
	EXPECT_FLOAT_EQ(Manager.getPoolByID(0).getWaveIntensity(), 1.5f) << "the other wave settings kept";
	// The damping editor refuses 1 (upper bound excluded).
	HWND value = ::GetDlgItem(editor().dampingEditor()->m_hWnd, 1054);
	ASSERT_TRUE(VXUI::typeText(value, "1"));
	ASSERT_TRUE(VXUI::pressEnter(value));
	EXPECT_FLOAT_EQ(Manager.getPoolByID(0).getDamping(), 0.99f);
	ASSERT_TRUE(VXUI::typeText(value, "0.5"));
	ASSERT_TRUE(VXUI::pressEnter(value));
	EXPECT_FLOAT_EQ(Manager.getPoolByID(0).getDamping(), 0.5f);
}

// The seven range editors sit in their places, side by side: none covers another's controls.
TEST_F(WaterPoolTest, RangeEditorsDoNotCoverOneAnother)
{
	expectRangeEditorsApart(editor().m_hWnd, 7);
}

TEST_F(WaterPoolTest, BankRoundTripAndDamagedFiles)
{
	VX3D::CWaterPoolSettings s;
	s.PoolId = 3;
	s.PoolName = "sea";
	s.WavesEnabled = true;
	s.WaveIntensity = 2.f;
	Manager.createWaterPool(s);
	Manager.getPoolByID(3).setPropagationTime(1.5f);
	s.PoolId = 5;
	s.PoolName = "pond";
	s.WavesEnabled = false;
	s.Damping = 0.9f;
	Manager.createWaterPool(s);
	CWaterPoolEditor& e = editor();
	const std::string path = (Dir / "pools.wpf").string();
	VXUI::scriptFileDialog(path);
	ASSERT_TRUE(VXUI::click(item(1206)));
	EXPECT_EQ(VXUI::fileDialogCalls().back().DefaultExt, ".wpf");
	Manager.reset();
	Manager.createWaterPool(VX3D::CWaterPoolSettings());
	e.fillPoolList();
	VXUI::scriptFileDialog(path);
	ASSERT_TRUE(VXUI::click(item(1205)));
	EXPECT_EQ(lines(), (std::vector<std::string>{"3 (sea)", "5 (pond)"}));
	EXPECT_FLOAT_EQ(Manager.getPoolByID(3).getWaveIntensity(), 2.f);
	EXPECT_FLOAT_EQ(Manager.getPoolByID(5).getDamping(), 0.9f);
	// The pool without waves holds no wave settings in the bank: it comes back with those of a
	// new pool, inside the editors' ranges, its wave editors disabled with a tip that says why.
	const VX3D::CWaterHeightMap& pond = Manager.getPoolByID(5);
	EXPECT_FALSE(pond.areWavesEnabled());
	EXPECT_FLOAT_EQ(pond.getWaveIntensity(), 1.5f);
	EXPECT_FLOAT_EQ(pond.getWavePeriod(), 0.05f);
	EXPECT_EQ(pond.getWaveImpulsionRadius(), 3u);
	ASSERT_TRUE(VXUI::selectItem(item(1211), 1));
	HWND intensity = ::GetDlgItem(e.intensityEditor()->m_hWnd, 1054);
	EXPECT_EQ(VXUI::state(intensity).Text, "1.5");
	EXPECT_FALSE(VXUI::state(intensity).Enabled);
	EXPECT_EQ(VXUI::state(intensity).Tooltip, "Takes effect when automatic waves generation is enabled");
	EXPECT_EQ(VXUI::state(item(1055)).Tooltip, "Takes effect when automatic waves generation is enabled");
	// The propagation time, kept with the waves only, is edited with them.
	HWND propagation = ::GetDlgItem(e.propagationTimeEditor()->m_hWnd, 1054);
	EXPECT_FALSE(VXUI::state(propagation).Enabled);
	EXPECT_EQ(VXUI::state(propagation).Tooltip, "Takes effect when automatic waves generation is enabled");
	ASSERT_TRUE(VXUI::selectItem(item(1211), 0));
	EXPECT_TRUE(VXUI::state(propagation).Enabled);
	EXPECT_EQ(VXUI::state(propagation).Text, "1.5");
	ASSERT_TRUE(VXUI::click(item(1203)));
	EXPECT_FALSE(VXUI::state(propagation).Enabled);
	ASSERT_TRUE(VXUI::click(item(1203)));
	EXPECT_TRUE(VXUI::state(propagation).Enabled);

	// Truncated and corrupted banks: a message, the pools and list as they were.
	std::string text;
	{
		std::ifstream f(path, std::ios::binary);
		text.assign(std::istreambuf_iterator<char>(f), {});
	}
	const size_t boxes = Boxes.Calls.size();
	std::string nan = text;
	const size_t damping = nan.find("<DAMPING>") + 9;
	nan.replace(damping, nan.find("</DAMPING>") - damping, "nan");
	for (const std::string& bad : {text.substr(0, text.size() / 2), std::string("<?xml version=\"1.0\"?><Nope/>"), nan})
	{
		std::ofstream(Dir / "bad.wpf", std::ios::binary) << bad;
		VXUI::scriptFileDialog((Dir / "bad.wpf").string());
		ASSERT_TRUE(VXUI::click(item(1205)));
		EXPECT_EQ(lines(), (std::vector<std::string>{"3 (sea)", "5 (pond)"}));
		EXPECT_EQ(Boxes.Calls.back().Caption, "Vyx model inspector");
	}
	EXPECT_EQ(Boxes.Calls.size(), boxes + 3);
	EXPECT_NE(Boxes.Calls.back().Text.find("bad.wpf: damaged (In Stream: "), std::string::npos)
	    << Boxes.Calls.back().Text;
	EXPECT_NE(Boxes.Calls.back().Text.find(": CWaterHeightMap: bad damping (not a finite number))"), std::string::npos)
	    << Boxes.Calls.back().Text;
	// A file of another kind, not XML: told so, without its bytes.
	std::ofstream(Dir / "other.shape", std::ios::binary) << std::string("SHAP\x01\0\0\0", 8);
	VXUI::scriptFileDialog((Dir / "other.shape").string());
	ASSERT_TRUE(VXUI::click(item(1205)));
	EXPECT_EQ(Boxes.Calls.back().Text, "Unable to init xml stream from file : " + (Dir / "other.shape").string() +
	                                       ": not a water pool bank (not an XML document)");
	EXPECT_EQ(lines(), (std::vector<std::string>{"3 (sea)", "5 (pond)"}));
	// A file that cannot be opened is named with why; the pools stay.
	std::filesystem::create_directory(Dir / "folder.wpf");
	std::ofstream(Dir / "empty.wpf").close();
	const std::pair<const char*, const char*> unopened[] = {{"none.wpf", "No such file or directory"},
	                                                        {"folder.wpf", "it is a folder"},
	                                                        {"empty.wpf", "the file is empty"}};
	for (const auto& [name, why] : unopened)
	{
		VXUI::scriptFileDialog((Dir / name).string());
		ASSERT_TRUE(VXUI::click(item(1205)));
		EXPECT_EQ(Boxes.Calls.back().Text, "Unable to open file : " + (Dir / name).string() + " (" + why + ")");
		EXPECT_EQ(lines(), (std::vector<std::string>{"3 (sea)", "5 (pond)"}));
	}
	// A save that cannot make its file says why.
	VXUI::scriptFileDialog((Dir / "missing" / "x.wpf").string());
	ASSERT_TRUE(VXUI::click(item(1206)));
	EXPECT_EQ(Boxes.Calls.back().Text,
	          "Unable to open file : " + (Dir / "missing" / "x.wpf").string() + " (No such file or directory)");
}

// A bank saved under a name typed without extension is a .wpf, which Load finds by that name.
TEST_F(WaterPoolTest, SaveGivesATypedNameTheBankExtension)
{
	VX3D::CWaterPoolSettings s;
	s.PoolId = 4;
	s.PoolName = "lake";
	Manager.createWaterPool(s);
	CWaterPoolEditor& e = editor();
	VXUI::scriptFileDialog((Dir / "pool").string());
	ASSERT_TRUE(VXUI::click(item(1206)));
	EXPECT_TRUE(std::filesystem::is_regular_file(Dir / "pool.wpf"));
	EXPECT_FALSE(std::filesystem::exists(Dir / "pool"));
	Manager.reset();
	Manager.createWaterPool(VX3D::CWaterPoolSettings());
	e.fillPoolList();
	VXUI::scriptFileDialog((Dir / "pool").string());
	ASSERT_TRUE(VXUI::click(item(1205)));
	EXPECT_EQ(lines(), (std::vector<std::string>{"4 (lake)"}));
}

// Add and Size refuse a pool that would take the bank past what it may hold; a bank made past it
// through the engine is refused at save, the file in place kept.
TEST_F(WaterPoolTest, AddAndSizeKeepTheBankLoadable)
{
	VX3D::CWaterPoolSettings s;
	s.GridSize = 512;
	for (VXMISC::uint32 k = 0; k < 16; ++k)
	{
		s.PoolId = k;
		Manager.createWaterPool(s);
	}
	editor();
	const std::string refused = "The water pool bank would be too large to load: its pools may have 16777216 map "
	                            "cells together (64 pools of size 256, 16 of 512)";
	answerPoolId("20", "more");
	ASSERT_TRUE(VXUI::click(item(1218)));
	ASSERT_FALSE(Boxes.Calls.empty());
	EXPECT_EQ(Boxes.Calls.back().Text, refused);
	EXPECT_FALSE(Manager.hasPool(20));
	EXPECT_EQ(lines().size(), 16u);
	// Pool 15 down to 256 leaves room for one pool of 256, which then cannot grow.
	ASSERT_TRUE(VXUI::selectItem(item(1211), 15));
	ASSERT_TRUE(VXUI::selectItem(item(1070), 4));
	EXPECT_EQ(Manager.getPoolByID(15).getSize(), 256u);
	const size_t boxes = Boxes.Calls.size();
	answerPoolId("20", "more");
	ASSERT_TRUE(VXUI::click(item(1218)));
	EXPECT_EQ(Boxes.Calls.size(), boxes);
	ASSERT_TRUE(Manager.hasPool(20));
	ASSERT_TRUE(VXUI::selectItem(item(1211), 16));
	ASSERT_TRUE(VXUI::selectItem(item(1070), 5));
	EXPECT_EQ(Boxes.Calls.back().Text, refused);
	EXPECT_EQ(Manager.getPoolByID(20).getSize(), 256u);
	EXPECT_EQ(VXUI::state(item(1070)).CurSel, 4);

	const std::string path = (Dir / "pools.wpf").string();
	std::ofstream(path, std::ios::binary) << "old";
	s.PoolId = 21;
	Manager.createWaterPool(s);
	VXUI::scriptFileDialog(path);
	ASSERT_TRUE(VXUI::click(item(1206)));
	EXPECT_EQ(Boxes.Calls.back().Text.rfind("The water pools need 17301504 map cells", 0), 0u)
	    << Boxes.Calls.back().Text;
	std::ifstream f(path, std::ios::binary);
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "old");
}

// Pools edited and not saved are asked about before Load replaces them and before the viewer
// closes: Cancel keeps them, and a save that fails or whose dialog is cancelled keeps them asked
// about.
TEST_F(WaterPoolTest, UnsavedPoolsAreAskedAboutBeforeTheyAreReplacedOrTheViewerCloses)
{
	VX3D::CWaterPoolSettings s;
	s.PoolId = 3;
	s.WavesEnabled = true;
	Manager.createWaterPool(s);
	CWaterPoolEditor& e = editor();
	const std::string path = (Dir / "pools.wpf").string();
	const auto save = [&]
	{
		VXUI::scriptFileDialog(path);
		ASSERT_TRUE(VXUI::click(item(1206)));
	};
	EXPECT_FALSE(closeAsks()) << "nothing edited";
	const auto typeValue = [&](CEditableRange* range, const char* value)
	{
		HWND edit = ::GetDlgItem(range->m_hWnd, 1054);
		return VXUI::typeText(edit, value) && VXUI::pressEnter(edit);
	};
	// Each edit of the editor, from a saved bank, the first pool selected.
	const std::pair<const char*, std::function<bool()>> edits[] = {
	    {"add",
	     [&]
	     {
		     answerPoolId("8", "pond");
		     return VXUI::click(item(1218));
	     }},
	    {"delete", [&] { return VXUI::click(item(1171)); }},
	    {"rename",
	     [&]
	     {
		     answerPoolId("8", "sea");
		     return VXUI::click(item(1172));
	     }},
	    {"size", [&] { return VXUI::selectItem(item(1070), 1); }},
	    {"waves", [&] { return VXUI::click(item(1203)); }},
	    {"borders", [&] { return VXUI::click(item(1055)); }},
	    {"damping", [&] { return typeValue(e.dampingEditor(), "0.5"); }},
	    {"intensity", [&] { return typeValue(e.intensityEditor(), "2"); }},
	};
	for (const auto& [name, edit] : edits)
	{
		SCOPED_TRACE(name);
		save();
		EXPECT_FALSE(closeAsks());
		ASSERT_TRUE(VXUI::selectItem(item(1211), 0));
		ASSERT_TRUE(edit());
		EXPECT_TRUE(closeAsks());
	}
	EXPECT_EQ(lines(), (std::vector<std::string>{"8 (sea)"}));
	// The same size again, the same name again, a rename or an add cancelled: nothing edited.
	save();
	ASSERT_TRUE(VXUI::selectItem(item(1211), 0));
	const int size = VXUI::state(item(1070)).CurSel;
	ASSERT_TRUE(VXUI::selectItem(item(1070), size));
	answerPoolId(std::to_string(e.getCurrentPoolID()), Manager.getPoolByID(e.getCurrentPoolID()).getName());
	ASSERT_TRUE(VXUI::click(item(1172)));
	VXUI::scriptDialog(1092, [](HWND d) { ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0); });
	ASSERT_TRUE(VXUI::click(item(1218)));
	EXPECT_FALSE(closeAsks());

	ASSERT_TRUE(VXUI::click(item(1203)));
	const std::string nowhere = (Dir / "nowhere" / "x.wpf").string();
	ASSERT_NO_FATAL_FAILURE(
	    expectCloseKeptUnlessSaved("The water pools have been modified, save them ?", "Vyx model inspector", nowhere));
	EXPECT_EQ(VXUI::fileDialogCalls().back().DefaultExt, ".wpf");
	EXPECT_EQ(Boxes.Calls.back().Text, "Unable to open file : " + nowhere + " (No such file or directory)");
	EXPECT_TRUE(closeAsks());
	// Yes saves the bank, which is then no longer asked about.
	std::filesystem::remove(path);
	VXUI::scriptFileDialog(path);
	Boxes.Answers = {VXWIN::IdYes};
	EXPECT_TRUE(Viewer->mayClose());
	EXPECT_TRUE(std::filesystem::is_regular_file(path));
	EXPECT_FALSE(closeAsks());

	// Load asks first: Cancel opens no file and keeps the pools; No loads the bank, which is not
	// asked about.
	ASSERT_TRUE(VXUI::click(item(1203)));
	const bool waves = Manager.getPoolByID(e.getCurrentPoolID()).areWavesEnabled();
	const size_t dialogs = VXUI::fileDialogCalls().size();
	Boxes.Calls.clear();
	Boxes.Answers = {VXWIN::IdCancel};
	ASSERT_TRUE(VXUI::click(item(1205)));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "The water pools have been modified, save them ?");
	EXPECT_EQ(VXUI::fileDialogCalls().size(), dialogs);
	EXPECT_EQ(Manager.getPoolByID(e.getCurrentPoolID()).areWavesEnabled(), waves);
	Boxes.Answers = {VXWIN::IdNo};
	VXUI::scriptFileDialog(path);
	ASSERT_TRUE(VXUI::click(item(1205)));
	EXPECT_NE(Manager.getPoolByID(e.getCurrentPoolID()).areWavesEnabled(), waves);
	EXPECT_FALSE(closeAsks());
	// A damaged bank leaves the pools and what is asked about as they were.
	ASSERT_TRUE(VXUI::click(item(1203)));
	std::ofstream(Dir / "bad.wpf", std::ios::binary) << "<?xml version=\"1.0\"?><Nope/>";
	Boxes.Answers = {VXWIN::IdNo};
	VXUI::scriptFileDialog((Dir / "bad.wpf").string());
	ASSERT_TRUE(VXUI::click(item(1205)));
	EXPECT_TRUE(closeAsks());
}
