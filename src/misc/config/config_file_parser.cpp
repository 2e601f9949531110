// Scanner and grammar of the configuration language.
//
// The grammar is LALR(1); this parser descends it by hand and runs each production's action at
// the point where a shift-reduce parser would reduce it, so that statements, markers and the
// brace-list collector behave exactly as with a generated parser (markers in particular take
// effect before the next token is scanned).
#include "vyx/misc/config_file_parser.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "vyx/misc/number_text.h"

namespace VXMISC
{

namespace
{

using CConfigVar = CConfigFile::CConfigVar;

// Longest text of a string or a name.
constexpr size_t MaxText = 1023;
// Most entries of the parser's state stack.
constexpr sint32 MaxStackDepth = 10000;
// Longest text of a number appended to a string.
constexpr size_t MaxNumberText = 59;

enum class TTok
{
	End,
	Plus,
	Minus,
	Star,
	Slash,
	RParen,
	LParen,
	Equal,
	PlusEqual,
	Semicolon,
	RBrace,
	LBrace,
	Comma,
	FileLine,
	String,
	Name,
	Real,
	Integer,
	// A string, name or number the language cannot hold: fits no production.
	Bad
};

struct CParseValue
{
	CConfigVar::TValueType Type = CConfigVar::TypeUnknown;
	sint32 Int = 0;
	double Real = 0.0;
	std::string Text;
};

struct CToken
{
	TTok Kind = TTok::End;
	CParseValue Value;
};

bool isDigit(char c)
{
	return c >= '0' && c <= '9';
}
bool isLetter(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isHexDigit(char c)
{
	return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

sint32 wrap(sint64 v)
{
	return sint32(uint32(uint64(v)));
}

class CParser
{
public:
	CParser(CConfigParseState& st, std::vector<CConfigVar>& vars) : _St(st), _Vars(vars) {}

	bool parseFile();

private:
	CConfigParseState& _St;
	std::vector<CConfigVar>& _Vars;
	bool _HasLookahead = false;
	CToken _La;
	bool _ListFlag = false;
	bool _MarkerName = false; // the token scanned last was "#fileline": a file name follows

	// Scanner.
	void scan(CToken& tok);
	size_t matchReal(size_t p) const;
	size_t matchExponent(size_t p) const;

	const CToken& peek()
	{
		if (!_HasLookahead)
		{
			scan(_La);
			_HasLookahead = true;
		}
		return _La;
	}
	void consume() { _HasLookahead = false; }

	// Grammar.
	bool parseExpression(CParseValue& result);
	void lookUp(const std::string& name, CParseValue& v) const;
	void applyStatement(const std::string& name, bool append, const CParseValue& v, sint32 line);
	static void appendTo(CConfigVar& to, const CConfigVar& from);

	// Operators: the result has the left operand's type. False when the operation cannot be done.
	static bool add(CParseValue& l, const CParseValue& r);
	static void sub(CParseValue& l, const CParseValue& r);
	static void mul(CParseValue& l, const CParseValue& r);
	static bool div(CParseValue& l, const CParseValue& r);
	static void negate(CParseValue& v);

	void store(CConfigVar& var, const CParseValue& v) const;
	sint32 findIndex(const std::string& name) const;
	void resetCollector();
};

// Scanner

size_t CParser::matchExponent(size_t p) const
{
	const std::string& t = _St.Text;
	if (p < t.size() && (t[p] == 'e' || t[p] == 'E'))
	{
		size_t q = p + 1;
		if (q < t.size() && (t[q] == '+' || t[q] == '-'))
			++q;
		size_t d = q;
		while (d < t.size() && isDigit(t[d]))
			++d;
		if (d > q)
			return d;
	}
	return p;
}

// End of a real number starting at p, or p when there is none.
size_t CParser::matchReal(size_t p) const
{
	const std::string& t = _St.Text;
	size_t q = p;
	while (q < t.size() && isDigit(t[q]))
		++q;
	if (q > p)
	{
		if (q < t.size() && t[q] == '.')
		{
			++q;
			while (q < t.size() && isDigit(t[q]))
				++q;
			return matchExponent(q);
		}
		return p;
	}
	if (q < t.size() && t[q] == '.')
	{
		size_t d = q + 1;
		while (d < t.size() && isDigit(t[d]))
			++d;
		if (d > q + 1)
			return matchExponent(d);
	}
	return p;
}

void CParser::scan(CToken& tok)
{
	const std::string& t = _St.Text;
	size_t& p = _St.Pos;
	for (;;)
	{
		tok.Kind = TTok::End;
		tok.Value = CParseValue();
		if (p >= t.size())
			return;
		const char c = t[p];
		const char n = p + 1 < t.size() ? t[p + 1] : '\0';
		size_t len = 1;
		switch (c)
		{
			case ' ':
			case '\t':
				++p;
				continue;
			case '\n':
				++_St.ParseLine;
				++p;
				continue;
			case '+':
				if (n == '=')
				{
					tok.Kind = TTok::PlusEqual;
					len = 2;
				}
				else
					tok.Kind = TTok::Plus;
				break;
			case '-':
				tok.Kind = TTok::Minus;
				break;
			case '*':
				if (n == '/')
				{
					_St.InBlockComment = false;
					p += 2;
					continue;
				}
				tok.Kind = TTok::Star;
				break;
			case '/':
				if (n == '/')
				{
					size_t e = t.find('\n', p + 2);
					if (e == std::string::npos)
						p = t.size();
					else
					{
						p = e + 1;
						++_St.ParseLine;
					}
					continue;
				}
				if (n == '*')
				{
					_St.InBlockComment = true;
					p += 2;
					continue;
				}
				tok.Kind = TTok::Slash;
				break;
			case ')':
				tok.Kind = TTok::RParen;
				break;
			case '(':
				tok.Kind = TTok::LParen;
				break;
			case '=':
				tok.Kind = TTok::Equal;
				break;
			case ';':
				tok.Kind = TTok::Semicolon;
				break;
			case '}':
				tok.Kind = TTok::RBrace;
				break;
			case '{':
				tok.Kind = TTok::LBrace;
				break;
			case ',':
				tok.Kind = TTok::Comma;
				break;
			case '#':
				if (t.compare(p, 9, "#fileline") == 0)
				{
					tok.Kind = TTok::FileLine;
					len = 9;
				}
				break;
			case '"':
			{
				size_t e = t.find_first_of("\"\n", p + 1);
				if (_MarkerName)
				{
					// A marker's file name may hold quotes (a Linux path): it runs to the last quote
					// of the marker's line.
					const size_t eol = t.find('\n', p + 1);
					e = t.find_last_of('"', eol == std::string::npos ? eol : eol - 1);
					if (e == p)
						e = std::string::npos;
				}
				if (e != std::string::npos && t[e] == '"')
				{
					len = e + 1 - p;
					if (len - 2 > MaxText)
						tok.Kind = TTok::Bad;
					else
					{
						tok.Kind = TTok::String;
						tok.Value.Type = CConfigVar::TypeString;
						tok.Value.Text.assign(t, p + 1, len - 2);
					}
				}
				break;
			}
			default:
				if (isLetter(c) || c == '_')
				{
					size_t e = p + 1;
					while (e < t.size() && (isLetter(t[e]) || isDigit(t[e]) || t[e] == '_'))
						++e;
					len = e - p;
					if (len > MaxText)
						tok.Kind = TTok::Bad;
					else
					{
						tok.Kind = TTok::Name;
						tok.Value.Type = CConfigVar::TypeString;
						tok.Value.Text.assign(t, p, len);
					}
				}
				else if (isDigit(c) || c == '.')
				{
					size_t realEnd = matchReal(p);
					size_t intEnd = p;
					while (intEnd < t.size() && isDigit(t[intEnd]))
						++intEnd;
					size_t hexEnd = p;
					if (c == '0' && n == 'x')
					{
						size_t e = p + 2;
						while (e < t.size() && isHexDigit(t[e]))
							++e;
						if (e > p + 2)
							hexEnd = e;
					}
					if (realEnd > p && realEnd >= intEnd && realEnd >= hexEnd)
					{
						len = realEnd - p;
						std::string text(t, p, len);
						tok.Kind = TTok::Real;
						tok.Value.Type = CConfigVar::TypeReal;
						tok.Value.Real = scanDouble(text.c_str());
					}
					else if (hexEnd > intEnd)
					{
						len = hexEnd - p;
						uint64 v = 0;
						bool fits = true;
						for (size_t i = p + 2; i < hexEnd && fits; ++i)
						{
							const char h = t[i];
							const uint32 d = isDigit(h) ? uint32(h - '0') : uint32((h | 0x20) - 'a' + 10);
							v = v * 16 + d;
							fits = v <= 0xffffffffu;
						}
						tok.Kind = fits ? TTok::Integer : TTok::Bad;
						tok.Value.Type = CConfigVar::TypeInt;
						tok.Value.Int = sint32(uint32(v));
					}
					else if (intEnd > p)
					{
						len = intEnd - p;
						uint64 v = 0;
						bool fits = true;
						for (size_t i = p; i < intEnd && fits; ++i)
						{
							v = v * 10 + uint32(t[i] - '0');
							fits = v <= uint64(std::numeric_limits<sint32>::max());
						}
						tok.Kind = fits ? TTok::Integer : TTok::Bad;
						tok.Value.Type = CConfigVar::TypeInt;
						tok.Value.Int = sint32(v);
					}
				}
				break;
		}

		if (tok.Kind == TTok::End)
		{
			// A byte that no rule takes is skipped. It is not echoed: the standard output is where a
			// batch tool's results go, and a damaged file's bytes would land among them.
			if (c != '\r' && _St.SkippedBytes++ == 0)
			{
				_St.FirstSkipped = static_cast<uint8>(c);
				_St.FirstSkippedLine = _St.ParseLine;
			}
			++p;
			continue;
		}
		p += len;
		_MarkerName = tok.Kind == TTok::FileLine;
		if (_St.InBlockComment)
			continue;
		return;
	}
}

// Grammar

bool CParser::parseFile()
{
	for (;;)
	{
		const TTok k = peek().Kind;
		if (k == TTok::End)
			return true;
		if (k == TTok::FileLine)
		{
			consume();
			if (peek().Kind != TTok::String)
				return false;
			std::string file = _La.Value.Text;
			consume();
			if (peek().Kind != TTok::Integer)
				return false;
			const sint32 line = _La.Value.Int;
			consume();
			// Applied before the next token is scanned: the line feed ending the marker brings
			// the count to the marker's line.
			_St.ParseFileName = file;
			_St.ParseLine = line - 1;
			continue;
		}
		if (k != TTok::Name)
			return false;
		std::string name = _La.Value.Text;
		const sint32 line = _St.ParseLine;
		consume();
		const TTok op = peek().Kind;
		if (op != TTok::Equal && op != TTok::PlusEqual)
			return false;
		consume();
		CParseValue v;
		if (!parseExpression(v))
			return false;
		if (peek().Kind != TTok::Semicolon)
			return false;
		consume();
		applyStatement(name, op == TTok::PlusEqual, v, line);
	}
}

// expression: sum | '{' list '}' | '{' list ',' '}' | '{' '}'
// list: sum | list ',' sum
// sum: product | sum '+' product | sum '-' product
// product: factor | product '*' factor | product '/' factor
// factor: '+' factor | '-' factor | '(' expression ')' | INTEGER | REAL | STRING | NAME
//
// Parsed without recursion: one frame per open parenthesis, so deep nesting costs heap, not
// stack, and is bounded like the state stack of a generated parser.
bool CParser::parseExpression(CParseValue& result)
{
	struct CFrame
	{
		CParseValue Sum, Prod;
		bool HaveSum = false, HaveProd = false;
		TTok SumOp = TTok::Plus, ProdOp = TTok::Star;
		bool InBrace = false;
		bool Negative = false;
		// Entries this frame holds on the state stack: its opening token, pending operators and
		// signs.
		sint32 Entries = 1;
		sint32 Signs = 0;
	};
	std::vector<CFrame> frames(1);
	// Statement head (NAME and operator) and the stack's bottom.
	sint32 depth = 4;

	enum
	{
		ExpressionStart,
		FactorStart,
		FactorDone,
		ExpressionDone
	} step = ExpressionStart;
	CParseValue value;

	for (;;)
	{
		CFrame& f = frames.back();
		if (depth > MaxStackDepth)
			return false;
		switch (step)
		{
			case ExpressionStart:
				if (peek().Kind == TTok::LBrace)
				{
					consume();
					f.InBrace = true;
					++f.Entries;
					++depth;
					if (peek().Kind == TTok::RBrace)
					{
						consume();
						_ListFlag = true;
						value = CParseValue();
						step = ExpressionDone;
						break;
					}
				}
				step = FactorStart;
				break;

			case FactorStart:
			{
				const TTok k = peek().Kind;
				if (k == TTok::Plus || k == TTok::Minus)
				{
					consume();
					if (k == TTok::Minus)
						f.Negative = !f.Negative;
					++f.Signs;
					++depth;
					break;
				}
				if (k == TTok::LParen)
				{
					consume();
					frames.emplace_back();
					++depth;
					step = ExpressionStart;
					break;
				}
				if (k == TTok::Name)
				{
					std::string name = std::move(_La.Value.Text);
					consume();
					lookUp(name, value);
				}
				else if (k == TTok::Integer || k == TTok::Real || k == TTok::String)
				{
					value = std::move(_La.Value);
					consume();
				}
				else
					return false;
				step = FactorDone;
				break;
			}

			case FactorDone:
			{
				// Two signs give the value back in every type, so only the parity matters.
				if (f.Negative)
					negate(value);
				f.Negative = false;
				depth -= f.Signs;
				f.Signs = 0;
				if (f.HaveProd)
				{
					depth -= 2;
					if (f.ProdOp == TTok::Star)
						mul(f.Prod, value);
					else if (!div(f.Prod, value))
						return false;
				}
				else
				{
					f.Prod = std::move(value);
					f.HaveProd = true;
				}
				value = CParseValue();

				TTok k = peek().Kind;
				if (k == TTok::Star || k == TTok::Slash)
				{
					consume();
					f.ProdOp = k;
					depth += 2;
					step = FactorStart;
					break;
				}
				// The product is complete.
				f.HaveProd = false;
				if (f.HaveSum)
				{
					depth -= 2;
					if (f.SumOp == TTok::Plus)
					{
						if (!add(f.Sum, f.Prod))
							return false;
					}
					else
						sub(f.Sum, f.Prod);
				}
				else
				{
					f.Sum = std::move(f.Prod);
					f.HaveSum = true;
				}
				f.Prod = CParseValue();
				if (k == TTok::Plus || k == TTok::Minus)
				{
					consume();
					f.SumOp = k;
					depth += 2;
					step = FactorStart;
					break;
				}
				// The sum is complete.
				f.HaveSum = false;
				value = std::move(f.Sum);
				f.Sum = CParseValue();
				if (!f.InBrace)
				{
					_ListFlag = false;
					step = ExpressionDone;
					break;
				}
				// A real after integers makes the list one of reals: {1, 1, -0.5} keeps its -0.5.
				if (_St.ListCollector.Type == CConfigVar::TypeInt && value.Type == CConfigVar::TypeReal)
				{
					CConfigVar& c = _St.ListCollector;
					c.RealValues.assign(c.IntValues.begin(), c.IntValues.end());
					c.IntValues.clear();
					c.Type = CConfigVar::TypeReal;
				}
				store(_St.ListCollector, value);
				if (k == TTok::Comma)
				{
					consume();
					if (peek().Kind != TTok::RBrace)
					{
						step = FactorStart;
						break;
					}
					k = TTok::RBrace;
				}
				if (k != TTok::RBrace)
					return false;
				consume();
				// A brace list's value is its last element.
				_ListFlag = true;
				step = ExpressionDone;
				break;
			}

			case ExpressionDone:
				if (frames.size() == 1)
				{
					result = std::move(value);
					return true;
				}
				if (peek().Kind != TTok::RParen)
					return false;
				consume();
				depth -= f.Entries;
				frames.pop_back();
				step = FactorDone;
				break;
		}
	}
}

void CParser::lookUp(const std::string& name, CParseValue& v) const
{
	v = CParseValue();
	const sint32 i = findIndex(name);
	if (i < 0)
	{
		v.Type = CConfigVar::TypeString;
		v.Text = name;
		return;
	}
	const CConfigVar& var = _Vars[size_t(i)];
	switch (var.Type)
	{
		case CConfigVar::TypeInt:
			if (!var.IntValues.empty())
			{
				v.Type = var.Type;
				v.Int = var.IntValues[0];
			}
			break;
		case CConfigVar::TypeReal:
			if (!var.RealValues.empty())
			{
				v.Type = var.Type;
				v.Real = var.RealValues[0];
			}
			break;
		case CConfigVar::TypeString:
			if (!var.StrValues.empty())
			{
				v.Type = var.Type;
				v.Text = var.StrValues[0].substr(0, MaxText);
			}
			break;
		default:
			break;
	}
}

// Operators

bool CParser::add(CParseValue& l, const CParseValue& r)
{
	if (r.Type == CConfigVar::TypeUnknown)
		return true;
	switch (l.Type)
	{
		case CConfigVar::TypeInt:
			if (r.Type == CConfigVar::TypeInt)
				l.Int = wrap(sint64(l.Int) + r.Int);
			else if (r.Type == CConfigVar::TypeReal)
				l.Int = wrap(sint64(l.Int) + configTruncToInt(r.Real));
			else
				l.Int = wrap(sint64(l.Int) + configAtoi(r.Text.c_str()));
			return true;
		case CConfigVar::TypeReal:
			if (r.Type == CConfigVar::TypeInt)
				l.Real += r.Int;
			else if (r.Type == CConfigVar::TypeReal)
				l.Real += r.Real;
			else
				l.Real += scanDouble(r.Text.c_str());
			return true;
		case CConfigVar::TypeString:
		{
			std::string right;
			if (r.Type == CConfigVar::TypeString)
				right = r.Text;
			else if (r.Type == CConfigVar::TypeInt)
				right = std::to_string(r.Int);
			else
				right = formatFixed(r.Real).substr(0, MaxNumberText);
			if (l.Text.size() + right.size() > MaxText)
				return false;
			l.Text += right;
			return true;
		}
		default:
			return true;
	}
}

void CParser::sub(CParseValue& l, const CParseValue& r)
{
	if (r.Type == CConfigVar::TypeUnknown || r.Type == CConfigVar::TypeString)
		return;
	if (l.Type == CConfigVar::TypeInt)
		l.Int = wrap(sint64(l.Int) - (r.Type == CConfigVar::TypeInt ? r.Int : configTruncToInt(r.Real)));
	else if (l.Type == CConfigVar::TypeReal)
		l.Real -= r.Type == CConfigVar::TypeInt ? double(r.Int) : r.Real;
}

void CParser::mul(CParseValue& l, const CParseValue& r)
{
	if (r.Type == CConfigVar::TypeUnknown || r.Type == CConfigVar::TypeString)
		return;
	if (l.Type == CConfigVar::TypeInt)
		l.Int = wrap(sint64(l.Int) * (r.Type == CConfigVar::TypeInt ? r.Int : configTruncToInt(r.Real)));
	else if (l.Type == CConfigVar::TypeReal)
		l.Real *= r.Type == CConfigVar::TypeInt ? double(r.Int) : r.Real;
}

bool CParser::div(CParseValue& l, const CParseValue& r)
{
	if (r.Type == CConfigVar::TypeUnknown || r.Type == CConfigVar::TypeString)
		return true;
	if (l.Type == CConfigVar::TypeInt)
	{
		const sint32 d = r.Type == CConfigVar::TypeInt ? r.Int : configTruncToInt(r.Real);
		// Integer division by zero is an error of the text.
		if (d == 0)
			return false;
		l.Int = wrap(sint64(l.Int) / d);
	}
	else if (l.Type == CConfigVar::TypeReal)
		l.Real /= r.Type == CConfigVar::TypeInt ? double(r.Int) : r.Real;
	return true;
}

void CParser::negate(CParseValue& v)
{
	if (v.Type == CConfigVar::TypeInt)
		v.Int = wrap(-sint64(v.Int));
	else if (v.Type == CConfigVar::TypeReal)
		v.Real = -v.Real;
}

// Statements

void CParser::store(CConfigVar& var, const CParseValue& v) const
{
	var.Root = _St.ParsingRootFile;
	if (v.Type == CConfigVar::TypeUnknown)
		return;
	if (var.Type == CConfigVar::TypeUnknown || var.Type == v.Type)
	{
		var.Type = v.Type;
		if (v.Type == CConfigVar::TypeInt)
			var.IntValues.push_back(v.Int);
		else if (v.Type == CConfigVar::TypeReal)
			var.RealValues.push_back(v.Real);
		else
			var.StrValues.push_back(v.Text);
		return;
	}
	switch (var.Type)
	{
		case CConfigVar::TypeInt:
			var.IntValues.push_back(v.Type == CConfigVar::TypeReal ? configTruncToInt(v.Real)
			                                                       : configAtoi(v.Text.c_str()));
			break;
		case CConfigVar::TypeReal:
			var.RealValues.push_back(v.Type == CConfigVar::TypeInt ? double(v.Int) : scanDouble(v.Text.c_str()));
			break;
		case CConfigVar::TypeString:
			var.StrValues.push_back(v.Type == CConfigVar::TypeInt ? std::to_string(v.Int) : formatFixed(v.Real));
			break;
		default:
			break;
	}
}

sint32 CParser::findIndex(const std::string& name) const
{
	for (size_t i = 0; i < _Vars.size(); ++i)
		if (_Vars[i].Name == name)
			return sint32(i);
	return -1;
}

void CParser::resetCollector()
{
	CConfigVar& c = _St.ListCollector;
	c.IntValues.clear();
	c.RealValues.clear();
	c.StrValues.clear();
	c.IsArray = false;
	c.Type = CConfigVar::TypeUnknown;
}

void CParser::applyStatement(const std::string& name, bool append, const CParseValue& v, sint32 line)
{
	CConfigVar n;
	if (_ListFlag)
	{
		n = _St.ListCollector;
		n.IsArray = true;
		n.Root = _St.ParsingRootFile;
	}
	else
	{
		n.IsArray = false;
		store(n, v);
	}
	n.Name = name;
	n.File = _St.ParseFileName.value_or(std::string());
	n.Line = line;
	resetCollector();
	_ListFlag = false;

	const sint32 e = findIndex(name);
	if (e < 0)
	{
		_Vars.push_back(std::move(n));
		_St.SetInThisRead.insert(name);
		return;
	}

	// Replaces the existing variable by n, keeping its callback; the callback sees the new value
	// when it differs. The callback may change the list, so the variable is found again after it.
	auto replace = [&](CConfigVar& nv)
	{
		nv.Callback = _Vars[size_t(e)].Callback;
		if (nv != _Vars[size_t(e)] && nv.Callback)
			nv.Callback(nv);
		if (size_t(e) < _Vars.size() && _Vars[size_t(e)].Name == name)
			_Vars[size_t(e)] = nv;
		_St.SetInThisRead.insert(name);
	};

	CConfigVar& ev = _Vars[size_t(e)];
	// Values left by an earlier read of this object are replaced, never appended to: a reread
	// gives the same values as the first read.
	const bool stale = _St.Rereading && _St.SetInThisRead.count(name) == 0;

	if (!append)
	{
		if (_St.ParsingMainFile || ev.Root || name == "RootConfigFilename")
			replace(n);
		return;
	}

	if (stale)
	{
		replace(n);
		return;
	}
	if (ev.SetByCurrentFile)
	{
		// add() appends nothing to a variable without type (a placeholder).
		appendTo(ev, n);
		_St.SetInThisRead.insert(name);
		if (n.size() > 0 && ev.Callback)
			ev.Callback(ev);
		return;
	}
	// Set by a file read before (the main file while a root file is read): the new values come first.
	appendTo(n, ev);
	replace(n);
}

void CParser::appendTo(CConfigVar& to, const CConfigVar& from)
{
	using T = CConfigVar::TValueType;
	// An empty list takes the type of what is appended, and integers meeting reals become reals,
	// so that "L = { }; L += { 1 };" holds 1 and no fraction is lost.
	if (to.IsArray && to.Type == T::TypeUnknown)
		to.Type = from.Type;
	if (to.Type == T::TypeInt && from.Type == T::TypeReal)
	{
		to.RealValues.assign(to.IntValues.begin(), to.IntValues.end());
		to.IntValues.clear();
		to.Type = T::TypeReal;
	}
	if (to.Type == T::TypeReal && from.Type == T::TypeInt)
	{
		to.RealValues.insert(to.RealValues.end(), from.IntValues.begin(), from.IntValues.end());
		return;
	}
	to.add(from);
}

} // namespace

CConfigParseState& configParseState()
{
	static CConfigParseState state;
	return state;
}

void resetConfigParse(const std::string& utf8Text, bool mainFile, bool rootFile)
{
	CConfigParseState& st = configParseState();
	st.Text = utf8Text;
	st.Pos = 0;
	st.ParseLine = 0;
	st.SkippedBytes = 0;
	st.ParseFileName.reset();
	st.InBlockComment = false;
	st.ListCollector = CConfigFile::CConfigVar();
	st.ParsingMainFile = mainFile;
	st.ParsingRootFile = rootFile;
}

bool parseConfig(std::vector<CConfigFile::CConfigVar>& variables)
{
	CParser parser(configParseState(), variables);
	return parser.parseFile();
}

sint32 configAtoi(const char* text)
{
	bool negative;
	const char* p = skipBlanksAndSign(text, negative);
	sint64 v = 0;
	while (isDigit(*p))
	{
		v = v * 10 + (*p++ - '0');
		if (v > sint64(std::numeric_limits<sint32>::max()) + 1)
			v = sint64(std::numeric_limits<sint32>::max()) + 1;
	}
	if (negative)
		v = -v;
	if (v > std::numeric_limits<sint32>::max())
		v = std::numeric_limits<sint32>::max();
	return sint32(v);
}

sint32 configTruncToInt(double value)
{
	if (std::isnan(value))
		return 0;
	if (value >= 2147483647.0)
		return std::numeric_limits<sint32>::max();
	if (value <= -2147483648.0)
		return std::numeric_limits<sint32>::min();
	return sint32(value);
}

} // namespace VXMISC
