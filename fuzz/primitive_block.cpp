// The binary form of a primitive block read into a fresh block, then written back.
#include <memory>

#include "fuzz_target.h"
#include "vyx/pacs/primitive_block.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

// The unique_ptr owns the block that the factory returns. The cast to the concrete class is needed
// because the writing below serialises a CPrimitiveBlock.
void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	std::unique_ptr<VXPACS::UPrimitiveBlock> block(VXPACS::UPrimitiveBlock::createPrimitiveBlock(s));
	auto& b = static_cast<VXPACS::CPrimitiveBlock&>(*block);
	// The bound is the block's own count, so an empty block skips the loop.
	for (uint32 i = 0; i < b.getNbPrimitive(); ++i)
		b.getUserData(i);
	CMemStream out;
	out.serial(b);
}

// The first seed is a block with no primitives, the second holds one of each shape set up here.
// Fields left unset keep what the constructor of CPrimitiveDesc gave them.
void writeSeeds(CFuzzSeeds& seeds)
{
	VXPACS::CPrimitiveBlock b;
	CMemStream e;
	e.serial(b);
	seeds.add(e);
	VXPACS::CPrimitiveDesc box, cylinder;
	box.Length[0] = 2.f, box.Length[1] = 3.f, box.Height = 1.f, box.UserData = 0x0004000300020001ull;
	cylinder.Type = VXPACS::CPrimitiveDesc::Cylinder, cylinder.Length[0] = 0.5f;
	b.Primitives = {box, cylinder};
	CMemStream s;
	s.serial(b);
	seeds.add(s);
}

const CFuzzTarget target("primitive_block", read, writeSeeds);

} // namespace
