// The script text read into tokens: names, numbers, strings, #names, $node names and patterns,
// operators and punctuation, each with its line and its place in the text.
#ifndef VX_HOST_SCRIPT_READER_H
#define VX_HOST_SCRIPT_READER_H

#include <string>
#include <vector>

namespace HostScript
{
struct Token
{
	enum Kind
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
	} K;
	std::string Text;
	int Line;
	bool SpaceBefore = false;
	size_t From = 0, To = 0; // its place in the script text
};

// Throws a CompileError naming the line of a text it cannot read.
std::vector<Token> tokenize(const std::string& s);
} // namespace HostScript

#endif
