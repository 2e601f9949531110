// The Node properties dialog: its tabbed main window and the pages that edit plain fields.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "host_screen.h"
#include "node_properties.h"
#include "node_properties_resource.h"
#include "vyx/misc/number_text.h"
#include "vyx_export.h"

using namespace VXMISC;

namespace
{

using P = CNodePropertiesParam;
// The size includes the terminating zero, so a field gives at most 511 characters and a longer
// text is cut.
constexpr int TextSize = 512;

// The page shown last, and the sound groups seen so far: they outlive one dialog.
int LastPage = 0;
// A set, so that the combo lists each group once and in sorted order. Groups are added and not
// removed, so one that no node uses any more is still offered.
std::set<std::string> SoundGroups;

// The buffer starts as zeros, so a control that is missing or empty gives an empty string.
std::string itemText(HWND page, int id, int size = TextSize)
{
	std::vector<char> text(size_t(size), 0);
	GetDlgItemTextA(page, id, text.data(), size);
	return text.data();
}

// Not the opposite of isChecked: a mixed box is neither. Conditions built on !unchecked therefore
// treat mixed as on, and those built on isChecked treat it as off.
bool unchecked(HWND page, int id)
{
	return IsDlgButtonChecked(page, id) == BST_UNCHECKED;
}

bool isChecked(HWND page, int id)
{
	return IsDlgButtonChecked(page, id) == BST_CHECKED;
}

// Disabling affects user input and nothing else. pageProc reads disabled controls on OK like the
// others, so their values still reach the record.
void enable(HWND page, int id, bool on)
{
	EnableWindow(GetDlgItem(page, id), on ? TRUE : FALSE);
}

// What a plain page binds: boxes to int fields, radio groups to an index, edits to texts.
struct CCheck
{
	int Id;
	int P::*Field;
};
// The position of a button in Ids is the value stored in the field, so reordering Ids changes the
// meaning of values already stored in nodes.
struct CRadios
{
	std::vector<int> Ids;
	int P::*Field;
	// Stores the choice at the click instead of waiting for OK. The Accelerator page depends on
	// it, because accelEnable takes the type from the record and not from the buttons.
	bool StoreOnClick;
};
struct CText
{
	int Id;
	std::string& (*Field)(P&);
};
// Describes a page as data for pageProc. The tables cover fields that map straight to a control,
// and the callbacks cover the rest; a null callback is skipped.
struct CPage
{
	std::vector<CCheck> Checks;
	std::vector<CRadios> Radios;
	std::vector<CText> Texts;
	void (*Init)(HWND, P&) = nullptr;
	void (*Enable)(HWND, P&) = nullptr;
	// A command the page handles itself (true when handled).
	bool (*Command)(HWND, P&, int id, int code) = nullptr;
	void (*Ok)(HWND, P&) = nullptr;
};

#define VX_TEXT(member)                                                                                                \
	[](P& p) -> std::string& { return p.member; }

// Returns -1 when no button is checked, which is the record's mixed value. A group that was mixed
// and not clicked thus stays mixed after OK.
int radioIndex(HWND page, const CRadios& r)
{
	for (size_t i = 0; i < r.Ids.size(); ++i)
		if (isChecked(page, r.Ids[i]))
			return int(i);
	return -1;
}

// The shared procedure of the plain pages. It fills the controls from the record at creation,
// keeps their enabled states up to date on clicks, and copies the controls back into the record
// when the main dialog sends IDOK.
INT_PTR pageProc(const CPage& desc, HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
	switch (message)
	{
		case WM_INITDIALOG:
		{
			// Stored before the controls are filled, because setting an edit's text sends
			// WM_COMMAND back to this page, and that branch looks the record up.
			SetWindowLongPtrA(page, GWLP_USERDATA, lParam);
			P& p = *reinterpret_cast<P*>(lParam);
			for (const CCheck& c : desc.Checks)
				CheckDlgButton(page, c.Id, UINT(p.*c.Field));
			// A mixed field of -1 matches no index, so the whole group is shown unchecked.
			for (const CRadios& r : desc.Radios)
				for (size_t i = 0; i < r.Ids.size(); ++i)
					CheckDlgButton(page, r.Ids[i], int(i) == p.*r.Field ? BST_CHECKED : BST_UNCHECKED);
			for (const CText& t : desc.Texts)
				SetDlgItemTextA(page, t.Id, t.Field(p).c_str());
			// Init runs before Enable, since the enabling functions read the state of controls
			// that must already be filled.
			if (desc.Init)
				desc.Init(page, p);
			if (desc.Enable)
				desc.Enable(page, p);
			return TRUE;
		}
		case WM_COMMAND:
		{
			P* p = pageParam(page);
			// Commands can arrive before WM_INITDIALOG has stored the record; they are passed on
			// unhandled.
			if (!p)
				return FALSE;
			const int id = LOWORD(wParam), code = HIWORD(wParam);
			if (id == IDOK)
			{
				// The button states 0, 1 and 2 are the same numbers the record uses for unchecked,
				// checked and mixed, so no conversion is needed.
				for (const CCheck& c : desc.Checks)
					p->*c.Field = int(IsDlgButtonChecked(page, c.Id));
				for (const CRadios& r : desc.Radios)
					p->*r.Field = radioIndex(page, r);
				for (const CText& t : desc.Texts)
					t.Field(*p) = itemText(page, t.Id);
				if (desc.Ok)
					desc.Ok(page, *p);
				return TRUE;
			}
			// The page's own handler goes first, and returning true skips the click handling
			// below, so neither settleClick nor Enable runs for that command.
			if (desc.Command && desc.Command(page, *p, id, code))
				return TRUE;
			if (code == BN_CLICKED)
			{
				// The box must take its new state before Enable runs, else the dependent controls
				// would follow the state before the click.
				settleClick(page, id);
				for (const CRadios& r : desc.Radios)
					if (r.StoreOnClick && std::find(r.Ids.begin(), r.Ids.end(), id) != r.Ids.end())
						p->*r.Field = radioIndex(page, r);
				if (desc.Enable)
					desc.Enable(page, *p);
				return TRUE;
			}
			return FALSE;
		}
		default:
			return FALSE;
	}
}

// LOD & MRM -------------------------------------------------------------------------------------

void lodEnable(HWND page, P& p)
{
	// A mixed coarse mesh box counts as on here, which disables the MRM box. The MRM fields then
	// need both an MRM box that isn't unchecked and coarse mesh unchecked.
	const bool coarse = !unchecked(page, IDC_COARSE_MESH);
	enable(page, IDC_ACTIVE_MRM, !coarse);
	const bool mrm = !unchecked(page, IDC_ACTIVE_MRM) && !coarse;
	for (int id : {IDC_SKIN_REDUCTION_MIN, IDC_SKIN_REDUCTION_MAX, IDC_SKIN_REDUCTION_BEST, IDC_NB_LOD, IDC_DIVISOR,
	               IDC_DIST_FINEST, IDC_DIST_MIDDLE, IDC_DIST_COARSEST})
		enable(page, id, mrm);
	// When the nodes' lists differ there is no common list to edit, and the controls stay disabled
	// as long as LodListValid is false.
	for (int id : {IDC_LIST1, IDC_ADD, IDC_REMOVE, IDC_UP, IDC_DOWN})
		enable(page, id, p.LodListValid);
}

void lodInit(HWND page, P& p)
{
	for (const std::string& name : p.LodNames)
		SendDlgItemMessageA(page, IDC_LIST1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

// Reads the list box back as strings. A failed count is -1, which gives an empty result.
std::vector<std::string> listItems(HWND page, int id)
{
	std::vector<std::string> items;
	const int n = int(SendDlgItemMessageA(page, id, LB_GETCOUNT, 0, 0));
	for (int i = 0; i < n; ++i)
	{
		const int len = int(SendDlgItemMessageA(page, id, LB_GETTEXTLEN, WPARAM(i), 0));
		// LB_GETTEXTLEN leaves out the terminating zero that LB_GETTEXT writes, hence the extra
		// character. An error of -1 is raised to 0 so the size can't wrap around.
		std::string text(size_t(std::max(len, 0)) + 1, 0);
		SendDlgItemMessageA(page, id, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
		// Copying from c_str() drops the extra zero at the end, which would otherwise be part of
		// the string.
		items.push_back(text.c_str());
	}
	return items;
}

// Replaces the whole content. Resetting loses the selection, so the caller passes the one to set;
// -1 leaves nothing selected.
void setListItems(HWND page, int id, const std::vector<std::string>& items, int selection)
{
	SendDlgItemMessageA(page, id, LB_RESETCONTENT, 0, 0);
	for (const std::string& s : items)
		SendDlgItemMessageA(page, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
	SendDlgItemMessageA(page, id, LB_SETCURSEL, WPARAM(selection), 0);
}

// Picks sub LOD nodes; the nodes being edited are not offered.
class CAddLodCallback : public HitByNameDlgCallback
{
public:
	// Keeps a pointer to the record's node list, which must stay alive while the selection dialog
	// runs.
	explicit CAddLodCallback(const std::vector<INode*>* nodes) : _Nodes(nodes) {}
	const char* dialogTitle() override { return "Select sub lod objects to add"; }
	const char* buttonText() override { return "Add"; }
	BOOL singleSelect() override { return FALSE; }
	BOOL useFilter() override { return TRUE; }
	int filter(INode* node) override
	{
		// Leaving out the edited nodes keeps a node from being picked as its own sub LOD. A null
		// list offers every node.
		return !_Nodes || std::find(_Nodes->begin(), _Nodes->end(), node) == _Nodes->end();
	}
	BOOL useProc() override { return TRUE; }
	// Keeps names rather than nodes, because the LOD list is stored by name. lodCommand reads them
	// once the selection dialog has returned.
	void proc(INodeTab& picked) override
	{
		for (int i = 0; i < picked.Count(); ++i)
			Names.push_back(picked[i]->GetName());
	}
	std::vector<std::string> Names;

private:
	const std::vector<INode*>* _Nodes;
};

// Handles the list box and its four buttons. Changes stay in the list box until lodOk copies it to
// the record, so Cancel drops them.
bool lodCommand(HWND page, P& p, int id, int code)
{
	if (id == IDC_LIST1)
	{
		// A double click opens a second Node properties dialog for the named node, on top of this
		// one and with a record of its own. Its OK writes to that node at once, whatever happens
		// to this dialog later. A name that no node has does nothing.
		if (code == LBN_DBLCLK)
		{
			const int sel = int(SendDlgItemMessageA(page, IDC_LIST1, LB_GETCURSEL, 0, 0));
			const std::vector<std::string> items = listItems(page, IDC_LIST1);
			Interface* ip = exportInterface();
			if (ip && sel >= 0 && size_t(sel) < items.size())
				if (INode* node = ip->GetINodeByName(items[size_t(sel)].c_str()))
					theCVyxExport.OnNodeProperties({node});
		}
		return true;
	}
	if (code != BN_CLICKED || (id != IDC_ADD && id != IDC_REMOVE && id != IDC_UP && id != IDC_DOWN))
		return false;
	std::vector<std::string> items = listItems(page, IDC_LIST1);
	int sel = int(SendDlgItemMessageA(page, IDC_LIST1, LB_GETCURSEL, 0, 0));
	const int n = int(items.size());
	if (id == IDC_ADD)
	{
		if (Interface* ip = exportInterface())
		{
			CAddLodCallback callback(p.ListNode);
			if (ip->DoHitByNameDialog(&callback))
				for (const std::string& name : callback.Names)
					SendDlgItemMessageA(page, IDC_LIST1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
		}
		return true;
	}
	// Without a selection the index is -1, and the remaining buttons have nothing to act on.
	if (sel < 0 || sel >= n)
		return true;
	if (id == IDC_REMOVE)
	{
		items.erase(items.begin() + sel);
		// The selection stays at the same position, or moves to the last entry when that one was
		// removed: of three items with index 2 removed, min(2, 1) selects index 1.
		setListItems(page, IDC_LIST1, items, items.empty() ? -1 : std::min(sel, int(items.size()) - 1));
	}
	else if (id == IDC_UP && sel > 0)
	{
		// The selection follows the moved entry, so repeated clicks carry it further. At the top
		// of the list neither branch applies and nothing changes; IDC_DOWN works the same way at
		// the bottom.
		std::swap(items[size_t(sel)], items[size_t(sel - 1)]);
		setListItems(page, IDC_LIST1, items, sel - 1);
	}
	else if (id == IDC_DOWN && sel < n - 1)
	{
		std::swap(items[size_t(sel)], items[size_t(sel + 1)]);
		setListItems(page, IDC_LIST1, items, sel + 1);
	}
	return true;
}

void lodOk(HWND page, P& p)
{
	// Runs for a disabled list too, but LodListValid stays false then and writeNodeProperties
	// skips the names.
	p.LodNames = listItems(page, IDC_LIST1);
}

const CPage LodPage{
    {{IDC_BLEND_IN, &P::BlendIn},
     {IDC_BLEND_OUT, &P::BlendOut},
     {IDC_COARSE_MESH, &P::CoarseMesh},
     {IDC_DYNAMIC_MESH, &P::DynamicMesh},
     {IDC_ACTIVE_MRM, &P::MRM},
     {IDC_EXPORT_CLOD, &P::CharacterLod}},
    {{{IDC_SKIN_REDUCTION_MIN, IDC_SKIN_REDUCTION_MAX, IDC_SKIN_REDUCTION_BEST}, &P::SkinReduction, false}},
    {{IDC_DIST_MAX, VX_TEXT(DistMax)},
     {IDC_BLEND_LENGTH, VX_TEXT(BlendLength)},
     {IDC_NB_LOD, VX_TEXT(NbLod)},
     {IDC_DIVISOR, VX_TEXT(Divisor)},
     {IDC_DIST_FINEST, VX_TEXT(DistanceFinest)},
     {IDC_DIST_MIDDLE, VX_TEXT(DistanceMiddle)},
     {IDC_DIST_COARSEST, VX_TEXT(DistanceCoarsest)},
     {IDC_BONE_LOD_DISTANCE, VX_TEXT(LodBoneDistance)}},
    lodInit,
    lodEnable,
    lodCommand,
    lodOk};

// Accelerator ---------------------------------------------------------------------------------

const char* const OcclusionModels[] = {"",          "no occlusion", "SINGLEWINDOW", "DOUBLEWINDOW", "THINDOOR",
                                       "THICKDOOR", "WOODWALL",     "BRICKWALL",    "STONEWALL",    "CURTAIN"};
// The chosen entry's text is what gets stored, not its index, so renaming an entry would stop it
// from matching nodes that hold the old text. The empty first entry leaves the nodes' value,
// because the ENV_FX row has SkipEmpty.
const char* const EnvironmentFxs[] = {
    "",          "no fx",         "GENERIC",     "PADDEDCELL", "ROOM",    "BATHROOM",  "LIVINGROOM",
    "STONEROOM", "AUDITORIUM",    "CONCERTHALL", "CAVE",       "ARENA",   "HANGAR",    "CARPETEDHALLWAY",
    "HALLWAY",   "STONECORRIDOR", "ALLEY",       "FOREST",     "CITY",    "MOUNTAINS", "QUARRY",
    "PLAIN",     "PARKINGLOT",    "SEWERPIPE",   "UNDERWATER", "DRUGGED", "DIZZY",     "PSYCHOTIC"};

// Collects the groups of a node and everything below it, recursing once per level. The default
// group is left out.
void addSoundGroups(INode& node)
{
	const std::string group =
	    CExportVyx::getScriptAppData(node, VYX3D_APPDATA_SOUND_GROUP, std::string(VYX3D_APPDATA_SOUND_GROUP_DEFAULT));
	if (group != VYX3D_APPDATA_SOUND_GROUP_DEFAULT)
		SoundGroups.insert(group);
	for (int i = 0; i < node.NumberOfChildren(); ++i)
		if (INode* child = node.GetChildNode(i))
			addSoundGroups(*child);
}

// A real name: not empty and not the mixed marker.
bool isName(const std::string& text)
{
	return !text.empty() && text != DIFFERENT_VALUE_STRING;
}

// A mixed marker matches no entry, so nothing gets selected. An empty text is then read back on
// OK, and SkipEmpty in the occlusion, sound group and environment rows keeps the nodes' differing
// values.
void fillCombo(HWND page, int id, const std::vector<std::string>& items, const std::string& text)
{
	for (const std::string& item : items)
		SendDlgItemMessageA(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
	// The first entry that begins with the field's text; none for a mixed field.
	SendDlgItemMessageA(page, id, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
}

// The sound groups are gathered from the scene and the record before the combos are filled, as
// fillCombo can select only a text that is already an entry.
void accelInit(HWND page, P& p)
{
	if (Interface* ip = exportInterface())
		if (INode* root = ip->GetRootNode())
			addSoundGroups(*root);
	// Covers a record whose group the scene walk didn't find, for instance when there is no
	// interface to walk.
	if (isName(p.SoundGroup))
		SoundGroups.insert(p.SoundGroup);
	const std::vector<std::string> occlusion(std::begin(OcclusionModels), std::end(OcclusionModels));
	fillCombo(page, IDC_OCC_MODEL, occlusion, p.OcclusionModel);
	fillCombo(page, IDC_OPEN_OCC_MODEL, occlusion, p.OpenOcclusionModel);
	fillCombo(page, IDC_ENV_FX, std::vector<std::string>(std::begin(EnvironmentFxs), std::end(EnvironmentFxs)),
	          p.EnvironmentFx);
	fillCombo(page, IDC_SOUND_GROUP, std::vector<std::string>(SoundGroups.begin(), SoundGroups.end()), p.SoundGroup);
}

void accelEnable(HWND page, P& p)
{
	const int type = p.AcceleratorType;
	// The numbers are positions in the radio group of AccelPage: 0 none, 1 portal, 2 cluster. With
	// a mixed type the controls of all types are enabled, since the set may hold nodes of each.
	const bool mixed = type == -1, portal = type == 1, cluster = type == 2;
	for (int id : {IDC_FATHER_VISIBLE, IDC_VISIBLE_FROM_FATHER, IDC_SOUND_GROUP, IDC_ENV_FX, IDC_AUDIBLE_LIKE_VISIBLE})
		enable(page, id, mixed || cluster);
	enable(page, IDC_DYNAMIC_PORTAL, mixed || portal);
	enable(page, IDC_OCC_MODEL, mixed || portal);
	// For a portal type a mixed dynamic portal box counts as off here, because isChecked accepts
	// only the checked state.
	enable(page, IDC_OPEN_OCC_MODEL, mixed || (portal && isChecked(page, IDC_DYNAMIC_PORTAL)));
	enable(page, IDC_CLUSTERIZE, mixed || type == 0);
	// A mixed IDC_AUDIBLE_LIKE_VISIBLE still leaves the two audible boxes enabled for a cluster;
	// only a checked one disables them.
	const bool audible = cluster && !isChecked(page, IDC_AUDIBLE_LIKE_VISIBLE);
	enable(page, IDC_FATHER_AUDIBLE, mixed || audible);
	enable(page, IDC_AUDIBLE_FROM_FATHER, mixed || audible);
}

bool accelCommand(HWND, P&, int id, int)
{
	// Combo notifications change nothing until OK.
	return id == IDC_OCC_MODEL || id == IDC_OPEN_OCC_MODEL || id == IDC_ENV_FX || id == IDC_SOUND_GROUP;
}

// The combos are not in the page's tables, so their texts are read here, each cut at 255
// characters.
void accelOk(HWND page, P& p)
{
	p.OcclusionModel = itemText(page, IDC_OCC_MODEL, 256);
	p.OpenOcclusionModel = itemText(page, IDC_OPEN_OCC_MODEL, 256);
	p.EnvironmentFx = itemText(page, IDC_ENV_FX, 256);
	p.SoundGroup = itemText(page, IDC_SOUND_GROUP, 256);
	// Offers a newly entered group in the next dialog even if this one is cancelled afterwards or
	// its nodes are later deleted.
	if (isName(p.SoundGroup))
		SoundGroups.insert(p.SoundGroup);
}

// The radio group stores on click so that pageProc has the new type in the record when it calls
// accelEnable right after. A type of 3 has no button; it shows none checked, reads back as -1, and
// leaves the nodes' type bits alone.
const CPage AccelPage{{{IDC_FATHER_VISIBLE, &P::FatherVisible},
                       {IDC_VISIBLE_FROM_FATHER, &P::VisibleFromFather},
                       {IDC_DYNAMIC_PORTAL, &P::DynamicPortal},
                       {IDC_CLUSTERIZE, &P::Clusterize},
                       {IDC_AUDIBLE_LIKE_VISIBLE, &P::AudibleLikeVisible},
                       {IDC_FATHER_AUDIBLE, &P::FatherAudible},
                       {IDC_AUDIBLE_FROM_FATHER, &P::AudibleFromFather}},
                      {{{IDC_RADIOACCELNO, IDC_RADIOACCELPORTAL, IDC_RADIOACCELCLUSTER}, &P::AcceleratorType, true}},
                      {},
                      accelInit,
                      accelEnable,
                      accelCommand,
                      accelOk};

// Instance --------------------------------------------------------------------------------------

void instanceEnable(HWND page, P&)
{
	// A mixed collision box counts as on, so the exterior box can still be set for the nodes that
	// have collision.
	enable(page, IDC_CHECK_COLLISION_EXTERIOR, !unchecked(page, IDC_CHECK_COLLISION));
}

const CPage InstancePage{{{IDC_DONT_ADD_TO_SCENE, &P::DontAddToScene},
                          {IDC_CHECK_DONT_EXPORT, &P::DontExport},
                          {IDC_CHECK_COLLISION, &P::Collision},
                          {IDC_CHECK_COLLISION_EXTERIOR, &P::CollisionExterior}},
                         {{{IDC_CAMERA_COL_AUTO, IDC_CAMERA_COL_DISABLE, IDC_CAMERA_COL_FORCE, IDC_CAMERA_COL_ONLY},
                           &P::CameraCollision,
                           true}},
                         {{IDC_EDIT_INSTANCE_SHAPE, VX_TEXT(InstanceShape)},
                          {IDC_EDIT_INSTANCE_NAME, VX_TEXT(InstanceName)},
                          {IDC_EDIT_INSTANCE_GROUP_NAME, VX_TEXT(InstanceGroupName)}},
                         nullptr,
                         instanceEnable,
                         nullptr,
                         nullptr};

// Lighting --------------------------------------------------------------------------------------

void lightingEnable(HWND page, P& p)
{
	// The animation name is open for editing as long as one of the three light boxes is checked or
	// mixed.
	enable(page, IDC_EDIT_LM_ANIMATED_LIGHT,
	       !unchecked(page, IDC_LIGHT_LIGHTMAP) || !unchecked(page, IDC_LIGHT_REALTIME) ||
	           !unchecked(page, IDC_LIGHT_ANIMATED_DYNAMIC));
	// readNodeProperties sets the field to 0 when the material's shader takes over, and the
	// disabled box keeps the user from changing that.
	enable(page, IDC_LIGHT_VERTEX_ATTENUATION, !p.VertexProgramBypassed);
	enable(page, IDC_REALTIME_AMBIENT_ADD_SUN, !unchecked(page, IDC_LIGHT_REALTIME));
}

const CPage LightingPage{{{IDC_LIGHT_REALTIME, &P::RealTimeLight},
                          {IDC_LIGHT_LIGHTMAP, &P::LightmapLight},
                          {IDC_LIGHT_SUN, &P::SunLight},
                          {IDC_LIGHT_VERTEX_ATTENUATION, &P::VertexLightAttenuation},
                          {IDC_LIGHT_ANIMATED_DYNAMIC, &P::AnimatedDynamicLight},
                          {IDC_DONT_CAST_SHADOW_INTERIOR, &P::DontCastShadowInterior},
                          {IDC_DONT_CAST_SHADOW_EXTERIOR, &P::DontCastShadowExterior},
                          {IDC_REALTIME_AMBIENT_ADD_SUN, &P::RealTimeAmbientAddSun}},
                         {{{IDC_LM_ALWAYS, IDC_LM_SUN, IDC_LM_NIGHT}, &P::LightGroup, false}},
                         {{IDC_EDIT_LUMELSIZEMUL, VX_TEXT(LumelSizeMul)},
                          {IDC_EDIT_SOFTSHADOW_RADIUS, VX_TEXT(SoftShadowRadius)},
                          {IDC_EDIT_SOFTSHADOW_CONELENGTH, VX_TEXT(SoftShadowConeHeight)},
                          {IDC_EDIT_LM_ANIMATED_LIGHT, VX_TEXT(LightmapAnimationName)}},
                         nullptr,
                         lightingEnable,
                         nullptr,
                         nullptr};

// Vegetable -------------------------------------------------------------------------------------

void vegetableEnable(HWND page, P&)
{
	// The page is open for a checked or mixed vegetable box, but the blend mode needs a checked
	// button. With a mixed blend mode neither button is checked, so the controls of the blend-off
	// mode are the ones enabled.
	const bool on = !unchecked(page, IDC_VEGETABLE);
	const bool blendOn = isChecked(page, IDC_VEGETABLE_ALPHA_BLEND_ON);
	for (int id : {IDC_VEGETABLE_ALPHA_BLEND_ON, IDC_VEGETABLE_ALPHA_BLEND_OFF, IDC_CENTER_NULL, IDC_CENTER_Z,
	               IDC_VEGETABLE_BEND_FACTOR})
		enable(page, id, on);
	for (int id : {IDC_VEGETABLE_AB_ON_LIGHTED_PRECOMPUTED, IDC_VEGETABLE_AB_ON_UNLIGHTED})
		enable(page, id, on && blendOn);
	for (int id : {IDC_VEGETABLE_AB_OFF_LIGHTED_PRECOMPUTED, IDC_VEGETABLE_AB_OFF_LIGHTED_DYNAMIC,
	               IDC_VEGETABLE_AB_OFF_UNLIGHTED, IDC_VEGETABLE_AB_OFF_DOUBLE_SIDED})
		enable(page, id, on && !blendOn);
	// Each blend mode has its own precomputed button, and the one of the active mode decides. With
	// blending on and the unlighted button chosen, best-sided lighting is disabled even if the
	// precomputed button of the other mode is checked.
	const int precomputed =
	    blendOn ? IDC_VEGETABLE_AB_ON_LIGHTED_PRECOMPUTED : IDC_VEGETABLE_AB_OFF_LIGHTED_PRECOMPUTED;
	enable(page, IDC_VEGETABLE_FORCE_BEST_SIDED_LIGHTING, on && isChecked(page, precomputed));
}

const CPage VegetablePage{
    {{IDC_VEGETABLE, &P::Vegetable},
     {IDC_VEGETABLE_AB_OFF_DOUBLE_SIDED, &P::VegetableDoubleSided},
     {IDC_VEGETABLE_FORCE_BEST_SIDED_LIGHTING, &P::VegetableForceBestSidedLighting}},
    {{{IDC_VEGETABLE_ALPHA_BLEND_ON, IDC_VEGETABLE_ALPHA_BLEND_OFF}, &P::VegetableAlphaBlend, false},
     {{IDC_VEGETABLE_AB_ON_LIGHTED_PRECOMPUTED, IDC_VEGETABLE_AB_ON_UNLIGHTED},
      &P::VegetableAlphaBlendOnLighted,
      false},
     {{IDC_VEGETABLE_AB_OFF_LIGHTED_PRECOMPUTED, IDC_VEGETABLE_AB_OFF_LIGHTED_DYNAMIC, IDC_VEGETABLE_AB_OFF_UNLIGHTED},
      &P::VegetableAlphaBlendOffLighted,
      false},
     {{IDC_CENTER_NULL, IDC_CENTER_Z}, &P::VegetableBendCenter, false}},
    {{IDC_VEGETABLE_BEND_FACTOR, VX_TEXT(VegetableBendFactor)}},
    nullptr,
    vegetableEnable,
    nullptr,
    nullptr};

// Misc ------------------------------------------------------------------------------------------

void miscInit(HWND page, P& p)
{
	// Mixed numbers show as an empty edit, which miscOk takes as no change. The temporary string
	// from toStringEnglish lives until the call ends, so its c_str() stays valid for it.
	SetDlgItemTextA(page, IDC_EDIT_INTERFACE_THRESHOLD,
	                p.InterfaceThreshold == -1.f ? "" : toStringEnglish(p.InterfaceThreshold).c_str());
	SetDlgItemTextA(page, IDC_REMANENCE_SLICE_NUMBER,
	                p.RemanenceSliceNumber == -1 ? "" : toStringEnglish(p.RemanenceSliceNumber).c_str());
	SetDlgItemTextA(page, IDC_REMANENCE_SAMPLING_PERIOD,
	                p.RemanenceSamplingPeriod == -1.f ? "" : toStringEnglish(p.RemanenceSamplingPeriod).c_str());
	SetDlgItemTextA(page, IDC_REMANENCE_ROLLUP_RATIO,
	                p.RemanenceRollupRatio == -1.f ? "" : toStringEnglish(p.RemanenceRollupRatio).c_str());
}

void miscOk(HWND page, P& p)
{
	const std::string threshold = itemText(page, IDC_EDIT_INTERFACE_THRESHOLD);
	// An empty field keeps the value as read: -1 stays mixed and is not written, and a single node
	// gets its own value back.
	if (!threshold.empty())
		p.InterfaceThreshold = toFloatEnglish(threshold);
	// An integer that reads (leading blanks and a sign allowed), else the field stays.
	const std::string slices = itemText(page, IDC_REMANENCE_SLICE_NUMBER);
	char* end = nullptr;
	const long n = std::strtol(slices.c_str(), &end, 10);
	// strtol leaves end at the start when it finds no digits, so \"abc\" changes nothing, while \"
	// 24x\" gives 24.
	if (end != slices.c_str())
		p.RemanenceSliceNumber = int(n);
	float value = 0;
	// The value is taken only when the conversion reports success, so an empty or unreadable field
	// leaves the record as it was.
	if (toFloatEnglish(itemText(page, IDC_REMANENCE_SAMPLING_PERIOD), value))
		p.RemanenceSamplingPeriod = value;
	if (toFloatEnglish(itemText(page, IDC_REMANENCE_ROLLUP_RATIO), value))
		p.RemanenceRollupRatio = value;
}

// The four radial normal edits need consecutive ids from IDC_RADIAL_NORMAL_29 on. Their order ties
// index 0 to the key VYX3D_APPDATA_RADIAL_NORMAL_SM + 28, and so on up to index 3 and + 31.
const CPage MiscPage{{{IDC_FLOATING_OBJECT, &P::FloatingObject},
                      {IDC_ZONE_SYMMETRY, &P::ZoneSymmetry},
                      {IDC_SWT, &P::SkeletonWeight},
                      {IDC_GET_INTERFACE_NORMALS, &P::GetInterfaceNormalsFromSceneObjects},
                      {IDC_EXPORT_BONE_SCALE, &P::ExportBoneScale},
                      {IDC_USE_REMANENCE, &P::UseRemanence},
                      {IDC_REMANENCE_SHIFTING_TEXTURE, &P::RemanenceShiftingTexture}},
                     {},
                     {{IDC_ZONE_ROTATE, VX_TEXT(ZoneRotate)},
                      {IDC_SWT_WEIGHT, VX_TEXT(SkeletonWeightValue)},
                      {IDC_RADIAL_NORMAL_29, VX_TEXT(RadialNormals[0])},
                      {IDC_RADIAL_NORMAL_29 + 1, VX_TEXT(RadialNormals[1])},
                      {IDC_RADIAL_NORMAL_29 + 2, VX_TEXT(RadialNormals[2])},
                      {IDC_RADIAL_NORMAL_29 + 3, VX_TEXT(RadialNormals[3])},
                      {IDC_EDIT_INTERFACE_FILE, VX_TEXT(InterfaceFile)},
                      {IDC_EXPORT_BONE_SCALE_NAME_EXT, VX_TEXT(ExportBoneScaleNameExt)}},
                     miscInit,
                     nullptr,
                     nullptr,
                     miscOk};

// Animation -------------------------------------------------------------------------------------

const CPage AnimationPage{{{IDC_EXPORT_NODE_ANIMATION, &P::ExportNodeAnimation},
                           {IDC_PREFIXE_TRACKS_NODE_NAME, &P::PrefixTracksWithNodeName},
                           {IDC_EXPORT_NOTE_TRACK, &P::ExportNoteTrack},
                           {IDC_EXPORT_SSS_TRACK, &P::ExportSSSTrack},
                           {IDC_EXPORT_ANIMATED_MATERIALS, &P::ExportAnimatedMaterials},
                           {IDC_AUTOMATIC_ANIMATION, &P::AutomaticAnimation}},
                          {},
                          {},
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};

#undef VX_TEXT

// A dialog procedure has no parameter for a page description, so each plain page gets a small
// function that supplies its own to pageProc.
INT_PTR LodDialogCallback(HWND h, UINT m, WPARAM w, LPARAM l)
{
	return pageProc(LodPage, h, m, w, l);
}
INT_PTR AccelDialogCallback(HWND h, UINT m, WPARAM w, LPARAM l)
{
	return pageProc(AccelPage, h, m, w, l);
}
INT_PTR InstanceDialogCallback(HWND h, UINT m, WPARAM w, LPARAM l)
{
	return pageProc(InstancePage, h, m, w, l);
}
INT_PTR LightmapDialogCallback(HWND h, UINT m, WPARAM w, LPARAM l)
{
	return pageProc(LightingPage, h, m, w, l);
}
INT_PTR VegetableDialogCallback(HWND h, UINT m, WPARAM w, LPARAM l)
{
	return pageProc(VegetablePage, h, m, w, l);
}
INT_PTR MiscDialogCallback(HWND h, UINT m, WPARAM w, LPARAM l)
{
	return pageProc(MiscPage, h, m, w, l);
}
INT_PTR AnimationDialogCallback(HWND h, UINT m, WPARAM w, LPARAM l)
{
	return pageProc(AnimationPage, h, m, w, l);
}

struct CTab
{
	const char* Label;
	int Dialog;
	DLGPROC Proc;
};
// The index here is the tab's position, the index into SubDlg and the value of LastPage, so the
// three stay in step. The LMC and VertexProgram pages bring their own procedures but get the same
// record at creation.
const CTab Tabs[CNodePropertiesParam::PageCount] = {
    {"LOD & MRM", IDD_LOD, LodDialogCallback},
    {"Accelerator", IDD_ACCEL, AccelDialogCallback},
    {"Instance", IDD_INSTANCE, InstanceDialogCallback},
    {"Lighting", IDD_LIGHTMAP, LightmapDialogCallback},
    {"LMC", IDD_LIGHTMAP2, Lightmap2DialogCallback},
    {"Vegetable", IDD_VEGETABLE, VegetableDialogCallback},
    {"VertexProgram", IDD_VERTEX_PROGRAM, VertexProgramDialogCallback},
    {"Misc", IDD_MISC, MiscDialogCallback},
    {"Animation", IDD_ANIMATION, AnimationDialogCallback},
};

void showPage(P& p, int index)
{
	// The tab control reports -1 when nothing is selected, and the clamp turns that into the first
	// page.
	LastPage = std::clamp(index, 0, CNodePropertiesParam::PageCount - 1);
	// The other pages are hidden, not destroyed, so their edits survive a change of tab and are
	// still there to be read on OK.
	for (int i = 0; i < CNodePropertiesParam::PageCount; ++i)
		ShowWindow(p.SubDlg[i], i == LastPage ? SW_SHOW : SW_HIDE);
}

} // namespace

// Serves the main dialog as well as the pages, as both keep the record in their user data. The
// result is null until WM_INITDIALOG has stored it, and the window doesn't own it.
CNodePropertiesParam* pageParam(HWND page)
{
	return reinterpret_cast<CNodePropertiesParam*>(GetWindowLongPtrA(page, GWLP_USERDATA));
}

// A plain BS_3STATE box doesn't change by itself when clicked, so its state is set here. A mixed
// box goes 2, 1, 0, 1 under repeated clicks and can't become mixed again. Other control types are
// left alone.
void settleClick(HWND page, int id)
{
	HWND box = GetDlgItem(page, id);
	if (!box || (GetWindowLongPtrA(box, GWL_STYLE) & BS_TYPEMASK) != BS_3STATE)
		return;
	CheckDlgButton(page, id, IsDlgButtonChecked(page, id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
}

INT_PTR NodePropertiesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
	switch (message)
	{
		case WM_INITDIALOG:
		{
			SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
			P& p = *reinterpret_cast<P*>(lParam);
			std::string caption = "Node properties (";
			if (p.ListNode && !p.ListNode->empty())
				caption += p.ListNode->front()->GetName();
			// A single node named Box01 gives \"Node properties (Box01)\", and a set that starts
			// with it gives \"Node properties (Box01 ...)\".
			caption += p.ListNode && p.ListNode->size() > 1 ? " ...)" : ")";
			SetWindowTextA(dialog, caption.c_str());
			CenterWindow(dialog, nullptr); // on the desktop
			HWND tab = GetDlgItem(dialog, IDC_TAB);
			RECT area{};
			GetWindowRect(tab, &area);
			// The pages are children of the dialog: its client coordinates.
			POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
			ScreenToClient(dialog, &corners[0]);
			ScreenToClient(dialog, &corners[1]);
			area = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
			for (int i = 0; i < CNodePropertiesParam::PageCount; ++i)
			{
				// Has the same layout as the start of the tab control's item structure. The mask
				// asks for the text alone, so the control doesn't read the fields that would
				// follow.
				struct
				{
					UINT mask;
					DWORD state, stateMask;
					LPSTR pszText;
				} item{1 /* text */, 0, 0, const_cast<LPSTR>(Tabs[i].Label)};
				SendMessageA(tab, TCM_INSERTITEM, WPARAM(i), reinterpret_cast<LPARAM>(&item));
				// All pages are created at once, because OK collects the values from the pages
				// themselves. Each one fills its controls from the record before the call returns.
				p.SubDlg[i] =
				    CreateDialogParamA(exportModule(), MAKEINTRESOURCE(Tabs[i].Dialog), dialog, Tabs[i].Proc, lParam);
				// Leaves 5 pixels at the left, right and bottom and 30 at the top for the tab
				// labels: a tab control of 400 by 300 gives a page of 390 by 265.
				MoveWindow(p.SubDlg[i], area.left + 5, area.top + 30, area.right - area.left - 10,
				           area.bottom - area.top - 35, FALSE);
			}
			// Selecting a tab by message sends no TCN_SELCHANGE, so showPage has to be called as
			// well.
			SendMessageA(tab, TCM_SETCURSEL, WPARAM(std::clamp(LastPage, 0, CNodePropertiesParam::PageCount - 1)), 0);
			showPage(p, LastPage);
			return TRUE;
		}
		case WM_NOTIFY:
		{
			const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
			P* p = pageParam(dialog);
			if (p && hdr && hdr->idFrom == UINT_PTR(IDC_TAB) && hdr->code == TCN_SELCHANGE)
				showPage(*p, int(SendMessageA(hdr->hwndFrom, TCM_GETCURSEL, 0, 0)));
			return FALSE;
		}
		case WM_COMMAND:
			switch (LOWORD(wParam))
			{
				case IDOK:
					// SendMessageA returns after the page has handled the message, so the record
					// is complete when EndDialog is called. A posted message could arrive after
					// the dialog is gone.
					if (P* p = pageParam(dialog))
						for (HWND page : p->SubDlg)
							SendMessageA(page, WM_COMMAND, IDOK, 0);
					EndDialog(dialog, IDOK);
					return TRUE;
				// Choices stored on click are already in the record, but OnNodeProperties discards
				// the record for any result other than IDOK.
				case IDCANCEL:
					EndDialog(dialog, IDCANCEL);
					return TRUE;
				default:
					return FALSE;
			}
		case WM_CLOSE:
			// The values as read go back, as after OK without a change.
			EndDialog(dialog, IDOK);
			return TRUE;
		default:
			return FALSE;
	}
}

// Sorts the nodes, reads them into a record, runs the dialog on it and writes the record back on
// IDOK. It can run again while a dialog is open, as lodCommand does, since each call has its own
// record.
void CVyxExport::OnNodeProperties(const std::vector<INode*>& nodes)
{
	Interface* ip = exportInterface();
	const std::vector<INode*> ordered = sceneOrder(nodes, ip ? ip->GetRootNode() : nullptr);
	if (ordered.empty())
		return;
	// The record points to ordered and the dialog points to the record. Both are locals, which
	// works because DialogBoxParamA doesn't return until the dialog has closed.
	CNodePropertiesParam param;
	readNodeProperties(param, ordered, ip ? ip->GetTime() : 0);
	// The user's on a display; headless, it ends by its close box.
	const CHostScreen screen(ip ? ip->GetMAXHWnd() : nullptr, HasDisplay && HasDisplay());
	const INT_PTR result =
	    DialogBoxParamA(exportModule(), MAKEINTRESOURCE(IDD_NODE_PROPERTIES), ip ? ip->GetMAXHWnd() : nullptr,
	                    NodePropertiesDialogProc, reinterpret_cast<LPARAM>(&param));
	// A dialog that couldn't be created gives a result other than IDOK, so the nodes stay
	// unchanged in that case too.
	if (result == IDOK)
		writeNodeProperties(param, ordered);
}
