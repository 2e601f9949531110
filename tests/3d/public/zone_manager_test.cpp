// The zone grid's ids, names and squares, and the zone manager's choice of removals and loads on
// the real loading thread.
#include "vyx/3d/zone_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "../../misc/text_log_capture.h"
#include "zone_stream_fixture.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

TEST(ZoneGrid, IdsNamesAndOrigins)
{
	const CZoneGrid grid;
	EXPECT_EQ(grid.zoneIdAt(0, 0), 0);
	EXPECT_EQ(grid.zoneNameOfId(0), "1_AA.zonel");
	EXPECT_EQ(grid.zoneIdAt(330, 170), 0x0102);
	EXPECT_EQ(grid.zoneNameOfId(0x0102), "2_AC.zonel");
	uint32 gx, gy;
	grid.zoneOrigin(0x0102, gx, gy);
	EXPECT_EQ(gx, 320u);
	EXPECT_EQ(gy, 160u);
	EXPECT_EQ(grid.zoneNameOfId(26), "1_BA.zonel");
	EXPECT_EQ(grid.zoneNameOfId(0x1219), "19_AZ.zonel");

	// Column 256 keeps its letters in the name but shares column 0's id.
	uint32 distance = 0;
	EXPECT_EQ(grid.zoneNameAt(256 * 160 + 5, 0, 0, 0, distance), "1_JW.zonel");
	EXPECT_EQ(distance, 256u * 256u);
	EXPECT_EQ(grid.zoneIdAt(256 * 160 + 5, 0), grid.zoneIdAt(0, 0));
	EXPECT_EQ(grid.zoneNameAt(330, 170, 10, 500, distance), "2_AC.zonel");
	EXPECT_EQ(distance, 4u + 4u);
}

TEST(ZoneGrid, SquaresAroundAPosition)
{
	const CZoneGrid grid;
	std::vector<uint16> ids;
	grid.zoneIdsAround(10, 150, 0, ids, nullptr);
	EXPECT_EQ(ids, std::vector<uint16>({0}));
	grid.zoneIdsAround(240, 240, 160, ids, nullptr);
	EXPECT_EQ(ids, std::vector<uint16>({0, 1, 2, 256, 257, 258, 512, 513, 514}));
	std::vector<std::string> names;
	grid.zoneNamesAround(240, 240, 160, names);
	ASSERT_EQ(names.size(), 9u);
	EXPECT_EQ(names[3], "2_AA.zonel");
	EXPECT_EQ(names[8], "3_AC.zonel");
	const std::vector<uint16> valid = {1, 513};
	grid.zoneIdsAround(240, 240, 160, ids, &valid);
	EXPECT_EQ(ids, valid);
	// Clamped to the grid on every side.
	grid.zoneIdsAround(0, 0, 100, ids, nullptr);
	EXPECT_EQ(ids, std::vector<uint16>({0}));
	grid.zoneIdsAround(675 * 160 - 1, 297 * 160 - 1, 10, ids, nullptr);
	EXPECT_EQ(ids, std::vector<uint16>({uint16((296 << 8) + (674 & 0xFF))}));
	grid.zoneIdsAround(0xFFFFFFF0u, 0, 100, ids, nullptr);
	EXPECT_TRUE(ids.empty());
}

TEST(ZoneGrid, WorldCoordinatesTruncateAndWrap)
{
	EXPECT_EQ(zoneGridCoordinate(330.9f), 330u);
	EXPECT_EQ(zoneGridCoordinate(-0.5f), 0u);
	EXPECT_EQ(zoneGridCoordinate(-170.f), uint32(-170));
	EXPECT_EQ(zoneGridCoordinate(std::numeric_limits<float>::quiet_NaN()), 0xFFFFFFFFu);
	EXPECT_EQ(zoneGridCoordinate(1e20f), 0xFFFFFFFFu);
}

class ZoneManager : public VXTEST::CZoneStreamTest
{
protected:
	// The next piece of work, waiting for the loading thread.
	CZoneManager::SZoneWork next()
	{
		CZoneManager::SZoneWork work;
		EXPECT_TRUE(VXTEST::waitUntil([&] { return Manager.takeFinishedWork(work); }));
		return work;
	}
	void takeAll(size_t count)
	{
		for (size_t i = 0; i < count; ++i)
		{
			CZoneManager::SZoneWork work = next();
			if (work.ZoneAdded && work.AddedZone != zoneLoadFailed())
				delete work.AddedZone;
		}
	}

	CZoneManager Manager;
};

TEST_F(ZoneManager, QueuesTheSquareRowByRowAndMarksMissingFiles)
{
	writeZone(257);
	Manager.requestZonesAround(240, 240, 160);
	EXPECT_EQ(Manager.loadingCount(), 9u);
	EXPECT_EQ(Manager.countZonesToLoad(), 9u);
	// Finished loads come back in queue order.
	ASSERT_TRUE(waitLoadingThread());
	std::vector<std::string> names;
	for (int i = 0; i < 9; ++i)
	{
		CZoneManager::SZoneWork work = next();
		ASSERT_TRUE(work.ZoneAdded);
		EXPECT_FALSE(work.ZoneRemoved);
		names.push_back(work.AddedZoneName);
		if (work.AddedZoneName == "2_AB.zonel")
		{
			ASSERT_NE(work.AddedZone, zoneLoadFailed());
			EXPECT_EQ(work.AddedZone->getZoneId(), 257);
			delete work.AddedZone;
		}
		else
			EXPECT_EQ(work.AddedZone, zoneLoadFailed()) << work.AddedZoneName;
	}
	EXPECT_EQ(names, std::vector<std::string>({"1_AA.zonel", "1_AB.zonel", "1_AC.zonel", "2_AA.zonel", "2_AB.zonel",
	                                           "2_AC.zonel", "3_AA.zonel", "3_AB.zonel", "3_AC.zonel"}));
	CZoneManager::SZoneWork none;
	EXPECT_FALSE(Manager.takeFinishedWork(none));
	// Failed zones count as loaded: nothing is queued again while they stay wanted.
	Manager.requestZonesAround(240, 240, 160);
	EXPECT_EQ(Manager.loadingCount(), 0u);
	EXPECT_EQ(Manager.countZonesToLoad(), 0u);

	// After clear the same square is asked for again.
	Manager.clear();
	Manager.requestZonesAround(240, 240, 160);
	EXPECT_EQ(Manager.loadingCount(), 9u);
	takeAll(9);
}

TEST_F(ZoneManager, OldZonesGoOneAtATimeBeforeNewOnesQueue)
{
	Manager.requestZonesAround(10, 10, 160); // zones 0, 1, 256, 257
	takeAll(4);
	const std::vector<uint16> loaded = Manager.getLoadedZoneIds();
	ASSERT_EQ(loaded.size(), 4u);

	// Far away: each request picks one old zone, in load order; nothing new is queued meanwhile.
	for (uint16 expected : loaded)
	{
		Manager.requestZonesAround(5000, 5000, 0);
		EXPECT_TRUE(Manager.isRemovalPending());
		EXPECT_EQ(Manager.loadingCount(), 0u);
		// A request while a removal is pending changes nothing.
		Manager.requestZonesAround(10, 10, 160);
		CZoneManager::SZoneWork work;
		ASSERT_TRUE(Manager.takeFinishedWork(work));
		EXPECT_TRUE(work.ZoneRemoved);
		EXPECT_FALSE(work.ZoneAdded);
		EXPECT_EQ(work.AddedZone, nullptr);
		EXPECT_EQ(work.RemovedZoneId, expected);
		EXPECT_EQ(work.RemovedZoneName, Manager.zoneNameOfId(expected));
	}
	Manager.requestZonesAround(5000, 5000, 0);
	EXPECT_FALSE(Manager.isRemovalPending());
	EXPECT_EQ(Manager.loadingCount(), 1u);
	takeAll(1);
}

TEST_F(ZoneManager, AFinishedLoadComesBeforeARemoval)
{
	Manager.requestZonesAround(10, 10, 160); // zones 0, 1, 256, 257
	ASSERT_TRUE(waitLoadingThread());
	takeAll(3);
	// Zone 257 has finished but is not taken when zone 0 is chosen for removal.
	Manager.requestZonesAround(5000, 5000, 0);
	ASSERT_TRUE(Manager.isRemovalPending());
	CZoneManager::SZoneWork work;
	ASSERT_TRUE(Manager.takeFinishedWork(work));
	EXPECT_TRUE(work.ZoneAdded);
	EXPECT_EQ(work.AddedZoneName, "2_AB.zonel");
	ASSERT_TRUE(Manager.takeFinishedWork(work));
	EXPECT_TRUE(work.ZoneRemoved);
	EXPECT_EQ(work.RemovedZoneId, 0);
	EXPECT_EQ(work.AddedZoneName, "");
	EXPECT_FALSE(Manager.takeFinishedWork(work));
}

TEST_F(ZoneManager, DamagedZoneFilesEndAsFailedLoadsWithAWarning)
{
	const std::string path = writeZone(0);
	std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
	VXTEST::CTextLogCapture logs;
	Manager.setTileColor(true, -1.f); // a negative factor becomes 0
	Manager.requestZonesAround(10, 10, 0);
	CZoneManager::SZoneWork work = next();
	EXPECT_EQ(work.AddedZone, zoneLoadFailed());
	EXPECT_TRUE(logs.contains("Can't read zone 1_AA.zonel"));
}

TEST_F(ZoneManager, DestroyingWaitsForTheLoadsInFlight)
{
	writeZones({0, 1, 256, 257});
	{
		CZoneManager manager;
		manager.requestZonesAround(10, 10, 160);
		EXPECT_EQ(manager.loadingCount(), 4u);
	}
	// The loads ended before the manager went: the thread is idle again.
	EXPECT_TRUE(VXTEST::waitUntil([] { return CAsyncFileManager::getInstance().getWaitingTaskCount() == 0; }));
}

} // namespace
