/*
 * Drives the background file loader through its queue. A load puts its buffer or a failure marker
 * into the caller's pointer, and a bool queued behind the loads turns true once they are over,
 * which is how the tests know when to look. Where the queue itself is examined, a task that waits
 * at a gate holds the worker, so that nothing behind it can start. The fixture takes the shared
 * manager before each test and drains and releases it afterwards.
 */
#include "vyx/misc/async_file_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "task_test_util.h"
#include "test_support.h"
#include "text_log_capture.h"
#include "vyx/misc/app_context.h"

using namespace VXMISC;
using VXTEST::CGate;
using VXTEST::waitUntil;

namespace
{

// The worker may store the pointer at the same moment, and a plain read would then be a data race.
uint8* polled(uint8** destination)
{
	return std::atomic_ref<uint8*>(*destination).load();
}

// Once this gives true the tests read the destinations plainly, so the load keeps its default,
// sequentially consistent order; a relaxed one would not order those reads.
bool polledFlag(bool* flag)
{
	return std::atomic_ref<bool>(*flag).load();
}

// Binary mode keeps each byte as given. The temporary stream is closed at the end of the
// statement, so the file is complete before a load of it is queued.
void writeFile(const std::string& name, const std::string& content)
{
	std::ofstream(name, std::ios::binary) << content;
}

// Holds the worker until opened; deletes itself like every task of the manager.
class CGateTask : public IRunnable
{
public:
	// Both are kept by reference and must outlive the run of the task.
	CGateTask(CGate& gate, std::atomic<bool>& started) : _Gate(gate), _Started(started) {}
	void run() override
	{
		// Set before waiting: whoever sees it knows that the task has left the queue and occupies
		// the worker.
		_Started = true;
		_Gate.wait();
		// Must come last, as no member may be touched after it.
		delete this;
	}

private:
	CGate& _Gate;
	std::atomic<bool>& _Started;
};

class AsyncFileManagerTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// The context comes first, because the manager is registered in it.
		IVyxContext::getInstance();
		manager = &CAsyncFileManager::getInstance();
	}
	void TearDown() override
	{
		// The gate is opened before anything is waited for, or a held worker would never reach the
		// signal. The wait then lets the queue run out, since its tasks use the fixture's gate and
		// the local flag.
		gate.open();
		bool done = false;
		manager->queueSignal(&done);
		EXPECT_TRUE(waitUntil([&] { return polledFlag(&done); }));
		CAsyncFileManager::releaseInstance();
	}
	// Returns once the worker stands at the gate, so that all tasks queued from here on stay
	// waiting and can be counted or cancelled.
	void holdWorker()
	{
		manager->addLoadTask(new CGateTask(gate, started));
		ASSERT_TRUE(waitUntil([&] { return started.load(); }));
	}

	CAsyncFileManager* manager = nullptr;
	CGate gate;
	std::atomic<bool> started{false};
};

TEST_F(AsyncFileManagerTest, SignalTurnsTrueOnlyAfterTheLoadsQueuedBeforeIt)
{
	VXTEST::CTextLogCapture capture;
	// The length is given because the zero byte would otherwise end the text after "ab".
	writeFile("present.bin", std::string("ab\0cd", 5));
	uint8* present = nullptr;
	uint8* missing = nullptr;
	// Starts true to show that queueing the signal clears it.
	bool signal = true;

	holdWorker();
	manager->queueFileLoad("present.bin", &present);
	manager->queueFileLoad("missing.bin", &missing);
	manager->queueSignal(&signal);
	EXPECT_FALSE(polledFlag(&signal)); // set false at once
	// Two loads and the signal; the held task is running and no longer counts as waiting.
	EXPECT_EQ(manager->getWaitingTaskCount(), 3u);
	EXPECT_EQ(polled(&present), nullptr);

	gate.open();
	ASSERT_TRUE(waitUntil([&] { return polledFlag(&signal); }));
	// A destination has three states: null while nothing has been loaded, the failure marker, or a
	// buffer that the caller must free with delete[]. The marker is no buffer and must not be
	// freed.
	ASSERT_NE(present, nullptr);
	ASSERT_NE(present, asyncLoadFailed());
	EXPECT_EQ(std::string(reinterpret_cast<char*>(present), 5), std::string("ab\0cd", 5));
	delete[] present;
	EXPECT_EQ(missing, asyncLoadFailed());
	EXPECT_TRUE(capture.contains("AFM: Couldn't load 'missing.bin'"));
}

TEST_F(AsyncFileManagerTest, EmptyFileGivesAnEmptyBufferAndUnreadableOneTheFailureMarker)
{
	VXTEST::CTextLogCapture capture;
	writeFile("empty.bin", "");
	std::filesystem::create_directory("a_directory"); // opens, but reading it fails
	uint8* empty = nullptr;
	uint8* unreadable = nullptr;
	bool signal = false;
	manager->queueFileLoad("empty.bin", &empty);
	manager->queueFileLoad("a_directory", &unreadable);
	manager->queueSignal(&signal);
	ASSERT_TRUE(waitUntil([&] { return polledFlag(&signal); }));
	// An empty file still yields a buffer to free, although the log reports it as not read.
	ASSERT_NE(empty, nullptr);
	EXPECT_NE(empty, asyncLoadFailed());
	delete[] empty;
	EXPECT_TRUE(capture.contains("AFM: Couldn't read 'empty.bin'"));
	EXPECT_EQ(unreadable, asyncLoadFailed());
	EXPECT_TRUE(capture.contains("AFM: Couldn't read 'a_directory'"));
}

TEST_F(AsyncFileManagerTest, LoadWholeFileReadsExactlyTheFile)
{
	std::string big(300000, '\0');
	// The values step by 7 and wrap at 256, so neighbouring bytes differ and a read that slips by
	// a few bytes shows.
	for (size_t i = 0; i < big.size(); ++i)
		big[i] = char(i * 7);
	writeFile("big.bin", big);
	// Called directly, with no queue or signal. The result carries no length; the caller has to
	// know it.
	uint8* data = CAsyncFileManager::loadWholeFile("big.bin");
	ASSERT_NE(data, asyncLoadFailed());
	EXPECT_EQ(std::string(reinterpret_cast<char*>(data), big.size()), big);
	delete[] data;
}

TEST_F(AsyncFileManagerTest, MultipleLoadFillsEachDestinationInOrder)
{
	writeFile("second.bin", "xyz");
	uint8* first = nullptr;
	uint8* second = nullptr;
	bool signal = false;
	// Names and destinations are paired by position, and a file that fails does not stop the ones
	// after it.
	manager->queueMultipleFileLoad({"nothing_here.bin", "second.bin"}, {&first, &second});
	manager->queueSignal(&signal);
	ASSERT_TRUE(waitUntil([&] { return polledFlag(&signal); }));
	EXPECT_EQ(first, asyncLoadFailed());
	ASSERT_NE(second, asyncLoadFailed());
	EXPECT_EQ(std::string(reinterpret_cast<char*>(second), 3), "xyz");
	delete[] second;

	std::string name;
	// Built only for their names, never run. CancelLoadTask below finds its task by this text, and
	// getName() replaces what the string held.
	CAsyncFileManager::CMultipleFileLoad({"a", "b"}, {&first, &second}).getName(name);
	EXPECT_EQ(name, "MultipleFileLoad (a, b)");
	CAsyncFileManager::CFileLoad("a", &first).getName(name);
	EXPECT_EQ(name, "FileLoad (a)");
}

TEST_F(AsyncFileManagerTest, MultipleLoadWithMismatchedDestinationsIsRefused)
{
	VXTEST::CTextLogCapture capture;
	uint8* only = nullptr;
	// Two names with one destination: the whole request is dropped and not even "a" is queued.
	manager->queueMultipleFileLoad({"a", "b"}, {&only});
	EXPECT_EQ(manager->getWaitingTaskCount(), 0u);
	EXPECT_TRUE(capture.contains("refused"));
}

TEST_F(AsyncFileManagerTest, QueuedSignalsCanBeCancelled)
{
	// Behind a held task, so that the worker cannot have run it yet.
	CGate firstGate;
	std::atomic<bool> firstStarted{false};
	// Uses a gate of its own, because the fixture's must still be shut for holdWorker() below.
	manager->addLoadTask(new CGateTask(firstGate, firstStarted));
	bool first = true;
	manager->queueSignal(&first);
	EXPECT_FALSE(polledFlag(&first)); // false even though it was true
	firstGate.open();
	ASSERT_TRUE(waitUntil([&] { return polledFlag(&first); }));
	manager->cancelQueuedSignal(&first); // already run: nothing
	EXPECT_TRUE(polledFlag(&first));

	holdWorker();
	bool cancelled = false, other = false;
	manager->queueSignal(&cancelled);
	manager->queueSignal(&other);
	manager->cancelQueuedSignal(&cancelled);
	// Only the other signal is left.
	EXPECT_EQ(manager->getWaitingTaskCount(), 1u);
	gate.open();
	ASSERT_TRUE(waitUntil([&] { return polledFlag(&other); }));
	// A cancelled signal stays false for good, so nothing may go on waiting for it.
	EXPECT_FALSE(polledFlag(&cancelled));
}

TEST_F(AsyncFileManagerTest, CancelLoadTaskRemovesTheFirstMatchOrWaitsForTheRunningTask)
{
	// Picks a task by the name it reports.
	struct CMatchName : CAsyncFileManager::ICancelCallback
	{
		explicit CMatchName(std::string n) : Name(std::move(n)) {}
		bool shouldCancel(const IRunnable* task) const override
		{
			std::string name;
			task->getName(name);
			return name == Name;
		}
		std::string Name;
	};
	writeFile("kept.bin", "k");
	holdWorker();
	uint8* cancelled = nullptr;
	uint8* kept = nullptr;
	manager->queueFileLoad("gone.bin", &cancelled);
	manager->queueFileLoad("kept.bin", &kept);
	// True means that a waiting task was found and removed. Its destination is never written and
	// is still null at the end.
	EXPECT_TRUE(manager->cancelLoadTask(CMatchName("FileLoad (gone.bin)")));
	EXPECT_EQ(manager->getWaitingTaskCount(), 1u);

	// Nothing matches: the call returns once the held task is over.
	std::thread opener([&] { gate.open(); });
	// With no match the call blocks until the running task ends. That task waits at the gate, so
	// another thread has to open it; this one would wait for ever.
	EXPECT_FALSE(manager->cancelLoadTask(CMatchName("nothing")));
	opener.join();
	bool signal = false;
	// The kept load may still be under way, so its destination is read only after this signal.
	manager->queueSignal(&signal);
	ASSERT_TRUE(waitUntil([&] { return polledFlag(&signal); }));
	EXPECT_EQ(cancelled, nullptr);
	ASSERT_NE(kept, asyncLoadFailed());
	delete[] kept;
}

TEST(AsyncFileManagerSingleton, SharedThroughTheContextKey)
{
	IVyxContext::getInstance();
	CAsyncFileManager& manager = CAsyncFileManager::getInstance();
	// The context hands out the same object under this key, and nothing once the manager is
	// released.
	EXPECT_EQ(IVyxContext::getInstance().getSingletonPointer("CAsyncFileManager"), &manager);
	CAsyncFileManager::releaseInstance();
	EXPECT_EQ(IVyxContext::getInstance().getSingletonPointer("CAsyncFileManager"), nullptr);
}

} // namespace
