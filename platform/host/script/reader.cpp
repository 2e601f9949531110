// The script text read into tokens.
#include <cctype>
#include <cstring>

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

std::vector<Token> tokenize(const std::string& s)
{
	std::vector<Token> t;
	int line = 1;
	// A UTF-8 byte order mark, as editors save it, starts no token.
	size_t i = s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
	bool space = true;
	auto err = [&](const std::string& why)
	{ throw CompileError("Syntax error: at line " + std::to_string(line) + ", " + why); };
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
			while (i < s.size() && s[i] != '\n')
				++i; // comment
		}
		else if (c == '"')
		{
			std::string v;
			++i;
			for (;;)
			{
				if (i >= s.size())
					err("string not closed");
				char d = s[i++];
				if (d == '"')
					break;
				if (d == '\\')
				{
					if (i >= s.size())
						err("string not closed");
					char e = s[i++];
					if (e == '\\' || e == '"')
						v += e;
					else if (e == 'n')
						v += '\n';
					else if (e == 't')
						v += '\t';
					else
						err(std::string("unknown escape \\") + e);
				}
				else
				{
					if (d == '\n')
						++line;
					v += d;
				}
			}
			push(Token::Str, v);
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
			push(Token::Ident, s.substr(i, j - i));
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
				for (++i;; ++i)
				{
					if (i >= s.size())
						err("quoted node name not closed");
					if (s[i] == '\'')
						break;
					if (s[i] == '\\' && i + 1 < s.size() && std::strchr("'\\*?", s[i + 1]))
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
			err(std::string("unexpected '") + c + "'");
		if (t.size() > count)
			t.back().From = start, t.back().To = i;
	}
	push(Token::End);
	t.back().From = t.back().To = s.size();
	return t;
}

} // namespace HostScript
