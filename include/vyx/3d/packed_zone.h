// Packed collision zones: the collision triangles of a landscape zone and of the instances that
// stand on it, with vertices quantised to 12 bits inside the zone's box and a grid of square
// cells over XY listing the triangles that overlap each cell. The 32-bit form is built; the
// 16-bit form is converted from a small enough 32-bit one and has a delta-packed record.
#ifndef VX3D_PACKED_ZONE_H
#define VX3D_PACKED_ZONE_H

#include <map>
#include <string>
#include <vector>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/polygon.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/triangle.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

class CTessFace;
class CInstanceGroup;
class CVertexBuffer;
class IDriver;
class CMaterial;

class CPackedZoneBase : public VXMISC::IStreamable, public VXMISC::CRefCount
{
public:
	VXMISC::CAABBox BBox;
	// As the builder gives them; stored, never used by a query.
	VXMISC::sint32 ZoneCoordX = 0;
	VXMISC::sint32 ZoneCoordY = 0;

	CPackedZoneBase();
	~CPackedZoneBase() override = default;

	// Draws, filled, the triangles of the cells under the XY footprint of a view frustum, batchSize
	// triangles a draw (0 draws nothing). vb holds positions only; cameraMatrix takes the eight
	// camera-space corners to the world. The driver's polygon mode is restored.
	virtual void render(CVertexBuffer& vb, IDriver& drv, CMaterial& material, const VXMISC::CMatrix& cameraMatrix,
	                    VXMISC::uint32 batchSize, const VXMISC::CVector frustumCorners[8]) = 0;
	// The nearest hit among the triangles of the first crossed cell that holds a hit; false and
	// the outputs untouched without one.
	virtual bool raytrace(const VXMISC::CVector& start, const VXMISC::CVector& end, VXMISC::CVector& hit,
	                      std::vector<VXMISC::CTriangle>* testedTriangles = nullptr,
	                      VXMISC::CVector* normal = nullptr) const = 0;
	// The triangles of the cells under a world XY polygon, each once. The 32-bit form empties the
	// vector first, the 16-bit one appends.
	virtual void selectTriangles(const VXMISC::CPolygon2D& polygon,
	                             std::vector<VXMISC::CTriangle>& triangles) const = 0;
};

class CPackedZoneVertex
{
public:
	// 12-bit values, 0 to 4095.
	VXMISC::uint16 X = 0, Y = 0, Z = 0;
	void serial(VXMISC::IStream& f);
	bool operator==(const CPackedZoneVertex& o) const { return X == o.X && Y == o.Y && Z == o.Z; }
};

template <class TIndex> class CPackedZoneTri
{
public:
	TIndex V0 = 0, V1 = 0, V2 = 0;
	void serial(VXMISC::IStream& f);
	bool operator==(const CPackedZoneTri& o) const { return V0 == o.V0 && V1 == o.V1 && V2 == o.V2; }
};
typedef CPackedZoneTri<VXMISC::uint32> CPackedZoneTri32;
typedef CPackedZoneTri<VXMISC::uint16> CPackedZoneTri16;

// Cells row by row: cell (x, y) at y x Width + x.
template <class T> class CPackedZoneGrid
{
public:
	VXMISC::uint32 Width = 0;
	VXMISC::uint32 Height = 0;
	std::vector<T> Cells;

	void clear()
	{
		Cells.clear();
		Width = Height = 0;
	}
	void init(VXMISC::uint32 w, VXMISC::uint32 h, const T& value)
	{
		Width = w;
		Height = h;
		Cells.assign(size_t(w) * h, value);
	}
	T& operator()(VXMISC::uint32 x, VXMISC::uint32 y) { return Cells[size_t(y) * Width + x]; }
	const T& operator()(VXMISC::uint32 x, VXMISC::uint32 y) const { return Cells[size_t(y) * Width + x]; }
};

// What the build knows of a shape: its box and its collision triangles.
class CPackedZoneShapeEntry
{
public:
	VXMISC::CAABBox BBox;
	std::vector<VXMISC::CTriangle> Triangles;
};
// By lower-case shape file name.
typedef std::map<std::string, CPackedZoneShapeEntry> CPackedZoneShapeCache;

// The fields and queries of both forms; TIndex is the width of triangle and list indices.
template <class TIndex> class CPackedZoneT : public CPackedZoneBase
{
public:
	static constexpr TIndex ListEnd = TIndex(~TIndex(0));
	typedef CPackedZoneTri<TIndex> TTri;

	std::vector<CPackedZoneVertex> Vertices;
	std::vector<TTri> Triangles;
	// The runs of the non-empty cells, one after another, each ascending and closed by ListEnd.
	std::vector<TIndex> CellTriLists;
	// Per cell: where its run starts in CellTriLists, or ListEnd.
	CPackedZoneGrid<TIndex> CellGrid;
	float CellSize = 0.f;
	VXMISC::CVector GridOrigin = VXMISC::CVector(0, 0, 0);
	VXMISC::CVector PackScale = VXMISC::CVector(0, 0, 0);
	// Derived from PackScale, never stored.
	VXMISC::CVector UnpackScale = VXMISC::CVector(0, 0, 0);

	void unpackTriangle(const TTri& tri, VXMISC::CTriangle& result) const;
	VXMISC::CTriangle unpackTriangle(const TTri& tri) const
	{
		VXMISC::CTriangle t;
		unpackTriangle(tri, t);
		return t;
	}
	void computeUnpackScale();

	void render(CVertexBuffer& vb, IDriver& drv, CMaterial& material, const VXMISC::CMatrix& cameraMatrix,
	            VXMISC::uint32 batchSize, const VXMISC::CVector frustumCorners[8]) override;
	bool raytrace(const VXMISC::CVector& start, const VXMISC::CVector& end, VXMISC::CVector& hit,
	              std::vector<VXMISC::CTriangle>* testedTriangles = nullptr,
	              VXMISC::CVector* normal = nullptr) const override;
	void selectTriangles(const VXMISC::CPolygon2D& polygon, std::vector<VXMISC::CTriangle>& triangles) const override;

protected:
	// Throws "Invalid data format" unless every index, run start, run and closing holds and the
	// cell count is Width x Height.
	void checkRead(const VXMISC::IStream& f) const;
	void assignFields(CPackedZoneT& from);
};

class CPackedZone16;

class CPackedZone32 : public CPackedZoneT<VXMISC::uint32>
{
public:
	// Fills the zone from the leaves of a zone's tessellation and the instances of the groups
	// (null groups skipped) that the cache knows and that stand on the land box.
	void build(const std::vector<const CTessFace*>& leaves, float cellSize, std::vector<CInstanceGroup*> instanceGroups,
	           const CPackedZoneShapeCache& shapeCache, const VXMISC::CAABBox& baseZoneBBox, VXMISC::sint32 zoneX,
	           VXMISC::sint32 zoneY);
	// A new 16-bit copy, or null when the zone is too large for 16-bit indices or for its record.
	VXMISC::CSmartPtr<CPackedZone16> toPackedZone16() const;

	// Version 0, field by field. A damaged record leaves the zone as it was.
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CPackedZone32)

private:
	VXMISC::uint32 addVertex(const VXMISC::CVector& v, CPackedZoneGrid<std::vector<VXMISC::uint32>>& vertexGrid);
	void addTriangle(const VXMISC::CVector& a, const VXMISC::CVector& b, const VXMISC::CVector& c,
	                 CPackedZoneGrid<std::vector<VXMISC::uint32>>& vertexGrid,
	                 CPackedZoneGrid<std::vector<VXMISC::uint32>>& triangleGrid);
};

class CPackedZone16 : public CPackedZoneT<VXMISC::uint16>
{
public:
	// Version 0, vertices, triangles, runs and cells delta-packed. A damaged record leaves the
	// zone as it was.
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CPackedZone16)
};

// The union of two row rasters (first row and per row the first and last column, both ends
// included); an empty union has first row -1. outRaster must be neither input.
void computeRastersUnion(const VXMISC::CPolygon2D::TRowBorders& inRaster0, VXMISC::sint32 minY0,
                         const VXMISC::CPolygon2D::TRowBorders& inRaster1, VXMISC::sint32 minY1,
                         VXMISC::CPolygon2D::TRowBorders& outRaster, VXMISC::sint32& outMinY);
// Rasterises the XY outline of the quad in cells of cellSize and unites it into the raster.
void addQuadToRaster(const VXMISC::CVector& p0, const VXMISC::CVector& p1, const VXMISC::CVector& p2,
                     const VXMISC::CVector& p3, VXMISC::CPolygon2D::TRowBorders& raster, VXMISC::sint32& minY,
                     float cellSize);

} // namespace VX3D

#endif
