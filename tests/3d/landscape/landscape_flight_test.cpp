#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver_null.h"
#include "landscape_fixture.h"
#include "landscape_flight.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

class LandscapeFlight : public VXTEST::CLandscapeTest
{
};

// The vertices and indices that the landscape hands the driver, frame by frame along the
// benchmarks' flight, are pinned: a faster refine or render must draw the same bytes.
TEST_F(LandscapeFlight, DrawsTheSameBytesFrameByFrame)
{
	CDriverNull drv;
	const auto hashes = VXBENCHLAND::flightHashes(drv);
	std::string all;
	for (uint64 h : hashes)
	{
		char text[32];
		std::snprintf(text, sizeof(text), "0x%016llxull, ", (unsigned long long)h);
		all += text;
	}
	for (int f = 0; f < VXBENCHLAND::HashedFrames; ++f)
		EXPECT_EQ(hashes[f], VXBENCHLAND::DrawnHashes[f]) << "frame " << f << "; the flight drew " << all;
	drv.release();
}

} // namespace
