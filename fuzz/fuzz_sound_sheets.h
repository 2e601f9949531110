// The sheets of the mixer's three packers as the sound designers' tools leave them: the types
// and definitions, and a few forms of sounds of every kind, sound groups and user-variable
// bindings. Shared by the seed writers of the packed sheets and by the target of the forms.
#ifndef VYX_FUZZ_SOUND_SHEETS_H
#define VYX_FUZZ_SOUND_SHEETS_H

#include <string>
#include <utility>
#include <vector>

namespace VYXFUZZ
{

// (file name, text) of the sheets.
typedef std::vector<std::pair<std::string, std::string>> TSheetTexts;

// Every type and definition the forms name.
const TSheetTexts& soundDefinitions();
// The forms whose file name ends in "." + extension (sound, sound_group, user_var_binding).
TSheetTexts soundForms(const std::string& extension);

// Writes the definitions and the given forms in the working folder; removes them, and drops
// them from the path map, when it goes.
class CSoundSheetFiles
{
public:
	explicit CSoundSheetFiles(const TSheetTexts& forms);
	~CSoundSheetFiles();
	CSoundSheetFiles(const CSoundSheetFiles&) = delete;
	CSoundSheetFiles& operator=(const CSoundSheetFiles&) = delete;

private:
	std::vector<std::string> _Names;
};

// The bytes of a file the loader wrote, removed after.
std::string takeFile(const char* name);

} // namespace VYXFUZZ

#endif
