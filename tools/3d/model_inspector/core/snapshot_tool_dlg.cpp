/*
 * Turns the dialog's settings into a queue of shape paths and works through it from a timer, so
 * the window keeps handling messages between files. OnGo checks the settings and fills
 * FilesToProcess; OnTimer then renders the front path, drops it whatever the outcome, and logs the
 * end. That queue is also the running flag: updateControls greys the controls while it holds
 * anything, and clearing it is how a run is stopped. Settings live in the controls, the public
 * members and the registry, and saveSettings reads the controls first, so a member changed in code
 * must reach its control before a save.
 */
#include "snapshot_tool_dlg.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "edit_ex.h"
#include "inspector.h"
#include "window_places.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/texture_multi_file.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_common.h"
#include "win/registry.h"
#include "message_helpers.h"

namespace VXMI
{

using namespace VXMISC;
using VX3D::CVYXU;

namespace
{
const char* const SubKey = "snapshot_dlg";
const char* const Title = "Model inspector";
// In view order: front, right, left, top, bottom, back, the same order as the names in
// viewToString and the flags in renderFront. The ids are consecutive because the message map takes
// them as one range.
const int ViewChecks[6] = {1452, 1453, 1454, 1455, 1456, 1457};

// Gives def when the value is missing, has another type or is empty. The data may carry its
// terminator, so the text ends at the first null: the bytes 'a', 'b', 0 give "ab".
std::string readString(const std::string& key, const char* name, const std::string& def)
{
	VXWIN::CRegValue v;
	if (!VXWIN::CRegistry::instance().queryValue(VXWIN::HKeyCurrentUser, key, name, v) || v.Type != VXWIN::RegSz ||
	    v.Data.empty())
		return def;
	std::string s(v.Data.begin(), v.Data.end());
	if (const auto end = s.find('\0'); end != std::string::npos)
		s.resize(end);
	return s.empty() ? def : s;
}

// Puts the four bytes together lowest first, so 80 00 00 00 (hex) reads as 128. A value of any
// other type or length gives def.
uint32 readDword(const std::string& key, const char* name, uint32 def)
{
	VXWIN::CRegValue v;
	if (!VXWIN::CRegistry::instance().queryValue(VXWIN::HKeyCurrentUser, key, name, v) || v.Type != VXWIN::RegDword ||
	    v.Data.size() != 4)
		return def;
	return uint32(v.Data[0]) | uint32(v.Data[1]) << 8 | uint32(v.Data[2]) << 16 | uint32(v.Data[3]) << 24;
}

// Every missing folder of the path; a leading drive is skipped.
// Empty when made; else the system's reason.
std::string createDirectories(const std::string& path)
{
	std::string p = path;
	std::replace(p.begin(), p.end(), '\\', '/');
	size_t start = (p.size() >= 2 && p[1] == ':') ? 2 : 0;
	// Tries each prefix that ends at a slash or at the end of the path, parents first: "out/a/b"
	// checks "out", then "out/a", then "out/a/b", and makes those not yet there.
	for (size_t i = start; i <= p.size(); ++i)
		if (i == p.size() || p[i] == '/')
		{
			const std::string part = p.substr(0, i);
			if (part.empty() || part == "/" || CFile::isDirectory(part))
				continue;
			// A file in the way is no folder to go on in.
			if (CFile::fileExists(part))
				return std::strerror(ENOTDIR);
			// Cleared first so that an old error is not reported as this one's; if the call fails
			// without setting errno, EIO stands in and the caller still gets a non-empty reason.
			errno = 0;
			if (!CFile::createDirectory(part))
				return std::strerror(errno ? errno : EIO);
		}
	return CFile::isDirectory(p) ? std::string() : std::strerror(ENOTDIR);
}

std::string fileNamePart(const std::string& path)
{
	const size_t slash = path.find_last_of("/\\");
	return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

// The output mode has its own handler because it also decides whether the output path can be
// edited; the format and the two sizes only need saving.
BEGIN_MESSAGE_MAP(CSnapshotToolDlg, CDialog)
ON_WM_TIMER()
ON_WM_CLOSE()
ON_BN_CLICKED(1433, &CSnapshotToolDlg::OnBrowseInput)
ON_BN_CLICKED(1434, &CSnapshotToolDlg::OnBrowseOutput)
ON_BN_CLICKED(1438, &CSnapshotToolDlg::OnAddFilter)
ON_BN_CLICKED(1439, &CSnapshotToolDlg::OnRemoveFilter)
ON_BN_CLICKED(1440, &CSnapshotToolDlg::OnEditFilter)
ON_BN_CLICKED(1446, &CSnapshotToolDlg::OnGo)
ON_BN_CLICKED(1042, &CSnapshotToolDlg::OnStop)
ON_BN_CLICKED(1448, &CSnapshotToolDlg::OnCloseButton)
ON_BN_CLICKED(1459, &CSnapshotToolDlg::OnAllViews)
ON_BN_CLICKED(1460, &CSnapshotToolDlg::OnNoViews)
ON_BN_CLICKED(1458, &CSnapshotToolDlg::OnSave)
ON_CONTROL_RANGE(BN_CLICKED, 1452, 1457, &CSnapshotToolDlg::OnViewChange)
ON_EN_KILLFOCUS(1364, &CSnapshotToolDlg::OnSave)
ON_EN_KILLFOCUS(1365, &CSnapshotToolDlg::OnSave)
ON_CBN_SELCHANGE(1070, &CSnapshotToolDlg::OnOutputModeChange)
ON_CBN_SELCHANGE(1444, &CSnapshotToolDlg::OnSave)
END_MESSAGE_MAP()

CSnapshotToolDlg::CSnapshotToolDlg(CModelInspector* viewer, CWnd* parent) : CDialog(1149, parent), _Viewer(viewer)
{
	vxassertmsg(viewer != nullptr, ("viewer"));
}

// Ties the controls to the public members in both directions. The two list boxes are bound here as
// well, so _Log and _Filters can be used only after a first exchange. Each range check follows the
// transfer of its own field, and a size outside 1 to 1024 makes the exchange fail, which OnGo
// takes as a reason not to start.
void CSnapshotToolDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Control(dx, 1449, _Log);
	DDX_Control(dx, 1447, _Filters);
	DDX_Text(dx, 1345, OutputPath);
	DDX_Text(dx, 1445, InputPath);
	DDX_Check(dx, 1435, RecurseSubFolder);
	DDX_Text(dx, 1365, OutputHeight);
	DDV_MinMaxUInt(dx, OutputHeight, 1, 1024);
	DDX_Text(dx, 1364, OutputWidth);
	DDV_MinMaxUInt(dx, OutputWidth, 1, 1024);
	DDX_CBIndex(dx, 1444, Format);
	DDX_CBIndex(dx, 1070, OutputPathOption);
	DDX_Check(dx, 1451, DumpTextureSets);
	DDX_Check(dx, 1457, ViewBack);
	DDX_Check(dx, 1456, ViewBottom);
	DDX_Check(dx, 1452, ViewFront);
	DDX_Check(dx, 1454, ViewLeft);
	DDX_Check(dx, 1453, ViewRight);
	DDX_Check(dx, 1455, ViewTop);
	DDX_Check(dx, 1458, PostFixViewName);
}

BOOL CSnapshotToolDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	// Both combo boxes are filled before loadSettings, which selects their entries by index. The
	// order is part of the stored settings: format 1 is JPEG, and the modes 0, 1 and 2 are the
	// cases of outputFileName.
	CComboBox* format = GetDlgItemAs<CComboBox>(1444);
	format->ResetContent();
	format->AddString("TGA");
	format->AddString("JPEG");
	CComboBox* mode = GetDlgItemAs<CComboBox>(1070);
	mode->ResetContent();
	for (const char* m :
	     {"Custom output path", "Use root input path as output path", "Use current shape path as output path"})
		mode->AddString(m);
	loadSettings();
	// Ticks every 10 ms for as long as the dialog is open; OnTimer returns at once while nothing
	// is queued.
	SetTimer(1, 10);
	return TRUE;
}

// The names end up in the picture files' names. A number outside 0 to 5 asserts and otherwise
// gives an empty name.
std::string CSnapshotToolDlg::viewToString(int view)
{
	static const char* const names[] = {"front", "right", "left", "top", "bottom", "back"};
	vxassertmsg(view >= 0 && view < 6, ("view >= 0 && view < 6"));
	return view >= 0 && view < 6 ? names[view] : "";
}

void CSnapshotToolDlg::loadSettings()
{
	const std::string key = registryPath(SubKey);
	InputPath = readString(key, "InputPath", "").c_str();
	OutputPath = readString(key, "OutputPath", "").c_str();
	_Filters.ResetContent();
	std::vector<std::string> pieces;
	// The filters are stored as one comma-separated string, such as "a*.shape,b*.shape". As
	// readString treats an empty value as missing, a list saved empty comes back as "*.shape".
	splitStringNonEmpty(readString(key, "Filters", "*.shape"), ",", pieces);
	for (const std::string& f : pieces)
		_Filters.AddString(f.c_str());
	RecurseSubFolder = int(readDword(key, "RecurseSubFolder", 0));
	DumpTextureSets = int(readDword(key, "DumpTextureSets", 1));
	PostFixViewName = int(readDword(key, "PostFixViewName", 1));
	ViewBack = int(readDword(key, "ViewBack", 0));
	ViewBottom = int(readDword(key, "ViewBottom", 0));
	ViewFront = int(readDword(key, "ViewFront", 1));
	ViewLeft = int(readDword(key, "ViewLeft", 0));
	ViewRight = int(readDword(key, "ViewRight", 0));
	ViewTop = int(readDword(key, "ViewTop", 0));
	OutputWidth = readDword(key, "OutputWidth", 128);
	OutputHeight = readDword(key, "OutputHeight", 128);
	Format = int(readDword(key, "Format", 0));
	OutputPathOption = int(readDword(key, "OutputPathOption", 1));
	// Members go to the controls first, since updateControls looks at the combo box and check
	// boxes themselves and not at the members.
	UpdateData(FALSE);
	updateControls();
}

void CSnapshotToolDlg::saveSettings()
{
	// Fetches what the user has typed or ticked; without it the members would still hold the
	// values of the last exchange.
	UpdateData(TRUE);
	const std::string key = registryPath(SubKey);
	VXWIN::CRegistry& reg = VXWIN::CRegistry::instance();
	// With no key to write to, the settings are left unsaved and nothing is reported.
	if (!reg.createKey(VXWIN::HKeyCurrentUser, key))
		return;
	auto str = [&](const char* name, const std::string& v)
	{ reg.setValue(VXWIN::HKeyCurrentUser, key, name, VXWIN::CRegValue::fromString(v)); };
	auto dword = [&](const char* name, uint32 v)
	{ reg.setValue(VXWIN::HKeyCurrentUser, key, name, VXWIN::CRegValue::fromDword(v)); };
	str("InputPath", InputPath.str());
	str("OutputPath", OutputPath.str());
	std::string joined;
	for (const std::string& f : filters())
		joined += (joined.empty() ? "" : ",") + f;
	str("Filters", joined);
	dword("RecurseSubFolder", uint32(RecurseSubFolder));
	dword("DumpTextureSets", uint32(DumpTextureSets));
	dword("PostFixViewName", uint32(PostFixViewName));
	dword("ViewBack", uint32(ViewBack));
	dword("ViewBottom", uint32(ViewBottom));
	dword("ViewFront", uint32(ViewFront));
	dword("ViewLeft", uint32(ViewLeft));
	dword("ViewRight", uint32(ViewRight));
	dword("ViewTop", uint32(ViewTop));
	dword("OutputWidth", OutputWidth);
	dword("OutputHeight", OutputHeight);
	dword("Format", uint32(Format));
	dword("OutputPathOption", uint32(OutputPathOption));
}

// The list box is the only place the filters are held, so saving and matching both read them from
// here.
std::vector<std::string> CSnapshotToolDlg::filters() const
{
	std::vector<std::string> r;
	for (int i = 0; i < _Filters.GetCount(); ++i)
	{
		CString s;
		_Filters.GetText(i, s);
		r.push_back(s.str());
	}
	return r;
}

std::vector<std::string> CSnapshotToolDlg::log() const
{
	std::vector<std::string> r;
	for (int i = 0; i < _Log.GetCount(); ++i)
	{
		CString s;
		_Log.GetText(i, s);
		r.push_back(s.str());
	}
	return r;
}

void CSnapshotToolDlg::addLog(const std::string& line)
{
	_Log.AddString(line.c_str());
}

// Counts the ticked boxes and not the members, so it is right even before an exchange has copied
// them over.
int CSnapshotToolDlg::countViews()
{
	int n = 0;
	for (int id : ViewChecks)
		n += IsDlgButtonChecked(id) ? 1 : 0;
	return n;
}

void CSnapshotToolDlg::updateControls()
{
	// Callers must change FilesToProcess before calling this. The view boxes are not in the list
	// below, so they stay usable during a run, and renderFront picks up a change with the next
	// file.
	const bool running = !FilesToProcess.empty();
	for (int id : {1445, 1433, 1434, 1435, 1070, 1447, 1438, 1439, 1440, 1364, 1365, 1444, 1446, 1451})
		if (CWnd* w = GetDlgItem(id))
			w->EnableWindow(!running);
	const int mode = GetDlgItemAs<CComboBox>(1070)->GetCurSel();
	if (CWnd* w = GetDlgItem(1345))
		w->EnableWindow(!running && mode == 0);
	// The view name is optional only with exactly one view; with more, outputFileName adds it
	// regardless, to keep the pictures apart.
	if (CWnd* w = GetDlgItem(1458))
		w->EnableWindow(!running && countViews() == 1);
	if (CWnd* w = GetDlgItem(1042))
		w->EnableWindow(running);
}

void CSnapshotToolDlg::setViews(int on)
{
	ViewBack = ViewBottom = ViewFront = ViewLeft = ViewRight = ViewTop = on;
	// The boxes must be set before saveSettings, whose exchange would otherwise read the old ticks
	// back over the members.
	for (int id : ViewChecks)
		CheckDlgButton(id, UINT(on));
	saveSettings();
	updateControls();
}

void CSnapshotToolDlg::OnAllViews()
{
	setViews(1);
}

void CSnapshotToolDlg::OnNoViews()
{
	setViews(0);
}

void CSnapshotToolDlg::OnViewChange(UINT)
{
	saveSettings();
	updateControls();
}

void CSnapshotToolDlg::OnOutputModeChange()
{
	saveSettings();
	updateControls();
}

void CSnapshotToolDlg::OnBrowseInput()
{
	std::string path;
	if (browseFolder(m_hWnd, "Choose input path for the snapshot tool", path))
	{
		// Takes in the other controls' current contents first, because the exchange back to the
		// dialog rewrites them all and would undo unsaved typing.
		UpdateData(TRUE);
		InputPath = path.c_str();
		UpdateData(FALSE);
	}
	saveSettings();
}

void CSnapshotToolDlg::OnBrowseOutput()
{
	std::string path;
	if (browseFolder(m_hWnd, "Choose output path for the snapshot tool", path))
	{
		UpdateData(TRUE);
		OutputPath = path.c_str();
		UpdateData(FALSE);
	}
	saveSettings();
}

void CSnapshotToolDlg::OnAddFilter()
{
	CChooseName dialog("*.shape", this);
	if (dialog.DoModal() == IDOK && !dialog.getName().empty())
	{
		_Filters.AddString(dialog.getName().c_str());
		saveSettings();
	}
}

void CSnapshotToolDlg::OnRemoveFilter()
{
	const int sel = _Filters.GetCurSel();
	if (sel != LB_ERR)
		_Filters.DeleteString(UINT(sel));
}

void CSnapshotToolDlg::OnEditFilter()
{
	const int sel = _Filters.GetCurSel();
	if (sel == LB_ERR)
		return;
	CString current;
	_Filters.GetText(sel, current);
	CChooseName dialog(current.str(), this);
	if (dialog.DoModal() == IDOK && !dialog.getName().empty())
	{
		// Deleting and inserting at the same index replaces the text and leaves the filter at its
		// place in the list.
		_Filters.DeleteString(UINT(sel));
		_Filters.InsertString(sel, dialog.getName().c_str());
		_Filters.SetCurSel(sel);
		saveSettings();
	}
}

void CSnapshotToolDlg::OnStop()
{
	// Emptying the queue is all it takes: the next tick finds nothing and returns early, so a
	// stopped run does not log "Done !".
	FilesToProcess.clear();
	updateControls();
}

void CSnapshotToolDlg::OnCloseButton()
{
	saveSettings();
	SendMessage(WM_CLOSE);
}

void CSnapshotToolDlg::OnClose()
{
	// Saved while the controls still exist, as saveSettings reads them.
	saveSettings();
	KillTimer(1);
	EndDialog(IDCANCEL);
}

// Checks everything that can be told in advance, then only fills the queue; the rendering starts
// with the next timer tick. Each failed check warns and returns with the queue as it was.
void CSnapshotToolDlg::OnGo()
{
	if (!UpdateData(TRUE))
		return;
	auto warn = [&](const char* text) { MessageBox(text, Title, MB_OK | MB_ICONWARNING); };
	if (countViews() == 0)
		return warn("No views were selected ! No snapshot will be taken.");
	if (InputPath.IsEmpty())
		return warn("Input path is empty !");
	if (!CFile::isDirectory(InputPath.str()))
		return warn("Input path not found !");
	// Only the custom mode uses OutputPath, so the other modes neither check nor create it.
	if (OutputPathOption == 0)
	{
		if (OutputPath.IsEmpty())
			return warn("Output path is empty!");
		if (!CFile::isDirectory(OutputPath.str()))
		{
			if (MessageBox("Output directory was not found, create it ?", Title, MB_OKCANCEL | MB_ICONWARNING) != IDOK)
				return;
			if (const std::string why = createDirectories(OutputPath.str()); !why.empty())
				return warn(("Output path creation failed! " + why).c_str());
		}
	}
	// The desktop's client area is the display's current mode.
	DEVMODEA desktop{};
	desktop.dmSize = sizeof(desktop);
	::EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &desktop);
	if (desktop.dmPelsWidth < OutputWidth || desktop.dmPelsHeight < OutputHeight)
		return warn("The snapshot tool require that the desktop resolution be greater than the snapshot size. Please "
		            "enlarge the desktop or choose a smaller snapshot size.");
	_Log.ResetContent();
	addLog("Getting path content ...");
	std::vector<std::string> files;
	CPath::listPathContent(InputPath.str(), RecurseSubFolder != 0, false, true, files);
	if (files.empty())
	{
		addLog("No files found!");
		return;
	}
	FilesToProcess.clear();
	const std::vector<std::string> patterns = filters();
	for (const std::string& f : files)
	{
		// Only the file name is matched, in lower case like the pattern: "C:/In/Oak.SHAPE" is
		// tested as "oak.shape" and passes "*.shape". Folder names play no part.
		const std::string name = toLower(fileNamePart(f));
		for (const std::string& p : patterns)
			if (matchWildcard(name, toLower(p)))
			{
				FilesToProcess.push_back(f);
				// One match is enough; going on would queue a file twice when two filters fit it.
				break;
			}
	}
	if (FilesToProcess.empty())
	{
		addLog("File(s) were found, but no file match the filters! Please check the path or the list or filters");
		return;
	}
	addLog(std::to_string(FilesToProcess.size()) + " files to process");
	updateControls();
}

std::string CSnapshotToolDlg::outputFileName(const std::string& shapePath, int view, uint32 textureSet,
                                             uint32 textureSetCount, int viewCount) const
{
	std::string n = shapePath;
	const size_t dot = n.find_last_of('.');
	const size_t slash = n.find_last_of("/\\");
	// A dot counts as the extension's only after the last slash, so "C:/v1.2/oak" keeps its folder
	// name whole.
	if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
		n.resize(dot);
	// Suffixes come in the order set, view: "oak.shape" with set 1 of 3 seen from the top becomes
	// "oak_1_top.tga". With a single set the number is left out.
	if (textureSetCount > 1)
		n += "_" + std::to_string(textureSet);
	if (viewCount != 1 || PostFixViewName)
		n += "_" + viewToString(view);
	n += Format == 1 ? ".jpg" : ".tga";
	// Modes 0 and 1 keep just the file name, so subfolders of the input are not rebuilt in the
	// output; any other mode writes beside the shape.
	switch (OutputPathOption)
	{
		case 0:
			return OutputPath.str() + "/" + fileNamePart(n);
		case 1:
			return InputPath.str() + "/" + fileNamePart(n);
		default:
			return n;
	}
}

void CSnapshotToolDlg::setCamFromView(uint32 view, VX3D::CCamera* camera, const CAABBox& box)
{
	const CVector c = box.getCenter();
	const CVector h = box.getHalfSize();
	CMatrix m;
	// The two vertical views set their axes outright. In both, the second axis points from the
	// camera towards the box: down for view 3, which stands above it, and up for view 4, which
	// stands below.
	switch (view)
	{
		case 3:
			m.setRot(CVector(1, 0, 0), CVector(0, 0, -1), CVector(0, 1, 0));
			m.setPos(c + CVector(0, 0, 3));
			camera->setTransformMode(VX3D::ITransformable::DirectMatrix);
			camera->setMatrix(m);
			return;
		case 4:
			m.setRot(CVector(1, 0, 0), CVector(0, 0, 1), CVector(0, -1, 0));
			m.setPos(c - CVector(0, 0, 3));
			camera->setTransformMode(VX3D::ITransformable::DirectMatrix);
			camera->setMatrix(m);
			return;
		default:
			break;
	}
	static const CVector dirs[6] = {CVector(0, -1, 0), CVector(1, 0, 0),  CVector(-1, 0, 0),
	                                CVector(0, 0, 1),  CVector(0, 0, -1), CVector(0, 1, 0)};
	// The distance grows with the largest half size: a half size of (1, 2, 0.5) gives 6, so view 0
	// looks from 6 units along -y. The entries for views 3 and 4 only keep the table's indices
	// aligned, as those views have returned above.
	const float dist = 3.f * std::max({h.x, h.y, h.z});
	camera->lookAt(c + dirs[view < 6 ? view : 0] * dist, c, 0.f);
}

void CSnapshotToolDlg::OnTimer(UINT_PTR id)
{
	if (id != 1 || FilesToProcess.empty())
		return;
	// One bad file must not end the run: its error is logged and the loop goes on with the next
	// path.
	try
	{
		renderFront();
	}
	catch (const std::exception& e)
	{
		// Told where the user looks too, with its reason.
		const std::string why = fileErrorText(e);
		vxwarning("%s", why.c_str());
		addLog(why);
	}
	// Dropped after success and failure alike; a file that cannot be read would otherwise be tried
	// again on every tick.
	if (!FilesToProcess.empty())
		FilesToProcess.pop_front();
	if (FilesToProcess.empty())
	{
		addLog("Done !");
		updateControls();
	}
}

// Builds a scene for the front path alone, loads the shape, frames it by its bounding box and
// writes one picture per ticked view and texture set. It throws on failure and leaves the queue
// alone, which is OnTimer's to advance.
void CSnapshotToolDlg::renderFront()
{
	VX3D::IDriver* driver = CVYXU::Driver;
	if (!driver)
		throw Exception("no 3D driver");
	const std::string path = FilesToProcess.front();
	VX3D::CScene::registerBasics();
	VX3D::CScene scene(false);
	scene.initDefaultRoots();
	scene.initQuadGridClipManager();
	scene.setDriver(driver);
	scene.setViewport(VX3D::CViewport());
	scene.enableLightingSystem(true);
	scene.setAmbientGlobal(CRGBA(255, 255, 255, 255));
	VX3D::CShapeBank bank;
	scene.setShapeBank(&bank);
	auto* camera = static_cast<VX3D::CCamera*>(scene.createModel(VX3D::CameraClassId));
	scene.setCam(camera);
	camera->setFrustum(0.1f, 0.1f, 0.1f, 5000.f, true);

	addLog(path);
	CIFile f;
	if (!f.open(path))
		throw EFileNotOpened(path);
	VX3D::CShapeStream stream;
	stream.serial(f);
	VX3D::IShape* shape = stream.getShapePointer();
	if (!shape)
		throw Exception("no shape in " + path);
	CAABBox box;
	shape->getAABBox(box);
	// The shape must be in the bank before createInstance, which looks it up by this name.
	bank.add("shape", shape);
	VX3D::CTransformShape* instance = scene.createInstance("shape");
	if (!instance)
		throw Exception("can't instance " + path);
	const CMatrix matrix = instance->getMatrix();
	instance->setTransformMode(VX3D::ITransformable::DirectMatrix);
	CMatrix kept = matrix;
	kept.setPos(CVector(0, 0, 0));
	instance->setMatrix(kept);
	box = CAABBox::transformAABBox(matrix, box);

	// Becomes the largest file count of any multi-file texture in the first four stages of the
	// materials: textures with 1 and 3 files give 3 sets, so each view is taken three times. It
	// stays 1 for other shapes or when sets are not asked for.
	uint32 textureSets = 1;
	auto* mbi = dynamic_cast<VX3D::CMeshBaseInstance*>(instance);
	auto* meshBase = dynamic_cast<VX3D::CMeshBase*>(shape);
	if (DumpTextureSets && mbi && meshBase)
		for (uint32 m = 0; m < meshBase->getNbMaterial(); ++m)
			for (uint8 s = 0; s < 4; ++s)
				if (auto* multi = dynamic_cast<VX3D::CTextureMultiFile*>(meshBase->getMaterial(m).getTexture(s)))
					textureSets = std::max(textureSets, uint32(multi->getNumFileName()));

	if (auto* psm = dynamic_cast<VX3D::CParticleSystemModel*>(instance))
	{
		if (!psm->getPS())
			psm->reallocRsc();
		if (VX3D::CParticleSystem* ps = psm->getPS())
		{
			// A particle system has little to show at its start, so it is run through half its
			// estimated duration in steps of half the time threshold: a duration of 4 with a
			// threshold of 0.1 takes about 40 steps of 0.05. A step of zero would never end the
			// loop, hence the test.
			const float d = ps->estimateDuration();
			const float s = ps->getTimeTheshold() / 2.f;
			// Static because the system is given its address, which must outlive this block.
			static const CMatrix identity;
			ps->setSysMat(&identity);
			if (s > 0.f && psm->getPSShape())
				for (float t = 0.f; t < d / 2.f; t += s)
					ps->step(VX3D::PSMotion, s, *psm->getPSShape(), *psm);
			// Replaces the shape's own box, so the camera frames the particles where the steps
			// have left them.
			ps->computeBBox(box);
		}
	}

	camera->setTransformMode(VX3D::ITransformable::DirectMatrix);
	const int viewCount = countViews();
	// Must keep the order of viewToString and setCamFromView, as the index is passed to both.
	const int flags[6] = {ViewFront, ViewRight, ViewLeft, ViewTop, ViewBottom, ViewBack};
	for (int view = 0; view < 6; ++view)
	{
		if (!flags[view])
			continue;
		setCamFromView(uint32(view), camera, box);
		for (uint32 set = 0; set < textureSets; ++set)
		{
			if (mbi)
				mbi->selectTextureSet(set);
			driver->clearRGBABuffer(_Viewer->getBackGroundColor());
			driver->clearZBuffer(1.f);
			scene.render();
			VXMISC::CBitmap picture;
			// Read before the buffers are swapped, since the drawn buffer's contents cannot be
			// relied on after a swap.
			driver->getBuffer(picture);
			if (picture.getWidth() == 0 || picture.getHeight() == 0)
				addLog("Couldn't take window snapshot! window too small ?");
			else
			{
				// The grabbed picture comes in the size of the driver's buffer and is brought to
				// the requested size here.
				picture.resample(sint32(OutputWidth), sint32(OutputHeight));
				const std::string out = outputFileName(path, view, set, textureSets, viewCount);
				COFile o;
				if (!o.open(out, false, false, true))
					throw EFile(out, openForWriteFailedText(out, errno));
				if (Format == 1)
					picture.writeJPG(o, 80);
				else
					picture.writeTGA(o, 32);
				o.close();
			}
			driver->swapBuffers();
		}
	}
	// The instance goes first, while the shape it was made from is still in the bank.
	scene.deleteInstance(instance);
	scene.deleteModel(camera);
	bank.reset();
	scene.setDriver(nullptr);
}

} // namespace VXMI
