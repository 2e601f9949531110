// Resource tables of the viewer library.
#include "resource.h"

namespace VXMI
{

using namespace VXUI;

namespace
{

std::vector<CMenuItemTemplate> fileMenu()
{
	// Each row pairs a label with its command id. A row with id 0 carries no command and splits
	// the list into groups, so a new item has to go on the right side of one. The & marks the
	// letter that picks the item from the keyboard.
	return {{"Open... (&O)", 57601},
	        {"&Remove all instances from the scene", 32863},
	        {"", 0},
	        {"Load config...", 32826},
	        {"Save config...", 32827},
	        {"", 0},
	        {"Snapshot tool", 32986},
	        {"", 0},
	        {"E&xit", 32824}};
}

std::vector<CMenuItemTemplate> viewMenu()
{
	// A handler can't work out the texture set by subtraction: 32876 - 32875 is 1, which would
	// mean the second set, yet 32876 activates the fourth. Each of these ids has to be mapped by
	// hand.
	return {{"Set &move speed...", 32833},
	        {"&Set background...", 32828},
	        {"Activate &fog", 32890},
	        {"Setup f&og", 32891},
	        {"", 0},
	        {"&Reset camera", 32829},
	        {"Reset Scene &Matrix", 32908},
	        {"Reset F&X Matrix", 32960},
	        {"Reset FX user Matrix", 32963},
	        {"Set Scene Rotation", 32909},
	        {"", 0},
	        // Set 1 to 8 in menu order; the ids are not in that order.
	        {"Activate texture set &1", 32875},
	        {"Activate texture set &2", 32877},
	        {"Activate texture set &3", 32878},
	        {"Activate texture set &4", 32876},
	        {"Activate texture set &5", 32879},
	        {"Activate texture set &6", 32880},
	        {"Activate texture set &7", 32881},
	        {"Activate texture set &8", 32882},
	        {"Shuffle texture set", 32903},
	        {"", 0},
	        {"Show scene matrix", 32964},
	        {"Show fx matrix", 32965},
	        {"Show FX user matrix", 32966},
	        {"Show occlusion test meshs", 32983}};
}

// The list is put together in order of appearance: the fixed commands, the cameras with computed
// ids, then the Move commands.
std::vector<CMenuItemTemplate> sceneMenu()
{
	std::vector<CMenuItemTemplate> m = {
	    {"&Clear scene", 32825}, {"&Reload Textures", 32910}, {"&Shoot the scene", 32911}, {"", 0}};
	static const char* const cameras[] = {"Camera 0", "Camera 1", "Camera 2", "Camera 3",
	                                      "Camera 4", "Camera 5", "Camera 6", "Camera 7"};
	// Camera ids run without a gap, so the camera number is the id minus 32914: camera 0 is 32914
	// and camera 7 is 32921. The bound 8 must match the length of the cameras array.
	for (UINT i = 0; i < 8; ++i)
		m.push_back({cameras[i], 32914 + i});
	m.push_back({"", 0});
	// At least one entry has to name the pair type, since the element type of the list is deduced
	// from it; the bare braces of the others then convert to it. The five ids also stand in the
	// main toolbar, so a changed id must be changed in both places.
	for (auto [text, id] : {std::pair<const char*, UINT>{"Move camera", 32905},
	                        {"Move scene", 32906},
	                        {"Move FX element", 32839},
	                        {"Move light test", 32884},
	                        {"Move FX", 32959}})
		m.push_back({text, id});
	return m;
}

std::vector<CMenuItemTemplate> windowMenu()
{
	// The digits follow menu order and the ids do not: (&5) is 32871, (&6) is 32873 and (&7) is
	// 32872. The padding spaces are part of the labels.
	return {{"Animation               (&1)", 32845},
	        {"Animation set         (&2)", 32836},
	        {"Mixer slots              (&3)", 32837},
	        {"Particles                  (&4)", 32838},
	        {"Day/Night               (&5)", 32871},
	        {"Water pool editor   (&6)", 32873},
	        {"Vegetable               (&7)", 32872},
	        {"Global Wind            (&8)", 32883},
	        {"Sound                     (&9)", 32902},
	        {"&Light Group Factor", 32912},
	        {"Choose frame delay", 32955},
	        {"Background color", 32956},
	        {"Sun color", 32961},
	        {"Skeleton Scale", 32984},
	        {"Tune MRM", 32985}};
}

CDialogTemplate aboutDialog()
{
	// A control lists its id, kind, text, style, x, y, width and height. Those with id -1 can't be
	// told apart by id, so a control that code must find needs one of its own, as IDC_VERSION has.
	// Its first text is the failure message, which stays on screen until something writes over it.
	return {IDD_ABOUT,
	        "About model inspector",
	        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
	        147,
	        76,
	        "MS Sans Serif",
	        8,
	        {{IDOK, KindButton, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 49, 50, 50, 14},
	         {-1, KindStatic, "", SS_ICON, 20, 15, 20, 20},
	         {-1, KindStatic, "Vyx model inspector", SS_LEFT, 60, 15, 76, 10},
	         {IDC_VERSION, KindStatic, "Can't read version", SS_LEFT, 60, 25, 76, 10}}};
}

// Lays out one column from top to bottom: y is the running position, and each loop leaves it where
// the next row begins. An added button or check box therefore pushes down what follows it, while
// the window height stays fixed and has to be checked by hand.
CDialogTemplate vegetableDialog()
{
	// The list box is drawn by its owner, but LBS_HASSTRINGS makes it keep the item texts, so they
	// can still be read back from it. It ends at 14 + 116 = 130, just above the first group at
	// 134.
	std::vector<CControlTemplate> c = {{-1, KindStatic, "Vegetables :", SS_LEFT, 4, 4, 100, 8},
	                                   {1200, KindListBox, "",
	                                    LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 4,
	                                    14, 100, 116},
	                                   {1230, KindStatic, "Select a Vegetable to Edit", SS_CENTER, 200, 150, 150, 10}};
	using CButtons = std::vector<std::pair<int, const char*>>;
	// A null title means no frame and no indentation for the buttons. The loop tests the pointer,
	// so an empty string would still get a frame.
	const std::pair<const char*, CButtons> groups[] = {
	    {"List Edition",
	     {{1238, "Add"}, {1171, "Insert"}, {1172, "Remove"}, {1243, "Clear"}, {1245, "Copy Vegetable"}}},
	    {"List Save/Load",
	     {{1242, "Load .vegetdesc"},
	      {1174, "Save .vegetdesc"},
	      {1244, "Load .vegetset"},
	      {1241, "Append .vegetset"},
	      {1173, "Save .vegetset"}}},
	    // Out of the groups.
	    {nullptr, {{1255, "Refresh View"}, {1260, "Setup Wind"}}}};
	int y = 134;
	for (const auto& [title, buttons] : groups)
	{
		// The frame's height is known only once its buttons are placed, so its top is kept here.
		// For the first group top is 134, the five buttons run from 144 in steps of 15 and leave y
		// at 219, and the frame is 219 + 3 - 134 = 88 high.
		const int top = y;
		if (title)
			y += 10;
		for (auto [id, text] : buttons)
		{
			// A height of 14 on a step of 15 leaves one unit between rows. Framed buttons end at 6
			// + 96 = 102, inside the frame's right edge at 106.
			c.push_back({id, KindButton, text, BS_PUSHBUTTON | WS_TABSTOP, title ? 6 : 4, y, title ? 96 : 100, 14});
			y += 15;
		}
		if (title)
		{
			// The first frame ends at 222, four units below its last button, and the step of 5
			// starts the next group at 224, which leaves two units between the frames.
			c.push_back({-1, KindButton, title, BS_GROUPBOX, 2, top, 104, y + 3 - top});
			y += 5;
		}
	}
	// The second group leaves y at 314 and the two loose buttons bring it to 344, so the check
	// boxes start at 345.
	y += 1;
	const std::pair<int, const char*> checks[] = {{1257, "Show Vegetable Landscape"},
	                                              {1258, "Enable Automatic Refresh"},
	                                              {1265, "Snap Camera To Ground"},
	                                              {1266, "Display Vegetables"}};
	for (auto [id, text] : checks)
	{
		// The rows fall at 345, 357, 369 and 381, which leaves y at 393 for the triangle count.
		c.push_back({id, KindButton, text, BS_AUTOCHECKBOX | WS_TABSTOP, 4, y, 102, 10});
		y += 12;
	}
	// The label as wide as its text on screen, the count in what is left of the column, which
	// ends where the property sheet starts (160 pixels).
	c.push_back({-1, KindStatic, "Num Vegetable Tri:", SS_LEFT, 4, y, 72, 8});
	// Ends at 78 + 28 = 106, the same right edge as the frames (2 + 104) and the check boxes (4 +
	// 102).
	c.push_back({1267, KindStatic, "0", SS_LEFT, 78, y, 28, 8});
	// The last row ends at 393 + 8 = 401, inside the height of 415, so one more check box row of
	// 12 would still fit.
	return {IDD_VEGETABLE, "Vegetable Edit", WS_POPUP | WS_CAPTION | WS_SYSMENU, 442, 415, "MS Sans Serif", 8, c};
}

CDialogTemplate waterPoolDialog()
{
	// Ids count only within their dialog: 1171 and 1172 are Delete and Name... here, but Insert
	// and Remove in the vegetable dialog.
	std::vector<CControlTemplate> c = {
	    {-1, KindButton, "Pool ID List", BS_GROUPBOX, 4, 4, 120, 230},
	    {1211, KindListBox, "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 8, 14, 112, 194},
	    {1218, KindButton, "Add", BS_PUSHBUTTON | WS_TABSTOP, 8, 214, 35, 14},
	    {1171, KindButton, "Delete", BS_PUSHBUTTON | WS_TABSTOP, 46, 214, 35, 14},
	    {1172, KindButton, "Name...", BS_PUSHBUTTON | WS_TABSTOP, 84, 214, 35, 14},
	    {-1, KindStatic, "Size :", SS_LEFT, 130, 8, 30, 8},
	    {1070, KindComboBox, "", CBS_DROPDOWNLIST | WS_TABSTOP, 162, 6, 60, 80},
	    {1203, KindButton, "Enable automatic waves generation", BS_AUTOCHECKBOX | WS_TABSTOP, 130, 24, 150, 10},
	    {1055, KindButton, "Generate on borders only.", BS_AUTOCHECKBOX | WS_TABSTOP, 130, 36, 150, 10},
	    {1205, KindButton, "Load", BS_PUSHBUTTON | WS_TABSTOP, 4, 242, 50, 14},
	    {1206, KindButton, "Save", BS_PUSHBUTTON | WS_TABSTOP, 58, 242, 50, 14},
	    {-1, KindButton, "Waves", BS_GROUPBOX, 290, 4, 125, 146}};
	// Placeholders of the range editors, each under its label: group boxes without text, hidden.
	// The column's down to the window's bottom, as the pool list's.
	const struct
	{
		int Id;
		const char* Label;
		// X and Y place the label; the box sits 10 units lower and is 30 high, so an editor takes
		// 40. The left column ends at 200 + 40 = 240 of the window's 266, the right one at 100 +
		// 40 = 140, within the Waves frame that ends at 150.
		int X, Y, Width;
	} editors[] = {{1212, "Water Unit Size :", 130, 50, 150},    {1213, "Damping :", 130, 100, 150},
	               {1214, "Filter weight :", 130, 150, 150},     {1219, "Propagation time :", 130, 200, 150},
	               {1215, "Impulsion strenght :", 294, 16, 117}, {1216, "Period :", 294, 58, 117},
	               {1217, "Impulsion radius :", 294, 100, 117}};
	for (const auto& e : editors)
	{
		c.push_back({-1, KindStatic, e.Label, SS_LEFT, e.X, e.Y, e.Width, 8});
		// The last value hides the control. A hidden control still has a rectangle, which
		// controlOrigin can look up by this id.
		c.push_back({e.Id, KindButton, "", BS_GROUPBOX, e.X, e.Y + 10, e.Width, 30, true});
	}
	return {IDD_WATER_POOL, "Water Pool Editor", WS_POPUP | WS_CAPTION | WS_SYSMENU, 419, 266, "MS Sans Serif", 8, c};
}

} // namespace

// Fills a new table on each call and returns it by value. Some of its strings begin with a space,
// a full stop or a colon; that sign is part of the entry and must survive a rewording.
CModuleResources modelInspectorResources()
{
	CModuleResources r;
	r.Name = "model_inspector";
	// The two versions are set apart and differ in their last part, 103 against 1, so raising one
	// leaves the other as it is.
	r.Version = std::array<WORD, 4>{1, 0, 0, 103};
	r.ProductVersion = std::array<WORD, 4>{1, 0, 0, 1};
	r.Icons = {IDI_MODEL_INSPECTOR};
	// Six of the ids (1017, 1025, 1026, 1056, 1140 and 1142) get their menu from particleTreeMenu,
	// so a change there reaches them all. The vegetable popup has command ids of its own, apart
	// from the dialog's buttons: Add is 32892 here and 1238 there.
	r.Menus = {{IDR_MAINFRAME_MENU,
	            {{"&File", 0, 0, fileMenu()},
	             {"&View", 0, 0, viewMenu()},
	             {"&Scene", 0, 0, sceneMenu()},
	             {"&Window", 0, 0, windowMenu()},
	             {"&Help", 0, 0, {{"&About model inspector...", 32858}}}}},
	           particleTreeMenu(1017),
	           particleTreeMenu(1025),
	           particleTreeMenu(1026),
	           {IDR_POPUP_ROTATE,
	            {{"", 0, 0, {{"x rotate", 32810}, {"y rotate", 32811}, {"z rotate", 32812}, {"reset", 32815}}}}},
	           particleTreeMenu(1056),
	           {IDR_POPUP_VEGETABLE,
	            {{"",
	              0,
	              0,
	              {{"Show", 32898},
	               {"Show Only", 32899},
	               {"Show All", 32900},
	               {"", 0},
	               {"Add", 32892},
	               {"Insert", 32894},
	               {"Remove", 32893},
	               {"Copy vegetable", 32895},
	               {"Load .vegetdesc", 32896},
	               {"Save .vegetdesc", 32897}}}}},
	           // The particle editor's window.
	           {1137,
	            {{"&Workspace", 0, 0, {{"Create", 32968}, {"Load", 32969}, {"Save", 32970}, {"Save all", 32971}}},
	             {"&View", 0, 0, {{"View &filenames", 32980}}}}},
	           particleTreeMenu(1140),
	           particleTreeMenu(1142)};
	// The ids and the texts are parallel lists of 14, and the 0 entries take a place in both: X, Y
	// and Z at positions 4 to 6 belong to 32840 to 32842. A button added to one list needs an
	// entry at the same place in the other.
	r.ToolBars = {{IDR_MAINFRAME_TOOLBAR,
	               16,
	               15,
	               {32830, 32831, 32832, 0, 32840, 32841, 32842, 0, 32905, 32906, 32839, 32884, 32959, 32962},
	               // The axis buttons and the effect user-matrix mode have no menu text nor tip.
	               {"", "", "", "", "X", "Y", "Z", "", "", "", "", "", "", "FX user matrix"}}};
	// The labels of the attribute dialogs, said in words.
	r.BitmapFaces = {{1028, "Size"},        {1029, "Colour"},   {1030, "Angle"},       {1037, "Count"},
	                 {1038, "Period"},      {1039, "Strength"}, {1046, "Plane basis"}, {1058, "Index"},
	                 {1061, "Intensity"},   {1063, "Life"},     {1064, "Mass"},        {1077, "Gain"},
	                 {1078, "Pitch"},       {1086, "Width"},    {1087, "Height"},      {1111, "Morph"},
	                 {1130, "Atten start"}, {1131, "Atten end"}};
	// Strings: string ids and command ids are apart (32876 is a string and a command).
	r.Strings = {
	    {32830, "Object mode"},
	    {32831, "First person mode"},
	    {32832, "Camera mode"},
	    {32876, "FX User"},
	    {32877, "Scene"},
	    {32878, "FX"},
	    {32881, "Force all object ZBias"},
	    {32910, "Would you like to include information about the current particle workspace ?"},
	    {32911, "Model inspector"},
	    // The particle editor's.
	    {32854, "Error"},
	    {32855, "vertices"},
	    {32861, "Error"},
	    {32862, " uses auto count feature, and it has been modified. You should run the system entirely at least "
	            "once at full detail before saving so that the editor can compute the number of particles in the "
	            "system. If user params are used to modify system aspect, you should run the system for extreme "
	            "cases before saving."},
	    {32863, "WARNING"},
	    {32872, "Particle system editor"},
	    {32869, "Can't perform operation : the system is flagged with 'No max nb steps' or uses the preset 'Spell "
	            "FX', and thus, should have a finite duration. Please remove that flag first."},
	    {32880, "Invalid ZBias value"},
	    {32882, "The particle system has a loop of emitters. You must break the loop before you can play it."},
	    {32883, "Particle workspace structure has been modified, would you like to save it ?"},
	    {32884, " has been modified, save it ?"},
	    {32885, "Save file"},
	    {32886, ".\nSave remaining files ?"},
	    {32887, "Choose workspace file"},
	    {32888, "Path is empty"},
	    {32889, "Filename is empty"},
	    {32890, "Couldn't create directory "},
	    {32891, "Invalid filename"},
	    {32892, "Cannot create file"},
	    {32895, " already exists. Overwrite file ?"},
	    {32896, ": a particle system with this name is already present in the project."},
	    {32897, "Couldn't instanciate ps, bad shape type ?"},
	    {32899, "Clear content ?"},
	    {32900, "Particle editor"},
	    {32901, "The particle system isn't loaded, can't change its name."},
	    {32902, "Create new particle system"},
	    {32903, "Choose base path :"},
	    {32904, "saved."},
	    {32905, "loaded."},
	    {32906, "Ready."},
	    {32907, "Remove all particle systems from workspace ?"}};
	r.Dialogs = {aboutDialog(), vegetableDialog(), waterPoolDialog()};
	// The templates are moved out of the returned container, which spares a copy of their strings
	// and control lists.
	for (CDialogTemplate& t : dialogTemplates())
		r.Dialogs.push_back(std::move(t));
	for (CDialogTemplate& t : vegetableTemplates())
		r.Dialogs.push_back(std::move(t));
	return r;
}

} // namespace VXMI
