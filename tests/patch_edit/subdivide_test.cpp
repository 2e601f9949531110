#include <algorithm>
#include <cmath>

#include "patch_edit_fixture.h"

using namespace VXPATCHEDITTEST;

namespace
{

bool near(const Point3& a, const Point3& b, float eps = 1e-4f)
{
	return (a - b).Length() < eps;
}

// The unit square as one quad, its vectors at the thirds of its edges and its interiors at the
// inner third points.
PatchMesh square()
{
	PatchMesh m = quadMesh({TQuad{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}});
	m.computeInteriors();
	return m;
}

int edgeBetween(const PatchMesh& m, const Point3& a, const Point3& b)
{
	for (int e = 0; e < m.numEdges; ++e)
	{
		const Point3 p = m.verts[size_t(m.edges[size_t(e)].v1)].p, q = m.verts[size_t(m.edges[size_t(e)].v2)].p;
		if ((p == a && q == b) || (p == b && q == a))
			return e;
	}
	return -1;
}

int totalTiles(const FPatchMesh& f)
{
	int n = 0;
	for (int i = 0; i < f.getUIPatchSize(); ++i)
		n += f.getUIPatch(i).getTileSize();
	return n;
}

} // namespace

TEST(PatchEditSubdivide, OneQuadInFourAndInTwo)
{
	PatchMesh m = square();
	const Patch old = m.patches[0];
	FPatchMesh f(&m);
	f.getUIPatch(0).Init(2, 2);
	m.patchSel.Set(0);
	SubdivideSelected(1, TRUE, &m, &f);
	ASSERT_EQ(m.numPatches, 4);
	EXPECT_EQ(m.numVerts, 9);
	EXPECT_EQ(f.getUIPatchSize(), 4);
	EXPECT_EQ(totalTiles(f), 16); // the user data's split handed the tiles on
	// Piece j runs from old corner j through its edge's middle, the centre and the middle before.
	for (int j = 0; j < 4; ++j)
		EXPECT_EQ(m.verts[size_t(m.patches[size_t(j)].v[0])].p, m.verts[size_t(old.v[j])].p) << j;
	const Point3 centre = m.verts[size_t(m.patches[0].v[2])].p;
	EXPECT_TRUE(near(centre, Point3(0.5f, 0.5f, 0)));
	for (int j = 0; j < 4; ++j)
		EXPECT_EQ(m.patches[size_t(j)].v[2], m.patches[0].v[2]);

	PatchMesh two = square();
	FPatchMesh f2(&two);
	f2.getUIPatch(0).Init(2, 2);
	const Patch o = two.patches[0];
	two.edgeSel.Set(o.edge[1]);
	SubdivideSelected(0, FALSE, &two, &f2);
	ASSERT_EQ(two.numPatches, 2);
	EXPECT_EQ(two.numVerts, 6);
	EXPECT_EQ(totalTiles(f2), 16);
	// (v1, m1, m3, v0) and (m1, v2, v3, m3).
	EXPECT_EQ(two.verts[size_t(two.patches[0].v[0])].p, square().verts[size_t(o.v[1])].p);
	EXPECT_EQ(two.verts[size_t(two.patches[1].v[1])].p, square().verts[size_t(o.v[2])].p);
	EXPECT_EQ(two.patches[0].v[1], two.patches[1].v[0]);
	EXPECT_EQ(two.edgeSel.GetSize(), two.numEdges);
}

TEST(PatchEditSubdivide, FlatSquareSplitsAtSixths)
{
	PatchMesh m = square();
	m.patchSel.Set(0);
	SubdivideSelected(1, FALSE, &m, nullptr);
	auto sixths = [](float x) { return std::abs(x * 6 - std::round(x * 6)) < 1e-4f; };
	for (const PatchVert& v : m.verts)
		EXPECT_TRUE(sixths(v.p.x) && sixths(v.p.y) && v.p.z == 0) << v.p.x << " " << v.p.y;
	for (int p = 0; p < m.numPatches; ++p)
		for (int k = 0; k < 8; ++k)
		{
			const Point3 at = m.vecs[size_t(m.patches[size_t(p)].vec[k])].p;
			EXPECT_TRUE(sixths(at.x) && sixths(at.y) && at.z == 0) << at.x << " " << at.y;
		}
	// The middle of edge 0 at one half, with vectors at one sixth and five sixths of the edge.
	const int mid = m.patches[0].v[1];
	EXPECT_TRUE(near(m.verts[size_t(mid)].p, (square().verts[size_t(square().patches[0].v[0])].p +
	                                          square().verts[size_t(square().patches[0].v[1])].p) /
	                                             2.f));
}

TEST(PatchEditSubdivide, ManualInteriorsKeepTheSurface)
{
	PatchMesh m = square();
	m.computeInteriors();
	Patch& p = m.patches[0];
	p.SetAuto(FALSE);
	for (int k = 0; k < 4; ++k)
		m.vecs[size_t(p.interior[k])].p.z = 0.6f + 0.1f * float(k); // a curved, uneven surface
	m.vecs[size_t(p.vec[0])].p.z = -0.3f;
	const Patch old = p;
	std::vector<Point3> samples;
	for (float u : {0.25f, 0.75f})
		for (float v : {0.25f, 0.75f})
			samples.push_back(old.interp(&m, u, v));
	PatchMesh copy = m;
	copy.patchSel.Set(0);
	SubdivideSelected(1, FALSE, &copy, nullptr);
	ASSERT_EQ(copy.numPatches, 4);
	for (int j = 0; j < 4; ++j)
	{
		EXPECT_FALSE(copy.patches[size_t(j)].IsAuto());
		const Point3 c = copy.patches[size_t(j)].interp(&copy, 0.5f, 0.5f);
		EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [&](const Point3& s) { return near(s, c, 1e-3f); }))
		    << j << ": " << c.x << " " << c.y << " " << c.z;
	}
	// Material id and smoothing of the old patch are not carried.
	PatchMesh ids = square();
	ids.patches[0].setMatID(3);
	ids.patchSel.Set(0);
	SubdivideSelected(1, FALSE, &ids, nullptr);
	for (int j = 0; j < ids.numPatches; ++j)
		EXPECT_EQ(ids.patches[size_t(j)].getMatID(), Patch().getMatID());
}

TEST(PatchEditSubdivide, TexturesGainTheirMiddles)
{
	struct
	{
		bool Both;
		int Gained, Patches;
	} cases[] = {{true, 5, 4}, {false, 2, 2}};
	for (const auto& c : cases)
	{
		PatchMesh m = square();
		m.setMapSupport(1);
		m.setNumMapVerts(1, 4);
		m.setNumMapPatches(1, 1);
		for (int i = 0; i < 4; ++i)
			m.mapVerts(1)[i] = Point3(float(i), 0, 0);
		m.mapPatches(1)[0].setTVerts(0, 1, 2, 3);
		m.setMapSupport(2); // no texture patches: left alone
		m.setNumMapVerts(2, 3);
		if (c.Both)
			m.patchSel.Set(0);
		else
			m.edgeSel.Set(m.patches[0].edge[0]);
		SubdivideSelected(c.Both ? 1 : 0, FALSE, &m, nullptr);
		ASSERT_EQ(m.numPatches, c.Patches);
		EXPECT_EQ(m.getNumMapVerts(1), 4 + c.Gained) << c.Both;
		EXPECT_EQ(m.getNumMapPatches(1), c.Patches);
		EXPECT_EQ(m.getNumMapVerts(2), 3);
		EXPECT_EQ(m.mapVerts(1)[4].p, Point3(0.5f, 0, 0)); // the middle of texture edge 0
	}
}

TEST(PatchEditSubdivide, PropagationOverAStripOfThree)
{
	auto strip = []
	{
		return quadMesh({TQuad{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, TQuad{{{1, 0}, {1, 1}, {2, 1}, {2, 0}}},
		                 TQuad{{{2, 0}, {2, 1}, {3, 1}, {3, 0}}}});
	};
	struct
	{
		Point3 A, B;
		BOOL Propagate;
		int Patches;
	} cases[] = {
	    {Point3(0, 0, 0), Point3(1, 0, 0), FALSE, 4}, // an open edge: only A, in two
	    {Point3(0, 0, 0), Point3(1, 0, 0), TRUE, 4},
	    {Point3(1, 0, 0), Point3(1, 1, 0), FALSE, 5}, // shared with B: A and B, C whole
	    {Point3(1, 0, 0), Point3(1, 1, 0), TRUE, 6},  // and C too
	};
	for (const auto& c : cases)
	{
		PatchMesh m = strip();
		const int e = edgeBetween(m, c.A, c.B);
		ASSERT_GE(e, 0);
		m.edgeSel.Set(e);
		FPatchMesh f(&m);
		SubdivideSelected(0, c.Propagate, &m, &f);
		EXPECT_EQ(m.numPatches, c.Patches) << c.Propagate;
		EXPECT_EQ(f.getUIPatchSize(), m.numPatches);
		EXPECT_EQ(f.getUIVertexSize(), m.numVerts);
	}
	// Nothing selected: nothing changes.
	PatchMesh m = strip();
	const PatchMesh before = m;
	SubdivideSelected(0, TRUE, &m, nullptr);
	EXPECT_TRUE(m == before);
}

// One triangle patch over three corners, its vectors on the thirds of its edges; raise lifts
// vector 0 off the plane before the automatic interiors are made.
PatchMesh triangleMesh(const Point3 (&corners)[3], float raise = 0)
{
	PatchMesh m;
	m.setNumVerts(3);
	m.setNumVecs(9);
	m.setNumPatches(1);
	Patch& t = m.patches[0];
	t.SetType(PATCH_TRI);
	for (int k = 0; k < 3; ++k)
	{
		m.verts[size_t(k)].p = corners[k];
		const Point3 a = corners[k], b = corners[(k + 1) % 3];
		m.vecs[size_t(2 * k)].p = a + (b - a) / 3.f;
		m.vecs[size_t(2 * k + 1)].p = b + (a - b) / 3.f;
		t.v[k] = k, t.vec[2 * k] = 2 * k, t.vec[2 * k + 1] = 2 * k + 1, t.interior[k] = 6 + k;
	}
	m.vecs[0].p.z += raise;
	EXPECT_TRUE(m.buildLinkages());
	m.computeInteriors();
	return m;
}

const Point3 FarCorners[3] = {Point3(100, 100, 0), Point3(103, 100, 0), Point3(100, 103, 0)};

TEST(PatchEditSubdivide, TriangleInFourWithDefaultUserData)
{
	PatchMesh m = triangleMesh(FarCorners);
	FPatchMesh f(&m);
	f.getUIPatch(0).Init(2, 2);
	m.edgeSel.Set(m.patches[0].edge[0]);
	SubdivideSelected(0, FALSE, &m, &f);
	ASSERT_EQ(m.numPatches, 4);
	EXPECT_EQ(m.numVerts, 6);
	UI_PATCH fresh; // what a new patch's record holds
	fresh.Init(4, 4, false);
	for (int j = 0; j < 4; ++j)
	{
		EXPECT_EQ(m.patches[size_t(j)].type, PATCH_TRI);
		EXPECT_TRUE(f.getUIPatch(j) == fresh) << j; // not told: a new patch record
	}
	// A flat triangle away from the origin splits into pieces of its own plane and area.
	auto inside = [](const Point3& p) {
		return p.z == 0.f && p.x >= 100.f - 1e-3f && p.x <= 103.f + 1e-3f && p.y >= 100.f - 1e-3f &&
		       p.y <= 103.f + 1e-3f;
	};
	for (const Point3& p : vertPositions(m))
		EXPECT_TRUE(inside(p)) << p.x << " " << p.y << " " << p.z;
	for (const Point3& p : vecPositions(m))
		EXPECT_TRUE(inside(p)) << p.x << " " << p.y << " " << p.z;
}

TEST(PatchEditSubdivide, TrianglePiecesWithManualInteriorsKeepTheSurface)
{
	PatchMesh m = triangleMesh(FarCorners, 0.9f);
	m.patches[0].SetAuto(FALSE);
	const Patch old = m.patches[0];
	PatchMesh before = m;
	m.patchSel.Set(0);
	SubdivideSelected(1, FALSE, &m, nullptr);
	ASSERT_EQ(m.numPatches, 4);
	// The pieces' corners in the old patch's weights of corners 1 and 2 (u, w), in the order the
	// split makes them.
	const float piece[4][3][2] = {{{0.5f, 0}, {1, 0}, {0.5f, 0.5f}},
	                              {{0.5f, 0.5f}, {0, 1}, {0, 0.5f}},
	                              {{0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}},
	                              {{0, 0}, {0.5f, 0}, {0, 0.5f}}};
	for (int j = 0; j < 4; ++j)
	{
		const Patch& p = m.patches[size_t(j)];
		EXPECT_FALSE(p.IsAuto()) << j;
		for (float u : {0.f, 0.2f, 0.5f})
			for (float w : {0.f, 0.3f, 0.5f})
			{
				const float a = 1 - u - w;
				const float ou = a * piece[j][0][0] + u * piece[j][1][0] + w * piece[j][2][0];
				const float ow = a * piece[j][0][1] + u * piece[j][1][1] + w * piece[j][2][1];
				const Point3 got = p.interp(&m, u, w), want = old.interp(&before, ou, ow);
				EXPECT_TRUE(near(got, want, 2e-3f))
				    << j << " (" << u << ", " << w << "): " << got.x << " " << got.y << " " << got.z << " for "
				    << want.x << " " << want.y << " " << want.z;
			}
	}
}

// Scenes saved before the triangles' nets were kept hold zeros there: loaded, or split as they
// are, they split as a fresh triangle; the input's deltas move the net along.
TEST(PatchEditSubdivide, AStoredNetOfZerosSplitsAsAFreshTriangle)
{
	PatchMesh fresh = triangleMesh(FarCorners, 0.9f);
	fresh.patches[0].SetAuto(FALSE);
	PatchMesh zeroed = fresh;
	for (Point3& a : zeroed.patches[0].aux)
		a = Point3();
	ISave s;
	s.BeginChunk(0x10);
	ASSERT_EQ(zeroed.Save(&s), IO_OK);
	s.EndChunk();
	ILoad l(s.Bytes());
	ASSERT_EQ(l.OpenChunk(), IO_OK);
	PatchMesh loaded;
	ASSERT_EQ(loaded.Load(&l), IO_OK);
	l.CloseChunk();
	for (int k = 0; k < 9; ++k)
		EXPECT_TRUE(near(loaded.patches[0].aux[k], fresh.patches[0].aux[k])) << k;
	for (PatchMesh* m : {&fresh, &loaded, &zeroed})
	{
		m->patchSel.Set(0);
		SubdivideSelected(1, FALSE, m, nullptr);
	}
	for (const PatchMesh* m : {&loaded, &zeroed})
	{
		ASSERT_EQ(m->numPatches, fresh.numPatches);
		ASSERT_EQ(m->numVecs, fresh.numVecs);
		for (int i = 0; i < m->numVecs; ++i)
			EXPECT_TRUE(near(m->vecs[size_t(i)].p, fresh.vecs[size_t(i)].p))
			    << i << ": " << m->vecs[size_t(i)].p.x << " " << m->vecs[size_t(i)].p.y << " "
			    << m->vecs[size_t(i)].p.z;
	}

	PatchMesh in = triangleMesh(FarCorners);
	PatchVertexMap map;
	map.Build(in);
	PatchMesh edited = in;
	for (Point3& a : edited.patches[0].aux)
		a = Point3();
	in.vecs[0].p.z += 1.f;
	map.UpdateAndApplyDeltas(in, edited);
	PatchMesh lifted = edited;
	lifted.computeAux();
	EXPECT_GT(edited.patches[0].aux[0].z, 0.f);
	for (int k = 0; k < 9; ++k)
		EXPECT_EQ(edited.patches[0].aux[k], lifted.patches[0].aux[k]) << k;
}

TEST(PatchEditSubdivide, TriangleSplitFormulasStayInAFlatPatchsPlane)
{
	const Point3 tilted[3] = {Point3(100, 100, 5), Point3(103, 100, 8), Point3(100, 103, 2)};
	PatchMesh m = triangleMesh(tilted);
	const Point3 n = Normalize(CrossProd(tilted[1] - tilted[0], tilted[2] - tilted[0]));
	auto inPlane = [&](const Point3& p) { return std::fabs(DotProd(p - tilted[0], n)) < 1e-3f; };
	for (const Point3& a : m.patches[0].aux)
		EXPECT_TRUE(inPlane(a)) << a.x << " " << a.y << " " << a.z;
	// The net lifts each edge: its middle point halves the edge's two vectors.
	EXPECT_TRUE(near(m.patches[0].aux[1], (m.vecs[0].p + m.vecs[1].p) / 2.f));
	Point3 out[3];
	for (int a = 0; a < 3; ++a)
	{
		TriCornerPoints(&m, 0, a, out[0], out[1], out[2]);
		for (const Point3& p : out)
			EXPECT_TRUE(inPlane(p)) << a;
		TriCornerInteriors(&m, 0, a, out[0], out[1], out[2]);
		for (const Point3& p : out)
			EXPECT_TRUE(inPlane(p)) << a;
	}
	TriCentreInteriors(&m, 0, out[0], out[1], out[2]);
	for (const Point3& p : out)
		EXPECT_TRUE(inPlane(p));
}

TEST(PatchEditSubdivide, SplitPointFormulas)
{
	PatchMesh m = square();
	const Patch& p = m.patches[0];
	Point3 q0, r0, r1, q2;
	const Point3 mid = PatchEdgeSplit(&m, 0, 0.5f, 0, 0, 1, 1, &q0, &r0, &r1, &q2);
	const Point3 a = m.verts[size_t(p.v[0])].p, b = m.verts[size_t(p.v[1])].p;
	EXPECT_TRUE(near(mid, (a + b) / 2.f));
	EXPECT_TRUE(near(q0, a + (b - a) / 6.f));
	EXPECT_TRUE(near(r0, a + (b - a) / 3.f));
	EXPECT_TRUE(near(r1, a + (b - a) * (2.f / 3.f)));
	EXPECT_TRUE(near(q2, a + (b - a) * (5.f / 6.f)));
	EXPECT_EQ(PatchEdgeSplit(&m, 0, 0.5f, 0, 0, 1, 1), mid);
	// The quartic-to-cubic factor is the float 1.33333, not 4/3.
	const Point3 q[5] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0), Point3(3, 0, 0), Point3(4, 0, 0)};
	Point3 s, e;
	EdgeVectorsFromFivePoints(q, s, e);
	EXPECT_EQ(s.x, 1.33333f);
	EXPECT_NE(s.x, 4.f / 3.f);
	EXPECT_EQ(e.x, 4.f - 1.33333f);
	int record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	InitSplitRecord(record);
	EXPECT_TRUE(std::all_of(record, record + 8, [](int i) { return i == -1; }));
}
