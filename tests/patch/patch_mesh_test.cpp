/*
 * Tests the user data an FPatchMesh carries beside a patch mesh: its chunk format, the pooled
 * arrays behind it, the tile tools, and the partial states that put a change back or apply it
 * again. The chunk tests build byte records by hand with CBytes, pass them through loadPayload,
 * and compare either the fields or the bytes that savedPayload returns. A new object can take over
 * a pooled array with its old content, so the chunk tests empty or fill each object before loading
 * into it.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "patch_fixture.h"
#include "patch_mod_data.h"
#include "path_mesh_alloc.h"
#include "test_support.h"
#include "vyx/misc/crt_rand.h"
#include "vyx_3dsmax_shared.h"
#include "vyx_patch_mesh.h"

using namespace VXPATCHTEST;
using namespace VXMISC;

namespace
{

constexpr USHORT Chunk = 0x2000;

// Little-endian fields appended one after the other.
struct CBytes
{
	std::vector<uint8_t> Data;
	template <class T> CBytes& put(T v)
	{
		// Widening to 64 bits keeps the sign, so an int32_t of -3 goes out as FD FF FF FF. The
		// byte count comes from T, which is why callers spell out the type of each field.
		for (size_t i = 0; i < sizeof(T); ++i)
			Data.push_back(uint8_t(uint64_t(v) >> (8 * i)));
		return *this;
	}
};

std::vector<uint8_t> inChunk(const std::vector<uint8_t>& payload)
{
	ISave s;
	s.BeginChunk(Chunk);
	ULONG n = 0;
	s.Write(payload.data(), ULONG(payload.size()), &n);
	s.EndChunk();
	return s.Bytes();
}

IOResult loadPayload(FPatchMesh& data, const std::vector<uint8_t>& payload)
{
	// The chunk has to be opened first, since Load reads the payload of the chunk that is current.
	ILoad l(inChunk(payload));
	EXPECT_EQ(l.OpenChunk(), IO_OK);
	return data.Load(&l);
}

std::vector<uint8_t> savedPayload(FPatchMesh& data)
{
	// No chunk is begun here, so the result is the bare payload: it compares directly with CBytes
	// data and can go back into loadPayload.
	ISave s;
	EXPECT_EQ(data.Save(&s), IO_OK);
	return s.Bytes();
}

// A user data object holding nothing, whatever its pooled arrays held before.
void makeEmpty(FPatchMesh& data)
{
	data.SetUIPatchSize(0);
	data.SetUIVertexSize(0);
}

// One patch of exponents (1, 1) with distinct tiles and colours, one bound vertex.
void fillSample(FPatchMesh& data)
{
	makeEmpty(data);
	data.SetUIPatchSize(2);
	data.SetUIVertexSize(2);
	UI_PATCH& p = data.getUIPatch(0);
	p.Init(1, 1, false);
	for (int t = 0; t < 4; ++t)
	{
		// The four tiles have 0, 1, 2 and 3 layers, yet all three layers are filled in each,
		// because the record stores the unused ones as well.
		tileDesc& d = p.getTileDesc(t);
		d.NumLayers = uint16(t % 4);
		for (int l = 0; l < 3; ++l)
		{
			d.Layer[l].Tile = uint16(100 * t + l);
			d.Layer[l].Rotate = uint8((t + l) & 3);
		}
		d.setCase(t);
		d.setDisplace(15 - t);
	}
	for (int c = 0; c < 9; ++c)
		p.setColor(c, 0x010203u * uint32(c + 1));
	p.setEdgeFlag(1, true);
	// The top bit shows that the whole 32-bit word is stored, not just a yes or no.
	p.EdgeFlag[3] = 0x80000000u;
	// Unequal exponents, 1 by 4 tiles, would expose a load that swaps the two.
	data.getUIPatch(1).Init(0, 2, false);
	UI_VERTEX::CBinding& b = data.getUIVertex(1).Binding;
	b = UI_VERTEX::CBinding{1, BIND_75, 3, 1, 7, 0xffff, 9, 10, 11, 12};
	// These five settings all differ from those in the empty record (0, 1, 0, 1, 0), so a setting
	// the load skipped would show.
	data.TileSteps = -3;
	data.TileMode = false;
	data.KeepMapping = true;
	data.Transitions = 3;
	data.SelLevel = 4;
}

// A record of an older version for one patch of exponents (1, 1) and one vertex: tiles with one
// layer and case 2 (where stored), colours 0x0A0B0C + c, edge words 1, 0, 0, 1.
std::vector<uint8_t> oldRecord(uint32_t version)
{
	// The damage tests rely on these offsets: version at 0, patch count at 4, exponents at 8 and
	// 12, tile count at 16, first tile at 20.
	CBytes b;
	b.put<uint32_t>(version).put<uint32_t>(1).put<int32_t>(1).put<int32_t>(1).put<uint32_t>(4);
	for (int t = 0; t < 4; ++t)
	{
		// Tiles of versions 1 and 2 are two 32-bit words, and the load is expected to turn them
		// into empty tiles.
		if (version < 3)
		{
			b.put<uint32_t>(1).put<uint32_t>(2);
			continue;
		}
		b.put<uint16_t>(1);
		// The word is 2 + 40 = 42, with the case in the low three bits. The 5 above them must not
		// reach the result: up to version 8 the expected displacement is a random draw.
		if (version >= 5)
			b.put<uint16_t>(2 | (5 << 3));
		if (version >= 9)
			b.put<uint8_t>(5);
		b.put<uint8_t>(0).put<uint8_t>(0).put<uint8_t>(0);
		// All three layers are written though the layer count is 1. A version 9 tile thus takes 2
		// + 2 + 1 + 3 + 3 * 8 = 32 bytes.
		for (int l = 0; l < 3; ++l)
			b.put<uint32_t>(uint32_t(40 + t)).put<int32_t>(1);
	}
	// Colours sit on the tile corners, so 2 x 2 tiles have 3 x 3 of them.
	b.put<uint32_t>(9);
	for (uint32_t c = 0; c < 9; ++c)
		b.put<uint32_t>(0x0A0B0C + c);
	if (version >= 7)
		b.put<uint32_t>(1).put<uint32_t>(0).put<uint32_t>(0).put<uint32_t>(1);
	b.put<uint32_t>(1).put<uint8_t>(1).put<uint32_t>(BIND_SINGLE);
	// Running values make a shifted field visible: the conversion test expects 0 in nEdge and 6 in
	// nVecT.
	for (uint32_t f = 0; f < 7; ++f)
		b.put<uint32_t>(f);
	b.put<uint32_t>(BIND_SINGLE).put<uint32_t>(0x10005);
	b.put<int32_t>(2).put<uint8_t>(1).put<uint8_t>(0);
	// Only versions 4 and 9 store the transitions; for the others the load has to leave the value
	// 1.
	if (version == 4 || version == 9)
		b.put<int32_t>(2);
	b.put<int32_t>(3);
	return b.Data;
}

} // namespace

typedef CPatchTest FPatchMeshTest;

TEST_F(FPatchMeshTest, EmptyRecordIsVersionCountsAndSettings)
{
	FPatchMesh data;
	makeEmpty(data);
	CBytes expected;
	expected.put<uint32_t>(9).put<uint32_t>(0).put<uint32_t>(0).put<int32_t>(0).put<uint8_t>(1).put<uint8_t>(0);
	expected.put<int32_t>(1).put<int32_t>(0);
	EXPECT_EQ(savedPayload(data), expected.Data);
	FPatchMesh back;
	// Loading over a filled object shows that the counts of the record replace the old sizes.
	fillSample(back);
	ASSERT_EQ(loadPayload(back, expected.Data), IO_OK);
	EXPECT_EQ(back.getUIPatchSize(), 0);
	EXPECT_EQ(back.getUIVertexSize(), 0);
}

TEST_F(FPatchMeshTest, VersionNineRoundTripsEveryField)
{
	FPatchMesh data;
	fillSample(data);
	const std::vector<uint8_t> bytes = savedPayload(data);
	FPatchMesh back;
	makeEmpty(back);
	// Set to FOREVER so that the NEVER expected below can only come from the load.
	back.ValidGeom = back.ValidBindingPos = FOREVER;
	ASSERT_EQ(loadPayload(back, bytes), IO_OK);
	// UIPatch and UIVertex point to pooled arrays, a different one for each live object, so the
	// contents are compared and not the pointers.
	EXPECT_TRUE(*back.UIPatch == *data.UIPatch);
	EXPECT_TRUE(*back.UIVertex == *data.UIVertex);
	EXPECT_EQ(back.TileSteps, -3);
	EXPECT_FALSE(back.TileMode);
	EXPECT_TRUE(back.KeepMapping);
	EXPECT_EQ(back.Transitions, 3);
	EXPECT_EQ(back.SelLevel, 4);
	// The selection has 256 bits per patch whatever its exponents, although these two patches have
	// only 4 tiles each.
	EXPECT_EQ(back.TileSel.GetSize(), 2 * 256);
	for (const Interval* i : {&back.ValidGeom, &back.ValidTopo, &back.ValidTexmap, &back.ValidSelect,
	                          &back.ValidDisplay, &back.ValidBindingPos, &back.ValidBindingInfo})
		EXPECT_EQ(*i, NEVER);
	EXPECT_EQ(savedPayload(back), bytes);
}

TEST_F(FPatchMeshTest, OlderRecordsAreConverted)
{
	for (uint32_t version = 1; version <= 9; ++version)
	{
		FPatchMesh data;
		makeEmpty(data);
		// Versions 3 to 8 store no displacement, so the load draws one from the C runtime
		// generator for each tile. A second generator with the same seed predicts the draws;
		// nothing else may draw between the seeding and the load.
		crtSrand(4321);
		CCrtRandom expectedRand(4321);
		ASSERT_EQ(loadPayload(data, oldRecord(version)), IO_OK) << version;
		ASSERT_EQ(data.getUIPatchSize(), 1);
		const UI_PATCH& p = data.getUIPatch(0);
		EXPECT_EQ(p.Log2TilesU, 1);
		for (int t = 0; t < 4; ++t)
		{
			const tileDesc& d = p.getTileDesc(t);
			EXPECT_EQ(d.NumLayers, version >= 3 ? 1 : 0) << version;
			EXPECT_EQ(d.getCase(), version >= 5 ? 2 : 0) << version;
			// next() runs only for versions 3 to 8, once per tile in tile order, which keeps both
			// generators in step. The mask limits the result to 0..7.
			const int displace = version >= 9 ? 5 : version >= 3 ? int(expectedRand.next() & 7) : 0;
			EXPECT_EQ(d.getDisplace(), displace) << version;
			if (version >= 3)
			{
				EXPECT_EQ(d.Layer[2].Tile, 40 + t);
			}
		}
		// Colour 4 is 0x0A0B0C + 4 = 0x0A0B10. Before version 6 the stored colours are passed over
		// and white is expected.
		EXPECT_EQ(p.getColor(4), version >= 6 ? 0x0A0B10u : 0xFFFFFFu) << version;
		EXPECT_EQ(p.getEdgeFlag(0), version >= 7) << version;
		EXPECT_EQ(data.Transitions, version == 4 || version == 9 ? 2 : 1) << version;
		EXPECT_EQ(data.SelLevel, 3);
		const UI_VERTEX::CBinding& b = data.getUIVertex(0).Binding;
		EXPECT_EQ(b.nType, BIND_SINGLE);
		EXPECT_EQ(b.nEdge, 0);
		EXPECT_EQ(b.nVecT, 6);
		EXPECT_EQ(b.nPrimary, 5);
	}
}

TEST_F(FPatchMeshTest, DamagedRecordsLeaveTheObjectAsItWas)
{
	std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
	// Each case is a valid version 9 record with a single byte changed, so a refusal can have only
	// that one cause.
	auto patched = [&](const char* name, size_t at, uint8_t value)
	{
		std::vector<uint8_t> r = oldRecord(9);
		r[at] = value;
		cases.emplace_back(name, r);
	};
	patched("version 0", 0, 0);
	patched("version 10", 0, 10);
	patched("exponent 5", 8, 5);
	patched("tile count", 16, 3);
	patched("layers 4", 20, 4);
	// Byte 7 is the high byte of the little-endian patch count, so 1 becomes 0x40000001, far more
	// patches than the record has bytes for.
	patched("huge patch count", 7, 0x40);
	const std::vector<uint8_t> full = oldRecord(9);
	std::vector<uint8_t> colours = full;
	// The colour count follows the four tiles of 32 bytes.
	colours[20 + 4 * 32] = 10;
	cases.emplace_back("colour count", colours);
	// The cuts fall inside the version, the first tile, the fourth tile and the final selection
	// level. The last one fails only after everything else was read, so the load may not touch the
	// object before the whole record has proved good.
	for (size_t cut : {size_t(2), size_t(30), full.size() / 2, full.size() - 1})
		cases.emplace_back("truncated", std::vector<uint8_t>(full.begin(), full.begin() + long(cut)));

	for (const auto& [name, bytes] : cases)
	{
		FPatchMesh data;
		fillSample(data);
		const std::vector<uint8_t> before = savedPayload(data);
		EXPECT_EQ(loadPayload(data, bytes), IO_ERROR) << name;
		EXPECT_EQ(savedPayload(data), before) << name;
		// A refused load must not invalidate what was built from the old data either.
		EXPECT_EQ(data.ValidBindingPos, FOREVER) << name;
	}
}

// With true as its third argument Init keeps the tiles and colours both grid sizes share, matched
// by column and row; with false it starts afresh.
TEST(UIPatch, InitKeepsTheCommonGrid)
{
	UI_PATCH p;
	p.Init(2, 2, false);
	for (int t = 0; t < 16; ++t)
	{
		p.getTileDesc(t).NumLayers = 1;
		p.getTileDesc(t).Layer[0].Tile = uint16(t);
	}
	for (int c = 0; c < 25; ++c)
		p.setColor(c, uint32(c));

	UI_PATCH bigger = p;
	bigger.Init(3, 3, true);
	int kept = 0, white = 0;
	for (int v = 0; v < 8; ++v)
		for (int u = 0; u < 8; ++u)
		{
			// The row length changes from 4 to 8, so tile (1, 1) moves from index 5 to index 9.
			// Copying by plain index would fail here.
			const tileDesc& d = bigger.getTileDesc(v * 8 + u);
			if (u < 4 && v < 4)
				kept += d.NumLayers == 1 && d.Layer[0].Tile == v * 4 + u;
			else
				EXPECT_TRUE(d.isEmpty());
		}
	for (int v = 0; v <= 8; ++v)
		for (int u = 0; u <= 8; ++u)
		{
			const uint32 c = bigger.getColor(v * 9 + u);
			if (u <= 4 && v <= 4)
				EXPECT_EQ(c, uint32(v * 5 + u));
			else
				white += c == 0xFFFFFF;
		}
	EXPECT_EQ(kept, 16);
	// 9 x 9 colours less the 5 x 5 kept ones leaves 56 white.
	EXPECT_EQ(white, 56);

	// Shrinking renumbers too: colour (2, 2) was 2 * 5 + 2 = 12 in the old grid and is 2 * 3 + 2 =
	// 8 in the new one.
	UI_PATCH smaller = p;
	smaller.Init(1, 1, true);
	EXPECT_EQ(smaller.getTileDesc(3).Layer[0].Tile, 5); // (1, 1)
	EXPECT_EQ(smaller.getColor(8), 12u);                // (2, 2)

	UI_PATCH fresh = p;
	fresh.Init(4, 4, false);
	for (int t = 0; t < 256; ++t)
		EXPECT_TRUE(fresh.getTileDesc(t).isEmpty());
	for (int c = 0; c < 289; ++c)
		EXPECT_EQ(fresh.getColor(c), 0xFFFFFFu);
}

TEST_F(FPatchMeshTest, PooledArraysComeBackAsTheyWereLeft)
{
	const std::vector<UI_PATCH>* array = nullptr;
	{
		FPatchMesh first;
		makeEmpty(first);
		first.SetUIPatchSize(3);
		first.getUIPatch(2).setColor(0, 0xABCDEF);
		first.getUIPatch(0).setColor(0, 0x123456);
		// The address is noted before the scope ends, where the destructor hands the array back
		// for the next object to take.
		array = first.UIPatch;
	}
	FPatchMesh next;
	ASSERT_EQ(next.UIPatch, array);
	ASSERT_EQ(next.getUIPatchSize(), 3);
	EXPECT_EQ(next.getUIPatch(2).getColor(0), 0xABCDEFu);
	next.SetUIPatchSize(1);
	EXPECT_EQ(next.getUIPatch(0).getColor(0), 0x123456u);
	// The array of next is still in use, so the copy has to get one of its own with equal content.
	FPatchMesh copy(next);
	EXPECT_NE(copy.UIPatch, next.UIPatch);
	EXPECT_TRUE(*copy.UIPatch == *next.UIPatch);
}

TEST_F(FPatchMeshTest, PlugInsShareOneAllocator)
{
	// RTLD_LOCAL keeps the symbols of one plug-in from resolving those of the other, so a common
	// allocator cannot come about just through symbol lookup.
	void* a = dlopen(VYX_TEST_PATCH_PLUGIN_A, RTLD_NOW | RTLD_LOCAL);
	void* b = dlopen(VYX_TEST_PATCH_PLUGIN_B, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(a, nullptr) << dlerror();
	ASSERT_NE(b, nullptr) << dlerror();
	typedef void* (*TAllocator)();
	typedef const void* (*TUse)(int);
	auto allocatorA = reinterpret_cast<TAllocator>(dlsym(a, "patchPluginAllocator"));
	auto allocatorB = reinterpret_cast<TAllocator>(dlsym(b, "patchPluginAllocator"));
	auto useA = reinterpret_cast<TUse>(dlsym(a, "patchPluginUseArray"));
	auto useB = reinterpret_cast<TUse>(dlsym(b, "patchPluginUseArray"));
	ASSERT_TRUE(allocatorA && allocatorB && useA && useB);
	EXPECT_EQ(allocatorA(), allocatorB());
	EXPECT_EQ(allocatorA(), static_cast<void*>(&GetAllocator()));
	// An array one plug-in hands back is the next one the other gets.
	const void* fromA = useA(5);
	// Only addresses are compared: the object that held the array is gone once the call returns,
	// so the pointer must not be followed. The differing sizes, 5 and 2, do not matter to the
	// reuse.
	EXPECT_EQ(useB(2), fromA);
	// Both stay loaded, as the host keeps its plug-ins: their engine state lives as long as they do.
}

TEST_F(FPatchMeshTest, ConstructionFromAMeshSizesTheUserData)
{
	const PatchMesh mesh = quadMesh({TQuad{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, TQuad{{{1, 0}, {1, 1}, {2, 1}, {2, 0}}}});
	PatchMesh copy = mesh;
	FPatchMesh data(&copy);
	ASSERT_EQ(data.getUIPatchSize(), 2);
	// The two quads share the edge at x = 1, so there are 4 + 4 - 2 = 6 vertices.
	EXPECT_EQ(data.getUIVertexSize(), 6);
	EXPECT_EQ(data.getUIPatch(1).getTileSize(), 256);
	EXPECT_EQ(data.TileSel.GetSize(), 512);
	EXPECT_EQ(data.ValidGeom, NEVER);
	EXPECT_EQ(data.ValidBindingInfo, FOREVER);
	EXPECT_EQ(data.BuildStamp, -1);
}

TEST_F(FPatchMeshTest, RegistryValuesOfTheTileTools)
{
	EXPECT_EQ(GetBankPathFromRegistry(), "");
	EXPECT_EQ(GetTileSetFromRegistry(), -1);
	EXPECT_EQ(SetBankPathInRegistry("/data/banks/landscape.bank"), 0);
	EXPECT_EQ(SetTileSetInRegistry(7), 0);
	EXPECT_EQ(GetBankPathFromRegistry(), "/data/banks/landscape.bank");
	EXPECT_EQ(GetTileSetFromRegistry(), 7);
	VXWIN::CRegValue raw;
	ASSERT_TRUE(
	    VXWIN::CRegistry::instance().queryValue(VXWIN::HKeyCurrentUser, TILE_BENCH_REGISTRY_KEY, "Bank Path", raw));
	EXPECT_EQ(raw.Type, uint32(VXWIN::RegSz));
	// The stored string includes its terminating zero, hence the + 1.
	EXPECT_EQ(raw.Data.size(), std::strlen("/data/banks/landscape.bank") + 1);

	// A path longer than the old 256-byte buffer reads whole; a tile set value of another size is -1.
	const std::string longPath(400, 'p');
	SetBankPathInRegistry(longPath);
	EXPECT_EQ(GetBankPathFromRegistry(), longPath);
	VXWIN::CRegValue shortValue;
	shortValue.Type = VXWIN::RegBinary;
	shortValue.Data = {1, 0};
	VXWIN::CRegistry::instance().setValue(VXWIN::HKeyCurrentUser, TILE_BENCH_REGISTRY_KEY, "Tileset Set", shortValue);
	EXPECT_EQ(GetTileSetFromRegistry(), -1);
}

TEST_F(FPatchMeshTest, VertexEdgeTableListsEachVertexsEdges)
{
	const PatchMesh mesh = quadMesh({TQuad{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, TQuad{{{1, 0}, {1, 1}, {2, 1}, {2, 0}}}});
	CVertexEdgeTable& table = vertexEdgeTable();
	// The lookups below answer for the mesh last built, so build comes first.
	table.build(mesh);
	// Six vertices and seven edges give 26 entries: two for each vertex, and two for each edge,
	// which is listed at both its ends.
	EXPECT_EQ(table.table().size(), size_t(2 * 6 + 2 * 7));
	for (int v = 0; v < mesh.numVerts; ++v)
	{
		const uint32 n = table.getEdgeCount(v);
		const Point3 p = mesh.verts[size_t(v)].p;
		// The two vertices on the shared line x = 1 also meet the edge of the second quad.
		EXPECT_EQ(n, p.x == 1.f ? 3u : 2u) << v;
		const uint32* edges = table.getEdges(v);
		for (uint32 i = 0; i < n; ++i)
		{
			EXPECT_TRUE(EdgeHasVertex(v, int(edges[i]), mesh));
			if (i > 0)
			{
				EXPECT_LT(edges[i - 1], edges[i]);
			}
		}
	}
	EXPECT_FALSE(EdgeHasVertex(0, 99, mesh));
}

TEST_F(FPatchMeshTest, SelectedTileCentre)
{
	PatchMesh mesh = quadMesh({TQuad{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}});
	FPatchMesh data(&mesh);
	data.getUIPatch(0).Init(1, 1, false);
	INode node;
	node.SetNodeTM(0, TransMatrix(Point3(10, 0, 0)));
	// Starts as true so that the call has to clear it when no tile is selected.
	bool found = true;
	data.GetTileSelCenter(mesh, 0, &node, found);
	EXPECT_FALSE(found);
	// Tile (1, 0): u from 0.5 to 1, v from 0 to 0.5; u runs towards corner 1 at (0, 1).
	data.TileSel.Set(0 * 256 + 0 * 16 + 1);
	const Point3 c = data.GetTileSelCenter(mesh, 0, &node, found);
	EXPECT_TRUE(found);
	// The centre expected is that of the box around the four tile corners, not a point evaluated
	// in the middle of the tile.
	Box3 box;
	for (const auto& [u, v] : {std::pair(0.5f, 0.f), std::pair(1.f, 0.f), std::pair(1.f, 0.5f), std::pair(0.5f, 0.5f)})
		box += mesh.patches[0].interp(&mesh, u, v);
	const Point3 local = box.Center();
	EXPECT_NEAR(c.x, local.x + 10, 1e-5);
	EXPECT_NEAR(c.y, local.y, 1e-5);
	Matrix3 tm;
	data.GetTileSelTM(tm, mesh, 0, &node, found);
	EXPECT_NEAR(tm.GetTrans().x, c.x, 1e-5);
	EXPECT_NEAR(tm.GetTrans().y, c.y, 1e-5);
}

namespace
{
// The validity intervals, TileSel and KeepMapping take no part in this comparison.
bool sameData(const FPatchMesh& a, const FPatchMesh& b)
{
	return *a.UIPatch == *b.UIPatch && *a.UIVertex == *b.UIVertex && *a.MapHit == *b.MapHit &&
	       a.DisplayMesh == b.DisplayMesh && a.DisplayMesh.selLevel == b.DisplayMesh.selLevel &&
	       a.DisplayMesh.dispFlags == b.DisplayMesh.dispFlags && a.TileSteps == b.TileSteps &&
	       a.TileMode == b.TileMode && a.Transitions == b.Transitions && a.BuildStamp == b.BuildStamp &&
	       a.SelLevel == b.SelLevel;
}
} // namespace

TEST_F(FPatchMeshTest, AKeptStateShrinksToWhatAChangeChangedAndPutsEitherSideBack)
{
	std::vector<TQuad> quads;
	for (int i = 0; i < 8; ++i)
		quads.push_back(TQuad{{{i, 0}, {i, 1}, {i + 1, 1}, {i + 1, 0}}});
	PatchMesh mesh = quadMesh(quads);
	FPatchMesh data(&mesh);
	mesh.computeInteriors();
	data.BuildMesh(0, mesh);
	// These checks guard the cases below: they write texture vertices 5 and 6, and set a texture
	// face's vertex to 1, which must not be its value already or nothing would change.
	ASSERT_FALSE(data.DisplayMesh.faces.empty());
	ASSERT_GT(data.DisplayMesh.getNumMapVerts(1), 6);
	ASSERT_NE(data.DisplayMesh.Map(1).tf.at(0).t[0], 1u);
	struct Case
	{
		const char* What;
		std::function<void(PatchMesh&, FPatchMesh&)> Change;
		bool MeshKept;
		// The patch records each side keeps: all of them when the counts differ.
		size_t Records, RedoRecords;
		// True where the state has to keep the display mesh whole. Changed materials or texture
		// vertices leave it false, though putting the state back must still restore them.
		bool DisplayKept = false;
	};
	const Case cases[] = {
	    {"a tile and a colour of patch 5",
	     [](PatchMesh&, FPatchMesh& f)
	     {
		     f.getUIPatch(5).getTileDesc(3).NumLayers = 1;
		     f.setColorAt(5, 1, 1, CRGBA(1, 2, 3, 255));
	     },
	     false, 1, 1},
	    {"a vertex and the tile steps",
	     [](PatchMesh& m, FPatchMesh& f)
	     {
		     m.verts[2].p.z = 4;
		     f.TileSteps = 3;
	     },
	     true, 0, 0},
	    {"the display mesh and patches 0 and 7",
	     [](PatchMesh&, FPatchMesh& f)
	     {
		     f.DisplayMesh = Mesh();
		     f.getUIPatch(0).Init(2, 2);
		     f.getUIPatch(7).setEdgeFlag(1, true);
	     },
	     false, 2, 2, true},
	    {"one patch more", [](PatchMesh&, FPatchMesh& f) { f.SetUIPatchSize(9); }, false, 8, 9},
	    {"a tile and its display faces' material",
	     [](PatchMesh&, FPatchMesh& f)
	     {
		     f.getUIPatch(2).getTileDesc(0).NumLayers = 1;
		     f.DisplayMesh.faces[3].setMatID(7);
		     f.DisplayMesh.faces[4].setMatID(7);
	     },
	     false, 1, 1},
	    {"a tile turned and its display faces' texture vertices",
	     [](PatchMesh&, FPatchMesh& f)
	     {
		     f.getUIPatch(4).getTileDesc(1).NumLayers = 1;
		     f.DisplayMesh.Map(1).tv[5] = UVVert(0.25f, 0.5f, 0);
		     f.DisplayMesh.Map(1).tv[6] = UVVert(0.75f, 0.5f, 0);
		     f.DisplayMesh.faces[2].setMatID(3);
	     },
	     false, 1, 1},
	    {"a texture face's vertex", [](PatchMesh&, FPatchMesh& f) { f.DisplayMesh.Map(1).tf[0].t[0] = 1; }, false, 0, 0,
	     true},
	    {"the display mesh's selection level and a face's vertex",
	     [](PatchMesh&, FPatchMesh& f)
	     {
		     f.DisplayMesh.selLevel = 2;
		     f.DisplayMesh.faces[0].v[1] = f.DisplayMesh.faces[0].v[2];
	     },
	     false, 0, 0, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.What);
		PatchMesh afterMesh = mesh;
		FPatchMesh after = data;
		c.Change(afterMesh, after);
		CPatchState before;
		// The order matters: take copies the whole state before the change, shrinkAgainst cuts it
		// to what differs from the state after, and sameParts then picks those same parts from the
		// state after.
		before.take(mesh, &data);
		before.shrinkAgainst(afterMesh, &after);
		EXPECT_FALSE(before.isWhole());
		EXPECT_EQ(before.patchRecords(), c.Records);
		EXPECT_EQ(before.keepsDisplayMesh(), c.DisplayKept);
		const CPatchState redo = before.sameParts(afterMesh, &after);
		EXPECT_EQ(redo.patchRecords(), c.RedoRecords);
		// Put back on the state after, the state before; and again after.
		PatchMesh m = afterMesh;
		FPatchMesh f = after;
		before.putOn(m, &f);
		EXPECT_TRUE(m == mesh);
		EXPECT_TRUE(sameData(f, data));
		// Works only because putOn has just restored the state before: redo holds the changed
		// parts alone and relies on the rest being there.
		redo.putOn(m, &f);
		EXPECT_TRUE(m == afterMesh);
		EXPECT_TRUE(sameData(f, after));
		EXPECT_EQ(c.MeshKept, !(afterMesh == mesh));
	}
}
