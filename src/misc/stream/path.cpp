/*
 * Keeps a table from lower-cased file names to the places where the files were found, so callers
 * can find a file by its bare name. addSearchPath and addSearchFile fill it through
 * insertFileInMap; lookup reads it first and then probes the alternative directories. Location and
 * extension strings are interned, and each entry holds their ids, which placeOf turns back into a
 * path. Once _MemoryCompressed is set, these adding methods refuse and reads go to a packed table.
 * A small directory iterator serves the scans, and CPath hands out one shared CFileContainer.
 */
#include "vyx/misc/path.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/progress_callback.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

namespace
{

std::string removeTrailingSpaces(std::string s)
{
	while (!s.empty() && s.back() == ' ')
		s.pop_back();
	return s;
}

const char* recText(bool recurse)
{
	return recurse ? "recursive" : "not recursive";
}

const char* altText(bool alternative)
{
	return alternative ? "alternative" : "not alternative";
}

// The iteration behind an opendir handle.
struct CDirIteration
{
	std::string Dir;
	DIR* System = nullptr;
	// Set by the first readdir call, so a directory that fails to open is not tried again on later
	// calls.
	bool Started = false;
	CFindData Data;
};

// Finds dir + name whatever the case of the name on disk: the exact spelling first, else the
// first entry in byte order whose lower-cased name matches. Empty when nothing opens.
std::string probeCaseless(const std::string& dir, const std::string& name)
{
	std::string exact = dir + name;
	if (CFile::isOpenable(exact))
		return exact;
	if (name.empty())
		return std::string();
	void* handle = opendir(dir.c_str());
	if (!handle)
		return std::string();
	const std::string key = toLower(name);
	std::vector<std::string> matches;
	while (const CFindData* de = readdir(handle))
		if (isfile(de) && toLower(de->FileName) == key)
			matches.push_back(de->FileName);
	closedir(handle);
	// readdir gives no fixed order, so sorting makes the choice repeatable: with Foo.TGA and
	// foo.TGA on disk, a search for foo.tga takes Foo.TGA, since capitals sort first.
	std::sort(matches.begin(), matches.end());
	for (const std::string& m : matches)
		if (CFile::isOpenable(dir + m))
			return dir + m;
	return std::string();
}

// Module-wide caches of the well-known directories.
std::mutex DirCacheMutex;
std::string AppDataCache;
std::string TempDirCache;

} // namespace

// ---------------------------------------------------------------------------------------------
// Directory iterator

void* opendir(const char* path)
{
	vxassert(path != NULL);
	if (path == NULL)
		return nullptr;
	vxassert(path[0] != '\0');
	if (path[0] == '\0')
		return nullptr;
	if (!CFile::isDirectory(path))
		return nullptr;
	CDirIteration* it = new CDirIteration;
	it->Dir = path;
	return it;
}

// Returns null at the end and also when the system could not open the directory. The result points
// into the handle and is overwritten by the next call, so copy whatever must last longer.
const CFindData* readdir(void* handle)
{
	vxassert(handle != NULL);
	if (handle == NULL)
		return nullptr;
	CDirIteration* it = static_cast<CDirIteration*>(handle);
	if (!it->Started)
	{
		it->Started = true;
		std::string dir = it->Dir;
		for (char& c : dir)
			if (c == '\\')
				c = '/';
		it->Dir = dir;
		// The leading :: picks the system function; without it the call would reach this
		// namespace's own opendir.
		it->System = ::opendir(dir.c_str());
	}
	if (!it->System)
		return nullptr;
	struct dirent* entry = ::readdir(it->System);
	if (!entry)
		return nullptr;
	it->Data.FileName = entry->d_name;
	// The SYSTEM attribute marks an entry that is neither a directory nor a regular file, such as
	// a socket; isdirectory and isfile both reject it.
	uint32 attributes = FILE_ATTRIBUTE_SYSTEM;
	unsigned char type = entry->d_type;
	// Some file systems do not fill in d_type and report DT_UNKNOWN, so stat settles those entries
	// as well as links.
	if (type == DT_LNK || type == DT_UNKNOWN)
	{
		// Follow links; a dangling one is neither file nor directory.
		std::string full = it->Dir;
		if (full.empty() || full.back() != '/')
			full += '/';
		full += entry->d_name;
		struct stat st;
		if (::stat(full.c_str(), &st) == 0)
			type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
		else
			type = DT_UNKNOWN;
	}
	if (type == DT_DIR)
		attributes = FILE_ATTRIBUTE_DIRECTORY;
	else if (type == DT_REG)
		attributes = 0;
	it->Data.Attributes = attributes;
	return &it->Data;
}

// Null is accepted. System is null when readdir was not called or the directory could not be
// opened, and then only the iteration itself is freed.
int closedir(void* handle)
{
	if (handle)
	{
		CDirIteration* it = static_cast<CDirIteration*>(handle);
		if (it->System)
			::closedir(it->System);
		delete it;
	}
	return 0;
}

bool isdirectory(const CFindData* de)
{
	vxassert(de != NULL);
	return de && (de->Attributes & FILE_ATTRIBUTE_DIRECTORY) && !(de->Attributes & FILE_ATTRIBUTE_SYSTEM);
}

bool isfile(const CFindData* de)
{
	vxassert(de != NULL);
	return de && !(de->Attributes & FILE_ATTRIBUTE_DIRECTORY) && !(de->Attributes & FILE_ATTRIBUTE_SYSTEM);
}

std::string getname(const CFindData* de)
{
	vxassert(de != NULL);
	return de ? de->FileName : std::string();
}

// ---------------------------------------------------------------------------------------------
// Path strings

std::string CFileContainer::normalizePath(const std::string& path, bool addFinalSlash) const
{
	if (path.empty())
		return std::string();
	std::string result = path;
	std::replace(result.begin(), result.end(), '\\', '/');
	if (addFinalSlash && result.back() != '/')
		result += '/';
	return result;
}

// The final backslash is added only for a directory that exists, so the answer depends on the disk
// as well as on the text of the path.
std::string CFileContainer::toWindowsPath(const std::string& path) const
{
	std::string result = path;
	std::replace(result.begin(), result.end(), '/', '\\');
	// The disk knows the path by its forward-slash spelling.
	const std::string onDisk = normalizePath(path, false);
	if (!result.empty() && result.back() != '\\' && CFile::fileExists(onDisk) && CFile::isDirectory(onDisk))
		result += '\\';
	return result;
}

std::string CFileContainer::currentDirectory() const
{
	std::error_code ec;
	std::filesystem::path cur = std::filesystem::current_path(ec);
	if (ec)
		return std::string();
	return normalizePath(cur.string(), false);
}

bool CFileContainer::setCurrentPath(const std::string& path)
{
	int res = ::chdir(path.c_str());
	if (res != 0)
	{
		// Saved first, because currentDirectory in the arguments below may change errno.
		int err = errno;
		vxwarning("Cannot change current path to '%s' (current path is '%s') res: %d errno: %d (%s)", path.c_str(),
		          currentDirectory().c_str(), res, err, std::strerror(err));
		return false;
	}
	return true;
}

// Works on the text alone and leaves ".." in place. With /home/u as the current directory, "data"
// gives "/home/u/data" and "." gives "/home/u/".
std::string CFileContainer::makeAbsolutePath(const std::string& path, bool addFinalSlash) const
{
	const std::string cur = normalizePath(currentDirectory(), true);
	const std::string s = normalizePath(path, addFinalSlash);
	auto isSep = [](char c) { return c == '/' || c == '\\'; };

	if (path.empty() || s == "." || s == "./")
		return cur;
	// A drive letter or a double separator at the front already makes the path absolute.
	if (path.size() >= 2 && path[1] == ':')
		return s;
	if (path.size() >= 2 && isSep(path[0]) && isSep(path[1]))
		return s;
	if (!isSep(path[0]))
		return cur + s;
	// A path from the root takes the drive of the current directory: with cur as "C:/work/",
	// "/data" becomes "C:/" plus "data".
	if (cur.size() > 2 && cur[1] == ':')
		return cur.substr(0, 3) + s.substr(1);
	return s;
}

// Found names are added to what result already holds, and a completed scan sorts the whole vector,
// earlier entries included. Directories are listed with a final slash, files without one.
void CFileContainer::listPathContent(const std::string& path, bool recurse, bool wantDir, bool wantFile,
                                     std::vector<std::string>& result, IProgressCallback* progress, bool showEverything)
{
	std::vector<std::pair<uint64, uint64>> ancestors;
	listPathContentRec(path, recurse, wantDir, wantFile, result, progress, showEverything, ancestors);
}

void CFileContainer::listPathContentRec(const std::string& path, bool recurse, bool wantDir, bool wantFile,
                                        std::vector<std::string>& result, IProgressCallback* progress,
                                        bool showEverything, std::vector<std::pair<uint64, uint64>>& ancestors)
{
	if (path.empty())
		return;

	// A directory reached again through a link is not walked twice, so a link loop ends.
	struct stat st;
	if (::stat(normalizePath(path, false).c_str(), &st) == 0)
	{
		// Device and inode identify a directory whatever path led to it. The list holds the chain
		// from the start down to this directory, not all those visited, so two links side by side
		// to one directory are both walked.
		std::pair<uint64, uint64> id(uint64(st.st_dev), uint64(st.st_ino));
		if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end())
			return;
		// Each push needs its pop on the ways out below. When stat fails a dummy pair is pushed
		// instead, which keeps the count even.
		ancestors.push_back(id);
	}
	else
		ancestors.push_back(std::pair<uint64, uint64>(~0ull, ~0ull));

	void* handle = opendir(path.c_str());
	if (!handle)
	{
		ancestors.pop_back();
		return;
	}

	const std::string base = normalizePath(path, true);
	std::vector<std::string> subDirs;
	while (const CFindData* de = readdir(handle))
	{
		const std::string name = getname(de);
		if (name == "." || name == "..")
			continue;
		if (isdirectory(de))
		{
			// Skipped before subDirs is filled, so these directories are neither listed nor
			// descended into.
			if (!showEverything && (name == "CVS" || name == ".svn"))
				continue;
			std::string dir = normalizePath(base + name, true);
			if (recurse)
				subDirs.push_back(dir);
			if (wantDir)
				result.push_back(dir);
		}
		if (wantFile && isfile(de))
		{
			// The length test keeps size() - 4 from wrapping on short names, for which compare
			// would throw.
			if (!showEverything && name.size() >= 4 && name.compare(name.size() - 4, 4, ".log") == 0)
				continue;
			result.push_back(base + name);
		}
	}
	// Closed before the recursion, so a deep tree does not hold one system handle open for each
	// level.
	closedir(handle);

	const std::size_t n = subDirs.size();
	for (std::size_t i = 0; i < n; ++i)
	{
		// Each subdirectory gets an equal share of the progress: the second of four runs from 0.25
		// to 0.5. With no subdirectories the loop body does not run, so there is no division by
		// zero.
		CProgressStep step(progress, float(i) / float(n), float(i + 1) / float(n));
		listPathContentRec(subDirs[i], recurse, wantDir, wantFile, result, progress, showEverything, ancestors);
	}

	std::sort(result.begin(), result.end());
	ancestors.pop_back();
}

std::string CFileContainer::getWindowsDirectory() const
{
	// This platform has no Windows directory.
	vxwarning("Couldn't retrieve windows directory");
	return std::string();
}

// The folder is cached only if it exists or could be created, so a failed attempt is repeated on
// the next call. Once it is cached, later changes to the environment have no effect.
std::string CFileContainer::appDataDirectory(const std::string& subFolder)
{
	std::string cache;
	{
		std::lock_guard<std::mutex> lock(DirCacheMutex);
		if (AppDataCache.empty())
		{
			// The user's configuration folder stands for the roaming application-data folder.
			std::string folder;
			const char* xdg = std::getenv("XDG_CONFIG_HOME");
			const char* home = std::getenv("HOME");
			if (xdg && *xdg)
				folder = xdg;
			else if (home && *home)
				folder = std::string(home) + "/.config";
			if (!folder.empty())
			{
				std::error_code ec;
				// The error_code forms do not throw filesystem_error. The is_directory test
				// decides, whatever create_directories reported.
				std::filesystem::create_directories(folder, ec);
				if (std::filesystem::is_directory(folder, ec))
					AppDataCache = normalizePath(folder, true);
			}
		}
		cache = AppDataCache;
	}
	if (subFolder.empty())
		return cache;
	return normalizePath(cache + subFolder, true);
}

// The first variable with a non-empty value wins, in the order TEMP, TMP, TMPDIR, and the answer
// is kept for later calls.
std::string CFileContainer::tempDirectory()
{
	std::lock_guard<std::mutex> lock(DirCacheMutex);
	if (TempDirCache.empty())
	{
		std::string dir;
		for (const char* name : {"TEMP", "TMP", "TMPDIR"})
		{
			const char* value = std::getenv(name);
			if (value && *value)
			{
				dir = value;
				break;
			}
		}
		if (dir.empty())
			dir = "/tmp";
		TempDirCache = normalizePath(dir, true);
	}
	return TempDirCache;
}

// ---------------------------------------------------------------------------------------------
// The singleton

CFileContainer* CPath::_CachedInstance = nullptr;

// A pointer already registered under "CPath" is adopted, so code with its own _CachedInstance can
// share one container. The cast from void* requires that a CFileContainer pointer was registered
// under that name.
CFileContainer& CPath::getInstance()
{
	if (_CachedInstance == nullptr)
	{
		void* found = safeSingletonFind("CPath");
		if (found != nullptr)
			_CachedInstance = static_cast<CFileContainer*>(found);
		else
		{
			_CachedInstance = new CFileContainer;
			IVyxContext::getInstance().setSingletonPointer("CPath", _CachedInstance);
		}
	}
	return *_CachedInstance;
}

// A non-empty dir must end with a separator, as probeCaseless simply joins the two strings. An
// empty dir means the current directory: "./" is searched and its two characters are cut off
// again, so "./Foo.txt" comes back as "Foo.txt".
std::string CPath::lookupInFolder(const std::string& dir, const std::string& name)
{
	if (!dir.empty())
		return probeCaseless(dir, name);
	const std::string found = probeCaseless("./", name);
	return found.empty() ? found : found.substr(2);
}

// References obtained from getInstance dangle after the delete. Clearing the pointer makes a later
// getInstance search or create again.
void CPath::releaseInstance()
{
	if (_CachedInstance != nullptr)
	{
		IVyxContext::getInstance().releaseSingletonPointer("CPath", _CachedInstance);
		delete _CachedInstance;
		_CachedInstance = nullptr;
	}
}

// ---------------------------------------------------------------------------------------------
// The database

CFileContainer::CFileContainer() : _MemoryCompressed(false) {}

CFileContainer::~CFileContainer() = default;

std::string CFileContainer::locationOf(const std::string& place)
{
	std::string::size_type p = place.rfind("@@");
	if (p != std::string::npos)
		return place.substr(0, p + 2);
	p = place.rfind('@');
	if (p != std::string::npos)
		return place.substr(0, p + 1);
	p = place.rfind('/');
	return p == std::string::npos ? std::string() : place.substr(0, p + 1);
}

template <class TLocation> std::string CFileContainer::placeOf(const TLocation& location)
{
	const char* path = _PathMapper.get(location.PathId);
	std::string result = path ? path : "";
	// A remapped entry holds its virtual name together with the extension of the file on disk:
	// FileName "a.dds" with the extension "tga" gives "a.tga" after the location.
	if (location.IsRemapped)
	{
		const char* ext = _ExtMapper.get(location.ExtId);
		result += CFile::getFilenameWithoutExtension(location.FileName) + "." + (ext ? ext : "");
	}
	else
		result += location.FileName;
	return result;
}

// Both limits are tested before either string is added, so a refused extension does not leave a
// new location behind. A string already known passes even when its mapper is full. On false the
// two ids are not set.
bool CFileContainer::internIds(const std::string& location, const std::string& extension, uint32& pathId, uint32& extId,
                               const char* context)
{
	// Ids past the width of their bit field would name another directory or extension.
	if (!_PathMapper.isAdded(location) && _PathMapper.getCount() > MaxPathId)
	{
		vxwarning("PATH: %s: too many distinct locations (more than %u), '%s' not added", context, MaxPathId + 1,
		          location.c_str());
		return false;
	}
	if (!_ExtMapper.isAdded(extension) && _ExtMapper.getCount() > MaxExtId)
	{
		vxwarning("PATH: %s: too many distinct extensions (more than %u), '%s' not added", context, MaxExtId + 1,
		          extension.c_str());
		return false;
	}
	pathId = _PathMapper.add(location);
	extId = _ExtMapper.add(extension);
	return true;
}

// The first file to claim a name keeps it, and names that differ only in case are the same name.
// The exception is a loose file, whose path has no '@', arriving after a packed one whose location
// has it: the loose file takes the entry over.
void CFileContainer::insertFileInMap(const std::string& filename, const std::string& filepath, bool remap,
                                     const std::string& extension)
{
	vxassert(!_MemoryCompressed);
	if (_MemoryCompressed)
		return;

	const std::string key = toLower(filename);
	TEntries::iterator it = _Entries.find(key);
	if (it == _Entries.end())
	{
		uint32 pathId, extId;
		if (!internIds(locationOf(filepath), extension, pathId, extId, "CPath::insertFileInMap"))
			return;
		CFileLocation location;
		location.FileName = filename;
		location.PathId = pathId;
		location.ExtId = extId;
		location.IsRemapped = remap ? 1 : 0;
		_Entries.emplace(key, std::move(location));
		return;
	}

	CFileLocation& existing = it->second;
	const char* l = _PathMapper.get(existing.PathId);
	const std::string oldLocation = l ? l : "";
	if (oldLocation.find('@') != std::string::npos && filepath.find('@') == std::string::npos)
	{
		vxinfo("PATH: CPath::insertFileInMap(%s, %s, %d, %s): already inserted from '%s' but special case so override "
		       "it",
		       filename.c_str(), filepath.c_str(), remap ? 1 : 0, extension.c_str(), oldLocation.c_str());
		uint32 pathId, extId;
		// Done before a field is changed, so a refusal leaves the old entry whole.
		if (!internIds(locationOf(filepath), extension, pathId, extId, "CPath::insertFileInMap"))
			return;
		existing.PathId = pathId;
		existing.IsRemapped = remap ? 1 : 0;
		existing.ExtId = extId;
		existing.FileName = filename;
		return;
	}

	if (std::find(_QuietDuplicates.begin(), _QuietDuplicates.end(), filename) != _QuietDuplicates.end())
		return;
	// The table is not changed from here on; the new location only decides whether the warning is
	// shown.
	const std::string newLocation =
	    filepath.find('@') == std::string::npos ? CFile::getPath(filepath) : locationOf(filepath);
	if (newLocation != oldLocation)
		vxwarning("PATH: CPath::insertFileInMap(%s, %s, %d, %s): already inserted from '%s', skip it", filename.c_str(),
		          filepath.c_str(), remap ? 1 : 0, extension.c_str(), oldLocation.c_str());
}

// Ordinary directories are scanned now and their files entered in the table. Alternative ones are
// only remembered and are probed when a lookup misses the table, so files created there later can
// still be found.
void CFileContainer::addSearchPath(const std::string& path, bool recurse, bool alternative, IProgressCallback* progress)
{
	vxassert(!_MemoryCompressed);
	if (_MemoryCompressed)
		return;

	if (path.empty())
	{
		vxwarning("PATH: CPath::addSearchPath(%s, %s, %s): can't add empty directory, skip it", path.c_str(),
		          recText(recurse), altText(alternative));
		return;
	}
	if (!CFile::isDirectory(path))
	{
		vxinfo("PATH: CPath::addSearchPath(%s, %s, %s): '%s' is not a directory, I'll call addSearchFile()",
		       path.c_str(), recText(recurse), altText(alternative), path.c_str());
		addSearchFile(path, false, "", progress);
		return;
	}
	const std::string newPath = normalizePath(path, true);
	if (!CFile::fileExists(newPath))
	{
		vxwarning("PATH: CPath::addSearchPath(%s, %s, %s): '%s' is not found, skip it", path.c_str(), recText(recurse),
		          altText(alternative), newPath.c_str());
		return;
	}
	vxinfo("PATH: CPath::addSearchPath(%s, %d, %d): adding the path '%s'", path.c_str(), recurse ? 1 : 0,
	       alternative ? 1 : 0, newPath.c_str());

	if (alternative)
	{
		std::vector<std::string> dirs;
		dirs.push_back(newPath);
		if (recurse)
			listPathContent(newPath, true, true, false, dirs, progress, false);
		// lookup probes _AltPaths from the front and the first match wins, so this sort sets the
		// priority within one call; directories from earlier calls stay ahead of these.
		std::sort(dirs.begin(), dirs.end());
		for (const std::string& dir : dirs)
		{
			if (std::find(_AltPaths.begin(), _AltPaths.end(), dir) == _AltPaths.end())
				_AltPaths.push_back(dir);
			else
				vxwarning("PATH: CPath::addSearchPath(%s, %s, %s): path '%s' already added", newPath.c_str(),
				          recText(recurse), altText(alternative), dir.c_str());
		}
		return;
	}

	std::vector<std::string> files;
	{
		CProgressStep listing(progress, 0.f, 0.5f);
		listPathContent(newPath, recurse, false, true, files, progress, false);
	}
	CProgressStep adding(progress, 0.5f, 1.f);
	const std::size_t n = files.size();
	for (std::size_t i = 0; i < n; ++i)
	{
		CProgressStep step(progress, float(i) / float(n), float(i + 1) / float(n));
		addSearchFile(files[i], false, "", progress);
	}
}

// Packs go to their own readers by extension. A plain file gets one entry under its name and one
// more for each remap of its extension: with a remap from tga to dds, data/a.tga is entered as
// a.tga and as a.dds, and a lookup of a.dds answers data/a.tga.
void CFileContainer::addSearchFile(const std::string& file, bool remap, const std::string& virtual_ext,
                                   IProgressCallback* progress)
{
	vxassert(!_MemoryCompressed);
	if (_MemoryCompressed)
		return;

	const std::string newFile = normalizePath(file, false);
	if (newFile.empty())
	{
		vxwarning("PATH: CPath::addSearchFile(%s, %d, '%s'): can't add empty file, skip it", file.c_str(),
		          remap ? 1 : 0, virtual_ext.c_str());
		return;
	}
	if (!CFile::fileExists(newFile))
	{
		vxwarning("PATH: CPath::addSearchFile(%s, %d, '%s'): '%s' is not found, skip it (current dir is '%s'",
		          file.c_str(), remap ? 1 : 0, virtual_ext.c_str(), newFile.c_str(), currentDirectory().c_str());
		return;
	}
	if (CFile::isDirectory(newFile))
	{
		vxwarning("PATH: CPath::addSearchFile(%s, %d, '%s'): '%s' is not a file, skip it", file.c_str(), remap ? 1 : 0,
		          virtual_ext.c_str(), newFile.c_str());
		return;
	}

	const std::string fileExt = CFile::getExtension(newFile);
	if (fileExt == "bnp")
	{
		addSearchBigFile(file, false, false, progress);
		return;
	}
	if (fileExt == "xml_pack")
	{
		addSearchXmlpackFile(file, false, false, progress);
		return;
	}

	std::string filename, ext;
	const std::string onlyName = CFile::getFilename(newFile);
	if (virtual_ext.empty())
	{
		filename = onlyName;
		ext = CFile::getExtension(onlyName);
	}
	else
	{
		filename = CFile::getFilenameWithoutExtension(newFile) + "." + virtual_ext;
		// The extension on disk is kept beside the virtual name, because placeOf needs it to
		// rebuild the real path.
		ext = CFile::getExtension(onlyName);
	}
	insertFileInMap(filename, newFile, remap, ext);

	// The calls below pass remap as true, so they do not enter this block again and remaps are not
	// chained.
	if (!remap && !ext.empty())
	{
		const std::string lowExt = toLower(ext);
		// Copy: the recursive calls do not change the table, but keep the walk independent of it.
		const std::vector<std::pair<std::string, std::string>> remaps = _ExtensionRemaps;
		for (const std::pair<std::string, std::string>& r : remaps)
			if (r.first == lowExt)
				addSearchFile(newFile, true, r.second, progress);
	}
}

void CFileContainer::addSearchListFile(const std::string& filename, bool recurse, bool alternative)
{
	if (filename.empty())
	{
		vxwarning("PATH: CPath::addSearchListFile(%s, %d, %d): can't add empty file, skip it", filename.c_str(),
		          recurse ? 1 : 0, alternative ? 1 : 0);
		return;
	}
	if (!CFile::fileExists(filename))
	{
		vxwarning("PATH: CPath::addSearchListFile(%s, %d, %d): '%s' is not found, skip it", filename.c_str(),
		          recurse ? 1 : 0, alternative ? 1 : 0, filename.c_str());
		return;
	}
	if (CFile::isDirectory(filename))
	{
		vxwarning("PATH: CPath::addSearchListFile(%s, %d, %d): '%s' is not a file, skip it", filename.c_str(),
		          recurse ? 1 : 0, alternative ? 1 : 0, filename.c_str());
		return;
	}
	// A list file adds nothing.
}

const CFileContainer::CFileLocation* CFileContainer::findEntry(const std::string& key) const
{
	TEntries::const_iterator it = _Entries.find(key);
	return it == _Entries.end() ? nullptr : &it->second;
}

// For the table only the last part of filename counts, lower-cased and without trailing spaces, so
// "Maps/Foo.TGA " is searched as "foo.tga". A failed search gives an empty string, or
// EPathNotFound when throwException is set.
std::string CFileContainer::lookup(const std::string& filename, bool throwException, bool displayWarning,
                                   bool lookupInLocalDirectory)
{
	// An '@' means that the name already points into a pack, so it comes back unchanged and
	// without a test that it exists.
	if (filename.find('@') != std::string::npos)
		return filename;

	std::string key = removeTrailingSpaces(CFile::getFilename(toLower(filename)));
	// Aliases are followed one step: the target is not looked up as an alias in its turn.
	std::map<std::string, std::string>::const_iterator alias = _FileAliases.find(key);
	if (alias != _FileAliases.end())
		key = alias->second;

	if (_MemoryCompressed)
	{
		if (const CPackedLocation* packed = MCfind(key))
			return placeOf(*packed);
	}
	else if (const CFileLocation* location = findEntry(key))
		return placeOf(*location);

	// Alternative directories are probed whatever the case of the file on disk.
	const std::string keyExt = CFile::getExtension(key);
	for (const std::string& dir : _AltPaths)
	{
		std::string found = probeCaseless(dir, key);
		if (!found.empty())
			return found;
		for (const std::pair<std::string, std::string>& r : _ExtensionRemaps)
		{
			// Remaps are read backwards here: with a remap from tga to dds, a search for a.dds
			// also probes for a.tga.
			if (r.second != keyExt)
				continue;
			found = probeCaseless(dir, CFile::getFilenameWithoutExtension(filename) + "." + r.first);
			if (!found.empty())
				return found;
		}
	}

	if (lookupInLocalDirectory && CFile::isOpenable(filename))
		return filename;

	if (displayWarning)
	{
		if (filename.empty())
			vxwarning("PATH: Try to lookup for an empty filename. TODO: check why.");
		else
			vxwarning("PATH: File (%s) not found (%s)", key.c_str(), filename.c_str());
	}
	if (throwException)
		throw EPathNotFound(filename);
	return std::string();
}

// Asks the table alone: aliases, alternative directories and the disk are not consulted.
bool CFileContainer::contains(const std::string& filename)
{
	const std::string key = removeTrailingSpaces(toLower(filename));
	return _MemoryCompressed ? MCfind(key) != nullptr : findEntry(key) != nullptr;
}

// Names are appended as their lower-cased keys, and filenames is not cleared first. The extension
// must equal the stored one, letter case included; an empty extension matches every entry.
void CFileContainer::listFilesByExtension(const std::string& extension, std::vector<std::string>& filenames)
{
	if (_MemoryCompressed)
		return listPacked(ListByExtension, extension, std::string(), filenames);
	for (const TEntries::value_type& e : _Entries)
	{
		const char* ext = _ExtMapper.get(e.second.ExtId);
		if (extension.empty() || (ext && extension == ext))
			filenames.push_back(e.first);
	}
}

void CFileContainer::listFilesByNamePart(const std::string& extension, const std::string& namePart,
                                         std::vector<std::string>& filenames)
{
	if (_MemoryCompressed)
		return listPacked(ListByNamePart, extension, namePart, filenames);
	for (const TEntries::value_type& e : _Entries)
	{
		if (namePart.empty())
		{
			filenames.push_back(e.first);
			continue;
		}
		const char* ext = _ExtMapper.get(e.second.ExtId);
		// namePart is compared with the lower-cased key, so it has to be given in lower case.
		if (e.first.find(namePart) != std::string::npos && (extension.empty() || (ext && extension == ext)))
			filenames.push_back(e.first);
	}
}

void CFileContainer::listFilesByPathPart(const std::string& extension, const std::string& pathPart,
                                         std::vector<std::string>& filenames)
{
	if (_MemoryCompressed)
		return listPacked(ListByPathPart, extension, pathPart, filenames);
	for (const TEntries::value_type& e : _Entries)
	{
		if (pathPart.empty())
		{
			filenames.push_back(e.first);
			continue;
		}
		const char* ext = _ExtMapper.get(e.second.ExtId);
		const char* location = _PathMapper.get(e.second.PathId);
		// The stored location of a packed file is the part up to and including its '@', so
		// pathPart can also select files by the name of their pack.
		if (location && std::strstr(location, pathPart.c_str()) && (extension.empty() || (ext && extension == ext)))
			filenames.push_back(e.first);
	}
}

// Both names are lower-cased to fit the keys used by lookup. A later alias for the same name
// replaces the earlier one, and an empty name or target is ignored.
void CFileContainer::aliasFile(const std::string& filename, const std::string& target)
{
	if (filename.empty() || target.empty())
		return;
	_FileAliases[toLower(filename)] = toLower(target);
}

void CFileContainer::loadFileAliases(const std::string& aliasFileName)
{
	const std::string path = lookup(aliasFileName, false, true, true);
	if (path.empty())
		return;
	try
	{
		CIFile f;
		f.setCacheFileOnOpen(true);
		if (!f.open(path))
			return;
		char buffer[512];
		while (!f.isAtEnd())
		{
			f.readLine(buffer, sizeof(buffer));
			std::string line(buffer);
			if (line.find(',') == std::string::npos)
				continue;
			// Whitespace is removed from the whole line: "Foo.tga , Bar.tga" becomes
			// "Foo.tga,Bar.tga" and makes foo.tga an alias for bar.tga. The split below is at the
			// first comma, so further commas belong to the target.
			line.erase(std::remove_if(line.begin(), line.end(),
			                          [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }),
			           line.end());
			if (line.empty())
				continue;
			std::string::size_type comma = line.find(',');
			aliasFile(line.substr(0, comma), line.substr(comma + 1));
		}
	}
	catch (const Exception& e)
	{
		// Aliases read before the failure stay in place.
		vxwarning("PATH: CPath::loadFileAliases(%s): can't read '%s': %s", aliasFileName.c_str(), path.c_str(),
		          e.what());
	}
}

} // namespace VXMISC
