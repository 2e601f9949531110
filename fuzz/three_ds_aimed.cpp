// The import's reading of a 3DS file's cameras and lights: what whole chunks hold, whatever the
// bytes.
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/host/three_ds_file.h"
#include "fuzz_target.h"
#include "host_import.h"

using namespace VYXFUZZ;
using namespace VYXTEST3DS;

namespace
{

void read(const uint8_t* data, size_t size)
{
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	// Each camera or light takes an object chunk of its own at the least, each key six bytes.
	size_t keys = 0;
	const std::vector<C3dsAimed> aimed = Read3dsAimed(bytes);
	for (const C3dsAimed& a : aimed)
		keys += a.TargetKeys.size() + a.RollKeys.size() + a.FovKeys.size();
	if (aimed.size() > size / 12 || keys > size / 6)
		std::abort();
}

// A camera, an omni light and a spot, bare and with keyframer nodes moving the camera, its target
// and its roll and field of view.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string objects = object("Tri", triangle()) + object("Cam", camera({0, -100, 0}, {0, 0, 0}, 0, 48)) +
	                            object("Omni", light({20, 30, 40})) +
	                            object("Spot", light({0, 0, 50}, spot({10, 0, 50}, 30, 60)));
	seeds.add(file(objects));
	seeds.add(file(objects, node(0xb002, 0, "Tri", track(0xb020, {{0, {0, 0, 0}}})) +
	                            node(0xb003, 1, "Cam",
	                                 track(0xb020, {{0, {0, -100, 0}}, {10, {0, -50, 0}}}) +
	                                     track(0xb023, {{0, {40}}}) + track(0xb024, {{0, {0}}, {10, {90}}})) +
	                            node(0xb004, 2, "Cam", track(0xb020, {{0, {0, 0, 0}}, {10, {10, 0, 0}}})) +
	                            node(0xb005, 3, "Omni", track(0xb020, {{0, {20, 30, 40}}})) +
	                            node(0xb007, 4, "Spot", track(0xb020, {{0, {0, 0, 50}}})) +
	                            node(0xb006, 5, "Spot", track(0xb020, {{0, {10, 0, 50}}}))));
}

const CFuzzTarget target("three_ds_aimed", read, writeSeeds);

} // namespace
