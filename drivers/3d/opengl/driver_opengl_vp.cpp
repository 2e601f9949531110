/*
 * Turns vertex program text into GLSL in two passes. parse() runs a CLexer over the text and fills
 * Instructions and the bit masks of inputs and outputs; a syntax error is thrown as CParseError by
 * the helpers and caught in parse(), which then returns false. glsl() walks the stored
 * instructions in order and writes them as the function vp(), with helper functions for opcodes
 * that have special cases. It works only from what parse() stored, so parse() has to succeed
 * first.
 */
#include "driver_opengl_vp.h"

#include <cctype>
#include <cstring>

namespace VX3D
{

namespace
{
using Code = CGLVertexProgramCode;

// In TOpcode order: parse() casts the position of a matching name straight to the enum, so both
// must change together. OutputNames follows TOutput in the same way.
const char* const OpcodeNames[Code::OpcodeCount] = {"ARL", "MOV", "MUL", "ADD", "MAD", "RCP", "RSQ", "DP3", "DP4",
                                                    "DST", "MIN", "MAX", "SLT", "SGE", "EXP", "LOG", "LIT"};
const char* const OutputNames[Code::NumOutputs] = {"HPOS", "COL0", "COL1", "BFC0", "BFC1", "FOGC", "PSIZ", "TEX0",
                                                   "TEX1", "TEX2", "TEX3", "TEX4", "TEX5", "TEX6", "TEX7"};
// The named inputs; v[6] and v[7] have numbers only.
const struct
{
	const char* Name;
	uint32 Index;
} InputNames[] = {{"OPOS", 0}, {"WGHT", 1},  {"NRML", 2},  {"COL0", 3},  {"COL1", 4},  {"FOGC", 5},  {"TEX0", 8},
                  {"TEX1", 9}, {"TEX2", 10}, {"TEX3", 11}, {"TEX4", 12}, {"TEX5", 13}, {"TEX6", 14}, {"TEX7", 15}};

const char Components[] = "xyzw";

// Thrown by CLexer::fail() and caught in parse(), so the helpers between them need no error
// returns.
struct CParseError
{
	uint32 Line;
	std::string Reason;
};

// Reads the text in place without copying it, so the text must outlive the lexer. Most readers
// call skip() first, which is why blanks and comments may stand between tokens.
class CLexer
{
public:
	CLexer(const char* text, size_t length) : _P(text), _End(text + length) {}

	uint32 line() const { return _Line; }
	[[noreturn]] void fail(const std::string& reason) const { throw CParseError{_Line, reason}; }

	// Skips blanks, line ends and "#" comments.
	void skip()
	{
		while (_P < _End)
		{
			if (*_P == '\n')
			{
				// The one place where lines are counted. Code that moves _P past a line end
				// without skip() would make the reported lines wrong.
				++_Line;
				++_P;
			}
			else if (*_P == '#')
				while (_P < _End && *_P != '\n')
					++_P;
			else if (std::isspace(uchar(*_P)))
				++_P;
			else
				break;
		}
	}
	bool atEnd()
	{
		skip();
		return _P >= _End;
	}
	// The next character without taking it (0 at the end).
	char peek()
	{
		skip();
		return _P < _End ? *_P : 0;
	}
	bool accept(char c)
	{
		if (peek() != c)
			return false;
		++_P;
		return true;
	}
	void expect(char c)
	{
		if (!accept(c))
			fail(std::string("'") + c + "' expected" + found());
	}
	// Letters and digits.
	std::string word()
	{
		skip();
		const char* start = _P;
		while (_P < _End && (std::isalnum(uchar(*_P)) || *_P == '_'))
			++_P;
		return std::string(start, _P);
	}
	// Letters and digits right after the current character (no blank between).
	std::string wordHere()
	{
		// No skip() here, unlike word(): in "R0. x" the suffix is empty and gets refused.
		const char* start = _P;
		while (_P < _End && std::isalnum(uchar(*_P)))
			++_P;
		return std::string(start, _P);
	}
	bool number(sint32& value)
	{
		skip();
		const char* start = _P;
		sint64 v = 0;
		// Stops once the value has six digits, so it cannot overflow. Of "1234567" it takes
		// 123456, which is still far above each limit the callers check.
		while (_P < _End && std::isdigit(uchar(*_P)) && v < 100000)
			v = v * 10 + (*_P++ - '0');
		value = sint32(v);
		return _P != start;
	}
	bool startsWith(const char* s)
	{
		skip();
		size_t n = std::strlen(s);
		return size_t(_End - _P) >= n && std::strncmp(_P, s, n) == 0;
	}
	void advance(size_t n) { _P += n; }
	std::string found()
	{
		skip();
		if (_P >= _End)
			return " at the end of the text";
		const char* e = _P;
		while (e < _End && e - _P < 12 && *e != '\n')
			++e;
		return ", found \"" + std::string(_P, e) + "\"";
	}

private:
	using uchar = unsigned char;
	using sint64 = long long;
	const char* _P;
	const char* _End;
	uint32 _Line = 1;
};

// "R0" to "R11" from a word.
bool temporary(const std::string& w, uint32& index)
{
	// Two or three characters, without a leading zero: "R7" and "R11" pass, "R01" fails here, and
	// "R12" fails at the range test at the end.
	if (w.size() < 2 || w.size() > 3 || w[0] != 'R' || !std::isdigit((unsigned char)w[1]))
		return false;
	if (w.size() == 3 && (!std::isdigit((unsigned char)w[2]) || w[1] == '0'))
		return false;
	index = uint32(std::stoi(w.substr(1)));
	return index < Code::NumTemporaries;
}

// A component suffix after '.', as indices; empty when there is none.
std::string suffix(CLexer& lex)
{
	if (lex.peek() != '.')
		return "";
	lex.advance(1);
	// The result holds the letters themselves; componentOf() turns them into indices. At most four
	// are accepted.
	std::string s = lex.wordHere();
	if (s.empty() || s.size() > 4)
		lex.fail("a component suffix expected");
	for (char c : s)
		if (!std::strchr(Components, c) || c == 0)
			lex.fail(std::string("'") + c + "' is not a component");
	return s;
}

uint32 componentOf(char c)
{
	return uint32(std::strchr(Components, c) - Components);
}

void parseDest(CLexer& lex, Code::CInstruction& ins)
{
	Code::CDest& d = ins.Dest;
	// ARL is the only opcode that may write the address register, and only its x component, hence
	// the fixed mask of 1.
	if (ins.Op == Code::ARL)
	{
		if (lex.word() != "A0")
			lex.fail("ARL writes A0.x");
		if (suffix(lex) != "x")
			lex.fail("ARL writes A0.x");
		d.File = Code::Address;
		d.Mask = 1;
		return;
	}
	if (lex.peek() == 'o')
	{
		lex.advance(1);
		lex.expect('[');
		std::string name = lex.word();
		uint32 output = 0;
		while (output < Code::NumOutputs && name != OutputNames[output])
			++output;
		if (output == Code::NumOutputs)
			lex.fail("\"" + name + "\" is not an output");
		lex.expect(']');
		d.File = Code::Output;
		d.Index = output;
	}
	else
	{
		std::string w = lex.word();
		if (!temporary(w, d.Index))
			lex.fail(w.empty() ? "a destination register expected" + lex.found()
			                   : "\"" + w + "\" is not a register that can be written");
		d.File = Code::Temporary;
	}
	std::string mask = suffix(lex);
	if (mask.empty())
		return;
	// Starts from no components, since the default mask means all four. Letters must rise
	// strictly, which also refuses repeats: ".xz" gives bits 0 and 2, so 5, while ".zx" and ".xx"
	// fail.
	d.Mask = 0;
	sint32 last = -1;
	for (char c : mask)
	{
		sint32 n = sint32(componentOf(c));
		if (n <= last)
			lex.fail("the write mask \"" + mask + "\" is not in xyzw order");
		last = n;
		d.Mask |= uint8(1 << n);
	}
}

// Parses one operand in the order sign, register, swizzle. Input reads are also recorded in
// `inputsRead`, from which glsl() decides which attributes to declare.
void parseSource(CLexer& lex, Code::COperand& op, uint32& inputsRead)
{
	op.Negate = lex.accept('-');
	char c = lex.peek();
	if (c == 'v' || c == 'c')
	{
		lex.advance(1);
		if (!lex.accept('['))
			lex.fail(std::string("'[' expected after ") + c);
		if (c == 'v')
		{
			op.File = Code::Input;
			sint32 n = 0;
			// A number is tried first and a name second, so v[8] and v[TEX0] give the same index.
			if (lex.number(n))
			{
				if (n >= sint32(Code::NumInputs))
					lex.fail("v[" + std::to_string(n) + "] is past v[15]");
			}
			else
			{
				std::string name = lex.word();
				n = -1;
				for (const auto& in : InputNames)
					if (name == in.Name)
						n = sint32(in.Index);
				if (n < 0)
					lex.fail("\"" + name + "\" is not an input");
			}
			op.Index = n;
			inputsRead |= 1u << n;
		}
		else
		{
			op.File = Code::Constant;
			if (lex.startsWith("A0"))
			{
				lex.word();
				if (suffix(lex) != "x")
					lex.fail("a relative address reads A0.x");
				// The register is known only when the program runs, so Index holds the signed
				// offset: "c[A0.x - 5]" stores -5, and "c[A0.x]" stores 0.
				op.Relative = true;
				op.Index = 0;
				char sign = lex.peek();
				if (sign == '+' || sign == '-')
				{
					lex.advance(1);
					sint32 n = 0;
					if (!lex.number(n))
						lex.fail("an offset expected after A0.x" + lex.found());
					if ((sign == '+' && n > 63) || (sign == '-' && n > 64))
						lex.fail("the offset " + std::string(1, sign) + std::to_string(n) + " is outside -64 to 63");
					op.Index = sign == '+' ? n : -n;
				}
			}
			else
			{
				sint32 n = 0;
				if (!lex.number(n))
					lex.fail("a constant index expected" + lex.found());
				if (n >= sint32(Code::NumConstants))
					lex.fail("c[" + std::to_string(n) + "] is past c[95]");
				op.Index = n;
			}
		}
		lex.expect(']');
	}
	else
	{
		std::string w = lex.word();
		uint32 index = 0;
		if (!temporary(w, index))
			lex.fail(w.empty() ? "a source register expected" + lex.found() : "\"" + w + "\" cannot be read");
		op.File = Code::Temporary;
		op.Index = sint32(index);
	}
	std::string s = suffix(lex);
	// One letter is repeated over all four components: ".y" gives 1, 1, 1, 1. Without a suffix the
	// default order x, y, z, w remains.
	if (s.size() == 1)
		for (uint8& k : op.Swizzle)
			k = uint8(componentOf(s[0]));
	else if (s.size() == 4)
		for (uint32 k = 0; k < 4; ++k)
			op.Swizzle[k] = uint8(componentOf(s[k]));
	else if (!s.empty())
		lex.fail("a swizzle takes one or four components, not \"" + s + "\"");
}

std::string operandCode(const Code::COperand& op)
{
	std::string base;
	switch (op.File)
	{
		case Code::Input:
			base = "v" + std::to_string(op.Index);
			break;
		case Code::Constant:
			// A relative read goes through vpRel, which gives zeros for a register outside 0 to
			// 95. The inner parentheses keep a negative offset valid: "vpRel(a0 + (-5))".
			base =
			    op.Relative ? "vpRel(a0 + (" + std::to_string(op.Index) + "))" : "c[" + std::to_string(op.Index) + "]";
			break;
		default:
			base = "R" + std::to_string(op.Index);
			break;
	}
	bool identity = op.Swizzle[0] == 0 && op.Swizzle[1] == 1 && op.Swizzle[2] == 2 && op.Swizzle[3] == 3;
	if (!identity)
	{
		base += '.';
		for (uint8 k : op.Swizzle)
			base += Components[k];
	}
	// The parentheses keep a negated operand in one piece when glsl() appends a component, as in
	// "(-R1).x".
	return op.Negate ? "(-" + base + ")" : base;
}
} // namespace

// Tells parse() how many comma-separated operands to expect. A new opcode with more than one
// source must be listed here, or it falls to the default of 1.
uint32 CGLVertexProgramCode::sourceCount(TOpcode op)
{
	switch (op)
	{
		case MUL:
		case ADD:
		case DP3:
		case DP4:
		case DST:
		case MIN:
		case MAX:
		case SLT:
		case SGE:
			return 2;
		case MAD:
			return 3;
		default:
			return 1;
	}
}

const char* CGLVertexProgramCode::opcodeName(TOpcode op)
{
	return uint32(op) < OpcodeCount ? OpcodeNames[op] : "";
}

const char* CGLVertexProgramCode::outputName(uint32 output)
{
	return output < NumOutputs ? OutputNames[output] : "";
}

bool CGLVertexProgramCode::parse(const char* text, size_t length, uint32& errorLine, std::string& reason)
{
	Instructions.clear();
	OutputsWritten = InputsRead = 0;
	// A null text becomes an empty one and fails at the header test with a normal error.
	CLexer lex(text ? text : "", text ? length : 0);
	try
	{
		if (!lex.startsWith("!!VP1.0"))
			lex.fail("the text does not start with \"!!VP1.0\"");
		lex.advance(7);
		for (;;)
		{
			// The loop ends only at END or by an error, so a text cut off early is refused.
			// Whatever follows END is not read.
			if (lex.atEnd())
				lex.fail("\"END\" expected at the end of the text");
			uint32 line = lex.line();
			std::string name = lex.word();
			if (name == "END")
				break;
			uint32 op = 0;
			while (op < OpcodeCount && name != OpcodeNames[op])
				++op;
			if (op == OpcodeCount)
				lex.fail(name.empty() ? "an instruction expected" + lex.found()
				                      : "unknown instruction \"" + name + "\"");
			CInstruction ins;
			ins.Op = TOpcode(op);
			ins.Line = line;
			parseDest(lex, ins);
			for (uint32 s = 0; s < sourceCount(ins.Op); ++s)
			{
				lex.expect(',');
				parseSource(lex, ins.Src[s], InputsRead);
			}
			lex.expect(';');
			if (ins.Dest.File == Output)
				OutputsWritten |= 1u << ins.Dest.Index;
			Instructions.push_back(ins);
		}
	}
	catch (const CParseError& e)
	{
		// The line and the reason are written only on failure. The instructions are dropped, so a
		// half-parsed program cannot be translated.
		errorLine = e.Line;
		reason = e.Reason;
		Instructions.clear();
		return false;
	}
	return true;
}

std::string CGLVertexProgramCode::glsl() const
{
	std::string s = "uniform vec4 c[96];\n";
	// Only inputs that are read get declared. The location equals the register number, which is
	// what lets a caller bind attribute i to v[i].
	for (uint32 i = 0; i < NumInputs; ++i)
		if (InputsRead & (1u << i))
			s += "layout(location = " + std::to_string(i) + ") in vec4 v" + std::to_string(i) + ";\n";
	// The helpers settle zero and the limits explicitly. vpRcp gives an infinity with the sign of
	// the zero. vpLog takes exponent and mantissa from the float's bits: 10 is 1.25 * 2^3, so it
	// returns 3, 1.25, about 3.32, and 1. vpExp(2.5) returns 4, 0.5, about 5.66, and 1. vpLit
	// limits the power to -128 to 128, takes 0 to the power 0 as 1, and zeroes the third component
	// unless x is positive.
	s += "vec4 oHPOS, oCOL0, oCOL1, oBFC0, oBFC1, oFOGC, oPSIZ, oTEX0, oTEX1, oTEX2, oTEX3, oTEX4, oTEX5, oTEX6, "
	     "oTEX7;\n"
	     "float vpInf() { return uintBitsToFloat(0x7F800000u); }\n"
	     "vec4 vpRel(int i) { return i >= 0 && i < 96 ? c[i] : vec4(0.0); }\n"
	     "float vpRcp(float x) { return x == 0.0 ? (floatBitsToUint(x) == 0u ? vpInf() : -vpInf()) : 1.0 / x; }\n"
	     "float vpRsq(float x) { x = abs(x); return x == 0.0 ? vpInf() : 1.0 / sqrt(x); }\n"
	     "vec4 vpExp(float x) { float f = floor(x); return vec4(exp2(f), x - f, exp2(x), 1.0); }\n"
	     "vec4 vpLog(float x)\n{\n\tx = abs(x);\n\tif (x == 0.0)\n\t\treturn vec4(-vpInf(), 1.0, -vpInf(), 1.0);\n"
	     "\tuint b = floatBitsToUint(x);\n"
	     "\treturn vec4(float(int((b >> 23) & 0xFFu) - 127), uintBitsToFloat((b & 0x7FFFFFu) | 0x3F800000u), log2(x), "
	     "1.0);\n}\n"
	     "vec4 vpLit(vec4 s)\n{\n\tfloat x = max(s.x, 0.0), y = max(s.y, 0.0), w = clamp(s.w, -128.0, 128.0);\n"
	     "\tfloat p = y > 0.0 ? exp2(w * log2(y)) : w == 0.0 ? 1.0 : w > 0.0 ? 0.0 : vpInf();\n"
	     "\treturn vec4(1.0, x, x > 0.0 ? p : 0.0, 1.0);\n}\n"
	     "void vp()\n{\n\tint a0 = 0;\n\tvec4 t;\n";
	for (uint32 r = 0; r < NumTemporaries; ++r)
		s += "\tvec4 R" + std::to_string(r) + " = vec4(0.0);\n";
	// Outputs are globals in the GLSL, so they are set at the start of vp(); one the program does
	// not write, or writes in part, keeps these defaults.
	s += "\toHPOS = oCOL0 = oCOL1 = oBFC0 = oBFC1 = vec4(0.0, 0.0, 0.0, 1.0);\n\toFOGC = vec4(0.0);\n"
	     "\toPSIZ = vec4(1.0, 0.0, 0.0, 0.0);\n"
	     "\toTEX0 = oTEX1 = oTEX2 = oTEX3 = oTEX4 = oTEX5 = oTEX6 = oTEX7 = vec4(0.0, 0.0, 0.0, 1.0);\n";
	for (const CInstruction& ins : Instructions)
	{
		// All three are built whatever the opcode; unused ones come from default operands and are
		// left out of the expression.
		std::string a = operandCode(ins.Src[0]), b = operandCode(ins.Src[1]), c = operandCode(ins.Src[2]);
		std::string e;
		switch (ins.Op)
		{
			case ARL:
				// floor() matters for negative values: -1.5 selects -2, while int() alone would
				// give -1. The address is an int and not a vector, so this case skips the masked
				// write below.
				s += "\ta0 = int(floor(" + a + ".x));\n";
				continue;
			case MOV:
				e = a;
				break;
			case MUL:
				e = a + " * " + b;
				break;
			case ADD:
				e = a + " + " + b;
				break;
			case MAD:
				e = a + " * " + b + " + " + c;
				break;
			case RCP:
				// Scalar opcodes read x after the swizzle, so "R1.w" becomes "R1.wwww.x", which is
				// w. The one result is copied to all four components.
				e = "vec4(vpRcp(" + a + ".x))";
				break;
			case RSQ:
				e = "vec4(vpRsq(" + a + ".x))";
				break;
			case DP3:
				e = "vec4(dot(" + a + ".xyz, " + b + ".xyz))";
				break;
			case DP4:
				e = "vec4(dot(" + a + ", " + b + "))";
				break;
			case DST:
				e = "vec4(1.0, " + a + ".y * " + b + ".y, " + a + ".z, " + b + ".w)";
				break;
			case MIN:
				e = "min(" + a + ", " + b + ")";
				break;
			case MAX:
				e = "max(" + a + ", " + b + ")";
				break;
			case SLT:
				// The comparison yields four booleans, and vec4() turns them into 1.0 or 0.0 for
				// each component.
				e = "vec4(lessThan(" + a + ", " + b + "))";
				break;
			case SGE:
				e = "vec4(greaterThanEqual(" + a + ", " + b + "))";
				break;
			case EXP:
				e = "vpExp(" + a + ".x)";
				break;
			case LOG:
				e = "vpLog(" + a + ".x)";
				break;
			case LIT:
				e = "vpLit(" + a + ")";
				break;
			default:
				e = a;
				break;
		}
		std::string dest = ins.Dest.File == Output ? std::string("o") + OutputNames[ins.Dest.Index]
		                                           : "R" + std::to_string(ins.Dest.Index);
		// The full result goes to t first, so that a masked write can pick components from it
		// whatever the expression looks like.
		s += "\tt = " + e + ";\n";
		if (ins.Dest.Mask == 0xF)
			s += "\t" + dest + " = t;\n";
		else
		{
			// Turns the bits back into letters in xyzw order: mask 5 on R2 gives "R2.xz = t.xz;",
			// and y and w keep their values.
			std::string m;
			for (uint32 k = 0; k < 4; ++k)
				if (ins.Dest.Mask & (1 << k))
					m += Components[k];
			s += "\t" + dest + "." + m + " = t." + m + ";\n";
		}
	}
	s += "}\n";
	return s;
}

} // namespace VX3D
