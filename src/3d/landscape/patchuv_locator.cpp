/*
 * Maps texture coordinates on a patch to the patches bound across one of its edges. build()
 * derives for each neighbour an affine basis from centre to neighbour coordinates, both in tiles.
 * selectPatch() then tells which neighbour faces a point, and locateUV() applies that neighbour's
 * basis. Both work on what the last build() stored, so it has to come first.
 */
#include "vyx/3d/patchuv_locator.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Tiles along an edge: edges 0 and 2 run along T, 1 and 3 along S.
float edgeTiles(const CPatch& p, uint edge)
{
	return float((edge & 1) ? p.OrderS : p.OrderT);
}

} // namespace

void CPatchUVLocator::build(const CPatch* patchCenter, sint edgeCenter, const CPatch::CBindInfo& bindInfo)
{
	vxassert(bindInfo.Zone);
	vxassert(patchCenter);
	vxassert(edgeCenter >= 0 && edgeCenter <= 3);
	_CenterPatch = patchCenter;
	_CenterPatchEdge = uint(edgeCenter & 3);
	_SameEdgeOrder = true;
	const sint n = bindInfo.NPatchs;
	_NPatchs = (n == 1 || n == 2 || n == 4) ? uint(n) : 0u;
	for (CPatch*& p : _NeighborPatch)
		p = nullptr;
	if (!patchCenter)
		return;

	const uint e = _CenterPatchEdge;
	const float os = patchCenter->OrderS, ot = patchCenter->OrderT;
	const uint m = bindInfo.MultipleBindNum;
	for (uint i = 0; i < _NPatchs; ++i)
	{
		CPatch* nb = bindInfo.Next[i];
		_NeighborPatch[i] = nb;
		vxassert(nb);
		if (!nb)
		{
			_NeighborBasis[i] = CUVBasis();
			continue;
		}
		const uint f = uint(bindInfo.Edge[i] & 3);

		// Neighbour tiles per centre tile along the shared edge. The centre may cover 1/m of the
		// neighbour's edge, or a neighbour 1/n of the centre's. With 8 tiles on both edges, m = 0
		// and n = 2, r = 8 / 8 * 2 = 2.
		float r = edgeTiles(*nb, f) / edgeTiles(*patchCenter, e);
		if (m != 0)
			r /= float(m);
		if (_NPatchs > 1)
			r *= float(_NPatchs);
		// r scales the neighbour's axis that runs along the edge, S for odd f; the axis across it
		// keeps scale 1.
		const float b = (f & 1) ? r : 1.f;
		const float c = (f & 1) ? 1.f : r;
		if (r != 1.f)
			_SameEdgeOrder = false;

		CUVBasis& basis = _NeighborBasis[i];
		switch ((e - f) & 3)
		{
			case 0:
				basis.U = CVector2f(-b, 0);
				basis.V = CVector2f(0, -c);
				break;
			case 1:
				basis.U = CVector2f(0, -c);
				basis.V = CVector2f(b, 0);
				break;
			case 2:
				basis.U = CVector2f(b, 0);
				basis.V = CVector2f(0, c);
				break;
			default:
				basis.U = CVector2f(0, c);
				basis.V = CVector2f(-b, 0);
				break;
		}

		// Where this neighbour's part of the edge starts on the centre patch ...
		const float h = _NPatchs >= 2 ? float(i) / float(_NPatchs) : 0.f;
		CVector2f p0;
		switch (e)
		{
			case 0:
				p0 = CVector2f(0, h * ot);
				break;
			case 1:
				p0 = CVector2f(h * os, ot);
				break;
			case 2:
				p0 = CVector2f(os, (1 - h) * ot);
				break;
			default:
				p0 = CVector2f((1 - h) * os, 0);
				break;
		}
		// ... and where that point lies on the neighbour (the end of its matching part).
		const float w = m != 0 ? float(sint(m) - sint(bindInfo.MultipleBindId) - 1) / float(m) : 0.f;
		const float nos = nb->OrderS, not_ = nb->OrderT;
		CVector2f p1;
		switch (f)
		{
			case 0:
				p1 = CVector2f(0, (1 - w) * not_);
				break;
			case 1:
				p1 = CVector2f((1 - w) * nos, not_);
				break;
			case 2:
				p1 = CVector2f(nos, w * not_);
				break;
			default:
				p1 = CVector2f(w * nos, 0);
				break;
		}
		// O is chosen so that p0 lands on p1. For unshared 8 x 8 patches with e = 2 and f = 0, p0
		// = (8, 8) and p1 = (0, 8), so O = (-8, 0) and centre point (9, 3) becomes (1, 3).
		basis.O = p1 - CVector2f(p0.x * basis.U.x + p0.y * basis.V.x, p0.x * basis.U.y + p0.y * basis.V.y);
	}
}

uint CPatchUVLocator::selectPatch(const CVector2f& uvIn) const
{
	if (_NPatchs <= 1 || !_CenterPatch)
		return 0;
	const float os = _CenterPatch->OrderS, ot = _CenterPatch->OrderT;
	float p;
	// p grows in the order the neighbours are numbered, hence the reversal on edges 2 and 3. On
	// edge 2 with ot = 16, 4 neighbours and y = 3, p = 13 / 16 and sel = floor(3.25) = 3.
	switch (_CenterPatchEdge)
	{
		case 0:
			p = uvIn.y / ot;
			break;
		case 1:
			p = uvIn.x / os;
			break;
		case 2:
			p = (ot - uvIn.y) / ot;
			break;
		default:
			p = (os - uvIn.x) / os;
			break;
	}
	const float sel = std::floor(float(_NPatchs) * p);
	// NaN and points before the edge go to the first neighbour.
	if (!(sel > 0.f))
		return 0;
	// The cap comes before the cast because converting a float too large for uint is undefined.
	return std::min(uint(std::min(sel, 4.f)), _NPatchs - 1);
}

void CPatchUVLocator::locateUV(const CVector2f& uvIn, uint patchId, CPatch*& patchOut, CVector2f& uvOut) const
{
	if (_NPatchs <= 1)
		patchId = 0;
	if (patchId >= _NPatchs)
	{
		vxassert(patchId < _NPatchs);
		patchOut = nullptr;
		uvOut = uvIn;
		return;
	}
	patchOut = _NeighborPatch[patchId];
	uvOut = _NeighborBasis[patchId].apply(uvIn);
}

} // namespace VX3D
