// The utility object, the options file and its dialog, the choosers, the end of the host.
#include "vyx_export.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include "resource.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "win/process_end.h"

using namespace VXMISC;

CExportOptions theExportOptions;
CVyxExport theCVyxExport;
Interface* theIP = nullptr;

namespace
{
HWND PanelPage = nullptr;
constexpr size_t MaxPath = 260;
constexpr int OptionsTextSize = 1024;

// Copies a text into a caller's buffer of size bytes, cut to fit.
void copyText(char* buffer, size_t size, const std::string& text)
{
	// One byte is kept for the terminator: 300 characters into a buffer of 260 leave 259. size
	// must be at least 1, since size - 1 would wrap around at 0.
	const size_t n = std::min(text.size(), size - 1);
	std::memcpy(buffer, text.data(), n);
	buffer[n] = 0;
}
} // namespace

CVyxExport::~CVyxExport()
{
	delete _ExportVyx;
}

void CVyxExport::BeginEditParams(Interface* ip, IUtil*)
{
	theIP = ip;
	// An exporter left from an earlier command is dropped when the panel opens; init makes the
	// next one.
	delete _ExportVyx;
	_ExportVyx = nullptr;
	if (ip)
		PanelPage = ip->AddRollupPage(getVyxExportModule(), MAKEINTRESOURCE(IDD_PANEL), CVyxExportDlgProc,
		                              GetString(IDS_PARAMS), 0, 0, ROLLUP_CAT_STANDARD);
}

void CVyxExport::EndEditParams(Interface* ip, IUtil*)
{
	// From here until the next init there is no options path and getSelectedNode adds nothing, as
	// both go through _Ip.
	_Ip = nullptr;
	delete _ExportVyx;
	_ExportVyx = nullptr;
	// A call without an interface falls back on the one BeginEditParams stored, so the page can
	// still be removed.
	if (Interface* host = ip ? ip : theIP)
		host->DeleteRollupPage(PanelPage);
	PanelPage = nullptr;
}

void CVyxExport::init(bool view, bool errorInDialog, Interface* ip, bool loadOptions)
{
	delete _ExportVyx;
	// Cleared before the new exporter is constructed, so an exception on the way cannot leave a
	// dangling pointer for the destructor to delete again.
	_ExportVyx = nullptr;
	// Must come before the options are loaded: exportOptionsPath asks this interface for the
	// directory and gives an empty path without it.
	_Ip = ip;
	if (loadOptions)
		loadExportOptions();
	_ExportVyx = new CExportVyx(errorInDialog, view, view, ip, "Vyx Export", &theExportOptions);
}

void CVyxExport::getSelectedNode(std::vector<INode*>& nodes)
{
	if (!_Ip)
		return;
	for (int i = 0; i < _Ip->GetSelNodeCount(); ++i)
		nodes.push_back(_Ip->GetSelNode(i));
}

// Choosers ----------------------------------------------------------------------------------

bool CVyxExport::SelectFileForSave(HWND owner, const char* title, const char* filter, char* path)
{
	// With the error code a missing current directory gives an empty folder instead of an
	// exception.
	std::error_code ec;
	const std::string current = std::filesystem::current_path(ec).string();
	const std::string given = path ? path : "";
	std::string folder = current, name;
	if (!given.empty())
	{
		// Either kind of slash splits the path: "out/a.shape" gives the folder "out/" and the name
		// "a.shape". A bare "a.shape" keeps the current directory, and a path ending in a slash
		// leaves the name empty.
		const size_t slash = given.find_last_of("/\\");
		if (slash == std::string::npos)
			name = given;
		else
		{
			folder = given.substr(0, slash + 1);
			name = given.substr(slash + 1);
		}
	}
	char file[MaxPath];
	// The dialog reads its proposed name from this buffer and writes the full chosen path back
	// into it, so the caller's path is not touched while the dialog runs.
	copyText(file, sizeof(file), name);

	OPENFILENAMEA ofn{};
	ofn.lStructSize = sizeof(ofn);
	ofn.hwndOwner = owner;
	ofn.hInstance = nullptr;
	ofn.lpstrFilter = filter;
	ofn.lpstrCustomFilter = nullptr;
	ofn.nFilterIndex = 0;
	ofn.lpstrFile = file;
	ofn.nMaxFile = DWORD(sizeof(file));
	ofn.lpstrInitialDir = folder.c_str();
	ofn.lpstrTitle = title;
	ofn.Flags = OFN_LONGNAMES | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
	ofn.lpstrDefExt = "*";
	const BOOL chosen = GetSaveFileNameA(&ofn);
	// A cancelled dialog leaves the caller's path as it was.
	if (chosen && path)
		copyText(path, MaxPath, file);
	return chosen != 0;
}

bool CVyxExport::SelectDir(HWND owner, const char* title, char* path)
{
	BROWSEINFOA info{};
	info.hwndOwner = owner;
	info.pidlRoot = nullptr;
	// The browser writes the folder's display name here, which takes up to MAX_PATH characters;
	// the full path replaces it below.
	info.pszDisplayName = path;
	info.lpszTitle = title;
	info.ulFlags = 0;
	info.lpfn = nullptr;
	PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&info);
	if (!list)
		return false;
	char folder[MaxPath];
	const bool ok = SHGetPathFromIDListA(list, folder) != 0;
	// The item list belongs to the caller of the browser, so it is released before the result is
	// tested and both returns are covered.
	CoTaskMemFree(list);
	if (!ok)
		return false;
	copyText(path, MaxPath, folder);
	return true;
}

bool fileExist(const char* path)
{
	// Directories are refused first because a read-only open succeeds on them too.
	if (!path || !*path || CFile::isDirectory(path))
		return false;
	// A pipe with no writer does not hold the open.
	const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return false;
	::close(fd);
	return true;
}

void terminateHostProcess()
{
	// A fixed failure code: batch drivers must tell this end from a normal exit.
	VXWIN::endProcess(1);
}

// Options file ------------------------------------------------------------------------------

std::string exportOptionsPath()
{
	Interface* ip = theCVyxExport._Ip;
	const char* dir = ip ? ip->GetDir(APP_PLUGCFG_DIR) : nullptr;
	if (!dir || !*dir)
		return std::string();
	return std::string(dir) + "/VyxExportScene.cfg";
}

void loadExportOptions()
{
	// No path or no file is not an error: the options in memory stay as they are and no message
	// appears.
	const std::string path = exportOptionsPath();
	if (path.empty() || !fileExist(path.c_str()))
		return;
	try
	{
		// The file is there: one that does not open is as unreadable as a short one.
		CIFile file;
		if (!file.open(path))
			throw EFileNotOpened(path);
		theExportOptions.serial(file);
	}
	catch (...)
	{
		Interface* ip = theCVyxExport._Ip;
		MessageBoxA(ip ? ip->GetMAXHWnd() : nullptr, "VyxExportScene.cfg corrupted or old version", "Error",
		            MB_OK | MB_ICONWARNING);
	}
}

bool saveExportOptions()
{
	const std::string path = exportOptionsPath();
	if (path.empty())
		return false;
	try
	{
		COFile file;
		if (!file.open(path, false, false, true))
			return false;
		// The copy is what gets serialised, so writing cannot alter the live options.
		CExportOptions options = theExportOptions;
		options.serial(file);
		// Closed inside the try block, so an exception raised while closing makes the save fail
		// instead of passing for a success.
		file.close();
		return true;
	}
	catch (const Exception& e)
	{
		vxwarning("Can't write %s: %s", path.c_str(), e.what());
		return false;
	}
}

// Dialogs -----------------------------------------------------------------------------------

namespace
{

void setCheck(HWND dialog, int id, bool on)
{
	CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

bool checked(HWND dialog, int id)
{
	// An indeterminate button or a missing control counts as not checked.
	return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// A float edit read with "%f": text that is no number gives 0.
float readFloat(HWND dialog, int id)
{
	char text[OptionsTextSize];
	GetDlgItemTextA(dialog, id, text, OptionsTextSize);
	const char* end = nullptr;
	// The end pointer tells a failed scan from a real 0: for "abc" it stays at the start of the
	// text. Characters after a valid number are ignored.
	const float value = scanFloat(text, &end);
	return end == text ? 0.f : value;
}

void fillOptions(HWND dialog)
{
	const CExportOptions& o = theExportOptions;
	setCheck(dialog, IDC_EXCLUDE, o.ExcludeNonSelected);
	setCheck(dialog, IDC_SHADOW, o.Shadow);
	setCheck(dialog, IDC_EXPORT_LIGHTING, o.ExportLighting);
	setCheck(dialog, IDC_EXPORT_BG_COLOR, o.ExportBgColor);
	setCheck(dialog, IDC_OUTPUT_LIGHTMAP_LOG, o.OutputLightmapLog);
	setCheck(dialog, IDC_SHOWLUMEL, o.ShowLumel);
	setCheck(dialog, IDC_TEST_SURFACE_LIGHTING, o.TestSurfaceLighting);
	SetDlgItemTextA(dialog, IDC_EDITEXPORTLIGHTING, o.LightmapPath.c_str());
	// A method other than 0 or 1 checks neither button, and readOptions then keeps the value as it
	// was.
	setCheck(dialog, IDC_RADIORAYTRACE, o.LightMethod == 0);
	setCheck(dialog, IDC_RADIOSOFTSHADOW, o.LightMethod == 1);
	SetDlgItemTextA(dialog, IDC_EDITLUMELSIZE, formatFixed(o.LumelSize).c_str());
	SetDlgItemTextA(dialog, IDC_EDITCELLSIZE, formatFixed(o.SurfaceCellSize).c_str());
	SetDlgItemTextA(dialog, IDC_EDITDELTAZ, formatFixed(o.SurfaceDeltaZ).c_str());
	// The option holds the samples along one side, while the buttons' labels give the total: 4
	// checks the button labelled "16x". A value other than 1, 2, 4 or 8 checks none of them.
	setCheck(dialog, IDC_RADIOSS1, o.OverSampling == 1);
	setCheck(dialog, IDC_RADIOSS2, o.OverSampling == 2);
	setCheck(dialog, IDC_RADIOSS3, o.OverSampling == 4);
	setCheck(dialog, IDC_RADIOSS4, o.OverSampling == 8);
}

// The inverse of fillOptions: an option added to one needs its line in the other, or the dialog
// shows or stores a stale value. It changes theExportOptions in memory only; writing the file is a
// separate call to saveExportOptions.
void readOptions(HWND dialog)
{
	CExportOptions& o = theExportOptions;
	o.ExcludeNonSelected = checked(dialog, IDC_EXCLUDE);
	o.Shadow = checked(dialog, IDC_SHADOW);
	o.ExportLighting = checked(dialog, IDC_EXPORT_LIGHTING);
	o.ExportBgColor = checked(dialog, IDC_EXPORT_BG_COLOR);
	o.OutputLightmapLog = checked(dialog, IDC_OUTPUT_LIGHTMAP_LOG);
	o.ShowLumel = checked(dialog, IDC_SHOWLUMEL);
	o.TestSurfaceLighting = checked(dialog, IDC_TEST_SURFACE_LIGHTING);
	char text[OptionsTextSize];
	GetDlgItemTextA(dialog, IDC_EDITEXPORTLIGHTING, text, OptionsTextSize);
	o.LightmapPath = text;
	if (checked(dialog, IDC_RADIORAYTRACE))
		o.LightMethod = 0;
	if (checked(dialog, IDC_RADIOSOFTSHADOW))
		o.LightMethod = 1;
	o.LumelSize = readFloat(dialog, IDC_EDITLUMELSIZE);
	o.SurfaceCellSize = readFloat(dialog, IDC_EDITCELLSIZE);
	o.SurfaceDeltaZ = readFloat(dialog, IDC_EDITDELTAZ);
	if (checked(dialog, IDC_RADIOSS1))
		o.OverSampling = 1;
	if (checked(dialog, IDC_RADIOSS2))
		o.OverSampling = 2;
	if (checked(dialog, IDC_RADIOSS3))
		o.OverSampling = 4;
	if (checked(dialog, IDC_RADIOSS4))
		o.OverSampling = 8;
}

} // namespace

INT_PTR OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
	switch (message)
	{
		case WM_INITDIALOG:
		{
			// The interface of the last command comes first; before any init, or after the panel
			// closed, the one kept from the panel serves as the owner to centre on.
			Interface* ip = theCVyxExport._Ip ? theCVyxExport._Ip : theIP;
			CenterWindow(dialog, ip ? ip->GetMAXHWnd() : nullptr);
			ShowWindow(dialog, SW_SHOWNORMAL);
			fillOptions(dialog);
			return TRUE;
		}
		case WM_COMMAND:
			switch (LOWORD(wParam))
			{
				case IDOK:
					// The controls are read before the dialog is told to end, while they still
					// exist.
					readOptions(dialog);
					EndDialog(dialog, 1);
					return TRUE;
				case IDCANCEL:
					EndDialog(dialog, 0);
					return TRUE;
				case IDC_BUTTONEXPORTLIGHTING:
				{
					// The browser needs MAX_PATH; a longer path set by a script is cut to the buffer.
					char folder[OptionsTextSize];
					copyText(folder, sizeof(folder), theExportOptions.LightmapPath);
					if (CVyxExport::SelectDir(dialog, "LightMaps Directory", folder))
					{
						theExportOptions.LightmapPath = folder;
						// On OK readOptions takes the path from this edit, so without the new text
						// the old folder would overwrite the chosen one.
						SetDlgItemTextA(dialog, IDC_EDITEXPORTLIGHTING, folder);
					}
					return TRUE;
				}
				default:
					// FALSE hands a command not treated here back to the default dialog handling.
					return FALSE;
			}
		case WM_CLOSE:
			EndDialog(dialog, 1);
			return TRUE;
		case WM_DESTROY:
			return TRUE;
		default:
			return FALSE;
	}
}
