// Helpers shared by the sources of the form-sheet module.
#ifndef VX_DORVAIN_PRIVATE_H
#define VX_DORVAIN_PRIVATE_H

#include <cstdarg>
#include <cstdio>
#include <string>

#include <libxml/tree.h>

namespace VXDORVAIN
{

// Report texts are cut to this many bytes, terminator included.
const size_t MessageSize = 1024;

// printf into a report buffer of MessageSize bytes, in the "C" conventions (VXMISC::vformatC).
void formatMessage(char *buffer, const char *format, va_list args);

// Line number of an XML node, for "line %d" in reports.
int nodeLine(const xmlNode *node);

// Attribute text; false when the attribute is absent.
bool getProp(const xmlNode *node, const char *name, std::string &result);

} // namespace VXDORVAIN

#define VX_DORVAIN_FORMAT(buffer, format)                                                                              \
	char buffer[VXDORVAIN::MessageSize];                                                                               \
	{                                                                                                                  \
		va_list vxArgs;                                                                                                \
		va_start(vxArgs, format);                                                                                      \
		VXDORVAIN::formatMessage(buffer, format, vxArgs);                                                              \
		va_end(vxArgs);                                                                                                \
	}

#endif
