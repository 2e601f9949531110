// The registry values of the tile tools.
#include "tile_bench_registry.h"

#include <algorithm>

#include "vyx/misc/types_vx.h"
#include "win/registry.h"

using namespace VXMISC;

namespace
{

// The registry calls report only success or failure, so the writers pick the code by the step that
// failed: creating the key or setting the value.
constexpr long RegistryErrorSuccess = 0;
constexpr long RegistryErrorAccessDenied = 5;
constexpr long RegistryErrorWriteFault = 29;

} // namespace

// An empty result can also mean that an empty path is stored.
std::string GetBankPathFromRegistry()
{
	VXWIN::CRegValue value;
	if (!VXWIN::CRegistry::instance().queryValue(VXWIN::HKeyCurrentUser, TILE_BENCH_REGISTRY_KEY, "Bank Path", value))
		return std::string();
	// The whole value up to its terminating zero, however long.
	const auto end = std::find(value.Data.begin(), value.Data.end(), uint8(0));
	// Without a zero byte, find returns the end and all the data is taken.
	return std::string(value.Data.begin(), end);
}

// A value that is not exactly 4 bytes long counts as unreadable.
int GetTileSetFromRegistry()
{
	VXWIN::CRegValue value;
	if (!VXWIN::CRegistry::instance().queryValue(VXWIN::HKeyCurrentUser, TILE_BENCH_REGISTRY_KEY, "Tileset Set",
	                                             value) ||
	    value.Data.size() != 4)
		return -1;
	// Lowest byte first: the bytes 3, 1, 0, 0 give 3 + 256 = 259.
	uint32 n = 0;
	for (int i = 0; i < 4; ++i)
		n |= uint32(value.Data[size_t(i)]) << (8 * i);
	return int(n);
}

long SetBankPathInRegistry(const std::string& path)
{
	VXWIN::CRegistry& registry = VXWIN::CRegistry::instance();
	// The key comes first, as a value can only be set under an existing key.
	if (!registry.createKey(VXWIN::HKeyCurrentUser, TILE_BENCH_REGISTRY_KEY))
		return RegistryErrorAccessDenied;
	if (!registry.setValue(VXWIN::HKeyCurrentUser, TILE_BENCH_REGISTRY_KEY, "Bank Path",
	                       VXWIN::CRegValue::fromString(path)))
		return RegistryErrorWriteFault;
	return RegistryErrorSuccess;
}

// Takes the same two steps as SetBankPathInRegistry. A stored -1 reads back the same as a missing
// value.
long SetTileSetInRegistry(int tileSet)
{
	VXWIN::CRegistry& registry = VXWIN::CRegistry::instance();
	if (!registry.createKey(VXWIN::HKeyCurrentUser, TILE_BENCH_REGISTRY_KEY))
		return RegistryErrorAccessDenied;
	if (!registry.setValue(VXWIN::HKeyCurrentUser, TILE_BENCH_REGISTRY_KEY, "Tileset Set",
	                       VXWIN::CRegValue::fromDword(uint32(tileSet))))
		return RegistryErrorWriteFault;
	return RegistryErrorSuccess;
}
