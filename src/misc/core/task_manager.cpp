#include "vyx/misc/task_manager.h"

#include "vyx/misc/big_file.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

namespace
{
std::string describe(const IRunnable& task, float priority)
{
	std::string name;
	task.getName(name);
	return name + " " + toString("%f", double(priority));
}
} // namespace

CTaskManager::CTaskManager()
    : _PriorityCallback(nullptr), _RunningTask(""), _TaskQueue(""), _DoneTasks(""), _Thread(nullptr), _RunFlag(true),
      _TaskRunning(false)
{
	CSynchronizedValue<std::string>::CAccess running(_RunningTask);
	running.value().clear();
}

CTaskManager::~CTaskManager()
{
	stop();
}

void CTaskManager::start()
{
	std::lock_guard<std::mutex> lock(_ThreadMutex);
	if (_Thread != nullptr)
		return;
	// The worker calls run() through this object: it starts only once the object is whole.
	IThread* thread = IThread::create(this);
	try
	{
		thread->start();
	}
	catch (...)
	{
		delete thread;
		throw;
	}
	_Thread = thread;
}

void CTaskManager::stop()
{
	std::lock_guard<std::mutex> lock(_ThreadMutex);
	if (_Thread == nullptr)
		return;
	_RunFlag = false;
	while (!_RunFlag)
		sleepMs(10);

	{
		CSynchronizedValue<std::list<CWaitingTask>>::CAccess acces(_TaskQueue);
		vxassert(acces.value().empty());
	}
	_Thread->wait();
	delete _Thread;
	_Thread = nullptr;
}

void CTaskManager::run()
{
	while (_RunFlag)
	{
		IRunnable* task = nullptr;
		float priority = 0;
		{
			CSynchronizedValue<std::list<CWaitingTask>>::CAccess queue(_TaskQueue);
			std::list<CWaitingTask>& tasks = queue.value();
			if (!tasks.empty())
			{
				if (_PriorityCallback != nullptr)
					for (CWaitingTask& waiting : tasks)
						waiting.Priority = _PriorityCallback->computeTaskPriority(*waiting.Task);
				std::list<CWaitingTask>::iterator best = tasks.begin();
				for (std::list<CWaitingTask>::iterator it = tasks.begin(); it != tasks.end(); ++it)
					if (it->Priority < best->Priority)
						best = it;
				_TaskRunning = true;
				task = best->Task;
				priority = best->Priority;
				tasks.erase(best);
			}
		}

		if (task == nullptr)
		{
			sleepMs(10);
			continue;
		}

		{
			CSynchronizedValue<std::string>::CAccess running(_RunningTask);
			running.value() = describe(*task, priority);
		}

		try
		{
			task->run();
		}
		catch (const std::exception& e)
		{
			// A task must not throw; the worker goes on with the next one.
			vxwarning("TaskManager: a task ended with the exception '%s'", e.what());
		}
		catch (...)
		{
			vxwarning("TaskManager: a task ended with an unknown exception");
		}

		{
			CSynchronizedValue<std::string>::CAccess running(_RunningTask);
			CSynchronizedValue<std::deque<std::string>>::CAccess done(_DoneTasks);
			done.value().push_front(running.value());
			running.value().clear();
			if (done.value().size() > MaxDoneTasks)
				done.value().resize(MaxDoneTasks);
		}
		_TaskRunning = false;
	}

	CBigFile::getInstance().currentThreadFinished();
	_RunFlag = true;
}

void CTaskManager::addTask(IRunnable* task, float priority)
{
	{
		CSynchronizedValue<std::list<CWaitingTask>>::CAccess queue(_TaskQueue);
		queue.value().push_back(CWaitingTask(task, priority));
	}
	start();
}

bool CTaskManager::deleteTask(IRunnable* task)
{
	CSynchronizedValue<std::list<CWaitingTask>>::CAccess queue(_TaskQueue);
	for (std::list<CWaitingTask>::iterator it = queue.value().begin(); it != queue.value().end(); ++it)
		if (it->Task == task)
		{
			queue.value().erase(it);
			return true;
		}
	return false;
}

uint CTaskManager::getWaitingTaskCount()
{
	CSynchronizedValue<std::list<CWaitingTask>>::CAccess queue(_TaskQueue);
	return uint(queue.value().size());
}

void CTaskManager::waitCurrentTaskToComplete()
{
	while (_TaskRunning)
		sleepMs(10);
}

void CTaskManager::dump(std::vector<std::string>& result)
{
	CSynchronizedValue<std::string>::CAccess running(_RunningTask);
	CSynchronizedValue<std::list<CWaitingTask>>::CAccess queue(_TaskQueue);
	CSynchronizedValue<std::deque<std::string>>::CAccess done(_DoneTasks);

	result.clear();
	result.reserve(queue.value().size() + done.value().size() + 1);
	for (const std::string& description : done.value())
		result.push_back("Done : " + description);
	if (!running.value().empty())
		result.push_back("Current : " + running.value());
	for (const CWaitingTask& waiting : queue.value())
		result.push_back("Waiting : " + describe(*waiting.Task, waiting.Priority));
}

void CTaskManager::clearDump()
{
	CSynchronizedValue<std::deque<std::string>>::CAccess done(_DoneTasks);
	done.value().clear();
}

void CTaskManager::registerTaskPriorityCallback(ITaskPriorityCallback* callback)
{
	CSynchronizedValue<std::list<CWaitingTask>>::CAccess queue(_TaskQueue);
	_PriorityCallback = callback;
}

} // namespace VXMISC
