/*
 * Finds the first reason why geometry cannot be written as finite numbers, and returns it as text.
 * Each check tests the transform, then feeds the placed points one by one to a bounding box, and
 * finally asks whether the box's size can be squared. An object is first reduced to a patch mesh
 * or a triangle mesh.
 */
#include "finite_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/mesh.h"
#include "host/object.h"
#include "host/patch.h"

// Infinities and NaN both fail.
bool isFinitePoint(const Point3& p)
{
	return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool isFiniteTransform(const Matrix3& tm)
{
	for (int row = 0; row < 4; ++row)
		if (!isFinitePoint(tm[row]))
			return false;
	return true;
}

namespace
{

// The box of the points checked so far, and its verdict.
class CFiniteBox
{
public:
	// Whether the point, placed by tm, is finite; the box takes it in.
	bool add(const Point3& local, const Matrix3& tm)
	{
		// Tested after placing, because a finite local point can still overflow when scaled.
		const Point3 p = local * tm;
		if (!isFinitePoint(p))
			return false;
		for (int k = 0; k < 3; ++k)
		{
			_Lo[k] = std::min(_Lo[k], p[k]);
			_Hi[k] = std::max(_Hi[k], p[k]);
		}
		return true;
	}
	bool sizeFinite() const
	{
		// No point was added, so empty geometry passes.
		if (_Lo.x > _Hi.x)
			return true;
		// An extent of 2e20 is finite, but its square, 4e40, exceeds the float range.
		const Point3 d = _Hi - _Lo;
		return std::isfinite(d.x * d.x + d.y * d.y + d.z * d.z);
	}

private:
	// Starts inside out, so the first point sets both corners.
	Point3 _Lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
	Point3 _Hi{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
	           -std::numeric_limits<float>::max()};
};

std::string notFinite(const char* element, int index)
{
	return std::string("its ") + element + " " + std::to_string(index + 1) + " is not finite";
}

const char* const TooLarge = "its size is too large to be finite";

} // namespace

std::string nonFiniteGeometry(const Mesh& mesh, const Matrix3& tm)
{
	if (!isFiniteTransform(tm))
		return "its transform is not finite";
	CFiniteBox box;
	for (size_t i = 0; i < mesh.verts.size(); ++i)
		if (!box.add(mesh.verts[i], tm))
			return notFinite("vertex", int(i));
	return box.sizeFinite() ? std::string() : TooLarge;
}

std::string nonFiniteGeometry(const PatchMesh& mesh, const Matrix3& tm)
{
	if (!isFiniteTransform(tm))
		return "its transform is not finite";
	CFiniteBox box;
	// Bounded by the count and the array's size, whichever is smaller.
	for (int i = 0; i < mesh.numVerts && size_t(i) < mesh.verts.size(); ++i)
		if (!box.add(mesh.verts[size_t(i)].p, tm))
			return notFinite("vertex", i);
	for (int i = 0; i < mesh.numVecs && size_t(i) < mesh.vecs.size(); ++i)
		if (!box.add(mesh.vecs[size_t(i)].p, tm))
			return notFinite("vector", i);
	return box.sizeFinite() ? std::string() : TooLarge;
}

std::string nonFiniteGeometry(Object& object, TimeValue t, const Matrix3& tm)
{
	// Comes before the conversion, so that the patch's own points are tested and not a mesh built
	// from them.
	if (object.IsSubClassOf(patchObjectClassID))
		return nonFiniteGeometry(static_cast<PatchObject&>(object).patch, tm);
	if (!object.CanConvertToType(triObjectClassID))
		return std::string();
	TriObject* tri = static_cast<TriObject*>(object.ConvertToType(t, triObjectClassID));
	if (!tri)
		return std::string();
	std::string why = nonFiniteGeometry(tri->GetMesh(), tm);
	// Conversion may return the object itself, which must not be deleted here.
	if (tri != &object)
		tri->DeleteThis();
	return why;
}
