// The generated landscape that the landscape benchmarks fly over: 8 x 8 zones, each 4 x 4 patches
// of 4 x 4 tiles (10 m a tile), facing up, heights from a fixed formula, with a tile bank and a far
// bank holding every tile (each a grey of its own), flown along a fixed path 20 m over the ground.
#ifndef VX_BENCH_LANDSCAPE_FLIGHT_H
#define VX_BENCH_LANDSCAPE_FLIGHT_H

#include "vyx/3d/landscape.h"

namespace VXBENCHLAND
{

constexpr int ZoneSide = 8;
constexpr int PatchesPerZone = 4;
constexpr float PatchSize = 40.f;
constexpr float ZoneSize = PatchesPerZone * PatchSize;
constexpr VXMISC::sint32 Screen = 256;
const VXMISC::CRGBA Sky(40, 60, 200, 255);

// The ground's height at (x, y).
float height(float x, float y);

// The zones, tiles and far tiles, flushed to drv.
void buildLandscape(VX3D::CLandscape& land, VX3D::IDriver& drv);

// The next eye of the flight.
VXMISC::CVector eyeAt(float& t);

// One frame: clip, refine (its time added to refineSeconds) and render, as the landscape model
// does; faces gains the faces rendered. With camera, the driver's view is set up and cleared.
void frame(VX3D::CLandscape& land, VX3D::IDriver& drv, const VXMISC::CVector& eye, bool camera, double& refineSeconds,
           double& faces);

} // namespace VXBENCHLAND

#endif
