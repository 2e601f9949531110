// Clipboard stand-in: one process-local clipboard holding data by format, opened and closed
// around each use as the system's is. Tests can make it look held open by another program.
#ifndef VX_WIN_CLIPBOARD_H
#define VX_WIN_CLIPBOARD_H

#include <map>
#include <mutex>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXWIN
{

using VXMISC::uint32;
using VXMISC::uint8;

enum : uint32
{
	CfText = 1,        // 8-bit text with its terminating 0
	CfUnicodeText = 13 // 16-bit text with its terminating 0
};

class VX_EXPORT CClipboard
{
public:
	static CClipboard& instance();

	// False when it is already open or another program holds it.
	bool open();
	bool close();
	// Drops every format; needs the clipboard open.
	bool empty();
	bool isFormatAvailable(uint32 format);
	// Needs the clipboard open; the clipboard keeps the bytes from then on.
	bool setData(uint32 format, std::vector<uint8> bytes);
	// Needs the clipboard open; false when the format is absent.
	bool getData(uint32 format, std::vector<uint8>& bytes);

	// Test controls.
	void setHeldByOtherProgram(bool held);
	void reset(); // empty, closed, not held
	bool isOpen();

private:
	std::mutex _Mutex;
	std::map<uint32, std::vector<uint8>> _Data;
	bool _Open = false;
	bool _HeldElsewhere = false;
};

} // namespace VXWIN

#endif
