// Public interface of the elements of a form's tree.
#ifndef VX_DORVAIN_U_FORM_ELM_H
#define VX_DORVAIN_U_FORM_ELM_H

#include "vyx/dorvain/types_dorvain.h"

namespace VXDORVAIN
{

class UFormElm
{
public:
	// How far a value is evaluated: the raw text, labels replaced, or formulas computed too.
	enum TEvalMode
	{
		EvalRaw = 0,
		EvalDefinitions,
		EvalFull,
	};

	// Where a node or a value came from.
	enum TValueOrigin
	{
		OriginForm = 0,
		OriginParentForm,
		OriginDfnDefault,
		OriginTypeDefault,
	};

	virtual ~UFormElm() {}

	// Finds the element at a path from this one. True also when the path is valid but the form
	// stores nothing there (result null).
	virtual bool getNodeByName(UFormElm **result, const char *name, TValueOrigin *where, bool verbose,
							   uint32 round) = 0;
	virtual bool getNodeByName(const UFormElm **result, const char *name, TValueOrigin *where, bool verbose,
							   uint32 round) const = 0;

	virtual bool isAtom() const = 0;
};

} // namespace VXDORVAIN

#endif
