// The serial reader of registered object graphs: versions, containers, shared and polymorphic pointers.
#include "fuzz_graph.h"
#include "fuzz_target.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	VXMISC::CMemStream s(true);
	fillInput(s, data, size);
	readGraph(s);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	for (int n : {0, 1, 3})
	{
		VXMISC::CMemStream s;
		writeGraph(s, n);
		seeds.add(s);
	}
}

const CFuzzTarget target("serial_graph", read, writeSeeds);

} // namespace
