// Each plug-in library of the tool chain as the host loads it: its description, classes, version,
// optional entry points and the line its entry routine logs when it binds the shared context.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

#include "host/sdk.h"
#include "test_displayer.h"
#include "ui/model.h"
#include "vyx/misc/app_context.h"
#include "vyx_3dsmax_shared.h"

using namespace VXMISC;

namespace
{

struct SPlugin
{
	const char* Path;
	std::string Description;
	std::vector<std::string> Classes;
	bool LibInit, AutoDefer;
	const char* AttachLine;
	CLog::TLogKind AttachLog;
	const char* EntrySource;
	// Its context stays when it detaches: it binds and logs at the first load of the process only.
	bool KeepsContext;
};

// clang-format off
const SPlugin Plugins[] = {
    {VYX_STELVANE_PLUGIN, "Vyx Stelvane utility", {}, true, false,
     "Vyx Stelvane Utility: DllMain", CLog::LOG_DEBUG, "kest/plugin_max/DllEntry.cpp", false},
    {VYX_TILESET_PLUGIN, "Create material for tiles", {"Vyx Tile Bank", "RGB Additive"}, false, false,
     "Vyx Tileset Tool: DllMain", CLog::LOG_DEBUG, "tileset_tool/DllEntry.cpp", false},
    {VYX_PATCH_PAINT_PLUGIN, "Vyx patch painter", {"Vyx Painter"}, false, true,
     "Vyx Patch Paint: DllMain", CLog::LOG_DEBUG, "vyx_patch_paint/dll_entry.cpp", false},
    {VYX_PATCH_CONVERTER, "Fenwa Patchmesh Converter", {"Vyx Convert", "FnwPatch"}, true, false,
     "Vyx Export: DllMain", CLog::LOG_INFO, "vyx_patch_converter/DllEntry.cpp", false},
    {VYX_TREE_PAINT_PLUGIN, "Vertex tree paint modifier", {"Vyx VertexTreePaint"}, false, true,
     "Vyx Vertex Tree Paint: DllMain", CLog::LOG_DEBUG, "vyx_vertex_tree_paint/dllmain.cpp", false},
    {VYX_EXPORT_PLUGIN, "Geometry Export/View", {"Vyx Export"}, true, false,
     "Vyx Export: DllMain", CLog::LOG_DEBUG, "vyx_export/DllEntry.cpp", false},
    {VYX_PATCH_EDIT_PLUGIN, "Vyx Patch Edit", {"Vyx Edit"}, false, true,
     "Vyx Patch Edit: DllMain", CLog::LOG_DEBUG, "vyx_patch_edit/np_mods.cpp", true},
};
// clang-format on

// The shared context's debug and info logs recorded while it lives, as the host's are when it
// loads its plug-ins; the shared context's logs are put back after.
class CSharedLogs
{
public:
	CSharedLogs() : _Shared(*GetSharedVyxContext())
	{
		_Saved = {_Shared.getDebugLog(), _Shared.getInfoLog()};
		_SavedCreated = _Shared.getDebugCreated();
		_Debug.addDisplayer(&Lines);
		_Info.addDisplayer(&Lines);
		_Shared.setDebugLog(&_Debug);
		_Shared.setInfoLog(&_Info);
		_Shared.setDebugCreated(true);
	}
	~CSharedLogs()
	{
		_Shared.setDebugLog(_Saved[0]);
		_Shared.setInfoLog(_Saved[1]);
		_Shared.setDebugCreated(_SavedCreated);
	}

	VXTEST::CRecordingDisplayer Lines;

private:
	IVyxContext& _Shared;
	CLog _Debug{CLog::LOG_DEBUG}, _Info{CLog::LOG_INFO};
	std::vector<CLog*> _Saved;
	bool _SavedCreated = false;
};

bool endsWith(const std::string& s, const std::string& end)
{
	return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST(PluginShell, EachPluginAnswersTheHostWithItsOwnDescriptor)
{
	for (const SPlugin& p : Plugins)
	{
		SCOPED_TRACE(p.Path);
		const bool firstLoad = dlopen(p.Path, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD) == nullptr;
		CSharedLogs logs;
		std::string error;
		auto lib = CPluginLibrary::Load(p.Path, &error);
		ASSERT_TRUE(lib) << error;
		// The host never unloads a plug-in: pinned, so that its data for the life of the process stays reachable.
		(void)dlopen(p.Path, RTLD_NOW | RTLD_LOCAL);

		EXPECT_EQ(lib->Description(), p.Description);
		ASSERT_EQ(lib->NumClasses(), int(p.Classes.size()));
		for (int i = 0; i < lib->NumClasses(); ++i)
			EXPECT_EQ(lib->Class(i)->ClassName(), p.Classes[size_t(i)]);
		// The plug-in's own class gives the module the host attached.
		if (lib->NumClasses())
		{
			EXPECT_EQ(lib->Class(0)->HInstance(), lib->Module());
		}
		auto classDesc = reinterpret_cast<ClassDesc* (*)(int)>(lib->Symbol("LibClassDesc"));
		EXPECT_EQ(classDesc(lib->NumClasses()), nullptr);
		EXPECT_EQ(classDesc(-1), nullptr);
		EXPECT_EQ(reinterpret_cast<ULONG (*)()>(lib->Symbol("LibVersion"))(), 0x27101700u);
		auto init = reinterpret_cast<int (*)()>(lib->Symbol("LibInit"));
		ASSERT_EQ(init != nullptr, p.LibInit);
		if (init)
		{
			EXPECT_EQ(init(), TRUE);
		}
		EXPECT_EQ(lib->Symbol("CanAutoDefer") != nullptr, p.AutoDefer);
		EXPECT_EQ(lib->CanAutoDefer(), p.AutoDefer);

		const std::vector<VXTEST::CRecordingDisplayer::TLine> lines = logs.Lines.Lines;
		if (p.KeepsContext && !firstLoad)
		{
			EXPECT_TRUE(lines.empty());
		}
		else
		{
			ASSERT_EQ(lines.size(), 1u);
			EXPECT_NE(lines[0].Text.find(p.AttachLine), std::string::npos) << lines[0].Text;
			EXPECT_EQ(lines[0].Record.LogType, p.AttachLog);
			EXPECT_TRUE(endsWith(lines[0].Record.FileName, p.EntrySource)) << lines[0].Record.FileName;
			EXPECT_STREQ(lines[0].Record.FunctionName, "DllMain");
		}

		// A thread attach logs nothing and starts no control twice.
		const VXUI::CControlInits before = VXUI::controlInits();
		auto dllMain = reinterpret_cast<BOOL (*)(HINSTANCE, ULONG, void*)>(lib->Symbol("DllMain"));
		EXPECT_EQ(dllMain(lib->Module(), 2, nullptr), TRUE);
		EXPECT_EQ(VXUI::controlInits().Custom, before.Custom);
		EXPECT_EQ(VXUI::controlInits().Common, before.Common);
		EXPECT_EQ(logs.Lines.Lines.size(), lines.size());
		lib.reset();

		// A detach takes the library's context with it, unless it keeps it: loaded again, the
		// library binds a new one and logs its line again.
		CSharedLogs again;
		ASSERT_TRUE(CPluginLibrary::Load(p.Path, &error)) << error;
		EXPECT_EQ(again.Lines.Lines.size(), p.KeepsContext ? 0u : 1u);
	}
}

} // namespace
