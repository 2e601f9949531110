// A configuration file, loaded and its variables walked.
#include "fuzz_target.h"
#include "vyx/misc/config_file.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	// The loader takes a path, so the input goes to a temporary file first.
	CTempFile file(".cfg", data, size);
	CConfigFile cf;
	cf.load(file.Path);
	for (uint32 i = 0; i < cf.getVarCount(); ++i)
	{
		const CConfigFile::CConfigVar& v = *cf.getVarAt(i);
		// A tool's reads of each one: a value, or a reason.
		for (const auto& settingRead : {+[](const CConfigFile::CConfigVar& x) { (void)x.settingInt(0, 255); },
		                                +[](const CConfigFile::CConfigVar& x) { (void)x.settingDouble(); },
		                                +[](const CConfigFile::CConfigVar& x) { (void)x.settingString(); },
		                                +[](const CConfigFile::CConfigVar& x) { (void)x.settingInts(3); }})
		{
			// One try for each read, so a variable that one of them refuses still goes through the
			// others. Only EConfigFile is caught; another exception type, or one thrown by load
			// above, leaves this function.
			try
			{
				settingRead(v);
			}
			catch (const EConfigFile&)
			{
			}
		}
	}
}

void writeSeeds(CFuzzSeeds& seeds)
{
	// 300 lies above the 255 that read passes to settingInt, and E is an empty list.
	seeds.add("I = 12;\nF = 3.0;\nT = \"12 px\";\nC = { 1, 2, 300 };\nV = { 1, 1, -0.5 };\nE = { };\n");
	// S is appended to without having been set earlier in the text.
	seeds.add("A = 1;\nB = 2.5;\nC = \"text\";\nL = { 1, 2, 3 };\nS += { \"x\" };\n");
	seeds.add("// comment\n/* block */\n#define X 3\n#ifdef X\nV = X + 2 * (4 - 1);\n#else\nV = 0;\n#endif\n"
	          "W = \"a\" + \"b\";\nR = -1.5e3;\n");
}

const CFuzzTarget target("config_file", read, writeSeeds);

} // namespace
