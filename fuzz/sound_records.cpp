// The packed sound sheets: each record a kind code, then that kind's description.
#include <cstdio>
#include <map>
#include <memory>

#include "fuzz_sound_sheets.h"
#include "fuzz_target.h"
#include "vyx/dorvain/load_form.h"
#include "vyx/misc/path.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/sound/group_controller_root.h"
#include "vyx/sound/sound_bank.h"

using namespace VXMISC;
using namespace VXSOUND;
using namespace VYXFUZZ;

namespace
{

// Descriptions bind their group controller as they are read: a root for the call, unless the
// process has one.
std::unique_ptr<CGroupControllerRoot> groupRoot()
{
	return CGroupControllerRoot::isInitialized() ? nullptr : std::make_unique<CGroupControllerRoot>();
}

void read(const uint8_t* data, size_t size)
{
	CSheetId::initWithoutSheet();
	const std::unique_ptr<CGroupControllerRoot> root = groupRoot();
	const char* name = "fuzzed_sounds.packed_sheets";
	writeFile(name, data, size);
	std::map<std::string, CSoundSheetSerializer> records;
	::loadForm("sound", name, records, false, false);
	std::remove(name);
}

// Sheets of every kind packed by the loader itself.
void writeSeeds(CFuzzSeeds& seeds)
{
	CSheetId::initWithoutSheet();
	const std::unique_ptr<CGroupControllerRoot> root = groupRoot();
	CSoundSheetFiles files(soundForms("sound"));
	CPath::addSearchPath(".", true, false);
	std::map<std::string, CSoundSheetSerializer> records;
	::loadForm("sound", "fuzz_sounds.packed_sheets", records, true, false);
	seeds.add(takeFile("fuzz_sounds.packed_sheets"));
}

const CFuzzTarget target("sound_records", read, writeSeeds);

} // namespace
