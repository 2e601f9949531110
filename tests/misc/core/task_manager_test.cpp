#include "vyx/misc/task_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "task_test_util.h"
#include "test_support.h"
#include "vyx/misc/app_context.h"

using namespace VXMISC;
using VXTEST::CGate;
using VXTEST::CRecordTask;
using VXTEST::waitUntil;

namespace
{

class CTestTaskManager : public CTaskManager
{
public:
	// Read through the base: the destructor of the base is running when the test looks.
	static bool runFlag(CTaskManager* manager) { return manager->*(&CTestTaskManager::_RunFlag); }
};

class TaskManagerTest : public testing::Test
{
protected:
	void SetUp() override { IVyxContext::getInstance(); }

	// A task that holds the worker until the gate opens.
	CRecordTask* startBlocker(CTaskManager& manager)
	{
		tasks.emplace_back(new CRecordTask(-1, order, mutex, &gate));
		manager.addTask(tasks.back().get(), 0);
		EXPECT_TRUE(waitUntil([&] { return tasks.back()->Started.load(); }));
		return tasks.back().get();
	}
	CRecordTask* task(int id)
	{
		tasks.emplace_back(new CRecordTask(id, order, mutex));
		return tasks.back().get();
	}
	std::vector<int> ran()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return order;
	}

	std::vector<int> order;
	std::mutex mutex;
	CGate gate;
	std::vector<std::unique_ptr<CRecordTask>> tasks;
};

TEST_F(TaskManagerTest, RunsSmallestPriorityFirstAndEqualOnesInQueueOrder)
{
	struct Case
	{
		std::vector<float> priorities;
		std::vector<int> expected; // ids (indices into priorities) in running order
	};
	const Case cases[] = {
	    {{3, 1, 2}, {1, 2, 0}},
	    {{0, 0, 0, 0}, {0, 1, 2, 3}},
	    {{2, 1, 2, 1}, {1, 3, 0, 2}},
	    {{-1.5f, 7, -2}, {2, 0, 1}},
	};
	for (const Case& c : cases)
	{
		order.clear();
		CTaskManager manager;
		CGate localGate;
		CRecordTask blocker(-1, order, mutex, &localGate);
		manager.addTask(&blocker, 0);
		ASSERT_TRUE(waitUntil([&] { return blocker.Started.load(); }));
		for (size_t i = 0; i < c.priorities.size(); ++i)
			manager.addTask(task(int(i)), c.priorities[i]);
		EXPECT_EQ(manager.getWaitingTaskCount(), c.priorities.size());
		localGate.open();
		ASSERT_TRUE(waitUntil([&] { return ran().size() == c.expected.size() + 1; }));
		std::vector<int> expected(1, -1);
		expected.insert(expected.end(), c.expected.begin(), c.expected.end());
		EXPECT_EQ(ran(), expected);
		manager.waitCurrentTaskToComplete();
	}
}

TEST_F(TaskManagerTest, TaskAddedWhileAnotherRunsCompetesWithWhatIsWaitingThen)
{
	CTaskManager manager;
	startBlocker(manager);
	manager.addTask(task(5), 5);
	manager.addTask(task(4), 4); // added during the blocker: runs before 5
	gate.open();
	ASSERT_TRUE(waitUntil([&] { return ran().size() == 3; }));
	EXPECT_EQ(ran(), (std::vector<int>{-1, 4, 5}));
	manager.waitCurrentTaskToComplete();
}

TEST_F(TaskManagerTest, DumpShowsDoneCurrentAndWaitingLines)
{
	CTaskManager manager;
	for (int i = 0; i < 25; ++i)
		manager.addTask(task(i), 0);
	ASSERT_TRUE(waitUntil([&] { return ran().size() == 25; }));
	manager.waitCurrentTaskToComplete();

	std::vector<std::string> lines;
	manager.dump(lines);
	ASSERT_EQ(lines.size(), 20u);
	EXPECT_EQ(lines.front(), "Done : Task24 0.000000");
	EXPECT_EQ(lines.back(), "Done : Task5 0.000000");

	manager.clearDump();
	CRecordTask* blocker = startBlocker(manager);
	(void)blocker;
	manager.addTask(task(7), 2.5f);
	manager.dump(lines);
	EXPECT_EQ(lines, (std::vector<std::string>{"Current : Task-1 0.000000", "Waiting : Task7 2.500000"}));
	gate.open();
	ASSERT_TRUE(waitUntil([&] { return ran().size() == 27; }));
	manager.waitCurrentTaskToComplete();
	manager.dump(lines);
	EXPECT_EQ(lines, (std::vector<std::string>{"Done : Task7 2.500000", "Done : Task-1 0.000000"}));
}

TEST_F(TaskManagerTest, DeleteTaskRemovesOnlyWaitingTasks)
{
	CTaskManager manager;
	CRecordTask* blocker = startBlocker(manager);
	CRecordTask* waiting = task(1);
	manager.addTask(waiting, 0);
	EXPECT_FALSE(manager.deleteTask(blocker)); // running
	EXPECT_TRUE(manager.deleteTask(waiting));
	EXPECT_FALSE(manager.deleteTask(waiting)); // no longer queued
	EXPECT_FALSE(manager.deleteTask(task(2))); // never queued
	EXPECT_EQ(manager.getWaitingTaskCount(), 0u);
	gate.open();
	ASSERT_TRUE(waitUntil([&] { return blocker->Finished.load(); }));
	manager.waitCurrentTaskToComplete();
	EXPECT_EQ(ran(), (std::vector<int>{-1}));
	EXPECT_FALSE(waiting->Started);
}

TEST_F(TaskManagerTest, WaitCurrentTaskToCompleteReturnsOnceTheRunningTaskEnds)
{
	CTaskManager manager;
	const auto start = std::chrono::steady_clock::now();
	manager.waitCurrentTaskToComplete(); // idle: returns at once
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));

	CRecordTask* blocker = startBlocker(manager);
	std::thread opener([&] { gate.open(); });
	manager.waitCurrentTaskToComplete();
	EXPECT_TRUE(blocker->Finished);
	opener.join();
}

TEST_F(TaskManagerTest, PriorityCallbackReordersTheQueue)
{
	struct CLatestFirst : ITaskPriorityCallback
	{
		float computeTaskPriority(const IRunnable& runnable) override
		{
			return -float(static_cast<const CRecordTask&>(runnable).Id);
		}
	} latestFirst;
	CTaskManager manager;
	startBlocker(manager);
	manager.registerTaskPriorityCallback(&latestFirst);
	for (int i = 0; i < 4; ++i)
		manager.addTask(task(i), float(i)); // the given priorities would run 0 first
	gate.open();
	ASSERT_TRUE(waitUntil([&] { return ran().size() == 5; }));
	EXPECT_EQ(ran(), (std::vector<int>{-1, 3, 2, 1, 0}));
	manager.registerTaskPriorityCallback(nullptr);
	manager.waitCurrentTaskToComplete();
}

TEST_F(TaskManagerTest, DestructionWaitsForTheRunningTaskAndNeverStartsQueuedOnes)
{
	auto manager = std::make_unique<CTestTaskManager>();
	CRecordTask* blocker = startBlocker(*manager);
	CRecordTask* queued = task(1);
	manager->addTask(queued, 0);

	// Opens the gate once the destructor has asked the worker to stop.
	CTaskManager* raw = manager.get();
	std::thread opener(
	    [&]
	    {
		    waitUntil([&] { return !CTestTaskManager::runFlag(raw); });
		    gate.open();
	    });
	VXTEST::CAssertCounter asserts;
	manager.reset();
	opener.join();
	EXPECT_EQ(asserts.count(), 1u); // the queue was not emptied first
	EXPECT_EQ(VXTEST::lastAssertExpression(), "acces.value().empty()");
	EXPECT_TRUE(blocker->Finished);
	EXPECT_FALSE(queued->Started);
}

TEST_F(TaskManagerTest, TaskThatThrowsDoesNotStopTheWorker)
{
	struct CThrowing : IRunnable
	{
		void run() override { throw std::runtime_error("boom"); }
	} throwing;
	CTaskManager manager;
	manager.addTask(&throwing, 0);
	manager.addTask(task(1), 1);
	ASSERT_TRUE(waitUntil([&] { return ran().size() == 1; }));
	manager.waitCurrentTaskToComplete();
}

} // namespace
