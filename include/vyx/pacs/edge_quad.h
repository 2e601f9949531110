// The exterior edges of a placed interior, cut by the outside surfaces beyond them, in a grid of
// 4 m cells of the interior's own frame.
#ifndef VX_PACS_EDGE_QUAD_H
#define VX_PACS_EDGE_QUAD_H

#include <memory>
#include <vector>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/stream.h"
#include "vyx/pacs/collision_scratch.h"
#include "vyx/pacs/local_retriever.h"

namespace VXPACS
{

class CGlobalRetriever;

class CExteriorEdgeEntry
{
public:
	uint16 EdgeId = 0;
	uint16 ChainId = 0xFFFF;
	CSurfaceRef Interior;
	CSurfaceRef Exterior;

	void serial(VXMISC::IStream& f);
};

class CEdgeQuad
{
public:
	// Cells: null when empty, else a count followed by entry indices inside _QuadData.
	std::vector<uint16*> _Quad;
	std::vector<CExteriorEdgeEntry> _EdgeEntries;
	uint32 _Width = 0;
	uint32 _Height = 0;
	sint32 _OriginX = 0;
	sint32 _OriginY = 0;
	std::unique_ptr<uint16[]> _QuadData;
	uint32 _QuadDataLen = 0;

	CEdgeQuad() = default;
	CEdgeQuad(const CEdgeQuad& o) { *this = o; }
	CEdgeQuad& operator=(const CEdgeQuad& o);
	~CEdgeQuad() = default;

	void clear();
	void build(const CExteriorEdgeMesh& mesh, CGlobalRetriever& global, CCollisionScratch& scratch,
	           sint32 thisInstance);
	// The number of entries under the box (local frame); their indices in scratch.ExteriorEdgeHits.
	sint32 selectEdges(const VXMISC::CAABBox& box, CCollisionScratch& scratch) const;
	sint32 selectEdges(const VXMISC::CVector& start, const VXMISC::CVector& end, CCollisionScratch& scratch) const;
	void getGridBounds(sint32& x0, sint32& y0, sint32& x1, sint32& y1, const VXMISC::CVector& minP,
	                   const VXMISC::CVector& maxP) const;
	// Damage (cells, offsets, entry indices) is refused by EInvalidDataStream.
	void serial(VXMISC::IStream& f);

private:
	void collectCell(sint32 x, sint32 y, CCollisionScratch& scratch, sint32& count) const;
	static sint32 restoreLookup(CCollisionScratch& scratch, sint32 count);
};

} // namespace VXPACS

#endif
