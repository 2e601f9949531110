// The wave simulation of one water pool: its settings and its record. Water shapes of the same
// pool share one height map, owned by the water pool manager.
#ifndef VX3D_WATER_HEIGHT_MAP_H
#define VX3D_WATER_HEIGHT_MAP_H

#include <string>
#include <vector>

#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::sint32;
using VXMISC::uint32;
using VXMISC::uint8;

class CWaterHeightMap
{
public:
	// Largest grid side a record may ask for: three maps of 4 x size x size floats.
	static constexpr uint32 MaxSize = 1024;

	CWaterHeightMap() = default;

	// Sets the side of the window and clears the simulation.
	void setSize(uint32 size);
	uint32 getSize() const { return _Size; }
	void setDamping(float damping);
	float getDamping() const { return _Damping; }
	void setFilterWeight(float w) { _FilterWeight = w; }
	float getFilterWeight() const { return _FilterWeight; }
	void setUnitSize(float unitSize) { _UnitSize = unitSize; }
	float getUnitSize() const { return _UnitSize; }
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
	const std::string& getName() const { return Name; }
	void setName(const std::string& name) { Name = name; }
	const std::vector<float>& getMap(uint i) const { return _Maps[i % 3]; }

	void serial(VXMISC::IStream& f);

	std::string Name;

private:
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
