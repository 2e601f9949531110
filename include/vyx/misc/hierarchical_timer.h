// Instrumenting profiler: blocks marked with HTIMER_SCOPE are measured with the time-stamp
// counter while a bench runs, in a tree that follows the execution path. Outside a bench a
// marked block costs one flag test on entry and one on exit. One thread only.
#ifndef VX_HIERARCHICAL_TIMER_H
#define VX_HIERARCHICAL_TIMER_H

#include <map>
#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CLog;
class CHTimer;

class CSimpleClock
{
public:
	void start();
	void stop();
	uint64 getNumTicks() const;
	static uint64 getStartStopNumTicks() { return _StartStopTicks; }
	// Measures the cost of one start and stop (once per process).
	static void calibrate();

private:
	friend class CHTimer;
	uint64 _StartTick = 0;
	uint64 _NumTicks = 0;
	static uint64 _StartStopTicks;
	static bool _Calibrated;
};

class CHTimer
{
public:
	enum TSortCriterion
	{
		NoSort,
		TotalTime,
		TotalTimeWithoutSons,
		MeanTime,
		NumVisits,
		MaxTime,
		MinTime,
		MaxSession,
		NumSortCriterion
	};

	explicit CHTimer(const char* name, bool isRoot = false);

	void before()
	{
		if (_Benching)
			doBefore();
	}
	void after()
	{
		if (_Benching)
			doAfter(false);
	}
	void doBefore();
	void doAfter(bool displayAfter = false);
	const char* getName() const { return _Name; }

	static void startBench(bool keepMeasures = false, bool quick = false, bool reset = true);
	static void endBench();
	static bool isBenching() { return _Benching; }
	static void clear();

	// A null log prints to the info log.
	static void display(CLog* log, TSortCriterion criterion = TotalTime, bool displayInline = true,
	                    bool displayEx = true);
	static void displayByExecutionPath(CLog* log, TSortCriterion criterion = TotalTime, bool displayInline = true,
	                                   bool alignPaths = true, bool displayEx = true);
	static void displayHierarchical(CLog* log, bool displayEx = true, uint labelNumChar = 32, uint indentationStep = 2);
	static void displayHierarchicalByExecutionPathSorted(CLog* log, TSortCriterion criterion = TotalTime,
	                                                     bool displayEx = true, uint labelNumChar = 32,
	                                                     uint indentationStep = 2);
	static void displayHierarchicalByExecutionPath(CLog* log, bool displayEx = true, uint labelNumChar = 32,
	                                               uint indentationStep = 2);
	static void displaySummary(CLog* log, TSortCriterion criterion = TotalTime, bool displayEx = true,
	                           uint labelNumChar = 32, uint indentationStep = 2, uint maxDepth = 3);

	// Test seam: a tick source other than the time-stamp counter, with its milliseconds per tick
	// (null restores the counter). The overhead estimates are made again for the new source.
	typedef uint64 (*TTickSource)();
	static void setTickSource(TTickSource source, double msPerTick);
	static uint64 readTicks() { return _TickSource != nullptr ? _TickSource() : readTimeStampCounter(); }
	static uint64 readTimeStampCounter();

	struct CNode
	{
		CNode(CHTimer* owner = nullptr, CNode* father = nullptr);
		~CNode();
		void releaseSons();
		void reset();

		CNode* Father;
		std::vector<CNode*> Sons;
		CHTimer* Owner;
		uint64 TotalTime;
		uint64 LastSonsTotalTime;
		uint64 SonsTotalTime;
		std::vector<double> Measures;
		uint64 MinTime;
		uint64 MaxTime;
		uint64 NumVisits;
		uint64 SessionTime;
		uint64 SessionMaxTime;
		uint64 SonsOverhead;
		CSimpleClock Clock;

	private:
		CNode(const CNode&) = delete;
		CNode& operator=(const CNode&) = delete;
	};

	// Display statistics, in milliseconds.
	struct CMeasureStats
	{
		double StandardDeviation = 0;
		double TotalTime = 0;
		double TotalTimeWithoutSons = 0;
		double MeanTime = 0;
		uint64 NumVisits = 0;
		double MinTime = 0;
		double MaxTime = 0;
		double SessionMaxTime = 0;

		void buildFromNodes(CNode** nodes, uint numNodes, double msPerTick);
		// The statistics text of the displays (percentages of the root's total).
		void getStats(std::string& dest, bool statEx, double rootTotalTime, bool withDeviation) const;
	};
	struct CNodeStats : public CMeasureStats
	{
		CNode* Node = nullptr;
	};
	struct CTimerStats : public CMeasureStats
	{
		CHTimer* Timer = nullptr;
	};
	struct CStatSorter
	{
		explicit CStatSorter(TSortCriterion criterion = TotalTime) : Criterion(criterion) {}
		TSortCriterion Criterion;
		bool operator()(const CMeasureStats* lhs, const CMeasureStats* rhs) const;
	};

	static const CNode& getRootNode() { return _RootNode; }

private:
	typedef std::map<CHTimer*, std::vector<CNode*>> TNodeMap;
	static void estimateAfterStopTime(bool quick);
	static void walkTreeToCollectNodes(TNodeMap& result);
	static void displayNodeTree(CLog& log, TSortCriterion criterion, bool displayEx, uint labelNumChar,
	                            uint indentationStep, uint maxDepth);
	static void displayStatsBlock(CLog& log, const CMeasureStats& stats, bool displayEx, bool withDeviation);
	static std::string label(const char* name, uint depth, uint labelNumChar, uint indentationStep);
	static std::string nodePath(const CNode* node);

	const char* _Name;
	CHTimer* _Parent;
	std::vector<CHTimer*> _Sons;
	bool _IsRoot;

	static CHTimer _RootTimer;
	static CNode _RootNode;
	static CNode* _CurrNode;
	static CHTimer* _CurrTimer;
	static bool _Benching;
	static bool _BenchStartedOnce;
	static bool _KeepMeasures;
	static double _MsPerTick;
	static CSimpleClock _OverheadClock;
	static uint64 _AfterStopTicks;
	static bool _AfterStopEstimated;
	static TTickSource _TickSource;
	static double _SourceMsPerTick;
};

class CHTimerScope
{
public:
	explicit CHTimerScope(CHTimer* timer) : _Timer(timer) { _Timer->before(); }
	~CHTimerScope() { _Timer->after(); }

private:
	CHTimer* _Timer;
};

} // namespace VXMISC

#define VX_HTIMER_CAT2(a, b) a##b
#define VX_HTIMER_CAT(a, b) VX_HTIMER_CAT2(a, b)

// Measures the rest of the enclosing block under the given name (a constant text).
#define HTIMER_SCOPE(name)                                                                                             \
	static VXMISC::CHTimer VX_HTIMER_CAT(vxHTimer_, __LINE__)(name);                                                   \
	VXMISC::CHTimerScope VX_HTIMER_CAT(vxHTimerScope_, __LINE__)(&VX_HTIMER_CAT(vxHTimer_, __LINE__))

#endif
