// Reading configuration files: includes, the chain of root files, errors and rereading.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include <sys/stat.h>

#include "../file_fixtures.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/i18n.h"
#include "vyx/misc/path.h"

using namespace VXMISC;
using CConfigVar = CConfigFile::CConfigVar;
using VXTEST::CRecordingDisplayer;
using VXTEST::readBytes;
using VXTEST::writeBytes;

namespace
{

std::map<std::string, int> Calls;
void countVar(CConfigVar& v)
{
	++Calls[v.Name];
}
void countFile()
{
	++Calls["<file>"];
}

struct ReaderFixture : testing::Test
{
	CRecordingDisplayer Warnings{"WARNINGS"};
	std::string Dir;
	void SetUp() override
	{
		initDebugLogs();
		WarningLog->addDisplayer(&Warnings);
		// A directory of its own, not the current one: names relative to the main file's
		// directory must be found there.
		Dir = (VXTEST::workDir() / testing::UnitTest::GetInstance()->current_test_info()->name()).string() + "/";
		std::filesystem::create_directories(Dir);
		Calls.clear();
	}
	void TearDown() override { WarningLog->removeDisplayer(&Warnings); }
	bool warned(const std::string& text) const
	{
		for (const auto& l : Warnings.Lines)
			if (l.Text == text + "\n")
				return true;
		return false;
	}
	template <class E, class F> std::string thrown(F f)
	{
		try
		{
			f();
		}
		catch (const E& e)
		{
			return e.what();
		}
		return "<nothing thrown>";
	}
};

} // namespace

TEST_F(ReaderFixture, MissingAndEmptyNames)
{
	CConfigFile cf;
	cf.load("");
	EXPECT_FALSE(cf.isLoaded());
	EXPECT_TRUE(warned("CF: Can't load a empty file name configfile"));
	cf.reparse();
	EXPECT_TRUE(warned("CF: Can't reparse config file because file name is empty"));

	EXPECT_EQ(thrown<EFileNotFound>([&] { cf.load(Dir + "none.cfg"); }), "File \"" + Dir + "none.cfg\" not found");
	EXPECT_TRUE(cf.isLoaded());
	EXPECT_EQ(cf.FileNames, (std::vector<std::string>{Dir + "none.cfg"}));
	EXPECT_EQ(cf.LastModified, (std::vector<uint32>{0}));
	ASSERT_NE(CConfigFile::PolledFiles, nullptr);
	EXPECT_EQ(std::count(CConfigFile::PolledFiles->begin(), CConfigFile::PolledFiles->end(), &cf), 1);

	// Found nowhere through the search paths.
	EXPECT_THROW(cf.load("nowhere_at_all.cfg", true), EPathNotFound);
}

TEST_F(ReaderFixture, ANameThatIsNoPlainFileIsToldAsSuch)
{
	std::filesystem::create_directories(Dir + "folder.cfg");
	ASSERT_EQ(::mkfifo((Dir + "pipe.cfg").c_str(), 0600), 0);
	const std::pair<std::string, std::string> cases[] = {{"folder.cfg", "it is a folder"},
	                                                     {"pipe.cfg", "it is no plain file"}};
	for (const auto& [name, why] : cases)
	{
		CConfigFile cf;
		EXPECT_EQ(thrown<EFileNotFound>([&] { cf.load(Dir + name); }),
		          "File \"" + Dir + name + "\" cannot be read: " + why);
	}
	// An empty file is an empty configuration.
	writeBytes(Dir + "empty.cfg", "");
	CConfigFile cf;
	EXPECT_NO_THROW(cf.load(Dir + "empty.cfg"));
	EXPECT_TRUE(cf.Variables.empty());
}

TEST_F(ReaderFixture, IncludeAndRootChainKeepTheMainFilesPrecedence)
{
	const std::string main = Dir + "cfg/main.cfg";
	writeBytes(main,
	           "#include \"common.cfg\"\nA = 1;\nL = {1};\nS += {\"main\"};\nRootConfigFilename = \"root.cfg\";\n");
	writeBytes(Dir + "cfg/common.cfg", "C = 3;\n");
	writeBytes(Dir + "cfg/root.cfg",
	           "A = 2;\nB = 5;\nL += {0};\nS += {\"root\"};\nRootConfigFilename = \"root2.cfg\";\n");
	writeBytes(Dir + "cfg/root2.cfg", "B = 6;\nD = 7;\n");

	CConfigFile cf;
	cf.setCallback("C", countVar);
	cf.setCallback(countFile);
	cf.load(main);
	EXPECT_EQ(cf.FileNames, (std::vector<std::string>{main, Dir + "cfg/root.cfg", Dir + "cfg/root2.cfg"}));
	ASSERT_EQ(cf.LastModified.size(), 3u);
	EXPECT_NE(cf.LastModified[2], 0u);
	EXPECT_EQ(cf.getFilename(), main);

	EXPECT_EQ(cf.getVar("A").asInt(), 1);
	EXPECT_FALSE(cf.getVar("A").Root);
	EXPECT_EQ(cf.getVar("C").asInt(), 3);
	EXPECT_EQ(cf.getVar("B").asInt(), 6);
	EXPECT_TRUE(cf.getVar("B").Root);
	EXPECT_TRUE(cf.getVar("D").Root);
	// Appends put the root file's values first.
	EXPECT_EQ(cf.getVar("L").IntValues, (std::vector<sint32>{0, 1}));
	EXPECT_EQ(cf.getVar("S").StrValues, (std::vector<std::string>{"root", "main"}));
	EXPECT_EQ(Calls["C"], 1);
	EXPECT_EQ(Calls["<file>"], 1);
	for (const CConfigVar& v : cf.Variables)
		EXPECT_FALSE(v.SetByCurrentFile) << v.Name;

	// Reading again gives the same values: appended variables do not grow.
	Calls.clear();
	cf.reparse();
	cf.reparse();
	EXPECT_EQ(cf.getVar("L").IntValues, (std::vector<sint32>{0, 1}));
	EXPECT_EQ(cf.getVar("S").StrValues, (std::vector<std::string>{"root", "main"}));
	EXPECT_EQ(cf.getVar("A").asInt(), 1);
	EXPECT_EQ(cf.getVar("B").asInt(), 6);
	EXPECT_EQ(Calls["C"], 0);
	EXPECT_EQ(Calls["<file>"], 2);
}

TEST_F(ReaderFixture, SyntaxErrorInAnIncludedFile)
{
	const std::string main = Dir + "main.cfg", inc = Dir + "inc.cfg";
	writeBytes(main, "A = 1;\n#include \"inc.cfg\"\nB = 2;\n");
	writeBytes(inc, "I1 = 1;\nI2 = 2;\n// three\n\n/* five\n six */\nX = ;\n");

	CConfigFile cf;
	cf.setCallback(countFile);
	EXPECT_EQ(thrown<EParseError>([&] { cf.load(main); }), "Parse error on the \"" + main + "\" file, line 7");
	EXPECT_TRUE(warned("CF: Parsing error in file " + inc +
	                   " line 7, look in 'debug_main.cfg' for a preprocessed version of the config file"));
	// The statements before the error keep their effect; the file callback is not called.
	EXPECT_EQ(cf.getVar("I2").asInt(), 2);
	EXPECT_FALSE(cf.exists("B"));
	EXPECT_EQ(Calls["<file>"], 0);

	// The debug copy, in the current directory, holds the whole preprocessed text.
	ucstring text;
	CI18N::readTextFile(main, text, true, true, true, CI18N::LineEndingAsIs, true);
	EXPECT_EQ(readBytes("debug_main.cfg"), "\xEF\xBB\xBF" + text.toUtf8());
	EXPECT_NE(text.toUtf8().find("#fileline \"" + inc + "\" 1\n"), std::string::npos);

	// An error after the include is reported under the main file's name and its own line.
	writeBytes(inc, "I1 = 1;\n");
	writeBytes(main, "A = 1;\n#include \"inc.cfg\"\nB = 2;\nC = 3 +;\n");
	EXPECT_EQ(thrown<EParseError>([&] { cf.reparse(); }), "Parse error on the \"" + main + "\" file, line 4");
	EXPECT_TRUE(warned("CF: Parsing error in file " + main +
	                   " line 4, look in 'debug_main.cfg' for a preprocessed version of the config file"));

	// Integer division by zero is a parse error with its file and line.
	writeBytes(main, "A = 1;\n\nB = 4 / (A - 1);\n");
	EXPECT_EQ(thrown<EParseError>([&] { cf.reparse(); }), "Parse error on the \"" + main + "\" file, line 3");
}

// A folder whose name holds quotes, as a Linux path may: the files in it read, and an error in
// an included one is told with its whole name.
TEST_F(ReaderFixture, FilesInAFolderOfQuotes)
{
	const std::string folder = Dir + "a \"b\" 'c';\xC3\xA9/", main = folder + "main.cfg", inc = folder + "inc.cfg";
	writeBytes(main, "A = 1;\n#include \"inc.cfg\"\nS = \"x\";\n");
	writeBytes(inc, "I = 2;\n");
	CConfigFile cf;
	cf.load(main);
	EXPECT_EQ(cf.getVar("A").asInt(), 1);
	EXPECT_EQ(cf.getVar("I").asInt(), 2);
	EXPECT_EQ(cf.getVar("S").asString(), "x");

	writeBytes(inc, "I = 2;\nX = ;\n");
	EXPECT_EQ(thrown<EParseError>([&] { cf.reparse(); }), "Parse error on the \"" + main + "\" file, line 2");
	EXPECT_TRUE(warned("CF: Parsing error in file " + inc +
	                   " line 2, look in 'debug_main.cfg' for a preprocessed version of the config file"));
}

TEST_F(ReaderFixture, SyntaxErrorInARootFile)
{
	const std::string main = Dir + "main.cfg", root = Dir + "r.cfg";
	writeBytes(main, "A = 1;\nRootConfigFilename = \"r.cfg\";\n");
	writeBytes(root, "B = 2;\nC = ;\n");
	CConfigFile cf;
	cf.setCallback(countFile);
	EXPECT_EQ(thrown<EParseError>([&] { cf.load(main); }), "Parse error on the \"" + root + "\" file, line 2");
	EXPECT_EQ(cf.FileNames, (std::vector<std::string>{main, root}));
	EXPECT_EQ(cf.getVar("A").asInt(), 1);
	EXPECT_EQ(cf.getVar("B").asInt(), 2);
	EXPECT_EQ(Calls["<file>"], 0);
	EXPECT_FALSE(readBytes("debug_r.cfg").empty());

	// Fixed, the chain reads whole and the file callback runs.
	writeBytes(root, "B = 2;\nC = 3;\n");
	cf.reparse();
	EXPECT_EQ(cf.getVar("C").asInt(), 3);
	EXPECT_EQ(Calls["<file>"], 1);
}

TEST_F(ReaderFixture, ReparseCallsTheCallbacksOfChangedVariables)
{
	const std::string main = Dir + "main.cfg";
	writeBytes(main, "A = 1;\nB = 2;\nL += {3};\nD = 4;\n");
	CConfigFile cf;
	for (const char* name : {"A", "B", "L", "D"})
		cf.setCallback(name, countVar);
	cf.setCallback(countFile);
	cf.load(main);
	EXPECT_EQ(Calls["A"] + Calls["B"] + Calls["L"] + Calls["D"], 4);
	EXPECT_NE(std::find(cf.UnknownNames.begin(), cf.UnknownNames.end(), "RootConfigFilename"), cf.UnknownNames.end());
	// Appending to the placeholder of the file being read adds nothing.
	EXPECT_FALSE(cf.exists("L"));

	Calls.clear();
	writeBytes(main, "A = 1;\nB = 5;\nL += {3};\n");
	cf.reparse();
	// L is a placeholder from an earlier read now: the append gives it its value, and its callback.
	EXPECT_EQ(Calls, (std::map<std::string, int>{{"B", 1}, {"L", 1}, {"<file>", 1}}));
	EXPECT_EQ(cf.getVar("L").IntValues, (std::vector<sint32>{3}));
	// A variable deleted from the file keeps its last value.
	EXPECT_EQ(cf.getVar("D").asInt(), 4);
}

TEST_F(ReaderFixture, AnotherFileLoadedIntoTheObjectKeepsItsAppends)
{
	writeBytes(Dir + "first.cfg", "L = {1};\nS = \"a\";\n");
	writeBytes(Dir + "second.cfg", "L += {2};\nS += \"b\";\n");
	CConfigFile cf;
	cf.load(Dir + "first.cfg");
	cf.load(Dir + "second.cfg");
	EXPECT_EQ(cf.getVar("L").IntValues, (std::vector<sint32>{2, 1}));
	EXPECT_EQ(cf.getVar("S").StrValues, (std::vector<std::string>{"b", "a"}));
	// Reading that same file again does not grow them.
	cf.reparse();
	cf.load(Dir + "second.cfg");
	EXPECT_EQ(cf.getVar("L").IntValues, (std::vector<sint32>{2}));
	EXPECT_EQ(cf.getVar("S").StrValues, (std::vector<std::string>{"b"}));
}

TEST_F(ReaderFixture, RootChainsEnd)
{
	// Back to the main file: a clear error instead of an endless chain.
	const std::string main = Dir + "main.cfg";
	writeBytes(main, "A = 1;\nRootConfigFilename = \"r.cfg\";\n");
	writeBytes(Dir + "r.cfg", "RootConfigFilename = \"main.cfg\";\n");
	CConfigFile cf;
	EXPECT_THROW(cf.load(main), ERootConfigCycle);
	EXPECT_EQ(cf.FileNames.size(), 2u);
	try
	{
		cf.reparse();
	}
	catch (const EConfigFile& e)
	{
		EXPECT_NE(std::string(e.what()).find("cycle"), std::string::npos);
	}

	// A root name that is another spelling of the file just read ends the chain quietly.
	writeBytes(main, "A = 1;\nRootConfigFilename = \"./main.cfg\";\n");
	cf.reparse();
	EXPECT_EQ(cf.FileNames, (std::vector<std::string>{main}));

	// An empty list cannot name a root file; an empty text names none.
	writeBytes(main, "RootConfigFilename = {};\n");
	EXPECT_THROW(cf.reparse(), EBadSize);
	writeBytes(main, "RootConfigFilename = \"\";\n");
	cf.reparse();
	EXPECT_EQ(cf.FileNames.size(), 1u);
}

TEST_F(ReaderFixture, TruncatedAndDamagedFiles)
{
	const std::string main = Dir + "main.cfg";
	CConfigFile cf;
	writeBytes(main, "A = {1, 2");
	EXPECT_THROW(cf.load(main), EParseError);
	writeBytes(main, "A = \"abc");
	EXPECT_THROW(cf.reparse(), EParseError);
	writeBytes(main, std::string("\xFF\xFE\x41\x00\x20\x00\x3D\x00", 8));
	EXPECT_THROW(cf.reparse(), EParseError);

	// Random bytes either parse or fail; they never crash or hang.
	CCrtRandom rnd(7);
	for (int round = 0; round < 50; ++round)
	{
		std::string bytes;
		const char alphabet[] = "AB=+-*/(){},;\"#0x1.e \n\t\r\xC3\xA9";
		for (int i = 0; i < 200; ++i)
			bytes.push_back(rnd.next() % 2 ? alphabet[rnd.next() % (sizeof(alphabet) - 1)] : char(rnd.next() & 0xff));
		writeBytes(main, bytes);
		try
		{
			cf.reparse();
		}
		catch (const EConfigFile&)
		{
		}
	}
}

// Bytes of no syntax are skipped, never written to the standard output a batch tool's results go
// to: a file saved with CR LF line ends reads quietly, a zeroed or damaged one is warned of once.
TEST_F(ReaderFixture, StrayBytesAreSkippedQuietly)
{
	struct Case
	{
		std::string Bytes;
		std::string Warning;
	};
	const std::string main = Dir + "stray.cfg";
	const std::vector<Case> cases = {
	    {"A = 1;\r\nB = \"x\";\r\n", ""},
	    {std::string("A = 1;\n\0\0\0B = \"x\";\n", 19),
	     "CF: '" + main + "': skipped 3 byte(s) of no syntax, the first on line 2 (\\x00)"},
	    {"A = 1;\n\nB = \"x\"; \x01\n",
	     "CF: '" + main + "': skipped 1 byte(s) of no syntax, the first on line 3 (\\x01)"},
	};
	for (const Case& c : cases)
	{
		writeBytes(main, c.Bytes);
		Warnings.Lines.clear();
		CConfigFile cf;
		testing::internal::CaptureStdout();
		cf.load(main);
		// The log's own lines may go there; the file's bytes do not.
		const std::string out = testing::internal::GetCapturedStdout();
		EXPECT_EQ(out.find_first_of(std::string("\0\x01\r", 3)), std::string::npos) << out;
		EXPECT_EQ(cf.getVar("A").asInt(), 1);
		EXPECT_EQ(cf.getVar("B").asString(), "x");
		if (!c.Warning.empty())
			EXPECT_TRUE(warned(c.Warning)) << c.Warning;
		else
			EXPECT_TRUE(Warnings.Lines.empty());
	}
}

TEST_F(ReaderFixture, PolledFilesFollowTheObjects)
{
	const std::string main = Dir + "main.cfg";
	writeBytes(main, "A = 1;\n");
	{
		CConfigFile a, b;
		a.load(main);
		a.load(main);
		b.load(main);
		ASSERT_NE(CConfigFile::PolledFiles, nullptr);
		EXPECT_EQ(std::count(CConfigFile::PolledFiles->begin(), CConfigFile::PolledFiles->end(), &a), 1);
		EXPECT_EQ(std::count(CConfigFile::PolledFiles->begin(), CConfigFile::PolledFiles->end(), &b), 1);
	}
	EXPECT_EQ(CConfigFile::PolledFiles, nullptr);
}

// A setting read for a tool names where it was written, and refuses what the conversions would
// take amiss.
TEST_F(ReaderFixture, SettingsNameTheirFileAndLineAndRefuseWhatTheyCannotTake)
{
	const std::string main = Dir + "main.cfg";
	writeBytes(main, "// settings\r\nI = 12;\r\n#include \"inc.cfg\"\r\n\r\nR = 2.5; S = \"12\";\r\n"
	                 "T = \"12 px\"; L = {1, 2, 3};\r\nE = { };\r\nRootConfigFilename = \"root.cfg\";");
	writeBytes(Dir + "inc.cfg", "F = 3.0;\nN = 1.0e999;\nB = 3.0e9;\n");
	writeBytes(Dir + "root.cfg", "\n\nW = { 1, 2 };\n");
	CConfigFile cf;
	cf.load(main);

	EXPECT_EQ(cf.getVar("I").where(), main + ", line 2: ");
	EXPECT_EQ(cf.getVar("W").where(), Dir + "root.cfg, line 3: ");
	EXPECT_EQ(cf.getVar("I").settingInt(), 12);
	EXPECT_EQ(cf.getVar("F").settingInt(), 3);
	EXPECT_EQ(cf.getVar("S").settingInt(), 12);
	EXPECT_EQ(cf.getVar("R").settingDouble(), 2.5);
	EXPECT_EQ(cf.getVar("T").settingString(), "12 px");
	EXPECT_EQ(cf.getVar("L").settingInts(3), (std::vector<sint32>{1, 2, 3}));
	EXPECT_EQ(cf.getVar("L").settingDoubles(3), (std::vector<double>{1, 2, 3}));

	struct
	{
		std::function<void()> Read;
		std::string Message;
	} const cases[] = {
	    {[&] { cf.getVar("R").settingInt(); }, main + ", line 5: variable \"R\" is 2.5, which is not an integer"},
	    {[&] { cf.getVar("T").settingInt(); }, main + ", line 6: variable \"T\" is \"12 px\", which is not a number"},
	    {[&] { cf.getVar("L").settingDouble(); }, main + ", line 6: variable \"L\" holds 3 values where 1 is wanted"},
	    {[&] { cf.getVar("E").settingDouble(); }, main + ", line 7: variable \"E\" holds no value where 1 is wanted"},
	    {[&] { cf.getVar("I").settingInts(3); }, main + ", line 2: variable \"I\" holds 1 value where 3 are wanted"},
	    {[&] { cf.getVar("I").settingString(); }, main + ", line 2: variable \"I\" is 12, which is not a string"},
	    {[&] { cf.getVar("N").settingDouble(); },
	     "inc.cfg, line 2: variable \"N\" is inf, which is not a finite number"},
	    {[&] { cf.getVar("B").settingInt(); },
	     "inc.cfg, line 3: variable \"B\" is 3000000000, which is not an integer"},
	    {[&] { cf.getVar("W").settingInt(); },
	     Dir + "root.cfg, line 3: variable \"W\" holds 2 values where 1 is wanted"},
	};
	for (const auto& c : cases)
	{
		const std::string m = thrown<EBadValue>(c.Read);
		EXPECT_NE(m.find(c.Message), std::string::npos) << m;
	}
	// Set by code: no place to name.
	CConfigVar v;
	v.Name = "V";
	v.forceAsDouble(0.5);
	EXPECT_EQ(thrown<EBadValue>([&] { v.settingInt(); }), "variable \"V\" is 0.5, which is not an integer");
}
