// The tile bank utility, its class descriptor and rollup.
#include "tileset_tool.h"

#include <memory>
#include <vector>

#include "fpo.h"
#include "plugin_version.h"
#include "resource.h"
#include "rgb_add.h"
#include "tile_folder.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"

using namespace VXMISC;

// Lets the user choose a tile bank and a land in a rollup, and builds one multi-material of the
// bank's tiles for the selected nodes. The host and the dialog procedure work on this one global
// object: the descriptor's Create hands out its address and DeleteThis does nothing. A new choice
// runs LoadBank, SetLand and SetupUI in that order, because the land is checked against the new
// bank and the controls show both. SetupMaterial works from the same bank and can run with the
// panel closed.
Tileset_tool theTileset_tool;

namespace
{

class Tileset_toolClassDesc : public ClassDesc2
{
public:
	int IsPublic() override { return TRUE; }
	void* Create(BOOL) override { return &theTileset_tool; }
	const char* ClassName() override { return "Vyx Tile Bank"; }
	SClass_ID SuperClassID() override { return UTILITY_CLASS_ID; }
	Class_ID ClassID() override { return TILESET_TOOL_CLASS_ID; }
	const char* Category() override { return "Vyx Tools"; }
	const char* InternalName() override { return "Vyx tile bank utility"; }
	HINSTANCE HInstance() override { return tilesetModule(); }
};
Tileset_toolClassDesc Tileset_toolDesc;

// The file's name without directory and extension, first letter upper case, the others lower.
std::string bankTitle(const std::string& path)
{
	// Only the letters a to z and A to Z change: "desert_HIGH.bank" gives "Desert_high".
	std::string name = CFile::getFilenameWithoutExtension(path);
	for (size_t i = 0; i < name.size(); ++i)
	{
		const char c = name[i];
		if (i == 0 && c >= 'a' && c <= 'z')
			name[i] = char(c - 'a' + 'A');
		else if (i > 0 && c >= 'A' && c <= 'Z')
			name[i] = char(c - 'A' + 'a');
	}
	return name;
}

// A tile's bitmap texture, as the tile materials show it.
BitmapTex* tileBitmap(const std::string& file)
{
	BitmapTex* b = NewDefaultBitmapTex();
	b->SetAlphaSource(3);
	b->SetAlphaAsMono(FALSE);
	b->SetAlphaAsRGB(FALSE);
	b->SetMapName(file.c_str());
	return b;
}

} // namespace

ClassDesc2* GetTileset_toolDesc()
{
	return &Tileset_toolDesc;
}

std::string tilesetVersionLine()
{
	return pluginVersionLine(tilesetModule());
}

Tileset_tool::Tileset_tool()
{
	_FileName[0] = 0;
	// Does nothing yet, since hPanel is still null.
	SetupUI();
}

void Tileset_tool::BeginEditParams(Interface* hostIp, IUtil* util)
{
	iu = util;
	ip = hostIp;
	const char* text = GetString(IDS_PARAMS);
	// Copied at once, because GetString has a single buffer that its next call may overwrite.
	const std::string title = text ? text : "Parameters";
	hPanel = ip->AddRollupPage(tilesetModule(), MAKEINTRESOURCE(IDD_PANEL), Tileset_toolDlgProc, title.c_str(), 0, 0,
	                           ROLLUP_CAT_STANDARD);
	// Has to follow AddRollupPage: the page's own WM_INITDIALOG sets the version text alone, and
	// hPanel is unknown until the call returns.
	SetupUI();
}

void Tileset_tool::EndEditParams(Interface* hostIp, IUtil*)
{
	iu = nullptr;
	ip = nullptr;
	if (hPanel)
		hostIp->DeleteRollupPage(hPanel);
	// A null handle turns SetupUI into a no-op until the panel opens again; the bank and land stay
	// in memory.
	hPanel = nullptr;
}

void Tileset_tool::LoadBank(const std::string& file)
{
	CIFile in;
	if (!in.open(file))
	{
		MessageBoxA(nullptr, ("File not found: " + file).c_str(), "Error..", MB_OK | MB_ICONEXCLAMATION);
		return;
	}
	try
	{
		// Taken only when whole: the panel keeps showing the bank the registry names.
		VX3D::CTileBank bank;
		bank.serial(in);
		resolveTileFolder(bank, file);
		Bank = std::move(bank);
		Path = file;
		SetBankPathInRegistry(file);
	}
	catch (const Exception& e)
	{
		const std::string text = "Error while loading " + file + ":\n\n" + e.what();
		MessageBoxA(nullptr, text.c_str(), "Error..", MB_OK | MB_ICONEXCLAMATION);
	}
}

void Tileset_tool::SetLand(int land)
{
	// With three lands, 2 is kept while 3 and -1 become 0; an empty bank gives 0 too. The registry
	// gets the corrected number.
	Land = land >= 0 && land < Bank.getLandCount() ? land : 0;
	SetTileSetInRegistry(Land);
}

void Tileset_tool::SetupUI()
{
	if (!hPanel)
		return;
	HWND hCombo = GetDlgItem(hPanel, IDC_LAND_LIST);
	HWND hwnd = GetDlgItem(hPanel, IDC_BANK_BUTTON);
	HWND hwndStatic1 = GetDlgItem(hPanel, IDC_STATIC1);
	HWND hwndStatic2 = GetDlgItem(hPanel, IDC_STATIC2);
	HWND hwndStatic3 = GetDlgItem(hPanel, IDC_STATIC3);
	vxassert(hCombo);
	vxassert(hwnd);
	vxassert(hwndStatic1);
	vxassert(hwndStatic2);
	vxassert(hwndStatic3);
	if (!hCombo || !hwnd || !hwndStatic1 || !hwndStatic2 || !hwndStatic3)
		return;
	// SetupUI runs again after each choice, so without the reset the names would pile up.
	SendMessageA(hCombo, CB_RESETCONTENT, 0, 0);
	EnableWindow(hCombo, Bank.getLandCount() > 0);
	// CB_INSERTSTRING with -1 appends without sorting, although the box has CBS_SORT. Row i
	// therefore stays land i, which the dialog procedure relies on; CB_ADDSTRING would break that.
	for (int i = 0; i < Bank.getLandCount(); ++i)
		SendMessageA(hCombo, CB_INSERTSTRING, WPARAM(-1), LPARAM(Bank.getLand(i)->getName().c_str()));
	// Setting the selection by message sends no CBN_SELCHANGE, so this does not call back into
	// SetupUI.
	SendMessageA(hCombo, CB_SETCURSEL, WPARAM(Land), 0);
	// Usable while there are tiles to build materials of.
	EnableWindow(GetDlgItem(hPanel, IDC_SETUP_MATERIAL), Bank.getTileCount() > 0);
	if (Bank.getLandCount() == 0)
	{
		SetWindowTextA(hwnd, "Click to choose a bank..");
		SetWindowTextA(hwndStatic1, "");
		SetWindowTextA(hwndStatic2, "");
		SetWindowTextA(hwndStatic3, "");
		return;
	}
	SetWindowTextA(hwnd, bankTitle(Path).c_str());
	char text[64];
	formatC(text, sizeof(text), "%d diffuse tiles.", int(Bank.countBitmaps(VX3D::CTile::diffuse)));
	SetWindowTextA(hwndStatic1, text);
	formatC(text, sizeof(text), "%d additive tiles.", int(Bank.countBitmaps(VX3D::CTile::additive)));
	SetWindowTextA(hwndStatic2, text);
}

bool Tileset_tool::SetupMaterial()
{
	// ip is set only while the panel is open.
	Interface* host = ip ? ip : GetCOREInterface();
	const int n = host->GetSelNodeCount();
	const TimeValue t = host->GetTime();
	// Everything made stays ours until a node takes the material.
	std::vector<std::unique_ptr<Mtl>> materials;
	std::vector<std::unique_ptr<Texmap>> maps;
	Mtl* multi = NewDefaultMultiMtl();
	materials.emplace_back(multi);
	const int tiles = Bank.getTileCount();
	// Slot 0 is the grey default and tile i sits in slot i + 1, so 40 tiles need 41 slots.
	multi->SetNumSubMtls(tiles + 1);
	multi->SetName("Fenwa Bank");

	StdMat* def = NewDefaultStdMat();
	materials.emplace_back(def);
	def->SetDiffuse(Color(0.5f, 0.5f, 0.5f), t);
	def->SetAmbient(Color(0, 0, 0), t);
	def->SetName("Fenwa Tile Default");
	def->SetShininess(0, t);
	def->SetSpecular(Color(0, 0, 0), t);
	multi->SetSubMtl(0, def);

	for (int i = 0; i < tiles; ++i)
	{
		const VX3D::CTile& tile = *Bank.getTile(i);
		const std::string& diffuse = tile.getFileName(VX3D::CTile::diffuse);
		const std::string& additive = tile.getFileName(VX3D::CTile::additive);
		if (tile.isFree() || (diffuse.empty() && additive.empty()))
		{
			// The slot stays empty instead of being closed up, so that later tiles keep their
			// numbers.
			multi->SetSubMtl(i + 1, nullptr);
			continue;
		}
		StdMat* m = NewDefaultStdMat();
		materials.emplace_back(m);
		m->SetDiffuse(Color(1, 1, 1), t);
		m->SetAmbient(Color(0, 0, 0), t);
		m->SetName("Fenwa Tile");
		m->SetShininess(0, t);
		m->SetSpecular(Color(0, 0, 0), t);
		// Create returns a void pointer; the cast holds because this descriptor makes an RGBAdd.
		auto* add = static_cast<RGBAdd*>(GetRGBAddDesc()->Create(FALSE));
		maps.emplace_back(add);
		m->SetSubTexmap(ID_DI, add);
		if (!diffuse.empty())
		{
			// Folder and file name are joined as they are, with no separator added.
			BitmapTex* b = tileBitmap(Bank.getAbsPath() + diffuse);
			maps.emplace_back(b);
			add->SetSubTexmap(0, b);
			b->SetMtlFlag(MTL_TEX_DISPLAY_ENABLED, TRUE);
			// The viewport shows the diffuse bitmap itself, not the sum with the additive one.
			m->SetActiveTexmap(b);
			m->SetMtlFlag(MTL_TEX_DISPLAY_ENABLED, TRUE);
			m->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
		}
		// A slot left without a map falls back on its colour, which Init made black, so it adds
		// nothing: 0.6 + 0 stays 0.6.
		if (!additive.empty())
		{
			BitmapTex* b = tileBitmap(Bank.getAbsPath() + additive);
			maps.emplace_back(b);
			add->SetSubTexmap(1, b);
		}
		multi->SetSubMtl(i + 1, m);
	}

	bool result = false;
	for (int j = 0; j < n; ++j)
	{
		INode* pNode = host->GetSelNode(j);
		vxassert(pNode);
		if (!pNode)
			continue;
		const ObjectState& os = pNode->EvalWorldState(t);
		if (os.obj && os.obj->CanConvertToType(FENWAPATCHOBJ_CLASS_ID))
		{
			// The nodes share this one material; no copies are made.
			pNode->SetMtl(multi);
			result = true;
		}
	}
	host->ForceCompleteRedraw();
	// When no node took the material, the two vectors free everything on return.
	if (result)
	{
		// The scene keeps what a node uses.
		for (auto& m : materials)
			host->SceneMaterials().push_back(std::move(m));
		for (auto& m : maps)
			host->SceneMaps().push_back(std::move(m));
	}
	return result;
}

void Tileset_tool::ChooseBank()
{
	// Cleared the first time only; later the buffer still holds the last choice, which the dialog
	// offers again.
	if (!_FileNameSet)
	{
		_FileName[0] = 0;
		_FileNameSet = true;
	}
	OPENFILENAMEA ofn = {};
	ofn.lStructSize = sizeof(ofn);
	ofn.hwndOwner = nullptr;
	// Pairs of label and pattern; the literal's own terminator supplies the second zero that ends
	// the list.
	ofn.lpstrFilter = "Fenwa bank files (*.bank)\0*.bank\0All Files (*.*)\0*.*\0";
	ofn.lpstrFile = _FileName;
	ofn.nMaxFile = sizeof(_FileName);
	ofn.lpstrTitle = "Choose a bank file";
	ofn.Flags = OFN_FILEMUSTEXIST | OFN_ENABLESIZING | OFN_EXPLORER;
	// Cancelling returns zero and leaves bank, land and panel alone.
	if (GetOpenFileNameA(&ofn))
	{
		LoadBank(_FileName);
		// After a failed load the old bank is still there, so the land keeps its value.
		SetLand(Land);
		SetupUI();
	}
}

INT_PTR Tileset_toolDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
	switch (msg)
	{
		case WM_INITDIALOG:
			SetDlgItemTextA(hWnd, IDC_VERSION, tilesetVersionLine().c_str());
			return TRUE;
		case WM_COMMAND:
			switch (LOWORD(wParam))
			{
				case IDC_BANK_BUTTON:
					theTileset_tool.ChooseBank();
					break;
				case IDC_LAND_LIST:
					// The box reports other events through WM_COMMAND as well, such as opening its
					// list.
					if (HIWORD(wParam) == CBN_SELCHANGE)
					{
						const int nCur = int(SendDlgItemMessageA(hWnd, IDC_LAND_LIST, CB_GETCURSEL, 0, 0));
						vxassert(nCur >= 0);
						vxassert(nCur < theTileset_tool.Bank.getLandCount());
						theTileset_tool.SetLand(nCur);
						theTileset_tool.SetupUI();
					}
					break;
				case IDC_SETUP_MATERIAL:
					// False means that no selected node could take the material, an empty
					// selection included.
					if (!theTileset_tool.SetupMaterial())
						MessageBoxA(nullptr, "Select some vyx patch object..", "Fenwa tile",
						            MB_OK | MB_ICONEXCLAMATION);
					break;
				default:
					break;
			}
			return TRUE;
		case WM_MOUSEMOVE:
		case WM_LBUTTONDOWN:
		case WM_LBUTTONUP:
			// Mouse messages go to the host so that the rollup can be dragged by its bare surface;
			// ip is null once editing has ended.
			if (theTileset_tool.ip)
				theTileset_tool.ip->RollupMouseMessage(hWnd, msg, wParam, lParam);
			return TRUE;
		default:
			return FALSE;
	}
}
