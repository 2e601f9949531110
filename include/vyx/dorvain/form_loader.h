// The form loader: finds, parses and caches forms, definitions and types by file name.
#ifndef VX_DORVAIN_FORM_LOADER_H
#define VX_DORVAIN_FORM_LOADER_H

#include <map>
#include <string>

#include "vyx/dorvain/form.h"
#include "vyx/dorvain/form_dfn.h"
#include "vyx/dorvain/type.h"
#include "vyx/dorvain/u_form_loader.h"
#include "vyx/misc/common.h"
#include "vyx/misc/smart_ptr.h"

namespace VXDORVAIN
{

class CFormLoader : public UFormLoader
{
public:
	// The deepest chain of parent forms, or of definitions that name parents and sub-definitions,
	// that is read: well past the levels a value is looked up through. Reading a longer one would
	// nest a read for each file, until the stack runs out.
	static constexpr uint32 MaxNesting = 256;
	// The most struct members one form's read makes (each struct of a file gets one for each
	// entry of its definition, if the file holds it or not): a few MB of empty structs of a
	// large definition would otherwise take GBs. Real sheets make thousands.
	static constexpr uint32 MaxFormMembers = 1u << 22;

	// Another limit for the forms this loader reads (tests lower it).
	void setFormMemberLimit(uint32 limit) { _FormMemberLimit = limit; }
	uint32 formMemberLimit() const { return _FormMemberLimit; }

	~CFormLoader() override;

	CForm* loadForm(const char* filename) override;
	CFormDfn* loadFormDfn(const char* filename) override;
	UType* loadFormType(const char* filename) override;

	CType* loadType(const char* filename);
	// The forms being read, each inside the read of its child.
	uint32 formNesting() const { return _FormNesting; }
	// The definitions being read, each inside the read of the one that names it.
	uint32 dfnNesting() const { return _DfnNesting; }

	// Reports with "(CFormLoader::%s) : %s"; the loader itself always passes false.
	virtual void warning(bool exception, const char* function, const char* format, ...) const VX_PRINTF(4, 5);

private:
	typedef std::map<std::string, VXMISC::CRefPtr<CType>> TTypeMap;
	typedef std::map<std::string, VXMISC::CRefPtr<CFormDfn>> TFormDfnMap;
	typedef std::map<std::string, VXMISC::CRefPtr<CForm>> TFormMap;

	TTypeMap _MapType;
	TFormDfnMap _MapFormDfn;
	TFormMap _MapForm;
	uint32 _FormNesting = 0;
	uint32 _DfnNesting = 0;
	uint32 _FormMemberLimit = MaxFormMembers;
};

} // namespace VXDORVAIN

#endif
