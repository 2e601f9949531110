/*
 * Builds a small set of linked sound sheets as files in the working folder and clears them away
 * again. Two fixed tables hold the XML: the definitions, and forms that refer to those definitions
 * by file name. soundForms picks forms by extension, and CSoundSheetFiles writes them after the
 * whole definition table, keeping the names so that its destructor can remove them. Whatever opens
 * the sheets by name has to run while that object lives. takeFile works apart from it, reading one
 * named file back into memory and deleting it.
 */
#include "fuzz_sound_sheets.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "fuzz_target.h"
#include "vyx/misc/path.h"

namespace VYXFUZZ
{

// The table is built on the first call and the same object is returned after that, so the
// constructor below can keep a pointer to it while it writes.
const TSheetTexts& soundDefinitions()
{
	// The sheets link by file name, so renaming one means changing the texts that name it. For
	// example, sound_group.dfn names sound_group_item.dfn, which names fuzz_text.typ. The
	// DfnPointer element in sound.dfn names no file: each sound form chooses one through the
	// DfnName of its VSTRUCT, as step.sound does with simple_sound.dfn.
	static const TSheetTexts texts = {
	    {"fuzz_sint.typ", "<?xml version=\"1.0\"?>\n<TYPE Type=\"SignedInt\" Min=\"-1000\" Max=\"1000\"/>\n"},
	    {"fuzz_text.typ", "<?xml version=\"1.0\"?>\n<TYPE Type=\"String\"/>\n"},
	    {"sound.dfn", "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"SoundType\" Type=\"DfnPointer\"/>"
	                  "<ELEMENT Name=\"Gain\" Type=\"Type\" Filename=\"fuzz_sint.typ\" Default=\"0\"/>"
	                  "<ELEMENT Name=\"Transpose\" Type=\"Type\" Filename=\"fuzz_sint.typ\" Default=\"0\"/></DFN>\n"},
	    {"simple_sound.dfn",
	     "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"Filename\" Type=\"Type\" Filename=\"fuzz_text.typ\"/></DFN>\n"},
	    {"stream_sound.dfn", "<?xml version=\"1.0\"?>\n<DFN></DFN>\n"},
	    {"stream_file_sound.dfn",
	     "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"Async\" Type=\"Type\" Filename=\"fuzz_text.typ\"/>"
	     "<ELEMENT Name=\"FilePath\" Type=\"Type\" Filename=\"fuzz_text.typ\"/></DFN>\n"},
	    {"complex_sound.dfn",
	     "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"Mode\" Type=\"Type\" Filename=\"fuzz_text.typ\"/>"
	     "<ELEMENT Name=\"SoundSeq\" Type=\"Type\" Filename=\"fuzz_text.typ\"/>"
	     "<ELEMENT Name=\"SoundList\" Type=\"Type\" Filename=\"fuzz_text.typ\" Array=\"true\"/></DFN>\n"},
	    {"fuzz_entry.dfn",
	     "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"Sound\" Type=\"Type\" Filename=\"fuzz_text.typ\"/>"
	     "<ELEMENT Name=\"Filter03\" Type=\"Type\" Filename=\"fuzz_text.typ\"/></DFN>\n"},
	    {"background_sound.dfn",
	     "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"Sounds\" Type=\"Dfn\" Filename=\"fuzz_entry.dfn\" "
	     "Array=\"true\"/></DFN>\n"},
	    {"music_sound.dfn",
	     "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"FileName\" Type=\"Type\" Filename=\"fuzz_text.typ\"/></DFN>\n"},
	    {"context_sound.dfn", "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"PatternName\" Type=\"Type\" "
	                          "Filename=\"fuzz_text.typ\"/></DFN>\n"},
	    {"sound_group_item.dfn",
	     "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"SoundGroup\" Type=\"Type\" Filename=\"fuzz_text.typ\"/>"
	     "<ELEMENT Name=\"Sound\" Type=\"Type\" Filename=\"fuzz_text.typ\"/></DFN>\n"},
	    {"sound_group.dfn",
	     "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"Items\" Type=\"Dfn\" Filename=\"sound_group_item.dfn\" "
	     "Array=\"true\"/></DFN>\n"},
	    {"user_var_binding.dfn",
	     "<?xml version=\"1.0\"?>\n<DFN>\n<ELEMENT Name=\"Name\" Type=\"Type\" Filename=\"fuzz_text.typ\"/>\n"
	     "<ELEMENT Name=\"ParamId\" Type=\"Type\" Filename=\"fuzz_text.typ\"/>\n"
	     "<ELEMENT Name=\"Sounds\" Type=\"Type\" Filename=\"fuzz_text.typ\" Array=\"true\"/>\n</DFN>\n"},
	};
	return texts;
}

// Copies the matches in table order. "sound" gives seven forms, "sound_group" and
// "user_var_binding" two each; an extension no form has gives an empty list, with which
// CSoundSheetFiles writes just the definitions.
TSheetTexts soundForms(const std::string& extension)
{
	// Element names and values have to fit the definitions: Gain -6 in step.sound lies within the
	// -1000 to 1000 of fuzz_sint.typ. chain.sound and ambient.sound refer to other forms of this
	// table, while names such as water.sound have no form here.
	static const TSheetTexts forms = {
	    {"chain.sound",
	     "<?xml version=\"1.0\"?>\n<FORM><STRUCT><VSTRUCT Name=\"SoundType\" DfnName=\"complex_sound.dfn\">"
	     "<ATOM Name=\"Mode\" Value=\"Chained\"/><ATOM Name=\"SoundSeq\" Value=\"0;1\"/><ARRAY Name=\"SoundList\">"
	     "<ATOM Value=\"step.sound\"/><ATOM Value=\"voice.sound\"/></ARRAY></VSTRUCT></STRUCT></FORM>\n"},
	    {"ambient.sound",
	     "<?xml version=\"1.0\"?>\n<FORM><STRUCT><VSTRUCT Name=\"SoundType\" DfnName=\"background_sound.dfn\">"
	     "<ARRAY Name=\"Sounds\"><STRUCT><ATOM Name=\"Sound\" Value=\"step.sound\"/><ATOM Name=\"Filter03\" "
	     "Value=\"true\"/></STRUCT></ARRAY></VSTRUCT></STRUCT></FORM>\n"},
	    {"theme.sound",
	     "<?xml version=\"1.0\"?>\n<FORM><STRUCT><VSTRUCT Name=\"SoundType\" DfnName=\"music_sound.dfn\">"
	     "<ATOM Name=\"FileName\" Value=\"music/theme.ogg\"/></VSTRUCT></STRUCT></FORM>\n"},
	    {"step.sound",
	     "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ATOM Name=\"Gain\" Value=\"-6\"/><ATOM Name=\"Transpose\" "
	     "Value=\"3\"/>"
	     "<VSTRUCT Name=\"SoundType\" DfnName=\"simple_sound.dfn\"><ATOM Name=\"Filename\" Value=\"sfx/step.wav\"/>"
	     "</VSTRUCT></STRUCT></FORM>\n"},
	    {"door.sound",
	     "<?xml version=\"1.0\"?>\n<FORM><STRUCT><VSTRUCT Name=\"SoundType\" DfnName=\"context_sound.dfn\">"
	     "<ATOM Name=\"PatternName\" Value=\"door%1_%r3\"/></VSTRUCT></STRUCT></FORM>\n"},
	    {"voice.sound", "<?xml version=\"1.0\"?>\n<FORM><STRUCT><VSTRUCT Name=\"SoundType\" "
	                    "DfnName=\"stream_sound.dfn\"/></STRUCT></FORM>\n"},
	    {"radio.sound",
	     "<?xml version=\"1.0\"?>\n<FORM><STRUCT><VSTRUCT Name=\"SoundType\" DfnName=\"stream_file_sound.dfn\">"
	     "<ATOM Name=\"Async\" Value=\"true\"/><ATOM Name=\"FilePath\" Value=\"music/radio.ogg\"/></VSTRUCT>"
	     "</STRUCT></FORM>\n"},
	    {"rooms.sound_group",
	     "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ARRAY Name=\"Items\"><STRUCT><ATOM Name=\"SoundGroup\" "
	     "Value=\"water\"/>"
	     "<ATOM Name=\"Sound\" Value=\"water.sound\"/></STRUCT><STRUCT><ATOM Name=\"SoundGroup\" Value=\"fire\"/>"
	     "<ATOM Name=\"Sound\" Value=\"fire.sound\"/></STRUCT></ARRAY></STRUCT></FORM>\n"},
	    {"halls.sound_group", "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ARRAY Name=\"Items\"><STRUCT><ATOM "
	                          "Name=\"SoundGroup\" Value=\"wind\"/>"
	                          "<ATOM Name=\"Sound\" Value=\"wind.sound\"/></STRUCT></ARRAY></STRUCT></FORM>\n"},
	    {"speed.user_var_binding",
	     "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ATOM Name=\"Name\" Value=\"speed\"/><ATOM Name=\"ParamId\" "
	     "Value=\"Pitch\"/><ARRAY Name=\"Sounds\"><ATOM Value=\"engine.sound\"/><ATOM Value=\"wind.sound\"/></ARRAY>"
	     "</STRUCT></FORM>\n"},
	    {"volume.user_var_binding",
	     "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ATOM Name=\"Name\" Value=\"volume\"/><ATOM Name=\"ParamId\" "
	     "Value=\"Gain\"/><ARRAY Name=\"Sounds\"><ATOM Value=\"rain.sound\"/></ARRAY></STRUCT></FORM>\n"},
	};
	TSheetTexts chosen;
	// The dot makes the whole extension count: "group" becomes ".group", which "rooms.sound_group"
	// does not end in.
	const std::string end = "." + extension;
	// The size test must come first: for a name shorter than the ending the unsigned subtraction
	// would wrap, and compare would throw std::out_of_range. With ".sound", "chain.sound" is
	// compared from position 11 - 6 = 5.
	for (const auto& form : forms)
		if (form.first.size() > end.size() && form.first.compare(form.first.size() - end.size(), end.size(), end) == 0)
			chosen.push_back(form);
	return chosen;
}

// The forms are read only during construction, so a temporary list will do. Two of these objects
// alive in the same folder share the definition files, and the first to go removes them for both.
CSoundSheetFiles::CSoundSheetFiles(const TSheetTexts& forms)
{
	for (const TSheetTexts* texts : {&soundDefinitions(), &forms})
		for (const auto& [name, text] : *texts)
		{
			// Names are relative, which puts the files in the current working folder; it must stay
			// the same until the destructor has run. A form named like a definition would
			// overwrite it, since the forms come second.
			writeFile(name, text);
			_Names.push_back(name);
		}
}

CSoundSheetFiles::~CSoundSheetFiles()
{
	for (const std::string& name : _Names)
		std::remove(name.c_str());
	// The removed files leave the path map too.
	VXMISC::CPath::clearMap();
}

std::string takeFile(const char* name)
{
	// Declared outside the block so that the content outlives the stream.
	std::string bytes;
	{
		// The inner block closes the stream before the file is removed, as some systems refuse to
		// delete an open file. Binary mode keeps the bytes free of newline translation.
		std::ifstream f(name, std::ios::binary);
		// A file that could not be opened yields no characters, so a missing file and an empty one
		// both return an empty string.
		bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
	}
	std::remove(name);
	return bytes;
}

} // namespace VYXFUZZ
