// Shared by the track tests: class registration (as the track fuzz target does it),
// memory-stream round trips and byte access.
#ifndef VX3D_TRACK_TEST_UTIL_H
#define VX3D_TRACK_TEST_UTIL_H

#include <vector>

#include "fuzz_tracks.h"
#include "vyx/misc/mem_stream.h"

namespace VX3DTEST
{

inline void registerTrackClasses()
{
	VX3D::registerSerial3d();
}

inline std::vector<VXMISC::uint8> bytesOf(const VXMISC::CMemStream& s)
{
	return std::vector<VXMISC::uint8>(s.buffer(), s.buffer() + s.length());
}

// A track written as a polymorphic pointer.
inline std::vector<VXMISC::uint8> writeTrack(VX3D::ITrack* track)
{
	VXMISC::CMemStream out;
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
	VX3D::ITrack* track = dynamic_cast<VX3D::ITrack*>(p);
	if (!track)
		delete p;
	return track;
}

} // namespace VX3DTEST

#endif
