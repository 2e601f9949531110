// The scene's small dialogs: the progress window of long builds, the pool id and fog prompts, and
// the shared message, string and folder helpers of the tool windows.
#ifndef VX_MI_SCENE_DIALOGS_H
#define VX_MI_SCENE_DIALOGS_H

#include <string>

#include "ui/framework.h"

namespace VXMI
{

// A box with the caption (and, with an id, the text) from the library's string table; the button
// pressed.
int localizedMessageBox(HWND parent, UINT textId, UINT captionId, UINT style);
int localizedMessageBox(HWND parent, const char* text, UINT captionId, UINT style);
// A string-table entry of the library ("" when it has none).
std::string getStrRsc(UINT id);
// The shell's folder chooser under title; true with the folder's path when one with a file-system
// path was picked.
bool browseFolder(HWND owner, const std::string& title, std::string& path);

// A modeless window with a text (1259) and a bar 0..100 (1258); the caller creates, shows,
// writes and destroys it.
class CDialogProgress : public CDialog
{
public:
	enum
	{
		IDD = 1101
	};
	explicit CDialogProgress(CWnd* parent = nullptr) : CDialog(IDD, parent) {}
	// The window from its template, shown.
	BOOL create(CWnd* parent);
	BOOL OnInitDialog() override;
	void setText(const char* text);
	void setProgress(int percent);
	// The close box and the keys do not end it: its caller does.
	void OnOK() override {}
	void OnCancel() override {}
};

// The pool id prompt: an id (1219, possibly disabled) and a name (1220).
class CChoosePoolID : public CDialog
{
public:
	enum
	{
		IDD = 1092
	};
	CChoosePoolID(bool disableIdEdit, CWnd* parent = nullptr) : CDialog(IDD, parent), DisableIdEdit(disableIdEdit) {}
	int PoolID = 0;
	std::string Name;
	bool DisableIdEdit;
	BOOL OnInitDialog() override;
	// An id text that starts with a number ends it; another is refused with "Invalid value".
	void OnOK() override;
};

// The fog prompt: start (1343) and end (1344), exchanged as floats.
class CFogDlg : public CDialog
{
public:
	enum
	{
		IDD = 1120
	};
	explicit CFogDlg(CWnd* parent = nullptr) : CDialog(IDD, parent) {}
	float FogStart = 0.f;
	float FogEnd = 100.f;
	void DoDataExchange(CDataExchange* dx) override;
};

} // namespace VXMI

#endif
