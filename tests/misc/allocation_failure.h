// Failure injection for the allocations of the misc test binary. Every engine allocation goes
// through posix_memalign (the global operator new of src/misc/core/common.cpp); the binary puts its
// own posix_memalign in front of the C library's (allocation_failure.cpp). While a
// CAllocationFailure lives, the allocation that comes after the first `skip` ones on the
// thread that made it fails once (operator new then throws, its nothrow form returns null);
// every other allocation is served as usual.
#ifndef VX_TEST_ALLOCATION_FAILURE_H
#define VX_TEST_ALLOCATION_FAILURE_H

namespace VXTEST
{

class CAllocationFailure
{
public:
	explicit CAllocationFailure(long skip);
	~CAllocationFailure();
	CAllocationFailure(const CAllocationFailure&) = delete;
	CAllocationFailure& operator=(const CAllocationFailure&) = delete;
	// Whether the failing allocation happened.
	bool happened() const;
};

} // namespace VXTEST

#endif
