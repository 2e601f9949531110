// Argument reading of the memory-access debug commands (the commands themselves live in the
// engine's command list).
#ifndef VX_DEBUG_COMMANDS_H
#define VX_DEBUG_COMMANDS_H

#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

// writeaccess [<adr> [<value>]]: the address (0 by default or when not a number) and the byte
// (123 by default, 0 when not a decimal number from 0 to 255).
void readWriteAccessArgs(const std::vector<std::string>& args, uint32& address, uint8& value);
// readaccess [<adr>]: the address when there is exactly one argument, else 0.
uint32 readReadAccessArgs(const std::vector<std::string>& args);

} // namespace VXMISC

#endif
