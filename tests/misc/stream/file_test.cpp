#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "file_fixtures.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/big_file.h"
#include "vyx/misc/command.h"
#include "vyx/misc/file.h"
#include "vyx/misc/progress_callback.h"
#include "vyx/misc/sstring.h"
#include "win/process_end.h"
#include "win/temporary_files.h"

using namespace VXMISC;
using VXTEST::readBytes;
using VXTEST::writeBytes;

namespace
{

class FileTest : public ::testing::Test
{
protected:
	void SetUp() override { VXTEST::ensureContext(); }
};

std::string readAll(CIFile& f)
{
	std::string s(f.getStreamSize() - uint32(f.getPos()), '\0');
	if (!s.empty())
		f.serialBuffer(reinterpret_cast<uint8*>(s.data()), uint32(s.size()));
	return s;
}

void writeString(COFile& f, const std::string& s)
{
	f.serialBuffer(reinterpret_cast<uint8*>(const_cast<char*>(s.data())), uint32(s.size()));
}

struct CRecordingProgress : public IProgressCallback
{
	std::vector<float> Values;
	void progress(float v) override { Values.push_back(v); }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Names

TEST_F(FileTest, NameParts)
{
	struct Case
	{
		const char* Path;
		const char* Filename;
		const char* WithoutExt;
		const char* Ext;
		const char* Dir;
	};
	const Case cases[] = {
	    {"dir/sub\\name.txt", "sub\\name.txt", "sub\\name", "txt", "dir/"},
	    {"a\\b\\c.tga", "c.tga", "c", "tga", "a\\b\\"},
	    {"arch@entry", "entry", "entry", "", "arch@"},
	    {"dir.old/readme", "readme", "readme", "old/readme", "dir.old/"},
	    {"name.", "name.", "name", "", ""},
	    {"a.b.c", "a.b.c", "a.b", "c", ""},
	    {"", "", "", "", ""},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Path);
		EXPECT_EQ(CFile::getFilename(c.Path), c.Filename);
		EXPECT_EQ(CFile::getFilenameWithoutExtension(c.Path), c.WithoutExt);
		EXPECT_EQ(CFile::getExtension(c.Path), c.Ext);
		EXPECT_EQ(CFile::getPath(c.Path), c.Dir);
	}
}

TEST_F(FileTest, UniqueAndTemporaryNames)
{
	EXPECT_EQ(CFile::makeUniqueFilename("noext"), "noext");
	EXPECT_EQ(CFile::makeUniqueFilename("shot.tga"), "shot000.tga");
	writeBytes("shot000.tga", "x");
	EXPECT_EQ(CFile::makeUniqueFilename("shot.tga"), "shot001.tga");
	// No free name at all is a failure, never the name of an existing file.
	for (int i = 0; i < 999; ++i)
	{
		char name[32];
		std::snprintf(name, sizeof(name), "full%03d.log", i);
		writeBytes(name, "");
	}
	EXPECT_EQ(CFile::makeUniqueFilename("full.log"), "");

	std::string tmp;
	CFile::getTemporaryOutputFilename("out.bin", tmp);
	EXPECT_EQ(tmp, "out.bin.tmp0");
	writeBytes("out.bin.tmp0", "");
	CFile::getTemporaryOutputFilename("out.bin", tmp);
	EXPECT_EQ(tmp, "out.bin.tmp1");
}

// A temporary file is made new, with the mode any new file gets: a file or a link at a name,
// dangling or not, passes it by untouched.
TEST_F(FileTest, TemporaryOutputFileIsMadeNew)
{
	namespace fs = std::filesystem;
	writeBytes("made.bin.tmp0", "mine");
	fs::create_symlink("nowhere.bin", "made.bin.tmp1");
	std::string tmp;
	const int fd = CFile::createTemporaryOutputFile("made.bin", tmp);
	ASSERT_GE(fd, 0);
	struct stat st;
	ASSERT_EQ(::fstat(fd, &st), 0);
	::close(fd);
	EXPECT_EQ(tmp, "made.bin.tmp2");
	EXPECT_TRUE(S_ISREG(st.st_mode));
	EXPECT_EQ(st.st_size, 0);
	const mode_t mask = ::umask(022);
	::umask(mask);
	EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
	EXPECT_EQ(readBytes("made.bin.tmp0"), "mine");
	EXPECT_TRUE(fs::is_symlink("made.bin.tmp1"));
	EXPECT_FALSE(fs::exists("nowhere.bin"));
	errno = 0;
	EXPECT_EQ(CFile::createTemporaryOutputFile("no/such/dir/made.bin", tmp), -1);
	EXPECT_EQ(errno, ENOENT);
	for (const char* name : {"made.bin.tmp0", "made.bin.tmp1", "made.bin.tmp2"})
		fs::remove(name);
}

// A process cut short by a signal, or ended at once, removes the temporary files it still has:
// its own unique ones and an output stream's file beside its destination.
TEST_F(FileTest, TemporaryFilesGoWithAnInterruptedProcess)
{
	namespace fs = std::filesystem;
	const fs::path dir = fs::absolute("interrupted");
	fs::create_directory(dir);
	const auto left = [&]
	{
		std::vector<std::string> names;
		for (const auto& e : fs::directory_iterator(dir))
			names.push_back(e.path().filename().string());
		return names;
	};
	for (int end : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT, 0})
	{
		SCOPED_TRACE(end);
		writeBytes((dir / "dest.bin").string(), "old");
		const pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0)
		{
			// SIGQUIT's core file is not wanted.
			const rlimit none{0, 0};
			setrlimit(RLIMIT_CORE, &none);
			signal(end ? end : SIGTERM, SIG_DFL);
			VXWIN::removeTemporaryFilesOnSignals();
			std::string name;
			COFile out;
			if (!VXWIN::createTemporaryFile((dir / "t_").string(), name) ||
			    !out.open((dir / "dest.bin").string(), false, false, true))
				_exit(10);
			writeString(out, "new");
			if (end)
				raise(end);
			else
				VXWIN::endProcess(3);
			_exit(11);
		}
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		if (end)
			EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == end) << status;
		else
			EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
		EXPECT_EQ(left(), std::vector<std::string>{"dest.bin"});
		EXPECT_EQ(readBytes((dir / "dest.bin").string()), "old");
	}

	// A unique file is new, empty and readable as any output; once renamed and forgotten it stays.
	std::string a, b;
	ASSERT_TRUE(VXWIN::createTemporaryFile((dir / "u_").string(), a));
	ASSERT_TRUE(VXWIN::createTemporaryFile((dir / "u_").string(), b));
	EXPECT_NE(a, b);
	EXPECT_EQ(a.rfind((dir / "u_").string(), 0), 0u);
	EXPECT_EQ(a.size(), (dir / "u_").string().size() + 6);
	EXPECT_EQ(fs::file_size(a), 0u);
	fs::rename(a, dir / "kept");
	VXWIN::forgetTemporaryFile(a);
	VXWIN::removeTemporaryFiles();
	EXPECT_TRUE(fs::exists(dir / "kept"));
	EXPECT_FALSE(fs::exists(b));
	VXWIN::forgetTemporaryFile(b);
	// A folder that is not there: no file, nothing recorded.
	EXPECT_FALSE(VXWIN::createTemporaryFile((dir / "none" / "u_").string(), a));
	EXPECT_EQ(errno, ENOENT);
	// A full table refuses, and takes again once a file is forgotten.
	std::vector<std::string> names;
	for (int i = 0; VXWIN::recordTemporaryFile((dir / ("r" + std::to_string(i))).string()); ++i)
		names.push_back((dir / ("r" + std::to_string(i))).string());
	EXPECT_GE(names.size(), 16u);
	VXWIN::forgetTemporaryFile(names.back());
	EXPECT_TRUE(VXWIN::recordTemporaryFile(names.back()));
	for (const std::string& n : names)
		VXWIN::forgetTemporaryFile(n);
	EXPECT_FALSE(VXWIN::recordTemporaryFile(std::string(5000, 'x')));
}

// ---------------------------------------------------------------------------------------------
// Existence, sizes, dates

TEST_F(FileTest, ExistenceSizesAndDates)
{
	ASSERT_TRUE(CFile::createDirectory("d"));
	EXPECT_FALSE(CFile::createDirectory("d"));
	writeBytes("f.bin", "12345");
	EXPECT_TRUE(CFile::fileExists("d"));
	EXPECT_TRUE(CFile::isDirectory("d"));
	EXPECT_FALSE(CFile::isOpenable("d"));
	EXPECT_TRUE(CFile::isOpenable("f.bin"));
	EXPECT_FALSE(CFile::isDirectory("f.bin"));
	EXPECT_FALSE(CFile::fileExists("nothing"));
	EXPECT_EQ(CFile::getFileSize("f.bin"), 5u);
	EXPECT_EQ(CFile::getFileSize("nothing"), 0u);
	FILE* h = std::fopen("f.bin", "rb");
	EXPECT_EQ(CFile::getFileSize(h), 5u);
	std::fclose(h);

	ASSERT_TRUE(CFile::createEmptyFile("f.bin"));
	EXPECT_EQ(CFile::getFileSize("f.bin"), 0u);

	EXPECT_TRUE(CFile::setFileModificationDate("f.bin", 1000000000u));
	EXPECT_EQ(CFile::getFileModificationDate("f.bin"), 1000000000u);
	VXTEST::CCapture warnings(WarningLog);
	EXPECT_EQ(CFile::getFileModificationDate("nothing"), 0u);
	EXPECT_TRUE(warnings.contains("Can't get modification date on file 'nothing' : "));
	EXPECT_FALSE(CFile::setFileModificationDate("nothing", 5));
	EXPECT_TRUE(warnings.contains("Can't set modification date on file 'nothing' (error accessing file) : "));
	// A pack entry's date is its pack's.
	writeBytes("p.xml_pack", "x");
	CFile::setFileModificationDate("p.xml_pack", 1234567u);
	EXPECT_EQ(CFile::getFileModificationDate("p.xml_pack@@a.xml"), 1234567u);
	// A big-file entry's date is its archive's, found through the search paths or locally.
	writeBytes("dated.bnp", "x");
	EXPECT_TRUE(CFile::setFileModificationDate("dated.bnp@entry", 7654321u));
	EXPECT_EQ(CFile::getFileModificationDate("dated.bnp"), 7654321u);
	EXPECT_EQ(CFile::getFileModificationDate("dated.bnp@entry"), 7654321u);
	// Creation dates are 0 only where the file system does not keep them.
	uint32 created = CFile::getFileCreationDate("f.bin");
	EXPECT_TRUE(created == 0 || created + 3600 > uint32(time(nullptr)));
}

TEST_F(FileTest, FileChangeCallbacks)
{
	static std::vector<std::string> changed;
	changed.clear();
	writeBytes("watched.cfg", "a");
	CFile::setFileModificationDate("watched.cfg", 100000u);
	CFile::addFileChangeCallback("watched.cfg", [](const std::string& name) { changed.push_back(name); });
	CFile::checkFileChange(0); // the first poll only starts the clock
	std::this_thread::sleep_for(std::chrono::milliseconds(3));
	CFile::checkFileChange(0);
	EXPECT_TRUE(changed.empty());

	CFile::setFileModificationDate("watched.cfg", 200000u);
	std::this_thread::sleep_for(std::chrono::milliseconds(3));
	CFile::checkFileChange(100000); // not due yet
	EXPECT_TRUE(changed.empty());
	CFile::checkFileChange(0);
	ASSERT_EQ(changed.size(), 1u);
	EXPECT_EQ(CFile::getFilename(changed[0]), "watched.cfg");

	// A vanished file reads date 0: one call, then quiet until it changes again.
	std::remove("watched.cfg");
	std::this_thread::sleep_for(std::chrono::milliseconds(3));
	CFile::checkFileChange(0);
	std::this_thread::sleep_for(std::chrono::milliseconds(3));
	CFile::checkFileChange(0);
	EXPECT_EQ(changed.size(), 2u);

	writeBytes("watched.cfg", "b");
	CFile::removeFileChangeCallback("watched.cfg");
	std::this_thread::sleep_for(std::chrono::milliseconds(3));
	CFile::checkFileChange(0);
	EXPECT_EQ(changed.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Copy, move, compare

TEST_F(FileTest, CopyAndMove)
{
	writeBytes("src.bin", std::string(2500, 'q'));
	writeBytes("other.bin", "old");
	CRecordingProgress progress;
	EXPECT_TRUE(CFile::copyFile("other.bin", "src.bin", true, &progress)); // a copy replaces
	EXPECT_EQ(readBytes("other.bin"), std::string(2500, 'q'));
	ASSERT_GE(progress.Values.size(), 3u);
	EXPECT_EQ(progress.Values.front(), 0.f);
	EXPECT_EQ(progress.Values.back(), 1.f);
	EXPECT_TRUE(std::is_sorted(progress.Values.begin(), progress.Values.end()));

	writeBytes("empty.bin", "");
	EXPECT_TRUE(CFile::copyFile("empty_copy.bin", "empty.bin"));
	EXPECT_TRUE(CFile::fileExists("empty_copy.bin"));
	EXPECT_EQ(CFile::getFileSize("empty_copy.bin"), 0u);

	VXTEST::CCapture warnings(WarningLog);
	EXPECT_FALSE(CFile::moveFile("other.bin", "empty.bin")); // a move never replaces
	EXPECT_TRUE(warnings.contains("PATH: CopyMoveFile error: can't link/move 'empty.bin' into 'other.bin'"));
	EXPECT_EQ(readBytes("other.bin"), std::string(2500, 'q'));
	EXPECT_TRUE(CFile::fileExists("empty.bin"));

	ASSERT_TRUE(CFile::createDirectory("sub"));
	EXPECT_TRUE(CFile::moveFile("sub\\moved.bin", "src.bin")); // both separators in
	EXPECT_FALSE(CFile::fileExists("src.bin"));
	EXPECT_EQ(readBytes("sub/moved.bin"), std::string(2500, 'q'));

	EXPECT_FALSE(CopyMoveFile("", "sub/moved.bin", true));
	EXPECT_FALSE(CFile::copyFile("x.bin", "missing.bin"));
	EXPECT_TRUE(warnings.contains("can't fopen in read mode 'missing.bin'"));
}

TEST_F(FileTest, CopyReportsReadAndCloseErrors)
{
	// Reading a directory fails at the first read: not an empty, successful copy.
	ASSERT_TRUE(CFile::createDirectory("adir"));
	EXPECT_FALSE(CFile::copyFile("copy_of_dir", "adir"));
	// A full disk shows only when the buffered data is written out at close.
	writeBytes("small.bin", "a few bytes");
	if (CFile::isOpenable("/dev/full"))
	{
		EXPECT_FALSE(CFile::copyFile("/dev/full", "small.bin"));
	}
}

TEST_F(FileTest, MoveAcrossFileSystemsCopiesThenDeletes)
{
	// /dev/shm is a tmpfs on most machines, a different file system from the work directory.
	struct stat a, b;
	if (stat("/dev/shm", &b) != 0 || stat(".", &a) != 0 || a.st_dev == b.st_dev || access("/dev/shm", W_OK) != 0)
		GTEST_SKIP() << "no second file system to move to";
	std::string dest = "/dev/shm/vyx_move_test_" + std::to_string(getpid());
	writeBytes("tomove.bin", "payload");
	EXPECT_TRUE(CFile::moveFile(dest.c_str(), "tomove.bin"));
	EXPECT_FALSE(CFile::fileExists("tomove.bin"));
	EXPECT_EQ(readBytes(dest), "payload");
	writeBytes("tomove.bin", "second");
	EXPECT_FALSE(CFile::moveFile(dest.c_str(), "tomove.bin")); // still never replaces
	EXPECT_EQ(readBytes(dest), "payload");
	EXPECT_TRUE(CFile::fileExists("tomove.bin"));
	std::remove(dest.c_str());
}

TEST_F(FileTest, Compare)
{
	writeBytes("c1", std::string(1000, 'a') + "x");
	writeBytes("c2", std::string(1000, 'a') + "x");
	writeBytes("c3", std::string(1000, 'a') + "y");
	writeBytes("c4", "short");
	writeBytes("e1", "");
	writeBytes("e2", "");
	EXPECT_TRUE(CFile::thoroughFileCompare("c1", "c2", 2));
	EXPECT_TRUE(CFile::thoroughFileCompare("c1", "c2", 64));
	EXPECT_FALSE(CFile::thoroughFileCompare("c1", "c3", 64));
	EXPECT_FALSE(CFile::thoroughFileCompare("c1", "c4"));
	EXPECT_TRUE(CFile::thoroughFileCompare("e1", "e2"));
	EXPECT_FALSE(CFile::thoroughFileCompare("c1", "missing"));
	{
		VXTEST::CAssertCounter asserts; // a buffer of 1 byte cannot be halved
		EXPECT_FALSE(CFile::thoroughFileCompare("c1", "c2", 1));
		EXPECT_EQ(asserts.count(), 1u);
	}

	CFile::setFileModificationDate("c1", 5000000u);
	CFile::setFileModificationDate("c3", 5000000u);
	EXPECT_TRUE(CFile::quickFileCompare("c1", "c3")); // same date and size
	CFile::setFileModificationDate("c3", 5000001u);
	EXPECT_FALSE(CFile::quickFileCompare("c1", "c3"));
	EXPECT_FALSE(CFile::quickFileCompare("c1", "c4"));
}

TEST_F(FileTest, SizesPastFourGigabytesAreNotWrapped)
{
	// A sparse file: 4 GiB and 5 bytes long, nothing written but its last bytes.
	const uint64 size = 0x100000000ull + 5;
	FILE* f = std::fopen("huge.bin", "wb");
	ASSERT_NE(f, nullptr);
	const bool made = ftruncate(fileno(f), off_t(size - 5)) == 0 && std::fseek(f, 0, SEEK_END) == 0 &&
	                  std::fwrite("12345", 5, 1, f) == 1;
	std::fclose(f);
	if (!made)
		GTEST_SKIP() << "no file of more than 4 GiB here";
	EXPECT_EQ(CFile::getFileSize("huge.bin"), size);
	FILE* h = std::fopen("huge.bin", "rb");
	EXPECT_EQ(CFile::getFileSize(h), size);
	std::fclose(h);

	// The same date and 5 bytes modulo 4 GiB are not the same size.
	writeBytes("five.bin", "12345");
	CFile::setFileModificationDate("five.bin", 5000000u);
	CFile::setFileModificationDate("huge.bin", 5000000u);
	EXPECT_FALSE(CFile::quickFileCompare("five.bin", "huge.bin"));
	EXPECT_FALSE(CFile::thoroughFileCompare("five.bin", "huge.bin"));
	std::remove("huge.bin");
}

TEST_F(FileTest, WholeFileReadsAndWritesTakeBackslashes)
{
	ASSERT_TRUE(CFile::createDirectory("bs"));
	writeBytes("bs/in.txt", "backslash");
	CSString text;
	EXPECT_TRUE(text.readFromFile("bs\\in.txt"));
	EXPECT_EQ(text, "backslash");
	EXPECT_TRUE(CSString("written").writeToFile("bs\\out.txt"));
	EXPECT_EQ(readBytes("bs/out.txt"), "written");
	EXPECT_FALSE(CFile::fileExists("bs\\out.txt.tmp0"));
	uint8* data = CAsyncFileManager::loadWholeFile("bs\\in.txt");
	ASSERT_NE(data, asyncLoadFailed());
	EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 9), "backslash");
	delete[] data;
}

TEST_F(FileTest, IsOpenableDoesNotWaitOnANamedPipe)
{
	ASSERT_EQ(mkfifo("pipe", 0600), 0);
	std::future<bool> probe = std::async(std::launch::async, [] { return CFile::isOpenable("pipe"); });
	const bool answered = probe.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
	if (!answered)
	{
		// Let the blocked open finish, so that the test ends.
		const int writer = ::open("pipe", O_WRONLY);
		if (writer >= 0)
			::close(writer);
	}
	EXPECT_TRUE(answered) << "isOpenable blocked on a named pipe";
	EXPECT_TRUE(probe.get());
	std::remove("pipe");
}

// A named pipe takes the bytes written to it while a program reads it; one nobody reads is refused
// at once, whether the write goes through a temporary file or not, and not waited on.
TEST_F(FileTest, WritingToANamedPipeNobodyReadsIsRefusedAtOnce)
{
	ASSERT_EQ(mkfifo("pipe", 0600), 0);
	for (const bool temporary : {false, true})
	{
		SCOPED_TRACE(temporary ? "through a temporary file" : "straight");
		std::future<int> opened = std::async(std::launch::async,
		                                     [temporary]
		                                     {
			                                     COFile f;
			                                     errno = 0;
			                                     return f.open("pipe", false, false, temporary) ? 0 : errno;
		                                     });
		const bool answered = opened.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
		if (!answered)
		{
			// Let the blocked open finish, so that the test ends.
			const int reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
			if (reader >= 0)
				::close(reader);
		}
		EXPECT_TRUE(answered) << "COFile::open waited for a reader of a named pipe";
		EXPECT_EQ(opened.get(), ENXIO);
	}
	// Read, it takes the bytes.
	const int reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
	ASSERT_GE(reader, 0);
	{
		COFile f;
		ASSERT_TRUE(f.open("pipe"));
		std::string text = "through";
		f.serialBuffer(reinterpret_cast<uint8*>(text.data()), uint32(text.size()));
	}
	char got[16] = {};
	EXPECT_EQ(::read(reader, got, sizeof(got)), 7);
	EXPECT_STREQ(got, "through");
	::close(reader);
	std::remove("pipe");
}

// ---------------------------------------------------------------------------------------------
// Directories and access

TEST_F(FileTest, DirectoriesAndAccess)
{
	EXPECT_TRUE(CFile::createDirectoryTree("t1/a/b/"));
	EXPECT_TRUE(CFile::isDirectory("t1/a/b"));
	EXPECT_TRUE(CFile::createDirectoryTree("t1\\a\\b")); // already whole: still a success
	EXPECT_TRUE(CFile::createDirectoryTree((VXTEST::workDir() / "t2/c").string()));
	EXPECT_TRUE(CFile::isDirectory("t2/c"));
	writeBytes("plain", "");
	EXPECT_FALSE(CFile::createDirectoryTree("plain/x/y"));

	writeBytes("ro.bin", "x");
	chmod("ro.bin", 0400);
	EXPECT_TRUE(CFile::setRWAccess("ro.bin"));
	struct stat st;
	ASSERT_EQ(stat("ro.bin", &st), 0);
	if (geteuid() != 0) // root may read and write anything: nothing to change
	{
		EXPECT_EQ(st.st_mode & 0600, 0600u);
	}
	EXPECT_TRUE(CFile::setRWAccess("missing"));
	EXPECT_TRUE(CFile::deleteFile("ro.bin"));
	EXPECT_FALSE(CFile::deleteFile("ro.bin"));

	EXPECT_TRUE(CFile::deleteDirectory("t1/a/b"));
	VXTEST::CCapture warnings(WarningLog);
	EXPECT_FALSE(CFile::deleteDirectory("t1")); // not empty
	EXPECT_TRUE(warnings.contains("PATH: Can't delete directory 't1': (errno "));
	EXPECT_TRUE(CFile::isDirectory("t1/a"));
}

TEST_F(FileTest, MakePathRelative)
{
	struct Case
	{
		const char* Base;
		const char* Path;
		bool Ok;
		const char* Result;
	};
	const Case cases[] = {
	    {"/data/a/", "/data/b/c.txt", true, "../b/c.txt"},
	    {"/data/a", "/data/a/", true, "."},
	    {"/data/a/", "/data/a/x/y.bin", true, "x/y.bin"},
	    {"\\data\\a\\b", "/data/c", true, "../../c"},
	    {"/data/", "/other/x", false, "/other/x"},
	    {"C:/work/a/", "C:/work/b/f", true, "../b/f"},
	    {"", "x", true, "x"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.Base) + " | " + c.Path);
		std::string p = c.Path;
		EXPECT_EQ(CFile::makePathRelative(c.Base, p), c.Ok);
		EXPECT_EQ(p, c.Result);
	}
}

// ---------------------------------------------------------------------------------------------
// Output stream

TEST_F(FileTest, TemporaryFileReplacesTheDestinationOnlyOnClose)
{
	writeBytes("dest.bin", "old content");
	{
		COFile out("dest.bin", false, false, true);
		ASSERT_TRUE(out.isOpen());
		writeString(out, "new content!");
		out.flush();
		EXPECT_EQ(readBytes("dest.bin"), "old content");
		EXPECT_TRUE(CFile::fileExists("dest.bin.tmp0"));
		out.close();
	}
	EXPECT_FALSE(CFile::fileExists("dest.bin.tmp0"));
	CIFile in("dest.bin");
	EXPECT_EQ(readAll(in), "new content!");

	// Destroyed without close: the destination stays, the temporary file goes.
	{
		COFile out("dest.bin", false, false, true);
		writeString(out, "discarded");
	}
	EXPECT_EQ(readBytes("dest.bin"), "new content!");
	EXPECT_FALSE(CFile::fileExists("dest.bin.tmp0"));

	// Appending through a temporary file keeps the old bytes ahead of the new ones.
	{
		COFile out("dest.bin", true, false, true);
		writeString(out, "+more");
		EXPECT_EQ(readBytes("dest.bin"), "new content!");
		out.close();
	}
	EXPECT_EQ(readBytes("dest.bin"), "new content!+more");

	// Without a temporary file, close and destruction both keep the data.
	{
		COFile out("direct.bin");
		writeString(out, "kept");
		EXPECT_EQ(out.getPos(), 4);
		EXPECT_TRUE(out.seek(1, IStream::begin));
		bool b = true;
		out.serialBit(b);
	}
	EXPECT_EQ(readBytes("direct.bin"), std::string("k\x01pt", 4));
	{
		COFile out("direct.bin", true);
		writeString(out, "!");
	}
	EXPECT_EQ(readBytes("direct.bin"), std::string("k\x01pt!", 5));
}

// Asked to, a replacement leaves the release of the file it replaced (held open, its bytes still
// readable) and the sync of the folder to its caller, through replaceFile or a writer's close.
TEST_F(FileTest, AReplacementLeavesTheReleaseOfTheOldFileAndTheFolderSyncWhenAsked)
{
	static std::vector<std::string> steps;
	steps.clear();
	CFile::setSyncObserver([](const char* step, const std::string& path) { steps.push_back(step + (" " + path)); });
	auto held = [](const CFile::SReplaceLeft& left)
	{
		std::string bytes(16, '\0');
		const ssize_t n = left.Replaced < 0 ? -1 : ::pread(left.Replaced, bytes.data(), bytes.size(), 0);
		return n < 0 ? std::string("(none)") : bytes.substr(0, size_t(n));
	};
	writeBytes("left.bin", "old");
	writeBytes("left.tmp", "new");
	CFile::SReplaceLeft left;
	ASSERT_TRUE(CFile::replaceFile("left.tmp", "left.bin", &left));
	EXPECT_EQ(readBytes("left.bin"), "new");
	EXPECT_EQ(left.Path, "left.bin");
	EXPECT_EQ(held(left), "old");
	EXPECT_EQ(steps, std::vector<std::string>{"rename left.bin"});
	CFile::finishReplace(left);
	EXPECT_EQ(steps, (std::vector<std::string>{"rename left.bin", "folder ."}));
	EXPECT_EQ(left.Replaced, -1);
	EXPECT_TRUE(left.Path.empty());

	// Through a writer's close; a destination that was not there holds nothing.
	for (const char* name : {"left.bin", "made.bin"})
	{
		SCOPED_TRACE(name);
		steps.clear();
		{
			COFile out(name, false, false, true);
			out.leaveReplaceEnd(&left);
			writeString(out, "newer");
			out.close();
		}
		EXPECT_EQ(readBytes(name), "newer");
		EXPECT_EQ(left.Path, name);
		EXPECT_EQ(held(left), std::string(name) == "left.bin" ? "new" : "(none)");
		EXPECT_EQ(steps.back(), std::string("rename ") + name);
		CFile::finishReplace(left);
		EXPECT_EQ(steps.back(), "folder .");
	}
	// A device is written into, a folder is not replaced: nothing is left.
	if (CFile::isOpenable("/dev/null"))
	{
		writeBytes("left.tmp", "bytes");
		EXPECT_TRUE(CFile::replaceFile("left.tmp", "/dev/null", &left));
		EXPECT_TRUE(left.Path.empty());
		EXPECT_EQ(left.Replaced, -1);
	}
	std::filesystem::create_directory("left_dir");
	writeBytes("left.tmp", "bytes");
	EXPECT_FALSE(CFile::replaceFile("left.tmp", "left_dir", &left));
	EXPECT_TRUE(left.Path.empty());
	EXPECT_EQ(left.Replaced, -1);
	CFile::setSyncObserver(nullptr);
	for (const char* name : {"left.bin", "made.bin", "left.tmp", "left_dir"})
		std::filesystem::remove(name);
}

TEST_F(FileTest, SyncedTemporaryFileStillReplacesTheDestinationOnlyOnClose)
{
	// Synced, then more written: close writes the rest and commits all of it.
	writeBytes("dest.bin", "old content");
	{
		COFile out("dest.bin", false, false, true);
		writeString(out, "synced");
		EXPECT_TRUE(out.sync());
		EXPECT_EQ(readBytes("dest.bin.tmp0"), "synced");
		EXPECT_EQ(readBytes("dest.bin"), "old content");
		writeString(out, "+after");
		out.close();
		EXPECT_FALSE(out.sync());
	}
	EXPECT_EQ(readBytes("dest.bin"), "synced+after");
	EXPECT_FALSE(CFile::fileExists("dest.bin.tmp0"));
	// Synced but not closed: nothing is committed.
	{
		COFile out("dest.bin", false, false, true);
		writeString(out, "dropped");
		EXPECT_TRUE(out.sync());
	}
	EXPECT_EQ(readBytes("dest.bin"), "synced+after");
	EXPECT_FALSE(CFile::fileExists("dest.bin.tmp0"));

	if (!CFile::isOpenable("/dev/full"))
		GTEST_SKIP() << "no /dev/full";
	// A sync that fails makes close throw as it would have.
	COFile full("/dev/full");
	uint8 byte = 1;
	full.serialBuffer(&byte, 1);
	EXPECT_FALSE(full.sync());
	EXPECT_THROW(full.close(), EDiskFullError);
}

TEST_F(FileTest, AnUnbufferedFileHoldsEachWriteAtOnce)
{
	COFile out("whole.bin", false, false, true);
	ASSERT_TRUE(out.unbuffer());
	writeString(out, "made whole");
	EXPECT_EQ(readBytes("whole.bin.tmp0"), "made whole");
	EXPECT_FALSE(CFile::fileExists("whole.bin"));
	out.close();
	EXPECT_EQ(readBytes("whole.bin"), "made whole");
	EXPECT_FALSE(out.unbuffer());
}

std::vector<std::string> SyncSteps;
void recordSyncStep(const char* step, const std::string& path)
{
	SyncSteps.push_back(std::string(step) + " " + path);
}

TEST_F(FileTest, ReplacingWritersSyncTheTemporaryBeforeTheRenameAndTheFolderAfter)
{
	struct Case
	{
		const char* writer;
		std::function<bool()> write;
		std::vector<std::string> steps;
	};
	const Case cases[] = {
	    {"COFile",
	     []
	     {
		     COFile out("old.bin", false, false, true);
		     writeString(out, "new");
		     out.close();
		     return true;
	     },
	     {"sync old.bin.tmp0", "rename old.bin", "folder ."}},
	    {"CSString",
	     [] { return CSString("new").writeToFile("old.bin"); },
	     {"sync old.bin.tmp0", "rename old.bin", "folder ."}},
	    {"copyFile",
	     []
	     {
		     writeBytes("src.bin", "new");
		     return CFile::copyFile("old.bin", "src.bin");
	     },
	     {"sync old.bin"}},
	};
	CFile::setSyncObserver(recordSyncStep);
	for (const Case& c : cases)
	{
		writeBytes("old.bin", "old");
		SyncSteps.clear();
		EXPECT_TRUE(c.write()) << c.writer;
		EXPECT_EQ(SyncSteps, c.steps) << c.writer;
		EXPECT_EQ(readBytes("old.bin").substr(0, 3), "new") << c.writer;
	}
	CFile::setSyncObserver(nullptr);
}

TEST_F(FileTest, AReservedFileHoldsWhatWasWrittenAndSyncsOnlyItsDataWhenFilled)
{
	struct Case
	{
		const char* name;
		uint64 reserved;
		std::string data;
		bool unbuffered, syncFirst;
		const char* lastSync;
	};
	const Case cases[] = {
	    {"filled", 6, "filled", true, true, "data sync"},
	    {"filled, buffered", 6, "filled", false, false, "data sync"},
	    {"shorter", 300 * 1024, "short", true, false, "sync"},
	    {"shorter, synced first", 9, "short", false, true, "sync"},
	    {"longer", 2, "longer", true, false, "sync"},
	};
	CFile::setSyncObserver(recordSyncStep);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		writeBytes("old.bin", "old");
		SyncSteps.clear();
		COFile out("old.bin", false, false, true);
		ASSERT_TRUE(out.isOpen());
		if (c.unbuffered)
		{
			ASSERT_TRUE(out.unbuffer());
		}
		ASSERT_TRUE(out.reserve(c.reserved));
		EXPECT_EQ(CFile::getFileSize("old.bin.tmp0"), c.reserved);
		EXPECT_EQ(readBytes("old.bin"), "old");
		writeString(out, c.data);
		if (c.syncFirst)
		{
			EXPECT_TRUE(out.sync());
		}
		out.close();
		EXPECT_EQ(CFile::getFileSize("old.bin"), c.data.size());
		EXPECT_EQ(readBytes("old.bin").substr(0, 64), c.data);
		EXPECT_EQ(SyncSteps, (std::vector<std::string>{"sync old.bin.tmp0", std::string(c.lastSync) + " old.bin.tmp0",
		                                               "rename old.bin", "folder ."}));
	}
	CFile::setSyncObserver(nullptr);

	// Refused once written, closed or for nothing; dropped, it leaves the destination as it was.
	{
		COFile out("old.bin", false, false, true);
		EXPECT_FALSE(out.reserve(0));
		writeString(out, "x");
		EXPECT_FALSE(out.reserve(4));
		out.close();
		EXPECT_FALSE(out.reserve(4));
		EXPECT_EQ(readBytes("old.bin"), "x");
	}
	{
		COFile out("old.bin", false, false, true);
		ASSERT_TRUE(out.reserve(64));
	}
	EXPECT_FALSE(CFile::fileExists("old.bin.tmp0"));
	EXPECT_EQ(readBytes("old.bin"), "x");

	// An appended file's writes cannot go over the zeros: refused, even for a new, empty file.
	for (const bool useTempFile : {false, true})
	{
		SCOPED_TRACE(useTempFile ? "through a temporary file" : "direct");
		::unlink("new.bin");
		{
			COFile out("new.bin", true, false, useTempFile);
			ASSERT_TRUE(out.isOpen());
			EXPECT_FALSE(out.reserve(6));
			writeString(out, "append");
			out.close();
		}
		EXPECT_EQ(readBytes("new.bin"), "append");
	}
}

TEST_F(FileTest, AReservationCutShortLeavesOnlyWhatWasWritten)
{
	// Past the file size limit the zeros are written in part only.
	bool reserved = true;
	{
		VXTEST::CFileSizeLimit limit(4096);
		COFile out("cut.bin", false, false, true);
		ASSERT_TRUE(out.isOpen());
		reserved = out.reserve(8192);
		writeString(out, "new");
		out.close();
	}
	EXPECT_FALSE(reserved);
	EXPECT_EQ(CFile::getFileSize("cut.bin"), 3u);
	EXPECT_EQ(readBytes("cut.bin").substr(0, 64), "new");
}

// A failed write keeps its cause, also once close has thrown, until the next open.
TEST_F(FileTest, AFailedWriteKeepsItsCause)
{
	for (const bool useTempFile : {false, true})
		for (const uint32 length : {1000u, 8192u})
		{
			SCOPED_TRACE(std::to_string(useTempFile) + " " + std::to_string(length));
			COFile out;
			{
				VXTEST::CFileSizeLimit limit(4096);
				ASSERT_TRUE(out.open("limited.bin", false, false, useTempFile));
				EXPECT_EQ(out.writeError(), 0);
				std::vector<uint8> bytes(length, 7);
				// A short write fails as the buffer goes out at the close, a long one at once.
				try
				{
					for (int k = 0; k < 8; ++k)
						out.serialBuffer(bytes.data(), length);
					out.close();
					ADD_FAILURE() << "written past the limit";
				}
				catch (const EWriteError&)
				{
				}
			}
			EXPECT_EQ(out.writeError(), EFBIG);
			ASSERT_TRUE(out.open("limited.bin"));
			EXPECT_EQ(out.writeError(), 0);
			out.close();
			EXPECT_EQ(out.writeError(), 0);
		}
}

TEST_F(FileTest, AWriteTheSystemRefusesCarriesItsCause)
{
	// Refused when the buffer is flushed at the close, or at once without a buffer.
	for (const bool temporary : {false, true})
		for (const bool buffered : {true, false})
		{
			SCOPED_TRACE(std::string(temporary ? "own temporary file" : "direct") + (buffered ? ", buffered" : ""));
			COFile out("full.bin", false, false, temporary);
			ASSERT_TRUE(out.isOpen());
			if (!buffered)
			{
				ASSERT_TRUE(out.unbuffer());
			}
			VXTEST::CFileSizeLimit limit(16);
			try
			{
				writeString(out, std::string(64, 'x'));
				out.close();
				FAIL() << "no EWriteError";
			}
			catch (const EWriteError& e)
			{
				EXPECT_EQ(e.Filename, "full.bin");
				EXPECT_STREQ(e.what(), "Write Error in file 'full.bin'");
				EXPECT_EQ(e.Error, EFBIG);
			}
		}
	EXPECT_EQ(EDiskFullError("x").Error, ENOSPC);
}

// The writers that go through a temporary file never write through a link at its name: the
// file it points to is neither made nor changed.
TEST_F(FileTest, WritersThroughATemporaryFileNeverFollowALinkAtItsName)
{
	namespace fs = std::filesystem;
	writeBytes("pointed.bin", "another file");
	for (const char* target : {"pointed.bin", "dangling.bin"})
	{
		SCOPED_TRACE(target);
		fs::create_symlink(target, "linked.bin.tmp0");
		{
			COFile out("linked.bin", false, false, true);
			ASSERT_TRUE(out.isOpen());
			writeString(out, "streamed");
			out.close();
		}
		EXPECT_EQ(readBytes("linked.bin"), "streamed");
		ASSERT_TRUE(CSString("text").writeToFile("linked.bin"));
		EXPECT_EQ(readBytes("linked.bin"), "text");
		EXPECT_TRUE(fs::is_symlink("linked.bin.tmp0"));
		EXPECT_FALSE(fs::exists("linked.bin.tmp1"));
		EXPECT_EQ(readBytes("pointed.bin"), "another file");
		EXPECT_FALSE(fs::exists("dangling.bin"));
		fs::remove("linked.bin.tmp0");
	}
	fs::remove("linked.bin");
	fs::remove("pointed.bin");
}

// A symbolic link at the destination's name stays: the file it leads to gets the bytes, through
// links of links, and a link that leads nowhere makes its file.
TEST_F(FileTest, WritersThroughATemporaryFileKeepALinkAndReplaceWhatItLeadsTo)
{
	namespace fs = std::filesystem;
	fs::create_directories("linked/real");
	writeBytes("linked/real/kept.bin", "old");
	fs::create_symlink("real/kept.bin", "linked/one.bin");
	fs::create_symlink("linked/one.bin", "two.bin");
	fs::create_symlink("real/made.bin", "linked/nowhere.bin");
	const struct
	{
		const char* Link;
		const char* File;
		std::function<bool(const char*, const char*)> Write;
	} cases[] = {
	    {"two.bin", "linked/real/kept.bin",
	     [](const char* name, const char* text) { return CSString(text).writeToFile(name); }},
	    {"linked/one.bin", "linked/real/kept.bin",
	     [](const char* name, const char* text)
	     {
		     COFile out(name, false, false, true);
		     if (!out.isOpen())
			     return false;
		     writeString(out, text);
		     out.close();
		     return true;
	     }},
	    {"linked/nowhere.bin", "linked/real/made.bin",
	     [](const char* name, const char* text)
	     {
		     writeBytes("replacing.tmp", text);
		     return CFile::replaceFile("replacing.tmp", name);
	     }},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Link);
		ASSERT_TRUE(c.Write(c.Link, "new bytes"));
		EXPECT_TRUE(fs::is_symlink(c.Link));
		EXPECT_NE(readBytes(c.File).find("new bytes"), std::string::npos);
		EXPECT_EQ(readBytes(c.Link), readBytes(c.File));
	}
	EXPECT_FALSE(fs::exists("replacing.tmp"));
	for (const char* left : {"two.bin.tmp0", "linked/one.bin.tmp0", "linked/real/kept.bin.tmp0"})
		EXPECT_FALSE(fs::exists(left)) << left;
	fs::remove_all("linked");
	fs::remove("two.bin");
}

// A device named as the destination takes the bytes and stays a device: the writers never put a
// plain file in its place, and a full one fails with its cause.
TEST_F(FileTest, WritersThroughATemporaryFileWriteIntoADevice)
{
	namespace fs = std::filesystem;
	if (!CFile::isOpenable("/dev/null") || !CFile::isOpenable("/dev/full"))
		GTEST_SKIP() << "no /dev/null or /dev/full";
	fs::create_symlink("/dev/null", "device_null.bin");
	fs::create_symlink("/dev/full", "device_full.bin");
	EXPECT_TRUE(CFile::isSpecialFile("device_null.bin"));
	EXPECT_FALSE(CFile::isSpecialFile("."));
	{
		COFile out("device_null.bin", false, false, true);
		ASSERT_TRUE(out.isOpen());
		EXPECT_FALSE(fs::exists("device_null.bin.tmp0"));
		writeString(out, "streamed");
		out.close();
	}
	EXPECT_TRUE(CSString("text").writeToFile("device_null.bin"));
	writeBytes("replacing.tmp", "bytes");
	EXPECT_TRUE(CFile::replaceFile("replacing.tmp", "device_null.bin"));
	EXPECT_FALSE(fs::exists("replacing.tmp"));
	EXPECT_TRUE(fs::is_symlink("device_null.bin"));

	{
		COFile out("device_full.bin", false, false, true);
		ASSERT_TRUE(out.isOpen());
		writeString(out, "streamed");
		EXPECT_THROW(out.close(), EDiskFullError);
	}
	EXPECT_FALSE(CSString("text").writeToFile("device_full.bin"));
	writeBytes("replacing.tmp", "bytes");
	errno = 0;
	EXPECT_FALSE(CFile::replaceFile("replacing.tmp", "device_full.bin"));
	EXPECT_EQ(errno, ENOSPC);
	EXPECT_EQ(readBytes("replacing.tmp"), "bytes");
	EXPECT_TRUE(fs::is_symlink("device_full.bin"));
	EXPECT_TRUE(fs::is_character_file("/dev/full"));
	EXPECT_FALSE(fs::exists("device_full.bin.tmp0"));
	for (const char* name : {"device_null.bin", "device_full.bin", "replacing.tmp"})
		fs::remove(name);
}

// A file its owner made read-only is left as it is by the writers that replace their
// destination, as by one that opens it: checked as a user who is not the superuser.
TEST_F(FileTest, WritersThroughATemporaryFileKeepAReadOnlyFile)
{
	namespace fs = std::filesystem;
	// The other user passes through the working folder to the test's own.
	struct CPassable
	{
		const fs::path Folder = fs::current_path();
		const fs::perms Before = fs::status(Folder).permissions();
		CPassable() { fs::permissions(Folder, fs::perms::others_exec, fs::perm_options::add); }
		~CPassable() { fs::permissions(Folder, Before); }
	} passable;
	ASSERT_TRUE(CFile::createDirectoryTree("ro"));
	fs::permissions("ro", fs::perms::all);
	writeBytes("ro/kept.bin", "kept");
	writeBytes("ro/new.tmp", "new");
	fs::permissions("ro/kept.bin", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
	fs::permissions("ro/new.tmp", fs::perms::all);
	const pid_t child = ::fork();
	ASSERT_GE(child, 0);
	if (child == 0)
	{
		// Bits of a failure: 1 the stream opened, 2 the rename went through, 4 the string was
		// written, 8 a cause other than EACCES.
		if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
			::_exit(64);
		int failed = 0;
		COFile out;
		errno = 0;
		if (out.open("ro/kept.bin", false, false, true))
			failed |= 1;
		else if (errno != EACCES)
			failed |= 8;
		errno = 0;
		if (CFile::replaceFile("ro/new.tmp", "ro/kept.bin"))
			failed |= 2;
		else if (errno != EACCES)
			failed |= 8;
		if (CSString("text").writeToFile("ro/kept.bin"))
			failed |= 4;
		::_exit(failed);
	}
	int status = 0;
	ASSERT_EQ(::waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_EQ(readBytes("ro/kept.bin"), "kept");
	EXPECT_EQ(readBytes("ro/new.tmp"), "new");
	EXPECT_FALSE(fs::exists("ro/kept.bin.tmp0"));
	fs::remove_all("ro");
}

// A name as long as the system takes is written through a temporary name that fits beside it.
TEST_F(FileTest, TheLongestNameIsWrittenThroughATemporaryFile)
{
	namespace fs = std::filesystem;
	const std::string name(NAME_MAX, 'n');
	std::string tmp;
	CFile::getTemporaryOutputFilename("dir\\" + name, tmp);
	EXPECT_EQ(tmp, "dir\\" + name.substr(0, NAME_MAX - 5) + ".tmp0");
	CFile::getTemporaryOutputFilename(name.substr(0, 10), tmp);
	EXPECT_EQ(tmp, name.substr(0, 10) + ".tmp0");
	ASSERT_TRUE(CFile::createDirectoryTree("long"));
	const std::string path = "long/" + name;
	{
		COFile out(path, false, false, true);
		ASSERT_TRUE(out.isOpen());
		writeString(out, "streamed");
		EXPECT_TRUE(fs::exists("long/" + name.substr(0, NAME_MAX - 5) + ".tmp0"));
		out.close();
	}
	EXPECT_EQ(readBytes(path), "streamed");
	ASSERT_TRUE(CSString("text").writeToFile(path));
	EXPECT_EQ(readBytes(path), "text");
	EXPECT_EQ(std::distance(fs::directory_iterator("long"), fs::directory_iterator()), 1);
	// One longer is refused at the open, not at the rename, with nothing made beside it.
	COFile tooLong;
	errno = 0;
	EXPECT_FALSE(tooLong.open(path + "x", false, false, true));
	EXPECT_EQ(errno, ENAMETOOLONG);
	EXPECT_EQ(std::distance(fs::directory_iterator("long"), fs::directory_iterator()), 1);
	fs::remove_all("long");
}

TEST_F(FileTest, FailedCommitKeepsBothFilesAndSaysWhy)
{
	// A non-empty directory made after the open cannot be replaced by a file.
	COFile out("target", false, false, true);
	ASSERT_TRUE(out.isOpen());
	writeString(out, "precious");
	ASSERT_TRUE(CFile::createDirectoryTree("target/inside"));
	try
	{
		out.close();
		FAIL() << "no ERenameError";
	}
	catch (const ERenameError& e)
	{
		EXPECT_EQ(e.Filename, "target");
		EXPECT_EQ(e.Error, EISDIR);
		EXPECT_EQ(std::string(e.what()), "Rename Error from the file 'target.tmp0' to the file 'target': " +
		                                     std::string(std::strerror(EISDIR)));
	}
	EXPECT_FALSE(out.isOpen());
	EXPECT_EQ(readBytes("target.tmp0"), "precious");
	EXPECT_TRUE(CFile::isDirectory("target/inside"));
	EXPECT_EQ(ERenameError("a", "a.tmp0").what(), std::string("Rename Error from the file 'a.tmp0' to the file 'a'"));
}

TEST_F(FileTest, WriteErrors)
{
	COFile closed;
	uint8 byte = 1;
	EXPECT_THROW(closed.serialBuffer(&byte, 1), EFileNotOpened);
	EXPECT_FALSE(closed.seek(0, IStream::begin));
	EXPECT_EQ(closed.getPos(), 0);
	EXPECT_FALSE(closed.open(""));

	COFile zero("zero.bin");
	zero.serialBuffer(&byte, 0);
	zero.close();
	EXPECT_TRUE(CFile::fileExists("zero.bin"));
	EXPECT_EQ(CFile::getFileSize("zero.bin"), 0u);

	EXPECT_FALSE(COFile("no/such/dir/x.bin").isOpen());
	EXPECT_FALSE(COFile("no/such/dir/x.bin", false, false, true).isOpen());

	// A folder does not open, through the temporary file as plainly, and nothing is made beside it.
	ASSERT_TRUE(CFile::createDirectoryTree("folder/inside"));
	for (bool temp : {false, true})
		for (bool append : {false, true})
		{
			SCOPED_TRACE(testing::Message() << "temp " << temp << " append " << append);
			errno = 0;
			COFile out;
			EXPECT_FALSE(out.open("folder", append, false, temp));
			EXPECT_EQ(errno, EISDIR);
			EXPECT_FALSE(out.isOpen());
			EXPECT_FALSE(CFile::fileExists("folder.tmp0"));
		}
	EXPECT_TRUE(CFile::isDirectory("folder/inside"));

	if (!CFile::isOpenable("/dev/full"))
		GTEST_SKIP() << "no /dev/full";
	{
		// Buffered bytes fail when they are written out at close.
		COFile full("/dev/full");
		ASSERT_TRUE(full.isOpen());
		full.serialBuffer(&byte, 1);
		EXPECT_THROW(full.close(), EDiskFullError);
	}
	COFile full("/dev/full");
	std::vector<uint8> big(1 << 20, 7);
	EXPECT_THROW(full.serialBuffer(big.data(), uint32(big.size())), EDiskFullError);
}

TEST_F(FileTest, ExceptionTexts)
{
	EXPECT_STREQ(EFileNotOpened("f").what(), "File 'f' not opened");
	EXPECT_STREQ(EReadError("f").what(), "Read error in file 'f' (End of file?)");
	EXPECT_STREQ(EWriteError("f").what(), "Write Error in file 'f'");
	EXPECT_STREQ(EDiskFullError("f").what(), "Write Error in file 'f'");
	EReadError copy(EReadError("g"));
	EXPECT_EQ(copy.Filename, "g");
	EXPECT_TRUE(copy.SourceName.empty());
}

// ---------------------------------------------------------------------------------------------
// Input stream

TEST_F(FileTest, InputBoundsAndPositions)
{
	writeBytes("in.bin", "0123456789");
	for (bool cache : {false, true})
	{
		SCOPED_TRACE(cache);
		CIFile f;
		f.setCacheFileOnOpen(cache);
		ASSERT_TRUE(f.open("in.bin"));
		EXPECT_EQ(f.getStreamSize(), 10u);
		uint8 buf[16];
		f.serialBuffer(buf, 9);
		EXPECT_FALSE(f.isAtEnd());
		EXPECT_THROW(f.serialBuffer(buf, 2), EReadError);
		EXPECT_EQ(f.getPos(), 9);
		f.serialBuffer(buf, 1);
		EXPECT_EQ(buf[0], '9');
		EXPECT_TRUE(f.isAtEnd());

		// A huge length must not wrap past the check.
		ASSERT_TRUE(f.seek(5, IStream::begin));
		EXPECT_THROW(f.serialBuffer(buf, 0xffffffffu), EReadError);
		EXPECT_THROW(f.serialBuffer(buf, 0xfffffffcu), EReadError);
		EXPECT_EQ(f.getPos(), 5);

		ASSERT_TRUE(f.seek(-2, IStream::end));
		f.serialBuffer(buf, 1);
		EXPECT_EQ(buf[0], '8');
		ASSERT_TRUE(f.seek(-3, IStream::current));
		f.serialBuffer(buf, 1);
		EXPECT_EQ(buf[0], '6');
		if (cache)
		{
			EXPECT_TRUE(f.seek(100, IStream::begin)); // accepted; the read throws
			EXPECT_THROW(f.serialBuffer(buf, 1), EReadError);
			EXPECT_TRUE(f.seek(-100, IStream::begin));
			EXPECT_THROW(f.serialBuffer(buf, 1), EReadError);
		}
		{
			VXTEST::CAssertCounter asserts;
			EXPECT_FALSE(f.seek(0, IStream::SeekOrigin(3)));
			EXPECT_EQ(asserts.count(), 1u);
		}
		bool bit;
		f.seek(1, IStream::begin);
		f.serialBit(bit);
		EXPECT_TRUE(bit);
		f.close();
		EXPECT_FALSE(f.seek(0, IStream::begin));
		f.seek(0, IStream::begin);
		EXPECT_THROW(f.serialBuffer(buf, 1), EFileNotOpened);
	}

	CIFile never;
	uint8 b;
	EXPECT_THROW(never.serialBuffer(&b, 1), EReadError);
	never.serialBuffer(&b, 0);
}

// Short reads come from a read-ahead and long ones straight from the file: any mix of places and
// lengths gives the file's bytes, in a plain file and in an archive entry that does not start the
// archive (reads stop at the entry's end).
TEST_F(FileTest, UncachedReadsOfAnyLengthAtAnyPlaceGiveTheFileBytes)
{
	const uint32 size = 300000;
	std::string data(size, '\0');
	uint32 seed = 99;
	for (char& c : data)
		c = char((seed = seed * 1103515245u + 12345u) >> 24);
	writeBytes("mix.bin", data);
	VXTEST::CBnpImage img;
	img.addEntry("before.bin", std::string(777, 'x'));
	img.addEntry("mix.bin", data);
	img.addEntry("after.bin", std::string(40000, 'y'));
	img.write("mix.bnp");
	ASSERT_TRUE(CBigFile::getInstance().add("mix.bnp", CBigFile::KeepOpen));

	// The read-ahead's edge, long reads starting inside it and outside it, places before it, the
	// last bytes.
	const std::pair<uint32, uint32> fixed[] = {{0, 4},         {4, 16380},     {16384, 1}, {10, 20},
	                                           {16000, 1000},  {17000, 16384}, {5, 50000}, {99999, 1},
	                                           {90000, 10000}, {83000, 16999}, {0, 100000}};
	for (const char* name : {"mix.bin", "mix.bnp@mix.bin"})
	{
		SCOPED_TRACE(name);
		CIFile f;
		ASSERT_TRUE(f.open(name));
		ASSERT_EQ(f.getStreamSize(), data.size());
		std::vector<std::pair<uint32, uint32>> reads(std::begin(fixed), std::end(fixed));
		for (int i = 0; i < 400; ++i)
		{
			uint32 pos = (seed = seed * 1103515245u + 12345u) % size;
			uint32 len = 1 + ((seed = seed * 1103515245u + 12345u) >> 8) % (i % 2 ? 40 : 40000);
			reads.emplace_back(pos, std::min<uint32>(len, size - pos));
		}
		for (auto [pos, len] : reads)
		{
			ASSERT_TRUE(f.seek(sint32(pos), IStream::begin));
			std::string got(len, '\0');
			f.serialBuffer(reinterpret_cast<uint8*>(got.data()), len);
			ASSERT_EQ(got, data.substr(pos, len)) << pos << " " << len;
			ASSERT_EQ(f.getPos(), sint32(pos + len));
		}
		// Long reads into destinations placed at every few bytes from the source's place in its
		// page (some go through a bounce buffer), across more than one bounce.
		std::vector<uint8> dst(size + 3 * 4096);
		const uint32 entryStart = std::strchr(name, '@') ? img.Records[1].Offset : 0;
		for (uint32 pos : {4u, 4096u + 100u})
			for (uint32 shift = 0; shift < 4096; shift += shift < 80 ? 4 : 1000)
			{
				const uint32 len = shift % 8 ? 20000 : size - pos;
				const uintptr_t place = (reinterpret_cast<uintptr_t>(dst.data()) + 4095) & ~uintptr_t(4095);
				uint8* to =
				    dst.data() + (place - reinterpret_cast<uintptr_t>(dst.data())) + (entryStart + pos) % 4096 + shift;
				ASSERT_TRUE(f.seek(sint32(pos), IStream::begin));
				f.serialBuffer(to, len);
				ASSERT_EQ(std::memcmp(to, data.data() + pos, len), 0) << pos << " " << shift;
			}
		ASSERT_TRUE(f.seek(0, IStream::end));
		uint8 b;
		EXPECT_THROW(f.serialBuffer(&b, 1), EReadError);
	}
	CBigFile::getInstance().removeAll();
}

// A file cut after it was opened: what is still there reads, a short or long read past the cut
// throws and keeps the place, and so does a vector read through it.
TEST_F(FileTest, FileCutAfterOpenGivesReadErrors)
{
	std::vector<uint16> values(30000);
	for (size_t i = 0; i < values.size(); ++i)
		values[i] = uint16(i * 7);
	{
		COFile out("cut.bin");
		out.serialCont(values);
	}
	CIFile f;
	ASSERT_TRUE(f.open("cut.bin"));
	ASSERT_EQ(::truncate("cut.bin", 20000), 0);

	// The long reads also into a destination 12 bytes past the source's place in its page.
	std::vector<uint8> buf(40000 + 2 * 4096);
	const uintptr_t page = (reinterpret_cast<uintptr_t>(buf.data()) + 4095) & ~uintptr_t(4095);
	uint8* const pageStart = buf.data() + (page - reinterpret_cast<uintptr_t>(buf.data()));
	struct
	{
		uint32 Pos, Len, Shift;
	} past[] = {{19990, 20, 0}, {25000, 4, 0}, {0, 30000, 0}, {10000, 16384, 0}, {0, 30000, 12}, {10000, 16384, 12}};
	for (auto c : past)
	{
		SCOPED_TRACE(c.Pos);
		ASSERT_TRUE(f.seek(sint32(c.Pos), IStream::begin));
		EXPECT_THROW(f.serialBuffer(pageStart + c.Pos % 4096 + c.Shift, c.Len), EReadError);
		EXPECT_EQ(f.getPos(), sint32(c.Pos));
	}
	ASSERT_TRUE(f.seek(0, IStream::begin));
	std::vector<uint16> back;
	EXPECT_THROW(f.serialCont(back), EReadError);
	EXPECT_EQ(f.getPos(), 4);
	ASSERT_TRUE(f.seek(4 + 2 * 9000, IStream::begin));
	uint16 v;
	f.serial(v);
	EXPECT_EQ(v, values[9000]);
}

// A plain file whose path holds '@' (a folder of a user's name, a temporary folder) opens as that
// file; a name that is no file still names an archive's entry.
TEST_F(FileTest, APlainFileNamedWithAnAtSignOpens)
{
	ASSERT_TRUE(CFile::createDirectoryTree("user@host"));
	writeBytes("user@host/shape@2.bin", "plain bytes");
	for (const char* name : {"user@host/shape@2.bin", "user@host\\shape@2.bin"})
	{
		SCOPED_TRACE(name);
		CIFile f;
		ASSERT_TRUE(f.open(name));
		EXPECT_EQ(readAll(f), "plain bytes");
	}
	CIFile entry;
	VXTEST::CCapture warnings(WarningLog);
	EXPECT_FALSE(entry.open("user@host/missing.bin"));
	EXPECT_TRUE(warnings.contains("BF: Couldn't load 'user@host/missing.bin'"));
	std::filesystem::remove_all("user@host");
}

TEST_F(FileTest, OpeningFailures)
{
	writeBytes("empty.txt", "");
	CIFile f;
	VXTEST::CCapture warnings(WarningLog);
	EXPECT_FALSE(f.open("empty.txt"));
	EXPECT_TRUE(warnings.contains("FILE: Size of file 'empty.txt' is 0"));
	EXPECT_FALSE(f.open("missing.txt"));
	EXPECT_TRUE(warnings.contains("Failed to open file 'missing.txt', error 2 : "));
	EXPECT_FALSE(f.open(""));
	ASSERT_TRUE(CFile::createDirectory("dir"));
	EXPECT_FALSE(f.open("dir"));
	// A pipe nobody writes to is refused at once, as a file of no size, not waited on.
	ASSERT_EQ(mkfifo("pipe", 0600), 0);
	EXPECT_FALSE(f.open("pipe"));
	EXPECT_TRUE(warnings.contains("FILE: Size of file 'pipe' is 0"));
	std::remove("pipe");
	CIFile g("missing.txt");
	uint8 b;
	EXPECT_THROW(g.serialBuffer(&b, 1), EReadError);
}

TEST_F(FileTest, ReadLine)
{
	writeBytes("lines.txt", "first\r\nsecond line\n\nlast");
	CIFile f("lines.txt");
	char buf[8];
	f.readLine(buf, sizeof(buf));
	EXPECT_STREQ(buf, "first");
	f.readLine(buf, sizeof(buf));
	EXPECT_STREQ(buf, "second "); // cut at size - 1, the rest stays
	f.readLine(buf, sizeof(buf));
	EXPECT_STREQ(buf, "line");
	f.readLine(buf, sizeof(buf));
	EXPECT_STREQ(buf, "");
	f.readLine(buf, 1);
	EXPECT_STREQ(buf, "");
	f.readLine(buf, sizeof(buf));
	EXPECT_STREQ(buf, "last");
	f.readLine(buf, sizeof(buf));
	EXPECT_STREQ(buf, "");
	EXPECT_TRUE(f.isAtEnd());
}

TEST_F(FileTest, ArchiveCacheSettingCarriesOver)
{
	VXTEST::CBnpImage img;
	img.addEntry("e.bin", "entry");
	img.write("c.bnp");
	ASSERT_TRUE(CBigFile::getInstance().add("c.bnp", CBigFile::CacheOnOpen));
	writeBytes("plain.bin", "plain");
	CIFile f;
	ASSERT_TRUE(f.open("c.bnp@e.bin"));
	EXPECT_EQ(readAll(f), "entry");
	ASSERT_TRUE(f.open("plain.bin"));
	// The archive turned caching on for this stream: the file can go, the bytes stay.
	std::remove("plain.bin");
	EXPECT_EQ(readAll(f), "plain");
	CBigFile::getInstance().removeAll();
}

TEST_F(FileTest, AsyncLoadingReadsTheSameBytes)
{
	std::string data;
	for (int i = 0; i < 200000; ++i)
		data += char('a' + i % 26);
	writeBytes("async.bin", data);
	for (bool cache : {false, true})
	{
		CIFile f;
		f.setAsyncLoading(true);
		f.setCacheFileOnOpen(cache);
		ASSERT_TRUE(f.open("async.bin"));
		std::string got;
		while (!f.isAtEnd())
		{
			uint32 n = std::min<uint32>(30000, f.getStreamSize() - uint32(f.getPos()));
			std::string chunk(n, '\0');
			f.serialBuffer(reinterpret_cast<uint8*>(chunk.data()), n);
			got += chunk;
		}
		EXPECT_EQ(got, data);
	}
}

TEST_F(FileTest, RecentlyOpenedFiles)
{
	CIFile::clearRecentlyOpenedFiles();
	CIFile f;
	for (int i = 0; i < 41; ++i)
		f.open("recent" + std::to_string(i));
	std::vector<std::string> names{"stale"};
	CIFile::getRecentlyOpenedFiles(names);
	ASSERT_EQ(names.size(), 40u);
	EXPECT_EQ(names.front(), "recent40");
	EXPECT_EQ(names.back(), "recent1");
	CIFile::clearRecentlyOpenedFiles();
	CIFile::getRecentlyOpenedFiles(names);
	EXPECT_TRUE(names.empty());
}

// ---------------------------------------------------------------------------------------------
// File access log

TEST_F(FileTest, AccessLogCommands)
{
	CLog out(CLog::LOG_INFO);
	VXTEST::CCapture lines(&out);
	EXPECT_FALSE(ICommand::executeLine("iFileAccessLogStart now", out, true));
	ASSERT_TRUE(ICommand::executeLine("iFileAccessLogClear", out));
	lines.Lines.clear();
	ASSERT_TRUE(ICommand::executeLine("iFileAccessLogDisplay", out));
	ASSERT_EQ(lines.Lines.size(), 3u) << lines.all(); // the executed line, then the listing
	EXPECT_TRUE(lines.contains("-- FILE ACCESS LOG BEGIN --"));
	EXPECT_TRUE(lines.contains("-- FILE ACCESS LOG END (0 Unique Files Accessed) --"));

	writeBytes("logged.bin", "x");
	ASSERT_TRUE(ICommand::executeLine("iFileAccessLogStart", out));
	{
		CIFile f("logged.bin");
		f.open("logged.bin");
		f.open("arch.bnp@entry.dds");
	}
	ASSERT_TRUE(ICommand::executeLine("iFileAccessLogStop", out));
	CIFile later("logged.bin");

	lines.Lines.clear();
	ASSERT_TRUE(ICommand::executeLine("iFileAccessLogDisplay", out));
	ASSERT_EQ(lines.Lines.size(), 5u) << lines.all();
	// One line per name: the count, the name's parts, then one tick value per open.
	auto hasRecord = [&](const std::string& head, size_t opens)
	{
		for (const std::string& l : lines.Lines)
		{
			size_t at = l.find(head);
			if (at == std::string::npos)
				continue;
			std::string ticks = l.substr(at + head.size());
			while (!ticks.empty() && (ticks.back() == '\n' || ticks.back() == '\r'))
				ticks.pop_back();
			size_t commas = size_t(std::count(ticks.begin(), ticks.end(), ','));
			return commas == opens && ticks.find_first_not_of("0123456789,") == std::string::npos;
		}
		return false;
	};
	EXPECT_TRUE(hasRecord("2,,logged.bin,", 2)) << lines.all();
	EXPECT_TRUE(hasRecord("1,arch.bnp,entry.dds,", 1)) << lines.all();
	EXPECT_TRUE(lines.contains("-- FILE ACCESS LOG END (2 Unique Files Accessed) --"));
	ASSERT_TRUE(ICommand::executeLine("iFileAccessLogClear", out));
}
