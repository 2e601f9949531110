// An assertion whose reported expression text is given apart from the condition tested, for
// checks whose condition is a value computed before.
#ifndef VX_KEST_KEST_ASSERT_H
#define VX_KEST_KEST_ASSERT_H

#include "vyx/misc/debug.h"

// Each place of use has its own static flag, which is handed to assertFailed; once it is set, the
// condition is no longer evaluated, so it must have no side effects the code relies on. The
// debugger break happens only if assertFailed returns true. The do/while (0) makes the macro a
// single statement, usable in an if without braces.
#define kestassert(cond, text)                                                                                         \
	do                                                                                                                 \
	{                                                                                                                  \
		static std::atomic<bool> vxIgnoreSite{false};                                                                  \
		if (!vxIgnoreSite && !(cond))                                                                                  \
		{                                                                                                              \
			if (VXMISC::assertFailed(vxIgnoreSite, __LINE__, __FILE__, VX_FUNCTION, text))                             \
				VX_DEBUG_BREAK;                                                                                        \
		}                                                                                                              \
	} while (0)

#endif
