// Value types of form sheets (.typ files): kind, editing hint, default, bounds, labels, and the
// evaluation of raw values (labels, numeric formulas, string templates).
#ifndef VX_DORVAIN_TYPE_H
#define VX_DORVAIN_TYPE_H

#include <string>
#include <vector>

#include <libxml/tree.h>

#include "vyx/dorvain/header.h"
#include "vyx/dorvain/u_form_elm.h"
#include "vyx/dorvain/u_type.h"
#include "vyx/misc/common.h"
#include "vyx/misc/eval_num_expr.h"

namespace VXDORVAIN
{

class CForm;
class CFormDfn;
class CFormElmAtom;

class CType : public UType
{
public:
	typedef TType TValueKind;
	typedef TUI TUIHint;

	class CDefinition
	{
	public:
		std::string Label;
		std::string Value;
	};

	CType();
	~CType() override;

	// UType
	TType getType() const override { return Type; }
	const std::string& getDefault() const override { return Default; }
	const std::string& getMin() const override { return Min; }
	const std::string& getMax() const override { return Max; }
	const std::string& getIncrement() const override { return Increment; }
	uint32 getDefinitionCount() const override { return uint32(Definitions.size()); }
	bool getDefinition(uint32 index, std::string& label, std::string& value) const override;
	const std::string& getComment() const override { return Header.Comments; }
	void getDependencies(std::set<std::string>& dependencies) const override;

	// Reports with "(CType::%s) In form (%s) in node (%s) : %s".
	virtual void nodeWarning(bool exception, const char* nodeName, const char* formName, const char* function,
	                         const char* format, ...) const VX_PRINTF(6, 7);
	// Reports with "(CType::%s) : %s".
	virtual void warning(bool exception, const char* function, const char* format, ...) const VX_PRINTF(4, 5);

	// Fills the type from its TYPE root element; errors throw EXmlParsingError.
	void read(xmlNodePtr root);
	// Builds the TYPE root element of the document.
	void write(xmlDocPtr doc) const;

	// The value of an atom: the raw text (form, parent form, entry default, type default), turned
	// into its final text by the mode. "where" receives the origin of the raw value.
	bool getValue(std::string& result, const CForm* form, const CFormElmAtom* atom, const CFormDfn& parentDfn,
	              uint32 parentIndex, UFormElm::TEvalMode evaluate, UFormElm::TValueOrigin* where, uint32 depth,
	              const char* nodeName) const;

	static const char* getValueKindName(TValueKind kind);
	static const char* getUIHintName(TUIHint hint);
	static bool isUIHintCompatible(TValueKind kind, TUIHint hint);

	CFileHeader Header;
	TValueKind Type;
	TUIHint UIType;
	std::string Default;
	std::string Min;
	std::string Max;
	std::string Increment;
	std::vector<CDefinition> Definitions;
};

// The expression evaluator bound to one value of a type in a form: labels of the type, the
// number ending the form's file name ("$filename"), and node paths ('#' before one tests that
// its value is not empty).
class CMyEvalNumExpr : public VXMISC::CEvalNumExpr
{
public:
	CMyEvalNumExpr(const CType* type, const CForm* form) : Form(form), Type(type) {}
	TEvalError evalValue(const char* value, double& result, uint32 depth) override;

	const CForm* Form;
	const CType* Type;
};

} // namespace VXDORVAIN

#endif
