// The templates of the vegetable editor's pages.
#include "resource.h"

namespace VXMI
{

using namespace VXUI;

// Builds the four page layouts afresh on each call and returns them by value, so a caller may
// change its copy freely. The numbers are the control ids that message handlers and lookups must
// match, while -1 marks captions and frames that need no lookup.
std::vector<CDialogTemplate> vegetableTemplates()
{
	const DWORD page = WS_CHILD | WS_CAPTION;
	std::vector<CDialogTemplate> t;
	// The angle group runs from 240 to 320, inside the page height of 330. WS_GROUP on Floor opens
	// the radio group, and Wall and Ceiling must follow without it so that choosing one clears the
	// others. ES_WANTRETURN lets Enter reach the angle edits instead of pressing the default
	// button. The combo box's height of 80 includes its dropped list.
	t.push_back({1091,
	             "General/Density",
	             page,
	             300,
	             330,
	             "MS Sans Serif",
	             8,
	             {{-1, KindButton, "Vegetable Mesh Selection", BS_GROUPBOX, 4, 2, 290, 30},
	              {1240, KindStatic, "", SS_LEFT | WS_BORDER, 10, 14, 200, 12},
	              {1233, KindButton, "Browse...", BS_PUSHBUTTON | WS_TABSTOP, 214, 13, 50, 14},
	              {-1, KindStatic, "Distance of Creation:", SS_LEFT, 4, 38, 80, 8},
	              {1070, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 90, 36, 50, 80},
	              // Below the density editor (130 pixels down, 74 units high), room for its range
	              // editor 45 pixels under its top.
	              {1229, KindButton, "MaxDensity", BS_GROUPBOX, 4, 160, 290, 50},
	              {1228, KindButton, "MaxDensity Enabled", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 172, 90, 10},
	              {-1, KindButton, "Angle Setup", BS_GROUPBOX, 4, 240, 290, 80},
	              {-1, KindStatic, "Angle Mode:", SS_LEFT, 10, 252, 50, 8},
	              {1223, KindButton, "Floor", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 62, 252, 40, 10},
	              {1224, KindButton, "Wall", BS_AUTORADIOBUTTON, 104, 252, 40, 10},
	              {1225, KindButton, "Ceiling", BS_AUTORADIOBUTTON, 146, 252, 40, 10},
	              {-1, KindStatic, "AngleMin", SS_LEFT, 10, 270, 40, 8},
	              {1198, KindTrackbar, "", WS_TABSTOP, 52, 268, 150, 14},
	              {1226, KindEdit, "", ES_MULTILINE | ES_WANTRETURN | WS_BORDER | WS_TABSTOP, 206, 268, 40, 12},
	              {-1, KindStatic, "AngleMax", SS_LEFT, 10, 290, 40, 8},
	              {1199, KindTrackbar, "", WS_TABSTOP, 52, 288, 150, 14},
	              {1227, KindEdit, "", ES_MULTILINE | ES_WANTRETURN | WS_BORDER | WS_TABSTOP, 206, 288, 40, 12}}});
	// Controls start at 250, leaving the area above for the noise editors the page class holds.
	// LBS_NOTIFY is what makes the list report double clicks, and LBS_OWNERDRAWFIXED leaves
	// painting the swatches to DrawItem.
	t.push_back({1095,
	             "Appearance",
	             page,
	             300,
	             330,
	             "MS Sans Serif",
	             8,
	             {{-1, KindButton, "Color Setup (dbl click to change color)", BS_GROUPBOX, 4, 250, 290, 70},
	              {1237, KindListBox, "",
	               LBS_OWNERDRAWFIXED | LBS_MULTICOLUMN | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_HSCROLL | WS_BORDER,
	               10, 262, 220, 40},
	              {1238, KindButton, "Add", BS_PUSHBUTTON | WS_TABSTOP, 236, 260, 50, 12},
	              {1171, KindButton, "Insert", BS_PUSHBUTTON | WS_TABSTOP, 236, 274, 50, 12},
	              {1172, KindButton, "Remove", BS_PUSHBUTTON | WS_TABSTOP, 236, 288, 50, 12},
	              {1173, KindButton, "Get List From Other", BS_PUSHBUTTON | WS_TABSTOP, 10, 304, 90, 12}}});
	// Only a frame, from 170 to 214; the value editors are not part of the template.
	t.push_back({1096,
	             "Scale",
	             page,
	             300,
	             330,
	             "MS Sans Serif",
	             8,
	             {{-1, KindButton, "Bend Frequency Factor", BS_GROUPBOX, 4, 170, 290, 44}}});
	// No template controls, as this page's class holds three noise editors of its own.
	t.push_back({1098, "Rotation", page, 300, 330, "MS Sans Serif", 8, {}});
	return t;
}

} // namespace VXMI
