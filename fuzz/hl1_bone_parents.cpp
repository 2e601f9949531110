// The import's reading of an HL1 model file's bone parents: none, or one for each bone that is -1
// or another bone, every chain reaching a bone without a parent, whatever the bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_target.h"
#include "host_import.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	const std::vector<int> parents = Hl1BoneParents(std::string(reinterpret_cast<const char*>(data), size));
	const int count = int(parents.size());
	for (int i = 0; i < count; ++i)
	{
		int at = i;
		for (int steps = 0; at >= 0; ++steps)
		{
			if (steps > count || at >= count)
				std::abort();
			at = parents[size_t(at)];
		}
		if (at != -1)
			std::abort();
	}
}

// A file's head as a model compiler writes it: the header, then the bone table, each bone's name
// and parent; one bone, a chain with branches, and one whose table lies after other data.
std::string head(const std::vector<std::pair<std::string, int>>& bones, int32_t table)
{
	std::string bytes(size_t(table) + bones.size() * 112, '\0');
	const auto put = [&](size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); };
	bytes.replace(0, 4, "IDST");
	put(4, 10);
	put(72, int32_t(bytes.size()));
	put(140, int32_t(bones.size()));
	put(144, table);
	for (size_t i = 0; i < bones.size(); ++i)
	{
		bytes.replace(size_t(table) + i * 112, bones[i].first.size(), bones[i].first);
		put(size_t(table) + i * 112 + 32, bones[i].second);
	}
	return bytes;
}

void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add(head({{"Root", -1}}, 244));
	seeds.add(head({{"Root", -1}, {"Pelvis", 0}, {"LeftLeg", 1}, {"RightLeg", 1}, {"Spine", 1}, {"Neck", 4}}, 244));
	seeds.add(head({{"Arm", 1}, {"Root", -1}}, 400));
}

const CFuzzTarget target("hl1_bone_parents", read, writeSeeds);

} // namespace
