// A global retriever file read over a small bank, checked and queried, then written back.
#include "../tests/pacs/block_retriever.h"
#include "fuzz_interior.h"
#include "fuzz_target.h"
#include "vyx/pacs/global_retriever.h"
#include "vyx/pacs/pacs_error.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

// Built on the first call and kept for the rest of the run, so the address each world is given
// stays good. Retriever 0 is the block and 1 the door interior, the numbers writeSeeds uses.
VXPACS::CRetrieverBank& bank()
{
	static VXPACS::CRetrieverBank b = []
	{
		VXPACS::CRetrieverBank r;
		VXTEST::CBlockLayout l;
		VXPACS::CLocalRetriever lr;
		VXTEST::buildBlockRetriever(lr, l);
		lr.setIdentifier("block");
		r.addRetriever(lr);

		VXPACS::CLocalRetriever in;
		buildDoorInterior(in);
		r.addRetriever(in);
		return r;
	}();
	return b;
}

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	VXPACS::CGlobalRetriever world(&bank());
	s.serial(world);
	world.check();
	for (size_t i = 0; i < world._Instances.size() && i < 4; ++i)
	{
		const VXPACS::UGlobalPos p(sint32(i), VXPACS::ULocalPos(0, CVector(1, 1, 0)));
		world.getIdentifier(p);
		world.getGlobalPosition(p);
		world.isInterior(p);
	}
	CAABBox box;
	box.setMinMax(CVector(-100, -100, -100), CVector(100, 100, 100));
	world.selectInstances(box, world._Scratch);
	for (const VXPACS::CRetrieverInstance& inst : world._Instances)
	{
		inst._EdgeQuad.selectEdges(box, world._Scratch);
		// The segment after this one keeps x at 1, so its extent in x is zero, while this one
		// crosses in both axes.
		inst._EdgeQuad.selectEdges(CVector(-10, -10, 0), CVector(10, 10, 0), world._Scratch);
		inst._EdgeQuad.selectEdges(CVector(1, -10, 0), CVector(1, 10, 0), world._Scratch);
	}
	// Retrieval, moves and paths over what was read: they must end, whatever the links say.
	for (const CVector& point : {CVector(1, 1, 0), CVector(5, 2, 1), CVector(1, -1, 0)})
	{
		// The lookup's answer is passed on without a test, so the calls below also run on what it
		// gives for a point where nothing was found.
		const VXPACS::UGlobalPos p = world.retrievePosition(point);
		world.getGroundHeight(p);
		world.getMaterial(p);
		float water;
		world.isWaterPosition(p, water);
		world.testCylinderMovement(p, CVector(3, 1, 0), 0.5f, world._Scratch);
		world.doMove(p, CVector(3, 1, 0), 1.f, world._Scratch, false);
		world.doMove(p, CVector(-2, -3, 0), 1.f, world._Scratch, true);
		world.testBoxRotation(p, CVector2f(0.5f, 0), CVector2f(0, 0.5f), world._Scratch);
		std::vector<VXPACS::CBorderSegment> borders;
		world.getBorders(p, borders);
	}
	// Adding 1 to i, rather than taking 1 from size(), keeps an empty world from wrapping around.
	// Three instances give the pairs 0 to 1 and 1 to 2.
	for (size_t i = 0; i + 1 < world._Instances.size() && i < 3; ++i)
	{
		std::vector<VXPACS::CPathStep> path;
		try
		{
			world.findPath(VXPACS::UGlobalPos(sint32(i), VXPACS::ULocalPos(0, CVector(1, 1, 0))),
			               VXPACS::UGlobalPos(sint32(i + 1), VXPACS::ULocalPos(0, CVector(1, 1, 0))), path, 0);
		}
		catch (const VXPACS::EPacsError&)
		{
		}
	}
	world.makeAllLinks();
	CMemStream out;
	out.serial(world);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	VXPACS::CGlobalRetriever world(&bank());
	world.resetWorld();
	// Instances are numbered in the order made: two blocks 4 apart in x, then the interior, which
	// _Instances[2] below relies on.
	world.makeInstance(0, 0, CVector::Zero);
	world.makeInstance(0, 0, CVector(4, 0, 0));
	world.makeInstance(1, 0, CVector(0, -2, 0));
	world.makeAllLinks();
	// A hand-made edge quad, since the world finds no outside surfaces yet.
	VXPACS::CEdgeQuad& q = world._Instances[2]._EdgeQuad;
	q._Width = 2, q._Height = 1, q._OriginX = -1, q._OriginY = 0;
	VXPACS::CExteriorEdgeEntry e;
	e.EdgeId = 0, e.ChainId = 0, e.Interior = VXPACS::CSurfaceRef(2, 0), e.Exterior = VXPACS::CSurfaceRef(0, 0);
	q._EdgeEntries = {e, e};
	// The length is in bytes: four uint16 make 8. Each of the 2 x 1 cells has a count of 1, then
	// the index of its entry, 0 or 1.
	q._QuadDataLen = 8;
	q._QuadData = std::make_unique<uint16[]>(4);
	q._QuadData[0] = 1, q._QuadData[1] = 0, q._QuadData[2] = 1, q._QuadData[3] = 1;
	// These point into _QuadData, the second cell's list two values in, so that array must outlive
	// them.
	q._Quad = {q._QuadData.get(), q._QuadData.get() + 2};
	CMemStream s;
	s.serial(world);
	seeds.add(s);
}

const CFuzzTarget target("global_retriever", read, writeSeeds);

} // namespace
