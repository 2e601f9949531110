// A queue of tasks run one at a time, smallest priority value first, on one worker thread.
#ifndef VX_TASK_MANAGER_H
#define VX_TASK_MANAGER_H

#include <atomic>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "vyx/misc/mutex.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/win_thread.h"

namespace VXMISC
{

// A task that concerns a place in the world; a priority callback may read it.
class IRunnablePos : public IRunnable
{
public:
	CVector Position;
};

// Recomputes the priority of every waiting task before each choice of the worker.
class ITaskPriorityCallback
{
public:
	virtual ~ITaskPriorityCallback() {}
	virtual float computeTaskPriority(const IRunnable& runnable) = 0;
};

// The manager never deletes a task: queued, run or removed, it stays the caller's.
class CTaskManager : public IRunnable
{
public:
	// The worker thread starts with the first task (or start()), never inside a constructor.
	CTaskManager();
	// The owner empties the queue first; the task being run is waited for.
	~CTaskManager() override;

	// Starts the worker if it is not running; the object must be whole.
	void start();
	// Ends the worker after the task being run; a derived class calls it first in its
	// destructor, so that no member of it goes while the worker runs.
	void stop();

	// The worker loop.
	void run() override;

	void addTask(IRunnable* task, float priority = 0);
	// False when the task is not waiting (never queued, being run or already run).
	bool deleteTask(IRunnable* task);
	uint getWaitingTaskCount();
	// Returns once the worker runs no task; may be called holding the queue's lock, never from a task.
	void waitCurrentTaskToComplete();
	void dump(std::vector<std::string>& result);
	void clearDump();
	// Null removes it.
	void registerTaskPriorityCallback(ITaskPriorityCallback* callback);

	// The number of finished-task descriptions kept.
	static const uint32 MaxDoneTasks = 20;

protected:
	struct CWaitingTask
	{
		CWaitingTask(IRunnable* task, float priority) : Task(task), Priority(priority) {}
		IRunnable* Task;
		float Priority;
	};

	ITaskPriorityCallback* _PriorityCallback;
	CSynchronizedValue<std::string> _RunningTask;
	CSynchronizedValue<std::list<CWaitingTask>> _TaskQueue;
	CSynchronizedValue<std::deque<std::string>> _DoneTasks;
	IThread* _Thread;
	std::mutex _ThreadMutex;
	std::atomic<bool> _RunFlag;
	std::atomic<bool> _TaskRunning;

private:
	CTaskManager(const CTaskManager&) = delete;
	CTaskManager& operator=(const CTaskManager&) = delete;
};

} // namespace VXMISC

#endif
