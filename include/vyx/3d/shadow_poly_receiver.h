// A shadow receiver made of loose triangles whose vertices are shared by exact position and
// counted by reference, kept in a quad grid; it draws the triangles under a shadow, clips them
// under a polygon, and answers camera collisions.
#ifndef VX3D_SHADOW_POLY_RECEIVER_H
#define VX3D_SHADOW_POLY_RECEIVER_H

#include <vector>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/quad_grid.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/polygon.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

// A vertex is shared by at most this many triangles.
#define VX3D_SPR_MAX_REF_COUNT 255

namespace VX3D
{

class IDriver;
class CMaterial;
class CShadowMap;

struct CColoredVertex
{
	VXMISC::CVector Pos;
	VXMISC::CRGBA Color;
};

class CShadowPolyReceiver
{
public:
	struct CReceiverVertex
	{
		VXMISC::CVector Pos;
		VXMISC::uint8 RefCount = 0;
		// Bit j: outside clip plane j; 0x80 once computed.
		VXMISC::uint8 ClipFlags = 0;
		// Index in the vertex buffer during a draw, -1 when not written yet.
		VXMISC::sint16 VBIdx = -1;
	};

	struct CTriangleId
	{
		VXMISC::uint32 Vertex[3];
	};

	// The landscape's "no triangle".
	static constexpr VXMISC::uint32 NoTriangle = 0xffffffffu;

	CShadowPolyReceiver(VXMISC::uint32 quadGridSize = 32, float quadGridCellSize = 4.f);

	// The triangle's id; NoTriangle when a vertex would reach its 256th use.
	VXMISC::uint32 insertTriangle(const VXMISC::CTriangle& tri);
	// An id out of range or not in use is ignored after its assertion.
	void removeTriangle(VXMISC::uint32 id);

	void renderShadow(IDriver* drv, CMaterial& shadowMat, const CShadowMap* shadowMap, const VXMISC::CVector& casterPos,
	                  const VXMISC::CVector& vertDelta);
	void renderShadowInPolygon(IDriver* drv, CMaterial& shadowMat, const CShadowMap* shadowMap,
	                           const VXMISC::CVector& casterPos, const VXMISC::CVector& vertDelta,
	                           const VXMISC::CPolygon2D& poly);
	void computeClippedTrisWithPolyClip(const CShadowMap* shadowMap, const VXMISC::CVector& casterPos,
	                                    const VXMISC::CVector& vertDelta, const VXMISC::CPolygon2D& poly,
	                                    std::vector<CColoredVertex>& destTris, bool colorUpfacingVertices);
	// 0 ray, 1 cylinder, 2 cone; the part of the segment before the first hit, in [0, 1].
	float computeCameraCollision(const VXMISC::CVector& start, const VXMISC::CVector& end, VXMISC::uint mode,
	                             float radius);
	void selectByPolygon(const VXMISC::CPolygon2D& poly);

	VXMISC::uint32 allocateVertex(const VXMISC::CVector& v);
	void releaseVertex(VXMISC::uint32 id);
	void incVertexRefCount(VXMISC::uint32 id);

	const std::vector<CReceiverVertex>& getVertices() const { return _Vertices; }
	size_t getNumUsedVertices() const { return _NumMappedVertices; }
	size_t getNumTriangleIds() const { return _Triangles.size(); }
	CVertexBuffer& getVertexBuffer() { return _VB; }
	CIndexBuffer& getIndexBuffer() { return _IB; }

private:
	// A landscape tile face covers up to 4 x 4 cells: its links stay inside its node.
	typedef CQuadGrid<CTriangleId, 16> TTriangleGrid;

	void renderSelectedTriangles(IDriver* drv, CMaterial& shadowMat, const CShadowMap* shadowMap,
	                             const VXMISC::CVector& casterPos, const VXMISC::CVector& vertDelta);
	// The map's first 7 planes in world space.
	void buildWorldPlanes(const CShadowMap* shadowMap, const VXMISC::CVector& casterPos);
	VXMISC::uint8 clipFlags(CReceiverVertex& v) const;
	// A vertex slot holding v, not entered under its position.
	VXMISC::uint32 newVertex(const VXMISC::CVector& v);
	// The vertex at exactly this position (0 and -0 alike), or NoVertex; slot is where the probe
	// stopped (the empty slot when not found), NoVertex when the table is empty.
	VXMISC::uint32 findVertex(const VXMISC::CVector& v, VXMISC::uint32 hash, VXMISC::uint32& slot) const;
	// Enters the vertex under its position, which no other entered vertex holds; from is the slot
	// where a probe for it stopped with only entries since, or NoVertex.
	void mapVertex(VXMISC::uint32 id, VXMISC::uint32 hash, VXMISC::uint32 from);
	// Takes the vertex, whose position has this hash, out of the table.
	void unmapVertex(VXMISC::uint32 id, VXMISC::uint32 hash);
	// Releases the three vertices of a removed triangle, in their order.
	void releaseTriangleVertices(const CTriangleId& tri);
	static VXMISC::uint32 hashOf(const VXMISC::CVector& v);
	// Enters the triangles inserted since the last query into the grid, in their order.
	void flushPendingTriangles();

	static constexpr VXMISC::uint32 NoVertex = 0xffffffffu;

	// A vertex id with the hash of its position, so that probes and moves need not read the vertex.
	struct CVertexSlot
	{
		VXMISC::uint32 Id = NoVertex;
		VXMISC::uint32 Hash = 0;
	};

	std::vector<CReceiverVertex> _Vertices;
	std::vector<VXMISC::uint32> _FreeVertexIds;
	// Vertex ids by position: an open-addressed table (NoVertex where empty), at most half full.
	std::vector<CVertexSlot> _VertexTable;
	size_t _NumMappedVertices = 0;
	// A triangle id's place in the grid, or in the pending list until a query needs the grid, and
	// its vertices, so that a removal need not read its place first.
	struct CTriangleSlot
	{
		TTriangleGrid::CIterator It;
		VXMISC::uint32 Pending = NoTriangle;
		CTriangleId Tri;
	};
	// A triangle waiting for the grid; Id is NoTriangle once removed again.
	struct CPendingTriangle
	{
		VXMISC::uint32 Id;
		VXMISC::CVector Min, Max;
	};

	TTriangleGrid _TriangleGrid;
	std::vector<CTriangleSlot> _Triangles;
	// Most triangles of a refine are gone before the next query: the grid takes only the others.
	std::vector<CPendingTriangle> _PendingTriangles;
	size_t _NumDroppedPending = 0;
	std::vector<VXMISC::uint32> _FreeTriangleIds;
	CVertexBuffer _VB;
	CIndexBuffer _IB;
};

} // namespace VX3D

#endif
