// The engine's 16-bit string.
#ifndef VX_UCSTRING_H
#define VX_UCSTRING_H

#include <string>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

typedef std::basic_string<ucchar> ucstringbase;

class ucstring : public ucstringbase
{
public:
	ucstring() = default;
	ucstring(const ucstringbase& str) : ucstringbase(str) {}
	ucstring(const ucchar* str) : ucstringbase(str) {}
	ucstring(size_type count, ucchar c) : ucstringbase(count, c) {}
	template <class It> ucstring(It first, It last) : ucstringbase(first, last) {}
	// Widened byte per character (ISO 8859-1).
	ucstring(const std::string& str) { fromString(str); }
	ucstring(const char* str) { fromString(str ? std::string(str) : std::string()); }

	ucstring& operator=(const ucstringbase& str)
	{
		ucstringbase::operator=(str);
		return *this;
	}
	ucstring& operator=(ucchar c)
	{
		ucstringbase::operator=(c);
		return *this;
	}
	ucstring& operator=(const std::string& str)
	{
		fromString(str);
		return *this;
	}
	ucstring& operator=(const char* str)
	{
		fromString(str ? std::string(str) : std::string());
		return *this;
	}

	using ucstringbase::operator+=;
	ucstring& operator+=(const std::string& str)
	{
		for (unsigned char c : str)
			push_back(ucchar(c));
		return *this;
	}

	// Each byte becomes the unit of the same value.
	void fromString(const std::string& str);
	// Units below 256 become that byte, others '?'.
	std::string toString() const;
	// UTF-8; a surrogate pair becomes one four-byte sequence, a lone surrogate three bytes.
	std::string toUtf8() const;
	// Decodes UTF-8 (code points above U+FFFF as surrogate pairs); text that is not well formed
	// is widened byte per byte instead.
	void fromUtf8(const std::string& utf8);
	static ucstring makeFromUtf8(const std::string& utf8)
	{
		ucstring r;
		r.fromUtf8(utf8);
		return r;
	}
};

inline ucstring operator+(const ucstring& a, const ucstring& b)
{
	ucstring r(a);
	r.append(b);
	return r;
}

} // namespace VXMISC

#endif
