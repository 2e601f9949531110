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
		// The jobs of one calculation come in runs a few milliseconds apart: a helper keeps
		// watching for the next for a while before it sleeps, so as not to wake late for it.
		const auto spinEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(1500);
		while (_Owner._Published.load(std::memory_order_acquire) == seen &&
		       std::chrono::steady_clock::now() < spinEnd)
			std::this_thread::yield();
		std::shared_ptr<SRun> current;
		{
			std::unique_lock<std::mutex> lock(_Owner._Mutex);
			_Owner._Wake.wait(lock, [&] { return _Owner._Quit || _Owner._Generation != seen; });
			if (_Owner._Quit)
				return;
			seen = _Owner._Generation;
			current = _Owner._Run;
		}
		if (current)
			_Owner.work(*current, false);
	}
}

void CLumelWorkers::work(SRun& run, bool caller)
{
	auto lastPump = std::chrono::steady_clock::now();
	for (;;)
	{
		const size_t first = run.Next.fetch_add(run.Chunk, std::memory_order_relaxed);
		if (first >= run.Count)
			return;
		const size_t last = std::min(run.Count, first + run.Chunk);
		size_t finished = last - first;
		try
		{
			for (size_t i = first; i < last; ++i)
				(*run.Job)(i);
		}
		catch (...)
		{
			std::lock_guard<std::mutex> lock(_Mutex);
			if (!run.Error)
				run.Error = std::current_exception();
			// The jobs left are dropped: counted as done.
			const size_t taken = run.Next.exchange(run.Count, std::memory_order_relaxed);
			if (taken < run.Count)
				finished += run.Count - taken;
		}
		if (run.Done.fetch_add(finished, std::memory_order_acq_rel) + finished == run.Count)
		{
			std::lock_guard<std::mutex> lock(_Mutex);
			_Done.notify_all();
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
	auto current = std::make_shared<SRun>();
	current->Job = &job;
	current->Count = count;
	current->Chunk = chunk != 0 ? chunk : std::clamp<size_t>(count / (size_t(threadCount()) * 16), 1, 64);
	if (!_Threads.empty())
	{
		{
			std::lock_guard<std::mutex> lock(_Mutex);
			_Run = current;
			_Published.store(++_Generation, std::memory_order_release);
		}
		_Wake.notify_all();
	}
	work(*current, true);
	{
		std::unique_lock<std::mutex> lock(_Mutex);
		_Done.wait(lock, [&] { return current->Done.load(std::memory_order_acquire) == count; });
		_Run.reset();
	}
	if (current->Error)
		std::rethrow_exception(current->Error);
}
