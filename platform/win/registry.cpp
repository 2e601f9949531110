#include "win/registry.h"

#include "win/user_config.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace VXWIN
{

namespace
{

const char Magic[8] = {'V', 'X', 'R', 'E', 'G', 0x1a, '\r', '\n'};
const uint32 FileVersion = 1;
// Limits of the real registry: key names of 255 characters, value names of 16383, 512 levels.
const uint32 MaxKeyName = 255;
const uint32 MaxValueName = 16383;
const uint32 MaxDepth = 512;

std::string lower(const std::string& s)
{
	std::string r = s;
	for (char& c : r)
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	return r;
}

// Splits a key path; false for an empty component ("a\\\\b") or a name that is too long.
bool splitPath(const std::string& path, std::vector<std::string>& parts)
{
	parts.clear();
	if (path.empty())
		return true;
	size_t start = 0;
	size_t end = path.size();
	// A leading or final backslash is tolerated, as the system does.
	if (path[0] == '\\')
		start = 1;
	if (end > start && path[end - 1] == '\\')
		--end;
	if (start >= end)
		return start == end && path.size() <= 2;
	while (start <= end)
	{
		size_t sep = path.find('\\', start);
		if (sep == std::string::npos || sep > end)
			sep = end;
		if (sep == start || sep - start > MaxKeyName)
			return false;
		parts.push_back(path.substr(start, sep - start));
		start = sep + 1;
	}
	return parts.size() <= MaxDepth;
}

uint32 crc32(const uint8* data, size_t size)
{
	static const std::vector<uint32> table = []
	{
		std::vector<uint32> t(256);
		for (uint32 i = 0; i < 256; ++i)
		{
			uint32 c = i;
			for (int k = 0; k < 8; ++k)
				c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
			t[i] = c;
		}
		return t;
	}();
	uint32 c = 0xFFFFFFFFu;
	for (size_t i = 0; i < size; ++i)
		c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
	return c ^ 0xFFFFFFFFu;
}

void put32(std::vector<uint8>& out, uint32 v)
{
	for (int i = 0; i < 4; ++i)
		out.push_back(uint8(v >> (8 * i)));
}

void putBytes(std::vector<uint8>& out, const void* p, size_t n)
{
	const uint8* b = static_cast<const uint8*>(p);
	out.insert(out.end(), b, b + n);
}

void encodeKey(std::vector<uint8>& out, const CRegKey& key)
{
	put32(out, uint32(key.Name.size()));
	putBytes(out, key.Name.data(), key.Name.size());
	put32(out, uint32(key.Values.size()));
	for (const auto& v : key.Values)
	{
		put32(out, uint32(v.second.first.size()));
		putBytes(out, v.second.first.data(), v.second.first.size());
		put32(out, v.second.second.Type);
		put32(out, uint32(v.second.second.Data.size()));
		putBytes(out, v.second.second.Data.data(), v.second.second.Data.size());
	}
	put32(out, uint32(key.SubKeys.size()));
	for (const auto& k : key.SubKeys)
		encodeKey(out, k.second);
}

struct CReader
{
	const uint8* Data;
	size_t Size;
	size_t Pos = 0;
	std::string Error;

	bool fail(const char* what)
	{
		if (Error.empty())
			Error = std::string(what) + " at byte " + std::to_string(Pos);
		return false;
	}
	size_t remaining() const { return Size - Pos; }
	bool get32(uint32& v)
	{
		if (remaining() < 4)
			return fail("truncated file");
		v = uint32(Data[Pos]) | uint32(Data[Pos + 1]) << 8 | uint32(Data[Pos + 2]) << 16 | uint32(Data[Pos + 3]) << 24;
		Pos += 4;
		return true;
	}
	bool getString(std::string& s, uint32 maxLength)
	{
		uint32 n = 0;
		if (!get32(n))
			return false;
		if (n > maxLength)
			return fail("name too long");
		if (n > remaining())
			return fail("truncated file");
		s.assign(reinterpret_cast<const char*>(Data + Pos), n);
		Pos += n;
		return true;
	}
	bool key(CRegKey& k, uint32 depth, bool isRoot)
	{
		if (depth > MaxDepth)
			return fail("keys nested too deep");
		if (!getString(k.Name, MaxKeyName))
			return false;
		if (!isRoot && k.Name.empty())
			return fail("empty key name");
		uint32 values = 0;
		if (!get32(values))
			return false;
		// Each value takes at least 12 bytes: a count that cannot fit is damage, not a reason to allocate.
		if (values > remaining() / 12)
			return fail("value count beyond the end of the file");
		for (uint32 i = 0; i < values; ++i)
		{
			std::string name;
			CRegValue v;
			uint32 n = 0;
			if (!getString(name, MaxValueName) || !get32(v.Type) || !get32(n))
				return false;
			if (n > remaining())
				return fail("value data beyond the end of the file");
			v.Data.assign(Data + Pos, Data + Pos + n);
			Pos += n;
			if (!k.Values.emplace(lower(name), std::make_pair(name, std::move(v))).second)
				return fail("duplicate value name");
		}
		uint32 subKeys = 0;
		if (!get32(subKeys))
			return false;
		if (subKeys > remaining() / 12)
			return fail("key count beyond the end of the file");
		for (uint32 i = 0; i < subKeys; ++i)
		{
			CRegKey sub;
			if (!key(sub, depth + 1, false))
				return false;
			std::string id = lower(sub.Name);
			if (!k.SubKeys.emplace(id, std::move(sub)).second)
				return fail("duplicate key name");
		}
		return true;
	}
};

bool makeDirectories(const std::string& dir)
{
	if (dir.empty())
		return true;
	struct stat st;
	if (stat(dir.c_str(), &st) == 0)
		return S_ISDIR(st.st_mode);
	size_t slash = dir.find_last_of('/');
	if (slash != std::string::npos && slash > 0 && !makeDirectories(dir.substr(0, slash)))
		return false;
	return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// The key at parts under base; null when one is missing.
CRegKey* descend(CRegKey& base, const std::vector<std::string>& parts)
{
	CRegKey* key = &base;
	for (const std::string& p : parts)
	{
		auto it = key->SubKeys.find(lower(p));
		if (it == key->SubKeys.end())
			return nullptr;
		key = &it->second;
	}
	return key;
}

// The folder of the per-user file locked while it lives, so that hosts run side by side change
// the file one at a time.
class CFolderLock
{
public:
	explicit CFolderLock(const std::string& file)
	{
		const size_t slash = file.find_last_of('/');
		const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash ? slash : 1);
		if (!makeDirectories(folder))
			return;
		_Fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		while (_Fd >= 0 && flock(_Fd, LOCK_EX) != 0 && errno == EINTR)
		{
		}
	}
	~CFolderLock()
	{
		if (_Fd >= 0)
			::close(_Fd);
	}
	CFolderLock(const CFolderLock&) = delete;
	CFolderLock& operator=(const CFolderLock&) = delete;

private:
	int _Fd = -1;
};

} // namespace

CRegValue CRegValue::fromString(const std::string& text)
{
	CRegValue v;
	v.Type = RegSz;
	v.Data.assign(text.begin(), text.end());
	v.Data.push_back(0);
	return v;
}

CRegValue CRegValue::fromDword(uint32 value)
{
	CRegValue v;
	v.Type = RegDword;
	put32(v.Data, value);
	return v;
}

bool CRegKey::operator==(const CRegKey& other) const
{
	return Name == other.Name && SubKeys == other.SubKeys && Values == other.Values;
}

CRegistry::CRegistry() : _StorageFile(defaultStorageFile()) {}

CRegistry& CRegistry::instance()
{
	static CRegistry registry;
	return registry;
}

std::string CRegistry::defaultStorageFile()
{
	const std::string folder = userConfigFolder();
	return folder.empty() ? folder : folder + "registry.dat";
}

void CRegistry::setStorageFile(const std::string& path)
{
	std::lock_guard<std::recursive_mutex> lock(_Mutex);
	_StorageFile = path;
	_Roots[HKeyCurrentUser] = CRegKey();
	_UserLoaded = _UserCleared = false;
}

std::string CRegistry::storageFile()
{
	std::lock_guard<std::recursive_mutex> lock(_Mutex);
	return _StorageFile;
}

CRegKey& CRegistry::rootKey(TRegRoot root)
{
	if (root == HKeyCurrentUser && !_UserLoaded)
		loadUserTree();
	return _Roots[root];
}

CRegKey* CRegistry::findKey(TRegRoot root, const std::string& path)
{
	if (root < 0 || root >= RegRootCount)
		return nullptr;
	std::vector<std::string> parts;
	if (!splitPath(path, parts))
		return nullptr;
	return descend(rootKey(root), parts);
}

bool CRegistry::edit(TRegRoot root, const std::function<int(CRegKey&)>& change)
{
	if (root < 0 || root >= RegRootCount)
		return false;
	if (root != HKeyCurrentUser || _StorageFile.empty())
		return change(rootKey(root)) >= 0;
	// The tree as the file holds it now, with the changes of other processes since it was read,
	// unless this one emptied it.
	CFolderLock lock(_StorageFile);
	if (!_UserCleared)
		loadUserTree();
	const int result = change(_Roots[HKeyCurrentUser]);
	if (result <= 0)
		return result == 0;
	_UserCleared = false;
	return saveUserTree();
}

bool CRegistry::keyExists(TRegRoot root, const std::string& path)
{
	std::lock_guard<std::recursive_mutex> lock(_Mutex);
	return findKey(root, path) != nullptr;
}

bool CRegistry::createKey(TRegRoot root, const std::string& path)
{
	std::lock_guard<std::recursive_mutex> lock(_Mutex);
	std::vector<std::string> parts;
	if (!splitPath(path, parts))
		return false;
	return edit(root,
	            [&](CRegKey& base)
	            {
		            CRegKey* key = &base;
		            bool created = false;
		            for (const std::string& p : parts)
		            {
			            auto it = key->SubKeys.find(lower(p));
			            if (it == key->SubKeys.end())
			            {
				            it = key->SubKeys.emplace(lower(p), CRegKey()).first;
				            it->second.Name = p;
				            created = true;
			            }
			            key = &it->second;
		            }
		            return created ? 1 : 0;
	            });
}

bool CRegistry::deleteKey(TRegRoot root, const std::string& path)
{
	std::lock_guard<std::recursive_mutex> lock(_Mutex);
	std::vector<std::string> parts;
	if (!splitPath(path, parts) || parts.empty())
		return false;
	const std::string last = lower(parts.back());
	parts.pop_back();
	return edit(root,
	            [&](CRegKey& base)
	            {
		            CRegKey* parent = descend(base, parts);
		            return parent && parent->SubKeys.erase(last) != 0 ? 1 : -1;
	            });
}

bool CRegistry::queryValue(TRegRoot root, const std::string& path, const std::string& name, CRegValue& out)
{
	std::lock_guard<std::recursive_mutex> lock(_Mutex);
	CRegKey* key = findKey(root, path);
	if (!key)
		return false;
	auto it = key->Values.find(lower(name));
	if (it == key->Values.end())
		return false;
	out = it->second.second;
	return true;
}

bool CRegistry::setValue(TRegRoot root, const std::string& path, const std::string& name, const CRegValue& value)
{
	std::lock_guard<std::recursive_mutex> lock(_Mutex);
	std::vector<std::string> parts;
	if (name.size() > MaxValueName || !splitPath(path, parts))
		return false;
	return edit(root,
	            [&](CRegKey& base)
	            {
		            CRegKey* key = descend(base, parts);
		            if (!key)
			            return -1;
		            auto& stored = key->Values[lower(name)];
		            // The value it already holds, under the same spelling: the file stays as it is.
		            if (stored.first == name && stored.second == value && value.Type != RegNone)
			            return 0;
		            stored = std::make_pair(name, value);
		            return 1;
	            });
}

bool CRegistry::deleteValue(TRegRoot root, const std::string& path, const std::string& name)
{
	std::lock_guard<std::recursive_mutex> lock(_Mutex);
	std::vector<std::string> parts;
	if (!splitPath(path, parts))
		return false;
	return edit(root,
	            [&](CRegKey& base)
	            {
		            CRegKey* key = descend(base, parts);
		            return key && key->Values.erase(lower(name)) != 0 ? 1 : -1;
	            });
}

std::vector<std::string> CRegistry::subKeyNames(TRegRoot root, const std::string& path)
{
	std::lock_guard<std::recursive_mutex> lock(_Mutex);
	std::vector<std::string> names;
	if (CRegKey* key = findKey(root, path))
		for (const auto& k : key->SubKeys)
			names.push_back(k.second.Name);
	return names;
}

std::vector<std::string> CRegistry::valueNames(TRegRoot root, const std::string& path)
{
	std::lock_guard<std::recursive_mutex> lock(_Mutex);
	std::vector<std::string> names;
	if (CRegKey* key = findKey(root, path))
		for (const auto& v : key->Values)
			names.push_back(v.second.first);
	return names;
}

void CRegistry::clear(TRegRoot root)
{
	std::lock_guard<std::recursive_mutex> lock(_Mutex);
	if (root < 0 || root >= RegRootCount)
		return;
	_Roots[root] = CRegKey();
	if (root == HKeyCurrentUser)
		_UserLoaded = _UserCleared = true;
}

void CRegistry::loadUserTree()
{
	_UserLoaded = true;
	_Roots[HKeyCurrentUser] = CRegKey();
	if (_StorageFile.empty())
		return;
	// A folder, a pipe or a device in its place is not read (a pipe's read may never end).
	struct stat info;
	if (::stat(_StorageFile.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
	{
		tellOnce("registry: settings file '" + _StorageFile + "' is passed over: it is " +
		         (S_ISDIR(info.st_mode) ? "a folder" : "no plain file") + "; the settings start empty");
		return;
	}
	std::ifstream in(_StorageFile, std::ios::binary);
	if (!in)
		return; // no settings saved yet
	std::vector<uint8> bytes;
	std::string error;
	try
	{
		bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	catch (const std::ios_base::failure&)
	{
		error = "read error";
	}
	CRegKey tree;
	if (in.bad() || !error.empty())
		error = "read error";
	else if (decode(bytes.data(), bytes.size(), tree, error))
	{
		_Roots[HKeyCurrentUser] = std::move(tree);
		return;
	}
	// Keep the damaged file aside rather than overwrite it at the next change.
	std::string aside;
	for (int i = 0; i < 100; ++i)
	{
		aside = _StorageFile + ".damaged" + (i ? std::to_string(i) : std::string());
		if (access(aside.c_str(), F_OK) != 0)
			break;
	}
	bool moved = std::rename(_StorageFile.c_str(), aside.c_str()) == 0;
	std::fprintf(stderr, "registry: settings file '%s' is unreadable (%s); %s\n", _StorageFile.c_str(), error.c_str(),
	             moved ? ("kept as '" + aside + "', starting empty").c_str() : "starting empty");
}

bool CRegistry::saveUserTree()
{
	if (_StorageFile.empty())
		return true;
	size_t slash = _StorageFile.find_last_of('/');
	if (slash != std::string::npos && !makeDirectories(_StorageFile.substr(0, slash)))
	{
		tellOnce("registry: can't create the directory of '" + _StorageFile + "': " + std::strerror(errno));
		return false;
	}
	std::vector<uint8> bytes = encode(_Roots[HKeyCurrentUser]);
	// The old file stays until the new one is complete, written under a name that did not exist:
	// never through a file or link that stands at a fixed name.
	std::string tmp = _StorageFile + ".tmpXXXXXX";
	const int tmpFd = mkostemp(tmp.data(), O_CLOEXEC);
	FILE* f = tmpFd >= 0 ? fdopen(tmpFd, "wb") : nullptr;
	if (tmpFd >= 0 && !f)
		::close(tmpFd);
	bool ok = f != nullptr;
	if (ok)
	{
		ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
		ok = (std::fflush(f) == 0) && ok;
		ok = (fsync(fileno(f)) == 0) && ok;
		ok = (std::fclose(f) == 0) && ok;
	}
	if (ok)
	{
		ok = std::rename(tmp.c_str(), _StorageFile.c_str()) == 0;
	}
	if (ok)
	{
		// The rename itself reaches the disk with the folder.
		std::string folder = slash == std::string::npos ? std::string(".") : _StorageFile.substr(0, slash ? slash : 1);
		int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (fd >= 0)
		{
			fsync(fd);
			::close(fd);
		}
	}
	if (!ok)
	{
		tellOnce("registry: can't write '" + _StorageFile + "': " + std::strerror(errno));
		if (tmpFd >= 0)
			std::remove(tmp.c_str());
	}
	else
		_Told.clear();
	return ok;
}

void CRegistry::tellOnce(const std::string& line)
{
	if (_Told.insert(line).second)
		std::fprintf(stderr, "%s\n", line.c_str());
}

std::vector<uint8> CRegistry::encode(const CRegKey& root)
{
	std::vector<uint8> out;
	putBytes(out, Magic, sizeof(Magic));
	put32(out, FileVersion);
	encodeKey(out, root);
	put32(out, crc32(out.data(), out.size()));
	return out;
}

bool CRegistry::decode(const uint8* data, std::size_t size, CRegKey& root, std::string& error)
{
	root = CRegKey();
	if (size < sizeof(Magic) + 8 || std::memcmp(data, Magic, sizeof(Magic)) != 0)
	{
		error = size < sizeof(Magic) + 8 ? "truncated file" : "not a registry file";
		return false;
	}
	size_t body = size - 4;
	uint32 stored =
	    uint32(data[body]) | uint32(data[body + 1]) << 8 | uint32(data[body + 2]) << 16 | uint32(data[body + 3]) << 24;
	CReader r{data, body, 0, std::string()};
	r.Pos = sizeof(Magic);
	uint32 version = 0;
	r.get32(version);
	if (version != FileVersion)
	{
		error = "unknown version " + std::to_string(version);
		return false;
	}
	if (crc32(data, body) != stored)
	{
		error = "checksum mismatch (truncated or damaged file)";
		return false;
	}
	CRegKey tree;
	if (!r.key(tree, 0, true))
	{
		error = r.Error;
		return false;
	}
	if (r.Pos != body)
	{
		error = "unexpected bytes after the keys";
		return false;
	}
	root = std::move(tree);
	return true;
}

} // namespace VXWIN
