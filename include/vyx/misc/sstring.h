// The engine's rich string: a std::string with operations for cutting human-written text into
// pieces, words and lines, trimming, searching, strict number parsing and whole-file reading.
#ifndef VX_SSTRING_H
#define VX_SSTRING_H

#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CSString : public std::string
{
public:
	CSString() = default;
	CSString(const char* s) : std::string(s ? s : "") {}
	CSString(const std::string& s) : std::string(s) {}
	CSString(std::string&& s) : std::string(std::move(s)) {}
	CSString(const CSString&) = default;
	CSString(CSString&&) = default;
	CSString& operator=(const CSString&) = default;
	CSString& operator=(CSString&&) = default;
	CSString& operator=(const std::string& s)
	{
		std::string::operator=(s);
		return *this;
	}
	CSString& operator=(const char* s)
	{
		std::string::operator=(s ? s : "");
		return *this;
	}

	// Past the end, reads give the zero character (a write there reaches a scratch character only).
	char operator[](std::size_t idx) const { return idx < size() ? std::string::operator[](idx) : '\0'; }
	char& operator[](std::size_t idx);

	// Pieces and access.
	CSString head(uint32 count) const;
	CSString tail(uint32 count) const;
	CSString dropHead(uint32 count) const;
	CSString textBefore(char c) const;
	CSString cutBefore(char c, bool truncate, bool absorb);
	CSString cutBefore(const char* separator, bool truncate);
	CSString textAfter(char c) const;
	CSString textAfter(const char* separator) const;
	CSString textUntil(char c, uint32& pos) const;

	// Trimming and case.
	CSString trim() const;
	CSString trimLeft() const;
	CSString trimRight() const;
	CSString upperCased() const;
	CSString lowerCased() const;

	// Searching and replacing; the positions compare with std::string::npos.
	std::string::size_type find(const char* text, uint32 start = 0) const;
	std::string::size_type findCaseless(const char* text, uint32 start = 0) const;
	bool contains(const char* text) const;
	bool contains(char c) const;
	CSString replaced(const char* toFind, const char* replacement) const;

	// Character classes.
	static bool isKeywordChar(char c);
	static bool isFileNameChar(char c);
	static bool isHexDigitChar(char c);
	static char hexDigitValue(char c);

	// Validation.
	bool isValidText() const;
	bool isKeyword() const;

	// Words: a run of word characters, or any other single non-blank character.
	CSString takeWord(bool truncate);
	CSString peekWord() const;
	CSString afterFirstWord() const;
	uint32 wordCount() const;
	CSString wordAt(uint32 index) const;

	// Lines end at a line feed.
	CSString takeLine(bool truncate);
	CSString peekLine() const;
	CSString afterFirstLine() const;
	uint32 lineCount() const;
	CSString lineAt(uint32 index) const;

	// Splitting and joining; results are appended.
	bool splitIntoWords(std::vector<CSString>& words) const;
	bool splitIntoLines(std::vector<CSString>& lines) const;
	CSString& appendJoined(const std::vector<CSString>& elements, const CSString& separator);
	CSString& appendJoined(const std::vector<CSString>& elements, char separator);

	// Strict number parsing: an unexpected character or an overflow gives 0.
	uint32 parseInt32() const;
	sint32 parseSint32() const;
	uint32 parseUint32() const;
	uint64 parseInt64() const;
	sint64 parseSint64() const;
	uint64 parseUint64() const;
	double parseDouble() const;

	// Delimited blocks: brackets ( [ { and, with angle, < >; quotes " and '. With slash a
	// backslash escapes the next character inside quotes; with repeat two quotes stand for one.
	static bool isDelimiterPair(char open, char close);
	uint32 findMatchingDelimiter(bool angle, bool slash, bool repeat, uint32 start) const;
	bool isOneDelimitedBlock(bool angle, bool slash, bool repeat) const;
	CSString removeBlockDelimiters(bool angle, bool slash, bool repeat) const;
	bool isQuotedText(bool angle, bool slash, bool repeat) const;
	CSString cutDelimitedBlock(bool truncate, bool angle, bool slash, bool repeat);

	// Cutting at separators outside blocks.
	CSString cutAtSeparator(char separator, bool truncate, bool angle, bool slash, bool repeat, bool dropSeparator);
	CSString cutAtSeparator(char separator, bool angle, bool slash, bool repeat) const;
	CSString cutAtSeparatorOutsideQuotes(char separator, bool truncate, bool slash, bool repeat, bool dropSeparator);
	CSString cutAtAnySeparator(const CSString& separators, bool truncate, bool angle, bool slash, bool repeat,
	                           bool dropSeparator, bool stopAtBracket);
	CSString cutAtAnySeparator(const CSString& separators, bool angle, bool slash, bool repeat) const;
	CSString cutAtLineComment(bool truncate, bool slash);
	CSString extractToken(const char* separators, bool smart, bool angle, bool slash, bool repeat);

	// Words that may be quoted groups.
	CSString takeWordOrQuoted(bool truncate, bool slash, bool repeat);
	CSString peekWordOrQuoted(bool slash, bool repeat) const;
	CSString afterFirstWordOrQuoted(bool slash, bool repeat) const;
	uint32 wordOrQuotedCount(bool slash, bool repeat) const;
	CSString wordOrQuotedAt(uint32 index, bool slash, bool repeat) const;

	// Splitting; results are appended; false when a step makes no progress.
	bool splitIntoWordsOrQuoted(std::vector<CSString>& pieces, bool slash, bool repeat) const;
	bool splitAtSeparator(char separator, std::vector<CSString>& pieces, bool angle, bool slash, bool repeat,
	                      bool skipBlank) const;
	bool splitAtAnySeparator(const CSString& separators, std::vector<CSString>& pieces, bool angle, bool slash,
	                         bool repeat, bool keepSeparators, bool skipBlank) const;

	// Quoting.
	CSString quoted(bool slash, bool repeat) const;
	CSString quotedUnlessQuoted(bool slash, bool repeat) const;
	CSString quotedUnlessAtomic(bool slash, bool repeat) const;
	CSString unquoted(bool slash, bool repeat) const;
	CSString unquotedIfQuoted(bool slash, bool repeat) const;

	// File names.
	bool isFileName() const;
	bool isFileNameWithBlanks() const;

	// XML entities.
	CSString encodeXML(bool isParameter = false) const;
	CSString decodeXML() const;
	bool hasXMLEntities() const;
	bool isXMLSafe(bool isParameter = false) const;

	// Whole files, byte for byte.
	bool readFromFile(const CSString& fileName);
	bool writeToFile(const CSString& fileName) const;
	bool writeToFileIfDifferent(const CSString& fileName) const;
};

CSString operator+(char c, const CSString& s);

} // namespace VXMISC

#endif
