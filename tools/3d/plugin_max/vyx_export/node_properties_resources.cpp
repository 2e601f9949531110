// Templates of the Node properties dialog, of its pages and of the LMC Copy From dialog.
#include "node_properties.h"
#include "node_properties_resource.h"

namespace
{

using VXUI::CControlTemplate;
using VXUI::CDialogTemplate;

// Three is not an auto style: a click only notifies the parent, and the box keeps its state until
// the dialog's code sets a new one. Two and the radios change by themselves. First carries
// WS_GROUP and so opens a radio group; each Radio after it belongs to that group until the next
// control with WS_GROUP. Putting another First between them, or reordering the rows, changes which
// buttons exclude each other.
constexpr DWORD Three = BS_3STATE | WS_TABSTOP, Two = BS_AUTOCHECKBOX | WS_TABSTOP, Radio = BS_AUTORADIOBUTTON,
                First = BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, Push = BS_PUSHBUTTON | WS_TABSTOP,
                Text = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, Group = BS_GROUPBOX;
// A page has no frame or caption of its own, since it is a child window shown inside another
// dialog.
constexpr DWORD PageStyle = WS_CHILD;

// Controls laid out in one column, one row each, from the top of the page.
class CColumn
{
public:
	// Keeps a reference and appends straight into the caller's template, so the column can be a
	// temporary that dies at the end of its chain while the controls stay. Starting a second
	// column on the same template goes back to the top of the page.
	CColumn(CDialogTemplate& d, int x, int width) : _D(d), _X(x), _W(width) {}
	CColumn& add(int id, const char* kind, const char* text, DWORD style, int height = 10)
	{
		// The row is placed at the current height, then the next one starts 3 units below its
		// bottom edge. On the LOD page the list box sits at 7 with height 80, so the Add button
		// lands at 90 and Remove, after a button of height 14, at 107.
		_D.Controls.push_back(CControlTemplate{id, kind, text, style, _X, _Y, _W, height});
		_Y += height + 3;
		return *this;
	}
	// A label and its edit on one row, the label on three fifths of it.
	CColumn& labelled(const char* label, int id, DWORD style = Text)
	{
		// The label is 8 high and the edit 12, so the offset of 2 centres the text on the edit.
		// With a width of 110 at x 115 the edit takes 44 units, the label spans 115 to 181 and the
		// edit starts at 181. The label's id of -1 is shared by other labels, so it can't be used
		// to find one of them.
		_D.Controls.push_back(CControlTemplate{-1, VXUI::KindStatic, label, SS_LEFT, _X, _Y + 2, _W - edit(), 8});
		_D.Controls.push_back(CControlTemplate{id, VXUI::KindEdit, "", style, _X + _W - edit(), _Y, edit(), 12});
		// Height 12 of the edit plus the same gap of 3 that add() leaves.
		_Y += 15;
		return *this;
	}
	// A label too long for its part of the row: across the row, on that many lines, its edit below.
	CColumn& prompted(const char* label, int id, int lines = 1)
	{
		// The line count is given by the caller, not measured from the text, so a longer label
		// needs a larger count or it is cut off. With two lines the label is 16 high and the edit
		// starts 20 below the row's top, leaving 2 units between them; the whole entry takes 35
		// units.
		_D.Controls.push_back(CControlTemplate{-1, VXUI::KindStatic, label, SS_LEFT, _X, _Y + 2, _W, 8 * lines});
		_Y += 8 * lines + 4;
		_D.Controls.push_back(CControlTemplate{id, VXUI::KindEdit, "", Text, _X + _W - edit(), _Y, edit(), 12});
		_Y += 15;
		return *this;
	}

private:
	// Two fifths of the column in integer arithmetic. Label widths are computed as the rest of the
	// row from this same value, so label and edit meet exactly even when the division truncates.
	int edit() const { return _W * 2 / 5; }

	// Not owned; the template must outlive the column.
	CDialogTemplate& _D;
	// _Y is the top of the next free row, and its start value is the top margin.
	int _X, _W, _Y = 7;
};

// Blank page with the size and font that the tab pages share; callers fill in the controls. Sizes
// are in dialog units, which scale with the font, so changing the font changes the size of the
// whole layout.
CDialogTemplate page(int id)
{
	return CDialogTemplate{id, "", PageStyle, 370, 240, "MS Sans Serif", 8, {}};
}

// Three columns side by side: 7 to 107, 115 to 225 and 255 to 360, within a page 370 wide. Nothing
// checks for overlap, so widening one means checking its neighbour.
CDialogTemplate lodPage()
{
	CDialogTemplate d = page(IDD_LOD);
	CColumn(d, 7, 100)
	    .add(IDC_LIST1, VXUI::KindListBox, "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 80)
	    .add(IDC_ADD, VXUI::KindButton, "Add..", Push, 14)
	    .add(IDC_REMOVE, VXUI::KindButton, "Remove", Push, 14)
	    .add(IDC_UP, VXUI::KindButton, "Up", Push, 14)
	    .add(IDC_DOWN, VXUI::KindButton, "Down", Push, 14);
	// The four boxes take 13 units each, so the first edit is at 59, the second at 74 and the
	// .clod box at 89. The two-line prompt then starts at 102 and its edit sits at 122.
	CColumn(d, 115, 110)
	    .add(IDC_BLEND_IN, VXUI::KindButton, "Blend in", Three)
	    .add(IDC_BLEND_OUT, VXUI::KindButton, "Blend out", Three)
	    .add(IDC_COARSE_MESH, VXUI::KindButton, "Coarse mesh", Three)
	    .add(IDC_DYNAMIC_MESH, VXUI::KindButton, "Dynamic mesh", Three)
	    .labelled("Dist Max:", IDC_DIST_MAX)
	    .labelled("Blend length:", IDC_BLEND_LENGTH)
	    .add(IDC_EXPORT_CLOD, VXUI::KindButton, "Export as Lod character (.clod)", Three)
	    .prompted("Disable Distance (0 means always activated) :", IDC_BONE_LOD_DISTANCE, 2);
	// Min opens the radio group that Max and Best join; the check box above stays outside it.
	CColumn(d, 255, 105)
	    .add(IDC_ACTIVE_MRM, VXUI::KindButton, "Active MRM", Three)
	    .add(IDC_SKIN_REDUCTION_MIN, VXUI::KindButton, "Min", First)
	    .add(IDC_SKIN_REDUCTION_MAX, VXUI::KindButton, "Max", Radio)
	    .add(IDC_SKIN_REDUCTION_BEST, VXUI::KindButton, "Best", Radio)
	    .labelled("Steps count:", IDC_NB_LOD)
	    .labelled("Divisor poly:", IDC_DIVISOR)
	    .labelled("Dist Finest:", IDC_DIST_FINEST)
	    .labelled("Dist middle:", IDC_DIST_MIDDLE)
	    .labelled("Dist coarsest:", IDC_DIST_COARSEST);
	return d;
}

CDialogTemplate accelPage()
{
	CDialogTemplate d = page(IDD_ACCEL);
	// WS_GROUP on the Father visible box ends the radio group of the three accelerator kinds, so
	// the arrow keys don't run from the radios into the check boxes.
	CColumn(d, 7, 150)
	    .add(IDC_RADIOACCELNO, VXUI::KindButton, "Not an accelerator", First)
	    .add(IDC_RADIOACCELPORTAL, VXUI::KindButton, "Portal", Radio)
	    .add(IDC_RADIOACCELCLUSTER, VXUI::KindButton, "Cluster", Radio)
	    .add(IDC_FATHER_VISIBLE, VXUI::KindButton, "Father visible", Three | WS_GROUP)
	    .add(IDC_VISIBLE_FROM_FATHER, VXUI::KindButton, "Visible from father", Three)
	    .add(IDC_DYNAMIC_PORTAL, VXUI::KindButton, "Dynamic Portal", Three)
	    .add(IDC_CLUSTERIZE, VXUI::KindButton, "Clusterize", Three)
	    .add(IDC_AUDIBLE_LIKE_VISIBLE, VXUI::KindButton, "Audible like visible", Three)
	    .add(IDC_FATHER_AUDIBLE, VXUI::KindButton, "Father audible", Three)
	    .add(IDC_AUDIBLE_FROM_FATHER, VXUI::KindButton, "Audible from father", Three);
	// Each caption and combo pair takes 26 units, 8 + 3 for the caption and 12 + 3 for the combo.
	// The sound group uses CBS_DROPDOWN, so a name that is not in the list can be typed, and its
	// entries are sorted. The other three accept only listed entries and keep them in the order
	// they are added, so an index there can stand for a choice.
	CColumn(d, 170, 150)
	    .add(-1, VXUI::KindStatic, "Occlusion model", SS_LEFT, 8)
	    .add(IDC_OCC_MODEL, VXUI::KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 12)
	    .add(-1, VXUI::KindStatic, "Open portal occlusion model", SS_LEFT, 8)
	    .add(IDC_OPEN_OCC_MODEL, VXUI::KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 12)
	    .add(-1, VXUI::KindStatic, "Sound group", SS_LEFT, 8)
	    .add(IDC_SOUND_GROUP, VXUI::KindComboBox, "", CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 12)
	    .add(-1, VXUI::KindStatic, "Environment FX", SS_LEFT, 8)
	    .add(IDC_ENV_FX, VXUI::KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 12);
	return d;
}

CDialogTemplate instancePage()
{
	CDialogTemplate d = page(IDD_INSTANCE);
	// With a width of 300 the edits get 120 units and their labels 180. The long texts of the
	// check boxes and radios are why this page has a single wide column.
	CColumn(d, 7, 300)
	    .labelled("Instance shape", IDC_EDIT_INSTANCE_SHAPE)
	    .labelled("Instance name", IDC_EDIT_INSTANCE_NAME)
	    .labelled("Instance group name", IDC_EDIT_INSTANCE_GROUP_NAME)
	    .add(IDC_DONT_ADD_TO_SCENE, VXUI::KindButton,
	         "Don't add to scene. If checked, this instance will not be added in the scene.", Three)
	    .add(IDC_CHECK_DONT_EXPORT, VXUI::KindButton,
	         "Don't export the shape. If checked, no shape file will be exported from this object.", Three)
	    .add(IDC_CHECK_COLLISION, VXUI::KindButton, "Collision Mesh", Three)
	    .add(IDC_CHECK_COLLISION_EXTERIOR, VXUI::KindButton, "Collision Mesh Exterior", Three)
	    .add(IDC_CAMERA_COL_AUTO, VXUI::KindButton, "Automatic (collision only if mesh is lightmapped)", First)
	    .add(IDC_CAMERA_COL_DISABLE, VXUI::KindButton, "Disable (don't collision with camera)", Radio)
	    .add(IDC_CAMERA_COL_FORCE, VXUI::KindButton, "Forced (collision with camera, even if not lightmapped)", Radio)
	    .add(IDC_CAMERA_COL_ONLY, VXUI::KindButton, "Camera collision only (mesh not displayed)", Radio);
	return d;
}

CDialogTemplate lightingPage()
{
	CDialogTemplate d = page(IDD_LIGHTMAP);
	// The four edit rows end at 67, where the Always radio starts; Sun and Night join its group,
	// so one light group is chosen at a time.
	CColumn(d, 7, 160)
	    .labelled("Lumel Size Multiplier", IDC_EDIT_LUMELSIZEMUL)
	    .labelled("Soft Shadow Radius", IDC_EDIT_SOFTSHADOW_RADIUS)
	    .labelled("Soft Shadow Cone Length", IDC_EDIT_SOFTSHADOW_CONELENGTH)
	    .labelled("LightMap Animation Name", IDC_EDIT_LM_ANIMATED_LIGHT)
	    .add(IDC_LM_ALWAYS, VXUI::KindButton, "Always group", First)
	    .add(IDC_LM_SUN, VXUI::KindButton, "Sun group", Radio)
	    .add(IDC_LM_NIGHT, VXUI::KindButton, "Night group", Radio);
	// The last box toggles itself and has only two states, so unlike those above it can't show an
	// undetermined value.
	CColumn(d, 175, 170)
	    .add(IDC_LIGHT_REALTIME, VXUI::KindButton, "Realtime light", Three)
	    .add(IDC_LIGHT_LIGHTMAP, VXUI::KindButton, "Lightmap light", Three)
	    .add(IDC_LIGHT_SUN, VXUI::KindButton, "Sun light", Three)
	    .add(IDC_LIGHT_VERTEX_ATTENUATION, VXUI::KindButton, "Per-vertex light attenuation", Three)
	    .add(IDC_LIGHT_ANIMATED_DYNAMIC, VXUI::KindButton, "Animated Dynamic Light", Three)
	    .add(IDC_DONT_CAST_SHADOW_INTERIOR, VXUI::KindButton, "Don't cast shadow on interior", Three)
	    .add(IDC_DONT_CAST_SHADOW_EXTERIOR, VXUI::KindButton, "Don't cast shadow on exterior", Three)
	    .add(IDC_REALTIME_AMBIENT_ADD_SUN, VXUI::KindButton, "Add Realtime Ambient Light With sun Ambient", Two);
	return d;
}

CDialogTemplate vegetablePage()
{
	CDialogTemplate d = page(IDD_VEGETABLE);
	// Four separate radio groups, each opened by a First: alpha blend on or off, the lighting used
	// with blending on, the lighting used with it off, and the centre choice. The two lighting
	// sets have similar texts but different ids, so both keep their own selection. WS_GROUP on the
	// Double sided box closes the third group.
	CColumn(d, 7, 170)
	    .add(IDC_VEGETABLE, VXUI::KindButton, "Vegetable", Three)
	    .add(IDC_VEGETABLE_ALPHA_BLEND_ON, VXUI::KindButton, "Alpha Blend ON (double sided)", First)
	    .add(IDC_VEGETABLE_ALPHA_BLEND_OFF, VXUI::KindButton, "Alpha Blend OFF", Radio)
	    .add(IDC_VEGETABLE_AB_ON_LIGHTED_PRECOMPUTED, VXUI::KindButton, "Lighted - precomputed", First)
	    .add(IDC_VEGETABLE_AB_ON_UNLIGHTED, VXUI::KindButton, "Unlighted", Radio)
	    .add(IDC_VEGETABLE_AB_OFF_LIGHTED_PRECOMPUTED, VXUI::KindButton, "Lighted - precomputed", First)
	    .add(IDC_VEGETABLE_AB_OFF_LIGHTED_DYNAMIC, VXUI::KindButton, "Lighted - dynamic", Radio)
	    .add(IDC_VEGETABLE_AB_OFF_UNLIGHTED, VXUI::KindButton, "Unighted", Radio)
	    .add(IDC_VEGETABLE_AB_OFF_DOUBLE_SIDED, VXUI::KindButton, "Double sided", Three | WS_GROUP)
	    .add(IDC_VEGETABLE_FORCE_BEST_SIDED_LIGHTING, VXUI::KindButton, "Force Best Sided Lighting", Three)
	    .add(IDC_CENTER_NULL, VXUI::KindButton, "Center Null", First)
	    .add(IDC_CENTER_Z, VXUI::KindButton, "Center Z", Radio)
	    .labelled("Bend Factor (0 - 1)", IDC_VEGETABLE_BEND_FACTOR);
	return d;
}

CDialogTemplate miscPage()
{
	CDialogTemplate d = page(IDD_MISC);
	// Symmetry is BS_AUTO3STATE and steps through its three states on its own, unlike the Three
	// boxes around it. The ids of the smooth group edits are computed, so the three values after
	// IDC_RADIAL_NORMAL_29 must stay reserved for groups 30 to 32.
	CColumn(d, 7, 170)
	    .add(IDC_FLOATING_OBJECT, VXUI::KindButton, "Floating Object", Three)
	    .add(IDC_ZONE_SYMMETRY, VXUI::KindButton, "Symmetry", BS_AUTO3STATE | WS_TABSTOP)
	    .labelled("Rotation:", IDC_ZONE_ROTATE)
	    .add(IDC_SWT, VXUI::KindButton, "Enable", Three)
	    .labelled("Weight (0~1):", IDC_SWT_WEIGHT)
	    .labelled("Smooth group 29", IDC_RADIAL_NORMAL_29)
	    .labelled("Smooth group 30", IDC_RADIAL_NORMAL_29 + 1)
	    .labelled("Smooth group 31", IDC_RADIAL_NORMAL_29 + 2)
	    .labelled("Smooth group 32", IDC_RADIAL_NORMAL_29 + 3);
	// The one-line prompt starts at 63, puts its edit at 75 and leaves the next row at 90. The
	// Enable box here and the one in the first column share a text and differ only by id.
	CColumn(d, 190, 170)
	    .labelled("Interface .max file", IDC_EDIT_INTERFACE_FILE)
	    .labelled("Interface weld threshold", IDC_EDIT_INTERFACE_THRESHOLD)
	    .add(IDC_GET_INTERFACE_NORMALS, VXUI::KindButton, "Get interface normals from scene objects", Two)
	    .add(IDC_EXPORT_BONE_SCALE, VXUI::KindButton, "Enable", Three)
	    .prompted("Bone Reference Name extension:", IDC_EXPORT_BONE_SCALE_NAME_EXT)
	    .add(IDC_USE_REMANENCE, VXUI::KindButton, "Use remanence", Two)
	    .add(IDC_REMANENCE_SHIFTING_TEXTURE, VXUI::KindButton, "Shift texture at start of animation", Two)
	    .labelled("Slice number :", IDC_REMANENCE_SLICE_NUMBER)
	    .labelled("Sampling period :", IDC_REMANENCE_SAMPLING_PERIOD)
	    .labelled("Rollup ratio :", IDC_REMANENCE_ROLLUP_RATIO);
	return d;
}

CDialogTemplate animationPage()
{
	CDialogTemplate d = page(IDD_ANIMATION);
	CColumn(d, 7, 300)
	    .add(IDC_EXPORT_NODE_ANIMATION, VXUI::KindButton, "Export node animation", Three)
	    .add(IDC_PREFIXE_TRACKS_NODE_NAME, VXUI::KindButton,
	         "Prefixe tracks with node name (Instance name or, if emtpy, node name)", Three)
	    .add(IDC_EXPORT_NOTE_TRACK, VXUI::KindButton, "Export note track", Three)
	    .add(IDC_EXPORT_SSS_TRACK, VXUI::KindButton, "Export SSS track (Skeleton Spawn Script)", Three)
	    .add(IDC_EXPORT_ANIMATED_MATERIALS, VXUI::KindButton, "Export animated materials", Three)
	    .add(IDC_AUTOMATIC_ANIMATION, VXUI::KindButton, "Automatic animation", Three);
	return d;
}

CDialogTemplate vertexProgramPage()
{
	CDialogTemplate d = page(IDD_VERTEX_PROGRAM);
	// Placed by hand because all three share one row, which a column can't do. The combo starts 2
	// units higher than the texts to centre them. Both texts have ids of their own, so code can
	// reach them.
	d.Controls = {
	    CControlTemplate{IDC_STATIC_VP, VXUI::KindStatic, "VertexProgram :", SS_LEFT, 7, 7, 60, 8},
	    CControlTemplate{IDC_COMBO_VP, VXUI::KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 70, 5, 100,
	                     12},
	    CControlTemplate{IDC_STATIC_VP_CANT, VXUI::KindStatic, "Can't use vp (needed by material shader)", SS_LEFT, 180,
	                     7, 150, 8},
	};
	return d;
}

// Slightly smaller than the tab pages, 360 by 200, so it does not go through page(). Three level
// boxes each hold five rows of label, slider and value, with ids taken from WindTreeRows.
CDialogTemplate windTreePage()
{
	CDialogTemplate d{IDD_VP_WIND_TREE, "", WS_CHILD, 360, 200, "MS Sans Serif", 8, {}};
	// ES_WANTRETURN together with ES_MULTILINE sends Enter to the edit instead of pressing the
	// dialog's default button.
	const DWORD scale = ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
	d.Controls.push_back({IDC_CHECK_VP_SPECULAR, VXUI::KindButton, "Use VP SpecularLighting", Two, 7, 7, 100, 10});
	d.Controls.push_back({-1, VXUI::KindStatic, "Frequency Scale :", SS_LEFT, 114, 8, 70, 8});
	d.Controls.push_back({IDC_EDIT_VPWT_FREQ_SCALE, VXUI::KindEdit, "", scale, 184, 6, 40, 12});
	d.Controls.push_back({-1, VXUI::KindStatic, "Distance Scale :", SS_LEFT, 228, 8, 70, 8});
	d.Controls.push_back({IDC_EDIT_VPWT_DIST_SCALE, VXUI::KindEdit, "", scale, 298, 6, 40, 12});
	const char* levels[3] = {"Level 0 (eg: Tree Trunk)", "Level 1 (eg: branch)", "Level 2 (eg: leaves)"};
	for (int l = 0; l < 3; ++l)
	{
		// The boxes start at 25, 83 and 141; each is 56 high, so 2 units separate them and the
		// last ends at 197, just inside the page's 200.
		const int y = 25 + l * 58;
		d.Controls.push_back({-1, VXUI::KindButton, levels[l], Group, 5, y, 350, 56});
		for (int r = 0; r < 5; ++r)
		{
			// Rows are packed 9 apart with no gap, the height of a slider. The fifth starts at y +
			// 46 and ends at y + 55, one unit inside the frame, so a sixth row would need a taller
			// box.
			const int ry = y + 10 + r * 9;
			d.Controls.push_back({-1, VXUI::KindStatic, WindTreeRows[r].Label, SS_LEFT, 10, ry, 60, 8});
			// The table is indexed by row first, then by level: for r = 1 and l = 2 this is slider
			// 1101, with its value shown in static 1117.
			d.Controls.push_back({WindTreeRows[r].Sliders[l], VXUI::KindTrackbar, "", WS_TABSTOP, 75, ry, 200, 9});
			d.Controls.push_back({WindTreeRows[r].Values[l], VXUI::KindStatic, "", SS_LEFT, 280, ry, 40, 8});
		}
	}
	return d;
}

CDialogTemplate lmcPage()
{
	CDialogTemplate d = page(IDD_LIGHTMAP2);
	const char* swatch = VXUI::KindColorSwatch;
	d.Controls.push_back({-1, VXUI::KindButton, "LMC: 8Bits Lightmap compression", Group, 5, 5, 300, 150});
	d.Controls.push_back({IDC_LMC_ENABLED, VXUI::KindButton, "Use 8Bits lightmaps", Three, 12, 17, 100, 10});
	// One row per light group: its name, then its ambient and diffuse swatches, each labelled.
	const char* groups[3] = {"Always Group", "Sun Group", "Night Group"};
	// Both arrays follow the order of the group names; a change of order has to be made in all
	// three.
	const int ambients[3] = {IDC_LMC_AMB0, IDC_LMC_AMB1, IDC_LMC_AMB2};
	const int diffuses[3] = {IDC_LMC_DIFF0, IDC_LMC_DIFF1, IDC_LMC_DIFF2};
	for (int g = 0; g < 3; ++g)
	{
		// Each group uses three consecutive label ids for name, Ambient and Diffuse. The Night
		// row, g = 2, sits at 75 and uses IDC_LMC_LABEL_FIRST + 6 to + 8, so nine ids from the
		// first must stay free for these labels.
		const int y = 35 + g * 20, label = IDC_LMC_LABEL_FIRST + g * 3;
		d.Controls.push_back({label, VXUI::KindStatic, groups[g], SS_LEFT, 12, y, 60, 8});
		d.Controls.push_back({label + 1, VXUI::KindStatic, "Ambient:", SS_LEFT, 80, y, 35, 8});
		// Swatches are 12 high against 8 for the text, hence the offset of 2. With no style bits
		// they are not tab stops.
		d.Controls.push_back({ambients[g], swatch, "", 0, 120, y - 2, 30, 12});
		d.Controls.push_back({label + 2, VXUI::KindStatic, "Diffuse:", SS_LEFT, 160, y, 35, 8});
		d.Controls.push_back({diffuses[g], swatch, "", 0, 200, y - 2, 30, 12});
	}
	d.Controls.push_back({IDC_LMC_AUTO_SETUP, VXUI::KindButton, "Auto Setup All", Push, 12, 100, 80, 14});
	d.Controls.push_back({IDC_LMC_AUTO_SETUP_VISIBLE, VXUI::KindButton, "Auto Setup Visible", Push, 100, 100, 80, 14});
	d.Controls.push_back({IDC_LMC_COPY_FROM, VXUI::KindButton, "Copy From", Push, 190, 100, 80, 14});
	return d;
}

// Unlike the pages, this is a popup with its own caption and frame, and with its own OK and
// Cancel.
CDialogTemplate lmcCopyFrom()
{
	const char* swatch = VXUI::KindColorSwatch;
	CDialogTemplate d{IDD_LMC_COPY_FROM,
	                  "Choose LMC setup from object",
	                  DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
	                  300,
	                  200,
	                  "MS Sans Serif",
	                  8,
	                  {}};
	d.Controls.push_back({-1, VXUI::KindStatic, "List of objects in LMC mode.", SS_LEFT, 7, 7, 120, 8});
	// LBS_SORT orders strings as they are added, so an index in the list says nothing about the
	// order in which objects were added.
	d.Controls.push_back({IDC_LMC_COPY_LIST, VXUI::KindListBox, "",
	                      LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 18, 120, 150});
	// One row per light group: the ambient and diffuse swatches, each with its Get box below.
	const int swatches[3][2] = {{IDC_LMC_COPY_AMB0, IDC_LMC_COPY_DIFF0},
	                            {IDC_LMC_COPY_AMB1, IDC_LMC_COPY_DIFF1},
	                            {IDC_LMC_COPY_AMB2, IDC_LMC_COPY_DIFF2}};
	// Indexed like swatches, by light group and then by ambient or diffuse, so that one pair of
	// indices picks a swatch and its own Get box.
	const int gets[3][2] = {{IDC_LMC_COPY_GET_AMB0, IDC_LMC_COPY_GET_DIFF0},
	                        {IDC_LMC_COPY_GET_AMB1, IDC_LMC_COPY_GET_DIFF1},
	                        {IDC_LMC_COPY_GET_AMB2, IDC_LMC_COPY_GET_DIFF2}};
	for (int g = 0; g < 3; ++g)
		for (int c = 0; c < 2; ++c)
		{
			// Columns are at 140 and 180, rows at 18, 50 and 82. The lowest Get boxes start at 96
			// and end at 106, clear of the buttons at 115.
			const int x = 140 + c * 40, y = 18 + g * 32;
			d.Controls.push_back({swatches[g][c], swatch, "", 0, x, y, 30, 12});
			d.Controls.push_back({gets[g][c], VXUI::KindButton, "Get", Two, x, y + 14, 30, 10});
		}
	d.Controls.push_back({IDC_LMC_COPY_CLEAR_ALL, VXUI::KindButton, "Clear All", Push, 140, 115, 50, 14});
	d.Controls.push_back({IDC_LMC_COPY_GET_ALL, VXUI::KindButton, "Get All", Push, 200, 115, 50, 14});
	// Created disabled, so the dialog can't be accepted with OK until its code enables the button.
	d.Controls.push_back({IDOK, VXUI::KindButton, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 140, 175, 50, 14});
	d.Controls.push_back({IDCANCEL, VXUI::KindButton, "Cancel", Push, 200, 175, 50, 14});
	return d;
}

} // namespace

// Declared in a header, since windTreePage reads it before this definition. The array order is the
// order of the rows on screen, and each id list runs from level 0 to level 2. The ids don't follow
// the row order: the level 0 values are 1104, 1107, 1105, 1108 and 1106, so they can't be computed
// from the row number. Sliders use 1089 to 1103 and values 1104 to 1118, each id once.
const CWindTreeRow WindTreeRows[5] = {
    {"Frequency :", {1089, 1090, 1091}, {1104, 1109, 1114}},
    {"FreqWindDep :", {1093, 1097, 1101}, {1107, 1112, 1117}},
    {"DistanceXY :", {1092, 1096, 1100}, {1105, 1110, 1115}},
    {"DistanceZ :", {1094, 1098, 1102}, {1108, 1113, 1118}},
    {"Distance Bias :", {1095, 1099, 1103}, {1106, 1111, 1116}},
};

// Appends to the list without looking for entries already there, so a second call on the same
// resources would add each template again.
void addNodePropertiesDialogs(VXUI::CModuleResources& r)
{
	// The tab control is as wide as a page, 370, and 15 units taller, and has a margin of 7 on
	// each side, which gives the width of 384. The buttons start 7 below it, and Cancel ends at
	// 377 in line with its right edge.
	r.Dialogs.push_back(CDialogTemplate{
	    IDD_NODE_PROPERTIES,
	    "Node properties",
	    DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
	    384,
	    290,
	    "MS Sans Serif",
	    8,
	    {
	        CControlTemplate{IDC_TAB, VXUI::KindTab, "", WS_TABSTOP, 7, 7, 370, 255},
	        CControlTemplate{IDOK, VXUI::KindButton, "Ok", BS_DEFPUSHBUTTON | WS_TABSTOP, 270, 269, 50, 14},
	        CControlTemplate{IDCANCEL, VXUI::KindButton, "Cancel", Push, 327, 269, 50, 14},
	    }});
	// Calls each builder once and stores the template it returns. A new page must be named in this
	// list, or its builder is never run and its template is not registered.
	for (CDialogTemplate (*make)() : {lodPage, accelPage, instancePage, lightingPage, lmcPage, vegetablePage,
	                                  vertexProgramPage, miscPage, animationPage, windTreePage, lmcCopyFrom})
		r.Dialogs.push_back(make());
}
