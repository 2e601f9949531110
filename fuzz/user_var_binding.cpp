// The packed sheet of user-variable bindings: read as the mixer reads it without the sheets,
// then as one that brings it up to date (no sheet found, so the file is rebuilt).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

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
	auto write = [](const char* file, const std::string& text) { std::ofstream(file) << text; };
	write("fuzz_string.typ", "<?xml version=\"1.0\"?>\n<TYPE Type=\"String\"/>\n");
	write("user_var_binding.dfn",
	      "<?xml version=\"1.0\"?>\n<DFN>\n<ELEMENT Name=\"Name\" Type=\"Type\" Filename=\"fuzz_string.typ\"/>\n"
	      "<ELEMENT Name=\"ParamId\" Type=\"Type\" Filename=\"fuzz_string.typ\"/>\n"
	      "<ELEMENT Name=\"Sounds\" Type=\"Type\" Filename=\"fuzz_string.typ\" Array=\"true\"/>\n</DFN>\n");
	write("speed.user_var_binding",
	      "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ATOM Name=\"Name\" Value=\"speed\"/><ATOM Name=\"ParamId\" "
	      "Value=\"Pitch\"/><ARRAY Name=\"Sounds\"><ATOM Value=\"engine.sound\"/><ATOM Value=\"wind.sound\"/></ARRAY>"
	      "</STRUCT></FORM>\n");
	write("volume.user_var_binding",
	      "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ATOM Name=\"Name\" Value=\"volume\"/><ATOM Name=\"ParamId\" "
	      "Value=\"Gain\"/><ARRAY Name=\"Sounds\"><ATOM Value=\"rain.sound\"/></ARRAY></STRUCT></FORM>\n");
	for (bool withSheets : {false, true})
	{
		if (withSheets)
			CPath::addSearchPath(".", true, false);
		std::map<std::string, CUserVarSerializer> records;
		::loadForm("user_var_binding", "fuzz_uvb.packed_sheets", records, true, false);
		std::ifstream packed("fuzz_uvb.packed_sheets", std::ios::binary);
		seeds.add(std::string(std::istreambuf_iterator<char>(packed), std::istreambuf_iterator<char>()));
		std::remove("fuzz_uvb.packed_sheets");
	}
	for (const char* f :
	     {"fuzz_string.typ", "user_var_binding.dfn", "speed.user_var_binding", "volume.user_var_binding"})
		std::remove(f);
	CPath::clearMap();
}

const CFuzzTarget target("user_var_binding", read, writeSeeds);

} // namespace
