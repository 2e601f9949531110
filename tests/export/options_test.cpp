/*
 * Tests the export options at three levels: the bytes that serial writes and reads, the options
 * file behind saveExportOptions and loadExportOptions, and the Options dialog. Expected bytes are
 * built by hand from small helpers, so a changed layout fails here even when writing and reading
 * still agree with each other. The file and dialog tests work on the global theExportOptions and
 * set theCVyxExport._Ip first, since without an interface the options file has no path. A dialog
 * test registers a script and then opens the modal dialog; the script works the controls and
 * closes it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "export_fixture.h"
#include "resource.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;
using namespace VXEXPORTTEST;

namespace
{

// Takes the options by value, so a temporary can be passed and serial works on a copy. Comparing
// two results compares all serialised fields at once.
std::string bytesOf(CExportOptions o)
{
	CMemStream s;
	o.serial(s);
	return std::string(reinterpret_cast<const char*>(s.buffer()), s.length());
}

std::string readFile(const std::string& path)
{
	// A file that cannot be opened reads as an empty string, just like an empty file.
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes)
{
	// The temporary stream truncates an existing file and is closed at the end of this statement,
	// so the bytes can be loaded right after.
	std::ofstream(path, std::ios::binary) << bytes;
}

std::string f32(float v)
{
	// The four bytes as they lie in memory, with no conversion of byte order.
	return std::string(reinterpret_cast<const char*>(&v), 4);
}
std::string i32(int32_t v)
{
	return std::string(reinterpret_cast<const char*>(&v), 4);
}

// The fields of version 1, in file order, with values unlike the defaults.
std::string version1Tail()
{
	// Together 24 bytes: three flags, the path as its length 4 and its characters without a
	// terminator, light method 1, lumel size 0.5, oversampling 4 and one last flag.
	return std::string("\x01\x01\x01", 3) + i32(4) + "/lm/" + i32(1) + f32(0.5f) + i32(4) + std::string("\x01", 1);
}

class ExportOptionsTest : public CExportTest
{
protected:
	void load()
	{
		theCVyxExport._Ip = &Ip;
		loadExportOptions();
	}
};

} // namespace

TEST(ExportOptions, DefaultsAndCopy)
{
	CExportOptions o;
	EXPECT_EQ(o.LightmapPath, "c:\\temp");
	EXPECT_EQ(o.LightmapPath.size(), 7u);
	EXPECT_EQ(o.LumelSize, 0.25f);
	EXPECT_EQ(o.OverSampling, 1);
	EXPECT_EQ(o.LightMethod, 0);
	EXPECT_TRUE(o.ExportBgColor);
	EXPECT_TRUE(o.TestSurfaceLighting);
	EXPECT_EQ(o.SurfaceCellSize, 1.5f);
	EXPECT_EQ(o.SurfaceDeltaZ, 0.8f);
	EXPECT_FALSE(o.Shadow || o.ExportLighting || o.OutputLightmapLog || o.ExcludeNonSelected || o.ShowLumel);
	EXPECT_EQ(o.Progress, nullptr);

	// Only the address matters: a copy of the options points at the same sink, so the sink must
	// outlive both.
	struct CSink : IProgress
	{
		void setLine(sint32, const std::string&) override {}
		void update() override {}
	} sink;
	o.Progress = &sink;
	CExportOptions copy = o;
	EXPECT_EQ(copy.Progress, &sink);
}

TEST(ExportOptions, DefaultsWriteTheFortyBytes)
{
	// The version byte 6 comes first; the path length stands at offset 16, the seven characters at
	// 20 to 26, the lumel size at 31 and the oversampling at 35. The literals need explicit
	// lengths, since a string built from a plain literal ends at its first zero byte.
	const std::string expected = std::string("\x06\x00\x00", 3) + f32(0.8f) + std::string("\x01", 1) + f32(1.5f) +
	                             std::string("\x01\x00\x00\x00", 4) + i32(7) + "c:\\temp" + i32(0) + f32(0.25f) +
	                             i32(1) + std::string("\x00", 1);
	ASSERT_EQ(expected.size(), 40u);
	EXPECT_EQ(bytesOf(CExportOptions()), expected);
}

TEST(ExportOptions, RoundTrip)
{
	CExportOptions o;
	// Each serialised field gets a value other than its default, so one that is written but not
	// read back shows as a difference in the bytes.
	o.Shadow = o.ExportLighting = o.OutputLightmapLog = o.ExcludeNonSelected = o.ShowLumel = true;
	o.ExportBgColor = o.TestSurfaceLighting = false;
	o.LightmapPath = "/maps/lm";
	o.LightMethod = 1;
	o.LumelSize = 0.125f;
	o.OverSampling = 8;
	o.SurfaceCellSize = 3.f;
	o.SurfaceDeltaZ = -1.f;
	CMemStream s;
	o.serial(s);
	// From here the stream reads back the bytes just written.
	s.switchMode();
	CExportOptions back;
	back.serial(s);
	EXPECT_EQ(bytesOf(back), bytesOf(o));
}

TEST(ExportOptions, OlderVersionsSetTheirFieldsOnly)
{
	// Newer fields stand in front of older ones, so the heads grow at their front while the
	// version 1 tail stays the same. The last five members are the values expected after reading.
	struct
	{
		int Version;
		std::string Head; // the fields in front of version 1's
		bool OutputLog, ExportBg, TestSurface;
		float CellSize, DeltaZ;
	} cases[] = {
	    {1, "", true, false, false, 9.f, 9.f},
	    {2, std::string("\x01", 1), true, true, false, 9.f, 9.f},
	    {3, std::string("\x01", 1) + f32(2.f) + std::string("\x01", 1), true, true, true, 2.f, 9.f},
	    {4, f32(0.5f) + std::string("\x01", 1) + f32(2.f) + std::string("\x01", 1), true, true, true, 2.f, 0.5f},
	    // version 5: the reserved byte, not the log switch
	    {5, std::string("\x07", 1) + f32(0.5f) + std::string("\x01", 1) + f32(2.f) + std::string("\x01", 1), true, true,
	     true, 2.f, 0.5f},
	    {6, std::string("\x00\x00", 2) + f32(0.5f) + std::string("\x01", 1) + f32(2.f) + std::string("\x01", 1), false,
	     true, true, 2.f, 0.5f},
	};
	for (const auto& c : cases)
	{
		CMemStream s(true);
		const std::string bytes = std::string(1, char(c.Version)) + c.Head + version1Tail();
		s.fillFrom(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()));
		CExportOptions o;
		// Presets that differ from what the files supply, so an untouched field can be told from
		// one that was read. Version 3 turns on both flags and sets the cell size to 2 but leaves
		// the delta at 9; only version 6 clears the log switch.
		o.OutputLightmapLog = true;
		o.ExportBgColor = o.TestSurfaceLighting = false;
		o.SurfaceCellSize = o.SurfaceDeltaZ = 9.f;
		o.serial(s);
		SCOPED_TRACE(c.Version);
		EXPECT_TRUE(o.ShowLumel && o.Shadow && o.ExportLighting && o.ExcludeNonSelected);
		EXPECT_EQ(o.LightmapPath, "/lm/");
		EXPECT_EQ(o.LightMethod, 1);
		EXPECT_EQ(o.LumelSize, 0.5f);
		EXPECT_EQ(o.OverSampling, 4);
		EXPECT_EQ(o.OutputLightmapLog, c.OutputLog);
		EXPECT_EQ(o.ExportBgColor, c.ExportBg);
		EXPECT_EQ(o.TestSurfaceLighting, c.TestSurface);
		EXPECT_EQ(o.SurfaceCellSize, c.CellSize);
		EXPECT_EQ(o.SurfaceDeltaZ, c.DeltaZ);
	}
}

TEST(ExportOptions, VersionZeroReadsNothingFurther)
{
	CMemStream s(true);
	// The tail holds usable data: if version 0 read on, the path would become /lm/ and the bytes
	// would no longer match the defaults.
	const std::string bytes = std::string(1, '\0') + version1Tail();
	s.fillFrom(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()));
	CExportOptions o;
	o.serial(s);
	EXPECT_EQ(bytesOf(o), bytesOf(CExportOptions()));
}

TEST_F(ExportOptionsTest, SaveWritesTheFileAndLoadReadsIt)
{
	theCVyxExport._Ip = &Ip;
	ASSERT_TRUE(saveExportOptions());
	EXPECT_EQ(readFile(cfgPath()), bytesOf(CExportOptions()));

	theExportOptions.LightmapPath = "/elsewhere";
	theExportOptions.OverSampling = 2;
	ASSERT_TRUE(saveExportOptions());
	// Back to the defaults, so the values checked below can only come from the file.
	theExportOptions = CExportOptions();
	load();
	EXPECT_EQ(theExportOptions.LightmapPath, "/elsewhere");
	EXPECT_EQ(theExportOptions.OverSampling, 2);
	EXPECT_TRUE(Boxes.Calls.empty());
}

TEST_F(ExportOptionsTest, MissingFileChangesNothingSilently)
{
	// 3 is not the default 0.25, so a load that reset the options would be noticed.
	theExportOptions.LumelSize = 3.f;
	load();
	EXPECT_EQ(theExportOptions.LumelSize, 3.f);
	EXPECT_TRUE(Boxes.Calls.empty());
	// Without an interface there is no options file at all.
	theCVyxExport._Ip = nullptr;
	EXPECT_EQ(exportOptionsPath(), "");
	EXPECT_FALSE(saveExportOptions());
}

TEST_F(ExportOptionsTest, BadFilesShowTheMessageAndKeepWhatWasNotRead)
{
	const std::string good = bytesOf(CExportOptions());
	// PathRead tells whether the data lasts beyond the path. The first 20 bytes end right after
	// the path length; the first 34 hold the whole path but only three of the four bytes of the
	// lumel size.
	struct
	{
		const char* What;
		std::string Bytes;
		bool PathRead;
	} cases[] = {
	    {"newer version", std::string("\x07", 1) + good.substr(1), false},
	    {"truncated in the path", good.substr(0, 20), false},
	    {"truncated after the path", good.substr(0, 34), true},
	    {"hostile path length", good.substr(0, 16) + i32(0x7fffffff) + "c:\\temp", false},
	    {"empty", "", false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.What);
		writeFile(cfgPath(), c.Bytes);
		// Set anew for each case, because a failed load can leave some fields changed.
		theExportOptions = CExportOptions();
		theExportOptions.LightmapPath = "kept";
		theExportOptions.OverSampling = 3;
		Boxes.Calls.clear();
		load();
		ASSERT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(Boxes.Calls[0].Text, "VyxExportScene.cfg corrupted or old version");
		EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
		// The mask keeps only the icon bits, so other flags in the type do not affect the check.
		EXPECT_EQ(Boxes.Calls[0].Type & VXWIN::MbIconMask, uint32(VXWIN::MbIconWarning));
		EXPECT_EQ(Boxes.Calls[0].Owner, static_cast<void*>(Ip.GetMAXHWnd()));
		// Loading is not all or nothing: fields read before the failure stay in the global. With
		// 34 bytes the path is replaced, while the oversampling, which comes later in the file,
		// keeps its 3.
		EXPECT_EQ(theExportOptions.LightmapPath, c.PathRead ? "c:\\temp" : "kept");
		EXPECT_EQ(theExportOptions.OverSampling, 3);
	}
}

TEST_F(ExportOptionsTest, AFailedSaveKeepsTheOldFile)
{
	theCVyxExport._Ip = &Ip;
	ASSERT_TRUE(saveExportOptions());
	const std::string old = readFile(cfgPath());
	// A path too long for a stream string fails the write half-way.
	theExportOptions.LightmapPath.assign(1000001, 'x');
	EXPECT_FALSE(saveExportOptions());
	EXPECT_EQ(readFile(cfgPath()), old);
	// Checks each name in the folder, so a leftover is caught whatever it is called.
	for (const auto& entry : std::filesystem::directory_iterator(CfgDir))
		EXPECT_EQ(entry.path().filename(), "VyxExportScene.cfg"); // no temporary left
}

// The Options dialog -------------------------------------------------------------------------

namespace
{

INT_PTR runOptions(Interface& ip, VXUI::DialogScript script)
{
	// The script has to be registered before the modal call below, which returns only once the
	// script has closed the dialog. The result is the answer the dialog ended with.
	VXUI::scriptDialog(IDD_OPTIONS, std::move(script));
	return DialogBoxParamA(VXUI::findModule("vyx_export"), MAKEINTRESOURCE(IDD_OPTIONS), ip.GetMAXHWnd(),
	                       OptionsDialogProc, 0);
}

std::string text(HWND dialog, int id)
{
	return VXUI::state(GetDlgItem(dialog, id)).Text;
}

} // namespace

TEST_F(ExportOptionsTest, DialogShowsTheOptions)
{
	theCVyxExport._Ip = &Ip;
	theExportOptions.LightMethod = 1;
	theExportOptions.OverSampling = 4;
	theExportOptions.Shadow = true;
	// The start values are the opposite of what is expected, so a script that did not run fails
	// the test. Results are copied out because the controls are gone once runOptions returns.
	std::string lumel, path;
	bool soft = false, ss16 = false, ss1 = true, shadow = false, bg = false;
	runOptions(Ip,
	           [&](HWND d)
	           {
		           lumel = text(d, IDC_EDITLUMELSIZE);
		           path = text(d, IDC_EDITEXPORTLIGHTING);
		           soft = IsDlgButtonChecked(d, IDC_RADIOSOFTSHADOW) == BST_CHECKED;
		           // An oversampling of 4 is shown by this button, as light method 1 is by the
		           // soft shadow one.
		           ss16 = IsDlgButtonChecked(d, IDC_RADIOSS3) == BST_CHECKED;
		           ss1 = IsDlgButtonChecked(d, IDC_RADIOSS1) == BST_CHECKED;
		           shadow = IsDlgButtonChecked(d, IDC_SHADOW) == BST_CHECKED;
		           bg = IsDlgButtonChecked(d, IDC_EXPORT_BG_COLOR) == BST_CHECKED;
		           VXUI::click(GetDlgItem(d, IDCANCEL));
	           });
	EXPECT_EQ(lumel, "0.250000");
	EXPECT_EQ(path, "c:\\temp");
	EXPECT_TRUE(soft && ss16 && shadow && bg);
	EXPECT_FALSE(ss1);
}

TEST_F(ExportOptionsTest, DialogAnswers)
{
	theCVyxExport._Ip = &Ip;
	// Cancel changes nothing and answers 0.
	EXPECT_EQ(runOptions(Ip,
	                     [](HWND d)
	                     {
		                     VXUI::typeText(GetDlgItem(d, IDC_EDITLUMELSIZE), "2");
		                     VXUI::click(GetDlgItem(d, IDCANCEL));
	                     }),
	          0);
	EXPECT_EQ(theExportOptions.LumelSize, 0.25f);
	// The close box answers 1 without reading the controls.
	EXPECT_EQ(runOptions(Ip,
	                     [](HWND d)
	                     {
		                     VXUI::typeText(GetDlgItem(d, IDC_EDITLUMELSIZE), "2");
		                     VXUI::closeBox(d);
	                     }),
	          1);
	EXPECT_EQ(theExportOptions.LumelSize, 0.25f);
	// OK reads them: an oversampling no radio shows stays, a lumel size that is no number is 0.
	theExportOptions.OverSampling = 3;
	EXPECT_EQ(runOptions(Ip,
	                     [](HWND d)
	                     {
		                     VXUI::typeText(GetDlgItem(d, IDC_EDITLUMELSIZE), "big");
		                     VXUI::typeText(GetDlgItem(d, IDC_EDITCELLSIZE), "2.5");
		                     // A click toggles the box, and Shadow is off by default, so OK has to
		                     // store true.
		                     VXUI::click(GetDlgItem(d, IDC_SHADOW));
		                     VXUI::click(GetDlgItem(d, IDOK));
	                     }),
	          1);
	EXPECT_EQ(theExportOptions.OverSampling, 3);
	EXPECT_EQ(theExportOptions.LumelSize, 0.f);
	EXPECT_EQ(theExportOptions.SurfaceCellSize, 2.5f);
	EXPECT_TRUE(theExportOptions.Shadow);
}

TEST_F(ExportOptionsTest, DialogFolderButton)
{
	theCVyxExport._Ip = &Ip;
	// The folder dialog takes these answers in turn: a path for the first click, a cancel for the
	// second.
	VXUI::scriptFolderDialog(std::string("/lightmaps/out"));
	VXUI::scriptFolderDialog(std::nullopt);
	std::string shown;
	runOptions(Ip,
	           [&](HWND d)
	           {
		           VXUI::click(GetDlgItem(d, IDC_BUTTONEXPORTLIGHTING));
		           shown = text(d, IDC_EDITEXPORTLIGHTING);
		           VXUI::click(GetDlgItem(d, IDC_BUTTONEXPORTLIGHTING)); // cancelled: nothing changes
		           VXUI::click(GetDlgItem(d, IDCANCEL));
	           });
	EXPECT_EQ(shown, "/lightmaps/out");
	// The folder button writes to the options at once, so the choice remains although the dialog
	// itself ends with Cancel.
	EXPECT_EQ(theExportOptions.LightmapPath, "/lightmaps/out");
}
