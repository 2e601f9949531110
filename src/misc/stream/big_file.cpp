/*
 * Indexes archives that hold many files, and finds an entry's size and offset from a name of the
 * form archive@entry. add reads and checks the table at the end of the archive, then stores the
 * entries sorted by lower-case name so that lookups can search by halves. Open handles are kept
 * per thread, in a table indexed by the archive's slot, so threads do not disturb each other's
 * file position. A thread that used them must call currentThreadFinished before it ends. The
 * archive map itself is not locked here.
 */
#include "vyx/misc/big_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "vyx/misc/app_context.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

namespace
{

// ASCII-only lower-casing, as names are stored.
std::string lowerName(const std::string& s)
{
	return toLower(s);
}

// strcmp compares bytes as unsigned, the same order in which std::string keys sort, so the search
// agrees with the stored order.
bool byteLess(const char* a, const std::string& b)
{
	return std::strcmp(a, b.c_str()) < 0;
}

} // namespace

VXMISC_SAFE_SINGLETON_IMPL(CBigFile)

CBigFile::CBigFile() : _NextHandleSlot(0) {}

CBigFile::~CBigFile()
{
	// Handles belong to their threads (currentThreadFinished) and removeAll frees the tables.
}

// Created on the thread's first use and freed by currentThreadFinished.
CBigFile::THandleTable& CBigFile::threadHandles()
{
	auto* table = static_cast<THandleTable*>(_ThreadHandles.getPointer());
	if (!table)
	{
		table = new THandleTable();
		_ThreadHandles.setPointer(table);
	}
	return *table;
}

// Slots the thread has not used yet read as null. The returned reference points into the vector,
// so a later call with a higher slot can invalidate it.
FILE*& CBigFile::threadHandle(uint32 slot)
{
	THandleTable& table = threadHandles();
	if (table.size() <= slot)
		table.resize(size_t(slot) + 1, nullptr);
	return table[slot];
}

// Archives are keyed by lower-case file name without the directory, so two archives of the same
// name in different directories cannot both be added.
bool CBigFile::add(const std::string& path, uint32 flags)
{
	std::string key = lowerName(CFile::getFilename(path));
	if (_Archives.find(key) != _Archives.end())
	{
		vxwarning("CBigFile::add : bigfile %s already added.", key.c_str());
		return false;
	}

	CArchive archive;
	archive.Path = path;
	// A slot is never given out twice, even after a failed add or a remove, so a handle left in
	// another thread's table cannot be taken for a newer archive's.
	archive.HandleSlot = _NextHandleSlot++;

	FILE*& handle = threadHandle(archive.HandleSlot);
	handle = std::fopen(toDiskPath(path).c_str(), "rb");
	if (!handle)
		return false;

	if (!readArchiveTable(handle, archive) || fseeko(handle, 0, SEEK_SET) != 0)
	{
		std::fclose(handle);
		handle = nullptr;
		return false;
	}

	archive.CacheFileOnOpen = (flags & CacheOnOpen) != 0;
	archive.KeepOpen = (flags & KeepOpen) != 0;
	if (!archive.KeepOpen)
	{
		std::fclose(handle);
		handle = nullptr;
	}
	// Moving the archive keeps the name buffer, so the entries' name pointers stay valid.
	_Archives.emplace(key, std::move(archive));
	return true;
}

// Layout: the last 4 bytes give the table position, where a count is followed by records of a
// length byte, the name and two 4-byte fields. On failure records may hold the entries read so
// far.
bool CBigFile::readTable(FILE* file, const std::string& path, std::vector<CTableRecord>& records)
{
	records.clear();
	struct stat st;
	if (fstat(fileno(file), &st) != 0 || st.st_size < 8)
	{
		vxwarning("CBigFile::add : '%s' is too small to be a big file", path.c_str());
		return false;
	}
	const uint64 fileSize = uint64(st.st_size);

	uint8 word[4];
	if (fseeko(file, off_t(fileSize - 4), SEEK_SET) != 0 || std::fread(word, 4, 1, file) != 1)
		return false;
	const uint64 tablePos = readLE32(word);
	// The table (count + records) lies between T and the last 4 bytes.
	if (tablePos + 4 > fileSize - 4)
	{
		vxwarning("CBigFile::add : '%s' has a damaged table (position %u beyond the file), refused", path.c_str(),
		          uint32(tablePos));
		return false;
	}
	// Records are read one by one through the stream's buffer: a damaged table never makes
	// anything bigger than one name allocated.
	uint64 remaining = fileSize - 4 - tablePos;
	auto take = [&](void* dst, uint32 n)
	{
		if (remaining < n || (n && std::fread(dst, n, 1, file) != 1))
			return false;
		// Counts down what is left of the table, so no record can run into the closing 4 bytes. In
		// a 40-byte file with the table at 20, 12 bytes remain after the count: one record with a
		// 3-byte name.
		remaining -= n;
		return true;
	};
	if (fseeko(file, off_t(tablePos), SEEK_SET) != 0 || !take(word, 4))
		return false;
	const uint32 count = readLE32(word);
	// Each record takes at least 9 bytes: refuse a count the table cannot hold.
	if (uint64(count) * 9 > remaining)
	{
		vxwarning("CBigFile::add : '%s' has a damaged table (%u entries announced), refused", path.c_str(), count);
		return false;
	}
	records.reserve(count);
	for (uint32 i = 0; i < count; ++i)
	{
		uint8 len = 0;
		char nameBytes[255];
		uint8 fields[8];
		if (!take(&len, 1) || !take(nameBytes, len) || !take(fields, 8))
		{
			vxwarning("CBigFile::add : '%s' has a damaged table (record %u truncated), refused", path.c_str(), i);
			return false;
		}
		CTableRecord record{std::string(nameBytes, len), readLE32(fields), readLE32(fields + 4)};
		// Added in 64 bits, because two large 32-bit values could wrap round and pass.
		if (uint64(record.Offset) + record.Size > fileSize)
		{
			vxwarning("CBigFile::add : '%s' has a damaged table (entry '%s' lies beyond the file), refused",
			          path.c_str(), lowerName(record.Name).c_str());
			return false;
		}
		// Names are kept and compared as C strings, so a 0 byte inside one would cut it short.
		if (record.Name.find('\0') != std::string::npos)
		{
			vxwarning("CBigFile::add : '%s' has a damaged table (entry name with a 0 byte), refused", path.c_str());
			return false;
		}
		records.push_back(std::move(record));
	}
	return true;
}

bool CBigFile::readArchiveTable(FILE* file, CArchive& archive)
{
	std::vector<CTableRecord> records;
	if (!readTable(file, archive.Path, records))
		return false;
	// The map sorts the names and drops duplicates. Names are lowered first, so A.TXT and a.txt
	// count as the same entry.
	std::map<std::string, std::pair<uint32, uint32>> sorted; // name -> (size, offset)
	for (CTableRecord& r : records)
		sorted.emplace(lowerName(r.Name), std::make_pair(r.Size, r.Offset)); // the first record wins

	if (!sorted.empty())
	{
		size_t total = 0;
		for (const auto& e : sorted)
			total += e.first.size() + 1;
		// Sized once before any pointer is taken, since growing it later would leave the entries'
		// name pointers dangling. The zero fill supplies the terminators: "ab" and "c" take 5
		// bytes and start at 0 and 3.
		archive.Names.assign(total, 0);
		archive.Entries.reserve(sorted.size());
		size_t at = 0;
		for (const auto& e : sorted)
		{
			std::memcpy(archive.Names.data() + at, e.first.c_str(), e.first.size());
			archive.Entries.push_back(CArchiveEntry{archive.Names.data() + at, e.second.first, e.second.second});
			at += e.first.size() + 1;
		}
	}
	return true;
}

// Closes the handle of the calling thread only; other threads keep theirs until they finish.
// removeAll passes the map's own key, so key must not be read after the erase.
void CBigFile::remove(const std::string& key)
{
	auto it = _Archives.find(key);
	if (it == _Archives.end())
		return;
	auto* table = static_cast<THandleTable*>(_ThreadHandles.getPointer());
	if (table && it->second.HandleSlot < table->size())
	{
		FILE*& handle = (*table)[it->second.HandleSlot];
		if (handle)
			std::fclose(handle);
		handle = nullptr;
	}
	_Archives.erase(it);
}

void CBigFile::removeAll()
{
	while (!_Archives.empty())
		remove(_Archives.begin()->first);
}

bool CBigFile::isArchiveAdded(const std::string& path)
{
	return _Archives.find(CFile::getFilename(path)) != _Archives.end();
}

std::string CBigFile::getArchivePath(const std::string& path)
{
	auto it = _Archives.find(CFile::getFilename(path));
	return it == _Archives.end() ? std::string() : it->second.Path;
}

// Returns the stored lower-case names in sorted order. An unknown archive leaves the output list
// untouched.
bool CBigFile::listEntries(const std::string& key, std::vector<std::string>& entries)
{
	auto it = _Archives.find(lowerName(key));
	if (it == _Archives.end())
		return false;
	entries.clear();
	for (const CArchiveEntry& e : it->second.Entries)
		entries.emplace_back(e.Name);
	return true;
}

void CBigFile::listArchives(std::vector<std::string>& archives)
{
	archives.clear();
	for (const auto& a : _Archives)
		archives.push_back(a.second.Path);
}

const CBigFile::CArchiveEntry* CBigFile::findEntry(const CArchive& archive, const std::string& lowerEntry) const
{
	auto it = std::lower_bound(archive.Entries.begin(), archive.Entries.end(), lowerEntry,
	                           [](const CArchiveEntry& e, const std::string& n) { return byteLess(e.Name, n); });
	// lower_bound gives the first name not less than the one sought, which may be a different
	// name, so equality still has to be checked.
	if (it == archive.Entries.end() || lowerEntry != it->Name)
		return nullptr;
	return &*it;
}

bool CBigFile::lookup(const std::string& name, CArchive*& archive, CArchiveEntry*& entry)
{
	std::string lower = lowerName(name);
	size_t at = lower.find('@');
	if (at == std::string::npos)
		return false;
	auto it = _Archives.find(lower.substr(0, at));
	if (it == _Archives.end() || it->second.Entries.empty())
		return false;
	const CArchiveEntry* e = findEntry(it->second, lower.substr(at + 1));
	if (!e)
		return false;
	archive = &it->second;
	entry = const_cast<CArchiveEntry*>(e);
	return true;
}

// The handle is not moved to the entry: the caller seeks to offset and reads size bytes. With
// keepOpen true it stays in this thread's table and must not be closed by the caller; otherwise it
// is a fresh handle which the caller has to close.
FILE* CBigFile::getFile(const std::string& name, uint32& size, uint32& offset, bool& cacheOnOpen, bool& keepOpen)
{
	CArchive* archive = nullptr;
	CArchiveEntry* entry = nullptr;
	if (!lookup(name, archive, entry))
	{
		vxwarning("BF: Couldn't load '%s'", name.c_str());
		return nullptr;
	}
	vxassert(archive && entry);

	FILE* handle = nullptr;
	if (archive->KeepOpen)
	{
		FILE*& slot = threadHandle(archive->HandleSlot);
		if (!slot)
		{
			slot = std::fopen(toDiskPath(archive->Path).c_str(), "rb");
			if (!slot)
			{
				// Saved at once, as later calls may change errno.
				int err = errno;
				vxwarning("bnp: can't fopen big file '%s' error %d '%s'", archive->Path.c_str(), err,
				          std::strerror(err));
				return nullptr;
			}
		}
		handle = slot;
	}
	else
	{
		handle = std::fopen(toDiskPath(archive->Path).c_str(), "rb");
		if (!handle)
		{
			int err = errno;
			vxwarning("bnp: can't fopen big file '%s' error %d '%s'", archive->Path.c_str(), err, std::strerror(err));
			return nullptr;
		}
	}
	size = entry->Size;
	offset = entry->Offset;
	cacheOnOpen = archive->CacheFileOnOpen;
	keepOpen = archive->KeepOpen;
	return handle;
}

bool CBigFile::getFileInfo(const std::string& name, uint32& size, uint32& offset)
{
	CArchive* archive = nullptr;
	CArchiveEntry* entry = nullptr;
	if (!lookup(name, archive, entry))
	{
		vxwarning("BF: Couldn't find '%s' for info", name.c_str());
		return false;
	}
	vxassert(archive && entry);
	size = entry->Size;
	offset = entry->Offset;
	return true;
}

// The pointer goes into the archive's name buffer, so it is valid until that archive is removed.
// Null means that the archive or the entry was not found.
const char* CBigFile::getEntryNamePointer(const std::string& entryName, const std::string& archivePath)
{
	auto it = _Archives.find(CFile::getFilename(archivePath));
	if (it == _Archives.end() || it->second.Entries.empty())
		return nullptr;
	const CArchiveEntry* e = findEntry(it->second, lowerName(entryName));
	return e ? e->Name : nullptr;
}

// Must run on the thread that is ending, because it sees only that thread's table. Clearing the
// pointer lets a later use start with a new table.
void CBigFile::currentThreadFinished()
{
	auto* table = static_cast<THandleTable*>(_ThreadHandles.getPointer());
	if (!table)
		return;
	for (FILE* f : *table)
		if (f)
			std::fclose(f);
	delete table;
	_ThreadHandles.setPointer(nullptr);
}

} // namespace VXMISC
