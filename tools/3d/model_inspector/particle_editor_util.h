// Small services of the particle editor's windows: string-table texts, message boxes and the
// folder browser.
#ifndef VX_MI_PARTICLE_EDITOR_UTIL_H
#define VX_MI_PARTICLE_EDITOR_UTIL_H

#include <string>

#include "ui/framework.h"

namespace VXMI
{

// The text of a string-table entry of the library; empty when it has none.
std::string psString(UINT id);
// A message box on the owner's window (none when owner is null or has no window).
int psMessageBox(const CWnd* owner, const std::string& text, const std::string& caption, UINT type);
// The folder browser with an edit box; true with the path when a folder was confirmed.
bool psBrowseFolder(const std::string& title, std::string& path, const CWnd* owner);

} // namespace VXMI

#endif
