// String formatting and conversion: printf-style formatting, text to number and back, ASCII
// case, thousands, printable bytes, splitting, wildcards and grid lines.
#ifndef VX_STRING_COMMON_H
#define VX_STRING_COMMON_H

#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#include "vyx/misc/common.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class ucstring;

// printf-style formatting; at most 2047 characters are kept.
std::string toString(const char* format, ...) VX_PRINTF(1, 2);
std::string toString(sint32 value);
std::string toString(uint32 value);
std::string toString(float value);
std::string toString(double value);
std::string toString(bool value);

// Formats into the caller's buffer, always terminated; -1 when the text was cut.
sint32 formatToBuffer(char* buffer, uint32 size, const char* format, ...) VX_PRINTF(3, 4);

// The one fixed-buffer formatter under all the above: printf-style into size bytes, keeping at most
// size - 1 characters and always the terminator. A null format or a formatting error gives the
// empty text. Returns the number of characters kept; cut, when given, tells whether any were lost.
uint32 formatAndCut(char* buffer, uint32 size, const char* format, va_list args, bool* cut = nullptr) VX_PRINTF(3, 0);

// Decimal text to a 32-bit number: leading blanks and '+' accepted, trailing text ignored;
// false (and 0) when there is no digit or the value is out of range (and for uint32 when the
// text holds a '-').
bool fromString(const std::string& text, uint32& out);
bool fromString(const std::string& text, sint32& out);
// The same, signed, for a value in 0 to 255.
bool fromString(const std::string& text, uint8& out);

// ASCII letters only; every other byte is unchanged.
std::string toLower(const std::string& text);
char toLower(char c);
std::string toUpper(const std::string& text);
void toLowerInPlace(char* text);
void toUpperInPlace(char* text);

// Digits grouped by three with the localised separator ("uiThousandsSeparator").
std::string groupThousands(const std::string& digits);

// A loggable image of bytes: non-printable characters and '%' become '?'; with limited, more
// than 1000 bytes show the first and last 500.
std::string printableFromBytes(const std::vector<uint8>& bytes, bool limited);

// The bytes of the UTF-8 character of more than one byte at i of text; 0 when none starts there
// (a stray, overlong or cut sequence).
size_t utf8Length(const std::string& text, size_t i);

// Text from a file as a message shows it: control bytes (but line ends and tabs) and broken UTF-8
// as \xNN, the rest as it is; text longer than limit bytes shows its first and last limit / 2
// around "...".
std::string escapeForDisplay(const std::string& text, size_t limit = std::string::npos);
// The limit for a name a file gives (a shape's, a texture's) in a message.
constexpr size_t ShownNameBytes = 256;

// The non-empty pieces of the text between occurrences of the separator (pieces is cleared).
void splitStringNonEmpty(const std::string& text, const std::string& separator, std::vector<std::string>& pieces);
void splitStringNonEmpty(const ucstring& text, const ucstring& separator, std::vector<ucstring>& pieces);

// How readWord cuts a text into words. Outside quotes, a blank (space, tab, line feed, carriage
// return) ends a word.
struct CWordRules
{
	// Double quotes group blanks into one word.
	bool Quotes;
	// A quote anywhere opens or closes quoting and the word runs on to a blank; otherwise only the
	// word's first character opens quoting and the closing quote ends the word.
	bool QuotesWithinWord;
	// An unknown or cut escape and a missing closing quote are errors; otherwise such a backslash
	// is an ordinary character and an open quote runs to the end of the text.
	bool Strict;
	// Ends a word outside quotes without being taken; 0 for none.
	char Separator;
	// The characters a backslash escapes outside and inside quotes; 'n' gives a line feed.
	const char* PlainEscapes;
	const char* QuotedEscapes;
};

bool isWordBlank(char c);

// Reads the word that starts at text[pos] (not a blank) and leaves pos after it. False, with the
// message in error, when strict rules are broken.
bool readWord(const std::string& text, size_t& pos, const CWordRules& rules, std::string& word, std::string& error);

// '*' any run, '?' one character; case-sensitive.
bool matchWildcard(const char* text, const char* pattern);
bool matchWildcard(const std::string& text, const std::string& pattern);

typedef std::pair<sint32, sint32> TGridCell;
// Every cell the segment crosses (the vector is cleared first).
void rasterLineAllCells(float x0, float y0, float x1, float y1, std::vector<TGridCell>& cells);
// The segment's points taken to the nearest grid point (appended).
void rasterLineRounded(float x0, float y0, float x1, float y1, std::vector<TGridCell>& points);

} // namespace VXMISC

#endif
