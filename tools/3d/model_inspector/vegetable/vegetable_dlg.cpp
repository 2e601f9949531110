#include "vegetable_dlg.h"
#include "file_dialog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "inspector.h"
#include "main_frame.h"
#include "message_helpers.h"
#include "vegetable_pages.h"
#include "window_places.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/path.h"
#include "vyx/misc/stream.h"

namespace VXMI
{

using namespace VXMISC;
using VX3D::CTileVegetableDesc;
using VX3D::CVegetable;

namespace
{
enum : int
{
	IdList = 1200,
	IdSelectText = 1230,
	IdAdd = 1238,
	IdInsert = 1171,
	IdRemove = 1172,
	IdClear = 1243,
	IdCopy = 1245,
	IdLoadDesc = 1242,
	IdSaveDesc = 1174,
	IdLoadSet = 1244,
	IdAppendSet = 1241,
	IdSaveSet = 1173,
	IdShowLandscape = 1257,
	IdAutoRefresh = 1258,
	IdSnapToGround = 1265,
	IdDisplayVegetables = 1266,
	IdRefreshView = 1255,
	IdSetupWind = 1260
};

constexpr double DegToRad = 3.14159265358979323846 / 180.0;

void scaleRotations(CVegetable& v, float factor)
{
	for (CNoiseValue* n : {&v.RotateX, &v.RotateY, &v.RotateZ})
	{
		n->AbsValue *= factor;
		n->RandValue *= factor;
	}
}

// A record written to path: a copy, as serial does not take a constant.
template <class T> void saveRecord(const T& record, const std::string& path)
{
	COFile f;
	if (!f.open(path, false, false, true))
		throw EFile(path, openForWriteFailedText(path, errno));
	T copy = record;
	copy.serial(f);
	f.close();
}

// A record read from path over read; the destination takes it only when it is whole.
template <class T> void loadRecord(const std::string& path, T& record, T read)
{
	CIFile f;
	if (!f.open(path))
		throw EFileNotOpened(path);
	read.serial(f);
	record = read;
}

} // namespace

// Entries and files --------------------------------------------------------------------------

void initDefaultVegetable(CVegetable& v)
{
	v = CVegetable();
	v.ShapeName.clear();
	v.Density = CNoiseValue(0.f, 0.25f, 0.1f);
	v.MaxDensity = -1.f;
	v.setAngleFloor(0.f);
	v.ScaleXY = CNoiseValue(0.5f, 0.5f, 0.1f);
	v.ScaleZ = CNoiseValue(0.5f, 0.5f, 0.1f);
	v.RotateX = CNoiseValue(-20.f, 40.f, 0.1f);
	v.RotateY = CNoiseValue(0.f, 0.f, 0.1f);
	v.RotateZ = CNoiseValue(0.f, 3000.f, 10.f);
	v.BendFactor = CNoiseValue(0.5f, 0.5f, 0.1f);
	v.BendPhase = CNoiseValue(0.f, 2.f, 0.1f);
	v.ColorNoise.NoiseValue = CNoiseValue(-1.f, 3.f, 0.1f);
	v.ColorNoise.Gradients.clear();
	v.DistType = 0;
	v.BendFrequencyFactor = 1.f;
}

std::string vegetableLabel(const CVegetable& v)
{
	if (v.ShapeName.empty())
		return "<default>";
	const std::string::size_type cut = v.ShapeName.find(".veget");
	CString distance;
	distance.Format(" - %dm", int(10 * (v.DistType + 1)));
	return v.ShapeName.substr(0, cut) + distance.str();
}

void vegetableRotationsToRadians(CVegetable& v)
{
	scaleRotations(v, float(DegToRad));
}

void vegetableRotationsToDegrees(CVegetable& v)
{
	scaleRotations(v, float(1.0 / DegToRad));
}

void saveVegetableDesc(const CVegetable& vegetable, const std::string& path)
{
	saveRecord(vegetable, path);
}

void loadVegetableDesc(const std::string& path, CVegetable& vegetable)
{
	CVegetable start;
	initDefaultVegetable(start);
	loadRecord(path, vegetable, start);
}

void saveVegetableSet(const CTileVegetableDesc& set, const std::string& path)
{
	saveRecord(set, path);
}

void loadVegetableSet(const std::string& path, CTileVegetableDesc& set)
{
	loadRecord(path, set, CTileVegetableDesc());
}

void CVegetableEntry::initDefaultVegetable()
{
	Veget = std::make_unique<CVegetable>();
	VXMI::initDefaultVegetable(*Veget);
	updateLabel();
}

void CVegetableEntry::initVegetable(const CVegetable& vegetable)
{
	Veget = std::make_unique<CVegetable>(vegetable);
	updateLabel();
}

void CVegetableEntry::updateLabel()
{
	Label = Veget ? vegetableLabel(*Veget) : std::string("<default>");
}

void CVegetableEntry::deleteVeget()
{
	Veget.reset();
	Label = "<default>";
}

// The list box -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CVegetableListBox, CListBox)
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

void CVegetableListBox::DrawItem(LPDRAWITEMSTRUCT item)
{
	vxassertmsg(item->CtlType == ODT_LISTBOX, ("lpDrawItemStruct->CtlType == ODT_LISTBOX"));
	vxassertmsg(VegetableDlg != nullptr, ("VegetableDlg"));
	if (item->CtlType != ODT_LISTBOX || !VegetableDlg || int(item->itemID) < 0)
		return;
	CDC dc;
	dc.Attach(item->hDC);
	const bool selected = (item->itemState & ODS_SELECTED) != 0;
	dc.FillSolidRect(&item->rcItem, ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
	COLORREF text = ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
	if (!VegetableDlg->isShown(item->itemID))
		text = ::GetSysColor(COLOR_GRAYTEXT);
	const COLORREF oldText = dc.SetTextColor(text);
	const COLORREF oldBack = dc.SetBkColor(::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
	CString label;
	GetText(int(item->itemID), label);
	RECT r = item->rcItem;
	dc.DrawText(label, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
	dc.SetTextColor(oldText);
	dc.SetBkColor(oldBack);
	dc.Detach();
}

void CVegetableListBox::OnRButtonDown(UINT, CPoint point)
{
	CMenu menu;
	if (!menu.LoadMenu(1121))
		return;
	CMenu* popup = menu.GetSubMenu(0);
	if (!popup)
		return;
	BOOL outside = TRUE;
	const UINT index = ItemFromPoint(point, outside);
	if (!outside && VegetableDlg)
	{
		SetCurSel(int(index));
		VegetableDlg->OnSelChangeList();
		popup->CheckMenuItem(32898, MF_BYCOMMAND | (VegetableDlg->isShown(index) ? MF_CHECKED : MF_UNCHECKED));
	}
	else
	{
		for (UINT id : {32898u, 32899u, 32894u, 32893u, 32895u, 32897u})
			popup->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
	}
	CPoint screen = point;
	ClientToScreen(&screen);
	popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

BOOL CVegetableListBox::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
	if (code == int(CN_COMMAND) && !handlerInfo && VegetableDlg)
	{
		CVegetableDlg& dlg = *VegetableDlg;
		const int sel = GetCurSel();
		switch (id)
		{
			case 32898:
				if (sel != LB_ERR)
				{
					dlg.swapShown(uint32(sel));
					dlg.onVegetableEdited();
					Invalidate();
				}
				return TRUE;
			case 32899:
				dlg.setShownAll(false);
				if (sel != LB_ERR)
					dlg.setShown(uint32(sel), true);
				Invalidate();
				dlg.onVegetableEdited();
				return TRUE;
			case 32900:
				dlg.setShownAll(true);
				Invalidate();
				dlg.onVegetableEdited();
				return TRUE;
			case 32892:
				dlg.OnAdd();
				return TRUE;
			case 32894:
				dlg.OnInsert();
				return TRUE;
			case 32893:
				dlg.OnRemove();
				return TRUE;
			case 32895:
				dlg.OnCopy();
				return TRUE;
			case 32896:
				dlg.OnLoadDesc();
				return TRUE;
			case 32897:
				dlg.OnSaveDesc();
				return TRUE;
			default:
				break;
		}
	}
	return CListBox::OnCmdMsg(id, code, extra, handlerInfo);
}

// The editor ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CVegetableDlg, CToolWindow)
ON_WM_DESTROY()
ON_LBN_SELCHANGE(IdList, &CVegetableDlg::OnSelChangeList)
ON_BN_CLICKED(IdAdd, &CVegetableDlg::OnAdd)
ON_BN_CLICKED(IdInsert, &CVegetableDlg::OnInsert)
ON_BN_CLICKED(IdRemove, &CVegetableDlg::OnRemove)
ON_BN_CLICKED(IdClear, &CVegetableDlg::OnClear)
ON_BN_CLICKED(IdCopy, &CVegetableDlg::OnCopy)
ON_BN_CLICKED(IdLoadDesc, &CVegetableDlg::OnLoadDesc)
ON_BN_CLICKED(IdSaveDesc, &CVegetableDlg::OnSaveDesc)
ON_BN_CLICKED(IdLoadSet, &CVegetableDlg::OnLoadSet)
ON_BN_CLICKED(IdAppendSet, &CVegetableDlg::OnAppendSet)
ON_BN_CLICKED(IdSaveSet, &CVegetableDlg::OnSaveSet)
ON_BN_CLICKED(IdShowLandscape, &CVegetableDlg::OnShowLandscape)
ON_BN_CLICKED(IdAutoRefresh, &CVegetableDlg::OnAutomaticRefresh)
ON_BN_CLICKED(IdSnapToGround, &CVegetableDlg::OnSnapToGround)
ON_BN_CLICKED(IdDisplayVegetables, &CVegetableDlg::OnDisplayVegetables)
ON_BN_CLICKED(IdRefreshView, &CVegetableDlg::OnRefreshView)
ON_BN_CLICKED(IdSetupWind, &CVegetableDlg::OnSetupWind)
END_MESSAGE_MAP()

CVegetableDlg::CVegetableDlg(CModelInspector* objView, CMainFrame* frame)
    : CToolWindow(1090, 32872, "vegetable_dlg", true, frame), ObjView(objView)
{
	vxassertmsg(objView != nullptr, ("viewer"));
	_List.VegetableDlg = this;
	_SavedSet = setBytes();
}

CVegetableDlg::~CVegetableDlg()
{
	clearVegetables();
}

BOOL CVegetableDlg::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	_List.SubclassDlgItem(IdList, this);
	createPages();
	bindPagesToVegetable(nullptr);
	CheckDlgButton(IdAutoRefresh, BST_CHECKED);
	CheckDlgButton(IdDisplayVegetables, BST_CHECKED);
	CheckDlgButton(IdSnapToGround, BST_CHECKED);
	CheckDlgButton(IdShowLandscape, BST_UNCHECKED);
	if (CWnd* refresh = GetDlgItem(IdRefreshView))
		refresh->EnableWindow(FALSE);
	return TRUE;
}

void CVegetableDlg::OnDestroy()
{
	destroyPages();
	if (_WindDlg)
	{
		if (_WindDlg->m_hWnd)
			_WindDlg->DestroyWindow();
		delete _WindDlg;
		_WindDlg = nullptr;
	}
	if (_List.m_hWnd)
		_List.UnsubclassWindow();
	CToolWindow::OnDestroy();
}

void CVegetableDlg::clearVegetables()
{
	for (CVegetableEntry& e : _Vegetables)
		e.deleteVeget();
	_Vegetables.clear();
}

int CVegetableDlg::selection() const
{
	return m_hWnd ? _List.GetCurSel() : LB_ERR;
}

std::string CVegetableDlg::getVegetableName(uint32 id) const
{
	vxassertmsg(id < _Vegetables.size(), ("id<_Vegetables.size()"));
	return id < _Vegetables.size() ? _Vegetables[id].Label : std::string();
}

CVegetable* CVegetableDlg::getVegetable(uint32 id) const
{
	vxassertmsg(id < _Vegetables.size(), ("id<_Vegetables.size()"));
	return id < _Vegetables.size() ? _Vegetables[id].Veget.get() : nullptr;
}

void CVegetableDlg::setShown(uint32 id, bool shown)
{
	if (id < _Vegetables.size())
		_Vegetables[id].Shown = shown;
}

void CVegetableDlg::swapShown(uint32 id)
{
	if (id < _Vegetables.size())
		_Vegetables[id].Shown = !_Vegetables[id].Shown;
}

void CVegetableDlg::setShownAll(bool shown)
{
	for (CVegetableEntry& e : _Vegetables)
		e.Shown = shown;
}

void CVegetableDlg::renameSelectedEntry()
{
	const int sel = selection();
	if (sel == LB_ERR || uint32(sel) >= _Vegetables.size())
		return;
	_Vegetables[size_t(sel)].updateLabel();
	_List.DeleteString(UINT(sel));
	_List.InsertString(sel, _Vegetables[size_t(sel)].Label.c_str());
	_List.SetCurSel(sel);
}

void CVegetableDlg::onVegetableEdited()
{
	if (m_hWnd && checked(IdAutoRefresh))
		refreshVegetableDisplay();
}

void CVegetableDlg::buildVegetableSet(CTileVegetableDesc& set, bool shownOnly) const
{
	std::vector<CVegetable> list;
	for (const CVegetableEntry& e : _Vegetables)
	{
		if (!e.Veget)
			continue;
		if (shownOnly && (!e.Shown || e.Veget->ShapeName.empty()))
			continue;
		list.push_back(*e.Veget);
		vegetableRotationsToRadians(list.back());
	}
	set.build(list);
}

void CVegetableDlg::refreshVegetableDisplay()
{
	CTileVegetableDesc set;
	buildVegetableSet(set, true);
	ObjView->setVegetableSet(set);
}

void CVegetableDlg::appendVegetableSet(const CTileVegetableDesc& set)
{
	for (uint d = 0; d < VX3D_VEGETABLE_BLOCK_NUMDIST; ++d)
		for (const CVegetable& v : set.getVegetableList(d))
		{
			CVegetable copy = v;
			vegetableRotationsToDegrees(copy);
			_Vegetables.emplace_back();
			_Vegetables.back().initVegetable(copy);
			if (m_hWnd)
				_List.AddString(_Vegetables.back().Label.c_str());
		}
}

void CVegetableDlg::OnSelChangeList()
{
	const int sel = selection();
	bindPagesToVegetable(sel != LB_ERR && uint32(sel) < _Vegetables.size() ? _Vegetables[size_t(sel)].Veget.get()
	                                                                       : nullptr);
}

void CVegetableDlg::OnAdd()
{
	_Vegetables.emplace_back();
	_Vegetables.back().initDefaultVegetable();
	_List.AddString(_Vegetables.back().Label.c_str());
	onVegetableEdited();
}

void CVegetableDlg::OnInsert()
{
	const int sel = selection();
	if (sel == LB_ERR)
	{
		OnAdd();
		return;
	}
	_Vegetables.insert(_Vegetables.begin() + sel, CVegetableEntry());
	_Vegetables[size_t(sel)].initDefaultVegetable();
	_List.InsertString(sel, _Vegetables[size_t(sel)].Label.c_str());
	onVegetableEdited();
}

void CVegetableDlg::OnRemove()
{
	int sel = selection();
	if (sel == LB_ERR)
		return;
	bindPagesToVegetable(nullptr);
	_Vegetables[size_t(sel)].deleteVeget();
	_Vegetables.erase(_Vegetables.begin() + sel);
	_List.DeleteString(UINT(sel));
	if (sel >= int(_Vegetables.size()))
		sel = int(_Vegetables.size()) - 1;
	if (sel >= 0)
	{
		_List.SetCurSel(sel);
		bindPagesToVegetable(_Vegetables[size_t(sel)].Veget.get());
	}
	onVegetableEdited();
}

void CVegetableDlg::OnClear()
{
	if (_Vegetables.empty())
		return;
	if (MessageBox("Clear all the list?", "Clear List", MB_OKCANCEL | MB_ICONWARNING) != IDOK)
		return;
	clearVegetables();
	_List.ResetContent();
	bindPagesToVegetable(nullptr);
	onVegetableEdited();
}

void CVegetableDlg::OnCopy()
{
	const int sel = selection();
	if (sel == LB_ERR)
		return;
	CVegetableCopyDlg dialog(this);
	if (dialog.DoModal() != IDOK)
		return;
	const int source = dialog.VegetableSelected;
	if (source < 0 || uint32(source) >= _Vegetables.size() || source == sel)
		return;
	CVegetable* from = _Vegetables[size_t(source)].Veget.get();
	CVegetable* to = _Vegetables[size_t(sel)].Veget.get();
	if (!from || !to)
		return;
	if (!CVegetableCopyDlg::Choices.SubsetCopy)
		*to = *from;
	else
		CVegetableCopyDlg::copyVegetable(CVegetableCopyDlg::Choices, *from, *to);
	_Vegetables[size_t(sel)].updateLabel();
	bindPagesToVegetable(nullptr);
	_List.SetCurSel(sel);
	bindPagesToVegetable(to);
	renameSelectedEntry();
	onVegetableEdited();
}

void CVegetableDlg::OnLoadDesc()
{
	CVegetable read;
	initDefaultVegetable(read);
	if (!loadThroughDialog(".vegetdesc", "*.vegetdesc", "Open Vegetable Descriptor",
	                       [&](CIFile& f) { read.serial(f); }))
		return;
	_Vegetables.emplace_back();
	_Vegetables.back().initVegetable(read);
	_List.AddString(_Vegetables.back().Label.c_str());
	onVegetableEdited();
}

std::vector<uint8> CVegetableDlg::setBytes() const
{
	CTileVegetableDesc set;
	buildVegetableSet(set, false);
	return setBytes(set);
}

std::vector<uint8> CVegetableDlg::setBytes(CTileVegetableDesc& set)
{
	CMemStream stream;
	set.serial(stream);
	return std::vector<uint8>(stream.buffer(), stream.buffer() + stream.length());
}

bool CVegetableDlg::isModified() const
{
	return setBytes() != _SavedSet;
}

bool CVegetableDlg::askToSaveBeforeClose()
{
	if (!isModified())
		return true;
	switch (MessageBox("The vegetable set has been modified, save it ?", "Vegetable Edit",
	                   MB_YESNOCANCEL | MB_ICONQUESTION))
	{
		case IDYES:
			return saveSet();
		case IDNO:
			return true;
		default:
			return false;
	}
}

void CVegetableDlg::OnSaveDesc()
{
	const int sel = selection();
	if (sel == LB_ERR || !_Vegetables[size_t(sel)].Veget)
		return;
	const std::string initial = _Vegetables[size_t(sel)].Label + ".vegetdesc";
	CVegetable copy = *_Vegetables[size_t(sel)].Veget;
	saveThroughDialog("vegetdesc", initial, "VegetDescFiles (*.vegetdesc)|*.vegetdesc|All Files (*.*)|*.*||",
	                  "Save Vegetable Descriptor", [&](COFile& f) { copy.serial(f); });
}

bool CVegetableDlg::saveThroughDialog(const char* extension, const std::string& initial, const char* filter,
                                      const char* title, const std::function<void(COFile&)>& write)
{
	const auto path = askFileToSave(this, {extension, initial.c_str(), OFN_OVERWRITEPROMPT, filter, title});
	if (!path)
		return false;
	COFile f;
	errno = 0;
	if (!f.open(*path, false, false, true))
	{
		MessageBox(openForWriteFailedText(*path, errno).c_str(), nullptr, MB_OK);
		return false;
	}
	try
	{
		write(f);
		f.close();
	}
	catch (const EStream& e)
	{
		MessageBox(("Failed to save file! " + fileErrorText(e)).c_str(), nullptr, MB_OK);
		return false;
	}
	return true;
}

std::optional<std::string> CVegetableDlg::loadThroughDialog(const char* extension, const char* initial,
                                                            const char* title, const std::function<void(CIFile&)>& read)
{
	const auto path = askFileToOpen(this, {extension, initial, OFN_HIDEREADONLY, nullptr, title});
	if (!path)
		return std::nullopt;
	CIFile f;
	if (!f.open(*path))
	{
		MessageBox(openFailedText(*path).c_str(), nullptr, MB_OK);
		return std::nullopt;
	}
	try
	{
		read(f);
	}
	catch (const EStream& e)
	{
		MessageBox(("Failed to load file! " + fileErrorText(e)).c_str(), nullptr, MB_OK);
		return std::nullopt;
	}
	return path;
}

bool CVegetableDlg::readVegetableSet(CTileVegetableDesc& set, const char* title)
{
	CTileVegetableDesc read;
	const auto path = loadThroughDialog(".vegetset", "*.vegetset", title, [&](CIFile& f) { read.serial(f); });
	if (!path)
		return false;
	set = read;
	_LastVegetSetName = path->substr(path->find_last_of("/\\") + 1);
	return true;
}

void CVegetableDlg::OnLoadSet()
{
	if (!askToSaveBeforeClose())
		return;
	CTileVegetableDesc set;
	if (!readVegetableSet(set, "Load Vegetable Set"))
		return;
	clearVegetables();
	_List.ResetContent();
	bindPagesToVegetable(nullptr);
	appendVegetableSet(set);
	onVegetableEdited();
	_SavedSet = setBytes();
}

void CVegetableDlg::OnAppendSet()
{
	CTileVegetableDesc set;
	if (!readVegetableSet(set, "Append Vegetable Set"))
		return;
	appendVegetableSet(set);
	onVegetableEdited();
}

void CVegetableDlg::OnSaveSet()
{
	saveSet();
}

bool CVegetableDlg::saveSet()
{
	CTileVegetableDesc set;
	buildVegetableSet(set, false);
	const std::vector<uint8> bytes = setBytes(set);
	if (!saveThroughDialog("vegetset", _LastVegetSetName, "VegetSetFiles (*.vegetset)|*.vegetset|All Files (*.*)|*.*||",
	                       "Save Vegetable Set", [&](COFile& f) { set.serial(f); }))
		return false;
	_SavedSet = bytes;
	return true;
}

void CVegetableDlg::OnShowLandscape()
{
	if (!checked(IdShowLandscape))
	{
		ObjView->hideVegetableLandscape();
		return;
	}
	if (!ObjView->getVegetableLandscape())
	{
		if (ObjView->createVegetableLandscape())
		{
			if (CWnd* refresh = GetDlgItem(IdRefreshView))
				refresh->EnableWindow(TRUE);
			refreshVegetableDisplay();
		}
		else
		{
			// No second attempt until the viewer closes.
			CheckDlgButton(IdShowLandscape, BST_UNCHECKED);
			if (CWnd* box = GetDlgItem(IdShowLandscape))
				box->EnableWindow(FALSE);
		}
	}
	ObjView->showVegetableLandscape();
}

void CVegetableDlg::OnAutomaticRefresh()
{
	onVegetableEdited();
}

void CVegetableDlg::OnSnapToGround()
{
	ObjView->setSnapCameraToGround(checked(IdSnapToGround));
}

void CVegetableDlg::OnDisplayVegetables()
{
	ObjView->enableVegetableDisplay(checked(IdDisplayVegetables));
}

void CVegetableDlg::OnRefreshView()
{
	refreshVegetableDisplay();
}

void CVegetableDlg::OnSetupWind()
{
	if (!_WindDlg)
	{
		_WindDlg = new CVegetableWindDlg(ObjView, this);
		_WindDlg->Create(1102, this);
	}
	_WindDlg->ShowWindow(SW_SHOW);
}

// The copy dialog ----------------------------------------------------------------------------

namespace
{
struct CCopyCheck
{
	int Id;
	int CVegetableCopyDlg::CChoices::*Field;
};
using CC = CVegetableCopyDlg::CChoices;
const CCopyCheck CopyChecks[] = {{1055, &CC::Mesh},       {1247, &CC::Distance},   {1249, &CC::Density},
                                 {1248, &CC::MaxDensity}, {1250, &CC::AngleSetup}, {1056, &CC::BendPhase},
                                 {1251, &CC::BendFactor}, {1253, &CC::ColorNoise}, {1252, &CC::ColorSetup},
                                 {1057, &CC::ScaleXY},    {1255, &CC::ScaleZ},     {1257, &CC::RotateX},
                                 {1256, &CC::RotateY},    {1258, &CC::RotateZ}};
// The check boxes of each group box, for its All and None buttons.
const int GroupGeneral[] = {1055, 1247, 1249, 1248, 1250};
const int GroupAppearance[] = {1056, 1251, 1253, 1252};
const int GroupScaleRot[] = {1057, 1255, 1257, 1256, 1258};
} // namespace

CVegetableCopyDlg::CChoices CVegetableCopyDlg::Choices;

BEGIN_MESSAGE_MAP(CVegetableCopyDlg, CDialog)
ON_WM_DESTROY()
ON_LBN_DBLCLK(1168, &CVegetableCopyDlg::OnDblClk)
ON_BN_CLICKED(1246, &CVegetableCopyDlg::OnSubsetCopy)
ON_CONTROL_RANGE(BN_CLICKED, 1171, 1175, &CVegetableCopyDlg::OnGroup)
ON_CONTROL_RANGE(BN_CLICKED, 1254, 1254, &CVegetableCopyDlg::OnGroup)
END_MESSAGE_MAP()

CVegetableCopyDlg::CVegetableCopyDlg(CVegetableDlg* editor) : CDialog(1100, editor), _Editor(editor) {}

void CVegetableCopyDlg::copyVegetable(const CChoices& c, const CVegetable& source, CVegetable& target)
{
	if (c.Mesh)
		target.ShapeName = source.ShapeName;
	if (c.Distance)
		target.DistType = source.DistType;
	if (c.Density)
		target.Density = source.Density;
	if (c.MaxDensity)
		target.MaxDensity = source.MaxDensity;
	if (c.AngleSetup)
	{
		switch (source.getAngleMode())
		{
			case CVegetable::AngleFloor:
				target.setAngleFloor(source.getNormalZMin());
				break;
			case CVegetable::AngleCeiling:
				target.setAngleCeiling(source.getNormalZMax());
				break;
			default:
				target.setAngleWall(source.getNormalZMin(), source.getNormalZMax());
				break;
		}
	}
	if (c.BendPhase)
		target.BendPhase = source.BendPhase;
	if (c.BendFactor)
		target.BendFactor = source.BendFactor;
	if (c.ColorNoise)
		target.ColorNoise.NoiseValue = source.ColorNoise.NoiseValue;
	if (c.ColorSetup)
		target.ColorNoise.Gradients = source.ColorNoise.Gradients;
	if (c.ScaleXY)
		target.ScaleXY = source.ScaleXY;
	if (c.ScaleZ)
		target.ScaleZ = source.ScaleZ;
	if (c.RotateX)
		target.RotateX = source.RotateX;
	if (c.RotateY)
		target.RotateY = source.RotateY;
	if (c.RotateZ)
		target.RotateZ = source.RotateZ;
}

void CVegetableCopyDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Check(dx, 1246, _Choices.SubsetCopy);
	for (const CCopyCheck& c : CopyChecks)
		DDX_Check(dx, c.Id, _Choices.*c.Field);
}

BOOL CVegetableCopyDlg::OnInitDialog()
{
	_Choices = Choices;
	CDialog::OnInitDialog();
	CListBox* list = GetDlgItemAs<CListBox>(1168);
	for (uint32 i = 0; i < _Editor->vegetableCount(); ++i)
		list->AddString(_Editor->getVegetableName(i).c_str());
	enableChecks();
	return TRUE;
}

void CVegetableCopyDlg::enableChecks()
{
	const BOOL on = IsDlgButtonChecked(1246) ? TRUE : FALSE;
	for (const CCopyCheck& c : CopyChecks)
		if (CWnd* w = GetDlgItem(c.Id))
			w->EnableWindow(on);
}

void CVegetableCopyDlg::OnSubsetCopy()
{
	enableChecks();
}

void CVegetableCopyDlg::OnGroup(UINT id)
{
	struct CGroupButton
	{
		UINT Id;
		const int* First;
		size_t Count;
		UINT Check;
	};
	const CGroupButton buttons[] = {{1254, GroupGeneral, std::size(GroupGeneral), BST_CHECKED},
	                                {1171, GroupGeneral, std::size(GroupGeneral), BST_UNCHECKED},
	                                {1172, GroupAppearance, std::size(GroupAppearance), BST_CHECKED},
	                                {1173, GroupAppearance, std::size(GroupAppearance), BST_UNCHECKED},
	                                {1174, GroupScaleRot, std::size(GroupScaleRot), BST_CHECKED},
	                                {1175, GroupScaleRot, std::size(GroupScaleRot), BST_UNCHECKED}};
	for (const CGroupButton& b : buttons)
		if (b.Id == id)
			for (size_t i = 0; i < b.Count; ++i)
				CheckDlgButton(b.First[i], b.Check);
}

void CVegetableCopyDlg::OnOK()
{
	const int sel = GetDlgItemAs<CListBox>(1168)->GetCurSel();
	if (sel == LB_ERR)
	{
		MessageBox("Select a  vegetable to copy first", "Error", MB_OK | MB_ICONWARNING);
		return;
	}
	VegetableSelected = sel;
	CDialog::OnOK();
}

void CVegetableCopyDlg::OnDblClk()
{
	OnOK();
}

void CVegetableCopyDlg::OnDestroy()
{
	// The check boxes as left, for the next time.
	UpdateData(TRUE);
	Choices = _Choices;
	CDialog::OnDestroy();
}

// The picker ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CVegetableSelectDlg, CDialog)
ON_LBN_DBLCLK(1168, &CVegetableSelectDlg::OnDblClk)
END_MESSAGE_MAP()

CVegetableSelectDlg::CVegetableSelectDlg(CVegetableDlg* editor) : CDialog(1099, editor), _Editor(editor) {}

BOOL CVegetableSelectDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	CListBox* list = GetDlgItemAs<CListBox>(1168);
	for (uint32 i = 0; i < _Editor->vegetableCount(); ++i)
		list->AddString(_Editor->getVegetableName(i).c_str());
	return TRUE;
}

void CVegetableSelectDlg::OnOK()
{
	const int sel = GetDlgItemAs<CListBox>(1168)->GetCurSel();
	VegetableSelected = sel == LB_ERR ? -1 : sel;
	CDialog::OnOK();
}

void CVegetableSelectDlg::OnDblClk()
{
	OnOK();
}

// The wind dialog ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CVegetableWindDlg, CDialog)
ON_WM_HSCROLL()
ON_NOTIFY(NM_RELEASEDCAPTURE, 1198, &CVegetableWindDlg::OnReleased)
ON_NOTIFY(NM_RELEASEDCAPTURE, 1199, &CVegetableWindDlg::OnReleased)
ON_NOTIFY(NM_RELEASEDCAPTURE, 1200, &CVegetableWindDlg::OnReleased)
ON_BN_CLICKED(1264, &CVegetableWindDlg::OnCloseButton)
END_MESSAGE_MAP()

CVegetableWindDlg::CVegetableWindDlg(CModelInspector* viewer, CWnd* parent) : CDialog(1102, parent), ObjView(viewer) {}

BOOL CVegetableWindDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	for (int id : {1198, 1199, 1200})
		GetDlgItemAs<CSliderCtrl>(id)->SetRange(0, 1000);
	updateView();
	return TRUE;
}

void CVegetableWindDlg::updateView()
{
	auto show = [&](int slider, int label, float value, float max)
	{
		CString text;
		text.Format("%.2f", double(value));
		SetDlgItemText(label, text);
		const float clamped = std::clamp(value, 0.f, max);
		GetDlgItemAs<CSliderCtrl>(slider)->SetPos(int(clamped * 1000.f / max));
	};
	show(1198, 1261, ObjView->getVegetableWindPower(), 10.f);
	show(1199, 1262, ObjView->getVegetableWindBendStart(), 1.f);
	show(1200, 1263, ObjView->getVegetableWindFrequency(), 10.f);
}

void CVegetableWindDlg::applyPosition(int sliderId, int position)
{
	float value = 0.f;
	int label = 0;
	switch (sliderId)
	{
		case 1198:
			value = float(position) * 10.f / 1000.f;
			ObjView->setVegetableWindPower(value);
			value = ObjView->getVegetableWindPower();
			label = 1261;
			break;
		case 1199:
			value = float(position) / 1000.f;
			ObjView->setVegetableWindBendStart(value);
			value = ObjView->getVegetableWindBendStart();
			label = 1262;
			break;
		case 1200:
			value = float(position) * 10.f / 1000.f;
			ObjView->setVegetableWindFrequency(value);
			value = ObjView->getVegetableWindFrequency();
			label = 1263;
			break;
		default:
			return;
	}
	CString text;
	text.Format("%.2f", double(value));
	SetDlgItemText(label, text);
}

void CVegetableWindDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
	if ((code == SB_THUMBTRACK || code == SB_THUMBPOSITION) && bar)
	{
		applyPosition(reinterpret_cast<CWnd*>(bar)->GetDlgCtrlID(), int(pos));
		return;
	}
	Default();
}

void CVegetableWindDlg::OnReleased(NMHDR* header, LRESULT* result)
{
	if (header)
	{
		const int id = int(header->idFrom);
		applyPosition(id, GetDlgItemAs<CSliderCtrl>(id)->GetPos());
	}
	updateView();
	if (result)
		*result = 0;
}

void CVegetableWindDlg::OnCloseButton()
{
	ShowWindow(SW_HIDE);
}

} // namespace VXMI
