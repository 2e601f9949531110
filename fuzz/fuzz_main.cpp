// A libFuzzer program: the one target linked in it.
#include <cstdio>
#include <cstdlib>

#include "fuzz_target.h"

namespace
{

// The target is looked up on the first input and kept, so the count is checked once; with none or
// two linked, the program aborts before any reader runs.
const VYXFUZZ::CFuzzTarget& onlyTarget()
{
	static const VYXFUZZ::CFuzzTarget* target = nullptr;
	if (!target)
	{
		if (VYXFUZZ::fuzzTargets().size() != 1)
		{
			std::fprintf(stderr, "a fuzz program links one target, not %zu\n", VYXFUZZ::fuzzTargets().size());
			std::abort();
		}
		target = VYXFUZZ::fuzzTargets().front();
	}
	return *target;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	VYXFUZZ::runFuzzTarget(onlyTarget(), data, size);
	return 0;
}
