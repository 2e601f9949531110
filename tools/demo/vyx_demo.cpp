// The main job on sample data. It grows with the engine: today it exercises the base module
// and reports what it did.
#include <cstdio>
#include <cstring>
#include <string>

#include "vyx/misc/crt_rand.h"
#include "vyx/misc/types_vx.h"

using namespace VXMISC;

int main(int argc, char** argv)
{
	std::string dataDir = "tests/data", outDir = ".";
	for (int i = 1; i < argc; ++i)
	{
		if (!std::strcmp(argv[i], "--data") && i + 1 < argc)
			dataDir = argv[++i];
		else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
			outDir = argv[++i];
		else
		{
			std::fprintf(stderr, "usage: vyx_demo [--data DIR] [--out DIR]\n");
			return 1;
		}
	}

	std::printf("vyx_demo: sample data in %s, output in %s\n", dataDir.c_str(), outDir.c_str());
	CCrtRandom r;
	const sint32 a = r.next(), b = r.next(), c = r.next();
	std::printf("vyx_demo: engine base module linked; first random values %d %d %d\n", a, b, c);
	std::printf("vyx_demo: no exporter or viewer is built yet, so nothing was exported or shown\n");
	return 0;
}
