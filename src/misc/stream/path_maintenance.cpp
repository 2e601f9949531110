// Search-path maintenance: extension remapping, big files and XML packs, removal of big files,
// the packed read-only form and its search, display and clearing.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_set>

#include "vyx/misc/big_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/progress_callback.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/xml_pack.h"

namespace VXMISC
{

namespace
{

// Keeps the container's map of file names in step with extension pairs and archives, and switches
// it between two forms: an editable map and a sorted read-only array. Files listed by an archive
// go in through insertFileInMap with a place that names the archive, and each matching extension
// pair adds a second, remapped entry with the same place. memoryCompress moves the map into the
// array that MCfind and listPacked read, and memoryExpand rebuilds the map from it. While the
// packed flag is set the map is empty, so remapping, big-file changes and clearMap are refused
// until the container is expanded.
bool isBigFileLocation(const char* location)
{
	return location && std::strchr(location, '@') && !std::strstr(location, "@@");
}

// Case-blind order of the packed search: unsigned bytes through tolower, the shorter first.
int caselessCompare(const char* a, const char* b)
{
	for (;; ++a, ++b)
	{
		// tolower is defined only for unsigned char values and EOF, so a plain char holding a byte
		// above 127 must be cast first.
		int ca = std::tolower(static_cast<unsigned char>(*a));
		int cb = std::tolower(static_cast<unsigned char>(*b));
		// Stops at the first difference or at a shared end. For "Ab" and "abc" the third step
		// compares 0 with 'c' and returns -99, which puts the shorter name first.
		if (ca != cb || ca == 0)
			return ca - cb;
	}
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Extension remapping

sint32 CFileContainer::findRemap(const std::string& ext1, const std::string& ext2) const
{
	// The comparison is exact, so callers must pass both extensions in lower case, the form in
	// which remapExtension stores them. The index returned is what remapExtension uses to erase a
	// pair.
	for (std::size_t i = 0; i < _ExtensionRemaps.size(); ++i)
		if (_ExtensionRemaps[i].first == ext1 && _ExtensionRemaps[i].second == ext2)
			return sint32(i);
	return -1;
}

// With substitute set, records the pair ext1 to ext2 and adds twins for the files already in the
// map; without it, drops the pair and the twins made for it. Both extensions are lowered first, so
// the case given by the caller does not matter.
void CFileContainer::remapExtension(const std::string& ext1, const std::string& ext2, bool substitute)
{
	vxassert(!_MemoryCompressed);
	if (_MemoryCompressed)
		return;
	const std::string e = toLower(ext1), f = toLower(ext2);
	if (e.empty() || f.empty())
	{
		vxwarning("PATH: CPath::remapExtension(%s, %s, %d): can't remap empty extension", e.c_str(), f.c_str(),
		          substitute ? 1 : 0);
		return;
	}
	if (e == "bnp" || f == "bnp")
	{
		vxwarning("PATH: CPath::remapExtension(%s, %s, %d): you can't remap a big file", e.c_str(), f.c_str(),
		          substitute ? 1 : 0);
		return;
	}

	if (substitute)
	{
		if (findRemap(e, f) != -1)
		{
			vxwarning("PATH: CPath::remapExtension(%s, %s, %d): remapping already set", e.c_str(), f.c_str(), 1);
			return;
		}
		// The pair is stored as well as applied, because addSearchBigFile and addSearchXmlpackFile
		// walk this list for each file they add later.
		_ExtensionRemaps.emplace_back(e, f);

		// Twins of the entries already there, the same as those the pair gives files added after
		// it: any case of the extension matches, and a twin keeps the spelling of the file it
		// stands for, so that its place names that file. Collected first, so the new ones are
		// not walked.
		struct CTwin
		{
			std::string Name, Place, Extension;
		};
		std::vector<CTwin> twins;
		for (const TEntries::value_type& entry : _Entries)
		{
			const CFileLocation& location = entry.second;
			// Twins are not remapped again, so pairs do not chain: with tga to dds and dds to png,
			// a tga file gets a dds twin but no png twin.
			if (location.IsRemapped)
				continue;
			const char* ext = _ExtMapper.get(location.ExtId);
			const std::string& fileName = location.FileName;
			std::string::size_type dot = fileName.rfind('.');
			if (!ext || e != toLower(ext) || dot == std::string::npos)
				continue;
			const char* path = _PathMapper.get(location.PathId);
			// For "Wall.TGA" in "gfx/" and the pair tga to dds, this collects the name "Wall.dds",
			// the place "gfx/Wall.TGA" and the extension "TGA".
			twins.push_back(
			    {fileName.substr(0, dot + 1) + f, std::string(path ? path : "") + fileName, fileName.substr(dot + 1)});
		}
		for (const CTwin& twin : twins)
			insertFileInMap(twin.Name, twin.Place, true, twin.Extension);
		return;
	}

	sint32 n = findRemap(e, f);
	vxassert(n != -1);
	if (n == -1)
		return;
	_ExtensionRemaps.erase(_ExtensionRemaps.begin() + n);
	// The twins made for this pair: remapped, real extension e (in any case: files added from
	// directories keep the spelling of their extension), key ending in '.' and f.
	const std::string suffix = "." + f;
	// All three conditions are needed. Dropping tga to dds must leave a real wall.dds alone, since
	// it is not remapped, and also a twin made from wall.png, since its recorded extension is png.
	// Taking the iterator that erase returns keeps the walk valid.
	for (TEntries::iterator it = _Entries.begin(); it != _Entries.end();)
	{
		const CFileLocation& location = it->second;
		const char* ext = _ExtMapper.get(location.ExtId);
		const std::string& key = it->first;
		if (location.IsRemapped && ext && e == toLower(ext) && key.size() > suffix.size() &&
		    key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
			it = _Entries.erase(it);
		else
			++it;
	}
}

// ---------------------------------------------------------------------------------------------
// Archives

void CFileContainer::addSearchBigFile(const std::string& sBigFilename, bool recurse, bool alternative,
                                      IProgressCallback* progress)
{
	const int rec = recurse ? 1 : 0, alt = alternative ? 1 : 0;
	const char* name = sBigFilename.c_str();
	if (sBigFilename.empty())
	{
		vxwarning("PATH: CPath::addSearchBigFile(%s, %d, %d): can't add empty file, skip it", name, rec, alt);
		return;
	}
	if (!CFile::fileExists(sBigFilename))
	{
		vxwarning("PATH: CPath::addSearchBigFile(%s, %d, %d): '%s' is not found, skip it", name, rec, alt, name);
		return;
	}
	if (CFile::isDirectory(sBigFilename))
	{
		vxwarning("PATH: CPath::addSearchBigFile(%s, %d, %d): '%s' is not a file, skip it", name, rec, alt, name);
		return;
	}
	vxassert(!_MemoryCompressed);
	if (_MemoryCompressed)
		return;

	// This handle is the one the table is read from further down, so it stays open until the end
	// and each later way out has to close it.
	FILE* handle = std::fopen(toDiskPath(sBigFilename).c_str(), "rb");
	if (!handle)
	{
		vxwarning("PATH: CPath::addSearchBigFile(%s, %d, %d): can't open file, skip it", name, rec, alt);
		return;
	}
	if (!CBigFile::getInstance().add(sBigFilename, CBigFile::KeepOpen | CBigFile::CacheOnOpen))
	{
		vxwarning("PATH: CPath::addSearchBigFile(%s, %d, %d): can't add the big file", name, rec, alt);
		std::fclose(handle);
		return;
	}

	const std::string bigName = CFile::getFilename(sBigFilename);
	// The archive itself becomes an entry under its own file name. Its place is the ordinary path,
	// without '@', which is why removeBigFiles has to erase this entry separately.
	insertFileInMap(bigName, sBigFilename, false, CFile::getExtension(bigName));

	// The table in its own order, as the reader read it when it took the archive; should the file
	// have changed since, the records before the damage still go in.
	std::vector<CBigFile::CTableRecord> records;
	CBigFile::readTable(handle, sBigFilename, records);
	const std::size_t count = records.size();
	for (std::size_t i = 0; i < count; ++i)
	{
		// Gives the callback this record's share of the whole: with 4 records, the second covers
		// 0.25 to 0.5. An empty table skips the loop, so there is no division by zero.
		CProgressStep step(progress, float(i) / float(count), float(i + 1) / float(count));
		const std::string lower = toLower(records[i].Name);
		if (lower.empty())
			vxwarning("PATH: CPath::addSearchBigFile(%s, %d, %d): can't add empty file, skip it", name, rec, alt);
		else
		{
			const std::string place = bigName + "@" + lower;
			const std::string ext = toLower(CFile::getExtension(lower));
			insertFileInMap(lower, place, false, ext);
			for (const std::pair<std::string, std::string>& r : _ExtensionRemaps)
				if (r.first == ext)
					insertFileInMap(CFile::getFilenameWithoutExtension(lower) + "." + r.second, place, true, r.first);
		}
	}
	std::fclose(handle);
}

void CFileContainer::addSearchXmlpackFile(const std::string& sXmlpackFilename, bool recurse, bool alternative,
                                          IProgressCallback* progress)
{
	const int rec = recurse ? 1 : 0, alt = alternative ? 1 : 0;
	const char* name = sXmlpackFilename.c_str();
	if (sXmlpackFilename.empty())
	{
		vxwarning("PATH: CPath::addSearchXmlpackFile(%s, %d, %d): can't add empty file, skip it", name, rec, alt);
		return;
	}
	if (!CFile::fileExists(sXmlpackFilename))
	{
		vxwarning("PATH: CPath::addSearchXmlpackFile(%s, %d, %d): '%s' is not found, skip it", name, rec, alt, name);
		return;
	}
	if (CFile::isDirectory(sXmlpackFilename))
	{
		vxwarning("PATH: CPath::addSearchXmlpackFile(%s, %d, %d): '%s' is not a file, skip it", name, rec, alt, name);
		return;
	}
	// Nothing is read through this handle; opening it shows that the file is readable before the
	// pack reader is asked to take it.
	FILE* handle = std::fopen(toDiskPath(sXmlpackFilename).c_str(), "rb");
	if (!handle)
	{
		vxwarning("PATH: CPath::addSearchXmlpackFile(%s, %d, %d): can't open file, skip it", name, rec, alt);
		return;
	}
	if (!CXMLPack::getInstance().add(sXmlpackFilename))
	{
		vxwarning("PATH: CPath::addSearchXmlpackFile(%s, %d, %d): can't add the xml pack file", name, rec, alt);
		std::fclose(handle);
		return;
	}

	const std::string packName = CFile::getFilename(sXmlpackFilename);
	insertFileInMap(packName, sXmlpackFilename, false, CFile::getExtension(packName));

	std::vector<std::string> names;
	CXMLPack::getInstance().listFiles(sXmlpackFilename, names);
	const std::size_t n = names.size();
	for (std::size_t i = 0; i < n; ++i)
	{
		CProgressStep step(progress, float(i) / float(n), float(i + 1) / float(n));
		// Unlike a big-file place, this one keeps the full path of the pack and the spelling of
		// the entry. The doubled '@' is what makes isBigFileLocation turn it down.
		const std::string place = sXmlpackFilename + "@@" + names[i];
		const std::string ext = toLower(CFile::getExtension(names[i]));
		insertFileInMap(names[i], place, false, ext);
		// A twin records the extension as the pack spells it, so that its place names the entry.
		for (const std::pair<std::string, std::string>& r : _ExtensionRemaps)
			if (r.first == ext)
				insertFileInMap(CFile::getFilenameWithoutExtension(names[i]) + "." + r.second, place, true,
				                CFile::getExtension(names[i]));
	}
	std::fclose(handle);
}

void CFileContainer::removeBigFiles(const std::vector<std::string>& bnpFilenames)
{
	vxassert(!isMemoryCompressed());
	if (isMemoryCompressed())
		return;

	// Locations match the big file's name whatever the case it was registered with.
	std::unordered_set<uint32> locations;
	for (const std::string& bnp : bnpFilenames)
	{
		// Any folder in the given name is dropped, so "packs/Data.bnp" is looked for as the
		// location "data.bnp@".
		const std::string lower = toLower(CFile::getFilename(bnp));
		const std::string wanted = lower + "@";
		for (uint32 id = 0; id < _PathMapper.getCount(); ++id)
		{
			const char* location = _PathMapper.get(id);
			// Several ids can match, one for each spelling of the same archive name, so the loop
			// does not stop at the first.
			if (location && toLower(location) == wanted)
				locations.insert(id);
		}
		CBigFile::getInstance().remove(lower);
		// The archive's own entry has a plain folder as its location, so the sweep by location
		// below would miss it.
		_Entries.erase(lower);
	}
	if (locations.empty())
		return;

	// Aliases go before the general sweep, because an alias is recognised by looking up its
	// target, and that lookup needs the target still in the map.
	for (std::map<std::string, std::string>::iterator alias = _FileAliases.begin(); alias != _FileAliases.end();)
	{
		TEntries::iterator target = _Entries.find(alias->second);
		if (target != _Entries.end() && locations.count(target->second.PathId))
		{
			_Entries.erase(target);
			alias = _FileAliases.erase(alias);
		}
		else
			++alias;
	}
	// Removes the remaining entries of the archives by location id. Twins go too, as they share
	// the location of the file they stand for.
	for (TEntries::iterator it = _Entries.begin(); it != _Entries.end();)
	{
		if (locations.count(it->second.PathId))
			it = _Entries.erase(it);
		else
			++it;
	}
}

// ---------------------------------------------------------------------------------------------
// Packed form

void CFileContainer::memoryCompress()
{
	// Works in two passes over the unchanged map: the first finds which names the reader already
	// holds and adds up the room for the others, the second copies those names and builds the
	// array. The array keeps the map's order of lower-case keys, which the binary search in MCfind
	// relies on.
	if (_MemoryCompressed)
		return;
	_ExtMapper.memoryCompress();
	_PathMapper.memoryCompress();
	vxinfo("PATH: Number of file: %d, extension: %d, path: %d", int(_Entries.size()), int(_ExtMapper.getCount()),
	       int(_PathMapper.getCount()));

	// Names of big-file entries are the reader's own; every other name goes to the block. An
	// entry the reader does not know keeps a copy of its name.
	std::vector<const char*> storedNames;
	storedNames.reserve(_Entries.size());
	std::size_t room = 0;
	for (const TEntries::value_type& entry : _Entries)
	{
		const CFileLocation& location = entry.second;
		const char* stored = nullptr;
		const char* path = _PathMapper.get(location.PathId);
		// A twin's name exists only in this container, not in the archive, so it is not asked of
		// the reader and goes to the block.
		if (!location.IsRemapped && isBigFileLocation(path))
		{
			std::string bigFile(path);
			// Drops the closing '@' of the location, turning "data.bnp@" into "data.bnp", the name
			// by which the reader knows the archive.
			bigFile.erase(bigFile.size() - 1);
			stored = CBigFile::getInstance().getEntryNamePointer(location.FileName, toLower(bigFile));
			if (!stored)
				vxerror("memoryCompress: failed to find named file in big file: %s", path);
		}
		// One more byte for the terminator: two names of 5 characters, both without a reader's
		// pointer, need 12 bytes.
		if (!stored)
			room += location.FileName.size() + 1;
		storedNames.push_back(stored);
	}

	std::unique_ptr<char[]> block(new char[room ? room : 1]());
	std::vector<CPackedLocation> packed;
	packed.reserve(_Entries.size());
	std::size_t at = 0, i = 0;
	for (const TEntries::value_type& entry : _Entries)
	{
		const CFileLocation& location = entry.second;
		CPackedLocation p;
		// storedNames has one element per map entry in the same order, so the map must not change
		// between the two passes.
		p.FileName = storedNames[i++];
		if (!p.FileName)
		{
			std::memcpy(block.get() + at, location.FileName.c_str(), location.FileName.size() + 1);
			p.FileName = block.get() + at;
			at += location.FileName.size() + 1;
		}
		p.PathId = location.PathId;
		p.ExtId = location.ExtId;
		p.IsRemapped = location.IsRemapped;
		packed.push_back(p);
	}
	// Moving the unique_ptr hands over the block without moving its bytes, so the name pointers
	// already stored in the array stay valid.
	_NameBlock = std::move(block);
	_PackedEntries.swap(packed);
	TEntries().swap(_Entries);
	_MemoryCompressed = true;
}

void CFileContainer::memoryExpand()
{
	if (!_MemoryCompressed)
		return;
	_ExtMapper.memoryExpand();
	_PathMapper.memoryExpand();
	for (const CPackedLocation& p : _PackedEntries)
	{
		CFileLocation location;
		// Copies the name into a string of its own. This has to happen before the block is
		// released below, since the packed name may point into it.
		location.FileName = p.FileName;
		location.PathId = p.PathId;
		location.ExtId = p.ExtId;
		location.IsRemapped = p.IsRemapped;
		_Entries.emplace(toLower(CFile::getFilename(location.FileName)), std::move(location));
	}
	// Swapping with an empty vector gives the memory back, where clear would keep the capacity.
	std::vector<CPackedLocation>().swap(_PackedEntries);
	_NameBlock.reset();
	_MemoryCompressed = false;
}

// Binary search in the packed array, blind to case. The pointer returned leads into that array, so
// it must not be used after memoryExpand.
const CFileContainer::CPackedLocation* CFileContainer::MCfind(const std::string& key) const
{
	vxassert(_MemoryCompressed);
	if (!_MemoryCompressed)
		return nullptr;
	std::vector<CPackedLocation>::const_iterator it = std::lower_bound(
	    _PackedEntries.begin(), _PackedEntries.end(), key,
	    [](const CPackedLocation& p, const std::string& k) { return caselessCompare(p.FileName, k.c_str()) < 0; });
	// lower_bound gives the first name not less than the key, which may be another one: searching
	// b.tga among a.tga and c.tga stops at c.tga, so equality has to be tested.
	if (it != _PackedEntries.end() && caselessCompare(it->FileName, key.c_str()) == 0)
		return &*it;
	return nullptr;
}

// Appends the matching packed names to filenames without clearing it. Extensions and parts are
// compared with their case, and part is looked for in the file name or in the location, depending
// on kind.
void CFileContainer::listPacked(TListKind kind, const std::string& extension, const std::string& part,
                                std::vector<std::string>& filenames)
{
	for (const CPackedLocation& p : _PackedEntries)
	{
		const char* ext = _ExtMapper.get(p.ExtId);
		const bool extensionMatches = extension.empty() || (ext && extension == ext);
		bool wanted;
		if (kind == ListByExtension)
			wanted = extensionMatches;
		else if (part.empty())
			wanted = true;
		else if (kind == ListByNamePart)
			wanted = std::strstr(p.FileName, part.c_str()) && extensionMatches;
		else
		{
			const char* location = _PathMapper.get(p.PathId);
			wanted = location && std::strstr(location, part.c_str()) && extensionMatches;
		}
		if (wanted)
			filenames.emplace_back(p.FileName);
	}
}

// ---------------------------------------------------------------------------------------------
// Display and clearing

void CFileContainer::display()
{
	vxinfo("PATH: Contents of the map:");
	vxinfo("PATH: %-25s %-5s %-5s %s", "filename", "ext", "remap", "full path");
	vxinfo("PATH: ----------------------------------------------------");
	// One row printer for both forms. An id the mappers cannot resolve prints as an empty string,
	// because a null pointer must not reach %s. The first column is the stored file name when
	// packed and the map key otherwise.
	auto line = [this](const char* name, uint32 pathId, uint32 extId, uint32 remapped)
	{
		const char* ext = _ExtMapper.get(extId);
		const char* path = _PathMapper.get(pathId);
		vxinfo("PATH: %-25s %-5s %-5d %s", name, ext ? ext : "", int(remapped), path ? path : "");
	};
	if (_MemoryCompressed)
		for (const CPackedLocation& p : _PackedEntries)
			line(p.FileName, p.PathId, p.ExtId, p.IsRemapped);
	else
		for (const TEntries::value_type& e : _Entries)
			line(e.first.c_str(), e.second.PathId, e.second.ExtId, e.second.IsRemapped);
	vxinfo("PATH: ");
	vxinfo("PATH: Contents of the alternative directory:");
	for (const std::string& dir : _AltPaths)
		vxinfo("PATH: '%s'", dir.c_str());
	vxinfo("PATH: ");
	vxinfo("PATH: Contents of the remapped entension table:");
	for (const std::pair<std::string, std::string>& r : _ExtensionRemaps)
		vxinfo("PATH: '%s' -> '%s'", r.first.c_str(), r.second.c_str());
	vxinfo("PATH: End of display");
}

// Empties the map and drops all big files from the reader together, since the entries refer to
// those archives. The remapping pairs and alternative paths stay, so they apply to files added
// afterwards.
void CFileContainer::clearMap()
{
	vxassert(!_MemoryCompressed);
	if (_MemoryCompressed)
		return;
	_Entries.clear();
	CBigFile::getInstance().removeAll();
}

// Only the list of folders is emptied; entries already in the map stay.
void CFileContainer::clearAltPaths()
{
	_AltPaths.clear();
}

void CFileContainer::quietDuplicate(const std::string& filename)
{
	_QuietDuplicates.push_back(filename);
}

} // namespace VXMISC
