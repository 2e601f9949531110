// A type (.typ), loaded through the form loader, then every value it can give evaluated
// through it: its default and bounds, each label and label value, and formulas over the labels,
// the file name and the paths of a form.
#include "fuzz_dorvain.h"
#include "fuzz_target.h"

using namespace VXMISC;
using namespace VXDORVAIN;
using namespace VYXFUZZ;

namespace
{

// The entries the values are set into; Field and Other have the fuzzed type.
const char* const TypedDfn = "<?xml version=\"1.0\"?>\n<DFN>\n"
                             "<ELEMENT Name=\"Field\" Type=\"Type\" Filename=\"fuzz.typ\"/>\n"
                             "<ELEMENT Name=\"Other\" Type=\"Type\" Filename=\"fuzz.typ\" Default=\"2\"/>\n"
                             "<ELEMENT Name=\"List\" Type=\"Type\" Filename=\"fuzz.typ\" Array=\"true\"/>\n"
                             "</DFN>\n";

// With 16 labels a type gives at most 45 values: 4 fields, 16 labels with their 16 values, and 9
// formulas.
constexpr uint32 MaxLabels = 16;

// The same form serves every value, so each call writes over what the last one set in Field and
// List[1].
void evaluate(CForm& form, const std::string& value)
{
	UFormElm& root = form.getRootNode();
	if (!root.setValueByName(value.c_str(), "Field"))
		return;
	root.setValueByName(value.c_str(), "List[1]");
	std::string text;
	for (UFormElm::TEvalMode mode : {UFormElm::EvalRaw, UFormElm::EvalDefinitions, UFormElm::EvalFull})
		root.getValueByName(text, "Field", mode);
	sint32 i = 0;
	root.getValueByName(i, "Field");
	double d = 0;
	root.getValueByName(d, "Field");
	// Other is never set, so this read starts from its default in typed.dfn, 2, taken through the
	// fuzzed type.
	root.getValueByName(text, "Other", UFormElm::EvalFull);
	root.getValueByName(text, "List[1]", UFormElm::EvalFull);
	CRGBA colour;
	root.getValueByName(colour, "Field");
}

void read(const uint8_t* data, size_t size)
{
	CSheetFiles files;
	files.write("fuzz.typ", std::string(reinterpret_cast<const char*>(data), size));
	files.write("typed.dfn", TypedDfn);
	CFormLoader loader;
	CSmartPtr<CType> type = loader.loadType("fuzz.typ");
	// A type that does not load ends the input here, before typed.dfn, whose three entries all
	// name it.
	if (!type)
		return;
	CSmartPtr<CFormDfn> dfn = loader.loadFormDfn("typed.dfn");
	if (!dfn)
		return;
	CForm form;
	form.Filename = "orc_12.typed";
	form.Root.build(dfn);
	std::vector<std::string> values = {type->Default, type->Min, type->Max, type->Increment};
	for (uint32 i = 0; i < type->getDefinitionCount() && i < MaxLabels; ++i)
	{
		std::string label, value;
		type->getDefinition(i, label, value);
		values.push_back(label);
		values.push_back(value);
	}
	// #Missing names an entry that typed.dfn does not have. The quoted "Field" is set into Field
	// itself, so the value refers to the entry that holds it.
	for (const char* formula : {"1 + 2 * 3", "\"Other\"", "#Other", "#Missing", "{\"Other\" * 2}", "{$z3\"Other\"}",
	                            "$filename", "\"Field\"", "{Field}"})
		values.push_back(formula);
	for (const std::string& value : values)
		evaluate(form, value);
	std::set<std::string> dependencies;
	type->getDependencies(dependencies);
}

// No scratch folder is needed: makeType fills the types in memory and typeText writes them to a
// memory stream.
void writeSeeds(CFuzzSeeds& seeds)
{
	// Six builds on another label: three * 2 with three as 3, so 6. Named needs a form, as it
	// refers to the entry Other.
	CType number = makeType(CType::SignedInt, "3", {{"three", "3"}, {"Six", "three * 2"}, {"Named", "\"Other\" + 1"}});
	number.Min = "-10";
	number.Max = "10";
	number.Increment = "1";
	number.UIType = CType::EditSpin;
	seeds.add(typeText(number));
	CType count = makeType(CType::UnsignedInt, "0", {{"none", "0"}, {"Set", "#Other"}});
	seeds.add(typeText(count));
	CType real = makeType(CType::Double, "0.5", {{"half", "0.5"}, {"FromName", "$filename / 4"}});
	real.Min = "0";
	real.Max = "1";
	seeds.add(typeText(real));
	// Past the C++ escapes the value of Esc reads a\{b\", with a backslash before the brace and
	// before the quote, the characters that open an expression elsewhere in this type.
	CType text = makeType(CType::String, "$filename: {$z3\"Other\"}", {{"Red", "\"Other\" red"}, {"Esc", "a\\{b\\\""}});
	text.UIType = CType::BigEdit;
	seeds.add(typeText(text));
	CType colour = makeType(CType::Color, "255,0,0", {{"Blue", "0,0,255"}});
	colour.UIType = CType::ColorEdit;
	seeds.add(typeText(colour));
}

const CFuzzTarget target("form_type", read, writeSeeds);

} // namespace
