/*
 * Keeps recent log messages in memory as formatted lines, to be replayed later into a log or a
 * string. doDisplay fills the line store, which the dump methods read under _Mutex. lockLines
 * instead hands out the store itself and turns storing off until unlockLines. The free functions
 * further down build the texts of a call stack, which a dump to a log adds after the lines unless
 * it is quiet.
 */
#include "vyx/misc/mem_displayer.h"

#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/string_common.h"
#include "win/debug_help.h"

namespace VXMISC
{

CMemDisplayer::CMemDisplayer(const char* displayerName) : IDisplayer(displayerName)
{
	setMaxLines(50);
}

void CMemDisplayer::setMaxLines(uint32 maxLines)
{
	_MaxLines = maxLines;
}

void CMemDisplayer::doDisplay(const CDisplayRecord& record, const char* message)
{
	if (!_Storing)
		return;
	std::string line;
	// The start text is joined to the first stored line, so it later leaves the store together
	// with that line.
	if (_BannerPending)
	{
		line = logStartText();
		_BannerPending = false;
	}
	const std::string header =
	    headerText(record, {HeaderDate, HeaderProcess, HeaderKind, HeaderThread, HeaderFile, HeaderLine});
	if (!header.empty())
		line += header + " : ";
	line += message;
	// Trimming comes before the append, so with a limit of 50 the store settles at 51 lines. After
	// the limit is lowered, the loop drops several old lines at once.
	while (_Lines.size() > _MaxLines)
		_Lines.pop_front();
	_Lines.push_back(std::move(line));
}

void CMemDisplayer::dumpToLog(CLog* log, bool quiet)
{
	if (log == nullptr)
		log = IVyxContext::getInstance().getInfoLog();
	if (log == nullptr)
		return;
	static const char rule[] = "------------------------------------------------------------------------------\n";
	if (!quiet)
	{
		log->displayRawUnfiltered("%s", rule);
		log->displayRawUnfiltered("%s",
		                          "----------------------------------------- display MemDisplayer history -------\n");
		log->displayRawUnfiltered("%s", rule);
	}
	// A copy: the log may reach this displayer, whose store would then change under the loop.
	_Mutex.enter();
	std::deque<std::string> lines = _Lines;
	_Mutex.leave();
	// Stored lines pass through "%s" so that a percent sign in a message is not read as a
	// conversion.
	for (const std::string& line : lines)
		log->displayRawUnfiltered("%s", line.c_str());
	if (quiet)
		return;
	log->displayRawUnfiltered("%s", rule);
	log->displayRawUnfiltered("%s", "----------------------------------------- display MemDisplayer callstack -----\n");
	log->displayRawUnfiltered("%s", rule);
	displayCallStack(log);
	log->displayRawUnfiltered("%s", rule);
	log->displayRawUnfiltered("%s", "----------------------------------------- end of MemDisplayer display --------\n");
	log->displayRawUnfiltered("%s", rule);
}

// Appends to out without clearing it. With crLf, only a newline that ends a stored line changes;
// one inside the line stays a bare newline.
void CMemDisplayer::dumpToString(std::string& out, bool crLf)
{
	_Mutex.enter();
	for (const std::string& line : _Lines)
	{
		if (crLf && !line.empty() && line.back() == '\n')
		{
			out.append(line, 0, line.size() - 1);
			out += "\r\n";
		}
		else
			out += line;
	}
	_Mutex.leave();
}

// The mutex covers only the change of the flag and is free again on return. The returned reference
// stays steady because doDisplay drops messages, rather than queueing them, until unlockLines.
const std::deque<std::string>& CMemDisplayer::lockLines()
{
	_Mutex.enter();
	_Storing = false;
	_Mutex.leave();
	return _Lines;
}

void CMemDisplayer::unlockLines()
{
	_Mutex.enter();
	_Storing = true;
	_Mutex.leave();
}

std::string callStackSymbolPath(const char* symbolPath, const char* alternateSymbolPath, const char* systemRoot)
{
	// Each variable was read through a buffer of 1024 characters.
	auto cut = [](const char* v) { return std::string(v).substr(0, 1023); };
	// With "a", null and "r" the result is ".;a;r;r\system32": a null variable adds neither text
	// nor separator.
	std::string path = ".";
	if (symbolPath)
		path += ";" + cut(symbolPath);
	if (alternateSymbolPath)
		path += ";" + cut(alternateSymbolPath);
	if (systemRoot)
		path += ";" + cut(systemRoot) + ";" + cut(systemRoot) + "\\system32";
	return path;
}

std::string callStackModuleText(const char* moduleName, uint64 address)
{
	return std::string(moduleName ? moduleName : "<NoModule>") + toString("!0x%llX", (unsigned long long)address);
}

// With arguments, each word is written behind its parameter: "f(int,char)" with 1 and 2 gives
// "f(int=0x00000001,char=0x00000002)". Words missing from the list are shown as zero.
std::string callStackFunctionText(const char* symbol, uint64 displacement, const std::vector<uint32>* arguments)
{
	if (symbol == nullptr || *symbol == 0)
		return "NoSymbol";
	std::string text = symbol;
	if (displacement != 0)
		text += " + " + toString("%llu", (unsigned long long)displacement) + " bytes";
	if (arguments == nullptr)
		return text;
	std::string out;
	int depth = 0;
	size_t n = 0;
	for (char c : text)
	{
		// Commas between template brackets separate template arguments, not parameters, so they
		// take no word.
		if (c == '<')
			++depth;
		else if (c == '>')
			--depth;
		else if (depth == 0 && (c == ',' || c == ')'))
		{
			uint32 word = n < arguments->size() ? (*arguments)[n] : 0;
			++n;
			out += toString("=0x%08X", word);
		}
		out += c;
	}
	return out;
}

void displayCallStack(CLog* log)
{
	if (log == nullptr)
		return;
	// Being static, the path is built from the environment once, on the first call with a log.
	static const std::string symbolPath = callStackSymbolPath(
	    std::getenv("_NT_SYMBOL_PATH"), std::getenv("_NT_ALTERNATE_SYMBOL_PATH"), std::getenv("SYSTEMROOT"));
	void* frames[128];
	int count = backtrace(frames, 128);
	if (count <= 0)
	{
		vxwarning("DISP: SymInitialize(%p, '%s') failed", (void*)(intptr_t)getpid(), symbolPath.c_str());
		return;
	}
	// The first frame is this function.
	for (int i = 1; i < count; ++i)
	{
		// A return address points after the call; look up the call itself.
		uintptr_t address = uintptr_t(frames[i]);
		VXWIN::CAddressInfo info;
		bool inModule = address != 0 && VXWIN::findAddress(address - 1, info);
		std::string file = inModule ? CFile::getFilenameWithoutExtension(info.ModulePath) : std::string();
		std::string module = callStackModuleText(file.empty() ? nullptr : file.c_str(), address);
		std::string function;
		if (!info.Symbol.empty())
		{
			int status = 0;
			char* demangled = abi::__cxa_demangle(info.Symbol.c_str(), nullptr, nullptr, &status);
			// Demangling fails for plain C names, which are then shown as they are. The demangled
			// text is allocated with malloc, hence the free after the copy.
			std::string name = (status == 0 && demangled) ? demangled : info.Symbol;
			std::free(demangled);
			function = callStackFunctionText(name.c_str(), address - info.SymbolStart, nullptr);
		}
		else
			function = callStackFunctionText(nullptr, 0, nullptr);
		log->displayLine("   %s : %s", module.c_str(), function.c_str());
	}
}

} // namespace VXMISC
