/*
 * Keeps the water pools by id, owns their height maps, and reads or writes them as one bank. Water
 * shapes register here as plain pointers, which the manager does not own, so that setBlendFactor()
 * and releaseBlendTextures() can reach their environment maps. serial() refuses to write a bank
 * whose map cells add up to more than CWaterHeightMap::MaxBankCells, and canHoldPool() lets a
 * caller test a size beforehand. A pointer or reference to a pool in the bank lasts until
 * removePool(), reset() or a successful read by serial().
 */
#include "vyx/3d/water_pool_manager.h"

#include <algorithm>
#include <memory>

#include "vyx/3d/driver.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/water_height_map.h"
#include "vyx/3d/water_shape.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

using namespace VXMISC;

CWaterPoolManager& CWaterPoolManager::getInstance()
{
	static CWaterPoolManager instance;
	return instance;
}

CWaterPoolManager::~CWaterPoolManager()
{
	reset();
}

namespace
{

void applySettings(CWaterHeightMap* hm, const CWaterPoolSettings& settings)
{
	hm->setDamping(settings.Damping);
	hm->setFilterWeight(settings.FilterWeight);
	// A side past the bound keeps the pool's own, or the default for a new pool.
	vxassert(CWaterHeightMap::isValidSize(settings.GridSize));
	if (CWaterHeightMap::isValidSize(settings.GridSize))
		hm->setSize(settings.GridSize);
	else
		hm->setSize(hm->getSize() ? hm->getSize() : CWaterPoolSettings().GridSize);
	hm->setUnitSize(settings.UnitSize);
	hm->setWaves(settings.WaveIntensity, settings.WavePeriod, settings.WaveImpulsionRadius, settings.BorderWaves);
	hm->enableWaves(settings.WavesEnabled);
	hm->setName(settings.PoolName);
}

} // namespace

CWaterPoolManager::CWaterPoolManager() = default;

// Does not test the bank's cell limit: a caller that wants the bank to stay savable asks
// canHoldPool() first, as getPoolByID() does.
CWaterHeightMap* CWaterPoolManager::createWaterPool(const CWaterPoolSettings& settings)
{
	// For an unknown id this adds a null entry, and slot refers to it, so the new map lands
	// straight in the bank. A known id keeps its map object, so pointers to it stay good.
	CWaterHeightMap*& slot = _PoolMap[settings.PoolId];
	if (!slot)
		slot = new CWaterHeightMap;
	applySettings(slot, settings);
	return slot;
}

// Looks for id, then for pool 0, then makes pool 0 with the default settings if the bank has room,
// so even an unknown id gets a pool. Use hasPool() to learn whether id itself exists.
CWaterHeightMap& CWaterPoolManager::getPoolByID(uint32 id)
{
	TPoolMap::iterator it = _PoolMap.find(id);
	if (it != _PoolMap.end())
		return *it->second;
	// Pool 0 as it is: a lookup must not restart another pool's simulation.
	it = _PoolMap.find(0);
	if (it != _PoolMap.end())
		return *it->second;
	const CWaterPoolSettings defaults;
	if (canHoldPool(0, defaults.GridSize))
		return *createWaterPool(defaults);
	// A full bank stays savable: the default pool is kept outside it, never listed nor saved.
	if (!_OutsidePool)
	{
		// Reached once: later lookups that fall this far get the same pool until reset() frees it.
		vxwarning("Water pool %u is not in the bank, and a default pool 0 would take the bank past its %llu map "
		          "cells: a default pool outside the bank stands for it",
		          unsigned(id), static_cast<unsigned long long>(CWaterHeightMap::MaxBankCells));
		_OutsidePool = std::make_unique<CWaterHeightMap>();
		applySettings(_OutsidePool.get(), defaults);
	}
	return *_OutsidePool;
}

bool CWaterPoolManager::hasPool(uint32 id) const
{
	return _PoolMap.count(id) != 0;
}

void CWaterPoolManager::removePool(uint32 id)
{
	vxassert(hasPool(id));
	TPoolMap::iterator it = _PoolMap.find(id);
	if (it == _PoolMap.end())
		return;
	// The bank holds raw pointers, so erasing the entry alone would not free the pool.
	delete it->second;
	_PoolMap.erase(it);
}

// The index follows the order of the map, so adding or removing a pool can shift it. An index out
// of range gives 0, which may also be a real pool's id.
uint32 CWaterPoolManager::getPoolID(uint i) const
{
	vxassert(i < getNumPools());
	if (i >= getNumPools())
		return 0;
	TPoolMap::const_iterator it = _PoolMap.begin();
	std::advance(it, i);
	return it->first;
}

void CWaterPoolManager::reset()
{
	for (TPoolMap::value_type& pool : _PoolMap)
		delete pool.second;
	_PoolMap.clear();
	_OutsidePool.reset();
}

// A shape is listed once, so one unregisterWaterShape() removes it; that must happen before the
// shape is destroyed, since the blend methods call through these pointers.
void CWaterPoolManager::registerWaterShape(CWaterShape* shape)
{
	vxassert(std::find(_WaterShapes.begin(), _WaterShapes.end(), shape) == _WaterShapes.end());
	if (std::find(_WaterShapes.begin(), _WaterShapes.end(), shape) != _WaterShapes.end())
		return;
	_WaterShapes.push_back(shape);
}

void CWaterPoolManager::unregisterWaterShape(CWaterShape* shape)
{
	std::vector<CWaterShape*>::iterator it = std::find(_WaterShapes.begin(), _WaterShapes.end(), shape);
	if (it != _WaterShapes.end())
		_WaterShapes.erase(it);
}

bool CWaterPoolManager::isWaterShapeObserver(const CWaterShape* shape) const
{
	return std::find(_WaterShapes.begin(), _WaterShapes.end(), shape) != _WaterShapes.end();
}

void CWaterPoolManager::setBlendFactor(IDriver* drv, float factor)
{
	vxassert(factor >= 0 && factor <= 1);
	factor = std::clamp(factor, 0.f, 1.f);
	// The blend runs from 0 to 256, not 255: a factor of 0.5 gives 128 and 1 gives 256.
	uint16 blend = uint16(factor * 256);
	for (CWaterShape* shape : _WaterShapes)
	{
		for (uint k = 0; k < 2; ++k)
		{
			CTextureBlend* tb = dynamic_cast<CTextureBlend*>(shape->getEnvMap(k));
			if (tb && tb->setBlendFactor(blend))
			{
				// Uploaded now, so the next frame shows the new blend.
				tb->setReleasable(false);
				if (drv)
					drv->setupTexture(*tb);
			}
		}
	}
}

void CWaterPoolManager::releaseBlendTextures()
{
	for (CWaterShape* shape : _WaterShapes)
	{
		for (uint k = 0; k < 2; ++k)
		{
			CTextureBlend* tb = dynamic_cast<CTextureBlend*>(shape->getEnvMap(k));
			if (tb)
			{
				// setBlendFactor() may have cleared this mark, so it is set again before release()
				// is called.
				tb->setReleasable(true);
				tb->release();
			}
		}
	}
}

uint64 CWaterPoolManager::getBankCells(uint32 id, uint32 size) const
{
	// Counts pool id at the size asked for and not at its present one, so the result is the total
	// after a resize or an addition.
	uint64 cells = CWaterHeightMap::cellsOf(size);
	for (const TPoolMap::value_type& pool : _PoolMap)
		if (pool.first != id)
			cells += CWaterHeightMap::cellsOf(pool.second->getSize());
	return cells;
}

bool CWaterPoolManager::canHoldPool(uint32 id, uint32 size) const
{
	return CWaterHeightMap::isValidSize(size) && getBankCells(id, size) <= CWaterHeightMap::MaxBankCells;
}

void CWaterPoolManager::serial(IStream& f)
{
	// Checked before the first xmlPush(), so a refused bank leaves nothing in the stream.
	if (!f.isReading())
	{
		// What the reader would refuse is not written.
		uint64 cells = 0;
		for (const TPoolMap::value_type& pool : _PoolMap)
		{
			const uint32 size = pool.second->getSize();
			if (!CWaterHeightMap::isValidSize(size))
				throw Exception("Water pool %u has a grid of side %u: the side must be above 4 and at most %u",
				                unsigned(pool.first), unsigned(size), unsigned(CWaterHeightMap::MaxSize));
			cells += CWaterHeightMap::cellsOf(size);
		}
		if (cells > CWaterHeightMap::MaxBankCells)
			throw Exception("The water pools need %llu map cells, above the %llu a bank may hold (64 pools of "
			                "256, 16 of 512)",
			                static_cast<unsigned long long>(cells),
			                static_cast<unsigned long long>(CWaterHeightMap::MaxBankCells));
	}

	f.xmlPush("WaterPoolManager");
	uint32 ver = f.serialVersion(0);
	if (f.isReading() && ver > 0)
		throw ENewerStream(f, ver, 0);
	uint32 numPools = uint32(_PoolMap.size());
	f.xmlSerial(numPools, "NUM_POOLS");
	if (f.isReading())
	{
		// Read aside: the pools in place stay until the whole bank has been read.
		std::map<uint32, std::unique_ptr<CWaterHeightMap>> pools;
		std::vector<uint64> seenIds;
		uint64 cells = 0;
		for (uint32 k = 0; k < numPools; ++k)
		{
			f.xmlPush("PoolDesc");
			uint32 poolId = 0;
			f.xmlSerial(poolId, "POOL_ID");
			f.xmlPushBegin("PTR");
			f.xmlSetAttrib("id");
			uint64 objId = 0;
			f.serial(objId);
			f.xmlPushEnd();
			// No pool without a map, and no map owned twice.
			if (pools.count(poolId))
				throw EInvalidDataStream(f, toString("CWaterPoolManager: pool %u used twice", unsigned(poolId)));
			if (objId == 0)
				throw EInvalidDataStream(f, toString("CWaterPoolManager: pool %u without a map", unsigned(poolId)));
			if (std::find(seenIds.begin(), seenIds.end(), objId) != seenIds.end())
				throw EInvalidDataStream(
				    f, toString("CWaterPoolManager: pool %u shares the map of another pool", unsigned(poolId)));
			seenIds.push_back(objId);
			std::unique_ptr<CWaterHeightMap> hm(new CWaterHeightMap);
			// cells is handed to each map in turn, so one running total covers the whole bank.
			hm->serial(f, &cells);
			pools[poolId] = std::move(hm);
			f.xmlPop();
			f.xmlPop();
		}
		// No pool is left to read: the old ones are freed, the outside pool with them, and each
		// new map passes from its unique_ptr to the bank. An exception thrown in the loop above
		// frees the maps read so far and leaves the old bank in place.
		reset();
		for (auto& pool : pools)
			_PoolMap[pool.first] = pool.second.release();
	}
	else
	{
		for (TPoolMap::value_type& pool : _PoolMap)
		{
			f.xmlPush("PoolDesc");
			uint32 poolId = pool.first;
			f.xmlSerial(poolId, "POOL_ID");
			f.serialPtr(pool.second);
			f.xmlPop();
		}
	}
	f.xmlPop();
}

} // namespace VX3D
