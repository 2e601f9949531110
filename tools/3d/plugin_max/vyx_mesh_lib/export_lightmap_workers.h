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
#include <vector>

#include "vyx/misc/types_vx.h"
#include "vyx/misc/win_thread.h"

class CLumelWorkers
{
public:
	// threads in all, the caller's included (0: one per processor); pump is called on the
	// caller's thread now and then while jobs run.
	CLumelWorkers(VXMISC::uint32 threads, std::function<void()> pump);
	// Stops and joins the helper threads.
	~CLumelWorkers();
	CLumelWorkers(const CLumelWorkers&) = delete;
	CLumelWorkers& operator=(const CLumelWorkers&) = delete;

	VXMISC::uint32 threadCount() const { return VXMISC::uint32(_Threads.size()) + 1; }

	// Calls job(i) for every i below count, spread over the threads, and returns once every
	// call has returned. The first exception a job throws is thrown here, after the others.
	// chunk: how many indices a thread takes at a time (0: a share of count).
	void run(size_t count, const std::function<void(size_t)>& job, size_t chunk = 0);

private:
	class CHelper : public VXMISC::IRunnable
	{
	public:
		explicit CHelper(CLumelWorkers& owner) : _Owner(owner) {}
		void run() override;
		void getName(std::string& result) const override { result = "lumel worker"; }

	private:
		CLumelWorkers& _Owner;
	};

	// One call of run: the helpers that wake late find its indices taken and leave it, so
	// the caller waits only for the jobs, never for a helper the system has not run yet.
	struct SRun
	{
		const std::function<void(size_t)>* Job = nullptr;
		size_t Count = 0;
		size_t Chunk = 1;
		std::atomic<size_t> Next{0};
		std::atomic<size_t> Done{0};
		std::exception_ptr Error;
	};

	// Takes jobs of the run until none is left, pumping now and then on the caller's thread.
	void work(SRun& run, bool caller);

	std::function<void()> _Pump;
	std::vector<std::unique_ptr<CHelper>> _Helpers;
	std::vector<std::unique_ptr<VXMISC::IThread>> _Threads;
	std::mutex _Mutex;
	std::condition_variable _Wake;
	std::condition_variable _Done;
	VXMISC::uint64 _Generation = 0;
	// _Generation, read by helpers that wait a little before they sleep.
	std::atomic<VXMISC::uint64> _Published{0};
	bool _Quit = false;
	std::shared_ptr<SRun> _Run;
};

#endif
