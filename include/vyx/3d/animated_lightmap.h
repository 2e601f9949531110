// An animated colour factor for the lightmaps of one name: the scene modulates its light groups'
// colours by it.
#ifndef VX3D_ANIMATED_LIGHTMAP_H
#define VX3D_ANIMATED_LIGHTMAP_H

#include <string>
#include <vector>

#include "vyx/3d/animatable.h"
#include "vyx/3d/animated_value.h"
#include "vyx/3d/track.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{

class CScene;

class CAnimatedLightmap : public IAnimatable
{
public:
	enum TAnimValues
	{
		OwnerBit = 0,
		FactorValue,
		AnimValueLast
	};

	// One white colour per light group; the factor starts at (255, 0, 255, 255).
	explicit CAnimatedLightmap(VXMISC::uint nbLightGroups);
	~CAnimatedLightmap() override {}

	// Only the factor (value 1) exists; other ids assert and give null.
	IAnimatedValue* getValue(uint32 valueId) override;
	// The factor has no name of its own.
	const char* getValueName(uint32 valueId) const override;
	ITrack* getDefaultTrack(uint32 valueId) override;
	// The factor as a detail channel, owner bit 0.
	void registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix) override;

	void setName(const std::string& name) { _Name = name; }
	const std::string& getName() const { return _Name; }
	VXMISC::CRGBA getFactor() const { return _Factor.Value; }
	// Its colour for a light group it holds, else the factor.
	VXMISC::CRGBA getFactor(VXMISC::uint lightGroupId) const
	{
		return lightGroupId < _GroupColors.size() ? _GroupColors[lightGroupId] : getFactor();
	}

	// The scene's light-group colours modulated by the factor.
	void updateGroupColors(CScene& scene);
	VXMISC::CRGBA getGroupColor(VXMISC::uint lightGroupId) const
	{
		return lightGroupId < _GroupColors.size() ? _GroupColors[lightGroupId] : VXMISC::CRGBA(0, 0, 0, 255);
	}
	VXMISC::uint getNumGroupColors() const { return VXMISC::uint(_GroupColors.size()); }

private:
	std::string _Name;
	CAnimatedValueRGBA _Factor;
	CTrackDefaultRGBA _DefaultFactor;
	std::vector<VXMISC::CRGBA> _GroupColors;
};

} // namespace VX3D

#endif
