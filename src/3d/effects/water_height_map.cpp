#include "vyx/3d/water_height_map.h"

#include <algorithm>

#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

void CWaterHeightMap::setSize(uint32 size)
{
	vxassert(size > 4);
	_Size = size;
	for (std::vector<float>& map : _Maps)
	{
		map.assign(size_t(4) * size * size, 0.f);
	}
}

void CWaterHeightMap::setDamping(float damping)
{
	vxassert(damping >= 0 && damping < 1);
	_Damping = damping;
}

void CWaterHeightMap::setWaves(float intensity, float period, uint32 radius, bool border)
{
	_WaveIntensity = intensity;
	_WavePeriod = period;
	_WaveImpulsionRadius = radius;
	_BorderWaves = border;
}

void CWaterHeightMap::setPropagationTime(float time)
{
	_PropagationTime = time;
	_PropagationProgress = 0.f;
	for (std::vector<float>& map : _Maps)
		std::fill(map.begin(), map.end(), 0.f);
}

void CWaterHeightMap::serial(IStream& f)
{
	f.xmlPushBegin("WaterHeightMap");
	f.xmlSetAttrib("NAME");
	f.serial(Name);
	f.xmlPushEnd();
	uint32 ver = f.serialVersion(0);
	if (f.isReading() && ver > 0)
		throw ENewerStream(f);
	uint32 size = _Size;
	f.xmlSerial(size, "SIZE");
	if (f.isReading())
	{
		// Refused before the maps are allocated.
		if (size <= 4 || size > MaxSize)
			throw EInvalidDataStream(f, "CWaterHeightMap: bad grid size");
		setSize(size);
	}
	f.xmlSerial(_Damping, "DAMPING");
	f.xmlSerial(_FilterWeight, "FILTER_WEIGHT");
	f.xmlSerial(_UnitSize, "WATER_UNIT_SIZE");
	f.xmlSerial(_WavesEnabled, "WavesEnabled");
	if (_WavesEnabled)
	{
		f.xmlPush("WavesParams");
		f.xmlSerial(_WaveIntensity, "WAVE_INTENSITY");
		f.xmlSerial(_WavePeriod, "WAVE_PERIOD");
		f.xmlSerial(_WaveImpulsionRadius, "WAVE_IMPULSION_RADIUS");
		f.xmlSerial(_BorderWaves, "BORDER_WAVES");
		f.xmlSerial(_PropagationTime, "PROPAGATION_TIME");
		f.xmlPop();
	}
	f.xmlPop();
}

} // namespace VX3D
