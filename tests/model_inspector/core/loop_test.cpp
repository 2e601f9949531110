// The main loop on the null driver: frames while the frame is in front, a blocking wait while it
// is not, the shortcut keys, the status line and the end of the loop.
#include "viewer_fixture.h"

#include <cstdio>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "driver_null.h"
#include "viewer_files.h"
#include "vyx/misc/common.h"
#include "day_night_dlg.h"

using namespace VXMI;
using namespace VXMITEST;

// C linkage leaves the parameter types out of the symbol name, so a changed signature would still
// link; keep this line in step with the definition.
extern "C" const char* VyxModelInspectorLoopError(IModelInspector* viewer);

TEST_F(CViewerTest, EscapeInTheViewEndsTheLoopAfterTheFrame)
{
	CModelInspector& viewer = open();
	int frames = 0;
	bool runningInside = false;
	CCallback callback;
	callback.Post = [&]
	{
		runningInside = viewer.isInstanceRunning();
		// The key posted here is seen only after the following frame: posted in frame 3, it ends
		// the loop after frame 4, hence the count checked below.
		if (++frames == 3)
			postKey(27);
	};
	viewer.addMainLoopCallBack(&callback);
	viewer.go();
	// The viewer was given the address of a local, so the callback is taken off before it goes out
	// of scope.
	viewer.removeMainLoopCallBack(&callback);
	EXPECT_EQ(frames, 4);
	EXPECT_TRUE(runningInside);
	EXPECT_FALSE(viewer.isInstanceRunning());
	// The status line, in the bar as in the loop.
	int triangles = -1, tracks = -1, playing = -1, used = 0;
	float usedMo = -1, allocatedMo = -1, distance = -1, fps = -1;
	const std::string& text = viewer.getStatusText();
	// The seven conversions are counted in the result, while %n is not; it stores how many
	// characters were read, so comparing it with the text's size proves that nothing follows the
	// Fps value.
	ASSERT_EQ(std::sscanf(text.c_str(),
	                      "OpenGL - Nb tri: %d -Texture used (Mo): %f - Texture allocated (Mo): %f - Distance: %f - "
	                      "Sounds: %d/%d - Fps: %f%n",
	                      &triangles, &usedMo, &allocatedMo, &distance, &tracks, &playing, &fps, &used),
	          7)
	    << text;
	EXPECT_EQ(size_t(used), text.size());
	EXPECT_GE(triangles, 0);
	// The line shows the distance as a whole number, so it may differ from the real one by up to
	// half a unit.
	EXPECT_NEAR(distance, resetDistance(10.f), 0.5f);
	EXPECT_EQ(tracks, 0);
	EXPECT_EQ(playing, 0);
	EXPECT_GT(fps, 0.f);
	// sscanf skips any run of blanks, so the padding before the number is checked on the raw text.
	EXPECT_NE(text.find("- Distance:    21 -"), std::string::npos) << text;
	EXPECT_EQ(std::string(frame().StatusBar.GetPaneText(0).GetString()), viewer.getStatusText());
}

TEST_F(CViewerTest, TheStatusLineCountsEachPrimitiveKindAndTheQuadsTwice)
{
	CModelInspector& viewer = open();
	CCallback callback;
	callback.Post = [&]
	{
		VX3D::CPrimitiveProfile one;
		// One of each kind gives 1 point + 1 line + 1 triangle + 2 for the quad + 1 strip = 6.
		one.NPoints = one.NLines = one.NTriangles = one.NQuads = one.NTriangleStrips = 1;
		// The viewer's driver is the null driver module (its own copy of the class).
		auto* null = static_cast<VX3D::CDriverNull*>(VX3D::CVYXU::Driver);
		// Drops what the frame has already counted, so the status line written after the callbacks
		// shows these primitives alone. The last frame runs this too, so its line also reads 6.
		null->resetProfileCounters();
		null->countPrimitives(one);
		postKey(27);
	};
	viewer.addMainLoopCallBack(&callback);
	viewer.go();
	viewer.removeMainLoopCallBack(&callback);
	EXPECT_EQ(viewer.getStatusText().rfind("OpenGL - Nb tri: 6 -", 0), 0u) << viewer.getStatusText();
}

// The count is the frame's own: the same shape drawn frame after frame shows the same count.
TEST_F(CViewerTest, TheStatusLineCountsTheTrianglesOfTheFrameAlone)
{
	CModelInspector& viewer = open();
	std::vector<std::string> shapes = {writeStrip(Dir, "strip.shape")};
	ASSERT_TRUE(viewer.loadMesh(shapes, nullptr));
	std::vector<int> counts;
	CCallback callback;
	// Each frame's status line is written after its callbacks: the one read is the frame before.
	callback.Post = [&]
	{
		int triangles = -1;
		// The size check comes first because one more frame runs after Escape is posted, and it
		// would add a fifth count. A text that does not parse yet is passed over.
		if (counts.size() < 4 && std::sscanf(viewer.getStatusText().c_str(), "OpenGL - Nb tri: %d -", &triangles) == 1)
		{
			counts.push_back(triangles);
			if (counts.size() == 4)
				postKey(27);
		}
	};
	viewer.addMainLoopCallBack(&callback);
	viewer.go();
	viewer.removeMainLoopCallBack(&callback);
	ASSERT_EQ(counts.size(), 4u);
	// Without this, four equal zeros would satisfy the next check.
	EXPECT_GT(counts[0], 0);
	EXPECT_EQ(counts, std::vector<int>(4, counts[0]));
}

TEST_F(CViewerTest, AnotherWindowInFrontStopsTheFramesUntilTheViewerComesBack)
{
	CModelInspector& viewer = open();
	HWND host = ::CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, nullptr,
	                              nullptr);
	ASSERT_NE(host, nullptr);
	int frames = 0, waits = 0;
	CCallback callback;
	callback.Post = [&]
	{
		++frames;
		// Frame 1 gives the front to the host; frame 2, after the return, posts Escape, which is
		// seen after frame 3.
		if (frames == 1)
			::SetForegroundWindow(host);
		else
			postKey(27);
	};
	// While the host is in front, the loop waits: the user clicks the viewer after two waits.
	VXUI::setIdleHook(
	    [&]
	    {
		    // The frame count must still be 1 at the second wait, which shows that nothing was
		    // drawn in between. WM_NULL asks for no action; it only puts a message in the queue
		    // for a blocked wait to wake on.
		    if (++waits == 2)
		    {
			    EXPECT_EQ(frames, 1);
			    ::SetForegroundWindow(frame().m_hWnd);
			    ::PostMessageA(frame().m_hWnd, WM_NULL, 0, 0);
		    }
		    return true;
	    });
	viewer.addMainLoopCallBack(&callback);
	viewer.go();
	viewer.removeMainLoopCallBack(&callback);
	EXPECT_EQ(waits, 2);
	EXPECT_EQ(frames, 3);
	::DestroyWindow(host);
}

TEST_F(CViewerTest, NumberKeysRunTheirWindowAndBringTheFrameForwardReloadDoesNot)
{
	CModelInspector& viewer = open();
	HWND other = viewer._AnimationDlg->m_hWnd;
	int frames = 0;
	HWND activeAfterR = nullptr;
	CCallback callback;
	callback.Post = [&]
	{
		// A key posted in one frame is handled after the next, so the steps sit on odd frames: R
		// from frame 1 has taken effect by frame 3, and 5 from frame 3 by frame 5. Reading the
		// active window in frame 2 would prove nothing about R.
		switch (++frames)
		{
			case 1:
				::SetActiveWindow(other);
				postKey('R');
				break;
			case 3:
				activeAfterR = ::GetActiveWindow();
				postKey('5');
				break;
			case 5:
				postKey(27);
				break;
			default:
				break;
		}
	};
	viewer.addMainLoopCallBack(&callback);
	viewer.go();
	viewer.removeMainLoopCallBack(&callback);
	EXPECT_EQ(activeAfterR, other);
	EXPECT_TRUE(frame().ViewDayNight);
	EXPECT_TRUE(viewer._DayNightDlg->IsWindowVisible());
	EXPECT_EQ(::GetActiveWindow(), frame().m_hWnd);
}

TEST_F(CViewerTest, AnEngineErrorInAFrameIsShownAndEndsTheLoop)
{
	CModelInspector& viewer = open();
	CCallback callback;
	// No key is posted in this run, so the exception alone has to bring go() back.
	callback.Pre = [] { throw VXMISC::Exception("the frame broke"); };
	viewer.addMainLoopCallBack(&callback);
	viewer.go();
	viewer.removeMainLoopCallBack(&callback);
	EXPECT_FALSE(viewer.isInstanceRunning());
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "the frame broke");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx model inspector");
	// The caller, which cannot see the box, is told why the loop ended.
	const char* reason = VyxModelInspectorLoopError(&viewer);
	ASSERT_NE(reason, nullptr);
	EXPECT_STREQ(reason, "the frame broke");
	// A second run goes as the first, and ends with no error.
	callback.Pre = nullptr;
	callback.Post = [&] { postKey(27); };
	viewer.addMainLoopCallBack(&callback);
	viewer.go();
	viewer.removeMainLoopCallBack(&callback);
	// Still the box of the first run; the second added none.
	EXPECT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(VyxModelInspectorLoopError(&viewer), nullptr);
}

TEST_F(CViewerTest, ExitClosesTheFrameAndTheLoopEnds)
{
	CModelInspector& viewer = open();
	CCallback callback;
	// Posted, not sent: a sent message would close the window from inside the frame's callback,
	// while a posted one waits for the loop to take it from the queue.
	callback.Post = [&] { ::PostMessageA(frame().m_hWnd, WM_COMMAND, 32824, 0); };
	viewer.addMainLoopCallBack(&callback);
	viewer.go();
	viewer.removeMainLoopCallBack(&callback);
	EXPECT_FALSE(viewer.isInstanceRunning());
	EXPECT_FALSE(frame().m_hWnd);
}

TEST_F(CViewerTest, TheStatusLineKeepsItsPointsWhateverTheHostsLocale)
{
	CModelInspector& viewer = open();
	CCallback callback;
	callback.Post = [&] { postKey(27); };
	viewer.addMainLoopCallBack(&callback);
	{
		VXTEST::CCommaLocale comma;
		if (!comma.active())
			GTEST_SKIP() << "no localedef";
		viewer.go();
	}
	viewer.removeMainLoopCallBack(&callback);
	const std::string& text = viewer.getStatusText();
	// The status line's own wording has no comma, so one found here could only be a decimal
	// separator.
	EXPECT_EQ(text.find(','), std::string::npos) << text;
	EXPECT_NE(text.find("Texture used (Mo):  0.00"), std::string::npos) << text;
}

TEST_F(CViewerTest, ShownOcclusionTestMeshesAreDrawnAfterTheScene)
{
	CModelInspector& viewer = open();
	viewer._OcclusionTestMeshsVisible = true;
	int frames = 0;
	CCallback callback;
	callback.Post = [&]
	{
		if (++frames == 2)
			postKey(27);
	};
	// Made before go() so that assertions raised while drawing are counted; the test checks that
	// the drawing runs without any, not what it looks like.
	VXTEST::CAssertCounter asserts;
	viewer.addMainLoopCallBack(&callback);
	viewer.go();
	viewer.removeMainLoopCallBack(&callback);
	viewer._OcclusionTestMeshsVisible = false;
	EXPECT_EQ(frames, 3);
	EXPECT_EQ(asserts.count(), 0u);
}
