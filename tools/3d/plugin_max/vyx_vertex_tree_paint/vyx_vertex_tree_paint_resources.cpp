// The vyx_vertex_tree_paint library's resource tables: its dialog templates, strings and version.
#include "plugin_entry.h"
#include "resource.h"
#include "vertex_tree_paint.h"

// Builds the whole table afresh on each call and returns it by value. The IDs must agree with
// those that the rollup code passes to GetDlgItem, GetString and AddRollupPage.
VXUI::CModuleResources pluginResources()
{
	using VXUI::CControlTemplate;
	const char* button = VXUI::KindButton;
	const char* label = VXUI::KindStatic;
	const char* swatch = VXUI::KindColorSwatch;
	// A group box is a button control too; only the BS_GROUPBOX style turns it into a frame with a
	// caption.
	const DWORD push = BS_PUSHBUTTON | WS_TABSTOP, group = BS_GROUPBOX;
	VXUI::CModuleResources r;
	r.Name = "vyx_vertex_tree_paint";
	r.Strings = {{IDS_LIBDESCRIPTION, "Vertex tree paint modifier"},
	             {IDS_CATEGORY, "Vyx Tools"},
	             {IDS_CLASS_NAME, "Vyx VertexTreePaint"},
	             {IDS_PARAMS, "Parameters"},
	             {IDS_INSTRUCTIONS, "Paint Vertex Tree Weights on the Selected Object"},
	             {IDS_RESTORE, "Vertex Tree Paint"},
	             {IDS_PAINTBUTTONTOOLTIP, "Paint Vertex Colors"},
	             {IDS_PICKBUTTONTOOLTIP, "Pick Vertex Color"},
	             {IDS_RESTORE_FILL, "Vertex Tree Fill"},
	             {IDS_RESTORE_GRADIENT, "Vertex Tree Gradient"}};
	// Each entry gives ID, kind, text, style, then x, y, width and height. Frames and labels carry
	// -1 because the code never looks them up. The combo box has no CBS_SORT, so its strings keep
	// the order that stands for the channel number.
	std::vector<CControlTemplate> controls = {
	    CControlTemplate{-1, button, "Vertex Tree Paint", group, 2, 2, 103, 93},
	    CControlTemplate{IDC_PAINT, VXUI::KindCustButton, "Paint", 0, 13, 13, 30, 14},
	    CControlTemplate{IDC_PICK, VXUI::KindCustButton, "Pick", 0, 47, 13, 17, 14},
	    CControlTemplate{IDC_TINTSWATCH, swatch, "", 0, 72, 13, 23, 14},
	    CControlTemplate{-1, label, "Opacity % :", SS_LEFT, 16, 35, 35, 10},
	    CControlTemplate{IDC_TINT_EDIT, VXUI::KindCustEdit, "", 0, 54, 35, 24, 10},
	    CControlTemplate{IDC_TINT_SPIN, VXUI::KindSpinner, "", 0, 80, 35, 7, 10},
	    CControlTemplate{IDC_COMBO_TYPE, VXUI::KindComboBox, "", CBS_DROPDOWNLIST | WS_TABSTOP, 10, 50, 85, 95},
	    CControlTemplate{-1, label, "Toggle :", SS_LEFT, 5, 74, 27, 8},
	    CControlTemplate{IDC_VC_TOGGLE, button, "VertCol", push, 35, 74, 29, 11},
	    CControlTemplate{IDC_SHADED_TOGGLE, button, "Shaded", push, 70, 74, 29, 11},
	    CControlTemplate{-1, button, "Color Palette", group, 2, 100, 103, 50},
	};
	// Four swatches stand in the upper row and three in the lower: entry 3 lands at 76, 114 and
	// entry 4 at 25, 130. This mirrors makePalette, which puts the main greys in the first four
	// entries.
	const int paletteX[7] = {13, 34, 55, 76, 25, 45, 65};
	for (int i = 0; i < 7; ++i)
		controls.push_back(
		    CControlTemplate{IDC_PALETTE_FIRST + i, swatch, "", 0, paletteX[i], i < 4 ? 114 : 130, 17, 14});
	// Added after the swatches, so the list follows the panel from top to bottom.
	for (const CControlTemplate& c : {
	         CControlTemplate{IDC_BUTTON_FILL, button, "Fill color", push, 25, 155, 55, 15},
	         CControlTemplate{-1, button, "Z Gradient", group, 3, 175, 100, 75},
	         CControlTemplate{IDC_GRADIENT_START, swatch, "", 0, 20, 185, 17, 14},
	         CControlTemplate{-1, label, "--->", SS_LEFT, 45, 188, 15, 10},
	         CControlTemplate{IDC_GRADIENT_END, swatch, "", 0, 65, 185, 17, 14},
	         CControlTemplate{IDC_BUTTON_GRAD_0, button, "0,85", push, 10, 200, 25, 10},
	         CControlTemplate{IDC_BUTTON_GRAD_1, button, "85,170", push, 40, 200, 25, 10},
	         CControlTemplate{IDC_BUTTON_GRAD_2, button, "170,255", push, 70, 200, 30, 10},
	         CControlTemplate{-1, label, "BendPower : ", SS_LEFT, 10, 215, 45, 10},
	         CControlTemplate{IDC_BEND_EDIT, VXUI::KindCustEdit, "", 0, 60, 215, 24, 10},
	         CControlTemplate{IDC_BEND_SPIN, VXUI::KindSpinner, "", 0, 86, 215, 7, 10},
	         CControlTemplate{IDC_BUTTON_GRADIENT, button, "Apply Gradient", push, 26, 230, 55, 15},
	     })
		controls.push_back(c);
	// The page must enclose its controls: the lowest frame ends at 175 + 75 = 250 of 256, the
	// widest at 2 + 103 = 105 of 108.
	r.Dialogs.push_back({IDD_PANEL, "", WS_CHILD | WS_VISIBLE | DS_SETFONT, 108, 256, "MS Sans Serif", 8, controls});
	r.Version = std::array<WORD, 4>{0, 10, 0, 0};
	return r;
}
