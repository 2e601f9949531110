/*
 * Sets up reusable buffers for collision queries, with ChainLookup filled with 0xFFFF to mean "not
 * selected".
 */
#include "vyx/pacs/collision_scratch.h"

namespace VXPACS
{

CCollisionScratch::CCollisionScratch() : ChainLookup(LookupSize, 0xFFFF), SurfaceLookup(LookupSize)
{
	EdgeRanges.reserve(1024);
	TouchedSurfaces.reserve(32);
	CollidingChains.reserve(128);
	MoveCrossings.reserve(64);
	RotationContacts.reserve(64);
	CollisionContacts.reserve(64);
	SelectedInstances.reserve(64);
	EdgeNodes.reserve(128);
}

// Gives an index, not a pointer, as a later resize may move the nodes.
sint32 CCollisionScratch::allocEdgeNodes(uint32 n)
{
	const sint32 first = sint32(EdgeNodes.size());
	EdgeNodes.resize(EdgeNodes.size() + n);
	return first;
}

} // namespace VXPACS
