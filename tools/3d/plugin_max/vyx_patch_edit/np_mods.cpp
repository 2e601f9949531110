// The plug-in's entry points, its class descriptor, its resources and its strings.
#include "np.h"
#include "ui/model.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/sheet_id.h"
#include "vyx_3dsmax_shared.h"

using namespace VXMISC;

namespace
{

HINSTANCE ModuleHandle = nullptr;
bool ControlsInit = false;
char StringBuffer[256];

// The rollups' templates and the strings, registered under the library's name when it loads.
// The rollups hold the Geometry buttons the operations post to; their other controls come with
// the rollup procedures.
VXUI::CModuleResources resources()
{
	using VXUI::CControlTemplate;
	const char* cust = VXUI::KindCustButton;
	VXUI::CModuleResources r;
	r.Name = "vyx_patch_edit";
	r.Strings = {{IDS_TH_VERTEX, "Vertex"},
				 {IDS_TH_EDGE, "Edge"},
				 {IDS_TH_PATCH, "Patch"},
				 {IDS_TH_EDITPATCH, "Vyx Patch Edit"},
				 {IDS_TH_EDITPATCHMOD_TITLE, "Vyx Edit"},
				 {IDS_TH_SELECTION, "Selection"},
				 {IDS_TH_GEOMETRY, "Geometry"},
				 {IDS_TH_SURFACE_PROPERTIES, "Surface Properties"},
				 {IDS_TH_BAD_PATCH, "An old version of Davevoz Erovi might have created a bad patch trying to recover"},
				 {IDS_TH_WELDVERTS, "Weld Vertex"},
				 {IDS_TH_NOWELDPERFORMED, "No vertices within weld threshold."},
				 {IDS_TH_NOVERTSSEL, "No vertices selected"},
				 {IDS_TH_VERTEXDELETE, "Delete Vertex"},
				 {IDS_TH_PATCHDELETE, "Delete Patch"},
				 {IDS_TH_NOPATCHESSEL, "No patches selected"},
				 {IDS_TH_EDGEDELETE, "Delete Edge"},
				 {IDS_TH_NOEDGESSEL, "No edges selected"},
				 {IDS_TH_VERTEXCHANGE, "Vertex Change"},
				 {IDS_TH_PATCHCHANGE, "Patch Change"},
				 {IDS_TH_SELECT, "Select"},
				 {IDS_TH_WHOLE_OBJECT, "Whole Object Selected"},
				 {IDS_TH_NUMVERTSEL1, "Vertex %d Selected"},
				 {IDS_TH_NUMVERTSEL, "%d Vertices Selected"},
				 {IDS_TH_NUMEDGESEL1, "Edge %d Selected"},
				 {IDS_TH_NUMEDGESEL, "%d Edges Selected"},
				 {IDS_TH_NUMPATCHSEL1, "Patch %d Selected"},
				 {IDS_TH_NUMPATCHSEL, "%d Patches Selected"}};
	const DWORD child = WS_CHILD | WS_VISIBLE;
	r.Dialogs.push_back({IDD_EDPATCH_SELECT, "", child, 108, 120, "MS Sans Serif", 8,
						 {CControlTemplate{IDC_NS_COPY, cust, "Copy", WS_TABSTOP, 4, 60, 48, 12},
						  CControlTemplate{IDC_NS_PASTE, cust, "Paste", WS_TABSTOP, 56, 60, 48, 12},
						  CControlTemplate{IDC_NUMSEL_LABEL, VXUI::KindStatic, "123456 Vertices Selected", SS_CENTER, 4, 80,
										   100, 10}}});
	const DWORD modal = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
	r.Dialogs.push_back({IDD_NAMEDSET_PASTE,
						 "Paste Named Selection",
						 modal,
						 160,
						 50,
						 "MS Sans Serif",
						 8,
						 {CControlTemplate{IDC_NS_NAME, VXUI::KindEdit, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 7, 146, 14},
						  CControlTemplate{IDOK, VXUI::KindButton, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 49, 28, 50, 14},
						  CControlTemplate{IDCANCEL, VXUI::KindButton, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 103, 28, 50, 14}}});
	r.Dialogs.push_back({IDD_NAMEDSET_COPY,
						 "Copy Named Selection",
						 modal,
						 160,
						 120,
						 "MS Sans Serif",
						 8,
						 {CControlTemplate{IDC_NS_LIST, VXUI::KindListBox, "", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 7, 7, 146, 84},
						  CControlTemplate{IDOK, VXUI::KindButton, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 49, 98, 50, 14},
						  CControlTemplate{IDCANCEL, VXUI::KindButton, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 103, 98, 50, 14}}});
	std::vector<CControlTemplate> ops;
	const int buttons[] = {IDC_ATTACH, IDC_DETACH, IDC_EP_EXTRUDE, IDC_EP_BEVEL, IDC_BIND, IDC_UNBIND, IDC_HIDE,
						   IDC_UNHIDE, IDC_WELD, IDC_PATCH_DELETE, IDC_SUBDIVIDE, IDC_ADDTRI, IDC_ADDQUAD};
	int y = 4;
	for (int id : buttons)
	{
		ops.push_back(CControlTemplate{id, cust, "", WS_TABSTOP, 4, y, 100, 12});
		y += 14;
	}
	r.Dialogs.push_back({IDD_EDPATCH_OPS, "", child, 108, y + 4, "MS Sans Serif", 8, ops});
	r.Dialogs.push_back({IDD_EDPATCH_SURF, "", child, 108, 80, "MS Sans Serif", 8, {}});
	r.Dialogs.push_back({IDD_EDPATCH_TILE, "", child, 108, 80, "MS Sans Serif", 8, {}});
	r.Dialogs.push_back({IDD_EDPATCH_EDGE, "", child, 108, 40, "MS Sans Serif", 8, {}});
	return r;
}

const HINSTANCE RegisteredModule = VXUI::registerModule(resources());

EditPatchClassDesc EditPatchDesc;

} // namespace

HINSTANCE hInstance()
{
	return ModuleHandle ? ModuleHandle : RegisteredModule;
}

const char* GetString(int id)
{
	if (!ModuleHandle || LoadStringA(ModuleHandle, UINT(id), StringBuffer, int(sizeof(StringBuffer))) <= 0)
		return nullptr;
	return StringBuffer;
}

ClassDesc* GetEditPatchModDesc()
{
	return &EditPatchDesc;
}

extern "C"
{

	VXHOST_API BOOL DllMain(HINSTANCE instance, ULONG reason, void*)
	{
		if (!IVyxContext::isContextInitialised())
		{
			// One engine context for every plug-in of the process; it lives as long as the process.
			new CLibraryContext(*GetSharedVyxContext());
			vxdebug("Vyx Patch Edit: DllMain");
			CSheetId::initWithoutSheet();
		}
		if (reason == DLL_PROCESS_ATTACH)
		{
			ModuleHandle = instance;
			if (!ControlsInit)
			{
				ControlsInit = true;
				InitCustomControls(ModuleHandle);
				InitCommonControls();
			}
		}
		return TRUE;
	}

	VXHOST_API const char* LibDescription()
	{
		return "Vyx Patch Edit";
	}

	VXHOST_API int LibNumberClasses()
	{
		return 1;
	}

	VXHOST_API ClassDesc* LibClassDesc(int i)
	{
		return i == 0 ? GetEditPatchModDesc() : nullptr;
	}

	VXHOST_API ULONG LibVersion()
	{
		return VERSION_3DSMAX;
	}

	VXHOST_API int CanAutoDefer()
	{
		return 1;
	}
}
