// Noise displacement of the patch surface: per-tile noise maps blended across tile and patch
// borders, pushed along a normal blended across smooth edges and corners.
#include <algorithm>
#include <cmath>

#include "vyx/3d/bezier_patch.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/patchuv_locator.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Blend weights of a point between its tile and the nearer neighbour tile.
struct CNoiseWeights
{
	// The neighbour weights Ws1 and Wt1 complement Ws and Wt, so the four products used by the
	// blends sum to 1. Ds and Dt give the direction of the nearer neighbour tile.
	float Ws, Wt, Ws1, Wt1;
	float Ds, Dt;

	CNoiseWeights(float s, float t)
	{
		const float fs = s - std::floor(s), ft = t - std::floor(t);
		Ds = fs >= 0.5f ? 1.f : -1.f;
		Dt = ft >= 0.5f ? 1.f : -1.f;
		// The own weight is 1 at the tile centre and 0.5 at its border, so two adjacent tiles meet
		// at equal shares. For s = 2.1, fs is 0.1, Ws is 0.6, Ws1 is 0.4 and Ds is -1.
		Ws = 1 - std::fabs(0.5f - fs);
		Wt = 1 - std::fabs(0.5f - ft);
		Ws1 = 1 - Ws;
		Wt1 = 1 - Wt;
	}
};

// Edge 0 for bx -1, 1 for by 1, 2 for bx 1, 3 for by -1.
uint noiseEdge(sint bx, sint by)
{
	if (bx < 0)
		return 0;
	if (by > 0)
		return 1;
	if (bx > 0)
		return 2;
	return 3;
}

// Takes s and t in tile units and divides by the orders, because evalNormal is called with patch
// parameters from 0 to 1.
CVector normalAt(const CPatch* p, float s, float t)
{
	return p->unpackIntoCache()->evalNormal(s / float(p->OrderS), t / float(p->OrderT));
}

// The neighbour across one edge, with a locator built for it.
struct CEdgeNeighbor
{
	CPatch::CBindInfo Bind;
	CPatchUVLocator Locator;
	bool Valid = false;

	CEdgeNeighbor(const CPatch* p, uint edge)
	{
		p->getBindNeighbor(edge, Bind);
		Valid = Bind.Zone != nullptr;
		// The locator is built only for a bound edge, so carry() must test Valid before touching
		// it.
		if (Valid)
			Locator.build(p, sint(edge), Bind);
	}

	// Both points in the neighbour that covers the first; false when none does.
	bool carry(const CVector2f& key, const CVector2f& other, CPatch*& nb, CVector2f& keyOut, CVector2f& otherOut,
	           uint* id = nullptr) const
	{
		if (!Valid)
			return false;
		const uint i = Locator.selectPatch(key);
		nb = nullptr;
		Locator.locateUV(key, i, nb, keyOut);
		if (!nb)
			return false;
		CPatch* nb2 = nullptr;
		// The second point goes through the patch chosen for the key even if it would select
		// another one itself. Both results then share one coordinate system, and a tile and its
		// sample point can be used together.
		Locator.locateUV(other, i, nb2, otherOut);
		if (id)
			*id = i;
		return true;
	}

	// The neighbour's edge that faces back, for neighbour i.
	uint backEdge(uint i) const { return uint(Bind.Edge[std::min<uint>(i, 3)] & 3); }
};

} // namespace

// Four noise cells per tile on a 32 by 32 map, so the pattern repeats every 8 tiles: unrotated, s
// = 1.3 and s = 9.3 both give u = 5.
void CPatch::computeNoiseUV(float s, float t, uint& u, uint& v) const
{
	const float a = 4 * s, b = 4 * t;
	float x = a, y = b;
	switch (NoiseRotation & 3)
	{
		case 1:
			x = 32 - b;
			y = a;
			break;
		case 2:
			x = 32 - a;
			y = 32 - b;
			break;
		case 3:
			x = b;
			y = 32 - a;
			break;
		default:
			break;
	}
	// Going through a signed integer keeps negative coordinates defined, and the mask then wraps
	// them: -1 becomes 31, and the 32 a rotation can produce becomes 0.
	u = uint(sint(std::floor(x))) & 31;
	v = uint(sint(std::floor(y))) & 31;
}

// The tile picks the noise map and the point picks the cell within it, so a neighbour tile's map
// can be read at a point outside that tile.
float CPatch::computeDisplaceTileRaw(float tileS, float tileT, float pointS, float pointT) const
{
	CLandscape* land = getLandscape();
	if (!land || OrderS == 0 || OrderT == 0)
		return 0;
	// A tile past the border falls back to the nearest border tile. The zero order test above must
	// come first, since clamp needs an upper bound not below the lower one.
	const sint ts = std::clamp(sint(std::floor(tileS)), 0, sint(OrderS) - 1);
	const sint tt = std::clamp(sint(std::floor(tileT)), 0, sint(OrderT) - 1);
	const size_t tile = size_t(tt) * OrderS + size_t(ts);
	if (tile >= Tiles.size())
		return 0;
	uint u, v;
	computeNoiseUV(pointS, pointT, u, v);
	const CTileElement& te = Tiles[tile];
	const sint8* map = land->TileBank.getTileNoiseMap(te.Tile[0], te.getTileSubNoise());
	return map ? float(map[u + 32 * v]) / 127.f : 0.f;
}

// Four maps are read at the same point and only the tile changes. A neighbour tile outside the
// patch is clamped back in, so this also serves as the fallback when an edge has no neighbour.
float CPatch::computeDisplaceInnerSmooth(float s, float t) const
{
	const CNoiseWeights w(s, t);
	const float ts = std::floor(s), tt = std::floor(t);
	return computeDisplaceTileRaw(ts, tt, s, t) * w.Ws * w.Wt +
	       computeDisplaceTileRaw(ts + w.Ds, tt, s, t) * w.Ws1 * w.Wt +
	       computeDisplaceTileRaw(ts, tt + w.Dt, s, t) * w.Ws * w.Wt1 +
	       computeDisplaceTileRaw(ts + w.Ds, tt + w.Dt, s, t) * w.Ws1 * w.Wt1;
}

void CPatch::noiseTileCentre(float s, float t, float& sc, float& tc) const
{
	sc = std::floor(s) + 0.5f;
	tc = std::floor(t) + 0.5f;
	// A point exactly on the far border floors to a tile that does not exist: with OrderS 4, s = 4
	// gives 4.5, which is pulled back to 3.5.
	if (sc > float(OrderS))
		sc -= 1;
	if (tc > float(OrderT))
		tc -= 1;
}

float CPatch::computeDisplaceEdgeSmooth(float s, float t, sint bx, sint by) const
{
	vxassert((bx==0) != (by==0));
	const CEdgeNeighbor nb(this, noiseEdge(bx, by));
	if (!nb.Valid)
		return computeDisplaceInnerSmooth(s, t);
	const CNoiseWeights w(s, t);
	float sc, tc;
	noiseTileCentre(s, t, sc, tc);
	const CVector2f point(s, t);
	// The tile centre decides which neighbour is used, and the point is carried along so that the
	// neighbour samples with its own coordinates and rotation. Without a neighbour, the clamped
	// own tile is read.
	const auto across = [&](float ts, float tt)
	{
		CPatch* p = nullptr;
		CVector2f tileOut, pointOut;
		if (!nb.carry(CVector2f(ts, tt), point, p, tileOut, pointOut))
			return computeDisplaceTileRaw(ts, tt, s, t);
		return p->computeDisplaceTileRaw(tileOut.x, tileOut.y, pointOut.x, pointOut.y);
	};
	// The step over the edge uses bx, not Ds: at s = OrderS the fraction is 0 and Ds would point
	// back into the patch. Along the edge, Dt still picks the nearer tile.
	if (bx != 0)
		return computeDisplaceTileRaw(sc, tc, s, t) * w.Ws * w.Wt +
		       computeDisplaceTileRaw(sc, tc + w.Dt, s, t) * w.Ws * w.Wt1 + across(sc + float(bx), tc) * w.Ws1 * w.Wt +
		       across(sc + float(bx), tc + w.Dt) * w.Ws1 * w.Wt1;
	return computeDisplaceTileRaw(sc, tc, s, t) * w.Ws * w.Wt +
	       computeDisplaceTileRaw(sc + w.Ds, tc, s, t) * w.Ws1 * w.Wt + across(sc, tc + float(by)) * w.Ws * w.Wt1 +
	       across(sc + w.Ds, tc + float(by)) * w.Ws1 * w.Wt1;
}

// Takes a tile that may lie outside this patch and crosses at most one edge, the first that
// matches. If none matches or no neighbour is found, the clamped lookup applies.
float CPatch::computeDisplaceAcrossEdge(float tileS, float tileT, float pointS, float pointT) const
{
	sint edge = -1;
	if (tileS < 0)
		edge = 0;
	else if (tileT > float(OrderT))
		edge = 1;
	else if (tileS > float(OrderS))
		edge = 2;
	else if (tileT < 0)
		edge = 3;
	if (edge >= 0)
	{
		const CEdgeNeighbor nb(this, uint(edge));
		CPatch* p = nullptr;
		CVector2f tileOut, pointOut;
		if (nb.carry(CVector2f(tileS, tileT), CVector2f(pointS, pointT), p, tileOut, pointOut))
			return p->computeDisplaceTileRaw(tileOut.x, tileOut.y, pointOut.x, pointOut.y);
	}
	return computeDisplaceTileRaw(tileS, tileT, pointS, pointT);
}

float CPatch::computeDisplaceCornerSmooth(float s, float t, sint bx, sint by) const
{
	vxassert((bx!=0) && (by!=0));
	const CEdgeNeighbor nbX(this, bx < 0 ? 0u : 2u), nbY(this, by > 0 ? 1u : 3u);
	if (!nbX.Valid || !nbY.Valid)
		return computeDisplaceInnerSmooth(s, t);
	const CNoiseWeights w(s, t);
	float sc, tc;
	noiseTileCentre(s, t, sc, tc);
	const CVector2f point(s, t);
	const auto across = [&](const CEdgeNeighbor& nb, float ts, float tt, bool onward)
	{
		CPatch* p = nullptr;
		CVector2f tileOut, pointOut;
		if (!nb.carry(CVector2f(ts, tt), point, p, tileOut, pointOut))
			return computeDisplaceTileRaw(ts, tt, s, t);
		if (onward)
			return p->computeDisplaceAcrossEdge(tileOut.x, tileOut.y, pointOut.x, pointOut.y);
		return p->computeDisplaceTileRaw(tileOut.x, tileOut.y, pointOut.x, pointOut.y);
	};
	const float fx = float(bx), fy = float(by);
	// The diagonal tile takes two hops: over the by edge first, then from that patch across the
	// edge its carried centre lies beyond.
	return computeDisplaceTileRaw(sc, tc, s, t) * w.Ws * w.Wt + across(nbX, sc + fx, tc, false) * w.Ws1 * w.Wt +
	       across(nbY, sc, tc + fy, false) * w.Ws * w.Wt1 + across(nbY, sc + fx, tc + fy, true) * w.Ws1 * w.Wt1;
}

CVector CPatch::computeNormalEdgeSmooth(float s, float t, sint bx, sint by) const
{
	vxassert((bx==0) != (by==0));
	const uint edge = noiseEdge(bx, by);
	float d = 0;
	CVector2f line(s, t);
	switch (edge)
	{
		case 0:
			line.x = std::floor(s);
			d = s - line.x;
			break;
		case 2:
			line.x = std::ceil(s);
			d = line.x - s;
			break;
		case 3:
			line.y = std::floor(t);
			d = t - line.y;
			break;
		default:
			line.y = std::ceil(t);
			d = line.y - t;
			break;
	}
	const CVector own = normalAt(this, s, t);
	// On a sharp edge the vector shrinks with the distance d and reaches zero on the edge, so
	// noise does not displace the border there.
	if (!getSmoothFlag(edge))
		return own * d;
	const CEdgeNeighbor nb(this, edge);
	CPatch* p = nullptr;
	CVector2f lineOut, unused;
	if (!nb.carry(line, line, p, lineOut, unused))
		return own;
	// The own share runs from 0.5 on the edge to 1 one tile inside, where it joins the plain
	// normal. At d = 0.2 it is 0.6 own and 0.4 neighbour, the latter taken at the foot point on
	// the edge.
	const float d1 = 0.5f + d / 2;
	return own * d1 + normalAt(p, lineOut.x, lineOut.y) * (1 - d1);
}

// Near a corner two edges can qualify. Excluding the one the caller came through makes the step go
// on round the corner instead of back.
CVector CPatch::computeNormalAcrossEdge(float s, float t, sint excludedEdge) const
{
	sint edge = -1;
	if (s < 1 && excludedEdge != 0)
		edge = 0;
	else if (t > float(OrderT) - 1 && excludedEdge != 1)
		edge = 1;
	else if (s > float(OrderS) - 1 && excludedEdge != 2)
		edge = 2;
	else if (t < 1 && excludedEdge != 3)
		edge = 3;
	if (edge >= 0)
	{
		const CEdgeNeighbor nb(this, uint(edge));
		CPatch* p = nullptr;
		CVector2f out, unused;
		if (nb.carry(CVector2f(s, t), CVector2f(s, t), p, out, unused))
			return normalAt(p, out.x, out.y);
	}
	return normalAt(this, s, t);
}

CVector CPatch::computeNormalCornerSmooth(float s, float t, sint bx, sint by) const
{
	vxassert((bx!=0) && (by!=0));
	const uint corner = bx < 0 ? (by < 0 ? 0u : 1u) : (by > 0 ? 2u : 3u);
	const float sx = bx > 0 ? std::ceil(s) : std::floor(s);
	const float ty = by > 0 ? std::ceil(t) : std::floor(t);
	const float dx = std::fabs(s - sx), dy = std::fabs(t - ty);
	if (!getCornerSmoothFlag(corner))
	{
		const CVector nx = computeNormalEdgeSmooth(s, t, bx, 0);
		const CVector ny = computeNormalEdgeSmooth(s, t, 0, by);
		const float sum = dx + dy;
		// The nearer edge dominates: dx = 0.2 and dy = 0.6 weight nx by 0.75 and ny by 0.25,
		// scaled by 0.6. On the corner itself the sum is 0, so the division is skipped and the
		// point stays put.
		if (sum > 0)
			return (nx * (dy / sum) + ny * (dx / sum)) * std::max(dx, dy);
		return CVector::Zero;
	}
	const CEdgeNeighbor nbX(this, bx < 0 ? 0u : 2u), nbY(this, by > 0 ? 1u : 3u);
	const CVector own = normalAt(this, s, t);
	if (!nbX.Valid || !nbY.Valid)
		return own;
	const CVector2f cornerPoint(sx, ty);
	CPatch* px = nullptr;
	CPatch* py = nullptr;
	CVector2f outX, outY, unused;
	uint idY = 0;
	if (!nbX.carry(cornerPoint, cornerPoint, px, outX, unused) ||
	    !nbY.carry(cornerPoint, cornerPoint, py, outY, unused, &idY))
		return own;
	const CVector normalX = normalAt(px, outX.x, outX.y);
	const CVector normalY = normalAt(py, outY.x, outY.y);
	// The fourth patch is reached from the by neighbour, leaving out the edge that faces this
	// patch.
	const CVector diagonal = py->computeNormalAcrossEdge(outY.x, outY.y, sint(nbY.backEdge(idY)));
	const float dx1 = 0.5f + dx / 2, dy1 = 0.5f + dy / 2;
	// Bilinear weights summing to 1: a quarter for each patch on the corner, and the own normal
	// alone one tile away from both edges.
	return own * (dx1 * dy1) + normalX * ((1 - dx1) * dy1) + normalY * (dx1 * (1 - dy1)) +
	       diagonal * ((1 - dx1) * (1 - dy1));
}

CVector CPatch::computeNoiseDisplacement(float s, float t) const
{
	const float S = float(OrderS) * s, T = float(OrderT) * t;
	const float os = float(OrderS), ot = float(OrderT);
	// Noise needs a neighbour patch only within half a tile of the border, while normals blend
	// over a whole tile. With OrderS 4 and s = 0.2, S is 0.8, so dx is 0 but nx is -1.
	const sint dx = S < 0.5f ? -1 : (S > os - 0.5f ? 1 : 0);
	const sint dy = T < 0.5f ? -1 : (T > ot - 0.5f ? 1 : 0);
	const sint nx = S < 1 ? -1 : (S > os - 1 ? 1 : 0);
	const sint ny = T < 1 ? -1 : (T > ot - 1 ? 1 : 0);

	float noise;
	if (dx != 0 && dy != 0)
		noise = computeDisplaceCornerSmooth(S, T, dx, dy);
	else if (dx != 0 || dy != 0)
		noise = computeDisplaceEdgeSmooth(S, T, dx, dy);
	else
		noise = computeDisplaceInnerSmooth(S, T);

	CVector dir;
	if (nx != 0 && ny != 0)
		dir = computeNormalCornerSmooth(S, T, nx, ny);
	else if (nx != 0 || ny != 0)
		dir = computeNormalEdgeSmooth(S, T, nx, ny);
	else
		dir = normalAt(this, S, T);
	// The direction is deliberately left at its blended length, since normalising it would undo
	// the fade towards sharp edges and corners.
	return dir * noise;
}

} // namespace VX3D
