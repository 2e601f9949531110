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

// The whole text must be the number: invalid_argument when it is none, result_out_of_range when it
// is one a float cannot hold.
inline std::errc readReal(std::string_view t, float& v)
{
	auto r = std::from_chars(t.data(), t.data() + t.size(), v);
	if (r.ptr != t.data() + t.size())
		return std::errc::invalid_argument;
	return r.ec;
}

inline bool parseReal(std::string_view t, float& v)
{
	return readReal(t, v) == std::errc();
}

#endif
