#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "host/hold.h"
#include "host/interface.h"
#include "ui/model.h"
#include "ui/windows.h"
#include "vyx/misc/string_common.h"

Interface::Interface() : _Root(std::make_unique<INode>())
{
	_Root->MarkAsRoot();
	_Root->SetName("Scene Root");
	_MainWindow = CreateWindowExA(0, "host_main", "Vyx Host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 1280, 1024, nullptr, 0,
	                              nullptr, nullptr);
	_Panel = CreateWindowExA(0, "host_panel", "Command Panel", WS_CHILD | WS_VISIBLE, 1000, 0, 280, 1024, _MainWindow,
	                         0, nullptr, nullptr);
}

Interface::~Interface()
{
	_EditMod = nullptr;
	_Modes.clear();
	for (const CRollupPage& p : _Pages)
		DestroyWindow(p.Window);
	if (IsWindow(_MainWindow))
		DestroyWindow(_MainWindow);
}

INode* Interface::GetINodeByName(const char* name)
{
	return _Root->FirstNamedBelow(name);
}

namespace
{

// A node taken out of the scene by an undo or a held deletion lives in its record, which puts it
// back (under its parent, or the root once that is gone) and takes it out again.
class CNodeLinkRestore : public RestoreObj
{
public:
	// created: undo takes the node out; otherwise the node was deleted and undo puts it back.
	CNodeLinkRestore(INode* node, bool created) : _Node(node), _Parent(node->GetParentNode()), _Created(created) {}
	void Restore(int) override { _Created ? unlink() : link(); }
	void Redo() override { _Created ? link() : unlink(); }
	TSTR Description() override { return TSTR(_Created ? "Create node" : "Delete node"); }

	// Takes the node out; a deletion's children move up to its parent, as the host does.
	void unlink()
	{
		INode* node = _Node.get();
		INode* parent = node ? node->GetParentNode() : nullptr;
		if (!parent)
			return;
		_Parent = parent;
		_Children.clear();
		if (!_Created)
			while (node->NumberOfChildren())
			{
				_Children.emplace_back(node->GetChildNode(0));
				parent->AttachChild(node->GetChildNode(0));
			}
		_Owned.reset(parent->ReleaseChild(node));
	}

private:
	void link()
	{
		if (!_Owned)
			return;
		INode* parent = _Parent.get();
		if (!parent)
			parent = GetCOREInterface()->GetRootNode();
		INode* node = _Owned.release();
		parent->AttachChild(node, 0); // its own transform is still the one under that parent
		for (const CNodeRef& c : _Children)
			if (INode* child = c.get())
				node->AttachChild(child);
		_Children.clear();
	}

	CNodeRef _Node, _Parent;
	std::vector<CNodeRef> _Children;
	std::unique_ptr<INode> _Owned;
	bool _Created;
};

} // namespace

INode* Interface::CreateObjectNode(Object* obj)
{
	INode* n = new INode;
	n->SetObjectRef(obj);
	_Root->AttachChild(n);
	if (theHold.Holding())
		theHold.Put(new CNodeLinkRestore(n, true));
	return n;
}

namespace
{
std::atomic<uint64_t> lookedAtForTargets{0};
} // namespace

uint64_t NodesLookedAtForTargets()
{
	return lookedAtForTargets.load(std::memory_order_relaxed);
}

void Interface::DeleteNode(INode* node, BOOL redraw, BOOL)
{
	if (!node || node == _Root.get() || !node->GetParentNode())
		return;
	CloseModifierOf(node);
	// Out of the scene for its holders, though an undo record may keep it; no light aims at it.
	AnimHandle::Forget(node);
	std::vector<INode*> todo;
	if (node->EverAimedAt())
		todo.push_back(_Root.get());
	while (!todo.empty())
	{
		INode* n = todo.back();
		todo.pop_back();
		++lookedAtForTargets;
		if (n->GetTarget() == node)
			n->SetTarget(nullptr);
		for (int i = 0; i < n->NumberOfChildren(); ++i)
			todo.push_back(n->GetChildNode(i));
	}
	if (theHold.Holding())
	{
		// The record keeps the node for undo.
		auto* record = new CNodeLinkRestore(node, false);
		record->unlink();
		theHold.Put(record);
	}
	else
	{
		// Its children move up to its parent, as the host does.
		INode* parent = node->GetParentNode();
		parent->AttachChildrenOf(*node);
		delete parent->ReleaseChild(node);
	}
	if (redraw)
		++_Redraws;
}

void Interface::ResetScene()
{
	// The panel and the modes let go of what the scene owns first.
	CloseModifier();
	ClearPickMode();
	// The view's hits and the undo records name the old scene's nodes.
	_View.ClearSubObjHitList();
	theHold.ClearStack();
	_Modes.clear();
	_SubModes = XFormModes();
	_Root = std::make_unique<INode>();
	_Root->MarkAsRoot();
	_Root->SetName("Scene Root");
	_Materials.clear();
	_Maps.clear();
	_Library = MtlBaseLib();
	_FileName.clear();
	_FilePath.clear();
	_Ambient = _Background = Point3();
}

Point3 Interface::GetAmbient(TimeValue, Interval& valid)
{
	valid &= FOREVER;
	return _Ambient;
}

Point3 Interface::GetBackGround(TimeValue, Interval& valid)
{
	valid &= FOREVER;
	return _Background;
}

int Interface::GetSelNodeCount()
{
	return _Root->SelectedBelowCount();
}

INode* Interface::GetSelNode(int i)
{
	return _Root->SelectedBelow(i);
}

void Interface::ClearNodeSelection(BOOL)
{
	_Root->SetSelected(false);
	_Root->ClearSelectedBelow();
}

void Interface::SelectNode(INode* node, int clearSel)
{
	if (clearSel)
		ClearNodeSelection();
	if (node)
		node->SetSelected(true);
}

HWND Interface::AddRollupPage(HINSTANCE module, const char* templateName, DLGPROC proc, const char* title, LPARAM param,
                              DWORD_t flags, int category)
{
	HWND page = CreateDialogParamA(module, templateName, _Panel, proc, param);
	if (!page)
		return nullptr;
	ShowWindow(page, SW_SHOW);
	int id = IS_INTRESOURCE(templateName) ? int(reinterpret_cast<UINT_PTR>(templateName)) : -1;
	_Pages.push_back(CRollupPage{page, title ? title : "", id, category, flags});
	return page;
}

void Interface::DeleteRollupPage(HWND page)
{
	auto it = std::find_if(_Pages.begin(), _Pages.end(), [page](const CRollupPage& p) { return p.Window == page; });
	if (it == _Pages.end())
		return;
	_Pages.erase(it);
	DestroyWindow(page);
}

void Interface::RollupMouseMessage(HWND, UINT, WPARAM, LPARAM)
{
	++_MouseMessages;
}

void Interface::RedrawViews(TimeValue, DWORD_t flags, ReferenceTarget*)
{
	++_Redraws;
	_RedrawFlags.push_back(flags);
}

const char* Interface::GetDir(int which)
{
	for (auto& [w, p] : _Dirs)
		if (w == which)
			return p.c_str();
	// Defaults under the working directory, made on first use.
	std::string name = which == APP_PLUGCFG_DIR ? "plugcfg" : "host_dir_" + std::to_string(which);
	std::error_code ec;
	std::filesystem::path dir = std::filesystem::current_path(ec) / name;
	std::filesystem::create_directories(dir, ec);
	_Dirs.emplace_back(which, dir.string());
	return _Dirs.back().second.c_str();
}

void Interface::SetDir(int which, const std::string& path)
{
	for (auto& [w, p] : _Dirs)
		if (w == which)
		{
			p = path;
			return;
		}
	_Dirs.emplace_back(which, path);
}

void Interface::SetCurFile(const std::string& path)
{
	_FilePath = path;
	size_t slash = path.find_last_of("/\\");
	_FileName = slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace
{

// The dialog's templates, in a module of the host's own: a list of several picks, or of one.
HINSTANCE hitByNameModule()
{
	static const HINSTANCE module = []
	{
		auto dialog = [](int id, DWORD listStyle)
		{
			const DWORD push = WS_TABSTOP;
			return VXUI::CDialogTemplate{
			    id,
			    "Select by name",
			    DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
			    220,
			    200,
			    "MS Sans Serif",
			    8,
			    {{Interface::HitByNameListId, VXUI::KindListBox, "",
			      listStyle | LBS_NOTIFY | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP, 4, 4, 212, 172},
			     {IDOK, VXUI::KindButton, "OK", BS_DEFPUSHBUTTON | push, 110, 182, 50, 14},
			     {IDCANCEL, VXUI::KindButton, "Cancel", push, 166, 182, 50, 14}}};
		};
		return VXUI::registerModule(
		    {"vyx_host_pick",
		     "",
		     {dialog(Interface::HitByNameDialogId, LBS_EXTENDEDSEL), dialog(Interface::HitByNameSingleDialogId, 0)},
		     {},
		     std::nullopt});
	}();
	return module;
}

// What the open dialog lists and what was picked in it.
struct CHitByName
{
	HitByNameDlgCallback* Callback;
	std::vector<INode*> Nodes;
	INodeTab Picked;
	bool Closed = false; // by its close box
};
CHitByName* OpenHitByName = nullptr;

INT_PTR hitByNameProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
	CHitByName* pick = OpenHitByName;
	if (!pick)
		return FALSE;
	const HWND list = ::GetDlgItem(dlg, Interface::HitByNameListId);
	if (msg == WM_INITDIALOG)
	{
		if (const char* title = pick->Callback->dialogTitle(); title && *title)
			::SetWindowTextA(dlg, title);
		if (const char* button = pick->Callback->buttonText(); button && *button)
			::SetDlgItemTextA(dlg, IDOK, button);
		for (INode* node : pick->Nodes)
			::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(node->GetName()));
		return TRUE;
	}
	const bool doubleClicked =
	    msg == WM_COMMAND && LOWORD(wParam) == Interface::HitByNameListId && HIWORD(wParam) == LBN_DBLCLK;
	if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || doubleClicked))
	{
		const bool several = pick->Callback->singleSelect() == FALSE;
		const int chosen = several ? -1 : int(::SendMessageA(list, LB_GETCURSEL, 0, 0));
		for (size_t i = 0; i < pick->Nodes.size(); ++i)
			if (several ? ::SendMessageA(list, LB_GETSEL, WPARAM(i), 0) > 0 : int(i) == chosen)
				pick->Picked.Append(1, &pick->Nodes[i]);
		::EndDialog(dlg, IDOK);
		return TRUE;
	}
	if ((msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || msg == WM_CLOSE)
	{
		pick->Closed = msg == WM_CLOSE;
		::EndDialog(dlg, IDCANCEL);
		return TRUE;
	}
	return FALSE;
}

} // namespace

BOOL Interface::DoHitByNameDialog(HitByNameDlgCallback* cb)
{
	if (!cb)
	{
		std::fprintf(stderr, "host: select-by-name dialog \"\": no pick scripted, cancelled\n");
		return FALSE;
	}
	INodeTab picked;
	if (!_Picks.empty())
	{
		std::vector<std::string> names = std::move(_Picks.front());
		_Picks.erase(_Picks.begin());
		for (const std::string& name : names)
		{
			INode* n = GetINodeByName(name.c_str());
			// The dialog never lists what the filter hides.
			if (!n || (cb->useFilter() && !cb->filter(n)))
				continue;
			picked.Append(1, &n);
			if (cb->singleSelect())
				break;
		}
	}
	else
	{
		CHitByName pick{cb, {}, {}, false};
		std::function<void(INode*)> walk = [&](INode* node)
		{
			for (int i = 0; i < node->NumberOfChildren(); ++i)
			{
				INode* child = node->GetChildNode(i);
				if (!cb->useFilter() || cb->filter(child))
					pick.Nodes.push_back(child);
				walk(child);
			}
		};
		if (INode* root = GetRootNode())
			walk(root);
		CHitByName* outer = std::exchange(OpenHitByName, &pick);
		const INT_PTR answer = ::DialogBoxParamA(
		    hitByNameModule(), MAKEINTRESOURCE(cb->singleSelect() ? HitByNameSingleDialogId : HitByNameDialogId),
		    ::GetActiveWindow() ? ::GetActiveWindow() : _MainWindow, hitByNameProc, 0);
		OpenHitByName = outer;
		if (answer != IDOK)
		{
			// Headless and closed unscripted: nobody was there to pick.
			if (pick.Closed && !VXUI::screenOpen())
				std::fprintf(stderr, "host: select-by-name dialog \"%s\": no pick scripted, cancelled\n",
				             cb->dialogTitle());
			return FALSE;
		}
		picked = pick.Picked;
	}
	if (cb->useProc())
		cb->proc(picked);
	else
	{
		ClearNodeSelection();
		for (int i = 0; i < picked.Count(); ++i)
			picked[i]->SetSelected(true);
	}
	return TRUE;
}

int Interface::BroadcastNotification(int code, void* info)
{
	std::string text = code == NOTIFY_BITMAP_CHANGED && info ? static_cast<const char*>(info) : "";
	_Notifications.emplace_back(code, text);
	std::fprintf(stderr, "host: notification 0x%x %s\n", code, VXMISC::escapeForDisplay(text).c_str());
	return 0;
}

Interface* GetCOREInterface()
{
	static Interface* ip = new Interface; // lives with the process, as the host does
	return ip;
}

COLORREF IColorManager::GetColor(int id) const
{
	auto it = _Colors.find(id);
	return it == _Colors.end() ? 0 : it->second;
}

IColorManager* GetColorManager()
{
	static IColorManager* m = new IColorManager; // lives with the process, as the interface
	return m;
}
