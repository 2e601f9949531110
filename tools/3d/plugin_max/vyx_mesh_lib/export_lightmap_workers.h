// The threads of one lightmap calculation: jobs spread over helper threads and the caller's
// thread, which keeps the progress window alive while they run.
#ifndef VX_EXPORT_LIGHTMAP_WORKERS_H
#define VX_EXPORT_LIGHTMAP_WORKERS_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "vyx/misc/types_vx.h"
#include "vyx/misc/win_thread.h"

class CLumelWorkers
{
	struct SRun;

public:
	// threads in all, the caller's included (0: one per processor); pump is called on the
	// caller's thread now and then while jobs run.
	CLumelWorkers(VXMISC::uint32 threads, std::function<void()> pump);
	// Waits for the jobs started, then stops and joins the helper threads.
	~CLumelWorkers();
	CLumelWorkers(const CLumelWorkers&) = delete;
	CLumelWorkers& operator=(const CLumelWorkers&) = delete;

	VXMISC::uint32 threadCount() const { return _ThreadCount; }

	// Workers kept from one calculation to the next, so that their threads start once: threads
	// as for the constructor; pump and the calling thread are those of this use. A use while
	// another lasts gets workers of its own; a use on one thread leaves the kept ones be.
	struct SRelease
	{
		void operator()(CLumelWorkers* workers) const;
	};
	using TUse = std::unique_ptr<CLumelWorkers, SRelease>;
	static TUse acquire(VXMISC::uint32 threads, std::function<void()> pump);

	// What the jobs of a run may do. Short: they start no run and no task, wait for nothing
	// and end soon, so that a thread waiting for any run may take them (a job that starts a
	// run throws std::logic_error). Others are taken, while their thread waits, only by the
	// threads waiting for the runs their jobs started.
	enum EJobs
	{
		MayWait,
		Short
	};
	// Calls job(i) for every i below count, spread over the threads, and returns once every
	// call has returned. The first exception a job throws is thrown here, after the others.
	// chunk: how many indices a thread takes at a time (0: a share of count, smaller pieces
	// towards the end, so that a thread pushed off its core holds little). Any thread may
	// call it, a job too: the runs of several callers share the helpers.
	void run(size_t count, const std::function<void(size_t)>& job, size_t chunk = 0, EJobs jobs = MayWait);

	// A job started on a helper while the caller goes on; wait() (or the destructor) returns
	// once it has run, on the caller's thread when no helper took it first.
	class CTask
	{
	public:
		CTask() = default;
		CTask(CTask&&) = default;
		CTask& operator=(CTask&&) = delete;
		// Waits, errors dropped.
		~CTask();
		// Returns once the job has run; rethrows what it threw.
		void wait();

	private:
		friend class CLumelWorkers;
		CLumelWorkers* _Owner = nullptr;
		std::shared_ptr<SRun> _Run;
	};
	// The rank of the runs and tasks the thread starts while it lasts (else a job's runs take
	// the rank of the job's run; 0 outside jobs): the threads take jobs of the runs of lower
	// rank first, of older runs among equals. A calculation's longest parts come first so.
	class CRank
	{
	public:
		explicit CRank(VXMISC::uint32 rank);
		~CRank();
		CRank(const CRank&) = delete;
		CRank& operator=(const CRank&) = delete;

	private:
		VXMISC::sint64 _Outer;
	};

	// What the job uses must outlive the task.
	CTask start(std::function<void()> job);
	// A run started while the caller goes on; wait() takes the jobs left, then returns as run
	// does.
	CTask start(size_t count, std::function<void(size_t)> job, size_t chunk, EJobs jobs);

private:
	class CHelper : public VXMISC::IRunnable
	{
	public:
		CHelper(CLumelWorkers& owner, VXMISC::uint32 index) : _Owner(owner), _Index(index) {}
		void run() override;
		void getName(std::string& result) const override { result = "lumel worker"; }

	private:
		CLumelWorkers& _Owner;
		// From 1; helper i starts helpers 2i and 2i + 1.
		VXMISC::uint32 _Index;
	};

	// One call of run: the helpers that wake late find its indices taken and leave it, so
	// the caller waits only for the jobs, never for a helper the system has not run yet.
	struct SRun : std::enable_shared_from_this<SRun>
	{
		// The run whose job published this one, if any.
		std::shared_ptr<SRun> Parent;
		const std::function<void(size_t)>* Job = nullptr;
		// The job of a task, which Job then points to.
		std::function<void(size_t)> Owned;
		size_t Count = 0;
		size_t Chunk = 1;
		// Chunk is the largest piece, smaller ones towards the end.
		bool Guided = false;
		// Its jobs are short: any waiting thread takes them.
		bool Short = false;
		VXMISC::uint32 Rank = 0;
		std::atomic<size_t> Next{0};
		std::atomic<size_t> Done{0};
		std::exception_ptr Error;
	};

	// owned: the job kept by the run (job is then ignored).
	std::shared_ptr<SRun> publish(const std::function<void(size_t)>& job, size_t count, size_t chunk, EJobs jobs,
	                              std::function<void(size_t)> owned = {});
	// Takes jobs of the run until none is left, pumping now and then on the caller's thread.
	// checked, for a helper: the last generation of runs it looked at; between two pieces of jobs
	// the helper leaves the run when a run of a lower rank with jobs left has come since.
	void work(SRun& run, VXMISC::uint64* checked = nullptr);
	// Until every job of the run has returned; removes it from the runs and rethrows its error.
	// Meanwhile the thread takes jobs of the runs that the run's jobs published, then of short
	// runs.
	void finish(const std::shared_ptr<SRun>& run);
	// Starts helper index (from 1); lock holds _Mutex, let go of while the thread starts.
	void startHelper(VXMISC::uint32 index, std::unique_lock<std::mutex>& lock);
	// On helper index's thread: starts the helpers it starts.
	void startHelpers(VXMISC::uint32 index);

	std::function<void()> _Pump;
	// Changed by acquire while a helper may still be leaving a finished run.
	std::atomic<std::thread::id> _Caller;
	std::mutex _Mutex;
	std::condition_variable _Wake;
	std::condition_variable _Done;
	// Under _Mutex: the helpers, the runs not finished yet, by rank, then in the order they came.
	std::vector<std::unique_ptr<CHelper>> _Helpers;
	std::vector<std::unique_ptr<VXMISC::IThread>> _Threads;
	std::vector<std::shared_ptr<SRun>> _Runs;
	VXMISC::uint64 _Generation = 0;
	// _Generation, read by helpers that wait a little before they sleep.
	std::atomic<VXMISC::uint64> _Published{0};
	bool _Quit = false;
	// Helpers wanted in all, and the starts not finished: a helper's thread not yet kept, the
	// helpers it starts not yet started.
	VXMISC::uint32 _Wanted = 0;
	VXMISC::uint32 _Starting = 0;
	std::condition_variable _StartedCondition;
	VXMISC::uint32 _ThreadCount = 1;
};

#endif
