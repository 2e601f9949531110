/*
 * Edits the pools held by a water pool manager and moves them to and from XML banks. The list
 * selection is the central state: currentPool turns the selected row's stored id into a pool, and
 * showSelectedPool points the parameter wrappers at it before refreshing the controls. The range
 * editors reach the pool through those wrappers, while the check boxes and the size list go
 * through message handlers. The wrappers hold bare pointers, so they are detached before pools are
 * removed or loaded and bound again afterwards. Edits set _Modified, which a successful load or
 * save clears.
 */
#include "water_pool_editor.h"
#include "message_helpers.h"
#include "file_dialog.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "main_frame.h"
#include "ui/model.h"
#include "vyx/3d/water_height_map.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/o_xml.h"
#include "pool_id_dlg.h"
#include "tool_window.h"
#include "value_wrapper.h"

namespace VXMI
{

using namespace VXMISC;
using VX3D::CWaterHeightMap;

namespace
{
// The position in this table is also the row in the size list: OnInitDialog adds the rows in this
// order, and m_MapSize indexes both.
const uint32 MapSizes[] = {16, 32, 64, 128, 256, 512};
constexpr int tabSize = int(std::size(MapSizes));
const char* const Caption = "Vyx model inspector";

// Shown when a pool would take the bank past the cells it may hold.
void refuseBankCells(CWnd* w)
{
	// The two examples in the text describe the same total: 64 * 256 * 256 and 16 * 512 * 512 are
	// both 4194304 cells. They are fixed text, so they have to be kept in step with MaxBankCells
	// by hand.
	const std::string text = "The water pool bank would be too large to load: its pools may have " +
	                         std::to_string(CWaterHeightMap::MaxBankCells) +
	                         " map cells together (64 pools of size 256, 16 of 512)";
	w->MessageBox(text.c_str(), "error", MB_OK);
}

template <class W> CWaterHeightMap& whm(const W& w)
{
	vxassertmsg(w.Whm != nullptr, ("Whm"));
	return *w.Whm;
}
} // namespace

// The wrappers: each reads and writes one parameter of the selected pool.
float CWaterPoolEditor::CDampingWrapper::get() const
{
	// With no pool bound, the getters give zero and the setters do nothing. That is the state of
	// the wrappers while a pool is being deleted or a bank is being read.
	return Whm ? whm(*this).getDamping() : 0.f;
}
void CWaterPoolEditor::CDampingWrapper::set(const float& v)
{
	if (Whm)
		whm(*this).setDamping(v);
}
float CWaterPoolEditor::CWaterUnitSizeWrapper::get() const
{
	return Whm ? whm(*this).getUnitSize() : 0.f;
}
void CWaterPoolEditor::CWaterUnitSizeWrapper::set(const float& v)
{
	if (Whm)
		whm(*this).setUnitSize(v);
}
float CWaterPoolEditor::CFilterWeightWrapper::get() const
{
	return Whm ? whm(*this).getFilterWeight() : 0.f;
}
void CWaterPoolEditor::CFilterWeightWrapper::set(const float& v)
{
	if (Whm)
		whm(*this).setFilterWeight(v);
}
float CWaterPoolEditor::CImpulsionStrenghtWrapper::get() const
{
	return Whm ? whm(*this).getWaveIntensity() : 0.f;
}
void CWaterPoolEditor::CImpulsionStrenghtWrapper::set(const float& v)
{
	if (!Whm)
		return;
	// The pool takes its four wave settings in one call, so each wave setter reads the other three
	// back and passes them on unchanged.
	CWaterHeightMap& m = whm(*this);
	m.setWaves(v, m.getWavePeriod(), m.getWaveImpulsionRadius(), m.getBorderWaves());
}
float CWaterPoolEditor::CWavePeriodWrapper::get() const
{
	return Whm ? whm(*this).getWavePeriod() : 0.f;
}
void CWaterPoolEditor::CWavePeriodWrapper::set(const float& v)
{
	if (!Whm)
		return;
	CWaterHeightMap& m = whm(*this);
	m.setWaves(m.getWaveIntensity(), v, m.getWaveImpulsionRadius(), m.getBorderWaves());
}
uint32 CWaterPoolEditor::CWaveImpulsionRadiusWrapper::get() const
{
	return Whm ? whm(*this).getWaveImpulsionRadius() : 0;
}
void CWaterPoolEditor::CWaveImpulsionRadiusWrapper::set(const uint32& v)
{
	if (!Whm)
		return;
	CWaterHeightMap& m = whm(*this);
	m.setWaves(m.getWaveIntensity(), m.getWavePeriod(), v, m.getBorderWaves());
}
float CWaterPoolEditor::CPropagationTimeWrapper::get() const
{
	return Whm ? Whm->getPropagationTime() : 0.f;
}
void CWaterPoolEditor::CPropagationTimeWrapper::set(const float& v)
{
	if (Whm)
		Whm->setPropagationTime(v);
}

BEGIN_MESSAGE_MAP(CWaterPoolEditor, CToolWindow)
ON_WM_DESTROY()
ON_LBN_SELCHANGE(1211, &CWaterPoolEditor::OnSelChangePoolList)
ON_BN_CLICKED(1218, &CWaterPoolEditor::OnAddPool)
ON_BN_CLICKED(1171, &CWaterPoolEditor::OnDeletePool)
ON_BN_CLICKED(1172, &CWaterPoolEditor::OnRenamePool)
ON_CBN_SELCHANGE(1070, &CWaterPoolEditor::OnSelChangeMapSize)
ON_BN_CLICKED(1203, &CWaterPoolEditor::OnAutomaticWaves)
ON_BN_CLICKED(1055, &CWaterPoolEditor::OnBordersOnly)
ON_BN_CLICKED(1205, &CWaterPoolEditor::OnLoad)
ON_BN_CLICKED(1206, &CWaterPoolEditor::OnSave)
END_MESSAGE_MAP()

// Its place is day and night's, which the editor only reads.
CWaterPoolEditor::CWaterPoolEditor(VX3D::CWaterPoolManager* manager, CMainFrame* frame)
    : CToolWindow(3666, 32873, "daynight_dlg", false, frame), Manager(manager)
{
	// CEditMark dereferences this pointer without a test, so it is set before any range editor can
	// be given the mark.
	_EditMark.Modified = &_Modified;
}

CWaterPoolEditor::~CWaterPoolEditor()
{
	// The editors are made in OnInitDialog and are null until then; deleting null does nothing, so
	// a dialog that was never shown is destroyed correctly too.
	for (CEditableRange* e : std::initializer_list<CEditableRange*>{_Damping, _FilterWeight, _UnitSize, _Intensity,
	                                                                _Period, _PropagationTime, _Radius})
		delete e;
}

void CWaterPoolEditor::DoDataExchange(CDataExchange* dx)
{
	CToolWindow::DoDataExchange(dx);
	DDX_Control(dx, 1211, m_PoolList);
	DDX_CBIndex(dx, 1070, m_MapSize);
	DDX_Check(dx, 1203, m_AutomaticWaves);
	DDX_Check(dx, 1055, m_BordersOnly);
}

BOOL CWaterPoolEditor::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	CComboBox* sizes = GetDlgItemAs<CComboBox>(1070);
	sizes->ResetContent();
	for (uint32 s : MapSizes)
		sizes->AddString(std::to_string(s).c_str());
	// The editors do not exist yet, so this call only fills the list and binds the wrappers to the
	// first pool. The flags, the enabling and the map size are shown at the end of this method.
	fillPoolList();
	struct CEditorPlace
	{
		CEditableRange* Editor;
		int Placeholder;
	};
	_Damping = new CEditableRangeFloat("WATER_DAMPING", &_EditMark, 0.9f, 0.999f);
	_Damping->enableLowerBound(0.f, false);
	_Damping->enableUpperBound(1.f, true);
	_Damping->setWrapper(&_DampingWrapper);
	_FilterWeight = new CEditableRangeFloat("FILTER_WEIGHT", &_EditMark, 4.f, 10.f);
	_FilterWeight->enableLowerBound(0.f, false);
	_FilterWeight->setWrapper(&_FilterWeightWrapper);
	_UnitSize = new CEditableRangeFloat("WATER_UNIT_SIZE", &_EditMark, 0.1f, 1.f);
	_UnitSize->enableLowerBound(0.f, true);
	_UnitSize->setWrapper(&_UnitSizeWrapper);
	_Intensity = new CEditableRangeFloat("WAVE_IMPULSION_STRENGHT", &_EditMark, 0.2f, 3.f);
	_Intensity->setWrapper(&_IntensityWrapper);
	_Period = new CEditableRangeFloat("WAVE_PERIOD", &_EditMark, 0.f, 5.f);
	_Period->enableLowerBound(0.f, false);
	_Period->setWrapper(&_PeriodWrapper);
	_PropagationTime = new CEditableRangeFloat("PROPAGATION_TIME", &_EditMark, 0.f, 2.f);
	_PropagationTime->enableLowerBound(0.f, false);
	_PropagationTime->setWrapper(&_PropagationWrapper);
	_Radius = new CEditableRangeUInt("WAVE_IMPULSION_RADIUS", &_EditMark, 2, 5);
	_Radius->enableLowerBound(0, true);
	_Radius->setWrapper(&_RadiusWrapper);
	// Each editor is paired with the control of this dialog's template that marks its place. The
	// ids are local to the dialog: 1219 here is unrelated to the id field of the pool id prompt.
	const CEditorPlace places[] = {{_Damping, 1213}, {_FilterWeight, 1214},    {_UnitSize, 1212}, {_Intensity, 1215},
	                               {_Period, 1216},  {_PropagationTime, 1219}, {_Radius, 1217}};
	for (const CEditorPlace& p : places)
	{
		const CPoint at = controlOrigin(this, p.Placeholder);
		p.Editor->init(uint32(at.x), uint32(at.y), this);
	}
	showWaveFlags();
	enableWaveControls();
	updateMapSizeCtrl();
	return TRUE;
}

void CWaterPoolEditor::OnDestroy()
{
	// Only the windows go here; the objects live until the destructor. The test covers both an
	// editor never made and one without a window.
	for (CEditableRange* e : std::initializer_list<CEditableRange*>{_Damping, _FilterWeight, _UnitSize, _Intensity,
	                                                                _Period, _PropagationTime, _Radius})
		if (e && e->m_hWnd)
			e->DestroyWindow();
	CToolWindow::OnDestroy();
}

// Adds a row for a pool the manager must already hold, and returns that row. Pool 3 named "lake"
// reads "3 (lake)".
int CWaterPoolEditor::addPool(uint32 id)
{
	CString line;
	line.Format("%d (%s)", int(id), Manager->getPoolByID(id).getName().c_str());
	const int index = m_PoolList.AddString(line);
	vxassertmsg(index != LB_ERR, ("index != LB_ERR"));
	// The id travels as item data, so a selection is turned back into a pool without parsing the
	// row's text. Callers use the returned index because a sorted list box may not put the row
	// last.
	m_PoolList.SetItemData(index, LPARAM(id));
	return index;
}

uint32 CWaterPoolEditor::getCurrentPoolID()
{
	// This copies the controls into the members, so calling getCurrentPoolID or currentPool
	// overwrites any value put in m_MapSize, m_AutomaticWaves or m_BordersOnly that has not yet
	// been sent to the controls.
	UpdateData(TRUE);
	vxassertmsg(m_PoolList.GetCurSel() != LB_ERR, ("m_PoolList.GetCurSel() != LB_ERR"));
	const int sel = m_PoolList.GetCurSel();
	return sel == LB_ERR ? 0 : uint32(m_PoolList.GetItemData(sel));
}

CWaterHeightMap& CWaterPoolEditor::currentPool()
{
	return Manager->getPoolByID(getCurrentPoolID());
}

void CWaterPoolEditor::bindWrappersToPool(CWaterHeightMap* m)
{
	// All seven wrappers move together. A wrapper added to the class has to be added here as well,
	// or it would keep pointing at the pool selected before.
	_DampingWrapper.Whm = m;
	_UnitSizeWrapper.Whm = m;
	_FilterWeightWrapper.Whm = m;
	_IntensityWrapper.Whm = m;
	_PeriodWrapper.Whm = m;
	_RadiusWrapper.Whm = m;
	_PropagationWrapper.Whm = m;
}

void CWaterPoolEditor::fillPoolList()
{
	UpdateData(TRUE);
	m_PoolList.ResetContent();
	// The list is never left empty: a manager without pools gets one with default settings, which
	// makes selecting row 0 below valid.
	if (Manager->getNumPools() == 0)
		Manager->createWaterPool(VX3D::CWaterPoolSettings());
	for (uint i = 0; i < Manager->getNumPools(); ++i)
		addPool(Manager->getPoolID(i));
	m_PoolList.SetCurSel(0);
	bindWrappersToPool(&currentPool());
	// _Damping stands for all the editors: while it is null, OnInitDialog has not made them and
	// there is nothing to refresh.
	if (_Damping)
		showSelectedPool();
}

void CWaterPoolEditor::refreshEditors()
{
	for (CEditableRange* e : std::initializer_list<CEditableRange*>{_Damping, _FilterWeight, _UnitSize, _Intensity,
	                                                                _Period, _PropagationTime, _Radius})
		if (e && e->m_hWnd)
			e->refresh();
}

void CWaterPoolEditor::showSelectedPool()
{
	// Binding comes first, because the editors read their values through the wrappers.
	bindWrappersToPool(&currentPool());
	refreshEditors();
	showWaveFlags();
	enableWaveControls();
	updateMapSizeCtrl();
}

void CWaterPoolEditor::OnSelChangePoolList()
{
	showSelectedPool();
}

void CWaterPoolEditor::showWaveFlags()
{
	// The pool is fetched before the flags are set, since currentPool reads the check boxes back
	// into these same members.
	CWaterHeightMap& m = currentPool();
	m_AutomaticWaves = m.areWavesEnabled() ? 1 : 0;
	m_BordersOnly = m.getBorderWaves() ? 1 : 0;
	UpdateData(FALSE);
}

void CWaterPoolEditor::enableWaveControls()
{
	const bool on = currentPool().areWavesEnabled();
	const char* const tip = "Takes effect when automatic waves generation is enabled";
	// The bank keeps the propagation time only with the waves: it is edited with them.
	for (CEditableRange* e : std::initializer_list<CEditableRange*>{_Intensity, _Period, _PropagationTime, _Radius})
		if (e && e->m_hWnd)
		{
			e->enableWindow(on);
			// The tip is set on each direct child window of the editor, and it is set whether the
			// waves are on or off.
			for (HWND c = ::GetWindow(e->m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
				VXUI::setTooltip(c, tip);
		}
	if (CWnd* borders = GetDlgItem(1055))
	{
		borders->EnableWindow(on);
		VXUI::setTooltip(borders->m_hWnd, tip);
	}
}

void CWaterPoolEditor::updateMapSizeCtrl()
{
	// Finds the row of the pool's size: 64 is row 2. A size outside the table leaves the size list
	// as it was and trips the assertion.
	const uint32 size = currentPool().getSize();
	for (int i = 0; i < tabSize; ++i)
		if (MapSizes[i] == size)
		{
			m_MapSize = i;
			UpdateData(FALSE);
			return;
		}
	vxassertmsg(false, ("0"));
}

void CWaterPoolEditor::OnAddPool()
{
	CChoosePoolID dialog(false, this);
	// The prompt starts from the selected pool's id, so accepting it unchanged ends in the "Pool
	// already exists" box.
	dialog.PoolID = int(getCurrentPoolID());
	dialog.Name.clear();
	if (dialog.DoModal() != IDOK)
		return;
	const uint32 id = uint32(dialog.PoolID);
	if (Manager->hasPool(id))
	{
		MessageBox("Pool already exists", "error", MB_OK);
		return;
	}
	VX3D::CWaterPoolSettings settings;
	settings.PoolId = id;
	settings.PoolName = dialog.Name;
	// The cell limit is checked before anything is created, so a refusal leaves the manager, the
	// list and the modified mark alone.
	if (!Manager->canHoldPool(id, settings.GridSize))
	{
		refuseBankCells(this);
		return;
	}
	Manager->createWaterPool(settings);
	_Modified = true;
	// Selecting a row from code sends no selection message, so the new pool has to be shown
	// explicitly.
	m_PoolList.SetCurSel(addPool(id));
	showSelectedPool();
}

void CWaterPoolEditor::OnDeletePool()
{
	UpdateData(TRUE);
	if (m_PoolList.GetCount() == 1)
	{
		MessageBox("Must have at least one water pool", "error", MB_OK);
		return;
	}
	const int sel = m_PoolList.GetCurSel();
	if (sel == LB_ERR)
		return;
	// The wrappers point into the pool about to go, so they are detached first. The manager's pool
	// is removed before the row, because getCurrentPoolID needs the row still selected.
	bindWrappersToPool(nullptr);
	Manager->removePool(getCurrentPoolID());
	_Modified = true;
	m_PoolList.DeleteString(UINT(sel));
	m_PoolList.SetCurSel(0);
	showSelectedPool();
}

void CWaterPoolEditor::OnRenamePool()
{
	CChoosePoolID dialog(true, this);
	dialog.PoolID = int(getCurrentPoolID());
	dialog.Name = currentPool().getName();
	if (dialog.DoModal() != IDOK || dialog.Name == currentPool().getName())
		return;
	currentPool().setName(dialog.Name);
	_Modified = true;
	// The name is part of the row's text, so the list is rebuilt, which moves the selection to the
	// first row.
	fillPoolList();
}

void CWaterPoolEditor::OnSelChangeMapSize()
{
	UpdateData(TRUE);
	vxassertmsg(m_MapSize < tabSize, ("m_MapSize < tabSize"));
	// The index is -1 when the size list has no selection, so both ends are checked before it is
	// used on the table.
	if (m_MapSize < 0 || m_MapSize >= tabSize)
		return;
	if (!Manager->canHoldPool(getCurrentPoolID(), MapSizes[m_MapSize]))
	{
		refuseBankCells(this);
		// The size list already shows the refused size; this puts back the one the pool still has.
		updateMapSizeCtrl();
		return;
	}
	// Choosing the current size again is not an edit and leaves the modified mark as it was.
	if (currentPool().getSize() == MapSizes[m_MapSize])
		return;
	currentPool().setSize(MapSizes[m_MapSize]);
	_Modified = true;
}

void CWaterPoolEditor::OnAutomaticWaves()
{
	UpdateData(TRUE);
	currentPool().enableWaves(m_AutomaticWaves != 0);
	_Modified = true;
	enableWaveControls();
}

void CWaterPoolEditor::OnBordersOnly()
{
	UpdateData(TRUE);
	CWaterHeightMap& m = currentPool();
	m.setWaves(m.getWaveIntensity(), m.getWavePeriod(), m.getWaveImpulsionRadius(), m_BordersOnly != 0);
	_Modified = true;
}

// Whether a file begins as an XML document does (after a byte-order mark and blanks).
static bool startsAsXml(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	char head[64] = {};
	in.read(head, sizeof head);
	// Only the bytes actually read count: a short file gives a shorter view, and one that could
	// not be opened gives an empty view and so false.
	const std::string_view text(head, size_t(in.gcount()));
	// Searching backwards from position 0 can match only at the start. With a byte-order mark
	// followed by "\r\n<", the scan starts at 3, stops at 5 and finds the '<'.
	size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
	while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
		++at;
	return at < text.size() && text[at] == '<';
}

bool CWaterPoolEditor::loadBank(const std::string& path)
{
	CIFile f;
	if (!f.open(path))
	{
		const std::string why = CFile::whyNotReadable(path);
		MessageBox(("Unable to open file : " + path + (why.empty() ? "" : " (" + why + ")")).c_str(), Caption,
		           MB_OK | MB_ICONWARNING);
		return false;
	}
	bool read = false;
	try
	{
		CIXml xml;
		std::string notABank;
		if (!startsAsXml(path))
			notABank = "not an XML document";
		else if (!xml.init(f))
			notABank = "no XML document";
		if (!notABank.empty())
		{
			f.close();
			MessageBox(("Unable to init xml stream from file : " + path + ": not a water pool bank (" + notABank + ")")
			               .c_str(),
			           Caption, MB_OK | MB_ICONWARNING);
			return false;
		}
		// Reading can replace the pools, so the wrappers let go of them first. The failures
		// reported above return earlier and leave the pools and bindings untouched.
		bindWrappersToPool(nullptr);
		Manager->serial(xml);
		xml.release();
		// A pool whose waves are off holds no wave settings in the bank: those of a new pool.
		const VX3D::CWaterPoolSettings defaults;
		for (uint i = 0; i < Manager->getNumPools(); ++i)
		{
			CWaterHeightMap& m = Manager->getPoolByID(Manager->getPoolID(i));
			if (!m.areWavesEnabled())
				m.setWaves(defaults.WaveIntensity, defaults.WavePeriod, defaults.WaveImpulsionRadius,
				           m.getBorderWaves());
		}
		// Set last, so an exception anywhere above leaves it false.
		read = true;
	}
	catch (const Exception& e)
	{
		MessageBox(e.what(), Caption, MB_OK | MB_ICONWARNING);
	}
	f.close();
	// After a read that failed part-way the manager's pools changed too: bind to those it has.
	fillPoolList();
	// A failed read keeps the earlier mark, so edits made before it still count as unsaved.
	if (read)
		_Modified = false;
	return read;
}

bool CWaterPoolEditor::saveBank(const std::string& path)
{
	COFile f;
	if (!f.open(path, false, false, true))
	{
		// Taken at once, since later calls may change errno. Zero means no cause is known, and the
		// message then leaves it out.
		const int why = errno;
		MessageBox(
		    ("Unable to open file : " + path + (why ? std::string(" (") + std::strerror(why) + ")" : "")).c_str(),
		    Caption, MB_OK | MB_ICONWARNING);
		return false;
	}
	try
	{
		COXml xml;
		if (!xml.init(&f, "1.0"))
		{
			MessageBox(("Unable to init xml stream from file : " + path).c_str(), Caption, MB_OK | MB_ICONWARNING);
			return false;
		}
		// The same call as in loadBank; the kind of stream passed decides whether the bank is read
		// or written.
		Manager->serial(xml);
		// Flushing and closing happen inside the try, so an exception from either is reported and
		// the pools stay marked as modified.
		xml.flush();
		f.close();
	}
	catch (const Exception& e)
	{
		MessageBox(fileErrorText(e).c_str(), Caption, MB_OK | MB_ICONWARNING);
		return false;
	}
	_Modified = false;
	return true;
}

static CFileAsk waterPoolFiles()
{
	return {".wpf", "*.wpf", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "Vyx Water Pool Files (*.wpf)|*.wpf||"};
}

bool CWaterPoolEditor::saveThroughDialog()
{
	const auto path = askFileToSave(this, waterPoolFiles());
	// A cancelled dialog and a failed save both give false, which askToSaveBeforeClose passes on
	// to keep the pools.
	return path && saveBank(*path);
}

bool CWaterPoolEditor::askToSaveBeforeClose()
{
	if (!_Modified)
		return true;
	switch (MessageBox("The water pools have been modified, save them ?", Caption, MB_YESNOCANCEL | MB_ICONQUESTION))
	{
		case IDYES:
			return saveThroughDialog();
		case IDNO:
			return true;
		default:
			return false;
	}
}

void CWaterPoolEditor::OnLoad()
{
	// Answering No does not clear the mark, so cancelling the file dialog that follows leaves the
	// edits in place and still marked as unsaved.
	if (!askToSaveBeforeClose())
		return;
	if (auto path = askFileToOpen(this, waterPoolFiles()))
		loadBank(*path);
}

void CWaterPoolEditor::OnSave()
{
	saveThroughDialog();
}

} // namespace VXMI
