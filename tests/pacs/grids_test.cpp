#include <gtest/gtest.h>

#include "test_support.h"
#include "vyx/misc/mem_stream.h"
#include <limits>

#include "vyx/pacs/chain_grid.h"
#include "vyx/pacs/face_grid.h"
#include "vyx/pacs/local_retriever.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

// A retriever holding only subchains of the given points (metres).
CLocalRetriever withSubChains(const std::vector<std::vector<CVector2f>>& chains)
{
	CLocalRetriever lr;
	for (const auto& pts : chains)
	{
		CSubChain s;
		for (const CVector2f& p : pts)
			s.Vertices.emplace_back(CVector(p.x, p.y, 0));
		s.computeBounds();
		lr._SubChains.push_back(s);
	}
	return lr;
}

// A grid of the given cell lists, packed as a build packs them.
CChainGrid packGrid(uint32 width, uint32 height, const std::vector<std::vector<CEdgeRange>>& cells)
{
	CChainGrid g;
	g._Width = width, g._Height = height;
	g._Cells.assign(cells.size(), CChainGrid::EmptyCell);
	for (size_t i = 0; i < cells.size(); ++i)
	{
		if (cells[i].empty())
			continue;
		g._Cells[i] = uint32(g._Data.size());
		auto put = [&g](uint16 v) { g._Data.push_back(uint8(v & 0xFF)), g._Data.push_back(uint8(v >> 8)); };
		put(uint16(cells[i].size()));
		for (const CEdgeRange& r : cells[i])
			put(r.SubChain), put(r.FirstEdge), put(r.EndEdge);
	}
	g._DataSize = uint32(g._Data.size());
	return g;
}

CAABBox box2d(float x0, float y0, float x1, float y1)
{
	CAABBox b;
	b.setMinMax(CVector(x0, y0, 0), CVector(x1, y1, 0));
	return b;
}

std::string bytesOf(CChainGrid& g)
{
	CMemStream out;
	g.serial(out);
	return std::string(reinterpret_cast<const char*>(out.buffer()), out.length());
}

template <class T> void readFrom(T& g, const std::string& bytes)
{
	CMemStream in(true);
	in.fillFrom(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()));
	g.serial(in);
}

} // namespace

TEST(ChainGrid, EmptyRetrieverHasNoCells)
{
	CLocalRetriever lr;
	CChainGrid g;
	g.build(lr);
	EXPECT_EQ(g._Width * g._Height, 0u);
	CCollisionScratch s;
	EXPECT_EQ(g.selectEdges(box2d(-10, -10, 10, 10), s), 0u);
	EXPECT_EQ(g.selectEdges(CVector(-10, -10, 0), CVector(10, 10, 0), s), 0u);
	// version, 5 fields and the cell count.
	EXPECT_EQ(bytesOf(g).size(), 25u);
}

TEST(ChainGrid, BuildEntersEdgesInTheCellsTheyTouch)
{
	// Subchain 0 lies on the column line x = 8; subchain 1 is horizontal inside row 0;
	// subchain 2 lies on the row line y = 4.
	CLocalRetriever lr = withSubChains({{{8, 1}, {8, 3}}, {{1, 2}, {3, 2}, {6, 2}, {10, 2}}, {{1, 4}, {3, 4}}});
	CChainGrid g;
	g.build(lr);
	EXPECT_EQ(g._OriginX, 0);
	EXPECT_EQ(g._OriginY, 0);
	EXPECT_EQ(g._Width, 3u);
	EXPECT_EQ(g._Height, 1u);
	EXPECT_EQ(g.getCell(0), (std::vector<CEdgeRange>{{1, 0, 2}, {2, 0, 1}}));
	EXPECT_EQ(g.getCell(1), (std::vector<CEdgeRange>{{0, 0, 1}, {1, 1, 3}}));
	EXPECT_EQ(g.getCell(2), (std::vector<CEdgeRange>{{0, 0, 1}, {1, 2, 3}}));
	EXPECT_TRUE(g.checkRanges(lr._SubChains));

	std::vector<CEdgeRange> cell;
	CChainGrid::addEdge(cell, 5, 3);
	CChainGrid::addEdge(cell, 5, 7);
	EXPECT_EQ(cell, (std::vector<CEdgeRange>{{5, 3, 8}}));
}

TEST(ChainGrid, BoxSelectionMergesPerSubchain)
{
	CChainGrid g = packGrid(3, 1, {{{4, 2, 4}, {1, 0, 1}}, {{4, 5, 9}}, {}});
	CCollisionScratch s;
	EXPECT_EQ(g.selectEdges(box2d(1, 1, 7, 3), s), 2u);
	EXPECT_EQ(s.EdgeRanges, (std::vector<CEdgeRange>{{4, 2, 9}, {1, 0, 1}}));
	EXPECT_EQ(s.ChainLookup[4], 0xFFFF);
	// Outside the grid.
	EXPECT_EQ(g.selectEdges(box2d(20, 20, 30, 30), s), 0u);
	EXPECT_TRUE(s.EdgeRanges.empty());
	EXPECT_EQ(std::count(s.ChainLookup.begin(), s.ChainLookup.end(), 0xFFFF), 65536);
}

TEST(ChainGrid, SegmentSelection)
{
	// A 3 x 3 grid over [0, 12]; every cell names its own subchain.
	std::vector<std::vector<CEdgeRange>> cells;
	for (uint16 i = 0; i < 9; ++i)
		cells.push_back({{i, 0, 1}});
	CChainGrid g = packGrid(3, 3, cells);
	CCollisionScratch s;
	auto picked = [&s]()
	{
		std::vector<uint16> r;
		for (const CEdgeRange& e : s.EdgeRanges)
			r.push_back(e.SubChain);
		return r;
	};
	// From above the grid at the upper left down to the lower right, columns left to right.
	g.selectEdges(CVector(1, 15, 0), CVector(11, 1, 0), s);
	EXPECT_EQ(picked(), (std::vector<uint16>{6, 4, 7, 2, 5}));
	// Ends given in the other order.
	g.selectEdges(CVector(11, 1, 0), CVector(1, 15, 0), s);
	EXPECT_EQ(picked(), (std::vector<uint16>{6, 4, 7, 2, 5}));
	// Vertical: the cells of its column between the ends; on a column side nothing.
	g.selectEdges(CVector(5, 1, 0), CVector(5, 6, 0), s);
	EXPECT_EQ(picked(), (std::vector<uint16>{1, 4}));
	EXPECT_EQ(g.selectEdges(CVector(4, 1, 0), CVector(4, 6, 0), s), 0u);
	EXPECT_EQ(g.selectEdges(CVector(20, 1, 0), CVector(30, 6, 0), s), 0u);
}

TEST(ChainGrid, RoundTripAndDamage)
{
	CChainGrid g = packGrid(2, 2, {{{1, 0, 3}}, {}, {{2, 1, 2}, {3, 0, 1}}, {}});
	g._OriginX = -3;
	g._OriginY = 5;
	const std::string bytes = bytesOf(g);
	CChainGrid back;
	readFrom(back, bytes);
	EXPECT_EQ(back._Cells, g._Cells);
	EXPECT_EQ(back._Cells[1], 0xFFFFFFFFu);
	EXPECT_EQ(back._Data, g._Data);
	EXPECT_EQ(back._OriginX, -3);
	EXPECT_EQ(bytesOf(back), bytes);

	// Offsets start after the buffer (21 + 22 bytes) and the count.
	std::string bad = bytes;
	bad[21 + 22 + 4] = char(21);
	EXPECT_THROW(readFrom(back, bad), EInvalidDataStream);
	EXPECT_TRUE(back._Cells.empty());
	bad = bytes;
	bad[21 + 22] = 5;
	EXPECT_THROW(readFrom(back, bad), EInvalidDataStream);
	bad = bytes;
	bad[17] = 0x7F; // data size
	EXPECT_THROW(readFrom(back, bad), EStream);
	EXPECT_THROW(readFrom(back, bytes.substr(0, bytes.size() - 1)), EStream);

	// Origins whose cell arithmetic would overflow.
	for (const sint32 origin : {std::numeric_limits<sint32>::min(), std::numeric_limits<sint32>::max() - 1})
	{
		CChainGrid far = g;
		far._OriginX = origin;
		EXPECT_THROW(readFrom(back, bytesOf(far)), EInvalidDataStream) << origin;
	}
}

TEST(FaceGrid, CellsWrapAndTruncate)
{
	CFaceGridBuild b;
	b.init(64, 4.f);
	b.insert(CVector2f(3.9f, 1.f), CVector2f(4.1f, 2.f), 7);
	b.insert(CVector2f(-4.5f, 0.f), CVector2f(-4.5f, 0.f), 8);
	b.insert(CVector2f(-300.f, 250.f), CVector2f(300.f, 251.f), 9);
	b.insert(CVector2f(255.f, 255.f), CVector2f(255.f, 255.f), 10);
	CFaceGrid g;
	g.create(b);
	EXPECT_EQ(g._WidthShift, 6);
	std::vector<uint32> ids;
	g.select(CVector(1, 1, 0), ids);
	EXPECT_EQ(ids, (std::vector<uint32>{7}));
	g.select(CVector(5, 1, 0), ids);
	EXPECT_EQ(ids, (std::vector<uint32>{7}));
	g.select(CVector(-2, 1, 0), ids);
	EXPECT_EQ(ids, (std::vector<uint32>{7}));
	EXPECT_EQ(g.cellOf(-4.5f, 0.f), 63u);
	g.select(CVector(-4.5f, 0, 0), ids);
	EXPECT_EQ(ids, (std::vector<uint32>{8}));
	// Wider than the grid: the whole row.
	for (float x : {0.f, 100.f, -77.f})
	{
		g.select(CVector(x, 250.5f, 0), ids);
		EXPECT_EQ(ids, (std::vector<uint32>{9})) << x;
	}
	// The last cell ends with the id list.
	EXPECT_EQ(g.cellOf(255.f, 255.f), 4095u);
	g.select(CVector(255, 255, 0), ids);
	EXPECT_EQ(ids, (std::vector<uint32>{10}));
}

TEST(FaceGrid, RoundTripClearAndDamage)
{
	CFaceGrid g;
	CMemStream out;
	g.serial(out);
	EXPECT_EQ(out.length(), 17u);
	std::vector<uint32> ids;
	g.select(CVector::Zero, ids);
	EXPECT_TRUE(ids.empty());

	CFaceGridBuild b;
	b.init(2, 1.f);
	b.insert(CVector2f(0, 0), CVector2f(1.5f, 0), 3);
	g.create(b);
	CMemStream full;
	g.serial(full);
	const std::string bytes(reinterpret_cast<const char*>(full.buffer()), full.length());
	CFaceGrid back;
	readFrom(back, bytes);
	EXPECT_EQ(back._CellStarts, g._CellStarts);
	EXPECT_EQ(back._CellIds, g._CellIds);
	EXPECT_EQ(back.CellSize, 1.f);
	g.clear();
	EXPECT_EQ(g._Width, 0);
	EXPECT_TRUE(g._CellStarts.empty());

	std::string bad = bytes;
	bad[1] = 3; // width not a power of two
	EXPECT_THROW(readFrom(back, bad), EInvalidDataStream);
	bad = bytes;
	bad[13] = 9; // a cell start past the ids
	EXPECT_THROW(readFrom(back, bad), EInvalidDataStream);
	EXPECT_THROW(readFrom(back, bytes.substr(0, 20)), EStream);
}
