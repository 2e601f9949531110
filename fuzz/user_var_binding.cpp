// The packed sheet of user-variable bindings: read as the mixer reads it without the sheets,
// then as one that brings it up to date (no sheet found, so the file is rebuilt).
#include <cstdio>
#include <map>

#include "fuzz_sound_sheets.h"
#include "fuzz_target.h"
#include "vyx/dorvain/load_form.h"
#include "vyx/misc/path.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/sound/user_var_binding.h"

using namespace VXMISC;
using namespace VXSOUND;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CSheetId::initWithoutSheet();
	const char* name = "fuzzed_user_var_binding.packed_sheets";
	for (bool update : {false, true})
	{
		writeFile(name, data, size);
		std::map<std::string, CUserVarSerializer> records;
		::loadForm("user_var_binding", name, records, update, false);
	}
	std::remove(name);
}

// Binding sheets packed by the loader itself: none, then two.
void writeSeeds(CFuzzSeeds& seeds)
{
	CSheetId::initWithoutSheet();
	CSoundSheetFiles files(soundForms("user_var_binding"));
	for (bool withSheets : {false, true})
	{
		if (withSheets)
			CPath::addSearchPath(".", true, false);
		std::map<std::string, CUserVarSerializer> records;
		::loadForm("user_var_binding", "fuzz_uvb.packed_sheets", records, true, false);
		seeds.add(takeFile("fuzz_uvb.packed_sheets"));
	}
}

const CFuzzTarget target("user_var_binding", read, writeSeeds);

} // namespace
