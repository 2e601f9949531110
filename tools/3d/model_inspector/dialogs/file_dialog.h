// A file picked through the common open or save dialog.
#ifndef VX_MI_FILE_DIALOG_H
#define VX_MI_FILE_DIALOG_H

#include <optional>
#include <string>
#include <vector>

#include "ui/framework.h"

namespace VXMI
{

// What the dialog shows: the filter's pairs are written "name|pattern|...||"; a null title keeps
// the dialog's own.
struct CFileAsk
{
	const char* Extension = nullptr;
	const char* Initial = nullptr;
	DWORD Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
	const char* Filter = nullptr;
	const char* Title = nullptr;
	// The folder it opens in; null: the dialog's own choice.
	const char* InitialDir = nullptr;
};

// The full path picked, or nothing when the dialog is cancelled.
std::optional<std::string> askFileToOpen(CWnd* parent, const CFileAsk& ask);
std::optional<std::string> askFileToSave(CWnd* parent, const CFileAsk& ask);
// Every path picked in an open dialog that may pick several (the flags say so), in the order
// given; none when it is cancelled. A buffer size of 0 keeps the dialog's own buffer for the names.
std::vector<std::string> askFilesToOpen(CWnd* parent, const CFileAsk& ask, DWORD bufferSize = 0);

} // namespace VXMI

#endif
