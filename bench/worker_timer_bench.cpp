// A timer scope outside and inside a bench, and the round trip of a trivial task through the
// task manager's worker.
#include <benchmark/benchmark.h>

#include <atomic>

#include "vyx/misc/app_context.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/task_manager.h"

using namespace VXMISC;

namespace
{

void scoped(benchmark::State& state)
{
	HTIMER_SCOPE("benchScope");
	benchmark::DoNotOptimize(state.iterations());
}

void BM_TimerScopeOutsideBench(benchmark::State& state)
{
	for (auto _ : state)
		scoped(state);
}
BENCHMARK(BM_TimerScopeOutsideBench);

void BM_TimerScopeInsideBench(benchmark::State& state)
{
	CHTimer::startBench(false, true, true);
	for (auto _ : state)
		scoped(state);
	CHTimer::endBench();
}
BENCHMARK(BM_TimerScopeInsideBench);

struct CTrivialTask : IRunnable
{
	std::atomic<bool> Done{false};
	void run() override { Done.store(true, std::memory_order_release); }
};

// From addTask to the end of the task's run (the idle worker looks every 10 ms).
void BM_TaskRoundTrip(benchmark::State& state)
{
	IVyxContext::getInstance();
	CTaskManager manager;
	CTrivialTask task;
	for (auto _ : state)
	{
		task.Done = false;
		manager.addTask(&task, 0);
		while (!task.Done.load(std::memory_order_acquire))
		{
		}
		manager.waitCurrentTaskToComplete();
	}
}
BENCHMARK(BM_TaskRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
