// Reader of big files (.bnp): archives of files packed end to end, followed by a table of their
// names, sizes and offsets. Entries are named "archive.bnp@entry".
#ifndef VX_BIG_FILE_H
#define VX_BIG_FILE_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "vyx/misc/app_context.h"
#include "vyx/misc/tds.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CBigFile
{
	VXMISC_SAFE_SINGLETON_DECL(CBigFile)

public:
	// Flags of add.
	enum
	{
		KeepOpen = 1,   // the archive's handles stay open, one per thread, owned by the reader
		CacheOnOpen = 2 // input streams load its entries whole when they open them
	};

	struct CArchiveEntry
	{
		const char* Name; // into CArchive::Names
		uint32 Size;
		uint32 Offset;
	};

	struct CArchive
	{
		std::string Path;
		std::vector<char> Names; // every lower-cased name and its 0 byte, ascending
		std::vector<CArchiveEntry> Entries;
		uint32 HandleSlot = 0;
		bool CacheFileOnOpen = false;
		bool KeepOpen = false;
	};

	// A record of an archive's table: its name as stored, its size and offset.
	struct CTableRecord
	{
		std::string Name;
		uint32 Size;
		uint32 Offset;
	};

	// Reads the table of an open archive, in table order, checking every count, name and extent
	// against the file. False, with a warning naming the path, when it is damaged; the records
	// read before the damage are kept.
	static bool readTable(FILE* file, const std::string& path, std::vector<CTableRecord>& records);

	// Registers an archive under its lower-cased file name. A damaged table is refused with a
	// warning; a failed add registers nothing.
	bool add(const std::string& path, uint32 flags);
	// Unregisters the archive stored under exactly this key.
	void remove(const std::string& key);
	void removeAll();

	bool isArchiveAdded(const std::string& path);
	std::string getArchivePath(const std::string& path);
	// Entry names in table order; false (vector untouched) for an unknown archive.
	bool listEntries(const std::string& key, std::vector<std::string>& entries);
	void listArchives(std::vector<std::string>& archives);

	// A handle on the archive of "archive@entry", not positioned, with the entry's size and
	// offset. With keepOpen the handle is the thread's and stays the reader's; otherwise the
	// caller closes it. Null when unknown or unopenable.
	FILE* getFile(const std::string& name, uint32& size, uint32& offset, bool& cacheOnOpen, bool& keepOpen);
	bool getFileInfo(const std::string& name, uint32& size, uint32& offset);
	// The stored lower-cased name of an entry, or null.
	const char* getEntryNamePointer(const std::string& entryName, const std::string& archivePath);

	// Closes the calling thread's handles; a thread that used big files calls it before it ends.
	void currentThreadFinished();

private:
	CBigFile();
	~CBigFile();

	typedef std::vector<FILE*> THandleTable;

	THandleTable& threadHandles();
	FILE*& threadHandle(uint32 slot);
	static bool readArchiveTable(FILE* file, CArchive& archive);
	bool lookup(const std::string& name, CArchive*& archive, CArchiveEntry*& entry);
	const CArchiveEntry* findEntry(const CArchive& archive, const std::string& lowerName) const;

	CTDS _ThreadHandles;
	uint32 _NextHandleSlot;
	std::map<std::string, CArchive> _Archives;
};

} // namespace VXMISC

#endif
