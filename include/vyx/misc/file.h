// Files: the static file utilities (CFile, CopyMoveFile), the input and output file streams
// (CIFile, COFile) with their exceptions, the list of files opened last and the file access log.
#ifndef VX_FILE_H
#define VX_FILE_H

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class IProgressCallback;

// The name handed to the system: engine paths accept both separators.
inline std::string toDiskPath(const std::string& path)
{
	std::string r(path);
	for (char& c : r)
		if (c == '\\')
			c = '/';
	return r;
}

// ---------------------------------------------------------------------------------------------
// Exceptions. Their reason carries no stream-name prefix; Filename names the file.

struct EFile : public EStream
{
	EFile() = default;
	EFile(const std::string& filename, const std::string& reason) : EStream(reason), Filename(filename) {}
	std::string Filename;
};

struct EFileNotOpened : public EFile
{
	explicit EFileNotOpened(const std::string& filename) : EFile(filename, "File '" + filename + "' not opened") {}
};

struct EReadError : public EFile
{
	explicit EReadError(const std::string& filename)
	    : EFile(filename, "Read error in file '" + filename + "' (End of file?)")
	{
	}
};

struct EWriteError : public EFile
{
	explicit EWriteError(const std::string& filename, int error = 0)
	    : EFile(filename, "Write Error in file '" + filename + "'"), Error(error)
	{
	}
	int Error = 0; // the system's error code, 0 when unknown
};

struct EDiskFullError : public EWriteError
{
	explicit EDiskFullError(const std::string& filename) : EWriteError(filename, ENOSPC) {}
};

struct ERenameError : public EFile
{
	// With error, the reason ends with the system's text for it.
	ERenameError(const std::string& destination, const std::string& tempName, int error = 0)
	    : EFile(destination, "Rename Error from the file '" + tempName + "' to the file '" + destination + "'" +
	                             (error ? std::string(": ") + std::strerror(error) : std::string())),
	      Error(error)
	{
	}
	int Error = 0; // the system's error code, 0 when unknown
};

// ---------------------------------------------------------------------------------------------
// File utilities. Names may be "archive@entry" (big file) or "pack@@entry" (XML pack) where a
// function says so. Failures are reported by the result and a log line.

class CFile
{
public:
	typedef void (*TFileChangeCallback)(const std::string& fileName);

	// Name parts. The separator is the last '/', else the last '\', else the last '@'.
	static std::string getFilename(const std::string& path);
	static std::string getFilenameWithoutExtension(const std::string& path);
	static std::string getExtension(const std::string& path);
	static std::string getPath(const std::string& path);

	static bool fileExists(const std::string& path);
	static bool isDirectory(const std::string& path);
	// Can be opened for reading (false for a directory).
	static bool isOpenable(const std::string& path);
	// Why a CIFile cannot read path, in a user's words ("it is a folder", "the file is empty", the
	// system's reason); empty when nothing stands in the way.
	static std::string whyNotReadable(const std::string& path);
	// A file that is neither plain nor a folder (a device, a pipe), links followed.
	static bool isSpecialFile(const std::string& path);
	// False, with errno, for a plain file the process may not write (read-only, say): a writer
	// through a temporary file leaves it as a writer that opens it would.
	static bool mayReplace(const std::string& path);
	static bool createEmptyFile(const std::string& path);

	// base + "%03d" + ext, the first that does not exist; empty when all 999 exist.
	static std::string makeUniqueFilename(const std::string& name);
	// destination + ".tmp" + the first free number from 0 (a name too long for the suffix cut
	// short before it).
	static void getTemporaryOutputFilename(const std::string& destination, std::string& tempName);
	// The same name, made new for writing with the mode a new file gets (never a file or a link
	// that stands there, the next number then): its descriptor, or -1 with errno.
	static int createTemporaryOutputFile(const std::string& destination, std::string& tempName);

	// 64-bit sizes (0 on failure): files past 4 GiB are not wrapped.
	static uint64 getFileSize(const std::string& name);
	static uint64 getFileSize(FILE* file);

	// Seconds since 1970-01-01 UTC, 0 on failure.
	static uint32 getFileModificationDate(const std::string& name);
	static bool setFileModificationDate(const std::string& name, uint32 modTime);
	static uint32 getFileCreationDate(const std::string& name);

	static void addFileChangeCallback(const std::string& name, TFileChangeCallback cb);
	static void removeFileChangeCallback(const std::string& name);
	static void checkFileChange(uint64 period = 1000);

	static bool copyFile(const std::string& dest, const std::string& src, bool failIfExists = false,
	                     IProgressCallback* progress = nullptr);
	static bool moveFile(const char* dest, const char* src);
	static bool quickFileCompare(const std::string& fileName0, const std::string& fileName1);
	static bool thoroughFileCompare(const std::string& fileName0, const std::string& fileName1,
	                                uint32 maxBufSize = 1024 * 1024 * 2);

	static bool createDirectory(const std::string& path);
	// True when the whole tree exists at the end.
	static bool createDirectoryTree(const std::string& path);
	static bool deleteDirectory(const std::string& path);
	static bool setRWAccess(const std::string& path);
	static bool deleteFile(const std::string& path);
	static bool makePathRelative(const char* basePath, std::string& relativePath);

	// Durable replacement of a file: the writer flushes its temporary and syncs it (syncFile),
	// then replaceFile renames it over the destination and syncs the folder that holds both
	// (paths as the disk spells them). A device or a pipe is written into, not replaced.
	static bool syncFile(int fd, const std::string& path);
	// The file's data alone, for a file whose size and blocks are on the disk already.
	static bool syncFileData(int fd, const std::string& path);
	// What a replacement leaves to its caller when asked to (finishReplace does it): the sync of
	// the folder of Path, and the release of the file replaced, held open (Replaced, -1 for none)
	// so that the rename does not wait while the system frees it.
	struct SReplaceLeft
	{
		std::string Path;
		int Replaced = -1;
	};
	// left, when given, gets what is left to do (left as it was when nothing was renamed).
	static bool replaceFile(const std::string& temporary, const std::string& destination, SReplaceLeft* left = nullptr);
	// Releases the file replaced, then syncs the folder; left is then empty.
	static void finishReplace(SReplaceLeft& left);
	// Best effort: some file systems cannot sync a folder.
	static bool syncFolderOf(const std::string& path);
	// Test seam: told ("sync", path), ("data sync", path), ("rename", destination) and ("folder",
	// folder) as they happen.
	using TSyncObserver = void (*)(const char* step, const std::string& path);
	static void setSyncObserver(TSyncObserver observer);
};

// Copies or moves a file. A move never replaces an existing destination; a copy does.
bool CopyMoveFile(const std::string& dest, const std::string& src, bool copyFile, bool failIfExists = false,
                  IProgressCallback* progress = nullptr);

// ---------------------------------------------------------------------------------------------
// Input file stream over a plain file, "archive@entry" or "pack@@entry".

class CIFile : public IStream
{
public:
	CIFile();
	explicit CIFile(const std::string& path, bool text = false);
	~CIFile() override;

	CIFile(const CIFile&) = delete;
	CIFile& operator=(const CIFile&) = delete;

	bool open(const std::string& path, bool text = false);
	void close();

	void setCacheFileOnOpen(bool newState) { _CacheFileOnOpen = newState; }
	void setAsyncLoading(bool newState) { _AsyncLoading = newState; }
	void setAllowArchiveCacheOnOpen(bool newState) { _AllowArchiveCacheOnOpen = newState; }

	bool seek(sint32 offset, IStream::SeekOrigin origin) override;
	sint32 getPos() const override;
	std::string getStreamName() const override;
	uint32 getStreamSize() const override;

	void serialBuffer(uint8* buf, uint32 len) override;
	void serialBit(bool& bit) override;

protected:
	bool hasRawArithmetic() const override;

public:
	void readLine(char* buffer, uint32 bufferSize);
	bool isAtEnd() const;
	void flush();

	static void getRecentlyOpenedFiles(std::vector<std::string>& result);
	static void clearRecentlyOpenedFiles();

private:
	bool loadCache();
	bool isOpen() const;
	void readUncached(uint8* buf, uint32 len);

	FILE* _File;
	std::string _FileName;
	bool _AsyncLoading;
	bool _CacheFileOnOpen;
	bool _AllowArchiveCacheOnOpen;
	uint8* _Cache;
	// 64-bit, so that relative seeks reach the whole of a file of up to 4 GiB.
	sint64 _ReadPos;
	uint32 _FileSize;
	bool _KeepArchiveOpen;
	bool _InBigFile;
	bool _InXMLPack;
	uint32 _EntryOffset;
	// Uncached: the entry's bytes from _AheadPos on, read ahead for short reads, at _AheadData in
	// _Ahead; _Bounce carries long reads that cannot go straight to their destination.
	std::unique_ptr<uint8[]> _Ahead;
	std::unique_ptr<uint8[]> _Bounce;
	uint8* _AheadData;
	uint32 _AheadPos;
	uint32 _AheadLength;
};

// ---------------------------------------------------------------------------------------------
// Output file stream, writing the destination directly or through a temporary file that
// replaces it on close.

class COFile : public IStream
{
public:
	COFile();
	explicit COFile(const std::string& path, bool append = false, bool text = false, bool useTempFile = false);
	// Closes without committing: a temporary file is removed, the destination left as it was.
	~COFile() override;

	COFile(const COFile&) = delete;
	COFile& operator=(const COFile&) = delete;

	bool open(const std::string& path, bool append = false, bool text = false, bool useTempFile = false);
	// Closes and commits; throws ERenameError when the temporary file cannot replace the
	// destination, EWriteError when the data could not be written out. A failed commit leaves
	// the destination as it was and the new data in the temporary file.
	void close();

	bool seek(sint32 offset, IStream::SeekOrigin origin) override;
	sint32 getPos() const override;
	std::string getStreamName() const override;

	void serialBuffer(uint8* buf, uint32 len) override;
	void serialBit(bool& bit) override;

protected:
	bool hasRawArithmetic() const override;

public:
	void flush();
	// Writes the data out to the disk now, as close does before a temporary file replaces the
	// destination: close then has only the rest to do, unless more is written. False when it
	// cannot; close then throws as it would have.
	bool sync();
	// Each write then goes to the file at once, in one system call, not through the stream's
	// buffer: for data made whole in memory first. Before the first write only; false when the
	// file is not open or it cannot be done.
	bool unbuffer();
	// Before the first write: gives the file size bytes of zeros now and syncs them, so that
	// once exactly size bytes are written over them only the data is synced again, which is
	// quicker than a sync of a file that grew. A file written shorter is cut to what was written
	// when it is synced, one written longer is synced whole. False when it cannot (a file opened
	// to append among them); the file is then synced as any other.
	bool reserve(uint64 size);
	bool isOpen() const { return _File != nullptr; }
	// The next close that renames the temporary file over the destination leaves what follows
	// the rename to the caller (CFile::replaceFile).
	void leaveReplaceEnd(CFile::SReplaceLeft* left) { _ReplaceLeft = left; }
	// Why the last write, sync or close since open failed (an errno value, kept after close
	// throws); 0 when none did.
	int writeError() const { return _WriteError; }

private:
	void internalClose(bool commit);
	// Flushes the stream and syncs the file, as reserved; false, with errno, when it cannot.
	bool flushAndSync();

	FILE* _File;
	std::string _FileName;
	std::string _TempFileName;
	// Since the last write: synced, and the error sync met (0 for none).
	bool _Synced = false;
	int _SyncError = 0;
	int _WriteError = 0;
	// The bytes reserve gave the file (0: none), whether they are synced, and the end of what was
	// written since.
	uint64 _Reserved = 0;
	bool _ReserveSynced = false;
	uint64 _WrittenEnd = 0;
	CFile::SReplaceLeft* _ReplaceLeft = nullptr;
};

} // namespace VXMISC

#endif
