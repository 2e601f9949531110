// The edge quad's selections and its file.
#include <gtest/gtest.h>

#include "vyx/misc/mem_stream.h"
#include "vyx/pacs/edge_quad.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

// Two cells along x over x from -4 to 4: entry 0 in both, entry 1 in the right one only.
CEdgeQuad twoCells()
{
	CEdgeQuad q;
	q._Width = 2, q._Height = 1, q._OriginX = -1, q._OriginY = 0;
	CExteriorEdgeEntry e;
	e.Interior = CSurfaceRef(0, 1), e.Exterior = CSurfaceRef(3, 4);
	q._EdgeEntries = {e, e};
	q._EdgeEntries[1].EdgeId = 1;
	q._QuadDataLen = 10;
	q._QuadData = std::make_unique<uint16[]>(5);
	const uint16 data[5] = {1, 0, 2, 1, 0};
	std::copy(data, data + 5, q._QuadData.get());
	q._Quad = {q._QuadData.get(), q._QuadData.get() + 2};
	return q;
}

std::vector<uint16> hits(const CCollisionScratch& s)
{
	return s.ExteriorEdgeHits;
}

} // namespace

TEST(EdgeQuad, BoxesAndSegmentsSelectEachEntryOnce)
{
	const CEdgeQuad q = twoCells();
	CCollisionScratch s;
	CAABBox box;
	box.setMinMax(CVector(-3, 1, 0), CVector(3, 2, 0));
	EXPECT_EQ(q.selectEdges(box, s), 2);
	EXPECT_EQ(hits(s), (std::vector<uint16>{0, 1}));
	box.setMinMax(CVector(10, 1, 0), CVector(12, 2, 0));
	EXPECT_EQ(q.selectEdges(box, s), 0);

	EXPECT_EQ(q.selectEdges(CVector(-3, 1, 0), CVector(-1, 3, 0), s), 1);
	EXPECT_EQ(q.selectEdges(CVector(3, 1, 0), CVector(-3, 3, 0), s), 2);
	// A vertical segment visits its one column.
	EXPECT_EQ(q.selectEdges(CVector(1, 0.5f, 0), CVector(1, 3, 0), s), 2);
	EXPECT_EQ(hits(s), (std::vector<uint16>{1, 0}));
	EXPECT_EQ(q.selectEdges(CVector(-20, 10, 0), CVector(20, 10, 0), s), 0);
	for (uint16 e = 0; e < 4; ++e)
		EXPECT_EQ(s.ChainLookup[e], 0xFFFF);
}

TEST(EdgeQuad, CopiesRebaseTheirCells)
{
	CEdgeQuad copy;
	{
		const CEdgeQuad q = twoCells();
		copy = q;
	}
	ASSERT_NE(copy._Quad[1], nullptr);
	EXPECT_EQ(copy._Quad[1], copy._QuadData.get() + 2);
	EXPECT_EQ(copy._Quad[1][0], 2);
	copy.clear();
	EXPECT_TRUE(copy._Quad.empty());
	EXPECT_EQ(copy._Width + copy._Height + copy._QuadDataLen, 0u);
}

TEST(EdgeQuad, FileRoundTripsAndRefusesDamage)
{
	CEdgeQuad empty;
	CMemStream e;
	e.serial(empty);
	EXPECT_EQ(e.length(), 1u + 5 * 4 + 4 + 4);

	CEdgeQuad q = twoCells();
	CMemStream s;
	s.serial(q);
	CEdgeQuad r;
	CMemStream in(true);
	in.fillFrom(s.buffer(), s.length());
	in.serial(r);
	ASSERT_EQ(r._Quad.size(), 2u);
	EXPECT_EQ(r._Quad[1], r._QuadData.get() + 2);
	EXPECT_EQ(r._EdgeEntries[1].EdgeId, 1);
	EXPECT_EQ(r._EdgeEntries[0].Exterior, CSurfaceRef(3, 4));

	const std::vector<uint8> bytes(s.buffer(), s.buffer() + s.length());
	const size_t cells = bytes.size() - 8;
	// Cut short; a cell offset past the data; an entry index beyond the entries; a cell count
	// that is not width x height.
	const std::vector<std::pair<size_t, uint8>> damages = {{0, 0}, {cells + 4, 40}, {cells - 12, 7}, {cells - 4, 9}};
	for (const auto& [at, value] : damages)
	{
		std::vector<uint8> d = bytes;
		if (at == 0)
			d.resize(d.size() - 3);
		else if (value == 9)
			d[cells - 4] = 3; // the cell count
		else
			d[at] = value;
		CMemStream ds(true);
		ds.fillFrom(d.data(), uint32(d.size()));
		CEdgeQuad x;
		EXPECT_THROW(ds.serial(x), EStream) << at;
	}
}
