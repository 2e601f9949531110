/*
 * Evaluates, builds and splits cubic patches of 4 by 4 control points. The points are stored as
 * corners, edge tangents and interiors, and gridPoint turns a column and row into the right
 * element, so the evaluators and splitters can treat them as a plain grid. Evaluation weights the
 * grid with cubic polynomials in s and t, while splitting handles one row or column at a time as a
 * curve.
 */
#include "vyx/3d/bezier_patch.h"

#include "vyx/misc/vector_lanes.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Where each grid point lives: its array (Vertices, Tangents, Interiors) and the index, row by
// row (t), columns in s.
enum : unsigned char
{
	InVertices,
	InTangents,
	InInteriors
};
struct CGridRef
{
	unsigned char Array;
	unsigned char Index;
};

// The border runs round the patch: s leads from Vertices[0] to Vertices[3], t from Vertices[0] to
// Vertices[1]. Ends in make and the sums in makeInteriors rely on this layout, so all three must
// change together.
constexpr CGridRef Grid[4][4] = {{{InVertices, 0}, {InTangents, 7}, {InTangents, 6}, {InVertices, 3}},
                                 {{InTangents, 0}, {InInteriors, 0}, {InInteriors, 3}, {InTangents, 5}},
                                 {{InTangents, 1}, {InInteriors, 1}, {InInteriors, 2}, {InTangents, 4}},
                                 {{InVertices, 1}, {InTangents, 2}, {InTangents, 3}, {InVertices, 2}}};

// The weights sum to 1: x = 0.5 gives 0.125, 0.375, 0.375, 0.125.
void bernstein(float x, float w[4])
{
	const float y = 1.f - x;
	w[0] = y * y * y;
	w[1] = 3.f * x * y * y;
	w[2] = 3.f * x * x * y;
	w[3] = x * x * x;
}

// These weights sum to 0, so moving the whole patch leaves its derivatives alone: x = 0.5 gives
// -0.75, -0.75, 0.75, 0.75.
void bernsteinDerivative(float x, float w[4])
{
	const float y = 1.f - x;
	w[0] = -3.f * y * y;
	w[1] = 3.f - 12.f * x + 9.f * x * x;
	w[2] = 6.f * x - 9.f * x * x;
	w[3] = 3.f * x * x;
}

} // namespace

// Repeated interpolation between neighbouring points. For one coordinate 0, 0, 8, 8 and u = 0.5,
// left is 0, 0, 2, 4 and right is 4, 6, 8, 8. Neither output may be this curve, because P1 and P2
// are read again after left.P1 and right.P2 are written.
void CBezierCurve::subdivide(CBezierCurve& left, CBezierCurve& right, float u) const
{
	const float w = 1.f - u;
	left.P0 = P0;
	right.P3 = P3;
	left.P1 = P0 * w + P1 * u;
	right.P2 = P2 * w + P3 * u;
	const CVector m = P1 * w + P2 * u;
	left.P2 = left.P1 * w + m * u;
	right.P1 = m * w + right.P2 * u;
	left.P3 = right.P0 = left.P2 * w + right.P1 * u;
}

const CVector& CBezierPatch::gridPoint(int cs, int rt) const
{
	const CVector* const arrays[3] = {Vertices, Tangents, Interiors};
	// The mask wraps an index instead of checking it: column 4 gives column 0.
	const CGridRef& r = Grid[rt & 3][cs & 3];
	return arrays[r.Array][r.Index];
}

CVector& CBezierPatch::gridPoint(int cs, int rt)
{
	// The cast is sound because this overload runs on a non-const patch.
	return const_cast<CVector&>(static_cast<const CBezierPatch*>(this)->gridPoint(cs, rt));
}

CVector CBezierPatch::eval(float s, float t) const
{
	float bs[4], bt[4];
	bernstein(s, bs);
	bernstein(t, bt);
	// x, y and z in lanes, each taking the products and sums of the coordinate loop in its order.
	__m128 p = _mm_setzero_ps();
	for (int r = 0; r < 4; ++r)
	{
		const __m128 wt = _mm_set1_ps(bt[r]);
		for (int c = 0; c < 4; ++c)
		{
			const __m128 v = lanesOf(gridPoint(c, r));
			// Multiplying by bs first and then by wt fixes the rounding; grouping the two weights
			// could change the last bits.
			p = _mm_add_ps(p, _mm_mul_ps(_mm_mul_ps(v, _mm_set1_ps(bs[c])), wt));
		}
	}
	return vectorOf(p);
}

// Sums in double and rounds to float once at the end, so the result can differ from eval in the
// last bits.
CVector CBezierPatch::evalDouble(double s, double t) const
{
	const double ys = 1 - s, yt = 1 - t;
	const double bs[4] = {ys * ys * ys, 3 * s * ys * ys, 3 * s * s * ys, s * s * s};
	const double bt[4] = {yt * yt * yt, 3 * t * yt * yt, 3 * t * t * yt, t * t * t};
	double x = 0, y = 0, z = 0;
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
		{
			const CVector& v = gridPoint(c, r);
			const double w = bs[c] * bt[r];
			x += double(v.x) * w;
			y += double(v.y) * w;
			z += double(v.z) * w;
		}
	return CVector(float(x), float(y), float(z));
}

// Gives a direction of unit length; the speed of the surface along s is lost.
CVector CBezierPatch::evalTangentS(float s, float t) const
{
	float ds[4], bt[4];
	bernsteinDerivative(s, ds);
	bernstein(t, bt);
	CVector p(0, 0, 0);
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			p += gridPoint(c, r) * ds[c] * bt[r];
	p.normalize();
	return p;
}

CVector CBezierPatch::evalTangentT(float s, float t) const
{
	float bs[4], dt[4];
	bernstein(s, bs);
	bernsteinDerivative(t, dt);
	CVector p(0, 0, 0);
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			p += gridPoint(c, r) * bs[c] * dt[r];
	p.normalize();
	return p;
}

CVector CBezierPatch::evalNormal(float s, float t) const
{
	// The cross product of the unnormalised derivatives; its direction is what counts.
	float bs[4], bt[4], ds[4], dt[4];
	bernstein(s, bs);
	bernstein(t, bt);
	bernsteinDerivative(s, ds);
	bernsteinDerivative(t, dt);
	CVector ts(0, 0, 0), tt(0, 0, 0);
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
		{
			ts += gridPoint(c, r) * ds[c] * bt[r];
			tt += gridPoint(c, r) * bs[c] * dt[r];
		}
	// The order sets the side: with s along +x and t along +y, the normal is -z.
	CVector n = tt ^ ts;
	n.normalize();
	return n;
}

void CBezierPatch::make(const CVector corners[4], const CVector normals[4])
{
	for (int i = 0; i < 4; ++i)
		Vertices[i] = corners[i];
	// Entry i names the corner that Tangents[i] starts from and the corner it heads for.
	static constexpr int Ends[8][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 3}, {3, 2}, {3, 0}, {0, 3}};
	for (int i = 0; i < 8; ++i)
	{
		const CVector& a = Vertices[Ends[i][0]];
		const CVector d = Vertices[Ends[i][1]] - a;
		const CVector& n = normals[Ends[i][0]];
		// This is the edge with its part along the normal removed, so the surface leaves the
		// corner at right angles to n. The length of n drops out in the normalisation.
		CVector dir = (n ^ d) ^ n;
		dir.normalize();
		Tangents[i] = a + dir * (d.norm() / 3.f);
	}
	makeInteriors();
}

// Completes a parallelogram at each corner, which makes the mixed derivative zero there. It reads
// the tangents, so it has to run after they are set.
void CBezierPatch::makeInteriors()
{
	Interiors[0] = Tangents[0] + Tangents[7] - Vertices[0];
	Interiors[1] = Tangents[1] + Tangents[2] - Vertices[1];
	Interiors[2] = Tangents[3] + Tangents[4] - Vertices[2];
	Interiors[3] = Tangents[5] + Tangents[6] - Vertices[3];
}

// Moving the control points moves the surface with them for an affine matrix, since the weights
// sum to 1.
void CBezierPatch::applyMatrix(const CMatrix& m)
{
	for (CVector& v : Vertices)
		v = m.mulPoint(v);
	for (CVector& v : Tangents)
		v = m.mulPoint(v);
	for (CVector& v : Interiors)
		v = m.mulPoint(v);
}

namespace
{

// Splits the curve through the grid points (c0 + k dc, r0 + k dr), k = 0..3, into a and b.
void splitGridCurve(const CBezierPatch& p, CBezierPatch& a, CBezierPatch& b, float u, int c0, int r0, int dc, int dr)
{
	// The step (1, 0) walks along a row and (0, 1) along a column.
	const CBezierCurve curve(p.gridPoint(c0, r0), p.gridPoint(c0 + dc, r0 + dr), p.gridPoint(c0 + 2 * dc, r0 + 2 * dr),
	                         p.gridPoint(c0 + 3 * dc, r0 + 3 * dr));
	CBezierCurve l, h;
	curve.subdivide(l, h, u);
	const CVector* lp[4] = {&l.P0, &l.P1, &l.P2, &l.P3};
	const CVector* hp[4] = {&h.P0, &h.P1, &h.P2, &h.P3};
	for (int k = 0; k < 4; ++k)
	{
		a.gridPoint(c0 + k * dc, r0 + k * dr) = *lp[k];
		b.gridPoint(c0 + k * dc, r0 + k * dr) = *hp[k];
	}
}

} // namespace

// left takes s from 0 to u and right the rest, each again running from 0 to 1. Their shared border
// is bit for bit the same, as subdivide assigns one value to both. The two must be different
// patches.
void CBezierPatch::subdivideS(CBezierPatch& left, CBezierPatch& right, float u) const
{
	// Reading from a copy lets left or right be this patch.
	const CBezierPatch src = *this;
	for (int r = 0; r < 4; ++r)
		splitGridCurve(src, left, right, u, 0, r, 1, 0);
}

void CBezierPatch::subdivideT(CBezierPatch& bottom, CBezierPatch& top, float u) const
{
	const CBezierPatch src = *this;
	for (int c = 0; c < 4; ++c)
		splitGridCurve(src, bottom, top, u, c, 0, 0, 1);
}

} // namespace VX3D
