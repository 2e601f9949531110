// Grid of 4 m cells over a local retriever's subchain edges, all cell lists in one packed buffer.
#ifndef VX_PACS_CHAIN_GRID_H
#define VX_PACS_CHAIN_GRID_H

#include <vector>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/vector_2f.h"
#include "vyx/pacs/collision_scratch.h"

namespace VXPACS
{

class CLocalRetriever;
class CSubChain;

class CChainGrid
{
public:
	enum : uint32
	{
		EmptyCell = 0xFFFFFFFF
	};

	// Byte offset of each cell's list in _Data, EmptyCell for none; row-major.
	std::vector<uint32> _Cells;
	uint32 _Width = 0;
	uint32 _Height = 0;
	sint32 _OriginX = 0;
	sint32 _OriginY = 0;
	std::vector<uint8> _Data;
	uint32 _DataSize = 0;

	void clear();
	void build(const CLocalRetriever& lr);
	// Edge ranges in the box (or along the 2D segment), one per subchain; the count written.
	uint32 selectEdges(const VXMISC::CAABBox& box, CCollisionScratch& scratch) const;
	uint32 selectEdges(const VXMISC::CVector& start, const VXMISC::CVector& end, CCollisionScratch& scratch) const;

	// The records of a cell, in order.
	std::vector<CEdgeRange> getCell(uint32 cell) const;
	// Every record names a subchain of the list and edges it has.
	bool checkRanges(const std::vector<CSubChain>& subChains) const;

	void serial(VXMISC::IStream& f);

	// Cell rectangle [x0, x1) x [y0, y1) of a 2D box, clamped to the grid.
	void getCellRange(const VXMISC::CVector2f& bmin, const VXMISC::CVector2f& bmax, sint32& x0, sint32& x1, sint32& y0,
	                  sint32& y1) const;
	static void addEdge(std::vector<CEdgeRange>& cell, uint16 subChain, uint16 edge);

private:
	uint16 readU16(uint32 offset) const { return uint16(_Data[offset] | (uint32(_Data[offset + 1]) << 8)); }
	void mergeCell(uint32 cell, CCollisionScratch& scratch) const;
	uint32 endSelection(CCollisionScratch& scratch) const;
};

} // namespace VXPACS

#endif
