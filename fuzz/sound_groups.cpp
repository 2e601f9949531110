// The packed sound-group sheets: per sheet a list of (sound group, sound) pairs.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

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
	auto write = [](const char* file, const std::string& text) { std::ofstream(file) << text; };
	write("fuzz_text.typ", "<?xml version=\"1.0\"?>\n<TYPE Type=\"String\"/>\n");
	write("sound_group_item.dfn",
	      "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"SoundGroup\" Type=\"Type\" Filename=\"fuzz_text.typ\"/>"
	      "<ELEMENT Name=\"Sound\" Type=\"Type\" Filename=\"fuzz_text.typ\"/></DFN>\n");
	write("sound_group.dfn",
	      "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"Items\" Type=\"Dfn\" Filename=\"sound_group_item.dfn\" "
	      "Array=\"true\"/></DFN>\n");
	write("rooms.sound_group",
	      "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ARRAY Name=\"Items\"><STRUCT><ATOM Name=\"SoundGroup\" "
	      "Value=\"water\"/>"
	      "<ATOM Name=\"Sound\" Value=\"water.sound\"/></STRUCT><STRUCT><ATOM Name=\"SoundGroup\" Value=\"fire\"/>"
	      "<ATOM Name=\"Sound\" Value=\"fire.sound\"/></STRUCT></ARRAY></STRUCT></FORM>\n");
	write("halls.sound_group", "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ARRAY Name=\"Items\"><STRUCT><ATOM "
	                           "Name=\"SoundGroup\" Value=\"wind\"/>"
	                           "<ATOM Name=\"Sound\" Value=\"wind.sound\"/></STRUCT></ARRAY></STRUCT></FORM>\n");
	CPath::addSearchPath(".", true, false);
	std::map<std::string, CSoundGroupSerializer> records;
	::loadForm("sound_group", "fuzz_sound_groups.packed_sheets", records, true, false);
	std::ifstream packed("fuzz_sound_groups.packed_sheets", std::ios::binary);
	seeds.add(std::string(std::istreambuf_iterator<char>(packed), std::istreambuf_iterator<char>()));
	packed.close();
	for (const char* f : {"fuzz_sound_groups.packed_sheets", "fuzz_text.typ", "sound_group_item.dfn", "sound_group.dfn",
	                      "rooms.sound_group", "halls.sound_group"})
		std::remove(f);
	// The removed files leave the path map too.
	CPath::clearMap();
}

const CFuzzTarget target("sound_groups", read, writeSeeds);

} // namespace
