// Value types of form sheets.
#include <cstdlib>
#include "vyx/dorvain/type.h"

#include <cstdio>

#include "dorvain_private.h"
#include "vyx/dorvain/form.h"
#include "vyx/dorvain/form_dfn.h"
#include "vyx/dorvain/form_elm.h"
#include "vyx/dorvain/value_conversion.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXDORVAIN
{

namespace
{

// Indexed by TValueKind, and read casts the matching index back to the enum, so the order must
// follow the enumerators. The same words are the values of the Type attribute in the file, which
// makes a renamed entry a change of file format.
const char* const ValueKindNames[CType::TypeCount] = {"UnsignedInt", "SignedInt", "Double", "String", "Color"};
const char* const UIHintNames[CType::UITypeCount] = {"Edit",        "EditSpin", "NonEditableCombo",
                                                     "FileBrowser", "BigEdit",  "ColorEdit"};

const xmlChar* X(const char* text)
{
	return reinterpret_cast<const xmlChar*>(text);
}

// TokenDoubleQuote and TokenBrace stand for the opening character alone. The caller has to find
// the closing one and move the position past it.
enum TFormulaToken
{
	TokenEnd,
	TokenDoubleQuote,
	TokenBrace,
	TokenFilename,
	TokenString,
};

bool isFilenameAt(const std::string& text, size_t pos)
{
	// compare clamps the length at the end of the text, so a short tail is simply unequal, but pos
	// must not lie beyond the end. This is a prefix match: in "$filenames" the final "s" stays
	// behind as plain text.
	return text.compare(pos, 9, "$filename") == 0;
}

// Takes one token from pos and advances pos past it. For the text ab\{c{1} the first call returns
// TokenString with "ab{c", the escape removed, and the second returns TokenBrace with pos on the
// "1".
TFormulaToken nextFormulaToken(const std::string& text, std::string& token, size_t& pos)
{
	token.clear();
	if (pos >= text.size())
		return TokenEnd;
	char c = text[pos];
	if (c == '"')
	{
		++pos;
		return TokenDoubleQuote;
	}
	if (c == '{')
	{
		++pos;
		return TokenBrace;
	}
	if (c == '$' && isFilenameAt(text, pos))
	{
		pos += 9;
		return TokenFilename;
	}
	// A "$" that doesn't start "$filename" is ordinary text. A backslash makes the next character
	// literal, and a backslash at the very end is dropped.
	while (pos < text.size() && text[pos] != '"' && text[pos] != '{' && !(text[pos] == '$' && isFilenameAt(text, pos)))
	{
		if (text[pos] == '\\')
		{
			++pos;
			if (pos < text.size())
				token += text[pos++];
		}
		else
			token += text[pos++];
	}
	return TokenString;
}

// Position of the first unescaped occurrence of the character from start, or npos.
size_t findUnescaped(const std::string& text, char c, size_t start)
{
	for (size_t i = start; i < text.size(); ++i)
	{
		if (text[i] == '\\')
		{
			if (i + 1 >= text.size())
				return std::string::npos;
			++i;
		}
		else if (text[i] == c)
			return i;
	}
	return std::string::npos;
}

// Nested evaluations stop past this depth: a loop of labels, paths or parents in a damaged
// sheet ends here with the type's report.
constexpr uint32 MaxEvalDepth = 100;
// References that branch (a formula naming several paths, each naming several more) stay under
// the depth and still grow without bound: one evaluation and all it asks for share a budget.
constexpr uint32 MaxEvalSteps = 2000;
// One count per thread. It restarts when an evaluation enters at depth 0, so nested calls must
// pass a depth above 0, or they would renew the budget halfway through and a branching reference
// could run on.
thread_local uint32 EvalSteps = 0;

bool tooDeep(const CType& type, uint32 depth)
{
	if (depth == 0)
		EvalSteps = 0;
	// Depth 100 and step 2000 still pass; depth 101 or step 2001 is refused. The depth is tested
	// first, so a call that is too deep uses no step.
	if (depth <= MaxEvalDepth && ++EvalSteps <= MaxEvalSteps)
		return false;
	type.warning(false, "getDefinition", "Recurcive call on the same DFN, look for loop inheritances.");
	return true;
}

std::string buildErrorMarker(size_t offset)
{
	// Offset 3 gives "---^", which lines up under the fourth character of the text printed above
	// it. From 512 on there is no marker, which keeps the message short.
	return offset < 512 ? std::string(offset, '-') + "^" : std::string();
}

// First definition whose label equals the text exactly.
void replaceLabel(const std::vector<CType::CDefinition>& definitions, std::string& text)
{
	for (const CType::CDefinition& definition : definitions)
		if (definition.Label == text)
		{
			// The replacement is not looked up again: with a standing for b and b for c, the text
			// "a" becomes "b". Without a match the text stays as it was.
			text = definition.Value;
			return;
		}
}

// Numeric formula evaluation over the type's labels and the form's paths.
bool evaluateFormula(const CType& type, const CForm* form, const std::string& text, double& value, size_t& errorOffset,
                     std::string& errorText, uint32 depth)
{
	CMyEvalNumExpr expr(&type, form);
	int errorIndex = 0;
	CEvalNumExpr::TEvalError error = expr.evalExpression(text.c_str(), value, &errorIndex, depth);
	if (error == CEvalNumExpr::EvalOk)
		return true;
	// The offset counts from the start of the text passed in, so a caller that passes part of a
	// longer text must add where that part begins.
	errorOffset = errorIndex > 0 ? size_t(errorIndex) : 0;
	errorText = CEvalNumExpr::getErrorString(error);
	return false;
}

} // namespace

CType::CType() : Type(UnsignedInt), UIType(Edit) {}

CType::~CType() {}

bool CType::getDefinition(uint32 index, std::string& label, std::string& value) const
{
	// An index out of range leaves label and value untouched.
	if (index >= Definitions.size())
	{
		warning(false, "getDefinition", "Index out of bounds (%d >= %d)", int(index), int(Definitions.size()));
		return false;
	}
	label = Definitions[index].Label;
	value = Definitions[index].Value;
	return true;
}

void CType::getDependencies(std::set<std::string>&) const {}

const char* CType::getValueKindName(TValueKind kind)
{
	return kind < TypeCount ? ValueKindNames[kind] : "";
}

const char* CType::getUIHintName(TUIHint hint)
{
	return hint < UITypeCount ? UIHintNames[hint] : "";
}

bool CType::isUIHintCompatible(TValueKind kind, TUIHint hint)
{
	switch (kind)
	{
		case UnsignedInt:
		case SignedInt:
		case Double:
			return hint == Edit || hint == EditSpin || hint == NonEditableCombo;
		case String:
			return hint == Edit || hint == NonEditableCombo || hint == FileBrowser || hint == BigEdit;
		case Color:
			return hint == ColorEdit;
		default:
			return false;
	}
}

void CType::read(xmlNodePtr root)
{
	// The null tests come first so that strcmp doesn't receive a null name.
	if (!root || !root->name || strcmp(reinterpret_cast<const char*>(root->name), "TYPE") != 0)
		warning(true, "read", "XML Syntax error in block line %d, node (%s) should be TYPE.", nodeLine(root),
		        root && root->name ? reinterpret_cast<const char*>(root->name) : "");

	std::string value;
	if (!getProp(root, "Type", value))
		warning(true, "read", "XML Syntax error in TYPE block line %d, the Type argument was not found.",
		        nodeLine(root));
	// The search stops at TypeCount when no name matches, which is the value tested for the report
	// below.
	uint32 kind = 0;
	while (kind < TypeCount && value != ValueKindNames[kind])
		++kind;
	if (kind == TypeCount)
		warning(true, "read", "XML Syntax error in TYPE block line %d, the Type value is unknown (%s).", nodeLine(root),
		        value.c_str());
	Type = TValueKind(kind);

	// An unknown or absent UI falls back to Edit without a report, whereas an unknown Type is
	// reported.
	UIType = Edit;
	if (getProp(root, "UI", value))
		for (uint32 hint = 0; hint < UITypeCount; ++hint)
			if (value == UIHintNames[hint])
			{
				UIType = TUIHint(hint);
				break;
			}

	// These four are optional and their getProp results go unchecked. Clearing them first keeps
	// values of an earlier read from surviving when an attribute is absent.
	Default.clear();
	Min.clear();
	Max.clear();
	Increment.clear();
	getProp(root, "Default", Default);
	getProp(root, "Min", Min);
	getProp(root, "Max", Max);
	getProp(root, "Increment", Increment);

	// Cleared before the resize so that each entry starts empty; resize alone would keep old
	// labels and values.
	Definitions.clear();
	Definitions.resize(CIXml::countChildren(root, "DEFINITION"));
	size_t index = 0;
	for (xmlNodePtr child = CIXml::getFirstChildNode(root, "DEFINITION"); child && index < Definitions.size();
	     child = CIXml::getNextChildNode(child, "DEFINITION"), ++index)
	{
		if (!getProp(child, "Label", Definitions[index].Label))
			warning(true, "read", "XML Syntax error in DEFINITION block line %d, the Label argument was not found.",
			        nodeLine(child));
		if (!getProp(child, "Value", Definitions[index].Value))
			warning(true, "read", "XML Syntax error in DEFINITION block line %d, the Value argument was not found.",
			        nodeLine(child));
	}

	// The header shares the TYPE node: its Version and State are attributes beside Type and UI,
	// and COMMENTS and LOG are children beside the DEFINITION blocks.
	Header.read(root);
}

void CType::write(xmlDocPtr doc) const
{
	xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("TYPE"), nullptr);
	// From here the document owns the tree, so the nodes added below are freed along with it.
	xmlDocSetRootElement(doc, root);
	xmlSetProp(root, X("Type"), X(getValueKindName(Type)));
	xmlSetProp(root, X("UI"), X(getUIHintName(UIType)));
	// Empty optional attributes are left out, and read turns a missing one back into an empty
	// string, so nothing is lost between the two.
	if (!Default.empty())
		xmlSetProp(root, X("Default"), X(Default.c_str()));
	if (!Min.empty())
		xmlSetProp(root, X("Min"), X(Min.c_str()));
	if (!Max.empty())
		xmlSetProp(root, X("Max"), X(Max.c_str()));
	if (!Increment.empty())
		xmlSetProp(root, X("Increment"), X(Increment.c_str()));
	for (const CDefinition& definition : Definitions)
	{
		xmlNodePtr node = xmlNewChild(root, nullptr, X("DEFINITION"), nullptr);
		xmlSetProp(node, X("Label"), X(definition.Label.c_str()));
		xmlSetProp(node, X("Value"), X(definition.Value.c_str()));
	}
	Header.write(root);
}

// Picks the raw value from the atom, then the entry default of parentDfn, then the type default,
// and evaluates it as the mode asks. On failure, result may already hold the raw text and where
// its origin, so callers must rely on the returned bool. Nested calls pass depth + 1 to stay
// within the limits of tooDeep.
bool CType::getValue(std::string& result, const CForm* form, const CFormElmAtom* atom, const CFormDfn& parentDfn,
                     uint32 parentIndex, UFormElm::TEvalMode evaluate, UFormElm::TValueOrigin* where, uint32 depth,
                     const char* nodeName) const
{
	if (tooDeep(*this, depth))
		return false;
	if (!nodeName)
		nodeName = "";
	const char* formName = form ? form->getFilename().c_str() : "";

	// The raw value.
	if (atom && !atom->Value.empty())
	{
		// An atom with an empty value counts as unset and falls through to the defaults. An atom
		// that belongs to another form than the one asked for is reported as coming from a parent.
		result = atom->Value;
		if (where)
			*where = atom->Form == form ? UFormElm::OriginForm : UFormElm::OriginParentForm;
	}
	else if (parentIndex < parentDfn.getEntryCount() && !parentDfn.getEntry(parentIndex).getDefault().empty())
	{
		result = parentDfn.getEntry(parentIndex).getDefault();
		if (where)
			*where = UFormElm::OriginDfnDefault;
	}
	else
	{
		result = Default;
		if (where)
			*where = UFormElm::OriginTypeDefault;
	}

	// Here a label is replaced only when it makes up the whole value; formulas and templates stay
	// as written.
	if (evaluate == UFormElm::EvalDefinitions)
	{
		replaceLabel(Definitions, result);
		return true;
	}
	if (evaluate != UFormElm::EvalFull)
		return true;

	if (Type == UnsignedInt || Type == SignedInt || Type == Double)
	{
		// This first match covers the whole value and is exact. Labels inside a longer formula are
		// resolved later by CMyEvalNumExpr::evalValue, which ignores case.
		replaceLabel(Definitions, result);
		double value;
		size_t offset;
		std::string errorText;
		if (!evaluateFormula(*this, form, result, value, offset, errorText, depth + 1))
		{
			nodeWarning(false, nodeName, formName, "getValue", "Syntax error in expression: %s\n%s\n%s",
			            errorText.c_str(), result.c_str(), buildErrorMarker(offset).c_str());
			return false;
		}
		result = formatValue(value);
		return true;
	}

	// String template.
	std::string output;
	std::string token;
	size_t pos = 0;
	// The template is read from result while the text is built in output. For item_{$z33+4} the
	// plain part gives "item_", then "$z3" sets the width to 3, 3+4 evaluates to 7, and the format
	// "%03g" yields "item_007".
	while (pos < result.size())
	{
		size_t tokenStart = pos;
		TFormulaToken kind = nextFormulaToken(result, token, pos);
		if (kind == TokenEnd)
			break;
		if (kind == TokenString)
		{
			// A label has to equal the whole run of plain text between two special tokens, after
			// escapes are removed; a label within a longer run is left alone.
			replaceLabel(Definitions, token);
			output += token;
		}
		else if (kind == TokenFilename)
		{
			if (form)
				output += form->getFilename();
		}
		else if (kind == TokenDoubleQuote)
		{
			// The search starts after the opening quote and skips escaped characters, but substr
			// copies the raw text, so backslashes remain in the path.
			size_t close = findUnescaped(result, '"', pos);
			if (close == std::string::npos)
			{
				nodeWarning(false, nodeName, formName, "getValue", "Missing double quote\n%s\n%s", result.c_str(),
				            buildErrorMarker(result.size()).c_str());
				return false;
			}
			std::string path = result.substr(pos, close - pos);
			if (!form)
				return false;
			const CFormDfn* nodeParentDfn = nullptr;
			uint32 nodeIndex = 0xFFFFFFFF;
			const CFormDfn* nodeDfn = nullptr;
			const CType* nodeType = nullptr;
			CFormElm* node = nullptr;
			UFormDfn::TEntryType entryType;
			bool array;
			if (!form->Root.getNodeByName(path.c_str(), &nodeParentDfn, nodeIndex, &nodeDfn, &nodeType, &node,
			                              entryType, array, false, depth + 1))
				return false;
			if (entryType != UFormDfn::EntryType)
			{
				// tokenStart is the opening quote, so adding 1 puts the caret under the first
				// character of the path.
				nodeWarning(false, nodeName, formName, "getValue", "Node is not an atom (%s)\n%s\n%s", path.c_str(),
				            result.c_str(), buildErrorMarker(tokenStart + 1).c_str());
				return false;
			}
			// A path that can't be found fails the whole template, but a node that is found and
			// gives no value adds nothing and the template goes on. A node without an atom passes
			// null, so getValue takes the defaults.
			std::string value;
			if (nodeType && nodeParentDfn &&
			    nodeType->getValue(value, form,
			                       node && node->isAtom() ? static_cast<const CFormElmAtom*>(node) : nullptr,
			                       *nodeParentDfn, nodeIndex, UFormElm::EvalFull, nullptr, depth + 1, path.c_str()))
				output += value;
			pos = close + 1;
		}
		else // TokenBrace
		{
			size_t close = findUnescaped(result, '}', pos);
			if (close == std::string::npos)
			{
				nodeWarning(false, nodeName, formName, "getValue", "Missing closing quote\n%s\n%s", result.c_str(),
				            buildErrorMarker(result.size()).c_str());
				return false;
			}
			size_t exprStart = pos;
			char width = 0;
			// The prefix is "$z" and a single digit, so widths run from 0 to 9, and a second digit
			// already belongs to the expression. The length test keeps the three lookups before
			// the closing brace.
			if (close - pos >= 3 && result[pos] == '$' && result[pos + 1] == 'z' && result[pos + 2] >= '0' &&
			    result[pos + 2] <= '9')
			{
				width = result[pos + 2];
				exprStart = pos + 3;
			}
			std::string expression = result.substr(exprStart, close - exprStart);
			double value;
			size_t offset;
			std::string errorText;
			if (!evaluateFormula(*this, form, expression, value, offset, errorText, depth + 1))
			{
				// The offset is relative to the expression, so exprStart is added to place the
				// caret in the whole template.
				nodeWarning(false, nodeName, formName, "getValue", "Syntax error in expression: %s\n%s\n%s",
				            errorText.c_str(), result.c_str(), buildErrorMarker(exprStart + offset).c_str());
				return false;
			}
			char format[8];
			// Without a width the format becomes "%00g", where the repeated zero flag pads
			// nothing, so 7 prints as "7".
			snprintf(format, sizeof(format), "%%0%cg", width ? width : '0');
			output += formatReal(format, value).substr(0, 199);
			pos = close + 1;
		}
	}
	// Replaced only now, because the loop above and its messages still read the template from
	// result.
	result = output;
	return true;
}

void CType::warning(bool exception, const char* function, const char* format, ...) const
{
	VX_DORVAIN_FORMAT(message, format);
	VXDORVAIN::warning(exception, "(CType::%s) : %s", function, message);
}

// The node name comes before the form name here, but the message prints the form first. Both are
// plain strings, so swapped arguments would compile unnoticed.
void CType::nodeWarning(bool exception, const char* nodeName, const char* formName, const char* function,
                        const char* format, ...) const
{
	VX_DORVAIN_FORMAT(message, format);
	VXDORVAIN::warning(exception, "(CType::%s) In form (%s) in node (%s) : %s", function, formName, nodeName, message);
}

} // namespace VXDORVAIN

namespace VXDORVAIN
{

// Resolves one operand of a formula, trying "$filename", then the type's labels, then a path in
// the form, and last the base class. The order matters: a label hides a node of the same name.
CEvalNumExpr::TEvalError CMyEvalNumExpr::evalValue(const char* value, double& result, uint32 depth)
{
	// Without a form the base class handles the operand directly, so labels are not looked up
	// either.
	if (!Form || !value)
		return CEvalNumExpr::evalValue(value, result, depth);
	std::string token = value;
	if (token == "$filename")
	{
		std::string name = CFile::getFilenameWithoutExtension(Form->getFilename());
		// Steps back over the trailing digits: "sword_012" stops at index 6 and gives 12. A name
		// without trailing digits gives 0, and so does one made up of digits alone.
		size_t digits = name.size();
		while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
			--digits;
		result = 0;
		if (digits < name.size() && digits > 0 && sscanf(name.c_str() + digits, "%lf", &result) != 1)
			result = 0;
		return EvalOk;
	}
	for (const CType::CDefinition& definition : Type->Definitions)
	{
		if (toLower(definition.Label) == toLower(token))
		{
			// A label may name another label, or itself.
			if (tooDeep(*Type, depth))
				return EvalUnknownValue;
			// The label's value is itself a formula, so it gets its own evaluator one level
			// deeper, and its error code becomes the result of this operand.
			CMyEvalNumExpr nested(Type, Form);
			return nested.evalExpression(definition.Value.c_str(), result, nullptr, depth + 1);
		}
	}
	// A leading "#" asks whether the node has a value: 1 for non-empty text, 0 when the text is
	// empty or can't be evaluated. If the path names no single atom, the operand goes to the base
	// class with its "#" still in place.
	bool test = !token.empty() && token[0] == '#';
	std::string path = test ? token.substr(1) : token;
	const CFormDfn *parentDfn = nullptr, *nodeDfn = nullptr;
	const CType* nodeType = nullptr;
	CFormElm* node = nullptr;
	uint32 index = 0;
	UFormDfn::TEntryType kind;
	bool array = false;
	// A null node is accepted, since the entry may exist in the definition without being set in
	// the form; getValue then uses the defaults.
	if (Form->Root.getNodeByName(path.c_str(), &parentDfn, index, &nodeDfn, &nodeType, &node, kind, array, false,
	                             depth + 1) &&
	    kind == UFormDfn::EntryType && !array && parentDfn && (!node || node->isAtom()))
	{
		vxassert(nodeType);
		std::string text;
		if (nodeType && nodeType->getValue(text, Form, static_cast<const CFormElmAtom*>(node), *parentDfn, index,
		                                   UFormElm::EvalFull, nullptr, depth + 1, path.c_str()))
		{
			if (test)
			{
				result = text.empty() ? 0 : 1;
				return EvalOk;
			}
			// Text that doesn't convert to a number isn't an error yet: control falls through to
			// the base class, which gets the original operand and not this text.
			if (Form->Root.convertValue(result, text.c_str()))
				return EvalOk;
		}
		if (test)
		{
			result = 0;
			return EvalOk;
		}
	}
	return CEvalNumExpr::evalValue(value, result, depth);
}

} // namespace VXDORVAIN
