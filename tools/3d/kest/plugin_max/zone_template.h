// A zone's outer border on the Kest grid, cut into one-cell edges, and the report that every Kest
// check fills.
#ifndef VX_KEST_ZONE_TEMPLATE_H
#define VX_KEST_ZONE_TEMPLATE_H

#include <map>
#include <utility>
#include <vector>

#include "vyx/misc/stream.h"
#include "vyx/misc/vector.h"
#include "zone_edge.h"

namespace VXKEST
{

class CKestConfig;

// The largest cell mask that is made (a zone far from the grid origin would ask for more).
constexpr VXMISC::uint64 MaxMaskCells = VXMISC::uint64(1) << 24;

class CKestErrorReport
{
public:
	enum TError
	{
		NoError = 0,
		NoEdgeVertex,
		OpenedEdges,
		MultipleEdgesOnBoundary,
		VertexListInvalid,
		VertexNotInserted,
		VertexInserted,
		FlatZone,
		MustHave4Edges,
		NotSymmetrical,
		NotSameVertexCount,
		NotSameVertices,
		NoCornerFound,
		TwoTimesSameCorner,
		CornerMissing,
		VertexUsedTwice,
		UnknownError,
		ErrorCount
	};

	struct CVertexError
	{
		VXMISC::uint32 Code = 0;
		VXMISC::uint32 VertexId = 0;
		VXMISC::sint32 Argument = 0;
	};

	void clear();
	// Replaces the entry of that vertex when there is one.
	void addVertexError(VXMISC::uint32 code, VXMISC::uint32 vertexId, VXMISC::sint32 argument);
	VXMISC::uint32 numVertexErrors() const { return VXMISC::uint32(_Errors.size()); }
	const CVertexError& getVertexError(VXMISC::uint32 i) const { return _Errors[i]; }
	static const char* getErrorText(VXMISC::sint32 code);

	// The error that ended the last operation.
	VXMISC::sint32 mainCode = NoError;

private:
	std::vector<CVertexError> _Errors;
	std::map<VXMISC::uint32, size_t> _EntryOfVertex;
};

class CZoneTemplate
{
public:
	// The border from the zone's vertices and its candidate border edges (first to second); the
	// zone's inside lies on the left of the edges.
	bool build(const std::vector<VXMISC::CVector>& vertices,
	           const std::vector<std::pair<VXMISC::uint32, VXMISC::uint32>>& indexes, const CKestConfig& config,
	           CKestErrorReport& errors);
	// The cells inside the border, bit y * width + x; a cell outside 0..width, 0..height is dropped.
	// False, no mask, when the rectangle holds more than MaxMaskCells cells.
	bool getMask(std::vector<bool>& mask, VXMISC::uint32& width, VXMISC::uint32& height) const;
	// The grid index of a coordinate that lies on the grid.
	static VXMISC::sint32 getSnappedIndex(float value, float cellSize, float snap);
	// Whether a border pair goes from one x grid line to another other than along a y grid line.
	static bool crossesXLines(const VXMISC::CVector& a, const VXMISC::CVector& b, const CKestConfig& config);

	const std::vector<CZoneEdge>& getEdges() const { return _Edges; }

	void serial(VXMISC::IStream& s);

private:
	std::vector<CZoneEdge> _Edges;
};

} // namespace VXKEST

#endif
