// Dialog templates of the viewer library and its particle editor: control ids, kinds, texts and
// styles, laid out in columns where no place is given.
#include <initializer_list>
#include <iterator>
#include <utility>

#include "resource.h"
#include "ui/dialog_layout.h"

namespace VXMI
{

using namespace VXUI;

namespace
{

constexpr DWORD Tool = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD Modal = Tool | DS_MODALFRAME;
constexpr DWORD EditStyle = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD PushStyle = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD CheckStyle = BS_AUTOCHECKBOX | WS_TABSTOP;

// Controls without a place go down the dialog's columns when it is made (VXUI::Unplaced), at
// the widths their measured texts need.
CDialogTemplate dialog(int id, const char* caption, DWORD style, int width, int height,
                       std::vector<CControlTemplate> controls)
{
	return {id, caption, style, width, height, "MS Sans Serif", 8, std::move(controls)};
}

// An editor page: a child window without a caption.
CDialogTemplate page(int id, int width, int height, std::vector<CControlTemplate> controls)
{
	return dialog(id, "", WS_CHILD, width, height, std::move(controls));
}

// Controls of their kind's size, placed by the columns.
CControlTemplate unplaced(int id, const char* kind, const char* text, DWORD style, int width, int height)
{
	return {id, kind, text, style, Unplaced, Unplaced, width, height};
}
CControlTemplate button(int id, DWORD style, const char* text = "")
{
	return unplaced(id, KindButton, text, style, 60, 14);
}
CControlTemplate push(int id, const char* text = "")
{
	return button(id, PushStyle, text);
}
CControlTemplate check(int id, const char* text = "")
{
	return button(id, CheckStyle, text);
}
CControlTemplate edit(int id, DWORD style = EditStyle)
{
	return unplaced(id, KindEdit, "", style, 60, 12);
}
CControlTemplate label(int id, const char* text = "")
{
	return unplaced(id, KindStatic, text, SS_LEFT, 60, 8);
}
CControlTemplate combo(int id)
{
	return unplaced(id, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 60, 60);
}
CControlTemplate list(int id, DWORD style = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP)
{
	return unplaced(id, KindListBox, "", style, 80, 60);
}
CControlTemplate tree(int id)
{
	return unplaced(id, KindTree, "",
	                TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 80,
	                60);
}
CControlTemplate trackbar(int id, bool vertical = false)
{
	return vertical ? unplaced(id, KindTrackbar, "", TBS_VERT | WS_TABSTOP, 14, 60)
	                : unplaced(id, KindTrackbar, "", WS_TABSTOP, 80, 14);
}
CControlTemplate scrollbar(int id)
{
	return unplaced(id, KindScrollBar, "", SBS_HORZ, 80, 10);
}
CControlTemplate updown(int id)
{
	return unplaced(id, KindUpDown, "", UDS_ARROWKEYS, 10, 12);
}
CControlTemplate progress(int id)
{
	return unplaced(id, KindProgress, "", WS_BORDER, 80, 10);
}
// A placeholder: created hidden.
CControlTemplate hidden(CControlTemplate c)
{
	c.Hidden = true;
	return c;
}

// A control of a maker at a place, with another size when one is given.
CControlTemplate at(CControlTemplate c, int x, int y, int width = 0, int height = 0)
{
	c.X = x;
	c.Y = y;
	if (width)
		c.Width = width;
	if (height)
		c.Height = height;
	return c;
}
// A static text without an id.
CControlTemplate text(const char* t, int x, int y, int width, int height = 8)
{
	return {-1, KindStatic, t, SS_LEFT, x, y, width, height};
}
CControlTemplate group(int id, const char* t, int x, int y, int width, int height)
{
	return {id, KindButton, t, BS_GROUPBOX, x, y, width, height};
}

// Edits 28 wide and 11 high at y, each after its label, 70 apart from x = 6.
void addLabelledEdits(std::vector<CControlTemplate>& c, int y, std::initializer_list<std::pair<const char*, int>> edits)
{
	int x = 6;
	for (auto [text, id] : edits)
	{
		c.push_back({-1, KindStatic, text, SS_LEFT, x, y + 2, 38, 8});
		c.push_back({id, KindEdit, "", EditStyle, x + 38, y, 28, 11});
		x += 70;
	}
}

// The texture matrix page: start, speed and acceleration in U and V of the translation and the
// scale, and the rotation's speed and acceleration.
std::vector<CControlTemplate> textureMatrixControls()
{
	const struct
	{
		const char* Name;
		int Top, FirstRow, RowStep;
		int Ids[6]; // U then V of the start, the speed, the acceleration
	} groups[] = {{"Translation", 0, 9, 12, {1326, 1327, 1304, 1305, 1306, 1307}},
	              {"Scale", 49, 58, 12, {1318, 1319, 1312, 1313, 1314, 1315}}};
	std::vector<CControlTemplate> c;
	for (const auto& g : groups)
	{
		c.push_back({-1, KindButton, g.Name, BS_GROUPBOX, 2, g.Top, 144, 48});
		addLabelledEdits(c, g.FirstRow, {{"U Start :", g.Ids[0]}, {"V Start :", g.Ids[1]}});
		addLabelledEdits(c, g.FirstRow + g.RowStep, {{"U Speed :", g.Ids[2]}, {"V Speed :", g.Ids[3]}});
		addLabelledEdits(c, g.FirstRow + 2 * g.RowStep, {{"U Accel :", g.Ids[4]}, {"V Accel :", g.Ids[5]}});
	}
	c.push_back({-1, KindButton, "Rotation", BS_GROUPBOX, 2, 97, 144, 21});
	addLabelledEdits(c, 106, {{"Speed :", 1322}, {"Accel :", 1323}});
	return c;
}

// A stage of the multitexturing dialog, dy down: its picture box, the U and V speeds of its two
// layers (edits from firstId, their labels 4 further, the box 8), their Update button, its operator.
void addTextureStage(std::vector<CControlTemplate>& c, int dy, int firstId, int update, int op)
{
	// The place of the stage's texture chooser, a page of 150 x 40 that the window puts there.
	c.push_back({firstId + 8, KindButton, "", BS_GROUPBOX, 4, 4 + dy, 150, 40, true});
	const char* speeds[] = {"U speed 1:", "V speed 1:", "U speed 2:", "V speed 2:"};
	for (int k = 0; k < 4; ++k)
	{
		c.push_back({firstId + 4 + k, KindStatic, speeds[k], SS_LEFT, 160, 4 + dy + 14 * k, 42, 8});
		c.push_back({firstId + k, KindEdit, "", EditStyle, 212, 2 + dy + 14 * k, 36, 12});
	}
	c.push_back({update, KindButton, "Update", PushStyle, 252, 2 + dy, 50, 14});
	c.push_back({-1, KindStatic, "Op :", SS_LEFT, 4, 50 + dy, 20, 8});
	c.push_back({op, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 26, 48 + dy, 70, 60});
}

std::vector<CControlTemplate> multitexturingControls()
{
	std::vector<CControlTemplate> c;
	addTextureStage(c, 0, 1269, 1287, 1070);
	c.push_back({1337, KindStatic, "Bump factor:", SS_LEFT, 160, 62, 50, 8});
	c.push_back({1338, KindEdit, "", EditStyle, 212, 60, 36, 12});
	c.push_back({1295, KindButton, "Use Particle Date", CheckStyle, 4, 64, 90, 12});
	c.push_back({1289, KindButton, "Enable alternate texture", CheckStyle, 4, 84, 100, 12});
	addTextureStage(c, 96, 1278, 1171, 1071);
	c.push_back({1294, KindButton, "Use Particle Date", CheckStyle, 4, 160, 90, 12});
	c.push_back({1293, KindButton, "Force basic caps", CheckStyle, 4, 184, 90, 12});
	return c;
}

// A labelled value of a row: its label, its edit and, when it has one, its spin.
struct CLabelledValue
{
	const char* Label;
	int Edit, Spin;
};

// One mixer slot: its animation and skeleton template, its offset, blend and wrap. The group
// box takes the slot's title when the window opens.
CDialogTemplate slotWindow()
{
	std::vector<CControlTemplate> c = {
	    group(1003, "", 2, 0, 296, 78),
	    at(push(1020, "Set anim"), 6, 10, 40, 12),
	    at(push(1021, "Set skel"), 48, 10, 40, 12),
	    at(check(1036, "Enable"), 92, 11, 38, 10),
	    at(check(1035, "Invert skeleton weight"), 132, 11, 102, 10),
	    at(push(1022, "Align blend"), 236, 10, 54, 12),
	    text("Offset frame", 6, 28, 50),
	    at(edit(1023), 58, 26, 30, 12),
	    at(updown(1024), 88, 26),
	    at(scrollbar(1002), 100, 27, 194, 10),
	    // The weight curve is painted into the rectangle of this placeholder.
	    hidden(at(label(1007), 100, 38, 194, 12)),
	};
	const CLabelledValue values[] = {{"Start frame", 1012, 1013}, {"End frame", 1014, 1015}, {"Speed x", 1016, 1017},
	                                 {"Start blend", 1008, 1009}, {"End blend", 1010, 1011}, {"Smooth", 1018, 1019}};
	// Each column as wide as its labels.
	const int columns[] = {6, 96, 178}, labels[] = {46, 38, 30};
	for (size_t i = 0; i < std::size(values); ++i)
	{
		const int x = columns[i % 3], label = labels[i % 3], y = 50 + 14 * int(i / 3);
		c.push_back(text(values[i].Label, x, y + 2, label));
		c.push_back(at(edit(values[i].Edit), x + label, y, 30, 12));
		c.push_back(at(updown(values[i].Spin), x + label + 30, y));
	}
	const std::pair<int, const char*> wraps[] = {{1032, "Clamp"}, {1033, "Repeat"}, {1034, "Disable"}};
	for (size_t i = 0; i < std::size(wraps); ++i)
		c.push_back(at(button(wraps[i].first, BS_AUTORADIOBUTTON | (i ? 0u : DWORD(WS_GROUP)), wraps[i].second), 254,
		               50 + 9 * int(i), 40, 9));
	return page(1000, 300, 80, std::move(c));
}

CDialogTemplate animationSetWindow()
{
	return dialog(1002, "Animation set manager", Tool, 250, 230,
	              {
	                  text("Edited object :", 4, 6, 62),
	                  at(combo(1070), 68, 4, 108, 60),
	                  text("Animations:", 4, 30, 110),
	                  at(tree(1021), 4, 40, 116, 90),
	                  text("Skeleton weight template:", 126, 30, 110),
	                  at(tree(1024), 126, 40, 120, 90),
	                  at(push(1022, "Add anim"), 4, 134, 56, 14),
	                  at(push(1023, "Reset"), 64, 134, 56, 14),
	                  at(push(1025, "Add swt"), 126, 134, 56, 14),
	                  text("Animations playlist:", 4, 152, 110),
	                  at(list(1197), 4, 162, 150, 60),
	                  at(push(1026, "Insert"), 160, 162, 40, 12),
	                  at(push(1027, "Del"), 204, 162, 40, 12),
	                  at(push(1028, "Up"), 160, 176, 40, 12),
	                  at(push(1029, "Dn"), 204, 176, 40, 12),
	                  at(push(1030, "Set anim length "), 160, 192, 84, 14),
	                  at(button(1195, BS_AUTORADIOBUTTON | WS_GROUP, "Use the list"), 180, 4, 66, 10),
	                  at(button(1196, BS_AUTORADIOBUTTON, "Use the mixer"), 180, 16, 66, 10),
	              });
}

// The chooser of one string; its caption is the caller's title.
CDialogTemplate selectStringPrompt()
{
	return dialog(1003, "", Modal, 180, 160,
	              {at(push(3, "Empty"), 4, 140, 50, 14), at(list(1023), 4, 4, 172, 130),
	               at(push(1, "OK"), 70, 140, 50, 14), at(push(2, "Cancel"), 126, 140, 50, 14)});
}

CDialogTemplate animationWindow()
{
	const DWORD pushLike = BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP;
	std::vector<CControlTemplate> c = {
	    at(trackbar(1025), 4, 4, 242, 14),
	    at(push(1029, "Start"), 4, 22, 28, 14),
	    at(push(1026, "Fast rewind"), 34, 22, 52, 14),
	    at(button(1043, pushLike, "Play"), 88, 22, 32, 14),
	    at(button(1042, pushLike, "Stop"), 122, 22, 32, 14),
	    at(push(1027, "Fast forward"), 156, 22, 56, 14),
	    at(push(1030, "End"), 214, 22, 32, 14),
	};
	const CLabelledValue frames[] = {
	    {"Start frame", 1031, 0}, {"End frame", 1032, 0}, {"Current frame", 1035, 0}, {"Speed (fps)", 1036, 0}};
	// Each column as wide as its labels.
	const int columns[] = {4, 84, 156}, labels[] = {46, 38, 54};
	for (size_t i = 0; i < std::size(frames); ++i)
	{
		const int x = columns[i % 3], label = labels[i % 3], y = 42 + 16 * int(i / 3);
		c.push_back(text(frames[i].Label, x, y + 2, label - 2));
		c.push_back(at(edit(frames[i].Edit), x + label, y, 32, 12));
	}
	c.push_back(at(check(1044, "Loop"), 84, 59, 36, 10));
	c.push_back(at(check(1194, "In place"), 122, 59, 48, 10));
	c.push_back(at(check(1195, "Increment pos"), 172, 59, 70, 10));
	return dialog(1004, "Animation", Tool, 250, 76, std::move(c));
}

// A modal prompt: its edits one under the other, each after its label (none when null) in a
// column of that width, a note under them when given, then OK and Cancel at the bottom right.
CDialogTemplate prompt(int id, const char* caption, std::initializer_list<std::pair<const char*, int>> edits,
                       const char* note = nullptr, int labels = 40, DWORD ok = PushStyle)
{
	std::vector<CControlTemplate> c;
	int y = 4;
	for (auto [label, editId] : edits)
	{
		if (label)
			c.push_back(text(label, 4, y + 2, labels));
		c.push_back(at(edit(editId), label ? labels + 6 : 4, y, label ? 150 - labels : 152, 12));
		y += 16;
	}
	if (note)
	{
		c.push_back(text(note, 4, y, 152));
		y += 12;
	}
	c.push_back(at(button(1, ok, "OK"), 52, y + 2, 50, 14));
	c.push_back(at(push(2, "Cancel"), 106, y + 2, 50, 14));
	return dialog(id, caption, Modal, 160, y + 20, std::move(c));
}

// The name prompt: its field, and OK under it at the right.
CDialogTemplate namePrompt()
{
	return dialog(1085, "Enter name", Modal, 160, 40,
	              {at(edit(1176), 4, 4, 152, 12), at(button(1, BS_DEFPUSHBUTTON | WS_TABSTOP, "OK"), 106, 22, 50, 14)});
}

// The scheme bank: the list with its buttons beside it, the note under it, then OK and Cancel.
CDialogTemplate schemeBankPrompt()
{
	return dialog(1084, "Scheme bank", Modal, 204, 140,
	              {at(list(1175, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP), 4, 4, 140, 100),
	               at(push(1176, "Rename"), 150, 4, 50, 14), at(push(1174, "Remove"), 150, 22, 50, 14),
	               at(push(1177, "Save..."), 150, 40, 50, 14), at(push(1178, "Load..."), 150, 58, 50, 14),
	               text("NB : default.scb is loaded at startup.", 4, 108, 196),
	               at(button(1, BS_DEFPUSHBUTTON | WS_TABSTOP, "OK"), 96, 122, 50, 14),
	               at(push(2, "Cancel"), 150, 122, 50, 14)});
}

// The frame delay's range editor (120 x 20 units) takes the place of the hidden group box, the
// window just around it.
CDialogTemplate frameDelayWindow()
{
	return dialog(1082, "Choose frame delay", Tool, 202, 24,
	              {text("Frame Delay (ms) :", 4, 6, 72), hidden(group(1172, "", 78, 2, 120, 20))});
}

CDialogTemplate dayNightWindow()
{
	return dialog(1089, "Day/Night toggle", Tool, 250, 20,
	              {text("Day", 4, 6, 20), at(scrollbar(1002), 26, 5, 190, 10), text("Night", 220, 6, 26)});
}

// The vegetable picker of the colour list.
CDialogTemplate selectVegetable()
{
	return dialog(1099, "Select Another Vegetable", Modal, 180, 160,
	              {text("Select the vegetable to copy colors from", 4, 4, 172), at(list(1168), 4, 14, 172, 120),
	               at(push(1, "OK"), 66, 140, 50, 14), at(push(2, "Cancel"), 122, 140, 50, 14)});
}

// The copy dialog: the source list, the subset switch, and the groups of fields with their
// "All" and "None" buttons.
CDialogTemplate copyVegetable()
{
	std::vector<CControlTemplate> c = {
	    at(list(1168), 4, 4, 110, 190),
	    at(check(1246, "Enable subset Copy"), 120, 4, 100, 10),
	};
	const struct
	{
		const char* Name;
		int All, None;
		std::vector<std::pair<int, const char*>> Checks;
	} groups[] = {
	    {"General/Density",
	     1254,
	     1171,
	     {{1055, "Vegetable Mesh"}, {1247, "Distance"}, {1249, "Density"}, {1248, "MaxDensity"}, {1250, "AngleSetup"}}},
	    {"Apperance",
	     1172,
	     1173,
	     {{1056, "BendPhase"}, {1251, "BendFactor"}, {1253, "Color Noise"}, {1252, "Color Setup"}}},
	    {"Scale/Rot",
	     1174,
	     1175,
	     {{1057, "Scale X/Y"}, {1255, "Scale Z"}, {1257, "RotateX"}, {1256, "RotateY"}, {1258, "RotateZ"}}},
	};
	int y = 18;
	for (const auto& g : groups)
	{
		const int height = 14 + 10 * int(g.Checks.size());
		c.push_back(group(-1, g.Name, 120, y, 176, height));
		int row = y + 10;
		for (auto [id, t] : g.Checks)
		{
			c.push_back(at(check(id, t), 126, row, 90, 10));
			row += 10;
		}
		c.push_back(at(push(g.All, "All"), 234, y + 10, 56, 12));
		c.push_back(at(push(g.None, "None"), 234, y + 24, 56, 12));
		y += height + 4;
	}
	c.push_back(at(push(1, "OK"), 4, 198, 50, 14));
	c.push_back(at(push(2, "Cancel"), 60, 198, 50, 14));
	return dialog(1100, "Copy settings from a Vegetable", Modal, 300, 216, std::move(c));
}

CDialogTemplate progressWindow()
{
	return dialog(1101, "Progress", Tool, 200, 32,
	              {at(label(1259, "Pogressing...."), 4, 4, 192), at(progress(1258), 4, 16, 192, 10)});
}

// A slider row: its name, the slider, and the label that shows its value.
struct CSliderRow
{
	const char* Name;
	int Slider, Value;
};
void addSliderRows(std::vector<CControlTemplate>& c, int y, std::initializer_list<CSliderRow> rows)
{
	for (const CSliderRow& r : rows)
	{
		c.push_back(text(r.Name, 4, y + 3, 40));
		c.push_back(at(trackbar(r.Slider), 46, y, 150, 14));
		c.push_back(at(label(r.Value), 200, y + 3, 44));
		y += 18;
	}
}

CDialogTemplate vegetableWindWindow()
{
	std::vector<CControlTemplate> c;
	addSliderRows(c, 4, {{"Power:", 1198, 1261}, {"BendStart:", 1199, 1262}, {"Frequency:", 1200, 1263}});
	c.push_back(at(push(1264, "Close"), 196, 60, 50, 14));
	return dialog(1102, "Setup Vegetable Wind", Tool, 250, 78, std::move(c));
}

CDialogTemplate globalWindWindow()
{
	std::vector<CControlTemplate> c;
	addSliderRows(c, 4, {{"Power:", 1341, 1342}});
	return dialog(1117, "Global Wind Power", Tool, 250, 22, std::move(c));
}

// Per light group: its name, the colour at factor 0, the factor, the colour at full factor.
CDialogTemplate lightGroupWindow()
{
	const struct
	{
		const char* Name;
		int A, Factor, B;
	} groups[] = {
	    {"Light group 1", 1402, 1198, 1396}, {"Light group 2", 1403, 1199, 1397}, {"Light group 3", 1404, 1200, 1398}};
	std::vector<CControlTemplate> c;
	int y = 4;
	for (const auto& g : groups)
	{
		c.push_back(text(g.Name, 4, y + 3, 50));
		c.push_back(at(button(g.A, BS_OWNERDRAW), 56, y, 20, 14));
		c.push_back(at(trackbar(g.Factor), 80, y, 130, 14));
		c.push_back(at(button(g.B, BS_OWNERDRAW), 214, y, 20, 14));
		y += 18;
	}
	c.push_back(at(push(1, "&Close"), 196, y + 2, 50, 14));
	return dialog(1125, "Light Group Factors", Tool, 250, y + 20, std::move(c));
}

// Two groups of three axes: the axis letter, the slider, its percentage, the edit and its "%".
CDialogTemplate skeletonScaleWindow()
{
	const DWORD multiline = ES_MULTILINE | ES_WANTRETURN | WS_BORDER | WS_TABSTOP;
	std::vector<CControlTemplate> c = {
	    text("Skeleton Edited:", 4, 4, 68),
	    at(label(1419), 74, 4, 264),
	    text("Bone List", 4, 16, 60),
	    at(list(1411, LBS_EXTENDEDSEL | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP), 4, 26, 120, 156),
	};
	const struct
	{
		const char* Name;
		int X;
		int Sliders[3], Edits[3], Labels[3];
	} groups[] = {{"Bone Scale", 130, {1198, 1199, 1200}, {1412, 1413, 1345}, {1420, 1421, 1422}},
	              {"Skin Scale (slower)", 236, {1201, 1202, 1203}, {1414, 1415, 1346}, {1423, 1424, 1425}}};
	const char* const axes[] = {"X", "Y", "Z"};
	for (const auto& g : groups)
	{
		c.push_back(group(-1, g.Name, g.X, 14, 102, 132));
		for (int k = 0; k < 3; ++k)
		{
			const int x = g.X + 4 + 32 * k;
			c.push_back(text(axes[k], x + 8, 24, 10));
			c.push_back(at(trackbar(g.Sliders[k], true), x + 4, 34, 14, 70));
			c.push_back(at(label(g.Labels[k], "100%"), x, 106, 26));
			c.push_back(at(edit(g.Edits[k], multiline), x, 116, 24, 12));
			c.push_back(text("%", x + 25, 118, 7));
		}
	}
	const std::pair<int, const char*> buttons[] = {
	    {1418, "Undo"},       {1426, "Redo"},        {1427, "Mirror Selected"}, {1416, "Save"},
	    {1417, "Save As..."}, {1428, "Load .scale"}, {1429, "Save .scale"}};
	// The first row's buttons as wide as their texts, the second's 54 each.
	const int firstRow[][2] = {{130, 48}, {180, 48}, {230, 70}, {302, 48}};
	for (size_t i = 0; i < std::size(buttons); ++i)
		c.push_back(at(push(buttons[i].first, buttons[i].second), i < 4 ? firstRow[i][0] : 130 + 56 * int(i - 4),
		               150 + 18 * int(i / 4), i < 4 ? firstRow[i][1] : 54, 14));
	return dialog(1146, "Skeleton Scale Edition", Tool, 356, 188, std::move(c));
}

CDialogTemplate snapshotWindow()
{
	std::vector<CControlTemplate> c = {
	    at(edit(1445), 4, 4, 250, 12),
	    at(push(1433, "Browse..."), 258, 3, 60, 14),
	    at(check(1435, "Recurse sub-folders"), 4, 20, 100, 10),
	    at(combo(1070), 4, 34, 250, 60),
	    at(edit(1345), 4, 50, 250, 12),
	    at(push(1434, "Browse..."), 258, 49, 60, 14),
	    at(list(1447), 4, 68, 120, 50),
	    at(push(1438, "Add"), 128, 68, 40, 14),
	    at(push(1439, "Remove"), 128, 84, 40, 14),
	    at(push(1440, "Edit"), 128, 100, 40, 14),
	};
	const std::pair<int, const char*> views[] = {{1452, "Front"}, {1453, "Right"},  {1454, "Left"},
	                                             {1455, "Top"},   {1456, "Bottom"}, {1457, "Back"}};
	for (size_t i = 0; i < std::size(views); ++i)
		c.push_back(at(check(views[i].first, views[i].second), 176 + 42 * int(i % 2), 68 + 12 * int(i / 2), 40, 10));
	const CControlTemplate rest[] = {
	    at(push(1459, "All"), 264, 68, 50, 12),
	    at(push(1460, "None"), 264, 82, 50, 12),
	    at(check(1458, "Postfix with view name"), 176, 106, 100, 10),
	    at(check(1451, "Dump texture sets"), 176, 118, 100, 10),
	    at(edit(1364), 4, 124, 40, 12),
	    at(edit(1365), 48, 124, 40, 12),
	    at(combo(1444), 92, 124, 50, 60),
	    at(push(1446, "Go !"), 4, 142, 50, 14),
	    at(push(1042, "Stop"), 58, 142, 50, 14),
	    at(push(1448, "Close"), 268, 142, 50, 14),
	    at(list(1449), 4, 160, 314, 66),
	};
	c.insert(c.end(), std::begin(rest), std::end(rest));
	return dialog(1149, "Snapshot tool", Tool, 322, 230, std::move(c));
}

// The sound picker: the sorted names, and the buttons in their frame.
CDialogTemplate pickSoundPrompt()
{
	return dialog(1081, "Pick a sound", Modal, 200, 160,
	              {at(list(1168, LBS_NOTIFY | LBS_SORT | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP), 4,
	                  4, 130, 152),
	               at(push(1171, "&Play"), 146, 10, 44, 14),
	               at(button(1, BS_DEFPUSHBUTTON | WS_TABSTOP, "OK"), 146, 30, 44, 14),
	               at(push(2, "Cancel"), 146, 48, 44, 14), group(-1, "", 140, 0, 56, 70)});
}

CDialogTemplate tuneMrmWindow()
{
	return dialog(1148, "Tune MRM", Tool, 250, 80,
	              {text("Choose The maximum faces in scene", 4, 4, 240),
	               text("Max (specify the max value for the bar below)", 4, 18, 190),
	               at(trackbar(1199), 4, 28, 190, 14), at(label(1430), 198, 31, 48),
	               text("Current (real final max polygon value)", 4, 48, 190), at(trackbar(1198), 4, 58, 190, 14),
	               at(label(1431), 198, 61, 48)});
}

// The sound animation window. Its timeline comes at (150, 3) in pixels of the 8-point font (scaled
// to the dialogs' font), 524 x 50 of them: the list and its buttons stay left of it, the rest under it.
CDialogTemplate soundAnimationWindow()
{
	std::vector<CControlTemplate> c = {
	    at(list(1357, LBS_NOTIFY | LBS_SORT | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP), 4, 4, 78,
	       88),
	    at(push(1344, "Add"), 4, 96, 36, 14),
	    at(push(1345, "Remove"), 44, 96, 38, 14),
	    at(push(1346, "Save"), 4, 114, 36, 14),
	    at(scrollbar(1356), 86, 34, 296, 10),
	    at(push(1349, "ZoomIn"), 86, 50, 40, 14),
	    at(push(1352, "ZoomOut"), 130, 50, 44, 14),
	    at(push(1350, "Mark"), 178, 50, 36, 14),
	    at(push(1348, "Delete"), 218, 50, 36, 14),
	    at(label(1347), 262, 53, 80),
	};
	// The play context's first four arguments, each under its name.
	const char* const args[] = {"Arg 0", "Arg 1", "Arg 2", "Arg 3"};
	for (int i = 0; i < 4; ++i)
	{
		c.push_back(text(args[i], 86 + 44 * i, 68, 40));
		c.push_back(at(edit(1358 + i), 86 + 44 * i, 78, 40, 12));
	}
	return dialog(1121, "Sound Animation", Tool, 452, 132, std::move(c));
}

// A colour's page: its swatch and the picker's button, then a slider per channel with its ends
// above it and its value beside it.
CDialogTemplate colourPage()
{
	std::vector<CControlTemplate> c = {at(button(1087, BS_OWNERDRAW, "Button1"), 4, 4, 40, 20),
	                                   at(push(1089, "Browse..."), 48, 7, 40, 14)};
	const struct
	{
		const char* Low;
		int Bar, Edit;
	} channels[] = {{"R    0", 1002, 1318}, {"G    0", 1003, 1320}, {"B    0", 1004, 1319}, {"A    0", 1005, 1321}};
	for (int k = 0; k < 4; ++k)
	{
		const int y = 30 + 35 * k;
		c.push_back(text(channels[k].Low, 4, y, 30));
		c.push_back(text("255", 50, y, 16));
		c.push_back(at(scrollbar(channels[k].Bar), 4, y + 10, 62, 10));
		c.push_back(at(edit(channels[k].Edit), 68, y + 9, 22, 12));
	}
	return page(1031, 92, 172, std::move(c));
}

// The gradient window: the values' list, its buttons above the editors, the steps' range in
// pixels at (181, 45), the selected value's editor at 1092 under it (a colour's page at most,
// 92 x 172 units).
CDialogTemplate gradientWindow()
{
	return dialog(1034, "Values gradient", Tool, 256, 230,
	              {at(list(1098, LBS_OWNERDRAWFIXED | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP), 4, 4, 58, 222),
	               at(push(1093, "Insert"), 66, 4, 36, 14), at(push(1094, "Add"), 104, 4, 34, 14),
	               at(push(1097, "Remove"), 140, 4, 40, 14), at(push(1095, "Up"), 182, 4, 32, 14),
	               at(push(1096, "Down"), 216, 4, 36, 14), at(label(1092), 66, 54, 8),
	               hidden(at(label(1141, "Nb samples :"), 66, 32, 48))});
}

// The particle system's page. Its range editors come in pixels of the 8-point font (scaled to the
// dialogs' font): the user parameters' at (80, 162 + 35 i), the view distance's and the LOD ratio's
// at (87, 325) and (87, 357) or right of their labels, each 120 x 20 units; the labels stay left of
// them and the other controls right of them. The integration ranges take the places of 1383 and 1384.
CDialogTemplate systemPage()
{
	const DWORD lines = ES_MULTILINE | ES_WANTRETURN | WS_BORDER | WS_TABSTOP;
	const DWORD dropDown = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
	std::vector<CControlTemplate> c = {
	    at(check(1055, "Accurate integration"), 4, 4, 100, 10),
	    at(check(1360, "Enable load balancing"), 108, 4, 100, 10),
	    at(check(1370, "Force global lighting"), 212, 4, 100, 10),
	    group(-1, "Integration", 2, 16, 194, 68),
	    at(check(1148, "Enable motion slowDown"), 8, 26, 110, 10),
	    at(push(1385, "Lock"), 150, 25, 40, 12),
	    text("Time threshold :", 8, 42, 65),
	    hidden(group(1383, "", 74, 38, 120, 20)),
	    text("Max steps:", 8, 64, 65),
	    hidden(group(1384, "", 74, 60, 120, 20)),
	};
	for (int i = 0; i < 4; ++i)
	{
		static const char* const names[] = {"User param1 :", "User param2 :", "User param3 :", "User param4 :"};
		const int y = 104 + 43 * i / 2;
		c.push_back(text(names[i], 0, y, 52));
		c.push_back(at(push(1361 + i, "global"), 178, y - 3, 36, 14));
	}
	const CControlTemplate rest[] = {
	    group(-1, "LOD", 0, 190, 188, 52),
	    text("Max view dist :", 2, 206, 47),
	    text("LOD Ratio :", 2, 226, 47),
	    at(check(1157, "Use Precomputed Bounding Box"), 218, 20, 140, 10),
	    at(check(1376, "Auto"), 218, 32, 40, 10),
	    at(push(1377, "Reset"), 262, 31, 40, 12),
	    text("X", 218, 48, 8),
	    at(edit(1153, lines), 228, 46, 50, 12),
	    text("Y", 218, 62, 8),
	    at(edit(1154, lines), 228, 60, 50, 12),
	    text("Z", 218, 76, 8),
	    at(edit(1155, lines), 228, 74, 50, 12),
	    at(push(1158, "+ 10 %"), 284, 46, 40, 12),
	    at(push(1159, "- 10 %"), 284, 60, 40, 12),
	    at(check(1330, "Enable global color"), 218, 90, 100, 10),
	    at(push(1331, "Edit..."), 322, 89, 40, 12),
	    // On two lines where the font is wide.
	    text("(Wrn : Bypass multitex, not supported by all types)", 218, 102, 194, 18),
	    text("Life mgt presets :", 218, 124, 70),
	    at(combo(1324), 292, 122, 120, 60),
	    at(check(1325, "Sharable"), 218, 138, 60, 10),
	    at(check(1326, "Auto-LOD"), 282, 138, 60, 10),
	    at(push(1327, "Settings..."), 346, 137, 52, 12),
	    at(check(1160, "Model removed when out of range"), 218, 151, 170, 10),
	    at(check(1162, "PS resource removed when not visible"), 218, 163, 190, 10),
	    at(label(1322, "Anim type :"), 218, 178, 50),
	    {1323, KindComboBox, "", dropDown, 270, 176, 120, 60},
	    at(check(1149, "Force lifetime update"), 218, 191, 110, 10),
	    at(check(1366, "No max nb steps"), 218, 203, 90, 10),
	    text("Die on event :", 218, 218, 60),
	    {1070, KindComboBox, "", dropDown, 280, 216, 130, 60},
	    text("Apply after delay :", 218, 233, 76),
	    {1161, KindEdit, "", EditStyle, 296, 231, 40, 12},
	    text("s", 338, 233, 8),
	    at(check(1373, "Auto delay"), 350, 232, 56, 10),
	};
	c.insert(c.end(), std::begin(rest), std::end(rest));
	return page(1067, 414, 248, std::move(c));
}

} // namespace

std::vector<CDialogTemplate> dialogTemplates()
{
	return {
	    slotWindow(),
	    dialog(1001, "Slot manager", Tool, 250, 160, {}),
	    animationSetWindow(),
	    selectStringPrompt(),
	    animationWindow(),
	    // The particle editor's window, with a sizing border; its controls come with the editor.
	    dialog(1006, "Particle systems editor", Tool | WS_THICKFRAME, 300, 200, {}),
	    prompt(1071, "Set speed", {{nullptr, 1054}}),
	    frameDelayWindow(),
	    dayNightWindow(),
	    prompt(1092, "Chose pool ID", {{"ID :", 1219}, {"Name", 1220}}),
	    // The scaling slider right of the three value editors (placed in pixels from 10 across:
	    // a 40-unit label, then a range editor of 120 units).
	    page(1093, 214, 75,
	         {
	             {1204, KindButton, "", BS_GROUPBOX, 2, 0, 210, 74},
	             {-1, KindStatic, "*3", SS_LEFT, 174, 9, 12, 8},
	             {1198, KindTrackbar, "", TBS_VERT | WS_TABSTOP, 174, 17, 14, 45},
	             {-1, KindStatic, "/3", SS_LEFT, 174, 63, 12, 8},
	             {1239, KindStatic, "100%", SS_LEFT, 190, 34, 20, 8},
	         }),
	    selectVegetable(),
	    copyVegetable(),
	    progressWindow(),
	    vegetableWindWindow(),
	    globalWindWindow(),
	    prompt(1120, "Fog setup", {{"Start :", 1343}, {"End :", 1344}}),
	    prompt(1122, "Rotate Scene", {{"RotateX", 1359}, {"RotateY", 1345}, {"RotateZ", 1347}}, "NB: Rot Order is ZXY"),
	    prompt(1124, "Select movie size", {{"Width :", 1364}, {"Height :", 1365}}),
	    lightGroupWindow(),
	    dialog(1128, "Background color", Tool, 100, 180, {hidden(button(1144, BS_GROUPBOX))}),
	    dialog(1131, "Sun color", Tool, 300, 190,
	           {
	               label(-1, "Diffuse :"),
	               {1373, KindButton, "", BS_GROUPBOX, 4, 14, 60, 14, true},
	               {-1, KindStatic, "Ambient :", SS_LEFT, 100, 4, 60, 8},
	               {1374, KindButton, "", BS_GROUPBOX, 100, 14, 60, 14, true},
	               {-1, KindStatic, "Specular :", SS_LEFT, 196, 4, 60, 8},
	               {1372, KindButton, "", BS_GROUPBOX, 196, 14, 60, 14, true},
	           }),
	    skeletonScaleWindow(),
	    snapshotWindow(),
	    page(1047, 262, 53,
	         {
	             {1122, KindButton, "hint / precomputed rotations", CheckStyle, 4, 0, 110, 9},
	             {-1, KindButton, "", BS_GROUPBOX, 0, 10, 262, 42},
	             {1123, KindEdit, "", EditStyle, 68, 22, 29, 11},
	             {-1, KindStatic, "rot speed min :", SS_LEFT, 5, 22, 62, 11},
	             {1124, KindButton, "Update", PushStyle, 100, 23, 32, 10},
	             {1125, KindEdit, "", EditStyle, 68, 36, 29, 11},
	             {-1, KindStatic, "rot speed max :", SS_LEFT, 5, 36, 62, 11},
	             {1126, KindButton, "Update", PushStyle, 100, 37, 32, 10},
	             {1127, KindEdit, "", EditStyle, 184, 25, 29, 11},
	             {-1, KindStatic, "nb models :", SS_LEFT, 138, 25, 45, 11},
	             {1128, KindButton, "Update", PushStyle, 216, 26, 32, 10},
	         }),
	    pickSoundPrompt(),
	    soundAnimationWindow(),
	    tuneMrmWindow(),
	    // The range editor, in the places the windows keep for it (117 units wide and 20 high at
	    // the smallest): the bounds either side of the slider, the typed value and its two
	    // buttons under them, all inside the frame's lines.
	    page(1007, 120, 20,
	         {
	             {1055, KindEdit, "", EditStyle | ES_READONLY, 2, 1, 32, 9},
	             {1050, KindTrackbar, "", WS_TABSTOP, 35, 1, 50, 9},
	             {1052, KindEdit, "", EditStyle | ES_READONLY, 86, 1, 32, 9},
	             {1054, KindEdit, "", ES_MULTILINE | ES_WANTRETURN | WS_BORDER | WS_TABSTOP, 2, 10, 34, 9},
	             {1053, KindButton, "update", PushStyle, 38, 10, 38, 9},
	             {1051, KindButton, "range...", PushStyle, 78, 10, 40, 9},
	             {-1, KindButton, "", BS_GROUPBOX, 0, 0, 120, 20},
	         }),
	    // The life and mass editors go at 100 pixels down, across 308 units: the settings stay right of
	    // them. The coordinate system's box, too wide for that column, stands beside the particle
	    // count's editor, its label above it.
	    page(1008, 436, 200,
	         {
	             {-1, KindStatic, "Max number of particles", SS_LEFT, 4, 4, 90, 8},
	             {1059, KindStatic, "", SS_LEFT, 4, 14, 60, 8},
	             {1381, KindEdit, "", ES_AUTOHSCROLL | WS_BORDER | WS_DISABLED, 312, 4, 40, 12},
	             {1382, KindButton, "<-", PushStyle, 356, 4, 20, 12},
	             {-1, KindStatic, "Coord. system :", SS_LEFT, 158, 4, 60, 8},
	             {1070, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 158, 14, 152, 60},
	             {1163, KindButton, "Disgrade with lod", CheckStyle, 312, 46, 96, 12},
	             {1189, KindButton, "Parametric motion", CheckStyle, 312, 60, 96, 12},
	             {1054, KindButton, "Limited life time", CheckStyle, 312, 74, 96, 12},
	             {-1, KindButton, "", BS_GROUPBOX, 312, 88, 96, 36},
	             {1191, KindButton, "Trigger on death", CheckStyle, 316, 96, 88, 12},
	             {1192, KindButton, "Edit", PushStyle, 316, 110, 40, 12},
	         }),
	    prompt(1016, "Select range", {{"Lower bound", 1064}, {"Upper bound", 1065}}, nullptr, 50,
	           BS_DEFPUSHBUTTON | WS_TABSTOP),
	    // The pages stack these editors 308 units wide, which fills a small screen at larger text: the
	    // mode box only as wide as "Constant", so that the scheme's and the input's boxes show their
	    // longest entries whole.
	    page(1022, 308, 56,
	         {
	             {1081, KindButton, "Button2", BS_PUSHBUTTON | BS_BITMAP, 4, 4, 52, 24},
	             {1070, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 58, 4, 52, 60},
	             {1082, KindStatic, "", SS_LEFT, 58, 20, 60, 8},
	             {1073, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 58, 20, 136, 60},
	             {1074, KindButton, "edit", PushStyle, 196, 20, 24, 14},
	             {1075, KindButton, "get", PushStyle, 222, 20, 24, 14},
	             {1079, KindButton, "put", PushStyle, 248, 20, 24, 14},
	             // The picture's button is as wide as the words standing for it. The scheme's row
	             // takes the place of the constant's editor (120 x 20 units, at 1082): each shows in
	             // its own mode. The scheme's input controls, shown in both modes, stay beside the
	             // mode box; the clamp and the multiplier under the editor.
	             {1334, KindStatic, "Src:", SS_LEFT, 166, 6, 16, 8},
	             {1077, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 184, 4, 96, 60},
	             {1147, KindButton, "Edit", PushStyle, 282, 4, 24, 14},
	             {1076, KindButton, "Clamp", CheckStyle, 58, 42, 40, 12},
	             {1333, KindStatic, "Input mutliplier :", SS_LEFT, 102, 44, 76, 8},
	             {1078, KindStatic, "", SS_LEFT, 182, 36, 120, 8, true},
	         }),
	    page(1027, 312, 40,
	         {
	             {1143, KindStatic, "Blending Mode :", SS_LEFT, 4, 4, 62, 8},
	             // The blending modes whole beside the arrow in a narrow or monospace font.
	             {1142, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 68, 2, 64, 60},
	             {1393, KindButton, "Z-Test", CheckStyle, 136, 2, 38, 12},
	             {1394, KindStatic, "ZBias", SS_LEFT, 178, 4, 22, 8},
	             {1395, KindEdit, "", ES_MULTILINE | ES_WANTRETURN | WS_BORDER | WS_TABSTOP, 202, 2, 28, 12},
	             {1329, KindButton, "No Auto LOD", CheckStyle, 234, 2, 60, 12},
	             {1371, KindButton, "Global color lighting", CheckStyle, 4, 18, 98, 10},
	             {1375, KindButton, "Align on motion", CheckStyle, 104, 18, 74, 10},
	             {1429, KindButton, "Z-Align", CheckStyle, 180, 18, 42, 10},
	             {1182, KindButton, "", BS_GROUPBOX, 224, 15, 86, 21},
	             {1179, KindButton, "Independant sizes", CheckStyle, 226, 17, 82, 9},
	             {1180, KindButton, "W", BS_AUTORADIOBUTTON | WS_GROUP, 226, 26, 24, 9},
	             {1181, KindButton, "H", BS_AUTORADIOBUTTON, 254, 26, 24, 9},
	         }),
	    colourPage(),
	    // The editors go at 1090 and 1091: a colour's page (92 x 172) or a range (120 x 20) each.
	    dialog(1033, "Value blender", Tool, 254, 190,
	           {text("StartValue:", 4, 4, 60), at(label(1090), 4, 14, 8), text("EndValue:", 130, 4, 60),
	            at(label(1091), 130, 14, 8)}),
	    gradientWindow(),
	    page(1035, 318, 480,
	         {
	             {-1, KindStatic, "Emitted type", SS_LEFT, 4, 6, 74, 8},
	             {1101, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 80, 4, 120, 60},
	             {-1, KindStatic, "Type of emission :", SS_LEFT, 4, 22, 74, 8},
	             {1070, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 80, 20, 120, 60},
	             {1390, KindStatic, "Direction :", SS_LEFT, 4, 38, 74, 8},
	             // Its longest mode whole in a monospace font.
	             {1391, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 80, 36, 220, 60},
	             {1340, KindButton, "Force consistent emission", CheckStyle, 4, 52, 120, 12},
	             {1055, KindButton, "Bypass Auto-LOD", CheckStyle, 130, 52, 100, 12},
	             {-1, KindStatic, "Speed inheritance factor :", SS_LEFT, 4, 74, 106, 8},
	             {1315, KindStatic, "Delayed emission :", SS_LEFT, 4, 100, 106, 8},
	             {1316, KindStatic, "Max Emission Count :", SS_LEFT, 4, 126, 106, 8},
	             {1317, KindButton, "", BS_GROUPBOX, 112, 66, 200, 24, true},
	             {1318, KindButton, "", BS_GROUPBOX, 112, 92, 200, 24, true},
	             {1319, KindButton, "", BS_GROUPBOX, 112, 118, 200, 24, true},
	         }),
	    page(1040, 176, 40,
	         {
	             {1104, KindButton, "choose texture", PushStyle, 30, 4, 64, 14},
	             {1105, KindButton, "remove", PushStyle, 30, 20, 64, 14},
	             {1292, KindButton, "", BS_GROUPBOX, 96, 0, 80, 38},
	             {1290, KindButton, "Multitexturing", CheckStyle, 98, 8, 72, 12},
	             {1106, KindButton, "Edit...", PushStyle, 98, 22, 40, 12},
	         }),
	    page(1041, 324, 108,
	         {text("Targets :", 4, 4, 100),
	          at(list(1111, LBS_EXTENDEDSEL | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP), 4, 14, 124, 90),
	          text("Available targets", 172, 4, 100),
	          at(list(1086, LBS_EXTENDEDSEL | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP), 172, 14, 124, 90),
	          at(push(1109, "<"), 136, 38, 28, 14), at(push(1110, ">"), 136, 58, 28, 14)}),
	    page(1043, 200, 330,
	         {
	             {-1, KindButton, "Position", BS_GROUPBOX, 4, 4, 190, 64},
	             {-1, KindStatic, "X :", SS_LEFT, 10, 18, 14, 8},
	             {1113, KindEdit, "", EditStyle, 26, 16, 60, 12},
	             {1116, KindButton, "Update", PushStyle, 90, 16, 40, 12},
	             {-1, KindStatic, "Y :", SS_LEFT, 10, 34, 14, 8},
	             {1114, KindEdit, "", EditStyle, 26, 32, 60, 12},
	             {1117, KindButton, "Update", PushStyle, 90, 32, 40, 12},
	             {-1, KindStatic, "Z :", SS_LEFT, 10, 50, 14, 8},
	             {1115, KindEdit, "", EditStyle, 26, 48, 60, 12},
	             {1118, KindButton, "Update", PushStyle, 90, 48, 40, 12},
	             {-1, KindStatic, "Sub component :", SS_LEFT, 4, 74, 80, 8},
	             {1119, KindListBox, "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 4, 86, 190, 100},
	         }),
	    // The shape's preview is drawn at 270 to 302 pixels (180 to 202 units): the lists stand right of it.
	    page(1048, 300, 40,
	         {
	             {1055, KindButton, "Tail persist after death", CheckStyle, 4, 4, 90, 10},
	             {1125, KindButton, "Tail fading", CheckStyle, 4, 18, 60, 10},
	             {1070, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 208, 4, 90, 60},
	             {1428, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 208, 18, 90, 60},
	         }),
	    page(1050, 300, 60,
	         {text("Shape :", 4, 6, 28), at(label(1127), 34, 6, 180), at(push(1126, "Browse..."), 220, 3, 50, 14),
	          group(1311, "", 2, 20, 100, 20), at(check(1309, "morph"), 6, 27, 40, 10),
	          at(push(1310, "Edit..."), 50, 26, 40, 12), at(label(1432, "mesh error"), 4, 46, 200)}),
	    // The bounce factor's range goes at (60, 35) pixels: its label above it.
	    page(1053, 318, 200,
	         {
	             at(combo(1070), 4, 1, 120, 60),
	             {-1, KindStatic, "Bounce Factor :", SS_LEFT, 4, 13, 60, 8},
	         }),
	    // The texture chooser goes at (0, 30) pixels: the page's own controls stay above it.
	    page(1057, 300, 80,
	         {
	             {1139, KindButton, "enable texture animation", CheckStyle, 2, 3, 110, 12},
	             {1140, KindButton, "choose textures", PushStyle, 114, 2, 68, 14},
	             {1292, KindButton, "", BS_GROUPBOX, 186, 0, 112, 18},
	             {1291, KindButton, "Multitexturing", CheckStyle, 188, 4, 70, 12},
	             {1288, KindButton, "Edit...", PushStyle, 260, 3, 36, 12},
	         }),
	    // The list, then OK and Cancel under it at the right, as a prompt's.
	    dialog(1065, "User param", Modal, 110, 40,
	           {at(combo(1070), 4, 4, 102), at(button(1, BS_DEFPUSHBUTTON | WS_TABSTOP, "OK"), 4, 22, 50, 14),
	            at(push(2, "Cancel"), 56, 22, 50, 14)}),
	    systemPage(),
	    // The emission range goes at (98, 52) pixels and the volume and pitch editors under it: the
	    // sound's row stays above it, and its label, which needs more than the 98 pixels left of
	    // it, goes right of it.
	    page(1076, 312, 180,
	         {
	             {-1, KindStatic, "Sound name:", SS_LEFT, 6, 6, 44, 8},
	             {1158, KindEdit, "", EditStyle, 52, 4, 130, 12},
	             {1159, KindButton, "Browse...", PushStyle, 186, 3, 50, 14},
	             {-1, KindButton, "", BS_GROUPBOX, 2, 0, 240, 19},
	             {1169, KindButton, "Spawn", CheckStyle, 4, 21, 40, 10},
	             {1171, KindButton, "Mute", CheckStyle, 48, 21, 36, 10},
	             {1170, KindButton, "Play", PushStyle, 88, 20, 36, 12},
	             {1392, KindButton, "Keep original pitch", CheckStyle, 130, 21, 96, 10},
	             {-1, KindStatic, "Emission percent :", SS_LEFT, 190, 38, 70, 8},
	         }),
	    // The switch, the field and its hint, then OK and Cancel under them at the right.
	    dialog(1080, "Extern ID", Modal, 120, 68,
	           {at(button(1, BS_DEFPUSHBUTTON | WS_TABSTOP, "OK"), 14, 50, 50, 14),
	            at(push(2, "Cancel"), 66, 50, 50, 14), at(check(1165, "Enable"), 4, 4, 60, 12), text("ID :", 4, 22, 20),
	            at(edit(1166), 26, 20, 50, 12), text("(4 letters is the max)", 4, 36, 112)}),
	    schemeBankPrompt(),
	    namePrompt(),
	    dialog(1088, "Curve edit", Tool, 380, 170,
	           {
	               {1183, KindButton, "+ 50%", PushStyle, 250, 4, 60, 14},
	               {1171, KindButton, "- 50%", PushStyle, 250, 20, 60, 14},
	               {1172, KindButton, "Up", PushStyle, 250, 36, 60, 14},
	               {1173, KindButton, "Down", PushStyle, 250, 52, 60, 14},
	               {1174, KindButton, "Center", PushStyle, 250, 68, 60, 14},
	               {1184, KindButton, "&Add", BS_AUTORADIOBUTTON | WS_GROUP, 314, 4, 60, 14},
	               {1186, KindButton, "&Move", BS_AUTORADIOBUTTON, 314, 20, 60, 14},
	               {1185, KindButton, "&Remove", BS_AUTORADIOBUTTON, 314, 36, 60, 14},
	               {1187, KindButton, "Smoothing on", CheckStyle, 314, 56, 60, 14},
	               {1055, KindButton, "Display interpolation", CheckStyle, 250, 110, 124, 14},
	               {1188, KindButton, "Last = First", PushStyle, 250, 92, 60, 14},
	               {1175, KindButton, "First = Last", PushStyle, 314, 92, 60, 14},
	               {-1, KindStatic, "Num samples :", SS_LEFT, 6, 142, 48, 8},
	           }),
	    dialog(1103, "Multitexturing", Tool, 306, 202, multitexturingControls()),
	    page(1106, 150, 84,
	         {
	             {-1, KindButton, "Stage modulation", BS_GROUPBOX, 2, 0, 146, 82},
	             {1295, KindButton, "Force stage 0 modulation", CheckStyle, 6, 10, 120, 12},
	             {1296, KindButton, "Force stage 1 modulation", CheckStyle, 6, 24, 120, 12},
	             {1297, KindButton, "Force stage 2 modulation", CheckStyle, 6, 38, 120, 12},
	             {1298, KindButton, "Force stage 3 modulation", CheckStyle, 6, 52, 120, 12},
	             {1299, KindButton, "Force vertex color lighting", CheckStyle, 6, 66, 120, 12},
	         }),
	    page(1107, 158, 172,
	         {
	             {1306, KindStatic, "Texture anim type :", SS_LEFT, 4, 4, 78, 8},
	             {1307, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 84, 2, 60, 60},
	             {-1, KindStatic, "Stage :", SS_LEFT, 4, 20, 78, 8},
	             {1070, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 84, 18, 60, 60},
	             {1308, KindButton, "Reinit when new element is created", CheckStyle, 4, 34, 152, 12},
	             {1305, KindButton, "", BS_GROUPBOX, 0, 50, 148, 120, true},
	         }),
	    page(1109, 148, 118, textureMatrixControls()),
	    dialog(1110, "Edit morph", Modal, 250, 200,
	           {
	               {1312, KindListBox, "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 4, 4, 180, 80},
	               {1313, KindButton, "Add", PushStyle, 190, 4, 50, 14},
	               {1174, KindButton, "Remove", PushStyle, 190, 20, 50, 14},
	               {1172, KindButton, "Change", PushStyle, 190, 36, 50, 14},
	               {1173, KindButton, "Insert", PushStyle, 190, 52, 50, 14},
	               {1175, KindButton, "Up", PushStyle, 190, 68, 50, 14},
	               {1176, KindButton, "Down", PushStyle, 190, 84, 50, 14},
	               // Two lines where the font is wide.
	               {1367, KindStatic, "Warning  : Shapes not found or incompatibles !!", SS_LEFT, 4, 86, 182, 18},
	               {1314, KindButton, "", BS_GROUPBOX, 4, 106, 240, 90},
	           }),
	    page(1112, 300, 200,
	         {
	             {1319, KindButton, "Use hermitte interpolation", CheckStyle, 4, 4, 120, 10},
	             {1320, KindButton, "Force constant length (non parametric anim only)", CheckStyle, 4, 16, 180, 10},
	             {-1, KindStatic, "Trail coord. system :", SS_LEFT, 4, 32, 86, 8},
	             // Wide enough for "Father coordinate system" beside the arrow in a narrow font too.
	             {1070, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 92, 30, 120, 60},
	             {-1, KindStatic, "Length (m) :", SS_LEFT, 4, 50, 60, 8},
	             {1321, KindButton, "", BS_GROUPBOX, 4, 60, 60, 14, true},
	             {-1, KindStatic, "LOD Degradation :", SS_LEFT, 4, 120, 60, 8},
	             {1322, KindButton, "", BS_GROUPBOX, 4, 130, 60, 14, true},
	         }),
	    dialog(1126, "Follow path parameters", Modal, 160, 22,
	           {text("Projection plane:", 4, 6, 70), at(combo(1070), 76, 4, 80, 60)}),
	    // The colour's editor grows to hold a colour's page: the attenuations go under it.
	    page(1129, 312, 364,
	         {
	             {1368, KindButton, "", BS_GROUPBOX, 4, 4, 290, 56, true},
	             {1369, KindButton, "", BS_GROUPBOX, 4, 244, 290, 56, true},
	             {1370, KindButton, "", BS_GROUPBOX, 4, 304, 290, 56, true},
	         }),
	    page(1044, 180, 60,
	         {
	             {-1, KindStatic, "Psi", SS_LEFT, 30, 4, 20, 8},
	             {1002, KindScrollBar, "", SBS_HORZ, 52, 4, 90, 10},
	             {1121, KindEdit, "", ES_AUTOHSCROLL | WS_BORDER | WS_DISABLED, 146, 3, 28, 12},
	             {-1, KindStatic, "Theta", SS_LEFT, 30, 20, 20, 8},
	             {1003, KindScrollBar, "", SBS_HORZ, 52, 20, 90, 10},
	             {1122, KindEdit, "", ES_AUTOHSCROLL | WS_BORDER | WS_DISABLED, 146, 19, 28, 12},
	             {-1, KindStatic, "Phi", SS_LEFT, 30, 36, 20, 8},
	             {1004, KindScrollBar, "", SBS_HORZ, 52, 36, 90, 10},
	             {1123, KindEdit, "", ES_AUTOHSCROLL | WS_BORDER | WS_DISABLED, 146, 35, 28, 12},
	         }),
	    page(1051, 250, 16,
	         {
	             {1363, KindStatic, "Direction :", SS_LEFT, 2, 4, 46, 8},
	             {1128, KindButton, "+I", PushStyle, 50, 2, 18, 12},
	             {1129, KindButton, "-I", PushStyle, 70, 2, 18, 12},
	             {1130, KindButton, "+J", PushStyle, 90, 2, 18, 12},
	             {1131, KindButton, "-J", PushStyle, 110, 2, 18, 12},
	             {1134, KindButton, "+K", PushStyle, 130, 2, 18, 12},
	             {1135, KindButton, "-K", PushStyle, 150, 2, 18, 12},
	             {1132, KindButton, "Custom", PushStyle, 170, 2, 34, 12},
	             {1362, KindButton, "Global", PushStyle, 206, 2, 34, 12, true},
	         }),
	    dialog(1052, "Direction", Tool, 94, 190, {}),
	    dialog(1083, "Edit spinner", Tool, 250, 90,
	           {
	               {-1, KindStatic, "Nb samples :", SS_LEFT, 4, 36, 42, 8},
	           }),
	    // The range editors right of the longest label as a monospace font draws it.
	    dialog(1113, "Auto LOD", Tool, 270, 150,
	           {
	               {-1, KindStatic, "Start percent DIST :", SS_LEFT, 4, 6, 80, 8},
	               {1328, KindButton, "", BS_GROUPBOX, 88, 2, 170, 40, true},
	               {1367, KindStatic, "Max dist BIAS :", SS_LEFT, 4, 50, 80, 8},
	               {1329, KindButton, "", BS_GROUPBOX, 88, 46, 170, 40, true},
	               {-1, KindStatic, "Degradation exponent :", SS_LEFT, 4, 96, 90, 8},
	               {1070, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 96, 94, 40, 60},
	               {1335, KindButton, "Skip particles", CheckStyle, 4, 114, 80, 14},
	           }),
	    // The attribute editor at 1332 whole.
	    dialog(1116, "System Global Color", Tool, 316, 70,
	           {
	               {1332, KindButton, "", BS_GROUPBOX, 4, 4, 308, 60, true},
	           }),
	    dialog(1060, "Value from emitter", Tool, 210, 60, {}),
	    dialog(1068, "Binary operator", Tool, 210, 220,
	           {
	               {-1, KindStatic, "Operator :", SS_LEFT, 4, 96, 40, 8},
	               {1070, KindComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 46, 94, 70, 60},
	           }),
	    dialog(1139, "Create file", Modal, 236, 58,
	           {
	               label(3397, "Location :"),
	               {3396, KindEdit, "", EditStyle, 68, 4, 140, 12},
	               {3398, KindButton, "&...", PushStyle, 212, 4, 20, 12},
	               {3399, KindStatic, "Filename :", SS_LEFT, 4, 22, 60, 8},
	               {3400, KindEdit, "", EditStyle, 68, 22, 140, 12},
	               {1, KindButton, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 68, 40, 60, 14},
	               {2, KindButton, "Cancel", PushStyle, 132, 40, 60, 14},
	           }),
	    // Cancel, shown where the question may be cancelled, widens it by its place.
	    dialog(1138, "Save file", Modal, 310, 52,
	           {
	               {3399, KindStatic, "", SS_LEFT, 4, 4, 240, 24},
	               {1, KindButton, "Yes", BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 34, 56, 14},
	               {4, KindButton, "No", PushStyle, 64, 34, 56, 14},
	               {3, KindButton, "Save all", PushStyle, 124, 34, 56, 14},
	               {2, KindButton, "Save none", PushStyle, 184, 34, 56, 14},
	               {5, KindButton, "Cancel", PushStyle, 244, 34, 56, 14},
	           }),
	    dialog(1143, "Error", Modal, 250, 80,
	           {
	               {3401, KindStatic, "", SS_LEFT, 4, 4, 240, 32},
	               {3400, KindButton, "Don't show again for current operation", CheckStyle, 4, 40, 180, 12},
	               {1, KindButton, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 190, 58, 56, 14},
	           }),
	    dialog(1019, "Particle system start/stop", WS_POPUP | WS_CAPTION, 220, 250,
	           {
	               // The pictures the playback control draws on them, said in words.
	               {1071, KindButton, "", BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, 4, 4, 24, 20, false, "Start"},
	               {1074, KindButton, "", BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, 32, 4, 24, 20, false, "Pause"},
	               {1072, KindButton, "", BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, 60, 4, 24, 20, false, "Stop"},
	               {1073, KindButton, "", BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, 88, 4, 24, 20, false, "Start all"},
	               {-1, KindStatic, "0 %", SS_LEFT, 4, 28, 20, 8},
	               {1198, KindTrackbar, "", WS_TABSTOP, 24, 28, 150, 14},
	               {-1, KindStatic, "100 %", SS_LEFT, 178, 28, 30, 8},
	               {1386, KindButton, "Auto repeat", CheckStyle, 4, 46, 100, 12},
	               {1389, KindButton, "Link play to scene play", CheckStyle, 108, 46, 108, 12},
	               {1152, KindButton, "Display bbox", CheckStyle, 4, 60, 100, 12},
	               {3405, KindButton, "Active ps", BS_GROUPBOX, 4, 76, 212, 150},
	               {1374, KindButton, "Display helpers", CheckStyle, 8, 88, 100, 12},
	               {1378, KindButton, "Enable auto count", CheckStyle, 8, 102, 100, 12},
	               {1379, KindButton, "Reset auto count", PushStyle, 112, 100, 100, 14},
	               {1380, KindStatic, "Num particles : ? / ?", SS_LEFT, 8, 118, 200, 8},
	               {1382, KindStatic, "Num asked faces : ? / ?", SS_LEFT, 8, 130, 200, 8},
	               {1381, KindStatic, "System date : ? s", SS_LEFT, 8, 142, 200, 8},
	               {1387, KindButton, "Link to skeleton", PushStyle, 8, 156, 100, 14},
	               {1388, KindButton, "Unlink", PushStyle, 112, 156, 100, 14},
	               {1409, KindEdit, "", ES_AUTOHSCROLL | WS_BORDER | WS_DISABLED, 8, 174, 204, 12},
	               {3403, KindStatic, "anim :", SS_LEFT, 8, 192, 24, 8},
	               {3407, KindEdit, "", ES_AUTOHSCROLL | WS_BORDER | WS_DISABLED, 34, 190, 110, 12},
	               {3404, KindButton, "...", PushStyle, 148, 190, 20, 12},
	               {3406, KindButton, "Clear", PushStyle, 172, 190, 40, 12},
	               {1410, KindButton, "Restick all objects", PushStyle, 8, 208, 100, 14},
	           }),
	};
}

} // namespace VXMI
