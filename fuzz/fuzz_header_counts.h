// The input of the import's checks of a header's counts against the file's size: the first 8
// bytes, when there are so many, give the size the file claims; the rest is its text.
#ifndef VYX_FUZZ_HEADER_COUNTS_H
#define VYX_FUZZ_HEADER_COUNTS_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace VYXFUZZ
{

// Runs check (text, claimed size), whose answer must be empty or end its reason with told.
template <class TCheck>
void readSizedHeader(const uint8_t* data, size_t size, TCheck check, const char* told = "(a damaged file)")
{
	unsigned long long claimed = size;
	if (size >= 8)
	{
		std::memcpy(&claimed, data, 8);
		data += 8, size -= 8;
	}
	const std::string why = check(std::string(reinterpret_cast<const char*>(data), size), claimed);
	if (!why.empty() && why.find(told) == std::string::npos)
		std::abort();
}

// A seed: the size claimed, then the text.
inline std::string sizedHeader(unsigned long long size, const std::string& text)
{
	return std::string(reinterpret_cast<const char*>(&size), 8) + text;
}

} // namespace VYXFUZZ

#endif
