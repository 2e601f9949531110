// The scene file's entry points: text in and out, files loaded, merged and saved whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <vector>

#include "host/scene_file.h"
#include "host/script.h"
#include "scene_file/reader.h"
#include "scene_file/records.h"
#include "scene_file/writer.h"
#include "vyx/misc/file.h"
#include "win/temporary_files.h"

namespace
{
// Moves scenes between files and the interface, and words the reason when that fails. Loading and
// merging share one path: ReadWholeFile brings in the bytes under a size limit, then ReadSceneText
// parses them and settles the post-load callbacks. Saving builds and checks the whole text in
// memory before it touches the disk, then replaces the target by a rename. A list of source files,
// shared under a mutex, lets a save refuse to overwrite a model or script the scene came from.
// Failures return false and fill the error text where the caller gave one.
bool readSceneFile(const std::string& path, std::string& text, std::string* error)
{
	return ReadWholeFile(path, text, error, SceneFile::MaxFileBytes, "scene file", false);
}

bool mergeHandler(const std::string& path, std::string* error)
{
	return MergeSceneFile(GetCOREInterface(), path, error);
}
} // namespace

// Empty when the path can be opened for reading; the descriptor is closed again at once.
std::string UnreadableFileCause(const std::string& path)
{
	struct stat st;
	if (::stat(path.c_str(), &st) != 0)
		return std::strerror(errno);
	// A folder opens, and reads as an empty file.
	if (S_ISDIR(st.st_mode))
		return "it is a folder";
	// O_NONBLOCK keeps the open from waiting on a pipe that has no writer yet.
	const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0)
		return std::strerror(errno);
	::close(fd);
	return std::string();
}

// The caller passes the errno it saved, because the stat call here may overwrite the current one.
std::string UnwritableFileCause(const std::string& path, int err)
{
	struct stat st;
	if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
		return "it is a folder";
	return std::strerror(err);
}

namespace
{
// Device and inode identify the file itself, so another spelling of the path or a link to it still
// matches.
struct CSceneSource
{
	dev_t Device;
	ino_t Inode;
	TSceneSource Kind;
};
std::mutex SceneSourcesLock;
std::vector<CSceneSource> SceneSources;
} // namespace

// A path that stat cannot reach is not recorded. Entries are added, never removed, and the lookup
// takes the first that applies.
void KeepSceneSource(const std::string& path, TSceneSource kind)
{
	struct stat st;
	if (::stat(path.c_str(), &st) != 0)
		return;
	std::lock_guard<std::mutex> lock(SceneSourcesLock);
	SceneSources.push_back({st.st_dev, st.st_ino, kind});
}

// Empty when the path is no recorded source, or does not exist yet. With saving set, entries of
// kind SceneFile are passed over, so a scene may be saved back onto its own file while a model or
// script stays refused.
std::string SceneSourceCause(const std::string& path, bool saving)
{
	struct stat st;
	if (::stat(path.c_str(), &st) != 0)
		return std::string();
	std::lock_guard<std::mutex> lock(SceneSourcesLock);
	for (const CSceneSource& s : SceneSources)
		if (s.Device == st.st_dev && s.Inode == st.st_ino && !(saving && s.Kind == TSceneSource::SceneFile))
			switch (s.Kind)
			{
				case TSceneSource::SceneFile:
					return "it is the scene file the scene was loaded from";
				case TSceneSource::Model:
					return "it is the model the scene was imported from";
				case TSceneSource::Script:
					return "it is the script file being run";
			}
	return std::string();
}

namespace
{
// Why path does not open to read as a plain file, or as a pipe when pipes (a device may never end);
// empty when it does, with its status in st.
std::string openCause(const std::string& path, bool pipes, struct stat& st)
{
	std::string cause = UnreadableFileCause(path);
	// UnreadableFileCause keeps its status to itself, so it is taken again here for the caller.
	if (cause.empty() && ::stat(path.c_str(), &st) != 0)
		cause = std::strerror(errno);
	else if (cause.empty() && !S_ISREG(st.st_mode) && !(pipes && S_ISFIFO(st.st_mode)))
		cause = pipes ? "it is neither a plain file nor a pipe" : "it is no plain file";
	return cause;
}
} // namespace

std::string PlainFileOpenError(const std::string& path)
{
	struct stat st;
	const std::string cause = openCause(path, false, st);
	return cause.empty() ? cause : path + ": cannot be opened: " + cause;
}

// The caller's text is assigned only on success; each failure leaves it as it was.
bool ReadWholeFile(const std::string& path, std::string& text, std::string* error, size_t maxBytes,
                   const std::string& kind, bool pipes)
{
	const auto fail = [&](const std::string& why)
	{
		if (error)
			*error = path + ": " + why;
		return false;
	};
	struct stat st;
	if (const std::string cause = openCause(path, pipes, st); !cause.empty())
		return fail("cannot be opened: " + cause);
	const bool plain = S_ISREG(st.st_mode);
	const std::string tooLarge = "too large a " + kind + " (", most = std::to_string(maxBytes);
	// A plain file that is too big is refused by its status, before any of it is read. A pipe has
	// no size to go by and is caught after the loop.
	if (plain && uintmax_t(st.st_size) > maxBytes)
		return fail(tooLarge + std::to_string(st.st_size) + " bytes; at most " + most + ")");
	const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return fail(std::string("cannot be opened: ") + std::strerror(errno));
	// One byte past the bound tells a pipe, or a file grown since, too large.
	std::string bytes;
	int why = 0;
	try
	{
		bytes.reserve(plain ? size_t(st.st_size) : 0);
		char buffer[65536];
		while (bytes.size() <= maxBytes)
		{
			// Reads up to maxBytes + 1 in total: with a bound of 10 the loop ends at 11 bytes at
			// the latest, and 11 > 10 is then refused.
			const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, maxBytes + 1 - bytes.size()));
			if (n == 0)
				break;
			// An interrupted read is no failure; the loop simply tries again.
			if (n < 0 && errno != EINTR)
			{
				why = errno;
				break;
			}
			if (n > 0)
				bytes.append(buffer, size_t(n));
		}
	}
	catch (const std::bad_alloc&)
	{
		::close(fd);
		return fail("not enough memory to read it");
	}
	::close(fd);
	if (why)
		return fail(std::string("cannot be read: ") + std::strerror(why));
	if (bytes.size() > maxBytes)
		return fail(tooLarge + "more than " + most + " bytes)");
	text = std::move(bytes);
	return true;
}

std::string WriteSceneText(Interface* ip)
{
	return SceneFile::writeScene(ip);
}

// Each way out has to end what BeginSceneLoad() began: a null argument after a failure, a real
// ILoad after success. Parse errors, lack of memory and RuntimeError become a message and false.
bool ReadSceneText(Interface* ip, const std::string& text, const std::string& source, bool merge, std::string* error)
{
	// Post-load steps the objects register run once the scene is in place; a refused scene drops them.
	BeginSceneLoad();
	try
	{
		SceneFile::readScene(ip, text, merge);
	}
	catch (const SceneFile::CParseError& e)
	{
		RunPostLoadCallbacks(nullptr);
		if (error)
			*error = source + ":" + std::to_string(e.Line) + ": " + e.Why;
		return false;
	}
	catch (const std::bad_alloc&)
	{
		RunPostLoadCallbacks(nullptr);
		if (error)
			*error = source + ": not enough memory to read it";
		return false;
	}
	catch (const RuntimeError& e)
	{
		// An object of the file past the host's memory.
		RunPostLoadCallbacks(nullptr);
		if (error)
			*error = source + ": " + e.what();
		return false;
	}
	catch (...)
	{
		// Other exceptions go on to the caller, but the registered steps are dropped first.
		RunPostLoadCallbacks(nullptr);
		throw;
	}
	ILoad done(std::vector<uint8_t>{});
	RunPostLoadCallbacks(&done);
	return true;
}

bool SaveSceneFile(Interface* ip, const std::string& path, std::string* error)
{
	// Checked before the scene is written out, so a refused target costs no work and stays
	// untouched.
	if (const std::string source = SceneSourceCause(path, true); !source.empty())
	{
		if (error)
			*error = path + ": cannot be written: " + source;
		return false;
	}
	std::string text;
	try
	{
		text = WriteSceneText(ip);
	}
	catch (const std::bad_alloc&)
	{
		if (error)
			*error = path + ": cannot be written: not enough memory";
		return false;
	}
	catch (const std::exception& e)
	{
		if (error)
			*error = path + ": " + e.what();
		return false;
	}
	// What would not read back is not saved.
	const SceneFile::CLineCount lines = SceneFile::countLines(text);
	// The same limits the reader applies, tested while the old file is still in place.
	if (text.size() > SceneFile::MaxFileBytes || lines.LongLine)
	{
		if (error)
			*error = path + ": cannot be written: " +
			         (lines.LongLine ? "line " + std::to_string(lines.LongLine) + " would be too long (" +
			                               std::to_string(lines.LongBytes) + " bytes; at most " +
			                               std::to_string(SceneFile::MaxLineBytes) + ")"
			                         : "the scene is too large for a scene file (" + std::to_string(text.size()) +
			                               " bytes; at most " + std::to_string(SceneFile::MaxFileBytes) + ")");
		return false;
	}
	// Written aside in a file made for it, synced, then renamed, so that a failed write or a crash
	// keeps the old file.
	std::string tmp;
	const int fd = VXMISC::CFile::createTemporaryOutputFile(path, tmp);
	int why = errno;
	// Recorded as soon as it exists and forgotten below on success and failure alike.
	if (fd >= 0)
		VXWIN::recordTemporaryFile(tmp);
	FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
	if (fd >= 0 && !out)
	{
		// A failed fdopen does not take over the descriptor, so it is closed by hand.
		why = errno;
		::close(fd);
	}
	bool written = out != nullptr;
	if (written)
	{
		written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
		// The call stands before "&& written" here and in the next steps, so it runs even after a
		// failure; for fclose this is what releases the descriptor.
		written = std::fflush(out) == 0 && written;
		written = VXMISC::CFile::syncFile(fileno(out), tmp) && written;
		why = errno;
		written = std::fclose(out) == 0 && written;
	}
	// Reached only with the data flushed, synced and closed without error, so the rename never
	// puts a partial file in place.
	if (written && !VXMISC::CFile::replaceFile(tmp, path))
	{
		written = false;
		why = errno;
	}
	if (fd >= 0)
	{
		if (!written)
			std::remove(tmp.c_str());
		VXWIN::forgetTemporaryFile(tmp);
	}
	if (!written)
	{
		if (error)
			*error = path + ": cannot be written" + (why ? ": " + UnwritableFileCause(path, why) : std::string());
		return false;
	}
	return true;
}

bool LoadSceneFile(Interface* ip, const std::string& path, std::string* error)
{
	std::string text;
	if (!readSceneFile(path, text, error) || !ReadSceneText(ip, text, path, false, error))
		return false;
	// Set only after the scene is read, so a failed load keeps the current file name. A merge does
	// not set it at all.
	ip->SetCurFile(path);
	return true;
}

bool MergeSceneFile(Interface* ip, const std::string& path, std::string* error)
{
	std::string text;
	return readSceneFile(path, text, error) && ReadSceneText(ip, text, path, true, error);
}

bool IsSceneFile(const std::string& path)
{
	// A pipe or a device is not waited on; a scene file's first record is in its first bytes.
	const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0)
		return false;
	std::string head(4096, '\0');
	size_t got = 0;
	struct stat st;
	// Asked of the open descriptor, not the path, so the file checked is the one read.
	const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
	while (plain && got < head.size())
	{
		const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
		if (n > 0)
			got += size_t(n);
		else if (n == 0 || errno != EINTR)
			break;
	}
	::close(fd);
	// Drops the unused zero bytes, so a file shorter than 4096 bytes is parsed as just its own
	// text. An empty one has no record and gives false.
	head.resize(got);
	try
	{
		SceneFile::CLines lines(head);
		return lines.next() && lines.kw() == SceneFile::Magic;
	}
	catch (const SceneFile::CParseError&)
	{
		// A first line that does not parse, such as one starting with quoted text, just means that
		// this is no scene file.
		return false;
	}
}

// Until this runs, mergeHandler is not registered; it merges into the interface that
// GetCOREInterface() returns at the time of the call.
void InstallSceneMerge()
{
	SetMergeSceneHandler(mergeHandler);
}
