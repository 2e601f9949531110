#include "tool_window.h"

#include "main_frame.h"
#include "window_places.h"

namespace VXMI
{

BEGIN_MESSAGE_MAP(CToolWindow, CDialog)
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

bool CToolWindow::createWindow(CWnd* parent)
{
	if (!Create(m_nIDTemplate, parent))
		return false;
	loadWindowPosition(this, SubKey, false);
	return true;
}

void CToolWindow::OnClose()
{
	// The frame's Window command toggles the flag and hides the window.
	if (MainFrame && MainFrame->m_hWnd)
		MainFrame->runCommand(WindowCommand);
	else
		ShowWindow(SW_HIDE);
}

void CToolWindow::OnDestroy()
{
	if (WritesPlace)
		saveWindowPosition(this, SubKey);
	CDialog::OnDestroy();
}

} // namespace VXMI
