// The file-system utilities of CFile: names, existence, sizes, dates, change polling, copies and
// moves, folders and access rights.
#include "vyx/misc/file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <climits>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "vyx/misc/app_context.h"
#include "vyx/misc/big_file.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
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
	// A name without '@' is a plain disk file and comes back unchanged. With xmlPackAsIs, the part
	// before "@@" is taken as a path already; otherwise the archive's name goes through
	// CPath::lookup to find where it lies.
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
	// Only the last dot counts: "a.tar.gz" gives "a.tar".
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
	// The separator stays on the folder part, so getPath(p) + getFilename(p) gives p back, also
	// when p has no folder.
	size_t pos = separatorPos(path);
	return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

// =============================================================================================
// Existence

bool CFile::fileExists(const std::string& path)
{
	struct stat st;
	// stat follows symbolic links, so a link that leads nowhere counts as missing. Folders,
	// devices and pipes count as existing.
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
	// Opening a folder read-only succeeds on Linux, so the type has to be checked on the
	// descriptor.
	bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
	::close(fd);
	return ok;
}

// An empty result means the file can be read; any other text is the reason for a message. The
// checks run from the general to the specific, so the first one that fails names the cause.
std::string CFile::whyNotReadable(const std::string& path)
{
	if (path.empty())
		return "no file is named";
	const int fd = ::open(toDiskPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return std::strerror(errno);
	struct stat st;
	// errno is taken before close, which may overwrite it.
	const int statError = fstat(fd, &st) == 0 ? 0 : errno;
	::close(fd);
	if (statError)
		return std::strerror(statError);
	if (S_ISDIR(st.st_mode))
		return "it is a folder";
	if (!S_ISREG(st.st_mode))
		return "it is no plain file";
	if (st.st_size == 0)
		return "the file is empty";
	// Sizes must fit in 32 bits: 4294967295 bytes pass, 4294967296 give the system's "too large"
	// text.
	if (uint64(st.st_size) > 0xffffffffu)
		return std::strerror(EFBIG);
	return std::string();
}

bool CFile::createEmptyFile(const std::string& path)
{
	// "wb" also empties a file that already exists.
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
	// ext keeps its dot, so the number lands between base and extension: "shot.png" is tried as
	// "shot000.png", then "shot001.png", up to "shot998.png".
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

namespace
{
// Builds the n-th candidate name next to the destination: "save.dat" with n = 0 gives
// "save.dat.tmp0". Staying in the same folder lets the finished file be renamed over the
// destination within one file system.
std::string temporaryOutputName(const std::string& destination, uint32 n)
{
	const std::string suffix = ".tmp" + std::to_string(n);
	// A name as long as the system takes keeps the suffix: its own end gives way instead.
	const size_t start = destination.find_last_of("/\\") + 1;
	// NAME_MAX limits one path component, not the whole path, so the room is measured from start.
	// When there is no folder part, find_last_of returns npos, and npos + 1 wraps to 0.
	const size_t room = NAME_MAX - suffix.size();
	if (destination.size() - start > room)
		return destination.substr(0, start + room) + suffix;
	return destination + suffix;
}
} // namespace

void CFile::getTemporaryOutputFilename(const std::string& destination, std::string& tempName)
{
	// This only looks for a free name and creates nothing; createTemporaryOutputFile also takes
	// the name. The test on the last value of n ends the search instead of letting the counter
	// wrap.
	for (uint32 n = 0;; ++n)
	{
		tempName = temporaryOutputName(destination, n);
		if (!fileExists(tempName) || n == 0xffffffffu)
			return;
	}
}

// The destination as the disk spells it.
int CFile::createTemporaryOutputFile(const std::string& destination, std::string& tempName)
{
	// Returns an open descriptor that the caller must close, or -1 with errno set. Only EEXIST
	// moves on to the next number; another error, such as a missing folder, would be the same for
	// each name.
	for (uint32 n = 0;; ++n)
	{
		tempName = temporaryOutputName(destination, n);
		// Made here or not at all: a dangling link or another writer's new file takes the name too.
		const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
		if (fd >= 0 || errno != EEXIST || n == 0xffffffffu)
			return fd;
	}
}

// =============================================================================================
// Sizes

uint64 CFile::getFileSize(const std::string& name)
{
	size_t at = name.find('@');
	if (at != std::string::npos)
	{
		// For an archive entry, the size comes from the archive's own index through getFile, not
		// from the disk file, which is the whole archive.
		uint32 size = 0, offset = 0;
		bool cache = false, keepOpen = false;
		FILE* f = nullptr;
		if (name.compare(at, 2, "@@") == 0)
			f = CXMLPack::getInstance().getFile(name, size, offset, cache, keepOpen);
		else
			f = CBigFile::getInstance().getFile(name, size, offset, cache, keepOpen);
		if (!f)
			return 0;
		// With keepOpen set, the handle belongs to the archive manager and must stay open;
		// otherwise it was opened for this call and is closed here.
		if (!keepOpen)
			std::fclose(f);
		return size;
	}
	struct stat st;
	if (name.empty() || ::stat(toDiskPath(name).c_str(), &st) != 0)
		return 0;
	return st.st_size > 0 ? uint64(st.st_size) : 0;
}

// Asks the descriptor, so bytes still waiting in the stdio buffer of a file being written are not
// counted until they are flushed.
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
	// An archive entry has no date of its own here: the archive file's date stands for it. A
	// result of 0 means the date could not be read.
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
	// For an archive entry, this changes the date of the whole archive, and so the date reported
	// for its other entries.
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
	// statx can succeed without a birth time; stx_mask tells which fields were really filled in.
	if (fn.empty() || statx(AT_FDCWD, toDiskPath(fn).c_str(), 0, STATX_BTIME, &stx) != 0 ||
	    !(stx.stx_mask & STATX_BTIME))
		return 0; // the file system does not know when the file was born
	return uint32(stx.stx_btime.tv_sec);
}

// =============================================================================================
// File-change polling

namespace
{

// LastModified is 0 when the file could not be read at registration. A watched file that appears
// later, or one that disappears, therefore counts as a change too.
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

// Built on first use, so callbacks can be registered while other static objects are being
// constructed. Nothing locks the registry: adding, removing and polling belong on one thread.
CFileChangeRegistry& fileChanges()
{
	static CFileChangeRegistry registry;
	return registry;
}

// Adding and removing both resolve the name this way, so the stored name and the searched one are
// spelled alike. A file the lookup doesn't find is watched under the name given.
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
	// Adding the same file twice makes two entries, each with its own callback.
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
			vxinfo("PATH: CFile::removeFileChangeCallback: '%s' is removed from checked files modification",
			       fn.c_str());
			// Only the first match goes, so a file added twice needs two removals. erase
			// invalidates the iterator, hence the immediate return.
			entries.erase(it);
			return;
		}
	}
}

void CFile::checkFileChange(uint64 period)
{
	CFileChangeRegistry& reg = fileChanges();
	sint64 now = CTime::getLocalTime();
	// The first call only starts the clock. With a first call at 1000 and a period of 500, the
	// files are looked at from 1501 on.
	if (!reg.Polled)
	{
		reg.Polled = true;
		reg.LastPoll = uint64(now);
	}
	if (now <= sint64(reg.LastPoll + period))
		return;
	// An index is used, and the size read again at each turn, because a callback may add or remove
	// entries and so invalidate iterators and references.
	for (size_t i = 0; i < reg.Entries.size(); ++i)
	{
		uint32 date = getFileModificationDate(reg.Entries[i].FileName);
		if (date != reg.Entries[i].LastModified)
		{
			// The name is copied because the entry may move or vanish while the callback runs. The
			// date is read again afterwards, so a callback that rewrites its own file doesn't set
			// itself off at the next poll.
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
bool copyContents(const std::string& dest, const std::string& src, bool exclusive, bool sync,
                  IProgressCallback* progress)
{
	uint64 total = progress ? CFile::getFileSize(src) : 0;
	// The source is opened first: if it is missing, the destination hasn't been truncated yet.
	FILE* fp1 = std::fopen(src.c_str(), "rb");
	if (!fp1)
	{
		vxwarning("PATH: CopyMoveFile error: can't fopen in read mode '%s'", src.c_str());
		return false;
	}
	// The "x" makes fopen fail on an existing name, in one step with the creation.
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
		// fread returns 0 both at the end and on an error; ferror tells them apart after the loop.
		size_t n = std::fread(buffer, 1, sizeof(buffer), fp1);
		if (n == 0)
			break;
		if (progress)
		{
			done += n;
			// A file of 4000 bytes reports 0.25, 0.5, 0.75 and 1. A total of 0 would divide by
			// zero, so it reports 1.
			progress->progress(total ? float(done) / float(total) : 1.f);
		}
		if (std::fwrite(buffer, n, 1, fp2) != 1)
		{
			// Kept now because the logging and closing below may change errno.
			int err = errno;
			vxwarning("Error copying '%s' to '%s', trying to write %u bytes failed.", src.c_str(), dest.c_str(),
			          uint32(n));
			std::fclose(fp1);
			std::fclose(fp2);
			vxwarning("Errno = %d", err);
			return false;
		}
	}
	bool readFailed = std::ferror(fp1) != 0;
	int readErr = errno;
	// fflush must come before the sync: fsync only covers what has already left the stdio buffer
	// for the kernel.
	bool writeFailed = std::fflush(fp2) != 0 || (sync && !CFile::syncFile(fileno(fp2), dest));
	int writeErr = errno;
	std::fclose(fp1);
	// Closing can still reveal a write error, but an earlier one is kept as the cause.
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
	// The kernel checks and renames in one step, so a destination created at the last moment isn't
	// replaced.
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
	// Only a move between file systems goes on to the copy. Other errors, such as an existing
	// destination, are returned in err.
	if (err != EXDEV)
		return false;
	// copyContents handles single files, so a folder isn't moved across file systems; err stays
	// EXDEV.
	if (CFile::isDirectory(src))
		return false;
	// The copy is synced to disk before the source is deleted, so a crash between the two doesn't
	// lose the contents.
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

// The pointer is loaded once into a local, so an observer being unset in another thread can't turn
// it null between the test and the call. Observers hear of a step before it runs, whether or not
// it then succeeds.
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

// fdatasync leaves out metadata that isn't needed to read the data back, such as the modification
// time.
bool CFile::syncFileData(int fd, const std::string& path)
{
	observeSync("data sync", path);
	return fdatasync(fd) == 0;
}

// A rename lives in the folder, so it survives a crash for certain only once the folder itself is
// synced. "a/b.dat" syncs "a", "b.dat" syncs "." and "/b.dat" syncs "/".
bool CFile::syncFolderOf(const std::string& path)
{
	size_t slash = path.find_last_of('/');
	std::string folder = slash == std::string::npos ? std::string(".")
	                     : slash == 0               ? std::string("/")
	                                                : path.substr(0, slash);
	observeSync("folder", folder);
	int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return false;
	bool synced = fsync(fd) == 0;
	::close(fd);
	return synced;
}

bool CFile::isSpecialFile(const std::string& path)
{
	struct stat st;
	return ::stat(toDiskPath(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

namespace
{
// The temporary's bytes written into out (closed here), errno on failure.
bool copyInto(int out, const std::string& temporary)
{
	// out belongs to this function from here on and is closed on each path, so callers must not
	// close it again.
	const int in = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
	if (in < 0)
	{
		const int err = errno;
		::close(out);
		errno = err;
		return false;
	}
	int err = 0;
	char buffer[65536];
	while (!err)
	{
		const ssize_t n = ::read(in, buffer, sizeof buffer);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
		{
			err = n < 0 ? errno : 0;
			break;
		}
		// write may take fewer bytes than asked: if 40000 of 65536 go out, the next turn sends the
		// remaining 25536. An interrupted call is simply repeated.
		for (ssize_t done = 0; done < n && !err;)
		{
			const ssize_t w = ::write(out, buffer + done, size_t(n - done));
			if (w > 0)
				done += w;
			else if (w < 0 && errno != EINTR)
				err = errno;
		}
	}
	if (::close(out) != 0 && !err)
		err = errno;
	::close(in);
	errno = err;
	return err == 0;
}

// The temporary's bytes written into a device or a pipe, which stays in place; errno on failure.
bool writeInto(const std::string& destination, const std::string& temporary)
{
	// There is no O_CREAT, so the destination must still exist. Opening a named pipe here waits
	// until someone reads from it.
	const int out = ::open(destination.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
	return out >= 0 && copyInto(out, temporary);
}

// What a symbolic link at the name leads to, through links of links (the name itself when it is
// none); for a link that leads nowhere, the name it leads to.
std::string linkedFile(const std::string& path)
{
	namespace fs = std::filesystem;
	fs::path at = path;
	std::error_code error;
	// The hop limit ends the walk when links point at each other in a circle.
	for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(at, error)); ++hop)
	{
		const fs::path to = fs::read_symlink(at, error);
		if (error)
			break;
		// A relative link counts from the folder that holds it: "/a/cur" leading to "v2" gives
		// "/a/v2".
		at = to.is_absolute() ? to : at.parent_path() / to;
	}
	return at.string();
}
} // namespace

bool CFile::mayReplace(const std::string& path)
{
	struct stat st;
	const std::string disk = toDiskPath(path);
	// A missing destination has nothing to protect, and devices and pipes are left to the open
	// that writes into them.
	if (::stat(disk.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return true;
	// Renaming needs rights on the folder only, so a read-only file would be replaced without this
	// test. AT_EACCESS checks the effective user, as open does.
	return ::faccessat(AT_FDCWD, disk.c_str(), W_OK, AT_EACCESS) == 0;
}

// On failure the temporary stays on disk for the caller to deal with; on success it is gone. With
// left given, the caller must then pass it to finishReplace, which does the closing and the folder
// sync.
bool CFile::replaceFile(const std::string& temporary, const std::string& destination, SReplaceLeft* left)
{
	observeSync("rename", destination);
	// A file its owner made read-only is kept, as a writer that opens it would find it.
	if (!mayReplace(destination))
		return false;
	// Renamed over, a device or a pipe would give its place to a plain file.
	if (isSpecialFile(destination))
	{
		if (!writeInto(destination, temporary))
			return false;
		::unlink(temporary.c_str());
		return true;
	}
	// Renamed over, a link would give its place to the file: what it leads to is replaced instead.
	const std::string target = linkedFile(destination);
	// The file replaced, held while it is renamed over when the caller releases it.
	int replaced = -1;
	if (left)
	{
		// An open descriptor keeps the old file's blocks allocated after the rename, so the work
		// of freeing them waits for the close in finishReplace.
		replaced = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
		struct stat st;
		if (replaced >= 0 && (::fstat(replaced, &st) != 0 || !S_ISREG(st.st_mode)))
		{
			::close(replaced);
			replaced = -1;
		}
	}
	// Closes the held file on each early return and keeps errno for the caller. It refers to the
	// variable itself, so setting replaced to -1 disarms it.
	struct CHeld
	{
		int& Fd;
		~CHeld()
		{
			if (Fd >= 0)
			{
				const int err = errno;
				::close(Fd);
				errno = err;
			}
		}
	} held{replaced};
	if (std::rename(temporary.c_str(), target.c_str()) != 0)
	{
		if (errno != EXDEV)
			return false;
		// Led to another file system: copied there beside it first, then renamed.
		std::string beside;
		// The second temporary lies in the target's own folder, so the last rename stays within
		// one file system and readers see either the old file or the complete new one.
		const int out = createTemporaryOutputFile(target, beside);
		if (out < 0 || !copyInto(out, temporary) || std::rename(beside.c_str(), target.c_str()) != 0)
		{
			// out is only tested here, not closed: copyInto has closed it already. A value of 0 or
			// more means the file beside the target was created and has to go.
			const int err = errno;
			if (out >= 0)
				::unlink(beside.c_str());
			errno = err;
			return false;
		}
		::unlink(temporary.c_str());
	}
	if (left)
	{
		left->Path = target;
		// Hands the descriptor over to left, so the guard no longer closes it.
		left->Replaced = std::exchange(replaced, -1);
	}
	else
		syncFolderOf(target);
	return true;
}

void CFile::finishReplace(SReplaceLeft& left)
{
	// Both fields are reset as they are used, so a second call does nothing.
	if (left.Replaced >= 0)
		::close(std::exchange(left.Replaced, -1));
	if (!left.Path.empty())
		syncFolderOf(std::exchange(left.Path, std::string()));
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
		// Unlike the copy branch, which overwrites the destination, a move refuses an existing
		// one.
		int err = 0;
		if (!moveNoReplace(sdest, ssrc, err))
		{
			vxwarning("PATH: CopyMoveFile error: can't link/move '%s' into '%s', error %u (%s)", ssrc.c_str(),
			          sdest.c_str(), uint32(err), errnoText(err).c_str());
			return false;
		}
	}

	// Reached only on success. An empty source gives no report inside the copy loop, so this one
	// completes the progress.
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
	// Null pointers become empty names, which CopyMoveFile refuses.
	return CopyMoveFile(dest ? dest : "", src ? src : "", false);
}

bool CFile::quickFileCompare(const std::string& fileName0, const std::string& fileName1)
{
	if (!isOpenable(fileName0) || !isOpenable(fileName1))
		return false;
	// Only date and size are compared, not the contents. thoroughFileCompare reads the bytes.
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
	// maxBufSize covers both buffers together, so each gets half; 0 or 1 leaves nothing and is
	// refused.
	uint32 bufSize = maxBufSize / 2;
	vxassert(sint32(bufSize) > 0);
	if (sint32(bufSize) <= 0)
		return false;
	if (size == 0)
		return true;

	CIFile file0, file1;
	if (!file0.open(fileName0) || !file1.open(fileName1))
		return false;
	// Small files get buffers of their own size. With maxBufSize 65536 and files of 100000 bytes,
	// three rounds read 32768 bytes and the last reads 1696.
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
	// Creates one level only: the parent must exist, and a folder that is already there gives
	// false.
	return !path.empty() && ::mkdir(toDiskPath(path).c_str(), 0777) == 0;
}

bool CFile::createDirectoryTree(const std::string& path)
{
	size_t i = 0;
	// A drive prefix such as "c:" is skipped, as it is no folder to create.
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
		// Each turn extends the prefix by one part: "a/b/c" creates "a", then "a/b", then "a/b/c".
		// The result is ignored because an existing folder also gives false.
		last = path.substr(0, i);
		createDirectory(last);
	}
	// What counts is that the whole tree exists, whoever created its parts.
	return last.empty() || isDirectory(last);
}

bool CFile::deleteDirectory(const std::string& path)
{
	setRWAccess(path);
	// rmdir removes empty folders only.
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
	// A missing file has no rights to change, so this counts as success, and the operation that
	// follows reports the absence itself.
	if (path.empty() || ::stat(disk.c_str(), &st) != 0)
		return true;
	if (::access(disk.c_str(), R_OK | W_OK) == 0)
		return true;
	// Add the owner's rights to what the file has (a directory keeps its search right).
	mode_t mode = (st.st_mode & 07777) | S_IRUSR | S_IWUSR;
	// A read-only file of mode 0444 becomes 0644. A folder needs the owner's search right as well,
	// or its contents couldn't be reached.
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
	// The result is ignored: whether the file can go is decided by unlink, which depends on the
	// rights of its folder.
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

// Climbs from the base until it is a prefix of the path, adding "../" per level. With the base
// normalised to "/a/b/c/" and the path "/a/b/d/x.tga", one step up gives "/a/b/" and the result
// "../d/x.tga". On false, relativePath is unchanged.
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
		// Keeps size() - 2 below from wrapping around.
		if (src.size() < 2)
			return false;
		// Searching from size() - 2 skips the base's trailing slash and finds the one before its
		// last folder.
		size_t last = src.rfind('/', src.size() - 2);
		size_t first = src.find('/');
		// Stops before the base shrinks to its first slash: "/a/" and "/b/" share only the root,
		// so no relative path is made.
		if (last == std::string::npos || last == first)
			return false;
		src.resize(last + 1);
		prefix += "../";
	}
}

} // namespace VXMISC
