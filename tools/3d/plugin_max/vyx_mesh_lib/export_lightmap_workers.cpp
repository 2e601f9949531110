#include "export_lightmap_workers.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

using namespace VXMISC;

namespace
{

uint32 resolvedThreads(uint32 threads)
{
	return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

// A few cycles' wait that keeps the thread on its core.
void pauseBriefly()
{
	for (int i = 0; i < 16; ++i)
	{
#if defined(__x86_64__) || defined(__i386__)
		__builtin_ia32_pause();
#else
		std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
	}
}

// The mutex taken by trying for a while before sleeping on it: its holders keep it briefly, and
// a thread that sleeps on it wakes long after it is free. Between tries the thread keeps its
// core: on a busy machine a yield may give it away for a whole time slice.
void lockSoon(std::unique_lock<std::mutex>& lock)
{
	constexpr int Tries = 100;
	for (int i = 0; i < Tries; ++i)
	{
		if (lock.try_lock())
			return;
		pauseBriefly();
	}
	lock.lock();
}

// The run whose job this thread is in, if any.
thread_local void* tRunning = nullptr;
// The rank a CRank gives the runs this thread starts; -1: none.
thread_local sint64 tRank = -1;

// The workers kept between uses, when none is using them. Made on first use, so that they are
// stopped before the thread layer at exit.
struct SKept
{
	std::mutex Mutex;
	std::unique_ptr<CLumelWorkers> Workers;
};
SKept& kept()
{
	static SKept k;
	return k;
}

} // namespace

CLumelWorkers::CRank::CRank(uint32 rank) : _Outer(tRank)
{
	tRank = rank;
}

CLumelWorkers::CRank::~CRank()
{
	tRank = _Outer;
}

CLumelWorkers::TUse CLumelWorkers::acquire(uint32 threads, std::function<void()> pump)
{
	// One thread has no helper to keep: the kept helpers stay for the next use that has some.
	if (resolvedThreads(threads) < 2)
		return TUse(new CLumelWorkers(1, std::move(pump)));
	SKept& k = kept();
	std::unique_ptr<CLumelWorkers> workers;
	{
		std::lock_guard<std::mutex> lock(k.Mutex);
		workers.swap(k.Workers);
	}
	if (workers && workers->_ThreadCount != resolvedThreads(threads))
		workers.reset();
	if (!workers)
		return TUse(new CLumelWorkers(threads, std::move(pump)));
	{
		std::lock_guard<std::mutex> lock(workers->_Mutex);
		workers->_Pump = std::move(pump);
		workers->_Caller = std::this_thread::get_id();
		// Sleeping helpers are woken now, before any run is published: they watch for the first
		// while the caller prepares it, rather than wake once it has come.
		workers->_Published.store(++workers->_Generation, std::memory_order_release);
	}
	workers->_Wake.notify_all();
	return TUse(workers.release());
}

void CLumelWorkers::SRelease::operator()(CLumelWorkers* workers) const
{
	std::unique_ptr<CLumelWorkers> released(workers);
	{
		std::lock_guard<std::mutex> lock(workers->_Mutex);
		workers->_Pump = nullptr;
	}
	if (workers->_ThreadCount < 2)
		return;
	SKept& k = kept();
	std::lock_guard<std::mutex> lock(k.Mutex);
	if (!k.Workers)
		k.Workers.swap(released);
}

CLumelWorkers::CLumelWorkers(uint32 threads, std::function<void()> pump)
    : _Pump(std::move(pump)), _Caller(std::this_thread::get_id())
{
	threads = resolvedThreads(threads);
	_ThreadCount = threads;
	if (threads < 2)
		return;
	// The helpers start one another, two each, while the caller goes on.
	std::unique_lock<std::mutex> lock(_Mutex);
	_Wanted = threads - 1;
	startHelper(1, lock);
}

void CLumelWorkers::startHelper(uint32 index, std::unique_lock<std::mutex>& lock)
{
	_Helpers.push_back(std::make_unique<CHelper>(*this, index));
	CHelper* helper = _Helpers.back().get();
	// One for the thread kept below, one for the helpers it starts.
	_Starting += 2;
	lock.unlock();
	std::unique_ptr<IThread> thread(IThread::create(helper));
	bool started = true;
	try
	{
		thread->start();
	}
	catch (const EThread&)
	{
		// Fewer helpers then: the other threads do what it would have done.
		started = false;
	}
	lock.lock();
	if (started)
	{
		_Threads.push_back(std::move(thread));
		--_Starting;
	}
	else
		_Starting -= 2;
	_StartedCondition.notify_all();
}

void CLumelWorkers::startHelpers(uint32 index)
{
	std::unique_lock<std::mutex> lock(_Mutex);
	for (const uint32 child : {2 * index, 2 * index + 1})
		if (child <= _Wanted && !_Quit)
			startHelper(child, lock);
	--_Starting;
	_StartedCondition.notify_all();
}

CLumelWorkers::~CLumelWorkers()
{
	{
		std::unique_lock<std::mutex> lock(_Mutex);
		_StartedCondition.wait(lock, [&] { return _Starting == 0; });
		_Quit = true;
		// Helpers watching for runs stop watching now.
		_Published.store(++_Generation, std::memory_order_release);
	}
	_Wake.notify_all();
	// Helpers finish the job they are in; the jobs nobody took are dropped.
	for (std::unique_ptr<IThread>& thread : _Threads)
		thread->wait();
	_Threads.clear();
}

void CLumelWorkers::CHelper::run()
{
	_Owner.startHelpers(_Index);
	uint64 seen = 0;
	std::vector<std::shared_ptr<SRun>> runs;
	for (;;)
	{
		// Most runs of one calculation come within a few hundred microseconds of the last: a
		// helper keeps watching for the next that long before it sleeps, so as not to wake late
		// for it. Not longer: on a busy machine a watching helper takes turns on its core with
		// the threads that still hold jobs.
		const auto spinEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
		while (_Owner._Published.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < spinEnd)
			std::this_thread::yield();
		bool slept = false;
		{
			std::unique_lock<std::mutex> lock(_Owner._Mutex, std::defer_lock);
			lockSoon(lock);
			while (!_Owner._Quit && _Owner._Generation == seen)
			{
				_Owner._Wake.wait(lock);
				slept = true;
			}
			if (_Owner._Quit)
				return;
			seen = _Owner._Generation;
			runs = _Owner._Runs;
		}
		// A run wakes one sleeping helper, which wakes the others: the thread that published
		// it goes on at once.
		if (slept)
			_Owner._Wake.notify_all();
		// A run that came meanwhile may be of a lower rank: the runs are looked at again.
		uint64 checked = seen;
		for (const std::shared_ptr<SRun>& run : runs)
		{
			_Owner.work(*run, &checked);
			if (_Owner._Published.load(std::memory_order_acquire) != seen)
				break;
		}
		runs.clear();
	}
}

void CLumelWorkers::work(SRun& run, uint64* checked, const SRun* until)
{
	const bool caller = std::this_thread::get_id() == _Caller;
	auto lastPump = std::chrono::steady_clock::now();
	for (;;)
	{
		size_t first = run.Next.load(std::memory_order_relaxed);
		size_t last = 0;
		if (run.Guided)
		{
			// Pieces shrink towards the run's end, so that no thread holds a long tail while
			// the others wait for it.
			do
			{
				if (first >= run.Count)
					return;
				const size_t piece = std::clamp<size_t>((run.Count - first) / (size_t(_ThreadCount) * 2), 1, run.Chunk);
				last = first + piece;
			} while (!run.Next.compare_exchange_weak(first, last, std::memory_order_relaxed));
		}
		else
		{
			if (first >= run.Count)
				return;
			first = run.Next.fetch_add(run.Chunk, std::memory_order_relaxed);
			if (first >= run.Count)
				return;
			last = std::min(run.Count, first + run.Chunk);
		}
		size_t finished = last - first;
		void* const outer = tRunning;
		tRunning = &run;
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
		tRunning = outer;
		if (run.Done.fetch_add(finished, std::memory_order_acq_rel) + finished == run.Count)
		{
			std::unique_lock<std::mutex> lock(_Mutex, std::defer_lock);
			lockSoon(lock);
			_Done.notify_all();
		}
		if (caller && _Pump && std::chrono::steady_clock::now() - lastPump > std::chrono::milliseconds(50))
		{
			_Pump();
			lastPump = std::chrono::steady_clock::now();
		}
		if (until && until->Done.load(std::memory_order_acquire) == until->Count)
			return;
		if (checked && _Published.load(std::memory_order_acquire) != *checked)
		{
			std::unique_lock<std::mutex> lock(_Mutex, std::defer_lock);
			lockSoon(lock);
			*checked = _Generation;
			for (const std::shared_ptr<SRun>& other : _Runs)
			{
				if (other->Rank >= run.Rank)
					break;
				if (other->Next.load(std::memory_order_relaxed) < other->Count)
					return;
			}
		}
	}
}

std::shared_ptr<CLumelWorkers::SRun> CLumelWorkers::publish(const std::function<void(size_t)>& job, size_t count,
                                                            size_t chunk, EJobs jobs, std::function<void(size_t)> owned)
{
	auto current = std::make_shared<SRun>();
	if (tRunning)
	{
		// A thread waiting for this run could be one that took the job from a wait of its own.
		if (static_cast<SRun*>(tRunning)->Short)
			throw std::logic_error("a short job of the lumel workers started a run");
		current->Parent = static_cast<SRun*>(tRunning)->shared_from_this();
	}
	current->Short = jobs == Short;
	current->Rank = tRank >= 0 ? uint32(tRank) : current->Parent ? current->Parent->Rank : 0;
	current->Owned = std::move(owned);
	current->Job = current->Owned ? &current->Owned : &job;
	current->Count = count;
	current->Guided = chunk == 0;
	current->Chunk = chunk != 0 ? chunk : std::clamp<size_t>(count / (size_t(threadCount()) * 16), 1, 64);
	if (_ThreadCount > 1)
	{
		{
			std::unique_lock<std::mutex> lock(_Mutex, std::defer_lock);
			lockSoon(lock);
			_Runs.insert(std::upper_bound(_Runs.begin(), _Runs.end(), current->Rank,
			                              [](uint32 rank, const std::shared_ptr<SRun>& run)
			                              { return rank < run->Rank; }),
			             current);
			_Published.store(++_Generation, std::memory_order_release);
		}
		_Wake.notify_one();
		// Threads waiting for their runs take jobs of this one too.
		_Done.notify_all();
	}
	return current;
}

void CLumelWorkers::finish(const std::shared_ptr<SRun>& current)
{
	const bool caller = std::this_thread::get_id() == _Caller;
	{
		std::unique_lock<std::mutex> lock(_Mutex, std::defer_lock);
		lockSoon(lock);
		auto done = [&] { return current->Done.load(std::memory_order_acquire) == current->Count; };
		// Meanwhile the jobs left of the runs that the current run's jobs published (they came
		// after it) are taken, newest first. A job of any other run may be long (a whole task,
		// another smoothing group's pass), and would hold this thread long after the current
		// run is done: the others are the idle helpers' to take, short ones aside.
		auto published = [&](const SRun& run)
		{
			for (const SRun* p = run.Parent.get(); p; p = p->Parent.get())
				if (p == current.get())
					return true;
			return false;
		};
		// Jobs of short runs end soon, whichever run they are of: they are taken after those,
		// the lowest rank first.
		auto other = [&]() -> std::shared_ptr<SRun>
		{
			auto left = [&](const std::shared_ptr<SRun>& run)
			{ return run != current && run->Next.load(std::memory_order_relaxed) < run->Count; };
			for (auto it = _Runs.rbegin(); it != _Runs.rend(); ++it)
				if (left(*it) && published(**it))
					return *it;
			for (const std::shared_ptr<SRun>& run : _Runs)
				if (left(run) && run->Short)
					return run;
			return nullptr;
		};
		auto ready = [&] { return done() || other() != nullptr; };
		bool watched = false;
		while (!done())
		{
			if (const std::shared_ptr<SRun> run = other())
			{
				lock.unlock();
				work(*run, nullptr, current.get());
				lockSoon(lock);
				continue;
			}
			// The jobs left are run by other threads, and most end soon: they are watched for a
			// while before the thread sleeps (a new run ends the watch), as a sleeping thread
			// wakes late. The watch keeps the core, as a yield on a busy machine may give it away
			// for a time slice after the jobs have ended.
			if (!watched)
			{
				watched = true;
				const uint64 seen = _Published.load(std::memory_order_acquire);
				lock.unlock();
				const auto watchEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
				while (!done() && _Published.load(std::memory_order_acquire) == seen &&
				       std::chrono::steady_clock::now() < watchEnd)
					pauseBriefly();
				lockSoon(lock);
				continue;
			}
			// The caller keeps the progress window alive while a helper runs a long job.
			if (caller && _Pump)
			{
				if (!_Done.wait_for(lock, std::chrono::milliseconds(50), ready))
				{
					lock.unlock();
					_Pump();
					lockSoon(lock);
				}
			}
			else
				_Done.wait(lock, ready);
		}
		const auto at = std::find(_Runs.begin(), _Runs.end(), current);
		if (at != _Runs.end())
			_Runs.erase(at);
	}
	if (current->Error)
		std::rethrow_exception(current->Error);
}

void CLumelWorkers::run(size_t count, const std::function<void(size_t)>& job, size_t chunk, EJobs jobs)
{
	if (count == 0)
		return;
	const std::shared_ptr<SRun> current = publish(job, count, chunk, jobs);
	work(*current);
	finish(current);
}

CLumelWorkers::CTask CLumelWorkers::start(std::function<void()> job)
{
	CTask task;
	task._Owner = this;
	std::function<void(size_t)> owned = [job = std::move(job)](size_t) { job(); };
	task._Run = publish(owned, 1, 1, MayWait, std::move(owned));
	return task;
}

CLumelWorkers::CTask CLumelWorkers::start(size_t count, std::function<void(size_t)> job, size_t chunk, EJobs jobs)
{
	CTask task;
	if (count == 0)
		return task;
	task._Owner = this;
	std::function<void(size_t)> owned = std::move(job);
	task._Run = publish(owned, count, chunk, jobs, std::move(owned));
	return task;
}

void CLumelWorkers::CTask::wait()
{
	if (!_Run)
		return;
	const std::shared_ptr<SRun> run = std::move(_Run);
	_Run.reset();
	_Owner->work(*run);
	_Owner->finish(run);
}

CLumelWorkers::CTask::~CTask()
{
	try
	{
		wait();
	}
	catch (...)
	{
	}
}
