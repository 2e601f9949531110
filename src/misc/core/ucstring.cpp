#include "vyx/misc/ucstring.h"

namespace VXMISC
{

void ucstring::fromString(const std::string& str)
{
	resize(str.size());
	for (size_t i = 0; i < str.size(); ++i)
		(*this)[i] = ucchar((unsigned char)str[i]);
}

std::string ucstring::toString() const
{
	std::string r;
	r.resize(size());
	for (size_t i = 0; i < size(); ++i)
	{
		ucchar c = (*this)[i];
		r[i] = c < 256 ? char(c) : '?';
	}
	return r;
}

namespace
{
void appendUtf8(std::string& r, uint32 c)
{
	if (c <= 0x7F)
		r += char(c);
	else if (c <= 0x7FF)
	{
		r += char(0xC0 | ((c >> 6) & 0x1F));
		r += char(0x80 | (c & 0x3F));
	}
	else if (c <= 0xFFFF)
	{
		r += char(0xE0 | (c >> 12));
		r += char(0x80 | ((c >> 6) & 0x3F));
		r += char(0x80 | (c & 0x3F));
	}
	else
	{
		r += char(0xF0 | (c >> 18));
		r += char(0x80 | ((c >> 12) & 0x3F));
		r += char(0x80 | ((c >> 6) & 0x3F));
		r += char(0x80 | (c & 0x3F));
	}
}
} // namespace

std::string ucstring::toUtf8() const
{
	std::string r;
	r.reserve(size());
	for (size_t i = 0; i < size(); ++i)
	{
		uint32 c = (*this)[i];
		if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size() && (*this)[i + 1] >= 0xDC00 && (*this)[i + 1] <= 0xDFFF)
		{
			uint32 low = (*this)[++i];
			appendUtf8(r, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
		}
		else
			appendUtf8(r, c);
	}
	return r;
}

void ucstring::fromUtf8(const std::string& utf8)
{
	ucstringbase result;
	result.reserve(utf8.size());
	size_t i = 0, n = utf8.size();
	while (i < n)
	{
		unsigned char lead = (unsigned char)utf8[i++];
		if (lead < 0x80)
		{
			result.push_back(ucchar(lead));
			continue;
		}
		int follow;
		uint32 value;
		if (lead >= 0xFC && lead <= 0xFD)
		{
			follow = 5;
			value = lead & 0x01;
		}
		else if (lead >= 0xF8 && lead <= 0xFB)
		{
			follow = 4;
			value = lead & 0x03;
		}
		else if (lead >= 0xF0 && lead <= 0xF7)
		{
			follow = 3;
			value = lead & 0x07;
		}
		else if (lead >= 0xE0 && lead <= 0xEF)
		{
			follow = 2;
			value = lead & 0x0F;
		}
		else if (lead >= 0xC0 && lead <= 0xDF)
		{
			follow = 1;
			value = lead & 0x1F;
		}
		else
		{
			fromString(utf8); // not well formed: byte widening of the whole input
			return;
		}
		for (int k = 0; k < follow; ++k)
		{
			if (i >= n || ((unsigned char)utf8[i] & 0xC0) != 0x80)
			{
				fromString(utf8);
				return;
			}
			value = (value << 6) | ((unsigned char)utf8[i++] & 0x3F);
		}
		if (value <= 0xFFFF)
			result.push_back(ucchar(value));
		else if (value <= 0x10FFFF)
		{
			// Outside the basic plane: a surrogate pair.
			value -= 0x10000;
			result.push_back(ucchar(0xD800 + (value >> 10)));
			result.push_back(ucchar(0xDC00 + (value & 0x3FF)));
		}
		else
			result.push_back(ucchar(0xFFFD)); // beyond Unicode
	}
	ucstringbase::operator=(result);
}

} // namespace VXMISC
