// The reporting function every class of the form-sheet module goes through.
#ifndef VX_DORVAIN_FORM_WARNING_H
#define VX_DORVAIN_FORM_WARNING_H

#include "vyx/misc/common.h"

namespace VXDORVAIN
{

// Formats the message (at most 1023 characters kept). With exception set it throws
// EXmlParsingError("Vyx::Dorvain <message>"); otherwise it writes that text on the warning log.
void warning(bool exception, const char* format, ...) VX_PRINTF(2, 3);

} // namespace VXDORVAIN

#endif
