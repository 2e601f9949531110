// The walkable ground of one interior or landscape block: surfaces bounded by chains, in the
// block's own frame, with the grids that make its queries local.
#ifndef VX_PACS_LOCAL_RETRIEVER_H
#define VX_PACS_LOCAL_RETRIEVER_H

#include <string>
#include <vector>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/polygon.h"
#include "vyx/misc/stream.h"
#include "vyx/pacs/chain.h"
#include "vyx/pacs/chain_grid.h"
#include "vyx/pacs/collision_scratch.h"
#include "vyx/pacs/face_grid.h"
#include "vyx/pacs/surface_quad.h"
#include "vyx/pacs/u_global_position.h"

namespace VXPACS
{

class CSurfaceChainLink
{
public:
	sint32 Chain = -1;
	sint32 OtherSurface = -1;

	CSurfaceChainLink() = default;
	CSurfaceChainLink(sint32 chain, sint32 other) : Chain(chain), OtherSurface(other) {}
	void serial(VXMISC::IStream& f) { f.serial(Chain, OtherSurface); }
};

class CSurfaceLoop
{
public:
	std::vector<uint16> Links;
	float Length = 0.f;

	void serial(VXMISC::IStream& f)
	{
		f.serialCont(Links);
		f.serial(Length);
	}
};

class CRetrieverSurface
{
public:
	enum : uint32
	{
		IsFloorBit = 0x01000000,
		IsSlopeBit = 0x02000000,
		IsCeilingBit = 0x04000000,
		IsWaterBit = 0x08000000,
		ClusterHintBit = 0x10000000,
		LowBits = 0x0000000F
	};

	uint8 NormalClass = 0;
	uint8 OrientationClass = 0;
	uint8 Material = 0;
	uint8 CharacterClass = 0;
	uint8 Level = 0;
	sint8 HeightClass = 0;
	bool IsFloor = false;
	bool IsCeiling = false;
	uint32 Flags = 0;
	float WaterHeight = 0.f;
	std::vector<CSurfaceChainLink> ChainLinks;
	std::vector<CSurfaceLoop> Loops;
	CSurfaceQuadTree HeightTree;
	sint32 RegionIds[4] = {-1, -1, -1, -1};
	VXMISC::CVector Center;

	void serial(VXMISC::IStream& f);
};

class CTipChainEnd
{
public:
	sint32 Chain = -1;
	bool IsStart = false;
	void serial(VXMISC::IStream& f) { f.serial(Chain, IsStart); }
};

class CChainTip
{
public:
	VXMISC::CVector Point;
	std::vector<CTipChainEnd> Ends;
	void serial(VXMISC::IStream& f)
	{
		f.serial(Point);
		f.serialCont(Ends);
	}
};

class CInteriorTriangle
{
public:
	uint32 Vertices[3] = {0, 0, 0};
	uint32 Surface = 0xFFFFFFFF;
	void serial(VXMISC::IStream& f) { f.serial(Vertices[0], Vertices[1], Vertices[2], Surface); }
};

class CExteriorEdge
{
public:
	VXMISC::CVector Start;
	sint32 Link = -1;

	CExteriorEdge() = default;
	CExteriorEdge(const VXMISC::CVector& start, sint32 link) : Start(start), Link(link) {}
	void serial(VXMISC::IStream& f) { f.serial(Start, Link); }
};

class CExteriorEdgeRun
{
public:
	uint32 First = 0;
	uint32 Last = 0;
	bool Increasing = true;
	void serial(VXMISC::IStream& f) { f.serial(First, Last, Increasing); }
};

class CExteriorLink
{
public:
	uint16 BorderChainIndex = 0xFFFF;
	uint16 ChainId = 0xFFFF;
	uint16 SurfaceId = 0xFFFF;
	void serial(VXMISC::IStream& f) { f.serial(BorderChainIndex, ChainId, SurfaceId); }
};

// The doors of an interior towards the outside world.
class CExteriorEdgeMesh
{
public:
	std::vector<CExteriorEdge> Edges;
	std::vector<CExteriorEdgeRun> Runs;
	std::vector<CExteriorLink> ExteriorLinks;
	VXMISC::CAABBox Bounds;

	void assignEdges(const std::vector<CExteriorEdge>& edges);
	void clear();
	void serial(VXMISC::IStream& f);
};

// A crossing of a straight walk with a chain edge of its surface (path inside a surface).
class CPathIntersection
{
public:
	// Along the walk, 0 at its start and 1 at its end.
	float Distance = 0.f;
	uint16 SubChain = 0;
	uint16 Edge = 0;
	bool Entering = false;
};

// A chain that replaces another (replaceChain).
class CChainSubstitute
{
public:
	uint32 Chain = 0;
	sint32 Left = -1;
	sint32 Right = -1;
	std::vector<VXMISC::CVector> Vertices;
};

class CLocalRetriever
{
public:
	enum EType : sint32
	{
		Landscape = 0,
		Interior
	};

	typedef std::vector<std::vector<sint32>> TRegions;

	std::vector<CSubChain> _SubChains;
	std::vector<CFullSubChain> _FullSubChains;
	std::vector<CChain> _Chains;
	std::vector<CRetrieverSurface> _Surfaces;
	VXMISC::CAABBox _Bounds;
	std::vector<CChainTip> _ChainTips;
	std::vector<uint16> _BorderChains;
	TRegions _Regions[4];
	CChainGrid _ChainGrid;
	EType _Kind = Landscape;
	CExteriorEdgeMesh _ExteriorEdgeMesh;
	std::vector<VXMISC::CVector> _InteriorVertices;
	std::vector<CInteriorTriangle> _InteriorTriangles;
	CFaceGrid _FaceGrid;
	std::string _Identifier;
	bool _IsLoaded = false;
	bool _BankMark = false;
	std::vector<uint32> _FreeSubChainIds;

	// The file ------------------------------------------------------------------------------

	// A read that fails leaves the retriever reset (not loaded).
	void serial(VXMISC::IStream& f);
	void reset();
	bool isLoaded() const { return _IsLoaded; }
	void setLoaded(bool loaded) { _IsLoaded = loaded; }
	EType getType() const { return _Kind; }
	void setType(EType kind) { _Kind = kind; }
	const VXMISC::CAABBox& getBBox() const { return _Bounds; }
	void setBBox(const VXMISC::CAABBox& box) { _Bounds = box; }
	const std::string& getIdentifier() const { return _Identifier; }
	void setIdentifier(const std::string& id) { _Identifier = id; }

	// Building ------------------------------------------------------------------------------

	uint32 appendSurface(uint8 normalClass, uint8 orientationClass, uint8 material, uint8 characterClass, uint8 level,
	                     bool isWater, float waterHeight, bool hint, const VXMISC::CVector& center,
	                     const CSurfaceQuadTree& heightTree, sint8 heightClass = 0);
	// The new chain's index, or -1 when the chain is refused.
	sint32 addChain(const std::vector<VXMISC::CVector>& vertices, sint32 left, sint32 right);
	void computeLoopsAndTips();
	void numberBorderChains();
	void updateChainIds();
	void buildRegions();
	void buildChainGrid();
	void buildInteriorFaceGrid();
	void replaceChain(uint32 chain, const std::vector<CChainSubstitute>& substitutes);
	bool checkSurfaceIntegrity(uint32 surface, const VXMISC::CVector& offset, bool verbose) const;
	bool checkAllSurfaces(const VXMISC::CVector& offset, bool verbose) const;
	void dumpSurface(uint32 surface, const VXMISC::CVector& offset) const;
	void buildInteriorSurfaceBBoxes(std::vector<VXMISC::CAABBox>& boxes) const;
	void moveBy(const VXMISC::CVector& offset);
	void buildLoopPolygons(uint32 surface, std::vector<VXMISC::CPolygon>& polygons) const;
	void buildFullLoopPolygons(uint32 surface, std::vector<VXMISC::CPolygon>& polygons) const;

	// Queries -------------------------------------------------------------------------------

	VXMISC::CVector getChainStart(uint32 chain) const;
	VXMISC::CVector getChainEnd(uint32 chain) const;
	VXMISC::CVector getChainStart(uint32 chain, sint32 surface) const;
	VXMISC::CVector getChainEnd(uint32 chain, sint32 surface) const;
	// The chain before (after) this one in the loop of the surface; -1 when it is in none.
	sint32 getLoopPredecessor(uint32 chain, sint32 surface) const;
	sint32 getLoopSuccessor(uint32 chain, sint32 surface) const;

	void countSurfaceCrossings(const VXMISC::CVector& point, CCollisionScratch& scratch) const;
	void countSurfaceCrossingsExact(const CFixedVector2& point, CCollisionScratch& scratch, bool& onChain) const;
	bool testPosition(const ULocalPos& position, CCollisionScratch& scratch) const;
	bool insurePosition(ULocalPos& position) const;
	void snapToInteriorFloor(ULocalPos& position, bool& snapped) const;
	float getGroundHeight(const ULocalPos& position) const;
	float getInteriorGroundHeight(const ULocalPos& position, float outsideTolerance) const;
	float distanceToSurfaceBorder(const ULocalPos& position) const;
	void gatherCollisionChains(CCollisionScratch& scratch, const VXMISC::CAABBox& box,
	                           const VXMISC::CVector2f& offset) const;
	// Appends the walk from A to B inside their surface, around the holes and bays the straight
	// segment leaves through; throws EPacsError (after the error log) on two surfaces or a
	// surface whose loops are inconsistent.
	void findPath(const ULocalPos& A, const ULocalPos& B, std::vector<CFixedVector2>& path,
	              CCollisionScratch& scratch) const;

private:
	// Throws EInvalidDataStream when a stored index does not fit its table.
	void checkIndices(VXMISC::IStream& f) const;
	void addCrossing(CCollisionScratch& scratch, sint32 surface, sint32 step) const;
	void markSurface(CCollisionScratch& scratch, sint32 surface) const;
	// The nearest triangle plane of the surface on the vertical through the estimate, within the
	// given outside tolerance of its edges (negative: none, edges unit-length normals).
	bool nearestInteriorHeight(const ULocalPos& position, float tolerance, bool unitNormals, float& height,
	                           float& distance) const;
	void loopOf(uint32 chain, sint32 surface, sint32& loop, sint32& index) const;
	sint32 loopNeighbour(uint32 chain, sint32 surface, sint32 step) const;
	void setLoopOf(uint32 chain, sint32 surface, uint32 loop, uint32 index);
	void buildPolygons(uint32 surface, std::vector<VXMISC::CPolygon>& polygons, bool full) const;
	// Splits the chain into slot index (and appends it to its surfaces' links); the limits are
	// checked before anything changes.
	void storeChain(uint32 index, const std::vector<VXMISC::CVector>& vertices, sint32 left, sint32 right,
	                std::vector<uint32>& freeIds, bool addLinks);
	// Drops repeated quantised points; false when the chain collapses or leaves the 16-bit range.
	static bool cleanVertices(std::vector<VXMISC::CVector>& vertices, bool& outOfRange);
};

} // namespace VXPACS

#endif
