// The process-wide registry of water pools by id, saved and loaded as .wpf banks, and the list
// of water shapes whose environment maps blend.
#ifndef VX3D_WATER_POOL_MANAGER_H
#define VX3D_WATER_POOL_MANAGER_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::uint;
using VXMISC::uint32;

class CWaterHeightMap;
class CWaterShape;
class IDriver;

struct CWaterPoolSettings
{
	uint32 PoolId = 0;
	uint32 GridSize = 256;
	std::string PoolName;
	float Damping = 0.99f;
	float FilterWeight = 3.f;
	float UnitSize = 0.3f;
	bool WavesEnabled = false;
	float WaveIntensity = 1.5f;
	uint32 WaveImpulsionRadius = 3;
	float WavePeriod = 0.05f;
	bool BorderWaves = true;
};

class CWaterPoolManager
{
public:
	static CWaterPoolManager& getInstance();

	CWaterHeightMap* createWaterPool(const CWaterPoolSettings& settings = CWaterPoolSettings());
	// An unknown id gives pool 0, made with the default settings when missing; when the bank
	// cannot hold it, a default pool kept outside the bank (not listed, not saved).
	CWaterHeightMap& getPoolByID(uint32 id);
	bool hasPool(uint32 id) const;
	void removePool(uint32 id);
	uint getNumPools() const { return uint(_PoolMap.size()); }
	uint32 getPoolID(uint i) const;
	void reset();

	void registerWaterShape(CWaterShape* shape);
	void unregisterWaterShape(CWaterShape* shape);
	bool isWaterShapeObserver(const CWaterShape* shape) const;
	uint getNumWaterShapes() const { return uint(_WaterShapes.size()); }
	void setBlendFactor(IDriver* drv, float factor);
	void releaseBlendTextures();

	// The map cells of every pool, with pool id at that side (added, or resized when it is there).
	VXMISC::uint64 getBankCells(uint32 id, uint32 size) const;
	// True when pool id may have that side: within the side's bound, and the bank, with the pool
	// at that side, within its bound of cells (CWaterHeightMap::MaxBankCells).
	bool canHoldPool(uint32 id, uint32 size) const;

	// A bank that fails to read leaves the pools as they were. Writing refuses, before anything is
	// written, a pool whose side is outside its bound and a bank past its bound of cells.
	void serial(VXMISC::IStream& f);

private:
	CWaterPoolManager();
	~CWaterPoolManager();
	CWaterPoolManager(const CWaterPoolManager&) = delete;
	CWaterPoolManager& operator=(const CWaterPoolManager&) = delete;

	typedef std::map<uint32, CWaterHeightMap*> TPoolMap;
	TPoolMap _PoolMap;
	std::unique_ptr<CWaterHeightMap> _OutsidePool;
	std::vector<CWaterShape*> _WaterShapes;
};

} // namespace VX3D

#endif
