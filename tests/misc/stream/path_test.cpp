/*
 * Checks path string handling, directory iteration, directory listing and the file name database
 * of CFileContainer and CPath against real files made below the current directory. In the database
 * tests a container is filled through addSearchPath, addSearchFile or insertFileInMap, then asked
 * through lookup, contains or the list calls, and the exact strings are compared. Refusals are
 * checked by the text they log, so a capture has to exist before the call it watches. The current
 * directory and the CBigFile and CPath singletons outlive a single test, so a test that changes
 * one of them puts it back at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "removed_at_end.h"
#include "test_support.h"
#include "text_log_capture.h"
#include "vyx/misc/app_context.h"
#include "file_fixtures.h"
#include "vyx/misc/big_file.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/progress_callback.h"

using namespace VXMISC;
namespace fs = std::filesystem;

namespace
{

// Creates the missing parent directories, then writes the content over whatever the file held.
// Binary mode keeps bytes such as the "\r\n" of the alias file as given.
void touch(const std::string& name, const std::string& content = "x")
{
	// A bare name such as "local_only.txt" has an empty parent path, which create_directories
	// would refuse with an exception.
	if (fs::path(name).has_parent_path())
		fs::create_directories(fs::path(name).parent_path());
	std::ofstream(name, std::ios::binary) << content;
}

} // namespace

// Normalizing turns backslashes into slashes and adds a closing slash on request, but not a second
// one. It leaves "//", "." and ".." alone, and an empty path stays empty, so it doesn't turn into
// the root "/".
TEST(PathStrings, NormalizeAndWindowsForm)
{
	CFileContainer c;
	EXPECT_EQ(c.normalizePath("", true), "");
	EXPECT_EQ(c.normalizePath("a\\b", false), "a/b");
	EXPECT_EQ(c.normalizePath("a\\b", true), "a/b/");
	EXPECT_EQ(c.normalizePath("a/", true), "a/");
	EXPECT_EQ(c.normalizePath("a//./../b", false), "a//./../b");

	// The directory must exist before the calls: "win/dir" gets its closing backslash because it
	// is a directory on disk, while "win/nothing" gets none.
	fs::create_directories("win/dir");
	EXPECT_EQ(c.toWindowsPath("win/dir"), "win\\dir\\");
	EXPECT_EQ(c.toWindowsPath("win/dir/"), "win\\dir\\");
	EXPECT_EQ(c.toWindowsPath("win/nothing"), "win\\nothing");
}

TEST(PathStrings, CurrentAndAbsolute)
{
	CFileContainer c;
	const std::string cur = c.currentDirectory();
	EXPECT_EQ(cur, fs::current_path().string());
	ASSERT_FALSE(cur.empty());
	// The expected strings below are built as cur + "/...", so cur must not end in a slash itself.
	// A process started in the root directory would fail here.
	EXPECT_NE(cur.back(), '/');

	// Empty, "." and "./" all give the current directory with a closing slash, even where slash is
	// false. A drive letter, a double backslash or a leading slash marks a path as already
	// absolute, so just its separators change: "C:\data" becomes "C:/data" with nothing put in
	// front.
	struct Case
	{
		const char* path;
		bool slash;
		std::string expected;
	} cases[] = {
	    {"", true, cur + "/"},
	    {".", false, cur + "/"},
	    {"./", true, cur + "/"},
	    {"sub\\x", true, cur + "/sub/x/"},
	    {"sub/x", false, cur + "/sub/x"},
	    {"C:\\data", false, "C:/data"},
	    {"\\\\server\\share", false, "//server/share"},
	    {"/abs/x", false, "/abs/x"},
	};
	for (const Case& t : cases)
		EXPECT_EQ(c.makeAbsolutePath(t.path, t.slash), t.expected) << t.path;

	fs::create_directory("cwd_sub");
	ASSERT_TRUE(c.setCurrentPath("cwd_sub"));
	EXPECT_EQ(c.currentDirectory(), cur + "/cwd_sub");
	// Relative paths in the rest of this test and in later tests of the same process depend on
	// this directory, so it is restored at once.
	ASSERT_TRUE(c.setCurrentPath(cur));

	// Error 2 is ENOENT. The expected text stops at the opening bracket, so the wording that
	// follows isn't pinned. The failed call must also leave the current directory as it was.
	VXTEST::CTextLogCapture capture;
	EXPECT_FALSE(c.setCurrentPath("no_such_dir"));
	EXPECT_TRUE(capture.contains("Cannot change current path to 'no_such_dir' (current path is '" + cur +
	                             "') res: -1 errno: 2 ("));
	EXPECT_EQ(c.currentDirectory(), cur);
}

TEST(DirectoryIterator, EntriesAndRefusals)
{
	const VXTEST::CRemovedAtEnd gone{{VXTEST::workDir() / "it"}};
	fs::create_directories("it/sub");
	touch("it/file.txt");
	// A link target is resolved from the directory holding the link, so this one points at
	// it/missing_target, which doesn't exist, and "sub" below leads to it/sub.
	fs::create_symlink("missing_target", "it/dangling");
	ASSERT_EQ(::mkfifo("it/fifo", 0600), 0);
	fs::create_directory_symlink("sub", "it/linkdir");

	EXPECT_EQ(opendir("it/nothing"), nullptr);
	EXPECT_EQ(opendir("it/file.txt"), nullptr);

	void* h = opendir("it");
	ASSERT_NE(h, nullptr);
	// Keyed by name because the order of directory entries is unspecified. The pair holds the
	// isdirectory and isfile answers, taken while the entry is the current one.
	std::map<std::string, std::pair<bool, bool>> seen;
	while (const CFindData* de = readdir(h))
		seen[getname(de)] = std::make_pair(isdirectory(de), isfile(de));
	EXPECT_EQ(closedir(h), 0);

	// Links are judged by their target: linkdir counts as a directory like sub, and the dangling
	// link is neither a directory nor a file. Neither is the fifo, as isfile means a regular file.
	EXPECT_EQ(seen["sub"], std::make_pair(true, false));
	EXPECT_EQ(seen["linkdir"], std::make_pair(true, false));
	EXPECT_EQ(seen["file.txt"], std::make_pair(false, true));
	EXPECT_EQ(seen["dangling"], std::make_pair(false, false));
	EXPECT_EQ(seen["fifo"], std::make_pair(false, false));
	EXPECT_TRUE(seen.count("."));

	// Two iterations at once keep their own places.
	void* a = opendir("it");
	void* b = opendir("it/sub");
	ASSERT_TRUE(a && b);
	// The file is made after both handles are open, yet b is expected to list it, so an iterator
	// that took its entries already in opendir would fail here.
	touch("it/sub/only.txt");
	std::vector<std::string> fromB;
	while (const CFindData* de = readdir(b))
		fromB.push_back(getname(de));
	// Reading b to its end must not have moved or ended the iteration of a.
	EXPECT_NE(readdir(a), nullptr);
	closedir(a);
	closedir(b);
	std::sort(fromB.begin(), fromB.end());
	EXPECT_EQ(fromB, (std::vector<std::string>{".", "..", "only.txt"}));
}

// The expected strings are the literal text of the asserted expressions, so rewording a condition
// in the implementation breaks this test even when its behaviour stays the same.
TEST(DirectoryIterator, BadArgumentsAssert)
{
	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(opendir(nullptr), nullptr);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "path != NULL");
	EXPECT_EQ(opendir(""), nullptr);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "path[0] != '\\0'");
	EXPECT_EQ(readdir(nullptr), nullptr);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "handle != NULL");
	EXPECT_FALSE(isfile(nullptr));
	EXPECT_FALSE(isdirectory(nullptr));
	EXPECT_EQ(getname(nullptr), "");
	EXPECT_EQ(VXTEST::lastAssertExpression(), "de != NULL");
	// One assert for each bad call above: two from opendir, one from readdir, and one each from
	// isfile, isdirectory and getname. closedir(nullptr) comes after the count, so just its return
	// value is pinned.
	EXPECT_EQ(asserts.count(), 6u);
	EXPECT_EQ(closedir(nullptr), 0);
}

// The three flags after the path choose recursion, directories and files, in that order.
TEST(ListPathContent, FiltersAndShowEverything)
{
	touch("lp/CVS/entries");
	touch("lp/.svn/entries");
	touch("lp/run.log");
	touch("lp/a.LOG");
	touch("lp/keep.txt");
	touch("lp/sub/in.txt");
	CFileContainer c;

	std::vector<std::string> files;
	// By default the CVS and .svn directories and run.log are left out. The match on the log
	// extension is case sensitive, so a.LOG stays.
	c.listPathContent("lp", true, false, true, files);
	EXPECT_EQ(files, (std::vector<std::string>{"lp/a.LOG", "lp/keep.txt", "lp/sub/in.txt"}));

	std::vector<std::string> all;
	// The last argument turns the filter off. The order is by byte value: '.' comes before 'C',
	// and 'C' before the lower case letters.
	c.listPathContent("lp", true, false, true, all, nullptr, true);
	EXPECT_EQ(all, (std::vector<std::string>{"lp/.svn/entries", "lp/CVS/entries", "lp/a.LOG", "lp/keep.txt",
	                                         "lp/run.log", "lp/sub/in.txt"}));

	// The output keeps what the vector already held, with the new entry placed ahead of it in
	// sorted order. Directories are listed with a closing slash, and the backslash in the given
	// path comes back as a slash.
	std::vector<std::string> dirs{"zz_existing"};
	c.listPathContent("lp\\", false, true, false, dirs);
	EXPECT_EQ(dirs, (std::vector<std::string>{"lp/sub/", "zz_existing"}));

	// An empty path, a file and a missing directory each add nothing, even with all kinds of entry
	// asked for.
	std::vector<std::string> none;
	c.listPathContent("", true, true, true, none);
	c.listPathContent("lp/keep.txt", true, true, true, none);
	c.listPathContent("lp/missing", true, true, true, none);
	EXPECT_TRUE(none.empty());
}

TEST(ListPathContent, RecursiveByteOrderAndLinkLoops)
{
	const VXTEST::CRemovedAtEnd gone{{VXTEST::workDir() / "rec"}};
	touch("rec/B.txt");
	touch("rec/a.txt");
	touch("rec/d/c.txt");
	touch("rec/D2/e.txt");
	fs::create_directory_symlink("..", "rec/d/up"); // a loop back to rec
	CFileContainer c;
	std::vector<std::string> files;
	c.listPathContent("rec", true, false, true, files);
	// Also guards the access to files[0] below.
	ASSERT_GE(files.size(), 4u);
	EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
	// Upper case sorts first in byte order: 'B' is 66, 'D' is 68 and 'a' is 97. An order that
	// ignored case would put a.txt first.
	EXPECT_EQ(files[0], "rec/B.txt");
	EXPECT_NE(std::find(files.begin(), files.end(), "rec/a.txt"), files.end());
	EXPECT_NE(std::find(files.begin(), files.end(), "rec/d/c.txt"), files.end());
	EXPECT_NE(std::find(files.begin(), files.end(), "rec/D2/e.txt"), files.end());
	// The linked directory isn't entered during recursion. Following it would list the files of
	// rec again under longer and longer names.
	EXPECT_EQ(std::find(files.begin(), files.end(), "rec/d/up/a.txt"), files.end());
}

TEST(ListPathContent, ProgressOverSubdirectories)
{
	// Each top directory holds one subdirectory s, which has none of its own. That gives three
	// reports at the top level and one inside each of a, b and c, six in all.
	touch("pg/a/s/x");
	touch("pg/b/s/x");
	touch("pg/c/s/x");
	CFileContainer c;

	// Each report with the range in force: one level down, the range pushed for its step.
	class CRanges : public IProgressCallback
	{
	public:
		// The value arrives already mapped to the whole 0 to 1 scale. getCropedValue(0) and
		// getCropedValue(1) give the ends of the range currently pushed, which shows how deep the
		// report came from.
		void progress(float value) override { Reports.push_back({value, getCropedValue(0), getCropedValue(1)}); }
		std::vector<std::array<float, 3>> Reports;
	} progress;

	std::vector<std::string> files;
	c.listPathContent("pg", true, false, true, files, &progress);
	EXPECT_EQ(files.size(), 3u);
	const float t = 1.f / 3, tt = 2.f / 3;
	// Each row is the value, then the start and end of the range. For b, the second of three, the
	// top level reports 1/3 within 0 to 1, then pushes 1/3 to 2/3, and the step for b/s reports
	// the start of that range, again 1/3.
	const std::vector<std::array<float, 3>> expected{{0, 0, 1},  {0, 0, t},  {t, 0, 1},
	                                                 {t, t, tt}, {tt, 0, 1}, {tt, tt, 1}};
	ASSERT_EQ(progress.Reports.size(), expected.size());
	for (std::size_t i = 0; i < expected.size(); ++i)
		for (int k = 0; k < 3; ++k)
			EXPECT_FLOAT_EQ(progress.Reports[i][k], expected[i][k]) << i << "," << k;
	// Every range was popped.
	EXPECT_FLOAT_EQ(progress.getCropedValue(1.f), 1.f);
}

TEST(PathStrings, WellKnownDirectories)
{
	CFileContainer c;
	VXTEST::CTextLogCapture capture;
	EXPECT_EQ(c.getWindowsDirectory(), "");
	EXPECT_TRUE(capture.contains("Couldn't retrieve windows directory"));

	// An empty result is accepted, since a machine may offer no place for application data. The
	// second call must repeat the first answer.
	const std::string app = c.appDataDirectory("");
	EXPECT_EQ(c.appDataDirectory(""), app);
	if (!app.empty())
	{
		EXPECT_EQ(app.back(), '/');
		EXPECT_TRUE(fs::is_directory(app));
		// The tool name is appended to the same base with its separators normalized and a closing
		// slash added.
		EXPECT_EQ(c.appDataDirectory("tool"), app + "tool/");
		EXPECT_EQ(c.appDataDirectory("tool\\sub"), app + "tool/sub/");
	}

	const std::string temp = c.tempDirectory();
	ASSERT_FALSE(temp.empty());
	EXPECT_EQ(temp.back(), '/');
	EXPECT_EQ(c.tempDirectory(), temp);
}

// The caches are filled once per process, so these run in a fresh one.
TEST(PathStringsDeathTest, EnvironmentOfTheCaches)
{
	// The threadsafe style runs the test binary anew for the child. A plain fork would inherit
	// caches that earlier tests had already filled.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// With TEMP unset, TMP supplies the directory, and its value is normalized to "D:/tmp/". The
	// child reports through its exit code, as a failed EXPECT inside it wouldn't reach the parent.
	EXPECT_EXIT(
	    {
		    ::unsetenv("TEMP");
		    ::setenv("TMP", "D:\\tmp", 1);
		    CFileContainer c;
		    std::exit(c.tempDirectory() == "D:/tmp/" ? 0 : 1);
	    },
	    ::testing::ExitedWithCode(0), "");
	// With none of the three variables set, the answer falls back to "/tmp/".
	EXPECT_EXIT(
	    {
		    ::unsetenv("TEMP");
		    ::unsetenv("TMP");
		    ::unsetenv("TMPDIR");
		    CFileContainer c;
		    std::exit(c.tempDirectory() == "/tmp/" ? 0 : 1);
	    },
	    ::testing::ExitedWithCode(0), "");
	// The operands run from left to right, so the directory is looked for on disk after the first
	// appDataDirectory call has returned it.
	EXPECT_EXIT(
	    {
		    const std::string home = VXTEST::workDir().string() + "/cfg";
		    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
		    CFileContainer c;
		    bool ok = c.appDataDirectory("") == home + "/" && fs::is_directory(home) &&
		              c.appDataDirectory("tool") == home + "/tool/";
		    std::exit(ok ? 0 : 1);
	    },
	    ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------------------------
// The database

TEST(SearchPath, LookupFindsTheOnDiskSpelling)
{
	touch("lk/tex/Foo.TGA");
	touch("lk/tex/bar.dds");
	CFileContainer c;
	c.addSearchPath("lk\\tex", false, false);
	// A lookup ignores case, drops any directory part with either separator and cuts trailing
	// spaces, but answers with the spelling found on disk.
	for (const char* name : {"FOO.TGA", "foo.tga", "FOO.tga", "any/dir/Foo.tga", "x\\y\\foo.TGA", "foo.tga  "})
		EXPECT_EQ(c.lookup(name, false, false, false), "lk/tex/Foo.TGA") << name;
	EXPECT_TRUE(CFile::isOpenable(c.lookup("FOO.TGA")));
	EXPECT_EQ(c.lookup("BAR.DDS"), "lk/tex/bar.dds");

	// Archive places are answered unchecked.
	EXPECT_EQ(c.lookup("nowhere.bnp@Foo.tga"), "nowhere.bnp@Foo.tga");

	// contains() also ignores case and trailing spaces, but it doesn't drop the directory part, so
	// "tex/foo.tga" is unknown here although lookup would find it.
	EXPECT_TRUE(c.contains("FOO.TGA "));
	EXPECT_FALSE(c.contains("tex/foo.tga"));
	EXPECT_FALSE(c.contains("missing.tga"));
}

// The flags of lookup after the name are, in order: throw when not found, log when not found, and
// try the current directory as well. With all three off, a miss is silent and returns an empty
// string.
TEST(SearchPath, MissingNames)
{
	touch("local_only.txt");
	CFileContainer c;
	VXTEST::CTextLogCapture capture;
	EXPECT_EQ(c.lookup("missing.tga", false, false, false), "");
	EXPECT_EQ(capture.lines(), 0u);

	// The message shows the name as it was searched for, in lower case and without its directory,
	// followed by the name as it was passed.
	EXPECT_EQ(c.lookup("Some/Missing.TGA", false, true, false), "");
	EXPECT_TRUE(capture.contains("PATH: File (missing.tga) not found (Some/Missing.TGA)"));
	EXPECT_EQ(c.lookup("", false, true, false), "");
	EXPECT_TRUE(capture.contains("PATH: Try to lookup for an empty filename. TODO: check why."));

	try
	{
		c.lookup("gone.shape", true, false, false);
		FAIL() << "no exception";
	}
	catch (const EPathNotFound& e)
	{
		EXPECT_STREQ(e.what(), "Path not found for gone.shape");
	}

	// The file was never added to the container, so it is found through the last flag alone.
	EXPECT_EQ(c.lookup("local_only.txt", false, false, true), "local_only.txt");
	EXPECT_EQ(c.lookup("local_only.txt", false, false, false), "");
}

TEST(SearchPath, FirstDirectoryWins)
{
	touch("dup/a/x.tga");
	touch("dup/b/x.tga");
	CFileContainer c;
	VXTEST::CTextLogCapture capture;
	c.addSearchPath("dup/a", false, false);
	// Adding the same directory again meets the same full path and stays quiet. The warning is for
	// a name that turns up at a different place, as with dup/b below.
	c.addSearchPath("dup/a", false, false);
	EXPECT_FALSE(capture.contains("skip it"));
	c.addSearchPath("dup/b", false, false);
	EXPECT_TRUE(capture.contains(
	    "PATH: CPath::insertFileInMap(x.tga, dup/b/x.tga, 0, tga): already inserted from 'dup/a/', skip it"));
	EXPECT_EQ(c.lookup("x.tga"), "dup/a/x.tga");

	// Within one recursive add, the first full path in byte order wins.
	CFileContainer r;
	r.addSearchPath("dup", true, false);
	EXPECT_EQ(r.lookup("X.TGA"), "dup/a/x.tga");
}

TEST(SearchPath, DiskFilesReplaceArchiveEntries)
{
	touch("ov/x.tga");
	{
		CFileContainer c;
		VXTEST::CTextLogCapture capture;
		// The place of an archive entry is the archive, '@' and the entry name. No data.bnp has to
		// exist for the insertion or the lookup.
		c.insertFileInMap("x.tga", "data.bnp@x.tga", false, "tga");
		EXPECT_EQ(c.lookup("x.tga"), "data.bnp@x.tga");
		// A file on disk takes over a name held by an archive, an exception to the rule that the
		// first entry wins.
		c.addSearchPath("ov", false, false);
		EXPECT_TRUE(capture.contains("PATH: CPath::insertFileInMap(x.tga, ov/x.tga, 0, tga): already inserted from "
		                             "'data.bnp@' but special case so override it"));
		EXPECT_EQ(c.lookup("x.tga"), "ov/x.tga");
	}
	{
		CFileContainer c;
		VXTEST::CTextLogCapture capture;
		c.addSearchPath("ov", false, false);
		// In the opposite order the disk entry stays, so a disk file wins over an archive entry
		// whichever is added first.
		c.insertFileInMap("x.tga", "data.bnp@x.tga", false, "tga");
		EXPECT_TRUE(capture.contains(
		    "PATH: CPath::insertFileInMap(x.tga, data.bnp@x.tga, 0, tga): already inserted from 'ov/', skip it"));
		// Entries of an xml_pack use "@@" as the separator, and the place must come back with both
		// characters intact.
		c.insertFileInMap("a.xml", "d/p.xml_pack@@a.xml", false, "xml");
		EXPECT_EQ(c.lookup("x.tga"), "ov/x.tga");
		EXPECT_EQ(c.lookup("A.XML"), "d/p.xml_pack@@a.xml");
	}
}

TEST(SearchPath, ArchiveEntryFoundAndOpenedThenReplacedByDisk)
{
	VXTEST::CBnpImage bnp;
	bnp.addEntry("tex.dds", "archived bytes");
	bnp.write("data.bnp");
	// The archive has to be registered before the open below, which finds the bytes by the
	// "data.bnp@" part of the place.
	ASSERT_TRUE(CBigFile::getInstance().add("data.bnp", CBigFile::CacheOnOpen));

	CFileContainer c;
	c.insertFileInMap("tex.dds", "data.bnp@tex.dds", false, "dds");
	const std::string place = c.lookup("TEX.DDS");
	EXPECT_EQ(place, "data.bnp@tex.dds");
	{
		// The inner scope ends the stream before the archive is removed from the shared CBigFile
		// at the end.
		CIFile f;
		ASSERT_TRUE(f.open(place));
		std::string bytes(f.getStreamSize(), '\0');
		f.serialBuffer(reinterpret_cast<uint8*>(bytes.data()), uint32(bytes.size()));
		EXPECT_EQ(bytes, "archived bytes");
	}

	touch("disk/Tex.DDS", "disk bytes");
	c.addSearchPath("disk", false, false);
	// The name was inserted as tex.dds and the disk file is spelled Tex.DDS, so the override has
	// to replace the stored spelling along with the location.
	EXPECT_EQ(c.lookup("tex.dds"), "disk/Tex.DDS");
	// CBigFile is shared by the whole process, so the archive is taken out again for the tests
	// that follow.
	CBigFile::getInstance().remove("data.bnp");
}

TEST(SearchPath, AlternativeDirectoriesIgnoreCase)
{
	touch("alt/one/Y.DDS");
	touch("alt/one/deep/Z.tga");
	touch("alt/one/lower.tga");
	CFileContainer c;
	VXTEST::CTextLogCapture capture;
	c.addSearchPath("alt/one", true, true);
	EXPECT_EQ(c.lookup("y.dds", false, false, false), "alt/one/Y.DDS");
	EXPECT_EQ(c.lookup("Z.TGA", false, false, false), "alt/one/deep/Z.tga");
	EXPECT_EQ(c.lookup("LOWER.tga", false, false, false), "alt/one/lower.tga");
	// Alternative directories put nothing in the map.
	EXPECT_FALSE(c.contains("y.dds"));

	// The recursive add above already took in alt/one/deep, so naming it directly is a repeat. The
	// logged path carries the closing slash of its normalized form.
	c.addSearchPath("alt/one/deep", false, true);
	EXPECT_TRUE(capture.contains("PATH: CPath::addSearchPath(alt/one/deep/, not recursive, alternative): path "
	                             "'alt/one/deep/' already added"));
}

// One folder probed for a name whatever its case on disk, outside the database.
TEST(SearchPath, LookupInOneFolderIgnoresCase)
{
	touch("one/Exact.tga");
	touch("one/image1.jpg");
	touch("loose.PNG");
	// A missing file and a missing folder both give an empty string, and an empty folder name
	// stands for the current directory.
	const struct
	{
		const char *Dir, *Name, *Found;
	} cases[] = {{"one/", "Exact.tga", "one/Exact.tga"},
	             {"one/", "IMAGE1.JPG", "one/image1.jpg"},
	             {"one/", "missing.tga", ""},
	             {"gone/", "Exact.tga", ""},
	             {"", "loose.png", "loose.PNG"}};
	for (const auto& c : cases)
		EXPECT_EQ(CPath::lookupInFolder(c.Dir, c.Name), c.Found) << c.Dir << c.Name;
}

TEST(SearchPath, RefusedArguments)
{
	touch("ra/file.txt");
	fs::create_directories("ra/dir");
	CFileContainer c;
	VXTEST::CTextLogCapture capture;
	const std::string cur = c.currentDirectory();

	c.addSearchPath("", true, false);
	EXPECT_TRUE(capture.contains(
	    "PATH: CPath::addSearchPath(, recursive, not alternative): can't add empty directory, skip it"));
	// A path that isn't a directory is handed on to addSearchFile, so two messages are expected,
	// one from each method. The same route lets ra/file.txt be added successfully below.
	c.addSearchPath("ra/none", false, true);
	EXPECT_TRUE(capture.contains("PATH: CPath::addSearchPath(ra/none, not recursive, alternative): 'ra/none' is not "
	                             "a directory, I'll call addSearchFile()"));
	EXPECT_TRUE(capture.contains("PATH: CPath::addSearchFile(ra/none, 0, ''): 'ra/none' is not found, skip it "
	                             "(current dir is '" +
	                             cur + "'"));
	c.addSearchPath("ra/file.txt", false, false);
	EXPECT_EQ(c.lookup("file.txt"), "ra/file.txt");

	c.addSearchFile("", false, "");
	EXPECT_TRUE(capture.contains("PATH: CPath::addSearchFile(, 0, ''): can't add empty file, skip it"));
	// The message quotes the argument as passed, with its backslash, and then the normalized path.
	c.addSearchFile("ra\\dir", false, "");
	EXPECT_TRUE(capture.contains("PATH: CPath::addSearchFile(ra\\dir, 0, ''): 'ra/dir' is not a file, skip it"));

	c.addSearchListFile("", true, false);
	EXPECT_TRUE(capture.contains("PATH: CPath::addSearchListFile(, 1, 0): can't add empty file, skip it"));
	c.addSearchListFile("ra/none", false, true);
	EXPECT_TRUE(capture.contains("PATH: CPath::addSearchListFile(ra/none, 0, 1): 'ra/none' is not found, skip it"));
	c.addSearchListFile("ra/dir", false, false);
	EXPECT_TRUE(capture.contains("PATH: CPath::addSearchListFile(ra/dir, 0, 0): 'ra/dir' is not a file, skip it"));

	// An empty extension lists the whole database, which shows that none of the refused calls left
	// an entry behind.
	std::vector<std::string> all;
	c.listFilesByExtension("", all);
	EXPECT_EQ(all, std::vector<std::string>{"file.txt"});
}

TEST(SearchPath, VisibleExtensionAndRemappedPlace)
{
	touch("ve/Stone.DDS");
	CFileContainer c;
	c.addSearchFile("ve/Stone.DDS", true, "tga");
	// The entry answers under the visible extension with the file's real name.
	EXPECT_EQ(c.lookup("stone.tga"), "ve/Stone.DDS");
	EXPECT_FALSE(c.contains("stone.dds"));
	std::vector<std::string> byExt;
	// The listing goes by the extension of the real file, DDS in its disk spelling, yet returns
	// the name under which the entry is visible, stone.tga.
	c.listFilesByExtension("DDS", byExt);
	EXPECT_EQ(byExt, std::vector<std::string>{"stone.tga"});
}

TEST(SearchPath, Listings)
{
	touch("ls/a/one.tga");
	touch("ls/a/two.dds");
	touch("ls/b/three.tga");
	CFileContainer c;
	c.addSearchPath("ls", true, false);

	// Extension and name part are both case sensitive, so "TGA" and "T" find nothing among these
	// names. An empty part returns the whole database whatever the extension says, as the {1,
	// "dds", ""} and {2, "dds", ""} rows show. The name part is matched against the extension too:
	// "t" finds one.tga through its ".tga".
	struct Case
	{
		int kind; // 0 extension, 1 name part, 2 path part
		const char* ext;
		const char* part;
		std::vector<std::string> expected;
	} cases[] = {
	    {0, "", "", {"one.tga", "three.tga", "two.dds"}},
	    {0, "tga", "", {"one.tga", "three.tga"}},
	    {0, "TGA", "", {}},
	    {1, "dds", "", {"one.tga", "three.tga", "two.dds"}},
	    {1, "", "t", {"one.tga", "three.tga", "two.dds"}},
	    {1, "tga", "t", {"one.tga", "three.tga"}},
	    {1, "", "T", {}},
	    {2, "", "ls/a/", {"one.tga", "two.dds"}},
	    {2, "tga", "ls/a/", {"one.tga"}},
	    {2, "dds", "", {"one.tga", "three.tga", "two.dds"}},
	};
	for (const Case& t : cases)
	{
		// The list calls append to the vector, so an element put there beforehand must survive.
		std::vector<std::string> out{"kept"};
		if (t.kind == 0)
			c.listFilesByExtension(t.ext, out);
		else if (t.kind == 1)
			c.listFilesByNamePart(t.ext, t.part, out);
		else
			c.listFilesByPathPart(t.ext, t.part, out);
		std::vector<std::string> expected{"kept"};
		expected.insert(expected.end(), t.expected.begin(), t.expected.end());
		EXPECT_EQ(out, expected) << t.kind << " " << t.ext << " " << t.part;
	}
}

TEST(SearchPath, AliasesFromAFile)
{
	touch("al/a.tga");
	touch("al/b.tga");
	// Spaces and tabs around both names are trimmed. The line without a comma and the one with
	// nothing on either side of it are skipped, and reading goes on to the last pair.
	touch("al/aliases.txt", "  a.tga ,\tb.tga \r\nno comma here\r\n , \r\nC.TGA,B.TGA\n");
	CFileContainer c;
	c.addSearchPath("al", false, false);
	// The alias file is itself found through the database, so al must have been added first.
	c.loadFileAliases("aliases.txt");
	// An alias takes precedence over a real entry: a.tga exists in al, but the lookup answers with
	// b.tga.
	EXPECT_EQ(c.lookup("a.tga"), "al/b.tga");
	EXPECT_EQ(c.lookup("c.tga"), "al/b.tga");
	// contains() takes no alias.
	EXPECT_FALSE(c.contains("c.tga"));

	// An alias with either side empty is ignored, so a.tga keeps pointing at b.tga.
	c.aliasFile("", "b.tga");
	c.aliasFile("A.TGA", "");
	EXPECT_EQ(c.lookup("a.tga"), "al/b.tga");
	// Aliasing a name to itself replaces the earlier alias and makes the real file reachable
	// again.
	c.aliasFile("A.TGA", "A.TGA");
	EXPECT_EQ(c.lookup("a.tga"), "al/a.tga");

	// A missing alias file changes nothing.
	c.loadFileAliases("no_aliases.txt");
	EXPECT_EQ(c.lookup("c.tga"), "al/b.tga");
}

TEST(SearchPath, ProgressOfAFill)
{
	touch("pf/a/1");
	touch("pf/a/2");
	touch("pf/b/3");
	touch("pf/4");
	CFileContainer c;
	class CValues : public IProgressCallback
	{
	public:
		void progress(float value) override { Values.push_back(value); }
		std::vector<float> Values;
	} progress;
	c.addSearchPath("pf", true, false, &progress);
	ASSERT_FALSE(progress.Values.empty());
	EXPECT_FLOAT_EQ(progress.Values.front(), 0.f);
	// Nested ranges must map each report into 0 to 1, and a later step must not report less than
	// an earlier one.
	for (float v : progress.Values)
	{
		EXPECT_GE(v, 0.f);
		EXPECT_LE(v, 1.f);
	}
	EXPECT_TRUE(std::is_sorted(progress.Values.begin(), progress.Values.end()));
	// An exact comparison is possible here because 0.5 has an exact float representation.
	EXPECT_NE(std::find(progress.Values.begin(), progress.Values.end(), 0.5f), progress.Values.end());
	EXPECT_FLOAT_EQ(progress.getCropedValue(1.f), 1.f);
	EXPECT_EQ(c.lookup("4"), "pf/4");
}

TEST(SearchPath, IdFieldsNeverOverflow)
{
	CFileContainer c;
	VXTEST::CTextLogCapture capture;
	// Location id 0 is the empty string: 65535 directories fit.
	for (uint32 i = 0; i < 65536; ++i)
	{
		const std::string name = "f" + std::to_string(i);
		c.insertFileInMap(name, "d" + std::to_string(i) + "/" + name, false, "");
	}
	// Directories d0 to d65534 take ids 1 to 65535. d65535 would need 65536, which doesn't fit in
	// 16 bits, so its file must be left out instead of wrapping round to another directory.
	EXPECT_EQ(c.lookup("f65534"), "d65534/f65534");
	EXPECT_EQ(c.lookup("f0"), "d0/f0");
	EXPECT_EQ(c.lookup("f65535", false, false, false), "");
	EXPECT_TRUE(capture.contains("too many distinct locations"));

	CFileContainer e;
	for (uint32 i = 0; i < 32768; ++i)
	{
		const std::string ext = "e" + std::to_string(i);
		e.insertFileInMap("n." + ext, "dir/n." + ext, false, ext);
	}
	std::vector<std::string> last;
	// Extensions e0 to e32766 make 32767 and fit; the 32768th, e32767, is refused together with
	// its file.
	e.listFilesByExtension("e32766", last);
	EXPECT_EQ(last, std::vector<std::string>{"n.e32766"});
	EXPECT_FALSE(e.contains("n.e32767"));
	EXPECT_TRUE(capture.contains("too many distinct extensions"));
}

TEST(SearchPath, SingletonInTheContext)
{
	CFileContainer& db = CPath::getInstance();
	EXPECT_EQ(&db, &CPath::getInstance());
	// The instance is registered in the context under the name "CPath", and the static calls below
	// work on that same object.
	EXPECT_EQ(IVyxContext::getInstance().getSingletonPointer("CPath"), &db);
	touch("sg/Only.txt");
	CPath::addSearchPath("sg", false, false);
	EXPECT_EQ(CPath::lookup("ONLY.TXT"), "sg/Only.txt");
	EXPECT_EQ(CPath::normalizePath("a\\b", false), "a/b");
	// The reference db must not be used after this call. The next static lookup works on a new,
	// empty database, so the file added above is no longer found.
	CPath::releaseInstance();
	EXPECT_EQ(IVyxContext::getInstance().getSingletonPointer("CPath"), nullptr);
	EXPECT_EQ(CPath::lookup("ONLY.TXT", false, false, false), "");
	// The lookup above created an instance again, so it is released to leave none behind for other
	// tests.
	CPath::releaseInstance();
}
