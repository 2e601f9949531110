#include "vyx/3d/point_light_named_array.h"

#include <map>
#include <string>
#include <vector>

#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// A stored light or light group: the array cannot hold one yet.
struct CNoRecord
{
	void serial(IStream& f)
	{
		if (f.isReading())
			throw EInvalidDataStream(f, "Named point lights are not supported");
	}
};

// The light-group range of version 0, read and dropped.
struct COldGroupRange
{
	uint32 StartId = 0;
	uint32 EndId = 0;
	void serial(IStream& f) { f.serial(StartId, EndId); }
};

} // namespace

void CPointLightNamedArray::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(1);
	std::vector<CNoRecord> lights;
	f.serialCont(lights);
	if (ver >= 1)
	{
		std::vector<CNoRecord> groups;
		f.serialCont(groups);
	}
	else
	{
		std::map<std::string, COldGroupRange> oldGroups;
		f.serialCont(oldGroups);
	}
}

} // namespace VX3D
