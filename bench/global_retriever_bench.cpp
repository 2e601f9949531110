// Path searches and moves per second on a generated world: 10 x 10 landscape instances of the
// 10,000-triangle benchmark retriever (50 surfaces, 100 x 200 m each), linked along their border
// chains. The info log, which the path search writes to, is quiet while they run.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../tests/pacs/block_retriever.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/log.h"
#include "vyx/pacs/global_retriever.h"

namespace
{

using namespace VXMISC;
using namespace VXPACS;

const uint32 Side = 10;
const float SizeX = 100.f, SizeY = 200.f;

// The default displayers leave the info and debug logs for the life of the object.
class CQuietLogs
{
public:
	CQuietLogs()
	{
		initDebugLogs();
		for (CLog* log : {InfoLog, DebugLog})
			for (const char* name : {"DEFAULT_SD", "DEFAULT_MD", "DEFAULT_MBD"})
				if (IDisplayer* d = log->getDisplayer(name))
				{
					log->removeDisplayer(d);
					_Removed.emplace_back(log, d);
				}
	}
	~CQuietLogs()
	{
		for (auto& [log, d] : _Removed)
			log->addDisplayer(d);
	}

private:
	std::vector<std::pair<CLog*, IDisplayer*>> _Removed;
};

struct CBenchWorld
{
	CRetrieverBank Bank;
	std::unique_ptr<CGlobalRetriever> World;

	CBenchWorld()
	{
		VXTEST::CBlockLayout l;
		l.BlocksX = 5, l.BlocksY = 10, l.QuadsPerBlock = 10, l.QuadSize = 2.f, l.OriginX = -50.f, l.OriginY = -100.f;
		CLocalRetriever lr;
		VXTEST::buildBlockRetriever(lr, l);
		lr.setIdentifier("block");
		Bank.addRetriever(lr);
		World = std::make_unique<CGlobalRetriever>(&Bank);
		World->resetWorld();
		for (uint32 j = 0; j < Side; ++j)
			for (uint32 i = 0; i < Side; ++i)
				World->makeInstance(0, 0, CVector(float(i) * SizeX, float(j) * SizeY, 0.f));
		World->makeAllLinks();
	}
	// A point of instance (i, j), offset within it.
	UGlobalPos at(uint32 i, uint32 j, float dx, float dy) const
	{
		return World->retrievePosition(CVector(float(i) * SizeX + dx, float(j) * SizeY + dy, 1.f));
	}
};

CBenchWorld& benchWorld()
{
	static CBenchWorld w;
	return w;
}

void BM_GlobalPathSearch(benchmark::State& state)
{
	CQuietLogs quiet;
	CBenchWorld& w = benchWorld();
	const uint32 reach = uint32(state.range(0));
	uint32 k = 0;
	size_t nodes = 0;
	for (auto _ : state)
	{
		const UGlobalPos a = w.at(k % Side, (k / Side) % Side, -41.f, -91.f);
		const UGlobalPos b = w.at((k % Side + reach) % Side, ((k / Side) % Side + reach) % Side, 39.f, 89.f);
		std::vector<CSurfaceNodeRef> route;
		w.World->findAStarPath(a, b, route, 0);
		nodes += route.size();
		benchmark::DoNotOptimize(route.data());
		++k;
	}
	state.counters["route_nodes"] = benchmark::Counter(double(nodes) / double(state.iterations()));
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlobalPathSearch)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_GlobalPathWalk(benchmark::State& state)
{
	CQuietLogs quiet;
	CBenchWorld& w = benchWorld();
	uint32 k = 0;
	for (auto _ : state)
	{
		const UGlobalPos a = w.at(k % Side, 0, -41.f, -91.f);
		const UGlobalPos b = w.at(k % Side, 1, 39.f, 89.f);
		std::vector<CPathStep> path;
		w.World->findPath(a, b, path, 0);
		benchmark::DoNotOptimize(path.data());
		++k;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlobalPathWalk)->Unit(benchmark::kMicrosecond);

// A test of the cylinder, then the move with the chains it gathered, as a body walks.
void BM_CylinderMove(benchmark::State& state)
{
	CQuietLogs quiet;
	CBenchWorld& w = benchWorld();
	CCollisionScratch& scratch = w.World->getInternalScratch();
	const float step = float(state.range(0)) / 10.f;
	uint32 k = 0, moved = 0;
	for (auto _ : state)
	{
		// Starts spread over the world, moves crossing block borders and instance borders.
		const UGlobalPos start =
		    w.at(k % Side, (k / Side) % Side, 45.f - float(k % 7) * 0.37f, -97.f + float(k % 97) * 1.93f);
		const CVector delta(step * 0.8f, step * 0.6f, 0.f);
		w.World->testCylinderMovement(start, delta, 0.5f, scratch);
		const UGlobalPos end = w.World->doMove(start, delta, 1.f, scratch, false);
		moved += end.InstanceId != start.InstanceId || end.LocalPosition.Surface != start.LocalPosition.Surface;
		++k;
	}
	state.counters["crossing_moves"] = benchmark::Counter(double(moved) / double(state.iterations()));
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CylinderMove)->Arg(5)->Arg(50);

void BM_GlobalRetrievePosition(benchmark::State& state)
{
	CQuietLogs quiet;
	CBenchWorld& w = benchWorld();
	uint32 k = 0;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(
		    w.at(k % Side, (k / Side) % Side, -49.f + float(k % 97), -99.f + float((k * 7) % 197)));
		++k;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlobalRetrievePosition);

} // namespace
