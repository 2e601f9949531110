// The .background_primitive cache of a region's ambient sound zones.
#include "fuzz_target.h"
#include "vyx/misc/common.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/sound/background_sound_manager.h"

using namespace VXMISC;
using namespace VXSOUND;
using namespace VYXFUZZ;

namespace
{

// An Exception from the cache reader counts as a refused input and ends the run normally; any
// other exception type passes through to the caller.
void read(const uint8_t* data, size_t size)
{
	CSheetId::initWithoutSheet();
	CMemStream in(true);
	in.fillFrom(data, uint32(size));
	CBackgroundSoundManager manager;
	try
	{
		manager.serialCache(in);
	}
	catch (const Exception&)
	{
	}
}

// Corners run around the outline, not across it: for 0, 0, 50, 50 they are (0,0), (50,0), (50,50),
// (0,50), all at height 0.
std::vector<CVector> square(float x0, float y0, float x1, float y1)
{
	return {CVector(x0, y0, 0), CVector(x1, y0, 0), CVector(x1, y1, 0), CVector(x0, y1, 0)};
}

// Zones written by the manager itself; a cache with sound entries in three layers, read back
// from hand-made bytes by the manager and written again.
void writeSeeds(CFuzzSeeds& seeds)
{
	CSheetId::initWithoutSheet();
	CBackgroundSoundManager zones;
	zones.addSampleBankZone({"forest", "birds"}, square(0, 0, 50, 50));
	zones.addFxZone("CAVE", square(0, 0, 10, 10));
	CMemStream first(false);
	zones.serialCache(first);
	seeds.add(first);

	// The order of the serial calls below is the layout of the record. The values sit in named
	// variables because serial takes them by reference.
	CMemStream bytes(false);
	uint32 version = 1, none = 0, one = 1;
	bytes.serial(version);
	bytes.serial(none); // bank zones
	for (uint32 layer = 0; layer < 5; ++layer)
	{
		// Layers 0, 2 and 4 get one entry each; layers 1 and 3 are only a zero count.
		uint32 n = layer % 2 ? 0 : 1;
		bytes.serial(n);
		if (!n)
			continue;
		std::string sheet = layer == 2 ? "river.sound" : "wind.sound";
		bytes.serial(sheet);
		float box[6] = {-30, -30, 0, 130, 130, 0};
		for (float& f : box)
			bytes.serial(f);
		float area = 10000.f, distance = 30.f;
		bytes.serial(area);
		bytes.serial(distance);
		bool isPath = layer == 2;
		bytes.serial(isPath);
		uint32 points = isPath ? 2 : 1;
		bytes.serial(points);
		// Three floats a point: the path in layer 2 writes six, 0 to 125 in steps of 25, the
		// others 0, 25, 50.
		for (uint32 p = 0; p < points * 3; ++p)
		{
			float f = float(p * 25);
			bytes.serial(f);
		}
	}
	bytes.serial(one); // fx zones
	std::string fx = "PLAIN";
	bytes.serial(fx);
	bytes.serial(none);
	float fxBox[6] = {0, 0, 0, 1, 1, 0};
	for (float& f : fxBox)
		bytes.serial(f);
	// The bytes are copied into a stream opened for reading, as the manager reads and writes
	// through the same call.
	CMemStream in(true);
	in.fillFrom(bytes.buffer(), bytes.length());
	CBackgroundSoundManager read;
	read.serialCache(in);
	CMemStream second(false);
	read.serialCache(second);
	seeds.add(second);
}

const CFuzzTarget target("background_primitive", read, writeSeeds);

} // namespace
