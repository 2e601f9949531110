// The script text read into tokens, and a call's text shortened for a message.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "host/script.h"
#include "script/reader.h"
#include "vyx/misc/string_common.h"

namespace HostScript
{
static bool endsOperand(const Tokens& t)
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

namespace
{
// The bytes of the character at i as shownText shows them: a UTF-8 character its own, a byte of
// none or a control byte the four of \xNN; n is its length.
size_t shownWidth(const std::string& line, size_t i, size_t& n)
{
	const auto c = (unsigned char)line[i];
	n = c >= 0x80 ? VXMISC::utf8Length(line, i) : 0;
	if (n)
		return n;
	n = 1;
	return c == '\t' || (c >= 0x20 && c < 0x7f) ? 1 : 4;
}

// The start of the character that holds byte p - 1 (a byte that leads a UTF-8 character is never
// inside another one).
size_t characterBefore(const std::string& line, size_t p)
{
	for (size_t k = 2; k <= 4 && k <= p; ++k)
		if (VXMISC::utf8Length(line, p - k) == k)
			return p - k;
	return p - 1;
}
} // namespace

std::string quotedAround(const std::string& line, size_t at)
{
	size_t n = 0, total = 0, before = 0;
	at = std::min(at, line.size());
	// The character that holds at.
	for (size_t k = 1; k <= 3 && k <= at && at < line.size(); ++k)
		if (VXMISC::utf8Length(line, at - k) > k)
		{
			at -= k;
			break;
		}
	for (size_t i = 0; i < line.size(); i += n)
		(i < at ? before : total) += shownWidth(line, i, n);
	total += before;
	if (total <= QuotedCallBytes)
		return line;
	constexpr size_t Side = (QuotedCallBytes - 8) / 2;
	// A call's arrays shortened keep their first elements and their last: an error near either end
	// of the line shows in that form.
	if ((before < Side || total - before <= Side) && shownText(QuotedCall(line)).size() <= QuotedCallBytes)
		return line;
	// Back from a place as far as width shown bytes go.
	const auto back = [&](size_t p, size_t width)
	{
		for (size_t shown = 0; p > 0;)
		{
			const size_t q = characterBefore(line, p);
			if ((shown += shownWidth(line, q, n)) > width)
				break;
			p = q;
		}
		return p;
	};
	size_t from = back(at, Side), to = from;
	for (size_t shown = 0; to < line.size() && (shown += shownWidth(line, to, n)) <= 2 * Side;)
		to += n;
	if (to == line.size())
		from = back(to, 2 * Side);
	return (from ? "... " : "") + line.substr(from, to - from) + (to < line.size() ? " ..." : "");
}

std::string shownText(const std::string& line)
{
	return VXMISC::escapeForDisplay(line);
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

// The reader's place in a text, and the forms whose characters it decodes: a token reads them
// when it is made, and again when its value is asked for.
class CLexer
{
public:
	CLexer(const std::string& s, size_t i, int line) : S(s), I(i), Line(line), TokenStart(i) {}

	[[noreturn]] void err(const std::string& why, int at = 0) const
	{
		SyntaxError e(at ? at : Line, why);
		e.Offset = at ? TokenStart : std::min(I, S.size());
		throw e;
	}
	// A NUL is no text, in a string, a name or a comment as anywhere.
	void noNul(char d) const
	{
		if (d == '\0')
			err("unexpected '" + shownByte(d) + "'");
	}

	// The string whose opening quote is at I, its escapes read; I goes past its closing quote.
	std::string string()
	{
		// Told at the line it opens on, which its token keeps.
		const int opens = Line;
		std::string v;
		++I;
		for (;;)
		{
			if (I >= S.size())
				err("string not closed", opens);
			char d = S[I++];
			noNul(d);
			if (d == '"')
				return v;
			if (d == '\\')
			{
				if (I >= S.size())
					err("string not closed", opens);
				char e = S[I++];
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
				if (endsLine(S, I - 1))
					++Line;
				v += d;
			}
		}
	}

	// The quoted node name or pattern whose opening quote is at I, as a pattern after a "'": a
	// backslash before ' \ * or ? stands for the character itself, \xNN for that byte, * and ? are
	// wildcards, a backslash before a character takes it as it is. I goes past its closing quote.
	std::string quotedName()
	{
		std::string name = "'";
		const int opens = Line;
		for (++I;; ++I)
		{
			if (I >= S.size())
				err("quoted node name not closed", opens);
			if (S[I] == '\'')
				break;
			noNul(S[I]);
			if (endsLine(S, I))
				++Line;
			if (S[I] == '\\' && I + 3 < S.size() && S[I + 1] == 'x' && std::isxdigit((unsigned char)S[I + 2]) &&
			    std::isxdigit((unsigned char)S[I + 3]))
			{
				const char byte = char(std::stoi(S.substr(I + 2, 2), nullptr, 16));
				noNul(byte);
				if (std::strchr("\\*?", byte))
					name += '\\';
				name += byte;
				I += 3;
				continue;
			}
			if (S[I] == '\\' && I + 1 < S.size() && S[I + 1] && std::strchr("'\\*?", S[I + 1]))
				++I;
			else if (S[I] != '\\')
			{
				name += S[I];
				continue;
			}
			if (S[I] != '\'')
				name += '\\';
			name += S[I];
		}
		++I;
		return name;
	}

	const std::string& S;
	size_t I;
	int Line;
	size_t TokenStart;
};
} // namespace

std::string tokenValue(const std::string& s, const Token& t)
{
	switch (t.K)
	{
		case Token::Str:
			return CLexer(s, t.From, t.Line).string();
		case Token::Dollar:
			if (t.To - t.From > 1 && s[t.From + 1] == '\'')
				return CLexer(s, t.From + 1, t.Line).quotedName();
			[[fallthrough]];
		case Token::NameLit:
			return s.substr(t.From + 1, t.To - t.From - 1);
		default:
			return std::string(tokenText(s, t));
	}
}

Tokens tokenize(const std::string& s)
{
	// A UTF-8 byte order mark, as editors save it, starts no token.
	CLexer r(s, s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0, 1);
	if (s.size() > UINT32_MAX)
		r.err("a script of " + std::to_string(s.size()) + " bytes (at most " + std::to_string(UINT32_MAX) + ")");
	Tokens t;
	size_t& i = r.I;
	int& line = r.Line;
	bool space = true;
	auto push = [&](Token::Kind k)
	{
		Token n;
		n.Line = line;
		n.K = k;
		n.SpaceBefore = space;
		t.push_back(n);
		space = false;
	};
	while (i < s.size())
	{
		const size_t start = i, count = t.size();
		r.TokenStart = i;
		char c = s[i];
		if (c == ';' || endsLine(s, i))
		{
			// A ';' keeps its text: the statements it parts stay on one line.
			push(Token::Newline);
			if (c != ';')
				++line;
			++i;
			space = true;
		}
		else if (std::isspace((unsigned char)c))
			++i, space = true;
		else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-')
		{
			for (; i < s.size() && s[i] != '\n' && s[i] != '\r'; ++i)
				r.noNul(s[i]); // comment
		}
		else if (c == '"')
		{
			push(Token::Str);
			r.string();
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
					r.err("name expected after #");
				push(Token::NameLit);
				i = j;
			}
		}
		else if (std::isdigit((unsigned char)c) ||
		         // A sign starts a number where no operand ends before it, or after a space: "f x -1".
		         (c == '-' && i + 1 < s.size() && (std::isdigit((unsigned char)s[i + 1]) || s[i + 1] == '.') &&
		          (!endsOperand(t) || space)) ||
		         // No property's name starts with a digit: ".5" after a space is a number, "f .5".
		         (c == '.' && i + 1 < s.size() && std::isdigit((unsigned char)s[i + 1]) && (!endsOperand(t) || space)))
		{
			size_t j = i + 1;
			bool real = c == '.';
			while (j < s.size() && (std::isdigit((unsigned char)s[j]) || s[j] == '.' || s[j] == 'e' || s[j] == 'E' ||
			                        ((s[j] == '-' || s[j] == '+') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
			{
				real = real || s[j] == '.' || s[j] == 'e' || s[j] == 'E';
				++j;
			}
			push(real ? Token::Real : Token::Int);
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
				r.err("the script language has no '" + word + "'");
			push(Token::Ident);
			i = j;
		}
		else if (c == '$')
		{
			push(Token::Dollar);
			++i;
			if (i < s.size() && s[i] == '\'')
				r.quotedName();
			else
			{
				// A name or a pattern of names: * any run of characters, ? one.
				while (i < s.size() && (std::isalnum((unsigned char)s[i]) || s[i] == '_' || s[i] == '*' || s[i] == '?'))
					++i;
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
			push(Token::Op), i += 2;
		else if (c == '=')
			push(Token::Assign), ++i;
		else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '<' || c == '>')
			push(Token::Op), ++i;
		else if (const size_t n = VXMISC::utf8Length(s, i))
			r.err("unexpected '" + s.substr(i, n) + "'");
		else
			r.err("unexpected '" + shownByte(c) + "'");
		if (t.size() > count)
			t.back().From = uint32_t(start), t.back().To = uint32_t(i);
	}
	push(Token::End);
	t.back().From = t.back().To = uint32_t(s.size());
	return t;
}

} // namespace HostScript

using namespace HostScript;

std::string OneLine(std::string text)
{
	// Each line end, with the blanks around it (a continued line's indentation), as one space.
	std::string one;
	one.reserve(text.size());
	for (size_t i = 0; i < text.size();)
	{
		size_t j = i;
		bool lineEnd = false;
		while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n'))
			lineEnd = lineEnd || text[j] == '\r' || text[j] == '\n', ++j;
		if (!lineEnd)
			j = std::max(j, i + 1);
		one.append(lineEnd ? std::string_view(" ") : std::string_view(text).substr(i, j - i));
		i = j;
	}
	while (!one.empty() && one.back() == ' ')
		one.pop_back();
	return one;
}

std::string QuotedName(std::string_view name, size_t limit)
{
	if (name.size() <= limit)
		return std::string(name);
	size_t head = limit;
	while (head > 0 && (name[head] & 0xC0) == 0x80)
		--head;
	return std::string(name.substr(0, head)) + "... (" + std::to_string(name.size()) + " bytes)";
}

std::string QuotedCall(const std::string& text)
{
	std::string whole = OneLine(text);
	if (whole.size() <= QuotedCallBytes)
		return whole;
	Tokens t;
	try
	{
		t = tokenize(text);
	}
	catch (const SyntaxError&)
	{
		return whole;
	}
	// Each array: its place, where each element starts and where the comma after one ends.
	struct CArray
	{
		size_t From, To;
		std::vector<size_t> Starts, CommaEnds;
	};
	constexpr size_t NoArray = std::string::npos;
	std::vector<CArray> arrays;
	std::vector<size_t> open; // the forms open around a token: an array's index, or NoArray
	for (const Token& k : t)
	{
		if (k.K == Token::Newline || k.K == Token::End)
			continue;
		if (k.K == Token::RParen || k.K == Token::RBracket)
		{
			if (!open.empty() && open.back() != NoArray)
				arrays[open.back()].To = k.To;
			if (!open.empty())
				open.pop_back();
			continue;
		}
		if (!open.empty() && open.back() != NoArray)
		{
			CArray& a = arrays[open.back()];
			if (k.K == Token::Comma)
				a.CommaEnds.push_back(k.To);
			else if (a.Starts.size() == a.CommaEnds.size())
				a.Starts.push_back(k.From);
		}
		if (k.K == Token::ArrayOpen)
		{
			open.push_back(arrays.size());
			arrays.push_back({k.From, k.From, {}, {}});
		}
		else if (k.K == Token::LParen || k.K == Token::LBracket)
			open.push_back(NoArray);
	}
	// The longest first; an array inside a part already left out is passed over.
	std::vector<size_t> order(arrays.size());
	for (size_t i = 0; i < order.size(); ++i)
		order[i] = i;
	std::stable_sort(order.begin(), order.end(),
	                 [&](size_t a, size_t b) { return arrays[a].To - arrays[a].From > arrays[b].To - arrays[b].From; });
	std::vector<bool> hidden(arrays.size());
	// The parts left out, [first, second), each quoted as " ... ", or as what a long name's or
	// string's end is.
	const std::string marker = " ... ";
	struct CLeftOut
	{
		size_t First, Second;
		std::string By;
		bool operator<(const CLeftOut& o) const { return First < o.First; }
	};
	std::vector<CLeftOut> left, names;
	// Told in the text's own places; its line ends become one space each once it is cut.
	size_t length = text.size();
	for (const Token& k : t)
	{
		if (k.K == Token::Newline || k.K == Token::End || k.To - k.From <= QuotedNameBytes)
			continue;
		// A string's or a quoted node name's inside, the name after a $ or a #, a name's bytes.
		const bool quoted = k.K == Token::Str || (k.K == Token::Dollar && text[k.From + 1] == '\'');
		const size_t from =
		    k.From + (k.K == Token::Dollar ? 1 : 0) + (quoted ? 1 : 0) + (k.K == Token::NameLit ? 1 : 0);
		const size_t to = k.To - (quoted ? 1 : 0);
		const size_t limit = k.K == Token::Str ? QuotedTextBytes : QuotedNameBytes;
		if (to - from <= limit)
			continue;
		const std::string shown = QuotedName(std::string_view(text).substr(from, to - from), limit);
		const size_t head = shown.rfind("... (");
		names.push_back({from + head, to, shown.substr(head)});
		length -= to - from - shown.size();
	}
	for (const size_t i : order)
	{
		if (length <= QuotedCallBytes)
			break;
		const CArray& a = arrays[i];
		const size_t n = a.Starts.size();
		if (hidden[i] || n < 3 || a.CommaEnds.size() < n - 1)
			continue;
		// The first elements that fit, at least one, and the last.
		size_t keep = n - 2;
		const auto cut = [&](size_t k) { return a.Starts[n - 1] - a.CommaEnds[k - 1]; };
		while (keep > 1 && length - cut(keep) + marker.size() > QuotedCallBytes)
			--keep;
		if (cut(keep) <= marker.size())
			continue;
		const size_t first = a.CommaEnds[keep - 1], second = a.Starts[n - 1];
		left.push_back({first, second, marker});
		length = length - cut(keep) + marker.size();
		// The arrays are in the order they open in.
		auto inside = std::lower_bound(arrays.begin() + std::ptrdiff_t(i) + 1, arrays.end(), first,
		                               [](const CArray& b, size_t from) { return b.From < from; });
		for (; inside != arrays.end() && inside->From < second; ++inside)
			hidden[size_t(inside - arrays.begin())] = true;
	}
	if (left.empty() && names.empty())
		return whole;
	std::sort(left.begin(), left.end());
	// A name inside a part left out goes with it.
	const size_t cuts = left.size();
	for (const CLeftOut& n : names)
	{
		const auto after = std::upper_bound(left.begin(), left.begin() + std::ptrdiff_t(cuts), n);
		if (after == left.begin() || std::prev(after)->Second <= n.First)
			left.push_back(n);
	}
	std::sort(left.begin(), left.end());
	std::string quoted;
	size_t from = 0;
	for (const CLeftOut& l : left)
	{
		quoted.append(text, from, l.First - from).append(l.By);
		from = l.Second;
	}
	return OneLine(quoted.append(text, from, std::string::npos));
}
