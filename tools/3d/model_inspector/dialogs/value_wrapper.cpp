#include "value_wrapper.h"

namespace VXMI
{

void CEditAttribDlg::createAt(int x, int y, CWnd* parent)
{
	Create(m_nIDTemplate, parent);
	CRect client;
	GetClientRect(&client);
	MoveWindow(x, y, client.Width(), client.Height());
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
