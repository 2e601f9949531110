// The working store of the collision queries, and the records they pass to one another.
#ifndef VX_PACS_COLLISION_SCRATCH_H
#define VX_PACS_COLLISION_SCRATCH_H

#include <vector>

#include "vyx/misc/vector_d.h"
#include "vyx/pacs/edge_collide.h"
#include "vyx/pacs/u_global_position.h"

namespace VXPACS
{

// A surface of an instance; SurfaceIndex -1 is no surface (a wall, or outside).
class CSurfaceRef
{
public:
	sint32 RetrieverInstanceId = -1;
	sint32 SurfaceIndex = -1;

	CSurfaceRef() = default;
	CSurfaceRef(sint32 instance, sint32 surface) : RetrieverInstanceId(instance), SurfaceIndex(surface) {}
	bool operator==(const CSurfaceRef& o) const
	{
		return RetrieverInstanceId == o.RetrieverInstanceId && SurfaceIndex == o.SurfaceIndex;
	}
	bool operator!=(const CSurfaceRef& o) const { return !(*this == o); }
};

class CEdgeNode
{
public:
	CEdgeCollide Edge;
	sint32 Next = -1;
};

class CCollidingChain
{
public:
	sint32 FirstEdgeNode = -1;
	CSurfaceRef LeftSurface;
	CSurfaceRef RightSurface;
	uint16 ChainId = 0;
	bool Visited = false;
	bool IsExteriorEdge = false;
};

class CMoveCrossing
{
public:
	CRational64 Time;
	CSurfaceRef LeftSurface;
	CSurfaceRef RightSurface;
	bool IsExteriorEdge = false;
	bool MovesRight = false;
	uint16 ChainId = 0;

	// By time, exactly.
	bool operator<(const CMoveCrossing& o) const { return Time < o.Time; }
	bool operator==(const CMoveCrossing& o) const { return Time == o.Time; }
};

class CCollisionContact
{
public:
	VXMISC::CDoubleVector Normal;
	double Time = 0.0;
	CSurfaceRef Surface;
};

class CRotationContact
{
public:
	bool Visited = false;
	CSurfaceRef LeftSurface;
	CSurfaceRef RightSurface;
};

// A run of edges of one subchain: edges FirstEdge up to EndEdge excluded.
class CEdgeRange
{
public:
	uint16 SubChain = 0;
	uint16 FirstEdge = 0;
	uint16 EndEdge = 0;

	CEdgeRange() = default;
	CEdgeRange(uint16 subChain, uint16 firstEdge, uint16 endEdge)
	    : SubChain(subChain), FirstEdge(firstEdge), EndEdge(endEdge)
	{
	}
	bool operator==(const CEdgeRange& o) const
	{
		return SubChain == o.SubChain && FirstEdge == o.FirstEdge && EndEdge == o.EndEdge;
	}
};

class CSurfaceCandidate
{
public:
	uint16 Surface = 0;
	uint16 Instance = 0;
	float Distance = 0.f;
	uint8 NearEdge = 0;
};

// Per surface marks of position retrieval.
struct CSurfaceLookupEntry
{
	uint8 Marked = 0;
	uint8 NearEdge = 0;
	uint8 VerticalEdge = 0;
	uint8 Counter = 0;

	void clear() { Marked = NearEdge = VerticalEdge = Counter = 0; }
	bool isClear() const { return Marked == 0 && NearEdge == 0 && VerticalEdge == 0 && Counter == 0; }
};

// One per global retriever; one operation at a time. The lookup tables are reset by their users
// at exactly the entries they set.
class CCollisionScratch
{
public:
	enum
	{
		LookupSize = 65536
	};

	std::vector<uint16> ChainLookup;
	std::vector<CEdgeRange> EdgeRanges;
	std::vector<uint16> ExteriorEdgeHits;
	std::vector<CSurfaceLookupEntry> SurfaceLookup;
	uint8 OutsideCount = 0;
	std::vector<uint16> TouchedSurfaces;
	std::vector<CSurfaceCandidate> Candidates;
	std::vector<CCollidingChain> CollidingChains;
	std::vector<CMoveCrossing> MoveCrossings;
	std::vector<CRotationContact> RotationContacts;
	std::vector<CCollisionContact> CollisionContacts;
	std::vector<uint32> SelectedInstances;
	UGlobalPos MoveStart;
	VXMISC::CVector MoveDelta;
	bool MoveValid = false;
	std::vector<CEdgeNode> EdgeNodes;

	CCollisionScratch();

	void resetEdgeNodes() { EdgeNodes.clear(); }
	// Appends n nodes ending their lists; the index of the first.
	sint32 allocEdgeNodes(uint32 n);
};

} // namespace VXPACS

#endif
