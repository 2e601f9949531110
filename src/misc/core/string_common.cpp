/*
 * Turns printf-style arguments and numbers into text, reads words and integers back out of text,
 * changes case, escapes, splits and matches strings, and lists the grid cells along a line. The
 * variadic formatting functions hand their arguments to formatAndCut, which decides how a text too
 * long for its buffer ends. The integer parsers report failure through their bool result and leave
 * the output at 0. Nothing is remembered between calls except the separator text that
 * groupThousands caches on its first call.
 */
#include "vyx/misc/string_common.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vyx/misc/debug.h"
#include "vyx/misc/i18n.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/ucstring.h"

namespace VXMISC
{

// Formats into a stack buffer, so the result holds at most 2047 characters. A longer text is cut
// without notice, because no cut flag is requested here.
std::string toString(const char* format, ...)
{
	char buffer[2048];
	va_list args;
	va_start(args, format);
	uint32 n = formatAndCut(buffer, sizeof(buffer), format, args);
	va_end(args);
	// Building from the returned length spares a second scan for the terminator.
	return std::string(buffer, n);
}

std::string toString(sint32 value)
{
	return toString("%d", value);
}
std::string toString(uint32 value)
{
	return toString("%u", value);
}
std::string toString(float value)
{
	return formatFixed(double(value));
}
std::string toString(double value)
{
	return formatFixed(value);
}
std::string toString(bool value)
{
	return toString("%u", value ? 1u : 0u);
}

// Returns the length written, or -1 for a missing buffer, a zero size, a failed format or a cut
// text. After a cut the buffer still holds the terminated beginning of the text.
sint32 formatToBuffer(char* buffer, uint32 size, const char* format, ...)
{
	if (buffer == nullptr || size == 0)
		return -1;
	va_list args;
	va_start(args, format);
	bool cut = false;
	uint32 n = formatAndCut(buffer, size, format, args, &cut);
	va_end(args);
	// The runtime reports the full length; a cut text is -1, as callers expect.
	return cut ? -1 : sint32(n);
}

// Returns the number of characters really in the buffer, not the length the full text would have
// had. With size 8, a 7-character text returns 7 uncut, while a 10-character text leaves 7
// characters, returns 7 and sets cut. A zero size touches nothing and counts as cut.
uint32 formatAndCut(char* buffer, uint32 size, const char* format, va_list args, bool* cut)
{
	if (cut != nullptr)
		*cut = size == 0;
	if (size == 0)
		return 0;
	// A null format gives an empty text of length 0 rather than an error.
	int n = format ? vformatC(buffer, size, format, args) : (buffer[0] = 0);
	if (n < 0)
	{
		// After a formatting error the buffer content can't be relied on, so it is emptied and the
		// failure is reported as a cut.
		buffer[0] = '\0';
		if (cut != nullptr)
			*cut = true;
		return 0;
	}
	buffer[size - 1] = '\0';
	if (uint32(n) >= size)
	{
		if (cut != nullptr)
			*cut = true;
		return size - 1;
	}
	return uint32(n);
}

bool isWordBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads one word from pos and moves pos past what it consumed. A blank or separator that ends the
// word is left at pos for the caller, so leading blanks must be skipped beforehand or the word
// comes back empty. False is returned in strict mode alone, with error filled in.
bool readWord(const std::string& text, size_t& pos, const CWordRules& rules, std::string& word, std::string& error)
{
	word.clear();
	const size_t n = text.size();
	const size_t start = pos;
	bool quoted = false;
	while (pos < n)
	{
		const char c = text[pos];
		// Without QuotesWithinWord a quote opens only at the first character and its partner ends
		// the word at once. With it, quotes toggle anywhere: a"b c"d reads as the single word ab
		// cd.
		if (c == '"' && rules.Quotes && (quoted || rules.QuotesWithinWord || pos == start))
		{
			++pos;
			if (quoted && !rules.QuotesWithinWord)
				return true;
			quoted = !quoted;
			continue;
		}
		if (!quoted && (isWordBlank(c) || (rules.Separator != 0 && c == rules.Separator)))
			break;
		if (c == '\\')
		{
			const char* escapes = quoted ? rules.QuotedEscapes : rules.PlainEscapes;
			// The zero check matters because strchr also finds the terminator of the escape list,
			// which would make a NUL after the backslash look like a listed escape.
			if (pos + 1 < n && text[pos + 1] != 0 && std::strchr(escapes, text[pos + 1]) != nullptr)
			{
				word += text[pos + 1] == 'n' ? '\n' : text[pos + 1];
				pos += 2;
				continue;
			}
			// Outside strict mode an unlisted escape is no error: the backslash is kept as an
			// ordinary character and the next one is read on its own turn.
			if (rules.Strict)
			{
				if (pos + 1 >= n)
					error = "Missing character after the backslash \\ character";
				else
					error = std::string("Unknown escape code '\\") + text[pos + 1] + "'";
				return false;
			}
		}
		word += c;
		++pos;
	}
	if (quoted && rules.Strict)
	{
		error = "Missing end quote character \"";
		return false;
	}
	return true;
}

bool fromString(const std::string& text, uint32& out)
{
	out = 0;
	// strtoul accepts a minus sign and negates in unsigned arithmetic, so "-18446744073709551615"
	// would come out as 1. A minus anywhere in the text is therefore refused.
	if (text.find('-') != std::string::npos)
		return false;
	const char* begin = text.c_str();
	char* end = nullptr;
	errno = 0;
	unsigned long v = strtoul(begin, &end, 10);
	// strtoul is 64-bit here: the 32-bit range is checked explicitly.
	if (errno != 0 || end == begin || v > 0xfffffffful)
		return false;
	out = uint32(v);
	return true;
}

bool fromString(const std::string& text, sint32& out)
{
	out = 0;
	const char* begin = text.c_str();
	char* end = nullptr;
	errno = 0;
	long v = strtol(begin, &end, 10);
	if (errno != 0 || end == begin || v > 2147483647L || v < -2147483647L - 1)
		return false;
	out = sint32(v);
	return true;
}

bool fromString(const std::string& text, uint8& out)
{
	out = 0;
	sint32 v = 0;
	// Parsing through the wider signed type lets "256" and "-1" be refused instead of wrapping
	// into the 8-bit range.
	if (!fromString(text, v) || v < 0 || v > 255)
		return false;
	out = uint8(v);
	return true;
}

// Changes ASCII letters alone, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through intact.
char toLower(char c)
{
	return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string toLower(const std::string& text)
{
	std::string r(text);
	for (char& c : r)
		c = toLower(c);
	return r;
}

std::string toUpper(const std::string& text)
{
	std::string r(text);
	for (char& c : r)
		if (c >= 'a' && c <= 'z')
			c = char(c - 'a' + 'A');
	return r;
}

void toLowerInPlace(char* text)
{
	if (text == nullptr)
		return;
	for (; *text; ++text)
		*text = toLower(*text);
}

void toUpperInPlace(char* text)
{
	if (text == nullptr)
		return;
	for (; *text; ++text)
		if (*text >= 'a' && *text <= 'z')
			*text = char(*text - 'a' + 'A');
}

// Expects plain digits: a sign would be counted as one. Up to four digits stay ungrouped, so
// "1234" is returned as it is.
std::string groupThousands(const std::string& digits)
{
	// Read once for the life of the module.
	static const std::string separator = CI18N::get("uiThousandsSeparator").toUtf8();
	if (digits.size() <= 4)
		return digits;
	std::string r;
	size_t n = digits.size();
	// The first group takes the remainder so that the others have three digits: "1234567" splits
	// into 1, 234 and 567, and "123456" starts with a full 123.
	size_t first = n % 3 == 0 ? 3 : n % 3;
	r.append(digits, 0, first);
	for (size_t i = first; i < n; i += 3)
	{
		r += separator;
		r.append(digits, i, 3);
	}
	return r;
}

// Returns the byte count of a well-formed multi-byte character at i, or 0 for anything else, ASCII
// included. E2 82 AC gives 3; ED A0 80 gives 0, since A0 is above the 9F allowed after ED.
size_t utf8Length(const std::string& text, size_t i)
{
	// Reading past the end yields 0, which fails the continuation tests, so a sequence cut off by
	// the end of the text is rejected without a separate length check.
	const auto at = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
	const unsigned lead = at(0);
	// The second byte's range, narrower after E0, ED, F0 and F4 (no overlong form, no surrogate,
	// nothing past U+10FFFF).
	size_t n = 0;
	unsigned low = 0x80, high = 0xBF;
	if (lead >= 0xC2 && lead <= 0xDF)
		n = 2;
	else if (lead >= 0xE0 && lead <= 0xEF)
		n = 3, low = lead == 0xE0 ? 0xA0 : low, high = lead == 0xED ? 0x9F : high;
	else if (lead >= 0xF0 && lead <= 0xF4)
		n = 4, low = lead == 0xF0 ? 0x90 : low, high = lead == 0xF4 ? 0x8F : high;
	if (n == 0 || at(1) < low || at(1) > high)
		return 0;
	for (size_t k = 2; k < n; ++k)
		if ((at(k) & 0xC0) != 0x80)
			return 0;
	return n;
}

// Printable ASCII, newline, tab and valid UTF-8 stay as they are, and other bytes become \x and
// two hex digits, so 0x07 shows as \x07. The limit counts input bytes; the escapes and the dots
// can make the result longer.
std::string escapeForDisplay(const std::string& text, size_t limit)
{
	if (text.size() > limit)
	{
		// Cut between characters: a cut never falls inside a UTF-8 sequence.
		size_t head = limit / 2, tail = text.size() - limit / 2;
		// The head moves back and the tail moves forward off continuation bytes, so both parts
		// shrink and the two can't overlap.
		while (head > 0 && (static_cast<unsigned char>(text[head]) & 0xc0) == 0x80)
			--head;
		while (tail < text.size() && (static_cast<unsigned char>(text[tail]) & 0xc0) == 0x80)
			++tail;
		return escapeForDisplay(text.substr(0, head)) + "..." + escapeForDisplay(text.substr(tail));
	}
	static const char hex[] = "0123456789abcdef";
	std::string shown;
	shown.reserve(text.size());
	for (size_t i = 0; i < text.size();)
	{
		const unsigned char c = static_cast<unsigned char>(text[i]);
		if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f))
		{
			shown.push_back(char(c));
			++i;
		}
		else if (const size_t n = utf8Length(text, i))
		{
			shown.append(text, i, n);
			i += n;
		}
		else
		{
			shown += "\\x";
			shown.push_back(hex[c >> 4]);
			shown.push_back(hex[c & 15]);
			++i;
		}
	}
	return shown;
}

// Unprintable bytes become question marks. So does the percent sign, which keeps the result free
// of format directives. When limited, more than 1000 bytes are reduced to the first and last 500
// around a marker.
std::string printableFromBytes(const std::vector<uint8>& bytes, bool limited)
{
	if (bytes.empty())
		return std::string();
	std::string r;
	if (limited && bytes.size() > 1000)
	{
		r.assign(bytes.begin(), bytes.begin() + 500);
		r += "...<buf too big,skip middle part>...";
		r.append(bytes.end() - 500, bytes.end());
	}
	else
		r.assign(bytes.begin(), bytes.end());
	for (char& c : r)
		if (!isprint((unsigned char)c) || c == '%')
			c = '?';
	return r;
}

namespace
{
// Cuts text at each separator and drops empty pieces: "a,,b," with "," gives a and b. The output
// is cleared before the text is read, so text must not be an element of pieces.
template <class T> void splitNonEmpty(const T& text, const T& separator, std::vector<T>& pieces)
{
	pieces.clear();
	if (separator.empty())
	{
		vxassert(!separator.empty());
		if (!text.empty())
			pieces.push_back(text);
		return;
	}
	typename T::size_type pos = 0;
	for (;;)
	{
		typename T::size_type next = text.find(separator, pos);
		if (next == T::npos)
		{
			if (pos < text.size())
				pieces.push_back(text.substr(pos));
			return;
		}
		if (next > pos)
			pieces.push_back(text.substr(pos, next - pos));
		// The search resumes after the whole separator, so overlapping occurrences are not matched
		// twice.
		pos = next + separator.size();
	}
}
} // namespace

void splitStringNonEmpty(const std::string& text, const std::string& separator, std::vector<std::string>& pieces)
{
	splitNonEmpty(text, separator, pieces);
}

void splitStringNonEmpty(const ucstring& text, const ucstring& separator, std::vector<ucstring>& pieces)
{
	splitNonEmpty(text, separator, pieces);
}

bool matchWildcard(const char* text, const char* pattern)
{
	if (text == nullptr || pattern == nullptr)
		return false;
	// Step 1: walk together while the characters match or the pattern has '?'.
	for (;;)
	{
		char c = *pattern;
		if (c == '\0' || *text == '\0')
		{
			// When the text runs out first, a single trailing '*' may still stand for nothing:
			// "abc" matches "abc*".
			if (c == '\0' && *text == '\0')
				return true;
			return *text == '\0' && c == '*' && pattern[1] == '\0';
		}
		if (c == *text || c == '?')
		{
			++text;
			++pattern;
			continue;
		}
		break;
	}
	char c = *pattern;
	if (c != '*')
		return false;
	if (pattern[1] == '\0')
		return true;
	// The literal run after the '*'.
	const char* run = pattern + 1;
	// The literal part up to the next wildcard is searched for as a block, and what follows it is
	// matched by recursion.
	size_t runLength = strcspn(run, "*?");
	if (runLength == 0)
		return false;
	std::string runText(run, runLength);
	const char* rest = run + runLength;
	const char* place = strstr(text, runText.c_str());
	while (place != nullptr)
	{
		// An early occurrence may be the wrong one, so later ones are tried. For "a.b.b" against
		// "a*.b" the first ".b" leaves text over and fails; the second ends the text and matches.
		if (matchWildcard(place + runLength, rest))
			return true;
		place = strstr(place + 1, runText.c_str());
	}
	return false;
}

bool matchWildcard(const std::string& text, const std::string& pattern)
{
	return matchWildcard(text.c_str(), pattern.c_str());
}

namespace
{
// The grid routines walk one step per unit of length: coordinates must be finite and the span
// small enough for float steps to progress, or the walk would never end.
bool gridSegmentUsable(float x0, float y0, float x1, float y1)
{
	const float limit = 1073741824.f; // within sint32 after flooring
	for (float v : {x0, y0, x1, y1})
		if (!std::isfinite(v) || std::fabs(v) >= limit)
			return false;
	// 16777216 is 2 to the 24th; above it a float can no longer represent every whole number, and
	// subtracting 1 may change nothing.
	return std::fabs(x1 - x0) <= 16777216.f && std::fabs(y1 - y0) <= 16777216.f;
}
} // namespace

void rasterLineAllCells(float x0, float y0, float x1, float y1, std::vector<TGridCell>& cells)
{
	cells.clear();
	if (!gridSegmentUsable(x0, y0, x1, y1))
	{
		vxwarning("rasterLineAllCells: segment (%g,%g)-(%g,%g) out of the grid range", x0, y0, x1, y1);
		return;
	}
	float dx = std::fabs(x0 - x1);
	float dy = std::fabs(y0 - y1);
	if (dx == 0 && dy == 0)
	{
		cells.push_back(TGridCell(sint32(std::floor(x0)), sint32(std::floor(y0))));
		return;
	}
	// Equal spans take y as the major axis. The single-point case has returned by now, so the
	// major span is above zero and can divide.
	bool xMajor = dx > dy;
	// Walk along the major axis a, the minor axis being b.
	float a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
	float a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
	if (a0 > a1)
	{
		// Walking always goes up the major axis, so the cells may come out in the opposite order
		// to the caller's end points.
		std::swap(a0, a1);
		std::swap(b0, b1);
	}
	float length = a1 - a0;
	float slope = (b1 - b0) / length;
	sint32 major = sint32(std::floor(a0));
	sint32 minor = sint32(std::floor(b0));
	float b = b0;
	// From (0.5,0.5) to (3.5,1.5) the length runs 3, 2, 1, 0 and the cells are (0,0), (1,0),
	// (1,1), (2,1) and (3,1). Zero still counts, which is what adds the last column.
	while (length >= 0)
	{
		sint32 previous = minor;
		if (length > 1)
			b += slope;
		else
			b += length * slope;
		length -= 1;
		minor = sint32(b);
		sint32 step = minor >= previous ? 1 : -1;
		for (sint32 r = previous;; r += step)
		{
			cells.push_back(xMajor ? TGridCell(major, r) : TGridCell(r, major));
			if (r == minor)
				break;
		}
		major += 1;
	}
}

// Lists one rounded point per step of the longer axis and appends to points without clearing it.
// From (0,0) to (4,2) y grows by 0.5 a step, giving (0,0), (1,1), (2,1), (3,2) and (4,2).
void rasterLineRounded(float x0, float y0, float x1, float y1, std::vector<TGridCell>& points)
{
	if (!gridSegmentUsable(x0, y0, x1, y1))
	{
		vxwarning("rasterLineRounded: segment (%g,%g)-(%g,%g) out of the grid range", x0, y0, x1, y1);
		return;
	}
	auto nearest = [](float v) { return sint32(std::floor(v + 0.5f)); };
	sint32 nx = std::abs(nearest(x1) - nearest(x0));
	sint32 ny = std::abs(nearest(y1) - nearest(y0));
	sint32 n = nx > ny ? nx : ny;
	float m = std::fabs(x1 - x0) > std::fabs(y1 - y0) ? std::fabs(x1 - x0) : std::fabs(y1 - y0);
	// A zero-length segment gets zero steps instead of a division by zero.
	float sx = m != 0 ? (x1 - x0) / m : 0.f;
	float sy = m != 0 ? (y1 - y0) / m : 0.f;
	float x = x0, y = y0;
	for (sint32 i = 0; i <= n; ++i)
	{
		points.push_back(TGridCell(nearest(x), nearest(y)));
		x += sx;
		y += sy;
	}
}

} // namespace VXMISC
