// The animated values an export's own node carries besides its transform: camera field of view,
// material colours and texture matrices, lightmap light colours, particle parameters and
// trigger, and morph weights.
#include <cstdio>

#include "export_vyx.h"
#include "vyx/3d/animated_material.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/track_keyframer.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// True for the ranges that give no real start and end; the caller then takes the range from the
// first and last key.
bool rangeFromKeys(const Interval& range)
{
	return range == FOREVER || range == NEVER || range == Interval(TIME_NegInfinity, TIME_NegInfinity);
}

} // namespace

// An owner without the named controller adds no track, so callers can ask for each name without
// checking first.
void CExportVyx::addValueTrack(CAnimation& animation, Animatable& owner, const char* controllerName,
                               TTrackValueKind kind, const std::string& trackName, const CTrackBuildDesc& desc)
{
	if (Control* c = getControllerByName(owner, controllerName))
		addTrackOnce(animation, trackName, buildKeyTrack(*c, kind, desc));
}

void CExportVyx::addObjectTracks(CAnimation& animation, Object& object, const char* prefix)
{
	addValueTrack(animation, object, "FOV", TrackFloat, std::string(prefix) + "fov");
}

void CExportVyx::addMaterialTracks(CAnimation& animation, Mtl& material, const char* prefix)
{
	// Sub-materials are visited with the caller's prefix, not this one, so names stay flat: prefix
	// "a_" and material "skin" give "a_skin.diffuse" at whatever depth the material sits.
	const std::string materialPrefix = std::string(prefix) + getName(material) + ".";
	addValueTrack(animation, material, "ambient", TrackColor, materialPrefix + "ambient");
	addValueTrack(animation, material, "diffuse", TrackColor, materialPrefix + "diffuse");
	// Of the material's tracks, only specular passes a filled description, which hands the
	// material itself to buildKeyTrack.
	CTrackBuildDesc specular;
	specular.Specular = true;
	specular.Material = &material;
	addValueTrack(animation, material, "specular", TrackColor, materialPrefix + "specular", specular);
	addValueTrack(animation, material, "selfIllumColor", TrackColor, materialPrefix + "emissive");
	addValueTrack(animation, material, "opacity", TrackFloat, materialPrefix + "opacity");

	// Must stay ahead of the texture matrix test: its early return would otherwise leave out the
	// sub-materials of a material that exports no matrices.
	for (int i = 0; i < material.NumSubMtls(); ++i)
		if (Mtl* sub = material.GetSubMtl(i))
			addMaterialTracks(animation, *sub, prefix);

	int exportMatrix = 0;
	if (!getValueByNameUsingParamBlock2(material, "bExportTextureMatrix", TYPE_BOOL, &exportMatrix, 0) || !exportMatrix)
		return;
	// Parameter names count slots from 1 but stages count from 0: "bEnableSlot_1" and "tTexture_1"
	// feed stage 0. A slot that is missing, disabled or without a map is skipped, and the others
	// still export.
	for (uint32 slot = 1; slot <= 4; ++slot)
	{
		char name[32];
		int enabled = 0;
		std::snprintf(name, sizeof(name), "bEnableSlot_%u", slot);
		if (!getValueByNameUsingParamBlock2(material, name, TYPE_BOOL, &enabled, 0) || !enabled)
			continue;
		Texmap* map = nullptr;
		std::snprintf(name, sizeof(name), "tTexture_%u", slot);
		if (getValueByNameUsingParamBlock2(material, name, TYPE_TEXMAP, &map, 0) && map)
			addTextureTracks(animation, *map, slot - 1, materialPrefix.c_str());
	}
}

void CExportVyx::addTextureTracks(CAnimation& animation, Texmap& texture, uint32 stage, const char* materialPrefix)
{
	const std::string p = materialPrefix;
	addValueTrack(animation, texture, "U Offset", TrackFloat, p + CAnimatedMaterial::getTexMatUTransName(stage));
	addValueTrack(animation, texture, "V Offset", TrackFloat, p + CAnimatedMaterial::getTexMatVTransName(stage));
	addValueTrack(animation, texture, "U Tiling", TrackFloat, p + CAnimatedMaterial::getTexMatUScaleName(stage));
	addValueTrack(animation, texture, "V Tiling", TrackFloat, p + CAnimatedMaterial::getTexMatVScaleName(stage));
	addValueTrack(animation, texture, "W Angle", TrackFloat, p + CAnimatedMaterial::getTexMatWRotName(stage));
}

void CExportVyx::addLightTracks(CAnimation& animation, INode& node)
{
	const ObjectState& os = node.EvalWorldState(0);
	if (!os.obj || os.obj->SuperClassID() != LIGHT_CLASS_ID)
		return;
	// A node without this property reads as 0 and gets no light track.
	if (getScriptAppData(node, VYX3D_APPDATA_LM_ANIMATED_LIGHT_DYNAMIC, 0) == 0)
		return;
	// The name takes no export prefix, unlike the other tracks here: it depends only on the
	// animated light's name, so nodes with the same light ask for the same track.
	addValueTrack(animation, node, "Color", TrackColor, "LightmapController." + getAnimatedLight(node));
}

void CExportVyx::addParticleSystemTracks(CAnimation& animation, INode& node, const char* prefix)
{
	Object* object = node.GetObjectRef();
	// Only the first half of the class id is compared; the second half may differ.
	if (!object || object->ClassID().PartA() != VYX_PARTICLE_SYSTEM_CLASS_ID.PartA())
		return;
	for (uint32 i = 0; i < 4; ++i)
	{
		const std::string controller = "PSParam" + std::to_string(i);
		// The controller is found by the built name, "PSParam2" for i = 2, while the track is
		// named by the model. The addition relies on the four enumerators being consecutive.
		const char* value = CParticleSystemModel::getPSParamName(CParticleSystemModel::PSParam0 + i);
		addValueTrack(animation, node, controller.c_str(), TrackFloat, std::string(prefix) + value);
	}
	if (Control* trigger = getControllerByName(node, "PSTrigger"))
		addTrackOnce(animation, std::string(prefix) + "PSTrigger", buildPSTriggerTrack(*trigger));
}

// Built apart from the other tracks because its keys are bools. The caller receives a newly
// allocated track.
ITrack* buildPSTriggerTrack(Control& controller)
{
	auto* track = new CTrackKeyFramerConstBool;
	const Interval range = controller.GetTimeRange(TIMERANGE_ALL);
	const bool fromKeys = rangeFromKeys(range);
	if (!fromKeys)
		track->setRange(ticksToSeconds(range.Start()), ticksToSeconds(range.End()));
	track->enableLoop(controller.GetORT(ORT_AFTER) == ORT_LOOP);
	// No key: the range of a keyless trigger is [0, 0].
	float first = 0.f, last = 0.f;
	const int count = controller.NumKeys();
	for (int i = 0; i < count; ++i)
	{
		const TimeValue t = controller.GetKeyTime(i);
		float value = 0.f;
		Interval valid = FOREVER;
		controller.GetValue(t, &value, valid, CTRL_ABSOLUTE);
		const float time = ticksToSeconds(t);
		if (i == 0)
			first = time;
		last = time;
		CKey<bool> key;
		// The controller yields a float: 0.5 gives true, 0 and negative values give false.
		key.Value = value > 0.f;
		track->insertKey(key, time);
	}
	// Waits until the loop has seen the keys, since only then are the first and last times known.
	if (fromKeys)
		track->setRange(first, last);
	return track;
}

void CExportVyx::addMorphTracks(CAnimation& animation, INode& node, const char* prefix)
{
	Modifier* morpher = getModifier(node, MORPHER_CLASS_ID);
	if (!morpher)
		return;
	for (const auto& [channel, target] : getMorphTargets(node))
	{
		// Sub-animations are offset by one from channels: channel 0 is read at index 1. One that
		// is missing or is no parameter block gives null, and the channel is skipped.
		auto* block = dynamic_cast<IParamBlock2*>(morpher->SubAnim(channel + 1));
		// A weight without a controller has no animation to export and gets no track.
		if (Control* weight = block ? block->GetController(0) : nullptr)
			addTrackOnce(animation, std::string(prefix) + getName(*target) + "MorphFactor",
			             buildKeyTrack(*weight, TrackFloat, CTrackBuildDesc()));
	}
}
