// CBezierPatch: the 16 world-space control points of one bicubic patch, and its evaluation;
// CBezierCurve: one cubic curve, for cutting a patch in two.
#ifndef VX3D_BEZIER_PATCH_H
#define VX3D_BEZIER_PATCH_H

#include "vyx/misc/matrix.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CBezierCurve
{
public:
	VXMISC::CVector P0, P1, P2, P3;

	CBezierCurve() = default;
	CBezierCurve(const VXMISC::CVector& p0, const VXMISC::CVector& p1, const VXMISC::CVector& p2,
	             const VXMISC::CVector& p3)
	    : P0(p0), P1(p1), P2(p2), P3(p3)
	{
	}

	// De Casteljau split at u; both halves span [0, 1] again.
	void subdivide(CBezierCurve& left, CBezierCurve& right, float u) const;
};

class CBezierPatch
{
public:
	// Corner i at (s, t) = (0, 0), (0, 1), (1, 1), (1, 0).
	VXMISC::CVector Vertices[4];
	// Two per edge: 2i next to corner i, 2i + 1 next to corner i + 1 (absolute positions).
	VXMISC::CVector Tangents[8];
	VXMISC::CVector Interiors[4];

	VXMISC::CVector eval(float s, float t) const;
	VXMISC::CVector evalDouble(double s, double t) const;
	VXMISC::CVector evalNormal(float s, float t) const;
	VXMISC::CVector evalTangentS(float s, float t) const;
	VXMISC::CVector evalTangentT(float s, float t) const;

	// All 16 points from the corners and their normals.
	void make(const VXMISC::CVector corners[4], const VXMISC::CVector normals[4]);
	// Each interior point completes the parallelogram at its corner.
	void makeInteriors();
	void applyMatrix(const VXMISC::CMatrix& m);
	// left covers s in [0, u], right [u, 1]; both reparametrised to [0, 1].
	void subdivideS(CBezierPatch& left, CBezierPatch& right, float u) const;
	// bottom covers t in [0, u], top [u, 1].
	void subdivideT(CBezierPatch& bottom, CBezierPatch& top, float u) const;

	// The control point at column cs (power of s) and row rt (power of t) of the 4 x 4 grid.
	const VXMISC::CVector& gridPoint(int cs, int rt) const;
	VXMISC::CVector& gridPoint(int cs, int rt);
};

} // namespace VX3D

#endif
