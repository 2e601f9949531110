/*
 * Keeps the vegetation of a block of two by two tiles in step with the viewer's distance. init
 * creates one sort block per tile and must come before update, which adds or deletes instance
 * groups by distance band as the viewer moves; release undoes both. While groups are generated, a
 * short-lived create context supplies ground positions by interpolating patch vertices. A separate
 * function picks the two point lights that light a tile's vegetation.
 */
#include "vyx/3d/landscape_vegetable_block.h"

#include <algorithm>

#include "vyx/3d/bezier_patch.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/point_light_named_array.h"
#include "vyx/3d/vegetable_manager.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

// Squares of 0, 10, 20, 30, 40 and 50, so update can compare squared distances without a root.
// Band d lies between entries d and d + 1.
const float CLandscapeVegetableBlock::VegetableBlockDistSqr[VX3D_VEGETABLE_BLOCK_NUMDIST + 1] = {0.f,   100.f,  400.f,
                                                                                                 900.f, 1600.f, 2500.f};

// ---------------------------------------------------------------------------------------------
// Create context.

void CLandscapeVegetableBlockCreateContext::init(CPatch* patch, uint32 ts, uint32 tt)
{
	vxassert(patch);
	_Patch = patch;
	_Ts = ts;
	_Tt = tt;
	// The vertices are computed by the first eval, so a context that is never asked costs nothing.
	_CornersPending = true;
}

void CLandscapeVegetableBlockCreateContext::eval(uint32 ts, uint32 tt, float x, float y, CVector& result)
{
	vxassert(_Patch);
	if (!_Patch)
	{
		result = CVector(0, 0, 0);
		return;
	}
	if (_CornersPending)
	{
		_CornersPending = false;
		const float os = float(_Patch->OrderS), ot = float(_Patch->OrderT);
		// Nine vertices cover the two by two tiles, rows along T and columns along S. Neighbouring
		// tiles share theirs, so each is computed once.
		for (uint32 i = 0; i < 3; ++i)
			for (uint32 j = 0; j < 3; ++j)
				_Corners[i * 3 + j] = _Patch->computeVertex(float(_Ts + j) / os, float(_Tt + i) / ot);
	}
	vxassert(ts==_Ts || ts==_Ts+1);
	vxassert(tt==_Tt || tt==_Tt+1);
	// Index of the tile's first corner. The second tile in both directions gives 1 * 3 + 1 = 4 and
	// uses corners 4, 5, 7 and 8. The min keeps the index inside the grid if the tile is not one
	// of the four.
	const uint32 k = std::min(tt - _Tt, 1u) * 3 + std::min(ts - _Ts, 1u);
	result = _Corners[k] * ((1 - x) * (1 - y)) + _Corners[k + 1] * (x * (1 - y)) + _Corners[k + 3] * ((1 - x) * y) +
	         _Corners[k + 4] * (x * y);
}

// ---------------------------------------------------------------------------------------------
// Block.

CLandscapeVegetableBlock::CLandscapeVegetableBlock() = default;

void CLandscapeVegetableBlock::init(const CVector& center, CVegetableManager* vegetableManager,
                                    CVegetableClipBlock* clipBlock, CPatch* patch, uint32 ts, uint32 tt,
                                    CTessList<CLandscapeVegetableBlock>& vblockList)
{
	vxassert(patch);
	if (!patch || !vegetableManager)
		return;
	_Center = center;
	_ClipBlock = clipBlock;
	_Patch = patch;
	_Ts = uint8(ts);
	_Tt = uint8(tt);
	const CBezierPatch* bp = patch->unpackIntoCache();
	const float os = float(patch->OrderS), ot = float(patch->OrderT);
	for (uint32 t = 0; t < 2; ++t)
		for (uint32 s = 0; s < 2; ++s)
		{
			// The half moves the point to the tile's centre. For ts 2, s 1 and OrderS 8 the
			// parameter is 3.5 / 8 = 0.4375.
			const CVector c = bp->eval((float(ts + s) + 0.5f) / os, (float(tt + t) + 0.5f) / ot);
			_SortBlocks[t * 2 + s] = vegetableManager->createSortBlock(clipBlock, c, 1.f);
		}
	vblockList.append(this);
}

// Needs a valid manager. Groups are deleted before the sort block they were created in.
void CLandscapeVegetableBlock::release(CVegetableManager* vegetableManager,
                                       CTessList<CLandscapeVegetableBlock>& vblockList)
{
	for (uint32 tile = 0; tile < 4; ++tile)
	{
		for (uint32 d = 0; d < VX3D_VEGETABLE_BLOCK_NUMDIST; ++d)
		{
			vegetableManager->deleteIg(_VegetableIG[tile][d]);
			_VegetableIG[tile][d] = nullptr;
		}
		vegetableManager->deleteSortBlock(_SortBlocks[tile]);
		_SortBlocks[tile] = nullptr;
	}
	// This value means that no band is loaded, so a later update starts from nothing.
	_NearestDistType = VX3D_VEGETABLE_BLOCK_NUMDIST;
	vblockList.remove(this);
}

// _NearestDistType is the nearest band loaded; it and all farther bands exist. With five bands and
// none loaded, a viewer at 25 (625 squared) steps down to 2, and bands 2 to 4 are created. Moving
// to 35 (1225) steps up to 3, and band 2 is deleted.
void CLandscapeVegetableBlock::update(const CVector& viewCenter, CVegetableManager* vegetableManager)
{
	if (!_Patch || !vegetableManager)
		return;
	const float d2 = (viewCenter - _Center).sqrnorm();
	// Strict tests: a viewer on a boundary keeps the current state.
	sint n = _NearestDistType;
	while (n > 0 && VegetableBlockDistSqr[n] > d2)
		--n;
	while (n < VX3D_VEGETABLE_BLOCK_NUMDIST && VegetableBlockDistSqr[n + 1] < d2)
		++n;
	if (n == _NearestDistType)
		return;
	if (n > _NearestDistType)
	{
		for (uint32 tile = 0; tile < 4; ++tile)
			for (sint d = _NearestDistType; d < n; ++d)
			{
				vegetableManager->deleteIg(_VegetableIG[tile][d]);
				_VegetableIG[tile][d] = nullptr;
			}
	}
	else
	{
		// One context serves all bands and tiles created here, so the patch vertices are computed
		// at most once per update.
		CLandscapeVegetableBlockCreateContext ctx;
		ctx.init(_Patch, _Ts, _Tt);
		for (sint d = n; d < _NearestDistType; ++d)
			createVegetableIGForDistType(uint32(d), vegetableManager, ctx);
	}
	for (CVegetableSortBlock* sb : _SortBlocks)
		if (sb)
			sb->updateSortBlock();
	// Stored last, because the loops above need the old value to know which bands to add or drop.
	_NearestDistType = uint8(n);
}

void CLandscapeVegetableBlock::createVegetableIGForDistType(uint32 distType, CVegetableManager* vegetableManager,
                                                            CLandscapeVegetableBlockCreateContext& ctx)
{
	vxassert(distType < VX3D_VEGETABLE_BLOCK_NUMDIST);
	if (distType >= VX3D_VEGETABLE_BLOCK_NUMDIST)
		return;
	const uint32 i = distType;
	vxassert(_VegetableIG[0][i]==NULL);
	vxassert(_VegetableIG[1][i]==NULL);
	vxassert(_VegetableIG[2][i]==NULL);
	vxassert(_VegetableIG[3][i]==NULL);
	for (uint32 t = 0; t < 2; ++t)
		for (uint32 s = 0; s < 2; ++s)
		{
			const uint32 tile = t * 2 + s;
			// Skips a tile that already has a group in this band, which would otherwise be
			// overwritten and lost, or that has no sort block to hold one.
			if (_VegetableIG[tile][i] || !_SortBlocks[tile])
				continue;
			CVegetableInstanceGroup* ig = vegetableManager->createIg(_SortBlocks[tile]);
			_VegetableIG[tile][i] = ig;
			_Patch->generateTileVegetable(ig, distType, _Ts + s, _Tt + t, ctx);
			// Groups that received no instance are dropped, so a null entry is normal for a loaded
			// band.
			if (ig->isEmpty())
			{
				vegetableManager->deleteIg(ig);
				_VegetableIG[tile][i] = nullptr;
			}
		}
}

// ---------------------------------------------------------------------------------------------
// Point lights of a tile.

void setupVegetableLightInfo(std::vector<CPointLightInfluence>& influences, const CVector& tilePos,
                             CVegetableLightInfo& lightInfo)
{
	for (CPointLightInfluence& inf : influences)
	{
		// Influence is scaled in place for this tile, so the unscaled value is saved first.
		inf.BackupInfluence = inf.Influence;
		if (inf.PointLight)
			inf.Influence *= inf.PointLight->computeLinearAttenuation(tilePos);
	}
	// Sorting comes after the attenuation, so lights are ranked by their effect at this tile.
	// Equal ones keep their incoming order.
	std::stable_sort(influences.begin(), influences.end());
	// At most the first two are used; an empty list gives zero lights and skips the loop.
	lightInfo.NumLights = uint32(std::min(influences.size(), size_t(2)));
	for (uint32 i = 0; i < lightInfo.NumLights; ++i)
	{
		// The influences of a tile name the named point lights of its zone.
		lightInfo.PointLight[i] = static_cast<CPointLightNamed*>(influences[i].PointLight);
		// Fixed point with 256 as one: an influence of 0.5 gives 128, and negative values become 0
		// before the unsigned conversion.
		lightInfo.PointLightFactor[i] = uint32(std::max(0.f, influences[i].Influence * 256.f));
		const CVector lightPos = influences[i].PointLight ? influences[i].PointLight->getPosition() : tilePos;
		// Points from the light towards the tile.
		lightInfo.Direction[i] = (tilePos - lightPos).normed();
	}
	// Called after the loop, once the lights and factors are filled in.
	lightInfo.computeCurrentColors();
}

} // namespace VX3D
