// The XML form of a zone read into a fresh zone, then written back.
#include "fuzz_target.h"
#include "fuzz_zone.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/o_xml.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CIXml xml;
	if (!xml.init(s))
		return;
	xml.xmlPush("ZONE");
	VX3D::CZone zone;
	zone.serial(xml);
	xml.xmlPop();
	CMemStream out;
	zone.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	for (VX3D::CZone& zone : makeFuzzZones())
	{
		CMemStream s;
		{
			COXml xml;
			xml.init(&s);
			xml.xmlPush("ZONE");
			zone.serial(xml);
			xml.xmlPop();
		}
		seeds.add(s);
	}
}

const CFuzzTarget target("zone_xml", read, writeSeeds);

} // namespace
