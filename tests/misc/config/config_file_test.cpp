// Configuration variables, look-ups and errors.
#include <gtest/gtest.h>

#include <string>

#include "vyx/misc/config_file.h"

using namespace VXMISC;
using CConfigVar = CConfigFile::CConfigVar;

namespace
{

// Fills the fields directly, so the conversions can be tested without parsing a file. The value
// vectors stay empty, and the three helpers below each fill the one that matches their type.
CConfigVar makeVar(const std::string& name, CConfigVar::TValueType type)
{
	CConfigVar v;
	v.Name = name;
	v.Type = type;
	return v;
}

CConfigVar strVar(const std::string& s)
{
	CConfigVar v = makeVar("S", CConfigVar::TypeString);
	v.StrValues = {s};
	return v;
}

CConfigVar realVar(double d)
{
	CConfigVar v = makeVar("R", CConfigVar::TypeReal);
	v.RealValues = {d};
	return v;
}

CConfigVar intVar(sint32 i)
{
	CConfigVar v = makeVar("I", CConfigVar::TypeInt);
	v.IntValues = {i};
	return v;
}

// Turns a thrown configuration error into its text, so that type, index and message are checked in
// one comparison. Exceptions of other types pass through and fail the test.
template <class F> std::string messageOf(F f)
{
	try
	{
		f();
	}
	catch (const EConfigFile& e)
	{
		return e.what();
	}
	// A call that should have thrown but did not yields this text, which differs from the expected
	// messages and so shows up as a mismatch.
	return "<no exception>";
}

} // namespace

TEST(ConfigVar, ConversionsByType)
{
	// A string is read as far as it looks like a number: "12abc" gives 12, and "abc", with no
	// leading digits, gives 0.
	EXPECT_EQ(strVar("12abc").asInt(), 12);
	EXPECT_EQ(strVar(" -7").asInt(), -7);
	EXPECT_EQ(strVar("abc").asInt(), 0);
	// The number is above the largest 32-bit value, 2147483647. Text that does not fit gives 0,
	// unlike the real 1e20 further down, which is held at the maximum.
	EXPECT_EQ(strVar("99999999999").asInt(), 0);
	EXPECT_DOUBLE_EQ(strVar("2.5x").asDouble(), 2.5);
	EXPECT_DOUBLE_EQ(strVar("x").asDouble(), 0.0);
	EXPECT_FALSE(strVar("TRUE").asBool());
	EXPECT_TRUE(strVar("true").asBool());

	EXPECT_EQ(realVar(-2.7).asInt(), -2);
	// A number is true when its integer part is 1: 1.9 is cut to 1 and is true, while -2.7, cut to
	// -2, and the integer 2 are false.
	EXPECT_FALSE(realVar(-2.7).asBool());
	EXPECT_TRUE(realVar(1.9).asBool());
	EXPECT_EQ(realVar(1.5).asString(), "1.500000");
	EXPECT_FLOAT_EQ(realVar(0.1).asFloat(), 0.1f);
	// Out of range reals saturate instead of being undefined.
	EXPECT_EQ(realVar(1e20).asInt(), 2147483647);

	EXPECT_EQ(intVar(-3).asString(), "-3");
	EXPECT_DOUBLE_EQ(intVar(4).asDouble(), 4.0);
	EXPECT_TRUE(intVar(1).asBool());
	EXPECT_FALSE(intVar(2).asBool());
}

TEST(ConfigVar, IndexAndTypeErrorsLeaveTheVariableAlone)
{
	CConfigVar v = makeVar("N", CConfigVar::TypeInt);
	v.IntValues = {1, 2};
	v.Root = true;
	// Writing at an index equal to the size appends: with two values, index 2 makes a third. It
	// also clears Root, since the value no longer comes from a root file.
	v.setAsInt(7, 2);
	EXPECT_EQ(v.IntValues, (std::vector<sint32>{1, 2, 7}));
	EXPECT_FALSE(v.Root);
	v.setAsInt(9, 0);
	EXPECT_EQ(v.IntValues[0], 9);

	// Index 4 would leave a gap after three values, so it is refused and the vector keeps its
	// size.
	EXPECT_EQ(messageOf([&] { v.setAsInt(7, 4); }), "Trying to access to the index 4 but the variable \"N\" size is 3");
	EXPECT_EQ(messageOf([&] { v.setAsInt(7, -1); }),
	          "Trying to access to the index -1 but the variable \"N\" size is 3");
	// Reading has no append case, so index 3, which a setter would accept here, is an error.
	EXPECT_EQ(messageOf([&] { (void)v.asInt(3); }), "Trying to access to the index 3 but the variable \"N\" size is 3");
	EXPECT_EQ(v.IntValues.size(), 3u);

	CConfigVar s = strVar("a");
	s.Name = "Str";
	// The setters do not convert: a wrong type throws before the stored values are touched.
	EXPECT_EQ(messageOf([&] { s.setAsInt(1); }), "Bad variable type, variable \"Str\" is a String and not a Integer");
	EXPECT_EQ(messageOf([&] { s.setAsDouble(std::vector<double>{1.0}); }),
	          "Bad variable type, variable \"Str\" is a String and not a Float");
	EXPECT_EQ(s.StrValues, (std::vector<std::string>{"a"}));
	CConfigVar u = makeVar("P", CConfigVar::TypeUnknown);
	EXPECT_EQ(messageOf([&] { u.setAsString("x"); }),
	          "Bad variable type, variable \"P\" is a Unknown and not a String");
	// An unknown variable reads an empty vector.
	EXPECT_EQ(messageOf([&] { (void)u.asString(); }),
	          "Trying to access to the index 0 but the variable \"P\" size is 0");
}

TEST(ConfigVar, SettersForceEqualityAndAdd)
{
	CConfigVar r = makeVar("R", CConfigVar::TypeReal);
	r.setAsFloat(std::vector<float>{0.5f, 1.5f});
	EXPECT_EQ(r.RealValues, (std::vector<double>{0.5, 1.5}));
	// The vector setters replace the whole content, so an empty vector leaves no values.
	r.setAsDouble(std::vector<double>{});
	EXPECT_EQ(r.size(), 0u);

	CConfigVar f = strVar("a");
	// Unlike setAsInt, the forcing setters accept a variable of another type. They change Type and
	// drop the values of the old type, leaving a single new one.
	f.forceAsInt(3);
	EXPECT_EQ(f.Type, CConfigVar::TypeInt);
	EXPECT_TRUE(f.StrValues.empty());
	EXPECT_EQ(f.size(), 1u);
	f.forceAsDouble(2.0);
	EXPECT_TRUE(f.IntValues.empty());
	f.forceAsString("s");
	EXPECT_TRUE(f.RealValues.empty());
	EXPECT_EQ(f.asString(), "s");

	CConfigVar a = intVar(1), b = intVar(1);
	b.Name = "Other";
	b.Root = true;
	// Equality looks at type and values. Name and Root differ here and do not count.
	EXPECT_TRUE(a == b);
	b.IntValues.push_back(2);
	EXPECT_TRUE(a != b);
	EXPECT_FALSE(realVar(1) == intVar(1));
	// Two variables of unknown type are unequal even with the same name and no values.
	EXPECT_FALSE(makeVar("U", CConfigVar::TypeUnknown) == makeVar("U", CConfigVar::TypeUnknown));

	// Appends the values of the argument: {1} and {1, 2} give {1, 1, 2}. An argument of another
	// type is ignored without an error, so the size stays 3 afterwards.
	a.add(b);
	EXPECT_EQ(a.IntValues, (std::vector<sint32>{1, 1, 2}));
	a.add(strVar("x"));
	EXPECT_EQ(a.size(), 3u);
}

namespace
{
void noteVar(CConfigVar&) {}
int FileCallbacks = 0;
void noteFile()
{
	++FileCallbacks;
}
} // namespace

TEST(ConfigFile, LookupsPlaceholdersAndInsert)
{
	CConfigFile cf;
	EXPECT_FALSE(cf.isLoaded());
	EXPECT_EQ(cf.getFilename(), "");

	// A miss is recorded once, also through getVar.
	EXPECT_EQ(cf.findVar("Missing"), nullptr);
	EXPECT_EQ(messageOf([&] { cf.getVar("Missing"); }), "variable \"Missing\" not found in file \"\"");
	// findVar and getVar both missed this name, yet it is listed once. exists adds nothing, as the
	// check after it shows.
	EXPECT_EQ(cf.UnknownNames, (std::vector<std::string>{"Missing"}));
	EXPECT_FALSE(cf.exists("Other"));
	EXPECT_EQ(cf.UnknownNames.size(), 1u);

	// A placeholder is invisible but counted.
	cf.setCallback("Later", noteVar);
	EXPECT_FALSE(cf.exists("Later"));
	EXPECT_EQ(cf.findVar("Later"), nullptr);
	// The count includes entries that look-ups hide, so a loop with getVarAt may meet variables
	// that findVar does not return.
	EXPECT_EQ(cf.getVarCount(), 1u);
	EXPECT_EQ(cf.getVarAt(0)->Callback, noteVar);
	EXPECT_EQ(cf.getVarAt(1), nullptr);

	// An empty brace list is visible and empty.
	CConfigVar list;
	// A list without values would look like a placeholder; this flag is what keeps it visible.
	list.IsArray = true;
	CConfigVar* e = cf.insertVar("Empty", list);
	ASSERT_NE(e, nullptr);
	EXPECT_EQ(cf.findVar("Empty"), e);
	EXPECT_EQ(e->size(), 0u);
	EXPECT_THROW(e->asInt(0), EBadSize);

	// insertVar of an existing name keeps it as it is.
	CConfigVar model = intVar(5);
	model.Root = true;
	CConfigVar* x = cf.insertVar("X", model);
	EXPECT_EQ(x->Name, "X");
	// The inserted variable takes its name from the call and drops the Root mark of the model.
	EXPECT_FALSE(x->Root);
	x->Root = true;
	CConfigVar* again = cf.insertVar("X", intVar(9));
	EXPECT_EQ(again->Name, "X");
	// The second model, with value 9, is discarded: the value 5 and the Root mark set by hand both
	// remain.
	EXPECT_EQ(again->asInt(), 5);
	EXPECT_TRUE(again->Root);
	EXPECT_EQ(&cf.getVar("X"), cf.findVar("X"));

	// setCallback on an existing name changes that variable, whatever its type.
	cf.setCallback("X", noteVar);
	EXPECT_EQ(cf.findVar("X")->Callback, noteVar);
	// The three are Later, Empty and X. Setting the callback on X reused the existing entry.
	EXPECT_EQ(cf.getVarCount(), 3u);

	// Single values vanish from look-ups once their types are reset; brace lists stay.
	cf.findVar("Empty")->IntValues = {4};
	cf.resetVarTypes();
	EXPECT_FALSE(cf.exists("X"));
	EXPECT_TRUE(cf.exists("Empty"));
	cf.clear();
	EXPECT_EQ(cf.getVarCount(), 0u);

	cf.setCallback(noteFile);
	EXPECT_EQ(cf.FileCallback, noteFile);
}

TEST(ConfigFile, ExceptionTexts)
{
	EXPECT_STREQ(EConfigFile().what(), "Unknown Config File Exception");
	EXPECT_STREQ(EParseError("a.cfg", 7).what(), "Parse error on the \"a.cfg\" file, line 7");
	EXPECT_STREQ(EFileNotFound("b.cfg").what(), "File \"b.cfg\" not found");
	// Messages are cut to 2047 characters.
	EXPECT_EQ(std::string(EFileNotFound(std::string(3000, 'x')).what()).size(), 2047u);
	// The reference keeps the temporary alive, and the text is read through the base class. The
	// constructor takes the file first and the variable second, while the message names them the
	// other way round.
	const Exception& base = EUnknownVar("f", "v");
	EXPECT_STREQ(base.what(), "variable \"v\" not found in file \"f\"");
}
