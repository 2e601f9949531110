// The shared message, string and folder helpers of the tool windows.
#ifndef VX_MI_MESSAGE_HELPERS_H
#define VX_MI_MESSAGE_HELPERS_H

#include <exception>
#include <string>

#include "ui/framework.h"

namespace VXMI
{

// A box with the caption (and, with an id, the text) from the library's string table; the button
// pressed.
int localizedMessageBox(HWND parent, UINT textId, UINT captionId, UINT style);
int localizedMessageBox(HWND parent, const char* text, UINT captionId, UINT style);
// A failed file operation's reason, with the system's cause where the exception holds one.
std::string fileErrorText(const std::exception& e);
// "Failed to open file for write!" with the path and the system's cause (errno of the failed open).
std::string openForWriteFailedText(const std::string& path, int error);
// "Failed to open file!" with the path and why it cannot be read (a folder, an empty file, the system's cause).
std::string openFailedText(const std::string& path);
// The engine's "File 'PATH' not opened" with why (a folder, an empty file, the system's cause).
std::string notOpenedText(const std::string& path);
// "Can't open the file PATH for reading." with why (a folder, an empty file, the system's cause).
std::string openForReadFailedText(const std::string& path);
// A string-table entry of the library ("" when it has none).
std::string getStrRsc(UINT id);
// The shell's folder chooser under title; true with the folder's path when one with a file-system
// path was picked.
bool browseFolder(HWND owner, const std::string& title, std::string& path);

} // namespace VXMI

#endif
