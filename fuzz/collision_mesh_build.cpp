// A .cmb file (its vertices and CCollisionFace records) read into a fresh build, linked, then written back.
#include "../tests/pacs/cmb_grid.h"
#include "fuzz_target.h"
#include "vyx/pacs/collision_mesh_build.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	VXPACS::CCollisionMeshBuild b;
	s.serial(b);
	std::vector<std::string> errors;
	b.link(false, errors);
	b.link(true, errors);
	b.computeCenterTranslation();
	CMemStream out;
	out.serial(b);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	VXPACS::CCollisionMeshBuild empty;
	CMemStream e;
	e.serial(empty);
	seeds.add(e);
	VXPACS::CCollisionMeshBuild b;
	VXTEST::CCmbGrid g;
	g.QuadsX = 2, g.QuadsY = 2;
	VXTEST::addCmbGrid(b, g);
	g.Surface = -1;
	VXTEST::addCmbGrid(b, g);
	VXTEST::hideEdgesAtY(b, 0.f, -1);
	CMemStream s;
	s.serial(b);
	seeds.add(s);
}

const CFuzzTarget target("collision_mesh_build", read, writeSeeds);

} // namespace
