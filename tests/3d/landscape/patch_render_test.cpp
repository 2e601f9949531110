#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "driver_null.h"
#include "landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/tess_block.h"
#include "vyx/3d/texture_far.h"
#include "vyx/3d/texture_near.h"

using namespace VXMISC;
using namespace VX3D;
using VXTEST::makeSquarePatchInfo;

namespace
{

using G = CLandscapeGlobals;

// Planes that clip nothing.
const CPlane NoClip[4] = {CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1)};

class PatchRender : public VXTEST::CLandscapeTest
{
protected:
	PatchRender()
	{
		Land.init();
		// Every tile shares one diffuse texture, so each tile pass has one shared render pass.
		for (int i = 0; i < 256; ++i)
			Land.TileBank.getTile(Land.TileBank.createTile())->setFileName(CTile::diffuse, "tile.tga");
	}
	~PatchRender() override
	{
		Land.clear();
		for (CPlane& p : G::CurrentClipPlanes)
			p = CPlane();
	}

	void useVertexProgram(bool on)
	{
		Drv.Caps.VertexProgram = on;
		Drv.Caps.VertexProgramEmulated = !on;
	}

	// One flat patch of side 10 per tile with corner 0 at (x, y).
	CPatch& addPatch(uint16 id = 1, uint8 order = 4, float x = 0, float y = 0, bool threeLayers = false)
	{
		CPatchInfo pi = makeSquarePatchInfo(x, y, 10.f * order, order, order);
		if (threeLayers)
			for (CTileElement& te : pi.Tiles)
			{
				te.Tile[1] = 1;
				te.Tile[2] = 2;
			}
		CZone zone;
		zone.build(id, {pi}, {});
		EXPECT_TRUE(Land.addZone(zone));
		return *Land.getZone(id)->getPatch(0);
	}

	// One frame as the landscape model runs it.
	void frame(const CVector& eye, bool additive = false, const CPlane* planes = NoClip,
	           const std::vector<CPlane>& pyramid = {})
	{
		Land.setDriver(&Drv);
		Land.clip(eye, pyramid);
		Land.refine(eye);
		Land.render(eye, CVector(0, 1, 0), planes, additive);
	}

	// What breaks "a vertex holds a slot exactly when its patch, level and block are visible",
	// over every patch of the landscape; empty when nothing does.
	std::string checkSlots()
	{
		std::ostringstream err;
		std::set<uint32> far0, far1, tile;
		for (uint16 id : zoneIds())
		{
			CZone* z = Land.getZone(id);
			for (sint i = 0; i < z->getNumPatchs(); ++i)
			{
				CPatch& pa = *z->getPatch(i);
				if (pa.isRenderClipped())
					continue;
				const auto farList = [&](const CTessBlock& b, bool master)
				{
					for (CTessFarVertex* fv = b.FarVertexList.Root; fv; fv = CTessList<CTessFarVertex>::next(fv))
					{
						if (pa.Far0 > 0 && (master || b.visibleFar0()) && !far0.insert(fv->Far0Index).second)
							err << "Far0 index " << fv->Far0Index << " twice\n";
						if (pa.Far1 > 0 && (master || b.visibleFar1()) && !far1.insert(fv->Far1Index).second)
							err << "Far1 index " << fv->Far1Index << " twice\n";
					}
				};
				farList(pa.MasterBlock, true);
				for (const CTessBlock& b : pa.TessBlocks)
				{
					farList(b, false);
					if (pa.Far0 == 0 && b.visibleTile())
						for (CTessNearVertex* nv = b.NearVertexList.Root; nv; nv = CTessList<CTessNearVertex>::next(nv))
							if (!tile.insert(nv->TileIndex).second)
								err << "tile index " << nv->TileIndex << " twice\n";
				}
			}
		}
		if (far0.size() != Land.getFar0VBAllocator().getNumVerticesInUse())
			err << "Far0: " << far0.size() << " visible, " << Land.getFar0VBAllocator().getNumVerticesInUse()
			    << " slots\n";
		if (far1.size() != Land.getFar1VBAllocator().getNumVerticesInUse())
			err << "Far1: " << far1.size() << " visible, " << Land.getFar1VBAllocator().getNumVerticesInUse()
			    << " slots\n";
		if (tile.size() != Land.getTileVBAllocator().getNumVerticesInUse())
			err << "tile: " << tile.size() << " visible, " << Land.getTileVBAllocator().getNumVerticesInUse()
			    << " slots\n";
		return err.str();
	}

	std::vector<uint16> zoneIds()
	{
		std::vector<uint16> ids;
		Land.listZoneIds(ids);
		return ids;
	}

	CDriverNull Drv;
	CLandscape Land;
};

// ---------------------------------------------------------------------------------------------
// Tess blocks and face vectors.

TEST(FaceVectorAllocator, ListsHoldPowersOfTwoAndComeBackToTheirList)
{
	EXPECT_EQ(CFaceVectorAllocator::listOf(1), 0u);
	EXPECT_EQ(CFaceVectorAllocator::listOf(5), 3u);
	EXPECT_EQ(CFaceVectorAllocator::listOf(8), 3u);
	EXPECT_EQ(CFaceVectorAllocator::listOf(9), 4u);
	EXPECT_EQ(CFaceVectorAllocator::blockBytes(3), 100u);
	CFaceVectorAllocator alloc;
	uint32* fv = alloc.createFaceVector(5);
	EXPECT_EQ(fv[0], 5u);
	alloc.deleteFaceVector(fv);
	EXPECT_EQ(alloc.getNumFree(3), 1u);
	// The 7-triangle vector takes the same block back.
	EXPECT_EQ(alloc.createFaceVector(7), fv);
	EXPECT_EQ(alloc.getNumFree(3), 0u);
	alloc.deleteFaceVector(fv);
	alloc.purge();
	EXPECT_EQ(alloc.getNumFree(3), 0u);
}

// Blocks up to the cut size lie side by side in large pages, each on 16 bytes; bigger ones come
// alone; every block holds its whole vector, and all come back whole.
TEST(FaceVectorAllocator, SmallBlocksAreCutFromLargePagesInTurn)
{
	CFaceVectorAllocator alloc;
	const auto addr = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
	std::vector<uint32*> fvs;
	for (uint32 n : {1u, 2u, 3u, 100u, 5000u, 1u})
		fvs.push_back(alloc.createFaceVector(n));
	EXPECT_EQ(addr(fvs[0]) % LargePage, 0u);
	EXPECT_EQ(addr(fvs[1]), addr(fvs[0]) + 16);
	EXPECT_EQ(addr(fvs[2]), addr(fvs[1]) + 32);
	EXPECT_EQ(addr(fvs[3]), addr(fvs[2]) + 64);
	EXPECT_GT(CFaceVectorAllocator::blockBytes(CFaceVectorAllocator::listOf(5000)), CFaceVectorAllocator::MaxCutBytes);
	EXPECT_EQ(addr(fvs[5]), addr(fvs[3]) + 1552);
	for (uint32* fv : fvs)
	{
		const uint32 n = fv[0];
		for (uint32 i = 1; i <= 3 * n; ++i)
			fv[i] = i;
		EXPECT_EQ(fv[3 * n], 3 * n);
	}
	// A page's worth more starts one other page, where the first is full.
	int pageStarts = 0;
	for (size_t i = 0; i < LargePage / 1552; ++i)
	{
		fvs.push_back(alloc.createFaceVector(100));
		pageStarts += addr(fvs.back()) % LargePage == 0;
	}
	EXPECT_EQ(pageStarts, 1);
	for (uint32* fv : fvs)
		alloc.deleteFaceVector(fv);
	EXPECT_EQ(alloc.getNumFree(CFaceVectorAllocator::listOf(5000)), 1u);
	alloc.purge();
	EXPECT_EQ(alloc.getNumFree(CFaceVectorAllocator::listOf(100)), 0u);
	EXPECT_EQ(alloc.createFaceVector(3)[0], 3u);
}

TEST(TessBlock, ClipsBySphereAndFarDistance)
{
	CTessBlock b;
	EXPECT_TRUE(b.Clipped);
	b.extendBBox(CVector(0, 0, 0));
	b.extendBBox(CVector(2, 0, 0));
	b.updateBSphere();
	EXPECT_EQ(b.BoundingSphere.Center, CVector(1, 0, 0));
	EXPECT_EQ(b.BoundingSphere.Radius, 1.f);
	const CPlane saved[4] = {G::CurrentClipPlanes[0], G::CurrentClipPlanes[1], G::CurrentClipPlanes[2],
	                         G::CurrentClipPlanes[3]};
	struct Case
	{
		float d;
		bool clipped;
	};
	// Plane x + d = 0: the sphere touching it with its centre within the radius stays.
	for (const Case& c : {Case{0.f, false}, Case{-5.f, false}, Case{0.01f, true}, Case{5.f, true}})
		for (int slot = 0; slot < 4; ++slot)
		{
			for (CPlane& p : G::CurrentClipPlanes)
				p = CPlane(0, 0, 0, -1);
			G::CurrentClipPlanes[slot] = CPlane(1, 0, 0, c.d);
			b.resetClip();
			b.clip();
			EXPECT_EQ(b.Clipped, c.clipped) << c.d << " in plane " << slot;
			b.resetClip();
			b.clip(CClipPlanes4(G::CurrentClipPlanes));
			EXPECT_EQ(b.Clipped, c.clipped) << c.d << " in plane " << slot << ", four at once";
		}
	for (int i = 0; i < 4; ++i)
		G::CurrentClipPlanes[i] = saved[i];

	b.resetClip();
	b.clipFar(CVector(12, 0, 0), 10, 2);
	EXPECT_FALSE(b.FarOnly);
	b.clipFar(CVector(12.5f, 0, 0), 10, 2);
	EXPECT_TRUE(b.FarOnly);
	b.resetClip();
	b.clipFar(CVector(5, 0, 0), 10, 2);
	EXPECT_TRUE(b.NoFar1);
	EXPECT_TRUE(b.visibleFar0());
	EXPECT_FALSE(b.visibleFar1());
}

// The four planes at once clip as the planes one by one, on random planes and spheres, spheres
// whose radius is exactly a plane's distance among them.
TEST(TessBlock, ClipsAgainstFourPlanesAtOnceAsOneByOne)
{
	const CPlane saved[4] = {G::CurrentClipPlanes[0], G::CurrentClipPlanes[1], G::CurrentClipPlanes[2],
	                         G::CurrentClipPlanes[3]};
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> u(-100.f, 100.f);
	CTessBlock b;
	int clipped = 0;
	for (int trial = 0; trial < 4000; ++trial)
	{
		for (CPlane& p : G::CurrentClipPlanes)
		{
			CVector n(u(rng), u(rng), u(rng));
			n.normalize();
			p = CPlane(n.x, n.y, n.z, u(rng));
		}
		b.BoundingSphere.Center = CVector(u(rng), u(rng), u(rng));
		b.BoundingSphere.Radius = std::abs(u(rng)) * 0.5f;
		if (trial % 4 == 0)
			b.BoundingSphere.Radius = G::CurrentClipPlanes[trial / 4 % 4] * b.BoundingSphere.Center;
		b.resetClip();
		b.clip();
		const bool one = b.Clipped;
		b.resetClip();
		b.clip(CClipPlanes4(G::CurrentClipPlanes));
		EXPECT_EQ(b.Clipped, one) << trial;
		clipped += one;
	}
	// Both answers come up often.
	EXPECT_GT(clipped, 400);
	EXPECT_LT(clipped, 3600);
	for (int i = 0; i < 4; ++i)
		G::CurrentClipPlanes[i] = saved[i];
}

// A box extended by several points at once is, bit for bit, the box extended by them one by one:
// into an empty box, by points inside, on its faces, outside before or after points inside, and
// by a point with a coordinate that is not a number.
TEST(TessBlock, ExtendsByPointsAtOnceAsOneByOne)
{
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> u(-10.f, 10.f);
	const auto same = [](const CTessBlock& a, const CTessBlock& b)
	{
		return a.BoxEmpty == b.BoxEmpty &&
		       std::memcmp(&a.BoundingBox.getCenter(), &b.BoundingBox.getCenter(), sizeof(CVector)) == 0 &&
		       std::memcmp(&a.BoundingBox.getHalfSize(), &b.BoundingBox.getHalfSize(), sizeof(CVector)) == 0;
	};
	int grown = 0;
	for (int trial = 0; trial < 3000; ++trial)
	{
		CTessBlock one, all;
		if (trial % 5 != 0)
			for (CTessBlock* b : {&one, &all})
			{
				b->extendBBox(CVector(-3, -2, -1));
				b->extendBBox(CVector(4, 5, 6));
			}
		const CVector bmin = one.BoundingBox.getMin(), bmax = one.BoundingBox.getMax();
		CVector points[6];
		for (CVector& p : points)
		{
			const int kind = int(rng() % 8);
			if (kind == 0)
				p = CVector(u(rng), u(rng), u(rng));
			else if (kind < 4 && !one.BoxEmpty)
				p = CVector(rng() % 2 ? bmin.x : bmax.x, rng() % 2 ? bmin.y : bmax.y, rng() % 2 ? bmin.z : bmax.z);
			else
				p = CVector(0.5f + u(rng) * 0.1f, 1.5f + u(rng) * 0.1f, 2.5f + u(rng) * 0.1f);
		}
		if (trial % 97 == 0)
			points[rng() % 6].y = std::nanf("");
		const CVector* const at[6] = {&points[0], &points[1], &points[2], &points[3], &points[4], &points[5]};
		for (const CVector* p : at)
			one.extendBBox(*p);
		all.extendBBox(at, 6);
		EXPECT_TRUE(same(one, all)) << trial;
		grown += one.BoundingBox.getMin() != bmin || one.BoundingBox.getMax() != bmax;
	}
	// Boxes that grew and boxes that did not both came up.
	EXPECT_GT(grown, 300);
	EXPECT_LT(grown, 2700);
}

TEST(TessBlock, EmptyFaceListMakesNoVectorAndAQueuedBlockKeepsItsVectors)
{
	CFaceVectorAllocator alloc;
	CTessBlock root, b;
	b.createFaceVectorFar0(alloc);
	EXPECT_EQ(b.Far0FaceVector, nullptr);
	b.appendToModifyList(root, alloc);
	EXPECT_EQ(root.getNextToModify(), &b);
	b.Far1FaceVector = alloc.createFaceVector(2);
	// Already queued: nothing changes.
	b.appendToModifyList(root, alloc);
	EXPECT_NE(b.Far1FaceVector, nullptr);
	b.removeFromModifyList();
	EXPECT_EQ(root.getNextToModify(), nullptr);
	b.appendToModifyList(root, alloc);
	EXPECT_EQ(b.Far1FaceVector, nullptr);
}

// Blocks whose far face vectors are filled together (their face lists walked side by side, more
// blocks than one fill takes, lists of different lengths, one empty) hold each list's far indices
// in list order; a fill of Far0 only leaves the Far1 vectors as they were.
TEST(TessBlock, FaceVectorsFilledTogetherHoldEachListInOrder)
{
	CFaceVectorAllocator alloc;
	constexpr size_t NumBlocks = CTessBlock::MaxFarFills + 3;
	std::vector<CTessFarVertex> fars(3 * 40);
	for (size_t i = 0; i < fars.size(); ++i)
	{
		fars[i].Far0Index = uint32(1000 + i);
		fars[i].Far1Index = uint32(5000 + 7 * i);
	}
	std::vector<CTessFace> faces(40);
	std::vector<CTessBlock> blocks(NumBlocks);
	size_t next = 0;
	for (size_t b = 0; b < NumBlocks; ++b)
		for (size_t k = 0; k < (b * 5) % 7 && next < faces.size(); ++k, ++next)
		{
			CTessFace& f = faces[next];
			f.FVBase = &fars[3 * next];
			f.FVLeft = &fars[3 * next + 2];
			f.FVRight = &fars[3 * next + 1];
			blocks[b].FaceList.append(&f);
		}
	const auto expected = [](const CTessBlock& b, bool far1)
	{
		std::vector<uint32> v;
		for (const CTessFace* f = b.FaceList.Root; f; f = CTessList<CTessFace>::next(f))
			for (const CTessFarVertex* fv : {f->FVBase, f->FVLeft, f->FVRight})
				v.push_back(far1 ? fv->Far1Index : fv->Far0Index);
		return v;
	};
	const auto held = [](const uint32* fv) { return std::vector<uint32>(fv + 1, fv + 1 + 3 * fv[0]); };
	std::vector<CTessBlock*> all;
	for (CTessBlock& b : blocks)
	{
		b.createFaceVectorsFar(alloc, true, true, false);
		all.push_back(&b);
		if (b.Far1FaceVector)
			std::fill(b.Far1FaceVector + 1, b.Far1FaceVector + 1 + 3 * b.Far1FaceVector[0], 77u);
	}
	CTessBlock::fillFaceVectorsFar(all.data(), CTessBlock::MaxFarFills, true, false);
	CTessBlock::fillFaceVectorsFar(all.data() + CTessBlock::MaxFarFills, NumBlocks - CTessBlock::MaxFarFills, true,
	                               false);
	for (size_t b = 0; b < NumBlocks; ++b)
	{
		if (blocks[b].FaceList.empty())
		{
			EXPECT_EQ(blocks[b].Far0FaceVector, nullptr) << b;
			continue;
		}
		ASSERT_NE(blocks[b].Far0FaceVector, nullptr) << b;
		EXPECT_EQ(held(blocks[b].Far0FaceVector), expected(blocks[b], false)) << b;
		EXPECT_EQ(held(blocks[b].Far1FaceVector), std::vector<uint32>(3 * blocks[b].FaceList.size(), 77u)) << b;
	}
	CTessBlock::fillFaceVectorsFar(all.data() + 2, CTessBlock::MaxFarFills);
	for (size_t b = 2; b < 2 + CTessBlock::MaxFarFills; ++b)
		if (!blocks[b].FaceList.empty())
		{
			EXPECT_EQ(held(blocks[b].Far1FaceVector), expected(blocks[b], true)) << b;
		}
	for (CTessFace& f : faces)
		f.Prec = f.Next = nullptr;
}

TEST(TessList, AppendsAtTheHeadAndARemovedNodeCanComeBack)
{
	CTessList<CTessFarVertex> list;
	CTessFarVertex a, b;
	list.append(&a);
	list.append(&b);
	EXPECT_EQ(list.Root, &b);
	EXPECT_EQ(list.size(), 2);
	list.remove(&b);
	EXPECT_EQ(b.Prec, nullptr);
	EXPECT_EQ(b.Next, nullptr);
	EXPECT_EQ(list.Root, &a);
	list.append(&b);
	EXPECT_EQ(list.size(), 2);
	// Appending the root again is refused and not counted.
	VXTEST::CAssertCounter asserts;
	list.append(&b);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(list.size(), 2);
}

// A block's copies of its far and near vertices (source and slots, in list order) are its
// lists', after appends, removals, a refused append and a clear, and after a listed vertex took
// another source or slot and the block was told.
template <class Vertex, class Ref> void expectCopiesFollowTheList()
{
	CTessBlock block;
	CTessVertex sources[5];
	Vertex v[4];
	CTessList<Vertex>& list = [&block]() -> CTessList<Vertex>&
	{
		if constexpr (std::is_same_v<Vertex, CTessFarVertex>)
			return block.FarVertexList;
		else
			return block.NearVertexList;
	}();
	const auto slots = [](const auto& x)
	{
		if constexpr (std::is_same_v<Ref, CFarVertexRef>)
			return std::vector<uint32>{x.Far0Index, x.Far1Index};
		else
			return std::vector<uint32>{x.TileIndex};
	};
	const auto copy = [&]
	{
		std::vector<std::pair<const CTessVertex*, std::vector<uint32>>> order;
		if constexpr (std::is_same_v<Ref, CFarVertexRef>)
			for (const CFarVertexRef& r : block.farVertices())
				order.emplace_back(r.Source, slots(r));
		else
			for (const CNearVertexRef& r : block.nearVertices())
				order.emplace_back(r.Source, slots(r));
		return order;
	};
	const auto listed = [&]
	{
		std::vector<std::pair<const CTessVertex*, std::vector<uint32>>> order;
		for (Vertex* x = list.Root; x; x = CTessList<Vertex>::next(x))
			order.emplace_back(x->Source, slots(*x));
		return order;
	};
	for (int i = 0; i < 4; ++i)
	{
		v[i].Source = &sources[i];
		if constexpr (std::is_same_v<Ref, CFarVertexRef>)
			v[i].Far0Index = uint32(10 + i), v[i].Far1Index = uint32(20 + i);
		else
			v[i].TileIndex = uint32(30 + i);
	}
	EXPECT_TRUE(copy().empty());
	for (Vertex& x : v)
	{
		list.append(&x);
		EXPECT_EQ(copy(), listed());
	}
	list.remove(&v[2]);
	EXPECT_EQ(copy(), listed());
	list.remove(&v[3]);
	list.append(&v[2]);
	EXPECT_EQ(copy().front().first, &sources[2]);
	EXPECT_EQ(copy(), listed());
	{
		VXTEST::CAssertCounter asserts;
		list.append(&v[2]);
	}
	EXPECT_EQ(copy(), listed());
	v[1].Source = &sources[4];
	if constexpr (std::is_same_v<Ref, CFarVertexRef>)
	{
		v[0].Far1Index = 99;
		block.farVerticesChanged();
	}
	else
	{
		v[0].TileIndex = 99;
		block.nearVerticesChanged();
	}
	EXPECT_EQ(copy(), listed());
	list.clear();
	EXPECT_TRUE(copy().empty());
}

TEST(TessBlock, TheVertexCopiesAreTheListsAfterEachChange)
{
	expectCopiesFollowTheList<CTessFarVertex, CFarVertexRef>();
	expectCopiesFollowTheList<CTessNearVertex, CNearVertexRef>();
}

// A far pass's face vectors of 0 to 9 triangles, each held in a block of its own size, copied
// into the pass's triangles: end to end, from the list's end, and nothing written past them.
TEST(PatchRenderFar, CopiesEachFaceVectorEndToEndAndNothingPast)
{
	const uint32 savedPosition = G::PassTriWritePosition, savedCount = G::PassTriCount;
	uint32* const savedPtr = G::PassTriCurPtr;
	uint32 savedProfile[G::NumPassProfiles];
	std::copy(G::PassProfile, G::PassProfile + G::NumPassProfiles, savedProfile);

	std::vector<std::vector<uint32>> vectors;
	CPatchRdrPass pass;
	CPatchRdrPass::CFarFaces& list = pass.rdrFarFaces(0);
	uint32 value = 1;
	for (uint32 n : {2u, 0u, 1u, 5u, 3u, 9u, 4u, 1u, 6u, 8u, 7u, 2u})
	{
		std::vector<uint32> v{n};
		for (uint32 k = 0; k < 3 * n; ++k)
			v.push_back(value++);
		vectors.push_back(std::move(v));
	}
	for (const std::vector<uint32>& v : vectors)
		list.Vectors.push_back(v.data());
	list.Patches = 3;
	std::vector<uint32> expected;
	for (size_t i = vectors.size(); i-- > 0;)
		expected.insert(expected.end(), vectors[i].begin() + 1, vectors[i].end());
	const uint32 guard = 0xdeadbeef;
	std::vector<uint32> out(expected.size() + 8, guard);

	G::PassTriCurPtr = out.data();
	G::PassTriWritePosition = 0;
	G::PassTriCount = 0;
	G::PassProfile[G::ProfileFar0] = G::PassProfile[G::ProfileFar0Patches] = 0;
	CPatch::renderFar(pass, 0);
	const uint32* const end = G::PassTriCurPtr;
	const uint32 position = G::PassTriWritePosition, count = G::PassTriCount;
	const uint32 profiled = G::PassProfile[G::ProfileFar0], patches = G::PassProfile[G::ProfileFar0Patches];

	G::PassTriCurPtr = savedPtr;
	G::PassTriWritePosition = savedPosition;
	G::PassTriCount = savedCount;
	std::copy(savedProfile, savedProfile + G::NumPassProfiles, G::PassProfile);

	EXPECT_EQ(std::vector<uint32>(out.begin(), out.begin() + std::ptrdiff_t(expected.size())), expected);
	EXPECT_EQ(std::vector<uint32>(out.begin() + std::ptrdiff_t(expected.size()), out.end()),
	          std::vector<uint32>(8, guard));
	EXPECT_EQ(end, out.data() + expected.size());
	EXPECT_EQ(position, expected.size());
	EXPECT_EQ(count, expected.size() / 3);
	EXPECT_EQ(profiled, expected.size() / 3);
	EXPECT_EQ(patches, 3u);
}

// ---------------------------------------------------------------------------------------------
// Render lists.

TEST_F(PatchRender, FarVerticesGoToTheMasterBlockOnTessBlockBorders)
{
	CPatch& pa = addPatch();
	struct Case
	{
		uint16 s, t;
		int placement;
		uint index;
	};
	for (const Case& c : {Case{0x4000, 0x4000, 0, 3}, Case{0x2000, 0x4000, 2, 2}, Case{0x2000, 0x2000, 1, 0},
	                      Case{0x6000, 0x2000, 1, 1}})
	{
		int placement = -1;
		uint index = 99;
		pa.getNumTessBlock(CParamCoord(c.s, c.t), placement, index);
		EXPECT_EQ(placement, c.placement) << c.s << " " << c.t;
		if (c.placement == 1)
		{
			EXPECT_EQ(index, c.index);
		}
	}
}

struct CRecordingCallback : public ITileCallback
{
	std::vector<CTileCreatedInfo> Added;
	std::vector<sint64> Removed;
	void onTileAdded(const CTileCreatedInfo& info) override { Added.push_back(info); }
	void onTileRemoved(sint64 id) override { Removed.push_back(id); }
};

TEST_F(PatchRender, TilesAppearAndGoWithTheirBlocksAndCallbacks)
{
	CRecordingCallback cb;
	Land.addTileCallback(&cb);
	CPatch& pa = addPatch(1, 4);
	frame(CVector(5, 5, 0));
	// A 4 x 4 patch seen from inside is at tile level: 16 tiles, 2 x 2 tess blocks.
	ASSERT_EQ(cb.Added.size(), 16u);
	EXPECT_EQ(Land.getNumTileMaterials(), 16);
	EXPECT_EQ(pa.TessBlocks.size(), 4u);
	EXPECT_EQ(pa.MasterBlock.TileMaterialCount, 16);
	EXPECT_EQ(Land.getNearULRoot(), &pa);
	bool sawTile11 = false;
	for (const CTileCreatedInfo& info : cb.Added)
		if ((info.Center - CVector(15, 15, 0)).norm() < 1e-3f)
		{
			sawTile11 = true;
			const CVector corners[4] = {CVector(10, 10, 0), CVector(20, 10, 0), CVector(20, 20, 0), CVector(10, 20, 0)};
			for (int c = 0; c < 4; ++c)
			{
				EXPECT_LT((info.Corners[c] - corners[c]).norm(), 1e-3f) << c;
			}
			EXPECT_NEAR(std::fabs(info.Normal.z), 1.f, 1e-5f);
		}
	EXPECT_TRUE(sawTile11);

	// Far away every tile goes, with the ids it came with, and the blocks with them.
	for (int i = 0; i < 40 && !pa.TessBlocks.empty(); ++i)
		frame(CVector(5000, 5, 0));
	EXPECT_TRUE(pa.TessBlocks.empty());
	EXPECT_EQ(Land.getNearULRoot(), nullptr);
	EXPECT_EQ(Land.getNumTileMaterials(), 0);
	EXPECT_EQ(Land.getNumTileLightMaps(), 0);
	ASSERT_EQ(cb.Removed.size(), 16u);
	std::set<sint64> added, removed(cb.Removed.begin(), cb.Removed.end());
	for (const CTileCreatedInfo& info : cb.Added)
		added.insert(info.TileID);
	EXPECT_EQ(added, removed);
	Land.removeTileCallback(&cb);
}

// ---------------------------------------------------------------------------------------------
// Vertex-buffer allocator and program.

TEST_F(PatchRender, AllocatorGrowsInStepsAndReusesTheLastFreedFirst)
{
	CLandscapeVBAllocator alloc(CLandscapeVBAllocator::Far0, "test");
	alloc.updateDriver(&Drv);
	EXPECT_EQ(alloc.allocateVertex(), 0u);
	EXPECT_EQ(alloc.getVertexBuffer().getNumVertices(), 4048u);
	EXPECT_TRUE(alloc.reallocationOccurs());
	alloc.resetReallocation();
	for (uint32 i = 1; i < 4048; ++i)
		alloc.allocateVertex();
	EXPECT_FALSE(alloc.reallocationOccurs());
	EXPECT_EQ(alloc.allocateVertex(), 4048u);
	EXPECT_EQ(alloc.getVertexBuffer().getNumVertices(), 5072u);
	alloc.deleteVertex(7);
	alloc.deleteVertex(3);
	EXPECT_EQ(alloc.allocateVertex(), 3u);
	EXPECT_EQ(alloc.allocateVertex(), 7u);
	VXTEST::CAssertCounter asserts;
	alloc.deleteVertex(9);
	alloc.deleteVertex(9);
	alloc.deleteVertex(6000);
	EXPECT_EQ(asserts.count(), 2u);
}

TEST_F(PatchRender, TileNearResetsOnlyItsOwnLandscapesSlots)
{
	CLandscape other;
	other.init();
	for (int i = 0; i < 16; ++i)
		other.TileBank.getTile(other.TileBank.createTile())->setFileName(CTile::diffuse, "tile.tga");
	CZone zone;
	zone.build(1, {makeSquarePatchInfo(0, 0, 40, 4, 4)}, {});
	ASSERT_TRUE(other.addZone(zone));
	addPatch(1, 4);
	const CVector eye(20, 20, 2);
	const auto frameOf = [&](CLandscape& land)
	{
		land.setDriver(&Drv);
		land.clip(eye, {});
		land.refine(eye);
		land.render(eye, CVector(0, 1, 0), NoClip, false);
	};
	const auto nearIndices = [](CLandscape& land)
	{
		std::vector<uint32> ids;
		for (const CTessBlock& b : land.getZone(1)->getPatch(0)->TessBlocks)
			for (CTessNearVertex* nv = b.NearVertexList.Root; nv; nv = CTessList<CTessNearVertex>::next(nv))
				ids.push_back(nv->TileIndex);
		return ids;
	};
	frameOf(Land);
	frameOf(other);
	const uint32 slots = Land.getTileVBAllocator().getNumVerticesInUse();
	ASSERT_GT(slots, 0u);
	ASSERT_EQ(other.getTileVBAllocator().getNumVerticesInUse(), slots);
	const std::vector<uint32> otherBefore = nearIndices(other);

	Land.setTileNear(Land.getTileNear() - 10);
	EXPECT_EQ(Land.getTileVBAllocator().getNumVerticesInUse(), 0u);
	EXPECT_EQ(other.getTileVBAllocator().getNumVerticesInUse(), slots);
	EXPECT_EQ(nearIndices(other), otherBefore);
	frameOf(Land);
	frameOf(other);
	EXPECT_EQ(Land.getTileVBAllocator().getNumVerticesInUse(), slots);
	EXPECT_EQ(other.getTileVBAllocator().getNumVerticesInUse(), slots);
	EXPECT_EQ(checkSlots(), "");

	VXTEST::CAssertCounter asserts;
	other.clear();
	Land.clear();
	EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(PatchRender, FormatsAndProgramsFollowTheDriver)
{
	struct Case
	{
		CLandscapeVBAllocator::TType type;
		uint16 standardFormat;
		std::vector<CVertexBuffer::TValue> extended;
		const char* programName;
	};
	using V = CVertexBuffer;
	const Case cases[] = {
	    {CLandscapeVBAllocator::Far0,
	     13,
	     {V::Position, V::TexCoord0, V::TexCoord1, V::TexCoord2, V::TexCoord3},
	     "Landscape/vyxvp/far0"},
	    {CLandscapeVBAllocator::Far1,
	     1037,
	     {V::Position, V::TexCoord0, V::TexCoord1, V::TexCoord2, V::TexCoord3, V::TexCoord4},
	     "Landscape/vyxvp/far1"},
	    {CLandscapeVBAllocator::Tile,
	     29,
	     {V::Position, V::TexCoord0, V::TexCoord1, V::TexCoord4, V::TexCoord2, V::TexCoord3},
	     "Landscape/vyxvp/tile"},
	};
	for (const Case& c : cases)
	{
		useVertexProgram(false);
		{
			CDriverNull drv;
			drv.Caps = Drv.Caps;
			CLandscapeVBAllocator alloc(c.type, "vb");
			alloc.updateDriver(&drv);
			EXPECT_EQ(alloc.getVertexBuffer().getVertexFormat(), c.standardFormat);
			EXPECT_EQ(alloc.getVertexProgram(0), nullptr);
			alloc.allocateVertex();
			alloc.activate(0);
			EXPECT_EQ(drv.getCallLog().back(), "activeVertexBuffer vb");
		}
		useVertexProgram(true);
		CDriverNull drv;
		drv.Caps = Drv.Caps;
		CLandscapeVBAllocator alloc(c.type, "vb");
		alloc.updateDriver(&drv);
		const CVertexBuffer& vb = alloc.getVertexBuffer();
		uint16 size = 0;
		for (CVertexBuffer::TValue v : c.extended)
		{
			const bool three = v == V::Position || v == V::TexCoord3;
			EXPECT_TRUE(vb.hasValueEx(v)) << c.programName << " " << int(v);
			EXPECT_EQ(vb.getValueType(v), three ? V::Float3 : V::Float2) << c.programName << " " << int(v);
			size = uint16(size + (three ? 12 : 8));
		}
		EXPECT_EQ(vb.getVertexSize(), size);
		ASSERT_NE(alloc.getVertexProgram(0), nullptr);
		const CVertexProgramLandscape& vp = *alloc.getVertexProgram(0);
		EXPECT_EQ(vp.getCompiledSource()->DisplayName, c.programName);
		EXPECT_EQ(vp.m_Idx.ProgramConstants0, 4u);
		EXPECT_EQ(vp.m_Idx.RefineCenter, 5u);
		EXPECT_EQ(vp.m_Idx.TileDist, 6u);
		EXPECT_EQ(vp.m_Idx.PZBModelPosition, 12u);
		EXPECT_EQ(vp.getBuiltinIndex(IProgram::ModelViewProjection), 0u);
		EXPECT_EQ(vp.getBuiltinIndex(IProgram::Fog), 10u);
		if (c.type == CLandscapeVBAllocator::Tile)
		{
			ASSERT_NE(alloc.getVertexProgram(1), nullptr);
			EXPECT_EQ(alloc.getVertexProgram(1)->getCompiledSource()->DisplayName, "Landscape/vyxvp/tile/lightmap");
		}
		// The same driver again keeps buffer and programs.
		alloc.allocateVertex();
		alloc.resetReallocation();
		CVertexProgramLandscape* before = alloc.getVertexProgram(0);
		alloc.updateDriver(&drv);
		EXPECT_EQ(alloc.getVertexProgram(0), before);
		EXPECT_FALSE(alloc.reallocationOccurs());
	}
}

// ---------------------------------------------------------------------------------------------
// Far levels and vertex contents.

TEST_F(PatchRender, FarLevelsFollowTheDistanceOfTheSpheresEdge)
{
	CPatch& pa = addPatch(1, 2);
	Land.setDriver(&Drv);
	Land.clip(CVector(), {});
	const CBSphere sphere(CVector(0, 0, 0), 5);
	struct Case
	{
		float edge;
		sint far0, far1;
	};
	// Tile-near 100, transition 10: Far1 starts when the far side passes the next start - 10.
	for (const Case& c : {Case{99.f, 0, 1}, Case{100.f, 1, 0}, Case{180.f, 1, 0}, Case{186.f, 1, 2},
	                      Case{399.99f, 2, 3}, Case{400.f, 3, 0}, Case{1000.f, 3, 0}})
	{
		Land.refreshGlobalsAndLock(CVector(c.edge + 5, 0, 0));
		pa.preRender(sphere);
		Land.unlockRenderBuffers(true);
		EXPECT_EQ(pa.Far0, c.far0) << c.edge;
		EXPECT_EQ(pa.Far1, c.far1) << c.edge;
		EXPECT_EQ(checkSlots(), "") << c.edge;
	}
}

TEST_F(PatchRender, FarLevelsTakeAndGiveBackTheirFarTextureRectangles)
{
	CPatch& pa = addPatch(1, 2);
	Land.setDriver(&Drv);
	Land.clip(CVector(), {});
	const CBSphere sphere(CVector(0, 0, 0), 5);
	const auto at = [&](float edge)
	{
		Land.refreshGlobalsAndLock(CVector(edge + 5, 0, 0));
		pa.preRender(sphere);
		Land.unlockRenderBuffers(true);
	};
	at(150);
	ASSERT_EQ(pa.Far0, 1);
	ASSERT_EQ(Land.getNumFarTextures(), 1u);
	CTextureFar& tex = static_cast<CTextureFar&>(*Land.getFarTexturePass(0)->TextureDiffuse);
	EXPECT_EQ(pa.getPatchRdrPassFar0(), Land.getFarTexturePass(0));
	EXPECT_EQ(Land.getULTotalFarPixels(), 8 * 8);
	CTextureFar::CFarPos pos;
	ASSERT_TRUE(tex.getPatchPos(&pa, 1, pos));
	EXPECT_FLOAT_EQ(pa.Far0UBias, (float(pos.x) + 0.5f) / 512.f);
	EXPECT_FLOAT_EQ(pa.Far0VScale, 7.f / 512.f);
	// In the transition both levels hold a rectangle; further on only level 2.
	at(187);
	EXPECT_EQ(Land.getULTotalFarPixels(), 8 * 8 + 4 * 4);
	EXPECT_EQ(tex.getNumPatchs(), 2u);
	at(250);
	EXPECT_EQ(Land.getULTotalFarPixels(), 4 * 4);
	EXPECT_FALSE(tex.getPatchPos(&pa, 1, pos));
	EXPECT_TRUE(tex.getPatchPos(&pa, 2, pos));
	Land.removeZone(1);
	EXPECT_EQ(Land.getULTotalFarPixels(), 0);
	EXPECT_EQ(tex.getNumPatchs(), 0u);
}

TEST_F(PatchRender, SoftwareFar1AlphaGrowsWithTheSquaredDistance)
{
	// Coarse enough that no face reaches tile level (no tile, no dynamic-lightmap context).
	Land.setThreshold(0.01f);
	CPatch& pa = addPatch(1, 2);
	frame(CVector(180, 0, 0));
	frame(CVector(190, 0, 0));
	ASSERT_EQ(pa.Far1, 2);
	const float s = 200.f - 10.f;
	EXPECT_EQ(pa.TransitionSqrMin, s * s);
	EXPECT_FLOAT_EQ(pa.OOTransitionSqrDelta, 1.f / (200.f * 200.f - s * s));
	// Alpha of one vertex at three distances, written by the software geomorph.
	CTessFarVertex* fv = pa.MasterBlock.FarVertexList.Root;
	if (!fv)
		fv = pa.TessBlocks.at(0).FarVertexList.Root;
	ASSERT_NE(fv, nullptr);
	const CVector p = fv->Source->Pos;
	struct Case
	{
		float sqrDist;
		uint8 alpha;
	};
	for (const Case& c :
	     {Case{s * s, 0}, Case{s * s - 50, 0}, Case{(s * s + 200 * 200) / 2, 127}, Case{200 * 200 + 1, 255}})
	{
		Land.refreshGlobalsAndLock(p + CVector(std::sqrt(c.sqrDist), 0, 0));
		pa.computeSoftGeomorph();
		const CFarVertexBufferInfo& info = G::CurrentFar1VBInfo;
		ASSERT_NE(info.ColorPointer, nullptr);
		const CRGBA col = *reinterpret_cast<const CRGBA*>(info.ColorPointer + fv->Far1Index * info.VertexSize);
		const float pos[3] = {
		    reinterpret_cast<const float*>(info.VertexCoordPointer + fv->Far1Index * info.VertexSize)[0], 0, 0};
		Land.unlockRenderBuffers(true);
		EXPECT_EQ(col.A, c.alpha) << c.sqrDist;
		EXPECT_EQ(pos[0], fv->Source->Pos.x - G::PZBModelPosition.x);
	}
	// No dynamic-lightmap context: (1, 1) as its UV in both far buffers.
	Land.refreshGlobalsAndLock(CVector(190, 0, 0));
	for (const CFarVertexBufferInfo* info : {&G::CurrentFar0VBInfo, &G::CurrentFar1VBInfo})
	{
		const uint32 idx = info == &G::CurrentFar0VBInfo ? fv->Far0Index : fv->Far1Index;
		const float* uv = reinterpret_cast<const float*>(info->TexCoordPointer1 + idx * info->VertexSize);
		EXPECT_EQ(uv[0], 1.f);
		EXPECT_EQ(uv[1], 1.f);
	}
	Land.unlockRenderBuffers(true);
}

namespace
{

// The plain software geomorph: every list of the patch geomorphed first, then each drawn pass
// written from the positions.
void plainSoftGeomorph(CPatch& pa)
{
	using FarList = CTessList<CTessFarVertex>;
	if (pa.isRenderClipped())
		return;
	for (CTessFarVertex* fv = pa.MasterBlock.FarVertexList.Root; fv; fv = FarList::next(fv))
		fv->Source->computeGeomPos();
	for (CTessBlock& b : pa.TessBlocks)
		if (!b.Clipped)
			for (CTessFarVertex* fv = b.FarVertexList.Root; fv; fv = FarList::next(fv))
				fv->Source->computeGeomPos();
	const auto write = [](uint8* base, uint32 index, uint32 size, uint32 count, const CVector& p)
	{
		if (base && index < count)
		{
			const CVector d = p - G::PZBModelPosition;
			std::memcpy(base + index * size, &d.x, 12);
		}
	};
	const auto lists = [&](bool (CTessBlock::*visible)() const, auto f)
	{
		f(pa.MasterBlock.FarVertexList);
		for (CTessBlock& b : pa.TessBlocks)
			if ((b.*visible)())
				f(b.FarVertexList);
	};
	if (pa.Far0 > 0)
		lists(&CTessBlock::visibleFar0,
		      [&](FarList& l)
		      {
			      const CFarVertexBufferInfo& info = G::CurrentFar0VBInfo;
			      for (CTessFarVertex* fv = l.Root; fv; fv = FarList::next(fv))
				      write(info.VertexCoordPointer, fv->Far0Index, info.VertexSize, info.NumVertices, fv->Source->Pos);
		      });
	else if (pa.Far0 == 0)
		for (CTessBlock& b : pa.TessBlocks)
			if (b.visibleTile())
				for (CTessNearVertex* nv = b.NearVertexList.Root; nv; nv = CTessList<CTessNearVertex>::next(nv))
				{
					const CNearVertexBufferInfo& info = G::CurrentTileVBInfo;
					write(info.VertexCoordPointer, nv->TileIndex, info.VertexSize, info.NumVertices, nv->Source->Pos);
				}
	if (pa.Far1 > 0)
		lists(&CTessBlock::visibleFar1,
		      [&](FarList& l)
		      {
			      const CFarVertexBufferInfo& info = G::CurrentFar1VBInfo;
			      for (CTessFarVertex* fv = l.Root; fv; fv = FarList::next(fv))
			      {
				      const CVector& p = fv->Source->Pos;
				      write(info.VertexCoordPointer, fv->Far1Index, info.VertexSize, info.NumVertices, p);
				      if (info.ColorPointer && fv->Far1Index < info.NumVertices)
				      {
					      float a = ((p - G::RefineOrigin).sqrnorm() - pa.TransitionSqrMin) * pa.OOTransitionSqrDelta;
					      a = std::min(1.f, std::max(0.f, a));
					      *reinterpret_cast<CRGBA*>(info.ColorPointer + fv->Far1Index * info.VertexSize) =
					          CRGBA(255, 255, 255, uint8(255 * a));
				      }
			      }
		      });
}

} // namespace

// The software geomorph writes the buffers as the plain one does, bit for bit, on a landscape of
// curved patches seen from fixed and random places near and far (tiles, far levels and their
// transitions), whole and then with either half clipped away in turn, so that the slots one half
// frees are taken by the other (nothing of a clipped patch is written).
TEST_F(PatchRender, SoftwareGeomorphWritesWhatThePlainOneDoes)
{
	useVertexProgram(false);
	Land.setTileNear(30);
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> bump(-6.f, 6.f);
	std::vector<CPatchInfo> infos;
	for (int j = 0; j < 3; ++j)
		for (int i = 0; i < 3; ++i)
		{
			CPatchInfo pi = makeSquarePatchInfo(40.f * float(i), 40.f * float(j), 40.f, 4, 4);
			for (CVector& t : pi.Patch.Tangents)
				t.z = bump(rng);
			for (CVector& t : pi.Patch.Interiors)
				t.z = bump(rng);
			for (int c = 0; c < 4; ++c)
				pi.BaseVertices[c] = uint16(4 * infos.size() + c);
			infos.push_back(pi);
		}
	CZone zone;
	zone.build(1, infos, {});
	ASSERT_TRUE(Land.addZone(zone));

	std::vector<CVector> eyes = {CVector(60, 60, 10), CVector(20, 100, 5), CVector(-150, 60, 30),
	                             CVector(300, 300, 50)};
	std::uniform_real_distribution<float> place(-120.f, 240.f), height(2.f, 40.f);
	for (int i = 0; i < 24; ++i)
		eyes.emplace_back(place(rng), place(rng), height(rng));
	const auto bytes = [](uint8* base, uint32 count, uint32 size)
	{ return base ? std::vector<uint8>(base, base + size_t(count) * size) : std::vector<uint8>(); };
	int tiles = 0, far0 = 0, far1 = 0, clipped = 0;
	CZone& z = *Land.getZone(1);
	const std::vector<CPlane> pyramids[] = {{}, {CPlane(1, 0, 0, -60)}, {CPlane(-1, 0, 0, 60)}};
	for (const CVector& eye : eyes)
		for (const std::vector<CPlane>& pyramid : pyramids)
		{
			frame(eye, false, NoClip, pyramid);
			Land.refreshGlobalsAndLock(eye);
			const auto snapshot = [&]
			{
				std::vector<std::vector<uint8>> all = {
				    bytes(G::CurrentFar0VBInfo.VertexCoordPointer, G::CurrentFar0VBInfo.NumVertices,
				          G::CurrentFar0VBInfo.VertexSize),
				    bytes(G::CurrentFar1VBInfo.VertexCoordPointer, G::CurrentFar1VBInfo.NumVertices,
				          G::CurrentFar1VBInfo.VertexSize),
				    bytes(G::CurrentTileVBInfo.VertexCoordPointer, G::CurrentTileVBInfo.NumVertices,
				          G::CurrentTileVBInfo.VertexSize)};
				return all;
			};
			const auto written = snapshot();
			for (sint p = 0; p < z.getNumPatchs(); ++p)
			{
				CPatch& pa = *z.getPatch(p);
				tiles += pa.Far0 == 0 && !pa.isRenderClipped();
				clipped += pa.isRenderClipped();
				far0 += pa.Far0 > 0;
				far1 += pa.Far1 > 0;
				plainSoftGeomorph(pa);
			}
			EXPECT_TRUE(written == snapshot()) << "eye " << eye.x << " " << eye.y << " " << eye.z;
			Land.unlockRenderBuffers(true);
		}
	EXPECT_GT(tiles, 0);
	EXPECT_GT(far0, 0);
	EXPECT_GT(far1, 0);
	EXPECT_GT(clipped, 0);
}

// A vertex that takes another source while its block's lists stay as they are (as a bind or an
// unbind does) is drawn from the new one the next frame: a far vertex on a far level, a tile
// vertex on tiles.
TEST_F(PatchRender, AVertexGivenAnotherSourceIsDrawnFromItTheNextFrame)
{
	useVertexProgram(false);
	Land.setTileNear(30);
	CPatch& pa = addPatch();
	for (const bool tiles : {false, true})
	{
		const CVector eye = tiles ? CVector(20, 20, 5) : CVector(80, 20, 5);
		frame(eye);
		ASSERT_EQ(pa.Far0 == 0, tiles);
		CTessFace* face = nullptr;
		for (const CTessFace* f : VXTEST::patchLeaves(pa))
		{
			const bool tileVertex = f->TileFaces[0] && f->TileFaces[0]->V[CTileFace::IdUvBase] &&
			                        f->TileFaces[0]->V[CTileFace::IdUvBase]->Block->visibleTile();
			if (!tiles || tileVertex)
				face = const_cast<CTessFace*>(f);
		}
		ASSERT_TRUE(face);
		CTessVertex* const old = face->VBase;
		CTessVertex moved = *old;
		moved.Pos = moved.StartPos = moved.EndPos = old->EndPos + CVector(0, 0, 5);
		const auto take = [&](CTessVertex* v)
		{
			Land.refreshGlobalsAndLock(eye);
			face->VBase = v;
			face->updateNearFarVertices();
			Land.unlockRenderBuffers(true);
		};
		take(&moved);
		Land.render(eye, CVector(0, 1, 0), NoClip, false);

		Land.refreshGlobalsAndLock(eye);
		const auto at = [](const uint8* base, uint32 index, uint32 size)
		{
			CVector p;
			std::memcpy(&p.x, base + size_t(index) * size, 12);
			return p;
		};
		const CVector drawn =
		    tiles
		        ? at(G::CurrentTileVBInfo.VertexCoordPointer, face->TileFaces[0]->V[CTileFace::IdUvBase]->TileIndex,
		             G::CurrentTileVBInfo.VertexSize)
		        : at(G::CurrentFar0VBInfo.VertexCoordPointer, face->FVBase->Far0Index, G::CurrentFar0VBInfo.VertexSize);
		Land.unlockRenderBuffers(true);
		EXPECT_EQ(drawn, moved.Pos - G::PZBModelPosition) << (tiles ? "tiles" : "far");
		take(old);
	}
}

TEST_F(PatchRender, Far1TakesTheOldFar0RoomAndBack)
{
	CPatch& pa = addPatch(1, 2);
	Land.setDriver(&Drv);
	Land.clip(CVector(), {});
	const CBSphere sphere(CVector(0, 0, 0), 5);
	const auto at = [&](float edge)
	{
		Land.refreshGlobalsAndLock(CVector(edge + 5, 0, 0));
		pa.preRender(sphere);
		Land.unlockRenderBuffers(true);
	};
	at(150);
	ASSERT_EQ(pa.Far0, 1);
	// Give the level-1 room its own mapping to follow it.
	pa.Far0UScale = 0.25f;
	pa.Far0UBias = 0.5f;
	pa.Flags |= CPatch::Far0Rotated;
	at(187);
	ASSERT_EQ(pa.Far1, 2);
	pa.Far1UScale = 0.125f;
	pa.Flags = uint8(pa.Flags & ~CPatch::Far1Rotated);
	// Moving away: Far0 1 -> 2 takes the Far1 room's mapping.
	at(250);
	EXPECT_EQ(pa.Far0, 2);
	EXPECT_EQ(pa.Far0UScale, 0.125f);
	EXPECT_FALSE(pa.Flags & CPatch::Far0Rotated);
	// Coming back: Far1 becomes the old Far0 (2) with its mapping.
	at(187);
	EXPECT_EQ(pa.Far0, 1);
	EXPECT_EQ(pa.Far1, 2);
	EXPECT_EQ(pa.Far1UScale, 0.125f);
	EXPECT_EQ(checkSlots(), "");
}

// ---------------------------------------------------------------------------------------------
// Slots through scenarios.

class PatchRenderPaths : public PatchRender, public ::testing::WithParamInterface<bool>
{
};

TEST_P(PatchRenderPaths, SlotsFollowVisibilityThroughApproachRetreatAndClip)
{
	useVertexProgram(GetParam());
	addPatch(1, 4, 0, 0, true);
	addPatch(2, 2, 40, 0);
	std::vector<CVector> path;
	for (int i = 0; i <= 12; ++i)
		path.push_back(CVector(600 - 50.f * float(i), 20, 2));
	for (int i = 0; i <= 6; ++i)
		path.push_back(CVector(20 + 8.f * float(i), 20, 2));
	for (int i = 0; i <= 12; ++i)
		path.push_back(CVector(70 + 50.f * float(i), 20, 2));
	for (const CVector& eye : path)
	{
		frame(eye);
		ASSERT_EQ(checkSlots(), "") << eye.x;
		EXPECT_FALSE(Land.isLocked());
	}
	// Clipped halves and the whole landscape away.
	const std::vector<CPlane> halves[] = {{CPlane(1, 0, 0, -30)}, {CPlane(-1, 0, 0, 100)}, {}};
	for (const std::vector<CPlane>& pyramid : halves)
		for (const CVector& eye : {CVector(20, 20, 2), CVector(45, 5, 2)})
		{
			frame(eye, false, NoClip, pyramid);
			ASSERT_EQ(checkSlots(), "") << eye.x;
		}
	// A tess block outside the four side planes holds no slot.
	const CPlane half[4] = {CPlane(1, 0, 0, -15), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1)};
	for (int i = 0; i < 3; ++i)
	{
		frame(CVector(20, 20, 2), false, half);
		ASSERT_EQ(checkSlots(), "");
	}
	// And far: the blocks of far patches come and go with the plane.
	for (const float x : {-110.f, -160.f, -200.f})
		for (const CPlane* planes : {half, NoClip, half})
		{
			frame(CVector(x, 20, 2), false, planes);
			ASSERT_EQ(checkSlots(), "") << x;
			// The far pass lists the visible blocks' face vectors, the last block first, then the master's.
			const CPatch& pa = *Land.getZone(1)->getPatch(0);
			std::vector<const uint32*> shown;
			for (size_t k = pa.TessBlocks.size(); k-- > 0;)
				if (pa.TessBlocks[k].visibleFar0() && pa.TessBlocks[k].Far0FaceVector)
					shown.push_back(pa.TessBlocks[k].Far0FaceVector);
			if (pa.MasterBlock.Far0FaceVector)
				shown.push_back(pa.MasterBlock.Far0FaceVector);
			const auto& listed = pa.getPatchRdrPassFar0()->getRdrFarFaces(0).Vectors;
			EXPECT_NE(std::search(listed.begin(), listed.end(), shown.begin(), shown.end()), listed.end()) << x;
		}
	Land.clear();
	EXPECT_EQ(Land.getFar0VBAllocator().getNumVerticesAllocated(), 0u);
	EXPECT_EQ(Land.getTileVBAllocator().getNumVerticesAllocated(), 0u);
	EXPECT_EQ(Land.getNumTessNearVertices(), 0);
	EXPECT_EQ(Land.getNumTileFaces(), 0);
	EXPECT_EQ(Land.getNumTileMaterials(), 0);
}

INSTANTIATE_TEST_SUITE_P(CpuAndProgram, PatchRenderPaths, ::testing::Bool());

// ---------------------------------------------------------------------------------------------
// Drawing.

TEST_F(PatchRender, PassesAreDrawnInOrderAndAddOnlyWhenAsked)
{
	addPatch(1, 2, 0, 0, true);
	// The top layer of every tile has an additive bitmap.
	Land.TileBank.getTile(2)->setFileName(CTile::additive, "glow.tga");
	// Far0 1 with a Far1 transition, and Far0 2.
	addPatch(2, 2, 180, 0);
	addPatch(3, 2, 330, 0);
	for (bool additive : {false, true})
	{
		for (int i = 0; i < 20; ++i)
			frame(CVector(5, 5, 2), additive);
		Drv.clearLogs();
		frame(CVector(5, 5, 2), additive);
		std::vector<std::string> vbs;
		for (const CDriverNull::CDrawRecord& d : Drv.getDraws())
			vbs.push_back(d.VertexBuffer ? d.VertexBuffer->getName() : "");
		std::vector<std::string> expected(additive ? 5 : 4, "LandscapeTileVB");
		expected.push_back("LandscapeFar0VB");
		expected.push_back("LandscapeFar1VB");
		EXPECT_EQ(vbs, expected) << additive;
		EXPECT_EQ(Drv.getRangeErrors(), 0u);
		// Every tile pass draws the eight tile-level faces of the near patch.
		for (uint p : {0u, 1u, 2u, 4u})
		{
			EXPECT_EQ(G::PassProfile[p], 8u) << p;
		}
		EXPECT_EQ(G::PassProfile[VX3D_TILE_PASS_ADD], additive ? 8u : 0u);
		EXPECT_EQ(G::PassProfile[G::ProfileFar0Patches], 2u);
		const CZone* far = Land.getZone(2);
		EXPECT_EQ(G::PassProfile[G::ProfileFar0],
		          uint32(far->getPatch(0)->NumRenderableFaces + Land.getZone(3)->getPatch(0)->NumRenderableFaces));
	}
}

TEST_F(PatchRender, TilePassMaterialsFollowTheirLayers)
{
	addPatch(1, 2, 0, 0, true);
	Land.TileBank.getTile(1)->setFileName(CTile::alpha, "mask.tga");
	Land.TileBank.getTile(2)->setFileName(CTile::alpha, "mask.tga");
	Land.TileBank.getTile(2)->setFileName(CTile::additive, "glow.tga");
	frame(CVector(5, 5, 2), true);
	Drv.clearLogs();
	frame(CVector(5, 5, 2), true);
	std::vector<const CDriverNull::CDrawRecord*> tiles;
	for (const CDriverNull::CDrawRecord& d : Drv.getDraws())
		if (d.VertexBuffer && d.VertexBuffer->getName() == "LandscapeTileVB")
			tiles.push_back(&d);
	// RGB0 of the two shared passes (tiles 0 and 3 without alpha, 1 and 2 with it), RGB1 and
	// RGB2 (layers of tiles 1 and 2), the lightmap, and the additive bitmap of the top layer.
	ASSERT_EQ(tiles.size(), 6u);
	const CPatchRdrPass* layered = Land.getTileInfo(1)->DiffuseRdrPass;
	const CPatchRdrPass* additive = Land.getTileInfo(2)->AdditiveRdrPass;
	ASSERT_NE(additive, nullptr);
	EXPECT_NE(layered, Land.getTileInfo(3)->DiffuseRdrPass);
	EXPECT_EQ(layered, Land.getTileInfo(2)->DiffuseRdrPass);
	for (int i : {0, 1})
	{
		EXPECT_EQ(tiles[size_t(i)]->Material.Flags & IDRV_MAT_BLENDING, 0u);
		EXPECT_EQ(tiles[size_t(i)]->Count, 4u);
	}
	tiles.erase(tiles.begin());
	for (int i : {1, 2})
	{
		EXPECT_NE(tiles[size_t(i)]->Material.Flags & IDRV_MAT_BLENDING, 0u);
		EXPECT_EQ(tiles[size_t(i)]->Material.SrcBlend, CMaterial::BlendSrcAlpha);
		EXPECT_EQ(tiles[size_t(i)]->Material.DstBlend, CMaterial::BlendInvSrcAlpha);
		EXPECT_EQ(tiles[size_t(i)]->Material.Textures[1], layered->TextureAlpha.getPtr());
		EXPECT_EQ(tiles[size_t(i)]->Count, 8u);
	}
	EXPECT_EQ(tiles[3]->Material.SrcBlend, CMaterial::BlendZero);
	EXPECT_EQ(tiles[3]->Material.DstBlend, CMaterial::BlendSrcColor);
	EXPECT_EQ(tiles[3]->Material.Textures[0], Land.getDynamicLightmap());
	EXPECT_EQ(tiles[3]->Material.Textures[1], Land.getNearTexturePass(0)->TextureDiffuse.getPtr());
	EXPECT_EQ(tiles[3]->Count, 8u);
	EXPECT_EQ(tiles[4]->Material.SrcBlend, CMaterial::BlendSrcAlpha);
	EXPECT_EQ(tiles[4]->Material.DstBlend, CMaterial::BlendOne);
	EXPECT_EQ(tiles[4]->Material.Textures[0], additive->TextureDiffuse.getPtr());
	EXPECT_EQ(tiles[4]->Count, 8u);

	// Without vertex programs the lightmap pass reads coordinate set 2, then set 0 again, and
	// no program constant is set.
	std::vector<std::string> routes;
	for (const std::string& line : Drv.getCallLog())
	{
		if (line.rfind("routeStageToTexCoord", 0) == 0)
			routes.push_back(line);
		EXPECT_EQ(line.rfind("setProgramConstant", 0), std::string::npos) << line;
	}
	EXPECT_EQ(routes, (std::vector<std::string>{"routeStageToTexCoord 0 2", "routeStageToTexCoord 0 0"}));
	// Nothing stays bound.
	for (uint8 stage = 0; stage < 4; ++stage)
	{
		EXPECT_EQ(Land.getTilePassMaterial().getTexture(stage), nullptr);
		EXPECT_EQ(Land.getFarPassMaterial().getTexture(stage), nullptr);
	}
	EXPECT_EQ(G::PassDriver, nullptr);
	EXPECT_FALSE(G::passTriArray().isLocked());

	Land.setZFunc(CMaterial::ZAlways);
	EXPECT_EQ(Land.getTilePassMaterial().getZFunc(), CMaterial::ZAlways);
	EXPECT_EQ(Land.getFarPassMaterial().getZFunc(), CMaterial::ZAlways);
}

TEST_F(PatchRender, ProgramConstantsAreSetForEachPass)
{
	useVertexProgram(true);
	addPatch(1, 2);
	Land.setPZBModelPosition(CVector(1, 2, 3));
	frame(CVector(5, 5, 2));
	EXPECT_EQ(Drv.getProgramConstant(0, 4), CVector4(0, 1, 0.5f, 0));
	EXPECT_EQ(Drv.getProgramConstant(0, 5), CVector4(5, 5, 2, 0));
	EXPECT_EQ(Drv.getProgramConstant(0, 6), CVector4(G::TileFarDistanceSq, G::OOTileDistanceDeltaSq, 0, 0));
	EXPECT_EQ(Drv.getProgramConstant(0, 12), CVector4(1, 2, 3, 0));
	bool mvp = false, fog = false;
	for (const std::string& line : Drv.getCallLog())
	{
		mvp = mvp || line == "setProgramConstantMatrix 0 0 2 0";
		fog = fog || line == "setProgramConstantFog 0 10";
	}
	EXPECT_TRUE(mvp);
	EXPECT_TRUE(fog);
}

// ---------------------------------------------------------------------------------------------
// Tile faces and UVs.

TEST_F(PatchRender, TileUvsMapCornersIntoTheQuarterOfA256Tile)
{
	CPatch& pa = addPatch(1, 2);
	Land.refreshGlobalsAndLock(CVector());
	pa.Tiles[0].setTile256Info(true, 2);
	CTessFace& f = *pa.Son0;
	f.TileId = 0;
	const CParamCoord centre(uint16(0x2000), uint16(0x2000));
	float uv[2];
	f.computeTileUv(VX3D_TILE_PASS_RGB0, 0, CParamCoord(uint16(0), uint16(0)), centre, uv);
	const float k = 1.f - 1.f / 256.f;
	EXPECT_FLOAT_EQ(uv[0], 1.f / 512.f + k * 0.5f);
	EXPECT_FLOAT_EQ(uv[1], 1.f / 512.f + k * 0.5f);
	pa.Tiles[0].setTile256Info(true, 0);
	f.computeTileUv(VX3D_TILE_PASS_RGB0, 0, CParamCoord(uint16(0), uint16(0)), centre, uv);
	EXPECT_FLOAT_EQ(uv[0], 1.f / 512.f);
	EXPECT_FLOAT_EQ(uv[1], 1.f / 512.f);
	// A 128 tile, orientation 1: corner (1, 0) turns to (1, 1).
	pa.Tiles[0].setTile256Info(false, 0);
	pa.Tiles[0].setTileOrient(0, 1);
	f.computeTileUv(VX3D_TILE_PASS_RGB0, 0, CParamCoord(uint16(0x4000), uint16(0)), centre, uv);
	EXPECT_FLOAT_EQ(uv[0], 0.5f / 128.f + (1.f - 1.f / 128.f));
	EXPECT_FLOAT_EQ(uv[1], 0.5f / 128.f + (1.f - 1.f / 128.f));
	Land.unlockRenderBuffers(true);
}

TEST_F(PatchRender, TilesWithoutUpperLayersHaveOnlyTheirPasses)
{
	CPatch& pa = addPatch(1, 2);
	frame(CVector(5, 5, 2));
	std::vector<const CTessFace*> leaves = VXTEST::patchLeaves(pa);
	ASSERT_EQ(leaves.size(), 8u);
	for (const CTessFace* f : leaves)
	{
		ASSERT_NE(f->TileMaterial, nullptr);
		EXPECT_NE(f->TileFaces[VX3D_TILE_PASS_RGB0], nullptr);
		EXPECT_EQ(f->TileFaces[VX3D_TILE_PASS_RGB1], nullptr);
		EXPECT_EQ(f->TileFaces[VX3D_TILE_PASS_RGB2], nullptr);
		EXPECT_EQ(f->TileMaterial->Pass[VX3D_TILE_PASS_RGB1].PatchRdrPass, nullptr);
		// The lightmap UV lies in the block's slot, one texel in: one quarter of it per tile.
		const CTessBlock& block = pa.TessBlocks[pa.getNumTessBlock(f)];
		CVector sb;
		Land.getTileLightMapUvScaleBias(block.LightMapId, sb);
		for (const CTessNearVertex* nv : f->TileFaces[0]->V)
		{
			EXPECT_GE(nv->Uv1[0], sb.x);
			EXPECT_LE(nv->Uv1[0], sb.x + 2 * sb.z);
			EXPECT_GE(nv->Uv1[1], sb.y);
			EXPECT_LE(nv->Uv1[1], sb.y + 2 * sb.z);
		}
	}
	// Four near vertices a tile (the two diagonal ends shared by its halves), for RGB0 alone:
	// the tiles have no additive bitmap.
	EXPECT_EQ(Land.getNumTessNearVertices(), 4 * 4);
	EXPECT_EQ(Land.getNumTileFaces(), 8);
}

// Tile lightmaps taken while the patch is far hold their slots and show their texels by the time
// the patch's tiles are drawn; taken near, at once; let go unwritten, their slots come back.
TEST_F(PatchRender, BlockLightmapsTakenFarShowTheirTexelsWhenTheirTilesDraw)
{
	Land.setupStaticLight(CRGBA(200, 120, 40), CRGBA(30, 60, 90), 1.f);
	CPatch& pa = addPatch(1, 4);
	const CVector nearEye(5, 5, 2), farEye(1e4f, 1e4f, 2);
	// The blocks holding a lightmap, and the texels of their slots unlike their lightmap.
	const auto check = [&]
	{
		CTextureNear& tex = static_cast<CTextureNear&>(*Land.getNearTexturePass(0)->TextureDiffuse);
		const CRGBA* pixels = reinterpret_cast<const CRGBA*>(tex.getPixels(0).getPtr());
		std::vector<CRGBA> expected(100);
		int held = 0, wrong = 0;
		for (size_t i = 0; i < pa.TessBlocks.size(); ++i)
		{
			const CTessBlock& b = pa.TessBlocks[i];
			if (b.LightMapRefCount == 0)
				continue;
			++held;
			pa.computeNearBlockLightmap(2 * (uint(i) % 2), 2 * (uint(i) / 2), expected.data());
			const uint slot = b.LightMapId % 2601;
			for (uint k = 0; k < 100; ++k)
				wrong += pixels[(10 * (slot / 51) + k / 10) * 512 + 10 * (slot % 51) + k % 10] != expected[k];
		}
		return std::make_pair(held, wrong);
	};
	// Drawn far, refined to its tiles, then drawn near.
	frame(farEye);
	ASSERT_GT(pa.Far0, 0);
	Land.refine(nearEye);
	ASSERT_EQ(Land.getNumTileLightMaps(), 4);
	// Not computed yet: the patch is still far until it is drawn.
	const auto taken = check();
	EXPECT_EQ(taken.first, 4);
	EXPECT_GT(taken.second, 0) << "computed while the patch was far";
	frame(nearEye);
	ASSERT_EQ(pa.Far0, 0);
	EXPECT_EQ(check(), std::make_pair(4, 0));

	// Let go and taken again while the patch is still near: written before any draw.
	for (int i = 0; i < 40; ++i)
		Land.refine(farEye);
	ASSERT_EQ(Land.getNumTileLightMaps(), 0);
	Land.refine(nearEye);
	EXPECT_EQ(check(), std::make_pair(4, 0));

	// Taken and let go while far: every slot is free again, and the next near frame shows them.
	for (int i = 0; i < 40; ++i)
		frame(farEye);
	Land.refine(nearEye);
	ASSERT_EQ(Land.getNumTileLightMaps(), 4);
	for (int i = 0; i < 40; ++i)
		Land.refine(farEye);
	EXPECT_EQ(Land.getNumTileLightMaps(), 0);
	EXPECT_EQ(Land.getFreeNearLightmapSlots(), 2601);
	frame(nearEye);
	EXPECT_EQ(check(), std::make_pair(4, 0));
}

TEST_F(PatchRender, SplitsBelowTileLevelShareTheirNearVertices)
{
	CPatch& pa = addPatch(1, 2, 0, 0, true);
	frame(CVector(5, 5, 2));
	const sint32 nearAtTile = Land.getNumTessNearVertices();
	Land.setTileMaxSubdivision(1);
	for (int i = 0; i < 5; ++i)
		frame(CVector(5, 5, 2));
	ASSERT_EQ(VXTEST::deepestLeafLevel(pa), pa.TileLimitLevel + 1);
	// Each half splits once; the two halves of a tile share the new vertex on their diagonal:
	// one new near vertex per tile and pass (RGB0, RGB1, RGB2; the tiles have no additive).
	EXPECT_EQ(Land.getNumTessNearVertices(), nearAtTile + 4 * 3);
	EXPECT_EQ(checkSlots(), "");
	Land.setTileMaxSubdivision(0);
	frame(CVector(5, 5, 2));
	EXPECT_EQ(Land.getNumTessNearVertices(), nearAtTile);
	// A full rebuild of the tile data gives the same counts.
	Land.rebuildAllTileUvs();
	EXPECT_EQ(Land.getNumTessNearVertices(), nearAtTile);
	frame(CVector(5, 5, 2));
	EXPECT_EQ(checkSlots(), "");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// A flight over a hilly landscape, the bytes drawn each frame (vertices, indices) and the far
// texture pixels hashed. The frames' sums were taken at 3177df79, before the per-frame fast paths
// of the refine and the render; the far pixels' sum at 9677e500, where the far textures began to
// keep their picture once the driver has it (before, nothing stayed to be summed).

namespace
{

float hill(float x, float y)
{
	return 6.f * std::sin(x * 0.031f) * std::cos(y * 0.027f) + 2.f * std::sin((x + y) * 0.11f);
}

CPatchInfo hillPatch(float x, float y, float size, int index)
{
	CPatchInfo pi = makeSquarePatchInfo(x, y, size, 4, 4);
	const auto at = [](const CVector& p) { return CVector(p.x, p.y, hill(p.x, p.y)); };
	for (int i = 0; i < 4; ++i)
	{
		pi.Patch.Vertices[i] = at(pi.Patch.Vertices[i]);
		pi.Patch.Tangents[2 * i] = at(pi.Patch.Tangents[2 * i]);
		pi.Patch.Tangents[2 * i + 1] = at(pi.Patch.Tangents[2 * i + 1]);
		pi.Patch.Interiors[i] = at(pi.Patch.Interiors[i]);
		pi.BaseVertices[i] = uint16(4 * index + i);
	}
	for (CTileColor& c : pi.TileColors)
		c.Color = 0xFFFF;
	return pi;
}

struct CFnv
{
	uint64 H = 14695981039346656037ull;
	void add(const void* data, size_t n)
	{
		for (size_t i = 0; i < n; ++i)
			H = (H ^ static_cast<const uint8*>(data)[i]) * 1099511628211ull;
	}
	template <class T> void add(const T& v) { add(&v, sizeof(v)); }
};

} // namespace

TEST_P(PatchRenderPaths, AFlightDrawsTheBytesItAlwaysDrew)
{
	const bool program = GetParam();
	useVertexProgram(program);
	Land.setTileNear(50);
	Land.TileFarBank.setTileCount(16);
	for (uint t = 0; t < 16; ++t)
		for (uint o = 0; o < 3; ++o)
		{
			const uint n = (4u >> o) * (4u >> o);
			std::vector<CRGBA> px(n);
			for (uint i = 0; i < n; ++i)
				px[i] = CRGBA(uint8(16 * t + i), uint8(40 * o + 3 * i), uint8(7 * t + 11 * i), 255);
			Land.TileFarBank.getTile(t)->setPixels(CTileFar::diffuse, CTileFar::TOrder(o), px.data(), n);
		}
	constexpr int Zones = 4, Patches = 2;
	constexpr float Side = 40;
	for (int zj = 0; zj < Zones; ++zj)
		for (int zi = 0; zi < Zones; ++zi)
		{
			std::vector<CPatchInfo> infos;
			for (int j = 0; j < Patches; ++j)
				for (int i = 0; i < Patches; ++i)
					infos.push_back(hillPatch(Side * float(Patches * zi + i), Side * float(Patches * zj + j), Side,
					                          int(infos.size())));
			CZone zone;
			zone.build(uint16(zj * 256 + zi), infos, {});
			ASSERT_TRUE(Land.addZone(zone));
		}

	// Across and out to the third far level, a stop, back over the hills, then with a side of the
	// view cut away.
	std::vector<CVector> path;
	for (int i = 0; i <= 16; ++i)
		path.emplace_back(-150.f + 40.f * float(i), 150.f + 3.f * float(i), 0.f);
	path.push_back(path.back());
	for (int i = 0; i <= 10; ++i)
		path.emplace_back(330.f - 31.f * float(i), 40.f + 23.f * float(i), 0.f);
	const CPlane half[4] = {CPlane(1, 0.2f, 0, -150), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1)};
	std::vector<uint64> sums;
	CFnv frames;
	// The flight goes through every kind of pass.
	uint32 tileFaces = 0, far0Faces = 0, far1Faces = 0;
	for (size_t k = 0; k < path.size() + 3; ++k)
	{
		CVector eye = k < path.size() ? path[k] : path[5 + 2 * (k - path.size())];
		eye.z = hill(eye.x, eye.y) + 10;
		Drv.clearLogs();
		Land.setDriver(&Drv);
		Land.clip(eye, {});
		Land.refine(eye);
		Land.setPZBModelPosition(eye);
		Land.render(eye, CVector(0, 1, 0), k < path.size() ? NoClip : half, false);
		CFnv f;
		for (const CDriverNull::CDrawRecord& d : Drv.getDraws())
		{
			f.add(d.Kind);
			f.add(d.First);
			f.add(d.Count);
			f.add(d.VertexSize);
			f.add(d.Vertices.data(), d.Vertices.size());
			f.add(d.Indices.data(), d.Indices.size() * sizeof(uint32));
		}
		sums.push_back(f.H);
		frames.add(f.H);
		tileFaces += G::PassProfile[VX3D_TILE_PASS_RGB0];
		far0Faces += G::PassProfile[G::ProfileFar0];
		far1Faces += G::PassProfile[G::ProfileFar1];
	}
	ASSERT_EQ(Drv.getRangeErrors(), 0u);
	EXPECT_GT(tileFaces, 0u);
	EXPECT_GT(far0Faces, 0u);
	EXPECT_GT(far1Faces, 0u);
	CFnv farPixels;
	for (size_t i = 0; i < Land.getNumFarTextures(); ++i)
	{
		ITexture* tex = Land.getFarTexturePass(i)->TextureDiffuse;
		ASSERT_TRUE(tex);
		const auto& px = static_cast<CTextureFar*>(tex)->getPixels(0);
		farPixels.add(px.getPtr(), px.size());
	}
	std::ostringstream perFrame;
	for (uint64 s : sums)
		perFrame << std::hex << s << ' ';
	EXPECT_EQ(sums.size(), 32u);
	EXPECT_EQ(frames.H, program ? 12263742288170792410ull : 4518909480695532975ull) << perFrame.str();
	EXPECT_EQ(farPixels.H, 1365352052978418469ull);
}
