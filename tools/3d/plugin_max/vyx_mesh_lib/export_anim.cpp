// The animation export: a node and everything below it as named tracks, each track made from the
// keys of one host controller.
#include <algorithm>
#include <cmath>
#include <memory>

#include "export_vyx.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/track_keyframer.h"
#include "vyx/misc/angle_axis.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// Bezier position and Point3 tangents are per tick; the engine's are per second.
constexpr float TicksPerSecond = 4800.f;

// The host's forever and never intervals (the stand-in's empty interval too) get their range from
// the keys.
bool rangeFromKeys(const Interval& range)
{
	return range == FOREVER || range == NEVER || range == Interval(TIME_NegInfinity, TIME_NegInfinity);
}

float specularLevel(const CTrackBuildDesc& desc, TimeValue time)
{
	float level = 0.f;
	if (desc.Material &&
	    !CExportVyx::getValueByNameUsingParamBlock2(*desc.Material, "pSpecularLevel", TYPE_PCNT_FRAC, &level, time))
		CExportVyx::getValueByNameUsingParamBlock2(*desc.Material, "specularLevel", TYPE_PCNT_FRAC, &level, time);
	return level;
}

CVector point(const Point3& p, const CTrackBuildDesc& desc, TimeValue time)
{
	CVector v;
	CExportVyx::convertVector(v, p);
	return desc.Specular ? v * specularLevel(desc, time) : v;
}

// A channel truncated towards zero, then kept in 0..255.
uint8 channel(float value)
{
	const double t = std::trunc(double(value));
	return uint8(std::clamp(t, 0.0, 255.0));
}

CQuat quat(const Quat& q)
{
	return CQuat(q.x, q.y, q.z, -q.w);
}

bool isStep(const IKey& key)
{
	return ((key.flags >> BEZKEY_OUTTYPESHIFT) & BEZKEY_TYPEMASK) == BEZKEY_STEP;
}

void copyTCB(CKeyTCBBase& dst, const ITCBKey& src)
{
	dst.Tension = src.tens;
	dst.Continuity = src.cont;
	dst.Bias = src.bias;
	dst.ArriveEase = src.easeIn;
	dst.LeaveEase = src.easeOut;
}

void convertHostKey(CKey<float>& dst, const ILinFloatKey& src, float, const CTrackBuildDesc&, Control&)
{
	dst.Value = src.val;
}

void convertHostKey(CKey<CVector>& dst, const ILinPoint3Key& src, float, const CTrackBuildDesc& desc, Control&)
{
	dst.Value = point(src.val, desc, src.time);
}

void convertHostKey(CKey<CRGBA>& dst, const ILinPoint3Key& src, float, const CTrackBuildDesc& desc, Control&)
{
	dst.Value = CRGBA(channel(src.val.x), channel(src.val.y), channel(src.val.z), 255);
	if (desc.Specular)
	{
		const float level = std::clamp(specularLevel(desc, src.time), 0.f, 1.f);
		dst.Value.modulateByFactor(dst.Value, uint(level * 255.f));
	}
}

void convertHostKey(CKey<CQuat>& dst, const ILinRotKey& src, float, const CTrackBuildDesc&, Control&)
{
	dst.Value = quat(src.val);
}

void convertHostKey(CKey<CVector>& dst, const ILinScaleKey& src, float, const CTrackBuildDesc&, Control&)
{
	dst.Value = CExportVyx::convertScale(src.val);
}

void convertHostKey(CKeyBezier<float>& dst, const IBezFloatKey& src, float, const CTrackBuildDesc&, Control&)
{
	dst.Value = src.val;
	dst.InTangent = src.intan;
	dst.OutTangent = src.outtan;
	dst.Hold = isStep(src);
}

void convertHostKey(CKeyBezier<CVector>& dst, const IBezPoint3Key& src, float ticksPerSecond,
                    const CTrackBuildDesc& desc, Control&)
{
	dst.Value = point(src.val, desc, src.time);
	CExportVyx::convertVector(dst.InTangent, src.intan * ticksPerSecond);
	CExportVyx::convertVector(dst.OutTangent, src.outtan * ticksPerSecond);
	dst.Hold = isStep(src);
}

void convertHostKey(CKeyBezier<CQuat>& dst, const IBezQuatKey& src, float, const CTrackBuildDesc&, Control&)
{
	dst.Value = quat(src.val);
}

void convertHostKey(CKeyBezier<CVector>& dst, const IBezScaleKey& src, float, const CTrackBuildDesc&, Control&)
{
	dst.Value = CExportVyx::convertScale(src.val);
	CExportVyx::convertVector(dst.InTangent, src.intan);
	CExportVyx::convertVector(dst.OutTangent, src.outtan);
	dst.Hold = isStep(src);
}

void convertHostKey(CKeyTCB<float>& dst, const ITCBFloatKey& src, float, const CTrackBuildDesc&, Control&)
{
	dst.Value = src.val;
	copyTCB(dst, src);
}

void convertHostKey(CKeyTCB<CVector>& dst, const ITCBPoint3Key& src, float, const CTrackBuildDesc& desc, Control&)
{
	dst.Value = point(src.val, desc, src.time);
	copyTCB(dst, src);
}

void convertHostKey(CKeyTCB<CAngleAxis>& dst, const ITCBRotKey& src, float, const CTrackBuildDesc&, Control&)
{
	CExportVyx::convertVector(dst.Value.Axis, src.val.axis);
	dst.Value.Angle = -src.val.angle;
	copyTCB(dst, src);
}

void convertHostKey(CKeyTCB<CVector>& dst, const ITCBScaleKey& src, float, const CTrackBuildDesc&, Control&)
{
	dst.Value = CExportVyx::convertScale(src.val);
	copyTCB(dst, src);
}

template <class TTrack, class TKey, class THostKey>
ITrack* buildKeyFramerTrack(IKeyControl& keys, float ticksPerSecond, const Interval& range, int outOfRange,
                            const CTrackBuildDesc& desc, Control& controller)
{
	auto* track = new TTrack;
	const bool fromKeys = rangeFromKeys(range);
	if (!fromKeys)
		track->setRange(ticksToSeconds(range.Start()), ticksToSeconds(range.End()));
	track->enableLoop(outOfRange == ORT_LOOP);
	float first = 0.f, last = 0.f;
	const int count = keys.GetNumKeys();
	for (int i = 0; i < count; ++i)
	{
		THostKey hostKey;
		keys.GetKey(i, &hostKey);
		const float time = ticksToSeconds(hostKey.time);
		if (i == 0)
			first = time;
		last = time;
		TKey key;
		convertHostKey(key, hostKey, ticksPerSecond, desc, controller);
		track->insertKey(key, time);
	}
	if (fromKeys)
		track->setRange(first, last);
	return track;
}

} // namespace

float ticksToSeconds(TimeValue ticks)
{
	return float(double(ticks) / (double(GetFrameRate()) * double(GetTicksPerFrame())));
}

// Tracks from controllers --------------------------------------------------------------------

ITrack* CExportVyx::buildControllerTrack(Control& controller, TTrackValueKind kind, INode& node,
                                         const CTrackBuildDesc& desc, CAnimationBuildCtx* context, bool bodyBiped)
{
	auto* keys = static_cast<IKeyControl*>(controller.GetInterface(I_KEYCONTROL));
	const Interval range = controller.GetTimeRange(TIMERANGE_ALL);
	const int ort = controller.GetORT(ORT_AFTER);
	ITrack* track = nullptr;
	if (keys && keys->GetNumKeys() > 0)
	{
		const Class_ID id = controller.ClassID();
		const float tps = TicksPerSecond;
		const bool vector = kind == TrackPosition || kind == TrackScale;
		const bool color = kind == TrackColor;
		if (id == LININTERP_FLOAT_CLASS_ID && kind == TrackFloat)
			track = buildKeyFramerTrack<CTrackKeyFramerLinearFloat, CKey<float>, ILinFloatKey>(*keys, tps, range, ort,
			                                                                                   desc, controller);
		else if (id == LININTERP_POSITION_CLASS_ID && vector)
			track = buildKeyFramerTrack<CTrackKeyFramerLinearVector, CKey<CVector>, ILinPoint3Key>(
				*keys, tps, range, ort, desc, controller);
		else if (id == LININTERP_POSITION_CLASS_ID && color)
			track = buildKeyFramerTrack<CTrackKeyFramerLinearRGBA, CKey<CRGBA>, ILinPoint3Key>(*keys, tps, range, ort,
			                                                                                   desc, controller);
		else if (id == LININTERP_ROTATION_CLASS_ID && kind == TrackRotation)
			track = buildKeyFramerTrack<CTrackKeyFramerLinearQuat, CKey<CQuat>, ILinRotKey>(*keys, tps, range, ort,
			                                                                                desc, controller);
		else if (id == LININTERP_SCALE_CLASS_ID && vector)
			track = buildKeyFramerTrack<CTrackKeyFramerLinearVector, CKey<CVector>, ILinScaleKey>(
				*keys, tps, range, ort, desc, controller);
		else if (id == HYBRIDINTERP_FLOAT_CLASS_ID && kind == TrackFloat)
			track = buildKeyFramerTrack<CTrackKeyFramerBezierFloat, CKeyBezier<float>, IBezFloatKey>(
				*keys, tps, range, ort, desc, controller);
		else if ((id == HYBRIDINTERP_POSITION_CLASS_ID || id == HYBRIDINTERP_POINT3_CLASS_ID) && vector)
			track = buildKeyFramerTrack<CTrackKeyFramerBezierVector, CKeyBezier<CVector>, IBezPoint3Key>(
				*keys, tps, range, ort, desc, controller);
		else if ((id == HYBRIDINTERP_POSITION_CLASS_ID || id == HYBRIDINTERP_POINT3_CLASS_ID) && color)
			track = buildKeyFramerTrack<CTrackKeyFramerBezierRGBA, CKeyBezier<CVector>, IBezPoint3Key>(
				*keys, tps, range, ort, desc, controller);
		else if (id == HYBRIDINTERP_ROTATION_CLASS_ID && kind == TrackRotation)
			track = buildKeyFramerTrack<CTrackKeyFramerBezierQuat, CKeyBezier<CQuat>, IBezQuatKey>(
				*keys, tps, range, ort, desc, controller);
		else if (id == HYBRIDINTERP_SCALE_CLASS_ID && vector)
			track = buildKeyFramerTrack<CTrackKeyFramerBezierVector, CKeyBezier<CVector>, IBezScaleKey>(
				*keys, tps, range, ort, desc, controller);
		else if (id == TCBINTERP_FLOAT_CLASS_ID && kind == TrackFloat)
			track = buildKeyFramerTrack<CTrackKeyFramerTCBFloat, CKeyTCB<float>, ITCBFloatKey>(*keys, tps, range, ort,
			                                                                                   desc, controller);
		else if ((id == TCBINTERP_POSITION_CLASS_ID || id == TCBINTERP_POINT3_CLASS_ID) && vector)
			track = buildKeyFramerTrack<CTrackKeyFramerTCBVector, CKeyTCB<CVector>, ITCBPoint3Key>(
				*keys, tps, range, ort, desc, controller);
		else if ((id == TCBINTERP_POSITION_CLASS_ID || id == TCBINTERP_POINT3_CLASS_ID) && color)
			track = buildKeyFramerTrack<CTrackKeyFramerTCBRGBA, CKeyTCB<CVector>, ITCBPoint3Key>(
				*keys, tps, range, ort, desc, controller);
		else if (id == TCBINTERP_ROTATION_CLASS_ID && kind == TrackRotation)
			track = buildKeyFramerTrack<CTrackKeyFramerTCBQuat, CKeyTCB<CAngleAxis>, ITCBRotKey>(
				*keys, tps, range, ort, desc, controller);
		else if (id == TCBINTERP_SCALE_CLASS_ID && vector)
			track = buildKeyFramerTrack<CTrackKeyFramerTCBVector, CKeyTCB<CVector>, ITCBScaleKey>(
				*keys, tps, range, ort, desc, controller);
	}

	// Biped keys are sampled instead: the sampled track replaces whatever was read.
	const Class_ID id = controller.ClassID();
	const bool bipedRotation = kind == TrackRotation && context && (id == BIPSLAVE_CONTROL_CLASS_ID || bodyBiped);
	const bool bipedPosition = kind == TrackPosition && context && (bodyBiped || context->exportsBipedPos(&node));
	if (bipedRotation || bipedPosition)
	{
		delete track;
		ITrack* rotation = nullptr;
		ITrack* position = nullptr;
		createBipedKeyFramer(rotation, position, bipedRotation, bipedPosition, range, ort, node, context);
		track = bipedRotation ? rotation : position;
		delete (bipedRotation ? position : rotation);
	}
	return track;
}

// Node tracks ----------------------------------------------------------------------------------

void CExportVyx::addTrackOnce(CAnimation& animation, const std::string& name, ITrack* track)
{
	if (!track)
		return;
	if (animation.getIdTrackByName(name) != CAnimation::NotFound)
		delete track;
	else
		animation.addTrack(name, track);
}

void CExportVyx::addAnimation(CAnimation& animation, INode& node, const char* prefix, bool root)
{
	CAnimationBuildCtx context;
	collectBipedNodes(context, node);
	context.compileBiped();
	if (!context.Nodes.empty())
		overSampleBipedAnimation(context, 30);
	CSpawnScriptBuild spawnBuild;

	Control* transform = node.GetTMController();
	if (transform && transform->ClassID() == BIPBODY_CONTROL_CLASS_ID)
		addBipedNodeTracks(animation, node, prefix, &context, root, spawnBuild);
	else
	{
		addNodeTracks(animation, node, prefix, nullptr, spawnBuild, false);
		if (Object* object = node.GetObjectRef())
			addObjectTracks(animation, *object, prefix);
		if (getScriptAppData(node, VYX3D_APPDATA_EXPORT_ANIMATED_MATERIALS, 0) != 0)
			if (Mtl* material = node.GetMtl())
				addMaterialTracks(animation, *material, prefix);
		addLightTracks(animation, node, prefix);
		addParticleSystemTracks(animation, node, prefix);
		addMorphTracks(animation, node, prefix);
		for (int c = 0; c < node.NumberOfChildren(); ++c)
			if (INode* child = node.GetChildNode(c))
				addDescendantTracks(animation, *child, prefix, &context, false, spawnBuild);
	}
	if (getScriptAppData(node, VYX3D_APPDATA_EXPORT_NOTE_TRACK, 0) != 0)
		addNoteTrack(animation, node);
	spawnBuild.compile(animation, prefix);
}

void CExportVyx::addDescendantTracks(CAnimation& animation, INode& node, const char* parentPrefix,
                                     CAnimationBuildCtx* context, bool root, CSpawnScriptBuild& spawnBuild)
{
	const std::string ownPrefix = std::string(parentPrefix) + getName(node) + ".";
	Control* transform = node.GetTMController();
	if (transform && transform->ClassID() == BIPBODY_CONTROL_CLASS_ID)
	{
		addBipedNodeTracks(animation, node, parentPrefix, context, root, spawnBuild);
		return;
	}
	addNodeTracks(animation, node, ownPrefix.c_str(), nullptr, spawnBuild, false);
	for (int c = 0; c < node.NumberOfChildren(); ++c)
		if (INode* child = node.GetChildNode(c))
			addDescendantTracks(animation, *child, parentPrefix, context, false, spawnBuild);
}

void CExportVyx::addNodeTracks(CAnimation& animation, INode& node, const char* prefix, CAnimationBuildCtx* context,
                               CSpawnScriptBuild& spawnBuild, bool bodyBiped)
{
	const std::string p = prefix;
	if (Control* transform = node.GetTMController())
	{
		auto offer = [&](Control* source, TTrackValueKind kind, const char* name, INode& animated) {
			if (source)
				addTrackOnce(animation, p + name,
				             buildControllerTrack(*source, kind, animated, CTrackBuildDesc(), context, bodyBiped));
		};
		offer(transform->GetScaleController(), TrackScale, "scale", node);
		offer(transform->GetRotationController(), TrackRotation, "rotquat", node);
		Control* position = transform->GetPositionController();
		offer(position ? position : transform, TrackPosition, "pos", node);
		if (isCamera(node, 0))
		{
			offer(transform->GetRollController(), TrackFloat, "roll", node);
			INode* target = node.GetTarget();
			if (Control* targetTransform = target ? target->GetTMController() : nullptr)
				offer(targetTransform->GetPositionController(), TrackPosition, "target", *target);
		}
	}
	if (getScriptAppData(node, VYX3D_APPDATA_EXPORT_SSS_TRACK, 0) != 0)
		CSpawnScriptBuild::addNodeNotes(spawnBuild, node);
}

// Biped skeletons, value, note and spawn-script tracks: not exported yet --------------------------

void CExportVyx::CAnimationBuildCtx::compileBiped() {}

const CExportVyx::CAnimationBuildCtx::CBipedNode* CExportVyx::CAnimationBuildCtx::getBipedNodeInfo(INode* node) const
{
	const auto it = Index.find(node);
	return it == Index.end() || it->second >= Nodes.size() ? nullptr : &Nodes[it->second];
}

void CExportVyx::collectBipedNodes(CAnimationBuildCtx& /* context */, INode& /* node */) {}

void CExportVyx::overSampleBipedAnimation(CAnimationBuildCtx& /* context */, uint32 /* overSampleValue */) {}

void CExportVyx::createBipedKeyFramer(ITrack*& rotationTrack, ITrack*& positionTrack, bool /* wantRotation */,
                                      bool /* wantPosition */, const Interval& /* range */, int /* outOfRange */,
                                      INode& /* node */, const CAnimationBuildCtx* /* context */)
{
	rotationTrack = nullptr;
	positionTrack = nullptr;
}

void CExportVyx::addBipedNodeTracks(CAnimation& /* animation */, INode& /* node */, const char* /* parentPrefix */,
                                    CAnimationBuildCtx* /* context */, bool /* root */,
                                    CSpawnScriptBuild& /* spawnBuild */)
{
}

void CExportVyx::addObjectTracks(CAnimation& /* animation */, Object& /* object */, const char* /* prefix */) {}

void CExportVyx::addMaterialTracks(CAnimation& /* animation */, Mtl& /* material */, const char* /* prefix */) {}

void CExportVyx::addTextureTracks(CAnimation& /* animation */, Texmap& /* texture */, uint32 /* stage */,
                                  const char* /* materialPrefix */)
{
}

void CExportVyx::addLightTracks(CAnimation& /* animation */, INode& /* node */, const char* /* prefix */) {}

void CExportVyx::addParticleSystemTracks(CAnimation& /* animation */, INode& /* node */, const char* /* prefix */) {}

void CExportVyx::addMorphTracks(CAnimation& /* animation */, INode& /* node */, const char* /* prefix */) {}

ITrack* buildNoteTrack(INode& /* node */)
{
	return nullptr;
}

void addNoteTrack(CAnimation& animation, INode& node)
{
	if (ITrack* track = buildNoteTrack(node))
		animation.addTrack("NoteTrack", track);
}

void CSpawnScriptBuild::addNodeNotes(CSpawnScriptBuild& /* build */, INode& /* node */) {}

void CSpawnScriptBuild::compile(CAnimation& /* animation */, const char* /* prefix */) {}
