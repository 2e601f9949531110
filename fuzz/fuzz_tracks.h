// What the track fuzz target and the track tests share.
#ifndef VYX_FUZZ_TRACKS_H
#define VYX_FUZZ_TRACKS_H

#include <typeinfo>

#include "vyx/3d/register_3d.h"
#include "vyx/3d/track_keyframer.h"
#include "vyx/misc/class_registry.h"

namespace VYXFUZZ
{

// Registers a class unless the registry holds that name already.
inline void addClassOnce(const char* name, VXMISC::CClassRegistry::TCreateFunction creator, const char* type)
{
	if (VXMISC::IClassable* existing = VXMISC::CClassRegistry::create(name))
	{
		delete existing;
		return;
	}
	VXMISC::CClassRegistry::registerClass(name, creator, type);
}

} // namespace VYXFUZZ

#endif
