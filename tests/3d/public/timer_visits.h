// What the profiler's bench saw, for the tests of the timed public objects.
#ifndef VX3D_TEST_TIMER_VISITS_H
#define VX3D_TEST_TIMER_VISITS_H

#include <string>

#include "vyx/misc/hierarchical_timer.h"

namespace VX3DTEST
{

// The visits of the scopes met since the bench started, by name, at any depth.
inline VXMISC::uint64 visits(const VXMISC::CHTimer::CNode& node, const std::string& name)
{
	VXMISC::uint64 n = 0;
	for (const VXMISC::CHTimer::CNode* s : node.Sons)
		n += (s->Owner->getName() == name ? s->NumVisits : 0) + visits(*s, name);
	return n;
}

} // namespace VX3DTEST

#endif
