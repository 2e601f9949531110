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
// the colours it has before any factor. Its base colours are the current ones.
class CPointLightNamed : public CPointLight
{
public:
	// The defaults and the unanimated diffuse start as the light's own colours.
	CPointLightNamed();

	// Empty when no light animation drives the light.
	std::string AnimatedLightName;
	// 0 for a light read from an old record, which has none.
	VXMISC::uint32 LightGroup = 0;
	// Scratch of the influence interpolation; not stored.
	VXMISC::sint32 InfluenceSlot = -1;
	// The default diffuse times the light group's colour alone, without the animated factor.
	VXMISC::CRGBA UnanimatedDiffuse;

	void setDefaultAmbient(VXMISC::CRGBA c) { _DefaultAmbient = c; }
	void setDefaultDiffuse(VXMISC::CRGBA c) { _DefaultDiffuse = c; }
	void setDefaultSpecular(VXMISC::CRGBA c) { _DefaultSpecular = c; }
	VXMISC::CRGBA getDefaultAmbient() const { return _DefaultAmbient; }
	VXMISC::CRGBA getDefaultDiffuse() const { return _DefaultDiffuse; }
	VXMISC::CRGBA getDefaultSpecular() const { return _DefaultSpecular; }

	// Current colours = defaults x factor; the unanimated diffuse = default diffuse x group colour.
	void applyLightFactor(VXMISC::CRGBA factor, VXMISC::CRGBA groupColor);

	// Version 1: the light, its name, its default colours, then its light group.
	void serial(VXMISC::IStream& f);

private:
	VXMISC::CRGBA _DefaultAmbient;
	VXMISC::CRGBA _DefaultDiffuse;
	VXMISC::CRGBA _DefaultSpecular;
};

class CPointLightNamedArray
{
public:
	// The lights [StartId, EndId) of one animated-light name and light group.
	struct CPointLightGroup
	{
		std::string AnimatedLightName;
		// Resolved against a scene; -1 until then, and after every read or write.
		VXMISC::sint32 AnimatedLightIndex = -1;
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
	const std::vector<CPointLightGroup>& getPointLightGroups() const { return _LightGroups; }
	VXMISC::uint32 getNumPointLights() const { return VXMISC::uint32(_PointLights.size()); }

	// Each group's animated light in the scene, by name; -1 when the scene has none of that name.
	void resolveAnimatedLightIndices(const CScene& scene);
	// Each group's lights take the scene's factor of their animated light and group.
	void setPointLightFactor(const CScene& scene);

	// Version 1; version 0's map of group names is read and dropped, and the groups are rebuilt
	// from the lights read. Groups that reach past the lights are refused.
	void serial(VXMISC::IStream& f);

private:
	std::vector<CPointLightNamed> _PointLights;
	std::vector<CPointLightGroup> _LightGroups;

	void rebuildGroups();
};

} // namespace VX3D

#endif
