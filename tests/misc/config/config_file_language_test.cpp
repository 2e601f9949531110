// The configuration language: scanner, grammar, operators, lists and statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyx/misc/config_file.h"
#include "vyx/misc/config_file_parser.h"
#include "vyx/misc/number_text.h"

using namespace VXMISC;
using CConfigVar = CConfigFile::CConfigVar;

namespace
{

bool parseText(const std::string& text, std::vector<CConfigVar>& vars, bool mainFile = true)
{
	resetConfigParse(text, mainFile, !mainFile);
	configParseState().SetInThisRead.clear();
	configParseState().Rereading = false;
	return parseConfig(vars);
}

// End of a file's parse as the reader does it.
void endFile(std::vector<CConfigVar>& vars)
{
	for (CConfigVar& v : vars)
		v.SetByCurrentFile = false;
}

// "I:1,2" for integers, "R:..." reals, "S:a|b" strings, "U" unknown; "[..]" around arrays.
std::string describe(const CConfigVar& v)
{
	std::string s;
	switch (v.Type)
	{
		case CConfigVar::TypeInt:
			s = "I:";
			for (size_t i = 0; i < v.IntValues.size(); ++i)
				s += (i ? "," : "") + std::to_string(v.IntValues[i]);
			break;
		case CConfigVar::TypeReal:
			s = "R:";
			for (size_t i = 0; i < v.RealValues.size(); ++i)
				s += (i ? "," : "") + formatFixed(v.RealValues[i]);
			break;
		case CConfigVar::TypeString:
			s = "S:";
			for (size_t i = 0; i < v.StrValues.size(); ++i)
				s += (i ? "|" : "") + v.StrValues[i];
			break;
		default:
			s = "U";
	}
	return v.IsArray ? "[" + s + "]" : s;
}

const CConfigVar* find(const std::vector<CConfigVar>& vars, const std::string& name)
{
	for (const CConfigVar& v : vars)
		if (v.Name == name)
			return &v;
	return nullptr;
}

struct CCase
{
	const char* Text;
	bool Ok;
	const char* Var;      // variable to check, or null
	const char* Expected; // its description, or null when it must not exist
};

const CCase Cases[] = {
    // Empty texts and comments.
    {"", true, nullptr, nullptr},
    {"// only a comment\n/* a block\n over lines */\n\n", true, nullptr, nullptr},
    // Operators take the type of their left operand.
    {"X = 7 / 2;", true, "X", "I:3"},
    {"X = 7.0 / 2;", true, "X", "R:3.500000"},
    {"X = 7 / 2.5;", true, "X", "I:3"},
    {"X = 2 * 1.5;", true, "X", "I:2"},
    {"X = \"ab\" + 2;", true, "X", "S:ab2"},
    {"X = \"a\" + 1.5;", true, "X", "S:a1.500000"},
    {"X = 2 + \"3\";", true, "X", "I:5"},
    {"X = 1.5 + \"2.25x\";", true, "X", "R:3.750000"},
    {"X = \"ab\" - 1;", true, "X", "S:ab"},
    {"X = 3 * \"4\";", true, "X", "I:3"},
    {"X = -\"a\";", true, "X", "S:a"},
    {"X = - - 3;", true, "X", "I:3"},
    {"X = +-+3;", true, "X", "I:-3"},
    {"X = 2 + 3 * 4;", true, "X", "I:14"},
    {"X = (2 + 3) * 4;", true, "X", "I:20"},
    {"X = 10 - 2 - 3;", true, "X", "I:5"},
    {"X = 8 / 2 / 2;", true, "X", "I:2"},
    {"X = -7 / 2;", true, "X", "I:-3"},
    {"X = 1.0 / 0;", true, "X", "R:inf"},
    {"X = (-2147483647 - 1) / -1;", true, "X", "I:-2147483648"},
    {"X = 2147483647 + 1;", true, "X", "I:-2147483648"},
    {"X = 1 + 1e300 * 1.0;", false, "X", nullptr},
    {"X = 1 + 1.e300;", true, "X", "I:-2147483648"},
    // Integer division by zero is an error of the text.
    {"X = 1 / 0;", false, "X", nullptr},
    {"X = 1 / 0.5;", false, "X", nullptr},
    {"A = 1;\nX = 5 / (A - 1);", false, "A", "I:1"},
    // Numbers.
    {"X = 0x1F;", true, "X", "I:31"},
    {"X = 0xff;", true, "X", "I:255"},
    {"X = -0x10;", true, "X", "I:-16"},
    {"X = 0xFFFFFFFF;", true, "X", "I:-1"},
    {"X = 0X1F;", false, "X", nullptr},
    {"X = 0x;", false, "X", nullptr},
    {"X = 012;", true, "X", "I:12"},
    {"X = 1e5;", false, "X", nullptr},
    {"X = 1.e5;", true, "X", "R:100000.000000"},
    {"X = .5e1;", true, "X", "R:5.000000"},
    {"X = 2.5E-1;", true, "X", "R:0.250000"},
    {"X = 1.5e;", false, "X", nullptr},
    {"X = 1..5;", false, "X", nullptr},
    {"X = 2147483647;", true, "X", "I:2147483647"},
    {"X = 2147483648;", false, "X", nullptr},
    {"X = 0x100000000;", false, "X", nullptr},
    // Strings and names.
    {"X = \"a b // c\";", true, "X", "S:a b // c"},
    {"X = \"\";", true, "X", "S:"},
    {"X = foo;", true, "X", "S:foo"},
    {"X = true;", true, "X", "S:true"},
    {"L = {10, 20}; X = L;", true, "X", "I:10"},
    {"A = 1; B = A + 1;", true, "B", "I:2"},
    {"X = 1; \" Y = 2;", true, "Y", "I:2"},
    {"X = \"no end\nY = 2;", false, "X", nullptr},
    // Brace lists.
    {"X = {1, \"2\"};", true, "X", "[I:1,2]"},
    // A real after integers makes a list of reals, so that no fraction is lost.
    {"X = {1, 2.7, \"3\"};", true, "X", "[R:1.000000,2.700000,3.000000]"},
    {"X = {1, 1, -0.5};", true, "X", "[R:1.000000,1.000000,-0.500000]"},
    {"X = {\"a\", 1, 1.5};", true, "X", "[S:a|1|1.500000]"},
    {"X = {2.5, 1};", true, "X", "[R:2.500000,1.000000]"},
    {"X = {};", true, "X", "[U]"},
    {"X = {1, 2,};", true, "X", "[I:1,2]"},
    {"X = {,};", false, "X", nullptr},
    {"X = {1 2};", false, "X", nullptr},
    {"X = {1, {2}};", false, "X", nullptr},
    {"X = 1 + ({2, 3});", true, "X", "I:4"},
    {"X = {({5, 6}), 7};", true, "X", "[I:5,6,6,7]"},
    {"X = ({});", true, "X", "U"},
    {"X = 4 + ({});", true, "X", "I:4"},
    {"X = {1}; Y = 2;", true, "Y", "I:2"},
    // Statements and syntax errors.
    {"X = 1; X = \"a\";", true, "X", "S:a"},
    {"X = 1 Y = 2;", false, "X", nullptr},
    {"X = 1;;", false, "X", "I:1"},
    {"X = ;", false, "X", nullptr},
    {"X 1;", false, "X", nullptr},
    {"= 1;", false, nullptr, nullptr},
    {"X = (1;", false, "X", nullptr},
    {"X = 1);", false, "X", nullptr},
    {"X += 3;", true, "X", "I:3"},
    {"X = {1, 2}; X += {3};", true, "X", "[I:1,2,3]"},
    {"X = {1, 2}; X += {\"a\"};", true, "X", "[I:1,2]"},
    // An empty list takes what is appended; integers meeting reals become reals.
    {"X = {}; X += {1};", true, "X", "[I:1]"},
    {"X = { }; X += \"a\"; X += {\"b\"};", true, "X", "[S:a|b]"},
    {"X = {1, 2}; X += {2.5};", true, "X", "[R:1.000000,2.000000,2.500000]"},
    {"X = {0.5}; X += {2};", true, "X", "[R:0.500000,2.000000]"},
    // Block comments are a flag: no nesting, and "//" hides a closing mark on its line.
    {"/* X = 1; */ Y = 2;", true, "X", nullptr},
    {"/* a /* b */ X = 1;", true, "X", "I:1"},
    {"*/ X = 1;", true, "X", "I:1"},
    {"/* // */ Y = 2;\n*/ W = 4;", true, "Y", nullptr},
    {"/* // */ Y = 2;\n*/ W = 4;", true, "W", "I:4"},
    {"/* \"*/\" */ X = 1;", true, "X", "I:1"},
    {"/* never closed\nX = 1;", true, "X", nullptr},
    // Bytes no rule takes are skipped.
    {"X\r = 1;\r\n", true, "X", "I:1"},
    {"X = 1; # Y = 2;", true, "Y", "I:2"},
    {"X = \xC3\xA9 1;", true, "X", "I:1"},
    // Markers are statements of their own.
    {"#fileline \"f\" 1\nX = 1;", true, "X", "I:1"},
    {"X = {1,\n#fileline \"f\" 2\n2};", false, "X", nullptr},
    {"#fileline \"f\"\nX = 1;", false, "X", nullptr},
    {"#filelineX = 1;", false, "X", nullptr},
};

} // namespace

TEST(ConfigLanguage, TableOfCases)
{
	for (const CCase& c : Cases)
	{
		SCOPED_TRACE(c.Text);
		std::vector<CConfigVar> vars;
		EXPECT_EQ(parseText(c.Text, vars), c.Ok);
		if (!c.Var)
			continue;
		const CConfigVar* v = find(vars, c.Var);
		if (!c.Expected)
			EXPECT_EQ(v, nullptr);
		else if (v)
			EXPECT_EQ(describe(*v), c.Expected);
		else
			ADD_FAILURE() << "missing " << c.Var;
	}
}

TEST(ConfigLanguage, LineNumbersAndMarkers)
{
	struct
	{
		const char* Text;
		const char* File; // expected ParseFileName, null for none
		sint32 Line;
	} cases[] = {
	    {"X = 1;\n\nY = ;", nullptr, 2},
	    {"/*\n\n*/ X = ;", nullptr, 2},
	    {"// c\nX = 1\nY = 2;", nullptr, 2},
	    {"#fileline \"inc.cfg\" 12\nX = ;", "inc.cfg", 12},
	    {"#fileline \"a.cfg\" 1\nX = 1;\n#fileline \"b.cfg\" 7\nY = 1;\n\nZ = ;", "b.cfg", 9},
	    // The marker takes effect before the line feed that ends it.
	    {"#fileline \"a.cfg\" 5\n\nX = 1 / 0;", "a.cfg", 6},
	    // A file name of quotes runs to the marker's last one.
	    {"#fileline \"/a \"b\" 'c';/x.cfg\" 4\nS = \"s\";\nX = ;", "/a \"b\" 'c';/x.cfg", 5},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Text);
		std::vector<CConfigVar> vars;
		EXPECT_FALSE(parseText(c.Text, vars));
		const CConfigParseState& st = configParseState();
		EXPECT_EQ(st.ParseLine, c.Line);
		if (c.File)
			EXPECT_EQ(st.ParseFileName.value_or("<none>"), c.File);
		else
			EXPECT_FALSE(st.ParseFileName.has_value());
	}
}

TEST(ConfigLanguage, LimitsFailInsteadOfCrashing)
{
	std::vector<CConfigVar> vars;
	// Deep nesting within the parser's stack parses; beyond it is a syntax error.
	EXPECT_TRUE(parseText("X = " + std::string(5000, '(') + "1" + std::string(5000, ')') + ";", vars));
	EXPECT_FALSE(parseText("X = " + std::string(20000, '(') + "1" + std::string(20000, ')') + ";", vars));
	EXPECT_FALSE(parseText("X = " + std::string(20000, '-') + "1;", vars));
	// Strings and names hold at most 1023 bytes, also when built by additions.
	vars.clear();
	EXPECT_TRUE(parseText("X = \"" + std::string(1023, 'a') + "\";", vars));
	EXPECT_EQ(vars.at(0).StrValues.at(0).size(), 1023u);
	EXPECT_FALSE(parseText("X = \"" + std::string(1024, 'a') + "\";", vars));
	EXPECT_FALSE(parseText(std::string(1024, 'n') + " = 1;", vars));
	vars.clear();
	EXPECT_FALSE(parseText("A = \"" + std::string(600, 'a') + "\"; B = A + A;", vars));
	EXPECT_EQ(find(vars, "B"), nullptr);
}

namespace
{
int CallbackCount = 0;
std::string CallbackSeen;
void countCallback(CConfigVar& v)
{
	++CallbackCount;
	CallbackSeen = describe(v);
}
} // namespace

TEST(ConfigLanguage, CallbacksInTheMainFile)
{
	std::vector<CConfigVar> vars;
	CConfigVar placeholder;
	placeholder.Name = "X";
	placeholder.Callback = countCallback;
	vars.push_back(placeholder);
	CallbackCount = 0;

	// The first value found calls the placeholder's callback, a change of type calls it again.
	ASSERT_TRUE(parseText("X = 1; X = 1; X = \"a\";", vars));
	EXPECT_EQ(CallbackCount, 2);
	EXPECT_EQ(CallbackSeen, "S:a");
	EXPECT_EQ(describe(vars[0]), "S:a");
	endFile(vars);

	// Appending in the same file calls it once for the append.
	CallbackCount = 0;
	ASSERT_TRUE(parseText("X = {1, 2}; X += {3};", vars));
	EXPECT_EQ(CallbackCount, 2);
	EXPECT_EQ(CallbackSeen, "[I:1,2,3]");
	// Appending nothing calls nothing.
	CallbackCount = 0;
	ASSERT_TRUE(parseText("X = {1}; X += {};", vars));
	EXPECT_EQ(CallbackCount, 1);
}

TEST(ConfigLanguage, AppendingToAPlaceholderOfTheFileAddsNothing)
{
	// The values are added only when the types are equal, and a placeholder has none.
	std::vector<CConfigVar> vars;
	CConfigVar placeholder;
	placeholder.Name = "P";
	placeholder.Callback = countCallback;
	vars.push_back(placeholder);
	CallbackCount = 0;
	ASSERT_TRUE(parseText("P += {1, 2}; P += 3;", vars));
	EXPECT_EQ(describe(vars[0]), "U");
	EXPECT_TRUE(vars[0].IntValues.empty());
	EXPECT_EQ(CallbackCount, 2); // called for each append that holds values
}

TEST(ConfigLanguage, RootFilesDoNotOverrideTheMainFile)
{
	std::vector<CConfigVar> vars;
	ASSERT_TRUE(parseText("A = 1; L = {1}; RootConfigFilename = \"r1.cfg\";", vars));
	endFile(vars);
	CConfigVar placeholder;
	placeholder.Name = "P";
	placeholder.Callback = countCallback;
	placeholder.SetByCurrentFile = false;
	vars.push_back(placeholder);
	CConfigVar placeholder2 = placeholder;
	placeholder2.Name = "Q";
	vars.push_back(placeholder2);
	CallbackCount = 0;

	ASSERT_TRUE(parseText("A = 2; L += {0}; B = 3; P = 4; Q += {5}; RootConfigFilename = \"r2.cfg\";", vars, false));
	endFile(vars);
	EXPECT_EQ(describe(*find(vars, "A")), "I:1");
	EXPECT_FALSE(find(vars, "A")->Root);
	// The root file's values come first.
	EXPECT_EQ(describe(*find(vars, "L")), "[I:0,1]");
	EXPECT_TRUE(find(vars, "L")->Root);
	EXPECT_EQ(describe(*find(vars, "B")), "I:3");
	EXPECT_TRUE(find(vars, "B")->Root);
	// A placeholder stays one under an assignment of a root file, takes an append.
	EXPECT_EQ(describe(*find(vars, "P")), "U");
	EXPECT_FALSE(find(vars, "P")->Root);
	EXPECT_EQ(describe(*find(vars, "Q")), "[I:5]");
	EXPECT_EQ(CallbackCount, 1);
	EXPECT_EQ(describe(*find(vars, "RootConfigFilename")), "S:r2.cfg");

	// A second root file replaces what the first root file assigned.
	ASSERT_TRUE(parseText("B = 4; A = 5;", vars, false));
	EXPECT_EQ(describe(*find(vars, "B")), "I:4");
	EXPECT_EQ(describe(*find(vars, "A")), "I:1");
}

TEST(ConfigLanguage, NumberConversions)
{
	EXPECT_EQ(configAtoi("  -12abc"), -12);
	EXPECT_EQ(configAtoi("abc"), 0);
	EXPECT_EQ(configAtoi("99999999999"), 2147483647);
	EXPECT_EQ(configAtoi("-99999999999"), -2147483647 - 1);
	EXPECT_DOUBLE_EQ(scanDouble(" 2.5x"), 2.5);
	EXPECT_EQ(formatFixed(1.5), "1.500000");
	EXPECT_EQ(formatFixed(-0.0000004), "-0.000000");
	EXPECT_EQ(configTruncToInt(-2.7), -2);
	EXPECT_EQ(configTruncToInt(1e300), 2147483647);
	EXPECT_EQ(configTruncToInt(-1e300), -2147483647 - 1);
	EXPECT_EQ(configTruncToInt(0.0 / 0.0 * 0), 0);
}
