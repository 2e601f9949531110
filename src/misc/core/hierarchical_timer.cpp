/*
 * Measures nested blocks of code and prints the results. doBefore moves the current node down to a
 * son for the entered timer and doAfter moves it back up, so the node tree mirrors the call paths
 * and one timer may own several nodes. The cost of measuring is itself measured and passed up as
 * overhead, which is taken off the enclosing visits. startBench and endBench bracket a session, in
 * which the before and after calls must pair; the displays gather the nodes into statistics, per
 * timer or per path. The state is static and unlocked, so one thread at a time may measure.
 */
#include "vyx/misc/hierarchical_timer.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#else
#include <ctime>
#endif

#include "vyx/misc/command.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/log.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/system_info.h"

namespace VXMISC
{

namespace
{
// Start value of a minimum: a real visit is smaller, and a node still holding it has not completed
// a visit.
const uint64 NoMinTime = std::numeric_limits<uint64>::max();
const char* const Rule = "HTIMER: =========================================================================";
const char* const Heading =
    " |      total |      local |       visits |  loc%/ glb% | sessn max |       min |       max |      mean";

CLog& logOrInfo(CLog* log)
{
	return log != nullptr ? *log : *InfoLog.getLog();
}
} // namespace

// Cost in ticks that one start and stop pair adds to its own reading; doAfter takes it off each
// visit.
uint64 CSimpleClock::_StartStopTicks = 0;
bool CSimpleClock::_Calibrated = false;

// The root timer and the root node head two separate trees: timers linked by the parent they were
// first entered from, and nodes linked by call path.
CHTimer CHTimer::_RootTimer("root", true);
CHTimer::CNode CHTimer::_RootNode;
// Node of the innermost open block, or the root node when none is open; clear and endBench check
// this.
CHTimer::CNode* CHTimer::_CurrNode = &CHTimer::_RootNode;
CHTimer* CHTimer::_CurrTimer = &CHTimer::_RootTimer;
bool CHTimer::_Benching = false;
bool CHTimer::_BenchStartedOnce = false;
bool CHTimer::_KeepMeasures = false;
double CHTimer::_MsPerTick = 0;
CSimpleClock CHTimer::_OverheadClock;
// Ticks of a before and after pair that the clocks themselves can't see, estimated once per tick
// source.
uint64 CHTimer::_AfterStopTicks = 0;
bool CHTimer::_AfterStopEstimated = false;
CHTimer::TTickSource CHTimer::_TickSource = nullptr;
double CHTimer::_SourceMsPerTick = 0;

// ---------------------------------------------------------------------------------------------
// Clocks

uint64 CHTimer::readTimeStampCounter()
{
#if defined(__x86_64__) || defined(__i386__)
	return __rdtsc();
#else
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
	return uint64(ts.tv_sec) * 1000000000ull + uint64(ts.tv_nsec);
#endif
}

void CSimpleClock::start()
{
	_StartTick = CHTimer::readTicks();
}

void CSimpleClock::stop()
{
	_NumTicks = CHTimer::readTicks() - _StartTick;
}

uint64 CSimpleClock::getNumTicks() const
{
	// A zero reading is refused here; the timers read _NumTicks directly, as a very short block
	// may give zero.
	vxassert(_NumTicks != 0);
	return _NumTicks;
}

void CSimpleClock::calibrate()
{
	if (_Calibrated)
		return;
	CSimpleClock total;
	total.start();
	for (uint i = 0; i < 10000; ++i)
	{
		CSimpleClock c;
		c.start();
		c.stop();
	}
	total.stop();
	// Half of a pair's cost is taken to fall between its two tick reads: 600000 ticks for 10000
	// pairs give 30.
	_StartStopTicks = (total._NumTicks >> 1) / 10000;
	_Calibrated = true;
}

void CHTimer::setTickSource(TTickSource source, double msPerTick)
{
	// Both corrections are counted in ticks of the old source, so they are dropped here and
	// measured again at the next startBench. With a null source the tick length comes from the
	// processor frequency.
	vxassert(!_Benching);
	_TickSource = source;
	_SourceMsPerTick = msPerTick;
	CSimpleClock::_Calibrated = false;
	CSimpleClock::_StartStopTicks = 0;
	_AfterStopEstimated = false;
	_AfterStopTicks = 0;
}

// ---------------------------------------------------------------------------------------------
// Nodes

CHTimer::CNode::CNode(CHTimer* owner, CNode* father) : Father(father), Owner(owner)
{
	reset();
}

CHTimer::CNode::~CNode()
{
	releaseSons();
}

void CHTimer::CNode::releaseSons()
{
	// Deleting a son runs its own releaseSons, so the whole subtree goes and no pointer into it
	// may be kept.
	for (CNode* son : Sons)
		delete son;
	Sons.clear();
}

void CHTimer::CNode::reset()
{
	TotalTime = LastSonsTotalTime = SonsTotalTime = 0;
	Measures.clear();
	MinTime = NoMinTime;
	MaxTime = NumVisits = SessionTime = SessionMaxTime = SonsOverhead = 0;
}

namespace
{
template <class F> void forEachNode(CHTimer::CNode& root, F f)
{
	// Visits a father before its sons, and the last son first. The sons are read after f has run,
	// and the stack is on the heap, so deep trees do not deepen the call stack.
	std::vector<CHTimer::CNode*> stack(1, &root);
	while (!stack.empty())
	{
		CHTimer::CNode* node = stack.back();
		stack.pop_back();
		f(*node);
		for (CHTimer::CNode* son : node->Sons)
			stack.push_back(son);
	}
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Measures

CHTimer::CHTimer(const char* name, bool isRoot) : _Name(name), _Parent(nullptr), _IsRoot(isRoot) {}

void CHTimer::doBefore()
{
	// Everything from here to this clock's stop is bookkeeping, charged to the father as overhead;
	// the node's own clock starts last so that none of it enters the visit.
	_OverheadClock.start();
	if (!_IsRoot)
	{
		CNode* node = nullptr;
		// Looks among the sons of the current node only, so a timer reached by another path, or
		// from within itself, gets a node of its own there.
		for (CNode* son : _CurrNode->Sons)
			if (son->Owner == this)
			{
				node = son;
				break;
			}
		if (node == nullptr)
		{
			node = new CNode(this, _CurrNode);
			_CurrNode->Sons.push_back(node);
		}
		_CurrNode = node;
	}
	++_CurrNode->NumVisits;
	// The overhead counts for one visit; what earlier visits gathered was already taken off them.
	_CurrNode->SonsOverhead = 0;
	// The root heads the timer tree: it never takes a parent (that would close a loop).
	if (!_IsRoot && _Parent == nullptr && _CurrTimer != this)
	{
		// A timer keeps the first parent it was entered from, even after clear.
		// displayHierarchical walks these links.
		_Parent = _CurrTimer;
		_Parent->_Sons.push_back(this);
	}
	_CurrTimer = this;
	_OverheadClock.stop();
	if (_CurrNode->Father != nullptr)
		_CurrNode->Father->SonsOverhead += _OverheadClock._NumTicks;
	_CurrNode->Clock.start();
}

void CHTimer::doAfter(bool displayAfter)
{
	CNode* node = _CurrNode;
	node->Clock.stop();
	_OverheadClock.start();
	// Signed, as the corrections may exceed the reading: 1000 - 200 - 30 gives 770 ticks, while
	// 100 - 90 - 30 gives -20 and counts as 0.
	sint64 signedVisit =
	    sint64(node->Clock._NumTicks) - sint64(node->SonsOverhead) - sint64(CSimpleClock::_StartStopTicks);
	uint64 visit = signedVisit > 0 ? uint64(signedVisit) : 0;
	// A node never shows less time than its sons.
	if (node->TotalTime + visit < node->SonsTotalTime)
		visit = node->SonsTotalTime - node->TotalTime;
	// With a total of 0, a visit of 90 and sons of 100, the visit has been raised to 100; the
	// unsigned differences between total and sons taken later then can't wrap.
	node->TotalTime += visit;
	node->MinTime = std::min(node->MinTime, visit);
	node->MaxTime = std::max(node->MaxTime, visit);
	// Frozen at the end of a visit: a display made inside an open block would otherwise subtract
	// sons whose time is not yet in the total.
	node->LastSonsTotalTime = node->SonsTotalTime;
	node->SessionTime += visit;
	if (displayAfter)
		vxinfo("HTIMER: %s %.3fms loop number %d", _Name, double(visit) * _MsPerTick, int(node->NumVisits));
	if (_KeepMeasures)
		node->Measures.push_back(double(visit) * _MsPerTick);
	if (_Parent != nullptr)
		_CurrTimer = _Parent;
	if (node->Father != nullptr)
	{
		node->Father->SonsTotalTime += visit;
		_OverheadClock.stop();
		// The father's clock ran through all of this, so the son's inner overhead goes up together
		// with its own, and the father's visit takes both off.
		node->Father->SonsOverhead += node->SonsOverhead + _OverheadClock._NumTicks + _AfterStopTicks;
		_CurrNode = node->Father;
	}
	else
	{
		_OverheadClock.stop();
	}
}

// ---------------------------------------------------------------------------------------------
// Bench control

namespace
{
double msPerTickFor(bool quick, CHTimer::TTickSource source, double sourceMsPerTick)
{
	// At 3 GHz a tick is 1000 / 3000000000 ms. An unknown frequency (0) gives 0, so times print as
	// zero while visits still count.
	if (source != nullptr)
		return sourceMsPerTick;
	const uint64 freq = CSystemInfo::getProcessorFrequency(quick);
	return freq != 0 ? 1000.0 / double(freq) : 0.0;
}
} // namespace

void CHTimer::estimateAfterStopTime(bool quick)
{
	// Results so far are lost: the tree is cleared before and after the sampling.
	clear();
	_MsPerTick = msPerTickFor(quick, _TickSource, _SourceMsPerTick);
	CSimpleClock::calibrate();
	_Benching = true;
	_BenchStartedOnce = true;
	_RootNode.Owner = &_RootTimer;
	_KeepMeasures = false;
	_RootTimer.before();
	// Static because the root timer keeps a pointer to it among its sons after this call.
	static CHTimer sampleTimer("sampleTimer");
	for (uint i = 0; i < 1000; ++i)
	{
		sampleTimer.before();
		sampleTimer.after();
	}
	_RootTimer.after();
	_Benching = false;
	// The sampled block is empty, so root time that is not the sons' is what the other corrections
	// missed: 50000 ticks over 1000 pairs give 50 per pair. doAfter adds this to the father's
	// overhead.
	const uint64 own =
	    _RootNode.TotalTime > _RootNode.SonsTotalTime ? _RootNode.TotalTime - _RootNode.SonsTotalTime : 0;
	_AfterStopTicks = own / 1000;
	_AfterStopEstimated = true;
	clear();
}

void CHTimer::startBench(bool keepMeasures, bool quick, bool reset)
{
	vxassert(!_Benching);
	if (_Benching)
		return;
	// Comes before the reset since it clears the tree and sets the tick length: the first bench,
	// or the first after a change of tick source, starts empty even without reset.
	if (!_AfterStopEstimated)
		estimateAfterStopTime(quick);
	if (reset)
	{
		clear();
		_MsPerTick = msPerTickFor(quick, _TickSource, _SourceMsPerTick);
		CSimpleClock::calibrate();
		forEachNode(_RootNode, [](CNode& node) { node.SessionTime = node.SessionMaxTime = 0; });
	}
	// Each session starts from zero while totals and session maxima carry on, so without reset
	// several benches add up.
	forEachNode(_RootNode, [](CNode& node) { node.SessionTime = 0; });
	_Benching = true;
	_BenchStartedOnce = true;
	_RootNode.Owner = &_RootTimer;
	_KeepMeasures = keepMeasures;
	_RootTimer.before();
}

void CHTimer::endBench()
{
	if (!_Benching)
		return;
	if (_CurrNode == &_RootNode)
		_RootTimer.after();
	else
		vxwarning("HTIMER: Stopping the bench inside a benched functions !");
	_Benching = false;
	// The longest session is kept as a whole: sessions of 5 ms and 3 ms leave a node with its time
	// in the first, even if that node ran longer in the second.
	if (_RootNode.SessionTime > _RootNode.SessionMaxTime)
		forEachNode(_RootNode, [](CNode& node) { node.SessionMaxTime = node.SessionTime; });
}

void CHTimer::clear()
{
	// An open block would go on using its deleted node, so the tree may be cleared only at the
	// root. The links between timers stay.
	vxassert(_CurrNode == &_RootNode);
	_RootNode.releaseSons();
	_CurrNode = &_RootNode;
	_RootNode.reset();
}

// ---------------------------------------------------------------------------------------------
// Statistics

void CHTimer::CMeasureStats::buildFromNodes(CNode** nodes, uint numNodes, double msPerTick)
{
	// Sums over the given nodes: one node for a call path, or all nodes of a timer for its figures
	// across paths.
	uint64 total = 0, totalWithoutSons = 0, minTime = NoMinTime, maxTime = 0, sessionMax = 0;
	NumVisits = 0;
	uint numMeasures = 0;
	for (uint i = 0; i < numNodes; ++i)
	{
		const CNode& node = *nodes[i];
		total += node.TotalTime;
		totalWithoutSons += node.TotalTime - node.LastSonsTotalTime;
		NumVisits += node.NumVisits;
		minTime = std::min(minTime, node.MinTime);
		maxTime = std::max(maxTime, node.MaxTime);
		sessionMax = std::max(sessionMax, node.SessionMaxTime);
		numMeasures += uint(node.Measures.size());
	}
	TotalTime = msPerTick * double(total);
	TotalTimeWithoutSons = msPerTick * double(totalWithoutSons);
	MinTime = minTime == NoMinTime ? 0.0 : msPerTick * double(minTime);
	MaxTime = msPerTick * double(maxTime);
	SessionMaxTime = msPerTick * double(sessionMax);
	MeanTime = NumVisits == 0 ? 0.0 : TotalTime / double(NumVisits);
	StandardDeviation = 0;
	// Measures exist only for visits made while keepMeasures was on; without them the deviation
	// stays 0.
	if (numMeasures != 0)
	{
		double sum = 0;
		for (uint i = 0; i < numNodes; ++i)
			for (double m : nodes[i]->Measures)
				sum += (m - MeanTime) * (m - MeanTime);
		StandardDeviation = std::sqrt(sum / double(numMeasures + 1));
	}
}

void CHTimer::CMeasureStats::getStats(std::string& dest, bool statEx, double rootTotalTime, bool withDeviation) const
{
	char visits[32];
	snprintf(visits, sizeof(visits), "%" PRIu64, NumVisits);
	// Shares are percentages of the root's total: 30 ms of own time out of 200 ms gives 15. A root
	// without time gives 0 in place of a division by zero.
	const double local = rootTotalTime != 0 ? TotalTimeWithoutSons * 100 / rootTotalTime : 0.0;
	const double global = rootTotalTime != 0 ? TotalTime * 100 / rootTotalTime : 0.0;
	auto f = [](double v) { return double(float(v)); };
	char buf[1024];
	if (statEx && withDeviation)
		formatToBuffer(buf, sizeof(buf),
		               " | %10.3f | %10.3f | %12s | %5.1f/%5.1f | %9.3f | %9.3f | %9.3f | %9.3f | std deviation %9.3f",
		               f(TotalTime), f(TotalTimeWithoutSons), visits, f(local), f(global), f(SessionMaxTime),
		               f(MinTime), f(MaxTime), f(MeanTime), f(StandardDeviation));
	else if (statEx)
		formatToBuffer(buf, sizeof(buf), " | %10.3f | %10.3f | %12s | %5.1f/%5.1f | %9.3f | %9.3f | %9.3f | %9.3f",
		               f(TotalTime), f(TotalTimeWithoutSons), visits, f(local), f(global), f(SessionMaxTime),
		               f(MinTime), f(MaxTime), f(MeanTime));
	else if (withDeviation)
		formatToBuffer(buf, sizeof(buf), " | %10.3f | %10.3f | %12s | std deviation %9.3f", f(TotalTime),
		               f(TotalTimeWithoutSons), visits, f(StandardDeviation));
	else
		formatToBuffer(buf, sizeof(buf), " | %10.3f | %10.3f | %12s ", f(TotalTime), f(TotalTimeWithoutSons), visits);
	buf[sizeof(buf) - 1] = '\0';
	dest = buf;
}

bool CHTimer::CStatSorter::operator()(const CMeasureStats* lhs, const CMeasureStats* rhs) const
{
	// Largest first except for MinTime, where the smallest leads. NoSort has no order and ends in
	// the assertion, so callers skip the sort for it.
	switch (Criterion)
	{
		case TotalTime:
			return lhs->TotalTime > rhs->TotalTime;
		case TotalTimeWithoutSons:
			return lhs->TotalTimeWithoutSons > rhs->TotalTimeWithoutSons;
		case MeanTime:
			return lhs->MeanTime > rhs->MeanTime;
		case NumVisits:
			return lhs->NumVisits > rhs->NumVisits;
		case MaxTime:
			return lhs->MaxTime > rhs->MaxTime;
		case MinTime:
			return lhs->MinTime < rhs->MinTime;
		case MaxSession:
			return lhs->SessionMaxTime > rhs->SessionMaxTime;
		default:
			vxassert(0);
			return false;
	}
}

// ---------------------------------------------------------------------------------------------
// Displays

namespace
{
bool hasMeasures(CHTimer::CNode* const* nodes, size_t numNodes)
{
	for (size_t i = 0; i < numNodes; ++i)
		if (!nodes[i]->Measures.empty())
			return true;
	return false;
}

// Printing inside a measured block is not counted against it.
class CDisplayOverhead
{
public:
	explicit CDisplayOverhead(CHTimer::CNode& node) : _Node(node) { _Start = CHTimer::readTicks(); }
	// Adds the whole time of the display to the node's SonsOverhead, which doAfter subtracts; the
	// object must therefore live until the last line is printed.
	~CDisplayOverhead() { _Node.SonsOverhead += CHTimer::readTicks() - _Start; }

private:
	CHTimer::CNode& _Node;
	uint64 _Start;
};
} // namespace

void CHTimer::walkTreeToCollectNodes(TNodeMap& result)
{
	// Groups the nodes by their timer. The root node gets its owner in startBench, so the displays
	// by timer need a bench started first.
	forEachNode(_RootNode, [&result](CNode& node) { result[node.Owner].push_back(&node); });
}

std::string CHTimer::label(const char* name, uint depth, uint labelNumChar, uint indentationStep)
{
	// A name "abc" at depth 2, with width 8 and step 2, starts at column 4 and gives "....abc."; a
	// name too long for its room is cut, and one that would start past the width leaves only dots,
	// so the columns stay aligned.
	std::string result(labelNumChar, '.');
	const uint64 pos = uint64(depth) * indentationStep;
	if (pos < labelNumChar)
	{
		std::string text(name != nullptr ? name : "");
		const size_t room = labelNumChar - size_t(pos);
		result.replace(size_t(pos), std::min(room, text.size()), text, 0, std::min(room, text.size()));
	}
	return result;
}

std::string CHTimer::nodePath(const CNode* node)
{
	std::string path;
	for (; node != nullptr; node = node->Father)
	{
		const char* name = node->Owner != nullptr ? node->Owner->_Name : "root";
		path = path.empty() ? std::string(name) : std::string(name) + "::" + path;
	}
	return path;
}

void CHTimer::displayStatsBlock(CLog& log, const CMeasureStats& stats, bool displayEx, bool withDeviation)
{
	log.displayRawLine("HTIMER: Total time                = %.3f ms", stats.TotalTime);
	log.displayRawLine("HTIMER: Total time without sons   = %.3f ms", stats.TotalTimeWithoutSons);
	log.displayRawLine("HTIMER: Num visits                = %" PRIu64, stats.NumVisits);
	if (displayEx)
	{
		log.displayRawLine("HTIMER: Min time                  = %.3f ms", stats.MinTime);
		log.displayRawLine("HTIMER: Max time                  = %.3f ms", stats.MaxTime);
		log.displayRawLine("HTIMER: Mean time                 = %.3f ms", stats.MeanTime);
		if (withDeviation)
			log.displayRawLine("HTIMER: Standard deviation        = %.3f ms", stats.StandardDeviation);
		log.displayRawLine("HTIMER: Session Max time          = %.3f ms", stats.SessionMaxTime);
	}
}

void CHTimer::display(CLog* logPtr, TSortCriterion criterion, bool displayInline, bool displayEx)
{
	if (!_BenchStartedOnce)
		return;
	CDisplayOverhead overhead(*_CurrNode);
	CLog& log = logOrInfo(logPtr);
	log.displayLine("%s", Rule);
	log.displayRawLine("HTIMER: Bench cumuled results");

	TNodeMap nodeMap;
	walkTreeToCollectNodes(nodeMap);
	// Sized up front, as order holds pointers into it and sorting moves only those.
	std::vector<CTimerStats> stats(nodeMap.size());
	std::vector<CMeasureStats*> order;
	size_t i = 0, maxName = 0;
	for (TNodeMap::iterator it = nodeMap.begin(); it != nodeMap.end(); ++it, ++i)
	{
		stats[i].Timer = it->first;
		stats[i].buildFromNodes(it->second.data(), uint(it->second.size()), _MsPerTick);
		order.push_back(&stats[i]);
		maxName = std::max(maxName, std::string(it->first->_Name).size());
	}
	if (criterion != NoSort)
		std::sort(order.begin(), order.end(), CStatSorter(criterion));
	CNodeStats rootStats;
	CNode* root = &_RootNode;
	rootStats.buildFromNodes(&root, 1, _MsPerTick);

	std::string text;
	if (displayInline)
	{
		// The name column is one wider than the longest name: a longest name of 10 characters
		// gives "%-11s".
		const std::string format = "HTIMER: %-" + toString(uint32(maxName + 1)) + "s %s";
		char buf[2048];
		formatToBuffer(buf, sizeof(buf), format.c_str(), "", Heading);
		log.displayRawLine("%s", buf);
		for (CMeasureStats* s : order)
		{
			CTimerStats& ts = *static_cast<CTimerStats*>(s);
			const std::vector<CNode*>& nodes = nodeMap[ts.Timer];
			ts.getStats(text, displayEx, rootStats.TotalTime, hasMeasures(nodes.data(), nodes.size()));
			formatToBuffer(buf, sizeof(buf), format.c_str(), ts.Timer->_Name, text.c_str());
			log.displayRawLine("%s", buf);
		}
	}
	else
	{
		log.displayRawLine("%s", "");
		for (CMeasureStats* s : order)
		{
			CTimerStats& ts = *static_cast<CTimerStats*>(s);
			const std::vector<CNode*>& nodes = nodeMap[ts.Timer];
			log.displayRawLine("HTIMER: =================================");
			log.displayRawLine("HTIMER: Node %s", ts.Timer->_Name);
			displayStatsBlock(log, ts, displayEx, hasMeasures(nodes.data(), nodes.size()));
		}
	}
}

void CHTimer::displayByExecutionPath(CLog* logPtr, TSortCriterion criterion, bool displayInline, bool alignPaths,
                                     bool displayEx)
{
	CDisplayOverhead overhead(*_CurrNode);
	CLog& log = logOrInfo(logPtr);
	log.displayLine("%s", Rule);
	log.displayRawLine("HTIMER: Bench by execution path");
	vxassert(_BenchStartedOnce);
	if (!_BenchStartedOnce)
		return;

	std::vector<CNode*> nodes;
	forEachNode(_RootNode, [&nodes](CNode& node) { nodes.push_back(&node); });
	std::vector<CNodeStats> stats(nodes.size());
	std::vector<CMeasureStats*> order;
	std::vector<std::string> paths(nodes.size());
	size_t maxPath = 0;
	for (size_t i = 0; i < nodes.size(); ++i)
	{
		stats[i].Node = nodes[i];
		stats[i].buildFromNodes(&nodes[i], 1, _MsPerTick);
		order.push_back(&stats[i]);
		paths[i] = nodePath(nodes[i]);
		maxPath = std::max(maxPath, paths[i].size());
	}
	if (criterion != NoSort)
		std::sort(order.begin(), order.end(), CStatSorter(criterion));
	CNodeStats rootStats;
	CNode* root = &_RootNode;
	rootStats.buildFromNodes(&root, 1, _MsPerTick);

	const std::string format =
	    alignPaths ? "HTIMER: %-" + toString(uint32(maxPath)) + "s %s" : std::string("HTIMER: %s %s");
	std::string text;
	char buf[2048];
	for (CMeasureStats* s : order)
	{
		CNodeStats& ns = *static_cast<CNodeStats*>(s);
		// Sorting reordered the pointers, so the place of the entry within stats gives the index
		// of its path.
		const std::string& path = paths[size_t(&ns - stats.data())];
		if (displayInline)
		{
			ns.getStats(text, displayEx, rootStats.TotalTime, !ns.Node->Measures.empty());
			formatToBuffer(buf, sizeof(buf), format.c_str(), path.c_str(), text.c_str());
			log.displayRawLine("%s", buf);
		}
		else
		{
			log.displayRawLine("HTIMER: =================================");
			log.displayRawLine("HTIMER: %s", path.c_str());
			displayStatsBlock(log, ns, displayEx, !ns.Node->Measures.empty());
		}
	}
}

void CHTimer::displayHierarchical(CLog* logPtr, bool displayEx, uint labelNumChar, uint indentationStep)
{
	CDisplayOverhead overhead(*_CurrNode);
	CLog& log = logOrInfo(logPtr);
	log.displayLine("%s", Rule);
	log.displayRawLine("HTIMER: Hierarchical display of bench");
	vxassert(_BenchStartedOnce);
	if (!_BenchStartedOnce)
		return;

	TNodeMap nodeMap;
	walkTreeToCollectNodes(nodeMap);
	CNodeStats rootStats;
	CNode* root = &_RootNode;
	rootStats.buildFromNodes(&root, 1, _MsPerTick);
	log.displayRawLine("HTIMER: %*s%s", int(labelNumChar), "", Heading);

	std::vector<std::pair<CHTimer*, uint>> stack(1, std::make_pair(&_RootTimer, 0u));
	std::set<CHTimer*> seen;
	std::string text;
	while (!stack.empty())
	{
		CHTimer* timer = stack.back().first;
		const uint depth = stack.back().second;
		stack.pop_back();
		if (!seen.insert(timer).second)
			continue;
		TNodeMap::iterator it = nodeMap.find(timer);
		// A timer without nodes since the last clear prints no line, yet its sons are still
		// walked.
		if (it != nodeMap.end())
		{
			CTimerStats ts;
			ts.Timer = timer;
			ts.buildFromNodes(it->second.data(), uint(it->second.size()), _MsPerTick);
			ts.getStats(text, displayEx, rootStats.TotalTime, hasMeasures(it->second.data(), it->second.size()));
			log.displayRawLine("HTIMER: %s",
			                   (label(timer->_Name, depth, labelNumChar, indentationStep) + text).c_str());
		}
		// Pushed in reverse, so the first son is popped first and its subtree is printed before
		// the next son.
		for (size_t i = timer->_Sons.size(); i-- > 0;)
			stack.push_back(std::make_pair(timer->_Sons[i], depth + 1));
	}
}

void CHTimer::displayNodeTree(CLog& log, TSortCriterion criterion, bool displayEx, uint labelNumChar,
                              uint indentationStep, uint maxDepth)
{
	log.displayRawLine("%s", Rule);
	log.displayRawLine("HTIMER: Hierarchical display of bench by execution path");
	log.displayRawLine("HTIMER: %*s%s", int(labelNumChar), "", Heading);
	CNodeStats rootStats;
	CNode* root = &_RootNode;
	rootStats.buildFromNodes(&root, 1, _MsPerTick);

	std::vector<std::pair<CNode*, uint>> stack(1, std::make_pair(&_RootNode, 0u));
	std::string text;
	while (!stack.empty())
	{
		CNode* node = stack.back().first;
		const uint depth = stack.back().second;
		stack.pop_back();

		CNodeStats ns;
		ns.Node = node;
		ns.buildFromNodes(&node, 1, _MsPerTick);
		ns.getStats(text, displayEx, rootStats.TotalTime, !node->Measures.empty());
		const char* name = node->Owner != nullptr ? node->Owner->_Name : "root";
		log.displayRawLine("HTIMER: %s", (label(name, depth, labelNumChar, indentationStep) + text).c_str());

		// The root has depth 0: a maxDepth of 1 prints it alone, 2 adds its sons. As the test
		// follows the printing, 0 also shows the root.
		if (depth + 1 >= maxDepth)
			continue;
		std::vector<CNodeStats> sons(node->Sons.size());
		std::vector<CMeasureStats*> order;
		for (size_t i = 0; i < node->Sons.size(); ++i)
		{
			sons[i].Node = node->Sons[i];
			sons[i].buildFromNodes(&node->Sons[i], 1, _MsPerTick);
			order.push_back(&sons[i]);
		}
		// Sorting applies among the sons of one node, so the shape of the tree is kept.
		if (criterion != NoSort)
			std::sort(order.begin(), order.end(), CStatSorter(criterion));
		for (size_t i = order.size(); i-- > 0;)
			stack.push_back(std::make_pair(static_cast<CNodeStats*>(order[i])->Node, depth + 1));
	}
}

void CHTimer::displayHierarchicalByExecutionPathSorted(CLog* logPtr, TSortCriterion criterion, bool displayEx,
                                                       uint labelNumChar, uint indentationStep)
{
	CDisplayOverhead overhead(*_CurrNode);
	CLog& log = logOrInfo(logPtr);
	vxassert(_BenchStartedOnce);
	if (!_BenchStartedOnce)
		return;
	displayNodeTree(log, criterion, displayEx, labelNumChar, indentationStep, std::numeric_limits<uint>::max());
}

void CHTimer::displayHierarchicalByExecutionPath(CLog* log, bool displayEx, uint labelNumChar, uint indentationStep)
{
	// Without sorting, sons appear in the order in which they were first entered.
	displayHierarchicalByExecutionPathSorted(log, NoSort, displayEx, labelNumChar, indentationStep);
}

void CHTimer::displaySummary(CLog* logPtr, TSortCriterion criterion, bool displayEx, uint labelNumChar,
                             uint indentationStep, uint maxDepth)
{
	CDisplayOverhead overhead(*_CurrNode);
	CLog& log = logOrInfo(logPtr);
	vxassert(_BenchStartedOnce);
	if (!_BenchStartedOnce)
		return;
	displayNodeTree(log, criterion, displayEx, labelNumChar, indentationStep, maxDepth);
}

// ---------------------------------------------------------------------------------------------
// Console command

VXMISC_COMMAND(displayMeasures, "display hierarchical timer",
               "[TotalTime(=-2)|NoSort(=-3)|TotalTimeWithoutSons(=-4)|MeanTime(=-5)|NumVisits(=-6)|MaxTime(=-7)|"
               "MinTime(=-8)|MaxSession(=-9)] [depth]")
{
	if (args.empty())
	{
		CHTimer::display(&log, CHTimer::TotalTime, true, true);
		CHTimer::displayHierarchicalByExecutionPathSorted(&log, CHTimer::TotalTime, true, 64, 2);
		return true;
	}

	int depth = 0;
	// The number may be the first argument or follow a name: "MaxTime 3" gives a criterion and a
	// depth, "3" a depth alone, and "-7" the code of MaxTime.
	bool hasNumber = sscanf(args[0].c_str(), "%d", &depth) == 1;
	if (!hasNumber && args.size() > 1)
		hasNumber = sscanf(args[1].c_str(), "%d", &depth) == 1;

	struct CCriterion
	{
		const char* Name;
		int Code;
		CHTimer::TSortCriterion Criterion;
	};
	static const CCriterion criteria[] = {
	    {"NoSort", -3, CHTimer::NoSort},
	    {"TotalTime", -2, CHTimer::TotalTime},
	    {"TotalTimeWithoutSons", -4, CHTimer::TotalTimeWithoutSons},
	    {"MeanTime", -5, CHTimer::MeanTime},
	    {"NumVisits", -6, CHTimer::NumVisits},
	    {"MaxTime", -7, CHTimer::MaxTime},
	    {"MinTime", -8, CHTimer::MinTime},
	    {"MaxSession", -9, CHTimer::MaxSession},
	};
	for (const CCriterion& c : criteria)
	{
		if (args[0] == c.Name || (hasNumber && depth == c.Code))
		{
			// A number equal to the code is no depth, so it selects the full table, as does a name
			// alone; a name with a depth prints the tree cut at that depth.
			if (!hasNumber || depth == c.Code)
				CHTimer::display(&log, c.Criterion, true, true);
			else
				CHTimer::displaySummary(&log, c.Criterion, true, 64, 2, uint(depth));
			return true;
		}
	}
	if (!hasNumber)
		CHTimer::display(&log, CHTimer::TotalTime, true, true);
	else
		CHTimer::displaySummary(&log, CHTimer::TotalTime, true, 64, 2, uint(depth));
	return true;
}

} // namespace VXMISC
