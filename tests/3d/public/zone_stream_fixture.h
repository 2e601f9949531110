// Zone files of the world grid for the streaming tests: one flat patch filling the zone's square,
// written under its grid name in a directory of the search paths; the fixture gives back the
// search paths and the module-wide landscape values.
#ifndef VX_TEST_ZONE_STREAM_FIXTURE_H
#define VX_TEST_ZONE_STREAM_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "../../misc/task_test_util.h"
#include "../landscape/landscape_fixture.h"
#include "test_support.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_manager.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

namespace VXTEST
{

// Pure red, so that a tile colour pass shows.
constexpr VXMISC::uint16 ZoneFixtureColor = 0xF800;

class CZoneStreamTest : public CLandscapeTest
{
protected:
	void SetUp() override
	{
		Dir = workDir() / ("zones_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
		std::filesystem::create_directories(Dir);
		VXMISC::CPath::addSearchPath(Dir.string(), false, false);
	}
	void TearDown() override { VXMISC::CPath::clearMap(); }

	// The zone of that id, under its grid name; returns the file's path.
	std::string writeZone(VXMISC::uint16 id)
	{
		const VX3D::CZoneGrid grid;
		VXMISC::uint32 gx, gy;
		grid.zoneOrigin(id, gx, gy);
		VX3D::CPatchInfo pi = makeSquarePatchInfo(float(gx), -float(gy) - 160.f, 160.f);
		for (VX3D::CTileColor& c : pi.TileColors)
			c.Color = ZoneFixtureColor;
		VX3D::CZone zone;
		zone.build(id, {pi}, {}, 0);
		const std::string path = (Dir / grid.zoneNameOfId(id)).string();
		VXMISC::COFile file;
		EXPECT_TRUE(file.open(path));
		zone.serial(file);
		file.close();
		// Found again after the write.
		VXMISC::CPath::addSearchFile(path);
		return path;
	}
	void writeZones(std::initializer_list<VXMISC::uint16> ids)
	{
		for (VXMISC::uint16 id : ids)
			writeZone(id);
	}

	// Waits until every task queued on the loading thread so far has run.
	static bool waitLoadingThread()
	{
		bool done = false;
		VXMISC::CAsyncFileManager::getInstance().queueSignal(&done);
		return waitUntil([&] { return VXMISC::readAsyncResult(&done); });
	}

	std::filesystem::path Dir;
};

} // namespace VXTEST

#endif
