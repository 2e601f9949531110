/*
 * Creates and destroys the particle pages' child windows and fills their combo boxes.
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
	for (CWnd* wnd : _WndList)
		destroyPopup(wnd);
	_WndList.clear();
}

void CDialogStack::pushWnd(CWnd* wnd)
{
	vxassertmsg(std::find(_WndList.begin(), _WndList.end(), wnd) == _WndList.end(),
	            ("std::find(_WndList.begin(), _WndList.end() , wnd) == _WndList.end()"));
	// A window listed twice would be deleted twice by the destructor, so a duplicate is ignored
	// even where asserts are off.
	if (std::find(_WndList.begin(), _WndList.end(), wnd) == _WndList.end())
		_WndList.push_back(wnd);
}

void destroyPopup(CWnd* popup)
{
	if (!popup)
		return;
	// The window must go while its C++ object still exists to receive the closing messages.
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

} // namespace VXMI
