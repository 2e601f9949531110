#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "failure_lines.h"
#include "removed_at_end.h"

namespace
{
std::vector<std::string> told(CFailureLines& lines)
{
	std::vector<std::string> r;
	lines.each([&](const std::string& l) { r.push_back(l); });
	return r;
}

// The open files of this process in folder, each with its size.
std::vector<off_t> openFilesIn(const std::filesystem::path& folder)
{
	std::vector<off_t> sizes;
	const std::string prefix = std::filesystem::canonical(folder).string() + "/";
	for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd"))
	{
		std::error_code ec;
		const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
		struct stat s
		{
		};
		if (!ec && target.rfind(prefix, 0) == 0 && ::stat(fd.path().c_str(), &s) == 0)
			sizes.push_back(s.st_size);
	}
	return sizes;
}

class FailureLines : public ::testing::Test
{
protected:
	void SetUp() override { std::filesystem::create_directory(Folder); }
	const std::filesystem::path Folder = std::filesystem::absolute("failure_lines");
	VXTEST::CRemovedAtEnd Removed{{Folder}};
};
} // namespace

// The first lines and the last ones, the count of those between them told in their place, whether
// the first ones went to the file (a line at a time), stayed in memory or found no folder.
TEST_F(FailureLines, KeepsTheFirstAndTheLastAndCountsTheRest)
{
	const std::string big(300, 'x');
	const struct
	{
		std::vector<std::string> Pushed;
		CFailureLines::CBounds Bounds;
		std::vector<std::string> Told;
	} cases[] = {
	    {{"a", "b", "c"}, {3, 1000, 1, 2, 1000}, {"a", "b", "c"}},
	    {{"a", "b", "c", "d", "e"}, {3, 1000, 1, 2, 1000}, {"a", "b", "c", "d", "e"}},
	    {{"a", "b", "c", "d", "e", "f"},
	     {3, 1000, 1, 2, 1000},
	     {"a", "b", "c", "... 1 failure line left out ...", "e", "f"}},
	    {{"a", "b", "c", "d", "e", "f", "g", "h"},
	     {3, 1000, 1000, 2, 1000},
	     {"a", "b", "c", "... 3 failure lines left out ...", "g", "h"}},
	    // The file's bytes, with the length before each line, end the first ones.
	    {{"aaaa", "bbbb", "cccc", "d", "e"},
	     {100, 24, 1, 1, 1000},
	     {"aaaa", "bbbb", "... 2 failure lines left out ...", "e"}},
	    // A first line past the file's bound ends them: no later line comes before it.
	    {{"a", big, "b", "c"}, {100, 100, 1, 1, 1000}, {"a", "... 2 failure lines left out ...", "c"}},
	    // The last lines' bytes; the last line is kept whatever its size.
	    {{"a", "bb", "cc", "dd"}, {1, 1000, 1, 10, 4}, {"a", "... 1 failure line left out ...", "cc", "dd"}},
	    {{"a", "bb", big}, {1, 1000, 1, 10, 4}, {"a", "... 1 failure line left out ...", big}},
	    {{}, {3, 1000, 1, 2, 1000}, {}},
	};
	for (const std::string& folder : {Folder.string(), (Folder / "missing").string()})
		for (const auto& c : cases)
		{
			CFailureLines lines(c.Bounds, folder);
			for (const std::string& l : c.Pushed)
				lines.push_back(l);
			EXPECT_EQ(lines.empty(), c.Pushed.empty());
			EXPECT_EQ(told(lines), c.Told) << folder << ", " << c.Pushed.size() << " lines";
			// Told again, the same.
			EXPECT_EQ(told(lines), c.Told) << folder << ", " << c.Pushed.size() << " lines";
		}
}

// A long run of failed calls: the file of the first lines stays within its bound, the memory holds
// the last ones, and nothing is left in the folder once the lines are gone.
TEST_F(FailureLines, ALongRunStaysWithinItsBoundsAndLeavesNothing)
{
	constexpr CFailureLines::CBounds Bounds{1000, 64 * 1024, 4096, 50, 1 << 20};
	constexpr int Pushed = 200000;
	const auto line = [](int i) { return "line " + std::to_string(i) + ": returned false"; };
	{
		CFailureLines lines(Bounds, Folder.string());
		for (int i = 0; i < Pushed; ++i)
			lines.push_back(line(i));
		const std::vector<off_t> open = openFilesIn(Folder);
		ASSERT_EQ(open.size(), 1u);
		EXPECT_GT(open[0], 0);
		EXPECT_LE(uint64_t(open[0]), Bounds.FileBytes);
		EXPECT_EQ(uint64_t(open[0]), lines.fileBytes());
		const std::vector<std::string> t = told(lines);
		ASSERT_EQ(t.size(), 1000u + 1 + 50);
		for (int i = 0; i < 1000; ++i)
			ASSERT_EQ(t[size_t(i)], line(i));
		EXPECT_EQ(lines.leftOut(), uint64_t(Pushed - 1050));
		EXPECT_EQ(t[1000], "... " + std::to_string(Pushed - 1050) + " failure lines left out ...");
		for (int i = 0; i < 50; ++i)
			EXPECT_EQ(t[size_t(1001 + i)], line(Pushed - 50 + i));
		EXPECT_TRUE(std::filesystem::is_empty(Folder));
	}
	EXPECT_TRUE(openFilesIn(Folder).empty());
	EXPECT_TRUE(std::filesystem::is_empty(Folder));
}

// A file that cannot grow (a full disk, a size limit): what it could not take stays in memory, and
// every first line is told in order.
TEST_F(FailureLines, AFileThatCannotGrowKeepsTheLinesInMemory)
{
	struct CLimit
	{
		rlimit Before{};
		void (*Handler)(int) = nullptr;
		CLimit()
		{
			::getrlimit(RLIMIT_FSIZE, &Before);
			Handler = std::signal(SIGXFSZ, SIG_IGN);
			rlimit small = Before;
			small.rlim_cur = 1000;
			::setrlimit(RLIMIT_FSIZE, &small);
		}
		~CLimit()
		{
			::setrlimit(RLIMIT_FSIZE, &Before);
			std::signal(SIGXFSZ, Handler);
		}
	};
	const auto line = [](int i) { return "a failed call, " + std::to_string(i); };
	CFailureLines lines({10000, 1 << 20, 100, 10, 1 << 20}, Folder.string());
	{
		CLimit limit;
		for (int i = 0; i < 500; ++i)
			lines.push_back(line(i));
	}
	EXPECT_GT(lines.fileBytes(), 0u);
	EXPECT_LE(lines.fileBytes(), 1000u);
	const std::vector<off_t> open = openFilesIn(Folder);
	ASSERT_EQ(open.size(), 1u);
	EXPECT_EQ(uint64_t(open[0]), lines.fileBytes());
	const std::vector<std::string> t = told(lines);
	ASSERT_EQ(t.size(), 500u);
	for (int i = 0; i < 500; ++i)
		EXPECT_EQ(t[size_t(i)], line(i));
}
