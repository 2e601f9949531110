// The scene file's records read line by line: keywords, numbers, quoted texts, points, matrices
// and lines of binary data, each checked, a damaged one a CParseError naming its line.
#ifndef VX_HOST_SCENE_FILE_RECORDS_H
#define VX_HOST_SCENE_FILE_RECORDS_H

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/max_types.h"
#include "number_text.h"
#include "scene_file/format.h"

namespace SceneFile
{
// Turns scene file text into checked values, one record at a time. The lines are counted over the
// whole text first; next() then steps to the following non-blank line and splits it into tokens,
// which the typed getters read by index, 0 being the keyword. The getters work on the current
// record, so next() or need() has to succeed before them. Failure travels as a thrown CParseError,
// and the line count also bounds record and byte counts before they are used.
struct CParseError
{
	int Line;
	std::string Why;
};

// The lines of a text and the first one longer than a scene file's line may be (its number and
// length; 0 for none), a line's "\n" not counted.
struct CLineCount
{
	size_t Lines = 0;
	size_t LongLine = 0, LongBytes = 0;
};
// A final "\n" opens no further line: "a\nb" and "a\nb\n" both give 2, an empty text 0.
inline CLineCount countLines(std::string_view text)
{
	CLineCount c;
	for (size_t at = 0; at < text.size(); ++c.Lines)
	{
		const void* nl = std::memchr(text.data() + at, '\n', text.size() - at);
		const size_t end = nl ? size_t(static_cast<const char*>(nl) - text.data()) : text.size();
		if (end - at > MaxLineBytes && !c.LongLine)
			c.LongLine = c.Lines + 1, c.LongBytes = end - at;
		at = end + 1;
	}
	return c;
}

// Keeps a view of the text, not a copy, so the string passed in must outlive the reader.
class CLines
{
public:
	explicit CLines(const std::string& text) : _Text(text), _Count(countLines(text)) {}

	// The next record; false at the end of the text.
	bool next()
	{
		while (_Next < _Count.Lines)
		{
			_Line = int(++_Next);
			const size_t nl = _Text.find('\n', _At);
			std::string_view l = _Text.substr(_At, nl == std::string_view::npos ? nl : nl - _At);
			_At = nl == std::string_view::npos ? _Text.size() : nl + 1;
			// Refused when reached, not up front, so damage on an earlier line is reported first.
			if (_Next == _Count.LongLine)
				fail("too long a line (" + std::to_string(_Count.LongBytes) + " bytes; at most " +
				     std::to_string(MaxLineBytes) + ")");
			if (!l.empty() && l.back() == '\r')
				l.remove_suffix(1);
			if (l.find_first_not_of(" \t") == std::string_view::npos)
				continue;
			tokenize(l);
			return true;
		}
		_Line = int(_Count.Lines) + 1;
		return false;
	}
	void need()
	{
		if (!next())
			fail("unexpected end of file");
	}
	void need(const char* keyword, size_t nargs)
	{
		need();
		expect(keyword, nargs);
	}
	void expect(const char* keyword, size_t nargs)
	{
		if (_Tok[0] != keyword)
			fail("\"" + std::string(keyword) + "\" expected, found \"" + _Tok[0] + "\"");
		args(nargs);
	}
	void args(size_t n)
	{
		if (_Tok.size() != n + 1)
			fail("\"" + _Tok[0] + "\" takes " + std::to_string(n) + " values, found " +
			     std::to_string(_Tok.size() - 1));
	}
	void argsAtLeast(size_t n)
	{
		if (_Tok.size() < n + 1)
			fail("\"" + _Tok[0] + "\" takes at least " + std::to_string(n) + " values");
	}
	const std::string& kw() const { return _Tok[0]; }
	size_t size() const { return _Tok.size(); }
	[[noreturn]] void fail(const std::string& why) const { throw CParseError{_Line, why}; }
	int line() const { return _Line; }
	size_t remainingLines() const { return _Count.Lines - _Next; }

	long long integer(size_t i, long long lo, long long hi)
	{
		const std::string& t = token(i, false);
		long long v = 0;
		// Parsing stops at the first character that does not fit, so the end pointer is compared
		// too: "12x" is refused, not read as 12. A number too big for long long fails here as
		// well.
		auto r = std::from_chars(t.data(), t.data() + t.size(), v);
		if (r.ec != std::errc() || r.ptr != t.data() + t.size())
			fail("bad integer \"" + t + "\"");
		if (v < lo || v > hi)
			fail("value " + t + " out of range");
		return v;
	}
	// A count of records of at least one line each, checked against what the file still holds.
	int count(size_t i, size_t linesEach = 1)
	{
		long long n = integer(i, 0, 0x7fffffff);
		// With 10 lines left and linesEach 3, 10 / 3 gives 3, so a count of 4 is refused.
		// linesEach must not be 0.
		if (size_t(n) > remainingLines() / linesEach)
			fail("count " + std::to_string(n) + " exceeds what the file holds");
		return int(n);
	}
	float real(size_t i)
	{
		const std::string& t = token(i, false);
		float v = 0;
		if (!parseReal(t, v))
			fail("bad number \"" + t + "\"");
		return v;
	}
	// What the next refusal of a value that is not finite names first ("node \"Box01\": ").
	void where(std::string w) { _Where = std::move(w); }
	float finite(size_t i, const char* what)
	{
		const float v = real(i);
		if (!std::isfinite(v))
			fail(notFinite(_Where, what, _Tok[i]));
		return v;
	}
	Point3 finitePoint(size_t i, const char* what)
	{
		Point3 p;
		p.x = finite(i, what), p.y = finite(i + 1, what), p.z = finite(i + 2, what);
		return p;
	}
	// Twelve values, three to a row: with i = 1 the rows start at tokens 1, 4, 7 and 10.
	Matrix3 finiteMatrix(size_t i, const char* what)
	{
		Matrix3 m;
		for (int r = 0; r < 4; ++r)
			m.SetRow(r, finitePoint(i + 3 * size_t(r), what));
		m.ValidateFlags();
		return m;
	}
	// A point read from binary data at the given line.
	void finiteAt(int line, const Point3& p, const char* what) const
	{
		// Thrown directly, since fail() would name the current record's line and not the given
		// one.
		for (float v : {p.x, p.y, p.z})
			if (!std::isfinite(v))
				throw CParseError{line, notFinite(_Where, what, realText(v))};
	}
	Point3 point(size_t i)
	{
		Point3 p;
		p.x = real(i), p.y = real(i + 1), p.z = real(i + 2);
		return p;
	}
	Matrix3 matrix(size_t i)
	{
		Matrix3 m;
		for (int r = 0; r < 4; ++r)
			m.SetRow(r, point(i + 3 * size_t(r)));
		m.ValidateFlags();
		return m;
	}
	std::string str(size_t i) { return token(i, true); }
	// A quoted "12" is refused as a number and a bare word as text. The reference points into the
	// current record and lasts until next() replaces its tokens.
	const std::string& token(size_t i, bool quoted)
	{
		if (i >= _Tok.size())
			fail("value missing after \"" + _Tok[0] + "\"");
		if (_Quoted[i] != quoted)
			fail(quoted ? "quoted text expected" : "number expected, found text");
		return _Tok[i];
	}

	std::vector<uint8_t> bytes(size_t n)
	{
		std::vector<uint8_t> out;
		// Checked before the reserve, so a damaged count cannot ask for more memory than the
		// remaining lines could fill.
		if (n > remainingLines() * BytesPerLine)
			fail("byte count " + std::to_string(n) + " exceeds what the file holds");
		out.reserve(n);
		while (out.size() < n)
		{
			need("x", 1);
			const std::string& h = token(1, false);
			// Two digits make a byte, and no line may run past n: with 3 of 5 bytes read, at most
			// 4 digits may follow.
			if (h.size() % 2 || h.size() / 2 > n - out.size())
				fail("bad byte line");
			for (size_t i = 0; i < h.size(); i += 2)
			{
				int hi = hexDigit(h[i]), lo = hexDigit(h[i + 1]);
				if (hi < 0 || lo < 0)
					fail("bad hex digit");
				out.push_back(uint8_t(hi << 4 | lo));
			}
		}
		return out;
	}

private:
	static int hexDigit(char c)
	{
		if (c >= '0' && c <= '9')
			return c - '0';
		if (c >= 'a' && c <= 'f')
			return c - 'a' + 10;
		if (c >= 'A' && c <= 'F')
			return c - 'A' + 10;
		return -1;
	}

	// Splits at blanks outside quotes and undoes the escapes: node "a \"b\"" 3 becomes the tokens
	// node, a "b" and 3, with the middle one marked as quoted. An empty quoted text still makes a
	// token.
	void tokenize(std::string_view l)
	{
		_Tok.clear();
		_Quoted.clear();
		size_t i = 0;
		while (i < l.size())
		{
			if (l[i] == ' ' || l[i] == '\t')
			{
				++i;
				continue;
			}
			std::string t;
			if (l[i] == '"')
			{
				++i;
				for (;;)
				{
					if (i >= l.size())
						fail("text not closed");
					char c = l[i++];
					if (c == '"')
						break;
					if (c == '\\')
					{
						if (i >= l.size())
							fail("text not closed");
						char e = l[i++];
						if (e == '\\' || e == '"')
							t += e;
						else if (e == 'n')
							t += '\n';
						else if (e == 'r')
							t += '\r';
						else
							fail(std::string("unknown escape \\") + e);
					}
					else
						t += c;
				}
				_Quoted.push_back(true);
			}
			else
			{
				while (i < l.size() && l[i] != ' ' && l[i] != '\t')
					t += l[i++];
				if (t.find('"') != std::string::npos)
					fail("stray quote");
				_Quoted.push_back(false);
			}
			_Tok.push_back(std::move(t));
		}
		// A bare first token is guaranteed from here on, so kw() and expect() read token 0
		// unchecked.
		if (_Quoted.empty() || _Quoted[0])
			fail("keyword expected");
	}

	std::string_view _Text;
	CLineCount _Count;
	size_t _At = 0, _Next = 0;
	int _Line = 0;
	// Not cleared by next(): it stays in the messages until where() sets another.
	std::string _Where;
	std::vector<std::string> _Tok;
	// Runs parallel to _Tok, one flag for each token.
	std::vector<bool> _Quoted;
};
} // namespace SceneFile

#endif
