// The XML input stream, reading the same object graphs as serial_graph.
#include "fuzz_graph.h"
#include "fuzz_target.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/o_xml.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	VXMISC::CMemStream s(true);
	fillInput(s, data, size);
	VXMISC::CIXml xml(true);
	if (xml.init(s))
		readGraph(xml);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	for (int n : {0, 1, 3})
	{
		VXMISC::CMemStream s;
		{
			VXMISC::COXml xml;
			xml.init(&s);
			writeGraph(xml, n);
		}
		seeds.add(s);
	}
}

const CFuzzTarget target("i_xml", read, writeSeeds);

} // namespace
