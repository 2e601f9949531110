#include "vyx/misc/common.h"

#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>
#include <vector>

#include "vyx/misc/command.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/log.h"
#include "vyx/misc/string_common.h"
#include "win/registry.h"
#include "win/shell.h"

extern char** environ;

// Global allocation: 16-byte aligned blocks from posix_memalign, released with free, so memory
// can be freed by any module of the process.
namespace
{
void* alignedAlloc(std::size_t size, std::size_t alignment)
{
	if (alignment < 16)
		alignment = 16;
	if (size == 0)
		size = 1;
	void* p = nullptr;
	if (posix_memalign(&p, alignment, size) != 0)
		throw std::bad_alloc();
	return p;
}

void* alignedAllocNoThrow(std::size_t size, std::size_t alignment) noexcept
{
	try
	{
		return alignedAlloc(size, alignment);
	}
	catch (...)
	{
		return nullptr;
	}
}
} // namespace

void* operator new(std::size_t size)
{
	return alignedAlloc(size, 16);
}
void* operator new[](std::size_t size)
{
	return alignedAlloc(size, 16);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
	return alignedAllocNoThrow(size, 16);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
	return alignedAllocNoThrow(size, 16);
}
void* operator new(std::size_t size, std::align_val_t al)
{
	return alignedAlloc(size, std::size_t(al));
}
void* operator new[](std::size_t size, std::align_val_t al)
{
	return alignedAlloc(size, std::size_t(al));
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept
{
	return alignedAllocNoThrow(size, std::size_t(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept
{
	return alignedAllocNoThrow(size, std::size_t(al));
}
void operator delete(void* p) noexcept
{
	std::free(p);
}
void operator delete[](void* p) noexcept
{
	std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
	std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
	std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
	std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
	std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
	std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
	std::free(p);
}

namespace VXMISC
{

// ---------------------------------------------------------------------------------------------
// Exception

Exception::Exception() : _ReasonText("Unknown Exception") {}

Exception::Exception(const std::string& reason) : _ReasonText(reason)
{
	vxinfo("Exception will be launched: %s", _ReasonText.c_str());
}

Exception::Exception(const char* format, ...)
{
	char buffer[2048];
	va_list args;
	va_start(args, format);
	formatAndCut(buffer, sizeof(buffer), format, args);
	va_end(args);
	_ReasonText = buffer;
	vxinfo("Exception will be launched: %s", _ReasonText.c_str());
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
	return _ReasonText.c_str();
}

// ---------------------------------------------------------------------------------------------
// Threads

void sleepMs(uint32 ms)
{
	if (ms == 0)
	{
		sched_yield();
		return;
	}
	timespec ts;
	ts.tv_sec = ms / 1000;
	ts.tv_nsec = long(ms % 1000) * 1000000L;
	while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
	{
	}
}

uint32 currentThreadId()
{
	return uint32(syscall(SYS_gettid));
}

// ---------------------------------------------------------------------------------------------
// Numbers

sint64 atoiInt64(const char* ident, sint64 base)
{
	vxassert(ident != NULL);
	if (ident == nullptr)
		return 0;
	const char* p = ident;
	if (*p == '+')
		++p;
	bool negative = false;
	if (*p == '-')
	{
		negative = true;
		++p;
	}
	uint64 value = 0;
	for (;; ++p)
	{
		unsigned char c = (unsigned char)*p;
		uint64 digit;
		if (isdigit(c))
			digit = c - '0';
		else if (base > 10 && islower(c))
			digit = c - 'a' + 10;
		else if (base > 10 && isupper(c))
			digit = c - 'A' + 10;
		else
			break;
		value = value * uint64(base) + digit; // wraps on overflow
	}
	if (negative)
		value = 0 - value;
	return sint64(value);
}

void int64ToText(sint64 number, char* out, sint64 base)
{
	if (out == nullptr)
		return;
	out[0] = '\0';
	if (base < 2 || base > 36)
	{
		vxassert(base >= 2 && base <= 36);
		return;
	}
	if (number == 0)
	{
		strcpy(out, "0");
		return;
	}
	static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
	// The magnitude on unsigned 64 bits, so that the most negative value is written too.
	uint64 magnitude = number < 0 ? 0 - uint64(number) : uint64(number);
	char digits[65];
	int count = 0;
	while (magnitude != 0 && count < 64)
	{
		digits[count++] = alphabet[magnitude % uint64(base)];
		magnitude /= uint64(base);
	}
	char* w = out;
	if (number < 0)
		*w++ = '-';
	while (count > 0)
		*w++ = digits[--count];
	*w = '\0';
}

uint32 nextPowerOf2(uint32 v)
{
	uint32 res = 1;
	while (res < v && res != 0x80000000u)
		res <<= 1;
	return res;
}

uint32 ceilLog2(uint32 v)
{
	uint32 res = 0;
	uint64 p = 1;
	while (p < v)
	{
		p <<= 1;
		++res;
	}
	return res;
}

bool isPowerOf2(sint32 v)
{
	if (v < 0)
		return false;
	return (v & (v - 1)) == 0;
}

// ---------------------------------------------------------------------------------------------
// Human-readable quantities

std::string bytesToReadable(uint64 bytes)
{
	static const char* units[] = {"B", "KB", "MB", "GB", "TB"};
	uint32 unit = 0;
	uint64 value = bytes;
	while (value / 1024 >= 8 && unit < 4)
	{
		value /= 1024;
		++unit;
	}
	return toString("%" PRIu64 "%s", value, units[unit]);
}

std::string bytesToReadable(const std::string& text)
{
	return bytesToReadable(uint64(atoiInt64(text.c_str(), 10)));
}

namespace
{
// The product of a 32-bit count and a factor, saturated to 32 bits instead of wrapping.
uint32 saturatedProduct(uint64 value, uint64 factor)
{
	uint64 p = value * factor;
	return p > 0xffffffffull ? 0xffffffffu : uint32(p);
}

// atoi's leading number, kept in the signed 32-bit range as the runtime does on overflow.
sint64 leadingDecimal(const char* p)
{
	sint64 v = 0;
	while (*p >= '0' && *p <= '9')
	{
		v = v * 10 + (*p++ - '0');
		if (v > 0x7fffffff)
			return 0x7fffffff;
	}
	return v;
}
} // namespace

uint32 readableToBytes(const std::string& text)
{
	if (text.empty() || !isdigit((unsigned char)text[0]))
		return 0;
	uint64 value = uint64(leadingDecimal(text.c_str()));
	uint64 factor = 1;
	if (text.size() >= 3 && text[text.size() - 1] == 'B')
	{
		switch (text[text.size() - 2])
		{
			case 'K':
				factor = 1024;
				break;
			case 'M':
				factor = 1048576;
				break;
			case 'G':
				factor = 1073741824;
				break;
			default:
				break;
		}
	}
	return saturatedProduct(value, factor);
}

std::string secondsToReadable(uint32 seconds)
{
	static const char* units[] = {"s", "mn", "h", "d"};
	static const uint32 divisors[] = {60, 60, 24};
	uint32 unit = 0;
	uint32 value = seconds;
	while (unit < 3 && value / divisors[unit] >= 3)
	{
		value /= divisors[unit];
		++unit;
	}
	return toString("%u%s", value, units[unit]);
}

uint32 readableToNumber(const std::string& text)
{
	if (text.empty())
		return 0;
	uint32 number = 0;
	fromString(text, number);
	uint64 factor = 1;
	switch (text[text.size() - 1])
	{
		case 'b':
			if (text.size() >= 2)
			{
				switch (text[text.size() - 2])
				{
					case 'k':
						factor = 1024;
						break;
					case 'm':
						factor = 1048576;
						break;
					case 'g':
						factor = 1073741824;
						break;
					default:
						break;
				}
			}
			break;
		case 'd':
			factor = 86400;
			break;
		case 'h':
			factor = 3600;
			break;
		case 'n':
			factor = 60;
			break;
		default:
			break;
	}
	return saturatedProduct(number, factor);
}

// ---------------------------------------------------------------------------------------------
// 64-bit file positions

int seekFile64(FILE* file, sint64 offset, int origin)
{
	if (file == nullptr)
		return -1;
	sint64 start = 0;
	switch (origin)
	{
		case SEEK_SET:
			start = 0;
			break;
		case SEEK_CUR:
		{
			off_t pos = ftello(file);
			if (pos < 0)
				return -1;
			start = pos;
			break;
		}
		case SEEK_END:
		{
			fflush(file);
			struct stat st;
			if (fstat(fileno(file), &st) != 0)
				return -1;
			start = st.st_size;
			break;
		}
		default:
			return -1;
	}
	sint64 target = start + offset;
	if (target < 0)
		return -1;
	return fseeko(file, off_t(target), SEEK_SET);
}

sint64 tellFile64(FILE* file)
{
	if (file == nullptr)
		return -1;
	off_t pos = ftello(file);
	return pos < 0 ? -1 : sint64(pos);
}

// ---------------------------------------------------------------------------------------------
// Processes

namespace
{
// Words separated by blanks; quotes group blanks anywhere in a word, and inside them a backslash
// escapes a quote or a backslash. Nothing is refused.
const CWordRules ArgumentWords = {true, true, false, 0, "", "\"\\"};

std::vector<std::string> splitArguments(const std::string& text)
{
	std::vector<std::string> words;
	std::string word, error;
	size_t pos = 0;
	while (true)
	{
		while (pos < text.size() && isWordBlank(text[pos]))
			++pos;
		if (pos >= text.size())
			break;
		readWord(text, pos, ArgumentWords, word, error);
		words.push_back(word);
	}
	return words;
}
} // namespace

bool launchProgram(const std::string& programName, const std::string& arguments)
{
	// The marker of the debug set-up is not handed on to the started program.
	const char* marker = getenv("VYX_SE_TRANS");
	if (marker && *marker)
		unsetenv("VYX_SE_TRANS");

	std::vector<std::string> words = splitArguments(arguments);
	std::vector<char*> argv;
	argv.push_back(const_cast<char*>(programName.c_str()));
	for (auto& w : words)
		argv.push_back(const_cast<char*>(w.c_str()));
	argv.push_back(nullptr);

	pid_t pid = 0;
	int err =
	    programName.empty() ? ENOENT : posix_spawn(&pid, programName.c_str(), nullptr, nullptr, argv.data(), environ);
	if (err != 0)
	{
		vxwarning("LAUNCH: Failed launched '%s' with arg '%s' err %d: '%s'", programName.c_str(), arguments.c_str(),
		          err, formatSystemError(err).c_str());
		return false;
	}
	// The caller never waits; a detached reaper keeps the ended program from lingering.
	std::thread(
	    [pid]
	    {
		    int status;
		    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
		    {
		    }
	    })
	    .detach();
	return true;
}

bool killProgram(uint32 /* pid */)
{
	vxwarning("kill not implemented on this OS");
	return false;
}

bool abortProgram()
{
	vxwarning("abort not implemented on this OS");
	return false;
}

// ---------------------------------------------------------------------------------------------
// Shell

long readRegistryDefault(int root, const char* subKey, char* out)
{
	if (out == nullptr)
		return 87; // invalid parameter
	out[0] = '\0';
	if (subKey == nullptr || root < 0 || root >= VXWIN::RegRootCount)
		return 87;
	VXWIN::CRegistry& registry = VXWIN::CRegistry::instance();
	VXWIN::TRegRoot r = VXWIN::TRegRoot(root);
	if (!registry.keyExists(r, subKey))
		return 2; // not found
	VXWIN::CRegValue value;
	// A failed read is reported too, so that no caller works on an unset buffer.
	if (!registry.queryValue(r, subKey, "", value) || (value.Type != VXWIN::RegSz && value.Type != VXWIN::RegExpandSz))
		return 2;
	size_t n = 0;
	while (n < value.Data.size() && n < 259 && value.Data[n] != 0)
	{
		out[n] = char(value.Data[n]);
		++n;
	}
	out[n] = '\0';
	return 0;
}

namespace
{
// The registered open command of a file kind (".html", ".txt"), run with the target as one
// argument in place of the "%1" placeholder.
bool openWithRegisteredCommand(const std::string& kindKey, const char* target)
{
	char buffer[1024];
	if (readRegistryDefault(VXWIN::HKeyClassesRoot, kindKey.c_str(), buffer) != 0)
		return false;
	std::string commandKey = std::string(buffer) + "\\shell\\open\\command";
	if (readRegistryDefault(VXWIN::HKeyClassesRoot, commandKey.c_str(), buffer) != 0)
		return false;
	std::string command = buffer;
	size_t cut = command.find("\"%1\"");
	if (cut == std::string::npos)
		cut = command.find("%1");
	if (cut != std::string::npos)
		command.resize(cut);
	std::vector<std::string> argv = splitArguments(command);
	if (argv.empty())
		return false;
	argv.push_back(target);
	return VXWIN::shellRun(argv);
}
} // namespace

bool openUrlInBrowser(const char* url)
{
	if (url == nullptr)
		return false;
	return openWithRegisteredCommand(".html", url);
}

bool openDocument(const char* document)
{
	if (document == nullptr)
		return false;
	if (VXWIN::shellOpen(document))
		return true;
	std::string name = document;
	size_t dot = name.rfind('.');
	std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
	return openWithRegisteredCommand("." + extension, document);
}

// ---------------------------------------------------------------------------------------------
// Bits on a log

namespace
{
void logBits(uint32 value, uint32 nbits, sint32 beginpos, bool showMark, CLog* log)
{
	if (log == nullptr)
		return;
	if (nbits > 32)
		nbits = 32;
	std::string bits;
	for (sint32 i = sint32(nbits) - 1; i >= 0; --i)
		bits += ((value >> i) & 1) ? '1' : '0';
	log->displayRawLine("%s", bits.c_str());
	if (showMark)
	{
		std::string mark;
		for (sint32 i = sint32(nbits); i >= beginpos + 2; --i)
			mark += ' ';
		mark += '^';
		log->displayRawLine("%s beginpos=%u", mark.c_str(), uint32(beginpos));
	}
}
} // namespace

void logBits8(uint8 value, uint32 nbits, sint32 beginpos, bool showMark, CLog* log)
{
	logBits(value, nbits > 8 ? 8 : nbits, beginpos, showMark, log);
}

void logBits32(uint32 value, uint32 nbits, sint32 beginpos, bool showMark, CLog* log)
{
	logBits(value, nbits, beginpos, showMark, log);
}

// ---------------------------------------------------------------------------------------------
// Console commands

VXMISC_COMMAND(btohr, "Convert a bytes number into an human readable number", "<int>")
{
	if (args.size() != 1)
		return false;
	log.displayLine("%s -> %s", args[0].c_str(), VXMISC::bytesToReadable(args[0]).c_str());
	return true;
}

VXMISC_COMMAND(hrtob, "Convert a human readable number into a bytes number", "<hr>")
{
	if (args.size() != 1)
		return false;
	log.displayLine("%s -> %u", args[0].c_str(), VXMISC::readableToBytes(args[0]));
	return true;
}

VXMISC_COMMAND(stohr, "Convert a second number into an human readable time", "<int>")
{
	if (args.size() != 1)
		return false;
	VXMISC::uint32 seconds;
	VXMISC::fromString(args[0], seconds);
	log.displayLine("%s -> %s", args[0].c_str(), VXMISC::secondsToReadable(seconds).c_str());
	return true;
}

VXMISC_COMMAND(sleep, "Freeze the service for N seconds (for debug purpose)", "<N>")
{
	if (args.size() != 1)
		return false;
	VXMISC::sint32 n;
	VXMISC::fromString(args[0], n);
	log.displayLine("Sleeping during %d seconds", n);
	// A negative count sleeps for nothing (it would otherwise reach the clock as ~49 days).
	VXMISC::uint64 ms = n > 0 ? VXMISC::uint64(n) * 1000 : 0;
	while (ms > 0)
	{
		VXMISC::uint32 step = ms > 1000000 ? 1000000 : VXMISC::uint32(ms);
		VXMISC::sleepMs(step);
		ms -= step;
	}
	return true;
}

VXMISC_COMMAND(system, "Execute the command line using system() function call (wait until the end of the command)",
               "<commandline>")
{
	if (args.size() != 1)
		return false;
	const std::string& line = args[0];
	log.displayLine("Executing '%s'", line.c_str());
	int result = ::system(line.c_str());
	if (result != -1 && WIFEXITED(result))
		result = WEXITSTATUS(result);
	if (result != 0)
		log.displayLine("Execution of '%s' failed with error code %d", line.c_str(), result);
	else
		log.displayLine("End of Execution of '%s'", line.c_str());
	return true;
}

VXMISC_COMMAND(launchProgram,
               "Execute the command line using launcProgram() function call (launch in background task without waiting "
               "the end of the execution)",
               "<programName> <arguments>")
{
	if (args.size() != 2)
		return false;
	log.displayLine("Executing '%s' with argument '%s'", args[0].c_str(), args[1].c_str());
	// The service warns when the program could not be started.
	if (VXMISC::launchProgram(args[0], args[1]))
		log.displayLine("End of Execution of '%s' with argument '%s'", args[0].c_str(), args[1].c_str());
	return true;
}

VXMISC_COMMAND(killProgram, "kill a program given the pid", "<pid>")
{
	if (args.size() != 1)
		return false;
	VXMISC::uint32 pid;
	VXMISC::fromString(args[0], pid);
	VXMISC::killProgram(pid);
	return true;
}

} // namespace VXMISC
