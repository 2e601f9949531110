// Shared by the track tests: class registration, memory-stream round trips and byte access.
#ifndef VX3D_TRACK_TEST_UTIL_H
#define VX3D_TRACK_TEST_UTIL_H

#include <typeinfo>
#include <vector>

#include "vyx/3d/track_keyframer.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/mem_stream.h"

namespace VX3DTEST
{

// Registers the track classes that the registry does not hold yet.
inline void registerTrackClasses()
{
	using VXMISC::CClassRegistry;
	// The registry is probed by creating an instance: a non-null result means the name is taken,
	// and the probe object is deleted at once. A second call therefore registers nothing twice.
	auto add = [](const char* name, CClassRegistry::TCreateFunction creator, const char* type) {
		if (VXMISC::IClassable* existing = CClassRegistry::create(name))
		{
			delete existing;
			return;
		}
		CClassRegistry::registerClass(name, creator, type);
	};
// The registry name is the bare class name, without its namespace: CTrackDefaultInt registers as
// "CTrackDefaultInt" with the creator of VX3D::CTrackDefaultInt.
#define VX3DTEST_ADD(_class_) add(#_class_, VX3D::_class_::creator, typeid(VX3D::_class_).name())
	VX3DTEST_ADD(CTrackKeyFramerTCBFloat);
	VX3DTEST_ADD(CTrackKeyFramerTCBVector);
	VX3DTEST_ADD(CTrackKeyFramerTCBQuat);
	VX3DTEST_ADD(CTrackKeyFramerTCBInt);
	VX3DTEST_ADD(CTrackKeyFramerTCBRGBA);
	VX3DTEST_ADD(CTrackKeyFramerBezierFloat);
	VX3DTEST_ADD(CTrackKeyFramerBezierVector);
	VX3DTEST_ADD(CTrackKeyFramerBezierQuat);
	VX3DTEST_ADD(CTrackKeyFramerBezierInt);
	VX3DTEST_ADD(CTrackKeyFramerBezierRGBA);
	VX3DTEST_ADD(CTrackKeyFramerLinearFloat);
	VX3DTEST_ADD(CTrackKeyFramerLinearVector);
	VX3DTEST_ADD(CTrackKeyFramerLinearQuat);
	VX3DTEST_ADD(CTrackKeyFramerLinearInt);
	VX3DTEST_ADD(CTrackKeyFramerLinearRGBA);
	VX3DTEST_ADD(CTrackKeyFramerConstFloat);
	VX3DTEST_ADD(CTrackKeyFramerConstVector);
	VX3DTEST_ADD(CTrackKeyFramerConstQuat);
	VX3DTEST_ADD(CTrackKeyFramerConstInt);
	// String and bool tracks are listed only in the constant and default families.
	VX3DTEST_ADD(CTrackKeyFramerConstString);
	VX3DTEST_ADD(CTrackKeyFramerConstBool);
	VX3DTEST_ADD(CTrackKeyFramerConstRGBA);
	VX3DTEST_ADD(CTrackDefaultFloat);
	VX3DTEST_ADD(CTrackDefaultVector);
	VX3DTEST_ADD(CTrackDefaultQuat);
	VX3DTEST_ADD(CTrackDefaultInt);
	VX3DTEST_ADD(CTrackDefaultString);
	VX3DTEST_ADD(CTrackDefaultBool);
	VX3DTEST_ADD(CTrackDefaultRGBA);
#undef VX3DTEST_ADD
}

inline std::vector<VXMISC::uint8> bytesOf(const VXMISC::CMemStream& s)
{
	// Copies the bytes, so the result outlives the stream.
	return std::vector<VXMISC::uint8>(s.buffer(), s.buffer() + s.length());
}

// A track written as a polymorphic pointer.
inline std::vector<VXMISC::uint8> writeTrack(VX3D::ITrack* track)
{
	VXMISC::CMemStream out;
	// The stream call takes the base pointer by reference, so it needs a variable of exactly that
	// type.
	VXMISC::IStreamable* p = track;
	out.serialIStreamable(p);
	return bytesOf(out);
}

// The track read back from bytes written by writeTrack; throws what the reader throws.
inline VX3D::ITrack* readTrack(const std::vector<VXMISC::uint8>& bytes)
{
	VXMISC::CMemStream in(true);
	if (!bytes.empty())
		in.fillFrom(bytes.data(), VXMISC::uint32(bytes.size()));
	// Starts null so that the handler below can delete it even when the read throws before an
	// object exists.
	VXMISC::IStreamable* p = nullptr;
	try
	{
		in.serialIStreamable(p);
	}
	catch (...)
	{
		delete p;
		throw;
	}
	// An object of another class gives null here and is deleted, so the caller gets either a track
	// it owns or null.
	VX3D::ITrack* track = dynamic_cast<VX3D::ITrack*>(p);
	if (!track)
		delete p;
	return track;
}

} // namespace VX3DTEST

#endif
