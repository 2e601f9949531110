// The lighting manager: the frame's dynamic lights in four grid levels, the frozen models they
// reach, and each model's choice of its strongest lights.
#include "vyx/3d/lighting_manager.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/transform.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

typedef CQuadGrid<CTransform*>::CIterator TModelIt;

// Reused from model to model.
std::vector<CPointLightInfluence>& workingList()
{
	// Shared by all calls, so computeModelLightContributions must not run on two threads at once.
	static std::vector<CPointLightInfluence> list;
	return list;
}

std::vector<float>& mergeWeights()
{
	static std::vector<float> weights;
	return weights;
}

uint8 toFactor(float f)
{
	// Rounds down and clamps: 127.5 gives 127, -3 gives 0 and 300 gives 255.
	const float v = std::floor(f);
	return v <= 0.f ? 0 : (v >= 255.f ? 255 : uint8(v));
}

} // namespace

CLightingManager::CLightingManager(bool bSmallScene)
{
	uint32 size = bSmallScene ? 4 : 128;
	float eltSize = 10.f;
	for (uint32 i = 0; i < NumLightGrid; ++i)
	{
		_GridSize[i] = size;
		_StaticLightedModelQuadGrid[i].create(size, eltSize);
		_LightQuadGrid[i].create(size, eltSize);
		// Cells grow four times wider while their number per side falls to a quarter: 128 cells of
		// 10 units, then 32 of 40, both spanning 1280. The small scene goes from 4 to 1 and stays
		// there, as the maximum keeps the size from reaching 0.
		size = std::max(1u, size / 4);
		eltSize *= 4.f;
	}
}

void CLightingManager::eraseStaticLightedModel(CTransform* model)
{
	if (!model)
		return;
	for (uint32 i = 0; i < NumLightGrid; ++i)
	{
		// The model holds a bare grid node per level, from which the iterator is rebuilt. Clearing
		// it afterwards lets insertStaticLightedModel file the model again.
		auto* node = static_cast<CQuadGrid<CTransform*>::CNode*>(model->_LightedModelIt[i]);
		if (node)
			_StaticLightedModelQuadGrid[i].erase(TModelIt(node));
		model->_LightedModelIt[i] = nullptr;
	}
}

void CLightingManager::insertStaticLightedModel(CTransform* model)
{
	if (!model)
		return;
	const CVector pos = model->getWorldMatrix().getPos();
	// The model is filed at its position in every level, because addDynamicLight searches just the
	// one level that suits the light's radius.
	for (uint32 i = 0; i < NumLightGrid; ++i)
	{
		vxassert(model->_LightedModelIt[i] == NULL);
		if (model->_LightedModelIt[i])
			continue;
		model->_LightedModelIt[i] = _StaticLightedModelQuadGrid[i].insert(pos, pos, model).getNode();
	}
}

void CLightingManager::clearDynamicLights()
{
	for (auto& grid : _LightQuadGrid)
		grid.clear();
	_DynamicLightList.clear();
}

void CLightingManager::addDynamicLight(CPointLight* light)
{
	if (!light)
		return;
	float radius = light->getAttenuationEnd();
	// An attenuation end of 0 marks a light without attenuation; it gets a set radius so that it
	// can be filed in a grid.
	if (radius == 0.f)
		radius = _NoAttLightRadius;
	const CVector& pos = light->getPosition();
	const CVector bmin = pos - CVector(radius, radius, radius), bmax = pos + CVector(radius, radius, radius);
	// Picks the first level whose limit is strictly above the radius: with limits of 20 and 60, a
	// radius of 20 goes to the second. A radius past the limits stays in the last level.
	uint32 level = NumLightGrid - 1;
	for (uint32 i = 0; i < NumLightGrid - 1; ++i)
		if (_LightQuadGridRadiusLimit[i] > radius)
		{
			level = i;
			break;
		}
	CPointLightInfo info;
	info.Light = light;
	info.Sphere = CBSphere(pos, radius);
	_LightQuadGrid[level].insert(bmin, bmax, info);

	// The frozen models it reaches choose their lights again.
	CQuadGrid<CTransform*>& grid = _StaticLightedModelQuadGrid[level];
	grid.select(bmin, bmax);
	// The grid selects by box; the sphere test spares models in the corners, which the light does
	// not reach, a needless reset.
	for (auto it = grid.begin(); it != grid.end(); ++it)
		if (info.Sphere.include((*it)->getWorldMatrix().getPos()))
			(*it)->resetLighting();

	_DynamicLightList.push_back(light);
}

void CLightingManager::getDynamicPointLightList(const CVector& worldPos, std::vector<CPointLightInfluence>& lightList)
{
	// Appends to the caller's list without clearing it. A light sits in one level, so searching
	// them all does not list it twice.
	for (auto& grid : _LightQuadGrid)
	{
		grid.select(worldPos, worldPos);
		for (auto it = grid.begin(); it != grid.end(); ++it)
			if (it->Sphere.include(worldPos))
			{
				CPointLightInfluence inf;
				inf.PointLight = it->Light;
				inf.Influence = 1.f;
				lightList.push_back(inf);
			}
	}
}

// Gathers the lights that reach the model, ranks them by influence and fills the free slots with
// the strongest. What the slots cannot hold is blended into one merged light. With a frozen static
// setup, the first NumFrozenStaticLight slots and the sun and ambient values are left as they are.
void CLightingManager::computeModelLightContributions(CRGBA sunAmbient, CTransform* model,
                                                      CLightContribution& lightContrib, ILogicInfo* logicInfo)
{
	vxassert(model);
	if (!model)
		return;
	std::vector<CPointLightInfluence>& lights = workingList();
	lights.clear();
	CVector hotSpot;
	float radius;
	model->getLightHotSpotInWorld(hotSpot, radius);
	getDynamicPointLightList(hotSpot, lights);

	if (!lightContrib.FrozenStaticLightSetup)
	{
		if (logicInfo)
			logicInfo->getStaticLightSetup(sunAmbient, lights, lightContrib.SunContribution, lightContrib.LocalAmbient);
		else
		{
			lightContrib.SunContribution = 255;
			lightContrib.LocalAmbient = sunAmbient;
		}
	}

	for (CPointLightInfluence& inf : lights)
	{
		CPointLight* pl = inf.PointLight;
		const float d = (pl->getPosition() - hotSpot).norm();
		// Measured from the near side of the model's sphere, so large models are reached earlier;
		// negative when the light is inside it.
		const float x = d - radius;
		const bool spot = pl->getType() == CPointLight::SpotLight;
		float i;
		if (pl->getAttenuationEnd() == 0.f)
			i = spot ? pl->computeLinearAttenuation(hotSpot, d, radius) : 1.f;
		else if (x < pl->getAttenuationBegin())
		{
			// Nearer lights win among those in full strength.
			i = 1.f + _OutOfAttLightInfFactor * (pl->getAttenuationBegin() - x);
			if (spot)
				i *= pl->computeLinearAttenuation(hotSpot, d, radius);
		}
		else if (x < pl->getAttenuationEnd())
			i = pl->computeLinearAttenuation(hotSpot, d, radius);
		else
			i = _OutOfAttLightInfFactor * (pl->getAttenuationEnd() - x);
		// The ranking value can exceed 1, so the influence as it was before is kept for the
		// brightness factors.
		inf.BackupInfluence = inf.Influence;
		inf.Influence *= i;
		inf.DistanceToModel = d;
	}
	std::sort(lights.begin(), lights.end());

	uint32 slot = lightContrib.FrozenStaticLightSetup ? lightContrib.NumFrozenStaticLight : 0;
	if (slot < _MaxLightContribution)
	{
		const uint32 room = _MaxLightContribution - slot;
		const bool merge = lights.size() > room;
		// The code reads lights[room] as the strongest light left out, so the sort must put the
		// greatest influence first.
		const float delta = merge ? std::max(0.f, lights[room].Influence) : 0.f;
		std::vector<float>& weights = mergeWeights();
		weights.assign(lights.size(), 1.f);
		for (uint32 j = 0; slot < _MaxLightContribution && j < lights.size(); ++slot, ++j)
		{
			const CPointLightInfluence& inf = lights[j];
			CPointLight* pl = inf.PointLight;
			lightContrib.PointLight[slot] = pl;
			if (inf.Influence >= delta + _LightTransitionThreshold)
			{
				lightContrib.Factor[slot] = toFactor(inf.BackupInfluence * 255.f);
				weights[j] = 0.f;
			}
			else
			{
				// Fades a light near the cut so that it does not pop when ranks change. With delta
				// 0.5 and a threshold of 0.1, an influence of 0.55 gives t = 0.5: half goes to the
				// slot and half to the merged light. A negative influence ends up as factor 0.
				const float t = (inf.Influence - delta) / _LightTransitionThreshold;
				lightContrib.Factor[slot] = toFactor(inf.BackupInfluence * t * 255.f);
				weights[j] = 1.f - t;
			}
			lightContrib.AttFactor[slot] =
			    toFactor(lightContrib.Factor[slot] * pl->computeLinearAttenuation(hotSpot, inf.DistanceToModel, 0.f));
			lightContrib.TransformIterator[slot] = pl->appendLightedModel(model);
		}
		if (merge)
		{
			float r = 0.f, g = 0.f, b = 0.f;
			for (size_t j = 0; j < lights.size(); ++j)
			{
				const CPointLightInfluence& inf = lights[j];
				// Skips lights fully held by a slot and those out of reach. Lights without a slot
				// still have weight 1.
				if (weights[j] == 0.f || !(inf.Influence > 0.f))
					continue;
				const CPointLight* pl = inf.PointLight;
				const float w =
				    pl->computeLinearAttenuation(hotSpot, inf.DistanceToModel, 0.f) * inf.BackupInfluence * weights[j];
				const CRGBA amb = pl->getAmbient(), diff = pl->getDiffuse();
				// The merged light has no direction, so a quarter of the diffuse colour is added
				// as ambient: diffuse 200 at weight 0.5 adds 25.
				r += amb.R * w + diff.R * w * 0.25f;
				g += amb.G * w + diff.G * w * 0.25f;
				b += amb.B * w + diff.B * w * 0.25f;
			}
			lightContrib.MergedPointLight = CRGBA(toFactor(r), toFactor(g), toFactor(b), 255);
			lightContrib.UseMergedPointLight = true;
		}
		else
			lightContrib.UseMergedPointLight = false;
	}
	// A null pointer ends the list when slots are left over; a full array has no such end mark.
	if (slot < VX3D_MAX_LIGHT_CONTRIBUTION)
		lightContrib.PointLight[slot] = nullptr;
}

void CLightingManager::setMaxLightContribution(uint nlights)
{
	// Capped at the size the contribution arrays are filled to, since slots are written up to this
	// count.
	_MaxLightContribution = std::min(nlights, uint(VX3D_MAX_LIGHT_CONTRIBUTION));
}

void CLightingManager::setNoAttLightRadius(float noAttLightRadius)
{
	vxassert(noAttLightRadius>0);
	// Zero or less is ignored and the former radius stays.
	if (noAttLightRadius > 0.f)
		_NoAttLightRadius = noAttLightRadius;
}

void CLightingManager::setOutOfAttLightInfFactor(float outOfAttLightInfFactor)
{
	// A negative factor would turn the ranking round, putting farther lights ahead of nearer ones.
	_OutOfAttLightInfFactor = std::max(0.f, outOfAttLightInfFactor);
}

void CLightingManager::setLightTransitionThreshold(float lightTransitionThreshold)
{
	_LightTransitionThreshold = std::clamp(lightTransitionThreshold, 0.f, 1.f);
}

} // namespace VX3D
