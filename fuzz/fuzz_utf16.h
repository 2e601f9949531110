// Writers of UTF-16 text as model files hold it, for the seeds of the import's fuzz targets and
// for the tests that read it back.
#ifndef VYX_FUZZ_UTF16_H
#define VYX_FUZZ_UTF16_H

#include <cstdint>
#include <string>

namespace VYXFUZZ
{

// Text with its byte order mark, little- or big-endian.
inline std::string utf16Text(const std::u16string& text, bool little)
{
	std::string bytes = little ? "\xff\xfe" : "\xfe\xff";
	for (const char16_t c : text)
		bytes += little ? std::string{char(c & 0xff), char(c >> 8)} : std::string{char(c >> 8), char(c & 0xff)};
	return bytes;
}

// A name as a SIB file writes it: its length in bytes, then its UTF-16 characters, little-endian.
inline std::string sibName(const std::u16string& name)
{
	std::string bytes;
	const uint32_t size = uint32_t(name.size() * 2);
	for (int b = 0; b < 4; ++b)
		bytes += char(size >> (8 * b) & 0xff);
	return bytes + utf16Text(name, true).substr(2);
}

} // namespace VYXFUZZ

#endif
