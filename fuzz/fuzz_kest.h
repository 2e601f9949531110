// What the Kest fuzz targets share.
#ifndef VYX_FUZZ_KEST_H
#define VYX_FUZZ_KEST_H

#include <memory>

#include "vyx/kest/primitive.h"
#include "vyx/misc/class_registry.h"

namespace VYXFUZZ
{

// Registers the primitive classes unless the program has already done so.
inline void ensurePrimitiveClasses()
{
	std::unique_ptr<VXMISC::IClassable> probe(VXMISC::CClassRegistry::create("CPrimNode"));
	if (!probe)
		VXKEST::registerPrimitiveClasses();
}

} // namespace VYXFUZZ

#endif
