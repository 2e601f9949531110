// Forms, and the reporting function of the form-sheet module.
#include "vyx/dorvain/form.h"

#include "dorvain_private.h"
#include "vyx/dorvain/form_dfn.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXDORVAIN
{

void warning(bool exception, const char *format, ...)
{
	VX_DORVAIN_FORMAT(message, format);
	if (exception)
	{
		std::string reason = std::string("Vyx::Dorvain ") + message;
		if (reason.size() > MessageSize - 1)
			reason.resize(MessageSize - 1);
		throw EXmlParsingError(reason);
	}
	vxwarning("Vyx::Dorvain %s", message);
}

CForm::CForm() : Root(this, nullptr, nullptr, 0xFFFFFFFF)
{
	for (CFormElmStruct *&extra : ExtraElements)
		extra = new CFormElmStruct(this, nullptr, nullptr, 0xFFFFFFFF);
}

CForm::~CForm()
{
	for (CFormElmStruct *extra : ExtraElements)
		delete extra;
}

UForm *CForm::getParentForm(uint32 parent) const
{
	vxassert(parent < Parents.size());
	return parent < Parents.size() ? Parents[parent].Form.getPtr() : nullptr;
}

void CForm::write(IStream &)
{
	// Form writing is built with the element kinds.
}

void CForm::getDependencies(std::set<std::string> &dependencies) const
{
	dependencies.insert(toLower(CFile::getFilename(Filename)));
}

void CForm::read(xmlNodePtr, CFormLoader &, CFormDfn *, const char *filename)
{
	Filename = CFile::getFilename(filename ? filename : "");
	Parents.clear();
	// Form reading is built with the element kinds.
	warning(true, "read", "Form reading is not available.");
}

void CForm::warning(bool exception, const char *function, const char *format, ...) const
{
	VX_DORVAIN_FORMAT(message, format);
	VXDORVAIN::warning(exception, "(CForm::%s) in form (%s) : %s", function, Filename.c_str(), message);
}

} // namespace VXDORVAIN
