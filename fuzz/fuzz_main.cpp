// A libFuzzer target: VYX_FUZZ_TARGET names its reader in the table.
#include <cstdio>
#include <cstdlib>

#include "fuzz_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (!VYXFUZZ::runFuzzReader(VYX_FUZZ_TARGET, data, size))
	{
		std::fprintf(stderr, "no fuzz reader named %s\n", VYX_FUZZ_TARGET);
		std::abort();
	}
	return 0;
}
