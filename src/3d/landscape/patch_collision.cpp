// The patch's side of landscape collision: triangles and quad blocks inside a box, found by
// splitting the Bezier patch and testing the boxes of its control points.
#include <algorithm>

#include "vyx/3d/patch.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

CAABBox boxOf(const CBezierPatch& p)
{
	CAABBox box;
	CPatch::buildBBoxFromBezierPatch(p, box);
	return box;
}

// Cuts the tile into n by n quads, n being 1, 2 or 4 for tessLevel 0 to 2, and appends two
// triangles for each quad whose own box meets bbox. Both go in together, even if just one of them
// reaches the box. A higher level appends nothing.
void addTileTrianglesInBBox(const CPatch& pa, CPatchIdent patchId, const CAABBox& bbox,
                            std::vector<CTrianglePatch>& triangles, uint8 tessLevel, uint s0, uint t0)
{
	vxassert(s0 < pa.OrderS);
	vxassert(t0 < pa.OrderT);
	vxassert(tessLevel <= 2);
	if (tessLevel > 2)
		return;
	const uint n = 1u << tessLevel;
	// Steps are in patch coordinates from 0 to 1. With OrderS 4 and tessLevel 1, ds is 1/8, so
	// tile 3 has quads starting at s 0.75 and 0.875.
	const float ds = 1.f / float(pa.OrderS * n), dt = 1.f / float(pa.OrderT * n);
	for (uint r = 0; r < n; ++r)
		for (uint c = 0; c < n; ++c)
		{
			const float s = float(s0) / float(pa.OrderS) + float(c) * ds;
			const float t = float(t0) / float(pa.OrderT) + float(r) * dt;
			const CVector p0 = pa.computeVertex(s, t);
			const CVector p1 = pa.computeVertex(s, t + dt);
			const CVector p2 = pa.computeVertex(s + ds, t + dt);
			const CVector p3 = pa.computeVertex(s + ds, t);
			CAABBox quad;
			quad.setMinMax(p0, p0);
			quad.extend(p1);
			quad.extend(p2);
			quad.extend(p3);
			if (!quad.intersect(bbox))
				continue;
			CTrianglePatch tri;
			tri.PatchId = patchId;
			tri.V0 = p0;
			tri.V1 = p1;
			tri.V2 = p2;
			tri.Uv0 = CUV(s, t);
			tri.Uv1 = CUV(s, t + dt);
			tri.Uv2 = CUV(s + ds, t + dt);
			triangles.push_back(tri);
			// The second triangle starts at the opposite corner and shares the diagonal p0 to p2,
			// which gives both the same winding.
			tri.V0 = p2;
			tri.V1 = p3;
			tri.V2 = p0;
			tri.Uv0 = CUV(s + ds, t + dt);
			tri.Uv1 = CUV(s + ds, t);
			tri.Uv2 = CUV(s, t);
			triangles.push_back(tri);
		}
}

// Halves the Bezier patch and its tile range together until a single tile is left. A Bezier
// surface stays inside the hull of its control points, so a piece whose box misses bbox is dropped
// with all its tiles.
void addTrianglesInBBoxRecurs(const CPatch& pa, CPatchIdent patchId, const CAABBox& bbox,
                              std::vector<CTrianglePatch>& triangles, uint8 tessLevel, const CBezierPatch& bp, uint s0,
                              uint s1, uint t0, uint t1)
{
	const uint lenS = s1 - s0, lenT = t1 - t0;
	vxassert(s1 > s0 && lenS > 0);
	vxassert(t1 > t0 && lenT > 0);
	if (s1 <= s0 || t1 <= t0 || !boxOf(bp).intersect(bbox))
		return;
	if (lenS == 1 && lenT == 1)
	{
		addTileTrianglesInBBox(pa, patchId, bbox, triangles, tessLevel, s0, t0);
		return;
	}
	CBezierPatch a, b;
	// The longer side is split, T on a tie, so a split side has at least two tiles and neither
	// half is empty. An 8 by 4 range goes to 4 by 4, 4 by 2, 2 by 2, 2 by 1 and 1 by 1.
	if (lenT < lenS)
	{
		bp.subdivideS(a, b, 0.5f);
		// The cut at 0.5 falls on tile m only when the length is even, which orders that are
		// powers of two ensure at every level.
		const uint m = (s0 + s1) / 2;
		addTrianglesInBBoxRecurs(pa, patchId, bbox, triangles, tessLevel, a, s0, m, t0, t1);
		addTrianglesInBBoxRecurs(pa, patchId, bbox, triangles, tessLevel, b, m, s1, t0, t1);
	}
	else
	{
		bp.subdivideT(a, b, 0.5f);
		const uint m = (t0 + t1) / 2;
		addTrianglesInBBoxRecurs(pa, patchId, bbox, triangles, tessLevel, a, s0, s1, t0, m);
		addTrianglesInBBoxRecurs(pa, patchId, bbox, triangles, tessLevel, b, s0, s1, m, t1);
	}
}

// Same descent as addTrianglesInBBoxRecurs, but it stops at the first range that fits
// VX_PATCH_BLOCK_MAX_QUAD both ways and records it without testing single tiles.
void addPatchBlocksInBBoxRecurs(const CPatch& pa, CPatchIdent patchId, const CAABBox& bbox,
                                std::vector<CPatchBlockIdent>& blocks, const CBezierPatch& bp, uint s0, uint s1,
                                uint t0, uint t1)
{
	const uint lenS = s1 - s0, lenT = t1 - t0;
	vxassert(s1 > s0 && lenS > 0);
	vxassert(t1 > t0 && lenT > 0);
	if (s1 <= s0 || t1 <= t0 || !boxOf(bp).intersect(bbox))
		return;
	if (lenS <= VX_PATCH_BLOCK_MAX_QUAD && lenT <= VX_PATCH_BLOCK_MAX_QUAD)
	{
		CPatchBlockIdent id;
		id.PatchId = patchId;
		id.OrderS = pa.OrderS;
		id.OrderT = pa.OrderT;
		id.S0 = uint8(s0);
		id.S1 = uint8(s1);
		id.T0 = uint8(t0);
		id.T1 = uint8(t1);
		blocks.push_back(id);
		return;
	}
	CBezierPatch a, b;
	if (lenT < lenS)
	{
		bp.subdivideS(a, b, 0.5f);
		const uint m = (s0 + s1) / 2;
		addPatchBlocksInBBoxRecurs(pa, patchId, bbox, blocks, a, s0, m, t0, t1);
		addPatchBlocksInBBoxRecurs(pa, patchId, bbox, blocks, b, m, s1, t0, t1);
	}
	else
	{
		bp.subdivideT(a, b, 0.5f);
		const uint m = (t0 + t1) / 2;
		addPatchBlocksInBBoxRecurs(pa, patchId, bbox, blocks, a, s0, s1, t0, m);
		addPatchBlocksInBBoxRecurs(pa, patchId, bbox, blocks, b, s0, s1, m, t1);
	}
}

} // namespace

void CPatch::buildBBoxFromBezierPatch(const CBezierPatch& p, CAABBox& bbox)
{
	CVector bmin = p.Vertices[0], bmax = p.Vertices[0];
	auto widen = [&](const CVector& v)
	{
		bmin.minOf(bmin, v);
		bmax.maxOf(bmax, v);
	};
	for (const CVector& v : p.Vertices)
		widen(v);
	for (const CVector& v : p.Tangents)
		widen(v);
	for (const CVector& v : p.Interiors)
		widen(v);
	// The margin of one unit per side gives even a flat patch a box with thickness and makes the
	// recursions err towards keeping a piece.
	bbox.setMinMax(bmin - CVector(1, 1, 1), bmax + CVector(1, 1, 1));
}

CAABBox CPatch::buildBBox() const
{
	CAABBox box;
	buildBBoxFromBezierPatch(*unpackIntoCache(), box);
	return box;
}

void CPatch::addTrianglesInBBox(CPatchIdent patchId, const CAABBox& bbox, std::vector<CTrianglePatch>& triangles,
                                uint8 tileTessLevel) const
{
	if (OrderS == 0 || OrderT == 0)
		return;
	// Copied by value, so the recursion keeps its control points even if the cache is refilled
	// meanwhile.
	const CBezierPatch bp = *unpackIntoCache();
	addTrianglesInBBoxRecurs(*this, patchId, bbox, triangles, tileTessLevel, bp, 0, OrderS, 0, OrderT);
}

void CPatch::addPatchBlocksInBBox(CPatchIdent patchId, const CAABBox& bbox, std::vector<CPatchBlockIdent>& blocks) const
{
	if (OrderS == 0 || OrderT == 0)
		return;
	const CBezierPatch bp = *unpackIntoCache();
	addPatchBlocksInBBoxRecurs(*this, patchId, bbox, blocks, bp, 0, OrderS, 0, OrderT);
}

// Fills the vertex grid of the block named in quadBlock.PatchBlockId, which must be set beforehand
// and match this patch's orders. An ident that fails the tests leaves Vertices as they were.
void CPatch::fillPatchQuadBlock(CPatchQuadBlock& quadBlock) const
{
	const CPatchBlockIdent& pbId = quadBlock.PatchBlockId;
	const uint lenS = uint(pbId.S1) - pbId.S0, lenT = uint(pbId.T1) - pbId.T0;
	vxassert(pbId.OrderS == OrderS);
	vxassert(pbId.OrderT == OrderT);
	vxassert(pbId.S1 <= OrderS);
	vxassert(pbId.T1 <= OrderT);
	vxassert(pbId.S0 < pbId.S1);
	vxassert(pbId.T0 < pbId.T1);
	vxassert(lenS <= VX_PATCH_BLOCK_MAX_QUAD);
	vxassert(lenT <= VX_PATCH_BLOCK_MAX_QUAD);
	if (pbId.OrderS != OrderS || pbId.OrderT != OrderT || pbId.S1 > OrderS || pbId.T1 > OrderT || pbId.S0 >= pbId.S1 ||
	    pbId.T0 >= pbId.T1 || lenS > VX_PATCH_BLOCK_MAX_QUAD || lenT > VX_PATCH_BLOCK_MAX_QUAD)
		return;
	// The orders are powers of two: the border coordinates come out exactly 0 or 1.
	const float ds = 1.f / float(OrderS), dt = 1.f / float(OrderT);
	// The limits are inclusive since n quads need n + 1 vertices. The row stride stays
	// VX_PATCH_BLOCK_MAX_VERTEX for smaller blocks too: a block 2 quads wide writes 3 entries per
	// row and skips the rest.
	for (uint i = 0; i <= lenT; ++i)
		for (uint j = 0; j <= lenS; ++j)
			quadBlock.Vertices[j + VX_PATCH_BLOCK_MAX_VERTEX * i] = computeContinousVertex(
			    float(pbId.S0) / float(OrderS) + float(j) * ds, float(pbId.T0) / float(OrderT) + float(i) * dt);
}

// quadId counts in rows of four from the block's first corner, even if the block is narrower. A
// quad outside the block leaves triangles untouched.
void CPatchQuadBlock::buildTileTriangles(uint8 quadId, CTrianglePatch triangles[2]) const
{
	const uint s = uint(PatchBlockId.S0) + (quadId & 3), t = uint(PatchBlockId.T0) + quadId / 4;
	vxassert(s < PatchBlockId.S1);
	vxassert(t < PatchBlockId.T1);
	if (s >= PatchBlockId.S1 || t >= PatchBlockId.T1 || quadId >= 16)
		return;
	// Quad 6 is column 2 of row 1, so v is 7 with rows of five vertices, and the corners one row
	// on are 12 and 13, the v + 5 and v + 6 below.
	const uint v = (quadId & 3) + VX_PATCH_BLOCK_MAX_VERTEX * (quadId / 4);
	const float orderS = float(PatchBlockId.OrderS), orderT = float(PatchBlockId.OrderT);
	const float s0 = float(s) / orderS, s1 = float(s + 1) / orderS;
	const float t0 = float(t) / orderT, t1 = float(t + 1) / orderT;
	CTrianglePatch& a = triangles[0];
	a.V0 = Vertices[v];
	a.V1 = Vertices[v + 5];
	a.V2 = Vertices[v + 6];
	a.Uv0 = CUV(s0, t0);
	a.Uv1 = CUV(s0, t1);
	a.Uv2 = CUV(s1, t1);
	a.PatchId = PatchBlockId.PatchId;
	CTrianglePatch& b = triangles[1];
	b.V0 = Vertices[v + 6];
	b.V1 = Vertices[v + 1];
	b.V2 = Vertices[v];
	b.Uv0 = CUV(s1, t1);
	b.Uv1 = CUV(s1, t0);
	b.Uv2 = CUV(s0, t0);
	b.PatchId = PatchBlockId.PatchId;
}

} // namespace VX3D
