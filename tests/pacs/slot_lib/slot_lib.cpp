// Built apart from the collision library: calls every operation of the world's interface in
// slot order, then deletes it through the interface.
#include "vyx/pacs/u_global_retriever.h"

using namespace VXMISC;
using namespace VXPACS;

extern "C" __attribute__((visibility("default"))) void vyxCallEverySlot(UGlobalRetriever* r)
{
	const UGlobalPos p;
	UGlobalPos q;
	float water;
	sint32 id;
	std::vector<CBorderSegment> borders;
	r->reservedQuery(1, 2);
	r->getBBox();
	r->getGroundHeight(p);
	r->getIdentifier(p);
	r->findLocalRetriever("x");
	r->getLocalRetrieverId(p);
	r->buildInstance("x", CDoubleVector(), id);
	r->removeInstance(0);
	r->getMaterial(p);
	r->retrievePosition(CDoubleVector(), 1.0);
	r->retrievePosition(CVector(), 1.0f);
	r->retrievePosition(CDoubleVector());
	r->retrievePosition(CVector());
	r->testPosition(q);
	r->insurePosition(q);
	r->isInterior(p);
	r->isWaterPosition(p, water);
	r->distanceToSurfaceBorder(p);
	r->getBorders(CAABBox(), borders);
	r->getBorders(p, borders);
	r->getGlobalPosition(p);
	r->getDoubleGlobalPosition(p);
	r->refreshLrAround(CVector(), 1.f);
	r->refreshLrAroundNow(CVector(), 1.f);
	delete r;
}
