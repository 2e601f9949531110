// Helpers shared by the sources of the form-sheet module.
#include "dorvain_private.h"

#include <libxml/xmlmemory.h>

#include "vyx/misc/string_common.h"

namespace VXDORVAIN
{

namespace
{
locale_t cLocale()
{
	static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
	return loc;
}
} // namespace

CCLocaleScope::CCLocaleScope() : _Previous(uselocale(cLocale())) {}

CCLocaleScope::~CCLocaleScope() { uselocale(_Previous); }

void formatMessage(char *buffer, const char *format, va_list args)
{
	CCLocaleScope scope;
	VXMISC::formatAndCut(buffer, MessageSize, format, args);
}

int nodeLine(const xmlNode *node) { return node ? int(xmlGetLineNo(node)) : 0; }

bool getProp(const xmlNode *node, const char *name, std::string &result)
{
	xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
	if (!value)
		return false;
	result = reinterpret_cast<const char *>(value);
	xmlFree(value);
	return true;
}

} // namespace VXDORVAIN
