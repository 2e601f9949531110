/*
 * Checks picking and geometry with small shapes whose pixel positions can be worked out by hand.
 * topView fixes the scale, pointRegion builds the pick area, and the tests compare the index, type
 * or distance of what was hit. Meshes and patches are picked through the graphics window of a
 * ViewExp, so the view has to be set before the pick. Render limits stay on that window from one
 * pick to the next, which is why the culled picks come after the unculled ones. Mesh rays, chunks
 * and deltas are tested without any view.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bent_mesh.h"
#include "host/sdk.h"
#include "patch_fixture.h"

namespace
{

// Looking down on the xy plane: 100 pixels a unit, the origin at the centre of 200 x 200.
void topView(ViewExp* v, const Matrix3& tm = Matrix3())
{
	v->SetView(200, 200, tm, false, 100);
}

// Counts its living instances, so the test can see that clearing the hit list destroys the data
// handed to LogHit.
struct CCountedData : HitData
{
	static inline int Live = 0;
	CCountedData() { ++Live; }
	~CCountedData() override { --Live; }
};

// The corners run counter-clockwise seen from +z, so the face points at a viewer looking down.
// Edge 1 joins vertices 1 and 2, the line x + y = 1.
Mesh triangle()
{
	Mesh m;
	m.setNumVerts(3);
	m.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
	m.setNumFaces(1);
	m.faces[0].setVerts(0, 1, 2);
	return m;
}

HitRegion pointRegion(int x, int y, int eps = 4)
{
	HitRegion hr;
	IPoint2 p(x, y);
	MakeHitRegion(hr, HITTYPE_POINT, 1, eps, &p);
	return hr;
}

} // namespace

TEST(HostViewport, ViewsMapBothWaysAndLogHits)
{
	Interface* ip = GetCOREInterface();
	ViewExp* v = ip->GetViewport(nullptr);
	EXPECT_EQ(ip->ViewportsHeld(), 1);
	EXPECT_EQ(ip->GetActiveViewport(), v);
	topView(v);
	// Pixel y grows downwards and world y upwards: x = (150 - 100) / 100 = 0.5 and y = (100 - 50)
	// / 100 = 0.5.
	Ray r = v->MapScreenToWorldRay(150, 50);
	EXPECT_NEAR(r.p.x, 0.5f, 1e-6f);
	EXPECT_NEAR(r.p.y, 0.5f, 1e-6f);
	EXPECT_EQ(r.dir, Point3(0, 0, -1));
	// The depth given is passed through as z; at y 150 the point lies below the centre, hence
	// -0.5.
	EXPECT_EQ(v->MapScreenToView(IPoint2(150, 150), -200), Point3(0.5f, -0.5f, -200));
	IPoint2 out;
	const Point3 snap = v->SnapPoint(IPoint2(100, 0), out);
	EXPECT_NEAR(snap.y, 1.f, 1e-6f);
	EXPECT_EQ(out, IPoint2(100, 0));
	// A perspective view from 10 above: the centre ray goes straight down.
	v->SetView(200, 200, TransMatrix(Point3(0, 0, -10)), true, float(M_PI / 2));
	// Moving the world by -10 along z puts the eye at z = 10, where a perspective ray starts.
	r = v->MapScreenToWorldRay(100, 100);
	EXPECT_NEAR(r.p.z, 10.f, 1e-5f);
	EXPECT_NEAR(r.dir.z, -1.f, 1e-6f);
	Point2 s;
	EXPECT_TRUE(v->MapViewToScreen(Point3(5, 0, -5), s));
	EXPECT_NEAR(s.x, 200.f, 1e-4f); // 45 degrees off the axis: the edge of the view
	// The view looks along -z, so a point at z = +1 is behind the eye and has no place on the
	// screen.
	EXPECT_FALSE(v->MapViewToScreen(Point3(0, 0, 1), s));

	// The log owns its hits' data; the closest hit is the smallest distance.
	v->LogHit(nullptr, nullptr, 7, 123456, new CCountedData);
	// The closest hit is logged second of three, so neither the first nor the last entry can pass
	// for it by luck.
	v->LogHit(nullptr, nullptr, 3, 1, new CCountedData);
	v->LogHit(nullptr, nullptr, 5, 2);
	EXPECT_EQ(v->NumSubObjHits(), 3);
	EXPECT_EQ(v->GetClosestHit()->hitInfo, 1u);
	EXPECT_EQ(v->GetSubObjHitList().First()->Next()->distance, 3u);
	v->ClearSubObjHitList();
	// Both counted objects were created here but are never deleted here; the count reaches 0
	// through the list alone.
	EXPECT_EQ(CCountedData::Live, 0);
	ip->ReleaseViewport(v);
	EXPECT_EQ(ip->ViewportsHeld(), 0);
}

TEST(HostViewport, GraphicsWindowRecordsAndPicks)
{
	ViewExp v;
	topView(&v);
	GraphicsWindow* gw = v.getGW();
	// Picking is added to the limits already set, so the others stay on.
	gw->setRndLimits(gw->getRndLimits() | GW_PICK);
	HitRegion hr = pointRegion(100, 100);
	gw->setHitRegion(&hr);
	gw->clearHitCode();
	gw->setColor(LINE_COLOR, 1, 0, 0);
	// At 100 pixels a unit the far marker lands on (200, 0), well outside the region, and the near
	// one on (102, 100), 2 pixels from its centre.
	Point3 far(1, 1, 0), near(0.02f, 0, 0);
	gw->marker(&far, 13);
	EXPECT_FALSE(gw->checkHitCode());
	gw->marker(&near, 13);
	EXPECT_TRUE(gw->checkHitCode());
	EXPECT_EQ(gw->getHitDistance(), 2u);
	// The line passes 1 pixel above the centre while its ends are 100 pixels away, so the distance
	// has to be taken to the segment and not to its points.
	Point3 line[2] = {Point3(-1, 0.01f, 0), Point3(1, 0.01f, 0)};
	gw->polyline(2, line, nullptr, nullptr, 0);
	EXPECT_EQ(gw->getHitDistance(), 1u);
	// Only drawing and colour calls are recorded; setting limits, the region or the hit code
	// leaves no entry.
	EXPECT_EQ(gw->Calls(), (std::vector<std::string>{"setColor 0 1 0 0", "marker 13", "marker 13", "polyline 2 open"}));
	// A box region.
	IPoint2 corners[2] = {IPoint2(120, 10), IPoint2(90, 60)};
	// The corners come with x in falling order (120, then 90); the rectangle is sorted so that
	// rect[0] holds the smaller x and y.
	MakeHitRegion(hr, HITTYPE_BOX, 0, 4, corners);
	EXPECT_EQ(hr.type, RECT_RGN);
	EXPECT_EQ(hr.rect[0], IPoint2(90, 10));
	EXPECT_EQ(hr.rect[1], IPoint2(120, 60));
}

TEST(HostViewport, MeshHitsRaysChunksAndDeltas)
{
	ViewExp v;
	topView(&v);
	GraphicsWindow* gw = v.getGW();
	Mesh m = triangle();
	// Vertex 1 is drawn at (200, 100), so (201, 101) is within the tolerance of 4. Pixel (130, 80)
	// is the point (0.3, 0.2), inside the face but far from its corners. First is -1 where no hit
	// is expected and is then not read.
	struct
	{
		HitRegion Region;
		DWORD_t Flags;
		int Hits, First;
	} cases[] = {
	    {pointRegion(201, 101), SUBHIT_VERTS, 1, 1},
	    {pointRegion(130, 80), SUBHIT_VERTS, 0, -1},
	    {pointRegion(130, 80), SUBHIT_FACES, 1, 0},
	    {pointRegion(150, 52), SUBHIT_EDGES, 1, 1}, // the hypotenuse, edge 1 of face 0
	};
	for (auto& c : cases)
	{
		SubObjHitList hits;
		EXPECT_EQ(m.SubObjectHitTest(gw, nullptr, &c.Region, c.Flags, hits) != 0, c.Hits > 0);
		ASSERT_EQ(hits.Count(), c.Hits);
		if (c.Hits)
		{
			EXPECT_EQ(hits.First()->index, c.First);
		}
	}
	// Seen from below the face is a back face: culled only while culling is on.
	topView(&v, RotateXMatrix(float(M_PI)));
	// Turned half a circle about x, the point (0.3, 0.2) is drawn at (130, 120) instead of (130,
	// 80).
	HitRegion below = pointRegion(130, 120);
	SubObjHitList hits;
	EXPECT_TRUE(m.SubObjectHitTest(gw, nullptr, &below, SUBHIT_FACES, hits));
	gw->setRndLimits(GW_BACKCULL);
	SubObjHitList culled;
	EXPECT_FALSE(m.SubObjectHitTest(gw, nullptr, &below, SUBHIT_FACES | SUBHIT_VERTS, culled));

	// Rays: the face and where on it.
	Ray r;
	// The ray meets the face at (0.25, 0.5). Vertices 1 and 2 weigh 0.25 and 0.5 there, which
	// leaves 0.25 for vertex 0. The direction has length 1, so at is the height, 5.
	r.p = Point3(0.25f, 0.5f, 5);
	r.dir = Point3(0, 0, -1);
	float at;
	Point3 normal, bary;
	DWORD_t face = 9;
	ASSERT_TRUE(m.IntersectRay(r, at, normal, face, bary));
	EXPECT_EQ(face, 0u);
	EXPECT_FLOAT_EQ(at, 5.f);
	EXPECT_NEAR(bary.x, 0.25f, 1e-6f);
	EXPECT_NEAR(bary.y, 0.25f, 1e-6f);
	EXPECT_NEAR(bary.z, 0.5f, 1e-6f);
	r.p = Point3(2, 2, 5);
	EXPECT_FALSE(m.IntersectRay(r, at, normal));

	// Chunks: round trip, cut, and a face past the vertices.
	m.setMapSupport(1);
	m.setNumMapVerts(1, 3);
	m.setNumMapFaces(1, 1);
	m.mapFaces(1)[0].setTVerts(2, 1, 0);
	m.vertHide.Set(2);
	m.edgeSel.Set(2);
	ISave s;
	ASSERT_EQ(m.Save(&s), IO_OK);
	Mesh back;
	ILoad l(s.Bytes());
	ASSERT_EQ(back.Load(&l), IO_OK);
	EXPECT_TRUE(back == m);
	EXPECT_TRUE(back.vertHide[2]);
	EXPECT_TRUE(back.edgeSel[2]);
	// Five bytes off the end break the last chunk. The load fails and leaves the mesh empty,
	// although it held a face before.
	ILoad cut(std::vector<uint8_t>(s.Bytes().begin(), s.Bytes().end() - 5));
	EXPECT_EQ(back.Load(&cut), IO_ERROR);
	EXPECT_EQ(back.getNumFaces(), 0);
	// Two meshes one after the other, with and without maps: each reads its own chunks.
	ISave two;
	ASSERT_EQ(m.Save(&two), IO_OK);
	ASSERT_EQ(triangle().Save(&two), IO_OK);
	ILoad lt(two.Bytes());
	Mesh a, b;
	ASSERT_EQ(a.Load(&lt), IO_OK);
	ASSERT_EQ(b.Load(&lt), IO_OK);
	EXPECT_TRUE(a == m);
	EXPECT_TRUE(b == triangle());
	EXPECT_EQ(lt.OpenChunk(), IO_END);
	Mesh bad = triangle();
	// Index 3 is one past the last of three vertices. Save writes it as it is; Load must refuse
	// it.
	bad.faces[0].v[2] = 3;
	ISave sb;
	bad.Save(&sb);
	ILoad lb(sb.Bytes());
	EXPECT_EQ(back.Load(&lb), IO_ERROR);

	// A delta: moves, a new vertex and face, a deleted face, in one step.
	Mesh d = triangle();
	MeshDelta delta(d);
	delta.Move(0, Point3(0, 0, 1));
	// The number returned is the one the vertex will have after Apply, so a new face can name it
	// already.
	const int nv = delta.VCreate(Point3(1, 1, 0));
	EXPECT_EQ(nv, 3);
	Face f;
	f.setVerts(1, 3, 2);
	delta.FCreate(f);
	// The bits stand for the faces the mesh had before the delta. The created face is not among
	// them and becomes face 0 once the old one is gone.
	BitArray gone(1);
	gone.Set(0);
	delta.FDelete(gone);
	delta.Apply(d);
	EXPECT_EQ(d.verts[0], Point3(0, 0, 1));
	ASSERT_EQ(d.getNumFaces(), 1);
	EXPECT_EQ(d.faces[0].v[1], 3u);
	EXPECT_TRUE(delta.IsEmpty());

	// A map vertex added to the hidden alpha channel goes after those it has.
	d.setMapSupport(MAP_ALPHA);
	d.setNumMapVerts(MAP_ALPHA, 2);
	d.Map(MAP_ALPHA).tv = {Point3(1, 1, 1), Point3(0.5f, 0.5f, 0.5f)};
	// Built after the two map vertices are set, so that the new one is numbered 2.
	MeshDelta alpha(d);
	EXPECT_EQ(alpha.MapVCreate(MAP_ALPHA, Point3(0, 0, 0)), 2);
	alpha.MapFRemap(MAP_ALPHA, 0, 1, 2);
	alpha.Apply(d);
	ASSERT_EQ(d.getNumMapVerts(MAP_ALPHA), 3);
	EXPECT_EQ(d.Map(MAP_ALPHA).tv[1], Point3(0.5f, 0.5f, 0.5f));
	EXPECT_EQ(d.Map(MAP_ALPHA).tf[0].t[1], 2u);
}

TEST(HostViewport, MeshRaysThroughSharedCornersAndEdgesHit)
{
	const VXTEST::CBentMesh bent = VXTEST::bentMesh();
	Mesh m;
	m.setNumVerts(int(bent.Vertices.size()));
	for (size_t i = 0; i < bent.Vertices.size(); ++i)
		m.verts[i] = Point3(bent.Vertices[i].x, bent.Vertices[i].y, bent.Vertices[i].z);
	m.setNumFaces(int(bent.Triangles.size() / 3));
	for (size_t f = 0; f < m.faces.size(); ++f)
		m.faces[f].setVerts(int(bent.Triangles[3 * f]), int(bent.Triangles[3 * f + 1]), int(bent.Triangles[3 * f + 2]));
	int misses = 0;
	for (const VXTEST::CBentMeshRay& c : VXTEST::raysThroughSharedCornersAndEdges(bent, 200))
	{
		Ray r;
		r.p = Point3(c.Start.x, c.Start.y, c.Start.z);
		// The direction is left unnormalised, from start to aim, so a hit at the aim gives at = 1.
		r.dir = Point3(c.Aim.x, c.Aim.y, c.Aim.z) - r.p;
		float at = -1;
		Point3 normal, bary;
		DWORD_t face = 999;
		if (!m.IntersectRay(r, at, normal, face, bary))
		{
			// Only the first miss is described; the others are counted and fail the test at the
			// end.
			if (misses++ == 0)
				ADD_FAILURE() << "missed " << c.text();
			continue;
		}
		EXPECT_NEAR(at, 1.f, 1e-5f) << c.text();
		ASSERT_LT(face, m.faces.size());
		const DWORD_t* v = m.faces[face].v;
		// The weights applied to the face's own corners must give back the point on the ray, which
		// ties face, bary and at together.
		const Point3 hit = m.verts[v[0]] * bary.x + m.verts[v[1]] * bary.y + m.verts[v[2]] * bary.z;
		EXPECT_LT(Length(hit - (r.p + r.dir * at)), 1e-5f);
	}
	EXPECT_EQ(misses, 0);
}

TEST(HostViewport, PatchHitsByLevel)
{
	ViewExp v;
	topView(&v);
	GraphicsWindow* gw = v.getGW();
	PatchMesh m = patchGrid(2, 1);
	m.computeInteriors();
	m.buildLinkages();
	// Each pick gets a fresh list, so hits do not add up between calls.
	auto hit = [&](int x, int y, DWORD_t flags)
	{
		HitRegion hr = pointRegion(x, y);
		SubPatchHitList hits;
		m.SubObjectHitTest(gw, nullptr, &hr, flags, hits);
		std::vector<std::pair<int, int>> out;
		for (PatchSubHitRec* r = hits.First(); r; r = r->Next())
			out.emplace_back(r->index, r->type);
		return out;
	};
	using Hits = std::vector<std::pair<int, int>>;
	EXPECT_EQ(hit(201, 99, SUBHIT_PATCH_VERTS), (Hits{{1, PATCH_HIT_VERTEX}}));
	// Pixel (250, 50) is (1.5, 0.5), the middle of patch 1. It lies outside the 200 pixel window
	// and is hit all the same.
	EXPECT_EQ(hit(250, 50, SUBHIT_PATCH_PATCHES), (Hits{{1, PATCH_HIT_PATCH}}));
	EXPECT_EQ(hit(250, 50, SUBHIT_PATCH_VERTS), Hits{});
	const Hits edge = hit(150, 1, SUBHIT_PATCH_EDGES);
	ASSERT_EQ(edge.size(), 1u);
	// The order of an edge's two ends is not fixed, so they are sorted before comparing.
	const PatchEdge& e = m.edges[size_t(edge[0].first)];
	EXPECT_EQ(std::minmax(e.v1, e.v2), std::minmax(3, 4)); // the top of patch 0
	EXPECT_EQ(hit(133, 100, SUBHIT_PATCH_VECS).size(), 1u);
	EXPECT_GE(m.hitVec, 0);
	// Selected only.
	m.patchSel.Set(0);
	EXPECT_EQ(hit(250, 50, SUBHIT_PATCH_PATCHES | SUBHIT_SELONLY), Hits{});
	// Seen from above these patches face away: culling leaves nothing to hit.
	gw->setRndLimits(GW_BACKCULL);
	EXPECT_EQ(hit(250, 50, SUBHIT_PATCH_PATCHES | SUBHIT_PATCH_VERTS), Hits{});
	topView(&v, RotateXMatrix(float(M_PI)));
	// The same point (1.5, 0.5) is drawn at y 150 once the view is turned over, and the patch now
	// faces the viewer.
	EXPECT_EQ(hit(250, 150, SUBHIT_PATCH_PATCHES), (Hits{{1, PATCH_HIT_PATCH}}));
	m.render(gw, nullptr, nullptr, 0);
	// The count takes in what was recorded since the view was made, so the picks above must have
	// left no calls.
	EXPECT_EQ(gw->Calls().size(), size_t(m.numEdges));
}
