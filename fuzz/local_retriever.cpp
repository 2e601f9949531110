// A .lr file read into a fresh local retriever, queried, then written back. Its seeds hold every
// record of the file: surfaces with their links and loops, and an interior's exterior edge mesh.
#include "../tests/pacs/block_retriever.h"
#include "fuzz_interior.h"
#include "fuzz_target.h"
#include "vyx/pacs/local_retriever.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	VXPACS::CLocalRetriever lr;
	lr.serial(s);
	// A read retriever must stand the queries that index its tables.
	static VXPACS::CCollisionScratch scratch;
	for (sint32 surface = 0; surface < sint32(lr._Surfaces.size()) && surface < 4; ++surface)
	{
		VXPACS::ULocalPos p(surface, lr._Surfaces[size_t(surface)].Center);
		lr.testPosition(p, scratch);
		lr.insurePosition(p);
		lr.getGroundHeight(p);
		bool snapped;
		lr.snapToInteriorFloor(p, snapped);
		lr.distanceToSurfaceBorder(p);
		lr.getLoopSuccessor(0, surface);
	}
	CAABBox box;
	box.setMinMax(CVector(-300, -300, 0), CVector(300, 300, 0));
	lr.gatherCollisionChains(scratch, box, CVector2f(0, 0));
	scratch.CollidingChains.clear();
	scratch.resetEdgeNodes();
	CMemStream out;
	lr.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	VXPACS::CLocalRetriever empty;
	CMemStream e;
	empty.serial(e);
	seeds.add(e);

	for (bool interior : {false, true})
	{
		VXTEST::CBlockLayout l;
		l.BlocksX = 2, l.BlocksY = 2, l.QuadsPerBlock = 2, l.QuadSize = 2.f, l.Interior = interior;
		VXPACS::CLocalRetriever lr;
		VXTEST::buildBlockRetriever(lr, l);
		lr.setIdentifier("seed");
		CMemStream s;
		lr.serial(s);
		seeds.add(s);
	}

	// Its exterior edges, runs and links come from the door.
	VXPACS::CLocalRetriever in;
	buildDoorInterior(in);
	CMemStream d;
	in.serial(d);
	seeds.add(d);
}

const CFuzzTarget target("local_retriever", read, writeSeeds);

} // namespace
