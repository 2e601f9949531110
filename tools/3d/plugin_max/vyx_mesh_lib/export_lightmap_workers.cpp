#include "export_lightmap_workers.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

using namespace VXMISC;

CLumelWorkers::CLumelWorkers(uint32 threads, std::function<void()> pump) : _Pump(std::move(pump))
{
	if (threads == 0)
		threads = std::max(1u, std::thread::hardware_concurrency());
	for (uint32 i = 1; i < threads; ++i)
	{
		_Helpers.push_back(std::make_unique<CHelper>(*this));
		std::unique_ptr<IThread> thread(IThread::create(_Helpers.back().get()));
		try
		{
			thread->start();
		}
		catch (const EThread&)
		{
			// Fewer helpers then: the caller's thread does what they would have done.
			_Helpers.pop_back();
			break;
		}
		_Threads.push_back(std::move(thread));
	}
}

CLumelWorkers::~CLumelWorkers()
{
	{
		std::lock_guard<std::mutex> lock(_Mutex);
		_Quit = true;
	}
	_Wake.notify_all();
	for (std::unique_ptr<IThread>& thread : _Threads)
		thread->wait();
	_Threads.clear();
}

void CLumelWorkers::CHelper::run()
{
	uint64 seen = 0;
	for (;;)
	{
		{
			std::unique_lock<std::mutex> lock(_Owner._Mutex);
			_Owner._Wake.wait(lock, [&] { return _Owner._Quit || _Owner._Generation != seen; });
			if (_Owner._Quit)
				return;
			seen = _Owner._Generation;
		}
		_Owner.work(false);
		std::lock_guard<std::mutex> lock(_Owner._Mutex);
		if (--_Owner._Busy == 0)
			_Owner._Done.notify_all();
	}
}

void CLumelWorkers::work(bool caller)
{
	auto lastPump = std::chrono::steady_clock::now();
	for (;;)
	{
		const size_t first = _Next.fetch_add(_Chunk, std::memory_order_relaxed);
		if (first >= _Count)
			return;
		const size_t last = std::min(_Count, first + _Chunk);
		try
		{
			for (size_t i = first; i < last; ++i)
				(*_Job)(i);
		}
		catch (...)
		{
			std::lock_guard<std::mutex> lock(_Mutex);
			if (!_Error)
				_Error = std::current_exception();
			// The jobs left are dropped.
			_Next.store(_Count, std::memory_order_relaxed);
		}
		if (caller && _Pump && std::chrono::steady_clock::now() - lastPump > std::chrono::milliseconds(50))
		{
			_Pump();
			lastPump = std::chrono::steady_clock::now();
		}
	}
}

void CLumelWorkers::run(size_t count, const std::function<void(size_t)>& job, size_t chunk)
{
	if (count == 0)
		return;
	_Job = &job;
	_Count = count;
	_Chunk = chunk != 0 ? chunk : std::clamp<size_t>(count / (size_t(threadCount()) * 16), 1, 64);
	_Next.store(0, std::memory_order_relaxed);
	_Error = nullptr;
	if (!_Threads.empty())
	{
		{
			std::lock_guard<std::mutex> lock(_Mutex);
			_Busy = uint32(_Threads.size());
			++_Generation;
		}
		_Wake.notify_all();
	}
	work(true);
	{
		std::unique_lock<std::mutex> lock(_Mutex);
		_Done.wait(lock, [&] { return _Busy == 0; });
	}
	_Job = nullptr;
	if (_Error)
		std::rethrow_exception(std::exchange(_Error, nullptr));
}
