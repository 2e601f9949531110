// The XML file of a primitive block read as the engine reads it from disk, then written back.
#include <memory>

#include "fuzz_target.h"
#include "vyx/misc/o_xml.h"
#include "vyx/pacs/primitive_block.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

// The factory takes a path, so the input goes through a temporary file, which stays alive until
// this function returns.
void read(const uint8_t* data, size_t size)
{
	CTempFile file(".xml", data, size);
	std::unique_ptr<VXPACS::UPrimitiveBlock> block(VXPACS::UPrimitiveBlock::createPrimitiveBlockFromFile(file.Path));
	// A null block means there is nothing to write back.
	if (!block)
		return;
	CMemStream out;
	out.serial(static_cast<VXPACS::CPrimitiveBlock&>(*block));
}

void writeSeeds(CFuzzSeeds& seeds)
{
	VXPACS::CPrimitiveBlock b;
	VXPACS::CPrimitiveDesc box, cylinder;
	box.Length[0] = 2.f, box.Length[1] = 3.f, box.Height = 1.f, box.UserData = 0x0004000300020001ull;
	cylinder.Type = VXPACS::CPrimitiveDesc::Cylinder, cylinder.Length[0] = 0.5f;
	// The step of 2 gives just two passes: n = 0 writes an empty block, n = 2 the box and the
	// cylinder.
	for (size_t n = 0; n <= 2; n += 2)
	{
		b.Primitives.clear();
		if (n)
			b.Primitives = {box, cylinder};
		CMemStream s;
		{
			// The inner scope destroys the XML writer before the stream becomes a seed, so
			// anything it writes on destruction is included.
			COXml xml;
			xml.init(&s, "1.0");
			xml.serial(b);
		}
		seeds.add(s);
	}
}

const CFuzzTarget target("primitive_block_xml", read, writeSeeds);

} // namespace
