#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "vyx/3d/stripifier.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

CIndexBuffer makeBuffer(const std::vector<uint32>& indices, CIndexBuffer::TFormat format)
{
	CIndexBuffer ib;
	ib.setFormat(format);
	ib.setNumIndexes(uint32(indices.size()));
	ib.restoreFromSerialVector(indices);
	return ib;
}

std::vector<uint32> indicesOf(const CIndexBuffer& ib)
{
	std::vector<uint32> out;
	ib.toSerialVector(out);
	return out;
}

std::vector<std::array<uint32, 3>> sortedTriangles(const std::vector<uint32>& idx)
{
	std::vector<std::array<uint32, 3>> tris;
	for (size_t i = 0; i + 2 < idx.size(); i += 3)
		tris.push_back({idx[i], idx[i + 1], idx[i + 2]});
	std::sort(tris.begin(), tris.end());
	return tris;
}

// A 20 x 20 grid in row order.
std::vector<uint32> gridIndices()
{
	std::vector<uint32> idx;
	for (uint32 y = 0; y < 20; ++y)
	{
		for (uint32 x = 0; x < 20; ++x)
		{
			const uint32 v = y * 21 + x;
			idx.insert(idx.end(), {v, v + 1, v + 22, v, v + 22, v + 21});
		}
	}
	return idx;
}

} // namespace

TEST(Stripifier, KeepsEveryTriangleOnceInItsFormat)
{
	CStripifier s;
	for (CIndexBuffer::TFormat format : {CIndexBuffer::Indices16, CIndexBuffer::Indices32})
	{
		const std::vector<uint32> idx = gridIndices();
		CIndexBuffer in = makeBuffer(idx, format), out;
		s.optimizeTriangles(in, out, 10);
		EXPECT_EQ(out.getFormat(), format);
		const std::vector<uint32> result = indicesOf(out);
		ASSERT_EQ(result.size(), idx.size());
		// Corners keep their order: the triangles compare as exact triples.
		EXPECT_EQ(sortedTriangles(result), sortedTriangles(idx));

		// One buffer as input and output gives the same.
		s.optimizeTriangles(in, in, 10);
		EXPECT_EQ(indicesOf(in), result);
	}

	// A remainder is dropped; an empty input stays empty in its format.
	CIndexBuffer seven = makeBuffer({0, 1, 2, 2, 1, 3, 4}, CIndexBuffer::Indices32), out;
	s.optimizeTriangles(seven, out, 10);
	EXPECT_EQ(out.getNumIndexes(), 6u);
	CIndexBuffer empty = makeBuffer({}, CIndexBuffer::Indices32);
	s.optimizeTriangles(empty, out, 10);
	EXPECT_EQ(out.getNumIndexes(), 0u);
	EXPECT_EQ(out.getFormat(), CIndexBuffer::Indices32);
}

TEST(Stripifier, FollowsTheCache)
{
	CStripifier s;
	// Triangle 2 reuses the cached vertices of triangle 0 and comes right after it; the degenerate
	// triangle 3 is kept once.
	CIndexBuffer ib = makeBuffer({0, 1, 2, 5, 6, 7, 2, 1, 0, 8, 8, 9}, CIndexBuffer::Indices16), out;
	s.optimizeTriangles(ib, out, 10);
	const std::vector<uint32> expected = {0, 1, 2, 2, 1, 0, 5, 6, 7, 8, 8, 9};
	EXPECT_EQ(indicesOf(out), expected);

	// On a row-ordered grid the simulated 10-entry cache misses less after reordering.
	auto misses = [](const std::vector<uint32>& idx)
	{
		std::vector<uint32> fifo;
		uint32 n = 0;
		for (uint32 v : idx)
		{
			if (std::find(fifo.begin(), fifo.end(), v) != fifo.end())
				continue;
			++n;
			fifo.push_back(v);
			if (fifo.size() > 10)
				fifo.erase(fifo.begin());
		}
		return n;
	};
	CIndexBuffer grid = makeBuffer(gridIndices(), CIndexBuffer::Indices16);
	s.optimizeTriangles(grid, out, 10);
	EXPECT_LT(misses(indicesOf(out)), misses(gridIndices()));
}
