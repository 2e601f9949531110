// Writes the seed corpora of every target with the formats' own writers.
// Usage: vyx_fuzz_seeds <directory>; each target's seeds go to <directory>/<target>/seed_<n>.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fuzz_target.h"

// Returns 0 on success or when help is asked for, 1 when a seed can't be written and 2 for a wrong
// argument count.
int main(int argc, char** argv)
{
	if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")))
	{
		std::printf("usage: %s <directory>\nWrites every fuzz target's seeds, made by the formats' writers, under the "
		            "directory.\n",
		            argv[0]);
		return 0;
	}
	if (argc != 2)
	{
		std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
		return 2;
	}
	std::filesystem::path root = argv[1];
	for (const VYXFUZZ::CFuzzTarget* target : VYXFUZZ::fuzzTargets())
	{
		std::filesystem::path dir = root / target->Name;
		// Directories that already exist are accepted, so the program can be run again over the
		// same root.
		std::filesystem::create_directories(dir);
		std::vector<std::string> seeds = VYXFUZZ::fuzzSeeds(*target);
		for (size_t i = 0; i < seeds.size(); ++i)
		{
			// Binary mode keeps the bytes exactly as the writers made them. Seeds of the same
			// number are replaced, but higher-numbered files from an earlier run stay.
			std::ofstream f(dir / ("seed_" + std::to_string(i)), std::ios::binary | std::ios::trunc);
			f.write(seeds[i].data(), std::streamsize(seeds[i].size()));
			if (!f)
			{
				std::fprintf(stderr, "cannot write the seeds of %s in %s\n", target->Name, dir.c_str());
				return 1;
			}
		}
	}
	return 0;
}
