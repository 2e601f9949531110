// The 3D loads on the background worker: shapes with their textures read ahead, instance groups,
// cancels of queued and running loads, and the shape bank on this loader.
#include "vyx/3d/async_file_manager_3d.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "../../misc/task_test_util.h"
#include "../../misc/text_log_capture.h"
#include "driver_null.h"
#include "test_support.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/instance_group_user.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/file.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Generations and selections of the counting textures, by file name (the worker writes them).
struct CTextureCalls
{
	// Guards the two maps, the gated name and the gate pointer. GateReached is atomic instead, as
	// the test polls it without the lock.
	std::mutex Mutex;
	std::map<std::string, int> Generates;
	std::map<std::string, std::vector<uint>> Selects;
	// A texture of this name holds the worker inside its generation until the gate opens.
	std::string GatedName;
	// Not owned: the gate must live until the worker has left the generation that waits on it.
	VXTEST::CGate* Gate = nullptr;
	std::atomic<bool> GateReached{false};

	void clear()
	{
		std::lock_guard<std::mutex> lock(Mutex);
		Generates.clear();
		Selects.clear();
		GatedName.clear();
		Gate = nullptr;
		GateReached = false;
	}
	int generates(const std::string& name)
	{
		std::lock_guard<std::mutex> lock(Mutex);
		// A name that was never generated gets a new entry of 0, so asking for it is fine.
		return Generates[name];
	}
	std::vector<uint> selects(const std::string& name)
	{
		std::lock_guard<std::mutex> lock(Mutex);
		return Selects[name];
	}
} Calls;

// A file texture that keeps its sharing flag in its record and counts what the loader asks of it.
class CLoaderTestTexture : public CTextureFile
{
public:
	VXMISC_DECLARE_CLASS(CLoaderTestTexture)
	CLoaderTestTexture() = default;
	CLoaderTestTexture(const std::string& name, bool sharing) : CTextureFile(name) { enableSharing(sharing); }
	// One path for both directions: writing stores the current flag and sets it again unchanged,
	// reading replaces it with the stored one.
	void serial(IStream& f) override
	{
		CTextureFile::serial(f);
		bool sharing = supportSharing();
		f.serial(sharing);
		enableSharing(sharing);
	}
	void selectTexture(uint index) override
	{
		std::lock_guard<std::mutex> lock(Calls.Mutex);
		Calls.Selects[getFileName()].push_back(index);
	}
	void doGenerate(bool) override
	{
		// The gate is picked under the lock but waited on after it is released; otherwise a test
		// that reads the counts would block behind the held worker.
		VXTEST::CGate* gate = nullptr;
		{
			std::lock_guard<std::mutex> lock(Calls.Mutex);
			++Calls.Generates[getFileName()];
			if (getFileName() == Calls.GatedName)
				gate = Calls.Gate;
		}
		if (gate)
		{
			// Set before the wait, so a test that sees it knows that the load is running and can't
			// end until the gate opens.
			Calls.GateReached = true;
			gate->wait();
		}
		// Gives the texture a pixel of its own, so no image file is needed on disk.
		resize(1, 1, CBitmap::RGBA);
	}
};

class CLoaderTestMesh : public CMeshBase
{
public:
	VXMISC_DECLARE_CLASS(CLoaderTestMesh)
	void serial(IStream& f) override { serialMeshBase(f); }
	void render(IDriver*, CTransformShape*, bool) override {}
	float getNumTriangles(float) override { return 0; }
};

VXTEST::StartHook RegisterLoaderClasses(
    []
    {
	    VXMISC_REGISTER_CLASS(CLoaderTestTexture);
	    VXMISC_REGISTER_CLASS(CLoaderTestMesh);
    });

void writeShape(const std::string& name, std::vector<CMaterial> materials = {})
{
	CSmartPtr<CLoaderTestMesh> mesh = new CLoaderTestMesh;
	CMeshBase::CMeshBaseBuild build;
	build.Materials = std::move(materials);
	mesh->buildMeshBase(build);
	COFile f;
	// A failed assertion leaves just this helper; the calling test goes on.
	ASSERT_TRUE(f.open(name));
	CShapeStream(mesh).serial(f);
	f.close();
}

std::string fileBytes(const std::string& name)
{
	std::ifstream in(name, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& name, const std::string& bytes)
{
	std::ofstream(name, std::ios::binary) << bytes;
}

// A group of two instances. No test writes a.shape or b.shape, so loading the group must work
// without them.
void writeGroup(const std::string& name)
{
	CInstanceGroup group;
	CInstanceGroup::TInstanceArray instances(2);
	instances[0].ShapeName = "a.shape";
	instances[1].ShapeName = "b.shape";
	group.build(CVector(), instances, {}, {});
	COFile file;
	ASSERT_TRUE(file.open(name));
	group.serial(file);
	file.close();
}

class AsyncFileManager3DTest : public testing::Test
{
protected:
	void SetUp() override
	{
		IVyxContext::getInstance();
		Calls.clear();
		loader = &CAsyncFileManager::getInstance();
		files = &CAsyncFileManager3D::getInstance();
	}
	void TearDown() override
	{
		// The gates open first, because a held worker would never reach the signal that waitWorker
		// waits for. The records are cleared once the worker is idle, and the 3D manager goes
		// before the base manager that runs its tasks.
		for (auto& g : gates)
			g.open();
		gate.open();
		waitWorker();
		Calls.clear();
		releaseAsyncFileManager3D();
		CAsyncFileManager::releaseInstance();
	}
	// Every task queued before has run.
	void waitWorker()
	{
		// The signal is queued behind all earlier tasks, so its flag turns true when they are
		// over. The flag is a local, which is fine because the loop doesn't end before the worker
		// has written it.
		bool done = false;
		files->signal(&done);
		while (!readAsyncResult(&done))
		{
			loader->waitCurrentTaskToComplete();
			std::this_thread::yield();
		}
	}
	void holdWorker(VXTEST::CGate& g, std::atomic<bool>& flag) { loader->addLoadTask(new VXTEST::CHoldTask(g, flag)); }
	static void waitFlag(const std::atomic<bool>& flag)
	{
		while (!flag)
			std::this_thread::yield();
	}
	// A cancel that matches nothing while hold task i runs: it returns once that task is over,
	// and then the worker holds on task i + 1. The queue's lock is recursive: taken first through
	// an outer cancel's callback, it keeps the worker from starting task i + 1 before the cancel
	// under test has looked at the queue, however fast the worker is.
	bool cancelPastHold(size_t i, const std::function<bool()>& cancel)
	{
		struct CInsideQueueLock : CAsyncFileManager::ICancelCallback
		{
			mutable std::function<void()> Run;
			bool shouldCancel(const IRunnable*) const override
			{
				// shouldCancel can be asked about several queued tasks. Emptying Run before
				// calling it makes the inner cancel happen once.
				if (Run)
					std::exchange(Run, nullptr)();
				// Refuses every task, so the outer cancel takes nothing from the queue itself.
				return false;
			}
		} inside;
		// Starts as true, so a cancel that never ran fails the caller's check for false.
		bool result = true;
		inside.Run = [&]
		{
			// Opens before the cancel: with no match in the queue the cancel waits for the running
			// task, which would be stuck behind a closed gate.
			gates[i].open();
			result = cancel();
		};
		EXPECT_FALSE(loader->cancelLoadTask(inside));
		EXPECT_FALSE(inside.Run) << "the queue was empty";
		// Task i + 1 has left the queue from here on, so the caller can count the waiting tasks
		// exactly. This is why i must be below 3.
		waitFlag(startedAt[i + 1]);
		return result;
	}
	// A mesh whose stages and lightmaps name these textures.
	std::vector<CMaterial> readAheadMaterials()
	{
		CMaterial plain;
		plain.setTexture(0, new CLoaderTestTexture("twice.tga", true));
		plain.setTexture(1, new CLoaderTestTexture("twice.tga", true)); // another object, one share name
		plain.setTexture(2, new CLoaderTestTexture("held.tga", true));
		plain.setTexture(3, new CLoaderTestTexture("unshared.tga", false));
		CMaterial lightmapped;
		lightmapped.setShader(CMaterial::LightMap);
		lightmapped.setTexture(0, new CLoaderTestTexture("twice.tga", true)); // in another material
		lightmapped.setLightMap(0, new CLoaderTestTexture("lm0.tga", true));
		lightmapped.setLightMap(1, new CLoaderTestTexture("lm1.tga", true));
		return {plain, lightmapped};
	}

	CAsyncFileManager* loader = nullptr;
	CAsyncFileManager3D* files = nullptr;
	VXTEST::CGate gate;
	VXTEST::CGate gates[4];
	std::atomic<bool> startedAt[4] = {false, false, false, false};
};

} // namespace

TEST_F(AsyncFileManager3DTest, MissingOrDamagedFilesGiveTheFailureMarkerAndTheWorkerGoesOn)
{
	VXTEST::CTextLogCapture capture;
	writeShape("loader_good.shape");
	const std::string good = fileBytes("loader_good.shape");
	// Cut in the middle, so the read fails after a valid tag.
	writeBytes("loader_truncated.shape", good.substr(0, good.size() / 2));
	std::string corrupted = good;
	const size_t at = corrupted.find("CLoaderTestMesh");
	ASSERT_NE(at, std::string::npos);
	corrupted[at + 1] = 'X'; // a class nobody registered
	writeBytes("loader_corrupted.shape", corrupted);
	writeBytes("loader_empty.shape", "SHAP");

	const char* names[] = {
	    "loader_missing.shape", "loader_truncated.shape", "loader_corrupted.shape", "loader_empty.shape", "",
	    "loader_good.shape"};
	// The worker writes into these pointers later, so they must stay in place until waitWorker
	// returns.
	IShape* slots[6] = {};
	for (int i = 0; i < 6; ++i)
		files->loadMesh(names[i], slots[i], nullptr, CVector::Zero, 0);
	// Logged by the request itself, before the wait; the failure of the load follows from the
	// worker.
	EXPECT_TRUE(capture.contains("Can't load an empty filename"));
	waitWorker();
	for (int i = 0; i < 5; ++i)
	{
		SCOPED_TRACE(names[i]);
		EXPECT_EQ(readAsyncResult(&slots[i]), asyncLoadFailedMarker<IShape>());
		EXPECT_TRUE(capture.contains(std::string("Couldn't load '") + names[i] + "'"));
	}
	// The good file was queued last: its success shows that the five failures before it didn't
	// stop the worker.
	ASSERT_NE(slots[5], asyncLoadFailedMarker<IShape>());
	EXPECT_NE(dynamic_cast<CLoaderTestMesh*>(slots[5]), nullptr);
	// A loaded shape belongs to the one who asked for it.
	delete slots[5];

	// Instance groups, plain and public.
	writeGroup("loader_group.ig");
	const std::string group = fileBytes("loader_group.ig");
	writeBytes("loader_group_truncated.ig", group.substr(0, group.size() - 3));
	CInstanceGroup* igs[3] = {};
	CInstanceGroupUser* users[2] = {};
	files->loadIG("loader_group.ig", igs[0]);
	files->loadIG("loader_group_missing.ig", igs[1]);
	files->loadIG("loader_group_truncated.ig", igs[2]);
	files->loadIGUser("loader_group.ig", users[0]);
	files->loadIGUser("loader_group_truncated.ig", users[1]);
	waitWorker();
	ASSERT_NE(igs[0], asyncLoadFailedMarker<CInstanceGroup>());
	EXPECT_EQ(igs[0]->getNumInstance(), 2u);
	delete igs[0];
	EXPECT_EQ(igs[1], asyncLoadFailedMarker<CInstanceGroup>());
	EXPECT_EQ(igs[2], asyncLoadFailedMarker<CInstanceGroup>());
	EXPECT_TRUE(capture.contains("Couldn't load 'loader_group_missing.ig'"));
	// The public group class has a failure marker of its own, so its slots are not compared with
	// the generic one.
	ASSERT_NE(users[0], instanceGroupUserFailed());
	EXPECT_EQ(users[0]->getInternalIG().getNumInstance(), 2u);
	delete users[0];
	EXPECT_EQ(users[1], instanceGroupUserFailed());
	// A missing group is logged as not loaded, a damaged one of this kind as not initialised.
	EXPECT_TRUE(capture.contains("Couldn't init 'loader_group_truncated.ig'"));
}

TEST_F(AsyncFileManager3DTest, MeshTexturesAreGeneratedOnceAndOnlyWhenTheDriverLacksThem)
{
	CDriverNull drv;
	ASSERT_TRUE(drv.init(0, nullptr));
	ASSERT_TRUE(drv.setDisplay(0, CDisplayMode(64, 64, 32, true, false, 0, -1), true, true));
	// Another object than the one in the file, but with the same name and sharing on, so the
	// driver finds the file's texture already present.
	CSmartPtr<ITexture> held = new CLoaderTestTexture("held.tga", true);
	ASSERT_TRUE(drv.setupTexture(*held));
	ASSERT_TRUE(drv.isTexturePresent(*held));
	// Forgets what the setup above caused, so the counts come from the load alone.
	Calls.clear();

	writeShape("loader_textured.shape", readAheadMaterials());
	IShape* shape = nullptr;
	files->loadMesh("loader_textured.shape", shape, &drv, CVector(1, 2, 3), 2);
	waitWorker();
	ASSERT_NE(shape, asyncLoadFailedMarker<IShape>());
	EXPECT_EQ(Calls.generates("twice.tga"), 1);
	EXPECT_EQ(Calls.generates("held.tga"), 0);
	// Without sharing the texture isn't read ahead at all: neither generated nor, as checked
	// below, selected.
	EXPECT_EQ(Calls.generates("unshared.tga"), 0);
	EXPECT_EQ(Calls.generates("lm0.tga"), 1);
	EXPECT_EQ(Calls.generates("lm1.tga"), 1);
	// The set is selected on shared stage textures, held ones too; never on lightmaps.
	EXPECT_EQ(Calls.selects("twice.tga"), (std::vector<uint>{2, 2, 2}));
	EXPECT_EQ(Calls.selects("held.tga"), std::vector<uint>{2});
	EXPECT_TRUE(Calls.selects("unshared.tga").empty());
	EXPECT_TRUE(Calls.selects("lm0.tga").empty());
	delete shape;

	// Without a driver the shape comes back with nothing generated.
	VXTEST::CTextLogCapture capture;
	Calls.clear();
	shape = nullptr;
	files->loadMesh("loader_textured.shape", shape, nullptr, CVector::Zero, 0);
	waitWorker();
	ASSERT_NE(shape, asyncLoadFailedMarker<IShape>());
	EXPECT_EQ(Calls.generates("twice.tga"), 0);
	EXPECT_TRUE(capture.contains("mesh or driver is NULL for file 'loader_textured.shape'"));
	delete shape;
	// Lets go of the texture while its driver is still set up.
	held = nullptr;
	EXPECT_TRUE(drv.release());
}

TEST_F(AsyncFileManager3DTest, CancellingARunningLoadReturnsOnceItsSlotIsWritten)
{
	CMaterial material;
	material.setTexture(0, new CLoaderTestTexture("gated.tga", true));
	writeShape("loader_gated.shape", {material});
	CDriverNull drv;
	ASSERT_TRUE(drv.init(0, nullptr));
	{
		std::lock_guard<std::mutex> lock(Calls.Mutex);
		Calls.GatedName = "gated.tga";
		Calls.Gate = &gate;
	}
	IShape* shape = nullptr;
	files->loadMesh("loader_gated.shape", shape, &drv, CVector::Zero, 0);
	waitFlag(Calls.GateReached); // the load runs, held inside its texture generation
	// The slot is still empty while the load is held, so the result below must have come during
	// the cancel.
	EXPECT_EQ(readAsyncResult(&shape), nullptr);

	// The cancel blocks until the running load ends, so another thread has to open the gate.
	// Opening it here first could let the load finish before the cancel starts.
	std::thread opener([&] { gate.open(); });
	EXPECT_FALSE(files->cancelLoadMesh("loader_gated.shape"));
	opener.join();
	IShape* got = readAsyncResult(&shape);
	ASSERT_NE(got, nullptr);
	ASSERT_NE(got, asyncLoadFailedMarker<IShape>());
	delete got;
	EXPECT_TRUE(drv.release());
}

TEST_F(AsyncFileManager3DTest, CancelsRemoveOnlyTheFirstQueuedTaskOfTheirOwnKind)
{
	std::string name;
	// Asking for a name doesn't run the task, so null result slots will do.
	CAsyncFileManager3D::CMeshLoad("a.shape", static_cast<IShape**>(nullptr), nullptr, CVector::Zero, 0).getName(name);
	EXPECT_EQ(name, "LoadMesh (a.shape)");
	CAsyncFileManager3D::CIGLoad("a.ig", nullptr).getName(name);
	EXPECT_EQ(name, "LoadIG(a.ig)");
	CAsyncFileManager3D::CIGLoadUser("a.ig", nullptr).getName(name);
	EXPECT_EQ(name, "LoadIGUser(a.ig)");

	writeShape("loader_box.shape");
	// Two objects for one file name: cancelling must go by the object, not the name.
	CSmartPtr<CTextureFile> removed = new CTextureFile("loader_tex.tga"), kept = new CTextureFile("loader_tex.tga");
	std::atomic<bool> removedDone{false}, keptDone{false};
	IShape* first = nullptr;
	IShape* second = nullptr;
	IShape* upper = nullptr;

	holdWorker(gates[0], startedAt[0]);
	// The first hold must have left the queue before the rest is added, or the count below would
	// vary. Waiting then are 3 holds, 3 meshes and 2 textures, 8 in all.
	waitFlag(startedAt[0]);
	for (size_t i = 1; i < 4; ++i)
		holdWorker(gates[i], startedAt[i]);
	files->loadMesh("loader_box.shape", first, nullptr, CVector::Zero, 0);
	files->loadMesh("loader_box.shape", second, nullptr, CVector::Zero, 0);
	files->loadMesh("LOADER_BOX.shape", upper, nullptr, CVector::Zero, 0);
	files->loadTexture(removed, &removedDone, CVector::Zero);
	files->loadTexture(kept, &keptDone, CVector::Zero);
	EXPECT_EQ(loader->getWaitingTaskCount(), 8u);

	// Matches are removed at once, the first in queue order.
	EXPECT_TRUE(files->cancelLoadMesh("loader_box.shape"));
	EXPECT_TRUE(files->cancelLoadTexture(removed));
	// Left are 3 holds, the second and the upper-case mesh, and the kept texture. Each
	// cancelPastHold then starts one hold, so the count falls to 5, 4 and 3 with no load removed.
	EXPECT_EQ(loader->getWaitingTaskCount(), 6u);
	// Another letter case, a texture's file name, a mesh's texture: nothing goes.
	EXPECT_FALSE(cancelPastHold(0, [&] { return files->cancelLoadMesh("Loader_Box.shape"); }));
	EXPECT_EQ(loader->getWaitingTaskCount(), 5u);
	EXPECT_FALSE(cancelPastHold(1, [&] { return files->cancelLoadMesh(kept->getFileName()); }));
	EXPECT_EQ(loader->getWaitingTaskCount(), 4u);
	CSmartPtr<CTextureFile> unknown = new CTextureFile("loader_tex.tga");
	EXPECT_FALSE(cancelPastHold(2, [&] { return files->cancelLoadTexture(unknown); }));
	EXPECT_EQ(loader->getWaitingTaskCount(), 3u);

	gates[3].open();
	waitWorker();
	// Its task was taken out before it ran, so nothing was written, not even the failure marker.
	EXPECT_EQ(first, nullptr);
	ASSERT_NE(second, nullptr);
	ASSERT_NE(second, asyncLoadFailedMarker<IShape>());
	delete second;
	EXPECT_EQ(upper, asyncLoadFailedMarker<IShape>()); // the disk is case-sensitive
	EXPECT_FALSE(removedDone);
	EXPECT_TRUE(keptDone);
}

TEST_F(AsyncFileManager3DTest, PlainFileRequestsGoToTheBaseManager)
{
	writeBytes("loader_plain.bin", "abc");
	uint8* one = nullptr;
	uint8* two = nullptr;
	uint8* three = nullptr;
	files->loadFile("loader_plain.bin", &one);
	// Each file has its own slot, so the missing one fails without spoiling the other.
	files->loadFiles({"loader_plain.bin", "loader_plain_missing.bin"}, {&two, &three});
	// Holds the worker so that both signals are still queued when one is cancelled.
	holdWorker(gate, startedAt[0]);
	waitFlag(startedAt[0]);
	bool dropped = false, kept = false;
	files->signal(&dropped);
	files->signal(&kept);
	files->cancelSignal(&dropped);
	gate.open();
	waitWorker();
	ASSERT_NE(one, asyncLoadFailedMarker<uint8>());
	// The length is given because the buffer holds the file's bytes, with no end mark to rely on.
	EXPECT_EQ(std::string(reinterpret_cast<char*>(one), 3), "abc");
	ASSERT_NE(two, asyncLoadFailedMarker<uint8>());
	EXPECT_EQ(three, asyncLoadFailedMarker<uint8>());
	delete[] one;
	delete[] two;
	EXPECT_FALSE(dropped);
	EXPECT_TRUE(kept);
}

TEST_F(AsyncFileManager3DTest, TheShapeBankLoadsAndCancelsThroughTheLoader)
{
	ASSERT_EQ(CShapeBank::getAsyncLoader(), files);
	writeShape("loader_bank.shape");
	CShapeBank bank;
	bool done = false, missingDone = false;
	holdWorker(gate, startedAt[0]);
	waitFlag(startedAt[0]);
	bank.loadAsync("Loader_Bank.shape", nullptr, CVector::Zero, &done, 0);
	bank.loadAsync("loader_bank_missing.shape", nullptr, CVector::Zero, &missingDone, 0);
	bank.loadAsync("loader_cancelled.shape", nullptr, CVector::Zero, nullptr, 0);
	bank.cancelLoadAsync("loader_cancelled.shape");
	// The held task is running and isn't counted; the cancelled load has already left the queue.
	EXPECT_EQ(loader->getWaitingTaskCount(), 2u);
	EXPECT_EQ(bank.getPresentState("loader_bank.shape"), CShapeBank::AsyncLoadShape);
	gate.open();
	waitWorker();
	// The bank moves on one stage per call. The limit of 8 makes a load that never finishes fail
	// the checks instead of looping for ever.
	for (int i = 0; i < 8 && !(done && missingDone); ++i)
		bank.processWaitingShapes();
	EXPECT_TRUE(done);
	EXPECT_TRUE(missingDone);
	EXPECT_EQ(bank.getPresentState("loader_bank.shape"), CShapeBank::Present);
	// A failed load sets its done flag too, and its record is then gone, so the state can't tell
	// it from a shape never asked for.
	EXPECT_EQ(bank.getPresentState("loader_bank_missing.shape"), CShapeBank::NotPresent);
	EXPECT_EQ(bank.getPresentState("loader_cancelled.shape"), CShapeBank::NotPresent);

	// A bank gone while its load runs leaves the shape to the slot, which frees it.
	CMaterial material;
	material.setTexture(0, new CLoaderTestTexture("bank_gated.tga", true));
	writeShape("loader_bank_gated.shape", {material});
	CDriverNull drv;
	ASSERT_TRUE(drv.init(0, nullptr));
	VXTEST::CGate inside;
	{
		std::lock_guard<std::mutex> lock(Calls.Mutex);
		Calls.GatedName = "bank_gated.tga";
		Calls.Gate = &inside;
	}
	{
		CShapeBank gone;
		gone.loadAsync("loader_bank_gated.shape", &drv, CVector::Zero, nullptr, 0);
		waitFlag(Calls.GateReached);
		// As in the cancel test above, the gate needs its own thread, since the bank's cancel
		// waits for the running load.
		std::thread opener([&] { inside.open(); });
		gone.cancelLoadAsync("loader_bank_gated.shape");
		opener.join();
	}
	// The worker must be done with the driver before it is released.
	waitWorker();
	EXPECT_TRUE(drv.release());
}
