// The vyx_export library's resource tables: its dialog templates, strings and version.
#include "plugin_entry.h"
#include "node_properties.h"
#include "resource.h"

// Builds the tables afresh on each call. The entries are positional: a dialog gives its id, title,
// style, width, height, font, font size and controls, and a control gives its id, kind, text,
// style, x, y, width and height. Code elsewhere reaches a control by its id, so a text or position
// can change freely while an id must stay paired with its kind.
VXUI::CModuleResources pluginResources()
{
	using VXUI::CControlTemplate;
	const char* button = VXUI::KindButton;
	const char* edit = VXUI::KindEdit;
	const char* label = VXUI::KindStatic;
	// Radio buttons carry no tab stop of their own, and the first of each set adds WS_GROUP below.
	// The automatic style clears the other radio buttons of the same group, so the order of the
	// controls decides which buttons exclude one another.
	const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP, radio = BS_AUTORADIOBUTTON, group = BS_GROUPBOX,
	            editStyle = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, push = BS_PUSHBUTTON | WS_TABSTOP;
	VXUI::CModuleResources r;
	r.Name = "vyx_export";
	// IDS_PARAMS is the title BeginEditParams gives the panel's rollup page.
	r.Strings = {{IDS_LIBDESCRIPTION, "Geometry Export/View"}, {IDS_PARAMS, "Parameters"}};
	// A child window without a title, since the host's rollup page frames and names it. The
	// buttons form one column and the version label ends at 234 + 10 = 244 of the 251 available,
	// so another row needs a taller page. The label's text is what shows until some code sets
	// another.
	r.Dialogs.push_back(
	    {IDD_PANEL,
	     "",
	     WS_CHILD,
	     108,
	     251,
	     "MS Sans Serif",
	     8,
	     {
	         CControlTemplate{IDC_EXPORT_MODEL, button, "Export model", push, 10, 10, 85, 15},
	         CControlTemplate{IDC_EXPORT_SKELETON, button, "Export skeleton", push, 10, 30, 85, 15},
	         CControlTemplate{IDC_EXPORT_SWT, button, "Export skeleton weights", push, 10, 50, 85, 15},
	         CControlTemplate{IDC_EXPORT_INSTANCE_GROUP, button, "Export Instance Group", push, 10, 70, 85, 15},
	         CControlTemplate{IDC_EXPORT_MODEL_ANIMATION, button, "Export model animations", push, 10, 90, 85, 15},
	         CControlTemplate{IDC_EXPORT_SCENE_ANIMATION, button, "Export scene animations", push, 10, 110, 85, 15},
	         CControlTemplate{IDC_EXPORT_COLLISION, button, "Export Collision", push, 10, 131, 85, 15},
	         CControlTemplate{IDC_VIEW, button, "View the scene", push, 10, 152, 85, 15},
	         CControlTemplate{IDC_OPTIONS, button, "Options", push, 10, 173, 85, 15},
	         CControlTemplate{IDC_NODE_PROPERTIES, button, "Node properties", push, 10, 194, 85, 15},
	         CControlTemplate{IDC_TEST_INTERFACE_MESH, button, "Test interface mesh", push, 10, 215, 85, 15},
	         CControlTemplate{IDC_VERSION, label, "Can't read the version", SS_CENTER, 15, 234, 75, 10},
	     }});
	// fillOptions and readOptions work on these controls by id. Those numbered -1 are captions and
	// frames that share the number, so they cannot be addressed singly. Raytrace and IDC_RADIOSS1
	// each open a radio group; without the second WS_GROUP, choosing an oversampling would clear
	// the light method. The oversampling labels are the squares of the stored values: 2 is "4x", 4
	// is "16x" and 8 is "64x".
	r.Dialogs.push_back(
	    {IDD_OPTIONS,
	     "Options",
	     DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
	     171,
	     255,
	     "MS Sans Serif",
	     8,
	     {
	         CControlTemplate{IDC_EXCLUDE, button, "Exclude non selected nodes from lighting", check, 7, 7, 145, 10},
	         CControlTemplate{IDC_EXPORT_LIGHTING, button, "Export Lighting", check, 7, 18, 63, 10},
	         CControlTemplate{IDC_SHADOW, button, "Shadow", check, 81, 18, 42, 10},
	         CControlTemplate{IDC_OUTPUT_LIGHTMAP_LOG, button, "Output lightmap log", check, 7, 29, 77, 10},
	         CControlTemplate{IDC_EDITEXPORTLIGHTING, edit, "", editStyle, 7, 42, 137, 14},
	         CControlTemplate{IDC_BUTTONEXPORTLIGHTING, button, "...", push, 151, 42, 13, 14},
	         CControlTemplate{-1, button, "Light Method", group, 7, 60, 74, 39},
	         CControlTemplate{IDC_RADIORAYTRACE, button, "Raytrace", radio | WS_GROUP, 15, 74, 45, 10},
	         CControlTemplate{IDC_RADIOSOFTSHADOW, button, "Soft Shadow", radio, 15, 84, 57, 10},
	         CControlTemplate{-1, label, "Lumel Size in meter", SS_LEFT, 90, 63, 62, 8},
	         CControlTemplate{IDC_EDITLUMELSIZE, edit, "", editStyle, 90, 73, 40, 14},
	         CControlTemplate{IDC_SHOWLUMEL, button, "Show Lumel", check, 91, 100, 55, 10},
	         CControlTemplate{-1, button, "OverSampling", group, 7, 104, 60, 54},
	         CControlTemplate{IDC_RADIOSS1, button, "None", radio | WS_GROUP, 15, 113, 33, 10},
	         CControlTemplate{IDC_RADIOSS2, button, "4x", radio, 15, 124, 23, 10},
	         CControlTemplate{IDC_RADIOSS3, button, "16x", radio, 15, 135, 27, 10},
	         CControlTemplate{IDC_RADIOSS4, button, "64x", radio, 15, 146, 27, 10},
	         CControlTemplate{IDC_EXPORT_BG_COLOR, button, "Export bg color", check, 91, 115, 63, 10},
	         CControlTemplate{-1, button, "Surface Lighting", group, 7, 163, 98, 85},
	         CControlTemplate{IDC_TEST_SURFACE_LIGHTING, button, "Test Surface Lighting", check, 15, 173, 84, 10},
	         CControlTemplate{-1, label, "Surface CellSize (in meter)", SS_LEFT, 15, 188, 85, 10},
	         CControlTemplate{IDC_EDITCELLSIZE, edit, "", editStyle, 15, 198, 65, 15},
	         CControlTemplate{IDC_STATICDELTAZ, label, "Surface DeltaZ (in meter)", SS_LEFT, 15, 218, 85, 10},
	         CControlTemplate{IDC_EDITDELTAZ, edit, "", editStyle, 15, 228, 65, 15},
	         CControlTemplate{IDOK, button, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 115, 173, 50, 14},
	         CControlTemplate{IDCANCEL, button, "Cancel", push, 115, 190, 50, 14},
	     }});
	// The texts here are only what the window shows at first. The information label is 114 high to
	// hold several lines, and ends at 60 + 114 = 174 within the height of 181.
	r.Dialogs.push_back(
	    {IDD_CALCULATING,
	     "Calculating...",
	     DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
	     186,
	     181,
	     "MS Sans Serif",
	     8,
	     {
	         CControlTemplate{IDC_STATICTIMELEFT, label, "Please wait intializing...", SS_LEFT, 7, 7, 172, 8},
	         CControlTemplate{IDC_BUTTONCANCEL, button, "Interrupt", push, 129, 23, 50, 14},
	         CControlTemplate{-1, label, "Object progression", SS_LEFT, 7, 28, 79, 8},
	         CControlTemplate{IDC_PROGRESS1, VXUI::KindProgress, "", 0, 7, 41, 172, 14},
	         CControlTemplate{IDC_STATICINFO, label, "Lightmaps Information...", SS_LEFT, 7, 60, 172, 114},
	     }});
	// The node properties templates join the same table, so they are found under the same module
	// name as the dialogs above.
	addNodePropertiesDialogs(r);
	return r;
}
