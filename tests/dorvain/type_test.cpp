/*
 * Checks how a type sheet is read, written and asked for values. The tests write small XML sheets
 * into the working directory, load them through a CFormLoader and compare results and report
 * texts. CTypeFixture ties a type to a one-entry form definition and an empty form, so getValue
 * can be called directly with a chosen atom, mode and depth. A value comes from the atom, else the
 * entry's default, else the type's default, and the mode then decides whether labels, templates
 * and expressions are replaced.
 */
#include <gtest/gtest.h>

#include "dorvain_fixtures.h"
#include "vyx/dorvain/form.h"
#include "vyx/dorvain/form_loader.h"

using namespace VXDORVAIN;
using VXMISC::CSmartPtr;
using VXTEST::CXmlDoc;
using VXTEST::writeSheet;

namespace
{

// The default "none" is deliberately not a label, so a result of "none" can be told from a
// replaced label or an entry's default.
const char* const ColourType =
    "<?xml version=\"1.0\"?>\n"
    "<TYPE Type=\"String\" UI=\"BigEdit\" Default=\"none\" Min=\"a\" Max=\"z\" Increment=\"1\" "
    "Version=\"1.2\" State=\"checked\">\n"
    "  <DEFINITION Label=\"Red\" Value=\"255,0,0\"/>\n"
    "  <DEFINITION Label=\"Blue\" Value=\"0,0,255\"/>\n"
    "  <COMMENTS>colours by name</COMMENTS>\n"
    "</TYPE>\n";

// An entry "Field" of type t, with an optional default, to ask values through.
struct CTypeFixture
{
	// The type must be on disk before the definition is loaded, because the entry names it by
	// file. A null entryDefault leaves the attribute out, which lets a lookup reach the type's own
	// default. The text is pasted into the attribute unescaped, so it must hold no quotes or
	// markup.
	CTypeFixture(const char* typeText, const char* entryDefault)
	{
		writeSheet("t.typ", typeText);
		std::string dfn = "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"Field\" Type=\"Type\" Filename=\"t.typ\"";
		if (entryDefault)
			dfn += std::string(" Default=\"") + entryDefault + "\"";
		dfn += "/></DFN>\n";
		writeSheet("field.dfn", dfn);
		Dfn = Loader.loadFormDfn("field.dfn");
		Type = Loader.loadType("t.typ");
	}

	// A null atom stands for an entry the form does not fill in. The depth is handed on as the
	// starting recursion level, so a test can begin past the limit without building a loop.
	bool value(std::string& result, const CFormElmAtom* atom, UFormElm::TEvalMode mode,
	           UFormElm::TValueOrigin* where = nullptr, uint32 depth = 0)
	{
		return Type->getValue(result, &Form, atom, *Dfn, 0, mode, where, depth, "Field");
	}

	CFormLoader Loader;
	CSmartPtr<CFormDfn> Dfn;
	CSmartPtr<CType> Type;
	CForm Form;
};

} // namespace

TEST(DorvainType, ReadWriteRoundTrip)
{
	writeSheet("colour.typ", ColourType);
	CFormLoader loader;
	CSmartPtr<CType> type = loader.loadType("colour.typ");
	ASSERT_TRUE(type);
	EXPECT_EQ(type->getType(), UType::String);
	EXPECT_EQ(type->UIType, UType::BigEdit);
	EXPECT_EQ(type->getMin(), "a");
	EXPECT_EQ(type->getComment(), "colours by name");
	ASSERT_EQ(type->getDefinitionCount(), 2u);
	std::string label, value;
	EXPECT_TRUE(type->getDefinition(1, label, value));
	EXPECT_EQ(label, "Blue");
	EXPECT_EQ(value, "0,0,255");

	// Saving under a second name means the values checked below come from the text that write()
	// produced, not from the sheet above.
	CXmlDoc doc;
	type->write(doc.Doc);
	doc.save("copy.typ");
	CSmartPtr<CType> copy = loader.loadType("copy.typ");
	ASSERT_TRUE(copy);
	EXPECT_EQ(copy->getType(), type->getType());
	EXPECT_EQ(copy->UIType, type->UIType);
	EXPECT_EQ(copy->getDefault(), "none");
	EXPECT_EQ(copy->getMax(), "z");
	EXPECT_EQ(copy->getIncrement(), "1");
	EXPECT_EQ(copy->Header.MinorVersion, 2);
	EXPECT_EQ(copy->Header.State, CFileHeader::Checked);
	EXPECT_EQ(copy->getComment(), "colours by name");
	ASSERT_EQ(copy->getDefinitionCount(), 2u);
	EXPECT_TRUE(copy->getDefinition(0, label, value));
	EXPECT_EQ(label, "Red");

	// Empty bounds are not written; an unknown hint reads as Edit.
	writeSheet("plain.typ", "<TYPE Type=\"Double\" UI=\"Dial\"/>");
	CSmartPtr<CType> plain = loader.loadType("plain.typ");
	ASSERT_TRUE(plain);
	EXPECT_EQ(plain->UIType, UType::Edit);
	CXmlDoc plainDoc;
	plain->write(plainDoc.Doc);
	// The search covers the whole written text, so the sheet above must not contain these words
	// anywhere else.
	EXPECT_EQ(plainDoc.text().find("Min"), std::string::npos);
	EXPECT_EQ(plainDoc.text().find("Default"), std::string::npos);

	// Two definitions have indexes 0 and 1, so 2 is the first one refused; the report gives the
	// index, then the count.
	VXTEST::CDorvainReports log;
	EXPECT_FALSE(type->getDefinition(2, label, value));
	EXPECT_EQ(log.reports(),
	          std::vector<std::string>{"Vyx::Dorvain (CType::getDefinition) : Index out of bounds (2 >= 2)"});
}

TEST(DorvainType, HintsAndNames)
{
	EXPECT_STREQ(CType::getValueKindName(UType::Color), "Color");
	EXPECT_STREQ(CType::getUIHintName(UType::NonEditableCombo), "NonEditableCombo");
	// Compatibility belongs to the pair, not to the hint: EditSpin suits a Double but not a
	// String, and Color refuses even the plain Edit.
	EXPECT_TRUE(CType::isUIHintCompatible(UType::Double, UType::EditSpin));
	EXPECT_FALSE(CType::isUIHintCompatible(UType::String, UType::EditSpin));
	EXPECT_TRUE(CType::isUIHintCompatible(UType::String, UType::FileBrowser));
	EXPECT_FALSE(CType::isUIHintCompatible(UType::Color, UType::Edit));
	EXPECT_TRUE(CType::isUIHintCompatible(UType::Color, UType::ColorEdit));
	EXPECT_FALSE(CType::isUIHintCompatible(UType::TType(9), UType::Edit));
}

TEST(DorvainType, RawValuesAndOrigins)
{
	CTypeFixture f(ColourType, "Blue");
	CFormElmAtom atom(&f.Form, nullptr, f.Dfn, 0);
	std::string result;
	UFormElm::TValueOrigin where;

	// An empty atom value is absent: the entry's default, labels replaced by mode.
	ASSERT_TRUE(f.value(result, &atom, UFormElm::EvalRaw, &where));
	EXPECT_EQ(result, "Blue");
	EXPECT_EQ(where, UFormElm::OriginDfnDefault);
	ASSERT_TRUE(f.value(result, &atom, UFormElm::EvalDefinitions));
	EXPECT_EQ(result, "0,0,255");

	// "red" matches no label and passes through unchanged as a valid value, while "Red" becomes
	// 255,0,0. A missing label is therefore no error in this mode.
	atom.setValue("red");
	ASSERT_TRUE(f.value(result, &atom, UFormElm::EvalDefinitions, &where));
	EXPECT_EQ(result, "red") << "labels match with their case";
	EXPECT_EQ(where, UFormElm::OriginForm);
	atom.setValue("Red");
	ASSERT_TRUE(f.value(result, &atom, UFormElm::EvalDefinitions));
	EXPECT_EQ(result, "255,0,0");

	// No parent link is set up here. The atom merely belongs to another form than the one passed
	// to getValue, and that is enough for the value to count as inherited.
	CForm parent;
	CFormElmAtom inherited(&parent, nullptr, f.Dfn, 0);
	inherited.setValue("x");
	ASSERT_TRUE(f.value(result, &inherited, UFormElm::EvalRaw, &where));
	EXPECT_EQ(where, UFormElm::OriginParentForm);

	// With neither an atom nor an entry default, the lookup falls through to the type.
	CTypeFixture noDefault(ColourType, nullptr);
	ASSERT_TRUE(noDefault.value(result, nullptr, UFormElm::EvalRaw, &where));
	EXPECT_EQ(result, "none");
	EXPECT_EQ(where, UFormElm::OriginTypeDefault);

	// Too deep: refused, result untouched.
	VXTEST::CDorvainReports log;
	result = "kept";
	EXPECT_FALSE(noDefault.value(result, nullptr, UFormElm::EvalRaw, nullptr, 101));
	EXPECT_EQ(result, "kept");
	EXPECT_EQ(log.reports(), std::vector<std::string>{"Vyx::Dorvain (CType::getDefinition) : Recurcive call on the "
	                                                  "same DFN, look for loop inheritances."});
}

TEST(DorvainType, StringTemplates)
{
	CTypeFixture f(ColourType, nullptr);
	// The name feeds both the $filename replacement and the form named in the error reports.
	f.Form.Filename = "orc_12.creature";
	CFormElmAtom atom(&f.Form, nullptr, f.Dfn, 0);
	std::string result;

	// Result is null where the evaluation fails, and Report is null where no report is expected.
	// "$filenames" shows that the variable is replaced as a prefix, keeping the "s"; a backslash
	// is dropped and the character after it kept literally, and one at the very end simply
	// vanishes. In the reports the caret stands just past the text: "ab{1+" has five characters,
	// hence five dashes.
	const struct
	{
		const char* Value;
		bool Ok;
		const char* Result;
		const char* Report;
	} cases[] = {
	    {"Red", true, "255,0,0", nullptr},
	    {"name: $filename!", true, "name: orc_12.creature!", nullptr},
	    {"$filenames", true, "orc_12.creatures", nullptr},
	    {"a\\\"b\\{c\\", true, "a\"b{c", nullptr},
	    // No path resolves while forms hold no elements: a quoted path fails without a report.
	    {"x \"Other\" y", false, nullptr, nullptr},
	    {"x \"Other", false, nullptr,
	     "Vyx::Dorvain (CType::getValue) In form (orc_12.creature) in node (Field) : Missing double quote\nx "
	     "\"Other\n--------^"},
	    {"ab{1+", false, nullptr,
	     "Vyx::Dorvain (CType::getValue) In form (orc_12.creature) in node (Field) : Missing closing "
	     "quote\nab{1+\n-----^"},
	};
	for (const auto& c : cases)
	{
		// A fresh capture for each case keeps one case's reports out of the next comparison.
		VXTEST::CDorvainReports log;
		atom.setValue(c.Value);
		EXPECT_EQ(f.value(result, &atom, UFormElm::EvalFull), c.Ok) << c.Value;
		// Comparing a string with a null Result would be undefined, so the check is limited to
		// successes; Report is guarded below for the same reason.
		if (c.Ok)
		{
			EXPECT_EQ(result, c.Result);
		}
		if (c.Report)
			EXPECT_EQ(log.reports(), std::vector<std::string>{c.Report});
		else
			EXPECT_TRUE(log.reports().empty()) << c.Value;
	}
}

// Labels that name themselves or each other: the evaluation stops at the depth limit with the
// type's report, then fails as a syntax error, instead of recursing without end.
TEST(DorvainType, LabelLoopsStopAtTheDepthLimit)
{
	// Self leads to itself in one step, A and B lead to each other, and "2 * b" enters that loop
	// from inside an expression. Only C ends in a number.
	CTypeFixture f("<?xml version=\"1.0\"?>\n<TYPE Type=\"SignedInt\" Default=\"0\">\n"
	               "  <DEFINITION Label=\"Self\" Value=\"self\"/>\n"
	               "  <DEFINITION Label=\"A\" Value=\"B + 1\"/>\n"
	               "  <DEFINITION Label=\"B\" Value=\"a\"/>\n"
	               "  <DEFINITION Label=\"C\" Value=\"4\"/>\n"
	               "</TYPE>\n",
	               nullptr);
	ASSERT_TRUE(f.Type);
	CFormElmAtom atom(&f.Form, nullptr, f.Dfn, 0);
	for (const char* value : {"Self", "A", "2 * b"})
	{
		SCOPED_TRACE(value);
		VXTEST::CDorvainReports log;
		atom.setValue(value);
		std::string result;
		EXPECT_FALSE(f.value(result, &atom, UFormElm::EvalFull));
		std::vector<std::string> reports = log.reports();
		// Exactly two, however deep the recursion went: the enclosing levels add no reports of
		// their own. The assert also guards the indexing below.
		ASSERT_EQ(reports.size(), 2u);
		EXPECT_EQ(reports[0], "Vyx::Dorvain (CType::getDefinition) : Recurcive call on the same DFN, look for loop "
		                      "inheritances.");
		EXPECT_NE(reports[1].find("Syntax error in expression"), std::string::npos) << reports[1];
	}
	// A label that names a finished one still evaluates.
	atom.setValue("c * 2");
	// Labels inside an expression are found whatever their case, so "c" gives 4 and 4 * 2 is 8.
	// The result is written as a real with six decimals although the type is SignedInt.
	std::string result;
	EXPECT_TRUE(f.value(result, &atom, UFormElm::EvalFull));
	EXPECT_EQ(result, "8.000000");
}
