// Whether geometry placed in the world makes finite engine data, for the exports that write it.
#ifndef VYX_FINITE_GEOMETRY_H
#define VYX_FINITE_GEOMETRY_H

#include <string>

#include "host/max_types.h"

class Mesh;
class Object;
class PatchMesh;

// Whether the three coordinates are finite.
bool isFinitePoint(const Point3& p);
// Whether the four rows of the matrix are.
bool isFiniteTransform(const Matrix3& tm);

// Why the points, once placed by tm, are no sound geometry: empty when they are, else the reason
// in the words of an export's refusal: "its transform is not finite", "its vertex 5 is not finite"
// (counted from 1), or "its size is too large to be finite" when the square of its extent, which
// normals and distances need, overflows.
std::string nonFiniteGeometry(const Mesh& mesh, const Matrix3& tm);
// The same of a patch mesh's vertices, then of its vectors ("its vector 3 is not finite").
std::string nonFiniteGeometry(const PatchMesh& mesh, const Matrix3& tm);
// The same of an object at time t: a patch object's patch mesh, else its triangle mesh; an object
// that is neither has no geometry to check.
std::string nonFiniteGeometry(Object& object, TimeValue t, const Matrix3& tm);

#endif
