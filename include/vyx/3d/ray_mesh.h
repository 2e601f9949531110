// Ray tests on indexed triangle lists in main memory, the main-memory geometry of a mesh shape,
// and the capture of a shape's triangles in its local space.
#ifndef VX_3D_RAY_MESH_H
#define VX_3D_RAY_MESH_H

#include <vector>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/triangle.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

using VXMISC::uint16;
using VXMISC::uint32;

class IShape;
class CMaterial;
class CMeshGeom;
class CMeshMRMGeom;

// Vertices already in ray space: the ray starts at the origin and runs along +Z. On a hit, dist2D
// is 0 and distZ the nearest distance along the ray (0 for a triangle behind the start). On a
// miss, distZ is 0 and dist2D the distance across the ray to the nearest triangle, or FLT_MAX
// without computeDist2D. False when there is no triangle.
bool intersectRayWithTriangles(const std::vector<VXMISC::CVector>& vertices, const std::vector<uint32>& triangles,
                               float& dist2D, float& distZ, bool computeDist2D);
bool intersectRayWithTriangles(const std::vector<VXMISC::CVector>& vertices, const std::vector<uint16>& triangles,
                               float& dist2D, float& distZ, bool computeDist2D);

// A mesh shape's positions and triangles in main memory, for fast ray tests.
class CShapeCpuGeometry
{
public:
	std::vector<VXMISC::CVector> Vertices;
	// Three indices per triangle.
	std::vector<uint32> Triangles;

	bool empty() const { return Vertices.empty() || Triangles.size() < 3; }

	// The ray p0 + t dir against the geometry placed by worldMatrix; a null dir is +Z.
	bool fastIntersect(const VXMISC::CMatrix& worldMatrix, const VXMISC::CVector& p0, const VXMISC::CVector& dir,
	                   float& dist2D, float& distZ, bool computeDist2D) const;
};

// Appends every triangle of a geometry's render passes (an MRM geometry's first LOD), in its
// local space.
void appendGeomTriangles(const CMeshGeom& geom, std::vector<VXMISC::CTriangle>& triangles);
void appendGeomTriangles(const CMeshMRMGeom& geom, std::vector<VXMISC::CTriangle>& triangles);

// The opaque triangles of a shape, in its local space.
class CShapeTriangleList
{
public:
	VXMISC::CAABBox BBox;
	std::vector<VXMISC::CTriangle> Triangles;

	// Appends the triangles of the shape's geometry and recomputes the box.
	void build(const IShape& shape);
	// The same from a geometry and the materials of its shape.
	void build(const CMeshGeom& geom, const std::vector<CMaterial>& materials);
	void build(const CMeshMRMGeom& geom, const std::vector<CMaterial>& materials);

	void swap(CShapeTriangleList& other);

private:
	void addGeom(const CMeshGeom& geom, const std::vector<CMaterial>& materials);
	void addGeom(const CMeshMRMGeom& geom, const std::vector<CMaterial>& materials);
	void computeBBox();
};

} // namespace VX3D

#endif
