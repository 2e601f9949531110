// A portal record, as instance-group files hold it, read into a fresh portal, placed, queried
// and written back.
#include <vector>

#include "fuzz_target.h"
#include "vyx/3d/portal.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

// The portal starts at its defaults and takes everything from the input. The placement, the side
// test, the segment test and the narrowing then run on whatever polygon was read, and their
// results are dropped.
void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CPortal portal;
	portal.serial(s);
	CMatrix m;
	m.identity();
	m.setPos(CVector(1.f, 2.f, 3.f));
	portal.applyMatrix(m);
	portal.facesPoint(CVector(0.f, 0.f, 0.f));
	portal.crossedBySegment(CVector(-10.f, -10.f, -10.f), CVector(10.f, 10.f, 10.f));
	std::vector<CPlane> pyramid(6);
	// Even planes get an x of -1 and odd ones 1, so the six alternate between two opposite
	// normals.
	for (size_t i = 0; i < pyramid.size(); ++i)
		pyramid[i] = CPlane(i & 1 ? 1.f : -1.f, 0.f, 0.f, -100.f);
	portal.narrowPyramid(CVector(0.f, 0.f, 0.f), pyramid);
	CMemStream out;
	portal.serial(out);
}

// Two seeds come from one portal, so the plain one must be written before the occlusion models are
// set.
void writeSeeds(CFuzzSeeds& seeds)
{
	CPortal portal;
	portal.setPolygon({CVector(0.f, 0.f, 0.f), CVector(0.f, 0.f, 1.f), CVector(1.f, 0.f, 1.f), CVector(1.f, 0.f, 0.f)});
	portal.setName("door");
	CMemStream plain;
	portal.serial(plain);
	seeds.add(plain);
	portal.setOcclusionModel("stone");
	portal.setOpenOcclusionModel("wood");
	CMemStream models;
	portal.serial(models);
	seeds.add(models);
}

const CFuzzTarget target("portal", read, writeSeeds);

} // namespace
