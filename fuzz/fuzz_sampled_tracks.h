// The sampled rotation and position tracks, for the animation tests and fuzz targets.
#ifndef VYX_FUZZ_SAMPLED_TRACKS_H
#define VYX_FUZZ_SAMPLED_TRACKS_H

#include "fuzz_tracks.h"
#include "vyx/3d/track_sampled_quat.h"
#include "vyx/3d/track_sampled_quat_small_header.h"
#include "vyx/3d/track_sampled_vector.h"

namespace VYXFUZZ
{

// The key-framer, default and sampled track classes.
inline void ensureSampledTrackClasses()
{
	VX3D::registerSerial3d();
}

} // namespace VYXFUZZ

#endif
