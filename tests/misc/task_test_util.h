// Helpers of the worker-thread tests: bounded waits and tasks that record or block.
#ifndef VX_TEST_TASK_TEST_UTIL_H
#define VX_TEST_TASK_TEST_UTIL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vyx/misc/win_thread.h"

namespace VXTEST
{

// Polls pred until it holds or the deadline passes; the result is the last answer.
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (!pred())
	{
		if (std::chrono::steady_clock::now() > deadline)
			return pred();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

// A gate the worker blocks on until the test opens it (bounded, so a failing test cannot hang).
class CGate
{
public:
	void open()
	{
		std::lock_guard<std::mutex> lock(_Mutex);
		_Open = true;
		_Cond.notify_all();
	}
	bool wait(int timeoutMs = 5000)
	{
		std::unique_lock<std::mutex> lock(_Mutex);
		return _Cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return _Open; });
	}

private:
	std::mutex _Mutex;
	std::condition_variable _Cond;
	bool _Open = false;
};

// Holds the worker until the gate opens; deletes itself like every loader task.
class CHoldTask : public VXMISC::IRunnable
{
public:
	CHoldTask(CGate& gate, std::atomic<bool>& started) : _Gate(gate), _Started(started) {}
	void run() override
	{
		_Started = true;
		_Gate.wait();
		delete this;
	}

private:
	CGate& _Gate;
	std::atomic<bool>& _Started;
};

// Records its id in a shared order; optionally blocks on a gate first.
class CRecordTask : public VXMISC::IRunnable
{
public:
	CRecordTask(int id, std::vector<int>& order, std::mutex& mutex, CGate* gate = nullptr, bool selfDelete = false)
	    : Id(id), _Order(order), _Mutex(mutex), _Gate(gate), _SelfDelete(selfDelete)
	{
	}
	void run() override
	{
		Started = true;
		if (_Gate != nullptr)
			_Gate->wait();
		{
			std::lock_guard<std::mutex> lock(_Mutex);
			_Order.push_back(Id);
		}
		Finished = true;
		if (_SelfDelete)
			delete this;
	}
	void getName(std::string& result) const override { result = "Task" + std::to_string(Id); }

	int Id;
	std::atomic<bool> Started{false};
	std::atomic<bool> Finished{false};

private:
	std::vector<int>& _Order;
	std::mutex& _Mutex;
	CGate* _Gate;
	bool _SelfDelete;
};

} // namespace VXTEST

#endif
