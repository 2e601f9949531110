// The exception that ends a collision operation after a fatal error was logged.
#ifndef VX_PACS_ERROR_H
#define VX_PACS_ERROR_H

#include <string>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

namespace VXPACS
{

// Inconsistent collision data: the error log holds the same text.
class EPacsError : public VXMISC::Exception
{
public:
	explicit EPacsError(const std::string& reason) : VXMISC::Exception(reason) {}
};

} // namespace VXPACS

// A fatal error: logged with the site's position (vxerror returns), then the operation ends.
#define vxpacsfatal(...) (vxerror(__VA_ARGS__), throw VXPACS::EPacsError(VXMISC::toString(__VA_ARGS__)))

#endif
