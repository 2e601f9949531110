// A .sound_anim file read into a sound animation.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "fuzz_target.h"
#include "vyx/misc/common.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/sound/sound_animation.h"

using namespace VXMISC;
using namespace VXSOUND;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CSheetId::initWithoutSheet();
	const char* name = "fuzzed.sound_anim";
	// The animation loads by file name, so the input goes through a file in the working folder.
	writeFile(name, data, size);
	CSoundAnimation anim("fuzzed.anim", 0);
	anim.setFilename(name);
	// A load that throws Exception counts as a normal refusal of the input, and control still
	// reaches the removal of the file.
	try
	{
		anim.load();
	}
	catch (const Exception&)
	{
	}
	std::remove(name);
}

// An animation with two markers, one without sounds, written by the animation itself.
void writeSeeds(CFuzzSeeds& seeds)
{
	CSheetId::initWithoutSheet();
	CSoundAnimation anim("walk.anim", 0);
	// The markers are allocated here and handed to the animation through addMarker; nothing here
	// deletes them.
	auto* step = new CSoundAnimMarker;
	step->setTime(0.5f);
	step->addSound(CSheetId("footstep.sound"));
	step->addSound(CSheetId("cloth.sound"));
	anim.addMarker(step);
	auto* empty = new CSoundAnimMarker;
	empty->setTime(1.25f);
	anim.addMarker(empty);
	anim.setFilename("fuzz_seed.sound_anim");
	anim.save();
	std::ifstream in("fuzz_seed.sound_anim", std::ios::binary);
	seeds.add(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
	// Closed before the removal, since Windows can refuse to delete a file that is still open.
	in.close();
	std::remove("fuzz_seed.sound_anim");
}

const CFuzzTarget target("sound_anim", read, writeSeeds);

} // namespace
