#include "vyx/3d/point_light_named_array.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

void CPointLightNamed::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(1);
	CPointLight::serial(f);
	f.serial(AnimatedLight);
	f.serial(_DefaultAmbient, _DefaultDiffuse, _DefaultSpecular);
	if (ver >= 1)
		f.serial(LightGroup);
	else if (f.isReading())
		LightGroup = 0;
}

void CPointLightNamedArray::CPointLightGroup::serial(IStream& f)
{
	(void)f.serialVersion(0);
	f.serial(AnimationLight);
	f.serial(LightGroup);
	f.serial(StartId, EndId);
}

void CPointLightNamedArray::clear()
{
	_PointLights.clear();
	_PointLightGroups.clear();
}

void CPointLightNamedArray::build(const std::vector<CPointLightNamed>& pointLights, std::vector<uint32>& indexRemap)
{
	std::vector<std::pair<const CPointLightNamed*, uint32>> order;
	order.reserve(pointLights.size());
	for (uint32 i = 0; i < uint32(pointLights.size()); ++i)
		order.emplace_back(&pointLights[i], i);
	std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
		if (a.first->AnimatedLight != b.first->AnimatedLight)
			return a.first->AnimatedLight < b.first->AnimatedLight;
		return a.first->LightGroup < b.first->LightGroup;
	});

	_PointLights.clear();
	_PointLights.reserve(order.size());
	indexRemap.assign(pointLights.size(), 0);
	for (uint32 i = 0; i < uint32(order.size()); ++i)
	{
		_PointLights.push_back(*order[i].first);
		indexRemap[order[i].second] = i;
	}

	_PointLightGroups.clear();
	for (uint32 i = 0; i < uint32(_PointLights.size()); ++i)
	{
		const CPointLightNamed& pl = _PointLights[i];
		if (i > 0 && pl.AnimatedLight == _PointLights[i - 1].AnimatedLight &&
		    pl.LightGroup == _PointLights[i - 1].LightGroup)
			continue;
		if (!_PointLightGroups.empty())
			_PointLightGroups.back().EndId = i;
		CPointLightGroup group;
		group.AnimationLight = pl.AnimatedLight;
		group.AnimationLightIndex = -1;
		group.LightGroup = pl.LightGroup;
		group.StartId = i;
		_PointLightGroups.push_back(group);
	}
	if (!_PointLightGroups.empty())
		_PointLightGroups.back().EndId = uint32(_PointLights.size());
}

void CPointLightNamedArray::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(1);
	f.serialCont(_PointLights);
	if (ver >= 1)
		f.serialCont(_PointLightGroups);
	else
	{
		std::map<std::string, COldGroupRange> oldGroups;
		f.serialCont(oldGroups);
		if (f.isReading())
			_PointLightGroups.clear();
	}
	if (f.isReading())
		for (CPointLightGroup& group : _PointLightGroups)
		{
			group.AnimationLightIndex = -1;
			if (group.StartId > group.EndId || group.EndId > _PointLights.size())
				throw EInvalidDataStream(f, toString("Named point lights: group [%u, %u) of %u lights", group.StartId,
				                                     group.EndId, uint32(_PointLights.size()))
				                                .c_str());
		}
}

} // namespace VX3D
