// The script text read into tokens: names, numbers, strings, #names, $node names and patterns,
// operators and punctuation, each with its line and its place in the text.
#ifndef VX_HOST_SCRIPT_READER_H
#define VX_HOST_SCRIPT_READER_H

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/script.h"

namespace HostScript
{
// A token names its place in the text and holds none of it: a script of many short tokens takes
// a few times its own bytes.
struct Token
{
	enum Kind : uint8_t
	{
		End,
		Newline,
		Ident,
		Int,
		Real,
		Str,
		NameLit,
		ArrayOpen,
		LParen,
		RParen,
		LBracket,
		RBracket,
		Comma,
		Colon,
		Dollar,
		Dot,
		Assign,
		Op
	};
	uint32_t From = 0, To = 0; // its place in the script text
	int Line = 0;
	Kind K = End;
	bool SpaceBefore = false;
};
static_assert(sizeof(Token) <= 16);
// In blocks, so that a long script's tokens are not copied, and twice held, as they grow.
using Tokens = std::deque<Token>;

// The token's bytes as the text has them: a name's, a number's, an operator's, a ';' or a line's end.
inline std::string_view tokenText(const std::string& s, const Token& t)
{
	return std::string_view(s).substr(t.From, t.To - t.From);
}
// What it stands for: a string's characters, a #name's name, a node's name or pattern ('' before
// a quoted one, empty for $ alone); any other its bytes.
std::string tokenValue(const std::string& s, const Token& t);

// A text the reader or the parser cannot read: the line and the reason apart, and the token the
// parser stopped at (npos for the reader's own).
class SyntaxError : public CompileError
{
public:
	SyntaxError(int line, const std::string& why, size_t token = std::string::npos)
	    : CompileError("Syntax error: at line " + std::to_string(line) + ", " + why), Line(line), Why(why),
	      TokenIndex(token)
	{
	}
	int Line;
	std::string Why;
	size_t TokenIndex;
	size_t Offset = std::string::npos; // the reader's: where in the text it stopped
};

// A line of text as a syntax error quotes it, counted in the bytes shownText shows: whole up to
// QuotedCallBytes or when QuotedCall shortens it to that with byte at (from the line's start) in a
// part it keeps, else the part around that byte, "... " before and " ..." after what is left out.
std::string quotedAround(const std::string& line, size_t at);

// Whether the byte at i ends a line: a line feed, or a carriage return but one before a line feed
// (that pair ends its line at the feed).
inline bool endsLine(std::string_view s, size_t i)
{
	return s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'));
}

// A byte as an error shows it: itself when printable, else \xNN.
std::string shownByte(char c);
// A line as an error shows it, its control bytes and the bytes of no UTF-8 character as \xNN.
std::string shownText(const std::string& line);

// Throws a SyntaxError naming the line of a text it cannot read (or of more than 4 GiB).
Tokens tokenize(const std::string& s);
} // namespace HostScript

#endif
