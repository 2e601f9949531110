// Registry stand-in: a tree of keys and typed values per root, in memory. The per-user root
// is kept in a file under the user's configuration directory; the other roots live in memory
// only and are seeded by whoever needs them (tests, system information).
#ifndef VX_WIN_REGISTRY_H
#define VX_WIN_REGISTRY_H

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXWIN
{

using VXMISC::uint32;
using VXMISC::uint8;

enum TRegRoot
{
	HKeyClassesRoot = 0,
	HKeyCurrentUser,
	HKeyLocalMachine,
	HKeyUsers,
	HKeyCurrentConfig,
	HKeyPerformanceData,
	HKeyDynData,
	RegRootCount
};

enum TRegType : uint32
{
	RegNone = 0,
	RegSz = 1,
	RegExpandSz = 2,
	RegBinary = 3,
	RegDword = 4,
	RegMultiSz = 7
};

// A value as stored: its type and its bytes (a string value holds its terminating 0 when the
// writer gave it one; readers must bound themselves by Data.size()).
struct VX_EXPORT CRegValue
{
	uint32 Type = RegNone;
	std::vector<uint8> Data;

	static CRegValue fromString(const std::string& text); // RegSz with its terminating 0
	static CRegValue fromDword(uint32 value);
	bool operator==(const CRegValue& other) const { return Type == other.Type && Data == other.Data; }
};

// One key: names keep the case they were created with and are matched without regard to case.
struct VX_EXPORT CRegKey
{
	std::string Name;
	std::map<std::string, CRegKey> SubKeys;                          // by lower-case name
	std::map<std::string, std::pair<std::string, CRegValue>> Values; // lower-case -> (name, value)

	bool operator==(const CRegKey& other) const;
};

class VX_EXPORT CRegistry
{
public:
	// The process-wide registry.
	static CRegistry& instance();

	// Paths are key names separated by backslashes; an empty path is the root itself.
	bool keyExists(TRegRoot root, const std::string& path);
	// Creates the key and its missing parents.
	bool createKey(TRegRoot root, const std::string& path);
	// Removes a key with all its sub-keys (not the root itself).
	bool deleteKey(TRegRoot root, const std::string& path);
	// False when the key or the value is missing. The empty name is the key's default value.
	bool queryValue(TRegRoot root, const std::string& path, const std::string& name, CRegValue& out);
	// False when the key is missing (create it first) or the per-user file cannot be written.
	bool setValue(TRegRoot root, const std::string& path, const std::string& name, const CRegValue& value);
	bool deleteValue(TRegRoot root, const std::string& path, const std::string& name);
	std::vector<std::string> subKeyNames(TRegRoot root, const std::string& path);
	std::vector<std::string> valueNames(TRegRoot root, const std::string& path);
	// Empties a root in memory (the per-user file is left as it is until the next change).
	void clear(TRegRoot root);

	// The file that holds the per-user root; empty keeps it in memory only. Setting it drops
	// the per-user tree in memory; it is read again from the new file at the next use.
	void setStorageFile(const std::string& path);
	std::string storageFile();
	// $VYX_CONFIG_HOME/registry.dat, else $XDG_CONFIG_HOME/vyx/registry.dat, else
	// $HOME/.config/vyx/registry.dat; empty without any.
	static std::string defaultStorageFile();

	// File form of a tree: magic, version, the keys depth first, then a CRC-32 of all that.
	static std::vector<uint8> encode(const CRegKey& root);
	// False with a reason for a truncated, damaged or unknown file; `root` is then left empty.
	static bool decode(const uint8* data, std::size_t size, CRegKey& root, std::string& error);

private:
	CRegistry();
	CRegKey& rootKey(TRegRoot root);
	CRegKey* findKey(TRegRoot root, const std::string& path);
	// Runs change on the root's tree: -1 it fails, 0 it left the tree as it was, 1 it changed it.
	// The per-user tree is read again from its file first and written back after a change, the
	// file's folder locked meanwhile.
	bool edit(TRegRoot root, const std::function<int(CRegKey&)>& change);
	void loadUserTree();
	bool saveUserTree();

	std::recursive_mutex _Mutex;
	CRegKey _Roots[RegRootCount];
	std::string _StorageFile;
	bool _UserLoaded = false;
	bool _UserCleared = false; // emptied in memory: the next change writes it as it is
	// What the file's reads and writes told since one went through: each told once.
	std::set<std::string> _Told;
	void tellOnce(const std::string& line);
};

} // namespace VXWIN

#endif
