// Text scanning, marked strings and text hashes of CI18N.
#include "vyx/misc/i18n.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

namespace VXMISC
{

namespace
{

bool isLabelChar(ucchar c)
{
	return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '@';
}

bool isBlank(ucchar c)
{
	return c == ' ' || c == '\t';
}

} // namespace

// Scanning

void CI18N::removeComments(ucstring& text)
{
	ucstring out;
	out.reserve(text.size());
	const size_t n = text.size();
	size_t i = 0;
	while (i < n)
	{
		const ucchar c = text[i];
		out.push_back(c);
		++i;
		// Bracketed text is copied without looking for comments, so that a "//" inside a
		// translation is kept.
		if (c == '[')
		{
			while (i < n)
			{
				out.push_back(text[i]);
				if (text[i++] == ']')
					break;
			}
		}
		else if (c == '/' && i < n)
		{
			if (text[i] == '/')
			{
				// The slash was copied before the next character was known, so it is taken back.
				out.pop_back();
				while (i < n && text[i] != '\n')
					++i;
				if (i < n)
					++i;
			}
			else if (text[i] == '*')
			{
				out.pop_back();
				// The search starts on the opener's star, so "/*/" is a whole comment.
				size_t j = i;
				while (j + 1 < n && !(text[j] == '*' && text[j + 1] == '/'))
					++j;
				// An unclosed comment swallows the rest of the text.
				i = j + 1 < n ? j + 2 : n;
			}
			else
			{
				out.push_back(text[i]);
				++i;
			}
		}
	}
	text.swap(out);
}

// Moves the iterator past white space. With comments null a comment stops the scan; otherwise
// comments are skipped too and their text is collected there in order. With newLineIsWhite false a
// line end is not white, which keeps the preprocessor from taking an argument from the next line.
void CI18N::skipWhiteSpace(ucstring::const_iterator& it, const ucstring::const_iterator& last, ucstring* comments,
                           bool newLineIsWhite)
{
	while (it != last)
	{
		const ucchar c = *it;
		if (isBlank(c) || (newLineIsWhite && (c == '\n' || c == '\r')))
		{
			++it;
			continue;
		}
		if (comments && c == '/' && it + 1 != last && *(it + 1) == '/')
		{
			while (it != last && *it != '\n')
				comments->push_back(*it++);
			if (it != last)
				comments->push_back(*it++);
			continue;
		}
		if (comments && c == '/' && it + 1 != last && *(it + 1) == '*')
		{
			comments->push_back(*it++);
			comments->push_back(*it++);
			while (it != last && !(*it == '*' && it + 1 != last && *(it + 1) == '/'))
				comments->push_back(*it++);
			if (it != last)
			{
				comments->push_back(*it++);
				comments->push_back(*it++);
			}
			comments->push_back('\r');
			comments->push_back('\n');
			continue;
		}
		break;
	}
}

// Takes the longest run of label characters, at least one; on failure the iterator stays put and
// label is empty.
bool CI18N::parseLabel(ucstring::const_iterator& it, const ucstring::const_iterator& last, std::string& label)
{
	label.clear();
	if (it == last || !isLabelChar(*it))
		return false;
	while (it != last && isLabelChar(*it))
		label.push_back(char(*it++ & 0xff));
	return true;
}

// Reads the text between two marks and leaves the iterator just after the closing one. On failure
// result may hold the part read so far, and the iterator stands where reading stopped.
bool CI18N::parseMarkedString(ucchar openMark, ucchar closeMark, ucstring::const_iterator& it,
                              const ucstring::const_iterator& last, ucstring& result, bool allowNewLine)
{
	result.clear();
	const int om = int(openMark & 0xff), cm = int(closeMark & 0xff);
	if (it == last || *it != openMark)
	{
		vxwarning("I18N: Malformed or non existent delimited string (Delimiters : '%c' - '%c')", om, cm);
		return false;
	}
	++it;
	for (;;)
	{
		// The closing mark is tested before the opening one, so the same character can serve as
		// both, as with the quotes around include names.
		if (it == last || *it == closeMark || (!allowNewLine && *it == '\n'))
		{
			if (it != last && *it == closeMark)
			{
				++it;
				return true;
			}
			vxwarning("I18N: Missing end of delimited string (Delimiters : '%c' - '%c')", om, cm);
			return false;
		}
		const ucchar c = *it;
		if (c == openMark)
		{
			vxwarning("I18N: Found a non escaped openmark %c in a delimited string (Delimiters : '%c' - '%c')", om, om,
			          cm);
			return false;
		}
		// Raw tabs and line breaks count as layout, so an entry can be wrapped over several lines;
		// those that belong to the text are written \t and \n.
		if (c == '\t' || c == '\r' || c == '\n')
		{
			++it;
			continue;
		}
		if (c == '\\' && it + 1 != last)
		{
			++it;
			const ucchar e = *it;
			if (e == '\\')
				result.push_back('\\');
			else if (e == 'n')
				result.push_back('\n');
			else if (e == 't')
				result.push_back('\t');
			else if (e == 'd')
				result.push_back(ucchar(8));
			else if (e == closeMark || e == openMark)
				result.push_back(e);
			else
			{
				vxwarning("I18N: Ignoring unknown escape code \\%c (char value : %u)", int(e & 0xff), uint32(e));
				return false;
			}
			++it;
			continue;
		}
		// A backslash that ends the text is a plain backslash.
		result.push_back(c);
		++it;
	}
}

// Undoes parseMarkedString for tabs, line feeds, marks and backslashes: with the marks [ and ],
// the text a]b becomes [a\]b].
ucstring CI18N::makeMarkedString(ucchar openMark, ucchar closeMark, const ucstring& text)
{
	ucstring out;
	out.reserve(text.size() + 2);
	out.push_back(openMark);
	for (ucchar c : text)
	{
		if (c == '\n')
		{
			out.push_back('\\');
			out.push_back('n');
		}
		else if (c == '\t')
		{
			out.push_back('\\');
			out.push_back('t');
		}
		else if (c == closeMark || c == openMark || c == '\\')
		{
			// Escaped so that the text reads back as it was written.
			out.push_back('\\');
			out.push_back(c);
		}
		else
			out.push_back(c);
	}
	out.push_back(closeMark);
	return out;
}

// Tries a word after optional blanks and moves the iterator on a match only, so callers can test
// one word after another from the same place.
bool CI18N::matchToken(const char* token, ucstring::const_iterator& it, const ucstring::const_iterator& last)
{
	ucstring::const_iterator p = it;
	while (p != last && isBlank(*p))
		++p;
	for (const char* t = token; *t; ++t, ++p)
	{
		if (p == last || *p != ucchar(static_cast<unsigned char>(*t)))
			return false;
	}
	it = p;
	return true;
}

// Counts a line only if its line feed was there, so a last line without one leaves the counter as
// it was.
void CI18N::skipLine(ucstring::const_iterator& it, const ucstring::const_iterator& last, uint32& lineCounter)
{
	while (it != last && *it != '\n')
		++it;
	if (it != last)
	{
		++it;
		++lineCounter;
	}
}

// Hashes

uint64 CI18N::makeHash(const ucstring& text)
{
	if (text.empty())
		return 0;
	// The hash runs over the two bytes of each character, low byte first, and goes over short
	// texts again until 64 steps are done.
	const size_t len = text.size() * 2;
	const size_t count = len > 64 ? len : 64;
	uint8 h[8] = {0, 0, 0, 0, 0, 0, 0, 0};
	for (size_t i = 0; i < count; ++i)
	{
		const size_t k = i % len;
		const uint8 b = uint8(k & 1 ? text[k / 2] >> 8 : text[k / 2] & 0xff);
		const uint32 s = uint32(i % 8);
		// Rotates the byte left by s: at step 2 a byte 0x41 becomes 0x05 and is added to h[1]. The
		// & 7 keeps the right shift below 8.
		const uint8 rot = uint8((b << s) | (b >> ((8 - s) & 7)));
		h[(i / 2) % 8] = uint8(h[(i / 2) % 8] + (s ? rot : b));
	}
	uint64 r = 0;
	for (int i = 7; i >= 0; --i)
		r = (r << 8) | h[i];
	return r;
}

// Prints the low 32 bits first, so hash 1 gives 0000000100000000; stringToHash reads the halves in
// the same order.
std::string CI18N::hashToString(uint64 hash)
{
	char buf[17];
	std::snprintf(buf, sizeof(buf), "%08X%08X", uint32(hash & 0xffffffffu), uint32(hash >> 32));
	return buf;
}

void CI18N::hashToUcString(uint64 hash, ucstring& result)
{
	const std::string s = hashToString(hash);
	result.resize(16);
	for (size_t i = 0; i < 16; ++i)
		result[i] = ucchar(static_cast<unsigned char>(s[i]));
}

// Gives 0 unless the text has 16 characters. In each half, reading stops at the first character
// that is no hex digit and keeps the value of the digits before it.
uint64 CI18N::stringToHash(const std::string& text)
{
	vxassert(text.size() == 16);
	if (text.size() != 16)
		return 0;
	auto hex8 = [](const char* p)
	{
		uint32 v = 0;
		for (int i = 0; i < 8; ++i)
		{
			const char c = p[i];
			uint32 d = 0;
			if (c >= '0' && c <= '9')
				d = uint32(c - '0');
			else if (c >= 'a' && c <= 'f')
				d = uint32(c - 'a' + 10);
			else if (c >= 'A' && c <= 'F')
				d = uint32(c - 'A' + 10);
			else
				break;
			v = v * 16 + d;
		}
		return v;
	};
	return uint64(hex8(text.data())) | (uint64(hex8(text.data() + 8)) << 32);
}

} // namespace VXMISC
