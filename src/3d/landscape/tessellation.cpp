/*
 * The code refines the patches of a landscape as binary trees of triangles and splits or merges
 * neighbours together so that their shared edges match. The refine tests compare an error, face
 * size over squared distance to G::RefineOrigin plus a boost close to the viewer, with a
 * threshold; they then change the tree or queue the face with the distance after which it is
 * tested again. A split or merge rewrites neighbour links, shared vertices, per-patch far
 * vertices, render lists and test lists in one go. From TileLimitLevel down, faces also carry tile
 * faces whose near vertices are shared between the halves of a tile and between father and sons.
 * The binding code joins trees of different patches, with patchless faces standing in where
 * several smaller patches meet one edge, and unbinding gives the sides separate vertices again.
 */
#include "vyx/3d/tessellation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

using G = CLandscapeGlobals;

// Split and merge thresholds of the error metric.
constexpr float SplitThreshold = 1.f;
// Span and halvings of the re-test distance search in the tile transition.
constexpr float TransitionSearchSpan = 8.f;
// Six halvings of a span of 8 leave a resolution of 8 / 64 = 0.125.
constexpr int TransitionSearchSteps = 6;
// A directional re-test distance below this falls back to the plain table.
constexpr float QuadrantCutOff = 0.1f;
// Added to every merge re-test distance.
constexpr float MergeHysteresis = 2.f;

CVector2f toFloat(const CParamCoord& p)
{
	return CVector2f(p.getS(), p.getT());
}

float sqr(float v)
{
	return v * v;
}

sint32 deepestLevel(const CPatch* patch)
{
	return patch->TileLimitLevel + sint32(G::MaxTileSubdivision);
}

// Inline: called several times a face on the refine path.
CLandscape& landscapeOf(const CPatch* patch)
{
	// Patch and its Zone are dereferenced without a test, so a sentinel or a temporary bind face,
	// which has no patch, must not get here.
	return *patch->Zone->getLandscape();
}

// The smallest squared distance from the refine centre to the end positions of the three vertices.
// In line: the refine tests call it once a face, and a call spills their distances.
[[gnu::always_inline]] inline float nearestVertexSqrDist(const CTessFace& f)
{
	return std::min(
	    (f.VBase->EndPos - G::RefineOrigin).sqrnorm(),
	    std::min((f.VLeft->EndPos - G::RefineOrigin).sqrnorm(), (f.VRight->EndPos - G::RefineOrigin).sqrnorm()));
}

// Asks for the lines of a face that hold its neighbour and tree links.
void prefetchLinks(const CTessFace* f)
{
	if (!f)
		return;
	__builtin_prefetch(&f->FBase, 1);
	__builtin_prefetch(&f->SonRight, 1);
}

// Asks for the near vertices of the face's tile faces.
void prefetchNearVertices(const CTessFace& f)
{
	for (const CTileFace* tf : f.TileFaces)
		if (tf)
			for (const CTessNearVertex* nv : tf->V)
				__builtin_prefetch(nv);
}

// Asks, for writing, for the faces either side of node in its ring, which its unlink rewrites.
void prefetchRingSides(const CTessFaceRingNode* node)
{
	__builtin_prefetch(node->getPrev(), 1);
	__builtin_prefetch(node->getNext(), 1);
}

} // namespace

// The two sentinels below are ordinary CTessFace objects, so their constructors add themselves to
// this count as well.
std::atomic<sint32> CTessFace::_LiveFaces{0};
CTessFace CTessFace::MergeBlockerFace;
CTessFace CTessFace::MultiBindMarkerFace;

// ---------------------------------------------------------------------------------------------
// Vertices.

CTessVertex::CGeomorphFrame CTessVertex::CGeomorphFrame::current()
{
	// A copy of the globals taken at one moment: a caller can hand the same frame to
	// computeGeomPos for many vertices.
	return {G::RefineOrigin, G::OOThreshold, G::TileFarDistanceSq, G::OOTileDistanceDeltaSq};
}

void CTessVertex::computeGeomPos()
{
	computeGeomPos(CGeomorphFrame::current());
}

// ---------------------------------------------------------------------------------------------
// Faces.

namespace
{
// A read and a write, not a locked add: a split or a merge makes and frees several faces.
void addLiveFaces(std::atomic<sint32>& count, sint32 n)
{
	// Faces must therefore be made and freed by one thread at a time: two threads that both read 5
	// would both store 6, and one face would be lost from the count.
	count.store(count.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}
} // namespace

CTessFace::CTessFace()
{
	addLiveFaces(_LiveFaces, 1);
}

CTessFace::~CTessFace()
{
	vxassert(ShadowMapTriId == -1);
	addLiveFaces(_LiveFaces, -1);
}

bool CTessFace::isRectangular() const
{
	// Faces below SquareLimitLevel split in pairs, together with FBase, along their base-left
	// edge; the others split along their left-right edge. A face without a patch answers false.
	return Patch && sint32(Level) < Patch->SquareLimitLevel;
}

bool CTessFace::sameTile(const CTessFace* a, const CTessFace* b)
{
	return a && b && a->Patch == b->Patch && a->TileId == b->TileId;
}

// Gives 2^(TileLimitLevel - Level), the error a close face is raised to before G::Threshold is
// applied. With TileLimitLevel 4, a face of level 3 gets 16 / 8 = 2 and one of level 4 gets 1, so
// coarser faces are pushed harder to split.
float CTessFace::computeNearLimit() const
{
	vxassert(Level <= 20);
	const float size = float(1u << Patch->TileLimitLevel);
	// Level 126 leaves an exponent field of 1, the smallest of a normal float. Level 127 would
	// leave 0, which the bit pattern below reads as zero and not as 2^-127.
	if (Level > 126)
		return size * std::ldexp(1.f, -sint32(Level));
	// 2^-Level from its exponent bits: the ldexp of a normal, without the call.
	const uint32 bits = (127u - Level) << 23;
	float scale;
	std::memcpy(&scale, &bits, sizeof(scale));
	return size * scale;
}

// The centre is the middle of the edge that a split would cut, so it depends on isRectangular. The
// radius reaches the farthest of the three vertices, which updateErrorMetric relies on. Run it
// again whenever a vertex pointer or an EndPos of the face changes.
void CTessFace::computeSplitCenter()
{
	if (isRectangular())
		SplitCenter = (VLeft->EndPos + VBase->EndPos) * 0.5f;
	else
		SplitCenter = (VLeft->EndPos + VRight->EndPos) * 0.5f;
	const float r =
	    std::max((VBase->EndPos - SplitCenter).sqrnorm(),
	             std::max((VLeft->EndPos - SplitCenter).sqrnorm(), (VRight->EndPos - SplitCenter).sqrnorm()));
	SplitRadius = std::sqrt(r);
}

void CTessFace::updateNearFarVertices()
{
	vxassert(VBase && FVBase);
	vxassert(VLeft && FVLeft);
	vxassert(VRight && FVRight);
	if (!FVBase || !FVLeft || !FVRight)
		return;
	// After a split or merge most vertices keep their source: their blocks' copies stay good.
	CTessFarVertex* const far[3] = {FVBase, FVLeft, FVRight};
	CTessVertex* const sources[3] = {VBase, VLeft, VRight};
	const CParamCoord params[3] = {ParamBase, ParamLeft, ParamRight};
	bool newSource[3];
	for (int i = 0; i < 3; ++i)
	{
		// Several faces can share one far vertex. The first of them to come here after a change
		// sees a new source and has the entry filled as such; the next ones find the source
		// already in place.
		newSource[i] = far[i]->Source != sources[i];
		far[i]->Source = sources[i];
		far[i]->Param = params[i];
	}
	for (int i = 0; i < 3; ++i)
		Patch->checkFillVertexVBFar(far[i], newSource[i]);
	for (CTileFace* tf : TileFaces)
	{
		if (!tf)
			continue;
		for (int i = 0; i < 3; ++i)
			if (CTessNearVertex* nv = tf->V[i])
			{
				// Near vertices are shared between faces too, so the test is made against what the
				// vertex holds now, not against what this face held before.
				const bool moved = nv->Source != sources[i];
				nv->Source = sources[i];
				Patch->checkFillVertexVBNear(nv, moved);
			}
	}
}

void CTessFace::appendTessellationLeaves(std::vector<const CTessFace*>& leaves) const
{
	if (isLeaf())
	{
		leaves.push_back(this);
		return;
	}
	SonLeft->appendTessellationLeaves(leaves);
	SonRight->appendTessellationLeaves(leaves);
}

// Recomputes the vertex that the split added, then goes down. The corners of the face itself must
// have been brought up to date first, by the caller for a root and by the father's turn for a son.
// It overwrites EndPos on patch borders, so averageTesselationVertices has to come after it.
void CTessFace::refreshTesselationGeometry()
{
	Patch->extendTessBlockWithEndPos(this);
	if (isLeaf())
		return;
	CTessVertex* v = SonLeft->VBase;
	v->EndPos = Patch->computeVertex(SonLeft->ParamBase.getS(), SonLeft->ParamBase.getT());
	v->Pos = v->EndPos;
	SonLeft->refreshTesselationGeometry();
	SonRight->refreshTesselationGeometry();
}

// Goes down to the leaf that holds uv and interpolates there. With verify set, out is left as it
// was when uv lies outside, so the caller must give it a value beforehand. Points exactly on an
// edge count as inside.
void CTessFace::getTesselatedPos(const CVector2f& uv, bool verify, CVector& out)
{
	// The sons of a rectangular face do not cover exactly their father's triangle: SonLeft reaches
	// into the half of FBase, and a part of this half belongs to a son of FBase. The father's
	// outline is therefore not tested, both sons are asked with verify on, and a point may be
	// found only through the other face of the pair.
	const bool rectangularSplit = isRectangular() && !isLeaf();
	if (verify && !rectangularSplit)
	{
		const CVector2f p[3] = {toFloat(ParamBase), toFloat(ParamLeft), toFloat(ParamRight)};
		for (int i = 0; i < 3; ++i)
		{
			const CVector2f e = p[(i + 1) % 3] - p[i];
			const CVector2f d = uv - p[i];
			if (e.y * d.x - e.x * d.y < 0)
				return;
		}
	}
	if (isLeaf())
	{
		getLeafTesselatedPos(uv, out);
		return;
	}
	if (rectangularSplit)
	{
		SonLeft->getTesselatedPos(uv, true, out);
		SonRight->getTesselatedPos(uv, true, out);
		return;
	}
	// Here the sons do cover the father, so the side of the line from the base vertex to the split
	// vertex decides, and no further outline test is needed. A point on the line goes to SonRight.
	const CVector2f base = toFloat(ParamBase);
	const CVector2f d = toFloat(SonLeft->ParamBase) - base;
	const CVector2f r = uv - base;
	if (d.y * r.x - d.x * r.y < 0)
		SonLeft->getTesselatedPos(uv, false, out);
	else
		SonRight->getTesselatedPos(uv, false, out);
}

void CTessFace::getLeafTesselatedPos(const CVector2f& uv, CVector& out)
{
	// With the vertex program on, Pos is worked out here, just before it is read.
	if (G::UseVertexProgram)
	{
		VBase->computeGeomPos();
		VLeft->computeGeomPos();
		VRight->computeGeomPos();
	}
	const CVector2f p0 = toFloat(ParamBase);
	const CVector2f e1 = toFloat(ParamLeft) - p0;
	const CVector2f e2 = toFloat(ParamRight) - p0;
	const CVector2f d = uv - p0;
	// Solves uv as base + a * e1 + b * e2. With base (0,0), left (1,0), right (0,1) and uv (0.25,
	// 0.5), det is 1, a is 0.25 and b is 0.5, which leaves a weight of 0.25 for the base vertex. A
	// face with no area in parameter space falls back to its base vertex.
	const float det = e1.x * e2.y - e1.y * e2.x;
	if (det == 0)
	{
		out = VBase->Pos;
		return;
	}
	const float a = (d.x * e2.y - d.y * e2.x) / det;
	const float b = (e1.x * d.y - e1.y * d.x) / det;
	out = VBase->Pos + (VLeft->Pos - VBase->Pos) * a + (VRight->Pos - VBase->Pos) * b;
}

// Where two patches meet, each computes its own place for the shared split vertex; the mean of
// both is stored. The result is the same from whichever patch it is run, because the sum is
// symmetric and both places are computed afresh and not read from EndPos.
void CTessFace::averageTesselationVertices()
{
	if (isLeaf())
		return;
	// The neighbour across the edge that the split cut, hence the one that shares the split
	// vertex.
	CTessFace* neighbor = isRectangular() ? FLeft : FBase;
	if (neighbor && neighbor != &MergeBlockerFace && neighbor->Patch != Patch)
	{
		vxassert(neighbor->Patch);
		vxassert(!neighbor->isLeaf());
		if (neighbor->Patch && !neighbor->isLeaf())
		{
			vxassert(SonLeft->VBase == neighbor->SonLeft->VBase);
			const CParamCoord& pa = SonLeft->ParamBase;
			const CParamCoord& pb = neighbor->SonLeft->ParamBase;
			const CVector p = Patch->computeVertex(pa.getS(), pa.getT());
			const CVector q = neighbor->Patch->computeVertex(pb.getS(), pb.getT());
			SonLeft->VBase->EndPos = (p + q) * 0.5f;
		}
	}
	SonLeft->averageTesselationVertices();
	SonRight->averageTesselationVertices();
}

// ---------------------------------------------------------------------------------------------
// Error metric and refine tests.

void CTessFace::updateErrorMetric()
{
	if (ErrorMetricStamp < sint32(G::RefineDate))
		updateErrorMetric((SplitCenter - G::RefineOrigin).sqrnorm());
}

// sqrDist must be the squared distance from SplitCenter to G::RefineOrigin. The error is worked
// out once per RefineDate: while the stamp is current the old value stands, even if the face's
// vertices have moved since.
void CTessFace::updateErrorMetric(float sqrDist)
{
	if (ErrorMetricStamp >= sint32(G::RefineDate))
		return;
	ErrorMetric = FaceSize / sqrDist;
	// No vertex is farther than SplitRadius from the centre, so beyond this sum none can be within
	// TileFarDistance. That spares the three vertex distances for remote faces.
	if (sint32(Level) < Patch->TileLimitLevel && sqrDist < sqr(G::TileFarDistance + SplitRadius))
		computeTileErrorMetric();
	ErrorMetricStamp = sint32(G::RefineDate);
}

// Raises the plain error towards the near limit and does not lower it: a plain error already at or
// above the limit stays as it is.
void CTessFace::computeTileErrorMetric()
{
	const float sqrDist = nearestVertexSqrDist(*this);
	if (sqrDist >= G::TileFarDistanceSq)
		return;
	const float nearLimit = G::Threshold * computeNearLimit();
	if (nearLimit <= ErrorMetric)
		return;
	if (sqrDist < G::TileNearDistanceSq)
		ErrorMetric = nearLimit;
	else
	{
		// The fourth power keeps the blend weak until the face is well into the transition. A
		// product of 0.5 gives f = 0.0625, so an error of 1 under a near limit of 9 becomes 1 + 8
		// * 0.0625 = 1.5.
		const float f = sqr(sqr((G::TileFarDistanceSq - sqrDist) * G::OOTileDistanceDeltaSq));
		ErrorMetric = ErrorMetric + (nearLimit - ErrorMetric) * f;
	}
}

// The same formula as updateErrorMetric and computeTileErrorMetric, for distances the viewer might
// have, without touching ErrorMetric or its stamp. The result is already multiplied by
// OOThreshold, so it compares directly with SplitThreshold. Keep the two versions in step, or the
// re-test distances no longer fit the tests.
float CTessFace::computeErrorMetricAt(float distSplit, float distNear, float nearLimit) const
{
	float e = FaceSize / sqr(distSplit);
	if (distNear < G::TileFarDistance && nearLimit > e)
	{
		if (distNear < G::TileNearDistance)
			e = nearLimit;
		else
		{
			const float f = sqr(sqr((G::TileFarDistanceSq - sqr(distNear)) * G::OOTileDistanceDeltaSq));
			e = e + (nearLimit - e) * f;
		}
	}
	return e * G::OOThreshold;
}

namespace
{

// Halving search in the tile transition for how far the viewer may move, nearer the face when
// approach (until the error reaches the threshold) or away from it (until it falls below): the
// largest distance found before the error crosses it, capped by the transition's edge. That
// distance only grows, so the search stops once it reaches the cap.
float transitionReach(const CTessFace& f, float dSplit, float dNear, bool approach)
{
	// Past either edge of the transition another rule sets the error, so the distance may not go
	// beyond the nearer edge.
	const float bound = std::min(G::TileFarDistance - dNear, dNear - G::TileNearDistance);
	const float nearLimit = G::Threshold * f.computeNearLimit();
	float lo = 0, hi = TransitionSearchSpan;
	for (int i = 0; i < TransitionSearchSteps && lo < bound; ++i)
	{
		// With the crossing at 3.1 the probes are 4, 2, 3, 3.5, 3.25 and 3.125, and lo ends at 3.
		// With a bound of 2.5 the loop stops as soon as lo is 3, and 2.5 is returned.
		const float m = (lo + hi) * 0.5f;
		const bool nearSide = approach ? f.computeErrorMetricAt(dSplit - m, dNear - m, nearLimit) < SplitThreshold
		                               : f.computeErrorMetricAt(dSplit + m, dNear + m, nearLimit) > SplitThreshold;
		if (nearSide)
			lo = m;
		else
			hi = m;
	}
	return std::min(lo, bound);
}

} // namespace

// Tests a leaf for a split. It ends in one of three ways: the face is split, it leaves its list
// for good at the deepest level, or it is queued with the distance the viewer may move before the
// answer can change.
void CTessFace::updateRefineSplit()
{
	// The checks run only where the test fails: every face the refine tests passes here.
	if (!Patch || !isLeaf())
	{
		vxassert(Patch);
		vxassert(isLeaf());
		unlinkSelf();
		return;
	}
	if (sint32(Level) >= deepestLevel(Patch))
	{
		// Never split again: out of every list. Its error is read by its own tests only, which
		// work it out again when they need it.
		unlinkSelf();
		return;
	}

	// The split centre's distance serves the error and the re-test distance alike.
	CVector dir = SplitCenter - G::RefineOrigin;
	float sqrSplit = dir.sqrnorm();
	updateErrorMetric(sqrSplit);
	if (ErrorMetric * G::OOThreshold > SplitThreshold)
	{
		split(true);
		if (!isLeaf())
			return;
		// A split that did not happen may still have moved the face's vertices.
		dir = SplitCenter - G::RefineOrigin;
		sqrSplit = dir.sqrnorm();
	}

	const float dSplit = std::sqrt(sqrSplit);
	// The distance at which the plain error equals the threshold. With FaceSize 400 and
	// OOThreshold 0.25 it is 10, since 400 / 100 * 0.25 = 1; a face whose centre is 25 away can
	// wait for 15.
	const float dMin = std::sqrt(FaceSize * G::OOThreshold);
	CTessFacePriorityList& list = landscapeOf(Patch).getSplitTestList();
	uint quadrant = 0;
	float delta;

	if (sint32(Level) >= Patch->TileLimitLevel)
	{
		quadrant = list.selectQuadrant(dir);
		delta = dSplit - dMin;
		if (quadrant > 0)
		{
			// In a directional table the distance is measured along that table's direction, so the
			// face's offset is projected on it. When too little is left, quadrant 0 and the plain
			// distance are used instead.
			const float q = list.getRollingTables()[quadrant].Direction * dir - dMin;
			if (q < QuadrantCutOff)
				quadrant = 0;
			else
				delta = q;
		}
	}
	else
	{
		const float dNear = std::sqrt(nearestVertexSqrDist(*this));
		const float d0 = dSplit - dMin;
		if (dNear > G::TileFarDistance)
		{
			quadrant = list.selectQuadrant(dir);
			// Two things can cause the split: the plain error reaching the threshold, or the
			// nearest vertex coming within TileFarDistance, where the boost starts. The shorter
			// way counts.
			delta = std::min(d0, dNear - G::TileFarDistance);
			if (quadrant > 0)
			{
				const CVector& qd = list.getRollingTables()[quadrant].Direction;
				// The same two limits, measured along the direction of the table; the three
				// vertices are projected one by one because the nearest along it need not be the
				// nearest in space.
				float q = qd * dir - dMin;
				for (const CTessVertex* v : {VBase, VLeft, VRight})
					q = std::min(q, qd * (v->EndPos - G::RefineOrigin) - G::TileFarDistance);
				if (q < QuadrantCutOff)
					quadrant = 0;
				else
					delta = q;
			}
		}
		else if (dNear > G::TileNearDistance)
		{
			// How far the viewer may come before the blended error reaches the threshold.
			delta = transitionReach(*this, dSplit, dNear, true);
		}
		else
			delta = 0;
	}
	list.queueInsert(quadrant, delta, this);
}

// Tests a split face for a merge. Either the whole group that shares its split vertex merges, or
// the face is queued with the distance the viewer may recede before the error can fall below the
// threshold.
void CTessFace::updateRefineMerge()
{
	if (!Patch || isLeaf())
	{
		vxassert(Patch);
		vxassert(!isLeaf());
		unlinkSelf();
		return;
	}

	const float sqrSplit = (SplitCenter - G::RefineOrigin).sqrnorm();
	// The tile error only adds to the plain one: a face whose plain error is at the threshold
	// stays split, and its error is left to whatever asks for it later (from the same inputs).
	const bool plainKeepsSplit =
	    ErrorMetricStamp < sint32(G::RefineDate) && FaceSize / sqrSplit * G::OOThreshold >= SplitThreshold;
	if (!plainKeepsSplit)
	{
		updateErrorMetric(sqrSplit);
		// canMerge(true) passing means canMerge(false) would too: merge without asking again.
		if (ErrorMetric * G::OOThreshold < SplitThreshold && canMerge(true))
		{
			doMerge();
			return;
		}
	}

	const float dSplit = std::sqrt(sqrSplit);
	// Here the viewer is inside the split distance, so the margin is dMin - dSplit. With dMin 10
	// and dSplit 7 it is 3, queued as 5 with the hysteresis. It is held at zero when the face
	// stays split for its neighbours' sake although its own error is low.
	const float dMin = std::sqrt(FaceSize * G::OOThreshold);
	float delta;
	if (sint32(Level) >= deepestLevel(Patch))
		delta = 0;
	else if (sint32(Level) >= Patch->TileLimitLevel)
		delta = std::max(dMin - dSplit, 0.f);
	else
	{
		const float dNear = std::sqrt(nearestVertexSqrDist(*this));
		const float d0 = std::max(dMin - dSplit, 0.f);
		if (dNear > G::TileFarDistance)
			delta = std::min(d0, dNear - G::TileFarDistance);
		else if (dNear > G::TileNearDistance)
		{
			// How far the viewer may recede before the blended error falls below the threshold.
			delta = transitionReach(*this, dSplit, dNear, false);
		}
		else
			delta = G::TileNearDistance - dNear;
	}
	landscapeOf(Patch).getMergeTestList().queueInsert(0, delta + MergeHysteresis, this);
}

// Refines the whole subtree at once, from the top down, without the re-test distances of the
// lists. A face split here has its sons tested in the same call, so the tree can go down several
// levels.
void CTessFace::refineAll()
{
	updateErrorMetric();
	const float e = ErrorMetric * G::OOThreshold;
	if (isLeaf())
	{
		if (e > SplitThreshold && sint32(Level) < deepestLevel(Patch))
			split(true);
	}
	else if (e < SplitThreshold && canMerge(true))
		doMerge();
	if (!isLeaf())
	{
		SonLeft->refineAll();
		SonRight->refineAll();
	}
}

// ---------------------------------------------------------------------------------------------
// Split.

void CTessFace::changeNeighbor(CTessFace* from, CTessFace* to)
{
	// The sentinels keep no links; the temporary bind faces do.
	if (isSentinel())
		return;
	// Changes the first link that matches and stops there, so one call stands for one shared edge.
	// replaceInAllLinks is the version that changes all three.
	if (FBase == from)
		FBase = to;
	else if (FLeft == from)
		FLeft = to;
	else if (FRight == from)
		FRight = to;
}

// Sets up what a son takes from its father. Its vertices, parameters, links and far vertices are
// left to the caller. The size halves, so sons of a face of size 400 have 200.
CTessFace* CTessFace::newSon()
{
	CTessFace* f = landscapeOf(Patch).allocTessFace();
	f->Patch = Patch;
	f->Father = this;
	f->Level = uint8(Level + 1);
	f->FaceSize = FaceSize * 0.5f;
	return f;
}

CTessVertex* CTessFace::makeSplitVertex(CTessVertex* reuse, const CTessVertex* a, const CTessVertex* b,
                                        const CParamCoord& p) const
{
	if (reuse)
	{
		// A vertex shared by two faces carries the larger size and near limit of both, so that it
		// serves the coarser of the two.
		reuse->LargestFaceSize = std::max(reuse->LargestFaceSize, FaceSize);
		reuse->MaxNearLimit = std::max(reuse->MaxNearLimit, computeNearLimit());
		return reuse;
	}
	CTessVertex* v = landscapeOf(Patch).allocTessVertex();
	// The vertex starts in the middle of the cut edge, where the surface was before the split, and
	// EndPos is its place on the patch's surface; the split itself therefore moves nothing on
	// screen.
	v->StartPos = (a->EndPos + b->EndPos) * 0.5f;
	v->EndPos = Patch->computeVertex(p.getS(), p.getT());
	v->Pos = v->StartPos;
	v->LargestFaceSize = FaceSize;
	v->MaxNearLimit = computeNearLimit();
	return v;
}

CTessFarVertex* CTessFace::makeFarVertex(CTessVertex* source, const CParamCoord& p)
{
	// The far vertex enters the patch's render list before its buffer entry is created and filled.
	// freeFarVertex undoes these steps in the reverse order.
	CTessFarVertex* fv = landscapeOf(Patch).allocTessFarVertex();
	fv->Source = source;
	fv->Param = p;
	Patch->appendFarVertexToRenderList(fv);
	Patch->checkCreateVertexVBFar(fv);
	Patch->checkFillVertexVBFar(fv);
	return fv;
}

void CTessFace::freeFarVertex(CTessFarVertex* fv)
{
	Patch->checkDeleteVertexVBFar(fv);
	Patch->removeFarVertexFromRenderList(fv);
	landscapeOf(Patch).freeTessFarVertex(fv);
}

void CTessFace::freeVertex(CTessVertex* v)
{
	landscapeOf(Patch).freeTessVertex(v);
}

// Replaces a leaf by two sons that meet at a new vertex in the middle of its left-right edge. With
// propagate set, a neighbour across that edge that is still whole is split too; without it the
// caller must do so, as updateBindAndSplit does. A face that is split already, or has no patch, is
// left alone.
void CTessFace::split(bool propagate)
{
	if (!isLeaf() || !Patch)
		return;
	if (isRectangular())
	{
		splitRectangular(propagate);
		return;
	}
	CLandscape& land = landscapeOf(Patch);
	// The sons go into this face's block: its lines are asked for while they are made.
	if (sint32(Level) >= Patch->TessBlockLimitLevel)
		Patch->prefetchTessBlockOf(this);
	// So are the neighbours whose links change and the father, whose ring sides are asked for
	// once it is in.
	prefetchLinks(FLeft);
	prefetchLinks(FRight);
	if (Father)
		__builtin_prefetch(static_cast<const CTessFaceRingNode*>(Father), 1);

	SonLeft = newSon();
	SonRight = newSon();
	const CParamCoord mid = CParamCoord::midpoint(ParamLeft, ParamRight);

	// A son's base edge is one of the father's short edges, so the neighbour there becomes its
	// FBase, and that neighbour's link must move from the father to the son.
	SonLeft->FBase = FLeft;
	if (FLeft)
		FLeft->changeNeighbor(this, SonLeft);
	SonLeft->FLeft = SonRight;
	SonLeft->FRight = nullptr;
	SonLeft->VLeft = VBase;
	SonLeft->VRight = VLeft;
	SonLeft->FVLeft = FVBase;
	SonLeft->FVRight = FVLeft;
	SonLeft->ParamBase = mid;
	SonLeft->ParamLeft = ParamBase;
	SonLeft->ParamRight = ParamLeft;

	SonRight->FBase = FRight;
	if (FRight)
		FRight->changeNeighbor(this, SonRight);
	SonRight->FLeft = nullptr;
	SonRight->FRight = SonLeft;
	SonRight->VLeft = VRight;
	SonRight->VRight = VBase;
	SonRight->FVLeft = FVRight;
	SonRight->FVRight = FVBase;
	SonRight->ParamBase = mid;
	SonRight->ParamLeft = ParamRight;
	SonRight->ParamRight = ParamBase;

	// The vertex in the middle of the base edge: the neighbour's when it is split already.
	const bool baseSplit = FBase && !FBase->isLeaf();
	// VLeft, VRight and mid must match the base edge: with a neighbour that is split already, its
	// vertex is taken over, so both sides use one point and the edge has no gap.
	CTessVertex* v = makeSplitVertex(baseSplit ? FBase->SonLeft->VBase : nullptr, VLeft, VRight, mid);
	SonLeft->VBase = SonRight->VBase = v;

	CTessFarVertex* fv;
	// Vertices are shared across patches, but far vertices are not: they carry the patch's own
	// parameters and sit in its own render list. So a neighbour in another patch means a new far
	// vertex.
	if (baseSplit && FBase->Patch == Patch)
		fv = FBase->SonLeft->FVBase;
	else
	{
		fv = makeFarVertex(v, mid);
		// The shared vertex may have grown: the other patch's entry carries it too.
		if (G::UseVertexProgram && baseSplit)
			FBase->Patch->checkFillVertexVBFar(FBase->SonLeft->FVBase);
	}
	SonLeft->FVBase = SonRight->FVBase = fv;
	if (Father)
		prefetchRingSides(Father);

	// Sons that reach TileLimitLevel start tiles of their own; deeper ones share the father's
	// tile. This needs the sons' vertices, parameters and FBase, all set above, because the near
	// vertices take them as source.
	if (sint32(SonLeft->Level) == Patch->TileLimitLevel)
	{
		SonLeft->computeTileMaterial();
		SonRight->computeTileMaterial();
	}
	else if (sint32(SonLeft->Level) > Patch->TileLimitLevel)
		inheritTileMaterial();

	// The other patch's near vertices read the shared vertex as well, and its size and near limit
	// may just have grown.
	if (G::UseVertexProgram && baseSplit && FBase->Patch != Patch &&
	    sint32(FBase->SonLeft->Level) >= FBase->Patch->TileLimitLevel)
	{
		FBase->SonLeft->checkFillTileVB(CTileFace::IdUvBase);
		FBase->SonRight->checkFillTileVB(CTileFace::IdUvBase);
	}

	SonRight->computeSplitCenter();
	SonLeft->computeSplitCenter();

	// Two faces see their common base edge from opposite ends, so left meets right. A rectangular
	// neighbour touches with its left edge, whose halves lie the other way round, so there left
	// meets left.
	if (baseSplit)
	{
		if (FBase->isRectangular())
		{
			SonLeft->FRight = FBase->SonLeft;
			SonRight->FLeft = FBase->SonRight;
			FBase->SonLeft->FLeft = SonLeft;
			FBase->SonRight->FLeft = SonRight;
		}
		else
		{
			SonLeft->FRight = FBase->SonRight;
			SonRight->FLeft = FBase->SonLeft;
			FBase->SonLeft->FRight = SonRight;
			FBase->SonRight->FLeft = SonLeft;
		}
	}
	else if (FBase && propagate)
	{
		// A coarser neighbour hands its link over to its son on the common edge, which the next
		// turn splits, linking its sons to ours.
		while (FBase->isLeaf() && FBase->Patch)
			FBase->split(true);
		vxassert(SonLeft->isLeaf() && SonRight->isLeaf());
	}
	else if (!FBase)
		SonLeft->FRight = SonRight->FLeft = nullptr;

	// The sons are listed before the father is taken out, with their tile data in place.
	Patch->appendFaceToRenderList(SonLeft);
	Patch->appendFaceToRenderList(SonRight);
	Patch->removeFaceFromRenderList(this);

	// A face whose sons are leaves is a candidate for merging. The father no longer is, because
	// one of its sons is now split, so it leaves its list.
	land.getMergeTestList().insert(0, 0, this);
	if (Father)
		Father->unlinkSelf();
}

// Splits this face and FBase together, four sons in all, by cutting the rectangle they form across
// its long side. If FBase is missing or already split, nothing happens.
void CTessFace::splitRectangular(bool propagate)
{
	CTessFace* f0 = this;
	CTessFace* f1 = FBase;
	vxassert(f1);
	if (!f1 || !f1->isLeaf())
		return;
	CLandscape& land = landscapeOf(Patch);

	const CParamCoord m0 = CParamCoord::midpoint(f0->ParamBase, f0->ParamLeft);
	const CParamCoord m1 = CParamCoord::midpoint(f1->ParamBase, f1->ParamLeft);
	const auto leftVertex = [](CTessFace* f, const CParamCoord& m)
	{
		// The middle vertex of a left edge is shared with the neighbour there when that one is
		// split already; in that case its far vertex is refilled below, as the vertex may have
		// grown.
		CTessVertex* reuse = f->FLeft && !f->FLeft->isLeaf() ? f->FLeft->SonLeft->VBase : nullptr;
		return f->makeSplitVertex(reuse, f->VLeft, f->VBase, m);
	};
	CTessVertex* x1 = leftVertex(f1, m1);
	CTessVertex* x0 = leftVertex(f0, m0);
	CTessFarVertex* fx1 = f1->makeFarVertex(x1, m1);
	CTessFarVertex* fx0 = f0->makeFarVertex(x0, m0);
	if (G::UseVertexProgram)
		for (CTessFace* f : {f0, f1})
			if (f->FLeft && !f->FLeft->isLeaf())
				f->FLeft->Patch->checkFillVertexVBFar(f->FLeft->SonLeft->FVBase);

	// With f0 at base (0,0), left (2,0), right (0,1) and f1 at base (2,1), left (0,1), right
	// (2,0), m0 is (1,0) and m1 is (1,1). Then a and c form the square from s = 0 to 1, and b and
	// d the one from s = 1 to 2.
	CTessFace* a = f0->newSon();
	CTessFace* b = f0->newSon();
	CTessFace* c = f1->newSon();
	CTessFace* d = f1->newSon();
	f0->SonRight = a;
	f0->SonLeft = b;
	f1->SonLeft = c;
	f1->SonRight = d;

	// Sets everything but FLeft, which linkLeft fills in later. The pairs a-c and b-d are base
	// neighbours, while b and c meet along their right edges at the new cut.
	const auto set = [](CTessFace* f, CTessVertex* vb, CTessVertex* vl, CTessVertex* vr, CTessFarVertex* fb,
	                    CTessFarVertex* fl, CTessFarVertex* fr, const CParamCoord& pb, const CParamCoord& pl,
	                    const CParamCoord& pr, CTessFace* base, CTessFace* right)
	{
		f->VBase = vb;
		f->VLeft = vl;
		f->VRight = vr;
		f->FVBase = fb;
		f->FVLeft = fl;
		f->FVRight = fr;
		f->ParamBase = pb;
		f->ParamLeft = pl;
		f->ParamRight = pr;
		f->FBase = base;
		f->FRight = right;
	};
	set(a, f0->VBase, x0, f1->VLeft, f0->FVBase, fx0, f1->FVLeft, f0->ParamBase, m0, f1->ParamLeft, c, f0->FRight);
	set(c, x1, f1->VLeft, x0, fx1, f1->FVLeft, fx0, m1, f1->ParamLeft, m0, a, b);
	set(b, x0, f1->VRight, x1, fx0, f1->FVRight, fx1, m0, f1->ParamRight, m1, d, c);
	set(d, f1->VBase, x1, f1->VRight, f1->FVBase, fx1, f1->FVRight, f1->ParamBase, m1, f1->ParamRight, b, f1->FRight);
	// The right edges are not cut, so the neighbours there pass whole to a and d.
	if (f0->FRight)
		f0->FRight->changeNeighbor(f0, a);
	if (f1->FRight)
		f1->FRight->changeNeighbor(f1, d);

	if (G::UseVertexProgram)
		for (CTessFace* f : {f0, f1})
		{
			CTessFace* fl = f->FLeft;
			if (fl && !fl->isLeaf() && fl->Patch != Patch && sint32(fl->SonLeft->Level) >= fl->Patch->TileLimitLevel)
			{
				fl->SonLeft->checkFillTileVB(CTileFace::IdUvBase);
				fl->SonRight->checkFillTileVB(CTileFace::IdUvBase);
			}
		}

	a->computeSplitCenter();
	b->computeSplitCenter();
	d->computeSplitCenter();
	c->computeSplitCenter();

	// The sons on each left edge: (x, y) = (C, D) on f1's, (B, A) on f0's.
	const auto linkLeft = [propagate](CTessFace* f, CTessFace* x, CTessFace* y)
	{
		// Links the two halves of a left edge to the sons of the neighbour there. If the neighbour
		// is a leaf and propagate is off, x and y get no left link here; the caller has to split
		// the neighbour afterwards.
		CTessFace* fl = f->FLeft;
		if (!fl)
		{
			x->FLeft = y->FLeft = nullptr;
			return;
		}
		if (!fl->isLeaf())
		{
			if (fl->isRectangular())
			{
				x->FLeft = fl->SonRight;
				y->FLeft = fl->SonLeft;
				fl->SonLeft->FLeft = y;
				fl->SonRight->FLeft = x;
			}
			else
			{
				x->FLeft = fl->SonLeft;
				y->FLeft = fl->SonRight;
				fl->SonLeft->FRight = x;
				fl->SonRight->FLeft = y;
			}
		}
		else if (propagate)
		{
			// The neighbour's own split finds this face already split and sets the links from its
			// side. If the neighbour was coarser, FLeft moves to its son, and the loop goes on
			// with that one.
			while (f->FLeft->isLeaf() && f->FLeft->Patch)
				f->FLeft->split(true);
			vxassert(x->isLeaf() && y->isLeaf());
		}
	};
	linkLeft(f1, c, d);
	linkLeft(f0, b, a);

	Patch->appendFaceToRenderList(b);
	Patch->appendFaceToRenderList(a);
	Patch->appendFaceToRenderList(c);
	Patch->appendFaceToRenderList(d);
	Patch->removeFaceFromRenderList(f0);
	Patch->removeFaceFromRenderList(f1);
	land.getMergeTestList().insert(0, 0, f0);
	land.getMergeTestList().insert(0, 0, f1);
	if (f0->Father)
		f0->Father->unlinkSelf();
	if (f1->Father)
		f1->Father->unlinkSelf();
}

// ---------------------------------------------------------------------------------------------
// Merge.

bool CTessFace::canMerge(bool testError)
{
	if (this == &MergeBlockerFace)
		return false;
	if (isLeaf() || !Patch)
	{
		vxassert(!isLeaf());
		return false;
	}
	if (!SonLeft->isLeaf() || !SonRight->isLeaf())
		return false;
	if (testError)
	{
		updateErrorMetric();
		if (ErrorMetric * G::OOThreshold >= SplitThreshold)
			return false;
	}
	// The mark stops the walk from coming back to a face already asked. It must be cleared on the
	// way out, also after a refusal, or a later test would skip this face as if it had agreed.
	CanMergeMark = true;
	bool ok = true;
	if (FBase && !FBase->CanMergeMark)
		ok = FBase->canMerge(testError);
	// A rectangular face has two groups to satisfy: its partner across the base edge and the
	// neighbour that shares the vertex on the left edge.
	if (ok && isRectangular() && FLeft && !FLeft->CanMergeMark)
		ok = FLeft->canMerge(testError);
	CanMergeMark = false;
	return ok;
}

bool CTessFace::merge()
{
	vxassert(!isLeaf());
	if (isLeaf() || !canMerge(false))
		return false;
	doMerge();
	return true;
}

// Merges this face and, through the calls on FBase and FLeft, the rest of its group. It takes for
// granted that canMerge has passed: the sons are freed without a look at what might hang below
// them.
void CTessFace::doMerge()
{
	vxassert(!isLeaf());
	if (isLeaf())
		return;
	CLandscape& land = landscapeOf(Patch);
	// Read before the sons go, because it tells whether this face is the first of its pair to
	// merge; the second finds its neighbour to be a leaf.
	const bool baseSplit = FBase && !FBase->isLeaf();
	// Asked for while the sons are taken out: the faces whose links change, the sons' ring sides
	// (freeing unlinks them) and the father, whose sons and ring sides are asked for once it is in.
	prefetchLinks(SonLeft->FBase);
	prefetchLinks(SonRight->FBase);
	prefetchLinks(SonRight->FRight);
	prefetchRingSides(SonLeft);
	prefetchRingSides(SonRight);
	if (Father)
	{
		__builtin_prefetch(static_cast<const CTessFaceRingNode*>(Father), 1);
		__builtin_prefetch(&Father->SonLeft);
	}

	if (!isRectangular())
	{
		// The sons' tile faces, then the near vertices that their release frees: each line is
		// in by the time its reader comes.
		for (const CTessFace* son : {SonLeft, SonRight})
			for (const CTileFace* tf : son->TileFaces)
				if (tf)
					__builtin_prefetch(tf);
		// Of a pair sharing the vertex, the first to merge frees it.
		if (!FBase || baseSplit)
			freeVertex(SonLeft->VBase);
		// Within a patch the pair shares one far vertex and the first to merge frees it. Faces of
		// different patches hold one apiece, so both free theirs.
		if (!FBase || baseSplit || FBase->Patch != Patch)
			freeFarVertex(SonLeft->FVBase);
		prefetchNearVertices(*SonLeft);
		prefetchNearVertices(*SonRight);
		// The sons leave the render lists while they still have their tile faces; the tile data is
		// released after that and the faces themselves last.
		Patch->appendFaceToRenderList(this);
		Patch->removeFaceFromRenderList(SonLeft);
		Patch->removeFaceFromRenderList(SonRight);

		if (sint32(SonLeft->Level) == Patch->TileLimitLevel)
		{
			vxassert(!sameTile(SonLeft, SonRight));
			SonLeft->releaseTileMaterial();
			SonRight->releaseTileMaterial();
		}
		else if (sint32(SonLeft->Level) > Patch->TileLimitLevel)
		{
			// If the neighbour is a leaf again and lies in the same tile, it has already freed the
			// near vertices of the shared point, and a second release would free them twice.
			if (!(FBase && FBase->isLeaf() && sameTile(this, FBase)))
				SonLeft->deleteTileUv(CTileFace::IdUvBase);
			SonLeft->deleteTileFaces();
			SonRight->deleteTileFaces();
		}

		if (Father)
		{
			prefetchRingSides(Father);
			prefetchLinks(Father->SonLeft == this ? Father->SonRight : Father->SonLeft);
		}
		// While this face was split, changes across its short edges went to the sons' FBase links,
		// so its own FLeft and FRight are out of date and are taken from the sons.
		FLeft = SonLeft->FBase;
		if (FLeft)
			FLeft->changeNeighbor(SonLeft, this);
		FRight = SonRight->FBase;
		if (FRight)
			FRight->changeNeighbor(SonRight, this);

		land.freeTessFace(SonLeft);
		land.freeTessFace(SonRight);
		SonLeft = SonRight = nullptr;
		// The sons are null by now, so the neighbour sees this face as a leaf; that keeps it from
		// freeing the shared vertex again and from calling back without end.
		if (baseSplit)
			FBase->doMerge();
	}
	else
	{
		vxassert(SonLeft->Level < Patch->TileLimitLevel);
		vxassert(FBase);
		// The left neighbour shares this vertex, so the first of the two to merge frees it. The
		// far vertex is this patch's own and goes in either case.
		if (!FLeft || !FLeft->isLeaf())
			freeVertex(SonLeft->VBase);
		vxassert(!FLeft || FLeft->Patch != Patch);
		freeFarVertex(SonLeft->FVBase);
		Patch->appendFaceToRenderList(this);
		Patch->removeFaceFromRenderList(SonLeft);
		Patch->removeFaceFromRenderList(SonRight);

		// Only the right edge changed hands in the split, so FBase and FLeft of the face still
		// hold.
		FRight = SonRight->FRight;
		if (FRight)
			FRight->changeNeighbor(SonRight, this);

		land.freeTessFace(SonLeft);
		land.freeTessFace(SonRight);
		SonLeft = SonRight = nullptr;
		if (FBase && !FBase->isLeaf())
			FBase->doMerge();
		if (FLeft && !FLeft->isLeaf())
			FLeft->doMerge();
	}

	// The merged face is a leaf and goes back to the split tests. Its father can be merged once
	// both sons are leaves.
	land.getSplitTestList().insert(0, 0, this);
	if (Father)
	{
		vxassert(!Father->isLeaf());
		if (Father->SonLeft->isLeaf() && Father->SonRight->isLeaf())
			land.getMergeTestList().insert(0, 0, Father);
	}
}

// Merges the subtree whatever its error, from the bottom up, and takes the neighbours along, since
// a face cannot merge while its group is split further down.
void CTessFace::forceMerge()
{
	if (this == &MergeBlockerFace || isLeaf() || !Patch)
		return;
	SonLeft->forceMerge();
	SonRight->forceMerge();
	// Set while the neighbours are handled, so that their own calls do not come back here.
	ForceMergeMark = true;
	if (FBase && !FBase->ForceMergeMark)
		FBase->forceMerge();
	if (isRectangular() && FLeft && !FLeft->ForceMergeMark)
		FLeft->forceMerge();
	ForceMergeMark = false;
	// A neighbour's merge may have merged this face with its group already. Otherwise merge still
	// asks canMerge, so a face held by MergeBlockerFace stays split.
	if (!isLeaf())
		merge();
}

void CTessFace::forceMergeAtTileLevel()
{
	if (this == &MergeBlockerFace || !Patch)
		return;
	// A face at tile level merges what lies below it and is tested again at the next refine,
	// which splits it down to the new deepest level (a tile-level leaf may have left every list
	// when it was the deepest).
	if (sint32(Level) >= Patch->TileLimitLevel)
	{
		forceMerge();
		if (isLeaf())
			landscapeOf(Patch).getSplitTestList().insert(0, 0, this);
		return;
	}
	if (isLeaf())
		return;
	SonLeft->forceMergeAtTileLevel();
	SonRight->forceMergeAtTileLevel();
}

// ---------------------------------------------------------------------------------------------
// Tile data: tile materials, tile faces and their near vertices.

namespace
{

// The tile of a tile-level face: the middle of its base edge.
CParamCoord tileCentre(const CTessFace& f)
{
	return CParamCoord::midpoint(f.ParamLeft, f.ParamRight);
}

const CParamCoord& paramOf(const CTessFace& f, int id)
{
	return id == CTileFace::IdUvBase ? f.ParamBase : (id == CTileFace::IdUvLeft ? f.ParamLeft : f.ParamRight);
}

} // namespace

// Makes one tile face for each pass the tile draws. The vertices start as null, because
// allocTileUv and copyTileUv fill them afterwards and the buffer updates skip null ones.
void CTessFace::buildTileFaces()
{
	vxassert(TileMaterial);
	if (!TileMaterial)
		return;
	CLandscape& land = landscapeOf(Patch);
	for (uint i = 0; i < VX3D_MAX_TILE_FACE; ++i)
		if (TileMaterial->Pass[i].PatchRdrPass)
		{
			TileFaces[i] = land.allocTileFace();
			TileFaces[i]->V[0] = TileFaces[i]->V[1] = TileFaces[i]->V[2] = nullptr;
		}
}

// Frees the tile faces but not the near vertices they point to. Those must have been released
// through deleteTileUv, or still belong to another face.
void CTessFace::deleteTileFaces()
{
	vxassert(TileMaterial);
	if (!TileMaterial)
		return;
	CLandscape& land = landscapeOf(Patch);
	for (uint i = 0; i < VX3D_MAX_TILE_FACE; ++i)
	{
		if (TileMaterial->Pass[i].PatchRdrPass)
		{
			vxassert(TileFaces[i]);
			if (TileFaces[i])
				land.freeTileFace(TileFaces[i]);
			TileFaces[i] = nullptr;
		}
		else
			vxassert(TileFaces[i]==NULL);
	}
}

bool CTessFace::emptyTileFaces() const
{
	for (const CTileFace* tf : TileFaces)
		if (tf)
			return false;
	return true;
}

// Adds new near vertices for one corner, one for each tile face. Their uvs are still unset, so
// they have to be computed before checkCreateFillTileVB writes them to the buffer.
void CTessFace::allocTileUv(int idUv)
{
	vxassert(TileFaces[VX3D_TILE_PASS_RGB0]);
	vxassert(idUv >= 0 && idUv <= 2);
	CLandscape& land = landscapeOf(Patch);
	if (idUv < 0 || idUv > 2)
		return;
	CTessVertex* const sources[3] = {VBase, VLeft, VRight};
	for (CTileFace* tf : TileFaces)
	{
		if (!tf)
			continue;
		CTessNearVertex* nv = land.allocTessNearVertex();
		*nv = CTessNearVertex();
		nv->Source = sources[idUv];
		tf->V[idUv] = nv;
		Patch->appendNearVertexToRenderList(TileMaterial, nv);
	}
}

// Frees the near vertices of one corner and clears this face's pointers to them. Other faces that
// share them keep theirs, so callers must drop the tile faces of those as well.
void CTessFace::deleteTileUv(int idUv)
{
	vxassert(TileFaces[VX3D_TILE_PASS_RGB0]);
	CLandscape& land = landscapeOf(Patch);
	for (CTileFace* tf : TileFaces)
	{
		if (!tf)
			continue;
		CTessNearVertex* nv = tf->V[idUv];
		tf->V[idUv] = nullptr;
		if (!nv)
			continue;
		Patch->checkDeleteVertexVBNear(nv);
		Patch->removeNearVertexFromRenderList(TileMaterial, nv);
		land.freeTessNearVertex(nv);
	}
}

// Shares the near vertices themselves, not their values: afterwards both faces point to the same
// ones, and just one of them may free these.
void CTessFace::copyTileUv(int idUv, const CTessFace* srcFace, int srcIdUv)
{
	vxassert(TileFaces[VX3D_TILE_PASS_RGB0]);
	for (uint i = 0; i < VX3D_MAX_TILE_FACE; ++i)
	{
		if (!TileFaces[i])
			continue;
		vxassert(srcFace->TileFaces[i]);
		if (srcFace->TileFaces[i])
			TileFaces[i]->V[idUv] = srcFace->TileFaces[i]->V[srcIdUv];
	}
}

// Gives the split vertex the mean of the father's left and right uvs, the two ends of the edge it
// halves: 0.25 and 0.75 give 0.5. The father's near vertices must be filled, as they are read
// without a test.
void CTessFace::heritTileUv(const CTessFace* baseFace)
{
	vxassert(TileFaces[VX3D_TILE_PASS_RGB0]);
	for (uint i = 0; i < VX3D_MAX_TILE_FACE; ++i)
	{
		if (!TileFaces[i])
			continue;
		vxassert(baseFace->TileFaces[i]);
		vxassert(TileFaces[i]->V[CTileFace::IdUvBase]);
		if (!baseFace->TileFaces[i] || !TileFaces[i]->V[CTileFace::IdUvBase])
			continue;
		CTessNearVertex* nv = TileFaces[i]->V[CTileFace::IdUvBase];
		const CTessNearVertex* l = baseFace->TileFaces[i]->V[CTileFace::IdUvLeft];
		const CTessNearVertex* r = baseFace->TileFaces[i]->V[CTileFace::IdUvRight];
		for (int k = 0; k < 2; ++k)
		{
			nv->Uv0[k] = (l->Uv0[k] + r->Uv0[k]) * 0.5f;
			nv->Uv1[k] = (l->Uv1[k] + r->Uv1[k]) * 0.5f;
			nv->Uv2[k] = (l->Uv2[k] + r->Uv2[k]) * 0.5f;
		}
	}
}

void CTessFace::checkCreateFillTileVB(int idUv)
{
	vxassert(TileFaces[VX3D_TILE_PASS_RGB0]);
	for (CTileFace* tf : TileFaces)
		if (tf && tf->V[idUv])
		{
			// The entry must exist before it can be filled.
			Patch->checkCreateVertexVBNear(tf->V[idUv]);
			Patch->checkFillVertexVBNear(tf->V[idUv]);
		}
}

void CTessFace::checkFillTileVB(int idUv)
{
	vxassert(TileFaces[VX3D_TILE_PASS_RGB0]);
	for (CTileFace* tf : TileFaces)
		if (tf && tf->V[idUv])
			Patch->checkFillVertexVBNear(tf->V[idUv]);
}

namespace
{

// A tile pass's texture place, the same for all the vertices of a tile.
struct CTileUvInfo
{
	CVector ScaleBias;
	uint8 Orient = 0, Quarter = 0;
	bool Is256 = false;
};

void tileUv(const CTileUvInfo& info, const CParamCoord& p, const CParamCoord& c, float uv[2])
{
	// The corner of the tile is told from its centre c: a coordinate beyond the centre gives 1,
	// else 0. This holds for the corners of a tile-level face; points inside the tile get their
	// uvs by averaging in heritTileUv.
	const float u = c.S < p.S ? 1.f : 0.f;
	const float v = c.T < p.T ? 1.f : 0.f;
	float ru = u, rv = v;
	// Turns the corner in quarter turns. The corner (1,0) becomes (1,1) for 1, (0,1) for 2 and
	// (0,0) for 3.
	switch (info.Orient & 3)
	{
		case 1:
			ru = 1 - v;
			rv = u;
			break;
		case 2:
			ru = 1 - u;
			rv = 1 - v;
			break;
		case 3:
			ru = v;
			rv = 1 - u;
			break;
		default:
			break;
	}
	// Such a texture spans four tiles, so the tile takes one quarter: 0 is (0,0), 1 is (0,0.5), 2
	// is (0.5,0.5) and 3 is (0.5,0). A turned corner of (1,1) in quarter 3 ends at (1, 0.5).
	if (info.Is256)
	{
		ru *= 0.5f;
		rv *= 0.5f;
		if (info.Quarter == 2 || info.Quarter == 3)
			ru += 0.5f;
		if (info.Quarter == 1 || info.Quarter == 2)
			rv += 0.5f;
	}
	const CVector& sb = info.ScaleBias;
	const float bias = info.Is256 ? G::TileTexelBias256 : G::TileTexelBias128;
	const float k = info.Is256 ? G::TileTexelScale256 : G::TileTexelScale128;
	uv[0] = sb.x + bias + sb.z * k * ru;
	uv[1] = sb.y + bias + sb.z * k * rv;
}

void tileLightmapUv(const CVector& sb, const CParamCoord& p, const CParamCoord& c, float uv[2])
{
	const float u = c.S < p.S ? 1.f : 0.f;
	const float v = c.T < p.T ? 1.f : 0.f;
	uv[0] = u * sb.z + sb.x;
	uv[1] = v * sb.z + sb.y;
}

} // namespace

void CTessFace::computeTileUv(uint pass, uint stage, const CParamCoord& p, const CParamCoord& c, float uv[2]) const
{
	CTileUvInfo info;
	Patch->getTileUvInfo(TileId, pass, stage != 0, info.Orient, info.ScaleBias, info.Is256, info.Quarter);
	tileUv(info, p, c, uv);
}

// Gives a face at TileLimitLevel its tile: the id, the material, the tile faces and the near
// vertices. The first half of a tile to come creates the material and the left and right near
// vertices; the second takes them from FBase and adds just its own base vertex.
void CTessFace::computeTileMaterial()
{
	const CParamCoord centre = tileCentre(*this);
	const uint orderS = Patch->OrderS, orderT = Patch->OrderT;
	// Coordinates are fixed point with 32768 for the full patch. With orderS 4, 24576 gives 98304
	// >> 15 = 3; 32768 would give 4, which the min brings back to the last tile.
	const uint ts = std::min((uint(centre.S) * orderS) >> 15, orderS - 1);
	const uint tt = std::min((uint(centre.T) * orderT) >> 15, orderT - 1);
	// Counted row by row: tile 3 of row 2 in a patch 4 tiles wide is 3 + 2 * 4 = 11. The id is
	// kept in a uint8, so a patch may have at most 256 tiles.
	TileId = uint8(ts + tt * orderS);

	vxassert(!FBase || FBase->Patch!=Patch || FBase->Level<=Patch->TileLimitLevel);
	const bool shared =
	    FBase && FBase->Patch == Patch && sint32(FBase->Level) == Patch->TileLimitLevel && FBase->TileMaterial;
	if (shared)
	{
		TileMaterial = FBase->TileMaterial;
		vxassert(FBase->TileId== TileId);
	}
	else
	{
		CLandscape& land = landscapeOf(Patch);
		TileMaterial = land.allocTileMaterial();
		TileMaterial->TileS = uint8(ts);
		TileMaterial->TileT = uint8(tt);
		Patch->appendTileMaterialToRenderList(TileMaterial);
		CPatchRdrPass* lightmapPass = nullptr;
		Patch->getTileLightMap(ts, tt, lightmapPass);
		TileMaterial->Pass[VX3D_TILE_PASS_LIGHTMAP].PatchRdrPass = lightmapPass;
		CPatchRdrPass* passes[VX3D_MAX_TILE_FACE];
		Patch->getTileRenderPasses(TileId, passes);
		for (uint i = 0; i < VX3D_MAX_TILE_FACE; ++i)
			TileMaterial->Pass[i].PatchRdrPass = passes[i];
		for (CRdrTileEntry& e : TileMaterial->Pass)
			e.TileMaterial = TileMaterial;
	}

	buildTileFaces();
	// The near vertices hang on the RGB0 pass: without it the tile gets no uvs.
	if (!TileFaces[VX3D_TILE_PASS_RGB0])
		return;
	// The tile's texture places, looked up once for its three vertices.
	CTileUvInfo uvInfo[VX3D_MAX_TILE_FACE][2];
	for (uint i = 0; i < VX3D_MAX_TILE_FACE; ++i)
		if (TileFaces[i])
			for (uint stage = 0; stage < (i != VX3D_TILE_PASS_RGB0 ? 2u : 1u); ++stage)
			{
				CTileUvInfo& info = uvInfo[i][stage];
				Patch->getTileUvInfo(TileId, i, stage != 0, info.Orient, info.ScaleBias, info.Is256, info.Quarter);
			}
	CVector lightmapSb;
	Patch->getTileLightMapUvInfo(TileMaterial->TileS, TileMaterial->TileT, lightmapSb);
	float dlmUs = 0, dlmVs = 0, dlmUb = 0, dlmVb = 0;
	const bool dlmCtx = Patch->getDLMUvScaleBias(dlmUs, dlmVs, dlmUb, dlmVb);
	vxassert(dlmCtx);
	(void)dlmCtx;
	const auto fillUvs = [&](int id)
	{
		const CParamCoord& p = paramOf(*this, id);
		CTileFace* rgb0 = TileFaces[VX3D_TILE_PASS_RGB0];
		tileLightmapUv(lightmapSb, p, centre, rgb0->V[id]->Uv1);
		rgb0->V[id]->Uv2[0] = p.getS() * dlmUs + dlmUb;
		rgb0->V[id]->Uv2[1] = p.getT() * dlmVs + dlmVb;
		for (uint i = 0; i < VX3D_MAX_TILE_FACE; ++i)
		{
			vxassert(i!=VX3D_TILE_PASS_LIGHTMAP);
			if (!TileFaces[i])
				continue;
			tileUv(uvInfo[i][0], p, centre, TileFaces[i]->V[id]->Uv0);
			if (i != VX3D_TILE_PASS_RGB0)
				tileUv(uvInfo[i][1], p, centre, TileFaces[i]->V[id]->Uv1);
		}
	};
	// The three steps must keep this order: allocate, compute the uvs, then create and fill the
	// buffer entries from them.
	allocTileUv(CTileFace::IdUvBase);
	fillUvs(CTileFace::IdUvBase);
	checkCreateFillTileVB(CTileFace::IdUvBase);
	if (shared)
	{
		// The halves look at their common edge from opposite sides, so one's left corner is the
		// other's right.
		copyTileUv(CTileFace::IdUvLeft, FBase, CTileFace::IdUvRight);
		copyTileUv(CTileFace::IdUvRight, FBase, CTileFace::IdUvLeft);
		return;
	}
	allocTileUv(CTileFace::IdUvLeft);
	allocTileUv(CTileFace::IdUvRight);
	fillUvs(CTileFace::IdUvLeft);
	fillUvs(CTileFace::IdUvRight);
	checkCreateFillTileVB(CTileFace::IdUvLeft);
	checkCreateFillTileVB(CTileFace::IdUvRight);
}

// The counterpart of computeTileMaterial, in which the half that goes last cleans up. While FBase
// still holds the same material, only the base near vertex and the tile faces go. Otherwise the
// left and right near vertices, the lightmap and the material go too.
void CTessFace::releaseTileMaterial()
{
	if (!TileMaterial)
		return;
	// The near vertices whose uvs go below, fetched together rather than each on its turn.
	prefetchNearVertices(*this);
	if (TileFaces[VX3D_TILE_PASS_RGB0])
		deleteTileUv(CTileFace::IdUvBase);
	vxassert(!FBase || FBase->Level<=Patch->TileLimitLevel);
	if (FBase && sint32(FBase->Level) == Patch->TileLimitLevel && FBase->TileMaterial == TileMaterial)
		deleteTileFaces();
	else
	{
		if (TileFaces[VX3D_TILE_PASS_RGB0])
		{
			deleteTileUv(CTileFace::IdUvLeft);
			deleteTileUv(CTileFace::IdUvRight);
		}
		deleteTileFaces();
		Patch->releaseTileLightMap(TileMaterial->TileS, TileMaterial->TileT);
		Patch->removeTileMaterialFromRenderList(TileMaterial);
		landscapeOf(Patch).freeTileMaterial(TileMaterial);
	}
	TileMaterial = nullptr;
}

// Hands the father's tile on to the sons. Of a son's three corners two are corners of the father,
// whose near vertices are shared; only the split point in the middle needs new ones, unless the
// neighbour has them.
void CTessFace::inheritTileMaterial()
{
	SonLeft->TileMaterial = SonRight->TileMaterial = TileMaterial;
	SonLeft->TileId = SonRight->TileId = TileId;
	if (!TileMaterial)
		return;
	SonLeft->buildTileFaces();
	SonRight->buildTileFaces();
	if (!TileFaces[VX3D_TILE_PASS_RGB0])
		return;
	SonLeft->copyTileUv(CTileFace::IdUvLeft, this, CTileFace::IdUvBase);
	SonLeft->copyTileUv(CTileFace::IdUvRight, this, CTileFace::IdUvLeft);
	SonRight->copyTileUv(CTileFace::IdUvLeft, this, CTileFace::IdUvRight);
	SonRight->copyTileUv(CTileFace::IdUvRight, this, CTileFace::IdUvBase);
	// A neighbour in the same tile that is split already has near vertices for the same point with
	// the same uvs, so both sons point to those.
	if (FBase && !FBase->isLeaf() && FBase->SonLeft->TileMaterial && sameTile(this, FBase))
	{
		SonLeft->copyTileUv(CTileFace::IdUvBase, FBase->SonLeft, CTileFace::IdUvBase);
		SonRight->copyTileUv(CTileFace::IdUvBase, FBase->SonLeft, CTileFace::IdUvBase);
		return;
	}
	// SonRight gets the pointers before the uvs are computed, which works because both sons point
	// to the same near vertices. The buffer is filled last, when the averages are in.
	SonLeft->allocTileUv(CTileFace::IdUvBase);
	SonRight->copyTileUv(CTileFace::IdUvBase, SonLeft, CTileFace::IdUvBase);
	SonLeft->heritTileUv(this);
	SonLeft->checkCreateFillTileVB(CTileFace::IdUvBase);
}

// Takes all tile data off the tree while leaving its shape, from the bottom up: deeper faces share
// the near vertices of those above, and leaves must leave the tile render lists while their
// material is still there. recreateTileUvs builds it up again.
void CTessFace::deleteTileUvs()
{
	if (!isLeaf())
	{
		SonLeft->deleteTileUvs();
		SonRight->deleteTileUvs();
		if (sint32(SonLeft->Level) == Patch->TileLimitLevel)
		{
			vxassert(!sameTile(SonLeft, SonRight));
			SonLeft->releaseTileMaterial();
			SonRight->releaseTileMaterial();
		}
		else if (sint32(SonLeft->Level) > Patch->TileLimitLevel && SonLeft->TileMaterial)
		{
			vxassert(!FBase || !FBase->isLeaf());
			// If the neighbour in the same tile has dropped its sons' tile faces, it has also
			// freed the near vertices both sides shared.
			const bool freedByBase =
			    FBase && !FBase->isLeaf() && FBase->SonLeft->emptyTileFaces() && sameTile(this, FBase);
			if (!freedByBase && SonLeft->TileFaces[VX3D_TILE_PASS_RGB0])
				SonLeft->deleteTileUv(CTileFace::IdUvBase);
			SonLeft->deleteTileFaces();
			SonRight->deleteTileFaces();
			SonLeft->TileMaterial = SonRight->TileMaterial = nullptr;
		}
	}
	else if (TileMaterial)
		Patch->removeFaceFromTileRenderList(this);
}

// Works from the top down, the reverse of deleteTileUvs, because inheritTileMaterial reads the
// near vertices and uvs of the father. Leaves enter the tile render lists once they have their
// material.
void CTessFace::recreateTileUvs()
{
	if (!isLeaf())
	{
		if (sint32(SonLeft->Level) == Patch->TileLimitLevel)
		{
			SonLeft->computeTileMaterial();
			SonRight->computeTileMaterial();
		}
		else if (sint32(SonLeft->Level) > Patch->TileLimitLevel)
			inheritTileMaterial();
		SonLeft->recreateTileUvs();
		SonRight->recreateTileUvs();
	}
	else if (TileMaterial)
		Patch->appendFaceToTileRenderList(this);
}

// ---------------------------------------------------------------------------------------------
// Binding across patch borders.

namespace
{

// A temporary bind face: no patch, and not one of the two sentinels.
bool isTempBindFace(const CTessFace* f)
{
	return f && !f->Patch && !f->isSentinel();
}

bool inOtherPatch(const CTessFace* f, const CPatch* patch)
{
	return f && f->Patch != patch;
}

} // namespace

void CTessFace::replaceInAllLinks(const CTessFace* from, CTessFace* to)
{
	if (isSentinel())
		return;
	if (FBase == from)
		FBase = to;
	if (FLeft == from)
		FLeft = to;
	if (FRight == from)
		FRight = to;
}

bool CTessFace::sameEdge(const CVector2f& a0, const CVector2f& a1, const CVector2f& b0, const CVector2f& b1)
{
	return (a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0);
}

// Brings one link of a leaf down to a neighbour that is split further. False means the link moved
// one level down and has to be looked at again; true means it is settled. splitWanted is set when
// the neighbour cut the common edge, so that this face must be split to match.
bool CTessFace::updateBindEdge(CTessFace*& link, bool& splitWanted)
{
	CTessFace* n = link;
	if (!n || n->isLeaf())
		return true;
	if (!n->Patch)
	{
		if (n->FBase == this)
			splitWanted = true;
		return true;
	}
	if (!n->isRectangular())
	{
		if (n->FBase == this)
		{
			splitWanted = true;
			return true;
		}
		// The left edge of a split face is the whole base edge of its SonLeft, so the edge is not
		// cut and the link simply moves to that son; the right edge goes to SonRight in the same
		// way.
		if (n->FLeft == this)
		{
			n->SonLeft->FBase = this;
			link = n->SonLeft;
			return false;
		}
		if (n->FRight == this)
		{
			n->SonRight->FBase = this;
			link = n->SonRight;
			return false;
		}
		vxassert(false);
		return true;
	}
	// A rectangular face cuts its left edge and its base edge when it splits; its right edge
	// passes uncut to SonRight.
	if (n->FLeft == this || n->FBase == this)
	{
		splitWanted = true;
		return true;
	}
	if (n->FRight == this)
	{
		n->SonRight->FRight = this;
		link = n->SonRight;
		return false;
	}
	vxassert(false);
	return true;
}

// Settles the links of a leaf, splits it if a neighbour is finer along a common edge, and then
// visits the sons, including those the split has just made, until the tree matches its neighbours.
void CTessFace::updateBind()
{
	if (isLeaf())
	{
		bool splitWanted = false;
		while (!updateBindEdge(FBase, splitWanted))
		{
		}
		while (!updateBindEdge(FLeft, splitWanted))
		{
		}
		while (!updateBindEdge(FRight, splitWanted))
		{
		}
		if (splitWanted)
			updateBindAndSplit();
	}
	if (!isLeaf())
	{
		SonLeft->updateBind();
		SonRight->updateBind();
	}
}

void CTessFace::updateBindAndSplit()
{
	vxassert(isLeaf());
	if (!isLeaf() || !Patch)
		return;
	bool unused = false;
	// The links are settled again here because this function also calls itself on neighbours,
	// which updateBind may not have visited yet.
	const auto resolve = [&unused](CTessFace* f)
	{
		while (!f->updateBindEdge(f->FBase, unused))
		{
		}
		while (!f->updateBindEdge(f->FLeft, unused))
		{
		}
		while (!f->updateBindEdge(f->FRight, unused))
		{
		}
	};
	resolve(this);

	const bool rect = isRectangular();
	CTessFace* f0 = this;
	CTessFace* f1 = nullptr;
	if (rect)
	{
		f1 = FBase;
		vxassert(FBase);
		vxassert(FBase && FBase->isLeaf());
		if (!f1 || !f1->isLeaf())
			return;
		resolve(f1);
	}

	// Take the temporary faces out before the split, which would hand them to the sons.
	CTessFace *m = nullptr, *m0 = nullptr, *m1 = nullptr;
	if (!rect)
	{
		if (isTempBindFace(FBase))
		{
			m = FBase;
			FBase = nullptr;
		}
	}
	else
	{
		if (isTempBindFace(f0->FLeft))
		{
			m0 = f0->FLeft;
			f0->FLeft = nullptr;
		}
		if (isTempBindFace(f1->FLeft))
		{
			m1 = f1->FLeft;
			f1->FLeft = nullptr;
		}
	}

	// Without propagation: neighbours are split by the loops below through this function, so that
	// their own borders and temporary faces are dealt with too.
	split(false);

	if (!rect)
	{
		while (FBase && FBase->isLeaf() && FBase->Patch)
			FBase->updateBindAndSplit();
		vxassert(SonLeft->isLeaf() && SonRight->isLeaf());
	}
	else
	{
		while (f0->FLeft && f0->FLeft->isLeaf() && f0->FLeft->Patch)
			f0->FLeft->updateBindAndSplit();
		while (f1->FLeft && f1->FLeft->isLeaf() && f1->FLeft->Patch)
			f1->FLeft->updateBindAndSplit();
		vxassert(f0->SonLeft->isLeaf() && f0->SonRight->isLeaf());
		vxassert(f1->SonLeft->isLeaf() && f1->SonRight->isLeaf());
	}

	CLandscape& land = landscapeOf(Patch);
	if (!rect)
	{
		if (!m)
			return;
		// The temporary face stands for several smaller patches, and its sons lead to the real
		// faces on the halves of the edge. They are joined crosswise, as in split, and the marker
		// those faces hold in place of a link is replaced by the son.
		SonLeft->FRight = m->SonRight;
		if (m->SonRight)
			m->SonRight->replaceInAllLinks(&MultiBindMarkerFace, SonLeft);
		SonRight->FLeft = m->SonLeft;
		if (m->SonLeft)
			m->SonLeft->replaceInAllLinks(&MultiBindMarkerFace, SonRight);

		// The middle vertex is the smaller patches' one, put on this patch's surface.
		if (CTessVertex* v = m->VBase)
		{
			v->EndPos = SonLeft->VBase->EndPos;
			v->StartPos = v->EndPos;
			v->Pos = v->StartPos;
			// The far and near vertices still name the freed vertex as their source until
			// updateNearFarVertices below puts v in its place.
			land.freeTessVertex(SonLeft->VBase);
			SonLeft->VBase = SonRight->VBase = v;
		}
		SonRight->computeSplitCenter();
		SonLeft->computeSplitCenter();
		vxassert(SonLeft->isLeaf() && SonRight->isLeaf());
		SonLeft->updateNearFarVertices();
		SonRight->updateNearFarVertices();
		// Never merged back while bound to several smaller patches.
		FBase = &MergeBlockerFace;
		return;
	}

	// The same exchange for the left edge of a rectangular face. The middle vertex is used by
	// three sons, the face's own two and SonLeft of its partner, and all three pointers must
	// change, or one would keep the freed vertex.
	const auto absorb = [&land](CTessFace* f, CTessFace* mf)
	{
		if (!mf)
			return;
		CTessFace* sl = f->SonLeft;
		CTessFace* sr = f->SonRight;
		sl->FLeft = mf->SonLeft;
		sr->FLeft = mf->SonRight;
		if (mf->SonLeft)
			mf->SonLeft->replaceInAllLinks(&MultiBindMarkerFace, sl);
		if (mf->SonRight)
			mf->SonRight->replaceInAllLinks(&MultiBindMarkerFace, sr);
		if (CTessVertex* v = mf->VBase)
		{
			v->EndPos = sl->VBase->EndPos;
			v->StartPos = v->Pos = v->EndPos;
			land.freeTessVertex(sl->VBase);
			sl->VBase = v;
			sr->VLeft = v;
			f->FBase->SonLeft->VRight = v;
		}
		f->FLeft = &MergeBlockerFace;
	};
	absorb(f0, m0);
	absorb(f1, m1);
	// Both faces are refreshed even if just one had a temporary neighbour, since a son of either
	// uses the other's middle vertex.
	if (m0 || m1)
		for (CTessFace* f : {f0, f1})
		{
			f->SonRight->computeSplitCenter();
			f->SonLeft->computeSplitCenter();
			vxassert(f->SonLeft->isLeaf() && f->SonRight->isLeaf());
			f->SonLeft->updateNearFarVertices();
			f->SonRight->updateNearFarVertices();
		}
}

// Finds the face with the given edge and links it to linkTo, or returns null. A face is checked
// before its sons, so the coarsest one with that edge wins. The ends may come in either order but
// are compared exactly, so they must be the very values the parameters convert to.
CTessFace* CTessFace::linkTessFaceWithEdge(const CVector2f& uv0, const CVector2f& uv1, CTessFace* linkTo)
{
	const CVector2f b = toFloat(ParamBase), l = toFloat(ParamLeft), r = toFloat(ParamRight);
	if (sameEdge(uv0, uv1, l, r))
	{
		vxassert(FBase == NULL || !isLeaf());
		FBase = linkTo;
		return this;
	}
	if (sameEdge(uv0, uv1, b, l))
	{
		vxassert(FLeft == NULL || !isLeaf());
		FLeft = linkTo;
		return this;
	}
	if (sameEdge(uv0, uv1, b, r))
	{
		vxassert(FRight == NULL || !isLeaf());
		FRight = linkTo;
		return this;
	}
	if (isLeaf())
		return nullptr;
	CTessFace* found = SonLeft->linkTessFaceWithEdge(uv0, uv1, linkTo);
	return found ? found : SonRight->linkTessFaceWithEdge(uv0, uv1, linkTo);
}

// Gives this side its own copy of a vertex shared across a border. While shared, a vertex between
// faces of size 8 and 4 carried 8; after the cut the copy takes this face's size, and the original
// that of the other face if it has a patch.
CTessVertex* CTessFace::copySharedVertex(CTessVertex* v, const CTessFace* other)
{
	CTessVertex* copy = landscapeOf(Patch).allocTessVertex();
	*copy = *v;
	copy->LargestFaceSize = FaceSize;
	copy->MaxNearLimit = computeNearLimit();
	if (other && other->Patch)
	{
		v->LargestFaceSize = other->FaceSize;
		v->MaxNearLimit = other->computeNearLimit();
	}
	return copy;
}

// Cuts the links to other patches throughout the tree and separates the vertices shared with them.
// It works from the top down, since sons take their corners from the father, whose vertices may
// just have been replaced by copies.
void CTessFace::unbind()
{
	const auto cut = [this](CTessFace*& link)
	{
		CTessFace* other = link;
		other->replaceInAllLinks(this, nullptr);
		link = nullptr;
		return other;
	};

	if (isRectangular())
	{
		if (inOtherPatch(FLeft, Patch))
		{
			CTessFace* other = cut(FLeft);
			if (!isLeaf())
			{
				CTessVertex* copy = copySharedVertex(SonLeft->VBase, other);
				SonLeft->VBase = copy;
				SonRight->VLeft = copy;
				vxassert(FBase && FBase->SonLeft);
				if (FBase && FBase->SonLeft)
					FBase->SonLeft->VRight = copy;
			}
		}
		// Once split, the right edge belongs to SonRight, which cuts it on its own turn.
		if (isLeaf() && inOtherPatch(FRight, Patch))
			cut(FRight);
	}
	else
	{
		// A split face needs just its base link cut here: its short edges are held by the sons,
		// and doMerge takes FLeft and FRight back from them.
		if (isLeaf())
		{
			if (inOtherPatch(FLeft, Patch))
				cut(FLeft);
			if (inOtherPatch(FRight, Patch))
				cut(FRight);
		}
		if (inOtherPatch(FBase, Patch))
		{
			CTessFace* other = cut(FBase);
			if (!isLeaf())
			{
				CTessVertex* copy = copySharedVertex(SonLeft->VBase, other);
				SonLeft->VBase = SonRight->VBase = copy;
			}
		}
	}
	if (isLeaf())
		return;

	// The sons are pointed again at the father's present corners before they are visited, so that
	// a copied vertex reaches the whole subtree.
	if (isRectangular())
	{
		SonLeft->VLeft = VLeft;
		SonRight->VBase = VBase;
		SonRight->VRight = VRight;
	}
	else
	{
		SonLeft->VLeft = VBase;
		SonLeft->VRight = VLeft;
		SonRight->VLeft = VRight;
		SonRight->VRight = VBase;
	}
	SonLeft->updateNearFarVertices();
	SonRight->updateNearFarVertices();
	if (isRectangular())
	{
		// A copied left vertex is also used by SonLeft of the partner, so the far and near
		// vertices of the partner's sons are refreshed too.
		vxassert(FBase && FBase->SonLeft && FBase->SonRight);
		if (FBase && FBase->SonLeft && FBase->SonRight)
		{
			FBase->SonLeft->updateNearFarVertices();
			FBase->SonRight->updateNearFarVertices();
		}
	}
	SonLeft->unbind();
	SonRight->unbind();
}

} // namespace VX3D
