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
	~CFormLoader() override;

	CForm* loadForm(const char* filename) override;
	CFormDfn* loadFormDfn(const char* filename) override;
	UType* loadFormType(const char* filename) override;

	CType* loadType(const char* filename);
	// The forms being read, each inside the read of its child.
	uint32 formNesting() const { return _FormNesting; }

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
};

} // namespace VXDORVAIN

#endif
