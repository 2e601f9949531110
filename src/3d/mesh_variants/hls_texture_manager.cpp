/*
 * Merges the instances of several banks into one list sorted by name, finds them by binary search
 * and builds their bitmaps. The manager owns its banks and deletes them in reset.
 */
#include "vyx/3d/hls_texture_manager.h"

#include <algorithm>
#include <cstring>

#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

using namespace VXMISC;

void CHLSTextureManager::reset()
{
	_Instances.clear();
	for (CHLSTextureBank* bank : _Banks)
		delete bank;
	_Banks.clear();
}

void CHLSTextureManager::addBank(CHLSTextureBank* bank)
{
	if (!bank)
		return;
	_Banks.push_back(bank);
	bank->fillHandleArray(_Instances);
	// Sorting again can move existing entries, so ids from findTexture do not survive another
	// addBank. Stability keeps equal names in the order their banks were added.
	std::stable_sort(_Instances.begin(), _Instances.end());
}

sint32 CHLSTextureManager::findTexture(const std::string& nameIn) const
{
	if (_Instances.empty())
		return -1;
	const std::string name = toLower(nameIn);
	const char* key = name.c_str();
	uint32 lo = 0, hi = uint32(_Instances.size());
	while (lo < hi - 1)
	{
		const uint32 mid = (lo + hi) >> 1;
		// Moving lo on equality too ends at the last of several equal names, so the bank added
		// latest wins.
		if (std::strcmp(_Instances[mid].Texture->getName(), key) <= 0)
			lo = mid;
		else
			hi = mid;
	}
	return std::strcmp(_Instances[lo].Texture->getName(), key) == 0 ? sint32(lo) : -1;
}

bool CHLSTextureManager::buildTexture(sint32 id, CBitmap& out) const
{
	if (id < 0 || uint32(id) >= _Instances.size())
		return false;
	_Instances[id].Texture->buildColorVersion(out);
	return true;
}

std::string CHLSTextureManager::getTextureName(uint32 i) const
{
	vxassert(i < _Instances.size());
	if (i >= _Instances.size())
		return std::string();
	return _Instances[i].Texture->getName();
}

} // namespace VX3D
