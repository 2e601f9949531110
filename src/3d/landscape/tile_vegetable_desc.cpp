#include "vyx/3d/tile_vegetable_desc.h"

#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace VX3D
{

void CTileVegetableDesc::reset()
{
	for (uint32& s : _Seeds)
		s = 0;
}

void CTileVegetableDesc::registerToManager(CVegetableManager* /* manager */)
{
	// No vegetable yet: the five lists are empty.
}

void CTileVegetableDesc::serial(IStream& f)
{
	f.serialVersion(0);
	for (uint32& seed : _Seeds)
	{
		sint32 n = 0;
		f.serial(n);
		// Vegetable records are not read by this build.
		if (n != 0)
			throw EInvalidDataStream(f, "Invalid data format");
		f.serial(seed);
	}
}

} // namespace VX3D
