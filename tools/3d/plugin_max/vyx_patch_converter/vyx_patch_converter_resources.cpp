// The vyx_patch_converter library's resource tables: its dialog templates, strings and version.
#include "plugin_entry.h"
#include "PO2FPO.h"
#include "fpo.h"
#include "resource.h"

// Builds the library's name, strings, panel template and version in code, as a fresh value on each
// call, keyed by the ids of resource.h.
VXUI::CModuleResources pluginResources()
{
	VXUI::CModuleResources r;
	r.Name = "vyx_patch_converter";
	r.Strings = {{IDS_LIBDESCRIPTION, "Fenwa Patchmesh Converter"},
	             {IDS_CATEGORY, "Fenwa Tools"},
	             {IDS_CLASS_NAME, "Fenwa Patchmesh Converter"},
	             {IDS_PARAMS, "Parameters"},
	             {IDS_SPIN, "Spin"}};
	// The label spans 10 to 100 across and 5 to 15 down, so it just fits the 108 by 17 panel.
	r.Dialogs.push_back(
	    {IDD_PANEL,
	     "",
	     WS_CHILD | WS_VISIBLE | DS_SETFONT,
	     108,
	     17,
	     "MS Sans Serif",
	     8,
	     {VXUI::CControlTemplate{IDC_VERSION, VXUI::KindStatic, "Can't read version", SS_CENTER, 10, 5, 90, 10}}});
	r.Version = std::array<WORD, 4>{0, 10, 0, 0};
	return r;
}
