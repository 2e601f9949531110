// The wave simulation of one water pool: a damped wave equation over a square window of cells
// that follows the viewer, its settings and its record. Water shapes of the same pool share one
// height map, owned by the water pool manager.
#ifndef VX3D_WATER_HEIGHT_MAP_H
#define VX3D_WATER_HEIGHT_MAP_H

#include <string>
#include <vector>

#include "vyx/3d/u_water_height_map.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::sint32;
using VXMISC::uint;
using VXMISC::uint32;
using VXMISC::uint64;
using VXMISC::uint8;

class CWaterHeightMap : public UWaterHeightMap
{
public:
	// Largest grid side of a pool: three maps of 4 x size x size floats (48 MiB at 1024).
	static constexpr uint32 MaxSize = 1024;
	static constexpr bool isValidSize(uint32 size) { return size > 4 && size <= MaxSize; }
	// The map cells of a pool of that side.
	static constexpr uint64 cellsOf(uint32 size) { return 4 * uint64(size) * size; }
	// Largest total of map cells the pools of one bank may have together: four pools of the
	// largest side, 16 of 512 or 64 of 256 (192 MiB of maps).
	static constexpr uint64 MaxBankCells = 4 * 4 * uint64(MaxSize) * MaxSize;

	CWaterHeightMap() = default;

	// Sets the side of the window and clears the simulation; a side outside (4, MaxSize] is
	// refused and the previous one kept.
	void setSize(uint32 size);
	uint32 getSize() const { return _Size; }
	void setDamping(float damping);
	float getDamping() const { return _Damping; }
	void setFilterWeight(float w) { _FilterWeight = w; }
	float getFilterWeight() const { return _FilterWeight; }
	void setUnitSize(float unitSize) { _UnitSize = unitSize; }
	float getUnitSize() const override { return _UnitSize; }
	void setWaves(float intensity, float period, uint32 radius, bool border);
	float getWaveIntensity() const { return _WaveIntensity; }
	float getWavePeriod() const { return _WavePeriod; }
	uint32 getWaveImpulsionRadius() const { return _WaveImpulsionRadius; }
	bool getBorderWaves() const { return _BorderWaves; }
	void enableWaves(bool enabled = true) { _WavesEnabled = enabled; }
	bool areWavesEnabled() const { return _WavesEnabled; }
	// Restarts the simulation from a flat surface.
	void setPropagationTime(float time);
	float getPropagationTime() const { return _PropagationTime; }
	float getPropagationProgress() const { return _PropagationProgress; }
	float getWaveTime() const { return _WaveTime; }
	const std::string& getName() const { return Name; }
	void setName(const std::string& name) { Name = name; }

	// The window's first cell, in grid units. The window moves there when the running
	// propagation step ends; getUserPos gives the position applied.
	void setUserPos(sint32 x, sint32 y);
	void getUserPos(sint32& x, sint32& y) const;

	// Advances the simulation by a frame of deltaT seconds.
	void animate(float deltaT);

	// Disturbs the next map around a grid cell.
	void perturbate(sint32 x, sint32 y, sint32 radius, float intensity);
	float getHeight(const VXMISC::CVector2f& pos) override;
	void perturbate(const VXMISC::CVector2f& pos, float strength, float radius) override;
	void perturbateCell(const VXMISC::CVector2f& pos, float strength) override;

	// The maps, 2 size x 2 size floats row by row; null before setSize.
	const float* getCurrentMap() const { return mapData(_CurrMap); }
	const float* getPreviousMap() const { return mapData((_CurrMap + 2) % 3); }
	const std::vector<float>& getMap(uint i) const { return _Maps[i % 3]; }
	uint getCurrentMapIndex() const { return _CurrMap; }

	// The two halves of a propagation step, over window rows [first, last).
	void propagate(uint32 first, uint32 last);
	void filter(uint32 first, uint32 last);
	// Rectangles of one map, in buffer cells.
	void clearArea(uint map, sint32 x, sint32 y, sint32 width, sint32 height);
	void makeCpy(uint map, uint32 dX, uint32 dY, uint32 sX, uint32 sY, uint32 width, uint32 height);

	// Reading a record of a bank, bankCells holds the map cells of the bank's records read before;
	// the record is refused before its maps are made when it would take them past MaxBankCells.
	void serial(VXMISC::IStream& f, uint64* bankCells = nullptr);

	std::string Name;

private:
	const float* mapData(uint i) const { return _Maps[i].empty() ? nullptr : _Maps[i].data(); }
	void propagatePart(float from, float to);
	void endStep();
	void emitWaves(float deltaT);
	void updateUserPos();
	// The grid cell of the buffer's first cell for a window at v (floor to the block).
	sint32 blockOrigin(sint32 v) const;
	sint32 blockIndex(sint32 v) const;
	void clearWindowBorder(uint map);
	float blendedHeight(sint32 gx, sint32 gy, float t) const;

	bool _WavesEnabled = false;
	float _Damping = 0.97f;
	float _FilterWeight = 4.f;
	float _UnitSize = 0.6f;
	float _WaveIntensity = 0.f;
	float _WavePeriod = 0.f;
	uint32 _WaveImpulsionRadius = 3;
	bool _BorderWaves = true;
	float _WaveTime = 0.f;
	float _PropagationProgress = 0.f;
	float _PropagationTime = 0.1f;
	sint32 _X = 0, _Y = 0;
	sint32 _NewX = 0, _NewY = 0;
	std::vector<float> _Maps[3];
	uint8 _CurrMap = 0;
	uint32 _Size = 0;
};

} // namespace VX3D

#endif
