// Public instance groups made at once or on the background loader, and the 3D loader's release.
#include "vyx/3d/instance_group_user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "../../misc/task_test_util.h"
#include "../../misc/text_log_capture.h"
#include "vyx/3d/async_file_manager_3d.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/file.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// An instance group file with one instance.
void writeGroup(const char* name)
{
	CInstanceGroup group;
	CInstanceGroup::TInstanceArray instances(1);
	instances[0].ShapeName = "box.shape";
	group.build(CVector(), instances, {}, {});
	COFile file;
	// A fatal assertion in a helper returns from the helper only, so after a failed open the
	// calling test still runs on without the file.
	ASSERT_TRUE(file.open(name));
	group.serial(file);
	file.close();
}

TEST(AsyncFileManager3D, ReleaseUnregistersAndTwiceIsHarmless)
{
	IVyxContext& context = IVyxContext::getInstance();
	CAsyncFileManager3D& manager = CAsyncFileManager3D::getInstance();
	EXPECT_EQ(context.getSingletonPointer("CAsyncFileManager3D"), &manager);

	releaseAsyncFileManager3D();
	EXPECT_EQ(context.getSingletonPointer("CAsyncFileManager3D"), nullptr);
	releaseAsyncFileManager3D();
	EXPECT_EQ(context.getSingletonPointer("CAsyncFileManager3D"), nullptr);
}

TEST(InstanceGroupUser, SynchronousCreationGivesNullForWhatCannotLoad)
{
	writeGroup("present.ig");
	// The temporary stream closes at the end of this statement, so both bytes are on disk before
	// the loop loads the file.
	std::ofstream("damaged.ig", std::ios::binary) << "ig";
	// Returns false without throwing when the directory already exists, so a second run in the
	// same working directory still passes.
	std::filesystem::create_directory("a_directory.ig");
	const struct
	{
		const char* Name;
		bool Loads;
	} cases[] = {
	    {"present.ig", true}, {"", false}, {"missing.ig", false}, {"a_directory.ig", false}, {"damaged.ig", false}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		CInstanceGroupUser* group = createInstanceGroupUser(c.Name);
		EXPECT_EQ(group != nullptr, c.Loads);
		if (group)
		{
			EXPECT_EQ(group->getInternalIG().getNumInstance(), 1u);
		}
		delete group; // the sanitizer's leak check covers the failures
	}
}

// Sets its flag when deleted, to show which destructor the stop runs.
class CWatchedGroup : public CInstanceGroupUser
{
public:
	// Keeps a reference, so the flag must outlive the group.
	explicit CWatchedGroup(bool& deleted) : _Deleted(deleted) {}
	~CWatchedGroup() override { _Deleted = true; }

private:
	bool& _Deleted;
};

class InstanceGroupUserAsync : public testing::Test
{
protected:
	void SetUp() override
	{
		IVyxContext::getInstance();
		loader = &CAsyncFileManager::getInstance();
	}
	void TearDown() override
	{
		// Must come first: a worker still held by the gate would never reach the signal, and the
		// loop below would not end. It also covers tests that leave the gate shut.
		gate.open();
		// Every task queued before the signal has run once it turns true.
		bool done = false;
		// The loader writes to this local through its address, so the function must not return
		// before the flag is true.
		loader->queueSignal(&done);
		while (!readAsyncResult(&done))
		{
			loader->waitCurrentTaskToComplete();
			std::this_thread::yield();
		}
		CAsyncFileManager::releaseInstance();
	}
	void holdWorker()
	{
		loader->addLoadTask(new VXTEST::CHoldTask(gate, started));
		// Once the hold task has started it no longer counts as waiting. Two loads queued
		// afterwards therefore give a count of 2, not 3.
		while (!started)
			std::this_thread::yield();
	}

	CAsyncFileManager* loader = nullptr;
	VXTEST::CGate gate;
	// Atomic because the worker sets it while the test thread polls it.
	std::atomic<bool> started{false};
};

TEST_F(InstanceGroupUserAsync, LoadsOnTheWorkerAndStopWaitsForIt)
{
	VXTEST::CTextLogCapture capture;
	writeGroup("present.ig");
	CInstanceGroupUser* present = nullptr;
	CInstanceGroupUser* missing = nullptr;

	// With the worker held, neither load can finish early, which makes the count and the two null
	// results below certain.
	holdWorker();
	createInstanceGroupUserAsync("present.ig", &present);
	createInstanceGroupUserAsync("missing.ig", &missing);
	EXPECT_EQ(loader->getWaitingTaskCount(), 2u);
	EXPECT_EQ(readAsyncResult(&present), nullptr);
	EXPECT_EQ(readAsyncResult(&missing), nullptr);

	gate.open();
	stopCreatingInstanceGroupUser(&present); // returns only once the worker has written it
	EXPECT_NE(present, nullptr);
	// The pointer now dangles, so it is only compared, never dereferenced.
	EXPECT_NE(present, instanceGroupUserFailed()); // deleted by the stop; the slot is left as it was
	stopCreatingInstanceGroupUser(&missing);
	EXPECT_EQ(missing, instanceGroupUserFailed());
	EXPECT_TRUE(capture.contains("Couldn't init 'missing.ig'"));
}

TEST_F(InstanceGroupUserAsync, StopDeletesThroughTheVirtualDestructorAndRefusesNoSlot)
{
	VXTEST::CTextLogCapture capture;
	bool deleted = false;
	// Stands for a finished load: the slot is already filled, so the stop has no worker to wait
	// for.
	CInstanceGroupUser* loaded = new CWatchedGroup(deleted);
	stopCreatingInstanceGroupUser(&loaded);
	EXPECT_TRUE(deleted);

	CInstanceGroupUser* failed = instanceGroupUserFailed();
	stopCreatingInstanceGroupUser(&failed); // nothing to delete
	EXPECT_EQ(failed, instanceGroupUserFailed());

	// Holding the worker keeps the zero count meaningful: a task queued by mistake would still be
	// waiting when it is read.
	holdWorker();
	createInstanceGroupUserAsync("present.ig", nullptr);
	EXPECT_EQ(loader->getWaitingTaskCount(), 0u);
	stopCreatingInstanceGroupUser(nullptr);
	EXPECT_TRUE(capture.contains("no result slot for 'present.ig'"));
	EXPECT_TRUE(capture.contains("stopCreatingInstanceGroupUser: no result slot"));
}

} // namespace
