// The file streams: CIFile, over disk files and archive entries, and COFile.
#include "vyx/misc/file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <typeinfo>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vyx/misc/app_context.h"
#include "vyx/misc/big_file.h"
#include "vyx/misc/command.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/mutex.h"
#include "vyx/misc/time_vx.h"
#include "vyx/misc/xml_pack.h"
#include "win/temporary_files.h"

namespace VXMISC
{

namespace
{

std::string errnoText(int err)
{
	return std::strerror(err);
}

} // namespace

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
// Reads shorter than this are served from a stream's read-ahead; longer ones go straight into
// the caller's memory.
const uint32 ReadAheadSize = 16 * 1024;
const uint32 PageBytes = 4096;
// A long read whose destination lies a short distance past its source goes through a buffer of
// this size.
const uint32 BounceSize = 128 * 1024;

// The system's copy out of the file cache runs about ten times slower on some processors (the
// one this was measured on among them) when the destination lies 1 to 63 bytes past the source
// within a page.
bool shortDistance(const uint8* dst, off_t from)
{
	const uint32 d = uint32(reinterpret_cast<uintptr_t>(dst) - uint64(from)) & (PageBytes - 1);
	return d != 0 && d < 64;
}

// Where a read from the file at `from` goes in a buffer of two pages more than it reads: half a
// page from the source's place in its page, so that neither the system's copy into it nor the copy
// out of it to a destination a short distance past the source meets a short distance.
uint8* placeFor(uint8* buffer, off_t from)
{
	const uintptr_t page = (reinterpret_cast<uintptr_t>(buffer) + PageBytes - 1) & ~uintptr_t(PageBytes - 1);
	return reinterpret_cast<uint8*>(page) + ((uint64(from) + PageBytes / 2) & (PageBytes - 1));
}

// Reads at an offset of the file without moving the handle (a kept-open archive handle is shared
// by the streams of a thread): the bytes read, fewer than len at the end of the file or on error.
size_t readAt(int fd, uint8* dst, size_t len, off_t at)
{
	size_t done = 0;
	while (done < len)
	{
		ssize_t got = pread(fd, dst + done, len - done, at + off_t(done));
		if (got > 0)
			done += size_t(got);
		else if (got < 0 && errno == EINTR)
			continue;
		else
			break;
	}
	return done;
}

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
      _EntryOffset(0), _AheadData(nullptr), _AheadPos(0), _AheadLength(0)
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
	// A plain file whose own name holds '@' is that file, not an archive's entry.
	struct stat plain;
	if (at != std::string::npos && ::stat(toDiskPath(path).c_str(), &plain) == 0 && S_ISREG(plain.st_mode))
		at = std::string::npos;
	if (at == std::string::npos)
	{
		_InBigFile = _InXMLPack = _KeepArchiveOpen = false;
		_EntryOffset = 0;
		// Without a writer, a plain open of a pipe would wait for one for ever; a pipe is no file
		// of a size to read, refused below.
		const int fd = ::open(toDiskPath(path).c_str(), O_RDONLY | O_NONBLOCK);
		_File = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
		if (fd >= 0 && !_File)
		{
			const int err = errno;
			::close(fd);
			errno = err;
		}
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
			else if (::fcntl(fileno(_File), F_SETFL, ::fcntl(fileno(_File), F_GETFL) & ~O_NONBLOCK) != 0)
				err = errno;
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
	_Ahead.reset();
	_Bounce.reset();
	_AheadData = nullptr;
	_AheadPos = _AheadLength = 0;
	vxassert(_Cache == NULL);
	resetPointerTable();
}

void CIFile::flush()
{
	if (!_Cache && _File)
	{
		std::fflush(_File);
		_AheadLength = 0; // later reads see the file as it is then
	}
}

void CIFile::serialBuffer(uint8* buf, uint32 len)
{
	if (len == 0)
		return;
	// In 64 bits, so that a huge length never wraps past the check.
	if (_ReadPos < 0 || uint64(_ReadPos) + len > _FileSize)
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
		readUncached(buf, len);
	_ReadPos += len;
}

// Each stream reads at its own position, so that streams sharing an archive handle do not move
// one another. A read that fails leaves the position where it was.
void CIFile::readUncached(uint8* buf, uint32 len)
{
	uint32 pos = uint32(_ReadPos);
	const int fd = fileno(_File);
	// A long read goes whole, straight into the caller's memory, unless the system's copy would
	// meet a short distance there.
	if (len >= ReadAheadSize)
	{
		const off_t from = off_t(_EntryOffset) + off_t(pos);
		if (!shortDistance(buf, from))
		{
			if (readAt(fd, buf, len, from) != len)
				throw EReadError(_FileName);
			return;
		}
		if (!_Bounce)
			_Bounce.reset(new uint8[BounceSize + 2 * PageBytes]);
		for (uint32 done = 0; done < len;)
		{
			const uint32 step = std::min(len - done, BounceSize);
			uint8* at = placeFor(_Bounce.get(), from + off_t(done));
			if (readAt(fd, at, step, from + off_t(done)) != step)
				throw EReadError(_FileName);
			std::memcpy(buf + done, at, step);
			done += step;
		}
		return;
	}
	if (pos >= _AheadPos && pos - _AheadPos < _AheadLength)
	{
		const uint32 n = std::min(len, _AheadLength - (pos - _AheadPos));
		std::memcpy(buf, _AheadData + (pos - _AheadPos), n);
		buf += n;
		pos += n;
		len -= n;
		if (len == 0)
			return;
	}
	if (!_Ahead)
		_Ahead.reset(new uint8[ReadAheadSize + 2 * PageBytes]);
	_AheadLength = 0;
	const off_t from = off_t(_EntryOffset) + off_t(pos);
	_AheadData = placeFor(_Ahead.get(), from);
	const size_t got = readAt(fd, _AheadData, std::min(ReadAheadSize, _FileSize - pos), from);
	_AheadPos = pos;
	_AheadLength = uint32(got);
	if (got < len)
		throw EReadError(_FileName);
	std::memcpy(buf, _AheadData, len);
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
			_ReadPos += offset;
			break;
		case IStream::end:
			_ReadPos = sint64(_FileSize) + offset;
			break;
		default:
			vxstop;
			return false;
	}
	// Reads go to _ReadPos; a place before the start of the file is refused.
	if (_Cache)
		return true;
	return off_t(_EntryOffset) + _ReadPos >= 0;
}

sint32 CIFile::getPos() const
{
	return sint32(_ReadPos);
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
	return _ReadPos >= sint64(_FileSize);
}

// =============================================================================================
// COFile

COFile::COFile() : IStream(false), _File(nullptr) {}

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
	_WriteError = 0;
	const char* mode = append ? "ab" : "wb";

	// A device or a pipe takes the bytes itself: no file may replace it.
	if (useTempFile && !CFile::isSpecialFile(path))
	{
		// The plain open fails on a folder; the temporary file would fail only at the rename.
		if (CFile::isDirectory(path))
		{
			errno = EISDIR;
			return false;
		}
		const std::string disk = toDiskPath(path);
		// A name too long for the system would fail only at the rename, its data left behind in
		// the temporary file.
		struct stat named;
		if (::stat(disk.c_str(), &named) != 0 && errno == ENAMETOOLONG)
			return false;
		if (!CFile::mayReplace(path))
			return false;
		std::string diskTemp;
		const int fd = CFile::createTemporaryOutputFile(disk, diskTemp);
		if (fd < 0)
			return false; // nothing was made; errno keeps the cause
		const size_t suffix = diskTemp.rfind(".tmp");
		_TempFileName = path.substr(0, suffix) + diskTemp.substr(suffix);
		// An interrupted process removes it: recorded once made, so never a file of someone else's.
		VXWIN::recordTemporaryFile(toDiskPath(_TempFileName));
		int err = 0;
		if (append && CFile::isOpenable(path) &&
		    (!CFile::copyFile(_TempFileName, path) || ::lseek(fd, 0, SEEK_END) < 0))
			err = errno ? errno : EIO;
		if (!err && !(_File = ::fdopen(fd, mode)))
			err = errno;
		if (err)
		{
			::close(fd);
			CFile::deleteFile(_TempFileName);
			VXWIN::forgetTemporaryFile(toDiskPath(_TempFileName));
			_TempFileName.clear();
			errno = err;
		}
		return _File != nullptr;
	}

	// Non-blocking: a named pipe nobody reads is refused at once (ENXIO) rather than waited on; the
	// writes themselves block as usual.
	const int fd =
	    ::open(toDiskPath(path).c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC) | O_NONBLOCK, 0666);
	if (fd < 0)
		return false;
	const int flags = ::fcntl(fd, F_GETFL);
	if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || !(_File = ::fdopen(fd, mode)))
	{
		const int err = errno;
		::close(fd);
		errno = err;
		return false;
	}
	return true;
}

void COFile::close()
{
	internalClose(true);
}

void COFile::internalClose(bool commit)
{
	CFile::SReplaceLeft* const replaceLeft = std::exchange(_ReplaceLeft, nullptr);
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
				written = _TempFileName.empty() && _Reserved == 0 ? std::fflush(_File) == 0 : flushAndSync();
				if (!written)
					err = errno;
			}
		}
		if (!written)
			_WriteError = err ? err : EIO;
		_Synced = false;
		_SyncError = 0;
		_Reserved = 0;
		_ReserveSynced = false;
		_WrittenEnd = 0;
		if (std::fclose(_File) != 0 && written)
		{
			written = false;
			err = errno;
			_WriteError = err ? err : EIO;
		}
		_File = nullptr;

		std::string tempName;
		tempName.swap(_TempFileName);
		if (!tempName.empty())
		{
			// Renamed, removed or left on a failed rename: no temporary of this process any more.
			struct CForget
			{
				const std::string& Name;
				~CForget() { VXWIN::forgetTemporaryFile(toDiskPath(Name)); }
			} forget{tempName};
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
				throw EWriteError(_FileName, err);
			}
			else
			{
				bool renamed = false;
				int renameError = EIO;
				for (int retry = 1000; --retry > 0;)
				{
					// One atomic step: the old destination stays until the new file replaced it.
					if (CFile::replaceFile(toDiskPath(tempName), toDiskPath(_FileName), replaceLeft))
					{
						renamed = true;
						break;
					}
					renameError = errno != 0 ? errno : EIO;
					if (retry == 999)
					{
						int e = errno;
						vxwarning("PATH: CopyMoveFile error: can't link/move '%s' into '%s', error %u (%s)",
						          tempName.c_str(), _FileName.c_str(), uint32(e), errnoText(e).c_str());
					}
					sched_yield();
				}
				if (!renamed)
				{
					// The destination is as it was; the new data stays in the temporary file, which
					// the error names.
					_WriteError = renameError;
					resetPointerTable();
					throw ERenameError(_FileName, tempName, renameError);
				}
			}
		}
		else if (commit && !written)
		{
			resetPointerTable();
			if (err == ENOSPC)
				throw EDiskFullError(_FileName);
			throw EWriteError(_FileName, err);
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
	if (!flushAndSync())
		_SyncError = _WriteError = errno != 0 ? errno : EIO;
	return _SyncError == 0;
}

bool COFile::flushAndSync()
{
	if (std::fflush(_File) != 0)
		return false;
	const int fd = fileno(_File);
	const std::string& path = _TempFileName.empty() ? _FileName : _TempFileName;
	if (_Reserved == 0)
		return CFile::syncFile(fd, path);
	const bool filled = _ReserveSynced && _WrittenEnd == _Reserved;
	if (_WrittenEnd < _Reserved && ::ftruncate(fd, off_t(_WrittenEnd)) != 0)
		return false;
	_Reserved = 0;
	_ReserveSynced = false;
	return filled ? CFile::syncFileData(fd, path) : CFile::syncFile(fd, path);
}

bool COFile::reserve(uint64 size)
{
	struct stat st;
	if (!_File || size == 0 || _Reserved != 0 || std::fflush(_File) != 0 || ftello(_File) != 0 ||
	    ::fstat(fileno(_File), &st) != 0 || st.st_size != 0 || size > uint64(std::numeric_limits<off_t>::max()))
		return false;
	const int fd = fileno(_File);
	// Appended writes would go after the zeros, not over them.
	const int flags = ::fcntl(fd, F_GETFL);
	if (flags < 0 || (flags & O_APPEND) != 0)
		return false;
	// From here the file may hold some of the zeros: the sync cuts them off unless overwritten.
	_Reserved = size;
	_ReserveSynced = false;
	_WrittenEnd = 0;
	static const std::vector<uint8> zeros(256 * 1024, 0);
	for (uint64 done = 0; done < size;)
	{
		const size_t step = size_t(std::min<uint64>(size - done, zeros.size()));
		const ssize_t n = ::pwrite(fd, zeros.data(), step, off_t(done));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		done += uint64(n);
	}
	const std::string& path = _TempFileName.empty() ? _FileName : _TempFileName;
	_ReserveSynced = CFile::syncFile(fd, path);
	return _ReserveSynced;
}

bool COFile::unbuffer()
{
	return _File && std::setvbuf(_File, nullptr, _IONBF, 0) == 0;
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
		_WriteError = errno != 0 ? errno : EIO;
		const int err = std::ferror(_File) ? errno : 0;
		if (err == ENOSPC)
			throw EDiskFullError(_FileName);
		throw EWriteError(_FileName, err);
	}
	if (_Reserved != 0)
		_WrittenEnd = std::max(_WrittenEnd, uint64(ftello(_File)));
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
				log.display("%d,%s,%s,", int(e.second.size()), e.first.substr(0, at).c_str(),
				            e.first.substr(at + 1).c_str());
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

CFileAccessLogCommand iFileAccessLogStart("iFileAccessLogStart", "Start file access logging",
                                          CFileAccessLogCommand::Start);
CFileAccessLogCommand iFileAccessLogStop("iFileAccessLogStop", "Stop file access logging", CFileAccessLogCommand::Stop);
CFileAccessLogCommand iFileAccessLogClear("iFileAccessLogClear", "Clear file access logs",
                                          CFileAccessLogCommand::Clear);
CFileAccessLogCommand iFileAccessLogDisplay("iFileAccessLogDisplay", "Display file access logs",
                                            CFileAccessLogCommand::Display);

} // namespace

} // namespace VXMISC
