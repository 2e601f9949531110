// The window layer's screen for the time of a window the host shows: the viewer, the Node
// properties dialog.
#ifndef VX_HOST_SCREEN_H
#define VX_HOST_SCREEN_H

#include "ui/model.h"
#include "ui/windows.h"

// Opens the screen when it is closed and a display takes it (asked for): the windows shown then
// are on screen, a modal dialog the user's until it ends. Without a display nothing opens and all
// stays headless. The host's main window, which was not on screen, stays off it.
class CHostScreen
{
public:
	explicit CHostScreen(HWND hostWindow, bool wanted = true)
	    : _Opened(wanted && !VXUI::screenOpen() && VXUI::openScreen())
	{
		if (_Opened && hostWindow && ::IsWindowVisible(hostWindow))
		{
			_Hidden = hostWindow;
			::ShowWindow(hostWindow, SW_HIDE);
		}
	}
	~CHostScreen()
	{
		if (_Hidden && ::IsWindow(_Hidden))
			::ShowWindow(_Hidden, SW_SHOW);
		if (_Opened)
			VXUI::closeScreen();
	}
	CHostScreen(const CHostScreen&) = delete;
	CHostScreen& operator=(const CHostScreen&) = delete;

private:
	bool _Opened;
	HWND _Hidden = nullptr;
};

#endif
