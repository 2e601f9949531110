// The day and night window.
#ifndef VX_MI_DAY_NIGHT_DLG_H
#define VX_MI_DAY_NIGHT_DLG_H

#include "tool_window.h"

namespace VXMI
{

// Day and night: scroll bar 1002, 0..255, sets the water's blend factor.
class CDayNightDlg : public CToolWindow
{
public:
	CDayNightDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
	BOOL OnInitDialog() override;
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	DECLARE_MESSAGE_MAP()
};

} // namespace VXMI

#endif
