// What the zone fuzz targets share: zones with patches, written by the zone writer.
#ifndef VYX_FUZZ_ZONE_H
#define VYX_FUZZ_ZONE_H

#include <deque>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/mem_stream.h"

namespace VYXFUZZ
{

// A patch of the given orders with its arrays sized to them.
inline VX3D::CPatch makeFuzzPatch(VXMISC::uint8 orderS, VXMISC::uint8 orderT)
{
	VX3D::CPatch p;
	p.OrderS = orderS;
	p.OrderT = orderT;
	for (int i = 0; i < 4; ++i)
		p.Vertices[i] = VX3D::CVector3s(VXMISC::sint16(i * 1000), VXMISC::sint16(-i), 3);
	p.Tiles.resize(size_t(orderS) * orderT);
	for (size_t i = 0; i < p.Tiles.size(); ++i)
		p.Tiles[i].Tile[0] = VXMISC::uint16(i);
	p.TileColors.resize(size_t(orderS + 1) * (orderT + 1));
	p.CompressedLumels.assign(size_t(orderS) * orderT * 8, 0x11);
	p.clearTileLightInfluences();
	p.Flags = 0x3C;
	return p;
}

// The records of a zone of 0, 1 or 2 patches in file order (the last two bound to each other,
// with a border vertex); the two-patch zone carries named point lights, in the old record when
// asked.
inline void writeFuzzZone(VXMISC::CMemStream& f, int numPatchs, bool oldLights = false)
{
	using namespace VXMISC;
	f.serialVersion(VX3D::CZone::CurrentVersion);
	uint32 check = VX3D::CZone::CheckValue;
	uint16 zoneId = 5;
	CAABBoxExt box;
	box.setHalfSize(CVector(10.f, 10.f, 2.f));
	CVector bias(0.f, 0.f, 0.f);
	float scale = 0.01f;
	sint32 numVertices = numPatchs == 0 ? 0 : 6;
	std::vector<VX3D::CBorderVertex> borders(numPatchs == 2 ? 1 : 0);
	std::vector<VX3D::CPatch> patchs;
	std::vector<VX3D::CPatchConnect> connects(static_cast<size_t>(numPatchs));
	for (int i = 0; i < numPatchs; ++i)
	{
		patchs.push_back(makeFuzzPatch(i == 0 ? 2 : 4, 2));
		for (int c = 0; c < 4; ++c)
			connects[size_t(i)].BaseVertices[c] = uint16(2 * i + c);
	}
	if (numPatchs == 2)
	{
		connects[0].BindEdges[2].NPatchs = 1;
		connects[0].BindEdges[2].ZoneId = zoneId;
		connects[0].BindEdges[2].Next[0] = 1;
		connects[1].BindEdges[0].NPatchs = 1;
		connects[1].BindEdges[0].ZoneId = zoneId;
		connects[1].BindEdges[0].Edge[0] = 2;
		borders[0].CurrentVertex = 5;
		borders[0].NeighborZoneId = 6;
		patchs[1].TileLightInfluences[0].LightIds[0] = 2;
		patchs[1].TileLightInfluences[0].setDiffuseLightFactor(0, 200);
	}
	f.serial(check, zoneId, box, bias, scale, numVertices, borders, patchs, connects);
	// The two-patch zone carries named point lights in two groups.
	VX3D::CPointLightNamedArray lights;
	if (numPatchs == 2)
	{
		std::vector<VX3D::CPointLightNamed> named(3);
		named[0].AnimatedLightName = "flicker";
		named[1].LightGroup = 2;
		named[2].setType(VX3D::CPointLight::SpotLight);
		std::vector<uint32> remap;
		lights.build(named, remap);
	}
	if (oldLights)
	{
		// Version 0: the lights, then a map of group ranges by name that the reader drops.
		f.serialVersion(0);
		f.serialCont(lights.getPointLights());
		sint32 count = 1;
		std::string key = "flicker";
		uint32 startId = 0, endId = 7;
		f.serial(count, key, startId, endId);
	}
	else
		lights.serial(f);
}

// Zones of 0, 1 and 2 patches in a deque, as zones do not move.
inline std::deque<VX3D::CZone> makeFuzzZones()
{
	using namespace VXMISC;
	std::deque<VX3D::CZone> zones;
	for (int numPatchs = 0; numPatchs <= 2; ++numPatchs)
	{
		CMemStream f;
		writeFuzzZone(f, numPatchs);
		f.switchMode();
		zones.emplace_back();
		zones.back().serial(f);
	}
	return zones;
}

// The entry of a zone target: the input read into a fresh zone, which is then handed to use.
template <void (*use)(VX3D::CZone& zone)> void readFuzzZone(const uint8_t* data, size_t size)
{
	VX3D::CZone zone;
	VXMISC::CMemStream s(true);
	fillInput(s, data, size);
	zone.serial(s);
	use(zone);
}

// The zones of makeFuzzZones as their writer writes them.
inline void addFuzzZoneSeeds(CFuzzSeeds& seeds)
{
	for (VX3D::CZone& zone : makeFuzzZones())
	{
		VXMISC::CMemStream s;
		zone.serial(s);
		seeds.add(s);
	}
}

} // namespace VYXFUZZ

#endif
