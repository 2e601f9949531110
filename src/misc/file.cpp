#include "vyx/misc/file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <typeinfo>
#include <unistd.h>
#include <unordered_map>

#include "vyx/misc/app_context.h"
#include "vyx/misc/big_file.h"
#include "vyx/misc/command.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/mutex.h"
#include "vyx/misc/path.h"
#include "vyx/misc/progress_callback.h"
#include "vyx/misc/time_vx.h"
#include "vyx/misc/xml_pack.h"

namespace VXMISC
{

namespace
{

std::string errnoText(int err)
{
	return std::strerror(err);
}

// Warnings that only make sense once the debug logs were set up.
bool debugLogsCreated()
{
	return IVyxContext::isContextInitialised() && IVyxContext::getInstance().getDebugCreated();
}

size_t separatorPos(const std::string& path)
{
	size_t pos = path.rfind('/');
	if (pos == std::string::npos)
		pos = path.rfind('\\');
	if (pos == std::string::npos)
		pos = path.rfind('@');
	return pos;
}

// The disk file behind a name that may designate an archive entry.
std::string archiveFileOf(const std::string& name, bool xmlPackAsIs)
{
	size_t at = name.find('@');
	if (at == std::string::npos)
		return name;
	if (xmlPackAsIs && name.compare(at, 2, "@@") == 0)
		return name.substr(0, at);
	return CPath::lookup(name.substr(0, at), true, true, true);
}

} // namespace

// =============================================================================================
// Name parts

std::string CFile::getFilename(const std::string& path)
{
	size_t pos = separatorPos(path);
	return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string CFile::getFilenameWithoutExtension(const std::string& path)
{
	std::string name = getFilename(path);
	size_t dot = name.rfind('.');
	return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CFile::getExtension(const std::string& path)
{
	size_t dot = path.rfind('.');
	return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string CFile::getPath(const std::string& path)
{
	size_t pos = separatorPos(path);
	return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

// =============================================================================================
// Existence

bool CFile::fileExists(const std::string& path)
{
	struct stat st;
	return !path.empty() && ::stat(toDiskPath(path).c_str(), &st) == 0;
}

bool CFile::isDirectory(const std::string& path)
{
	struct stat st;
	return !path.empty() && ::stat(toDiskPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CFile::isOpenable(const std::string& path)
{
	if (path.empty())
		return false;
	// Non-blocking: opening a named pipe for reading would otherwise wait for a writer.
	const int fd = ::open(toDiskPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return false;
	struct stat st;
	bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
	::close(fd);
	return ok;
}

bool CFile::createEmptyFile(const std::string& path)
{
	FILE* f = path.empty() ? nullptr : std::fopen(toDiskPath(path).c_str(), "wb");
	if (!f)
		return false;
	return std::fclose(f) == 0;
}

// =============================================================================================
// Names

std::string CFile::makeUniqueFilename(const std::string& name)
{
	size_t dot = name.rfind('.');
	if (dot == std::string::npos)
		return name;
	std::string base = name.substr(0, dot), ext = name.substr(dot);
	for (uint32 counter = 0; counter < 999; ++counter)
	{
		char num[16];
		std::snprintf(num, sizeof(num), "%03u", counter);
		std::string candidate = base + num + ext;
		if (!isOpenable(candidate))
			return candidate;
	}
	// Every candidate exists: no free name, rather than one that would replace a file.
	vxwarning("FILE: No free name left for '%s'", name.c_str());
	return std::string();
}

void CFile::getTemporaryOutputFilename(const std::string& destination, std::string& tempName)
{
	for (uint32 n = 0;; ++n)
	{
		tempName = destination + ".tmp" + std::to_string(n);
		if (!fileExists(tempName) || n == 0xffffffffu)
			return;
	}
}

// =============================================================================================
// Sizes

uint64 CFile::getFileSize(const std::string& name)
{
	size_t at = name.find('@');
	if (at != std::string::npos)
	{
		uint32 size = 0, offset = 0;
		bool cache = false, keepOpen = false;
		FILE* f = nullptr;
		if (name.compare(at, 2, "@@") == 0)
			f = CXMLPack::getInstance().getFile(name, size, offset, cache, keepOpen);
		else
			f = CBigFile::getInstance().getFile(name, size, offset, cache, keepOpen);
		if (!f)
			return 0;
		if (!keepOpen)
			std::fclose(f);
		return size;
	}
	struct stat st;
	if (name.empty() || ::stat(toDiskPath(name).c_str(), &st) != 0)
		return 0;
	return st.st_size > 0 ? uint64(st.st_size) : 0;
}

uint64 CFile::getFileSize(FILE* file)
{
	struct stat st;
	if (!file || fstat(fileno(file), &st) != 0)
		return 0;
	return st.st_size > 0 ? uint64(st.st_size) : 0;
}

// =============================================================================================
// Dates

uint32 CFile::getFileModificationDate(const std::string& name)
{
	std::string fn = archiveFileOf(name, true);
	struct stat st;
	if (fn.empty() || ::stat(toDiskPath(fn).c_str(), &st) != 0)
	{
		int err = errno;
		vxwarning("Can't get modification date on file '%s' : %s", fn.c_str(), errnoText(err).c_str());
		return 0;
	}
	return uint32(st.st_mtime);
}

bool CFile::setFileModificationDate(const std::string& name, uint32 modTime)
{
	std::string fn = archiveFileOf(name, false);
	struct stat st;
	if (fn.empty() || ::stat(toDiskPath(fn).c_str(), &st) != 0)
	{
		int err = errno;
		vxwarning("Can't set modification date on file '%s' (error accessing file) : %s", fn.c_str(),
		          errnoText(err).c_str());
		return false;
	}
	struct timespec times[2];
	times[0].tv_sec = 0;
	times[0].tv_nsec = UTIME_OMIT; // access time kept
	times[1].tv_sec = time_t(modTime);
	times[1].tv_nsec = 0;
	if (utimensat(AT_FDCWD, toDiskPath(fn).c_str(), times, 0) != 0)
	{
		int err = errno;
		vxwarning("Can't set modification date on file '%s': %s", fn.c_str(), errnoText(err).c_str());
		return false;
	}
	return true;
}

uint32 CFile::getFileCreationDate(const std::string& name)
{
	std::string fn = archiveFileOf(name, false);
	struct statx stx;
	if (fn.empty() || statx(AT_FDCWD, toDiskPath(fn).c_str(), 0, STATX_BTIME, &stx) != 0 || !(stx.stx_mask & STATX_BTIME))
		return 0; // the file system does not know when the file was born
	return uint32(stx.stx_btime.tv_sec);
}

// =============================================================================================
// File-change polling

namespace
{

struct CFileChangeEntry
{
	std::string FileName;
	CFile::TFileChangeCallback FileChangeCallback;
	uint32 LastModified;
};

struct CFileChangeRegistry
{
	std::vector<CFileChangeEntry> Entries;
	bool Polled = false;
	uint64 LastPoll = 0;
};

CFileChangeRegistry& fileChanges()
{
	static CFileChangeRegistry registry;
	return registry;
}

std::string resolveWatched(const std::string& name)
{
	std::string fn = CPath::lookup(name, false, false, true);
	return fn.empty() ? name : fn;
}

} // namespace

void CFile::addFileChangeCallback(const std::string& name, TFileChangeCallback cb)
{
	std::string fn = resolveWatched(name);
	vxinfo("PATH: CFile::addFileChangeCallback: I'll check the modification date for this file '%s'", fn.c_str());
	fileChanges().Entries.push_back(CFileChangeEntry{fn, cb, getFileModificationDate(fn)});
}

void CFile::removeFileChangeCallback(const std::string& name)
{
	std::string fn = resolveWatched(name);
	auto& entries = fileChanges().Entries;
	for (auto it = entries.begin(); it != entries.end(); ++it)
	{
		if (it->FileName == fn)
		{
			vxinfo("PATH: CFile::removeFileChangeCallback: '%s' is removed from checked files modification", fn.c_str());
			entries.erase(it);
			return;
		}
	}
}

void CFile::checkFileChange(uint64 period)
{
	CFileChangeRegistry& reg = fileChanges();
	sint64 now = CTime::getLocalTime();
	if (!reg.Polled)
	{
		reg.Polled = true;
		reg.LastPoll = uint64(now);
	}
	if (now <= sint64(reg.LastPoll + period))
		return;
	for (size_t i = 0; i < reg.Entries.size(); ++i)
	{
		uint32 date = getFileModificationDate(reg.Entries[i].FileName);
		if (date != reg.Entries[i].LastModified)
		{
			std::string fn = reg.Entries[i].FileName;
			if (reg.Entries[i].FileChangeCallback)
				reg.Entries[i].FileChangeCallback(fn);
			// The callback may have changed the registry.
			if (i < reg.Entries.size())
				reg.Entries[i].LastModified = getFileModificationDate(reg.Entries[i].FileName);
		}
	}
	reg.LastPoll = uint64(now);
}

// =============================================================================================
// Copying, moving, comparing

namespace
{

// Copies src to dst; with exclusive, dst must not exist. Read, write, flush and close errors
// are failures.
bool copyContents(const std::string& dest, const std::string& src, bool exclusive, bool sync, IProgressCallback* progress)
{
	uint64 total = progress ? CFile::getFileSize(src) : 0;
	FILE* fp1 = std::fopen(src.c_str(), "rb");
	if (!fp1)
	{
		vxwarning("PATH: CopyMoveFile error: can't fopen in read mode '%s'", src.c_str());
		return false;
	}
	FILE* fp2 = std::fopen(dest.c_str(), exclusive ? "wbx" : "wb");
	if (!fp2)
	{
		vxwarning("PATH: CopyMoveFile error: can't fopen in read write mode '%s'", dest.c_str());
		std::fclose(fp1);
		return false;
	}
	uint8 buffer[1000];
	uint64 done = 0;
	for (;;)
	{
		size_t n = std::fread(buffer, 1, sizeof(buffer), fp1);
		if (n == 0)
			break;
		if (progress)
		{
			done += n;
			progress->progress(total ? float(done) / float(total) : 1.f);
		}
		if (std::fwrite(buffer, n, 1, fp2) != 1)
		{
			int err = errno;
			vxwarning("Error copying '%s' to '%s', trying to write %u bytes failed.", src.c_str(), dest.c_str(), uint32(n));
			std::fclose(fp1);
			std::fclose(fp2);
			vxwarning("Errno = %d", err);
			return false;
		}
	}
	bool readFailed = std::ferror(fp1) != 0;
	int readErr = errno;
	bool writeFailed = std::fflush(fp2) != 0 || (sync && !CFile::syncFile(fileno(fp2), dest));
	int writeErr = errno;
	std::fclose(fp1);
	if (std::fclose(fp2) != 0 && !writeFailed)
	{
		writeFailed = true;
		writeErr = errno;
	}
	if (readFailed)
	{
		vxwarning("Error copying '%s' to '%s', reading failed: (errno %d) %s", src.c_str(), dest.c_str(), readErr,
		          errnoText(readErr).c_str());
		return false;
	}
	if (writeFailed)
	{
		vxwarning("Error copying '%s' to '%s', closing failed: (errno %d) %s", src.c_str(), dest.c_str(), writeErr,
		          errnoText(writeErr).c_str());
		return false;
	}
	return true;
}

// Moves without ever replacing an existing destination. Across file systems the file is copied,
// flushed, then the source deleted.
bool moveNoReplace(const std::string& dest, const std::string& src, int& err)
{
	if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0)
		return true;
	err = errno;
	if (err == EINVAL || err == ENOSYS)
	{
		// File system without the flag: a hard link refuses an existing name too.
		if (::link(src.c_str(), dest.c_str()) == 0)
		{
			::unlink(src.c_str());
			return true;
		}
		err = errno;
	}
	if (err != EXDEV)
		return false;
	if (CFile::isDirectory(src))
		return false;
	if (!copyContents(dest, src, true, true, nullptr))
	{
		err = EXDEV;
		return false;
	}
	if (::unlink(src.c_str()) != 0)
	{
		err = errno;
		::unlink(dest.c_str()); // keep one copy only
		return false;
	}
	return true;
}

} // namespace

namespace
{
std::atomic<CFile::TSyncObserver> SyncObserver{nullptr};

void observeSync(const char* step, const std::string& path)
{
	if (CFile::TSyncObserver observer = SyncObserver.load())
		observer(step, path);
}
} // namespace

void CFile::setSyncObserver(TSyncObserver observer)
{
	SyncObserver.store(observer);
}

bool CFile::syncFile(int fd, const std::string& path)
{
	observeSync("sync", path);
	return fsync(fd) == 0;
}

bool CFile::syncFolderOf(const std::string& path)
{
	size_t slash = path.find_last_of('/');
	std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
	observeSync("folder", folder);
	int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return false;
	bool synced = fsync(fd) == 0;
	::close(fd);
	return synced;
}

bool CFile::replaceFile(const std::string& temporary, const std::string& destination)
{
	observeSync("rename", destination);
	if (std::rename(temporary.c_str(), destination.c_str()) != 0)
		return false;
	syncFolderOf(destination);
	return true;
}

bool CopyMoveFile(const std::string& dest, const std::string& src, bool copyFile, bool /*failIfExists*/,
                  IProgressCallback* progress)
{
	if (dest.empty() || src.empty())
		return false;
	std::string sdest = CPath::normalizePath(dest, false);
	std::string ssrc = CPath::normalizePath(src, false);

	if (progress)
		progress->progress(0.f);

	if (copyFile)
	{
		if (!copyContents(sdest, ssrc, false, true, progress))
			return false;
	}
	else
	{
		int err = 0;
		if (!moveNoReplace(sdest, ssrc, err))
		{
			vxwarning("PATH: CopyMoveFile error: can't link/move '%s' into '%s', error %u (%s)", ssrc.c_str(),
			          sdest.c_str(), uint32(err), errnoText(err).c_str());
			return false;
		}
	}

	if (progress)
		progress->progress(1.f);
	return true;
}

bool CFile::copyFile(const std::string& dest, const std::string& src, bool failIfExists, IProgressCallback* progress)
{
	return CopyMoveFile(dest, src, true, failIfExists, progress);
}

bool CFile::moveFile(const char* dest, const char* src)
{
	return CopyMoveFile(dest ? dest : "", src ? src : "", false);
}

bool CFile::quickFileCompare(const std::string& fileName0, const std::string& fileName1)
{
	if (!isOpenable(fileName0) || !isOpenable(fileName1))
		return false;
	if (getFileModificationDate(fileName0) != getFileModificationDate(fileName1))
		return false;
	return getFileSize(fileName0) == getFileSize(fileName1);
}

bool CFile::thoroughFileCompare(const std::string& fileName0, const std::string& fileName1, uint32 maxBufSize)
{
	if (!isOpenable(fileName0) || !isOpenable(fileName1))
		return false;
	const uint64 size = getFileSize(fileName0);
	if (size != getFileSize(fileName1))
		return false;
	uint32 bufSize = maxBufSize / 2;
	vxassert(sint32(bufSize) > 0);
	if (sint32(bufSize) <= 0)
		return false;
	if (size == 0)
		return true;

	CIFile file0, file1;
	if (!file0.open(fileName0) || !file1.open(fileName1))
		return false;
	std::vector<uint8> buf0(size_t(std::min<uint64>(bufSize, size))), buf1(buf0.size());
	for (uint64 done = 0; done < size;)
	{
		uint32 n = uint32(std::min<uint64>(buf0.size(), size - done));
		file0.serialBuffer(buf0.data(), n);
		file1.serialBuffer(buf1.data(), n);
		if (std::memcmp(buf0.data(), buf1.data(), n) != 0)
			return false;
		done += n;
	}
	return true;
}

// =============================================================================================
// Directories and access

bool CFile::createDirectory(const std::string& path)
{
	return !path.empty() && ::mkdir(toDiskPath(path).c_str(), 0777) == 0;
}

bool CFile::createDirectoryTree(const std::string& path)
{
	size_t i = 0;
	if (path.size() >= 2 && path[1] == ':')
		i = 2;
	std::string last;
	for (;;)
	{
		while (i < path.size() && (path[i] == '/' || path[i] == '\\'))
			++i;
		if (i >= path.size())
			break;
		while (i < path.size() && path[i] != '/' && path[i] != '\\')
			++i;
		last = path.substr(0, i);
		createDirectory(last);
	}
	// What counts is that the whole tree exists, whoever created its parts.
	return last.empty() || isDirectory(last);
}

bool CFile::deleteDirectory(const std::string& path)
{
	setRWAccess(path);
	if (path.empty() || ::rmdir(toDiskPath(path).c_str()) != 0)
	{
		int err = errno;
		vxwarning("PATH: Can't delete directory '%s': (errno %d) %s", path.c_str(), err, errnoText(err).c_str());
		return false;
	}
	return true;
}

bool CFile::setRWAccess(const std::string& path)
{
	struct stat st;
	const std::string disk = toDiskPath(path);
	if (path.empty() || ::stat(disk.c_str(), &st) != 0)
		return true;
	if (::access(disk.c_str(), R_OK | W_OK) == 0)
		return true;
	// Add the owner's rights to what the file has (a directory keeps its search right).
	mode_t mode = (st.st_mode & 07777) | S_IRUSR | S_IWUSR;
	if (S_ISDIR(st.st_mode))
		mode |= S_IXUSR;
	if (::chmod(disk.c_str(), mode) != 0)
	{
		int err = errno;
		if (debugLogsCreated())
			vxwarning("PATH: Can't set RW access to file '%s': %d %s", path.c_str(), err, errnoText(err).c_str());
		return false;
	}
	return true;
}

bool CFile::deleteFile(const std::string& path)
{
	setRWAccess(path);
	if (path.empty() || ::unlink(toDiskPath(path).c_str()) != 0)
	{
		int err = errno;
		if (debugLogsCreated())
			vxwarning("PATH: Can't delete file '%s': (errno %d) %s", path.c_str(), err, errnoText(err).c_str());
		return false;
	}
	return true;
}

bool CFile::makePathRelative(const char* basePath, std::string& relativePath)
{
	std::string src = CPath::normalizePath(basePath ? basePath : "", true);
	std::string path = CPath::normalizePath(relativePath, true);
	std::string prefix;
	for (;;)
	{
		if (path.compare(0, src.size(), src) == 0)
		{
			if (path.size() == src.size())
				relativePath = ".";
			else
				relativePath = prefix + relativePath.substr(std::min(src.size(), relativePath.size()));
			return true;
		}
		if (src.size() < 2)
			return false;
		size_t last = src.rfind('/', src.size() - 2);
		size_t first = src.find('/');
		if (last == std::string::npos || last == first)
			return false;
		src.resize(last + 1);
		prefix += "../";
	}
}

// =============================================================================================
// Process-wide state of the input streams

namespace
{

struct CRecentFiles
{
	CFairMutex Mutex{""};
	std::deque<std::string> Names;
};

CRecentFiles& recentFiles()
{
	static CRecentFiles recent;
	return recent;
}

struct CAccessLog
{
	std::atomic<bool> Enabled{false};
	std::atomic<uint64> StartTime{0};
	CFairMutex Mutex{"IFileAccessLog"};
	std::unordered_map<std::string, std::vector<uint64>> Opens;
};

CAccessLog& accessLog()
{
	static CAccessLog log;
	return log;
}

// Bytes read by asynchronous-loading streams since their last pause.
std::atomic<uint32> AsyncReadCounter{0};
std::atomic<uint32> AsyncCacheCounter{0};

const uint32 MaxRecentFiles = 40;
const uint32 AsyncChunk = 0x10000;

} // namespace

void CIFile::getRecentlyOpenedFiles(std::vector<std::string>& result)
{
	CRecentFiles& r = recentFiles();
	r.Mutex.enter();
	result.assign(r.Names.begin(), r.Names.end());
	r.Mutex.leave();
}

void CIFile::clearRecentlyOpenedFiles()
{
	CRecentFiles& r = recentFiles();
	r.Mutex.enter();
	r.Names.clear();
	r.Mutex.leave();
}

// =============================================================================================
// CIFile

CIFile::CIFile()
    : IStream(true), _File(nullptr), _AsyncLoading(false), _CacheFileOnOpen(false), _AllowArchiveCacheOnOpen(true),
      _Cache(nullptr), _ReadPos(0), _FileSize(0), _KeepArchiveOpen(false), _InBigFile(false), _InXMLPack(false),
      _EntryOffset(0)
{
}

CIFile::CIFile(const std::string& path, bool text) : CIFile()
{
	open(path, text);
}

CIFile::~CIFile()
{
	close();
}

bool CIFile::isOpen() const
{
	return _Cache != nullptr || _File != nullptr;
}

bool CIFile::open(const std::string& path, bool /*text*/)
{
	{
		CRecentFiles& r = recentFiles();
		r.Mutex.enter();
		r.Names.push_front(path);
		if (r.Names.size() > MaxRecentFiles)
			r.Names.resize(MaxRecentFiles);
		r.Mutex.leave();
	}

	close();

	if (path.empty())
		return false;

	CAccessLog& log = accessLog();
	if (log.Enabled.load())
	{
		uint64 ticks = CTime::getPerformanceTicks();
		log.Mutex.enter();
		log.Opens[path].push_back(ticks);
		log.Mutex.leave();
	}

	_FileName = path;
	_ReadPos = 0;

	size_t at = path.find('@');
	if (at == std::string::npos)
	{
		_InBigFile = _InXMLPack = _KeepArchiveOpen = false;
		_EntryOffset = 0;
		_File = std::fopen(toDiskPath(path).c_str(), "rb");
		if (_File)
		{
			struct stat st;
			int err = 0;
			if (fstat(fileno(_File), &st) != 0)
				err = errno;
			else if (S_ISDIR(st.st_mode))
				err = EISDIR;
			else if (uint64(st.st_size) > 0xffffffffu)
				err = EFBIG;
			if (err)
			{
				vxwarning("Failed to open file '%s', error %u : %s", path.c_str(), uint32(err), errnoText(err).c_str());
				std::fclose(_File);
				_File = nullptr;
				_FileSize = 0;
			}
			else
			{
				_FileSize = uint32(st.st_size);
				if (_FileSize == 0)
				{
					vxwarning("FILE: Size of file '%s' is 0", path.c_str());
					std::fclose(_File);
					_File = nullptr;
				}
			}
		}
		else
		{
			int err = errno;
			vxwarning("Failed to open file '%s', error %u : %s", path.c_str(), uint32(err), errnoText(err).c_str());
			_FileSize = 0;
		}
		if (_CacheFileOnOpen && _File)
		{
			loadCache();
			std::fclose(_File);
			_File = nullptr;
			return _Cache != nullptr;
		}
		return _File != nullptr;
	}

	// The archive's own cache setting replaces the stream's unless the stream refuses it.
	bool ignoredCacheFlag = false;
	bool& cacheFlag = _AllowArchiveCacheOnOpen ? _CacheFileOnOpen : ignoredCacheFlag;
	if (at + 1 < path.size() && path[at + 1] == '@')
	{
		_InXMLPack = true;
		_InBigFile = false;
		_File = CXMLPack::getInstance().getFile(path, _FileSize, _EntryOffset, cacheFlag, _KeepArchiveOpen);
	}
	else
	{
		_InBigFile = true;
		_InXMLPack = false;
		_File = CBigFile::getInstance().getFile(path, _FileSize, _EntryOffset, cacheFlag, _KeepArchiveOpen);
	}
	if (!_File)
		return false;

	fseeko(_File, off_t(_EntryOffset), SEEK_SET);
	if (_CacheFileOnOpen)
	{
		loadCache();
		if (!_KeepArchiveOpen)
			std::fclose(_File);
		_File = nullptr;
		return _Cache != nullptr;
	}
	return true;
}

bool CIFile::loadCache()
{
	_Cache = new uint8[_FileSize ? _FileSize : 1];
	uint32 done = 0;
	if (!_AsyncLoading)
	{
		if (_FileSize)
			done = uint32(std::fread(_Cache, 1, _FileSize, _File));
	}
	else
	{
		while (done < _FileSize)
		{
			uint32 counter = AsyncCacheCounter.load();
			uint32 rest = _FileSize - done;
			uint32 n;
			if (uint64(rest) + counter > AsyncChunk)
			{
				n = std::max<uint32>(1, counter < AsyncChunk ? AsyncChunk - counter : 0);
				n = std::min(n, rest);
				size_t got = std::fread(_Cache + done, 1, n, _File);
				done += uint32(got);
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
				AsyncCacheCounter.store(0);
				if (got != n)
					break;
			}
			else
			{
				size_t got = std::fread(_Cache + done, 1, rest, _File);
				done += uint32(got);
				AsyncCacheCounter.fetch_add(uint32(got));
				if (got != rest)
					break;
			}
		}
	}
	if (done != _FileSize)
	{
		// A short read leaves no half-filled copy behind: the open fails.
		vxwarning("FILE: Could only read %u of the %u bytes of '%s'", done, _FileSize, _FileName.c_str());
		delete[] _Cache;
		_Cache = nullptr;
		return false;
	}
	return true;
}

void CIFile::close()
{
	if (_Cache)
	{
		delete[] _Cache;
		_Cache = nullptr;
	}
	if (_File)
	{
		if (!((_InBigFile || _InXMLPack) && _KeepArchiveOpen))
			std::fclose(_File);
		_File = nullptr;
	}
	vxassert(_Cache == NULL);
	resetPointerTable();
}

void CIFile::flush()
{
	if (!_Cache && _File)
		std::fflush(_File);
}

void CIFile::serialBuffer(uint8* buf, uint32 len)
{
	if (len == 0)
		return;
	// In 64 bits, so that a huge length never wraps past the check.
	if (_ReadPos < 0 || uint64(uint32(_ReadPos)) + len > _FileSize)
		throw EReadError(_FileName);
	if (!isOpen())
		throw EFileNotOpened(_FileName);

	if (_AsyncLoading)
	{
		uint32 total = AsyncReadCounter.fetch_add(len) + len;
		if (total > AsyncChunk)
		{
			std::this_thread::yield();
			AsyncReadCounter.store(0);
		}
	}

	if (_Cache)
	{
		std::memcpy(buf, _Cache + _ReadPos, len);
	}
	else
	{
		const off_t want = off_t(_EntryOffset) + _ReadPos;
		// A kept-open archive handle is shared by every stream of this thread on that archive:
		// each stream puts it back where its own reading stands.
		if (_KeepArchiveOpen && ftello(_File) != want && fseeko(_File, want, SEEK_SET) != 0)
			throw EReadError(_FileName);
		if (std::fread(buf, len, 1, _File) != 1)
		{
			fseeko(_File, want, SEEK_SET); // the position stays where it was
			throw EReadError(_FileName);
		}
	}
	_ReadPos += sint32(len);
}

bool CIFile::hasRawArithmetic() const
{
	// A derived stream may write its values otherwise.
	return typeid(*this) == typeid(CIFile);
}

void CIFile::serialBit(bool& bit)
{
	uint8 v = 0;
	serialBuffer(&v, 1);
	bit = v != 0;
}

bool CIFile::seek(sint32 offset, IStream::SeekOrigin origin)
{
	if (!isOpen())
		return false;
	switch (origin)
	{
	case IStream::begin:
		_ReadPos = offset;
		break;
	case IStream::current:
		_ReadPos = sint32(uint32(_ReadPos) + uint32(offset));
		break;
	case IStream::end:
		_ReadPos = sint32(_FileSize + uint32(offset));
		break;
	default:
		vxstop;
		return false;
	}
	if (_Cache)
		return true;
	return fseeko(_File, off_t(_EntryOffset) + _ReadPos, SEEK_SET) == 0;
}

sint32 CIFile::getPos() const
{
	return _ReadPos;
}

std::string CIFile::getStreamName() const
{
	return _FileName;
}

uint32 CIFile::getStreamSize() const
{
	return _FileSize;
}

void CIFile::readLine(char* buffer, uint32 bufferSize)
{
	if (bufferSize == 0)
		return;
	uint32 stored = 0;
	try
	{
		while (stored + 1 < bufferSize)
		{
			uint8 c;
			serialBuffer(&c, 1);
			if (c == '\n')
				break;
			if (c == '\r')
				continue;
			buffer[stored++] = char(c);
		}
	}
	catch (const EFile&)
	{
		// End of file ends the line.
	}
	buffer[stored] = '\0';
}

bool CIFile::isAtEnd() const
{
	return _ReadPos >= sint32(_FileSize);
}

// =============================================================================================
// COFile

COFile::COFile() : IStream(false), _File(nullptr)
{
}

COFile::COFile(const std::string& path, bool append, bool text, bool useTempFile) : COFile()
{
	open(path, append, text, useTempFile);
}

COFile::~COFile()
{
	try
	{
		internalClose(false);
	}
	catch (...)
	{
		// Discarding never throws out of a destructor.
	}
}

bool COFile::open(const std::string& path, bool append, bool /*text*/, bool useTempFile)
{
	close();

	if (path.empty())
		return false;

	_FileName = path;
	_TempFileName.clear();
	const char* mode = append ? "ab" : "wb";
	std::string target = path;

	if (useTempFile)
	{
		CFile::getTemporaryOutputFilename(path, _TempFileName);
		target = _TempFileName;
		if (append && CFile::isOpenable(path) && !CFile::copyFile(_TempFileName, path))
		{
			CFile::deleteFile(_TempFileName);
			_TempFileName.clear();
			return false;
		}
	}

	_File = std::fopen(toDiskPath(target).c_str(), mode);
	if (!_File && useTempFile)
	{
		// Nothing was made unless an appended file was copied; errno keeps the open's cause.
		const int err = errno;
		if (append && CFile::isOpenable(_TempFileName))
			CFile::deleteFile(_TempFileName);
		_TempFileName.clear();
		errno = err;
	}
	return _File != nullptr;
}

void COFile::close()
{
	internalClose(true);
}

void COFile::internalClose(bool commit)
{
	if (_File)
	{
		bool written = true;
		int err = 0;
		if (commit)
		{
			if (_Synced)
			{
				written = _SyncError == 0;
				err = _SyncError;
			}
			else
			{
				written = std::fflush(_File) == 0 && (_TempFileName.empty() || CFile::syncFile(fileno(_File), _TempFileName));
				if (!written)
					err = errno;
			}
		}
		_Synced = false;
		_SyncError = 0;
		if (std::fclose(_File) != 0 && written)
		{
			written = false;
			err = errno;
		}
		_File = nullptr;

		std::string tempName;
		tempName.swap(_TempFileName);
		if (!tempName.empty())
		{
			if (!commit)
			{
				CFile::deleteFile(tempName);
			}
			else if (!written)
			{
				// The destination is still intact: never replace it with a file that is not whole.
				CFile::deleteFile(tempName);
				resetPointerTable();
				if (err == ENOSPC)
					throw EDiskFullError(_FileName);
				throw EWriteError(_FileName);
			}
			else
			{
				bool renamed = false;
				for (int retry = 1000; --retry > 0;)
				{
					// One atomic step: the old destination stays until the new file replaced it.
					if (CFile::replaceFile(toDiskPath(tempName), toDiskPath(_FileName)))
					{
						renamed = true;
						break;
					}
					if (retry == 999)
					{
						int e = errno;
						vxwarning("PATH: CopyMoveFile error: can't link/move '%s' into '%s', error %u (%s)", tempName.c_str(),
						          _FileName.c_str(), uint32(e), errnoText(e).c_str());
					}
					sched_yield();
				}
				if (!renamed)
				{
					resetPointerTable();
					throw ERenameError(_FileName, tempName);
				}
			}
		}
		else if (commit && !written)
		{
			resetPointerTable();
			if (err == ENOSPC)
				throw EDiskFullError(_FileName);
			throw EWriteError(_FileName);
		}
	}
	resetPointerTable();
}

bool COFile::sync()
{
	if (!_File)
		return false;
	_Synced = true;
	_SyncError = 0;
	if (std::fflush(_File) != 0 || !CFile::syncFile(fileno(_File), _TempFileName.empty() ? _FileName : _TempFileName))
		_SyncError = errno != 0 ? errno : EIO;
	return _SyncError == 0;
}

void COFile::serialBuffer(uint8* buf, uint32 len)
{
	if (!_File)
		throw EFileNotOpened(_FileName);
	if (len == 0)
		return;
	_Synced = false;
	if (std::fwrite(buf, len, 1, _File) != 1)
	{
		if (std::ferror(_File) && errno == ENOSPC)
			throw EDiskFullError(_FileName);
		throw EWriteError(_FileName);
	}
}

bool COFile::hasRawArithmetic() const
{
	return typeid(*this) == typeid(COFile);
}

void COFile::serialBit(bool& bit)
{
	uint8 v = bit ? 1 : 0;
	serialBuffer(&v, 1);
}

bool COFile::seek(sint32 offset, IStream::SeekOrigin origin)
{
	if (!_File)
		return false;
	int whence;
	switch (origin)
	{
	case IStream::begin:
		whence = SEEK_SET;
		break;
	case IStream::current:
		whence = SEEK_CUR;
		break;
	case IStream::end:
		whence = SEEK_END;
		break;
	default:
		vxstop;
		return false;
	}
	return fseeko(_File, off_t(sint64(offset)), whence) == 0;
}

sint32 COFile::getPos() const
{
	if (!_File)
		return 0;
	return sint32(ftello(_File));
}

std::string COFile::getStreamName() const
{
	return _FileName;
}

void COFile::flush()
{
	if (_File)
		std::fflush(_File);
}

// =============================================================================================
// File access log commands

namespace
{

class CFileAccessLogCommand : public ICommand
{
public:
	enum TAction
	{
		Start,
		Stop,
		Clear,
		Display
	};

	CFileAccessLogCommand(const char* name, const char* help, TAction action)
	    : ICommand("vyx", name, help, ""), _Action(action)
	{
	}

	bool execute(const std::string& /*rawCommandString*/, const std::vector<std::string>& args, CLog& log,
	             bool /*quiet*/, bool /*human*/) override
	{
		if (!args.empty())
			return false;
		CAccessLog& a = accessLog();
		switch (_Action)
		{
		case Start:
			a.Enabled = true;
			if (a.StartTime.load() == 0)
				a.StartTime = CTime::getPerformanceTicks();
			break;
		case Stop:
			a.Enabled = false;
			break;
		case Clear:
			a.Mutex.enter();
			a.Opens.clear();
			a.Mutex.leave();
			break;
		case Display:
			display(a, log);
			break;
		}
		return true;
	}

private:
	static void display(CAccessLog& a, CLog& log)
	{
		log.displayLine("-- FILE ACCESS LOG BEGIN --");
		const uint64 start = a.StartTime.load();
		a.Mutex.enter();
		int count = int(a.Opens.size());
		for (const auto& e : a.Opens)
		{
			size_t at = e.first.find('@');
			if (at != std::string::npos)
				log.display("%d,%s,%s,", int(e.second.size()), e.first.substr(0, at).c_str(), e.first.substr(at + 1).c_str());
			else
				log.display("%d,,%s,", int(e.second.size()), e.first.c_str());
			for (uint64 t : e.second)
				log.display("%" PRIu64 ",", t - start);
			log.displayLine("%s", "");
		}
		a.Mutex.leave();
		log.displayLine("-- FILE ACCESS LOG END (%d Unique Files Accessed) --", count);
	}

	TAction _Action;
};

CFileAccessLogCommand iFileAccessLogStart("iFileAccessLogStart", "Start file access logging", CFileAccessLogCommand::Start);
CFileAccessLogCommand iFileAccessLogStop("iFileAccessLogStop", "Stop file access logging", CFileAccessLogCommand::Stop);
CFileAccessLogCommand iFileAccessLogClear("iFileAccessLogClear", "Clear file access logs", CFileAccessLogCommand::Clear);
CFileAccessLogCommand iFileAccessLogDisplay("iFileAccessLogDisplay", "Display file access logs",
                                            CFileAccessLogCommand::Display);

} // namespace

} // namespace VXMISC
