// The packed sound sheets: each record a kind code, then that kind's description.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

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

// Sheets of six kinds packed by the loader itself.
void writeSeeds(CFuzzSeeds& seeds)
{
	CSheetId::initWithoutSheet();
	const std::unique_ptr<CGroupControllerRoot> root = groupRoot();
	auto write = [](const char* file, const std::string& text) { std::ofstream(file) << text; };
	write("fuzz_sint.typ", "<?xml version=\"1.0\"?>\n<TYPE Type=\"SignedInt\" Min=\"-1000\" Max=\"1000\"/>\n");
	write("fuzz_text.typ", "<?xml version=\"1.0\"?>\n<TYPE Type=\"String\"/>\n");
	write("sound.dfn", "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"SoundType\" Type=\"DfnPointer\"/>"
	                   "<ELEMENT Name=\"Gain\" Type=\"Type\" Filename=\"fuzz_sint.typ\" Default=\"0\"/>"
	                   "<ELEMENT Name=\"Transpose\" Type=\"Type\" Filename=\"fuzz_sint.typ\" Default=\"0\"/></DFN>\n");
	write(
	    "simple_sound.dfn",
	    "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"Filename\" Type=\"Type\" Filename=\"fuzz_text.typ\"/></DFN>\n");
	write("stream_sound.dfn", "<?xml version=\"1.0\"?>\n<DFN></DFN>\n");
	write("complex_sound.dfn",
	      "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"Mode\" Type=\"Type\" Filename=\"fuzz_text.typ\"/>"
	      "<ELEMENT Name=\"SoundSeq\" Type=\"Type\" Filename=\"fuzz_text.typ\"/>"
	      "<ELEMENT Name=\"SoundList\" Type=\"Type\" Filename=\"fuzz_text.typ\" Array=\"true\"/></DFN>\n");
	write("fuzz_entry.dfn",
	      "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"Sound\" Type=\"Type\" Filename=\"fuzz_text.typ\"/>"
	      "<ELEMENT Name=\"Filter03\" Type=\"Type\" Filename=\"fuzz_text.typ\"/></DFN>\n");
	write("background_sound.dfn",
	      "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"Sounds\" Type=\"Dfn\" Filename=\"fuzz_entry.dfn\" "
	      "Array=\"true\"/></DFN>\n");
	write(
	    "music_sound.dfn",
	    "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"FileName\" Type=\"Type\" Filename=\"fuzz_text.typ\"/></DFN>\n");
	write("chain.sound",
	      "<?xml version=\"1.0\"?>\n<FORM><STRUCT><VSTRUCT Name=\"SoundType\" DfnName=\"complex_sound.dfn\">"
	      "<ATOM Name=\"Mode\" Value=\"Chained\"/><ATOM Name=\"SoundSeq\" Value=\"0;1\"/><ARRAY Name=\"SoundList\">"
	      "<ATOM Value=\"step.sound\"/><ATOM Value=\"voice.sound\"/></ARRAY></VSTRUCT></STRUCT></FORM>\n");
	write("ambient.sound",
	      "<?xml version=\"1.0\"?>\n<FORM><STRUCT><VSTRUCT Name=\"SoundType\" DfnName=\"background_sound.dfn\">"
	      "<ARRAY Name=\"Sounds\"><STRUCT><ATOM Name=\"Sound\" Value=\"step.sound\"/><ATOM Name=\"Filter03\" "
	      "Value=\"true\"/></STRUCT></ARRAY></VSTRUCT></STRUCT></FORM>\n");
	write("theme.sound",
	      "<?xml version=\"1.0\"?>\n<FORM><STRUCT><VSTRUCT Name=\"SoundType\" DfnName=\"music_sound.dfn\">"
	      "<ATOM Name=\"FileName\" Value=\"music/theme.ogg\"/></VSTRUCT></STRUCT></FORM>\n");
	write("step.sound",
	      "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ATOM Name=\"Gain\" Value=\"-6\"/><ATOM Name=\"Transpose\" "
	      "Value=\"3\"/>"
	      "<VSTRUCT Name=\"SoundType\" DfnName=\"simple_sound.dfn\"><ATOM Name=\"Filename\" Value=\"sfx/step.wav\"/>"
	      "</VSTRUCT></STRUCT></FORM>\n");
	write("context_sound.dfn", "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"PatternName\" Type=\"Type\" "
	                           "Filename=\"fuzz_text.typ\"/></DFN>\n");
	write("door.sound",
	      "<?xml version=\"1.0\"?>\n<FORM><STRUCT><VSTRUCT Name=\"SoundType\" DfnName=\"context_sound.dfn\">"
	      "<ATOM Name=\"PatternName\" Value=\"door%1_%r3\"/></VSTRUCT></STRUCT></FORM>\n");
	write("voice.sound",
	      "<?xml version=\"1.0\"?>\n<FORM><STRUCT><VSTRUCT Name=\"SoundType\" DfnName=\"stream_sound.dfn\"/>"
	      "</STRUCT></FORM>\n");
	CPath::addSearchPath(".", true, false);
	std::map<std::string, CSoundSheetSerializer> records;
	::loadForm("sound", "fuzz_sounds.packed_sheets", records, true, false);
	std::ifstream packed("fuzz_sounds.packed_sheets", std::ios::binary);
	seeds.add(std::string(std::istreambuf_iterator<char>(packed), std::istreambuf_iterator<char>()));
	packed.close();
	for (const char* f : {"fuzz_sounds.packed_sheets", "fuzz_sint.typ", "fuzz_text.typ", "sound.dfn",
	                      "simple_sound.dfn", "stream_sound.dfn", "step.sound", "voice.sound", "complex_sound.dfn",
	                      "fuzz_entry.dfn", "background_sound.dfn", "music_sound.dfn", "chain.sound", "ambient.sound",
	                      "theme.sound", "context_sound.dfn", "door.sound"})
		std::remove(f);
	// The removed files leave the path map too.
	CPath::clearMap();
}

const CFuzzTarget target("sound_records", read, writeSeeds);

} // namespace
