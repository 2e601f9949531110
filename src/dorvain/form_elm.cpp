// Elements of a form's tree.
#include "vyx/dorvain/form_elm.h"

#include "dorvain_private.h"
#include "vyx/dorvain/form.h"
#include "vyx/dorvain/form_dfn.h"
#include "vyx/dorvain/value_conversion.h"

namespace VXDORVAIN
{

CFormElm::CFormElm(CForm *form, CFormElm *parentNode, const CFormDfn *parentDfn, uint32 parentIndex)
	: Form(form), Parent(parentNode), OwnerDfn(parentDfn), OwnerIndex(parentIndex)
{
}

CFormElm::~CFormElm() {}

bool CFormElm::getNodeByName(UFormElm **result, const char *name, TValueOrigin *where, bool verbose,
							 uint32 round)
{
	const UFormElm *constResult = nullptr;
	bool ok = static_cast<const CFormElm *>(this)->getNodeByName(&constResult, name, where, verbose, round);
	if (ok && result)
		*result = const_cast<UFormElm *>(constResult);
	return ok;
}

bool CFormElm::getNodeByName(const UFormElm **result, const char *name, TValueOrigin *where, bool verbose,
							 uint32 round) const
{
	const CFormDfn *parentDfn = OwnerDfn;
	uint32 indexDfn = OwnerIndex;
	const CFormDfn *nodeDfn = nullptr;
	const CType *nodeType = nullptr;
	CFormElm *node = const_cast<CFormElm *>(this);
	UFormDfn::TEntryType type;
	bool array;
	if (!getNodeByName(name, &parentDfn, indexDfn, &nodeDfn, &nodeType, &node, type, array, verbose, round))
		return false;
	if (result)
		*result = node;
	if (where && node)
		*where = node->Form == Form ? OriginForm : OriginParentForm;
	return true;
}

bool CFormElm::getNodeByName(const char *name, const CFormDfn **parentDfn, uint32 &indexDfn,
							 const CFormDfn **nodeDfn, const CType **nodeType, CFormElm **node,
							 UFormDfn::TEntryType &type, bool &array, bool verbose, uint32 round) const
{
	*parentDfn = OwnerDfn;
	indexDfn = OwnerIndex;
	*nodeDfn = nullptr;
	*nodeType = nullptr;
	*node = const_cast<CFormElm *>(this);
	bool created;
	return getInternalNodeByName(Form, name, parentDfn, indexDfn, nodeDfn, nodeType, node, type, array, FindNode,
								 created, verbose, round);
}

bool CFormElm::getInternalNodeByName(CForm *, const char *, const CFormDfn **, uint32 &, const CFormDfn **,
									 const CType **, CFormElm **, UFormDfn::TEntryType &, bool &, TPathAction,
									 bool &created, bool, uint32)
{
	// The path walk is built with the element kinds; until then no path resolves.
	created = false;
	return false;
}

#define VX_CONVERT_MEMBER(T)                                                                                           \
	bool CFormElm::convertValue(T &result, const char *value) const                                                    \
	{                                                                                                                  \
		return convertText(result, value, [this](const char *message) { warning(false, "convertValue", "%s", message); }); \
	}

VX_CONVERT_MEMBER(sint8)
VX_CONVERT_MEMBER(uint8)
VX_CONVERT_MEMBER(sint16)
VX_CONVERT_MEMBER(uint16)
VX_CONVERT_MEMBER(sint32)
VX_CONVERT_MEMBER(uint32)
VX_CONVERT_MEMBER(float)
VX_CONVERT_MEMBER(double)
VX_CONVERT_MEMBER(bool)
VX_CONVERT_MEMBER(VXMISC::CRGBA)

#undef VX_CONVERT_MEMBER

void CFormElm::warning(bool exception, const char *function, const char *format, ...) const
{
	VX_DORVAIN_FORMAT(message, format);
	std::string path;
	getFormName(path);
	VXDORVAIN::warning(exception, "(CFormElm::%s) on node (%s) in form (%s) : %s", function, path.c_str(),
					   Form ? Form->getFilename().c_str() : "", message);
}

CFormElmStruct::CFormElmStruct(CForm *form, CFormElm *parentNode, const CFormDfn *parentDfn, uint32 parentIndex)
	: CFormElm(form, parentNode, parentDfn, parentIndex)
{
}

CFormElmStruct::~CFormElmStruct()
{
	for (CMember &member : Elements)
		delete member.Element;
}

void CFormElmStruct::getFormName(std::string &result, const CFormElm *) const { result.clear(); }

CFormElmAtom::CFormElmAtom(CForm *form, CFormElm *parentNode, const CFormDfn *parentDfn, uint32 parentIndex)
	: CFormElm(form, parentNode, parentDfn, parentIndex), Type(nullptr)
{
}

void CFormElmAtom::getFormName(std::string &result, const CFormElm *) const { result.clear(); }

} // namespace VXDORVAIN
