/*
 * Tests rays against triangles kept on the CPU, and gathers the triangles of mesh shapes with
 * their bounding box. The ray test works in a frame where the ray starts at the origin and runs
 * along K, so the distance to the ray is measured in x and y alone. fastIntersect moves the
 * vertices into that frame through a shared scratch array, then uses the same template as the
 * public overloads. The list builders pick a geometry by the shape's type, keep the passes whose
 * material is known and does not blend, and compute the box last.
 */
#include "vyx/3d/ray_mesh.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "vyx/3d/material.h"
#include "vyx/3d/matrix_3x4.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_multi_lod.h"
#include "vyx/3d/shape.h"
#include "vyx/misc/fast_mem.h"
#include "vyx/misc/triangle_ray.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Expects vertices already in ray space. It returns false only for an empty list: a miss also
// returns true, with distZ at 0, so the return value alone does not mean a hit.
template <class T>
bool intersectRay(const std::vector<CVector>& vertices, const std::vector<T>& triangles, float& dist2D, float& distZ,
                  bool computeDist2D)
{
	const size_t numTris = triangles.size() / 3;
	if (numTris == 0)
		return false;
	const size_t numVertices = vertices.size();

	// Triangles behind the start hold the ray too, at 0.
	const CTriangleRay ray(CVector::Zero, CVector::AxisK);
	float best = FLT_MAX;
	for (size_t t = 0; t < numTris; ++t)
	{
		const size_t i0 = triangles[3 * t], i1 = triangles[3 * t + 1], i2 = triangles[3 * t + 2];
		CTriangleRay::CHit hit;
		// The index checks stand first because the intersection call reads the vertices.
		if (i0 < numVertices && i1 < numVertices && i2 < numVertices &&
		    ray.intersect(vertices[i0], vertices[i1], vertices[i2], hit))
			best = std::min(best, std::max(float(hit.T), 0.f));
	}
	if (best < FLT_MAX)
	{
		dist2D = 0;
		distZ = best;
		return true;
	}

	distZ = 0;
	if (!computeDist2D)
	{
		// A miss whose distance was not asked for is told from a hit by FLT_MAX, as a hit gives 0.
		dist2D = FLT_MAX;
		return true;
	}
	float bestSqr = FLT_MAX;
	for (size_t t = 0; t < numTris; ++t)
	{
		const size_t ids[3] = {triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]};
		if (ids[0] >= numVertices || ids[1] >= numVertices || ids[2] >= numVertices)
			continue;
		float px[3], py[3];
		for (int k = 0; k < 3; ++k)
		{
			px[k] = vertices[ids[k]].x;
			py[k] = vertices[ids[k]].y;
		}
		float ex[3], ey[3];
		bool degenerate = false;
		for (int k = 0; k < 3; ++k)
		{
			ex[k] = px[(k + 1) % 3] - px[k];
			ey[k] = py[(k + 1) % 3] - py[k];
			// A triangle with two corners at the same x and y is left out of the distance, since
			// the division by len2 below would be by zero.
			degenerate = degenerate || (ex[k] == 0 && ey[k] == 0);
		}
		if (degenerate)
			continue;
		for (int k = 0; k < 3; ++k)
		{
			// Corners are tried each time, the foot only strictly inside the edge. For an edge
			// from (3, -1) to (3, 3) the first corner gives 10; u is 4 / 16 = 0.25, the foot is
			// (3, 0) and the squared distance 9.
			bestSqr = std::min(bestSqr, px[k] * px[k] + py[k] * py[k]);
			// The foot of the origin on the edge, when it falls inside the edge.
			const float len2 = ex[k] * ex[k] + ey[k] * ey[k];
			const float u = -(px[k] * ex[k] + py[k] * ey[k]) / len2;
			if (u > 0 && u < 1)
			{
				const float fx = px[k] + u * ex[k], fy = py[k] + u * ey[k];
				bestSqr = std::min(bestSqr, fx * fx + fy * fy);
			}
		}
	}
	// Squares are compared throughout and the root is taken once. FLT_MAX remains when no triangle
	// could be measured.
	dist2D = bestSqr < FLT_MAX ? std::sqrt(bestSqr) : FLT_MAX;
	return true;
}

// Transformed vertices of the last fast ray test; shared, one thread at a time.
std::vector<CVector> RayVertices;

// About 4 KB of positions.
constexpr size_t RayBlockSize = 341;

} // namespace

bool intersectRayWithTriangles(const std::vector<CVector>& vertices, const std::vector<uint32>& triangles,
                               float& dist2D, float& distZ, bool computeDist2D)
{
	return intersectRay(vertices, triangles, dist2D, distZ, computeDist2D);
}

bool intersectRayWithTriangles(const std::vector<CVector>& vertices, const std::vector<uint16>& triangles,
                               float& dist2D, float& distZ, bool computeDist2D)
{
	return intersectRay(vertices, triangles, dist2D, distZ, computeDist2D);
}

// ---------------------------------------------------------------------------------------------
// CShapeCpuGeometry

bool CShapeCpuGeometry::fastIntersect(const CMatrix& worldMatrix, const CVector& p0, const CVector& dir, float& dist2D,
                                      float& distZ, bool computeDist2D) const
{
	if (empty())
		return false;
	// A zero direction cannot be normalized, so K stands in for it. With a unit direction distZ
	// does not depend on the length of dir.
	CVector d = (dir.x == 0 && dir.y == 0 && dir.z == 0) ? CVector(0, 0, 1) : dir;
	d.normalize();
	CMatrix rayFrame;
	rayFrame.setRotFromAxisK(d);
	rayFrame.setPos(p0);
	CMatrix toRay;
	// Leads from mesh space to the world and then into the ray's frame, so the inverse of rayFrame
	// stands on the left.
	toRay.setMulMatrix(rayFrame.inverted(), worldMatrix);
	CMatrix3x4 toRay3x4;
	toRay3x4.set(toRay);

	const size_t n = Vertices.size();
	// The scratch only grows, so a smaller geometry needs no new allocation.
	if (RayVertices.size() < n)
		RayVertices.resize(n);
	for (size_t start = 0; start < n; start += RayBlockSize)
	{
		// Each block is prefetched just before it is transformed. 800 vertices make blocks of 341,
		// 341 and 118.
		const size_t end = std::min(n, start + RayBlockSize);
		CFastMem::prefetchRange(&Vertices[start], uint32((end - start) * sizeof(CVector)));
		for (size_t i = start; i < end; ++i)
			toRay3x4.mulSetPoint(Vertices[i], 1.f, RayVertices[i]);
	}
	// The scratch may be longer than this geometry: the indices only reach its own part.
	return intersectRay(RayVertices, Triangles, dist2D, distZ, computeDist2D);
}

// ---------------------------------------------------------------------------------------------
// CShapeTriangleList

void CShapeTriangleList::build(const IShape& shape)
{
	BBox.setCenter(CVector::Zero);
	BBox.setHalfSize(CVector::Zero);
	const IMeshGeom* geom = nullptr;
	// A multi-level mesh gives its first slot only, and nothing when it has no slot. For other
	// classes of shape geom stays null and no triangle is added.
	if (auto* mesh = dynamic_cast<const CMesh*>(&shape))
		geom = &mesh->getMeshGeom();
	else if (auto* mrm = dynamic_cast<const CMeshMRM*>(&shape))
		geom = &mrm->getMeshGeom();
	else if (auto* multiLod = dynamic_cast<const CMeshMultiLod*>(&shape))
		geom = multiLod->getNumSlotMesh() != 0 ? multiLod->getMeshGeom(0) : nullptr;
	if (geom)
	{
		// The geometry knows its materials only by number; the materials themselves are held by
		// the shape's base.
		const auto& base = dynamic_cast<const CMeshBase&>(shape);
		std::vector<CMaterial> materials;
		materials.reserve(base.getNbMaterial());
		for (uint32 i = 0; i < base.getNbMaterial(); ++i)
			materials.push_back(base.getMaterial(i));
		if (auto* plain = dynamic_cast<const CMeshGeom*>(geom))
			addGeom(*plain, materials);
		else if (auto* mrmGeom = dynamic_cast<const CMeshMRMGeom*>(geom))
			addGeom(*mrmGeom, materials);
	}
	computeBBox();
}

void CShapeTriangleList::build(const CMeshGeom& geom, const std::vector<CMaterial>& materials)
{
	BBox.setCenter(CVector::Zero);
	BBox.setHalfSize(CVector::Zero);
	addGeom(geom, materials);
	computeBBox();
}

void CShapeTriangleList::build(const CMeshMRMGeom& geom, const std::vector<CMaterial>& materials)
{
	BBox.setCenter(CVector::Zero);
	BBox.setHalfSize(CVector::Zero);
	addGeom(geom, materials);
	computeBBox();
}

namespace
{

// A pass whose material is unknown, or blends, is left out.
bool opaquePass(uint32 materialId, const std::vector<CMaterial>& materials)
{
	return materialId < materials.size() && !materials[materialId].getBlend();
}

void addPass(const CVertexBuffer& vb, const CIndexBuffer& ib, std::vector<CTriangle>& out)
{
	std::vector<uint32> indices;
	ib.toSerialVector(indices);
	const uint32 numVertices = vb.getNumVertices();
	if (indices.size() < 3 || !vb.hasValueEx(CVertexBuffer::Position))
		return;
	CVertexBufferRead vba;
	vb.lock(vba);
	auto position = [&](uint32 index)
	{
		CVector v;
		// Three floats, 12 bytes. memcpy asks for no alignment of the vertex data.
		std::memcpy(&v.x, vba.getVertexCoordPointer(index), 12);
		return v;
	};
	for (size_t t = 0; t + 3 <= indices.size(); t += 3)
	{
		// One index out of range drops its whole triangle and the rest still go in. The loop bound
		// also leaves out an incomplete last triangle.
		if (indices[t] >= numVertices || indices[t + 1] >= numVertices || indices[t + 2] >= numVertices)
			continue;
		out.emplace_back(position(indices[t]), position(indices[t + 1]), position(indices[t + 2]));
	}
}

} // namespace

// Takes the passes whatever their material, unlike addGeom, which filters them.
void appendGeomTriangles(const CMeshGeom& geom, std::vector<CTriangle>& triangles)
{
	const CVertexBuffer& vb = geom.getVertexBuffer();
	for (uint mb = 0; mb < geom.getNbMatrixBlock(); ++mb)
		for (uint pass = 0; pass < geom.getNbRdrPass(mb); ++pass)
			addPass(vb, geom.getRdrPassPrimitiveBlock(mb, pass), triangles);
}

void appendGeomTriangles(const CMeshMRMGeom& geom, std::vector<CTriangle>& triangles)
{
	if (geom.getNbLod() == 0)
		return;
	const CVertexBuffer& vb = geom.getVertexBuffer();
	for (uint32 pass = 0; pass < geom.getNbRdrPass(0); ++pass)
		addPass(vb, geom.getRdrPassPrimitiveBlock(0, pass), triangles);
}

void CShapeTriangleList::addGeom(const CMeshGeom& geom, const std::vector<CMaterial>& materials)
{
	const CVertexBuffer& vb = geom.getVertexBuffer();
	for (uint mb = 0; mb < geom.getNbMatrixBlock(); ++mb)
		for (uint pass = 0; pass < geom.getNbRdrPass(mb); ++pass)
			if (opaquePass(geom.getRdrPassMaterial(mb, pass), materials))
				addPass(vb, geom.getRdrPassPrimitiveBlock(mb, pass), Triangles);
}

void CShapeTriangleList::addGeom(const CMeshMRMGeom& geom, const std::vector<CMaterial>& materials)
{
	// Only level 0 is gathered, here and in appendGeomTriangles: the levels are versions of one
	// mesh, and taking several would lay them over each other.
	if (geom.getNbLod() == 0)
		return;
	const CVertexBuffer& vb = geom.getVertexBuffer();
	for (uint32 pass = 0; pass < geom.getNbRdrPass(0); ++pass)
		if (opaquePass(geom.getRdrPassMaterial(0, pass), materials))
			addPass(vb, geom.getRdrPassPrimitiveBlock(0, pass), Triangles);
}

void CShapeTriangleList::computeBBox()
{
	if (Triangles.empty())
	{
		BBox.setCenter(CVector::Zero);
		BBox.setHalfSize(CVector::Zero);
		return;
	}
	// The box starts at a real corner; started at the origin it would take in the origin even for
	// a mesh far away from it.
	BBox.setCenter(Triangles[0].V0);
	BBox.setHalfSize(CVector::Zero);
	for (const CTriangle& t : Triangles)
	{
		BBox.extend(t.V0);
		BBox.extend(t.V1);
		BBox.extend(t.V2);
	}
}

void CShapeTriangleList::swap(CShapeTriangleList& other)
{
	std::swap(BBox, other.BBox);
	Triangles.swap(other.Triangles);
}

} // namespace VX3D
