// The lowest layer of the engine base: the exception root, thread sleep and id, number
// conversions, powers of two, human-readable quantities, 64-bit file seeking and processes.
#ifndef VX_COMMON_H
#define VX_COMMON_H

#include <cstdio>
#include <exception>
#include <string>

#include "vyx/misc/types_vx.h"

#define VX_PRINTF(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))

namespace VXMISC
{

class CLog;

// Root of every engine exception. Built from a reason (text or format), it logs
// "Exception will be launched: <reason>" on the info log.
class Exception : public std::exception
{
public:
	Exception();
	Exception(const std::string& reason);
	Exception(const char* format, ...) VX_PRINTF(2, 3);
	~Exception() override;
	const char* what() const noexcept override;

protected:
	std::string _ReasonText;
};

// Threads
void sleepMs(uint32 ms);
uint32 currentThreadId();

// Numbers
sint64 atoiInt64(const char* ident, sint64 base = 10);
// out must hold 66 bytes; base 2 to 36.
void int64ToText(sint64 number, char* out, sint64 base = 10);
uint32 nextPowerOf2(uint32 v);
uint32 ceilLog2(uint32 v);
bool isPowerOf2(sint32 v);

// Little-endian fields of file data, whatever the host's byte order.
inline uint16 readLE16(const uint8* p)
{
	return uint16(uint32(p[0]) | (uint32(p[1]) << 8));
}
inline uint32 readLE32(const uint8* p)
{
	return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

template <class T> inline T maxof(const T& a, const T& b)
{
	return a > b ? a : b;
}
template <class T> inline T minof(const T& a, const T& b)
{
	return a < b ? a : b;
}
template <class T> inline void clamp(T& v, const T& lo, const T& hi)
{
	if (v < lo)
		v = lo;
	else if (v > hi)
		v = hi;
}

// Human-readable quantities
std::string bytesToReadable(uint64 bytes);
std::string bytesToReadable(const std::string& text);
uint32 readableToBytes(const std::string& text);
std::string secondsToReadable(uint32 seconds);
uint32 readableToNumber(const std::string& text);

// Files larger than 2 GB
int seekFile64(FILE* file, sint64 offset, int origin);
sint64 tellFile64(FILE* file);

// Processes. The program gets its arguments as a vector (split at blanks, double quotes group
// words); nothing is handed to a shell.
bool launchProgram(const std::string& programName, const std::string& arguments);
bool killProgram(uint32 pid);
bool abortProgram();

// The default value of root\subKey (root is a VXWIN::TRegRoot) into out (260 bytes); 0 on success,
// otherwise a non-zero status and out empty.
long readRegistryDefault(int root, const char* subKey, char* out);
// Open with the program registered for ".html", or for the document's kind; the program and the
// address go to it as an argument vector.
bool openUrlInBrowser(const char* url);
bool openDocument(const char* document);

// Bit patterns on a log, most significant bit first.
void logBits8(uint8 value, uint32 nbits, sint32 beginpos, bool showMark, CLog* log);
void logBits32(uint32 value, uint32 nbits, sint32 beginpos, bool showMark, CLog* log);

} // namespace VXMISC

#endif
