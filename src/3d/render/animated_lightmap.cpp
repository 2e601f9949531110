/*
 * Holds one animated colour factor and blends it into a table of colours, one per light group of
 * the scene. The channel mixer is given the factor through registerToChannelMixer, and
 * updateGroupColors has to run afterwards for a changed factor to reach the table.
 */
#include "vyx/3d/animated_lightmap.h"

#include "vyx/3d/scene.h"

using namespace VXMISC;

namespace VX3D
{

CAnimatedLightmap::CAnimatedLightmap(uint nbLightGroups)
{
	_Factor.Value = CRGBA(255, 0, 255, 255);
	_DefaultFactor.setDefaultValue(CRGBA(255, 0, 255, 255));
	_GroupColors.assign(nbLightGroups, CRGBA(255, 255, 255, 255));
}

IAnimatedValue* CAnimatedLightmap::getValue(uint32 valueId)
{
	if (valueId == FactorValue)
		return &_Factor;
	vxstop;
	return nullptr;
}

const char* CAnimatedLightmap::getValueName(uint32 valueId) const
{
	vxstop;
	return valueId == FactorValue ? "???" : "";
}

ITrack* CAnimatedLightmap::getDefaultTrack(uint32 valueId)
{
	if (valueId == FactorValue)
		return &_DefaultFactor;
	vxstop;
	return nullptr;
}

void CAnimatedLightmap::registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix)
{
	addValue(chanMixer, FactorValue, OwnerBit, prefix, true);
}

void CAnimatedLightmap::updateGroupColors(CScene& scene)
{
	const uint n = scene.getNumLightGroups();
	// Resizing first lets the scene's group count differ from the one given at construction.
	_GroupColors.resize(n, CRGBA(255, 255, 255, 255));
	for (uint i = 0; i < n; ++i)
		_GroupColors[i].modulate(scene.getLightmapGroupColor(i), _Factor.Value);
}

} // namespace VX3D
