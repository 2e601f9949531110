// A file given where a model, a scene or an engine file of another kind is wanted, named by its
// leading tag.
#include "fuzz_target.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/file_kind.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/tile_far_bank.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CTempFile file(".bin", data, size);
	(void)VX3D::engineFileKind(file.Path);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	const auto add = [&](auto&& object)
	{
		CMemStream s;
		object.serial(s);
		seeds.add(s);
	};
	add(VX3D::CAnimation());
	add(VX3D::CTileBank());
	add(VX3D::CTileFarBank());
}

const CFuzzTarget target("engine_file_kind", read, writeSeeds);

} // namespace
