// The about box and the value-history graph.
#include "viewer_fixture.h"

#include "about_dialog.h"
#include "resource.h"
#include "ui/model.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{
// Checks the version text of the about box and the samples, slots and drawing of the value-history
// graph. The about box tests register a script for the modal dialog, which reads the version
// control and clicks OK, and then compare the captured text. The graph tests push samples and look
// at the stored values, or draw into a null driver and count the line draws it recorded.
class AboutTest : public CViewerTest
{
protected:
	void TearDown() override
	{
		// The scripts hold references to locals of the test body that has just ended, so they must
		// not stay registered.
		VXUI::clearDialogScripts();
		CViewerTest::TearDown();
	}
	static std::string text(HWND window, int id)
	{
		// Zero-filled, so a buffer nothing is written to reads as an empty string.
		char buffer[256] = {};
		::GetDlgItemTextA(window, id, buffer, sizeof(buffer));
		return buffer;
	}
};
} // namespace

TEST_F(AboutTest, HelpCommandShowsTheLibraryVersion)
{
	open();
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	std::string shown;
	int runs = 0;
	// Registered before the command runs: the dialog is modal, so the command returns only once
	// the script has closed it.
	VXUI::scriptDialog(IDD_ABOUT,
	                   [&](HWND d)
	                   {
		                   ++runs;
		                   shown = text(d, IDC_VERSION);
		                   VXUI::click(::GetDlgItem(d, IDOK));
	                   });
	frame().runCommand(32858);
	EXPECT_EQ(runs, 1);
	EXPECT_EQ(shown, "Version 1.0.0.103");
}

TEST_F(AboutTest, VersionTextPrintsEachPartAndNeedsAVersionTable)
{
	VXUI::CModuleResources r;
	r.Name = "about_test_versioned";
	r.Path = "/about_test/versioned.so";
	r.Version = std::array<WORD, 4>{2, 5, 0, 7};
	EXPECT_EQ(CAboutDialog::versionText(VXUI::registerModule(r)), "Version 2.5.0.7");
	// No Version is set here, and the result is an empty string, the same as for a null handle.
	VXUI::CModuleResources bare;
	bare.Name = "about_test_bare";
	bare.Path = "/about_test/bare.so";
	EXPECT_EQ(CAboutDialog::versionText(VXUI::registerModule(bare)), "");
	EXPECT_EQ(CAboutDialog::versionText(nullptr), "");
}

TEST_F(AboutTest, ModuleWithoutVersionKeepsTheTemplateText)
{
	open();
	VXUI::CModuleResources r = modelInspectorResources();
	// The copy gets a name and path of its own and differs otherwise only in having no version.
	r.Name = "about_test_unversioned";
	r.Path = "/about_test/unversioned.so";
	r.Version.reset();
	HINSTANCE module = VXUI::registerModule(r);
	AFX_MODULE_STATE state;
	// Both handles name the copy, so the dialog's template and its version are looked up in the
	// same module.
	state.m_hCurrentInstanceHandle = module;
	state.m_hCurrentResourceHandle = module;
	std::string shown;
	VXUI::scriptDialog(IDD_ABOUT,
	                   [&](HWND d)
	                   {
		                   shown = text(d, IDC_VERSION);
		                   VXUI::click(::GetDlgItem(d, IDOK));
	                   });
	{
		// The inner scope restores the previous module state before the check, while the state
		// object it points to is still alive.
		AFX_MANAGE_STATE(&state);
		CAboutDialog about;
		about.DoModal();
	}
	EXPECT_EQ(shown, "Can't read version");
}

// The value-history graph ---------------------------------------------------------------------

#include "driver_null.h"
#include "value_history_graph.h"

namespace
{
class GraphTest : public testing::Test
{
protected:
	void SetUp() override { ASSERT_TRUE(Driver.init(0, nullptr)); }
	void TearDown() override { EXPECT_TRUE(Driver.release()); }
	void window(VXMISC::uint32 w, VXMISC::uint32 h)
	{
		ASSERT_TRUE(Driver.setDisplay(0, VX3D::CDisplayMode(w, h, 32, true, false, 0, -1), true, true));
	}
	size_t lines() const
	{
		size_t n = 0;
		// Counts draw calls of the line kind, not the single lines within a call.
		for (const auto& d : Driver.getDraws())
			n += d.Kind == VX3D::CDriverNull::DrawLines ? 1 : 0;
		return n;
	}
	VX3D::CDriverNull Driver;
};
} // namespace

TEST(ValueHistoryGraph, PushKeepsWidthSamplesAndNoNegative)
{
	CValueHistoryGraph g;
	g.Width = 4;
	for (float v : {1.f, 2.f, 3.f, 4.f, 5.f})
		g.pushValue(v);
	// The fifth push drops the oldest sample, 1, since Width is 4.
	EXPECT_EQ(std::vector<float>(g.Values.begin(), g.Values.end()), (std::vector<float>{2.f, 3.f, 4.f, 5.f}));
	// A negative sample is stored as 0 but still takes a place, so the size stays at 4.
	g.pushValue(-3.f);
	EXPECT_EQ(g.Values.back(), 0.f);
	EXPECT_EQ(g.Values.size(), 4u);
}

TEST(ValueHistoryGraph, SlotsFollowTime)
{
	CValueHistoryGraph g;
	g.Width = 50;
	g.TimeStep = 100;
	// The first call opens the first slot at the present, whatever the counter's origin.
	g.addToCurrentSlotAt(1.f, 1'000'000'000);
	ASSERT_EQ(g.Values.size(), 1u);
	EXPECT_EQ(g.SlotStart, 1'000'000'000);
	// 50 ms into a 100 ms slot, so the value is added to the sample there: 1 + 2 = 3.
	g.addToCurrentSlotAt(2.f, 1'000'000'050);
	EXPECT_EQ(g.Values.size(), 1u);
	EXPECT_EQ(g.Values.back(), 3.f);
	// 350 ms idle from within the slot: three or four new slots, the value in the newest.
	for (VXMISC::sint64 start : {0, 60})
	{
		CValueHistoryGraph h;
		h.Width = 50;
		h.TimeStep = 100;
		h.addToCurrentSlotAt(1.f, 10'000);
		// Adding 0 changes no sample and opens no slot at 60 ms; it only places the last call
		// inside the slot.
		h.addToCurrentSlotAt(0.f, 10'000 + start);
		const size_t before = h.Values.size();
		h.addToCurrentSlotAt(5.f, 10'000 + start + 350);
		const size_t opened = h.Values.size() - before;
		EXPECT_TRUE(opened == 3 || opened == 4) << opened;
		EXPECT_EQ(h.Values.back(), 5.f);
		// The newest slot must reach the sample's time: with start 60 that is 10410, so SlotStart
		// has to be at least 10310.
		EXPECT_GE(h.SlotStart + h.TimeStep, 10'000 + start + 350);
	}
	// A jump of days opens at most Width slots, at once.
	g.addToCurrentSlotAt(7.f, 1'000'000'000 + 86'400'000'000LL);
	// The jump spans 864 million steps of 100 ms, yet only Width samples remain and the earlier 3
	// is pushed out.
	EXPECT_EQ(g.Values.size(), 50u);
	EXPECT_EQ(g.Values.back(), 7.f);
	EXPECT_EQ(g.Values.front(), 0.f);
	// No slot length: the last sample takes everything.
	CValueHistoryGraph z;
	z.TimeStep = 0;
	z.addToCurrentSlotAt(1.f, 5);
	z.addToCurrentSlotAt(2.f, 500000);
	EXPECT_EQ(z.Values.size(), 1u);
	EXPECT_EQ(z.Values.back(), 3.f);
}

TEST_F(GraphTest, DrawsBarsPeakAndMean)
{
	window(800, 600);
	CValueHistoryGraph g;
	g.Width = 10;
	g.MaxValue = 4;
	for (float v : {1.f, 9.f, 2.f})
		g.pushValue(v);
	// Drops whatever was logged before, so the count covers this draw alone.
	Driver.clearLogs();
	g.draw(Driver);
	// Three samples, the peak and the mean.
	EXPECT_EQ(lines(), 5u);
	// The peak is the raw sample, not limited to MaxValue, which is 4 here.
	EXPECT_EQ(g.Peak, 9.f);

	CValueHistoryGraph empty;
	// A stale value, to show that a draw without samples still resets Peak.
	empty.Peak = 42.f;
	Driver.clearLogs();
	empty.draw(Driver);
	EXPECT_EQ(lines(), 1u) << "no samples: the peak line only";
	EXPECT_EQ(empty.Peak, 0.f);
}

TEST_F(GraphTest, ZeroWindowDrawsNothing)
{
	// One zero dimension is enough to skip the draw.
	window(0, 600);
	CValueHistoryGraph g;
	g.pushValue(3.f);
	g.Peak = 42.f;
	Driver.clearLogs();
	g.draw(Driver);
	EXPECT_TRUE(Driver.getDraws().empty());
	// The skipped draw leaves Peak as it was, unlike the draw without samples.
	EXPECT_EQ(g.Peak, 42.f);
}

TEST_F(GraphTest, LineModeCarriesItsLastHeight)
{
	window(100, 100);
	CValueHistoryGraph g;
	g.LineMode = true;
	g.Y = 10;
	g.Height = 20;
	g.MaxValue = 1;
	g.pushValue(0.5f);
	g.draw(Driver);
	// Half of MaxValue is half of Height: 10 + 0.5 * 20 = 20.
	EXPECT_FLOAT_EQ(g.PrevY, 20.f);
	g.pushValue(5.f);
	g.draw(Driver);
	// The oldest sample is drawn last: it ends the draw.
	EXPECT_FLOAT_EQ(g.PrevY, 20.f);
	// Leaves 5 as the only sample; it is limited to MaxValue, so its height is 10 + 20 = 30.
	g.Values.pop_front();
	g.draw(Driver);
	EXPECT_FLOAT_EQ(g.PrevY, 30.f) << "above MaxValue: the top edge";
}
