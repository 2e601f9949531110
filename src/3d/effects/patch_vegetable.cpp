// The vegetation of a patch: its vegetable blocks and the generation of a tile's instances.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vyx/3d/bezier_patch.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/landscape_vegetable_block.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/tile_vegetable_desc.h"
#include "vyx/3d/vegetable_manager.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Rounds to a byte, then holds it between lo and hi; 0.5 gives 128. The range is tested before the
// cast because converting an out-of-range float is undefined, and the negated test also sends NaN
// to 0.
uint8 dlmByte(float v, uint8 lo, uint8 hi)
{
	const float b = std::floor(v * 255.f + 0.5f);
	const uint8 c = !(b > 0.f) ? uint8(0) : b >= 255.f ? uint8(255) : uint8(b);
	return std::clamp(c, lo, hi);
}

} // namespace

// Scatters positions for the vegetables of the tile's first layer, reserves room for them, then
// adds the instances. Both passes use the same stored positions, so the reserved counts match what
// is added.
void CPatch::generateTileVegetable(CVegetableInstanceGroup* vegetIg, uint32 distType, uint32 ts, uint32 tt,
                                   CLandscapeVegetableBlockCreateContext& vbCreateCtx)
{
	CLandscape* land = getLandscape();
	if (!vegetIg || !land || ts >= OrderS || tt >= OrderT || distType >= VX3D_VEGETABLE_BLOCK_NUMDIST)
		return;
	CVegetableManager* manager = &land->getVegetableManager();

	const CTileElement& tileElm = Tiles[ts + tt * OrderS];
	const uint vegetState = tileElm.getVegetableState();
	if (vegetState == CTileElement::VegetNone)
		return;
	// States other than VegetNone are cast directly, so the two enums must keep matching values.
	const TVegetableWater waterState = TVegetableWater(vegetState);

	const CTileVegetableDesc& desc = land->getTileVegetableDesc(tileElm.Tile[0]);
	const std::vector<CVegetable>& vegetList = desc.getVegetableList(distType);
	const uint32 seed = desc.getVegetableSeed(distType);
	if (vegetList.empty())
		return;
	// An upper layer whose tile set grows nothing clears the tile.
	if (tileElm.Tile[1] != 0xFFFF)
	{
		if (land->getTileVegetableDesc(tileElm.Tile[1]).isEmpty())
			return;
		if (tileElm.Tile[2] != 0xFFFF && land->getTileVegetableDesc(tileElm.Tile[2]).isEmpty())
			return;
	}

	const float os = float(OrderS), ot = float(OrderT);
	const float s = (float(ts) + 0.5f) / os, t = (float(tt) + 0.5f) / ot;
	const CBezierPatch* bp = unpackIntoCache();
	const CVector tilePos = bp->eval(s, t);
	const CVector tileNormal = bp->evalNormal(s, t);
	const CVector borders[4] = {bp->eval(float(ts) / os, t), bp->eval(float(ts + 1) / os, t),
	                            bp->eval(s, float(tt) / ot), bp->eval(s, float(tt + 1) / ot)};

	CMatrix tileMatrix;
	tileMatrix.setRot(CVector::AxisI, CVector::AxisJ, tileNormal);
	// The normal comes first and keeps its direction. The axis less aligned with it comes second,
	// which avoids building the frame from two nearly parallel vectors: a normal leaning along y
	// picks X.
	tileMatrix.normalize(std::fabs(tileNormal.y) > std::fabs(tileNormal.x) ? CMatrix::ZXY : CMatrix::ZYX);

	// Lighting of the tile's instances.
	uint8 lumels[16];
	getTileShadowValues(ts, tt, lumels, 4);
	CRGBAF lumelColors[16];
	for (uint i = 0; i < 16; ++i)
	{
		// Shadow values are doubled and capped: 100 gives 200/255, and 128 or more gives full
		// brightness.
		const float c = float(std::min(2u * lumels[i], 255u)) / 255.f;
		lumelColors[i] = CRGBAF(c, c, c, 1.f);
	}
	const CRGBAF ambient(1.f, 1.f, 1.f, 1.f);

	// Kept between calls to reuse its storage, so it has to be emptied first, and two threads
	// can't run this function at once.
	static std::vector<CPointLightInfluence> influences;
	influences.clear();
	appendTileLightInfluences(CVector2f(s, t), influences);
	setupVegetableLightInfo(influences, tilePos, vegetIg->LightInfo);

	// One dynamic-lightmap texel for the tile.
	CVegetableUV8 dlmUV;
	float uScale, vScale, uBias, vBias;
	const bool hasDLM = getDLMUvScaleBias(uScale, vScale, uBias, vBias);
	vxassertmsg(hasDLM, ("_DLMContext"));
	if (hasDLM)
	{
		dlmUV.U = dlmByte(uScale * s + uBias, 0, 255);
		dlmUV.V = dlmByte(vScale * t + vBias, 0, 255);
	}

	static std::vector<std::vector<CVector2f>> positions;
	if (positions.size() < vegetList.size())
		positions.resize(vegetList.size());
	for (size_t i = 0; i < vegetList.size(); ++i)
		vegetList[i].generateGroupFromEdges(tilePos, borders, tileNormal, 4.f, seed + uint32(i), positions[i]);

	CVegetableInstanceGroupReserve reserve;
	for (size_t i = 0; i < vegetList.size(); ++i)
		vegetList[i].reserveIgAddInstances(reserve, waterState, uint32(positions[i].size()));
	manager->reserveIgCompile(vegetIg, reserve);

	const float blendDistMax = float(distType + 1) * VX3D_VEGETABLE_BLOCK_ELTDIST;
	for (size_t i = 0; i < vegetList.size(); ++i)
		for (const CVector2f& p : positions[i])
		{
			CVector pos;
			vbCreateCtx.eval(ts, tt, p.x, p.y, pos);
			tileMatrix.setPos(pos);
			// Picks the lumel under the point: (0.6, 0.3) gives column 2, row 1, entry 6. A
			// coordinate of 1 would give 4, so it is clamped to 3.
			const sint col = std::clamp(sint(std::floor(p.x * 4.f)), 0, 3);
			const sint row = std::clamp(sint(std::floor(p.y * 4.f)), 0, 3);
			vegetList[i].generateInstance(vegetIg, tileMatrix, ambient, lumelColors[row * 4 + col], blendDistMax,
			                              waterState, dlmUV);
		}
}

// Makes the block of 2 by 2 tiles that holds (ts, tt), unless it exists; createVegetableClipBlocks
// must have run before. A clip block spans 2 by 2 vegetable blocks, odd counts rounded up. With
// OrderS 16, tile (6, 10) is in block (3, 5), a row has 4 clip blocks, and clipId is 2 * 4 + 1 =
// 9.
void CPatch::createVegetableBlock(uint numTessBlock, uint ts, uint tt)
{
	CLandscape* land = getLandscape();
	if (!land || numTessBlock >= TessBlocks.size() || VegetableClipBlocks.empty())
		return;
	CTessBlock& block = TessBlocks[numTessBlock];
	if (block.VegetableBlock)
		return;
	const uint bs = ts / 2, bt = tt / 2;
	const uint clipRow = ((uint(OrderS) / 2) + 1) / 2;
	const uint clipId = (bt / 2) * clipRow + (bs / 2);
	if (clipId >= VegetableClipBlocks.size())
		return;
	const CVector center =
	    unpackIntoCache()->eval(float(2 * bs + 1) / float(OrderS), float(2 * bt + 1) / float(OrderT));
	auto* vb = new CLandscapeVegetableBlock;
	vb->init(center, &land->getVegetableManager(), VegetableClipBlocks[clipId], this, 2 * bs, 2 * bt,
	         land->getVegetableBlockList());
	block.VegetableBlock = vb;
}

// release gets the same manager and list that init was given, and must run before the delete. The
// null pointer lets createVegetableBlock build the block again.
void CPatch::releaseVegetableBlock(uint numTessBlock)
{
	if (numTessBlock >= TessBlocks.size())
		return;
	CTessBlock& block = TessBlocks[numTessBlock];
	if (!block.VegetableBlock)
		return;
	if (CLandscape* land = getLandscape())
		block.VegetableBlock->release(&land->getVegetableManager(), land->getVegetableBlockList());
	delete block.VegetableBlock;
	block.VegetableBlock = nullptr;
}

void CPatch::deleteAllVegetableBlocks()
{
	for (uint i = 0; i < TessBlocks.size(); ++i)
		releaseVegetableBlock(i);
}

void CPatch::recreateAllVegetableBlocks()
{
	CLandscape* land = getLandscape();
	// With OrderS below 2, row would be zero and the modulo below would divide by it.
	if (!land || !land->isVegetableActive() || OrderS < 2)
		return;
	const uint row = uint(OrderS) / 2;
	// With row 8, block 10 starts at tile (4, 2). Blocks that have no tile material are skipped.
	for (uint i = 0; i < TessBlocks.size(); ++i)
		if (!TessBlocks[i].VegetableBlock && TessBlocks[i].TileMaterialCount != 0)
			createVegetableBlock(i, 2 * (i % row), 2 * (i / row));
}

void CPatch::createVegetableClipBlocks()
{
	CLandscape* land = getLandscape();
	if (!land || !VegetableClipBlocks.empty())
		return;
	const uint w = ((uint(OrderS) / 2) + 1) / 2, h = ((uint(OrderT) / 2) + 1) / 2;
	VegetableClipBlocks.resize(size_t(w) * h);
	for (CVegetableClipBlock*& cb : VegetableClipBlocks)
		cb = land->getVegetableManager().createClipBlock();
}

// The vegetable blocks go first because they were set up with pointers to these clip blocks.
// Clearing the list lets createVegetableClipBlocks run again.
void CPatch::deleteVegetableClipBlocks()
{
	deleteAllVegetableBlocks();
	CLandscape* land = getLandscape();
	for (CVegetableClipBlock* cb : VegetableClipBlocks)
		if (land)
			land->getVegetableManager().deleteClipBlock(cb);
	VegetableClipBlocks.clear();
}

} // namespace VX3D
