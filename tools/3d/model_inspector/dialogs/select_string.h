// The list chooser.
#ifndef VX_MI_SELECT_STRING_H
#define VX_MI_SELECT_STRING_H

#include <string>
#include <vector>

#include "ui/framework.h"

namespace VXMI
{

// The list chooser: one string of a list, with an optional "Empty" answer (selection -1).
class CSelectString : public CDialog
{
public:
	CSelectString(const std::vector<std::string>& strings, const std::string& title, CWnd* parent, bool empty);
	std::vector<std::string> Strings;
	std::string Title;
	int Selection = -1;
	bool Empty;
	BOOL OnInitDialog() override;
	void OnOK() override;
	void OnEmpty();
	void OnSelChange();
	void OnDblClk();
	DECLARE_MESSAGE_MAP()
};

} // namespace VXMI

#endif
