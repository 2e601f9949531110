// Helpers shared by the sources of the form-sheet module.
#include "dorvain_private.h"

#include <libxml/xmlmemory.h>

#include "vyx/misc/i_xml.h"
#include "vyx/misc/number_text.h"

namespace VXDORVAIN
{

void formatMessage(char* buffer, const char* format, va_list args)
{
	if (!format)
	{
		buffer[0] = 0;
		return;
	}
	// A negative count is taken as failed formatting and gives an empty text. The last byte is
	// then zeroed, so a cut text still ends inside the buffer.
	int n = VXMISC::vformatC(buffer, MessageSize, format, args);
	if (n < 0)
		buffer[0] = 0;
	buffer[MessageSize - 1] = 0;
}

int nodeLine(const xmlNode* node)
{
	return VXMISC::CIXml::getLineNumber(node);
}

// When the attribute is absent, result keeps what it held before.
bool getProp(const xmlNode* node, const char* name, std::string& result)
{
	xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
	if (!value)
		return false;
	// Copied before xmlFree, because xmlGetProp returns a string that the caller owns.
	result = reinterpret_cast<const char*>(value);
	xmlFree(value);
	return true;
}

} // namespace VXDORVAIN
