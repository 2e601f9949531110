// The scene file's entry points: text in and out, files loaded, merged and saved whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/scene_file.h"
#include "host/script.h"
#include "scene_file/reader.h"
#include "scene_file/records.h"
#include "scene_file/writer.h"
#include "vyx/misc/file.h"

namespace
{
bool mergeHandler(const std::string& path, std::string* error)
{
	return MergeSceneFile(GetCOREInterface(), path, error);
}
} // namespace

std::string UnreadableFileCause(const std::string& path)
{
	struct stat st;
	if (::stat(path.c_str(), &st) != 0)
		return std::strerror(errno);
	// A folder opens, and reads as an empty file.
	if (S_ISDIR(st.st_mode))
		return "it is a folder";
	const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0)
		return std::strerror(errno);
	::close(fd);
	return std::string();
}

std::string UnwritableFileCause(const std::string& path, int err)
{
	struct stat st;
	if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
		return "it is a folder";
	return std::strerror(err);
}

std::string PlainFileOpenError(const std::string& path)
{
	std::string cause = UnreadableFileCause(path);
	struct stat st;
	if (cause.empty() && (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
		cause = "it is no plain file";
	return cause.empty() ? cause : path + ": cannot be opened: " + cause;
}

bool ReadWholeFile(const std::string& path, std::string& text, std::string* error)
{
	const std::string cause = UnreadableFileCause(path);
	std::ifstream in(path, std::ios::binary);
	if (!cause.empty() || !in)
	{
		if (error)
			*error = path + ": cannot be opened: " + (cause.empty() ? std::strerror(errno) : cause);
		return false;
	}
	std::ostringstream s;
	s << in.rdbuf();
	text = s.str();
	return true;
}

std::string WriteSceneText(Interface* ip)
{
	return SceneFile::writeScene(ip);
}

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
	catch (...)
	{
		RunPostLoadCallbacks(nullptr);
		throw;
	}
	ILoad done(std::vector<uint8_t>{});
	RunPostLoadCallbacks(&done);
	return true;
}

bool SaveSceneFile(Interface* ip, const std::string& path, std::string* error)
{
	std::string text;
	try
	{
		text = WriteSceneText(ip);
	}
	catch (const std::exception& e)
	{
		if (error)
			*error = path + ": " + e.what();
		return false;
	}
	// Written aside, synced, then renamed, so that a failed write or a crash keeps the old file.
	std::string tmp = path + ".tmp";
	FILE* out = std::fopen(tmp.c_str(), "wb");
	bool written = out != nullptr;
	int why = errno;
	if (written)
	{
		written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
		written = std::fflush(out) == 0 && written;
		written = VXMISC::CFile::syncFile(fileno(out), tmp) && written;
		why = errno;
		written = std::fclose(out) == 0 && written;
	}
	if (written && !VXMISC::CFile::replaceFile(tmp, path))
	{
		written = false;
		why = errno;
	}
	if (!written)
	{
		std::remove(tmp.c_str());
		if (error)
			*error = path + ": cannot be written" + (why ? ": " + UnwritableFileCause(path, why) : std::string());
		return false;
	}
	return true;
}

bool LoadSceneFile(Interface* ip, const std::string& path, std::string* error)
{
	std::string text;
	if (!ReadWholeFile(path, text, error) || !ReadSceneText(ip, text, path, false, error))
		return false;
	ip->SetCurFile(path);
	return true;
}

bool MergeSceneFile(Interface* ip, const std::string& path, std::string* error)
{
	std::string text;
	return ReadWholeFile(path, text, error) && ReadSceneText(ip, text, path, true, error);
}

void InstallSceneMerge()
{
	SetMergeSceneHandler(mergeHandler);
}
