// Scanner and grammar of the configuration language, used by CConfigFile's reader.
// The parse state is process-wide: one parse at a time, on one thread.
#ifndef VX_CONFIG_FILE_PARSER_H
#define VX_CONFIG_FILE_PARSER_H

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vyx/misc/config_file.h"

namespace VXMISC
{

struct CConfigParseState
{
	std::optional<std::string> ParseFileName;
	sint32 ParseLine = 0;
	bool InBlockComment = false;
	bool ParsingMainFile = false;
	bool ParsingRootFile = false;
	CConfigFile::CConfigVar ListCollector;

	// Names that a statement set during the current read of a chain; an append to a variable
	// outside this set starts from scratch instead of growing the previous read's values.
	std::set<std::string> SetInThisRead;
	// Whether the variables may hold values of a previous read of the same object.
	bool Rereading = false;

	// The scanner's copy of the text (UTF-8) and its position.
	std::string Text;
	size_t Pos = 0;

	// Bytes the scanner skipped as no syntax (carriage returns aside), the first one and its line.
	uint32 SkippedBytes = 0;
	uint8 FirstSkipped = 0;
	sint32 FirstSkippedLine = 0;
};

CConfigParseState& configParseState();

// The lists of objects that the checkConfigFiles calls in progress walk (a callback may poll
// again). A destroyed object is blanked in each, so that a poll never touches it afterwards.
std::vector<std::vector<CConfigFile*>*>& configPollsInProgress();

// Restarts the scanner on a new text and resets the per-file state.
void resetConfigParse(const std::string& utf8Text, bool mainFile, bool rootFile);

// Parses the whole prepared text into the variables; false at the first syntax error.
bool parseConfig(std::vector<CConfigFile::CConfigVar>& variables);

// Locale-independent numbers (the reals through number_text.h: scanDouble, formatFixed).
// atoi: leading blanks, a sign and digits; saturates on overflow; 0 without digits.
sint32 configAtoi(const char* text);
// Truncation toward zero, saturated to the 32-bit range (0 for NaN).
sint32 configTruncToInt(double value);

} // namespace VXMISC

#endif
