// Saving, display and change polling of configuration files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "comma_locale.h"
#include "../file_fixtures.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/log.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;
using VXTEST::readBytes;
using VXTEST::writeBytes;

namespace
{

// Counts the calls of onReload. It is a global because the callback is a plain function without
// arguments, so SetUp sets it back to 0 for each test.
int Reloads = 0;
void onReload()
{
	++Reloads;
}
void noop(CConfigFile::CConfigVar&) {}
// Held globally because a variable callback receives only the variable and has no other way to
// reach the object to destroy. The callback sets it to null after the delete, so the test can see
// that it ran, and a second call would delete a null pointer, which does nothing.
CConfigFile* Victim = nullptr;
void destroyVictim(CConfigFile::CConfigVar&)
{
	delete Victim;
	Victim = nullptr;
}

// The tests use bare file names, so they depend on the current directory that SetUp changes for
// the whole process and TearDown puts back.
struct SaveFixture : testing::Test
{
	CRecordingDisplayer Warnings{"WARNINGS"};
	void SetUp() override
	{
		initDebugLogs();
		// The log is given the address of a fixture member, so TearDown has to remove it before
		// the fixture is destroyed.
		WarningLog->addDisplayer(&Warnings);
		Reloads = 0;
		// The files of each test in a directory of its own, so that no other test finds them.
		const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
		const std::filesystem::path dir = VXTEST::workDir() / ("save_" + test);
		std::filesystem::create_directories(dir);
		std::filesystem::current_path(dir);
	}
	void TearDown() override
	{
		std::filesystem::current_path(VXTEST::workDir());
		WarningLog->removeDisplayer(&Warnings);
	}
	// Looks for a part of a line, so a test can match the fixed words of a warning without knowing
	// the path printed among them.
	bool warned(const std::string& text) const
	{
		for (const auto& l : Warnings.Lines)
			if (l.Text.find(text) != std::string::npos)
				return true;
		return false;
	}
};
} // namespace

TEST_F(SaveFixture, SavesValuesInTheLanguage)
{
	writeBytes("root.cfg", "FromRoot = 9;\n");
	writeBytes("main.cfg", "// a comment that is not kept\nX = 5;\nHalf = 1.5;\nName = \"box\";\nE = {};\n"
	                       "A = {1, 2, 3, 4, 5, 6, 7, 8};\nRootConfigFilename = \"root.cfg\";\n");
	CConfigFile cf;
	cf.load("main.cfg");
	// No variable has this name in the file, so this makes an entry with a callback but no value.
	// The save has to leave it out, as there is nothing to write after the equals sign.
	cf.setCallback("Placeholder", noop);
	cf.save();
	std::string saved = readBytes("main.cfg");
	// Names are padded to 20 columns: "X" takes one and 19 spaces follow, then comes " = ".
	EXPECT_NE(saved.find("X" + std::string(19, ' ') + " = 5;\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("Half                 = 1.5000000000;\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("Name                 = \"box\";\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("E                    = {\n};\n"), std::string::npos) << saved;
	// A list breaks after six values. With eight, the first line holds 1 to 6 and ends in a comma
	// and a space, and the second holds 7 and 8.
	EXPECT_NE(saved.find("A                    = {\n\t1, 2, 3, 4, 5, 6, \n\t7, 8 \n};\n"), std::string::npos) << saved;
	EXPECT_EQ(saved.find("FromRoot"), std::string::npos); // a root file's variable is not written
	EXPECT_EQ(saved.find("Placeholder"), std::string::npos);
	EXPECT_EQ(saved.find("comment"), std::string::npos);

	// What was saved reads back to the same values.
	CConfigFile back;
	// A second object is needed because cf still holds the values of its first load and would pass
	// even if the written text were wrong.
	back.load("main.cfg");
	EXPECT_EQ(back.getVar("X").asInt(), 5);
	EXPECT_DOUBLE_EQ(back.getVar("Half").asDouble(), 1.5);
	EXPECT_EQ(back.getVar("A").size(), 8u);
	EXPECT_EQ(back.getVar("Name").asString(), "box");
}

TEST_F(SaveFixture, SaveThatCannotReplaceTheFileWarnsAndLeavesItAsItWas)
{
	writeBytes("keep.cfg", "X = 1;\n");
	CConfigFile cf;
	cf.load("keep.cfg");
	// The file has to go first, since a directory cannot be created under a name that a file still
	// holds. The object keeps what it loaded, so it still has something to save.
	std::filesystem::remove("keep.cfg");
	std::filesystem::create_directory("keep.cfg"); // the destination cannot be replaced now
	cf.save();
	EXPECT_TRUE(warned("CF: Couldn't create "));
	EXPECT_TRUE(warned("keep.cfg file"));
	EXPECT_TRUE(std::filesystem::is_directory("keep.cfg"));
}

TEST_F(SaveFixture, DisplayListsRootsAndVariables)
{
	writeBytes("r.cfg", "R = 2;\n");
	writeBytes("m.cfg", "I = 3;\nS = \"t\";\nL = {1, 2};\nRootConfigFilename = \"r.cfg\";\n");
	CConfigFile cf;
	cf.load("m.cfg");
	cf.setCallback("P", noop);
	CLog log;
	CRecordingDisplayer rec;
	log.addDisplayer(&rec);
	cf.display(&log);
	auto lines = rec.texts();
	// The checks below index the first three lines, so a shorter display has to end the test here.
	ASSERT_GE(lines.size(), 3u);
	EXPECT_NE(lines[0].find("Config file "), std::string::npos);
	EXPECT_NE(lines[0].find(" root config file:"), std::string::npos);
	EXPECT_NE(lines[0].find("and 1 root"), std::string::npos);
	EXPECT_NE(lines[1].find("Root config files: "), std::string::npos);
	EXPECT_NE(lines[1].find("r.cfg"), std::string::npos);
	EXPECT_NE(lines[2].find("------------------------------------------------------"), std::string::npos);
	std::string all;
	for (auto& l : lines)
		all += l;
	// The quotes tell the type: '3' is an integer, "t" a string, and reals stand between
	// backquotes. The first eight columns hold the marks, such as CB for a variable with a
	// callback and Root for one from a root file, and the name follows, padded to 20.
	EXPECT_NE(all.find("        I                    '3'"), std::string::npos) << all;
	EXPECT_NE(all.find("        S                    \"t\""), std::string::npos) << all;
	EXPECT_NE(all.find("        L                    { '1' '2' }"), std::string::npos) << all;
	EXPECT_NE(all.find("CB      P                    <Unknown>"), std::string::npos) << all;
	EXPECT_NE(all.find("   Root R                    '2'"), std::string::npos) << all;
	log.removeDisplayer(&rec);
}

TEST_F(SaveFixture, DisplayAndSaveWriteRealsWithAPointWhateverTheLocale)
{
	// With a decimal comma, locale-bound formatting would write the list below as 0,25, 2,5, which
	// reads back as four values instead of two.
	VX_WITH_COMMA_LOCALE(comma);
	writeBytes("reals.cfg", "H = 1.5;\nL = {0.25, 2.5};\n");
	CConfigFile cf;
	cf.load("reals.cfg");
	CLog log;
	CRecordingDisplayer rec;
	log.addDisplayer(&rec);
	cf.display(&log);
	log.removeDisplayer(&rec);
	std::string all;
	for (auto& l : rec.texts())
		all += l;
	EXPECT_NE(all.find("H                    `1.500000`"), std::string::npos) << all;
	EXPECT_NE(all.find("L                    { `0.250000` `2.500000` }"), std::string::npos) << all;
	// Text conversion and display give six decimals, while the save below writes ten.
	EXPECT_EQ(cf.getVar("H").asString(), "1.500000");

	cf.save();
	const std::string saved = readBytes("reals.cfg");
	EXPECT_NE(saved.find("H                    = 1.5000000000;\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("\t0.2500000000, 2.5000000000 \n"), std::string::npos) << saved;
	CConfigFile back;
	back.load("reals.cfg");
	// Index 1 is the element that would shift if a decimal comma had split the first value in two.
	EXPECT_EQ(back.getVar("L").asDouble(1), 2.5);
}

TEST_F(SaveFixture, PollingSkipsAnObjectThatACallbackDestroyed)
{
	writeBytes("killer.cfg", "V = 1;\n");
	writeBytes("victim.cfg", "W = 1;\n");
	CConfigFile killer;
	// The callback is set before the load, while Victim is still null, so a call during that load
	// would delete nothing.
	killer.setCallback("V", destroyVictim);
	killer.load("killer.cfg");
	// Created after killer was loaded, because the test relies on killer being polled first. In
	// the other order victim would be reread before it is destroyed.
	Victim = new CConfigFile;
	Victim->load("victim.cfg");
	// With a period of 0 the checks compare the dates at once instead of waiting for time to pass.
	CConfigFile::setCheckPeriod(0);
	CConfigFile::checkConfigFiles();

	// Both files change; rereading the first destroys the second, which is then left alone.
	writeBytes("killer.cfg", "V = 2;\n");
	writeBytes("victim.cfg", "W = 2;\n");
	// Both writes can fall within the resolution of the file date, so the date is pushed forward
	// by hand to make the change certain to be seen.
	CFile::setFileModificationDate("killer.cfg", CFile::getFileModificationDate("killer.cfg") + 10);
	CFile::setFileModificationDate("victim.cfg", CFile::getFileModificationDate("victim.cfg") + 10);
	CConfigFile::checkConfigFiles();
	EXPECT_EQ(Victim, nullptr);
	EXPECT_EQ(killer.getVar("V").asInt(), 2);
	ASSERT_NE(CConfigFile::PolledFiles, nullptr);
	// The destroyed object must be gone from the shared list, or a later check would follow a
	// dangling pointer.
	EXPECT_EQ(*CConfigFile::PolledFiles, (std::vector<CConfigFile*>{&killer}));
}

TEST_F(SaveFixture, PollingRereadsAChainWhoseRootChanged)
{
	writeBytes("pr.cfg", "V = 1;\n");
	writeBytes("pm.cfg", "RootConfigFilename = \"pr.cfg\";\n");
	CConfigFile cf;
	cf.load("pm.cfg");
	cf.setCallback(onReload);
	EXPECT_EQ(cf.getVar("V").asInt(), 1);
	CConfigFile::setCheckPeriod(0);
	CConfigFile::checkConfigFiles();
	EXPECT_EQ(Reloads, 0); // nothing changed

	writeBytes("pr.cfg", "V = 2;\n");
	// Only the root's date moves. The main file stays as it was, so the reread has to come from
	// watching the whole chain.
	CFile::setFileModificationDate("pr.cfg", CFile::getFileModificationDate("pr.cfg") + 10);
	CConfigFile::checkConfigFiles();
	EXPECT_EQ(cf.getVar("V").asInt(), 2);
	EXPECT_EQ(Reloads, 1);

	// A broken reread warns, keeps the object and is retried at the next change.
	writeBytes("pm.cfg", "V = ;\n");
	// The offsets grow from 20 to 40 because each write sets the date back to the present. A
	// repeated offset could give the same date as before, and the change would go unnoticed.
	CFile::setFileModificationDate("pm.cfg", CFile::getFileModificationDate("pm.cfg") + 20);
	CConfigFile::checkConfigFiles();
	EXPECT_TRUE(warned("CF: Exception will re-read modified config file"));
	// This text names no root file any more, so V now comes from the main file itself.
	writeBytes("pm.cfg", "V = 7;\n");
	CFile::setFileModificationDate("pm.cfg", CFile::getFileModificationDate("pm.cfg") + 30);
	CConfigFile::checkConfigFiles();
	EXPECT_EQ(cf.getVar("V").asInt(), 7);

	// Within the period nothing is compared: the last check (period 0) was a moment ago.
	CConfigFile::setCheckPeriod(3600 * 1000);
	writeBytes("pm.cfg", "V = 8;\n");
	CFile::setFileModificationDate("pm.cfg", CFile::getFileModificationDate("pm.cfg") + 40);
	CConfigFile::checkConfigFiles();
	CConfigFile::checkConfigFiles();
	EXPECT_EQ(cf.getVar("V").asInt(), 7);
	// A change skipped within the period is not lost: once the period is 0 again, the next check
	// finds the newer date and V goes from 7 to 8.
	CConfigFile::setCheckPeriod(0);
	CConfigFile::checkConfigFiles();
	EXPECT_EQ(cf.getVar("V").asInt(), 8);
}
