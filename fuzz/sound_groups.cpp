// The packed sound-group sheets: per sheet a list of (sound group, sound) pairs.
#include <cstdio>
#include <map>

#include "fuzz_sound_sheets.h"
#include "fuzz_target.h"
#include "vyx/dorvain/load_form.h"
#include "vyx/misc/path.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/sound/clustered_sound.h"

using namespace VXMISC;
using namespace VXSOUND;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CSheetId::initWithoutSheet();
	const char* name = "fuzzed_sound_groups.packed_sheets";
	writeFile(name, data, size);
	std::map<std::string, CSoundGroupSerializer> records;
	::loadForm("sound_group", name, records, false, false);
	std::remove(name);
}

// Two sheets packed by the loader itself.
void writeSeeds(CFuzzSeeds& seeds)
{
	CSheetId::initWithoutSheet();
	CSoundSheetFiles files(soundForms("sound_group"));
	CPath::addSearchPath(".", true, false);
	std::map<std::string, CSoundGroupSerializer> records;
	::loadForm("sound_group", "fuzz_sound_groups.packed_sheets", records, true, false);
	seeds.add(takeFile("fuzz_sound_groups.packed_sheets"));
}

const CFuzzTarget target("sound_groups", read, writeSeeds);

} // namespace
