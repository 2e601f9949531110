// The vyx_patch_paint library's resource tables: its dialog templates, strings and version.
#include "plugin_entry.h"
#include "paint_mod.h"

// Builds the library's resource record in code and returns it by value: a single dialog template
// holding one button and two check boxes. Positions and sizes are in dialog units, so they scale
// with the 8 point font.
VXUI::CModuleResources pluginResources()
{
	using VXUI::CControlTemplate;
	VXUI::CModuleResources r;
	r.Name = "vyx_patch_paint";
	r.Dialogs.push_back(
	    {IDD_PAINT_PANEL,
	     "",
	     WS_CHILD | WS_VISIBLE | DS_SETFONT,
	     108,
	     29,
	     "MS Sans Serif",
	     8,
	     {CControlTemplate{IDC_PAINT_BUTTON, VXUI::KindCustButton, "Paint", WS_TABSTOP, 7, 5, 38, 19},
	      CControlTemplate{IDC_PAINT_MESHES, VXUI::KindButton, "Meshes", BS_AUTOCHECKBOX | WS_TABSTOP, 50, 5, 45, 10},
	      CControlTemplate{IDC_PAINT_PRELOAD, VXUI::KindButton, "Preload Tiles", BS_AUTOCHECKBOX | WS_TABSTOP, 50, 15,
	                       50, 10}}});
	return r;
}
