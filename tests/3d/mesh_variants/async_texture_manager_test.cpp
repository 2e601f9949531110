// The streamed texture manager on the background loader and the recording driver: shared
// entries, sliced uploads under the frame budget, coarse bitmaps, bank textures and the
// high-definition stage.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>

#include "../../misc/task_test_util.h"
#include "driver_null.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/async_file_manager_3d.h"
#include "vyx/3d/async_texture_manager.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/async_file_manager.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Lowest byte first, each cast keeping eight bits: 0x1000 gives 00 10 00 00. The braced list sets
// the length to four, so zero bytes stay in the string.
std::string le32(uint32 v)
{
	return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A DXT5 file with its whole chain (or one level), each level's blocks of one byte value.
std::string writeDds(const std::string& name, uint32 side, bool chain = true)
{
	// Counts the halvings down to one pixel, plus the full size: side 64 gives 7 levels, 256 gives
	// 9.
	uint32 levels = 1;
	if (chain)
		for (uint32 s = side; s > 1; s >>= 1)
			++levels;
	std::string h = "DDS ";
	// Magic and header must come to 128 bytes before the pixels: 4 + 16 here, 12 for size, depth
	// and level count, 44 reserved, 32 of pixel format and 20 of caps. A field added or dropped
	// shifts every block after it.
	h += le32(124) + le32(0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000) + le32(side) + le32(side);
	h += le32((side / 4) * (side / 4) * 16) + le32(0) + le32(levels);
	for (int i = 0; i < 11; ++i)
		h += le32(0);
	h += le32(32) + le32(0x4) + "DXT5" + le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
	h += le32(0x1000 | 0x400000 | 0x8) + le32(0) + le32(0) + le32(0) + le32(0);
	for (uint32 level = 0, s = side; level<levels; ++level, s = s> 1 ? s / 2 : 1)
	{
		// Blocks cover 4x4 pixels, so the 2x2 and 1x1 levels still take one whole block of 16
		// bytes; without the max they would write nothing.
		const uint32 blocks = std::max(1u, s / 4) * std::max(1u, s / 4);
		// The fill byte tells levels apart: 0x40 is level 0, 0x41 level 1. A test can then see
		// which level a kept pixel came from.
		h += std::string(size_t(blocks) * 16, char(0x40 + level));
	}
	// The temporary stream closes at the end of this statement, so the file is complete before its
	// name is returned and a background load can open it.
	std::ofstream(name, std::ios::binary) << h;
	return name;
}

// Runs a manager against the recording driver while the loader works on its own thread. Tests make
// the timing repeatable by holding the worker to look at the queue, or by draining it with
// waitWorker before calling update, so that what a frame uploads doesn't depend on thread speed.
class AsyncTextureManager : public testing::Test
{
protected:
	void SetUp() override
	{
		IVyxContext::getInstance();
		loader = &CAsyncFileManager::getInstance();
		ASSERT_TRUE(drv.init(0, nullptr));
		ASSERT_TRUE(drv.setDisplay(0, CDisplayMode(64, 64, 32, true, false, 0, -1), true, true));
		manager = std::make_unique<CAsyncTextureManager>();
	}
	void TearDown() override
	{
		// The order matters: a worker still held at the gate would never reach the signal
		// waitWorker queues. The manager goes while the loader, the driver and the instances a and
		// b still exist, and the driver is released last.
		gate.open();
		manager.reset();
		waitWorker();
		releaseAsyncFileManager3D();
		CAsyncFileManager::releaseInstance();
		EXPECT_TRUE(drv.release());
		EXPECT_EQ(asserts.count(), expectedAsserts) << VXTEST::lastAssertExpression();
	}
	// Every task queued before has run.
	void waitWorker()
	{
		// The worker writes to this local through its address, so the function must not return
		// until the flag has been read as true.
		bool done = false;
		loader->queueSignal(&done);
		while (!readAsyncResult(&done))
		{
			loader->waitCurrentTaskToComplete();
			std::this_thread::yield();
		}
	}
	void holdWorker()
	{
		loader->addLoadTask(new VXTEST::CHoldTask(gate, started));
		// Waits until the hold task is really running. Before that it could itself be listed as
		// waiting and upset the counts from queuedTasks. Nothing here sets started back to false,
		// so a second hold in the same test would not wait.
		while (!started)
			std::this_thread::yield();
	}
	std::vector<std::string> queuedTasks()
	{
		std::vector<std::string> all, waiting;
		loader->dump(all);
		// The prefix is ten characters long, which is why substr(10) leaves just the task's own
		// text.
		for (const std::string& line : all)
			if (line.rfind("Waiting : ", 0) == 0)
				waiting.push_back(line.substr(10));
		return waiting;
	}
	// With no texture given, the rectangles of all recorded uploads are returned, in recording
	// order; clearLogs on the driver starts a new frame's list.
	std::vector<CIntRect> uploadRects(const ITexture* tex = nullptr)
	{
		std::vector<CIntRect> rects;
		for (const CDriverNull::CUploadRecord& up : drv.getUploads())
			if (!tex || up.Texture == tex)
				rects.push_back(up.Rect);
		return rects;
	}

	CAsyncFileManager* loader = nullptr;
	VXTEST::CGate gate;
	// Atomic because the hold task sets it on the worker thread while the test spins on it.
	std::atomic<bool> started{false};
	CDriverNull drv;
	std::unique_ptr<CAsyncTextureManager> manager;
	CMeshBaseInstance a, b;
	VXTEST::CAssertCounter asserts;
	uint32 expectedAsserts = 0;
};

bool sameRect(const CIntRect& r, sint32 x, sint32 y, sint32 w, sint32 h)
{
	return r.X == x && r.Y == y && r.Width == w && r.Height == h;
}

} // namespace

TEST_F(AsyncTextureManager, NamesInAnyCaseShareOneEntryAndOneLoad)
{
	holdWorker();
	const uint32 id = manager->addTextureRef("Stone.DDS", &a, CVector(1, 2, 3));
	EXPECT_EQ(manager->addTextureRef("stone.dds", &b, CVector::Zero), id);
	EXPECT_EQ(queuedTasks().size(), 1u);
	EXPECT_NE(queuedTasks()[0].find("LoadTexture(stone.dds)"), std::string::npos);
	EXPECT_EQ(a._AsyncTextureToLoadRefCount, 1);
	EXPECT_EQ(b._AsyncTextureToLoadRefCount, 1);
	const uint32 other = manager->addTextureRef("other.dds", &a, CVector::Zero);
	EXPECT_NE(other, id);

	// The last user gone, the entry goes with its queued load, and its id comes back.
	manager->releaseTexture(id, &a);
	// One reference is left because a also uses other.dds; the entry for stone.dds lives on
	// through b.
	EXPECT_EQ(a._AsyncTextureToLoadRefCount, 1);
	manager->releaseTexture(id, &b);
	EXPECT_EQ(b._AsyncTextureToLoadRefCount, 0);
	EXPECT_EQ(queuedTasks().size(), 1u);
	EXPECT_EQ(manager->addTextureRef("new.dds", &b, CVector::Zero), id);

	// A bad id does nothing beyond its assertion.
	manager->releaseTexture(99, &a);
	EXPECT_FALSE(manager->isTextureUpLoaded(99));
	EXPECT_EQ(manager->getCoarseBitmap(99), nullptr);
	// TearDown compares the exact number, so a missing assertion fails the test just as an extra
	// one does.
	expectedAsserts = 4;
}

TEST_F(AsyncTextureManager, LevelsGoUpInSlicesUnderTheFrameBudget)
{
	manager->setupLod(0, 0);
	writeDds("small.dds", 64);
	writeDds("big.dds", 256);
	const uint32 small = manager->addTextureRef("small.dds", &a, CVector::Zero);
	const uint32 big = manager->addTextureRef("big.dds", &a, CVector::Zero);
	EXPECT_EQ(a._AsyncTextureToLoadRefCount, 2);
	waitWorker();

	// The small texture (about 5.4 KiB) first, then the big one's level 0 in a slice of whole
	// groups of 4 lines filling what is left of 64 KiB.
	manager->update(&drv);
	EXPECT_TRUE(manager->isTextureUpLoaded(small));
	EXPECT_FALSE(manager->isTextureUpLoaded(big));
	EXPECT_EQ(a._AsyncTextureToLoadRefCount, 1);
	std::vector<CIntRect> rects = uploadRects();
	ASSERT_EQ(rects.size(), 7u + 1);
	EXPECT_TRUE(sameRect(rects[0], 0, 0, 64, 64));
	// The budget counts one byte per pixel even below 4x4, where the file stores a full block: the
	// chain of 64x64 costs 5461 bytes.
	const uint32 smallBytes = 4096 + 1024 + 256 + 64 + 16 + 4 + 1;
	const uint32 lines = (65536 - smallBytes) / 256;
	EXPECT_TRUE(sameRect(rects[7], 0, 0, 256, sint32(lines & ~3u)));

	// Next frame: the rest of level 0 and every smaller level fit.
	drv.clearLogs();
	manager->update(&drv);
	rects = uploadRects();
	ASSERT_EQ(rects.size(), 9u);
	EXPECT_TRUE(sameRect(rects[0], 0, sint32(lines & ~3u), 256, sint32(256 - (lines & ~3u))));
	EXPECT_TRUE(sameRect(rects[1], 0, 0, 128, 128));
	EXPECT_TRUE(manager->isTextureUpLoaded(big));
	EXPECT_EQ(a._AsyncTextureToLoadRefCount, 0);
	// Pixels are freed; the reduced level 0 stays.
	const CBitmap* coarse = manager->getCoarseBitmap(big);
	ASSERT_NE(coarse, nullptr);
	EXPECT_EQ(coarse->getWidth(), 256u);
	EXPECT_EQ(coarse->getMipMapCount(), 1u);
	EXPECT_EQ(coarse->getPixelFormat(), CBitmap::DXTC5);
	EXPECT_EQ(coarse->getPixels(0)[0], 0x40);
	// The 1.33 stands for the mipmap chain and is truncated per texture, not on the sum: 5447 +
	// 87162.
	EXPECT_EQ(manager->getTotalTextureSizeAsked(), uint32(4096 * 1.33f) + uint32(65536 * 1.33f));
}

TEST_F(AsyncTextureManager, ALevelAloneGoesUpInOneFrameAndSlicesAreFourLinesAtLeast)
{
	manager->setupLod(0, 0);
	writeDds("big.dds", 256);
	manager->addTextureRef("big.dds", &a, CVector::Zero);
	waitWorker();
	manager->update(&drv);
	std::vector<CIntRect> rects = uploadRects();
	ASSERT_EQ(rects.size(), 2u);
	// 256 x 256 bytes is exactly 64 KiB, so level 0 uses up the frame. The four lines of level 1
	// still go up after it, as a slice is never smaller than one row of blocks.
	EXPECT_TRUE(sameRect(rects[0], 0, 0, 256, 256));
	EXPECT_TRUE(sameRect(rects[1], 0, 0, 128, 4));

	CAsyncTextureManager thin;
	thin.setupLod(0, 0);
	thin.setupMaxUploadPerFrame(100);
	thin.setupMaxUploadPerFrame(0);
	writeDds("thin.dds", 64);
	const uint32 id = thin.addTextureRef("thin.dds", &b, CVector::Zero);
	waitWorker();
	drv.clearLogs();
	thin.update(&drv);
	thin.update(&drv);
	rects = uploadRects();
	ASSERT_EQ(rects.size(), 2u);
	EXPECT_TRUE(sameRect(rects[0], 0, 0, 64, 4));
	EXPECT_TRUE(sameRect(rects[1], 0, 4, 64, 4));
	// The local manager is destroyed when the test ends, before TearDown, so b's reference is
	// given back while both still exist.
	thin.releaseTexture(id, &b);
}

TEST_F(AsyncTextureManager, OneLevelOrUncompressedTexturesNeedNoSlices)
{
	VX3DTEST::writeTga("plain.tga", 8, 8, CRGBA(10, 20, 30, 255));
	writeDds("single.dds", 16, false);
	const uint32 plain = manager->addTextureRef("plain.tga", &a, CVector::Zero);
	const uint32 single = manager->addTextureRef("single.dds", &a, CVector::Zero);
	waitWorker();
	manager->update(&drv);
	EXPECT_TRUE(manager->isTextureUpLoaded(plain));
	EXPECT_TRUE(manager->isTextureUpLoaded(single));
	// Both textures are ready although no partial upload was recorded, so they did not pass
	// through the slicing path.
	EXPECT_TRUE(drv.getUploads().empty());
	const CBitmap* coarse = manager->getCoarseBitmap(plain);
	ASSERT_NE(coarse, nullptr);
	EXPECT_EQ(coarse->getPixelFormat(), CBitmap::RGBA);
	EXPECT_EQ(coarse->getPixels(0)[1], 20);
	// 8x8 RGBA and 16x16 DXT5 both take 256 bytes, so each counts 340 with its chain.
	EXPECT_EQ(manager->getTotalTextureSizeAsked(), uint32(256 * 1.33f) + uint32(256 * 1.33f));
	// No high-definition version: nothing more is loaded.
	manager->update(&drv);
	waitWorker();
	manager->update(&drv);
	EXPECT_TRUE(drv.getTextureSwaps().empty());
	EXPECT_EQ(manager->getLastTextureSizeGot(), 0u);
}

TEST_F(AsyncTextureManager, HighDefinitionVersionsFollowTheBudget)
{
	// Entries skip one level; their high-definition versions none.
	manager->setupLod(1, 0);
	writeDds("near.dds", 32);
	writeDds("far.dds", 32);
	a.setAsyncTextureDistance(2);
	b.setAsyncTextureDistance(10);
	const uint32 nearId = manager->addTextureRef("near.dds", &a, CVector::Zero);
	const uint32 farId = manager->addTextureRef("far.dds", &b, CVector::Zero);
	waitWorker();
	manager->update(&drv);
	ASSERT_TRUE(manager->isTextureUpLoaded(nearId) && manager->isTextureUpLoaded(farId));
	// 16x16 DXT5 base: 256 bytes, 340 with its chain; the full version is 4 times that.
	const uint32 base = uint32(256 * 1.33f), extra = base * 4 - base;
	EXPECT_EQ(manager->getTotalTextureSizeAsked(), 2 * (base + extra));
	EXPECT_EQ(manager->getCoarseBitmap(nearId)->getWidth(), 16u);

	// Each pass loads one version, the most wanted (nearest) first, and swaps it in once up.
	auto pass = [&]
	{
		// Draining the loader first means the version asked for by the previous update is in
		// memory when this update runs.
		waitWorker();
		manager->update(&drv);
	};
	pass();
	ASSERT_EQ(drv.getTextureSwaps().size(), 1u);
	const ITexture* nearHD = drv.getTextureSwaps()[0].first;
	EXPECT_NE(drv.getTextureSwaps()[0].second, nullptr);
	EXPECT_EQ(manager->getLastTextureSizeGot(), 2 * base + extra);
	EXPECT_TRUE(sameRect(uploadRects(nearHD).at(0), 0, 0, 32, 32));
	pass();
	ASSERT_EQ(drv.getTextureSwaps().size(), 2u);
	const ITexture* farHD = drv.getTextureSwaps()[1].first;
	EXPECT_NE(farHD, nearHD);
	pass();
	EXPECT_EQ(drv.getTextureSwaps().size(), 2u);
	EXPECT_EQ(manager->getLastTextureSizeGot(), 2 * (base + extra));

	// While an entry waits, no version moves.
	holdWorker();
	// No late.dds is ever written. The held worker keeps its load queued, and the release below
	// comes before the gate opens so that the load is dropped instead of run.
	const uint32 waiting = manager->addTextureRef("late.dds", &a, CVector::Zero);
	manager->setupMaxTotalTextureSize(0);
	manager->update(&drv);
	manager->update(&drv);
	EXPECT_EQ(drv.getTextureSwaps().size(), 2u);
	manager->releaseTexture(waiting, &a);
	gate.open();

	// With no budget the most wanted version stays; every other is swapped out, one a pass.
	manager->update(&drv);
	ASSERT_EQ(drv.getTextureSwaps().size(), 3u);
	// The second texture is the one from swap 1, which brought in the far version, so it is far
	// that goes back and near that stays.
	EXPECT_EQ(drv.getTextureSwaps()[2].second, drv.getTextureSwaps()[1].second);
	manager->update(&drv);
	EXPECT_EQ(drv.getTextureSwaps().size(), 3u);
	EXPECT_EQ(manager->getLastTextureSizeGot(), 2 * base + extra);

	// Dropping the near texture deletes its entry and version.
	manager->releaseTexture(nearId, &a);
	EXPECT_EQ(manager->getTotalTextureSizeAsked(), base + extra);
}

TEST_F(AsyncTextureManager, BankTexturesAreBuiltUnderTheColouringBudget)
{
	CHLSColorTexture colour;
	CBitmap dxt;
	dxt.resize(16, 16, CBitmap::DXTC5);
	// Levels 1 to 4 measure 8, 4, 2 and 1 pixels; with level 0 that makes the five set below.
	for (uint32 m = 1; m < 5; ++m)
		dxt.resizeMipMap(m, sint32(std::max(16u >> m, 1u)), sint32(std::max(16u >> m, 1u)));
	dxt.setMipMapCount(5);
	colour.setBitmap(dxt);
	colour.addMask(VX3DTEST::makeBitmap(16, 16, [](uint32, uint32) { return CRGBA(255, 0, 0, 255); }), 0);
	auto* bank = new CHLSTextureBank;
	const uint32 ct = bank->addColorTexture(colour);
	// One delta for the single mask. Both instances share the colour texture and differ in hue,
	// and compilePtrs follows once they are all added.
	bank->addTextureInstance("red.dds", ct, {{10, 0, 0}});
	bank->addTextureInstance("blue.dds", ct, {{150, 0, 0}});
	bank->compilePtrs();
	manager->HLSManager.addBank(bank);
	// Either budget is below the cost of one 16x16 texture, yet an update still builds one;
	// otherwise red would never be ready.
	manager->setupMaxHLSColoringPerFrame(100);
	manager->setupMaxHLSColoringPerFrame(0);

	// Known to the bank: no file load, built at the first update; the second waits a frame.
	holdWorker();
	const uint32 red = manager->addTextureRef("RED.dds", &a, CVector::Zero);
	const uint32 blue = manager->addTextureRef("blue.dds", &a, CVector::Zero);
	EXPECT_TRUE(queuedTasks().empty());
	manager->update(&drv);
	EXPECT_TRUE(manager->isTextureUpLoaded(red));
	EXPECT_FALSE(manager->isTextureUpLoaded(blue));
	const CBitmap* coarse = manager->getCoarseBitmap(red);
	ASSERT_NE(coarse, nullptr);
	EXPECT_EQ(coarse->getPixelFormat(), CBitmap::DXTC5);
	EXPECT_EQ(coarse->getWidth(), 16u);
	manager->update(&drv);
	EXPECT_TRUE(manager->isTextureUpLoaded(blue));
	EXPECT_EQ(a._AsyncTextureToLoadRefCount, 0);
	manager->releaseTexture(red, &a);
	manager->releaseTexture(blue, &a);
}

TEST_F(AsyncTextureManager, TextureTasksOfTheLoader)
{
	CAsyncFileManager3D& files = CAsyncFileManager3D::getInstance();
	std::string name;
	CAsyncFileManager3D::CTextureLoad(nullptr, nullptr, CVector::Zero).getName(name);
	EXPECT_EQ(name, "LoadTexture(NULL)");

	writeDds("one.dds", 8);
	// Two objects on the same file, so a cancel that matched by name could not tell them apart.
	CSmartPtr<CTextureFile> first = new CTextureFile("one.dds"), second = new CTextureFile("one.dds");
	std::atomic<bool> firstDone{false}, secondDone{false};
	holdWorker();
	files.loadTexture(first, &firstDone, CVector::Zero);
	files.loadTexture(second, &secondDone, CVector::Zero);
	// Only the task of that very texture is removed.
	EXPECT_TRUE(files.cancelLoadTexture(first));
	EXPECT_EQ(queuedTasks().size(), 1u);
	gate.open();
	waitWorker();
	EXPECT_FALSE(firstDone);
	EXPECT_TRUE(secondDone);
	EXPECT_EQ(second->getPixelFormat(), CBitmap::DXTC5);
	// The task has already run, so there is nothing left to remove and the call reports false.
	EXPECT_FALSE(files.cancelLoadTexture(second));
}

TEST_F(AsyncTextureManager, MeshInstancesStreamTheirTexturesThroughTheScenesManager)
{
	CSceneModelRegistry::instance().clear();
	CScene::registerBasics();
	CScene scene(true);
	scene.initDefaultRoots();
	// The scene gets a plain pointer and the fixture keeps ownership, so the scene is released at
	// the end of the test, before TearDown destroys the manager.
	scene.setAsyncTextureManager(manager.get());
	auto* mi = dynamic_cast<CMeshBaseInstance*>(scene.createModel(MeshBaseInstanceClassId));
	ASSERT_NE(mi, nullptr);
	writeDds("one.dds", 8);
	writeDds("two.dds", 8);
	mi->Materials.resize(2);
	mi->Materials[0].setTexture(0, new CTextureFile("one.dds"));
	mi->Materials[1].setTexture(0, new CTextureFile("two.dds"));
	mi->Materials[1].setTexture(1, new CTextureFile("one.dds"));
	mi->enableAsyncTextureMode(true);
	EXPECT_EQ(mi->getAsyncTextureId(0, 0), -1); // nothing asked yet

	mi->startAsyncTextureLoading(CVector::Zero);
	// References count material stages, not files: one.dds is used twice and two.dds once, giving
	// three for two entries.
	EXPECT_EQ(mi->_AsyncTextureToLoadRefCount, 3);
	const sint32 one = mi->getAsyncTextureId(0, 0), two = mi->getAsyncTextureId(1, 0);
	EXPECT_EQ(mi->getAsyncTextureId(1, 1), one);
	EXPECT_NE(two, one);
	EXPECT_EQ(mi->getAsyncTextureId(0, 1), -1);
	// Material 2 does not exist, and the answer is the same -1 as for the empty stage above,
	// without an assertion.
	EXPECT_EQ(mi->getAsyncTextureId(2, 0), -1);
	EXPECT_FALSE(mi->isAsyncTextureReady());
	waitWorker();
	for (int frame = 0; frame < 4 && mi->_AsyncTextureToLoadRefCount != 0; ++frame)
		manager->update(&drv);
	EXPECT_EQ(mi->_AsyncTextureToLoadRefCount, 0);
	EXPECT_TRUE(mi->isAsyncTextureReady());
	EXPECT_EQ(static_cast<CTextureFile*>(mi->Materials[1].getTexture(0))->getFileName(), "two.dds");

	// A new set takes its references before dropping the old: the shared texture stays loaded.
	mi->AsyncTextures[1].TextureNames[0] = "one.dds";
	mi->startAsyncTextureLoading(CVector::Zero);
	EXPECT_EQ(mi->getAsyncTextureId(1, 0), one);
	// All three stages now name one.dds, which is already uploaded, so the new references leave
	// nothing to wait for.
	EXPECT_EQ(mi->_AsyncTextureToLoadRefCount, 0);
	EXPECT_TRUE(manager->isTextureUpLoaded(uint32(one)));
	EXPECT_EQ(manager->getCoarseBitmap(uint32(two)), nullptr); // its entry went with its last user

	// Leaving the mode gives every reference back.
	mi->enableAsyncTextureMode(false);
	EXPECT_EQ(manager->getCoarseBitmap(uint32(one)), nullptr);
	scene.deleteModel(mi);
	scene.release();
}
