// A string file (.uxt) read into a label table.
#include "fuzz_target.h"
#include "vyx/misc/i18n.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CTempFile file(".uxt", data, size);
	CI18N::StrMapContainer table;
	CI18N::loadFileIntoMap(file.Path, table);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add("// labels\nhello\t[Hello]\nbye [Good \\] bye]\n");
	seeds.add("\xEF\xBB\xBFone [1]\ntwo [two\nlines]\n");
}

const CFuzzTarget target("string_file", read, writeSeeds);

} // namespace
