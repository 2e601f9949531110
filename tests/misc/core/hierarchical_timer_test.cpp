#include "vyx/misc/hierarchical_timer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_displayer.h"
#include "test_support.h"
#include "text_log_capture.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/command.h"
#include "vyx/misc/log.h"

using namespace VXMISC;

namespace
{

// The profiler reads this clock in the tests: one tick is one millisecond, and time passes only
// where a test says so.
uint64 FakeTicks = 0;
uint64 fakeTicks()
{
	return FakeTicks;
}

void work(uint64 ms)
{
	FakeTicks += ms;
}

void leaf(uint64 ms)
{
	HTIMER_SCOPE("leaf");
	work(ms);
}

// A timer of its own for the tests that time at the root: a timer keeps the parent it first ran
// under, so "leaf" runs only under the branches whatever the order of the tests.
void alone(uint64 ms)
{
	HTIMER_SCOPE("alone");
	work(ms);
}

void branchA()
{
	HTIMER_SCOPE("branchA");
	work(1);
	leaf(2);
}

void branchB()
{
	HTIMER_SCOPE("branchB");
	leaf(5);
	leaf(5);
}

class HTimerTest : public testing::Test
{
protected:
	void SetUp() override
	{
		IVyxContext::getInstance();
		CHTimer::setTickSource(&fakeTicks, 1.0);
		log.addDisplayer(&lines);
	}
	void TearDown() override
	{
		log.removeDisplayer(&lines);
		CHTimer::clear();
		CHTimer::setTickSource(nullptr, 0);
	}
	// The lines printed since the last call.
	std::vector<std::string> take()
	{
		std::vector<std::string> r;
		for (auto& l : lines.texts())
		{
			std::string t = l;
			if (!t.empty() && t.back() == '\n')
				t.pop_back();
			r.push_back(t);
		}
		lines.clear();
		return r;
	}
	static bool has(const std::vector<std::string>& v, const std::string& text)
	{
		for (auto& s : v)
			if (s.find(text) != std::string::npos)
				return true;
		return false;
	}
	void bench()
	{
		CHTimer::startBench(false, true, true);
		branchA();
		branchB();
		CHTimer::endBench();
	}

	CLog log;
	VXTEST::CRecordingDisplayer lines;
};

const CHTimer::CNode* son(const CHTimer::CNode& node, const char* name)
{
	for (const CHTimer::CNode* s : node.Sons)
		if (std::string(s->Owner->getName()) == name)
			return s;
	return nullptr;
}

TEST_F(HTimerTest, OutsideABenchNothingIsMeasured)
{
	alone(3);
	EXPECT_TRUE(CHTimer::getRootNode().Sons.empty());
	EXPECT_EQ(CHTimer::getRootNode().NumVisits, 0u);
}

TEST_F(HTimerTest, NodesFollowTheExecutionPathAndFathersCoverTheirSons)
{
	bench();
	const CHTimer::CNode& root = CHTimer::getRootNode();
	EXPECT_EQ(root.TotalTime, 13u);
	const CHTimer::CNode* a = son(root, "branchA");
	const CHTimer::CNode* b = son(root, "branchB");
	ASSERT_TRUE(a && b);
	const CHTimer::CNode* leafA = son(*a, "leaf");
	const CHTimer::CNode* leafB = son(*b, "leaf");
	ASSERT_TRUE(leafA && leafB);
	EXPECT_EQ(a->TotalTime, 3u);
	EXPECT_EQ(a->SonsTotalTime, 2u);
	EXPECT_EQ(leafB->NumVisits, 2u);
	EXPECT_EQ(leafB->MinTime, 5u);
	EXPECT_EQ(b->TotalTime, 10u);
	EXPECT_GE(b->TotalTime, b->SonsTotalTime);

	// One flat line per timer, with the sums over both paths; two path lines for leaf.
	CHTimer::display(&log, CHTimer::TotalTime, true, true);
	std::vector<std::string> flat = take();
	EXPECT_EQ(flat[0], "HTIMER: =========================================================================");
	EXPECT_EQ(flat[1], "HTIMER: Bench cumuled results");
	int leafLines = 0;
	for (auto& l : flat)
		if (l.rfind("HTIMER: leaf ", 0) == 0)
		{
			++leafLines;
			EXPECT_NE(l.find("|     12.000 |     12.000 |            3 |"), std::string::npos) << l;
		}
	EXPECT_EQ(leafLines, 1);

	CHTimer::displayByExecutionPath(&log, CHTimer::NoSort, true, false, true);
	std::vector<std::string> paths = take();
	EXPECT_TRUE(has(paths, "HTIMER: root::branchA::leaf  |      2.000"));
	EXPECT_TRUE(has(paths, "HTIMER: root::branchB::leaf  |     10.000"));
}

TEST_F(HTimerTest, MeasuresGiveMeanAndDeviation)
{
	CHTimer::startBench(true, true, true);
	alone(1);
	alone(3);
	CHTimer::endBench();
	const CHTimer::CNode* node = son(CHTimer::getRootNode(), "alone");
	ASSERT_NE(node, nullptr);
	CHTimer::CNode* nodes[] = {const_cast<CHTimer::CNode*>(node)};
	CHTimer::CMeasureStats stats;
	stats.buildFromNodes(nodes, 1, 1.0);
	EXPECT_DOUBLE_EQ(stats.MeanTime, 2.0);
	EXPECT_DOUBLE_EQ(stats.StandardDeviation, std::sqrt(2.0 / 3.0));
	EXPECT_DOUBLE_EQ(stats.MinTime, 1.0);
	EXPECT_DOUBLE_EQ(stats.MaxTime, 3.0);

	CHTimer::CMeasureStats never;
	CHTimer::CNode unvisited;
	CHTimer::CNode* none[] = {&unvisited};
	never.buildFromNodes(none, 1, 1.0);
	EXPECT_EQ(never.MinTime, 0.0);
	EXPECT_EQ(never.MeanTime, 0.0);
}

TEST_F(HTimerTest, HierarchicalLabelsAreIndentedAndCut)
{
	bench();
	CHTimer::displayHierarchical(&log, true, 10, 4);
	std::vector<std::string> out = take();
	EXPECT_EQ(out[1], "HTIMER: Hierarchical display of bench");
	EXPECT_TRUE(has(out, "HTIMER: root...... |")) << out[3];
	EXPECT_TRUE(has(out, "HTIMER: ....branch |")); // cut at the width
	EXPECT_TRUE(has(out, "HTIMER: ........le |"));

	CHTimer::displayHierarchicalByExecutionPath(&log, false, 6, 4);
	out = take();
	// Deeper than width / step: dots only.
	EXPECT_TRUE(has(out, "HTIMER: ...... | "));
}

TEST_F(HTimerTest, DisplayMeasuresCommandChoosesTheLayout)
{
	bench();
	struct Case
	{
		std::string command;
		std::string firstLineAfterRule; // the second line of the output
		size_t bodyLines;               // lines after the title lines and heading (0: not checked)
	};
	const Case cases[] = {
	    {"displayMeasures MeanTime", "HTIMER: Bench cumuled results", 0},
	    {"displayMeasures -8", "HTIMER: Bench cumuled results", 0},
	    {"displayMeasures MeanTime -5", "HTIMER: Bench cumuled results", 0},
	    {"displayMeasures MeanTime 2", "HTIMER: Hierarchical display of bench by execution path", 3},
	    {"displayMeasures 3", "HTIMER: Hierarchical display of bench by execution path", 5},
	    {"displayMeasures 1", "HTIMER: Hierarchical display of bench by execution path", 1},
	    {"displayMeasures -1", "HTIMER: Hierarchical display of bench by execution path", 5},
	};
	for (const Case& c : cases)
	{
		EXPECT_TRUE(CCommandRegistry::getInstance().executeLine(c.command, log, true)) << c.command;
		std::vector<std::string> out = take();
		ASSERT_GE(out.size(), 3u) << c.command;
		EXPECT_EQ(out[1], c.firstLineAfterRule) << c.command;
		if (c.bodyLines != 0)
		{
			EXPECT_EQ(out.size() - 3, c.bodyLines) << c.command;
		}
	}

	// By mean time: branchB (mean 10) before leaf (4) before branchA (3).
	CCommandRegistry::getInstance().executeLine("displayMeasures MeanTime", log, true);
	std::vector<std::string> out = take();
	auto at = [&](const char* prefix)
	{
		for (size_t i = 0; i < out.size(); ++i)
			if (out[i].rfind(prefix, 0) == 0)
				return i;
		return size_t(-1);
	};
	EXPECT_LT(at("HTIMER: branchB"), at("HTIMER: leaf"));
	EXPECT_LT(at("HTIMER: leaf"), at("HTIMER: branchA"));

	// Summary by mean: the root's children by decreasing mean.
	CCommandRegistry::getInstance().executeLine("displayMeasures MeanTime 2", log, true);
	out = take();
	EXPECT_LT(at("HTIMER: ..branchB"), at("HTIMER: ..branchA"));

	// No argument: the flat table and the hierarchical one.
	CCommandRegistry::getInstance().executeLine("displayMeasures", log, true);
	out = take();
	EXPECT_TRUE(has(out, "HTIMER: Bench cumuled results"));
	EXPECT_TRUE(has(out, "HTIMER: Hierarchical display of bench by execution path"));
}

TEST_F(HTimerTest, StoppingInsideABlockWarnsAndLeavesTheVisitOpen)
{
	VXTEST::CTextLogCapture capture;
	CHTimer::startBench(false, true, true);
	{
		HTIMER_SCOPE("open");
		CHTimer::endBench();
	}
	EXPECT_FALSE(CHTimer::isBenching());
	EXPECT_TRUE(capture.contains("HTIMER: Stopping the bench inside a benched functions !"));
	VXTEST::CAssertCounter asserts;
	CHTimer::clear(); // the visit was left open
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_CurrNode == &_RootNode");
	EXPECT_TRUE(CHTimer::getRootNode().Sons.empty());
	// The next bench starts from the root again.
	bench();
	EXPECT_EQ(CHTimer::getRootNode().TotalTime, 13u);
}

} // namespace
