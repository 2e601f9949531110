#include "demo_launch.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "host/class_desc.h"
#include "host/interface.h"
#include "host/node.h"
#include "ui/model.h"
#include "ui/windows.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/primitive_profile.h"
#include "vyx/misc/file.h"
#include "win/message_box.h"

using namespace VXMISC;

namespace VXDEMO
{

namespace
{
using TTestHook = bool (*)(IModelInspector* viewer, const char* driverDir, void (*hook)(VX3D::IDriver*, void*),
                           void* user);

constexpr UINT KeyDown = 0x100, Escape = 27, Command = 0x111, ExitCommand = 32824;

struct CLaunchSession
{
	uint32_t KeepAt = 3;
	uint32_t Frames = 0;
	bool Kept = false;
	std::string Error;
	CLaunchShot* Result = nullptr;
};

// After each frame of the launched viewer: the frame kept, the instances read from its
// animation set window, then the key that ends the loop; a loop that missed it gets Exit.
void launchFrame(VX3D::IDriver* driver, void* user)
{
	auto& s = *static_cast<CLaunchSession*>(user);
	HWND view = reinterpret_cast<HWND>(driver->getDisplay());
	if (++s.Frames == s.KeepAt)
	{
		CViewerShot& shot = s.Result->Shot;
		shot.Frames = s.Frames;
		if (driver->getBuffer(shot.Picture))
		{
			s.Kept = true;
			shot.View = driver->getViewMatrix();
			shot.Projection = driver->getFrustumMatrix();
			VX3D::CPrimitiveProfile in, out;
			driver->profileRenderedPrimitives(in, out);
			s.Result->Triangles = in.NTriangles;
		}
		else
			s.Error = "the launched viewer's frame cannot be read back";
		// The animation set window lists every instance of the viewer by its shape's name.
		std::string why;
		if (HWND window = viewerToolWindow(view, 1002, 32836, why))
		{
			if (HWND entries = ::GetDlgItem(window, 1070))
				s.Result->Entries = VXUI::state(entries).Items;
			viewerCommand(view, 32836, why);
		}
		else if (s.Error.empty())
			s.Error = why;
		::PostMessageA(view, KeyDown, Escape, 0);
	}
	else if (s.Frames > s.KeepAt + 8)
		::PostMessageA(::GetParent(view), Command, ExitCommand, 0);
}

// The viewer's message boxes, recorded and answered by their default button.
class CBoxes : public VXWIN::CScriptedMessageBoxes
{
public:
	CBoxes() : _Before(VXWIN::setMessageBoxHandler(this)) {}
	~CBoxes() override { VXWIN::setMessageBoxHandler(_Before); }
	CBoxes(const CBoxes&) = delete;
	CBoxes& operator=(const CBoxes&) = delete;

private:
	VXWIN::IMessageBoxHandler* _Before;
};

// The child of that caption among a window's children, at any depth.
HWND findChild(HWND window, const std::string& text)
{
	for (HWND child : VXUI::state(window).Children)
	{
		if (VXUI::state(child).Text == text)
			return child;
		if (HWND below = findChild(child, text))
			return below;
	}
	return nullptr;
}
} // namespace

bool launchViewerFromPanel(Interface* ip, const std::string& exportPlugin, const std::string& viewerLibrary,
                           const std::string& driverDir, const std::string& folder, const std::string& config,
                           const CExportOptions& options, const std::vector<std::string>& selection, uint32_t keptAt,
                           CLaunchShot& result, std::string& error)
{
	namespace fs = std::filesystem;
	result = CLaunchShot();
	std::error_code ec;
	fs::create_directories(fs::path(folder) / "plugcfg", ec);

	// The options as the utility's Options dialog saves them.
	ip->SetDir(APP_PLUGCFG_DIR, folder + "/plugcfg");
	{
		const std::string path = folder + "/plugcfg/VyxExportScene.cfg";
		COFile f;
		if (!f.open(path, false, false, true))
		{
			error = "cannot write " + path;
			return false;
		}
		CExportOptions copy = options;
		copy.serial(f);
		f.close();
	}

	// The selection.
	ip->ClearNodeSelection(FALSE);
	for (const std::string& name : selection)
	{
		INode* node = ip->GetINodeByName(name.c_str());
		if (!node)
		{
			error = "the scene has no node " + name;
			return false;
		}
		ip->SelectNode(node, 0);
	}

	// The viewer library loaded in the process, its configuration beside it, the hook set for
	// the viewer the launch makes. The plug-in finds the library by its name: a copy loaded
	// already is the one it finds. Kept loaded: the viewer's engine state lives in it.
	const std::string soname = fs::path(viewerLibrary).filename().string();
	void* module = ::dlopen(soname.c_str(), RTLD_NOLOAD | RTLD_LAZY);
	if (!module)
	{
		const fs::path copy = fs::path(folder) / soname;
		if (!fs::exists(copy) && !fs::copy_file(viewerLibrary, copy, ec))
		{
			error = "cannot copy the viewer library into " + folder + ": " + ec.message();
			return false;
		}
		module = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
	}
	auto hook = module ? reinterpret_cast<TTestHook>(::dlsym(module, "VyxModelInspectorTestHook")) : nullptr;
	Dl_info info{};
	if (!hook || !::dladdr(reinterpret_cast<void*>(hook), &info) || !info.dli_fname)
	{
		error = std::string("the viewer library does not load: ") + (module ? "it has no test hook" : ::dlerror());
		return false;
	}
	const fs::path besideViewer = fs::path(info.dli_fname).parent_path();
	fs::create_directories(besideViewer, ec);
	{
		std::ofstream cfg(besideViewer / "model_inspector.cfg");
		cfg << config;
		if (!cfg)
		{
			error = "cannot write model_inspector.cfg in " + besideViewer.string();
			return false;
		}
	}
	CLaunchSession session;
	session.KeepAt = keptAt;
	session.Result = &result;
	hook(nullptr, driverDir.c_str(), &launchFrame, &session);

	// The export utility as the host loads it, its panel's View button.
	CBoxes boxes;
	// Loaded once for the life of the process, as the host keeps its plug-ins.
	static auto* plugins = new std::map<std::string, CPluginLibrary*>;
	CPluginLibrary*& lib = (*plugins)[exportPlugin];
	if (!lib)
		lib = CPluginLibrary::Load(exportPlugin, &error).release();
	if (!lib || lib->NumClasses() != 1)
	{
		hook(nullptr, nullptr, nullptr, nullptr);
		error = "cannot load the export plug-in: " + error;
		return false;
	}
	error.clear();
	auto* utility = static_cast<UtilityObj*>(lib->Class(0)->Create(FALSE));
	IUtil iu;
	utility->BeginEditParams(ip, &iu);
	HWND page = ip->RollupPages().empty() ? nullptr : ip->RollupPages().back().Window;
	result.Panel = ip->RollupPages().empty() ? std::string() : ip->RollupPages().back().Title;
	HWND button = page ? findChild(page, "View the scene") : nullptr;
	if (!button)
		error = "the export utility's panel has no \"View the scene\" button";
	else if (!VXUI::click(button))
		error = "the export utility's \"View the scene\" button is hidden or disabled";
	utility->EndEditParams(ip, &iu);
	hook(nullptr, nullptr, nullptr, nullptr);
	for (const VXWIN::CMessageBoxCall& box : boxes.Calls)
		result.Boxes.push_back(box.Caption + ": " + box.Text);
	if (!error.empty())
		return false;
	if (session.Frames == 0)
		error = "the View button started no viewer loop";
	else if (!session.Error.empty())
		error = session.Error;
	else if (!session.Kept)
		error = "the launched viewer drew " + std::to_string(session.Frames) + " frames, fewer than " +
		        std::to_string(keptAt);
	else if (!result.Boxes.empty())
		error = "the launch said \"" + result.Boxes.front() + "\"";
	return error.empty();
}

} // namespace VXDEMO
