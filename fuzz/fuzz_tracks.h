// What the track fuzz target and the track tests share.
#ifndef VYX_FUZZ_TRACKS_H
#define VYX_FUZZ_TRACKS_H

#include <typeinfo>

#include "vyx/3d/track_keyframer.h"
#include "vyx/misc/class_registry.h"

namespace VYXFUZZ
{

// Registers a class unless the registry holds that name already.
inline void addClassOnce(const char* name, VXMISC::CClassRegistry::TCreateFunction creator, const char* type)
{
	if (VXMISC::IClassable* existing = VXMISC::CClassRegistry::create(name))
	{
		delete existing;
		return;
	}
	VXMISC::CClassRegistry::registerClass(name, creator, type);
}

// Registers the track classes that the registry does not hold yet.
inline void ensureTrackClasses()
{
	auto add = addClassOnce;
#define VYXFUZZ_TRACK(_class_) add(#_class_, VX3D::_class_::creator, typeid(VX3D::_class_).name())
	VYXFUZZ_TRACK(CTrackKeyFramerTCBFloat);
	VYXFUZZ_TRACK(CTrackKeyFramerTCBVector);
	VYXFUZZ_TRACK(CTrackKeyFramerTCBQuat);
	VYXFUZZ_TRACK(CTrackKeyFramerTCBInt);
	VYXFUZZ_TRACK(CTrackKeyFramerTCBRGBA);
	VYXFUZZ_TRACK(CTrackKeyFramerBezierFloat);
	VYXFUZZ_TRACK(CTrackKeyFramerBezierVector);
	VYXFUZZ_TRACK(CTrackKeyFramerBezierQuat);
	VYXFUZZ_TRACK(CTrackKeyFramerBezierInt);
	VYXFUZZ_TRACK(CTrackKeyFramerBezierRGBA);
	VYXFUZZ_TRACK(CTrackKeyFramerLinearFloat);
	VYXFUZZ_TRACK(CTrackKeyFramerLinearVector);
	VYXFUZZ_TRACK(CTrackKeyFramerLinearQuat);
	VYXFUZZ_TRACK(CTrackKeyFramerLinearInt);
	VYXFUZZ_TRACK(CTrackKeyFramerLinearRGBA);
	VYXFUZZ_TRACK(CTrackKeyFramerConstFloat);
	VYXFUZZ_TRACK(CTrackKeyFramerConstVector);
	VYXFUZZ_TRACK(CTrackKeyFramerConstQuat);
	VYXFUZZ_TRACK(CTrackKeyFramerConstInt);
	VYXFUZZ_TRACK(CTrackKeyFramerConstString);
	VYXFUZZ_TRACK(CTrackKeyFramerConstBool);
	VYXFUZZ_TRACK(CTrackKeyFramerConstRGBA);
	VYXFUZZ_TRACK(CTrackDefaultFloat);
	VYXFUZZ_TRACK(CTrackDefaultVector);
	VYXFUZZ_TRACK(CTrackDefaultQuat);
	VYXFUZZ_TRACK(CTrackDefaultInt);
	VYXFUZZ_TRACK(CTrackDefaultString);
	VYXFUZZ_TRACK(CTrackDefaultBool);
	VYXFUZZ_TRACK(CTrackDefaultRGBA);
#undef VYXFUZZ_TRACK
}

} // namespace VYXFUZZ

#endif
