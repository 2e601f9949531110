// The slot of a virtual operation in its class's table, counted as the engine's interfaces are
// documented: the destructor is slot 0, the operations declared after it follow from 1.
#ifndef VX_TEST_SOUND_VIRTUAL_SLOT_H
#define VX_TEST_SOUND_VIRTUAL_SLOT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace VXTEST
{

constexpr std::size_t NotVirtual = ~std::size_t(0);

// For a class whose first virtual operation is its destructor. The common C++ ABI stores a
// pointer to a virtual member as one plus its byte offset in the table, and gives a virtual
// destructor two entries.
template <class TMember> std::size_t virtualSlotOf(TMember member)
{
	static_assert(sizeof(TMember) == 2 * sizeof(std::uintptr_t));
	std::uintptr_t raw[2];
	std::memcpy(raw, &member, sizeof(raw));
	if ((raw[0] & 1) == 0)
		return NotVirtual;
	return (raw[0] - 1) / sizeof(void*) - 1;
}

} // namespace VXTEST

#endif
