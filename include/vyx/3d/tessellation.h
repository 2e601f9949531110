// The records of the landscape tessellation: faces, shared vertices, far and near vertex-buffer
// vertices, tile faces and tile materials. They come from the landscape's pools.
#ifndef VX3D_TESSELLATION_H
#define VX3D_TESSELLATION_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include <xmmintrin.h>

#include "vyx/3d/patch_rdr_pass.h"
#include "vyx/3d/tess_face_priority_list.h"
#include "vyx/3d/tess_list.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/vector_2f.h"

namespace VX3D
{

class CPatch;
class CTessBlock;
class CTileMaterial;

// A position on a patch: S then T, 0x8000 being 1.0.
class CParamCoord
{
public:
	VXMISC::uint16 S = 0;
	VXMISC::uint16 T = 0;

	CParamCoord() = default;
	CParamCoord(VXMISC::uint16 s, VXMISC::uint16 t) : S(s), T(t) {}
	// From floats in [0, 1]; values outside are clamped.
	CParamCoord(float s, float t) : S(fromFloat(s)), T(fromFloat(t)) {}

	float getS() const { return float(S) * (1.f / 32768.f); }
	float getT() const { return float(T) * (1.f / 32768.f); }
	// Per component (a + b) >> 1.
	static CParamCoord midpoint(const CParamCoord& a, const CParamCoord& b)
	{
		return CParamCoord(VXMISC::uint16((VXMISC::uint32(a.S) + b.S) >> 1),
		                   VXMISC::uint16((VXMISC::uint32(a.T) + b.T) >> 1));
	}
	bool operator==(const CParamCoord& o) const { return S == o.S && T == o.T; }

private:
	static VXMISC::uint16 fromFloat(float v)
	{
		if (!(v > 0.f))
			return 0;
		if (v >= 1.f)
			return 0x8000;
		return VXMISC::uint16(v * 32768.f + 0.5f);
	}
};

class CTessVertex
{
public:
	// The geomorphed position, or EndPos right after a refresh.
	VXMISC::CVector Pos;
	// The middle of the edge whose split made the vertex.
	VXMISC::CVector StartPos;
	// On the patch surface.
	VXMISC::CVector EndPos;
	// The largest face size and near limit of the faces whose split made or reused the vertex.
	float LargestFaceSize = 0.f;
	float MaxNearLimit = 0.f;

	// The frame's values that the geomorph reads, taken once for a walk over many vertices.
	struct CGeomorphFrame
	{
		VXMISC::CVector RefineOrigin;
		float OOThreshold, TileFarDistanceSq, OOTileDistanceDeltaSq;
		// From the landscape globals.
		static CGeomorphFrame current();
	};

	// Software geomorph of Pos from the refine centre, as the landscape vertex program does it.
	void computeGeomPos();
	void computeGeomPos(const CGeomorphFrame& f)
	{
		const float sqrDist = (StartPos - f.RefineOrigin).sqrnorm();
		float e = LargestFaceSize * f.OOThreshold / sqrDist;
		if (sqrDist < f.TileFarDistanceSq && MaxNearLimit > e)
		{
			float b = (f.TileFarDistanceSq - sqrDist) * f.OOTileDistanceDeltaSq;
			b = std::min(1.f, std::max(0.f, b));
			b = (b * b) * (b * b);
			e = MaxNearLimit * b + e * (1 - b);
		}
		if (e <= 1)
			Pos = StartPos;
		else if (e >= 2)
			Pos = EndPos;
		else
			Pos = StartPos + (EndPos - StartPos) * (e - 1);
	}
	// The geomorph of four vertices at once, a lane each, with the operations of the one above in
	// the same order and its choices made by masks, so that each Pos is bit for bit the same.
	// pi is vi's new Pos in lanes 0 to 2 and its StartPos.x in lane 3.
	static void computeGeomPos4(CTessVertex* v0, CTessVertex* v1, CTessVertex* v2, CTessVertex* v3,
	                            const CGeomorphFrame& f, __m128& p0, __m128& p1, __m128& p2, __m128& p3)
	{
		// Lane by vertex: StartPos and EndPos.x, then EndPos.y, EndPos.z and the two limits.
		__m128 sx = _mm_loadu_ps(&v0->StartPos.x), sy = _mm_loadu_ps(&v1->StartPos.x),
		       sz = _mm_loadu_ps(&v2->StartPos.x), ex = _mm_loadu_ps(&v3->StartPos.x);
		_MM_TRANSPOSE4_PS(sx, sy, sz, ex);
		__m128 ey = _mm_loadu_ps(&v0->EndPos.y), ez = _mm_loadu_ps(&v1->EndPos.y), size = _mm_loadu_ps(&v2->EndPos.y),
		       nearLimit = _mm_loadu_ps(&v3->EndPos.y);
		_MM_TRANSPOSE4_PS(ey, ez, size, nearLimit);
		const __m128 one = _mm_set1_ps(1.f);
		const __m128 dx = _mm_sub_ps(sx, _mm_set1_ps(f.RefineOrigin.x)),
		             dy = _mm_sub_ps(sy, _mm_set1_ps(f.RefineOrigin.y)),
		             dz = _mm_sub_ps(sz, _mm_set1_ps(f.RefineOrigin.z));
		const __m128 sqrDist = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
		__m128 e = _mm_div_ps(_mm_mul_ps(size, _mm_set1_ps(f.OOThreshold)), sqrDist);
		const __m128 tileFar = _mm_set1_ps(f.TileFarDistanceSq);
		const __m128 blend = _mm_and_ps(_mm_cmplt_ps(sqrDist, tileFar), _mm_cmpgt_ps(nearLimit, e));
		if (_mm_movemask_ps(blend))
		{
			// max(b, 0) and min(b, 1) pick as std::max(0, b) and std::min(1, b) do, NaN included.
			__m128 b = _mm_mul_ps(_mm_sub_ps(tileFar, sqrDist), _mm_set1_ps(f.OOTileDistanceDeltaSq));
			b = _mm_min_ps(_mm_max_ps(b, _mm_setzero_ps()), one);
			b = _mm_mul_ps(b, b);
			b = _mm_mul_ps(b, b);
			const __m128 blended = _mm_add_ps(_mm_mul_ps(nearLimit, b), _mm_mul_ps(e, _mm_sub_ps(one, b)));
			e = _mm_or_ps(_mm_and_ps(blend, blended), _mm_andnot_ps(blend, e));
		}
		const __m128 atStart = _mm_cmple_ps(e, one), atEnd = _mm_cmpge_ps(e, _mm_set1_ps(2.f));
		const __m128 t = _mm_sub_ps(e, one);
		const auto choose = [&](__m128 s, __m128 end)
		{
			const __m128 between = _mm_add_ps(s, _mm_mul_ps(_mm_sub_ps(end, s), t));
			const __m128 notStart = _mm_or_ps(_mm_and_ps(atEnd, end), _mm_andnot_ps(atEnd, between));
			return _mm_or_ps(_mm_and_ps(atStart, s), _mm_andnot_ps(atStart, notStart));
		};
		p0 = choose(sx, ex), p1 = choose(sy, ey), p2 = choose(sz, ez), p3 = sx;
		_MM_TRANSPOSE4_PS(p0, p1, p2, p3);
		// Each store covers Pos and StartPos.x, which keeps its bits.
		_mm_storeu_ps(&v0->Pos.x, p0);
		_mm_storeu_ps(&v1->Pos.x, p1);
		_mm_storeu_ps(&v2->Pos.x, p2);
		_mm_storeu_ps(&v3->Pos.x, p3);
	}

	// Up to a cache line: the landscape's pool starts its blocks on large pages, so each vertex
	// lies in one line (at 44 bytes, two in three straddled two). Public, so that the layout the
	// four-vertex geomorph loads from can be checked.
	[[maybe_unused]] VXMISC::uint8 LinePad[20];
};
static_assert(sizeof(CTessVertex) == 64, "a vertex fills one cache line");
static_assert(offsetof(CTessVertex, StartPos) == offsetof(CTessVertex, Pos) + 12 &&
                  offsetof(CTessVertex, EndPos) == offsetof(CTessVertex, StartPos) + 12 &&
                  offsetof(CTessVertex, LargestFaceSize) == offsetof(CTessVertex, EndPos) + 12 &&
                  offsetof(CTessVertex, MaxNearLimit) == offsetof(CTessVertex, LargestFaceSize) + 4,
              "the four-vertex geomorph loads Pos, StartPos, EndPos and the limits as one run of floats");

// One far-pass vertex of a patch; shared only inside its patch.
class CTessFarVertex : public CTessListNode
{
public:
	CTessBlock* Block = nullptr;
	VXMISC::uint32 Far0Index = 0;
	VXMISC::uint32 Far1Index = 0;
	CTessVertex* Source = nullptr;
	CParamCoord Param;
};

// One tile-pass vertex.
class CTessNearVertex : public CTessListNode
{
public:
	CTessBlock* Block = nullptr;
	VXMISC::uint32 TileIndex = 0;
	CTessVertex* Source = nullptr;
	float Uv0[2] = {0.f, 0.f};
	float Uv1[2] = {0.f, 0.f};
	float Uv2[2] = {0.f, 0.f};
};

// The faces of one tile pass drawn for a tile-level or deeper leaf.
class CTileFace : public CTessListNode
{
public:
	enum
	{
		IdUvBase = 0,
		IdUvLeft = 1,
		IdUvRight = 2
	};
	CTessNearVertex* V[3] = {nullptr, nullptr, nullptr};
};

// Tile passes that have tile faces; the lightmap pass draws the RGB0 faces.
enum
{
	VX3D_TILE_PASS_RGB0 = 0,
	VX3D_TILE_PASS_RGB1 = 1,
	VX3D_TILE_PASS_RGB2 = 2,
	VX3D_TILE_PASS_ADD = 3,
	VX3D_TILE_PASS_LIGHTMAP = 4,
	VX3D_MAX_TILE_PASS = 5,
	VX3D_MAX_TILE_FACE = 4
};

// What the split and merge tests read of a face besides its test ring's links; with the ring
// they fill the face's first 64 bytes.
class CTessFaceTestFields
{
public:
	CPatch* Patch = nullptr;
	CTessFace* SonLeft = nullptr;
	VXMISC::CVector SplitCenter;
	float FaceSize = 0.f;
	float ErrorMetric = 0.f;
	VXMISC::sint32 ErrorMetricStamp = 0;
	float SplitRadius = 0.f;
	VXMISC::uint8 Level = 0;
	bool CanMergeMark = false;
	bool ForceMergeMark = false;
	// S + T x OrderS of the face's tile, at and below tile level.
	VXMISC::uint8 TileId = 0;
};

// One triangle of a patch's binary tree. VBase is opposite the base edge VLeft-VRight; FBase,
// FLeft and FRight are the neighbours across the base, left (VBase-VLeft) and right
// (VBase-VRight) edges. It sits in at most one of the landscape's rings at a time.
class CTessFace : public CTessFaceRingNode, public CTessFaceTestFields, public CTessListNode
{
public:
	// Grouped by what reads them, 64 bytes a group. First the test ring's links (at the face's own
	// address, so that the refine's walks take a ring node for its face as it is) and the tests'
	// fields: the bases before the block list's links. Then, beside the block list's links, the
	// far vertex pointers that a walk of a block's faces reads and the vertices that the tests of
	// a face above tile level read.
	CTessFarVertex* FVBase = nullptr;
	CTessFarVertex* FVLeft = nullptr;
	CTessFarVertex* FVRight = nullptr;
	CTessVertex* VBase = nullptr;
	CTessVertex* VLeft = nullptr;
	CTessVertex* VRight = nullptr;
	// Then what a split, a merge and the tile data use.
	CTessFace* FBase = nullptr;
	CTessFace* FLeft = nullptr;
	CTessFace* FRight = nullptr;
	CTessFace* Father = nullptr;
	CTessFace* SonRight = nullptr;
	CTileMaterial* TileMaterial = nullptr;
	CParamCoord ParamBase, ParamLeft, ParamRight;
	// The landscape shadow receiver's triangle of this face, -1 when none; below -1, the order in
	// which the face came while the receiver is not built yet.
	VXMISC::sint32 ShadowMapTriId = -1;
	CTileFace* TileFaces[VX3D_MAX_TILE_FACE] = {nullptr, nullptr, nullptr, nullptr};

	CTessFace();
	~CTessFace();
	CTessFace(const CTessFace&) = delete;
	CTessFace& operator=(const CTessFace&) = delete;

	// A neighbour that forbids merging, and the mark of the small patches bound to one edge of a
	// bigger one. Neither has a patch; neither is ever split, merged or freed.
	static CTessFace MergeBlockerFace;
	static CTessFace MultiBindMarkerFace;
	// Faces alive in the process: a profiling count, kept without a locked add, so exact only
	// where one thread at a time makes and frees faces.
	static VXMISC::sint32 getLiveFaceCount() { return _LiveFaces.load(std::memory_order_relaxed); }

	bool isLeaf() const { return SonLeft == nullptr; }
	bool isRectangular() const;
	static bool sameTile(const CTessFace* a, const CTessFace* b);
	// 2^(TileLimitLevel - Level).
	float computeNearLimit() const;
	void computeSplitCenter();
	// Far and tile-pass vertices take the face's vertices and params again.
	void updateNearFarVertices();
	void appendTessellationLeaves(std::vector<const CTessFace*>& leaves) const;
	void refreshTesselationGeometry();
	// Writes out only when a leaf holding uv is found; with verify, uv must lie in this face.
	void getTesselatedPos(const VXMISC::CVector2f& uv, bool verify, VXMISC::CVector& out);
	void averageTesselationVertices();

	// Error metric and refine tests.
	void updateErrorMetric();
	// The same, from the squared distance of the split centre to the refine centre.
	void updateErrorMetric(float sqrSplitDist);
	void computeTileErrorMetric();
	float computeErrorMetricAt(float distSplit, float distNear, float nearLimit) const;
	void updateRefineSplit();
	void updateRefineMerge();
	void refineAll();

	// Split and merge; the face across the base edge (and the left one of a rectangular pair)
	// always goes with the face, so the mesh stays crack-free.
	void split(bool propagate = true);
	bool canMerge(bool testError);
	bool merge();
	// Merges the subtree and its partners bottom-up.
	void forceMerge();
	// Merges what lies below tile level.
	void forceMergeAtTileLevel();

	// Binding across patch borders. One step of walking link towards the face that touches
	// this face's edge; true when done, splitWanted set when this face must split to match.
	bool updateBindEdge(CTessFace*& link, bool& splitWanted);
	// Every leaf of the subtree resolves its links and splits where its neighbour is split.
	void updateBind();
	// Splits a leaf to match a split neighbour, absorbing the temporary bind faces.
	void updateBindAndSplit();
	// The coarsest face of the subtree with the edge uv0-uv1 (patch parameters, either
	// direction) takes linkTo as its neighbour on it; null when none has that edge.
	CTessFace* linkTessFaceWithEdge(const VXMISC::CVector2f& uv0, const VXMISC::CVector2f& uv1, CTessFace* linkTo);
	static bool sameEdge(const VXMISC::CVector2f& a0, const VXMISC::CVector2f& a1, const VXMISC::CVector2f& b0,
	                     const VXMISC::CVector2f& b1);
	// Cuts the subtree's links to other patches and gives it its own copies of shared vertices.
	void unbind();
	// The static faces that keep no links.
	bool isSentinel() const { return this == &MergeBlockerFace || this == &MultiBindMarkerFace; }

	// Tile data of the face.
	void computeTileMaterial();
	void releaseTileMaterial();
	void inheritTileMaterial();
	void deleteTileUv(int idUv);
	void deleteTileFaces();
	void checkFillTileVB(int idUv);
	void buildTileFaces();
	bool emptyTileFaces() const;
	void allocTileUv(int idUv);
	void copyTileUv(int idUv, const CTessFace* srcFace, int srcIdUv);
	void heritTileUv(const CTessFace* baseFace);
	void checkCreateFillTileVB(int idUv);
	void computeTileUv(VXMISC::uint pass, VXMISC::uint stage, const CParamCoord& p, const CParamCoord& c,
	                   float uv[2]) const;
	void deleteTileUvs();
	void recreateTileUvs();

private:
	void splitRectangular(bool propagate);
	void doMerge();
	void getLeafTesselatedPos(const VXMISC::CVector2f& uv, VXMISC::CVector& out);
	// In whichever of the three links holds from, puts to.
	void changeNeighbor(CTessFace* from, CTessFace* to);
	// In each of the three links that holds from, puts to.
	void replaceInAllLinks(const CTessFace* from, CTessFace* to);
	// A copy of the shared vertex v for this side of a cut link; the old one keeps other's sizes.
	CTessVertex* copySharedVertex(CTessVertex* v, const CTessFace* other);
	// A vertex for the middle of edge a-b at param p, or reused (made bigger) when given.
	CTessVertex* makeSplitVertex(CTessVertex* reuse, const CTessVertex* a, const CTessVertex* b,
	                             const CParamCoord& p) const;
	CTessFarVertex* makeFarVertex(CTessVertex* source, const CParamCoord& p);
	void freeFarVertex(CTessFarVertex* fv);
	void freeVertex(CTessVertex* v);
	CTessFace* newSon();

	static std::atomic<VXMISC::sint32> _LiveFaces;
};
static_assert(sizeof(CTessFace) == 224, "a face has no padding hole");
// Two bases with members make the face non-standard-layout; the compiler lays them out plainly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CTessFace, Patch) == 16 && offsetof(CTessFace, TileId) == 63 &&
                  offsetof(CTessFace, FVBase) == 80 && offsetof(CTessFace, VRight) == 120,
              "the ring and the tests' fields fill 64 bytes, the block list's links and the vertices the next 64");
#pragma GCC diagnostic pop

// One rendered tile of a patch: its entry in each tile pass, the tile faces of the passes that
// have faces, and the index arrays built from them.
class CTileMaterial
{
public:
	CTileMaterial()
	{
		for (CRdrTileEntry& e : Pass)
			e.TileMaterial = this;
	}
	CTileMaterial(const CTileMaterial&) = delete;
	CTileMaterial& operator=(const CTileMaterial&) = delete;

	VXMISC::uint8 TileS = 0, TileT = 0;
	CRdrTileEntry Pass[VX3D_MAX_TILE_PASS];
	CTessList<CTileFace> TileFaceList[VX3D_MAX_TILE_FACE];
	VXMISC::uint32* TileFaceVectors[VX3D_MAX_TILE_FACE] = {nullptr, nullptr, nullptr, nullptr};

	// Pushes the tile at the head of the tile list of each pass it is drawn in.
	void appendTileToEachRenderPass(VXMISC::uint numRenderedFaces);
	// Append the tile's triangles to the pass triangle array.
	void renderTilePassRGB0();
	void renderTilePassLightmap();
	void renderTile(VXMISC::uint pass);
};

} // namespace VX3D

#endif
