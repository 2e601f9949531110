// Rich string: delimited blocks, separators outside blocks, quoted words, quoting and XML entities.
#include <cstdio>

#include "vyx/misc/debug.h"
#include "vyx/misc/sstring.h"

namespace VXMISC
{

namespace
{

bool isBlankChar(char c)
{
	return c == '\t' || c == '\n' || c == '\r' || c == 26 || c == ' ';
}

bool isOpening(char c, bool angle)
{
	return c == '(' || c == '[' || c == '{' || (angle && c == '<');
}

bool isClosing(char c, bool angle)
{
	return c == ')' || c == ']' || c == '}' || (angle && c == '>');
}

bool isQuote(char c)
{
	return c == '"' || c == '\'';
}

bool isDigitChar(char c)
{
	return c >= '0' && c <= '9';
}

bool isLetterChar(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isOctalChar(char c)
{
	return c >= '0' && c <= '7';
}

// What the cutting scan treats as the start of a block.
enum TBlockKind
{
	// Quotes and the brackets ( [ { open blocks, and < as well when angle is set.
	BracketsAndQuotes,
	// Brackets are ordinary characters, so a separator between them still cuts.
	QuotesOnly
};

bool opensBlock(char c, TBlockKind kind, bool angle)
{
	return isQuote(c) || (kind == BracketsAndQuotes && isOpening(c, angle));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Delimited blocks

bool CSString::isDelimiterPair(char open, char close)
{
	return (open == '(' && close == ')') || (open == '[' && close == ']') || (open == '{' && close == '}') ||
	       (open == '<' && close == '>') || (open == '"' && close == '"') || (open == '\'' && close == '\'');
}

// Returns the index of the delimiter that closes the one at start, size() if the text ends first,
// or start itself if no block opens there or the nesting is broken. In "(a[b]c)" from 0 the inner
// call returns 4 and the outer one 6; "(a]" gives 0 and "(a" gives 2. Callers must tell these
// three results apart.
uint32 CSString::findMatchingDelimiter(bool angle, bool slash, bool repeat, uint32 start) const
{
	const CSString& s = *this;
	const uint32 n = uint32(size());
	const char ch = s[start];
	if (isOpening(ch, angle))
	{
		uint32 i = start;
		while (i < n)
		{
			++i;
			const char c = s[i];
			if (isDelimiterPair(ch, c) && (angle || ch != '<'))
				return i;
			if (isOpening(c, angle) || isQuote(c))
			{
				// Skips the inner block whole. Quoted text goes this way too, so the bracket
				// inside the quotes of (")") does not close the outer one.
				uint32 e = findMatchingDelimiter(angle, slash, repeat, i);
				// An inner block that is broken breaks the outer one as well.
				if (e == i)
					return start;
				i = e;
			}
			else if (isClosing(c, angle))
				return start;
		}
		return n;
	}
	if (isQuote(ch))
	{
		uint32 i = start;
		while (i < n)
		{
			const uint32 next = i + 1;
			const char c = s[next];
			// Steps past the character after c as well, which is what both continue statements
			// rely on: the second quote of a doubled pair or the escaped character is then not
			// examined. The ordinary case goes back to next below.
			i += 2;
			if (c == ch)
			{
				if (repeat && s[i] == ch)
					continue;
				return next;
			}
			if (slash && c == '\\')
				continue;
			i = next;
		}
		return n;
	}
	return start;
}

bool CSString::isOneDelimitedBlock(bool angle, bool slash, bool repeat) const
{
	// The match has to be the last character, so "(a)(b)" is not one block. The pair test rejects
	// a single plain character such as "a", where the result 0 equals size() - 1.
	return !empty() && findMatchingDelimiter(angle, slash, repeat, 0) == size() - 1 && isDelimiterPair(front(), back());
}

// Takes off one layer only: "((a))" becomes "(a)". Text that is not one block comes back
// unchanged.
CSString CSString::removeBlockDelimiters(bool angle, bool slash, bool repeat) const
{
	if (isOneDelimitedBlock(angle, slash, repeat))
		return CSString(substr(1, size() - 2));
	return *this;
}

bool CSString::isQuotedText(bool angle, bool slash, bool repeat) const
{
	return size() >= 2 && front() == '"' && back() == '"' && isOneDelimitedBlock(angle, slash, repeat);
}

// The result keeps the blanks before the block: "  (a) b" gives "  (a)". Blank text or an unclosed
// block gives an empty string and erases nothing, even with truncate.
CSString CSString::cutDelimitedBlock(bool truncate, bool angle, bool slash, bool repeat)
{
	uint32 i = 0;
	while (i < size() && isBlankChar((*this)[i]))
		++i;
	const uint32 e = findMatchingDelimiter(angle, slash, repeat, i);
	if (e >= size())
		return CSString();
	CSString result(substr(0, e + 1));
	if (truncate)
		erase(0, e + 1);
	return result;
}

// ---------------------------------------------------------------------------------------------
// Cutting at separators

namespace
{

// The length of the piece before the first separator outside blocks.
template <class IsSeparator>
uint32 scanPiece(const CSString& s, IsSeparator isSeparator, TBlockKind kind, bool angle, bool slash, bool repeat,
                 bool stopAtBracket)
{
	const uint32 n = uint32(s.size());
	uint32 i = 0;
	while (i < n)
	{
		const char c = s[i];
		// Tested before the block check, so a bracket or quote listed as a separator acts as a
		// separator.
		if (isSeparator(c))
			break;
		if (opensBlock(c, kind, angle))
		{
			// With stopAtBracket a block may only begin a piece: "f(x)" stops after "f", and the
			// next scan starts with "(x)".
			if (stopAtBracket && i != 0)
				break;
			const uint32 j = s.findMatchingDelimiter(kind == QuotesOnly ? false : angle, slash, repeat, i);
			// Broken nesting ends the piece in front of the opening character. If that is the
			// first character the piece is empty, and the callers' loops have to notice that
			// nothing was cut.
			if (j == i)
				break;
			i = j;
		}
		++i;
	}
	// An unclosed block sets i to n and the increment takes it one further, so the length is
	// brought back to n.
	return i < n ? i : n;
}

template <class IsSeparator>
CSString cutPiece(CSString& s, IsSeparator isSeparator, uint32 i, bool truncate, bool dropSeparator)
{
	CSString result(s.substr(0, i));
	if (truncate)
	{
		// The scan can also stop at a block, so the character is dropped only if it really is a
		// separator.
		if (dropSeparator && i < s.size() && isSeparator(s[i]))
			++i;
		s.erase(0, i < s.size() ? i : s.size());
	}
	return result;
}

} // namespace

// Separators inside blocks do not count: "a(b,c),d" cut at a comma gives "a(b,c)", and with
// truncate and dropSeparator leaves "d". cutAtSeparatorOutsideQuotes would stop at "a(b".
CSString CSString::cutAtSeparator(char separator, bool truncate, bool angle, bool slash, bool repeat,
                                  bool dropSeparator)
{
	auto isSep = [separator](char c) { return c == separator; };
	uint32 i = scanPiece(*this, isSep, BracketsAndQuotes, angle, slash, repeat, false);
	return cutPiece(*this, isSep, i, truncate, dropSeparator);
}

CSString CSString::cutAtSeparator(char separator, bool angle, bool slash, bool repeat) const
{
	CSString copy = *this;
	return copy.cutAtSeparator(separator, false, angle, slash, repeat, false);
}

CSString CSString::cutAtSeparatorOutsideQuotes(char separator, bool truncate, bool slash, bool repeat,
                                               bool dropSeparator)
{
	auto isSep = [separator](char c) { return c == separator; };
	uint32 i = scanPiece(*this, isSep, QuotesOnly, false, slash, repeat, false);
	return cutPiece(*this, isSep, i, truncate, dropSeparator);
}

CSString CSString::cutAtAnySeparator(const CSString& separators, bool truncate, bool angle, bool slash, bool repeat,
                                     bool dropSeparator, bool stopAtBracket)
{
	// A zero byte in the text does not act as a separator, even if separators contains one.
	auto isSep = [&separators](char c) { return c != '\0' && separators.contains(c); };
	uint32 i = scanPiece(*this, isSep, BracketsAndQuotes, angle, slash, repeat, stopAtBracket);
	return cutPiece(*this, isSep, i, truncate, dropSeparator);
}

CSString CSString::cutAtAnySeparator(const CSString& separators, bool angle, bool slash, bool repeat) const
{
	CSString copy = *this;
	// Passes true for stopAtBracket, so "f(x),y" gives "f" and not "f(x)".
	return copy.cutAtAnySeparator(separators, false, angle, slash, repeat, false, true);
}

// Finds // outside double quotes; single quotes have no effect. The text "a//b" in quotes is
// passed over. With truncate the comment stays in the string with its slashes, and without a
// comment the whole text is returned and removed.
CSString CSString::cutAtLineComment(bool truncate, bool slash)
{
	const uint32 n = uint32(size());
	bool inQuotes = false;
	for (uint32 i = 0; i < n; ++i)
	{
		const char c = (*this)[i];
		if (slash && c == '\\')
		{
			// Skips the escaped character, so an escaped quote does not switch inQuotes. This
			// applies outside quotes too.
			++i;
			continue;
		}
		if (c == '"')
			inQuotes = !inQuotes;
		else if (!inQuotes && c == '/' && i + 1 < n && (*this)[i + 1] == '/')
		{
			CSString result(substr(0, i));
			if (truncate)
				erase(0, i);
			return result;
		}
	}
	CSString result = *this;
	if (truncate)
		clear();
	return result;
}

// Takes the next token off the front. The smart form respects blocks and also ends a token before
// a block; the plain form looks at separators alone.
CSString CSString::extractToken(const char* separators, bool smart, bool angle, bool slash, bool repeat)
{
	const CSString seps(separators);
	if (smart)
	{
		while (!empty())
		{
			// Leading separators give empty pieces, which are cut and passed over one at a time.
			// An unchanged size means a broken block stands at the front; the text is then left
			// and the token is empty.
			const std::size_t before = size();
			CSString token = cutAtAnySeparator(seps, true, angle, slash, repeat, true, true);
			if (!token.empty())
				return token;
			if (size() == before)
				break;
		}
		return CSString();
	}
	auto isSep = [&seps](char c) { return c != '\0' && seps.contains(c); };
	std::size_t i = 0;
	while (i < size() && isSep((*this)[i]))
		++i;
	const std::size_t start = i;
	while (i < size() && !isSep((*this)[i]))
		++i;
	CSString token(substr(start, i - start));
	// Separators after the token go too, so a caller that loops until the string is empty gets no
	// empty token at the end: ",a,,b," yields "a", then "b".
	while (i < size() && isSep((*this)[i]))
		++i;
	erase(0, i);
	return token;
}

// ---------------------------------------------------------------------------------------------
// Words or quoted groups

CSString CSString::takeWordOrQuoted(bool truncate, bool slash, bool repeat)
{
	uint32 i = 0;
	while (i < size() && isBlankChar((*this)[i]))
		++i;
	if (i < size() && isQuote((*this)[i]))
	{
		// An unclosed quote gives size() here, and the group then runs to the last character of
		// the text.
		uint32 e = findMatchingDelimiter(false, slash, repeat, i);
		if (e >= size())
			e = uint32(size()) - 1;
		// The piece is returned decoded, without its quotes, while the text is cut by the raw
		// length up to e.
		CSString result = CSString(substr(i, e - i + 1)).unquoted(slash, repeat);
		if (truncate)
			erase(0, e + 1);
		return result;
	}
	return takeWord(truncate);
}

CSString CSString::peekWordOrQuoted(bool slash, bool repeat) const
{
	CSString copy = *this;
	return copy.takeWordOrQuoted(false, slash, repeat);
}

CSString CSString::afterFirstWordOrQuoted(bool slash, bool repeat) const
{
	CSString copy = *this;
	copy.takeWordOrQuoted(true, slash, repeat);
	return copy;
}

uint32 CSString::wordOrQuotedCount(bool slash, bool repeat) const
{
	uint32 count = 0;
	// An empty pair of quotes counts as one, although its value is empty, because the loop tests
	// the remaining text and not the piece.
	for (CSString s = trim(); !s.empty(); s = s.afterFirstWordOrQuoted(slash, repeat).trim())
		++count;
	return count;
}

CSString CSString::wordOrQuotedAt(uint32 index, bool slash, bool repeat) const
{
	CSString s = trim();
	for (uint32 i = 0; i < index && !s.empty(); ++i)
		s = s.afterFirstWordOrQuoted(slash, repeat).trim();
	return s.peekWordOrQuoted(slash, repeat);
}

// ---------------------------------------------------------------------------------------------
// Splitting

bool CSString::splitIntoWordsOrQuoted(std::vector<CSString>& pieces, bool slash, bool repeat) const
{
	CSString copy = *this;
	while (!copy.empty())
	{
		const std::size_t before = copy.size();
		pieces.push_back(copy.takeWordOrQuoted(true, slash, repeat));
		if (copy.size() == before)
			return false;
	}
	return true;
}

// Splits "a,,b" into "a", "" and "b", or without the empty piece when skipBlank is set. A
// separator at the very end adds no empty piece, as the loop stops once the text is used up.
bool CSString::splitAtSeparator(char separator, std::vector<CSString>& pieces, bool angle, bool slash, bool repeat,
                                bool skipBlank) const
{
	CSString copy = *this;
	while (!copy.empty())
	{
		const std::size_t before = copy.size();
		CSString piece = copy.cutAtSeparator(separator, true, angle, slash, repeat, true);
		if (!(skipBlank && piece.empty()))
			pieces.push_back(piece);
		// Nothing was cut, so a broken block stands at the front. The pieces found so far stay in
		// the vector.
		if (copy.size() == before)
			return false;
	}
	return true;
}

bool CSString::splitAtAnySeparator(const CSString& separators, std::vector<CSString>& pieces, bool angle, bool slash,
                                   bool repeat, bool keepSeparators, bool skipBlank) const
{
	CSString copy = *this;
	// Leading separators are removed at once here; those further on give empty pieces, which are
	// skipped below.
	if (skipBlank && !keepSeparators)
	{
		std::size_t i = 0;
		while (i < copy.size() && separators.contains(copy[i]))
			++i;
		copy.erase(0, i);
	}
	while (!copy.empty())
	{
		const std::size_t before = copy.size();
		CSString piece = copy.cutAtAnySeparator(separators, true, angle, slash, repeat, !keepSeparators, true);
		// With keepSeparators an empty piece means the text begins with a separator, which becomes
		// a piece of its own: "a+b" gives "a", "+", "b". The opening character of a broken block
		// is taken the same way, so this mode keeps moving forward where the other one returns
		// false.
		if (piece.empty() && !copy.empty() && keepSeparators)
		{
			piece = CSString(copy.substr(0, 1));
			copy.erase(0, 1);
		}
		if (!(piece.empty() && skipBlank))
			pieces.push_back(piece);
		if (copy.size() == before)
			return false;
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// Quoting

CSString CSString::quoted(bool slash, bool repeat) const
{
	CSString result("\"");
	for (char c : static_cast<const std::string&>(*this))
	{
		const unsigned char u = static_cast<unsigned char>(c);
		if (slash)
		{
			switch (c)
			{
				case 7:
					result += "\\a";
					break;
				case 8:
					result += "\\b";
					break;
				case 9:
					result += "\\t";
					break;
				case 10:
					result += "\\n";
					break;
				case 11:
					result += "\\v";
					break;
				case 12:
					result += "\\f";
					break;
				case 13:
					result += "\\r";
					break;
				case '"':
					result += "\\\"";
					break;
				case '\\':
					result += "\\\\";
					break;
				default:
					if (u < 32 || u >= 128)
					{
						char hex[8];
						// Exactly two digits, which is also the most that unquoted reads, so a
						// letter that follows is not taken for a third one: byte 1 before "a"
						// gives \x01a and reads back correctly.
						snprintf(hex, sizeof(hex), "\\x%02x", unsigned(u));
						result += hex;
					}
					else
						result += c;
			}
		}
		else if (c == '"' && repeat)
			result += "\"\"";
		else
			result += c;
	}
	result += '"';
	return result;
}

// Only double quotes count as quoted already; text in single quotes is wrapped once more.
CSString CSString::quotedUnlessQuoted(bool slash, bool repeat) const
{
	if (!empty() && front() == '"' && isOneDelimitedBlock(false, slash, repeat))
		return *this;
	return quoted(slash, repeat);
}

// Leaves alone what reads as one item: digits with an optional minus, a name that starts with a
// letter or underscore and goes on with file name characters, or one quoted block. So -12 and
// a/b.txt stay bare, while 1.5 is quoted because a number may hold digits only.
CSString CSString::quotedUnlessAtomic(bool slash, bool repeat) const
{
	if (empty())
		return CSString("\"\"");
	const char first = front();
	bool atomic = false;
	if (isDigitChar(first) || first == '-')
	{
		atomic = true;
		for (std::size_t i = 1; i < size() && atomic; ++i)
			atomic = isDigitChar((*this)[i]);
	}
	else if (isLetterChar(first) || first == '_')
	{
		atomic = true;
		for (std::size_t i = 1; i < size() && atomic; ++i)
			atomic = isFileNameChar((*this)[i]);
	}
	else if (first == '"')
		atomic = isOneDelimitedBlock(false, slash, repeat);
	return atomic ? *this : quoted(slash, repeat);
}

// Removes the outer delimiters if the text is one block, then decodes. Text that is not one block
// is still decoded, just with its delimiters in place.
CSString CSString::unquoted(bool slash, bool repeat) const
{
	const CSString s = removeBlockDelimiters(false, slash, repeat);
	const std::size_t n = s.size();
	CSString result;
	std::size_t i = 0;
	while (i < n)
	{
		const char c = s[i];
		if (slash && c == '\\')
		{
			// A backslash at the very end has nothing to escape and is kept.
			if (i + 1 >= n)
			{
				result += '\\';
				++i;
				continue;
			}
			const char d = s[i + 1];
			if (d >= '0' && d <= '7')
			{
				// Up to three octal digits from 0 to 3, two from 4 to 7: one byte either way.
				unsigned value = unsigned(d - '0');
				std::size_t j = i + 2;
				// Keeps the value within 255: \377 is 3 * 64 + 7 * 8 + 7 = 255, whereas \477 is
				// read as \47, which is 39, followed by a plain 7.
				const std::size_t more = d <= '3' ? 2 : 1;
				for (std::size_t k = 0; k < more && j < n && isOctalChar(s[j]); ++k, ++j)
					value = value * 8 + unsigned(s[j] - '0');
				result += char(value);
				i = j;
				continue;
			}
			// Without a digit after it, x falls through to the switch below and stands for itself.
			if (d == 'x' && i + 2 < n && isHexDigitChar(s[i + 2]))
			{
				unsigned value = unsigned(hexDigitValue(s[i + 2]));
				std::size_t j = i + 3;
				if (j < n && isHexDigitChar(s[j]))
					value = value * 16 + unsigned(hexDigitValue(s[j++]));
				result += char(value);
				i = j;
				continue;
			}
			switch (d)
			{
				case 'a':
					result += char(7);
					break;
				case 'b':
					result += char(8);
					break;
				case 'f':
					result += char(12);
					break;
				case 'n':
					result += char(10);
					break;
				case 'r':
					result += char(13);
					break;
				case 't':
					result += char(9);
					break;
				case 'v':
					result += char(11);
					break;
				default:
					// Covers the escaped quote and backslash, and any other character, which
					// simply loses its backslash.
					result += d;
					break;
			}
			i += 2;
		}
		else if (repeat && c == '"' && s[i + 1] == '"')
		{
			result += '"';
			i += 2;
		}
		else
		{
			result += c;
			++i;
		}
	}
	return result;
}

CSString CSString::unquotedIfQuoted(bool slash, bool repeat) const
{
	if (isQuotedText(false, true, true))
		return unquoted(slash, repeat);
	return *this;
}

// ---------------------------------------------------------------------------------------------
// File names

bool CSString::isFileName() const
{
	if (empty())
		return false;
	if (front() != '"')
	{
		for (char c : static_cast<const std::string&>(*this))
			if (!isFileNameChar(c))
				return false;
		return true;
	}
	// Backslashes are path separators here and not escapes, so a quoted path may end in one.
	// Blanks are accepted only in this quoted form.
	if (!isOneDelimitedBlock(false, false, false))
		return false;
	for (std::size_t i = 1; i + 1 < size(); ++i)
		if (!isFileNameChar((*this)[i]) && (*this)[i] != ' ')
			return false;
	return true;
}

bool CSString::isFileNameWithBlanks() const
{
	// Adding the quotes lets blanks pass. A double quote inside the text closes the block early
	// and makes the result false.
	return CSString("\"" + *this + "\"").isFileName();
}

// ---------------------------------------------------------------------------------------------
// XML entities

CSString CSString::encodeXML(bool isParameter) const
{
	CSString result;
	for (char c : static_cast<const std::string&>(*this))
	{
		const unsigned char u = static_cast<unsigned char>(c);
		switch (c)
		{
			case '"':
				result += "&quot;";
				break;
			case '&':
				result += "&amp;";
				break;
			case '<':
				result += "&lt;";
				break;
			case '>':
				result += "&gt;";
				break;
			default:
				// Tab, line feed and carriage return are escaped only in a parameter, since an XML
				// parser turns them into spaces in attribute values. Bytes from 128 up are written
				// one by one, so a two-byte UTF-8 character becomes two entities, which decodeXML
				// turns back into the same two bytes.
				if ((u < 32 && (isParameter || (c != '\t' && c != '\n' && c != '\r'))) || u >= 128)
				{
					char entity[8];
					snprintf(entity, sizeof(entity), "&#x%02X;", unsigned(u));
					result += entity;
				}
				else
					result += c;
		}
	}
	return result;
}

// Decodes in one pass and does not look again at its output, so "&amp;lt;" becomes "&lt;" and not
// "<".
CSString CSString::decodeXML() const
{
	const std::size_t n = size();
	CSString result;
	std::size_t i = 0;
	while (i < n)
	{
		const char c = (*this)[i];
		if (c != '&')
		{
			result += c;
			++i;
			continue;
		}
		static const struct
		{
			const char* Name;
			char Value;
		} named[] = {{"quot;", '"'}, {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}};
		bool done = false;
		for (const auto& e : named)
		{
			const std::size_t len = std::char_traits<char>::length(e.Name);
			if (compare(i + 1, len, e.Name) == 0)
			{
				result += e.Value;
				i += 1 + len;
				done = true;
				break;
			}
		}
		if (done)
			continue;
		// The shortest form, such as &#x9; with a single digit, takes five characters.
		if (n - i >= 5 && (*this)[i + 1] == '#' && ((*this)[i + 2] == 'x' || (*this)[i + 2] == 'X'))
		{
			std::size_t j = i + 3;
			while (j < n && isHexDigitChar((*this)[j]))
				++j;
			if (j > i + 3 && j < n && (*this)[j] == ';')
			{
				const std::string digits = substr(i + 3, j - i - 3);
				// One entity gives one byte, so only the last two digits are used: 20AC is cut to
				// AC, which is 172.
				const std::string used = digits.size() > 2 ? digits.substr(digits.size() - 2) : digits;
				if (digits.size() > 2)
					vxwarning("Truncating extended char code '%s' => using %s", substr(i, j - i + 1).c_str(),
					          used.c_str());
				unsigned value = 0;
				for (char h : used)
					value = value * 16 + unsigned(hexDigitValue(h));
				result += char(value);
				i = j + 1;
				continue;
			}
		}
		// An ampersand that begins none of the known forms is kept as it is; decimal entities end
		// up here as well.
		result += '&';
		++i;
	}
	return result;
}

namespace
{

// The position of the '&' of an entity that ends with the ';' at end, or npos. Recognised:
// &quot; &amp; &lt; &gt; and &#x followed by hexadecimal digits.
std::size_t entityStart(const CSString& s, std::size_t end)
{
	for (const char* name : {"&quot", "&amp", "&lt", "&gt"})
	{
		const std::size_t len = std::char_traits<char>::length(name);
		if (end >= len && s.compare(end - len, len, name) == 0)
			return end - len;
	}
	// Walks back over the digits and then wants &#x in front of them. At least one digit is
	// needed, and only the small x that encodeXML writes is accepted.
	std::size_t j = end;
	while (j > 0 && CSString::isHexDigitChar(s[j - 1]))
		--j;
	if (j < end && j >= 3 && s[j - 1] == 'x' && s[j - 2] == '#' && s[j - 3] == '&')
		return j - 3;
	return std::string::npos;
}

bool isXmlSpecial(char c)
{
	return c == '"' || c == '&' || c == '<' || c == '>';
}

} // namespace

// True if the text has at least one entity and no bare special character. Going backwards, the
// scan meets the closing semicolon first and jumps over the whole entity, so any & it still lands
// on is a bare one.
bool CSString::hasXMLEntities() const
{
	bool found = false;
	std::size_t i = size();
	while (i > 0)
	{
		--i;
		const char c = (*this)[i];
		if (isXmlSpecial(c))
			return false;
		if (c == ';')
		{
			std::size_t start = entityStart(*this, i);
			if (start != std::string::npos)
			{
				found = true;
				i = start;
			}
		}
	}
	return found;
}

// Tells whether encodeXML would have nothing left to do, counting existing entities as finished.
// The character tests must match the conditions in encodeXML, including the role of isParameter.
// Empty text passes, unlike in hasXMLEntities.
bool CSString::isXMLSafe(bool isParameter) const
{
	std::size_t i = size();
	while (i > 0)
	{
		--i;
		const char c = (*this)[i];
		const unsigned char u = static_cast<unsigned char>(c);
		if (c == ';')
		{
			std::size_t start = entityStart(*this, i);
			if (start != std::string::npos)
			{
				// Continues in front of the ampersand, so it is not judged as a bare one.
				i = start;
				continue;
			}
		}
		if (isXmlSpecial(c) || u > 127)
			return false;
		if (u < 32 && (isParameter || (c != '\t' && c != '\n' && c != '\r')))
			return false;
	}
	return true;
}

} // namespace VXMISC
