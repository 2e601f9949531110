// Module and symbol look-up of code addresses, for the call stacks of crash reports.
// A module's own symbol table names every function, hidden ones included; the dynamic linker's
// answer is the fall-back.
#ifndef VX_WIN_DEBUG_HELP_H
#define VX_WIN_DEBUG_HELP_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "vyx/misc/types_vx.h"

namespace VXWIN
{

// A function symbol: its name as the module spells it (mangled) and its start address.
struct CSymbolMatch
{
	std::string Name;
	uint64_t Start = 0;
};

// In the bytes of a 64-bit little-endian ELF file, the function symbol whose range holds the
// module-relative address: the full symbol table first, then the dynamic one. Every offset,
// size and count is checked against the image; a damaged image finds nothing.
VX_EXPORT bool findImageSymbol(const uint8_t* image, size_t size, uint64_t address, CSymbolMatch& match);

// What is known of a code address of this process.
struct CAddressInfo
{
	std::string ModulePath; // empty when the address lies in no module
	std::string Symbol;     // mangled name, empty when none is found
	uintptr_t SymbolStart = 0;
};

// The module of the address (through the loaded modules' program headers) and its symbol (from
// the module's file, else from the dynamic linker). False when no module holds the address.
VX_EXPORT bool findAddress(uintptr_t address, CAddressInfo& info);

} // namespace VXWIN

#endif
