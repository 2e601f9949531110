// Elements of a form's tree: structs, virtual structs, arrays and atoms.
#ifndef VX_DORVAIN_FORM_ELM_H
#define VX_DORVAIN_FORM_ELM_H

#include "vyx/dorvain/types_dorvain.h"
#include <string>
#include <vector>

#include "vyx/dorvain/u_form_dfn.h"
#include "vyx/dorvain/u_form_elm.h"
#include "vyx/misc/common.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"

namespace VXDORVAIN
{

class CForm;
class CFormDfn;
class CType;

class CFormElm : public UFormElm
{
public:
	// What the path walk does with missing and found elements.
	enum TPathAction
	{
		FindNode = 0,
		CreateNode,
		DeleteNode,
	};

	CFormElm(CForm *form, CFormElm *parentNode, const CFormDfn *parentDfn, uint32 parentIndex);
	~CFormElm() override;

	// UFormElm
	bool getNodeByName(UFormElm **result, const char *name, TValueOrigin *where, bool verbose,
					   uint32 round) override;
	bool getNodeByName(const UFormElm **result, const char *name, TValueOrigin *where, bool verbose,
					   uint32 round) const override;
	bool isAtom() const override { return false; }

	// The walk from this element: owner definition, entry index, node definition, node type,
	// node, entry kind and array flag of what the path names.
	bool getNodeByName(const char *name, const CFormDfn **parentDfn, uint32 &indexDfn, const CFormDfn **nodeDfn,
					   const CType **nodeType, CFormElm **node, UFormDfn::TEntryType &type, bool &array,
					   bool verbose, uint32 round) const;

	// The path parser and walk; the starting point is given by the in/out values.
	static bool getInternalNodeByName(CForm *form, const char *name, const CFormDfn **parentDfn, uint32 &indexDfn,
									  const CFormDfn **nodeDfn, const CType **nodeType, CFormElm **node,
									  UFormDfn::TEntryType &type, bool &array, TPathAction action, bool &created,
									  bool verbose, uint32 round);

	// Text to value; a failure is reported through warning ("convertValue").
	bool convertValue(sint8 &result, const char *value) const;
	bool convertValue(uint8 &result, const char *value) const;
	bool convertValue(sint16 &result, const char *value) const;
	bool convertValue(uint16 &result, const char *value) const;
	bool convertValue(sint32 &result, const char *value) const;
	bool convertValue(uint32 &result, const char *value) const;
	bool convertValue(float &result, const char *value) const;
	bool convertValue(double &result, const char *value) const;
	bool convertValue(bool &result, const char *value) const;
	bool convertValue(VXMISC::CRGBA &result, const char *value) const;

	// The element's path from its root (null child), or its parent's path and the child's step.
	virtual void getFormName(std::string &result, const CFormElm *child = nullptr) const = 0;
	CFormElm *getParent() const { return Parent; }
	CForm *getForm() const { return Form; }

	virtual void warning(bool exception, const char *function, const char *format, ...) const VX_PRINTF(4, 5);

	CForm *Form;
	CFormElm *Parent;
	const CFormDfn *OwnerDfn;
	uint32 OwnerIndex;
};

class CFormElmStruct : public CFormElm
{
public:
	class CMember
	{
	public:
		CMember() : Element(nullptr) {}
		std::string Name;
		CFormElm *Element;
	};

	CFormElmStruct(CForm *form, CFormElm *parentNode, const CFormDfn *parentDfn, uint32 parentIndex);
	~CFormElmStruct() override;

	void getFormName(std::string &result, const CFormElm *child = nullptr) const override;

	VXMISC::CSmartPtr<CFormDfn> FormDfn;
	std::vector<CMember> Elements;
};

class CFormElmAtom : public CFormElm
{
public:
	CFormElmAtom(CForm *form, CFormElm *parentNode, const CFormDfn *parentDfn, uint32 parentIndex);

	bool isAtom() const override { return true; }
	void getFormName(std::string &result, const CFormElm *child = nullptr) const override;

	void setValue(const char *value) { Value = value ? value : ""; }
	void getRawValue(std::string &result) const { result = Value; }

	const CType *Type;
	std::string Value;
};

} // namespace VXDORVAIN

#endif
