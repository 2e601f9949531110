// The global wind window.
#ifndef VX_MI_GLOBAL_WIND_DLG_H
#define VX_MI_GLOBAL_WIND_DLG_H

#include "tool_window.h"

namespace VXMI
{

// The global wind: slider 1341, 0..1000, and its value in text 1342.
class CGlobalWindDlg : public CToolWindow
{
public:
	CGlobalWindDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
	// The slider and the text from the viewer's power.
	void updateView();
	BOOL OnInitDialog() override;
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	void OnReleasedCapture(NMHDR* header, LRESULT* result);
	DECLARE_MESSAGE_MAP()
};

} // namespace VXMI

#endif
