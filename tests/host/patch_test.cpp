#include <gtest/gtest.h>

#include <fstream>
#include <malloc.h>
#include <map>
#include <string>

#include "host/sdk.h"
#include "patch_fixture.h"
#include "test_support.h"

namespace
{

void expectNear(const Point3& a, const Point3& b, float eps = 1e-5f)
{
	EXPECT_NEAR(a.x, b.x, eps);
	EXPECT_NEAR(a.y, b.y, eps);
	EXPECT_NEAR(a.z, b.z, eps);
}

std::vector<uint8_t> saved(PatchMesh& m)
{
	ISave s;
	s.BeginChunk(0x10);
	EXPECT_EQ(m.Save(&s), IO_OK);
	s.EndChunk();
	return s.Bytes();
}

IOResult loadInto(PatchMesh& m, std::vector<uint8_t> bytes)
{
	ILoad l(std::move(bytes));
	if (l.OpenChunk() != IO_OK)
		return IO_ERROR;
	IOResult r = m.Load(&l);
	l.CloseChunk();
	return r;
}

} // namespace

TEST(HostPatchMesh, UnitSquareEvaluatesToItsParameters)
{
	PatchMesh m = patchGrid(1, 1);
	m.computeInteriors();
	const Patch& p = m.patches[0];
	for (float u : {0.f, 0.25f, 0.5f, 1.f})
		for (float v : {0.f, 0.3f, 1.f})
			expectNear(p.interp(&m, u, v), Point3(u, v, 0));
	// Corners 0 to 3 at (0, 0), (0, 1), (1, 1), (1, 0).
	const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
	for (int k = 0; k < 4; ++k)
		expectNear(p.interp(&m, uv[k][0], uv[k][1]), m.verts[size_t(p.v[k])].p);
	// Interior k completes the parallelogram at corner k.
	expectNear(m.vecs[size_t(p.interior[2])].p, Point3(2.f / 3, 2.f / 3, 0));
	// A raised vector bends the surface toward it, most near its corner.
	m.vecs[size_t(p.vec[0])].p.z = 3;
	m.computeInteriors();
	EXPECT_GT(p.interp(&m, 0, 0.2f).z, p.interp(&m, 0, 0.8f).z);
	EXPECT_EQ(p.interp(&m, 1, 1).z, 0.f);
	// A patch naming nothing evaluates to the origin rather than reading past the arrays.
	Patch bad = p;
	bad.vec[3] = 99;
	EXPECT_EQ(bad.interp(&m, 0.5f, 0.5f), Point3());
}

TEST(HostPatchMesh, LinkagesOfAGridAndTheirRefusal)
{
	PatchMesh m = patchGrid(2, 2);
	ASSERT_TRUE(m.buildLinkages(-1));
	EXPECT_EQ(m.getNumEdges(), 12);
	EXPECT_EQ(m.edgeSel.GetSize(), 12);
	int inner = 0;
	for (const PatchEdge& e : m.edges)
	{
		ASSERT_GE(e.patches.Count(), 1);
		if (e.patches.Count() == 2)
		{
			++inner;
			EXPECT_LT(e.patches[0], e.patches[1]);
		}
	}
	EXPECT_EQ(inner, 4);
	// Each patch's edge k joins its corners k and k + 1.
	for (const Patch& p : m.patches)
		for (int k = 0; k < 4; ++k)
		{
			const PatchEdge& e = m.edges[size_t(p.edge[k])];
			EXPECT_EQ(std::minmax(e.v1, e.v2), std::minmax(p.v[k], p.v[(k + 1) % 4]));
		}
	// The centre vertex touches four patches and four edges' vectors.
	const PatchVert& centre = m.verts[4];
	EXPECT_EQ(centre.patches.Count(), 4);
	EXPECT_EQ(centre.vectors.Count(), 4);

	for (auto damage : {+[](Patch& p) { p.v[2] = 9; }, +[](Patch& p) { p.vec[5] = 1000; },
	                    +[](Patch& p) { p.interior[0] = -7; }, +[](Patch& p) { p.type = PATCH_UNDEF; }})
	{
		PatchMesh bad = m;
		damage(bad.patches[3]);
		const PatchMesh before = bad;
		EXPECT_FALSE(bad.buildLinkages(-1));
		EXPECT_TRUE(bad == before);
	}
}

TEST(HostPatchMesh, AGridIsMadeHoldingLittleBesideIt)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizer's allocator keeps what is freed";
#endif
	// What making a large grid takes of the process's memory at most (the peak the kernel keeps,
	// started again here) stays near what the grid holds of the heap once made.
	const auto kib = [](const std::string& field)
	{
		std::ifstream status("/proc/self/status");
		for (std::string line; std::getline(status, line);)
			if (line.rfind(field, 0) == 0)
				return std::stol(line.substr(field.size()));
		return -1L;
	};
	malloc_trim(0);
	if (!(std::ofstream("/proc/self/clear_refs") << "5"))
		GTEST_SKIP() << "the kernel does not start the peak again";
	const long start = kib("VmRSS:");
	const size_t heap = VXTEST::liveHeapBytes();
	const PatchMesh grid = QuadPatchGrid(300, 300, 1.f, 1.f);
	const long peak = kib("VmHWM:") - start, held = long((VXTEST::liveHeapBytes() - heap) / 1024);
	EXPECT_EQ(grid.getNumPatches(), 90000);
	EXPECT_EQ(grid.getNumVecs(), 2 * (300 * 301 * 2) + 4 * 90000);
	EXPECT_LT(peak, held + held / 4) << "KiB";
}

TEST(HostPatchMesh, CopiesGoByPart)
{
	PatchMesh from = patchGrid(2, 1);
	from.buildLinkages();
	from.verts[0].p = Point3(7, 7, 7);
	from.patchSel.Set(1);
	from.selLevel = PATCH_PATCH;
	from.dispFlags = DISP_SELPATCHES;
	from.setNumMapVerts(1, 3);
	PatchMesh base = patchGrid(2, 1);
	base.buildLinkages();

	struct
	{
		DWORD_t parts;
		bool geom, sel, level, disp, map;
	} cases[] = {
	    {PART_GEOM, true, false, false, false, false},        {PART_SELECT, false, true, false, false, false},
	    {PART_SUBSEL_TYPE, false, false, true, false, false}, {PART_DISPLAY, false, false, false, true, false},
	    {PART_TEXMAP, false, false, false, false, true},      {PATCH_ALL_CHANNELS, true, true, true, true, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.parts);
		PatchMesh to = base;
		to.DeepCopy(&from, c.parts);
		EXPECT_EQ(to.verts[0].p == from.verts[0].p, c.geom);
		EXPECT_EQ(to.patchSel[1] != 0, c.sel);
		EXPECT_EQ(to.selLevel == PATCH_PATCH, c.level);
		EXPECT_EQ(to.dispFlags == DISP_SELPATCHES, c.disp);
		EXPECT_EQ(to.getNumMapVerts(1) == 3, c.map);
	}
	PatchMesh all = base;
	all.DeepCopy(&from, PATCH_ALL_CHANNELS);
	EXPECT_TRUE(all == from);

	// Topology alone takes the other's structure and keeps this mesh's positions.
	PatchMesh small = patchGrid(1, 1);
	small.verts[0].p = Point3(-1, -1, -1);
	small.ShallowCopy(&from, PART_TOPO);
	EXPECT_EQ(small.numPatches, 2);
	EXPECT_EQ(small.verts[0].p, Point3(-1, -1, -1));
	EXPECT_EQ(small.patchSel.GetSize(), 2);
	// An edge's patch list is its own once copied.
	PatchMesh copy = from;
	copy.edges[0].patches.ZeroCount();
	EXPECT_GT(from.edges[0].patches.Count(), 0);
}

TEST(HostPatchMesh, ChunksRoundTripAndRefuseDamage)
{
	PatchMesh m = patchGrid(2, 2);
	m.buildLinkages();
	m.computeInteriors();
	m.verts[3].aux1 = 42;
	m.patches[2].setMatID(5);
	m.patches[1].SetHidden(TRUE);
	m.vertSel.Set(4);
	m.edgeSel.Set(11);
	m.hooks.push_back({4, 3});
	m.selLevel = PATCH_EDGE;
	m.SetShowInterior(TRUE);
	m.ApplyUVWMap(0, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 2);
	m.mapPatches(2)[0].handles[1] = 3;
	const std::vector<uint8_t> bytes = saved(m);

	PatchMesh back;
	ASSERT_EQ(loadInto(back, bytes), IO_OK);
	EXPECT_TRUE(back == m);
	EXPECT_EQ(saved(back), bytes);

	// Cut inside the caller's chunk.
	PatchMesh cut = patchGrid(1, 1);
	ILoad half(std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + long(bytes.size() / 2)));
	EXPECT_EQ(cut.Load(&half), IO_ERROR);
	EXPECT_EQ(cut.numPatches, 0);
	EXPECT_EQ(cut.numVerts, 0);

	// A patch corner past the vertices: find the patch chunk and damage its first corner.
	std::vector<uint8_t> bad = bytes;
	for (size_t at = 6; at + 6 < bad.size();)
	{
		const unsigned id = bad[at] | bad[at + 1] << 8;
		const uint32_t len = bad[at + 2] | bad[at + 3] << 8 | bad[at + 4] << 16 | uint32_t(bad[at + 5]) << 24;
		if (id == 0x2030)
		{
			bad[at + 6 + 4] = 0x7f; // patch 0, corner 0
			break;
		}
		at += 6 + len;
	}
	PatchMesh damaged = m;
	EXPECT_EQ(loadInto(damaged, bad), IO_ERROR);
	EXPECT_EQ(damaged.numVerts, 0);
	// A map patch naming a map vertex that is not there.
	PatchMesh badMap = m;
	badMap.mapPatches(2)[3].tv[1] = 1000;
	PatchMesh into;
	EXPECT_EQ(loadInto(into, saved(badMap)), IO_ERROR);

	// The mesh reads its own chunks and stops: what follows at that level is the caller's.
	ISave both;
	ASSERT_EQ(m.Save(&both), IO_OK);
	both.BeginChunk(0x77);
	both.EndChunk();
	ILoad l(both.Bytes());
	PatchMesh first;
	ASSERT_EQ(first.Load(&l), IO_OK);
	EXPECT_TRUE(first == m);
	EXPECT_EQ(l.PeekNextChunkID(), 0x77);
	ASSERT_EQ(l.OpenChunk(), IO_OK);
	EXPECT_EQ(l.CurChunkID(), 0x77);
	l.CloseChunk();
	EXPECT_EQ(l.PeekNextChunkID(), 0);
}

TEST(HostPatchMesh, TrackingIntegers)
{
	PatchMesh m = patchGrid(2, 1);
	m.buildLinkages();
	for (const PatchVert& v : m.verts)
	{
		EXPECT_EQ(std::make_pair(v.aux1, v.aux2), std::make_pair(-1, -1));
	}
	for (const PatchEdge& e : m.edges)
	{
		EXPECT_EQ(e.aux2, -1);
	}
	// The plug-ins' integer is theirs; the host's takes the indices.
	m.verts[1].aux1 = 100;
	m.RecordTopologyTags();
	for (int i = 0; i < m.numVerts; ++i)
	{
		EXPECT_EQ(m.verts[size_t(i)].aux2, i);
	}
	for (int i = 0; i < m.numEdges; ++i)
	{
		EXPECT_EQ(m.edges[size_t(i)].aux2, i);
	}
	EXPECT_EQ(m.patches[1].aux2, 1);
	EXPECT_EQ(m.verts[1].aux1, 100);
	// An edge whose ends stay keeps both integers through a rebuild.
	m.edges[0].aux1 = 77;
	const int v1 = m.edges[0].v1, v2 = m.edges[0].v2;
	ASSERT_TRUE(m.buildLinkages());
	for (const PatchEdge& e : m.edges)
		if (std::minmax(e.v1, e.v2) == std::minmax(v1, v2))
		{
			EXPECT_EQ(std::make_pair(e.aux1, e.aux2), std::make_pair(77, 0));
		}

	// Attach: what it makes is -1 in both integers; material ids shift by the offset.
	PatchMesh other = patchGrid(1, 1);
	other.verts[0].aux1 = 5;
	other.patches[0].setMatID(2);
	const int before = m.numVerts;
	m.Attach(&other, 3);
	EXPECT_EQ(m.numVerts, before + 4);
	EXPECT_EQ(m.numPatches, 3);
	EXPECT_EQ(m.patches[2].getMatID(), 5);
	EXPECT_EQ(m.verts[size_t(before)].aux1, -1);
	EXPECT_EQ(m.verts[1].aux1, 100);
	EXPECT_TRUE(m.buildLinkages());
}

TEST(HostPatchMesh, WeldSaysWhetherItMerged)
{
	// Two separate unit squares side by side: their touching corners weld.
	PatchMesh m = patchGrid(1, 1);
	PatchMesh right = patchGrid(1, 1);
	right.Transform(TransMatrix(Point3(1.001f, 0, 0)));
	m.Attach(&right, 0);
	m.verts[0].aux1 = 9;
	m.vertSel.SetAll();
	EXPECT_FALSE(m.Weld(0.0001f));
	EXPECT_EQ(m.numVerts, 8);
	// The host's integers name the indices before the edit.
	EXPECT_EQ(m.verts[7].aux2, 7);
	EXPECT_EQ(m.patches[1].aux2, 1);
	EXPECT_TRUE(m.Weld(0.01f));
	EXPECT_EQ(m.numVerts, 6);
	EXPECT_EQ(m.vertSel.GetSize(), 6);
	EXPECT_EQ(m.getNumEdges(), 7);
	EXPECT_EQ(m.verts[0].aux1, 9);
	// The survivors keep the indices they had.
	EXPECT_EQ(m.verts[4].aux2, 5);
	for (const Patch& p : m.patches)
		for (int k = 0; k < 4; ++k)
		{
			EXPECT_LT(p.v[k], 6);
		}
	// Identical-only welds nothing apart by a hair.
	PatchMesh h = patchGrid(1, 1);
	PatchMesh h2 = patchGrid(1, 1);
	h2.Transform(TransMatrix(Point3(1.0001f, 0, 0)));
	h.Attach(&h2, 0);
	h.vertSel.SetAll();
	EXPECT_FALSE(h.Weld(1.f, TRUE));
}

TEST(HostPatchMesh, ExtrusionAndBevelPlaceTheSelectionAtTheTotalAmount)
{
	PatchMesh m = patchGrid(2, 1);
	m.computeInteriors();
	m.buildLinkages();
	m.patchSel.Set(0);
	m.CreateExtrusion(4, FALSE);
	EXPECT_TRUE(m.patchSel[0]);
	EXPECT_FALSE(m.patchSel[1]);
	// Four border edges of the one patch: four side patches.
	EXPECT_EQ(m.numPatches, 6);
	EXPECT_EQ(m.numVerts, 10);
	EXPECT_TRUE(m.buildLinkages());
	const Point3 n = m.PatchNormal(0);
	const Point3 at = m.verts[size_t(m.patches[0].v[0])].p;
	m.MoveNormal(2.f, FALSE, 4);
	m.MoveNormal(1.f, FALSE, 4);
	expectNear(m.verts[size_t(m.patches[0].v[0])].p, at + n * 1.f);
	expectNear(m.patches[0].interp(&m, 0.5f, 0.5f), Point3(0.5f, 0.5f, 0) + n);
	// The unselected patch did not move.
	expectNear(m.patches[1].interp(&m, 0.5f, 0.5f), Point3(1.5f, 0.5f, 0));
	for (int i = 2; i < m.numVerts; ++i)
	{
		EXPECT_EQ(m.verts[size_t(i)].aux2, -1);
	}

	m.CreateBevel();
	const Point3 corner = m.verts[size_t(m.patches[0].v[0])].p;
	m.Bevel(0.5f, 0, 0);
	m.Bevel(0.25f, 0, 0);
	const Point3 centre = (m.verts[size_t(m.patches[0].v[0])].p + m.verts[size_t(m.patches[0].v[2])].p) * 0.5f;
	EXPECT_NEAR((m.verts[size_t(m.patches[0].v[0])].p - corner).Length(), 0.25f, 1e-5f);
	expectNear(centre, Point3(0.5f, 0.5f, 0) + n);
	// Nothing selected: nothing to extrude.
	PatchMesh none = patchGrid(1, 1);
	none.buildLinkages();
	none.CreateExtrusion(4, FALSE);
	none.MoveNormal(1, FALSE, 4);
	EXPECT_EQ(none.numPatches, 1);
}

TEST(HostPatchMesh, TypesSelectionsAndMaps)
{
	PatchMesh m = patchGrid(2, 2);
	m.buildLinkages();
	m.patchSel.Set(0), m.patchSel.Set(3);
	EXPECT_TRUE(m.SelPatchesSameType());
	m.patches[3].SetAuto(FALSE);
	EXPECT_FALSE(m.SelPatchesSameType());
	m.vertSel.Set(0), m.vertSel.Set(8);
	m.ChangeVertType(-1, PVERT_COPLANAR);
	EXPECT_EQ(m.verts[8].GetType(), PVERT_COPLANAR);
	EXPECT_EQ(m.verts[4].GetType(), PVERT_CORNER);
	EXPECT_TRUE(m.SelVertsSameType());
	m.ChangeVertType(8, PVERT_CORNER);
	EXPECT_FALSE(m.SelVertsSameType());
	// The vertices each level moves.
	m.selLevel = PATCH_PATCH;
	EXPECT_EQ(m.VertexTempSel().NumberSet(), 7);
	m.selLevel = PATCH_VERTEX;
	EXPECT_EQ(m.VertexTempSel().NumberSet(), 2);
	m.selLevel = PATCH_EDGE;
	m.edgeSel.Set(0);
	EXPECT_EQ(m.VertexTempSel().NumberSet(), 2);
	// Channels -2 to n - 1.
	EXPECT_EQ(m.getNumMaps(), 1);
	EXPECT_TRUE(m.setNumMapVerts(-2, 4));
	EXPECT_EQ(m.getNumMapVerts(-2), 4);
	EXPECT_TRUE(m.setNumMapVerts(3, 2));
	EXPECT_EQ(m.getNumMaps(), 4);
	m.mapVerts(3)[1] = Point3(0.5f, 0.25f, 0);
	EXPECT_EQ(m.mapVerts(3)[1].p, Point3(0.5f, 0.25f, 0));
	EXPECT_EQ(m.mapVerts(7), nullptr);
	EXPECT_FALSE(m.ArePatchesCurvedMapped(0, 3));
	m.setNumMapPatches(3, m.numPatches);
	m.mapPatches(3)[0].handles[0] = 1;
	EXPECT_TRUE(m.ArePatchesCurvedMapped(0, 3));
	m.ApplyUVWMap(0, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 1);
	ASSERT_EQ(m.getNumMapVerts(1), m.numVerts);
	expectNear(m.mapVerts(1)[8].p, Point3(2.5f, 2.5f, 0));
	EXPECT_EQ(m.mapPatches(1)[3].tv[2], m.patches[3].v[2]);
	// Hooks: a hooked vertex sits on its edge's middle; a hook naming nothing goes.
	m.hooks = {{4, m.patches[0].edge[0]}, {4, 999}};
	m.HookFixTopology();
	ASSERT_EQ(m.hooks.size(), 1u);
	expectNear(m.verts[4].p, Point3(0, 0.5f, 0));
}

TEST(HostPatchMesh, TessellationChunks)
{
	TessApprox t;
	t.type = TESS_SPATIAL;
	t.u = 7, t.edge = 3.5f, t.maxTris = 9;
	ISave s;
	ASSERT_EQ(t.Save(&s), IO_OK);
	TessApprox back;
	ILoad l(s.Bytes());
	ASSERT_EQ(back.Load(&l), IO_OK);
	EXPECT_TRUE(back == t);
	std::vector<uint8_t> cut(s.Bytes().begin(), s.Bytes().end() - 3);
	ILoad lc(cut);
	EXPECT_EQ(TessApprox().Load(&lc), IO_ERROR);
}
