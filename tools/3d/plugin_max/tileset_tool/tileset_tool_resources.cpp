// The tileset_tool library's resource tables: its dialog templates, strings and version.
#include "plugin_entry.h"
#include "resource.h"
#include "rgb_add.h"
#include "tileset_tool.h"

// Fills the strings, dialog templates and version in code and returns them by value. The control
// ids tie the templates to their users: SetupUI and the dialog procedure for the bank panel, the
// parameter descriptions for the additive map's rollup. An id changed on one side alone cuts that
// link.
VXUI::CModuleResources pluginResources()
{
	using VXUI::CControlTemplate;
	const char* button = VXUI::KindButton;
	const char* label = VXUI::KindStatic;
	VXUI::CModuleResources r;
	r.Name = "tileset_tool";
	r.Strings = {{IDS_LIBDESCRIPTION, "Create material for tiles"},
	             {IDS_PARAMS, "Parameters"},
	             {IDS_COLOR1, "Color 1"},
	             {IDS_COLOR2, "Color 2"},
	             {IDS_MAP1, "Map 1"},
	             {IDS_MAP2, "Map 2"},
	             {IDS_DS_PARAMETERS, "Parameters"},
	             {IDS_MAP1_ENABLE, "Map 1 Enable"},
	             {IDS_MAP2_ENABLE, "Map 2 Enable"},
	             {IDS_ALPHA_FROM, "AlphaFrom"},
	             {IDS_RGBADD_CLASS, "RGB Additive"}};
	// The land list and the material button start disabled, and SetupUI enables them once the bank
	// has lands or tiles. The list's height of 75 includes its dropped-down part, which is why it
	// reaches over the labels beneath it. The version label's text stands until WM_INITDIALOG
	// replaces it.
	r.Dialogs.push_back(
	    {IDD_PANEL,
	     "",
	     WS_CHILD | WS_VISIBLE | DS_SETFONT,
	     108,
	     116,
	     "MS Sans Serif",
	     8,
	     {
	         CControlTemplate{IDC_BANK_BUTTON, button, "Button1", BS_PUSHBUTTON | WS_TABSTOP, 5, 5, 95, 14},
	         CControlTemplate{IDC_LAND_LIST, VXUI::KindComboBox, "",
	                          CBS_DROPDOWNLIST | CBS_SORT | WS_DISABLED | WS_TABSTOP, 5, 25, 95, 75},
	         CControlTemplate{IDC_SETUP_MATERIAL, button, "Setup material", BS_PUSHBUTTON | WS_DISABLED | WS_TABSTOP,
	                          20, 80, 70, 15},
	         CControlTemplate{IDC_STATIC1, label, "Static", SS_LEFT, 10, 45, 85, 8},
	         CControlTemplate{IDC_STATIC2, label, "Static", SS_LEFT, 10, 55, 85, 8},
	         CControlTemplate{IDC_STATIC3, label, "Static", SS_LEFT, 10, 65, 85, 8},
	         CControlTemplate{IDC_VERSION, label, "Can't load version", SS_CENTER, 10, 100, 85, 8},
	     }});
	// Auto buttons change their own state on a click. WS_GROUP on the first radio button opens the
	// group in which choosing one clears the others.
	const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP, radio = BS_AUTORADIOBUTTON;
	// Labels with id -1 are not looked up by code. The three radio buttons stand for the alpha
	// choices 0, 1 and 2, in the order in which the block's description lists them.
	r.Dialogs.push_back({IDD_RGBADD,
	                     "",
	                     WS_CHILD | WS_VISIBLE | DS_SETFONT,
	                     217,
	                     133,
	                     "MS Sans Serif",
	                     8,
	                     {
	                         CControlTemplate{-1, label, "Color #1:", SS_LEFT, 7, 23, 30, 8},
	                         CControlTemplate{-1, label, "Color #2:", SS_LEFT, 7, 38, 29, 8},
	                         CControlTemplate{-1, label, "Maps", SS_LEFT, 118, 9, 20, 8},
	                         CControlTemplate{IDC_COLOR1, VXUI::KindColorSwatch, "", 0, 41, 20, 31, 13},
	                         CControlTemplate{IDC_COLOR2, VXUI::KindColorSwatch, "", 0, 41, 36, 31, 13},
	                         CControlTemplate{IDC_MAP1, VXUI::KindCustButton, "", 0, 76, 20, 119, 12},
	                         CControlTemplate{IDC_MAP2, VXUI::KindCustButton, "", 0, 76, 37, 119, 12},
	                         CControlTemplate{IDC_MAP1_ON, button, "", check, 201, 22, 8, 10},
	                         CControlTemplate{IDC_MAP2_ON, button, "", check, 201, 38, 8, 10},
	                         CControlTemplate{-1, button, "Alpha From:", BS_GROUPBOX, 23, 66, 89, 57},
	                         CControlTemplate{IDC_ALPHA_MAP1, button, "Map #1", radio | WS_GROUP, 36, 77, 41, 10},
	                         CControlTemplate{IDC_ALPHA_MAP2, button, "Map #2", radio, 36, 91, 41, 10},
	                         CControlTemplate{IDC_ALPHA_MULTIPLY, button, "Multiply Alphas", radio, 36, 106, 63, 10},
	                     }});
	// Four parts, highest first: this reads as 0.10.0.0.
	r.Version = std::array<WORD, 4>{0, 10, 0, 0};
	return r;
}
