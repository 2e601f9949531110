/*
 * Three modal prompts that keep their answers in members, to be read by the caller once the dialog
 * has ended. The file prompt checks the input when OK is pressed and stays open until it is
 * acceptable; only then is the full path formed, which touchFile later uses to create the file.
 * The save prompt ends with one of five answers, and its result code alone does not tell them
 * apart. The message box records whether its box was ticked.
 */
#include "create_file_dlg.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "vyx/misc/file.h"
#include "message_helpers.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
enum : int
{
	IdLocation = 3396,
	IdBrowse = 3398,
	IdFilename = 3400
};

// Folds only the ASCII letters, so "PS" equals "ps" while other bytes must match exactly. The
// sizes are compared first because std::equal reads as many characters from b as a has.
bool sameNoCase(const std::string& a, const std::string& b)
{
	return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
	                                          [](char x, char y) {
		                                          return (x >= 'A' && x <= 'Z' ? char(x - 'A' + 'a') : x) ==
		                                                 (y >= 'A' && y <= 'Z' ? char(y - 'A' + 'a') : y);
	                                          });
}

bool isRooted(const std::string& path)
{
	// A leading separator or a drive letter with a colon is enough. Setting bit 0x20 lowers an
	// ASCII letter: 'C' is 0x43 and becomes 0x63, 'c'.
	return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
	       (path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z'));
}
} // namespace

BEGIN_MESSAGE_MAP(CCreateFileDlg, CDialog)
ON_BN_CLICKED(IdBrowse, &CCreateFileDlg::OnBrowse)
END_MESSAGE_MAP()

CCreateFileDlg::CCreateFileDlg(const std::string& title, const std::string& defaultBasePath,
                               const std::string& extension, CWnd* parent)
    : CDialog(1139, parent), _RequiredExtension(extension), _DefaultBasePath(defaultBasePath), _Title(title)
{
}

BOOL CCreateFileDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	SetWindowText(_Title.c_str());
	// Shown with the system's separators, whatever form the caller gives it in.
	std::string shown = _DefaultBasePath;
	std::replace(shown.begin(), shown.end(), '\\', '/');
	SetDlgItemText(IdLocation, shown.c_str());
	// The focus goes to the first box that still needs input: the location if no default was
	// given, else the file name.
	if (CWnd* box = GetDlgItem(_DefaultBasePath.empty() ? IdLocation : IdFilename))
		GotoDlgCtrl(box);
	// FALSE tells the dialog manager to leave the focus where it was just put.
	return FALSE;
}

void CCreateFileDlg::OnBrowse()
{
	std::string chosen;
	if (browseFolder(m_hWnd, getStrRsc(32903), chosen))
		SetDlgItemText(IdLocation, chosen.c_str());
}

void CCreateFileDlg::error(const std::string& text)
{
	localizedMessageBox(m_hWnd, text.c_str(), 32861, MB_ICONEXCLAMATION);
}

std::string CCreateFileDlg::makeFullPath(const std::string& location, const std::string& filename)
{
	std::string base = location;
	if (!isRooted(base))
		base = std::filesystem::current_path().string() + "/" + base;
	char out[MAX_PATH];
	// PathCombineA fails when the result does not fit in MAX_PATH; the plain join then takes over.
	// With the current folder "C:/work", location "fx" and name "a.ps" the result is
	// "C:/work/fx/a.ps".
	std::string full = ::PathCombineA(out, base.c_str(), filename.c_str()) ? std::string(out) : base + "/" + filename;
	std::replace(full.begin(), full.end(), '\\', '/');
	// The size test keeps a bare "/" from becoming empty.
	while (full.size() > 1 && full.back() == '/')
		full.pop_back();
	return full;
}

// Each failed check shows its message and returns without ending the dialog, so the user can
// correct the entry. The name and path members are already overwritten by then.
void CCreateFileDlg::OnOK()
{
	CString filename, path;
	GetDlgItemText(IdFilename, filename);
	GetDlgItemText(IdLocation, path);
	_Filename = filename.str();
	// Either separator is taken.
	_Path = path.str();
	std::replace(_Path.begin(), _Path.end(), '\\', '/');
	if (_Path.empty())
	{
		error(getStrRsc(32888));
		return;
	}
	if (_Filename.empty())
	{
		error(getStrRsc(32889));
		return;
	}
	// Only a bare name is taken; one with a folder in it differs from its own file name part.
	if (CFile::getFilename(_Filename) != _Filename)
	{
		error(getStrRsc(32891));
		return;
	}
	if (!CFile::fileExists(_Path) && !CFile::createDirectory(_Path))
	{
		error(getStrRsc(32890) + _Path);
		return;
	}
	// The location may exist and yet be a file, which the test above lets through.
	if (!CFile::isDirectory(_Path))
	{
		error(getStrRsc(32890) + _Path);
		return;
	}
	// Formed from the location: the process's current folder is left alone.
	_FullPath = makeFullPath(_Path, _Filename);
	// The extension is added, not exchanged: if "ps" is required, "fire.txt" becomes "fire.txt.ps"
	// and "fire.PS" stays. Name and full path are extended together to keep them in step.
	if (!sameNoCase(CFile::getExtension(_Filename), _RequiredExtension))
	{
		_Filename += "." + _RequiredExtension;
		_FullPath += "." + _RequiredExtension;
	}
	EndDialog(IDOK);
}

void CCreateFileDlg::OnCancel()
{
	// An earlier OK that failed a check may have left values here.
	_Filename.clear();
	_Path.clear();
	_FullPath.clear();
	EndDialog(IDCANCEL);
}

// Works on the full path, so it belongs after a successful OK. Declining to overwrite returns
// false with no further message.
bool CCreateFileDlg::touchFile()
{
	if (CFile::fileExists(_FullPath))
	{
		if (localizedMessageBox(m_hWnd, (_Filename + getStrRsc(32895)).c_str(), 32863,
		                        MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL)
			return false;
	}
	COFile file;
	if (!file.open(_FullPath))
	{
		// With the system's reason (a name too long, a folder that cannot be written).
		const int cause = errno;
		const std::string text = getStrRsc(32892) + (cause ? std::string(": ") + std::strerror(cause) : "");
		localizedMessageBox(m_hWnd, text.c_str(), 32861, MB_ICONEXCLAMATION);
		return false;
	}
	try
	{
		// Closed explicitly so that a failure at this point is reported and returned as false.
		file.close();
	}
	catch (const Exception&)
	{
		localizedMessageBox(m_hWnd, 32892, 32861, MB_ICONEXCLAMATION);
		return false;
	}
	return true;
}

// -------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSaveOptionsDlg, CDialog)
ON_BN_CLICKED(4, &CSaveOptionsDlg::OnNo)
ON_BN_CLICKED(3, &CSaveOptionsDlg::OnSaveAll)
END_MESSAGE_MAP()

CSaveOptionsDlg::CSaveOptionsDlg(const std::string& caption, const std::string& text, CWnd* parent, bool mayCancel)
    : CDialog(1138, parent), _Caption(caption), _Text(text), _MayCancel(mayCancel)
{
}

// Sees commands before the message map does, which is what separates the Cancel answer from "Save
// none", as both can arrive as IDCANCEL. When cancelling is not allowed, everything goes to the
// base class and Escape ends as "Save none".
BOOL CSaveOptionsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
	// Escape and the close box come without a control, "Save none" from its button; the Cancel
	// button answers as they do.
	const UINT id = LOWORD(wParam);
	if (_MayCancel && ((id == IDCANCEL && lParam == 0) || (id == CancelButton && HIWORD(wParam) == BN_CLICKED)))
	{
		_Selection = Cancel;
		EndDialog(IDCANCEL);
		return TRUE;
	}
	return CDialog::OnCommand(wParam, lParam);
}

BOOL CSaveOptionsDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	SetWindowText(_Caption.c_str());
	SetDlgItemText(3399, _Text.c_str());
	CWnd* cancel = GetDlgItem(CancelButton);
	CWnd* saveNone = GetDlgItem(IDCANCEL);
	if (!_MayCancel && cancel && saveNone)
	{
		// Without its Cancel, the dialog ends after "Save none".
		CRect last, gone, window;
		saveNone->GetWindowRect(&last);
		cancel->GetWindowRect(&gone);
		cancel->ShowWindow(SW_HIDE);
		GetWindowRect(&window);
		// Only differences of screen coordinates are used, so no conversion is needed. With right
		// edges at 400 for Cancel and 320 for "Save none", a window 420 wide shrinks to 340 and
		// keeps its margin of 20.
		SetWindowPos(nullptr, 0, 0, window.Width() - (gone.right - last.right), window.Height(),
		             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
	}
	return TRUE;
}

void CSaveOptionsDlg::OnOK()
{
	_Selection = Yes;
	EndDialog(IDOK);
}

void CSaveOptionsDlg::OnNo()
{
	// Yes, No and "Save all" all end with IDOK; getSelection tells them apart.
	_Selection = No;
	EndDialog(IDOK);
}

void CSaveOptionsDlg::OnSaveAll()
{
	_Selection = SaveAll;
	EndDialog(IDOK);
}

// "Save none" is button 2, which is also what Escape and the close box say.
void CSaveOptionsDlg::OnCancel()
{
	_Selection = SaveNone;
	EndDialog(IDCANCEL);
}

// -------------------------------------------------------------------------------------------

CSkippableMessageBox::CSkippableMessageBox(const std::string& caption, const std::string& text, CWnd* parent)
    : CDialog(1143, parent), _Caption(caption), _Text(text)
{
}

BOOL CSkippableMessageBox::OnInitDialog()
{
	CDialog::OnInitDialog();
	SetWindowText(_Caption.c_str());
	SetDlgItemText(3401, _Text.c_str());
	return TRUE;
}

void CSkippableMessageBox::OnOK()
{
	// Read only on OK; any other way out leaves the flag false.
	_BypassFlag = IsDlgButtonChecked(3400) == BST_CHECKED;
	EndDialog(IDOK);
}

} // namespace VXMI
