/*
 * Holds the shared window plumbing of the editor pages: creating and placing them, owning popups
 * and measuring controls.
 */
#include "ps_wrapper.h"

#include <algorithm>

#include "vyx/misc/debug.h"

namespace VXMI
{

bool createPage(CDialog& page, UINT templateId, CWnd* parent)
{
	if (!parent || !parent->m_hWnd)
		return false;
	page.Create(templateId, parent);
	return true;
}

CDialogStack::~CDialogStack()
{
	// The stack owns its windows: each is destroyed and deleted here, so they must be
	// heap-allocated and not deleted elsewhere.
	for (CWnd* wnd : _WndList)
		destroyPopup(wnd);
	_WndList.clear();
}

void CDialogStack::pushWnd(CWnd* wnd)
{
	vxassertmsg(std::find(_WndList.begin(), _WndList.end(), wnd) == _WndList.end(),
	            ("std::find(_WndList.begin(), _WndList.end() , wnd) == _WndList.end()"));
	// Repeats the asserted condition, since a window listed twice would be deleted twice.
	if (std::find(_WndList.begin(), _WndList.end(), wnd) == _WndList.end())
		_WndList.push_back(wnd);
}

void destroyPopup(CWnd* popup)
{
	if (!popup)
		return;
	// The system window goes first, while the C++ object that handles its messages still exists.
	if (popup->m_hWnd)
		popup->DestroyWindow();
	delete popup;
}

void fillComboBox(CComboBox& combo, std::initializer_list<const char*> items)
{
	combo.ResetContent();
	for (const char* item : items)
		combo.AddString(item);
}

void CEditAttribDlg::createAt(int x, int y, CWnd* parent)
{
	Create(m_nIDTemplate, parent);
	CRect client;
	GetClientRect(&client);
	MoveWindow(x, y, client.Width(), client.Height());
}

int controlsRight(CWnd* dialog, const CRect& band)
{
	int right = 0;
	for (CWnd* c = dialog->GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT))
	{
		CRect r;
		c->GetWindowRect(&r);
		dialog->ScreenToClient(&r);
		// A control counts by its top-left corner alone, so one that starts inside the band may
		// extend the result past band.right. With no match the result is 0.
		if (r.left >= band.left && r.left < band.right && r.top >= band.top && r.top < band.bottom)
			right = std::max<int>(right, r.right);
	}
	return right;
}

CPoint controlOrigin(CWnd* dialog, int id)
{
	CWnd* control = dialog->GetDlgItem(id);
	if (!control)
		return CPoint();
	CRect dialogRect, controlRect;
	dialog->GetWindowRect(&dialogRect);
	control->GetWindowRect(&controlRect);
	// Measured from the dialog's outer corner, so any caption and border are included, unlike
	// client coordinates.
	return CPoint(controlRect.left - dialogRect.left, controlRect.top - dialogRect.top);
}

} // namespace VXMI
