// The progress window of long builds.
#ifndef VX_MI_PROGRESS_DLG_H
#define VX_MI_PROGRESS_DLG_H

#include "ui/framework.h"

namespace VXMI
{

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

} // namespace VXMI

#endif
