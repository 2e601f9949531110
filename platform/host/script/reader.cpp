// The script text read into tokens.
#include <cctype>
#include <cstring>
#include <strings.h>

#include "host/script.h"
#include "script/reader.h"

namespace HostScript
{
static bool endsOperand(const std::vector<Token>& t)
{
	if (t.empty())
		return false;
	switch (t.back().K)
	{
		case Token::Ident:
		case Token::Int:
		case Token::Real:
		case Token::Str:
		case Token::NameLit:
		case Token::RParen:
		case Token::RBracket:
		case Token::Dollar:
			return true;
		default:
			return false;
	}
}

std::string shownByte(char c)
{
	const auto u = (unsigned char)c;
	if (u >= 0x20 && u < 0x7f)
		return std::string(1, c);
	static const char hex[] = "0123456789abcdef";
	return std::string("\\x") + hex[u >> 4] + hex[u & 15];
}

std::string shownText(const std::string& s)
{
	std::string r;
	for (char c : s)
		r += c == '\t' || (unsigned char)c >= 0x80 ? std::string(1, c) : shownByte(c);
	return r;
}

namespace
{
// Words of the fuller language this one does not have: refused before anything runs.
bool missingWord(const std::string& w)
{
	for (const char* k :
	     {"fn", "struct", "while", "case", "try", "catch", "return", "exit", "continue", "collect", "where"})
		if (strcasecmp(w.c_str(), k) == 0)
			return true;
	return false;
}
} // namespace

std::vector<Token> tokenize(const std::string& s)
{
	std::vector<Token> t;
	int line = 1;
	// A UTF-8 byte order mark, as editors save it, starts no token.
	size_t i = s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
	bool space = true;
	auto err = [&](const std::string& why, int at = 0) { throw SyntaxError(at ? at : line, why); };
	// A NUL is no text, in a string, a name or a comment as anywhere.
	auto noNul = [&](char d)
	{
		if (d == '\0')
			err("unexpected '" + shownByte(d) + "'");
	};
	auto push = [&](Token::Kind k, std::string text = std::string())
	{
		t.push_back({k, std::move(text), line, space});
		space = false;
	};
	while (i < s.size())
	{
		const size_t start = i, count = t.size();
		char c = s[i];
		if (c == '\n' || c == ';')
		{
			push(Token::Newline);
			if (c == '\n')
				++line;
			++i;
			space = true;
		}
		else if (std::isspace((unsigned char)c))
			++i, space = true;
		else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-')
		{
			for (; i < s.size() && s[i] != '\n'; ++i)
				noNul(s[i]); // comment
		}
		else if (c == '"')
		{
			// Told at the line it opens on, which its token keeps.
			const int opens = line;
			std::string v;
			++i;
			for (;;)
			{
				if (i >= s.size())
					err("string not closed", opens);
				char d = s[i++];
				noNul(d);
				if (d == '"')
					break;
				if (d == '\\')
				{
					if (i >= s.size())
						err("string not closed", opens);
					char e = s[i++];
					noNul(e);
					if (e == '\\' || e == '"')
						v += e;
					else if (e == 'n')
						v += '\n';
					else if (e == 't')
						v += '\t';
					else
						err("unknown escape \\" + shownByte(e));
				}
				else
				{
					if (d == '\n')
						++line;
					v += d;
				}
			}
			push(Token::Str, v);
			t.back().Line = opens;
		}
		else if (c == '#')
		{
			if (i + 1 < s.size() && s[i + 1] == '(')
			{
				push(Token::ArrayOpen);
				i += 2;
			}
			else
			{
				size_t j = i + 1;
				while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '_'))
					++j;
				if (j == i + 1)
					err("name expected after #");
				push(Token::NameLit, s.substr(i + 1, j - i - 1));
				i = j;
			}
		}
		else if (std::isdigit((unsigned char)c) ||
		         // A sign starts a number where no operand ends before it, or after a space: "f x -1".
		         (c == '-' && i + 1 < s.size() && (std::isdigit((unsigned char)s[i + 1]) || s[i + 1] == '.') &&
		          (!endsOperand(t) || space)) ||
		         (c == '.' && i + 1 < s.size() && std::isdigit((unsigned char)s[i + 1]) && !endsOperand(t)))
		{
			size_t j = i + 1;
			bool real = c == '.';
			while (j < s.size() && (std::isdigit((unsigned char)s[j]) || s[j] == '.' || s[j] == 'e' || s[j] == 'E' ||
			                        ((s[j] == '-' || s[j] == '+') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
			{
				real = real || s[j] == '.' || s[j] == 'e' || s[j] == 'E';
				++j;
			}
			push(real ? Token::Real : Token::Int, s.substr(i, j - i));
			i = j;
		}
		else if (std::isalpha((unsigned char)c) || c == '_')
		{
			size_t j = i;
			while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '_'))
				++j;
			std::string word = s.substr(i, j - i);
			// A property may have such a name: m.case.
			if (missingWord(word) && (t.empty() || t.back().K != Token::Dot))
				err("the script language has no '" + word + "'");
			push(Token::Ident, std::move(word));
			i = j;
		}
		else if (c == '$')
		{
			push(Token::Dollar);
			++i;
			if (i < s.size() && s[i] == '\'')
			{
				// A quoted node name or pattern; \' \\ \* \? stand for the character itself. Kept as
				// a pattern: * and ? as wildcards, a backslash before a character taken as it is.
				std::string name = "'";
				const int opens = line;
				for (++i;; ++i)
				{
					if (i >= s.size())
						err("quoted node name not closed", opens);
					if (s[i] == '\'')
						break;
					noNul(s[i]);
					if (s[i] == '\n')
						++line;
					if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] && std::strchr("'\\*?", s[i + 1]))
						++i;
					else if (s[i] != '\\')
					{
						name += s[i];
						continue;
					}
					if (s[i] != '\'')
						name += '\\';
					name += s[i];
				}
				t.back().Text = name;
				++i;
			}
			else
			{
				// A name or a pattern of names: * any run of characters, ? one.
				size_t j = i;
				while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '_' || s[j] == '*' || s[j] == '?'))
					++j;
				t.back().Text = s.substr(i, j - i);
				i = j;
			}
		}
		else if (c == '(')
			push(Token::LParen), ++i;
		else if (c == ')')
			push(Token::RParen), ++i;
		else if (c == '[')
			push(Token::LBracket), ++i;
		else if (c == ']')
			push(Token::RBracket), ++i;
		else if (c == ',')
			push(Token::Comma), ++i;
		else if (c == ':')
			push(Token::Colon), ++i;
		else if (c == '.')
			push(Token::Dot), ++i;
		else if ((c == '=' || c == '!' || c == '<' || c == '>') && i + 1 < s.size() && s[i + 1] == '=')
			push(Token::Op, s.substr(i, 2)), i += 2;
		else if (c == '=')
			push(Token::Assign), ++i;
		else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '<' || c == '>')
			push(Token::Op, std::string(1, c)), ++i;
		else
			err("unexpected '" + shownByte(c) + "'");
		if (t.size() > count)
			t.back().From = start, t.back().To = i;
	}
	push(Token::End);
	t.back().From = t.back().To = s.size();
	return t;
}

} // namespace HostScript
