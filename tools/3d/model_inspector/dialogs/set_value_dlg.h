// The one-line value prompt.
#ifndef VX_MI_SET_VALUE_DLG_H
#define VX_MI_SET_VALUE_DLG_H

#include "ui/framework.h"

namespace VXMI
{

// The one-line value prompt under the caller's title.
class CSetValueDlg : public CDialog
{
public:
	explicit CSetValueDlg(CWnd* parent) : CDialog(1071, parent) {}
	CString Value, Title;
	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
};

} // namespace VXMI

#endif
