// The search-path database: file names to their places on disk or in archives, and the path-string
// and directory-listing functions. CPath is its static face over the context's one CFileContainer.
#ifndef VX_PATH_H
#define VX_PATH_H

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vyx/misc/common.h"
#include "vyx/misc/string_mapper.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class IProgressCallback;

// Thrown by lookup, when asked to, for a name that is nowhere.
class EPathNotFound : public Exception
{
public:
	explicit EPathNotFound(const std::string& filename) : Exception("Path not found for " + filename) {}
};

// Attribute bits of a directory entry.
constexpr uint32 FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr uint32 FILE_ATTRIBUTE_DIRECTORY = 0x10;

// One directory entry as the iterator gives it.
struct CFindData
{
	std::string FileName;
	uint32 Attributes = 0;
};

// Directory iterator. Each handle keeps its own iteration; an entry stays valid until the next
// readdir or closedir on its handle.
void* opendir(const char* path);
const CFindData* readdir(void* handle);
int closedir(void* handle);
bool isdirectory(const CFindData* de);
bool isfile(const CFindData* de);
std::string getname(const CFindData* de);

class CFileContainer
{
public:
	CFileContainer();
	~CFileContainer();
	CFileContainer(const CFileContainer&) = delete;
	CFileContainer& operator=(const CFileContainer&) = delete;

	// Search paths and lookup.
	void addSearchPath(const std::string& path, bool recurse, bool alternative, IProgressCallback* progress = nullptr);
	void addSearchFile(const std::string& file, bool remap = false, const std::string& virtual_ext = "",
	                   IProgressCallback* progress = nullptr);
	void addSearchListFile(const std::string& filename, bool recurse, bool alternative);
	std::string lookup(const std::string& filename, bool throwException = true, bool displayWarning = true,
	                   bool lookupInLocalDirectory = true);
	bool contains(const std::string& filename);
	void listFilesByExtension(const std::string& extension, std::vector<std::string>& filenames);
	void listFilesByNamePart(const std::string& extension, const std::string& namePart,
	                         std::vector<std::string>& filenames);
	void listFilesByPathPart(const std::string& extension, const std::string& pathPart,
	                         std::vector<std::string>& filenames);
	void aliasFile(const std::string& filename, const std::string& target);
	void loadFileAliases(const std::string& aliasFile);

	// The one way an entry enters the map.
	void insertFileInMap(const std::string& filename, const std::string& filepath, bool remap,
	                     const std::string& extension);

	// Maintenance: extension remapping, archives, the packed read-only form, display, clearing.
	void remapExtension(const std::string& ext1, const std::string& ext2, bool substitute);
	sint32 findRemap(const std::string& ext1, const std::string& ext2) const;
	void addSearchBigFile(const std::string& filename, bool recurse, bool alternative,
	                      IProgressCallback* progress = nullptr);
	void addSearchXmlpackFile(const std::string& sXmlpackFilename, bool recurse, bool alternative,
	                          IProgressCallback* progress = nullptr);
	void removeBigFiles(const std::vector<std::string>& bnpFilenames);
	void memoryCompress();
	void memoryExpand();
	bool isMemoryCompressed() const { return _MemoryCompressed; }
	void display();
	void clearMap();
	void clearAltPaths();
	void quietDuplicate(const std::string& filename);

	// Path strings and directory listing.
	std::string normalizePath(const std::string& path, bool addFinalSlash = true) const;
	std::string toWindowsPath(const std::string& path) const;
	std::string currentDirectory() const;
	bool setCurrentPath(const std::string& path);
	std::string makeAbsolutePath(const std::string& path, bool addFinalSlash = true) const;
	void listPathContent(const std::string& path, bool recurse, bool wantDir, bool wantFile,
	                     std::vector<std::string>& result, IProgressCallback* progress = nullptr,
	                     bool showEverything = false);
	std::string getWindowsDirectory() const;
	std::string appDataDirectory(const std::string& subFolder = "");
	std::string tempDirectory();

	// Largest ids the bit fields of an entry hold.
	static constexpr uint32 MaxPathId = 0xffff;
	static constexpr uint32 MaxExtId = 0x7fff;

private:
	struct CFileLocation
	{
		std::string FileName;
		uint32 PathId : 16;
		uint32 ExtId : 15;
		uint32 IsRemapped : 1;
	};

	typedef std::map<std::string, CFileLocation> TEntries;

	// An entry of the packed form: the name points into _NameBlock or into the big-file
	// reader's own name table.
	struct CPackedLocation
	{
		const char* FileName;
		uint32 PathId : 16;
		uint32 ExtId : 15;
		uint32 IsRemapped : 1;
	};

public:
	// The packed entry of a key (any letter case), or null. Packed form only.
	const CPackedLocation* MCfind(const std::string& key) const;

private:
	// The three listings in the packed form: by extension, name part or location part.
	enum TListKind
	{
		ListByExtension,
		ListByNamePart,
		ListByPathPart
	};
	void listPacked(TListKind kind, const std::string& extension, const std::string& part,
	                std::vector<std::string>& filenames);

	// The location string of a place: its directory, archive@ or pack@@ part.
	static std::string locationOf(const std::string& place);
	// The place of an entry, in either form.
	template <class TLocation> std::string placeOf(const TLocation& location);
	// Interns a location and an extension; false when an id field cannot hold them.
	bool internIds(const std::string& location, const std::string& extension, uint32& pathId, uint32& extId,
	               const char* context);
	const CFileLocation* findEntry(const std::string& key) const;
	void listPathContentRec(const std::string& path, bool recurse, bool wantDir, bool wantFile,
	                        std::vector<std::string>& result, IProgressCallback* progress, bool showEverything,
	                        std::vector<std::pair<uint64, uint64>>& ancestors);

	std::vector<std::string> _AltPaths;
	std::vector<std::string> _QuietDuplicates;
	std::map<std::string, std::string> _FileAliases;
	bool _MemoryCompressed;
	CStaticStringMapper _ExtMapper;
	CStaticStringMapper _PathMapper;
	TEntries _Entries;
	std::unique_ptr<char[]> _NameBlock;
	std::vector<CPackedLocation> _PackedEntries;
	// Pairs of (real extension, visible extension), lower case, in the order added.
	std::vector<std::pair<std::string, std::string>> _ExtensionRemaps;
};

// Static face of the database: each call forwards to the context's CFileContainer.
class CPath
{
public:
	static CFileContainer& getInstance();
	static void releaseInstance();

	static void addSearchPath(const std::string& path, bool recurse, bool alternative,
	                          IProgressCallback* progress = nullptr)
	{
		getInstance().addSearchPath(path, recurse, alternative, progress);
	}
	static void addSearchFile(const std::string& file, bool remap = false, const std::string& virtual_ext = "",
	                          IProgressCallback* progress = nullptr)
	{
		getInstance().addSearchFile(file, remap, virtual_ext, progress);
	}
	static void addSearchListFile(const std::string& filename, bool recurse, bool alternative)
	{
		getInstance().addSearchListFile(filename, recurse, alternative);
	}
	static std::string lookup(const std::string& filename, bool throwException = true, bool displayWarning = true,
	                          bool lookupInLocalDirectory = true)
	{
		return getInstance().lookup(filename, throwException, displayWarning, lookupInLocalDirectory);
	}
	static bool contains(const std::string& filename) { return getInstance().contains(filename); }
	// dir + name as the disk spells it, the name's letter case ignored (the exact spelling first);
	// empty when no such file opens there. dir ends with a separator, or is empty for the working
	// folder.
	static std::string lookupInFolder(const std::string& dir, const std::string& name);
	static void listFilesByExtension(const std::string& extension, std::vector<std::string>& filenames)
	{
		getInstance().listFilesByExtension(extension, filenames);
	}
	static void listFilesByNamePart(const std::string& extension, const std::string& namePart,
	                                std::vector<std::string>& filenames)
	{
		getInstance().listFilesByNamePart(extension, namePart, filenames);
	}
	static void listFilesByPathPart(const std::string& extension, const std::string& pathPart,
	                                std::vector<std::string>& filenames)
	{
		getInstance().listFilesByPathPart(extension, pathPart, filenames);
	}
	static void aliasFile(const std::string& filename, const std::string& target)
	{
		getInstance().aliasFile(filename, target);
	}
	static void loadFileAliases(const std::string& aliasFile) { getInstance().loadFileAliases(aliasFile); }

	static void remapExtension(const std::string& ext1, const std::string& ext2, bool substitute)
	{
		getInstance().remapExtension(ext1, ext2, substitute);
	}
	static void addSearchBigFile(const std::string& filename, bool recurse, bool alternative,
	                             IProgressCallback* progress = nullptr)
	{
		getInstance().addSearchBigFile(filename, recurse, alternative, progress);
	}
	static void addSearchXmlpackFile(const std::string& sXmlpackFilename, bool recurse, bool alternative,
	                                 IProgressCallback* progress = nullptr)
	{
		getInstance().addSearchXmlpackFile(sXmlpackFilename, recurse, alternative, progress);
	}
	static void removeBigFiles(const std::vector<std::string>& bnpFilenames)
	{
		getInstance().removeBigFiles(bnpFilenames);
	}
	static void memoryCompress() { getInstance().memoryCompress(); }
	static void memoryExpand() { getInstance().memoryExpand(); }
	static void display() { getInstance().display(); }
	static void clearMap() { getInstance().clearMap(); }
	static void clearAltPaths() { getInstance().clearAltPaths(); }
	static void quietDuplicate(const std::string& filename) { getInstance().quietDuplicate(filename); }

	static std::string normalizePath(const std::string& path, bool addFinalSlash = true)
	{
		return getInstance().normalizePath(path, addFinalSlash);
	}
	static std::string toWindowsPath(const std::string& path) { return getInstance().toWindowsPath(path); }
	static std::string currentDirectory() { return getInstance().currentDirectory(); }
	static bool setCurrentPath(const std::string& path) { return getInstance().setCurrentPath(path); }
	static std::string makeAbsolutePath(const std::string& path, bool addFinalSlash = true)
	{
		return getInstance().makeAbsolutePath(path, addFinalSlash);
	}
	static void listPathContent(const std::string& path, bool recurse, bool wantDir, bool wantFile,
	                            std::vector<std::string>& result, IProgressCallback* progress = nullptr,
	                            bool showEverything = false)
	{
		getInstance().listPathContent(path, recurse, wantDir, wantFile, result, progress, showEverything);
	}
	static std::string getWindowsDirectory() { return getInstance().getWindowsDirectory(); }
	static std::string appDataDirectory(const std::string& subFolder = "")
	{
		return getInstance().appDataDirectory(subFolder);
	}
	static std::string tempDirectory() { return getInstance().tempDirectory(); }

private:
	static CFileContainer* _CachedInstance;
};

} // namespace VXMISC

#endif
