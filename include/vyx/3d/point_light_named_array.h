// The named static point lights of a zone or an instance group, ordered by animated-light name
// and light group and cut into groups of one name and group each.
#ifndef VX3D_POINT_LIGHT_NAMED_ARRAY_H
#define VX3D_POINT_LIGHT_NAMED_ARRAY_H

#include <string>
#include <vector>

#include "vyx/3d/point_light.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

class CScene;

// A static point light with the name of the light animation that drives it, its light group and
// the colours it has before any factor.
class CPointLightNamed : public CPointLight
{
public:
	std::string AnimatedLight;
	VXMISC::uint32 LightGroup = 0;

	void setDefaultAmbient(VXMISC::CRGBA c) { _DefaultAmbient = c; }
	void setDefaultDiffuse(VXMISC::CRGBA c) { _DefaultDiffuse = c; }
	void setDefaultSpecular(VXMISC::CRGBA c) { _DefaultSpecular = c; }
	VXMISC::CRGBA getDefaultAmbient() const { return _DefaultAmbient; }
	VXMISC::CRGBA getDefaultDiffuse() const { return _DefaultDiffuse; }
	VXMISC::CRGBA getDefaultSpecular() const { return _DefaultSpecular; }

	// Version 1: the light, its name, its default colours, then its light group.
	void serial(VXMISC::IStream& f);

private:
	VXMISC::CRGBA _DefaultAmbient = VXMISC::CRGBA(0, 0, 0, 255);
	VXMISC::CRGBA _DefaultDiffuse = VXMISC::CRGBA(255, 255, 255, 255);
	VXMISC::CRGBA _DefaultSpecular = VXMISC::CRGBA(255, 255, 255, 255);
};

class CPointLightNamedArray
{
public:
	// The lights [StartId, EndId) of one animated-light name and light group.
	struct CPointLightGroup
	{
		std::string AnimationLight;
		// Resolved against a scene; -1 until then.
		VXMISC::sint32 AnimationLightIndex = -1;
		VXMISC::uint32 LightGroup = 0;
		VXMISC::uint32 StartId = 0;
		VXMISC::uint32 EndId = 0;

		void serial(VXMISC::IStream& f);
	};

	CPointLightNamedArray() = default;

	// Empties the lights and the groups.
	void clear();
	// Copies the lights sorted by name then light group; indexRemap[old index] = new index.
	void build(const std::vector<CPointLightNamed>& pointLights, std::vector<VXMISC::uint32>& indexRemap);

	const std::vector<CPointLightNamed>& getPointLights() const { return _PointLights; }
	std::vector<CPointLightNamed>& getPointLights() { return _PointLights; }
	const std::vector<CPointLightGroup>& getPointLightGroups() const { return _PointLightGroups; }
	VXMISC::uint32 getNumPointLights() const { return VXMISC::uint32(_PointLights.size()); }

	// The groups' animated lights in the scene, and the light factors they set: nothing until the
	// scene animates lights by name.
	void resolveAnimatedLightIndices(const CScene&) {}
	void setPointLightFactor(const CScene&) {}

	// Version 1; version 0's map of group names is read and dropped. Groups that reach past the
	// lights are refused.
	void serial(VXMISC::IStream& f);

private:
	std::vector<CPointLightNamed> _PointLights;
	std::vector<CPointLightGroup> _PointLightGroups;
};

} // namespace VX3D

#endif
