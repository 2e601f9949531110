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

// Reads the level at one key's time, so an animated level scales each key by its own value. The
// result stays 0 when there is no material or neither parameter is found, which turns a specular
// colour black.
float specularLevel(const CTrackBuildDesc& desc, TimeValue time)
{
	float level = 0.f;
	// The second parameter name is tried only when the first lookup fails; both read into the same
	// variable.
	if (desc.Material &&
	    !CExportVyx::getValueByNameUsingParamBlock2(*desc.Material, "pSpecularLevel", TYPE_PCNT_FRAC, &level, time))
		CExportVyx::getValueByNameUsingParamBlock2(*desc.Material, "specularLevel", TYPE_PCNT_FRAC, &level, time);
	return level;
}

// Position and colour vectors share this path. Only a specular description scales the result, and
// the level is not limited here, so 1.5 gives a vector longer than the key's.
CVector point(const Point3& p, const CTrackBuildDesc& desc, TimeValue time)
{
	CVector v;
	CExportVyx::convertVector(v, p);
	return desc.Specular ? v * specularLevel(desc, time) : v;
}

// A channel truncated towards zero, then kept in 0..255.
uint8 channel(float value)
{
	// The clamp works on the double, before the cast, because converting an out-of-range value to
	// uint8 is undefined. 254.9 gives 254, 300 gives 255 and -3 gives 0.
	const double t = std::trunc(double(value));
	return uint8(std::clamp(t, 0.0, 255.0));
}

CQuat quat(const Quat& q)
{
	// Negating w alone gives the inverse rotation. A quarter turn about z, (0, 0, 0.707, 0.707),
	// becomes (0, 0, 0.707, -0.707), which is the same rotation as (0, 0, -0.707, 0.707). The TCB
	// rotation keys get the same reversal through their negated angle, so the two must change
	// together.
	return CQuat(q.x, q.y, q.z, -q.w);
}

bool isStep(const IKey& key)
{
	// The tangent type is a small field packed into the key's flags: shift it down, then mask off
	// the rest. Only the outgoing side is looked at, since a held value lasts from this key to the
	// next one.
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

// The convertHostKey overloads share one parameter list so that buildKeyFramerTrack can call any
// of them; the pair of key types picks the overload, and each ignores the arguments it has no use
// for.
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
		// The level is limited to 0..1 first, so the factor stays within 0..255; the cast cuts the
		// fraction, so 0.5 gives 127.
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

// The engine's linear quaternion track interpolates the keys as they are, while the host takes the
// short way between them: each rotation key goes on the side of the one before.
template <class TKey> void followPrevious(TKey&, const TKey&) {}

// For plain quaternion keys this overload wins over the empty template above; every other key type
// gets the empty one. It must stay declared before buildKeyFramerTrack, next to the template, to
// be easy to find as a pair.
void followPrevious(CKey<CQuat>& key, const CKey<CQuat>& previous)
{
	// A quaternion and its negative are the same rotation, so changing the sign alters the path
	// between two keys but not the pose at either.
	key.Value.makeClosest(previous.Value);
}

void convertHostKey(CKeyBezier<float>& dst, const IBezFloatKey& src, float, const CTrackBuildDesc&, Control&)
{
	dst.Value = src.val;
	// Float tangents are copied as they are; the tick factor is applied in the Point3 overload
	// alone.
	dst.InTangent = src.intan;
	dst.OutTangent = src.outtan;
	dst.Hold = isStep(src);
}

void convertHostKey(CKeyBezier<CVector>& dst, const IBezPoint3Key& src, float ticksPerSecond,
                    const CTrackBuildDesc& desc, Control&)
{
	dst.Value = point(src.val, desc, src.time);
	// A tangent of 0.01 per tick becomes 0.01 * 4800 = 48 per second. The key's value has no time
	// in it and is not scaled.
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
	// Turning the other way about the same axis is the inverse rotation, matching what quat does
	// for quaternion keys. Keeping an angle rather than a quaternion also lets a key turn by more
	// than a full circle.
	dst.Value.Angle = -src.val.angle;
	copyTCB(dst, src);
}

void convertHostKey(CKeyTCB<CVector>& dst, const ITCBScaleKey& src, float, const CTrackBuildDesc&, Control&)
{
	dst.Value = CExportVyx::convertScale(src.val);
	copyTCB(dst, src);
}

// THostKey must be the key type that the controller really stores: GetKey fills the object through
// a base pointer and cannot check its size. buildKeyTrack ensures this by choosing the types from
// the class ID. The returned track is a plain new object that the caller owns.
template <class TTrack, class TKey, class THostKey>
ITrack* buildKeyFramerTrack(IKeyControl& keys, float ticksPerSecond, const Interval& range, int outOfRange,
                            const CTrackBuildDesc& desc, Control& controller)
{
	auto* track = new TTrack;
	const bool fromKeys = rangeFromKeys(range);
	if (!fromKeys)
		track->setRange(ticksToSeconds(range.Start()), ticksToSeconds(range.End()));
	// Only the loop type becomes a looping track; each other out-of-range type leaves looping off.
	track->enableLoop(outOfRange == ORT_LOOP);
	float first = 0.f, last = 0.f;
	TKey previous;
	const int count = keys.GetNumKeys();
	for (int i = 0; i < count; ++i)
	{
		THostKey hostKey;
		keys.GetKey(i, &hostKey);
		const float time = ticksToSeconds(hostKey.time);
		// The first and last times come from the key order, not from a minimum and maximum, so the
		// range is right only for keys stored in ascending time.
		if (i == 0)
			first = time;
		last = time;
		TKey key;
		convertHostKey(key, hostKey, ticksPerSecond, desc, controller);
		if (i > 0)
			followPrevious(key, previous);
		// The key is remembered after followPrevious may have changed its sign, so the choice
		// carries along the whole track. Remembering the host's own value instead could bring back
		// a jump one key later.
		previous = key;
		track->insertKey(key, time);
	}
	// This range is known only after the loop. Keys at ticks 0 and 4800 give 0 to 1 second at 4800
	// ticks per second.
	if (fromKeys)
		track->setRange(first, last);
	return track;
}

} // namespace

float ticksToSeconds(TimeValue ticks)
{
	// The division is done in double and narrowed at the end, which keeps large tick counts exact
	// up to the last step. With 30 frames per second and 160 ticks per frame, 2400 ticks give 2400
	// / 4800 = 0.5 seconds.
	return float(double(ticks) / (double(GetFrameRate()) * double(GetTicksPerFrame())));
}

// Tracks from controllers --------------------------------------------------------------------

ITrack* CExportVyx::buildKeyTrack(Control& controller, TTrackValueKind kind, const CTrackBuildDesc& desc)
{
	// The result is null when the controller has no key interface, has no keys, or has a class
	// that does not fit the kind asked for. Callers must expect that; addTrackOnce simply skips a
	// null track.
	auto* keys = static_cast<IKeyControl*>(controller.GetInterface(I_KEYCONTROL));
	const Interval range = controller.GetTimeRange(TIMERANGE_ALL);
	const int ort = controller.GetORT(ORT_AFTER);
	ITrack* track = nullptr;
	if (keys && keys->GetNumKeys() > 0)
	{
		const Class_ID id = controller.ClassID();
		const float tps = TicksPerSecond;
		// Position and scale both end in vector tracks, so either kind accepts position and scale
		// controllers. The controller's class, not the kind, then decides which host key type is
		// read.
		const bool vector = kind == TrackPosition || kind == TrackScale;
		// Bezier and TCB colours are kept as vector keys inside an RGBA track, while linear ones
		// are cut to bytes key by key.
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
			track = buildKeyFramerTrack<CTrackKeyFramerTCBRGBA, CKeyTCB<CVector>, ITCBPoint3Key>(*keys, tps, range, ort,
			                                                                                     desc, controller);
		else if (id == TCBINTERP_ROTATION_CLASS_ID && kind == TrackRotation)
			track = buildKeyFramerTrack<CTrackKeyFramerTCBQuat, CKeyTCB<CAngleAxis>, ITCBRotKey>(*keys, tps, range, ort,
			                                                                                     desc, controller);
		else if (id == TCBINTERP_SCALE_CLASS_ID && vector)
			track = buildKeyFramerTrack<CTrackKeyFramerTCBVector, CKeyTCB<CVector>, ITCBScaleKey>(
			    *keys, tps, range, ort, desc, controller);
	}
	return track;
}

ITrack* CExportVyx::buildControllerTrack(Control& controller, TTrackValueKind kind, INode& node,
                                         const CTrackBuildDesc& desc, CAnimationBuildCtx* context, bool bodyBiped)
{
	ITrack* track = buildKeyTrack(controller, kind, desc);
	// Biped keys are sampled instead: the sampled track replaces whatever was read.
	const Interval range = controller.GetTimeRange(TIMERANGE_ALL);
	const int ort = controller.GetORT(ORT_AFTER);
	const Class_ID id = controller.ClassID();
	// Sampling needs a context, so a null one always leaves the track read from the keys. Rotation
	// is sampled for biped slaves and bodies, position only for bodies and the nodes the context
	// names; scale is never replaced.
	const bool bipedRotation = kind == TrackRotation && context && (id == BIPSLAVE_CONTROL_CLASS_ID || bodyBiped);
	const bool bipedPosition = kind == TrackPosition && context && (bodyBiped || context->exportsBipedPos(&node));
	if (bipedRotation || bipedPosition)
	{
		// The track read from the keys is dropped before the sampling, so when no samples exist
		// the result is null and not a fallback to those keys.
		delete track;
		ITrack* rotation = nullptr;
		ITrack* position = nullptr;
		createBipedKeyFramer(rotation, position, bipedRotation, bipedPosition, range, ort, node, context);
		track = bipedRotation ? rotation : position;
		// One call asks for one kind, so the other pointer is null here and deleting it does
		// nothing.
		delete (bipedRotation ? position : rotation);
	}
	return track;
}

// Node tracks ----------------------------------------------------------------------------------

namespace
{

// A node's name in its tracks' names: its bone's in the skeleton of the walk's top node.
std::string trackName(INode& node, CExportVyx::CAnimationBuildCtx* context)
{
	return context ? context->Names.take(CExportVyx::getName(node)) : CExportVyx::getName(node);
}

} // namespace

// Takes over the track in every case: a null is ignored, a track whose name is already present is
// deleted, and the rest go into the animation. The first track under a name wins, and the caller
// must not touch the pointer afterwards.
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
	// The order matters: collecting fills the node list, compileBiped indexes it, and the sampling
	// adds the keys that createBipedKeyFramer later finds through that index. All of this has to
	// be done before the first track is built.
	collectBipedNodes(context, node);
	context.compileBiped();
	if (!context.Nodes.empty())
		overSampleBipedAnimation(context, 30);
	CSpawnScriptBuild spawnBuild;

	Control* transform = node.GetTMController();
	const bool bipedBody = transform && transform->ClassID() == BIPBODY_CONTROL_CLASS_ID;
	// The node is the top bone of its skeleton, its name taken first; a biped body that is no
	// root takes it as it names its own tracks.
	if (!bipedBody || root)
		context.Names.take(getName(node));
	if (bipedBody)
		addBipedNodeTracks(animation, node, prefix, &context, root, spawnBuild);
	else
	{
		// The top node's tracks carry the bare prefix without its name, so its scale track is the
		// prefix plus \"scale\". The null context means its controllers are read key by key and
		// never sampled.
		addNodeTracks(animation, node, prefix, nullptr, spawnBuild, false);
		if (Object* object = node.GetObjectRef())
			addObjectTracks(animation, *object, prefix);
		if (getScriptAppData(node, VYX3D_APPDATA_EXPORT_ANIMATED_MATERIALS, 0) != 0)
			if (Mtl* material = node.GetMtl())
				addMaterialTracks(animation, *material, prefix);
		addLightTracks(animation, node);
		addParticleSystemTracks(animation, node, prefix);
		addMorphTracks(animation, node, prefix);
		for (int c = 0; c < node.NumberOfChildren(); ++c)
			if (INode* child = node.GetChildNode(c))
				addDescendantTracks(animation, *child, prefix, &context, false, spawnBuild);
	}
	if (getScriptAppData(node, VYX3D_APPDATA_EXPORT_NOTE_TRACK, 0) != 0)
		addNoteTrack(animation, node);
	// The node walks above gather notes into this builder, so it can be compiled only once they
	// are all done.
	spawnBuild.compile(animation, prefix);
}

void CExportVyx::addDescendantTracks(CAnimation& animation, INode& node, const char* parentPrefix,
                                     CAnimationBuildCtx* context, bool root, CSpawnScriptBuild& spawnBuild)
{
	Control* transform = node.GetTMController();
	if (transform && transform->ClassID() == BIPBODY_CONTROL_CLASS_ID)
	{
		// A biped body hands its whole subtree to the other walk, which visits the children
		// itself; going on here would visit them twice.
		addBipedNodeTracks(animation, node, parentPrefix, context, root, spawnBuild);
		return;
	}
	// The name goes into this node's prefix only, while the children get parentPrefix again. Track
	// names are therefore flat: for an empty prefix, a node Hand below Arm yields Hand.rotquat and
	// not Arm.Hand.rotquat.
	const std::string ownPrefix = std::string(parentPrefix) + trackName(node, context) + ".";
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
		// A missing controller adds no track. The animated node is passed separately because the
		// camera target's track belongs to this node by name, while the biped tests must look at
		// the target itself.
		auto offer = [&](Control* source, TTrackValueKind kind, const char* name, INode& animated)
		{
			if (source)
				addTrackOnce(animation, p + name,
				             buildControllerTrack(*source, kind, animated, CTrackBuildDesc(), context, bodyBiped));
		};
		offer(transform->GetScaleController(), TrackScale, "scale", node);
		offer(transform->GetRotationController(), TrackRotation, "rotquat", node);
		Control* position = transform->GetPositionController();
		// A transform that has no separate position controller is offered whole, so that
		// buildControllerTrack can still recognise it by its class or sample it.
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

// Biped skeletons: sampled, since their keys are their own ------------------------------------

namespace
{

bool isBipedClass(Control* c)
{
	return c && (c->ClassID() == BIPSLAVE_CONTROL_CLASS_ID || c->ClassID() == BIPBODY_CONTROL_CLASS_ID);
}

bool isBipedBody(INode& node)
{
	Control* c = node.GetTMController();
	return c && c->ClassID() == BIPBODY_CONTROL_CLASS_ID;
}

// A node name inside $'...': quotes and backslashes escaped.
std::string quotedNodeName(const std::string& name)
{
	std::string out;
	for (char c : name)
	{
		// A bare quote would end the $'...' name early and leave the rest to be read as script.
		// The name Bip'01 comes out as Bip\\'01.
		if (c == '\'' || c == '\\')
			out += '\\';
		out += c;
	}
	return out;
}

// The scripts the biped is driven by fit in 511 characters; a longer one is refused, never cut.
constexpr size_t MaxScriptLength = 511;

bool fits(const std::string& script)
{
	// The length counts the escaping too: 511 characters pass and 512 do not. Callers treat a
	// refusal like a failed script.
	if (script.size() <= MaxScriptLength)
		return true;
	vxwarning("biped script of %u characters refused: %.64s...", uint(script.size()), script.c_str());
	return false;
}

IBipedExport* bipedInterface(Control* c)
{
	// Accepting null lets the result of checkedBipedController be passed straight in.
	return c ? static_cast<IBipedExport*>(c->GetInterface(I_BIPINTERFACE)) : nullptr;
}

// Every gathered node carries a biped controller with its export interface.
Control* checkedBipedController(INode& node)
{
	Control* transform = node.GetTMController();
	vxassert(transform);
	if (!transform)
		return nullptr;
	// The assertion reports a wrong class while debugging; the test after it still returns null
	// where assertions do nothing.
	vxassertmsg(isBipedClass(transform),
	            ("(transform->ClassID() == BIPSLAVE_CONTROL_CLASS_ID) || (transform->ClassID() "
	             "== BIPBODY_CONTROL_CLASS_ID)"));
	return isBipedClass(transform) ? transform : nullptr;
}

} // namespace

bool CExportVyx::getBipedControllerBool(const std::string& nodeName, const std::string& property, bool& value)
{
	// For a node Bip01 and the property inPlaceMode the script reads
	// $'Bip01'.controller.inPlaceMode. A refused script leaves value untouched, so callers set it
	// beforehand.
	const std::string script = "$'" + quotedNodeName(nodeName) + "'.controller." + property;
	return fits(script) && scriptEvaluate(script, &value, ScriptBool);
}

void CExportVyx::setBipedControllerBool(const std::string& nodeName, const std::string& property, bool value)
{
	const std::string script =
	    "$'" + quotedNodeName(nodeName) + "'.controller." + property + " = " + (value ? "true" : "false");
	if (fits(script))
		scriptEvaluate(script, nullptr, ScriptNoResult);
}

void CExportVyx::CAnimationBuildCtx::compileBiped()
{
	// The index holds positions in Nodes, so it has to be rebuilt whenever that list changes.
	// Clearing both containers first makes a repeated call give the same result.
	Index.clear();
	for (uint32 i = 0; i < Nodes.size(); ++i)
		Index[Nodes[i].Node] = i;
	PosNodes.clear();
	for (const CBipedNode& entry : Nodes)
	{
		Control* transform = entry.Node->GetTMController();
		vxassert(transform);
		if (!transform || transform->ClassID() != BIPBODY_CONTROL_CLASS_ID)
			continue;
		PosNodes.insert(entry.Node);
		// Besides the body itself, the nodes the host returns for these limbs join the position
		// set. A limb the biped lacks, or whose script fails, is left out without stopping the
		// others.
		for (const char* limb : {"#larm", "#rarm", "#spine", "#tail"})
		{
			const std::string script = "biped.getNode $'" + quotedNodeName(getName(*entry.Node)) + "' " + limb;
			INode* limbNode = nullptr;
			if (fits(script) && scriptEvaluate(script, &limbNode, ScriptNode) && limbNode)
				PosNodes.insert(limbNode);
		}
	}
}

const CExportVyx::CAnimationBuildCtx::CBipedNode* CExportVyx::CAnimationBuildCtx::getBipedNodeInfo(INode* node) const
{
	// The pointer leads into the Nodes vector and is valid only until a node is added to it.
	const auto it = Index.find(node);
	return it == Index.end() || it->second >= Nodes.size() ? nullptr : &Nodes[it->second];
}

void CExportVyx::collectBipedNodes(CAnimationBuildCtx& context, INode& node)
{
	Control* transform = node.GetTMController();
	if (isBipedClass(transform))
	{
		CAnimationBuildCtx::CBipedNode entry;
		entry.Node = &node;
		// A node is listed even when it has no keys, because it is sampled over the common span
		// like the rest.
		context.Nodes.push_back(entry);
		auto* keys = static_cast<IKeyControl*>(transform->GetInterface(I_KEYCONTROL));
		if (keys && keys->GetNumKeys() > 0)
		{
			IKey first, last;
			keys->GetKey(0, &first);
			keys->GetKey(keys->GetNumKeys() - 1, &last);
			// The span is the union over all biped nodes: keys at 0..1600 on one and 800..3200 on
			// another make both be sampled over 0..3200.
			context.Start = std::min(context.Start, first.time);
			context.End = std::max(context.End, last.time);
		}
	}
	for (int c = 0; c < node.NumberOfChildren(); ++c)
		if (INode* child = node.GetChildNode(c))
			collectBipedNodes(context, *child);
}

// Changes the scene for the time of the sampling and puts it back afterwards. A return added
// between the two halves would leave the bipeds altered. Keys are appended, so a second run on the
// same context would store each sample twice.
void CExportVyx::overSampleBipedAnimation(CAnimationBuildCtx& context, uint32 overSampleValue)
{
	struct CInPlace
	{
		INode* Node;
		bool Y, X, Mode;
	};
	std::vector<CInPlace> restore;
	for (const CAnimationBuildCtx::CBipedNode& entry : context.Nodes)
	{
		Control* transform = checkedBipedController(*entry.Node);
		if (!transform)
			continue;
		if (transform->ClassID() == BIPBODY_CONTROL_CLASS_ID)
		{
			const std::string name = getName(*entry.Node);
			CInPlace flags{entry.Node, false, false, false};
			// All three flags are read before any is written, so switching one off cannot affect
			// the values kept for the restore.
			bool res = getBipedControllerBool(name, "inPlaceYMode", flags.Y);
			vxassert(res);
			res = getBipedControllerBool(name, "inPlaceXMode", flags.X);
			vxassert(res);
			res = getBipedControllerBool(name, "inPlaceMode", flags.Mode);
			vxassert(res);
			if (flags.Y || flags.X || flags.Mode)
			{
				// In-place modes hold the figure on the spot in the host, and samples taken then
				// would lose its travel. Only bipeds with a mode switched on are changed and later
				// restored.
				restore.push_back(flags);
				setBipedControllerBool(name, "inPlaceMode", false);
				setBipedControllerBool(name, "inPlaceXMode", false);
				setBipedControllerBool(name, "inPlaceYMode", false);
			}
		}
		IBipedExport* BipIface = bipedInterface(transform);
		vxassert(BipIface);
		if (BipIface)
			BipIface->RemoveNonUniformScale(TRUE);
	}

	// A step that computes to no tick would never advance: one tick at least.
	const uint32 step =
	    std::max<uint32>(1, uint32(overSampleValue * uint32(GetTicksPerFrame()) / uint32(GetFrameRate())));
	std::vector<bool> withPos(context.Nodes.size());
	for (size_t i = 0; i < context.Nodes.size(); ++i)
		withPos[i] = context.exportsBipedPos(context.Nodes[i].Node);
	// Nothing is sampled when Start lies past End. The time is counted in 64 bits so that adding
	// the step near the largest tick value cannot wrap, and it rises steadily, so each node's keys
	// end up in time order.
	if (context.Start <= context.End)
		for (sint64 t = context.Start; t <= context.End; t += step)
			for (size_t i = 0; i < context.Nodes.size(); ++i)
			{
				INode& node = *context.Nodes[i].Node;
				CAnimationBuildCtx::CBipedKey key;
				key.Time = TimeValue(t);
				// Nodes that export a position get their transform from computeBoneTransform; the
				// others have their local matrix split into scale, rotation and position, with the
				// rotation brought to unit length.
				if (withPos[i])
					computeBoneTransform(node, key.Time, key.Scale, key.Rot, key.Pos);
				else
				{
					Matrix3 local;
					getLocalMatrix(local, node, key.Time);
					decompMatrix(key.Scale, key.Rot, key.Pos, local);
					key.Rot.normalize();
				}
				context.Nodes[i].Keys.push_back(key);
			}

	for (const CAnimationBuildCtx::CBipedNode& entry : context.Nodes)
	{
		IBipedExport* BipIface = bipedInterface(checkedBipedController(*entry.Node));
		vxassert(BipIface);
		if (BipIface)
			BipIface->RemoveNonUniformScale(FALSE);
	}
	for (const CInPlace& flags : restore)
	{
		const std::string name = getName(*flags.Node);
		setBipedControllerBool(name, "inPlaceYMode", flags.Y);
		setBipedControllerBool(name, "inPlaceXMode", flags.X);
		setBipedControllerBool(name, "inPlaceMode", flags.Mode);
	}
}

void CExportVyx::createBipedKeyFramer(ITrack*& rotationTrack, ITrack*& positionTrack, bool wantRotation,
                                      bool wantPosition, const Interval& range, int outOfRange, INode& node,
                                      const CAnimationBuildCtx* animBuildCtx)
{
	// Both outputs are cleared before any early return, since the caller deletes one and returns
	// the other whatever happens here.
	rotationTrack = nullptr;
	positionTrack = nullptr;
	vxassert(animBuildCtx);
	if (!animBuildCtx)
		return;
	const CAnimationBuildCtx::CBipedNode* bipedNodeInfo = animBuildCtx->getBipedNodeInfo(&node);
	vxassert(bipedNodeInfo);
	// An unlisted node or one without samples leaves both tracks null, so no empty track is made.
	if (!bipedNodeInfo || bipedNodeInfo->Keys.empty())
		return;
	auto* rotation = wantRotation ? new CTrackKeyFramerLinearQuat : nullptr;
	auto* position = wantPosition ? new CTrackKeyFramerLinearVector : nullptr;
	const bool fromKeys = rangeFromKeys(range);
	auto setRange = [&](float begin, float end)
	{
		if (rotation)
			rotation->setRange(begin, end);
		if (position)
			position->setRange(begin, end);
	};
	if (!fromKeys)
		setRange(ticksToSeconds(range.Start()), ticksToSeconds(range.End()));
	if (rotation)
		rotation->enableLoop(outOfRange == ORT_LOOP);
	if (position)
		position->enableLoop(outOfRange == ORT_LOOP);
	CQuat previous(0, 0, 0, 1);
	float first = 0.f, last = 0.f;
	for (size_t k = 0; k < bipedNodeInfo->Keys.size(); ++k)
	{
		const CAnimationBuildCtx::CBipedKey& sample = bipedNodeInfo->Keys[k];
		const float t = ticksToSeconds(sample.Time);
		if (k == 0)
			first = t;
		last = t;
		CQuat q = sample.Rot;
		q.normalize();
		// Separately sampled rotations may come out with opposite signs for nearly the same pose.
		// Each one is put on the side of the one before, as followPrevious does for host keys, or
		// the linear track would swing the long way round.
		if (k > 0)
			q.makeClosest(previous);
		previous = q;
		if (rotation)
		{
			CKey<CQuat> key;
			key.Value = q;
			rotation->insertKey(key, t);
		}
		if (position)
		{
			CKey<CVector> key;
			key.Value = sample.Pos;
			position->insertKey(key, t);
		}
	}
	if (fromKeys)
		setRange(first, last);
	rotationTrack = rotation;
	positionTrack = position;
}

void CExportVyx::addBipedNodeTracks(CAnimation& animation, INode& node, const char* parentPrefix,
                                    CAnimationBuildCtx* context, bool root, CSpawnScriptBuild& spawnBuild)
{
	Control* transform = node.GetTMController();
	vxassert(transform);
	// A node of another kind below a biped goes back to the ordinary walk with its whole subtree.
	// That walk returns here only for a biped body, which passes this test, so the two cannot call
	// each other endlessly on one node.
	if (!isBipedClass(transform))
	{
		addDescendantTracks(animation, node, parentPrefix, context, root, spawnBuild);
		return;
	}
	const bool bodyBiped = isBipedBody(node);
	// A root body uses the prefix as it stands, like the top node of an ordinary skeleton; any
	// other node adds its name and a dot.
	const std::string prefix =
	    root ? std::string(parentPrefix) : std::string(parentPrefix) + trackName(node, context) + ".";
	// The context is passed on here, unlike in the ordinary walk, and that is what lets these
	// tracks be sampled. The body flag concerns this node alone and is worked out afresh for each
	// child.
	addNodeTracks(animation, node, prefix.c_str(), context, spawnBuild, bodyBiped);
	for (int c = 0; c < node.NumberOfChildren(); ++c)
		if (INode* child = node.GetChildNode(c))
			addBipedNodeTracks(animation, *child, parentPrefix, context, false, spawnBuild);
}
