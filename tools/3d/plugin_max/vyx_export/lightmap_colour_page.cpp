// The LMC page of the Node properties dialog: the 8-bit lightmap switch, the ambient and diffuse
// colour of each light group, their automatic setup from the scene's lights, and Copy From.
#include <memory>

#include "export_lightmap_light.h"
#include "node_properties.h"
#include "node_properties_resource.h"
#include "vyx/misc/debug.h"
#include "vyx_export.h"

using namespace VXMISC;

namespace
{

using P = CNodePropertiesParam;
// Sizes every table and loop here. The id tables and the Get initialiser spell out their entries
// by hand, so a larger count needs them extended: entries left out would silently become zero or
// false. averageLmcLights also declares its outputs with a literal 3.
constexpr uint32 Groups = VYX3D_APPDATA_LIGHT_GROUP_COUNT;
const int AmbientSwatches[Groups] = {IDC_LMC_AMB0, IDC_LMC_AMB1, IDC_LMC_AMB2};
const int DiffuseSwatches[Groups] = {IDC_LMC_DIFF0, IDC_LMC_DIFF1, IDC_LMC_DIFF2};
// Shown in the Copy From swatches until an object is picked.
const CRGBA Marker(255, 0, 128, 255);

COLORREF toColorRef(const CRGBA& c)
{
	return RGB(c.R, c.G, c.B);
}

// Alpha keeps its old value, since a COLORREF carries only red, green and blue.
void setRGB(CRGBA& c, COLORREF ref)
{
	c.R = GetRValue(ref);
	c.G = GetGValue(ref);
	c.B = GetBValue(ref);
}

// Takes a swatch interface that the dialog must give back in WM_DESTROY. The colour is set without
// notification, because a CC_COLOR_CHANGE would make the page clear the entry's Different flag
// although the user changed nothing.
void bind(HWND page, int id, CLmcColourEntry& entry)
{
	entry.Ctrl = GetIColorSwatch(GetDlgItem(page, id), toColorRef(entry.Colour), nullptr);
	vxassertmsg(entry.Ctrl, ("GetIColorSwatch failed on a colour of the LMC page"));
	if (entry.Ctrl)
		entry.Ctrl->SetColor(toColorRef(entry.Colour), FALSE);
}

// Ctrl is null before bind and after WM_DESTROY; the entry's colour then stays in the record
// alone.
void show(CLmcColourEntry& entry)
{
	if (entry.Ctrl)
		entry.Ctrl->SetColor(toColorRef(entry.Colour), FALSE);
}

void enableColours(HWND page)
{
	// Only a full check enables the controls; the indeterminate state of a three-state box counts
	// as off.
	const BOOL on = IsDlgButtonChecked(page, IDC_LMC_ENABLED) == BST_CHECKED;
	for (uint32 g = 0; g < Groups; ++g)
	{
		EnableWindow(GetDlgItem(page, AmbientSwatches[g]), on);
		EnableWindow(GetDlgItem(page, DiffuseSwatches[g]), on);
	}
	for (int id : {IDC_LMC_AUTO_SETUP, IDC_LMC_AUTO_SETUP_VISIBLE, IDC_LMC_COPY_FROM})
		EnableWindow(GetDlgItem(page, id), on);
	// Relies on the label ids being consecutive in the resource header; every id between the first
	// and last is switched.
	for (int id = IDC_LMC_LABEL_FIRST; id <= IDC_LMC_LABEL_LAST; ++id)
		EnableWindow(GetDlgItem(page, id), on);
}

// Replaces the colours of all groups, including those without lights, which get the defaults of
// averageLmcLights. The results are single known values, so Different is cleared on each.
void autoSetup(HWND, P& p, bool visibleOnly)
{
	Interface* ip = exportInterface();
	if (!ip)
		return;
	std::vector<CLmcLight> lights;
	gatherLmcLights(lights, ip->GetTime(), *ip, visibleOnly);
	CRGBA ambient[Groups], diffuse[Groups];
	averageLmcLights(lights, ambient, diffuse);
	for (uint32 g = 0; g < Groups; ++g)
	{
		p.LMCAmbient[g].Colour = ambient[g];
		p.LMCDiffuse[g].Colour = diffuse[g];
		p.LMCAmbient[g].Different = p.LMCDiffuse[g].Different = false;
		show(p.LMCAmbient[g]);
		show(p.LMCDiffuse[g]);
	}
}

// Copy From -----------------------------------------------------------------------------------

// The Copy From record: kept for the process, only its get flags carry over between uses.
struct CLmcCopyParam
{
	bool Get[2 * Groups] = {true, true, true, true, true, true}; // ambient 0, 1, 2, diffuse 0, 1, 2
	CLmcColourEntry AmbValue[Groups];
	CLmcColourEntry DiffValue[Groups];
	std::vector<INode*> Candidates;
	// Set once a list entry is selected; copyFrom ignores the result without it.
	bool ObjectChosen = false;
};
std::unique_ptr<CLmcCopyParam> lmcParam;

const int CopyAmbient[Groups] = {IDC_LMC_COPY_AMB0, IDC_LMC_COPY_AMB1, IDC_LMC_COPY_AMB2};
const int CopyDiffuse[Groups] = {IDC_LMC_COPY_DIFF0, IDC_LMC_COPY_DIFF1, IDC_LMC_COPY_DIFF2};
// Same order as CLmcCopyParam::Get: index g is ambient g and Groups + g is diffuse g, so index 4
// is diffuse 1.
const int CopyGet[2 * Groups] = {IDC_LMC_COPY_GET_AMB0,  IDC_LMC_COPY_GET_AMB1,  IDC_LMC_COPY_GET_AMB2,
                                 IDC_LMC_COPY_GET_DIFF0, IDC_LMC_COPY_GET_DIFF1, IDC_LMC_COPY_GET_DIFF2};

INT_PTR LMCCopyFromDialogCallback(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
	// Null until WM_INITDIALOG stores the record, and a dialog can receive messages before that,
	// hence the null tests below.
	CLmcCopyParam* c = reinterpret_cast<CLmcCopyParam*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
	switch (message)
	{
		case WM_INITDIALOG:
		{
			SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
			c = reinterpret_cast<CLmcCopyParam*>(lParam);
			for (INode* node : c->Candidates)
				SendDlgItemMessageA(dialog, IDC_LMC_COPY_LIST, LB_ADDSTRING, 0,
				                    reinterpret_cast<LPARAM>(node->GetName()));
			for (uint32 g = 0; g < Groups; ++g)
			{
				bind(dialog, CopyAmbient[g], c->AmbValue[g]);
				bind(dialog, CopyDiffuse[g], c->DiffValue[g]);
			}
			for (uint32 i = 0; i < 2 * Groups; ++i)
				CheckDlgButton(dialog, CopyGet[i], c->Get[i] ? BST_CHECKED : BST_UNCHECKED);
			// There is nothing to copy until an object is selected in the list, which enables the
			// button again.
			EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
			return TRUE;
		}
		case WM_COMMAND:
		{
			if (!c)
				return FALSE;
			const int id = LOWORD(wParam);
			switch (id)
			{
				case IDC_LMC_COPY_LIST:
				{
					if (HIWORD(wParam) != LBN_SELCHANGE)
						return TRUE;
					const int sel = int(SendDlgItemMessageA(dialog, IDC_LMC_COPY_LIST, LB_GETCURSEL, 0, 0));
					// LB_GETCURSEL gives -1 when nothing is selected.
					if (sel < 0)
						return TRUE;
					c->ObjectChosen = true;
					EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
					char name[512] = {};
					const int len = int(SendDlgItemMessageA(dialog, IDC_LMC_COPY_LIST, LB_GETTEXTLEN, WPARAM(sel), 0));
					// The length leaves out the terminating null, so 511 characters still fit the
					// buffer and 512 do not.
					if (len <= 0 || len >= int(sizeof(name)))
						return TRUE;
					SendDlgItemMessageA(dialog, IDC_LMC_COPY_LIST, LB_GETTEXT, WPARAM(sel),
					                    reinterpret_cast<LPARAM>(name));
					Interface* ip = exportInterface();
					if (INode* node = ip ? ip->GetINodeByName(name) : nullptr)
						for (uint32 g = 0; g < Groups; ++g)
						{
							// A node without stored colours shows black ambient and white diffuse.
							c->AmbValue[g].Colour = CExportVyx::getScriptAppData(
							    *node, VYX3D_APPDATA_EXPORT_LMC_AMBIENT + g, CRGBA(0, 0, 0, 255));
							c->DiffValue[g].Colour = CExportVyx::getScriptAppData(
							    *node, VYX3D_APPDATA_EXPORT_LMC_DIFFUSE + g, CRGBA(255, 255, 255, 255));
							c->AmbValue[g].Different = c->DiffValue[g].Different = false;
							show(c->AmbValue[g]);
							show(c->DiffValue[g]);
						}
					return TRUE;
				}
				case IDC_LMC_COPY_CLEAR_ALL:
				case IDC_LMC_COPY_GET_ALL:
					for (int get : CopyGet)
						CheckDlgButton(dialog, get, id == IDC_LMC_COPY_GET_ALL ? BST_CHECKED : BST_UNCHECKED);
					return TRUE;
				case IDOK:
					// The ticks and swatches are read before EndDialog, while the controls still
					// exist. Cancel skips this, so the get flags of the last OK remain for the
					// next use.
					for (uint32 i = 0; i < 2 * Groups; ++i)
						c->Get[i] = IsDlgButtonChecked(dialog, CopyGet[i]) == BST_CHECKED;
					for (uint32 g = 0; g < Groups; ++g)
					{
						// Read back from the swatch, so a colour the user edited after picking the
						// object is the one copied.
						if (c->AmbValue[g].Ctrl)
							setRGB(c->AmbValue[g].Colour, c->AmbValue[g].Ctrl->GetColor());
						if (c->DiffValue[g].Ctrl)
							setRGB(c->DiffValue[g].Colour, c->DiffValue[g].Ctrl->GetColor());
					}
					EndDialog(dialog, IDOK);
					return TRUE;
				case IDCANCEL:
					EndDialog(dialog, IDCANCEL);
					return TRUE;
				default:
					return FALSE;
			}
		}
		case WM_CLOSE:
			EndDialog(dialog, IDCANCEL);
			return TRUE;
		case WM_DESTROY:
			// The record outlives the dialog, so the released pointers are cleared; otherwise a
			// later show would call through a dead control.
			if (c)
				for (uint32 g = 0; g < Groups; ++g)
				{
					ReleaseIColorSwatch(c->AmbValue[g].Ctrl);
					ReleaseIColorSwatch(c->DiffValue[g].Ctrl);
					c->AmbValue[g].Ctrl = c->DiffValue[g].Ctrl = nullptr;
				}
			return TRUE;
		default:
			return FALSE;
	}
}

void copyFrom(HWND page, P& p)
{
	Interface* ip = exportInterface();
	if (!lmcParam)
		lmcParam = std::make_unique<CLmcCopyParam>();
	CLmcCopyParam& c = *lmcParam;
	// The record is reused, so the node pointers of the previous use are dropped before the list
	// is built again.
	c.Candidates.clear();
	if (ip && theCVyxExport._ExportVyx)
	{
		std::vector<INode*> nodes;
		theCVyxExport._ExportVyx->getObjectNodes(nodes, ip->GetTime());
		// Only nodes with the switch stored as 1 are offered; a node with no stored value reads as
		// 0 and is left out.
		for (INode* node : nodes)
			if (CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_EXPORT_LMC_ENABLED, 0) == 1)
				c.Candidates.push_back(node);
	}
	c.ObjectChosen = false;
	for (uint32 g = 0; g < Groups; ++g)
	{
		c.AmbValue[g].Colour = c.DiffValue[g].Colour = Marker;
		c.AmbValue[g].Different = c.DiffValue[g].Different = true;
	}
	// The call is modal and returns after WM_DESTROY, so only the colours and flags of the record
	// are used below. A dialog that fails to open returns something other than IDOK and changes
	// nothing.
	if (DialogBoxParamA(exportModule(), MAKEINTRESOURCE(IDD_LMC_COPY_FROM), page, LMCCopyFromDialogCallback,
	                    reinterpret_cast<LPARAM>(&c)) != IDOK ||
	    !c.ObjectChosen)
		return;
	for (uint32 g = 0; g < Groups; ++g)
	{
		// Unticked entries keep both their colour and their Different flag, so a mixed value
		// across nodes survives a partial copy.
		if (c.Get[g])
		{
			p.LMCAmbient[g].Colour = c.AmbValue[g].Colour;
			p.LMCAmbient[g].Different = false;
			show(p.LMCAmbient[g]);
		}
		if (c.Get[Groups + g])
		{
			p.LMCDiffuse[g].Colour = c.DiffValue[g].Colour;
			p.LMCDiffuse[g].Different = false;
			show(p.LMCDiffuse[g]);
		}
	}
}

} // namespace

INT_PTR Lightmap2DialogCallback(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
	P* p = pageParam(page);
	switch (message)
	{
		case WM_INITDIALOG:
			SetWindowLongPtrA(page, GWLP_USERDATA, lParam);
			p = reinterpret_cast<P*>(lParam);
			for (uint32 g = 0; g < Groups; ++g)
			{
				bind(page, AmbientSwatches[g], p->LMCAmbient[g]);
				bind(page, DiffuseSwatches[g], p->LMCDiffuse[g]);
			}
			// LMCEnabled holds the button state itself, so an indeterminate value goes to the box
			// and comes back unchanged on IDOK.
			CheckDlgButton(page, IDC_LMC_ENABLED, UINT(p->LMCEnabled));
			enableColours(page);
			return TRUE;
		case CC_COLOR_CHANGE:
			// A user's edit gives the entry one definite value, so it no longer counts as
			// different. The colour itself is read from the swatch on IDOK.
			if (p)
				for (uint32 g = 0; g < Groups; ++g)
				{
					if (LOWORD(wParam) == AmbientSwatches[g])
						p->LMCAmbient[g].Different = false;
					if (LOWORD(wParam) == DiffuseSwatches[g])
						p->LMCDiffuse[g].Different = false;
				}
			return TRUE;
		case WM_COMMAND:
			if (!p)
				return FALSE;
			switch (LOWORD(wParam))
			{
				// Moves the controls' state into the shared record without closing anything.
				// Different is left alone, so entries the user did not touch can still be told
				// apart from edited ones.
				case IDOK:
					p->LMCEnabled = int(IsDlgButtonChecked(page, IDC_LMC_ENABLED));
					for (uint32 g = 0; g < Groups; ++g)
					{
						if (p->LMCAmbient[g].Ctrl)
							setRGB(p->LMCAmbient[g].Colour, p->LMCAmbient[g].Ctrl->GetColor());
						if (p->LMCDiffuse[g].Ctrl)
							setRGB(p->LMCDiffuse[g].Colour, p->LMCDiffuse[g].Ctrl->GetColor());
					}
					return TRUE;
				case IDC_LMC_ENABLED:
					settleClick(page, IDC_LMC_ENABLED);
					// Reads the box, so it has to follow settleClick.
					enableColours(page);
					return TRUE;
				case IDC_LMC_AUTO_SETUP:
					autoSetup(page, *p, false);
					return TRUE;
				case IDC_LMC_AUTO_SETUP_VISIBLE:
					autoSetup(page, *p, true);
					return TRUE;
				case IDC_LMC_COPY_FROM:
					copyFrom(page, *p);
					return TRUE;
				default:
					return FALSE;
			}
		case WM_DESTROY:
			if (p)
				for (uint32 g = 0; g < Groups; ++g)
				{
					ReleaseIColorSwatch(p->LMCAmbient[g].Ctrl);
					ReleaseIColorSwatch(p->LMCDiffuse[g].Ctrl);
					p->LMCAmbient[g].Ctrl = p->LMCDiffuse[g].Ctrl = nullptr;
				}
			return TRUE;
		default:
			return FALSE;
	}
}

// Gives each group the plain mean of its lights' colours, each scaled by its multiplier first. The
// divisor is the number of lights, not the sum of multipliers: diffuse reds of 200 at 1.0 and 100
// at 0.5 sum to 250 and give about 125.
void averageLmcLights(const std::vector<CLmcLight>& lights, CRGBA ambient[3], CRGBA diffuse[3])
{
	CRGBAF ambientSum[Groups], diffuseSum[Groups];
	int ambientCount[Groups] = {}, diffuseCount[Groups] = {};
	for (const CLmcLight& light : lights)
	{
		// A group outside the range would index past the sums, so such a light counts nowhere.
		if (light.LightGroup >= Groups)
			continue;
		// A light feeds one sum only: an ambient kind never adds to diffuse, nor another light to
		// ambient.
		if (light.AmbientKind)
		{
			ambientSum[light.LightGroup] += CRGBAF(light.Ambient) * light.Multiplier;
			++ambientCount[light.LightGroup];
		}
		else
		{
			diffuseSum[light.LightGroup] += CRGBAF(light.Diffuse) * light.Multiplier;
			++diffuseCount[light.LightGroup];
		}
	}
	for (uint32 g = 0; g < Groups; ++g)
	{
		// A group without lights of a kind takes the default instead of dividing by zero: black
		// for ambient, white for diffuse.
		ambient[g] = ambientCount[g] ? CRGBA(ambientSum[g] * (1.f / float(ambientCount[g]))) : CRGBA(0, 0, 0, 0);
		diffuse[g] =
		    diffuseCount[g] ? CRGBA(diffuseSum[g] * (1.f / float(diffuseCount[g]))) : CRGBA(255, 255, 255, 255);
	}
}

// Appends to the list without clearing it, so the caller passes an empty one to get just this
// scene's lights.
void gatherLmcLights(std::vector<CLmcLight>& lights, TimeValue time, Interface& ip, bool visibleOnly)
{
	std::vector<SExportLight> gathered;
	gatherLights(gathered, time, &ip, visibleOnly);
	for (const SExportLight& g : gathered)
	{
		CLmcLight light;
		light.LightGroup = g.LightGroup;
		// A light of another type still counts as ambient when it is marked ambient only.
		light.AmbientKind = g.Type == SExportLight::AmbientLight || g.AmbientOnly;
		light.Ambient = g.Ambient;
		light.Diffuse = g.Diffuse;
		light.Multiplier = g.Multiplier;
		lights.push_back(light);
	}
}
