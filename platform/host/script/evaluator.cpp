// The evaluator: statements, expressions, calls and variables of a script, read through once
// for its syntax, then run, its calls told to a watcher.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

#include "host/interface.h"
#include "host/scene_file.h"
#include "number_text.h"
#include "script/builtins.h"
#include "script/properties.h"
#include "script/reader.h"

using namespace HostScript;

namespace
{
// A number literal out of a float's range is too small for one, not too large.
bool literalUnderflows(const std::string& text)
{
	double d = 0;
	if (std::from_chars(text.data(), text.data() + text.size(), d).ec == std::errc())
		return std::abs(d) < 1;
	const size_t e = text.find_first_of("eE");
	return e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-';
}

class Parser
{
public:
	Parser(const std::string& text, ScriptWatcher* watcher) : _S(text), _Watcher(watcher) {}
	~Parser()
	{
		for (Modifier* m : _State.Fresh)
			m->DeleteThis();
	}
	Parser(const Parser&) = delete;
	Parser& operator=(const Parser&) = delete;

	// The whole text read through once, so that a syntax error stops it before any statement runs.
	Value* run()
	{
		try
		{
			_T = tokenize(_S);
		}
		catch (const SyntaxError& e)
		{
			if (_Watcher)
			{
				ScriptCall site;
				site.Line = e.Line;
				size_t begin = 0;
				const std::string line = sourceLine(e.Line, &begin);
				site.Text = shownText(quotedAround(line, e.Offset > begin ? e.Offset - begin : 0));
				_Reported = true;
				_Watcher->OnError(site, CompileError("Syntax error: " + e.Why));
			}
			throw;
		}
		++_Skip;
		pass();
		--_Skip;
		_P = 0;
		_Vars.clear();
		return pass();
	}

private:
	Value* pass()
	{
		Value* last = undefined;
		for (;;)
		{
			skipNewlines();
			if (peek().K == Token::End)
				return last;
			const size_t first = _P;
			_Undefined.clear();
			try
			{
				last = statement();
				if (peek().K != Token::Newline && peek().K != Token::End)
					fail("end of statement expected");
			}
			catch (const std::exception& e)
			{
				// Outside any call: the statement's part on the line where it stopped.
				if (_Watcher && !_Reported)
				{
					_Reported = true;
					const auto* syntax = dynamic_cast<const SyntaxError*>(&e);
					const size_t at =
					    syntax && syntax->TokenIndex != std::string::npos ? syntax->TokenIndex : stoppedAt(first);
					size_t from = 0;
					ScriptCall site = lineOf(first, at, &from);
					// A long line quoted around where the reading or the run stopped.
					const size_t to = _T[std::min(at, _T.size() - 1)].From;
					site.Text = quotedAround(site.Text, to > from ? to - from : 0);
					if (syntax)
					{
						site.Text = shownText(site.Text);
						_Watcher->OnError(site, CompileError("Syntax error: " + syntax->Why));
					}
					else
						_Watcher->OnError(site, e);
				}
				throw;
			}
		}
	}

	// The end of the statement from first: its line's end outside any parentheses.
	size_t statementEnd(size_t first) const
	{
		int depth = 0;
		size_t i = first;
		for (; i < _T.size() && _T[i].K != Token::End; ++i)
		{
			const Token::Kind k = _T[i].K;
			if (k == Token::LParen || k == Token::ArrayOpen || k == Token::LBracket)
				++depth;
			else if ((k == Token::RParen || k == Token::RBracket) && depth > 0)
				--depth;
			else if (k == Token::Newline && depth == 0)
				break;
		}
		return i;
	}

	const Token& peek(size_t ahead = 0) const { return _T[std::min(_P + ahead, _T.size() - 1)]; }
	// The bytes of the token ahead: a name's, a number's, an operator's.
	std::string_view text(size_t ahead = 0) const { return tokenText(_S, peek(ahead)); }

	// Line n of the text (from 1), without its end; begin: where it starts in the text.
	std::string sourceLine(int n, size_t* begin = nullptr) const
	{
		const auto lineEnd = [this](size_t from)
		{
			while (from < _S.size() && !endsLine(_S, from))
				++from;
			return from;
		};
		size_t from = 0;
		for (int l = 1; l < n; ++l)
		{
			const size_t end = lineEnd(from);
			if (end == _S.size())
				return std::string();
			from = end + 1;
		}
		// The byte order mark an editor saves is no part of the first line.
		if (from == 0 && _S.compare(0, 3, "\xEF\xBB\xBF") == 0)
			from = 3;
		std::string line = _S.substr(from, lineEnd(from) - from);
		while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
			line.pop_back();
		const size_t lead = std::min(line.find_first_not_of(" \t"), line.size());
		if (begin)
			*begin = from + lead;
		return line.substr(lead);
	}

	// The token at i, or the one before it when i is a line's end or the text's: where an error
	// that stopped there shows.
	size_t located(size_t i, size_t from = 0) const
	{
		i = std::min(i, _T.size() - 1);
		while (i > from && (_T[i].K == Token::Newline || _T[i].K == Token::End))
			--i;
		return i;
	}
	// The last token read when a run-time error of the statement from first stopped it.
	size_t stoppedAt(size_t first) const { return located(_P > first ? _P - 1 : first, first); }

	// The site of an error at token at: the line of that token, the part of the statement from
	// first on it, and what the statement named that does not exist.
	ScriptCall lineOf(size_t first, size_t at, size_t* textFrom = nullptr) const
	{
		at = std::min(at, _T.size() - 1);
		size_t end = std::min(std::max(statementEnd(first), first + 1), _T.size());
		// A statement that goes on past a line's end, a body on the lines after its do, then or
		// else: its part on the line of at, to that line's end.
		if (end <= at)
			end = _T.size();
		const int line = _T[at].Line;
		size_t a = first;
		while (a < end && _T[a].Line < line)
			++a;
		size_t b = a;
		while (b < end && _T[b].Line == line && _T[b].K != Token::End &&
		       (_T[b].K != Token::Newline || _S[_T[b].From] == ';'))
			++b;
		ScriptCall c = a < b ? siteOf(a, b, 0) : siteOf(at, at + 1, 0);
		c.Line = line;
		if (textFrom)
			*textFrom = _T[a < b ? a : at].From;
		return c;
	}

	// The tokens [first, end) as the script writes them, with what they named that does not exist
	// since the undefined list held `undefinedFrom` entries.
	ScriptCall siteOf(size_t first, size_t end, size_t undefinedFrom) const
	{
		ScriptCall c;
		end = std::min(end, _T.size());
		c.Line = _T[first].Line;
		const size_t from = _T[first].From, to = end > first ? std::max<size_t>(from, _T[end - 1].To) : from;
		// Between two tokens there are only blanks and a comment up to the line's end: the comments
		// of a call over several lines are left out, which on one line would hide the rest.
		size_t kept = from;
		for (size_t k = first; k + 1 < end; ++k)
		{
			const size_t gapFrom = _T[k].To, gapTo = std::max<size_t>(gapFrom, _T[k + 1].From);
			const size_t dashes = std::string_view(_S).substr(gapFrom, gapTo - gapFrom).find("--");
			if (dashes != std::string_view::npos)
			{
				c.Text.append(_S, kept, gapFrom + dashes - kept);
				kept = gapTo;
			}
		}
		c.Text.append(_S, kept, to > kept ? to - kept : 0);
		if (undefinedFrom < _Undefined.size())
			c.Undefined.assign(_Undefined.begin() + std::ptrdiff_t(undefinedFrom), _Undefined.end());
		return c;
	}
	[[noreturn]] void fail(const std::string& why)
	{
		const size_t at = located(_P);
		throw SyntaxError(_T[at].Line, why, at);
	}
	// One level of nesting while it is read: every way the parser calls itself again passes one
	// (an expression, a branch or loop body, a not, a minus), so that no text nested past
	// MaxDepth uses up the stack.
	static constexpr int MaxDepth = MaxNesting;
	// The fewest values a loop makes before it frees those nothing holds.
	static constexpr size_t MinYoungValues = 4096;
	class CNest
	{
	public:
		explicit CNest(Parser& p) : _P(p)
		{
			if (++_P._Depth > MaxDepth)
			{
				--_P._Depth;
				_P.fail("nested more than " + std::to_string(MaxDepth) + " deep");
			}
		}
		~CNest() { --_P._Depth; }
		CNest(const CNest&) = delete;
		CNest& operator=(const CNest&) = delete;

	private:
		Parser& _P;
	};
	void skipNewlines()
	{
		while (peek().K == Token::Newline)
			++_P;
	}
	// Where a statement cannot end (after an operator, an '=' or a ',', inside #( ) or [ ]) it goes
	// on to the next line; a ';' still ends it.
	void skipLineBreaks()
	{
		while (peek().K == Token::Newline && _S[peek().From] != ';')
			++_P;
	}
	bool isWord(const char* w, size_t ahead = 0) const { return peek(ahead).K == Token::Ident && same(text(ahead), w); }
	void expectWord(const char* w)
	{
		skipNewlines();
		if (!isWord(w))
			fail(std::string("'") + w + "' expected");
		++_P;
		skipNewlines();
	}
	static bool reserved(std::string_view s)
	{
		for (const char* k :
		     {"if", "then", "else", "for", "in", "do", "to", "by", "and", "or", "not", "local", "global"})
			if (same(s, k))
				return true;
		return false;
	}
	static bool literalWord(std::string_view s) { return s == "true" || s == "false" || s == "undefined" || s == "ok"; }
	static std::string key(std::string_view from)
	{
		std::string s(from);
		for (char& c : s)
			c = char(std::tolower((unsigned char)c));
		return s;
	}
	bool isVariable(std::string_view s) const { return _Vars.count(key(s)) != 0; }
	bool running() const { return _Skip == 0; }

	bool startsOperand() const
	{
		switch (peek().K)
		{
			case Token::Int:
			case Token::Real:
			case Token::Str:
			case Token::NameLit:
			case Token::ArrayOpen:
			case Token::LParen:
			case Token::LBracket:
			case Token::Dollar:
				return true;
			case Token::Ident:
				return !reserved(text()) && peek(1).K != Token::Colon;
			default:
				return false;
		}
	}

	// A body that runs or is only read through (skip), as a branch not taken.
	Value* body(bool run)
	{
		const CNest nest(*this);
		if (!run)
			++_Skip;
		Value* v = statement();
		if (!run)
			--_Skip;
		return run ? v : undefined;
	}

	Value* statement()
	{
		if (isWord("if"))
		{
			++_P;
			Value* c = expression();
			expectWord("then");
			const bool yes = running() && truth(c);
			Value* v = body(yes);
			size_t save = _P;
			skipNewlines();
			if (isWord("else"))
			{
				++_P;
				skipNewlines();
				Value* e = body(running() && !yes);
				return running() && !yes ? e : v;
			}
			_P = save;
			return running() && yes ? v : undefined;
		}
		if (isWord("for"))
			return forLoop();
		if (isWord("local") || isWord("global"))
		{
			++_P;
			if (peek().K != Token::Ident || peek(1).K != Token::Assign)
				fail("a variable and '=' expected");
		}
		if (peek().K == Token::Ident && peek(1).K == Token::Assign && !reserved(text()) && !literalWord(text()))
		{
			std::string name(text());
			_P += 2;
			skipLineBreaks();
			Value* v = expression();
			if (running())
				_Vars[key(name)] = v;
			else
				_Vars.emplace(key(name), undefined); // known as a variable from here on
			return v;
		}
		Value* v = expression();
		if (peek().K != Token::Assign)
			return v;
		++_P;
		Target target = _LastEnd == _P - 1 ? _Last : Target{};
		if (!target.Owner)
			fail("a property to set expected before '='");
		skipLineBreaks();
		Value* r = expression();
		if (running())
		{
			const CCallTexts texts;
			setProperty(target, r);
		}
		return r;
	}

	Value* forLoop()
	{
		++_P;
		if (peek().K != Token::Ident || reserved(text()))
			fail("loop variable expected after for");
		std::string var = key(text());
		++_P;
		std::vector<Value*> items;
		CHeldBytes itemsHeld; // the copy's room, within the values' budget
		long long from = 0, to = 0, step = 1;
		bool range = false;
		if (isWord("in"))
		{
			++_P;
			// Its collection may be a block that is a loop again: for x in (for y in (...
			Value* c = nullptr;
			{
				const CNest nest(*this);
				c = operand();
			}
			if (running())
			{
				if (!is_array(c))
					throw RuntimeError("for ... in: " + quoted(c) + " is not a collection");
				// A copy, so that what the body does to the array changes no pass.
				const std::vector<Value*>& walked = static_cast<Array*>(c)->Items;
				itemsHeld.take(heapBytes(size_t(std::min<uint64_t>(itemBytes(walked.size(), ItemBytes), SIZE_MAX))));
				items = walked;
			}
		}
		else if (peek().K == Token::Assign)
		{
			++_P;
			Value* first = expression();
			expectWord("to");
			Value* last = expression();
			Value* by = nullptr;
			if (isWord("by"))
				++_P, by = expression();
			if (running())
			{
				if (!is_integer(first) || !is_integer(last) || (by && !is_integer(by)))
					throw RuntimeError("for ... = ... to: integer bounds expected");
				from = first->to_int(), to = last->to_int(), step = by ? by->to_int() : 1;
				if (step == 0)
					throw RuntimeError("for ... by 0 never ends");
				if ((to - from) / step >= 10000000)
					throw RuntimeError("for: more than 10000000 passes");
				range = true;
			}
		}
		else
			fail("'in' or '=' expected after the loop variable");
		expectWord("do");
		const bool had = isVariable(var);
		Value* before = had ? _Vars[var] : nullptr;
		const size_t start = _P;
		// The values a pass made and nothing holds go as the loop goes: once there are enough of
		// them, or once they take half the memory left to the script's values (a 64th of all it may
		// take at least, so that values that stay are not looked at again and again near the end).
		CLoopValues made;
		size_t budget = MinYoungValues;
		const auto halfwayToBudget = []
		{
			const size_t left = valueBudget() - std::min(valueBytes(), valueBudget());
			return valueBytes() + std::max(left / 2, valueBudget() / 64);
		};
		size_t collectAt = halfwayToBudget();
		// What a pass named that does not exist is its own: the passes before it told theirs.
		const size_t undefinedFrom = _Undefined.size();
		const auto pass = [&](Value* item)
		{
			_P = start;
			_Vars[var] = item;
			_Undefined.resize(undefinedFrom);
			body(true);
			if (made.made() < budget && valueBytes() < collectAt)
				return;
			_Last = {};
			std::vector<Value*> roots = items;
			roots.push_back(before);
			for (const auto& [name, value] : _Vars)
				roots.push_back(value);
			budget = std::max(MinYoungValues, made.collect(roots));
			collectAt = halfwayToBudget();
		};
		if (running() && range)
			for (long long i = from; step > 0 ? i <= to : i >= to; i += step)
				pass(Integer::intern(int(i)));
		else if (running())
			for (Value* item : items)
				pass(item);
		_P = start;
		_Vars.emplace(var, undefined);
		body(false);
		if (had)
			_Vars[var] = before;
		else
			_Vars.erase(var);
		return ok();
	}

	Value* expression()
	{
		const CNest nest(*this);
		return orExpr();
	}

	Value* orExpr()
	{
		Value* a = andExpr();
		while (isWord("or"))
		{
			++_P;
			skipLineBreaks();
			const bool done = running() && truth(a);
			Value* b = body2(!done, &Parser::andExpr);
			if (running() && !done)
				a = bool_result(truth(b));
		}
		return a;
	}

	Value* andExpr()
	{
		Value* a = notExpr();
		while (isWord("and"))
		{
			++_P;
			skipLineBreaks();
			const bool done = running() && !truth(a);
			Value* b = body2(!done, &Parser::notExpr);
			if (running() && !done)
				a = bool_result(truth(b));
		}
		return a;
	}

	// The right side of a short-cut operator, read through when the left decides.
	Value* body2(bool run, Value* (Parser::*part)())
	{
		if (!run)
			++_Skip;
		Value* v = (this->*part)();
		if (!run)
			--_Skip;
		return v;
	}

	Value* notExpr()
	{
		if (isWord("not"))
		{
			const CNest nest(*this);
			++_P;
			Value* v = notExpr();
			return running() ? bool_result(!truth(v)) : undefined;
		}
		return comparison();
	}

	Value* comparison()
	{
		Value* a = sum();
		while (peek().K == Token::Op && (text() == "==" || text() == "!=" || text()[0] == '<' || text()[0] == '>'))
		{
			std::string op(text());
			++_P;
			skipLineBreaks();
			Value* b = sum();
			if (running())
				a = compare(op, a, b);
		}
		return a;
	}

	Value* sum()
	{
		Value* a = product();
		while (peek().K == Token::Op && (text() == "+" || text() == "-"))
		{
			std::string op(text());
			++_P;
			skipLineBreaks();
			Value* b = product();
			if (running())
				a = arithmetic(op, a, b);
		}
		return a;
	}

	Value* product()
	{
		Value* a = unary();
		while (peek().K == Token::Op && (text() == "*" || text() == "/"))
		{
			std::string op(text());
			++_P;
			skipLineBreaks();
			Value* b = unary();
			if (running())
				a = arithmetic(op, a, b);
		}
		return a;
	}

	Value* unary()
	{
		if (peek().K == Token::Op && text() == "-")
		{
			const CNest nest(*this);
			++_P;
			Value* v = unary();
			return running() ? arithmetic("*", Integer::intern(-1), v) : undefined;
		}
		// A call: a name that is no variable, with its arguments.
		if (peek().K == Token::Ident && !reserved(text()) && !literalWord(text()) && !isVariable(text()) &&
		    !same(text(), "objects") && !same(text(), "selection") &&
		    !(peek(1).K == Token::LParen && peek(2).K == Token::RParen) && callable(std::string(text())))
			return callExpression();
		return operand();
	}

	// A name that calls: a built-in, a plug-in class or a primitive, or a name no class has (an
	// unknown function, an error when it runs). A class's name alone is the class.
	static bool callable(const std::string& name)
	{
		Value* c = classNamed(name);
		return !c || findBuiltin(name) || pluginClass(name) || Primitive::Find(name);
	}

	Value* callExpression()
	{
		const size_t first = _P, undefinedFrom = _Undefined.size();
		std::string fn(text());
		++_P;
		// A struct's function: biped.getNode.
		if (peek().K == Token::Dot && peek(1).K == Token::Ident)
		{
			fn += ".";
			fn += text(1);
			_P += 2;
		}
		std::vector<Value*> args;
		Keywords keys;
		const bool parens = peek().K == Token::LParen && peek(1).K == Token::RParen;
		if (parens)
			_P += 2; // fn ()
		else
			for (;;)
			{
				if (peek().K == Token::Ident && peek(1).K == Token::Colon)
				{
					std::string k(text());
					_P += 2;
					keys.emplace_back(k, operand());
				}
				else if (startsOperand())
					args.push_back(operand());
				else
					break;
			}
		Value* r = undefined;
		// Box, or a plug-in class, with no argument: the class, not a new object.
		if (args.empty() && keys.empty() && !parens && (pluginClass(fn) || findBuiltin(fn)))
			if (Value* c = classNamed(fn))
			{
				_Last = {};
				return running() ? c : undefined;
			}
		if (running())
		{
			ScriptCall site;
			if (_Watcher)
				site = siteOf(first, _P, undefinedFrom);
			r = call(fn, args, keys, site);
		}
		_Last = {};
		return r;
	}

	Value* call(const std::string& fn, std::vector<Value*>& args, const Keywords& keys, ScriptCall& site)
	{
		const CCallTexts texts;
		if (!_Watcher)
			return evaluate(fn, args, keys);
		site.Args = args;
		site.Function = fn;
		const Primitive* primitive = findBuiltin(fn) ? nullptr : Primitive::Find(fn);
		site.IsPrimitive = primitive != nullptr;
		site.Answers = primitive && primitive->Answers();
		site.WritesNoFile = primitive && primitive->WritesNoFile();
		_Watcher->OnCall(site);
		Value* r = nullptr;
		try
		{
			r = evaluate(fn, args, keys);
		}
		catch (const std::exception& e)
		{
			if (!_Reported)
			{
				_Reported = true;
				_Watcher->OnError(site, e);
			}
			throw;
		}
		_Watcher->OnResult(site, r);
		return r;
	}

	// The script's own functions first, then plug-in classes, then the plug-ins' primitives.
	Value* evaluate(const std::string& fn, std::vector<Value*>& args, const Keywords& keys)
	{
		// What the call deletes is told as its doing.
		const CDeletingOperation deleting(fn);
		BuiltinCall c{fn, args, keys, _State};
		const auto noKeywords = [&]
		{
			if (!keys.empty())
				throw RuntimeError(fn + " takes no keyword arguments (" + QuotedName(keys[0].first) + ":)");
		};
		bool keywords = false;
		if (BuiltinFn b = findBuiltin(fn, &keywords))
		{
			if (!keywords)
				noKeywords();
			return b(c);
		}
		if (ClassDesc* d = pluginClass(fn))
			return createPluginObject(d, c);
		Primitive* p = Primitive::Find(fn);
		if (!p)
		{
			const std::string provider = CPluginLibrary::Provider(fn);
			throw RuntimeError("unknown function " + QuotedName(fn) +
			                   (provider.empty() ? std::string() : ": it is in a plug-in, add --plugin " + provider));
		}
		noKeywords();
		Value* r = p->Fn()(args.data(), int(args.size()));
		return r ? r : undefined;
	}

	// A value whose node, object or modifier was deleted is an error where the script uses it,
	// named as the script writes it.
	Value* alive(Value* v, size_t first)
	{
		if (!running() || !v)
			return v;
		if (const std::string why = v->gone(); !why.empty())
			throw RuntimeError(siteOf(first, _P, _Undefined.size()).Text + ": " + why);
		return v;
	}

	// Sets _Last to the operand's last property or index access (none: no owner).
	Value* operand()
	{
		const size_t first = _P;
		Value* v = alive(primary(), first);
		Target last;
		for (;;)
		{
			if (peek().K == Token::Dot)
			{
				++_P;
				if (peek().K != Token::Ident)
					fail("property name expected");
				std::string prop(text());
				++_P;
				last = {v, prop, nullptr};
				const CCallTexts texts;
				v = running() && peek().K != Token::Assign ? alive(getProperty(v, prop), first) : undefined;
			}
			else if (peek().K == Token::LBracket && !peek().SpaceBefore)
			{
				++_P;
				Value* i = expression();
				if (peek().K != Token::RBracket)
					fail("']' expected");
				++_P;
				last = {v, "", i};
				const CCallTexts texts;
				v = running() && peek().K != Token::Assign ? alive(getIndex(v, i), first) : undefined;
			}
			else
				break;
		}
		_Last = last;
		_LastEnd = _P;
		return v;
	}

	Value* primary()
	{
		// Read through, a literal is checked and makes no value.
		const Token t = peek();
		++_P;
		switch (t.K)
		{
			case Token::Int:
			{
				const std::string text(tokenText(_S, t));
				char* end = nullptr;
				errno = 0;
				long long v = std::strtoll(text.c_str(), &end, 10);
				if (*end)
					fail("bad integer " + text);
				if (errno == ERANGE || v < -2147483648LL || v > 2147483647LL)
					fail("integer out of range: " + text + " (an integer is -2147483648 to 2147483647)");
				return running() ? Integer::intern(int(v)) : undefined;
			}
			case Token::Real:
			{
				const std::string text(tokenText(_S, t));
				float v = 0;
				if (const std::errc e = readReal(text, v); e == std::errc::result_out_of_range)
					fail("number out of range: " + text +
					     (literalUnderflows(text) ? " (a number other than 0 is at least 1.4e-45 in size)"
					                              : " (a number is at most 3.4028235e+38 in size)"));
				else if (e != std::errc())
					fail("bad number " + text);
				return running() ? Float::intern(v) : undefined;
			}
			case Token::Str:
				return running() ? new String(tokenValue(_S, t)) : undefined;
			case Token::NameLit:
				return running() ? new Name(tokenValue(_S, t)) : undefined;
			case Token::Ident:
			{
				const std::string name(tokenText(_S, t));
				if (name == "true")
					return true_value;
				if (name == "false")
					return false_value;
				if (name == "undefined" || name == "ok")
					return undefined;
				if (reserved(name))
				{
					--_P;
					fail("value expected");
				}
				if (isVariable(name))
					return running() ? _Vars[key(name)] : undefined;
				if (peek().K == Token::LParen && peek(1).K == Token::RParen)
				{
					const size_t first = _P - 1, undefinedFrom = _Undefined.size();
					_P += 2;
					if (!running())
						return undefined;
					Keywords none;
					std::vector<Value*> args;
					ScriptCall site;
					if (_Watcher)
						site = siteOf(first, _P, undefinedFrom);
					return call(name, args, none, site);
				}
				if (!running())
					return undefined;
				if (same(name, "objects") || same(name, "selection"))
				{
					Interface* ip = GetCOREInterface();
					std::vector<INode*> nodes;
					if (same(name, "objects"))
						allNodes(ip->GetRootNode(), nodes);
					else
						for (int i = 0; i < ip->GetSelNodeCount(); ++i)
							nodes.push_back(ip->GetSelNode(i));
					return nodeArray(nodes);
				}
				if (Value* c = classNamed(name))
					return c;
				if (Primitive::Find(name))
					return new FunctionValue(name);
				// A function's name where a value goes, as an argument: a call there is written in
				// parentheses.
				if (const std::string fn =
				        peek().K == Token::Dot && peek(1).K == Token::Ident ? name + "." + std::string(text(1)) : name;
				    findBuiltin(fn))
					throw RuntimeError("-- " + fn + " is a function: a call as an argument goes in parentheses, (" +
					                   fn + " ...)");
				throw RuntimeError("-- Undefined variable: " + QuotedName(name));
			}
			case Token::ArrayOpen:
			{
				Array* a = running() ? new Array : nullptr;
				skipLineBreaks();
				if (peek().K == Token::RParen)
				{
					++_P;
					return a ? a : undefined;
				}
				for (;;)
				{
					Value* item = expression();
					if (a)
						a->append(item);
					skipLineBreaks();
					if (peek().K == Token::Comma)
					{
						++_P;
						skipLineBreaks();
						continue;
					}
					if (peek().K == Token::RParen)
					{
						++_P;
						return a ? a : undefined;
					}
					fail("',' or ')' expected in array");
				}
			}
			case Token::LBracket:
			{
				float c[3];
				for (int k = 0; k < 3; ++k)
				{
					skipLineBreaks();
					Value* v = expression();
					if (running() && !isNumber(v))
						throw TypeError("[x, y, z]", v, &Float_class);
					c[k] = running() ? v->to_float() : 0.f;
					skipLineBreaks();
					if (peek().K != (k < 2 ? Token::Comma : Token::RBracket))
						fail(k < 2 ? "',' expected in [x, y, z]" : "']' expected");
					++_P;
				}
				return running() ? static_cast<Value*>(new Point3Value(Point3(c[0], c[1], c[2]))) : undefined;
			}
			case Token::LParen:
			{
				// A block: statements to the closing parenthesis, its value the last one's.
				Value* v = undefined;
				skipNewlines();
				if (peek().K == Token::RParen)
					fail("value expected");
				while (peek().K != Token::RParen)
				{
					if (peek().K == Token::End)
						fail("')' expected");
					v = statement();
					if (peek().K != Token::Newline && peek().K != Token::RParen)
						fail("')' expected");
					skipNewlines();
				}
				++_P;
				_Last = {};
				return v;
			}
			case Token::Dollar:
			{
				if (!running())
					return undefined;
				Interface* ip = GetCOREInterface();
				const std::string text = tokenValue(_S, t);
				if (text.empty())
				{
					// '$' is the one selected node.
					if (ip->GetSelNodeCount() == 1)
						return new MAXNode(ip->GetSelNode(0));
					_Undefined.push_back(ip->GetSelNodeCount() == 0 ? "no node selected for $"
					                                                : "more than one node selected for $");
					return undefined;
				}
				const std::string pattern = text[0] == '\'' ? text.substr(1) : text;
				if (isPattern(pattern))
				{
					std::vector<INode*> all, hits;
					allNodes(ip->GetRootNode(), all);
					uint64_t work = 0;
					for (INode* n : all)
						if (wildMatch(pattern.c_str(), n->GetName(), work))
							hits.push_back(n);
					return nodeArray(hits);
				}
				const std::string name = patternText(pattern);
				INode* n = ip->GetINodeByName(name.c_str());
				if (!n)
					_Undefined.push_back("no node named " + QuotedName(name));
				return n ? static_cast<Value*>(new MAXNode(n)) : undefined;
			}
			default:
				--_P;
				fail("value expected");
		}
	}

	const std::string& _S;
	Tokens _T;
	size_t _P = 0;
	ScriptWatcher* _Watcher;
	bool _Reported = false;              // the error on its way out has been told
	std::vector<std::string> _Undefined; // of the current statement
	int _Skip = 0;
	int _Depth = 0;
	Target _Last;
	size_t _LastEnd = 0;
	std::map<std::string, Value*> _Vars;
	ScriptState _State;
};
} // namespace

ScriptWatcher::~ScriptWatcher() = default;

Value* ExecuteScript(const std::string& text, ScriptWatcher* watcher)
{
	Parser p(text, watcher);
	return p.run();
}

bool ReadScriptFile(const std::string& path, std::string& text, std::string* error)
{
	return ReadWholeFile(path, text, error, HostScript::MaxPrintBytes, "script", true);
}
