// The memory displayer: the last lines of the logs, for crash reports and the console; and
// the call stack of the calling thread.
#ifndef VX_MEM_DISPLAYER_H
#define VX_MEM_DISPLAYER_H

#include <deque>
#include <string>
#include <vector>

#include "vyx/misc/displayer.h"

namespace VXMISC
{

class CMemDisplayer : public IDisplayer
{
public:
	explicit CMemDisplayer(const char* displayerName = "");

	// Stored lines are trimmed at the next display only.
	void setMaxLines(uint32 maxLines);
	// A null log means the context's info log; quiet leaves out the frames and the call stack.
	void dumpToLog(CLog* log = nullptr, bool quiet = true);
	// Appends the stored lines; with crLf a final line feed of each becomes CR LF.
	void dumpToString(std::string& out, bool crLf);

	// Between these two, displayed lines are dropped and the store may be read.
	const std::deque<std::string>& lockLines();
	void unlockLines();

protected:
	void doDisplay(const CDisplayRecord& record, const char* message) override;

	bool _BannerPending = true;
	uint32 _MaxLines = 50;
	bool _Storing = true;
	std::deque<std::string> _Lines;
};

// Prints the calling thread's call stack through log, one line per frame.
void displayCallStack(CLog* log);

// The pieces of one frame's line "   <module text> : <function text>".
// moduleName: null when the address lies in no known module; symbol: null when it has none;
// arguments: the frame's argument words to insert, or null to insert none.
std::string callStackModuleText(const char* moduleName, uint64 address);
std::string callStackFunctionText(const char* symbol, uint64 displacement, const std::vector<uint32>* arguments);

// The symbol search path of the call stacks, from the three variables (null when unset).
std::string callStackSymbolPath(const char* symbolPath, const char* alternateSymbolPath, const char* systemRoot);

} // namespace VXMISC

#endif
