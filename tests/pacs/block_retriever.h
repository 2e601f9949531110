// A local retriever over a grid of square blocks, one surface per block, chains on the block
// borders (border chains outside) and, for interiors, two ground triangles per quad.
#ifndef VX_TEST_BLOCK_RETRIEVER_H
#define VX_TEST_BLOCK_RETRIEVER_H

#include <vector>

#include "vyx/pacs/local_retriever.h"

namespace VXTEST
{

struct CBlockLayout
{
	VXMISC::uint32 BlocksX = 1, BlocksY = 1;
	// Quads along a block side, and their size.
	VXMISC::uint32 QuadsPerBlock = 1;
	float QuadSize = 4.f;
	float OriginX = 0.f, OriginY = 0.f;
	bool Interior = false;
	float GroundZ = 0.f;
};

inline VXMISC::CVector blockPoint(const CBlockLayout& l, VXMISC::uint32 qx, VXMISC::uint32 qy)
{
	return VXMISC::CVector(l.OriginX + float(qx) * l.QuadSize, l.OriginY + float(qy) * l.QuadSize, l.GroundZ);
}

// Appends the surfaces and chains (steps 1 and 2 of a build).
inline void addBlockChains(VXPACS::CLocalRetriever& lr, const CBlockLayout& l)
{
	using VXMISC::sint32;
	using VXMISC::uint32;
	const uint32 n = l.QuadsPerBlock;
	for (uint32 by = 0; by < l.BlocksY; ++by)
		for (uint32 bx = 0; bx < l.BlocksX; ++bx)
			lr.appendSurface(0, 0, uint8_t(bx + by), 0, 0, false, 0.f, false,
			                 blockPoint(l, bx * n + n / 2, by * n + n / 2), VXPACS::CSurfaceQuadTree());
	auto block = [&](sint32 bx, sint32 by) { return by * sint32(l.BlocksX) + bx; };
	// Vertical borders: upwards, the block on the left (x below) on the chain's left.
	for (uint32 i = 0; i <= l.BlocksX; ++i)
		for (uint32 by = 0; by < l.BlocksY; ++by)
		{
			std::vector<VXMISC::CVector> v;
			for (uint32 k = 0; k <= n; ++k)
				v.push_back(blockPoint(l, i * n, by * n + k));
			if (i == 0)
			{
				std::vector<VXMISC::CVector> r(v.rbegin(), v.rend());
				lr.addChain(r, block(0, sint32(by)), -256);
			}
			else
				lr.addChain(v, block(sint32(i) - 1, sint32(by)), i == l.BlocksX ? -256 : block(sint32(i), sint32(by)));
		}
	// Horizontal borders: towards lower x, the block below on the chain's left.
	for (uint32 j = 0; j <= l.BlocksY; ++j)
		for (uint32 bx = 0; bx < l.BlocksX; ++bx)
		{
			std::vector<VXMISC::CVector> v;
			for (uint32 k = 0; k <= n; ++k)
				v.push_back(blockPoint(l, bx * n + n - k, j * n));
			if (j == 0)
			{
				std::vector<VXMISC::CVector> r(v.rbegin(), v.rend());
				lr.addChain(r, block(sint32(bx), 0), -256);
			}
			else
				lr.addChain(v, block(sint32(bx), sint32(j) - 1), j == l.BlocksY ? -256 : block(sint32(bx), sint32(j)));
		}
}

inline void buildBlockRetriever(VXPACS::CLocalRetriever& lr, const CBlockLayout& l)
{
	using VXMISC::uint32;
	lr.reset();
	addBlockChains(lr, l);
	const uint32 n = l.QuadsPerBlock, qx = l.BlocksX * n, qy = l.BlocksY * n;
	if (l.Interior)
	{
		lr.setType(VXPACS::CLocalRetriever::Interior);
		for (uint32 y = 0; y <= qy; ++y)
			for (uint32 x = 0; x <= qx; ++x)
				lr._InteriorVertices.push_back(blockPoint(l, x, y));
		for (uint32 y = 0; y < qy; ++y)
			for (uint32 x = 0; x < qx; ++x)
			{
				const uint32 v0 = y * (qx + 1) + x, surface = (y / n) * l.BlocksX + x / n;
				VXPACS::CInteriorTriangle a, b;
				a.Vertices[0] = v0, a.Vertices[1] = v0 + 1, a.Vertices[2] = v0 + qx + 2, a.Surface = surface;
				b.Vertices[0] = v0, b.Vertices[1] = v0 + qx + 2, b.Vertices[2] = v0 + qx + 1, b.Surface = surface;
				lr._InteriorTriangles.push_back(a);
				lr._InteriorTriangles.push_back(b);
			}
		lr.buildInteriorFaceGrid();
	}
	lr.computeLoopsAndTips();
	lr.numberBorderChains();
	lr.updateChainIds();
	lr.buildRegions();
	lr.buildChainGrid();
	VXMISC::CAABBox box;
	box.setMinMax(blockPoint(l, 0, 0) - VXMISC::CVector(0.f, 0.f, 1.f),
	              blockPoint(l, qx, qy) + VXMISC::CVector(0.f, 0.f, 1.f));
	lr.setBBox(box);
	lr.setLoaded(true);
}

} // namespace VXTEST

#endif
