/*
 * Tests the export plug-in both as a loaded library and through the global theCVyxExport used
 * directly in the test program. The library tests load it with CPluginLibrary and reach its
 * functions by symbol name; letting go of the returned pointer unloads it, which shows what it
 * leaves in the shared context. The other tests cover replacing the exporter, the selection, the
 * file and folder choosers and ending the host, with dialog answers scripted beforehand. The
 * shared context outlives each test, so whatever a test puts there has to be taken out again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <set>

#include "export_fixture.h"
#include "test_displayer.h"
#include "vyx_3dsmax_shared.h"
#include "win/process_end.h"

using namespace VXMISC;
using namespace VXEXPORTTEST;

namespace
{

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class PluginTest : public CExportTest
{
};

// The host never unloads a plug-in: pinned here too, so that its data for the life of the
// process (class registry, sheet table) stays reachable however often the tests unload it.
VXTEST::StartHook PinPlugins(
    []
    {
	    (void)dlopen(VYX_EXPORT_PLUGIN, RTLD_NOW | RTLD_LOCAL);
	    (void)dlopen(VYX_TEST_SHARER_A, RTLD_NOW | RTLD_LOCAL);
    });

// Returns null after recording a failure, so callers assert the pointer before using it. EXPECT is
// needed here because the ASSERT macros work only in functions that return void.
std::unique_ptr<CPluginLibrary> loadPlugin(const char* path)
{
	std::string error;
	auto lib = CPluginLibrary::Load(path, &error);
	EXPECT_TRUE(lib) << error;
	return lib;
}

} // namespace

TEST_F(PluginTest, EntryPointsAndDescriptor)
{
	auto lib = loadPlugin(VYX_EXPORT_PLUGIN);
	ASSERT_TRUE(lib);
	EXPECT_EQ(lib->Description(), "Geometry Export/View");
	ASSERT_EQ(lib->NumClasses(), 1);
	auto classDesc = reinterpret_cast<ClassDesc* (*)(int)>(lib->Symbol("LibClassDesc"));
	ASSERT_NE(classDesc, nullptr);
	// The library has one class, so index 1 is already past the end and must give null.
	EXPECT_EQ(classDesc(1), nullptr);
	ClassDesc* d = classDesc(0);
	ASSERT_EQ(d, lib->Class(0));
	EXPECT_EQ(std::string(d->ClassName()), "Vyx Export");
	EXPECT_EQ(d->ClassID(), Class_ID(0x08c02158, 0x5a9e252b));
	EXPECT_EQ(d->SuperClassID(), UTILITY_CLASS_ID);
	EXPECT_EQ(std::string(d->Category()), "Vyx Tools");
	EXPECT_EQ(std::string(d->InternalName()), "Vyx export and view");
	EXPECT_EQ(d->IsPublic(), 1);
	EXPECT_EQ(d->HInstance(), lib->Module());
	// Both calls return the same object, so a caller must not treat the result as its own new
	// instance.
	EXPECT_EQ(d->Create(FALSE), d->Create(TRUE));
	EXPECT_EQ(reinterpret_cast<int (*)()>(lib->Symbol("LibInit"))(), TRUE);

	// The panel page: added by BeginEditParams, removed by EndEditParams.
	auto* utility = static_cast<UtilityObj*>(d->Create(FALSE));
	IUtil iu;
	utility->BeginEditParams(&Ip, &iu);
	ASSERT_EQ(Ip.RollupPages().size(), 1u);
	EXPECT_EQ(Ip.RollupPages()[0].TemplateId, 101);
	EXPECT_EQ(Ip.RollupPages()[0].Title, "Parameters");
	EXPECT_EQ(Ip.RollupPages()[0].Category, ROLLUP_CAT_STANDARD);
	// The handle is kept because the page's entry is gone after EndEditParams, and the window
	// itself must be checked too.
	HWND page = Ip.RollupPages()[0].Window;
	EXPECT_TRUE(IsWindow(page));
	utility->EndEditParams(&Ip, &iu);
	EXPECT_TRUE(Ip.RollupPages().empty());
	EXPECT_FALSE(IsWindow(page));
}

TEST_F(PluginTest, PluginsShareOneContextAndAttachOnce)
{
	IVyxContext& shared = *GetSharedVyxContext();
	// A log already present would mean that an earlier test or library did not clean up, and the
	// count of lines below would prove nothing.
	ASSERT_EQ(shared.getDebugLog(), nullptr); // no plug-in left its logs
	// Logs of the shared context made here: the plug-in's attach writes to them.
	CLog debugLog(CLog::LOG_DEBUG);
	VXTEST::CRecordingDisplayer debug;
	debugLog.addDisplayer(&debug);
	shared.setDebugLog(&debugLog);
	shared.setDebugCreated(true);
	{
		// The inner block unloads both libraries while the recording log still exists; only then
		// is the log detached.
		auto sharer = loadPlugin(VYX_TEST_SHARER_A);
		auto lib = loadPlugin(VYX_EXPORT_PLUGIN);
		ASSERT_TRUE(sharer && lib);
		// Two libraries are loaded but one line is expected, and it comes from the export plug-in.
		ASSERT_EQ(debug.Lines.size(), 1u);
		EXPECT_NE(debug.Lines[0].Text.find("Vyx Export: DllMain"), std::string::npos);
		// A thread attach logs nothing and starts no control twice.
		const VXUI::CControlInits before = VXUI::controlInits();
		auto dllMain = reinterpret_cast<BOOL (*)(HINSTANCE, ULONG, void*)>(lib->Symbol("DllMain"));
		ASSERT_NE(dllMain, nullptr);
		// Reason 2 is DLL_THREAD_ATTACH. Loading has already run the process attach, so the
		// counters and the log must stay as they were.
		EXPECT_EQ(dllMain(lib->Module(), 2, nullptr), TRUE);
		EXPECT_EQ(VXUI::controlInits().Custom, before.Custom);
		EXPECT_EQ(VXUI::controlInits().Common, before.Common);
		EXPECT_EQ(debug.Lines.size(), 1u);
		// One set of singletons: what the other plug-in stores, the shared context holds.
		auto set = reinterpret_cast<void (*)(const char*, void*)>(sharer->Symbol("sharerSet"));
		int probe = 0;
		set("vx_export_probe", &probe);
		EXPECT_EQ(shared.getSingletonPointer("vx_export_probe"), &probe);
		// probe is local to this block, so its address must leave the shared context before the
		// block ends.
		shared.releaseSingletonPointer("vx_export_probe", &probe);
	}
	// The log and its displayer are locals of this test; the shared context must not keep a
	// pointer to them.
	shared.setDebugLog(nullptr);
	shared.setDebugCreated(false);
}

TEST_F(PluginTest, LogsGoWithTheLibraryThatMadeThem)
{
	IVyxContext& shared = *GetSharedVyxContext();
	{
		auto lib = loadPlugin(VYX_EXPORT_PLUGIN);
		ASSERT_TRUE(lib);
		// No log was set beforehand here, so those found now were made by the plug-in as it
		// loaded.
		EXPECT_NE(shared.getDebugLog(), nullptr);
		EXPECT_NE(shared.getWarningLog(), nullptr);
	}
	// Its displayers would dangle in the shared logs once it is unloaded.
	EXPECT_EQ(shared.getDebugLog(), nullptr);
	EXPECT_FALSE(shared.getDebugCreated());
}

TEST_F(PluginTest, InitReplacesTheExporter)
{
	Ip.SetCurFile("/scenes/a.max");
	theExportOptions.LumelSize = 0.5f;
	// The last argument is false, so the options come from memory: the exporter gets the lumel
	// size 0.5 set above.
	theCVyxExport.init(false, true, &Ip, false);
	CExportVyx* first = theCVyxExport._ExportVyx;
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(theCVyxExport._Ip, &Ip);
	EXPECT_EQ(first->getOptions().LumelSize, 0.5f);
	EXPECT_FALSE(first->isView());
	// The options file is reloaded when asked.
	theCVyxExport._Ip = &Ip;
	theExportOptions.LumelSize = 2.f;
	// The file now holds 2 while memory goes back to 0.5, so the 2 found after the next init can
	// only come from the file.
	ASSERT_TRUE(saveExportOptions());
	theExportOptions.LumelSize = 0.5f;
	// A mark that only the first exporter carries: a new one comes without it (the first is
	// deleted; the sanitizer checks that it is not leaked).
	struct CMark : IProgress
	{
		void setLine(sint32, const std::string&) override {}
		void update() override {}
	} mark;
	first->setProgress(&mark);
	// This deletes the first exporter, so first must not be used from here on.
	theCVyxExport.init(true, false, &Ip, true);
	CExportVyx* second = theCVyxExport._ExportVyx;
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(second->getOptions().Progress, nullptr);
	EXPECT_TRUE(second->isView() && second->isAbsolutePath());
	EXPECT_EQ(second->getOptions().LumelSize, 2.f);
	// The reload changes the global as well, not just the exporter's options.
	EXPECT_EQ(theExportOptions.LumelSize, 2.f);
	// Opening and closing the panel drops the exporter; closing forgets the interface.
	IUtil iu;
	theCVyxExport.BeginEditParams(&Ip, &iu);
	EXPECT_EQ(theCVyxExport._ExportVyx, nullptr);
	EXPECT_EQ(theIP, &Ip);
	// Opening the panel dropped the exporter, so a new one is made to show that closing drops it
	// too.
	theCVyxExport.init(false, true, &Ip, false);
	theCVyxExport.EndEditParams(&Ip, &iu);
	EXPECT_EQ(theCVyxExport._ExportVyx, nullptr);
	EXPECT_EQ(theCVyxExport._Ip, nullptr);
	// Closing clears the member _Ip but leaves the global theIP set.
	EXPECT_EQ(theIP, &Ip);
}

TEST_F(PluginTest, SelectedNodes)
{
	INode* a = addNode("a", mesh());
	INode* b = addNode("b", mesh());
	Ip.SelectNode(b);
	// The 0 keeps the earlier selection, so both nodes end up selected.
	Ip.SelectNode(a, 0);
	theCVyxExport._Ip = &Ip;
	// The null entry shows that the selected nodes are appended and that earlier content stays in
	// place.
	std::vector<INode*> nodes{nullptr};
	theCVyxExport.getSelectedNode(nodes);
	ASSERT_EQ(Ip.GetSelNodeCount(), 2);
	EXPECT_EQ(nodes, (std::vector<INode*>{nullptr, Ip.GetSelNode(0), Ip.GetSelNode(1)}));
	// Compared as a set, since the order of the selection is up to the interface.
	EXPECT_EQ(std::set<INode*>(nodes.begin() + 1, nodes.end()), (std::set<INode*>{a, b}));
}

TEST_F(PluginTest, SaveFileChooser)
{
	char path[260] = "/out/model.shape";
	VXUI::scriptFileDialog(std::nullopt);
	// The filter is a list of label and pattern pairs, each string ended by a zero and the list by
	// one more. The path is split at its last slash into the starting folder and file name.
	EXPECT_FALSE(CVyxExport::SelectFileForSave(Ip.GetMAXHWnd(), "Save", "Shapes\0*.shape\0\0", path));
	ASSERT_EQ(VXUI::fileDialogCalls().size(), 1u);
	const VXUI::CFileDialogCall& call = VXUI::fileDialogCalls()[0];
	EXPECT_TRUE(call.Save);
	EXPECT_EQ(call.InitialDir, "/out/");
	EXPECT_EQ(call.InitialFile, "model.shape");
	EXPECT_EQ(call.DefaultExt, "*");
	EXPECT_EQ(call.BufferSize, 260u);
	EXPECT_EQ(call.Flags, DWORD(OFN_LONGNAMES | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
	EXPECT_EQ(call.Title, "Save");
	ASSERT_EQ(call.Filters.size(), 1u);
	EXPECT_EQ(call.Filters[0].second, "*.shape");
	EXPECT_STREQ(path, "/out/model.shape"); // Cancel leaves it

	// A bare file name has no folder part, so the dialog starts in the current directory.
	std::strcpy(path, "model.shape");
	VXUI::scriptFileDialog(std::string("/chosen/tree.shape"));
	EXPECT_TRUE(CVyxExport::SelectFileForSave(nullptr, "Save", "", path));
	EXPECT_EQ(VXUI::fileDialogCalls().back().InitialDir, std::filesystem::current_path().string());
	EXPECT_EQ(VXUI::fileDialogCalls().back().InitialFile, "model.shape");
	EXPECT_STREQ(path, "/chosen/tree.shape");

	// An empty path is allowed and offers no file name.
	path[0] = 0;
	VXUI::scriptFileDialog(std::nullopt);
	EXPECT_FALSE(CVyxExport::SelectFileForSave(nullptr, "Save", "", path));
	EXPECT_EQ(VXUI::fileDialogCalls().back().InitialFile, "");
}

TEST_F(PluginTest, FolderChooserAndFileTest)
{
	char path[260] = "start";
	// The first call is cancelled and must return false; the second gets a folder, which replaces
	// the text in the buffer.
	VXUI::scriptFolderDialog(std::nullopt);
	EXPECT_FALSE(CVyxExport::SelectDir(nullptr, "Pick", path));
	VXUI::scriptFolderDialog(std::string("/data/maps"));
	EXPECT_TRUE(CVyxExport::SelectDir(nullptr, "Pick", path));
	EXPECT_STREQ(path, "/data/maps");

	EXPECT_FALSE(fileExist(""));
	EXPECT_FALSE(fileExist(nullptr));
	EXPECT_FALSE(fileExist(CfgDir.c_str())); // a folder
	EXPECT_FALSE(fileExist((CfgDir / "missing").c_str()));
	// The temporary stream closes at the end of this statement, so the file exists before the next
	// check.
	std::ofstream((CfgDir / "there").string()) << "x";
	EXPECT_TRUE(fileExist((CfgDir / "there").c_str()));
}

TEST_F(PluginTest, TerminateEndsWithAFailureCode)
{
	// Has to exist before the call: it records the exit code instead of letting the process end,
	// so the test can go on.
	VXWIN::CRecordedProcessEnds ends;
	terminateHostProcess();
	ASSERT_EQ(ends.Codes.size(), 1u);
	EXPECT_NE(ends.Codes[0], 0);
}
