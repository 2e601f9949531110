// Reals as text in the "C" form whatever the process locale: the scene file's and the script's.
#ifndef VX_HOST_NUMBER_TEXT_H
#define VX_HOST_NUMBER_TEXT_H

#include <charconv>
#include <string>
#include <string_view>

// The shortest text that reads back exactly.
inline std::string realText(float v)
{
	char b[48];
	auto r = std::to_chars(b, b + sizeof(b), v);
	return std::string(b, r.ptr);
}

// The whole text must be the number.
inline bool parseReal(std::string_view t, float& v)
{
	auto r = std::from_chars(t.data(), t.data() + t.size(), v);
	return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

#endif
