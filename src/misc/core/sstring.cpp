/*
 * Implements the plain text side of a string class built on std::string: cutting, trimming,
 * searching, splitting, number parsing and whole-file reading and writing. Cutting methods return
 * the piece and, when truncate is set, also remove it from the string, so repeated calls consume
 * the text. The peek, after, count and at methods run the same cuts on copies through shared
 * helpers. Number parsers go through one strict digit loop and give 0 on any fault, so a caller
 * cannot tell bad text from a real zero.
 */
#include "vyx/misc/sstring.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "win/temporary_files.h"

namespace VXMISC
{

namespace
{

// Character 26 counts as blank too, so trimming and word cutting drop it; vertical tab and form
// feed do not count.
bool isBlank(char c)
{
	return c == '\t' || c == '\n' || c == '\r' || c == 26 || c == ' ';
}

bool isWordChar(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit(char c)
{
	return c >= '0' && c <= '9';
}

// Strict decimal parsing shared by the number parsers. The limit is checked before each
// multiplication, so nothing wraps.
bool parseDigits(const std::string& s, std::size_t pos, uint64 first, uint64 limit, uint64& value)
{
	value = first;
	for (; pos < s.size(); ++pos)
	{
		char c = s[pos];
		if (!isDigit(c))
			return false;
		uint64 digit = uint64(c - '0');
		// Tests value * 10 + digit against the limit without computing it. With limit 4294967295
		// and value 429496729, digit 5 passes, as (limit - 5) / 10 is 429496729, but digit 6 gives
		// 429496728 and fails.
		if (value > (limit - digit) / 10)
			return false;
		value = value * 10 + digit;
	}
	return true;
}

// Parses an optional sign and digits; limits for each side. Returns false on any fault.
bool parseSigned(const std::string& s, uint64 posLimit, uint64 negLimit, uint64& magnitude, bool& negative)
{
	negative = false;
	if (s.empty())
		return false;
	char c = s[0];
	uint64 first = 0;
	if (c == '-')
		negative = true;
	else if (isDigit(c))
		first = uint64(c - '0');
	else if (c != '+')
		return false;
	// The first character is already used, as a sign or as the leading digit in first, so scanning
	// starts at 1. A sign on its own therefore passes with magnitude 0. The limits differ because
	// the negative side of a signed type reaches one further.
	return parseDigits(s, 1, first, negative ? negLimit : posLimit, magnitude);
}

} // namespace

char& CSString::operator[](std::size_t idx)
{
	if (idx < size())
		return std::string::operator[](idx);
	// Reads past the end give 0; a write lands on this scratch character, never in shared data.
	thread_local char zero;
	// Reset on each call, since an earlier caller may have written to it. References past the end
	// all share this one character within a thread.
	zero = '\0';
	return zero;
}

CSString CSString::head(uint32 count) const
{
	return count >= size() ? *this : CSString(substr(0, count));
}

// The test keeps size() - count from wrapping when more is asked for than there is; head and
// dropHead accept oversized counts in the same way.
CSString CSString::tail(uint32 count) const
{
	return count >= size() ? *this : CSString(substr(size() - count));
}

CSString CSString::dropHead(uint32 count) const
{
	return count >= size() ? CSString() : CSString(substr(count));
}

// Without the character the whole text comes back, whereas textAfter then gives an empty string.
CSString CSString::textBefore(char c) const
{
	std::string::size_type p = std::string::find(c);
	return p == npos ? *this : CSString(substr(0, p));
}

// On "a=b" with truncate, absorb leaves "b" and its absence leaves "=b", from which a second call
// would cut an empty piece. If the character is missing, the whole text is the piece and truncate
// empties the string.
CSString CSString::cutBefore(char c, bool truncate, bool absorb)
{
	std::string::size_type p = std::string::find(c);
	if (p == npos)
	{
		CSString result = *this;
		if (truncate)
			clear();
		return result;
	}
	CSString result = substr(0, p);
	if (truncate)
		erase(0, absorb ? p + 1 : p);
	return result;
}

CSString CSString::cutBefore(const char* separator, bool truncate)
{
	// A null or empty separator is treated as not found, so the whole text is taken.
	std::string::size_type p = (separator && *separator) ? std::string::find(separator) : npos;
	if (p == npos)
	{
		CSString result = *this;
		if (truncate)
			clear();
		return result;
	}
	CSString result = substr(0, p);
	if (truncate)
		erase(0, p + std::char_traits<char>::length(separator));
	return result;
}

CSString CSString::textAfter(char c) const
{
	std::string::size_type p = std::string::find(c);
	return p == npos ? CSString() : CSString(substr(p + 1));
}

CSString CSString::textAfter(const char* separator) const
{
	if (!separator || !*separator)
		return CSString();
	std::string::size_type p = std::string::find(separator);
	return p == npos ? CSString() : CSString(substr(p + std::char_traits<char>::length(separator)));
}

// Leaves pos on the character found, not after it, or at size() if there is none; the caller has
// to step over it, as splitIntoLines does. A pos beyond the end comes back as size().
CSString CSString::textUntil(char c, uint32& pos) const
{
	CSString result;
	std::size_t i = pos;
	for (; i < size() && std::string::operator[](i) != c; ++i)
		result += std::string::operator[](i);
	pos = uint32(i < size() ? i : size());
	return result;
}

CSString operator+(char c, const CSString& s)
{
	CSString result;
	result.reserve(s.size() + 1);
	result += c;
	result += s;
	return result;
}

CSString CSString::trim() const
{
	return trimLeft().trimRight();
}

CSString CSString::trimLeft() const
{
	std::size_t i = 0;
	while (i < size() && isBlank(std::string::operator[](i)))
		++i;
	return CSString(substr(i));
}

CSString CSString::trimRight() const
{
	std::size_t n = size();
	while (n > 0 && isBlank(std::string::operator[](n - 1)))
		--n;
	return CSString(substr(0, n));
}

// Only ASCII letters change, whatever the locale, so bytes of multi-byte characters stay intact.
CSString CSString::upperCased() const
{
	CSString result = *this;
	for (char& c : static_cast<std::string&>(result))
		if (c >= 'a' && c <= 'z')
			c = char(c - 'a' + 'A');
	return result;
}

CSString CSString::lowerCased() const
{
	CSString result = *this;
	for (char& c : static_cast<std::string&>(result))
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	return result;
}

// Unlike std::string::find, an empty text is not found anywhere, so contains("") is false.
std::string::size_type CSString::find(const char* text, uint32 start) const
{
	if (!text || !*text || start >= size())
		return npos;
	return std::string::find(text, start);
}

std::string::size_type CSString::findCaseless(const char* text, uint32 start) const
{
	if (!text || !*text || start >= size())
		return npos;
	std::size_t len = std::char_traits<char>::length(text);
	for (std::size_t i = start; i + len <= size(); ++i)
	{
		std::size_t j = 0;
		while (j < len &&
		       std::tolower((unsigned char)std::string::operator[](i + j)) == std::tolower((unsigned char)text[j]))
			++j;
		if (j == len)
			return i;
	}
	return npos;
}

bool CSString::contains(const char* text) const
{
	return find(text) != npos;
}

bool CSString::contains(char c) const
{
	return std::string::find(c) != npos;
}

// Scans the source once and does not look again at what it inserted, so replacing "a" by "aa" in
// "aa" ends with "aaaa". A null replacement deletes the matches.
CSString CSString::replaced(const char* toFind, const char* replacement) const
{
	if (!toFind || !*toFind)
		return *this;
	const std::size_t len = std::char_traits<char>::length(toFind);
	CSString result;
	std::size_t i = 0;
	while (i < size())
	{
		// compare shortens the range at the end of the text, so a partial match there is unequal
		// and is copied as it is.
		if (compare(i, len, toFind) == 0)
		{
			if (replacement)
				result += replacement;
			i += len;
		}
		else
			result += std::string::operator[](i++);
	}
	return result;
}

bool CSString::isKeywordChar(char c)
{
	return isWordChar(c);
}

bool CSString::isFileNameChar(char c)
{
	return isWordChar(c) || c == '#' || c == '-' || c == '.' || c == '/' || c == ':' || c == '\\';
}

bool CSString::isHexDigitChar(char c)
{
	return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Anything that is not a hexadecimal digit gives 0, the same as '0', so test with isHexDigitChar
// first.
char CSString::hexDigitValue(char c)
{
	if (isDigit(c))
		return char(c - '0');
	if (c >= 'A' && c <= 'F')
		return char(c - 'A' + 10);
	if (c >= 'a' && c <= 'f')
		return char(c - 'a' + 10);
	return 0;
}

bool CSString::isValidText() const
{
	struct CTable
	{
		bool Valid[256];
		CTable()
		{
			for (int i = 0; i < 256; ++i)
				Valid[i] = i > 32 || i == 9 || i == 10 || i == 13 || i == 26 || i == 32;
		}
	};
	static const CTable table;
	// Runs from the end, so the message names the last bad character, not the first.
	for (std::size_t i = size(); i-- > 0;)
	{
		unsigned char c = (unsigned char)std::string::operator[](i);
		if (!table.Valid[c])
		{
			vxdebug("string is not valid text due to character: %u at index: %u", (unsigned)c, (unsigned)i);
			return false;
		}
	}
	return true;
}

bool CSString::isKeyword() const
{
	if (empty())
		return false;
	char c = std::string::operator[](0);
	if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'))
		return false;
	for (std::size_t i = 1; i < size(); ++i)
		if (!isKeywordChar(std::string::operator[](i)))
			return false;
	return true;
}

// A word is a run of letters, digits and underscores, or else one single other character: "foo(x)"
// yields "foo", "(", "x" and ")". Leading blanks are skipped and, with truncate, erased along with
// the word, so a non-empty string shrinks on each truncating call.
CSString CSString::takeWord(bool truncate)
{
	std::size_t i = 0;
	while (i < size() && isBlank(std::string::operator[](i)))
		++i;
	std::size_t start = i;
	if (i < size())
	{
		if (isWordChar(std::string::operator[](i)))
			while (i < size() && isWordChar(std::string::operator[](i)))
				++i;
		else
			++i;
	}
	CSString result = substr(start, i - start);
	if (truncate)
		erase(0, i);
	return result;
}

namespace
{

// The first part (word or line) that take cuts, and what follows it, leaving the text as it is.
using TTake = CSString (CSString::*)(bool);

// The cutting methods are not const even when they leave the text alone, hence the copy.
CSString peekPart(const CSString& text, TTake take)
{
	CSString copy = text;
	return (copy.*take)(false);
}

CSString afterFirstPart(const CSString& text, TTake take)
{
	CSString copy = text;
	(copy.*take)(true);
	return copy;
}

// Walks the parts (words or lines) that afterFirst steps over, blanks trimmed between them.
using TAfterFirst = CSString (CSString::*)() const;

uint32 countParts(const CSString& text, TAfterFirst afterFirst)
{
	uint32 count = 0;
	// Trimming between parts swallows line feeds too, so blank lines are not counted: "a\n\nb" has
	// a lineCount of 2, while splitIntoLines gives 3 pieces. Each step copies the remaining text,
	// which makes this costly on long input.
	for (CSString s = text.trim(); !s.empty(); s = (s.*afterFirst)().trim())
		++count;
	return count;
}

// The text from the part at index on (empty past the last).
CSString fromPart(const CSString& text, uint32 index, TAfterFirst afterFirst)
{
	CSString s = text.trim();
	for (uint32 i = 0; i < index && !s.empty(); ++i)
		s = (s.*afterFirst)().trim();
	return s;
}

} // namespace

CSString CSString::peekWord() const
{
	return peekPart(*this, &CSString::takeWord);
}

CSString CSString::afterFirstWord() const
{
	return afterFirstPart(*this, &CSString::takeWord);
}

uint32 CSString::wordCount() const
{
	return countParts(*this, &CSString::afterFirstWord);
}

CSString CSString::wordAt(uint32 index) const
{
	return fromPart(*this, index, &CSString::afterFirstWord).peekWord();
}

// Cuts at the line feed only, which truncate removes as well; a carriage return before it stays in
// the line.
CSString CSString::takeLine(bool truncate)
{
	std::string::size_type p = std::string::find('\n');
	CSString result = p == npos ? CSString(*this) : CSString(substr(0, p));
	if (truncate)
	{
		if (p == npos)
			clear();
		else
			erase(0, p + 1);
	}
	return result;
}

CSString CSString::peekLine() const
{
	return peekPart(*this, &CSString::takeLine);
}

CSString CSString::afterFirstLine() const
{
	return afterFirstPart(*this, &CSString::takeLine);
}

uint32 CSString::lineCount() const
{
	return countParts(*this, &CSString::afterFirstLine);
}

CSString CSString::lineAt(uint32 index) const
{
	return fromPart(*this, index, &CSString::afterFirstLine).peekLine();
}

bool CSString::splitIntoWords(std::vector<CSString>& words) const
{
	CSString s = trim();
	while (!s.empty())
	{
		std::size_t before = s.size();
		words.push_back(s.takeWord(true));
		// Ends the loop with a failure if a cut removed nothing, which would otherwise repeat for
		// ever.
		if (s.size() >= before)
			return false;
	}
	return true;
}

bool CSString::splitIntoLines(std::vector<CSString>& lines) const
{
	CSString s;
	s.reserve(size());
	// Drops every carriage return, not just those before a line feed.
	for (char c : static_cast<const std::string&>(*this))
		if (c != '\r')
			s += c;
	uint32 pos = 0;
	while (pos < s.size())
	{
		lines.push_back(s.textUntil('\n', pos));
		// Steps over the line feed that textUntil stopped on. A final line feed adds no empty
		// line: "a\n" gives one piece, as pos goes from 1 to 2 and the loop ends.
		++pos;
	}
	return true;
}

CSString& CSString::appendJoined(const std::vector<CSString>& elements, const CSString& separator)
{
	for (const CSString& e : elements)
	{
		// The test is on the string itself, so joining continues existing text with a separator,
		// and empty elements at the front of an empty string add none: "", "a", "", "b" joined by
		// a comma gives "a,,b".
		if (!empty())
			append(separator);
		append(e);
	}
	return *this;
}

CSString& CSString::appendJoined(const std::vector<CSString>& elements, char separator)
{
	for (const CSString& e : elements)
	{
		if (!empty())
			push_back(separator);
		append(e);
	}
	return *this;
}

// Accepts the signed and the unsigned range alike and returns the 32 bits: "-1" gives 4294967295,
// the same as that number written out.
uint32 CSString::parseInt32() const
{
	uint64 v;
	bool neg;
	if (!parseSigned(*this, 4294967295ull, 2147483648ull, v, neg))
		return 0;
	return neg ? uint32(0u - uint32(v)) : uint32(v);
}

sint32 CSString::parseSint32() const
{
	uint64 v;
	bool neg;
	if (!parseSigned(*this, 2147483647ull, 2147483648ull, v, neg))
		return 0;
	// Negated in 64 bits because the magnitude 2147483648 does not fit a sint32 before the sign is
	// applied.
	return neg ? sint32(-sint64(v)) : sint32(v);
}

// Takes digits only; even a leading plus sign makes the result 0.
uint32 CSString::parseUint32() const
{
	uint64 v;
	if (empty() || !parseDigits(*this, 0, 0, 4294967295ull, v))
		return 0;
	return uint32(v);
}

uint64 CSString::parseInt64() const
{
	uint64 v;
	bool neg;
	if (!parseSigned(*this, ~0ull, 9223372036854775808ull, v, neg))
		return 0;
	// Unsigned subtraction wraps by definition, so "-1" gives the value with all 64 bits set.
	return neg ? 0ull - v : v;
}

sint64 CSString::parseSint64() const
{
	uint64 v;
	bool neg;
	if (!parseSigned(*this, 9223372036854775807ull, 9223372036854775808ull, v, neg))
		return 0;
	// Two's complement negation of the magnitude, defined for the most negative value too.
	return neg ? sint64(0ull - v) : sint64(v);
}

uint64 CSString::parseUint64() const
{
	uint64 v;
	if (empty() || !parseDigits(*this, 0, 0, ~0ull, v))
		return 0;
	return v;
}

double CSString::parseDouble() const
{
	// The "C" conventions whatever the process locale.
	return VXMISC::scanDouble(c_str());
}

// Replaces the string. It ends up empty if the file cannot be opened or held in memory, but a
// short read keeps the bytes that did arrive and still returns false.
bool CSString::readFromFile(const CSString& fileName)
{
	FILE* f = std::fopen(toDiskPath(fileName).c_str(), "rb");
	if (!f)
	{
		clear();
		return false;
	}
	const uint64 size = CFile::getFileSize(f);
	// A file larger than a string can hold is a failure, not a prefix.
	if (size > uint64(max_size()) || size > uint64(SIZE_MAX))
	{
		std::fclose(f);
		clear();
		vxwarning("Failed to read file contents (requested %llu bytes, more than a string holds) for file:%s",
		          (unsigned long long)size, fileName.c_str());
		return false;
	}
	try
	{
		resize(size_t(size));
	}
	catch (const std::exception&)
	{
		std::fclose(f);
		clear();
		vxwarning("Failed to read file contents (requested %llu bytes, no memory for them) for file:%s",
		          (unsigned long long)size, fileName.c_str());
		return false;
	}
	std::size_t read = size ? std::fread(data(), 1, size_t(size), f) : 0;
	std::fclose(f);
	if (read < size)
	{
		// Cuts off the zero bytes that the earlier resize put where data was expected.
		resize(read);
		vxwarning("Failed to read file contents (requested %llu bytes but fread returned %llu) for file:%s",
		          (unsigned long long)size, (unsigned long long)read, fileName.c_str());
		return false;
	}
	return true;
}

bool CSString::writeToFile(const CSString& fileName) const
{
	// The old file stays until the new content is complete next to it.
	std::string diskTmp;
	const int fd = CFile::createTemporaryOutputFile(toDiskPath(fileName), diskTmp);
	if (fd < 0)
	{
		vxwarning("Failed to open file for writing: %s", fileName.c_str());
		return false;
	}
	const size_t suffix = diskTmp.rfind(".tmp");
	// Puts the temporary ending on the name as the caller gave it. The position comes from the
	// disk path, so both forms must have the same length up to there for tmpName to lead back to
	// the same file.
	const std::string tmpName = fileName.substr(0, suffix) + diskTmp.substr(suffix);
	VXWIN::recordTemporaryFile(diskTmp);
	// Runs on each way out from here on, so the record is withdrawn whether the file was moved or
	// removed. It refers to diskTmp, which is declared earlier and thus outlives it.
	struct CForget
	{
		const std::string& Name;
		~CForget() { VXWIN::forgetTemporaryFile(Name); }
	} forget{diskTmp};
	FILE* f = ::fdopen(fd, "wb");
	// If fdopen fails the descriptor is still ours to close; once it succeeds, fclose closes it.
	if (!f)
	{
		::close(fd);
		std::remove(diskTmp.c_str());
		vxwarning("Failed to open file for writing: %s", fileName.c_str());
		return false;
	}
	std::size_t written = empty() ? 0 : std::fwrite(data(), 1, size(), f);
	// The flush has to come first, since syncing the descriptor cannot reach bytes still in the
	// stdio buffer.
	bool synced = std::fflush(f) == 0 && CFile::syncFile(fileno(f), tmpName);
	// fclose stands on the left so that it runs even when the sync failed.
	bool closed = std::fclose(f) == 0 && synced;
	if (written < size() || !closed)
	{
		std::remove(toDiskPath(tmpName).c_str());
		vxwarning("Failed to write file contents (requested %u bytes but fwrite returned %u) for file:%s",
		          (unsigned)size(), (unsigned)(closed ? written : 0), fileName.c_str());
		return false;
	}
	// Failures up to this point leave the previous file untouched, as only the temporary one has
	// been written.
	if (!CFile::replaceFile(toDiskPath(tmpName), toDiskPath(fileName)))
	{
		std::remove(toDiskPath(tmpName).c_str());
		vxwarning("Failed to open file for writing: %s", fileName.c_str());
		return false;
	}
	vxdebug("CSSWTF Wrote %u bytes to file %s", (unsigned)size(), fileName.c_str());
	return true;
}

bool CSString::writeToFileIfDifferent(const CSString& fileName) const
{
	// Comparing sizes first avoids reading a file that must differ. On equal content the file is
	// not touched and the result is true; if the reading fails, the file is written anyway.
	if (CFile::isOpenable(fileName) && CFile::getFileSize(fileName) == uint64(size()))
	{
		CSString old;
		if (old.readFromFile(fileName) && old.size() == size() && static_cast<const std::string&>(old) == *this)
		{
			vxdebug("CSSWTF Request to write data to file %s IGNORED because file already contains correct data",
			        fileName.c_str());
			return true;
		}
	}
	return writeToFile(fileName);
}

} // namespace VXMISC
