// The about box: the viewer's name, icon and the file version of its own library.
#ifndef VX_MI_ABOUT_DIALOG_H
#define VX_MI_ABOUT_DIALOG_H

#include <string>

#include "ui/framework.h"

namespace VXMI
{

class CAboutDialog : public CDialog
{
public:
	explicit CAboutDialog(CWnd* parent = nullptr);
	BOOL OnInitDialog() override;
	// "Version a.b.c.d" of a module's version resource; empty when it has none.
	static std::string versionText(HMODULE module);
};

} // namespace VXMI

#endif
