// The base of the viewer's fifteen tool windows: modeless dialogs made once at start-up, shown and
// hidden by the main frame; the close box only hides them.
#ifndef VX_MI_TOOL_WINDOW_H
#define VX_MI_TOOL_WINDOW_H

#include "inspector.h"
#include "ui/framework.h"

namespace VXMI
{

class CMainFrame;

// A tool window: its dialog, the Window command that shows it, and the subkey its place is read
// from (and, when it keeps it, written to when it is destroyed).
class CToolWindow : public CDialog
{
public:
	CToolWindow(UINT templateId, UINT windowCommand, const char* subKey, bool writesPlace, CMainFrame* frame)
	    : CDialog(templateId), WindowCommand(windowCommand), SubKey(subKey), WritesPlace(writesPlace), MainFrame(frame)
	{
	}
	// Its window from its dialog, placed from its subkey (position only).
	bool createWindow(CWnd* parent);
	const UINT WindowCommand;
	const char* const SubKey;
	const bool WritesPlace;
	CMainFrame* const MainFrame;

	// The close box toggles the frame's command, which hides the window.
	void OnClose();
	void OnDestroy();
	void OnOK() override {}
	void OnCancel() override { OnClose(); }
	DECLARE_MESSAGE_MAP()
};

} // namespace VXMI

#endif
