/*
 * Maps points between world, view and screen, records drawing calls as text, and finds what lies
 * under a mouse region. A point goes through the window's matrix and the view's affine to pixels,
 * then against the current hit region. The hit functions give whole pixels, or -1 for a miss, so 0
 * is a hit. Drawing calls keep the nearest distance in the window, while a patch mesh's hit test
 * adds its finds to the caller's list. Mapping in both directions shares the size, matrix and
 * scale that SetView stores.
 */
#include <algorithm>
#include <cmath>

#include "host/mesh.h"
#include "number_text.h"
#include "host/patch.h"
#include "host/viewport.h"

// A box or a circle reads two points from p, the other types one. Without p the region keeps its
// default shape, with crossing and epsilon set.
void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsilon, IPoint2* p)
{
	hr = HitRegion();
	hr.crossing = crossing;
	hr.epsilon = std::max(epsilon, 0);
	if (!p)
		return;
	switch (type)
	{
		case HITTYPE_BOX:
			hr.type = RECT_RGN;
			// The corners may come in any order: (30, 5) and (10, 20) give (10, 5) to (30, 20),
			// the order inRect relies on.
			hr.rect[0] = IPoint2(std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y));
			hr.rect[1] = IPoint2(std::max(p[0].x, p[1].x), std::max(p[0].y, p[1].y));
			break;
		case HITTYPE_CIRCLE:
			hr.type = CIRCLE_RGN;
			hr.pt = p[0];
			// p[0] is the centre and p[1] a point on the rim: (0, 0) and (3, 4) give radius 5.
			hr.radius = int(std::lround(std::hypot(double(p[1].x - p[0].x), double(p[1].y - p[0].y))));
			break;
		default:
			hr.type = POINT_RGN;
			hr.pt = p[0];
			break;
	}
}

// GraphicsWindow

void GraphicsWindow::setColor(int kind, float r, float g, float b)
{
	_Calls.push_back("setColor " + std::to_string(kind) + " " + realText(r) + " " + realText(g) + " " + realText(b));
}

void GraphicsWindow::marker(Point3* xyz, int type)
{
	_Calls.push_back("marker " + std::to_string(type));
	Point2 s;
	// The call is recorded in any case; a hit is looked for only while GW_PICK is set.
	if (xyz && (_Limits & GW_PICK) && project(*xyz, s))
		if (int d = hitPoint(s); d >= 0)
			_HitCode = true, _HitDist = std::min(_HitDist, d);
}

void GraphicsWindow::polyline(int ct, Point3* xyz, Point3*, Point3*, int closed, int*)
{
	_Calls.push_back("polyline " + std::to_string(ct) + (closed ? " closed" : " open"));
	if (!xyz || !(_Limits & GW_PICK))
		return;
	// Three points give two segments when open; closed adds a third, whose end index 3 % 3 wraps
	// to the first point.
	for (int i = 0; i + 1 < ct + (closed ? 1 : 0); ++i)
	{
		Point2 a, b;
		if (project(xyz[i], a) && project(xyz[(i + 1) % ct], b))
			if (int d = hitSegment(a, b); d >= 0)
				_HitCode = true, _HitDist = std::min(_HitDist, d);
	}
}

// False when the point has no place on the screen; screen is then left unset, so callers must test
// the result first.
bool GraphicsWindow::project(const Point3& p, Point2& screen) const
{
	Matrix3 affine;
	_Vpt->GetAffineTM(affine);
	return _Vpt->MapViewToScreen(p * _TM * affine, screen);
}

bool GraphicsWindow::backFacing(const Point2& a, const Point2& b, const Point2& c) const
{
	// Screen y runs down: a front face winds counter-clockwise on the screen.
	const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
	// For (0, 0), (10, 0), (0, 10) cross is 100: right then down is clockwise on the screen, so a
	// back face.
	return cross > 0;
}

namespace
{
bool inRect(const HitRegion& r, const Point2& p)
{
	return p.x >= float(r.rect[0].x) && p.x <= float(r.rect[1].x) && p.y >= float(r.rect[0].y) &&
	       p.y <= float(r.rect[1].y);
}
float segmentDistance(const Point2& p, const Point2& a, const Point2& b)
{
	const float dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
	// t is the nearest place along the segment, held to its ends; a segment of no length is
	// measured as the point a.
	float t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0;
	t = std::clamp(t, 0.f, 1.f);
	return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}
} // namespace

int GraphicsWindow::hitPoint(const Point2& p) const
{
	const HitRegion& r = _Region;
	if (r.type == RECT_RGN)
		return inRect(r, p) ? 0 : -1;
	const float d = std::hypot(p.x - float(r.pt.x), p.y - float(r.pt.y));
	const float limit = float(r.type == CIRCLE_RGN ? r.radius : r.epsilon);
	// The limit is tested before the fraction is cut: with epsilon 4, 3.9 gives 3 and 4.1 is a
	// miss.
	return d <= limit ? int(d) : -1;
}

int GraphicsWindow::hitSegment(const Point2& a, const Point2& b) const
{
	const HitRegion& r = _Region;
	// With crossing one end inside the rectangle is enough; without it both must be.
	if (r.type == RECT_RGN)
		return r.crossing ? (inRect(r, a) || inRect(r, b) ? 0 : -1) : (inRect(r, a) && inRect(r, b) ? 0 : -1);
	const float d = segmentDistance(Point2(r.pt.x, r.pt.y), a, b);
	return d <= float(r.type == CIRCLE_RGN ? r.radius : r.epsilon) ? int(d) : -1;
}

int GraphicsWindow::hitTriangle(const Point2& a, const Point2& b, const Point2& c) const
{
	const HitRegion& r = _Region;
	if (r.type == RECT_RGN)
		return r.crossing ? (inRect(r, a) || inRect(r, b) || inRect(r, c) ? 0 : -1)
		                  : (inRect(r, a) && inRect(r, b) && inRect(r, c) ? 0 : -1);
	const Point2 p(r.pt.x, r.pt.y);
	auto side = [](const Point2& p, const Point2& a, const Point2& b)
	{ return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
	const float s1 = side(p, a, b), s2 = side(p, b, c), s3 = side(p, c, a);
	// Sides all of one sign mean inside, whichever way the triangle winds; a point on an edge has
	// a zero side and counts as inside.
	const bool inside = (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
	if (inside)
		return 0;
	const float d = std::min({segmentDistance(p, a, b), segmentDistance(p, b, c), segmentDistance(p, c, a)});
	return d <= float(r.epsilon) ? int(d) : -1;
}

// Hit logs

void HitLog::LogHit(INode* nr, ModContext* mc, DWORD_t dist, ULONG info, HitData* hitdat)
{
	auto r = std::make_unique<HitRecord>();
	r->nodeRef = nr, r->modContext = mc, r->distance = dist, r->hitInfo = info, r->hitData = hitdat;
	// Each record is its own allocation, so the next pointers stay good as the log grows.
	if (!_Records.empty())
		_Records.back()->next = r.get();
	_Records.push_back(std::move(r));
}

HitRecord* HitLog::ClosestHit()
{
	HitRecord* best = nullptr;
	// Of hits at equal distance the first logged wins; an empty log gives null.
	for (auto& r : _Records)
		if (!best || r->distance < best->distance)
			best = r.get();
	return best;
}

void HitLog::Clear()
{
	// The log owns the hit data it was given: a caller must not delete it, nor log one pointer
	// twice.
	for (auto& r : _Records)
		delete r->hitData;
	_Records.clear();
}

void SubObjHitList::AddHit(DWORD_t dist, int index)
{
	_Records.push_back(MeshSubHitRec());
	MeshSubHitRec& r = _Records.back();
	r.dist = dist, r.index = index;
	// next points into the container itself, so its elements must keep their addresses as it
	// grows.
	if (_Records.size() > 1)
		std::prev(std::prev(_Records.end()))->next = &r;
}

void SubPatchHitList::AddHit(DWORD_t dist, PatchMesh* patch, int index, int type)
{
	_Records.push_back(PatchSubHitRec());
	PatchSubHitRec& r = _Records.back();
	r.dist = dist, r.patch = patch, r.index = index, r.type = type;
	if (_Records.size() > 1)
		std::prev(std::prev(_Records.end()))->next = &r;
}

// ViewExp

ViewExp::ViewExp() : _GW(this) {}

ViewExp::~ViewExp() = default;

void ViewExp::SetView(int width, int height, const Matrix3& worldToView, bool perspective, float scaleOrFov)
{
	_W = std::max(width, 1), _H = std::max(height, 1);
	_Affine = worldToView;
	_Persp = perspective;
	// Pixels per unit in an orthographic view, the angle of view in radians in a perspective one.
	_Scale = scaleOrFov > 0 ? scaleOrFov : 1;
}

namespace
{
constexpr float OrthoEye = 1e5f;
// The focal length in pixels of a perspective view.
float focal(int w, float fov)
{
	// The clamp keeps the tangent off zero and off its pole at pi. A width of 640 and a right
	// angle give 320.
	return float(w) * 0.5f / std::tan(std::clamp(fov, 0.01f, 3.1f) * 0.5f);
}
} // namespace

bool ViewExp::MapViewToScreen(const Point3& v, Point2& s) const
{
	if (!_Persp)
	{
		// At 640 by 480 and scale 2, view point (10, 5) lands on (340, 230): view y runs up,
		// screen y down.
		s = Point2(float(_W) * 0.5f + v.x * _Scale, float(_H) * 0.5f - v.y * _Scale);
		return true;
	}
	// The eye looks down negative z, so a point level with it or behind has no image; this also
	// keeps the division below off zero.
	if (v.z >= -1e-6f)
		return false;
	const float f = focal(_W, _Scale) / -v.z;
	s = Point2(float(_W) * 0.5f + v.x * f, float(_H) * 0.5f - v.y * f);
	return true;
}

// The inverse of MapViewToScreen for a known view z. In perspective depth is negative ahead of the
// eye: 32 pixels right of the centre, with focal length 320 and depth -100, gives x 10.
Point3 ViewExp::MapScreenToView(const IPoint2& sp, float depth) const
{
	const float x = float(sp.x) - float(_W) * 0.5f, y = float(_H) * 0.5f - float(sp.y);
	if (!_Persp)
		return Point3(x / _Scale, y / _Scale, depth);
	const float f = focal(_W, _Scale);
	return Point3(x / f * -depth, y / f * -depth, depth);
}

Ray ViewExp::MapScreenToWorldRay(float sx, float sy) const
{
	const Matrix3 toWorld = Inverse(_Affine);
	const float x = sx - float(_W) * 0.5f, y = float(_H) * 0.5f - sy;
	Ray r;
	if (!_Persp)
	{
		r.p = Point3(x / _Scale, y / _Scale, OrthoEye) * toWorld; // behind everything in view
		r.dir = Normalize(VectorTransform(toWorld, Point3(0, 0, -1)));
	}
	else
	{
		const float f = focal(_W, _Scale);
		r.p = Point3(0, 0, 0) * toWorld;
		// The pixel's point on the view plane z = -1, turned without the translation, since it is
		// a direction.
		r.dir = Normalize(VectorTransform(toWorld, Point3(x / f, y / f, -1)));
	}
	return r;
}

// Meets the pixel's ray with the plane's z = 0. The result is in the plane's own coordinates, not
// the world's, and out is the pixel unchanged.
Point3 ViewExp::SnapPoint(const IPoint2& in, IPoint2& out, Matrix3* plane2d, DWORD_t)
{
	out = in;
	const Matrix3 plane = plane2d ? *plane2d : Matrix3();
	const Matrix3 toPlane = Inverse(plane);
	const Ray r = MapScreenToWorldRay(float(in.x), float(in.y));
	const Point3 o = r.p * toPlane, d = VectorTransform(toPlane, r.dir);
	// A ray along the plane never meets it; its start, dropped onto the plane, stands in.
	if (std::fabs(d.z) < 1e-9f)
		return Point3(o.x, o.y, 0);
	// From o.z 10 with d.z -0.5, t is 20. The direction may have changed length in plane space,
	// which t makes up for.
	const float t = -o.z / d.z;
	return Point3(o.x + d.x * t, o.y + d.y * t, 0);
}

// Patch meshes

namespace
{
constexpr int HitGrid = 4;   // cells a side of a patch's hit surface
constexpr int EdgeSteps = 8; // segments of an edge curve

Point3 edgePoint(PatchMesh& m, const PatchEdge& e, float t)
{
	// A handle index out of range falls back to the edge's end vertex, which makes the curve
	// straight if both are missing. The vertex indices are not tested here, so callers check them
	// first.
	auto at = [&](int i, int v) { return i >= 0 && i < m.numVecs ? m.vecs[size_t(i)].p : m.verts[size_t(v)].p; };
	const Point3 a = m.verts[size_t(e.v1)].p, d = m.verts[size_t(e.v2)].p, b = at(e.vec12, e.v1), c = at(e.vec21, e.v2);
	const float s = 1 - t;
	return a * (s * s * s) + b * (3 * t * s * s) + c * (3 * t * t * s) + d * (t * t * t);
}
} // namespace

BOOL PatchMesh::SubObjectHitTest(GraphicsWindow* gw, Material*, HitRegion* hr, DWORD_t flags, SubPatchHitList& hits,
                                 int)
{
	if (!gw || !hr)
		return FALSE;
	gw->setHitRegion(hr);
	const bool cull = (gw->getRndLimits() & GW_BACKCULL) != 0;
	bool any = false;
	auto add = [&](int d, int index, int type)
	{
		hits.AddHit(DWORD_t(d), this, index, type);
		any = true;
		// True tells the caller to stop at this hit, so with SUBHIT_ABORTONHIT the order vertices,
		// vectors, patches, edges decides which is found.
		return (flags & SUBHIT_ABORTONHIT) != 0;
	};
	auto wanted = [&](const BitArray& sel, int i)
	{ return !((flags & SUBHIT_SELONLY) && !sel[i]) && !((flags & SUBHIT_UNSELONLY) && sel[i]); };
	// Each patch's surface as screen triangles, and whether any of them faces the eye.
	std::vector<int> patchHit(size_t(numPatches), -1);
	// Without culling every patch counts as facing; with it, a patch must show a facing triangle
	// below.
	std::vector<bool> front(size_t(numPatches), !cull);
	for (int p = 0; p < numPatches; ++p)
	{
		const Patch& pa = patches[size_t(p)];
		if (pa.IsHidden() || pa.NumCorners() == 0)
			continue;
		const int n = HitGrid;
		auto sample = [&](int i, int j, Point2& s)
		{ return gw->project(pa.interp(this, float(i) / n, float(j) / n), s); };
		for (int j = 0; j < n; ++j)
			for (int i = 0; i < n; ++i)
			{
				// A triangular patch covers only half the grid: cells with i + j of 4 or more are
				// outside, and those with i + j = 3 hold one triangle, 16 in all against a quad's
				// 32.
				if (pa.type == PATCH_TRI && i + j >= n)
					continue;
				Point2 a, b, c, d;
				if (!sample(i, j, a) || !sample(i + 1, j, b) || !sample(i, j + 1, c))
					continue;
				const bool quadCell = pa.type == PATCH_QUAD || i + j + 1 < n;
				const bool haveD = quadCell && sample(i + 1, j + 1, d);
				// Corner 0 at (0, 0), 1 at (0, 1), 3 at (1, 0): (a, c, b) winds as the patch does.
				for (int tri = 0; tri < (haveD ? 2 : 1); ++tri)
				{
					const Point2 &p0 = tri ? b : a, &p1 = tri ? c : c, &p2 = tri ? d : b;
					const bool back = tri ? gw->backFacing(b, c, d) : gw->backFacing(a, c, b);
					if (cull && back)
						continue;
					// Set before the hit is tested, as the vertices and edges need it even where
					// the surface is missed.
					front[size_t(p)] = true;
					if (int h = gw->hitTriangle(p0, p1, p2);
					    h >= 0 && (patchHit[size_t(p)] < 0 || h < patchHit[size_t(p)]))
						patchHit[size_t(p)] = h;
				}
			}
	}
	if (flags & SUBHIT_PATCH_VERTS)
	{
		// When culling, a vertex can be picked only if at least one patch using it faces the eye.
		std::vector<bool> shown(size_t(numVerts), !cull);
		for (int p = 0; cull && p < numPatches; ++p)
			if (front[size_t(p)])
				for (int k = 0; k < patches[size_t(p)].NumCorners(); ++k)
					shown[size_t(patches[size_t(p)].v[k])] = true;
		for (int v = 0; v < numVerts; ++v)
		{
			Point2 s;
			if (shown[size_t(v)] && !verts[size_t(v)].IsHidden() && wanted(vertSel, v) &&
			    gw->project(verts[size_t(v)].p, s))
				if (int d = gw->hitPoint(s); d >= 0 && add(d, v, PATCH_HIT_VERTEX))
					return TRUE;
		}
	}
	if (flags & SUBHIT_PATCH_VECS)
		for (int w = 0; w < numVecs; ++w)
		{
			Point2 s;
			if (vecs[size_t(w)].vert >= 0 && gw->project(vecs[size_t(w)].p, s))
				if (int d = gw->hitPoint(s); d >= 0)
				{
					// Keeps the last vector hit, which is the first one when hits abort the test.
					hitVec = w;
					if (add(d, w, PATCH_HIT_VECTOR))
						return TRUE;
				}
		}
	if (flags & SUBHIT_PATCH_PATCHES)
		for (int p = 0; p < numPatches; ++p)
			if (patchHit[size_t(p)] >= 0 && wanted(patchSel, p) && add(patchHit[size_t(p)], p, PATCH_HIT_PATCH))
				return TRUE;
	if (flags & SUBHIT_PATCH_EDGES)
		for (int e = 0; e < numEdges; ++e)
		{
			const PatchEdge& ed = edges[size_t(e)];
			// edgePoint indexes the vertices unchecked, so a bad edge must be dropped here.
			if (ed.v1 < 0 || ed.v1 >= numVerts || ed.v2 < 0 || ed.v2 >= numVerts || !wanted(edgeSel, e))
				continue;
			bool seen = !cull;
			for (int i = 0; i < ed.patches.Count(); ++i)
				seen = seen || (ed.patches[i] >= 0 && ed.patches[i] < numPatches && front[size_t(ed.patches[i])]);
			if (!seen)
				continue;
			int best = -1;
			Point2 a, b;
			bool haveA = gw->project(edgePoint(*this, ed, 0), a);
			for (int k = 1; k <= EdgeSteps; ++k)
			{
				const bool haveB = gw->project(edgePoint(*this, ed, float(k) / EdgeSteps), b);
				if (haveA && haveB)
					if (int d = gw->hitSegment(a, b); d >= 0 && (best < 0 || d < best))
						best = d;
				// Each sample ends one segment and begins the next; one that does not project
				// drops both.
				a = b, haveA = haveB;
			}
			if (best >= 0 && add(best, e, PATCH_HIT_EDGE))
				return TRUE;
		}
	return any;
}

void PatchMesh::render(GraphicsWindow* gw, Material* ma, RECT*, int, int numMat)
{
	if (!gw)
		return;
	gw->RecordMaterials(ma, numMat);
	for (const PatchEdge& e : edges)
	{
		if (e.v1 < 0 || e.v1 >= numVerts || e.v2 < 0 || e.v2 >= numVerts)
			continue;
		Point3 pts[EdgeSteps + 1];
		for (int k = 0; k <= EdgeSteps; ++k)
			pts[k] = edgePoint(*this, e, float(k) / EdgeSteps);
		// polyline also tests for hits while GW_PICK is set, so rendering can pick edges too.
		gw->polyline(EdgeSteps + 1, pts, nullptr, nullptr, 0);
	}
	if (dispFlags & DISP_VERTTICKS_P)
		for (PatchVert& v : verts)
			gw->marker(&v.p, 13);
}

void Mesh::render(GraphicsWindow* gw, Material* ma, RECT*, int compFlags, int numMat)
{
	if (!gw)
		return;
	// Records the face count and flags alone; no edges are sent to polyline, unlike a patch mesh.
	gw->RecordCall("mesh render " + std::to_string(faces.size()) + " " + std::to_string(compFlags));
	gw->RecordMaterials(ma, numMat);
}
