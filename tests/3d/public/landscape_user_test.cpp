// The public landscape streaming real zone files on the loading thread: one change per refresh,
// removals before additions, synchronous loads, failed and damaged files, tile colours, tile
// banks and the forwarded settings.
#include "vyx/3d/landscape_user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "../../misc/text_log_capture.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/misc/progress_callback.h"
#include "zone_stream_fixture.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Records every fraction it is given.
class CRecordingProgress : public IProgressCallback
{
public:
	void progress(float value) override { Values.push_back(value); }
	std::vector<float> Values;
};

class LandscapeUser : public VXTEST::CZoneStreamTest
{
protected:
	void SetUp() override
	{
		VXTEST::CZoneStreamTest::SetUp();
		// The landscape lives in a model of the scene.
		CScene::registerBasics();
		Land = std::make_unique<CLandscapeUser>(&Scene);
	}
	void TearDown() override
	{
		Land.reset();
		VXTEST::CZoneStreamTest::TearDown();
	}
	// Refreshes until a change comes, or the deadline passes.
	std::pair<std::string, std::string> nextChange(const CVector& pos, float radius)
	{
		std::string added, removed;
		VXTEST::waitUntil(
		    [&]
		    {
			    Land->refreshZonesAround(pos, radius, added, removed);
			    return !added.empty() || !removed.empty();
		    });
		return {added, removed};
	}
	std::vector<std::string> loadedNames()
	{
		std::vector<std::string> names;
		Land->getLoadedZoneNames(names);
		return names;
	}
	static uint16 colorOf(const CZone* zone) { return zone->getPatchColor(0)[0].Color; }

	CScene Scene{false};
	std::unique_ptr<CLandscapeUser> Land;
};

// Zones 0, 1, 256, 257 around (10, -10) with radius 160.
const CVector Here(10, -10, 0);

TEST_F(LandscapeUser, RefreshAppliesOneChangePerCallAndMovesRemoveFirst)
{
	writeZones({0, 1, 256, 257, 0x1F1F});
	std::vector<std::string> added;
	for (int i = 0; i < 4; ++i)
	{
		const auto change = nextChange(Here, 160);
		EXPECT_EQ(change.second, "");
		added.push_back(change.first);
	}
	EXPECT_EQ(added, std::vector<std::string>({"1_AA", "1_AB", "2_AA", "2_AB"}));
	EXPECT_EQ(loadedNames(), added);
	EXPECT_NE(Land->getZone(257), nullptr);
	EXPECT_EQ(Land->getZone(258), nullptr);

	// Far away: the four go, one per call, in load order, before the new zone comes.
	const CVector there(0x1F * 160 + 10, -(0x1F * 160 + 10), 0);
	std::vector<std::string> removed;
	for (int i = 0; i < 4; ++i)
	{
		const auto change = nextChange(there, 0);
		EXPECT_EQ(change.first, "");
		removed.push_back(change.second);
	}
	EXPECT_EQ(removed, added);
	EXPECT_TRUE(loadedNames().empty());
	EXPECT_EQ(nextChange(there, 0).first, "32_BF");
	EXPECT_EQ(loadedNames(), std::vector<std::string>({"32_BF"}));
}

TEST_F(LandscapeUser, MissingFilesGiveNoNameAndAreNotAskedAgain)
{
	writeZones({0, 256, 257}); // 1_AB is missing
	VXTEST::CTextLogCapture logs;
	std::vector<std::string> added;
	Land->loadAllZonesAround(Here, 160, added);
	EXPECT_EQ(added, std::vector<std::string>({"1_AA", "2_AA", "2_AB"}));
	EXPECT_TRUE(logs.contains("Can't load zone 1_AB.zonel"));
	EXPECT_EQ(Land->getZoneManager().loadingCount(), 0u);
	EXPECT_EQ(Land->getZoneManager().countZonesToLoad(), 0u);

	// Streaming drops it silently, and asks for nothing more while it stays in the square.
	Land->removeAllZones();
	std::vector<std::string> streamed;
	for (int i = 0; i < 3; ++i)
		streamed.push_back(nextChange(Here, 160).first);
	EXPECT_EQ(streamed, added);
	EXPECT_TRUE(waitLoadingThread());
	std::string a, r;
	Land->refreshZonesAround(Here, 160, a, r);
	Land->refreshZonesAround(Here, 160, a, r);
	EXPECT_EQ(a + r, "");
	EXPECT_EQ(Land->getZoneManager().loadingCount(), 0u);
}

TEST_F(LandscapeUser, RemoveAllZonesThenRefreshRequestsTheSquareAgain)
{
	writeZones({0, 1, 256, 257});
	Land->loadAllZonesAround(Here, 160);
	EXPECT_EQ(loadedNames().size(), 4u);
	// Zones still loading are drained too.
	Land->refreshZonesAround(CVector(5000, -5000, 0), 0);
	Land->removeAllZones();
	EXPECT_TRUE(loadedNames().empty());
	EXPECT_FALSE(Land->getZoneManager().isRemovalPending());
	Land->refreshZonesAround(Here, 160);
	EXPECT_EQ(Land->getZoneManager().loadingCount(), 4u);
	// The destructor drains what is still loading.
	Land.reset();
	Land = std::make_unique<CLandscapeUser>(&Scene);
}

// A synchronous load expects no loaded zone outside its square. After a move the first request
// chooses the old zone's removal and queues nothing: the load does nothing and the removal waits
// for the refreshes, which make the move.
TEST_F(LandscapeUser, LoadAllZonesAroundAfterAMoveLeavesTheRemovalToTheRefreshes)
{
	writeZones({0, 1, 2});
	Land->loadAllZonesAround(CVector(10, -10, 0), 0);
	VXTEST::CAssertCounter asserts;
	std::vector<std::string> added;
	const CVector there(330, -10, 0);
	Land->loadAllZonesAround(there, 0, added);
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_TRUE(added.empty());
	EXPECT_EQ(loadedNames(), std::vector<std::string>({"1_AA"}));
	EXPECT_TRUE(Land->getZoneManager().isRemovalPending());
	EXPECT_EQ(nextChange(there, 0), std::make_pair(std::string(), std::string("1_AA")));
	EXPECT_EQ(nextChange(there, 0), std::make_pair(std::string("1_AC"), std::string()));
	EXPECT_EQ(loadedNames(), std::vector<std::string>({"1_AC"}));
}

// A removal handed back inside the loop (loads of an earlier refresh still queued) trips the
// assertion, and is applied all the same: the manager counts the zone as removed and would never
// hand it back again.
TEST_F(LandscapeUser, LoadAllZonesAroundAppliesARemovalMetInItsLoop)
{
	writeZones({0, 2});
	// Zone 0 loads for a refresh; zone 2 of the load waits behind a held worker, so that the
	// removal of zone 0 comes first.
	Land->refreshZonesAround(CVector(10, -10, 0), 0);
	ASSERT_TRUE(waitLoadingThread());
	VXTEST::CGate gate;
	std::atomic<bool> held{false};
	CAsyncFileManager::getInstance().addTask(new VXTEST::CHoldTask(gate, held), 0);
	ASSERT_TRUE(VXTEST::waitUntil([&] { return held.load(); }));
	std::thread opener(
	    [&gate]
	    {
		    std::this_thread::sleep_for(std::chrono::milliseconds(200));
		    gate.open();
	    });
	VXTEST::CAssertCounter asserts;
	std::vector<std::string> added;
	Land->loadAllZonesAround(CVector(330, -10, 0), 0, added);
	opener.join();
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(added, std::vector<std::string>({"1_AA", "1_AC"}));
	EXPECT_EQ(loadedNames(), std::vector<std::string>({"1_AC"}));
	EXPECT_FALSE(Land->getZoneManager().isRemovalPending());
}

TEST_F(LandscapeUser, LoadAndRemoveAllZonesAroundReportsBothAndProgress)
{
	writeZones({0, 1, 256, 257, 2, 258});
	Land->loadAllZonesAround(Here, 160);
	std::vector<std::string> added, removed;
	CRecordingProgress progress;
	const std::vector<uint16> valid = {1, 2, 257, 258};
	// Columns 1 to 2 of rows 0 and 1, column 0 going. 1_AA goes in the first refresh, before the
	// loop: it is reported like the others, so that the caller learns of every change made.
	Land->loadAndRemoveAllZonesAround(CVector(170, -10, 0), 160, added, removed, progress, &valid);
	std::sort(removed.begin(), removed.end());
	EXPECT_EQ(removed, std::vector<std::string>({"1_AA", "2_AA"}));
	std::sort(added.begin(), added.end());
	EXPECT_EQ(added, std::vector<std::string>({"1_AC", "2_AC"}));
	EXPECT_EQ(loadedNames(), std::vector<std::string>({"1_AB", "1_AC", "2_AB", "2_AC"}));
	ASSERT_FALSE(progress.Values.empty());
	EXPECT_GE(progress.Values.front(), 0.f);
	EXPECT_LE(progress.Values.back(), 1.f);
	EXPECT_TRUE(std::is_sorted(progress.Values.begin(), progress.Values.end()));
}

TEST_F(LandscapeUser, TileColourActsOnLaterZonesOnly)
{
	writeZones({0, 1});
	Land->loadAllZonesAround(CVector(10, -10, 0), 0);
	// Loaded in grey by default.
	const uint16 grey = colorOf(Land->getZone(0));
	EXPECT_NE(grey, VXTEST::ZoneFixtureColor);
	Land->setTileColor(false, 1.f);
	Land->loadAllZonesAround(CVector(170, -10, 0), 160);
	EXPECT_EQ(colorOf(Land->getZone(0)), grey);
	EXPECT_EQ(colorOf(Land->getZone(1)), VXTEST::ZoneFixtureColor);
}

TEST_F(LandscapeUser, DamagedZoneFilesEndTheSynchronousLoads)
{
	const std::string path = writeZone(0);
	std::filesystem::resize_file(path, 40);
	VXTEST::CTextLogCapture logs;
	std::vector<std::string> added;
	Land->loadAllZonesAround(CVector(10, -10, 0), 0, added);
	EXPECT_TRUE(added.empty());
	EXPECT_TRUE(logs.contains("Can't load zone 1_AA.zonel"));
}

TEST_F(LandscapeUser, BadBindsAreReportedAndStreamingGoesOn)
{
	writeZone(0);
	// Zone 1 binds its edge 0 to zone 0, which does not bind back.
	VX3D::CPatchInfo pi = VXTEST::makeSquarePatchInfo(160.f, -160.f, 160.f);
	pi.BindEdges[0].NPatchs = 1;
	pi.BindEdges[0].ZoneId = 0;
	pi.BindEdges[0].Next[0] = 0;
	pi.BindEdges[0].Edge[0] = 2;
	CZone bad;
	bad.build(1, {pi}, {}, 0);
	{
		COFile out;
		ASSERT_TRUE(out.open((Dir / "1_AB.zonel").string()));
		bad.serial(out);
		out.close();
		CPath::addSearchFile((Dir / "1_AB.zonel").string());
	}
	VXTEST::CTextLogCapture logs;
	VXTEST::CAssertCounter asserts;
	const CVector pos(170, -10, 0);
	std::vector<std::string> added;
	for (int i = 0; i < 2; ++i)
		added.push_back(nextChange(pos, 160).first);
	EXPECT_EQ(added, std::vector<std::string>({"1_AA", "1_AB"}));
	EXPECT_TRUE(logs.contains("Bind error : "));
	EXPECT_TRUE(logs.contains("Zone Data Bind Error. Please send a report. You may continue but it should crash!"));
	EXPECT_GE(asserts.count(), 1u);
	// The synchronous load hands the bind error to the caller, after adding every zone.
	Land->removeAllZones();
	EXPECT_THROW(Land->loadAllZonesAround(pos, 160), EBadBind);
	EXPECT_EQ(loadedNames().size(), 2u);
}

TEST_F(LandscapeUser, ZoneNamesOfPositions)
{
	EXPECT_EQ(Land->zoneNameAt(CVector(0, 0, 0)), "1_AA.zonel");
	EXPECT_EQ(Land->zoneNameAt(CVector(330, -170, 0)), "2_AC.zonel");
}

TEST_F(LandscapeUser, TileBankFilesAndTheirNamePasses)
{
	EXPECT_THROW(Land->loadTileBanks("no_such.bank", "no_such.farbank"), EPathNotFound);
	// The far bank reads; a damaged one raises the stream's exception.
	CTileFarBank farBank;
	{
		COFile out;
		ASSERT_TRUE(out.open("land.farbank"));
		farBank.serial(out);
		out.close();
		CTileBank bank;
		bank.setAbsPath("c:/bank/");
		bank.getTile(bank.createTile())->setFileName(CTile::diffuse, "c:\\tiles\\grass.tga");
		bank.getTileSet(bank.addTileSet("grass"))->setTileVegetableDescFileName("grass.desc");
		ASSERT_TRUE(out.open("land.bank"));
		bank.serial(out);
		out.close();
	}
	Land->loadTileBanks("land.bank", "land.farbank");
	const CTileBank& loaded = Land->getLandscape().TileBank;
	ASSERT_GE(loaded.getTileCount(), 1);
	EXPECT_EQ(loaded.getTile(0)->getFileName(CTile::diffuse), "grass.dds");
	EXPECT_EQ(loaded.getAbsPath(), "");
	Land->appendTileFileSuffix("_sp");
	Land->appendVegetableDescSuffix("_sp");
	EXPECT_EQ(loaded.getTile(0)->getFileName(CTile::diffuse), "grass_sp.dds");
	EXPECT_EQ(loaded.getTile(0)->getFileName(CTile::alpha), "");
	EXPECT_EQ(loaded.getTileSet(0)->getTileVegetableDescFileName(), "grass_sp.desc");
	std::filesystem::resize_file("land.farbank", 2);
	EXPECT_THROW(Land->loadTileBanks("land.bank", "land.farbank"), EStream);

	const struct
	{
		const char* Name;
		const char* Bare;
		const char* Dds;
	} names[] = {
	    {"c:\\tiles\\grass.tga", "grass.tga", "c:\\tiles\\grass.dds"},
	    {"tiles/rock.tga", "rock.tga", "tiles/rock.dds"},
	    {"a\\b/c.tga.tga", "b/c.tga.tga", "a\\b/c.dds.tga"},
	    {"plain", "plain", "plain"},
	};
	for (const auto& n : names)
	{
		EXPECT_EQ(CLandscapeUser::bareFileName(n.Name), n.Bare) << n.Name;
		EXPECT_EQ(CLandscapeUser::ddsFileName(n.Name), n.Dds) << n.Name;
	}
	EXPECT_EQ(CLandscapeUser::suffixedFileName("a/b.tga", "_x"), "a/b_x.tga");
	EXPECT_EQ(CLandscapeUser::suffixedFileName("a/b", "_x"), "a/b_x.");
	EXPECT_EQ(CLandscapeUser::suffixedFileName("", "_x"), "");
}

TEST_F(LandscapeUser, SettingsReachTheLandscapeOrAreKept)
{
	Land->setThreshold(0.5f);
	EXPECT_EQ(Land->getThreshold(), 0.5f);
	Land->setTileNear(40.f);
	EXPECT_EQ(Land->getTileNear(), 40.f);
	Land->setTileMaxSubdivision(2);
	EXPECT_EQ(Land->getTileMaxSubdivision(), 2u);
	EXPECT_FALSE(Land->isAdditiveTilesEnabled());
	Land->enableAdditiveTiles(true);
	EXPECT_TRUE(Land->isAdditiveTilesEnabled());
	EXPECT_TRUE(Land->isCameraRefineCenter());
	Land->useCameraAsRefineCenter(false);
	Land->setUserRefineCenter(CVector(1, 2, 3));
	EXPECT_FALSE(Land->isCameraRefineCenter());
	EXPECT_EQ(Land->getUserRefineCenter(), CVector(1, 2, 3));
	// The flags are the landscape model's, a model of the scene.
	CLandscapeModel* model = Land->getLandscapeModel();
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(model->getOwnerScene(), &Scene);
	Land->hide();
	EXPECT_FALSE(Land->isShown());
	EXPECT_EQ(model->getVisibility(), CTransform::Hide);
	Land->show();
	EXPECT_TRUE(Land->isShown());
	EXPECT_TRUE(model->isAdditive());
	EXPECT_FALSE(model->getRefineCenterAuto());
	EXPECT_FALSE(Land->canReceiveShadowMap());
	Land->enableReceiveShadowMap(true);
	EXPECT_TRUE(Land->canReceiveShadowMap());

	EXPECT_EQ(Land->getDynamicLightDiffuse(), CRGBA(255, 255, 255, 255));
	EXPECT_EQ(Land->getVegetableDynamicLightColor(), CRGBA(180, 180, 180, 255));
	Land->setVegetableDensityFactor(2.f);
	EXPECT_EQ(Land->getVegetableDensityFactor(), 1.f);
	Land->setVegetableDensityFactor(-1.f);
	EXPECT_EQ(Land->getVegetableDensityFactor(), 0.f);

	ITileCallback* cb = reinterpret_cast<ITileCallback*>(uintptr_t(0x10));
	EXPECT_FALSE(Land->isTileCallback(cb));
	Land->addTileCallback(cb);
	EXPECT_TRUE(Land->isTileCallback(cb));
	VXTEST::CAssertCounter asserts;
	Land->addTileCallback(cb);
	EXPECT_EQ(asserts.count(), 1u);
	Land->removeTileCallback(cb);
	EXPECT_FALSE(Land->isTileCallback(cb));

	EXPECT_EQ(Land->getHeightFieldOffset(10, 10), CVector(0, 0, 0));
	EXPECT_EQ(Land->getSegmentCollision(CVector(0, 0, 10), CVector(0, 0, -10)), 1.f);
}

} // namespace
