// The vyx_patch_edit library's resource tables: its dialog templates, strings and version.
#include "plugin_entry.h"
#include "np.h"

// Fills one resource description from top to bottom and returns it by value. A control is given as
// id, kind, caption, style, then left, top, width and height within its dialog. Controls that
// nobody needs to look up, such as labels and group boxes, have the id -1. The rollup pages are
// 108 wide with empty titles, while the pop-up dialogs carry a title and their own sizes.
VXUI::CModuleResources pluginResources()
{
	using VXUI::CControlTemplate;
	// The kind shared by the custom buttons below, which take no BS_ style, unlike the plain
	// KindButton controls.
	const char* cust = VXUI::KindCustButton;
	VXUI::CModuleResources r;
	r.Name = "vyx_patch_edit";
	r.Path = "vyx_patch_edit.dlm";
	// Maps each string id to its text. The entries with %d are format strings that need exactly
	// one int, so a changed text must keep that single placeholder.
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
	             {IDS_TH_NOVALIDEDGESSEL, "No valid edges selected"},
	             {IDS_TH_ATTACH, "Attach"},
	             {IDS_TH_DETACHPATCH, "Detach Patch"},
	             {IDS_TH_PATCHADD, "Patch Add"},
	             {IDS_TH_EDGESUBDIVIDE, "Edge Subdivide"},
	             {IDS_TH_PATCHSUBDIVIDE, "Patch Subdivide"},
	             {IDS_TH_PATCHMTLCHANGE, "Patch material ID change"},
	             {IDS_TH_SELECTBYMATID, "Select By Material ID"},
	             {IDS_TH_SELECTBYSMOOTH, "Select By Smooth Groups"},
	             {IDS_TH_ASSIGNSMOOTH, "Assign Smooth Group"},
	             {IDS_TH_EXTRUDE, "Extrude"},
	             {IDS_TH_BEVEL, "Bevel"},
	             {IDS_TH_CORNER, "Corner"},
	             {IDS_TH_COPLANAR, "Coplanar"},
	             {IDS_TH_AUTOINTERIOR, "Auto Interior"},
	             {IDS_TH_MANUALINTERIOR, "Manual Interior"},
	             {IDS_TH_SELECT, "Select"},
	             {IDS_TH_WHOLE_OBJECT, "Whole Object Selected"},
	             {IDS_TH_NUMVERTSEL1, "Vertex %d Selected"},
	             {IDS_TH_NUMVERTSEL, "%d Vertices Selected"},
	             {IDS_TH_NUMEDGESEL1, "Edge %d Selected"},
	             {IDS_TH_NUMEDGESEL, "%d Edges Selected"},
	             {IDS_TH_NUMPATCHSEL1, "Patch %d Selected"},
	             {IDS_TH_NUMPATCHSEL, "%d Patches Selected"}};
	// Style of the rollup pages: they live inside a parent window and have no frame or caption of
	// their own.
	const DWORD child = WS_CHILD | WS_VISIBLE;
	// Four parts, read as 1.0.0.1.
	r.Version = std::array<WORD, 4>{1, 0, 0, 1};
	// Id, width, height and hot spot. Bind and attach point with their top left corner, extrude
	// and bevel with a spot near the middle of the 32 x 32 image.
	r.Cursors = {{IDC_BIND_CUR, 32, 32, {0, 0}},
	             {IDC_EXTRUDECUR, 32, 32, {15, 15}},
	             {IDC_BEVELCUR, 32, 32, {15, 15}},
	             {IDC_ATTACH_CUR, 32, 32, {0, 0}}};
	// The level toolbar's strip of eight 24 x 24 images and its mask.
	r.Bitmaps = {{IDB_SELTYPES, 192, 24}, {IDB_SELMASK, 192, 24}};
	// Selection page, laid out by hand. A group box is a separate control that merely surrounds
	// others by its coordinates: "Filter" covers 20 to 38 vertically and so encloses the two check
	// boxes at 26 to 36. Moving a control does not move its box. The version and selection count
	// labels hold texts that show until code sets others.
	r.Dialogs.push_back(
	    {IDD_EDPATCH_SELECT,
	     "",
	     child,
	     108,
	     120,
	     "MS Sans Serif",
	     8,
	     {CControlTemplate{IDC_SELTYPE, VXUI::KindToolbar, "", 0, 4, 4, 100, 18},
	      CControlTemplate{-1, VXUI::KindButton, "Filter", BS_GROUPBOX, 2, 20, 104, 18},
	      CControlTemplate{-1, VXUI::KindButton, "Named Selections:", BS_GROUPBOX, 2, 54, 104, 20},
	      CControlTemplate{IDC_FILTVERTS, VXUI::KindButton, "Vertices", BS_AUTOCHECKBOX | WS_TABSTOP, 4, 26, 48, 10},
	      CControlTemplate{IDC_FILTVECS, VXUI::KindButton, "Vectors", BS_AUTOCHECKBOX | WS_TABSTOP, 56, 26, 48, 10},
	      CControlTemplate{IDC_LOCK_HANDLES, VXUI::KindButton, "Lock Handles", BS_AUTOCHECKBOX | WS_TABSTOP, 4, 40, 100,
	                       10},
	      CControlTemplate{IDC_DISPLATTICE, VXUI::KindButton, "Lattice", BS_AUTOCHECKBOX | WS_DISABLED, 4, 50, 48, 10,
	                       true},
	      CControlTemplate{IDC_DISPSURFACE, VXUI::KindButton, "Surface", BS_AUTOCHECKBOX | WS_DISABLED, 56, 50, 48, 10,
	                       true},
	      CControlTemplate{IDC_VERSION, VXUI::KindStatic, "Can't load version", SS_CENTER, 4, 100, 100, 10},
	      CControlTemplate{IDC_NS_COPY, cust, "Copy", WS_TABSTOP, 4, 60, 48, 12},
	      CControlTemplate{IDC_NS_PASTE, cust, "Paste", WS_TABSTOP, 56, 60, 48, 12},
	      CControlTemplate{IDC_NUMSEL_LABEL, VXUI::KindStatic, "123456 Vertices Selected", SS_CENTER, 4, 80, 100,
	                       10}}});
	// Style of the pop-up dialogs. Each of them has an IDOK default button and an IDCANCEL button,
	// which the Windows dialog manager also triggers for Enter and Escape.
	const DWORD modal = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
	// Asks for the name of the detached part. The edit field starts empty, and ES_AUTOHSCROLL lets
	// a name run past the visible width.
	r.Dialogs.push_back(
	    {IDD_DETACH,
	     "Detach",
	     modal,
	     165,
	     65,
	     "MS Sans Serif",
	     8,
	     {CControlTemplate{IDOK, VXUI::KindButton, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 101, 30, 50, 14},
	      CControlTemplate{IDCANCEL, VXUI::KindButton, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 101, 46, 50, 14},
	      CControlTemplate{IDC_DETACH_NAME, VXUI::KindEdit, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 51, 8, 101,
	                       12},
	      CControlTemplate{-1, VXUI::KindStatic, "Detach as:", 0, 11, 10, 40, 8}}});
	// Takes a typed name, whereas the copy dialog below offers a list to pick from.
	r.Dialogs.push_back(
	    {IDD_NAMEDSET_PASTE,
	     "Paste Named Selection",
	     modal,
	     160,
	     50,
	     "MS Sans Serif",
	     8,
	     {CControlTemplate{IDC_NS_NAME, VXUI::KindEdit, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 7, 146, 14},
	      CControlTemplate{IDOK, VXUI::KindButton, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 49, 28, 50, 14},
	      CControlTemplate{IDCANCEL, VXUI::KindButton, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 103, 28, 50, 14}}});
	// LBS_NOTIFY makes the list report selection changes and double clicks to the dialog; without
	// it the dialog would not hear of them.
	r.Dialogs.push_back(
	    {IDD_NAMEDSET_COPY,
	     "Copy Named Selection",
	     modal,
	     160,
	     120,
	     "MS Sans Serif",
	     8,
	     {CControlTemplate{IDC_NS_LIST, VXUI::KindListBox, "", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 7, 7,
	                       146, 84},
	      CControlTemplate{IDOK, VXUI::KindButton, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 49, 98, 50, 14},
	      CControlTemplate{IDCANCEL, VXUI::KindButton, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 103, 98, 50, 14}}});
	// The Geometry rollup: its controls in rows.
	std::vector<CControlTemplate> ops;
	// Top of the next row. Both row and group advance it by reference, so the order of the calls
	// below is the layout from top to bottom.
	int y = 4;
	// Places the given controls side by side at the current height. Their own Y is overwritten,
	// which is why the calls pass 0 there. The loop copies each control because the elements of an
	// initializer list are const.
	auto row = [&](std::initializer_list<CControlTemplate> cs)
	{
		for (CControlTemplate c : cs)
		{
			c.Y = y;
			ops.push_back(c);
		}
		// Fixed pitch. The tallest controls used in rows are 12 high, which leaves a gap of 2;
		// anything higher than 14 would run into the next row.
		y += 14;
	};
	const char* button = VXUI::KindButton;
	// A group box around the rows made since it opened.
	int groupTop = 0;
	// Caption of the group that is open, or null when none is.
	const char* groupCaption = nullptr;
	// Closes the open group, if there is one, and opens the next. The box can be added only on
	// closing, because its height depends on the rows made meanwhile. For "Surface" the group
	// opens at 4 and its rows start at 12; four rows bring y to 68, so the box gets top 2 and
	// height 66 and ends at 68. The next group then opens at 72.
	auto group = [&](const char* caption)
	{
		if (groupCaption)
		{
			ops.push_back(
			    CControlTemplate{-1, button, groupCaption, BS_GROUPBOX, 2, groupTop - 2, 104, y - groupTop + 2});
			// Space between the finished box and the next one.
			y += 4;
		}
		// A null caption leaves no group open and adds no room for a heading.
		groupCaption = caption;
		groupTop = y;
		if (caption)
			y += 8;
	};
	const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP, radio = BS_AUTORADIOBUTTON | WS_TABSTOP;
	// A label, an edit field and its spinner in fixed columns: 4 to 52, 54 to 88 and 90 to 98. The
	// edit id comes before the spinner id; swapping them would compile just as well, since both
	// are ints.
	auto spinnerRow = [&](const char* label, int edit, int spin)
	{
		row({CControlTemplate{-1, VXUI::KindStatic, label, 0, 4, 0, 48, 8},
		     CControlTemplate{edit, VXUI::KindCustEdit, "", WS_TABSTOP, 54, 0, 34, 10},
		     CControlTemplate{spin, VXUI::KindSpinner, "", 0, 90, 0, 8, 10}});
	};
	group("Surface");
	spinnerRow("View Steps:", IDC_STEPS, IDC_STEPSSPINNER);
	spinnerRow("Render Steps:", IDC_STEPS_RENDER, IDC_STEPSRENDERSPINNER);
	row({CControlTemplate{IDC_SHOW_INTERIOR_FACES, button, "Show Interior Edges", check, 4, 0, 100, 10}});
	row({CControlTemplate{IDC_TILEMODE, button, "Tiled mode", check, 4, 0, 100, 10}});
	group("Tiles");
	spinnerRow("Tile Steps:", IDC_TILESTEPS, IDC_TILESTEPSSPINNER);
	spinnerRow("Transitions:", IDC_TRANSITION, IDC_TRANSITIONSPINNER);
	row({CControlTemplate{IDC_KEEP_MAPPING, button, "Keep mapping", check, 4, 0, 100, 10}});
	group("Topology");
	row({CControlTemplate{IDC_ADDTRI, cust, "Add Tri", WS_TABSTOP, 4, 0, 48, 12},
	     CControlTemplate{IDC_ADDQUAD, cust, "Add Quad", WS_TABSTOP, 56, 0, 48, 12}});
	// Not a spinnerRow, because a button stands where the label would be.
	row({CControlTemplate{IDC_WELD, cust, "Weld", WS_TABSTOP, 4, 0, 48, 12},
	     CControlTemplate{IDC_WELDTHRESH, VXUI::KindCustEdit, "", WS_TABSTOP, 56, 0, 34, 10},
	     CControlTemplate{IDC_THRESHSPINNER, VXUI::KindSpinner, "", 0, 92, 0, 8, 10}});
	row({CControlTemplate{IDC_DETACH, cust, "Detach", WS_TABSTOP, 4, 0, 48, 12},
	     CControlTemplate{IDC_DETACHREORIENT, button, "Reorient", check, 56, 0, 48, 10}});
	// Stands alone in the right column, under Reorient, so that both options read as belonging to
	// the Detach button.
	row({CControlTemplate{IDC_DETACHCOPY, button, "Copy", check, 56, 0, 48, 10}});
	row({CControlTemplate{IDC_ATTACH, cust, "Attach", WS_TABSTOP, 4, 0, 48, 12},
	     CControlTemplate{IDC_ATTACHREORIENT, button, "Reorient", check, 56, 0, 48, 10}});
	row({CControlTemplate{IDC_PATCH_DELETE, cust, "Delete", WS_TABSTOP, 4, 0, 48, 12},
	     CControlTemplate{IDC_VERTRESET, cust, "Reset", WS_TABSTOP, 56, 0, 48, 12}});
	row({CControlTemplate{IDC_HIDE, cust, "Hide", WS_TABSTOP, 4, 0, 48, 12},
	     CControlTemplate{IDC_UNHIDE, cust, "Unhide All", WS_TABSTOP, 56, 0, 48, 12}});
	row({CControlTemplate{IDC_EP_TURN, cust, "Turn CCW", WS_TABSTOP, 4, 0, 48, 12},
	     CControlTemplate{IDC_EP_TURN2, cust, "Turn CW", WS_TABSTOP, 56, 0, 48, 12}});
	group("Subdivision");
	row({CControlTemplate{IDC_SUBDIVIDE, cust, "Subdivide", WS_TABSTOP, 4, 0, 48, 12},
	     CControlTemplate{IDC_PROPAGATE, button, "Propagate", check, 56, 0, 48, 10}});
	row({CControlTemplate{IDC_BIND, cust, "Bind", WS_TABSTOP, 4, 0, 48, 12},
	     CControlTemplate{IDC_UNBIND, cust, "Unbind", WS_TABSTOP, 56, 0, 48, 12}});
	// The doubled ampersand shows as one. A single one would be taken as the mark for an access
	// key.
	group("Extrude && Bevel");
	row({CControlTemplate{IDC_EP_EXTRUDE, cust, "Extrude", WS_TABSTOP, 4, 0, 48, 12},
	     CControlTemplate{IDC_EP_BEVEL, cust, "Bevel", WS_TABSTOP, 56, 0, 48, 12}});
	spinnerRow("Extrusion:", IDC_EP_EXTRUDEEDIT, IDC_EP_EXTRUDESPINNER);
	spinnerRow("Outlining:", IDC_EP_OUTLINEEDIT, IDC_EP_OUTLINESPINNER);
	row({CControlTemplate{-1, VXUI::KindStatic, "Normal:", 0, 4, 0, 30, 8},
	     CControlTemplate{IDC_EP_NORMAL_GROUP, button, "Group", radio, 36, 0, 34, 10},
	     CControlTemplate{IDC_EP_NORMAL_LOCAL, button, "Local", radio, 70, 0, 34, 10}});
	// Headings for the two columns of radio buttons made by the loop below, at the same left edges
	// of 4 and 56.
	row({CControlTemplate{-1, VXUI::KindStatic, "Start ", 0, 4, 0, 30, 8},
	     CControlTemplate{-1, VXUI::KindStatic, "End ", 0, 56, 0, 30, 8}});
	const char* smooth[3] = {"Smooth", "Linear", "None"};
	// Makes one row per smoothing kind, with the start choice on the left and the end choice on
	// the right. For i = 1 the row is "Linear" with ids 1119 and 1122, which relies on both runs
	// of ids being consecutive and in the order of the captions.
	for (int i = 0; i < 3; ++i)
		row({CControlTemplate{IDC_EP_SM_SMOOTH + i, button, smooth[i], radio, 4, 0, 48, 10},
		     CControlTemplate{IDC_EP_SM_SMOOTH2 + i, button, smooth[i], radio, 56, 0, 48, 10}});
	// Closes "Extrude && Bevel". Without this call the last group would have rows but no box.
	group(nullptr);
	// The page height follows from the rows. With the present ones y ends at 414, so the page is
	// 418 high, and it grows by 14 for each added row.
	r.Dialogs.push_back({IDD_EDPATCH_OPS, "", child, 108, y + 4, "MS Sans Serif", 8, ops});
	// Surface Properties: material id, the 32 smoothing groups, tile counts.
	std::vector<CControlTemplate> surf{
	    CControlTemplate{-1, VXUI::KindStatic, "ID:", 0, 4, 6, 20, 8},
	    CControlTemplate{IDC_MAT_ID, VXUI::KindCustEdit, "", WS_TABSTOP, 26, 4, 30, 10},
	    CControlTemplate{IDC_MAT_IDSPIN, VXUI::KindSpinner, "", 0, 58, 4, 8, 10},
	    CControlTemplate{IDC_SELECT_BYID, button, "Select By ID", BS_PUSHBUTTON | WS_TABSTOP, 4, 18, 100, 12}};
	// Four rows of eight buttons, 12 wide and 13 apart. For k = 9 the caption is "10", the id
	// 1710, the left edge 4 + 1 * 13 = 17 and the top 34 + 1 * 13 = 47. The last row ends at 85,
	// just above the buttons at 88.
	for (int k = 0; k < 32; ++k)
	{
		// Captions count from 1 while k counts from 0. The table needs as many entries as the loop
		// has turns.
		static const char* const numbers[32] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11",
		                                        "12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22",
		                                        "23", "24", "25", "26", "27", "28", "29", "30", "31", "32"};
		surf.push_back(CControlTemplate{IDC_SMOOTH_GRP1 + k, cust, numbers[k], WS_TABSTOP, 4 + (k % 8) * 13,
		                                34 + (k / 8) * 13, 12, 12});
	}
	surf.push_back(
	    CControlTemplate{IDC_SELECT_BYSMOOTH, button, "Select By SG", BS_PUSHBUTTON | WS_TABSTOP, 4, 88, 48, 12});
	surf.push_back(CControlTemplate{IDC_SMOOTH_CLEAR, button, "Clear All", BS_PUSHBUTTON | WS_TABSTOP, 56, 88, 48, 12});
	// Labels start 2 lower than their 10 high fields, so that the text lines up.
	surf.push_back(CControlTemplate{-1, VXUI::KindStatic, "U tess:", 0, 4, 106, 30, 8});
	surf.push_back(CControlTemplate{IDC_TESS_U, VXUI::KindCustEdit, "", WS_TABSTOP, 36, 104, 20, 10});
	surf.push_back(CControlTemplate{IDC_TESS_USPIN, VXUI::KindSpinner, "", 0, 58, 104, 8, 10});
	surf.push_back(CControlTemplate{-1, VXUI::KindStatic, "V tess:", 0, 4, 120, 30, 8});
	surf.push_back(CControlTemplate{IDC_TESS_V, VXUI::KindCustEdit, "", WS_TABSTOP, 36, 118, 20, 10});
	surf.push_back(CControlTemplate{IDC_TESS_VSPIN, VXUI::KindSpinner, "", 0, 58, 118, 8, 10});
	surf.push_back(CControlTemplate{IDC_BALANCE_SELECTED, button, "Balance Selected", BS_PUSHBUTTON | WS_TABSTOP, 4,
	                                134, 100, 12});
	// The height is fixed here, unlike on the Geometry page. The last button ends at 146, so a
	// control added below it needs a larger number than 150.
	r.Dialogs.push_back({IDD_EDPATCH_SURF, "", child, 108, 150, "MS Sans Serif", 8, surf});
	// Reuses the material id field and spinner ids of the Surface Properties page, since the two
	// are separate windows. Code that reads them must ask the right dialog.
	r.Dialogs.push_back(
	    {IDD_SELECTBYMAT,
	     "Select By Material ID",
	     modal,
	     120,
	     60,
	     "MS Sans Serif",
	     8,
	     {CControlTemplate{-1, VXUI::KindStatic, "ID:", 0, 6, 8, 20, 8},
	      CControlTemplate{IDC_MAT_ID, VXUI::KindCustEdit, "", WS_TABSTOP, 28, 6, 30, 10},
	      CControlTemplate{IDC_MAT_IDSPIN, VXUI::KindSpinner, "", 0, 60, 6, 8, 10},
	      CControlTemplate{IDC_CLEARSELECTION, button, "Clear Selection", BS_AUTOCHECKBOX | WS_TABSTOP, 6, 22, 80, 10},
	      CControlTemplate{IDOK, button, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 6, 40, 50, 14},
	      CControlTemplate{IDCANCEL, button, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 62, 40, 50, 14}}});
	std::vector<CControlTemplate> groups;
	// The same ids and spacing as the grid on the Surface Properties page, but starting at 6, 6
	// and with empty captions. The last row ends at 57, which leaves room for the check box at 60.
	for (int k = 0; k < 32; ++k)
		groups.push_back(
		    CControlTemplate{IDC_SMOOTH_GRP1 + k, cust, "", WS_TABSTOP, 6 + (k % 8) * 13, 6 + (k / 8) * 13, 12, 12});
	groups.push_back(
	    CControlTemplate{IDC_CLEARSELECTION, button, "Clear Selection", BS_AUTOCHECKBOX | WS_TABSTOP, 6, 60, 80, 10});
	groups.push_back(CControlTemplate{IDOK, button, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 6, 76, 50, 14});
	groups.push_back(CControlTemplate{IDCANCEL, button, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 62, 76, 50, 14});
	// The grid ends at 109 across and the buttons at 90 down, both inside the 118 x 96 dialog.
	r.Dialogs.push_back({IDD_SELECTBYSMOOTH, "Select By Smooth Groups", modal, 118, 96, "MS Sans Serif", 8, groups});
	// Two hand-placed spinner rows, since the row helpers above write into the Geometry page's
	// list.
	r.Dialogs.push_back({IDD_EDPATCH_TILE,
	                     "",
	                     child,
	                     108,
	                     40,
	                     "MS Sans Serif",
	                     8,
	                     {CControlTemplate{-1, VXUI::KindStatic, "Tile#:", 0, 4, 6, 40, 8},
	                      CControlTemplate{IDC_TILENUM, VXUI::KindCustEdit, "", WS_TABSTOP, 46, 4, 40, 10},
	                      CControlTemplate{IDC_TILENUMSPIN, VXUI::KindSpinner, "", 0, 88, 4, 8, 10},
	                      CControlTemplate{-1, VXUI::KindStatic, "Rotation:", 0, 4, 20, 40, 8},
	                      CControlTemplate{IDC_TILEROT, VXUI::KindCustEdit, "", WS_TABSTOP, 46, 18, 40, 10},
	                      CControlTemplate{IDC_TILEROTSPIN, VXUI::KindSpinner, "", 0, 88, 18, 8, 10}}});
	// BS_AUTO3STATE gives the box a third, indeterminate state besides on and off, so code reading
	// it must not treat the result as a plain boolean.
	r.Dialogs.push_back(
	    {IDD_EDPATCH_EDGE,
	     "",
	     child,
	     108,
	     20,
	     "MS Sans Serif",
	     8,
	     {CControlTemplate{IDC_NO_SMOOTH, button, "No smooth", BS_AUTO3STATE | WS_TABSTOP, 4, 4, 100, 10}}});
	return r;
}
