#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver_null.h"
#include "landscape_fixture.h"
#include "landscape_flight.h"
#include "vyx/3d/material.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/3d/shadow_map_manager.h"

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

// A shadow cast on the landscape after a flight of refines, then again after more of them,
// draws the receiver triangles pinned here.
TEST_F(LandscapeFlight, ShadowsCastAfterRefinesDrawThePinnedBytes)
{
	CLandscapeGlobals::RenderDate = 0;
	CLandscapeGlobals::RefineDate = 0;
	CDriverNull drv;
	CLandscape land;
	VXBENCHLAND::buildLandscape(land, drv);
	CShadowMapManager manager;
	CShadowMap map(&manager);
	// The map covers 60 m x 60 m around the caster, from the ground up to the caster.
	map.ReceiverBox.setMinMax(CVector(-30, -30, -60), CVector(30, 30, 0));
	map.ClipPlanes = {CPlane(-1, 0, 0, -30), CPlane(1, 0, 0, -30), CPlane(0, -1, 0, -30), CPlane(0, 1, 0, -30)};
	CMaterial mat;
	mat.initUnlit();
	float t = 0;
	double refineSeconds = 0, faces = 0;
	const auto shadowAfter = [&](int frames)
	{
		CVector eye;
		for (int f = 0; f < frames; ++f)
		{
			eye = VXBENCHLAND::eyeAt(t);
			VXBENCHLAND::frame(land, drv, eye, false, refineSeconds, faces);
			drv.clearLogs();
		}
		land.renderReceivedShadow(&drv, &map, eye + CVector(0, 40, 5), mat, CVector(0, 0, 0));
		const uint64 h = VXBENCHLAND::drawnHash(drv);
		EXPECT_FALSE(drv.getDraws().empty());
		drv.clearLogs();
		return h;
	};
	const uint64 first = shadowAfter(40), second = shadowAfter(24);
	EXPECT_EQ(first, 0x81e696decf457d71ull) << std::hex << first;
	EXPECT_EQ(second, 0xeaee2db3a4db76caull) << std::hex << second;
	land.clear();
	drv.release();
}

} // namespace
