/*
 * Keeps named lights sorted by animated light name and light group, so that each pair covers one
 * range of the array. build() sorts the lights and forms the ranges, resolveAnimatedLightIndices()
 * looks up the scene's index for each range, and setPointLightFactor() then recolours the lights
 * range by range. The indices are not stored, so they have to be resolved again after build() or
 * serial() and before factors are applied.
 */
#include "vyx/3d/point_light_named_array.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vyx/3d/scene.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// The light-group range of version 0, read and dropped.
struct COldGroupRange
{
	uint32 StartId = 0;
	uint32 EndId = 0;
	void serial(IStream& f) { f.serial(StartId, EndId); }
};

} // namespace

CPointLightNamed::CPointLightNamed()
    : UnanimatedDiffuse(getDiffuse()), _DefaultAmbient(getAmbient()), _DefaultDiffuse(getDiffuse()),
      _DefaultSpecular(getSpecular())
{
}

namespace
{

CRGBA modulated(CRGBA a, CRGBA b)
{
	CRGBA r;
	r.modulate(a, b);
	return r;
}

} // namespace

void CPointLightNamed::applyLightFactor(CRGBA factor, CRGBA groupColor)
{
	// Always starts from the default colours, never from the current ones, so calling this every
	// frame does not darken the light step by step.
	setAmbient(modulated(_DefaultAmbient, factor));
	setDiffuse(modulated(_DefaultDiffuse, factor));
	setSpecular(modulated(_DefaultSpecular, factor));
	UnanimatedDiffuse = modulated(_DefaultDiffuse, groupColor);
}

void CPointLightNamed::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(1);
	CPointLight::serial(f);
	// The unanimated colour is not in the stream; it starts as the stored diffuse until the next
	// applyLightFactor().
	if (f.isReading())
		UnanimatedDiffuse = getDiffuse();
	f.serial(AnimatedLightName);
	f.serial(_DefaultAmbient, _DefaultDiffuse, _DefaultSpecular);
	if (ver >= 1)
		f.serial(LightGroup);
	else if (f.isReading())
		LightGroup = 0;
}

void CPointLightNamedArray::CPointLightGroup::serial(IStream& f)
{
	(void)f.serialVersion(0);
	f.serial(AnimatedLightName);
	f.serial(LightGroup);
	f.serial(StartId, EndId);
	AnimatedLightIndex = -1;
}

void CPointLightNamedArray::clear()
{
	_PointLights.clear();
	_LightGroups.clear();
}

void CPointLightNamedArray::build(const std::vector<CPointLightNamed>& pointLights, std::vector<uint32>& indexRemap)
{
	// Sorts pointers with their old positions rather than whole lights. They point into the input,
	// which must therefore not be this object's own _PointLights, cleared below.
	std::vector<std::pair<const CPointLightNamed*, uint32>> order;
	order.reserve(pointLights.size());
	for (uint32 i = 0; i < uint32(pointLights.size()); ++i)
		order.emplace_back(&pointLights[i], i);
	// The stable sort keeps lights of equal name and group in their input order.
	std::stable_sort(order.begin(), order.end(),
	                 [](const auto& a, const auto& b)
	                 {
		                 if (a.first->AnimatedLightName != b.first->AnimatedLightName)
			                 return a.first->AnimatedLightName < b.first->AnimatedLightName;
		                 return a.first->LightGroup < b.first->LightGroup;
	                 });

	_PointLights.clear();
	_PointLights.reserve(order.size());
	indexRemap.assign(pointLights.size(), 0);
	for (uint32 i = 0; i < uint32(order.size()); ++i)
	{
		_PointLights.push_back(*order[i].first);
		// Maps old index to new. Input names B, A, B with equal groups are stored as A, B, B, the
		// remap is 1, 0, 2, and the ranges become [0, 1) for A and [1, 3) for B.
		indexRemap[order[i].second] = i;
	}

	rebuildGroups();
}

void CPointLightNamedArray::rebuildGroups()
{
	_LightGroups.clear();
	for (uint32 i = 0; i < uint32(_PointLights.size()); ++i)
	{
		const CPointLightNamed& pl = _PointLights[i];
		// Only neighbours are compared, so equal lights must be adjacent to share a group;
		// otherwise each run gets its own.
		if (i > 0 && pl.AnimatedLightName == _PointLights[i - 1].AnimatedLightName &&
		    pl.LightGroup == _PointLights[i - 1].LightGroup)
			continue;
		// A group's end is known only when the next one starts; the last is closed after the loop.
		// EndId is one past the last light.
		if (!_LightGroups.empty())
			_LightGroups.back().EndId = i;
		CPointLightGroup group;
		group.AnimatedLightName = pl.AnimatedLightName;
		group.AnimatedLightIndex = -1;
		group.LightGroup = pl.LightGroup;
		group.StartId = i;
		_LightGroups.push_back(group);
	}
	if (!_LightGroups.empty())
		_LightGroups.back().EndId = uint32(_PointLights.size());
}

void CPointLightNamedArray::resolveAnimatedLightIndices(const CScene& scene)
{
	for (CPointLightGroup& group : _LightGroups)
		group.AnimatedLightIndex = sint32(scene.getAnimatedLightNameToIndex(group.AnimatedLightName));
}

void CPointLightNamedArray::setPointLightFactor(const CScene& scene)
{
	for (const CPointLightGroup& group : _LightGroups)
	{
		// Both colours are the same for the whole range, so they are fetched once per group.
		const CRGBA factor = scene.getAnimatedLightFactor(group.AnimatedLightIndex, group.LightGroup);
		const CRGBA groupColor = scene.getLightmapGroupColor(group.LightGroup);
		vxassert(group.EndId <= _PointLights.size()); // endId<=_PointLights.size()
		const uint32 end = std::min(group.EndId, uint32(_PointLights.size()));
		for (uint32 i = group.StartId; i < end; ++i)
			_PointLights[i].applyLightFactor(factor, groupColor);
	}
}

void CPointLightNamedArray::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(1);
	f.serialCont(_PointLights);
	if (ver >= 1)
		f.serialCont(_LightGroups);
	else
	{
		// The old ranges may not match the lights: the groups are made again from them.
		std::map<std::string, COldGroupRange> oldGroups;
		// Has to be read even though it is dropped, to move the stream past it.
		f.serialCont(oldGroups);
		if (f.isReading())
			rebuildGroups();
	}
	if (f.isReading())
		for (const CPointLightGroup& group : _LightGroups)
		{
			// Ranges from a stream are later used as array indices. A group [2, 5) with 4 lights
			// is refused, while an empty range with equal ends passes.
			if (group.StartId > group.EndId || group.EndId > _PointLights.size())
				throw EInvalidDataStream(f, toString("Named point lights: group [%u, %u) of %u lights", group.StartId,
				                                     group.EndId, uint32(_PointLights.size()))
				                                .c_str());
		}
}

} // namespace VX3D
