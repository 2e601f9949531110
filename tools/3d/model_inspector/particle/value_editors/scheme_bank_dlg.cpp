/*
 * Shows the shared scheme bank's entries of one value type and lets the user pick, rename, remove,
 * save or load them. The list items carry pointers to schemes the bank owns, so whatever deletes
 * or replaces schemes must also update the list and the picked scheme. Loading first offers to
 * save pending edits, then reads into a separate bank and swaps it in on success. A small second
 * dialog picks a user parameter index.
 */
#include "scheme_bank_dlg.h"
#include "message_helpers.h"
#include "file_dialog.h"

#include <exception>
#include <vector>

#include "edit_ex.h"
#include "scheme_manager.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
const char* const BankFilter = "scheme bank files(*.scb)|*.scb||";

// Keeps the trailing separator and accepts both kinds: "banks/fire.scb" gives "banks/", while a
// bare "fire.scb" gives an empty string.
std::string folderOf(const std::string& path)
{
	const size_t slash = path.find_last_of("/\\");
	return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
} // namespace

BEGIN_MESSAGE_MAP(CSchemeBankDlg, CDialog)
ON_LBN_SELCHANGE(1175, &CSchemeBankDlg::OnSelChangeList)
ON_BN_CLICKED(1174, &CSchemeBankDlg::OnRemove)
ON_BN_CLICKED(1176, &CSchemeBankDlg::OnRename)
ON_BN_CLICKED(1177, &CSchemeBankDlg::OnSave)
ON_BN_CLICKED(1178, &CSchemeBankDlg::OnLoad)
END_MESSAGE_MAP()

CSchemeBankDlg::CSchemeBankDlg(const std::string& type, CWnd* parent) : CDialog(1084, parent), _Type(type) {}

CListBox* CSchemeBankDlg::list()
{
	return GetDlgItemAs<CListBox>(1175);
}

BOOL CSchemeBankDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	buildList();
	return TRUE;
}

void CSchemeBankDlg::buildList()
{
	CListBox* l = list();
	l->ResetContent();
	std::vector<CSchemeManager::CSchemeInfo> schemes;
	CSchemeManager::getInstance().getSchemes(_Type, schemes);
	for (const auto& info : schemes)
	{
		// A sorted list box may place the entry elsewhere, so the pointer is attached at the index
		// AddString returns, not at a running count.
		const int index = l->AddString(info.Name.c_str());
		l->SetItemData(index, reinterpret_cast<LPARAM>(info.Scheme));
	}
}

void CSchemeBankDlg::OnSelChangeList()
{
	UpdateData(TRUE);
	const int sel = list()->GetCurSel();
	_SelectedScheme = sel == LB_ERR ? nullptr : reinterpret_cast<VX3D::CPSAttribMakerBase*>(list()->GetItemData(sel));
}

void CSchemeBankDlg::OnRemove()
{
	UpdateData(TRUE);
	CListBox* l = list();
	const int sel = l->GetCurSel();
	if (sel == LB_ERR)
		return;
	// The bank deletes the scheme here, so the list item and the picked pointer, both now
	// dangling, are dropped right after.
	CSchemeManager::getInstance().remove(reinterpret_cast<VX3D::CPSAttribMakerBase*>(l->GetItemData(sel)));
	l->DeleteString(UINT(sel));
	_SelectedScheme = nullptr;
}

void CSchemeBankDlg::OnRename()
{
	UpdateData(TRUE);
	CListBox* l = list();
	const int sel = l->GetCurSel();
	if (sel == LB_ERR)
		return;
	CString text;
	l->GetText(sel, text);
	CChooseName chooser(text.str(), this);
	if (chooser.DoModal() != IDOK)
		return;
	auto* scheme = reinterpret_cast<VX3D::CPSAttribMakerBase*>(l->GetItemData(sel));
	CSchemeManager::getInstance().rename(scheme, chooser.getName());
	// A list box cannot change an item's text in place, so the item is replaced at the same
	// position. Its scheme pointer and the selection are lost with the old item and have to be set
	// again. The picked scheme stays valid, as renaming keeps the object.
	l->DeleteString(UINT(sel));
	const int index = l->InsertString(sel, chooser.getName().c_str());
	l->SetItemData(index, reinterpret_cast<LPARAM>(scheme));
	l->SetCurSel(index);
	l->Invalidate();
}

bool saveSchemeBank(CWnd* owner)
{
	const auto picked = askFileToSave(owner, {"scb", "default.scb", OFN_OVERWRITEPROMPT, BankFilter});
	if (!picked)
		return false;
	const std::string& path = *picked;
	try
	{
		CPath::addSearchPath(folderOf(path), false, false);
		// The chosen path, through a temporary file: a failed save keeps the old file.
		COFile out;
		if (!out.open(path, false, false, true))
			throw EFile(path, openForWriteFailedText(path, errno));
		CSchemeManager::getInstance().serial(out);
		// Closed inside the try, so an exception from closing is reported too and the bank stays
		// marked as modified.
		out.close();
	}
	catch (const std::exception& e)
	{
		::MessageBoxA(owner ? owner->m_hWnd : nullptr,
		              (std::string("Error saving scheme bank :") + fileErrorText(e)).c_str(), "Model inspector",
		              MB_OK | MB_ICONEXCLAMATION);
		return false;
	}
	CSchemeManager::getInstance().setModified(false);
	return true;
}

bool askToSaveSchemeBank(CWnd* owner)
{
	// An unmodified bank has nothing to lose, so the caller may go on without a question.
	if (!CSchemeManager::getInstance().isModified())
		return true;
	switch (::MessageBoxA(owner ? owner->m_hWnd : nullptr, "The scheme bank has been modified, save it ?",
	                      "Model inspector", MB_YESNOCANCEL | MB_ICONQUESTION))
	{
		case IDYES:
			// Cancelling the file choice or failing to write counts as a refusal, so the caller
			// does not discard the edits.
			return saveSchemeBank(owner);
		case IDNO:
			return true;
		default:
			return false;
	}
}

void CSchemeBankDlg::OnSave()
{
	saveSchemeBank(this);
}

void CSchemeBankDlg::OnLoad()
{
	if (!askToSaveSchemeBank(this))
		return;
	const auto picked = askFileToOpen(this, {"scb", "*.scb", OFN_FILEMUSTEXIST, BankFilter});
	if (!picked)
		return;
	const std::string& path = *picked;
	// Reading goes into a local bank, so a damaged file leaves the current one untouched; whatever
	// was read before the failure is freed with this local.
	CSchemeManager loaded;
	try
	{
		CPath::addSearchPath(folderOf(path), false, false);
		// The chosen file itself, never a same-named one elsewhere on the search paths.
		CIFile in;
		if (!in.open(path))
			throw EFile(path, notOpenedText(path));
		loaded.serial(in);
	}
	catch (const std::exception& e)
	{
		MessageBox((std::string("Error loading scheme bank :") + e.what()).c_str(), "Model inspector",
		           MB_OK | MB_ICONEXCLAMATION);
		return;
	}
	CSchemeManager::getInstance().swap(loaded);
	// The old items and the picked pointer refer to schemes of the replaced bank, so both are
	// renewed before the handler ends.
	buildList();
	_SelectedScheme = nullptr;
}

// --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CEditUserParam, CDialog)
ON_CBN_SELCHANGE(1070, &CEditUserParam::OnSelChange)
END_MESSAGE_MAP()

BOOL CEditUserParam::OnInitDialog()
{
	CDialog::OnInitDialog();
	CComboBox* c = GetDlgItemAs<CComboBox>(1070);
	c->ResetContent();
	for (const char* item : {"1", "2", "3", "4"})
		c->AddString(item);
	// Positions count from 0 and labels from 1: index 2 shows "3".
	c->SetCurSel(int(_UserParamIndex));
	return TRUE;
}

void CEditUserParam::OnSelChange()
{
	UpdateData(TRUE);
	const int sel = GetDlgItemAs<CComboBox>(1070)->GetCurSel();
	// With no selection GetCurSel gives -1, and the previous index is kept.
	if (sel >= 0 && sel < 4)
		_UserParamIndex = uint32(sel);
}

} // namespace VXMI
