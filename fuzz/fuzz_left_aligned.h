// The check of the import's copies of a Collada file whose elements begin with blanks.
#ifndef VYX_FUZZ_LEFT_ALIGNED_H
#define VYX_FUZZ_LEFT_ALIGNED_H

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace VYXFUZZ
{

// Aborts unless the copy is none, or the same text of the same length with its blanks alone moved.
inline void checkLeftAligned(const std::string& text, const std::string& copy)
{
	if (copy.empty())
		return;
	const auto unblanked = [](std::string s)
	{
		s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return std::isspace((unsigned char)c); }), s.end());
		return s;
	};
	if (copy.size() != text.size() || copy == text || unblanked(copy) != unblanked(text))
		std::abort();
}

} // namespace VYXFUZZ

#endif
