/*
 * Finds the landscape triangle under a position and answers ground height, normal, lighting and
 * surface queries from it. These queries go through getPatchTriangleUnderUs, which tries a
 * one-entry cache, then makes sure the patch blocks around the position are loaded, and then tests
 * the tiles that the quad grid returns. Blocks and grid are refreshed together when a position
 * leaves the validity box. The blocks come from the owner manager and go back to it on refresh or
 * destruction, so the manager must outlive the entity.
 */
#include "vyx/3d/visual_collision_entity.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/dru.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/material.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/tile_element.h"
#include "vyx/3d/visual_collision_manager.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/plane.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Scratch shared by every entity (render thread only).
std::vector<CPatchBlockIdent>& tmpBlockIds()
{
	static std::vector<CPatchBlockIdent> v;
	return v;
}
std::vector<CPatchQuadBlock*>& tmpOldBlocks()
{
	static std::vector<CPatchQuadBlock*> v;
	return v;
}

// Half the vertical segment tested around a position: ground more than 100 units above or below it
// is not found.
constexpr float SegmentHalfLength = 100.f;
constexpr float ValidityHalfSize = 10.f;
// ceil(ValidityHalfSize + 256): keeps the grid's local coordinates positive.
constexpr sint GridDelta = 266;

} // namespace

CVisualCollisionEntity::CVisualCollisionEntity(CVisualCollisionManager* owner)
    : _Owner(owner), _LandscapeQuadGrid(owner)
{
	// A zero half size marks the box as never filled, which makes updateLandscapeIfNeeded load
	// blocks on the first query.
	_ValidityBox.setCenter(CVector::Zero);
	_ValidityBox.setHalfSize(CVector::Zero);
	_PatchQuadBlocks.reserve(64);
}

CVisualCollisionEntity::~CVisualCollisionEntity()
{
	for (CPatchQuadBlock* b : _PatchQuadBlocks)
		_Owner->freePatchQuadBlock(b);
	_PatchQuadBlocks.clear();
	_LandscapeQuadGrid.clear();
}

bool CVisualCollisionEntity::snapToGround(CVector& pos)
{
	CVector normal;
	return snapToGround(pos, normal);
}

// Leaves pos and normal untouched when it returns false. The normal is that of the flat triangle,
// even when _SnapToTessellation has moved pos.z onto the tessellated surface.
bool CVisualCollisionEntity::snapToGround(CVector& pos, CVector& normal)
{
	CVector res;
	const CTrianglePatch* tri = getPatchTriangleUnderUs(pos, res);
	if (!tri)
		return false;
	pos = res;
	if (_SnapToTessellation)
		snapToTessellation(pos, *tri);
	normal = (tri->V1 - tri->V0) ^ (tri->V2 - tri->V0);
	normal.normalize();
	return true;
}

// Returns the address of _CacheTriangle, so what it points to changes with the next successful
// search. res is set only when a triangle is found.
const CTrianglePatch* CVisualCollisionEntity::getPatchTriangleUnderUs(const CVector& pos, CVector& res)
{
	if (!_Owner->getLandscape())
	{
		_CacheValid = false;
		return nullptr;
	}
	// The last result is accepted as well as the last input, so asking again with the position a
	// search returned costs no new search. Both comparisons are exact.
	if (_CacheValid && (pos == _CacheInput || pos == _CacheOutput))
	{
		res = _CacheOutput;
		return &_CacheTriangle;
	}
	updateLandscapeIfNeeded(pos);

	const CVector bottom = pos - CVector(0, 0, SegmentHalfLength);
	const CVector top = pos + CVector(0, 0, SegmentHalfLength);
	// Larger than any real hit: a hit shares x and y with pos and lies within 100 units in z, so
	// its squared distance is about 10000 at most. A value still unchanged after the loop means
	// that nothing was hit.
	float best = 1000.f * 1000.f;
	CTrianglePatch bestTri;
	for (CVisualTileDescNode* node = _LandscapeQuadGrid.select(pos); node; node = node->Next)
	{
		const sint qbId = node->BlockId;
		vxassert(qbId>=0 && qbId<(sint)_PatchQuadBlocks.size());
		if (qbId < 0 || qbId >= sint(_PatchQuadBlocks.size()))
			continue;
		CTrianglePatch tris[2];
		_PatchQuadBlocks[size_t(qbId)]->buildTileTriangles(uint8(node->QuadId), tris);
		for (const CTrianglePatch& tri : tris)
		{
			CVector hit;
			if (!triangleIntersect(tri, bottom, top, hit))
				continue;
			// Hits above and below compete by distance alone: with pos.z at 10, a floor at 7 (9)
			// beats one at 14 (16).
			const float d = (hit - pos).sqrnorm();
			if (d < best)
			{
				best = d;
				bestTri = tri;
				res = hit;
			}
		}
	}
	if (best < 1000.f * 1000.f)
	{
		_CacheValid = true;
		_CacheTriangle = bestTri;
		_CacheInput = pos;
		_CacheOutput = res;
		return &_CacheTriangle;
	}
	_CacheValid = false;
	return nullptr;
}

bool CVisualCollisionEntity::triangleIntersect(const CTrianglePatch& tri, const CVector& bottom, const CVector& top,
                                               CVector& hit) const
{
	// The side tests use only x and y, which bottom shares with pos. Winding seen from above
	// separates the two cases: counter-clockwise triangles face up and need _GroundTest, clockwise
	// ones face down and need _CeilingTest.
	const bool accepted =
	    (_GroundTest && insideTriangleCCW(tri, bottom)) || (_CeilingTest && insideTriangleCW(tri, bottom));
	if (!accepted)
		return false;
	CPlane plane;
	plane.makeFromPoints(tri.V0, tri.V1, tri.V2);
	const CVector p = plane.intersect(bottom, top);
	if (p.z < bottom.z || p.z > top.z)
		return false;
	// x and y come from the segment and not from p, so rounding in the plane intersection cannot
	// shift the position sideways.
	hit = CVector(bottom.x, bottom.y, p.z);
	return true;
}

namespace
{

// The z of (B - A) x (p - A) for the edge A -> B.
inline float edgeSide(const CVector& a, const CVector& b, const CVector& p)
{
	const float ea = a.y - b.y, eb = b.x - a.x;
	return ea * p.x + eb * p.y - (ea * a.x + eb * a.y);
}

} // namespace

// A point on an edge counts as inside, so a position on the border of two triangles is not lost.
// For V0 (0,0), V1 (4,0), V2 (0,4) and p (1,1) the three sides give 4, 8 and 4.
bool CVisualCollisionEntity::insideTriangleCCW(const CTrianglePatch& tri, const CVector& p)
{
	return edgeSide(tri.V0, tri.V1, p) >= 0 && edgeSide(tri.V1, tri.V2, p) >= 0 && edgeSide(tri.V2, tri.V0, p) >= 0;
}

bool CVisualCollisionEntity::insideTriangleCW(const CTrianglePatch& tri, const CVector& p)
{
	return edgeSide(tri.V0, tri.V1, p) <= 0 && edgeSide(tri.V1, tri.V2, p) <= 0 && edgeSide(tri.V2, tri.V0, p) <= 0;
}

// Extends the uv linearly from V0: if u starts at 0.25 and rises by 0.5 per unit along x, a point
// one unit along x from V0 gets 0.75.
CVector2f CVisualCollisionEntity::computeUvForPos(const CTrianglePatch& tri, const CVector& pos)
{
	CVector gu, gv;
	tri.computeGradient(tri.Uv0.u, tri.Uv1.u, tri.Uv2.u, gu);
	tri.computeGradient(tri.Uv0.v, tri.Uv1.v, tri.Uv2.v, gv);
	const CVector d = pos - tri.V0;
	return CVector2f(gu * d + tri.Uv0.u, gv * d + tri.Uv0.v);
}

void CVisualCollisionEntity::snapToTessellation(CVector& pos, const CTrianglePatch& tri)
{
	CLandscape* land = _Owner->getLandscape();
	if (!land)
		return;
	const CVector2f uv = computeUvForPos(tri, pos);
	pos.z = land->getTesselatedPos(tri.PatchId, uv).z;
}

void CVisualCollisionEntity::updateLandscapeIfNeeded(const CVector& pos)
{
	if (_ValidityBox.getHalfSize() == CVector::Zero || !_ValidityBox.include(pos))
		refreshLandscape(pos);
}

void CVisualCollisionEntity::refreshLandscape(const CVector& pos)
{
	CLandscape* land = _Owner->getLandscape();
	if (!land)
		return;
	CAABBox query;
	query.setCenter(pos);
	// As wide as the validity box but twice as high, so a position that drifts to the top or
	// bottom of the validity box still has 10 queried units beyond it.
	query.setHalfSize(CVector(ValidityHalfSize, ValidityHalfSize, 2 * ValidityHalfSize));
	_ValidityBox.setCenter(pos);
	_ValidityBox.setHalfSize(CVector(ValidityHalfSize, ValidityHalfSize, ValidityHalfSize));

	std::vector<CPatchBlockIdent>& ids = tmpBlockIds();
	land->collectPatchBlocksInBox(query, ids);
	// The merge below needs both lists in ascending order. The old list already is, because the
	// previous refresh built it from sorted ids.
	std::sort(ids.begin(), ids.end());

	std::vector<CPatchQuadBlock*>& old = tmpOldBlocks();
	old = _PatchQuadBlocks;
	_PatchQuadBlocks.resize(ids.size());
	size_t i = 0, j = 0;
	// Blocks found in both lists are kept, so only new ones are filled. With ids {B, C} and old
	// {A, B}, A is smaller than B and is freed, B is carried over, and C finds the old list used
	// up and is allocated.
	while (i < ids.size())
	{
		if (j >= old.size() || ids[i] < old[j]->PatchBlockId)
		{
			CPatchQuadBlock* block = _Owner->allocPatchQuadBlock();
			block->PatchBlockId = ids[i];
			land->fillPatchQuadBlock(*block);
			_PatchQuadBlocks[i] = block;
			++_NumBlocksFilled;
			++i;
		}
		else if (ids[i] == old[j]->PatchBlockId)
		{
			_PatchQuadBlocks[i] = old[j];
			++i;
			++j;
		}
		else
		{
			_Owner->freePatchQuadBlock(old[j]);
			++j;
		}
	}
	for (; j < old.size(); ++j)
		_Owner->freePatchQuadBlock(old[j]);
	old.clear();

	// A whole-number offset: for pos.x = 12.3, floor gives -13 and the offset is 253, which puts
	// pos.x at 265.3 once added.
	const CVector delta(float(sint(std::floor(-pos.x)) + GridDelta), float(sint(std::floor(-pos.y)) + GridDelta), 0);
	// Grid nodes name their block by its index in _PatchQuadBlocks, so the grid must be rebuilt
	// whenever that vector changes.
	_LandscapeQuadGrid.build(_PatchQuadBlocks, delta);
}

// localAmbient becomes sunAmbient on both outcomes. Without ground the sun counts in full (255)
// and the result is false. pointLightList is not cleared here.
bool CVisualCollisionEntity::getLightSetup(const CRGBA& sunAmbient, const CVector& pos,
                                           std::vector<CPointLightInfluence>& pointLightList, uint8& sunContribution,
                                           CRGBA& localAmbient)
{
	localAmbient = sunAmbient;
	CVector res;
	const CTrianglePatch* tri = getPatchTriangleUnderUs(pos, res);
	CLandscape* land = _Owner->getLandscape();
	if (!tri || !land)
	{
		sunContribution = 255;
		return false;
	}
	const CVector2f uv = computeUvForPos(*tri, pos);
	sunContribution = _Owner->getSunContribution(land->getLumel(tri->PatchId, uv));
	land->appendTileLightInfluences(tri->PatchId, uv, pointLightList);
	return true;
}

// surface is written only when the result is true, so a caller can keep its own default for the
// other cases.
bool CVisualCollisionEntity::getSurfaceInfo(const CVector& pos, uint32& surface)
{
	HTIMER_SCOPE("VX3D_CVisualCollisionEntity_getSurfaceInfo");
	CVector res;
	const CTrianglePatch* tri = getPatchTriangleUnderUs(pos, res);
	CLandscape* land = _Owner->getLandscape();
	if (!tri || !land)
		return false;
	const CVector2f uv = computeUvForPos(*tri, pos);
	const CTileElement* elt = land->getTileElement(tri->PatchId, uv);
	if (!elt)
		return false;
	const uint16 tile = elt->Tile[0];
	if (tile == 0xFFFF)
		return false;
	// Zone data may name a tile the bank does not know: no surface, no assertion.
	if (tile >= uint(land->TileBank.getTileCount()))
		return false;
	// Starting at -1 lets the range check below catch a lookup that leaves tileSet unset.
	int tileSet = -1, number = 0;
	CTileBank::TTileType type = CTileBank::undefined;
	land->TileBank.getTileXRef(tile, tileSet, number, type);
	if (tileSet < 0 || tileSet >= land->TileBank.getTileSetCount())
		return false;
	surface = land->TileBank.getTileSet(tileSet)->getSurfaceData();
	return true;
}

void CVisualCollisionEntity::drawDebugGrid(IDriver& drv)
{
	static CMaterial mat;
	static bool matInit = false;
	if (!matInit)
	{
		matInit = true;
		mat.initUnlit();
	}
	static std::vector<CLine> lines;
	lines.clear();
	for (const CPatchQuadBlock* b : _PatchQuadBlocks)
	{
		const CPatchBlockIdent& id = b->PatchBlockId;
		for (uint t = id.T0; t < id.T1; ++t)
			for (uint s = id.S0; s < id.S1; ++s)
			{
				// Rows are VX_PATCH_BLOCK_MAX_VERTEX apart whatever the block's real size, and
				// start at S0, T0: with S0 = 2 and T0 = 4, v(3, 5) reads index 1 +
				// VX_PATCH_BLOCK_MAX_VERTEX. Since s + 1 and t + 1 reach S1 and T1, a side has one
				// more vertex than it has tiles.
				const auto v = [&](uint ss, uint tt) -> const CVector&
				{ return b->Vertices[(ss - id.S0) + VX_PATCH_BLOCK_MAX_VERTEX * (tt - id.T0)]; };
				const CVector &p00 = v(s, t), &p10 = v(s + 1, t), &p01 = v(s, t + 1), &p11 = v(s + 1, t + 1);
				lines.emplace_back(p00, p01);
				lines.emplace_back(p01, p11);
				lines.emplace_back(p11, p10);
				lines.emplace_back(p10, p00);
				lines.emplace_back(p00, p11);
			}
	}
	if (!lines.empty())
		CDRU::drawLinesUnlit(lines, mat, drv);
}

} // namespace VX3D
