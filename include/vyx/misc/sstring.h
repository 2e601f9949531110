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

	// Whole files, byte for byte.
	bool readFromFile(const CSString& fileName);
	bool writeToFile(const CSString& fileName) const;
	bool writeToFileIfDifferent(const CSString& fileName) const;
};

CSString operator+(char c, const CSString& s);

} // namespace VXMISC

#endif
