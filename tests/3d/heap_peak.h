// The most heap a piece of code holds at once. Every engine allocation goes through posix_memalign
// (the global operator new of src/misc/core/common.cpp); the 3d test binary puts its own in front
// of the next one (heap_peak.cpp), which, while a CHeapPeak lives, reads the heap in use after
// each allocation of the thread that made it.
#ifndef VX_TEST_3D_HEAP_PEAK_H
#define VX_TEST_3D_HEAP_PEAK_H

#include <cstddef>

namespace VXTEST
{

class CHeapPeak
{
public:
	CHeapPeak();
	~CHeapPeak();
	CHeapPeak(const CHeapPeak&) = delete;
	CHeapPeak& operator=(const CHeapPeak&) = delete;
	// The most the heap held beyond what it held when this began.
	size_t bytes() const;
	// The bytes asked for through posix_memalign since this began, freed or not.
	size_t allocated() const;
};

} // namespace VXTEST

#endif
