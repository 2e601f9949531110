/*
 * Shows strings in a list box and reports the choice through Selection and the dialog result
 * together. IDOK with an index is a pick, IDOK with -1 is the "Empty" answer, and IDCANCEL is no
 * choice.
 */
#include "select_string.h"

namespace VXMI
{

BEGIN_MESSAGE_MAP(CSelectString, CDialog)
ON_BN_CLICKED(3, &CSelectString::OnEmpty)
ON_LBN_SELCHANGE(1023, &CSelectString::OnSelChange)
ON_LBN_DBLCLK(1023, &CSelectString::OnDblClk)
END_MESSAGE_MAP()

CSelectString::CSelectString(const std::vector<std::string>& strings, const std::string& title, CWnd* parent,
                             bool empty)
    : CDialog(1003, parent), Strings(strings), Title(title), Empty(empty)
{
}

BOOL CSelectString::OnInitDialog()
{
	CDialog::OnInitDialog();
	SetWindowText(Title.c_str());
	if (CWnd* empty = GetDlgItem(3))
		empty->ShowWindow(Empty ? SW_SHOW : SW_HIDE);
	// Selection is a line of the list box, so it indexes Strings only while the box keeps this
	// order.
	if (auto* list = GetDlgItemAs<CListBox>(1023))
		for (const std::string& s : Strings)
			list->AddString(s.c_str());
	return TRUE;
}

void CSelectString::OnSelChange()
{
	auto* list = GetDlgItemAs<CListBox>(1023);
	const int line = list ? list->GetCurSel() : LB_ERR;
	Selection = line == LB_ERR ? -1 : line;
}

void CSelectString::OnDblClk()
{
	OnSelChange();
	OnOK();
}

void CSelectString::OnOK()
{
	// OK with no line selected counts as a cancel.
	EndDialog(Selection == -1 ? IDCANCEL : IDOK);
}

void CSelectString::OnEmpty()
{
	Selection = -1;
	EndDialog(IDOK);
}

} // namespace VXMI
