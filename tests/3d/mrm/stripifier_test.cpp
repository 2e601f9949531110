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

// The order written plainly: linked lists per vertex, every candidate scored by marking its
// leaving entries and walking their triangles.
std::vector<uint32> plainOrder(const std::vector<uint32>& idx, uint size)
{
	const uint32 numTris = uint32(idx.size() / 3);
	uint32 numVertices = 0;
	for (size_t i = 0; i < size_t(numTris) * 3; ++i)
		numVertices = std::max(numVertices, idx[i]);
	++numVertices;
	const uint32 empty = 0xFFFFFFFFu;
	std::vector<uint32> fifo(size, empty);
	uint head = 0;
	std::vector<uint8> state(numVertices, 0);
	auto entry = [&](uint j) { return fifo[(head + j) % size]; };
	auto touch = [&](uint32 v)
	{
		if (state[v] == 3 || fifo.empty())
			return;
		if (fifo[head] != empty)
			state[fifo[head]] = 0;
		fifo[head] = v;
		head = (head + 1) % size;
		state[v] = 3;
	};
	auto notInCache = [&](uint32 t)
	{ return uint(state[idx[t * 3]] != 3) + uint(state[idx[t * 3 + 1]] != 3) + uint(state[idx[t * 3 + 2]] != 3); };
	std::vector<std::vector<uint32>> chains(numVertices);
	for (uint32 t = 0; t < numTris; ++t)
		for (uint k = 0; k < 3; ++k)
			chains[idx[t * 3 + k]].insert(chains[idx[t * 3 + k]].begin(), t);
	std::vector<bool> done(numTris, false);
	std::vector<uint32> order;
	auto add = [&](uint32 t)
	{
		for (uint k = 0; k < 3; ++k)
		{
			order.push_back(idx[t * 3 + k]);
			touch(idx[t * 3 + k]);
		}
		done[t] = true;
	};
	for (uint32 i = 0; i < numTris; ++i)
	{
		uint32 current = i;
		while (!done[current])
		{
			add(current);
			uint best = 3;
			bool found = false;
			for (uint j = 0; j < size; ++j)
			{
				if (entry(j) == empty)
					continue;
				for (uint32 t : chains[entry(j)])
				{
					if (done[t])
						continue;
					const uint n = notInCache(t);
					if (n == 0)
					{
						add(t);
						continue;
					}
					uint cost = n;
					const uint from = n < size ? size - n : 0;
					for (uint p = from; p < size; ++p)
						if (entry(p) != empty)
							state[entry(p)] = 1;
					for (uint p = from; p < size; ++p)
						if (entry(p) != empty)
							for (uint32 t2 : chains[entry(p)])
								if (!done[t2] && t2 != t)
									cost += notInCache(t2);
					for (uint p = from; p < size; ++p)
						if (entry(p) != empty)
							state[entry(p)] = 3;
					if (cost < best)
					{
						current = t;
						best = cost;
						found = true;
					}
				}
			}
			if (!found)
				break;
		}
	}
	return order;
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

TEST(Stripifier, SameOrderAsThePlainScan)
{
	std::vector<std::vector<uint32>> meshes = {gridIndices()};
	// The grid's triangles shuffled, and random triangles over few vertices, degenerate ones among them.
	uint32 seed = 7;
	auto rnd = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
	std::vector<uint32> shuffled = gridIndices();
	for (size_t t = shuffled.size() / 3 - 1; t > 0; --t)
	{
		const size_t o = rnd() % (t + 1);
		for (size_t k = 0; k < 3; ++k)
			std::swap(shuffled[t * 3 + k], shuffled[o * 3 + k]);
	}
	meshes.push_back(shuffled);
	// A closed grid (every vertex on six triangles), shuffled: long runs of choices on the two
	// newest entries.
	std::vector<uint32> closed;
	for (uint32 y = 0; y < 16; ++y)
	{
		for (uint32 x = 0; x < 24; ++x)
		{
			auto v = [](uint32 i, uint32 j) { return (j % 16) * 24 + i % 24; };
			closed.insert(closed.end(), {v(x, y), v(x + 1, y), v(x + 1, y + 1), v(x, y), v(x + 1, y + 1), v(x, y + 1)});
		}
	}
	for (size_t t = closed.size() / 3 - 1; t > 0; --t)
	{
		const size_t o = rnd() % (t + 1);
		for (size_t k = 0; k < 3; ++k)
			std::swap(closed[t * 3 + k], closed[o * 3 + k]);
	}
	meshes.push_back(closed);
	for (uint32 vertices : {3u, 12u, 60u})
	{
		std::vector<uint32> idx;
		for (uint32 i = 0; i < 900; ++i)
			idx.push_back(rnd() % vertices);
		meshes.push_back(idx);
	}
	// A fan around one vertex among scattered triangles: lists of very uneven lengths.
	std::vector<uint32> fan;
	for (uint32 i = 1; i <= 300; ++i)
	{
		fan.insert(fan.end(), {0, i, i + 1});
		if (i % 7 == 0)
			fan.insert(fan.end(), {i, 400 + rnd() % 50, 400 + rnd() % 50});
	}
	meshes.push_back(fan);
	// The newest vertex's one live triangle has two corners there.
	meshes.push_back({0, 1, 2, 7, 8, 9, 2, 2, 5});
	CStripifier s;
	for (size_t m = 0; m < meshes.size(); ++m)
	{
		for (uint cache : {0u, 1u, 2u, 3u, 10u, 16u})
		{
			const std::vector<uint32> expected = plainOrder(meshes[m], cache);
			for (CIndexBuffer::TFormat format : {CIndexBuffer::Indices16, CIndexBuffer::Indices32})
			{
				CIndexBuffer in = makeBuffer(meshes[m], format), out;
				s.optimizeTriangles(in, out, cache);
				EXPECT_EQ(indicesOf(out), expected) << "mesh " << m << ", cache " << cache << ", format " << format;
			}
		}
	}
}
