// Shared set-up of the Kest tests: classes registered once, warning capture, small builders.
#ifndef VX_KEST_TEST_SUPPORT_H
#define VX_KEST_TEST_SUPPORT_H

#include <string>

#include "../misc/text_log_capture.h"
#include "vyx/kest/primitive.h"

namespace VXKESTTEST
{

inline VXKEST::CPropertyString* str(const char* value)
{
	return new VXKEST::CPropertyString(value);
}

// A primitive of a kind with a "class" and optionally a "name".
template <class T> T* make(const char* className = nullptr, const char* name = nullptr)
{
	T* p = new T;
	if (className)
		p->addPropertyByName("class", str(className));
	if (name)
		p->addPropertyByName("name", str(name));
	return p;
}

} // namespace VXKESTTEST

#endif
