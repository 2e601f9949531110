// The generated landscape that the landscape benchmarks and tests fly over: 8 x 8 zones, each 4 x 4
// patches of 4 x 4 tiles (10 m a tile), facing up, heights from a fixed formula, with a tile bank
// and a far bank holding every tile (each a grey of its own), flown along a fixed path 20 m over
// the ground.
#ifndef VX_BENCH_LANDSCAPE_FLIGHT_H
#define VX_BENCH_LANDSCAPE_FLIGHT_H

#include <array>

#include "driver_base.h"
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

// A hash of what drv drew since its log was last cleared: of each kept draw, its kind, count and
// vertex size, its indices and the bytes of the vertices that they reach, in the order drawn (a
// draw without indices: its vertex bytes). The draws count in any order.
VXMISC::uint64 drawnHash(const VX3D::CDriverBase& drv);

// The flight's first frames from a new landscape (camera off, the null driver's capabilities
// as they come), and drawnHash of each.
constexpr int HashedFrames = 32;
extern const std::array<VXMISC::uint64, HashedFrames> DrawnHashes;

// drawnHash of each of the first frames flown over a new landscape on drv, which must keep
// its draws. Sets the landscape's render and refine dates to 0 first.
std::array<VXMISC::uint64, HashedFrames> flightHashes(VX3D::CDriverBase& drv);

} // namespace VXBENCHLAND

#endif
