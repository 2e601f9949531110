/*
 * Places child editors and measures controls, turning screen rectangles into positions relative to
 * a dialog.
 */
#include "value_wrapper.h"

#include <algorithm>

namespace VXMI
{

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
		// Only the top left corner is tested, with the far edges excluded: for a band from 0 to
		// 100, a control from 90 to 130 counts and gives 130.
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
	return CPoint(controlRect.left - dialogRect.left, controlRect.top - dialogRect.top);
}

} // namespace VXMI
