#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "test_support.h"
#include "win/registry.h"
#include "win/user_config.h"

using namespace VXWIN;

namespace
{

class RegistryTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		File = (VXTEST::workDir() / ::testing::UnitTest::GetInstance()->current_test_info()->name()).string() +
		       "/registry.dat";
		reg().setStorageFile(File);
		reg().clear(HKeyLocalMachine);
	}
	void TearDown() override { reg().setStorageFile(""); }
	static CRegistry& reg() { return CRegistry::instance(); }

	std::vector<uint8> fileBytes()
	{
		std::ifstream in(File, std::ios::binary);
		return std::vector<uint8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	}
	void writeFile(const std::vector<uint8>& bytes)
	{
		std::ofstream out(File, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
	}

	std::string File;
};

CRegKey sampleTree()
{
	CRegKey root;
	CRegKey& a = root.SubKeys["software"];
	a.Name = "Software";
	CRegKey& b = a.SubKeys["tool"];
	b.Name = "Tool";
	b.Values["path"] = {"Path", CRegValue::fromString("C:\\data")};
	b.Values[""] = {"", CRegValue::fromDword(0x12345678)};
	CRegValue bin;
	bin.Type = RegBinary;
	bin.Data = {0, 1, 2, 255};
	b.Values["blob"] = {"Blob", bin};
	return root;
}

} // namespace

TEST_F(RegistryTest, KeysAndValuesMatchWithoutCaseAndKeepTheirSpelling)
{
	ASSERT_TRUE(reg().createKey(HKeyLocalMachine, "Hardware\\Description\\System"));
	EXPECT_TRUE(reg().keyExists(HKeyLocalMachine, "HARDWARE\\description"));
	EXPECT_TRUE(reg().keyExists(HKeyLocalMachine, "\\Hardware\\Description\\"));
	EXPECT_FALSE(reg().keyExists(HKeyCurrentUser, "Hardware"));
	EXPECT_EQ(reg().subKeyNames(HKeyLocalMachine, "hardware"), std::vector<std::string>{"Description"});

	EXPECT_FALSE(reg().setValue(HKeyLocalMachine, "Missing", "v", CRegValue::fromDword(1)));
	ASSERT_TRUE(reg().setValue(HKeyLocalMachine, "Hardware", "Identifier", CRegValue::fromString("x86")));
	ASSERT_TRUE(reg().setValue(HKeyLocalMachine, "Hardware", "", CRegValue::fromDword(7)));
	CRegValue v;
	ASSERT_TRUE(reg().queryValue(HKeyLocalMachine, "hardware", "IDENTIFIER", v));
	EXPECT_EQ(v, CRegValue::fromString("x86"));
	ASSERT_TRUE(reg().queryValue(HKeyLocalMachine, "hardware", "", v));
	EXPECT_EQ(v.Type, RegDword);
	EXPECT_EQ(reg().valueNames(HKeyLocalMachine, "hardware"), (std::vector<std::string>{"", "Identifier"}));

	for (const char* bad : {"a\\\\b", "\\\\\\x"})
		EXPECT_FALSE(reg().createKey(HKeyLocalMachine, bad)) << bad;
	EXPECT_FALSE(reg().createKey(HKeyLocalMachine, std::string(256, 'k')));

	EXPECT_TRUE(reg().deleteKey(HKeyLocalMachine, "HARDWARE\\Description"));
	EXPECT_FALSE(reg().keyExists(HKeyLocalMachine, "Hardware\\Description\\System"));
	EXPECT_TRUE(reg().keyExists(HKeyLocalMachine, "Hardware"));
	EXPECT_FALSE(reg().deleteKey(HKeyLocalMachine, ""));
	EXPECT_TRUE(reg().deleteValue(HKeyLocalMachine, "Hardware", "identifier"));
	EXPECT_FALSE(reg().queryValue(HKeyLocalMachine, "Hardware", "Identifier", v));
}

TEST_F(RegistryTest, PerUserTreeIsKeptInItsFileAndReadBack)
{
	ASSERT_TRUE(reg().createKey(HKeyCurrentUser, "Software\\Tool"));
	ASSERT_TRUE(reg().setValue(HKeyCurrentUser, "Software\\Tool", "Path", CRegValue::fromString("C:\\data")));
	ASSERT_TRUE(reg().createKey(HKeyLocalMachine, "Machine"));

	// Drop the memory: everything comes back from the file, the machine root does not go there.
	reg().setStorageFile(File);
	CRegValue v;
	ASSERT_TRUE(reg().queryValue(HKeyCurrentUser, "software\\tool", "path", v));
	EXPECT_EQ(v, CRegValue::fromString("C:\\data"));
	CRegKey fromFile;
	std::string error;
	std::vector<uint8> bytes = fileBytes();
	ASSERT_TRUE(CRegistry::decode(bytes.data(), bytes.size(), fromFile, error)) << error;
	EXPECT_FALSE(fromFile.SubKeys.count("machine"));
}

TEST_F(RegistryTest, EncodeDecodeRoundTrip)
{
	CRegKey tree = sampleTree();
	std::vector<uint8> bytes = CRegistry::encode(tree);
	CRegKey back;
	std::string error;
	ASSERT_TRUE(CRegistry::decode(bytes.data(), bytes.size(), back, error)) << error;
	EXPECT_EQ(back, tree);
	// Empty tree too.
	bytes = CRegistry::encode(CRegKey());
	ASSERT_TRUE(CRegistry::decode(bytes.data(), bytes.size(), back, error)) << error;
	EXPECT_EQ(back, CRegKey());
}

TEST_F(RegistryTest, TruncatedCorruptedAndForgedFilesAreRefused)
{
	std::vector<uint8> bytes = CRegistry::encode(sampleTree());
	CRegKey back;
	std::string error;
	for (size_t n = 0; n < bytes.size(); ++n)
	{
		error.clear();
		EXPECT_FALSE(CRegistry::decode(bytes.data(), n, back, error)) << n;
		EXPECT_FALSE(error.empty());
		EXPECT_EQ(back, CRegKey());
	}
	for (size_t i = 0; i < bytes.size(); ++i)
	{
		std::vector<uint8> bad = bytes;
		bad[i] ^= 0x20;
		EXPECT_FALSE(CRegistry::decode(bad.data(), bad.size(), back, error)) << i;
	}
}

// The standard CRC-32 the file ends with, so that forged files reach the structure checks.
static uint32 testCrc(const std::vector<uint8>& b)
{
	uint32 c = 0xFFFFFFFFu;
	for (uint8 x : b)
	{
		c ^= x;
		for (int k = 0; k < 8; ++k)
			c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
	}
	return c ^ 0xFFFFFFFFu;
}

static std::vector<uint8> withCrc(std::vector<uint8> body)
{
	uint32 c = testCrc(body);
	for (int i = 0; i < 4; ++i)
		body.push_back(uint8(c >> (8 * i)));
	return body;
}

TEST_F(RegistryTest, ForgedSizesWithAValidChecksumAreRefusedWithoutAllocating)
{
	std::vector<uint8> good = CRegistry::encode(CRegKey());
	std::vector<uint8> body(good.begin(), good.end() - 4);
	ASSERT_EQ(withCrc(body), good);
	// Layout: 8 magic, 4 version, 4 root name length, 4 value count, 4 sub-key count.
	struct
	{
		size_t Offset;
		const char* Reason;
	} cases[] = {{12, "name too long"}, {16, "value count"}, {20, "key count"}};
	for (const auto& c : cases)
	{
		std::vector<uint8> bad = body;
		for (int i = 0; i < 4; ++i)
			bad[c.Offset + i] = 0xFF;
		bad = withCrc(bad);
		CRegKey back;
		std::string error;
		EXPECT_FALSE(CRegistry::decode(bad.data(), bad.size(), back, error));
		EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
	}
	// Trailing bytes and a wrong version.
	std::vector<uint8> extra = body;
	extra.push_back(0);
	extra = withCrc(extra);
	CRegKey back;
	std::string error;
	EXPECT_FALSE(CRegistry::decode(extra.data(), extra.size(), back, error));
	std::vector<uint8> version = body;
	version[8] = 2;
	version = withCrc(version);
	EXPECT_FALSE(CRegistry::decode(version.data(), version.size(), back, error));
	EXPECT_NE(error.find("version"), std::string::npos);
}

TEST_F(RegistryTest, DamagedFileIsKeptAsideAndTheRegistryStartsEmpty)
{
	ASSERT_TRUE(reg().createKey(HKeyCurrentUser, "Software\\Tool"));
	std::vector<uint8> bytes = fileBytes();
	bytes.resize(bytes.size() - 3);
	writeFile(bytes);

	testing::internal::CaptureStderr();
	reg().setStorageFile(File);
	EXPECT_FALSE(reg().keyExists(HKeyCurrentUser, "Software"));
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("unreadable"), std::string::npos) << err;

	std::ifstream aside(File + ".damaged", std::ios::binary);
	std::vector<uint8> kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
	EXPECT_EQ(kept, bytes);
	ASSERT_TRUE(reg().createKey(HKeyCurrentUser, "Other"));
	reg().setStorageFile(File);
	EXPECT_TRUE(reg().keyExists(HKeyCurrentUser, "Other"));
}

// Hosts run side by side, each changing its own settings, keep every change: none is lost, no
// write fails and the file is never damaged.
TEST_F(RegistryTest, ProcessesChangingItSideBySideKeepEveryChange)
{
	ASSERT_TRUE(reg().createKey(HKeyCurrentUser, "Software\\Kept"));
	constexpr int Processes = 8, Changes = 12;
	std::vector<pid_t> children;
	for (int k = 0; k < Processes; ++k)
	{
		const pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0)
		{
			reg().setStorageFile(File);
			bool ok = true;
			const std::string key = "Software\\Run" + std::to_string(k);
			for (uint32 i = 0; i < Changes; ++i)
				ok = reg().createKey(HKeyCurrentUser, key) &&
				     reg().setValue(HKeyCurrentUser, key, "n", CRegValue::fromDword(i)) && ok;
			_exit(ok ? 0 : 1);
		}
		children.push_back(pid);
	}
	for (const pid_t pid : children)
	{
		int status = 0;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	}
	reg().setStorageFile(File);
	EXPECT_TRUE(reg().keyExists(HKeyCurrentUser, "Software\\Kept"));
	for (int k = 0; k < Processes; ++k)
	{
		CRegValue value;
		ASSERT_TRUE(reg().queryValue(HKeyCurrentUser, "Software\\Run" + std::to_string(k), "n", value)) << k;
		EXPECT_EQ(value, CRegValue::fromDword(Changes - 1));
	}
	EXPECT_FALSE(std::filesystem::exists(File + ".damaged"));
}

TEST(RegistryFile, ItsOwnFolderComesFirstThenTheUsersConfiguration)
{
	struct Case
	{
		const char* own;
		const char* xdg;
		const char* home;
		std::string expected;
	};
	const Case cases[] = {
	    {"/o", "/x", "/h", "/o/registry.dat"},
	    {"", "/x", "/h", "/x/vyx/registry.dat"},
	    {nullptr, nullptr, "/h", "/h/.config/vyx/registry.dat"},
	    {nullptr, nullptr, nullptr, ""},
	};
	const char* names[] = {"VYX_CONFIG_HOME", "XDG_CONFIG_HOME", "HOME"};
	std::vector<std::pair<bool, std::string>> saved;
	for (const char* name : names)
	{
		const char* v = std::getenv(name);
		saved.emplace_back(v != nullptr, v ? v : "");
	}
	for (const Case& c : cases)
	{
		const char* values[] = {c.own, c.xdg, c.home};
		for (int i = 0; i < 3; ++i)
			values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
		EXPECT_EQ(VXWIN::CRegistry::defaultStorageFile(), c.expected);
		// The configuration files a user keeps share the registry's folder.
		EXPECT_EQ(VXWIN::userConfigFolder() + (c.expected.empty() ? "" : "registry.dat"), c.expected);
	}
	for (int i = 0; i < 3; ++i)
		saved[i].first ? setenv(names[i], saved[i].second.c_str(), 1) : unsetenv(names[i]);
	// The tests' own run keeps its registry in its folder.
	EXPECT_EQ(VXWIN::CRegistry::defaultStorageFile(), (VXTEST::workDir() / "config" / "registry.dat").string());
}

namespace
{
// The calls of the program's own fsync and rename below, noted while a test records them.
std::mutex CallsMutex;
bool Recording = false;
std::vector<std::string> Calls;

void note(const std::string& call)
{
	std::lock_guard<std::mutex> lock(CallsMutex);
	if (Recording)
		Calls.push_back(call);
}

std::string pathOf(int fd)
{
	char buffer[4096];
	const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof(buffer));
	return n < 0 ? std::string("?") : std::string(buffer, size_t(n));
}
} // namespace

// The registry's library links the C library's fsync and rename; this program's, seen by the
// dynamic linker first, note each call and pass it on.
extern "C" __attribute__((visibility("default"))) int fsync(int fd)
{
	static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
	note("fsync " + pathOf(fd));
	return real(fd);
}

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) noexcept
{
	static const auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
	note(std::string("rename ") + from + " " + to);
	return real(from, to);
}

TEST_F(RegistryTest, TheFileIsSyncedBeforeItsRenameAndItsFolderAfter)
{
	{
		std::lock_guard<std::mutex> lock(CallsMutex);
		Calls.clear();
		Recording = true;
	}
	const bool saved = reg().createKey(HKeyCurrentUser, "Software\\sync");
	std::vector<std::string> calls;
	{
		std::lock_guard<std::mutex> lock(CallsMutex);
		Recording = false;
		calls.swap(Calls);
	}
	ASSERT_TRUE(saved);
	const std::filesystem::path folder = std::filesystem::canonical(File).parent_path();
	// The temporary file's name is made for the write: registry.dat.tmp and six characters.
	ASSERT_EQ(calls.size(), 3u);
	const std::string synced = "fsync " + (folder / "registry.dat.tmp").string();
	ASSERT_EQ(calls[0].substr(0, synced.size()), synced);
	const std::string tmp = File + ".tmp" + calls[0].substr(synced.size());
	EXPECT_EQ(tmp.size(), File.size() + 10);
	EXPECT_EQ(calls[1], "rename " + tmp + " " + File);
	EXPECT_EQ(calls[2], "fsync " + folder.string());
}

TEST_F(RegistryTest, AValueSetAgainUnchangedLeavesTheFileUnwritten)
{
	ASSERT_TRUE(reg().createKey(HKeyCurrentUser, "Software\\same"));
	ASSERT_TRUE(reg().setValue(HKeyCurrentUser, "Software\\same", "Colour", CRegValue::fromDword(7)));
	const std::vector<uint8> before = fileBytes();
	auto writes = [&](const std::string& name, const CRegValue& value)
	{
		{
			std::lock_guard<std::mutex> lock(CallsMutex);
			Calls.clear();
			Recording = true;
		}
		EXPECT_TRUE(reg().setValue(HKeyCurrentUser, "Software\\same", name, value));
		std::lock_guard<std::mutex> lock(CallsMutex);
		Recording = false;
		return Calls.size();
	};
	EXPECT_EQ(writes("Colour", CRegValue::fromDword(7)), 0u);
	EXPECT_EQ(fileBytes(), before);
	// Another value, or the name spelt otherwise, is written.
	EXPECT_EQ(writes("Colour", CRegValue::fromDword(8)), 3u);
	EXPECT_EQ(writes("COLOUR", CRegValue::fromDword(8)), 3u);
	EXPECT_EQ(reg().valueNames(HKeyCurrentUser, "Software\\same"), std::vector<std::string>{"COLOUR"});
}

// A folder in the settings file's place is passed over, not read, and the file that cannot be
// written then (as on a full disk) is told once for that cause, not at each change; told again once
// a write went through and another fails.
TEST_F(RegistryTest, AFailingWriteIsToldOnceUntilOneGoesThrough)
{
	ASSERT_TRUE(reg().createKey(HKeyCurrentUser, "Software\\Tool"));
	std::filesystem::remove(File);
	std::filesystem::create_directories(File);
	auto tellsOfChanges = [&](uint32 from)
	{
		testing::internal::CaptureStderr();
		for (uint32 i = from; i < from + 3; ++i)
			EXPECT_FALSE(reg().createKey(HKeyCurrentUser, "Software\\Tool" + std::to_string(i)));
		return testing::internal::GetCapturedStderr();
	};
	const std::string told = "registry: settings file '" + File +
	                         "' is passed over: it is a folder; the settings start empty\nregistry: can't write '" +
	                         File + "': Is a directory\n";
	EXPECT_EQ(tellsOfChanges(0), told);
	std::filesystem::remove(File);
	EXPECT_TRUE(reg().createKey(HKeyCurrentUser, "Software\\Tool9"));
	std::filesystem::remove(File);
	std::filesystem::create_directories(File);
	EXPECT_EQ(tellsOfChanges(10), told);
	std::filesystem::remove(File);
	// No write that failed leaves its temporary file beside the settings.
	for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(File).parent_path()))
		EXPECT_NE(e.path().filename().string().rfind("registry.dat.tmp", 0), 0u) << e.path();
	// Nor is a folder that cannot be made told at each change.
	const std::string blocker = File + ".file", under = blocker + "/registry.dat";
	std::ofstream(blocker) << "x";
	reg().setStorageFile(under);
	EXPECT_EQ(tellsOfChanges(20), "registry: can't create the directory of '" + under + "': Not a directory\n");
	reg().setStorageFile(File);
	std::filesystem::remove(blocker);
}

// A device in the settings file's place (a link to one here) is passed over as no plain file: it is
// never read, nor put aside as a damaged file.
TEST_F(RegistryTest, ADeviceInItsPlaceIsPassedOverUnread)
{
	std::filesystem::create_directories(std::filesystem::path(File).parent_path());
	std::filesystem::create_symlink("/dev/null", File);
	testing::internal::CaptureStderr();
	reg().setStorageFile(File);
	EXPECT_FALSE(reg().keyExists(HKeyCurrentUser, "Software"));
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "registry: settings file '" + File + "' is passed over: it is no plain file; the settings start empty\n");
	EXPECT_TRUE(std::filesystem::is_symlink(File));
	EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(File + ".damaged")));
	std::filesystem::remove(File);
}

// A file or a link that stands at the temporary file's old fixed name is left as it is: the new
// file is never written through it.
TEST_F(RegistryTest, AFileOrLinkBesideItIsNeverWrittenThrough)
{
	ASSERT_TRUE(reg().createKey(HKeyCurrentUser, "Software"));
	const std::string other = File + ".other";
	std::ofstream(other) << "another file";
	std::filesystem::create_symlink(other, File + ".tmp");
	ASSERT_TRUE(reg().createKey(HKeyCurrentUser, "Software\\Tool"));
	std::ifstream in(other);
	EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "another file");
	EXPECT_TRUE(std::filesystem::is_symlink(File + ".tmp"));
	reg().setStorageFile(File);
	EXPECT_TRUE(reg().keyExists(HKeyCurrentUser, "Software\\Tool"));
	// Nothing of the writes is left beside the file.
	size_t entries = 0;
	for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(File).parent_path()))
		entries += e.path().filename().string().rfind("registry.dat.tmp", 0) == 0 ? 1 : 0;
	EXPECT_EQ(entries, 1u);
}

// A configuration file of the user's, in the registry's folder, comes before the installed one; a
// folder of that name is no file.
TEST(UserConfig, TheUsersOwnFileComesBeforeTheInstalledOne)
{
	const std::filesystem::path installed = VXTEST::workDir() / "user_config_installed";
	const std::filesystem::path own = VXWIN::userConfigFolder();
	std::filesystem::create_directories(installed);
	std::filesystem::create_directories(own);
	const std::string beside = installed.string() + "/";
	EXPECT_EQ(VXWIN::userOrInstalledConfig("t.cfg", beside), beside + "t.cfg");
	std::filesystem::create_directories(own / "t.cfg");
	EXPECT_EQ(VXWIN::userOrInstalledConfig("t.cfg", beside), beside + "t.cfg");
	std::filesystem::remove(own / "t.cfg");
	std::ofstream(own / "t.cfg") << "x = 1;\n";
	EXPECT_EQ(VXWIN::userOrInstalledConfig("t.cfg", beside), (own / "t.cfg").string());
	EXPECT_EQ(VXWIN::userOrInstalledConfig("other.cfg", beside), beside + "other.cfg");
	EXPECT_EQ(VXWIN::userOrInstalledConfig("other.cfg", ""), "");
	std::filesystem::remove(own / "t.cfg");
	std::filesystem::remove_all(installed);
}

// A file of the user's that is no plain file is passed over for the installed one, and told.
TEST(UserConfig, AUsersFileThatIsNoPlainFileIsPassedOverAndTold)
{
	namespace fs = std::filesystem;
	const fs::path installed = VXTEST::workDir() / "user_config_passed_over";
	const fs::path own = fs::path(VXWIN::userConfigFolder()) / "t.cfg";
	fs::create_directories(installed);
	fs::create_directories(own.parent_path());
	const std::string beside = installed.string() + "/";
	const struct
	{
		const char* Kind;
		std::function<void()> Make;
		const char* Why;
	} cases[] = {
	    {"folder", [&] { fs::create_directories(own); }, "it is a folder"},
	    {"pipe", [&] { ASSERT_EQ(::mkfifo(own.c_str(), 0600), 0); }, "it is no plain file"},
	    {"device", [&] { fs::create_symlink("/dev/zero", own); }, "it is no plain file"},
	    {"link to nothing", [&] { fs::create_symlink(installed / "gone.cfg", own); }, "No such file or directory"},
	};
	for (const auto& c : cases)
	{
		c.Make();
		std::string passedOver = "stale";
		EXPECT_EQ(VXWIN::userOrInstalledConfig("t.cfg", beside, passedOver), beside + "t.cfg") << c.Kind;
		EXPECT_EQ(passedOver, "File \"" + own.string() + "\" is passed over: " + c.Why + "; \"" + beside +
		                          "t.cfg\" is read in its place")
		    << c.Kind;
		// With no installed folder, the file is passed over all the same.
		EXPECT_EQ(VXWIN::userOrInstalledConfig("t.cfg", "", passedOver), "") << c.Kind;
		EXPECT_EQ(passedOver, "File \"" + own.string() + "\" is passed over: " + c.Why) << c.Kind;
		fs::remove(own);
	}
	// The installed file is named in its plain form, as a program finds it beside its own folder.
	{
		fs::create_directories(own);
		fs::create_directories(installed / "bin");
		std::string passedOver;
		const std::string viaBin = installed.string() + "/bin/../";
		EXPECT_EQ(VXWIN::userOrInstalledConfig("t.cfg", viaBin, passedOver), viaBin + "t.cfg");
		EXPECT_EQ(passedOver, "File \"" + own.string() + "\" is passed over: it is a folder; \"" + beside +
		                          "t.cfg\" is read in its place");
		fs::remove(own);
	}
	// A plain file, and none at all, pass nothing over.
	std::string passedOver = "stale";
	EXPECT_EQ(VXWIN::userOrInstalledConfig("t.cfg", beside, passedOver), beside + "t.cfg");
	EXPECT_EQ(passedOver, "");
	std::ofstream(own) << "x = 1;\n";
	passedOver = "stale";
	EXPECT_EQ(VXWIN::userOrInstalledConfig("t.cfg", beside, passedOver), own.string());
	EXPECT_EQ(passedOver, "");
	fs::remove(own);
	fs::remove_all(installed);
}
