/*
 * Edits an optional four-character id held as one 32-bit number. The check box and the text field
 * both write _ID, and setting the text from code can run OnChangeId again, so _ID and the check
 * state are settled before the text is set. Text passes through StringToID on the way in and
 * IDToString on the way out.
 */
#include "lb_extern_id_dlg.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
enum : int
{
	IdEnable = 1165,
	IdText = 1166
};
} // namespace

BEGIN_MESSAGE_MAP(CLBExternIDDlg, CDialog)
ON_BN_CLICKED(IdEnable, &CLBExternIDDlg::OnEnableExternId)
ON_EN_CHANGE(IdText, &CLBExternIDDlg::OnChangeId)
END_MESSAGE_MAP()

CLBExternIDDlg::CLBExternIDDlg(uint32 id, CWnd* parent) : CDialog(1080, parent), _ID(id) {}

std::string CLBExternIDDlg::IDToString(uint32 id)
{
	std::string s;
	for (int shift = 24; shift >= 0; shift -= 8)
	{
		const char c = char((id >> shift) & 0xff);
		if (c == 0)
			break;
		s += c;
	}
	return s;
}

uint32 CLBExternIDDlg::StringToID(const std::string& text)
{
	uint32 id = 0;
	for (size_t k = 0; k < 4; ++k)
		id |= uint32(uint8(k < text.size() ? text[k] : 0)) << (24 - 8 * k);
	return id;
}

BOOL CLBExternIDDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	const bool on = _ID != 0;
	if (CWnd* edit = GetDlgItem(IdText))
		edit->EnableWindow(on);
	CheckDlgButton(IdEnable, on ? BST_CHECKED : BST_UNCHECKED);
	if (on)
		SetDlgItemText(IdText, IDToString(_ID).c_str());
	return TRUE;
}

void CLBExternIDDlg::OnEnableExternId()
{
	CWnd* edit = GetDlgItem(IdText);
	if (_ID != 0)
	{
		if (edit)
			edit->EnableWindow(FALSE);
		_ID = 0;
		SetDlgItemText(IdText, "");
	}
	else
	{
		if (edit)
			edit->EnableWindow(TRUE);
		_ID = StringToID("NONE");
		SetDlgItemText(IdText, "NONE");
	}
}

void CLBExternIDDlg::OnChangeId()
{
	if (IsDlgButtonChecked(IdEnable) != BST_CHECKED)
		return;
	CString text;
	GetDlgItemText(IdText, text);
	// One character more than fits is kept as a sign of overflow: "ABCDE" stores "ABCD" and
	// shortens the field to it.
	const std::string buffer = text.str().substr(0, 5);
	_ID = StringToID(buffer);
	// An empty field gives 0 and disables OK and the check box until text is typed, because
	// OnEnableExternId chooses its branch by _ID, not by the check state.
	const BOOL on = _ID != 0;
	if (CWnd* ok = GetDlgItem(IDOK))
		ok->EnableWindow(on);
	if (CWnd* check = GetDlgItem(IdEnable))
		check->EnableWindow(on);
	if (on && buffer.size() > 4)
		SetDlgItemText(IdText, buffer.substr(0, 4).c_str());
}

} // namespace VXMI
