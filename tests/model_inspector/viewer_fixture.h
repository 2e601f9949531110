// The viewer in-process on the null driver, over the window stand-in and an in-memory registry:
// its configuration file in a folder of the test, message boxes recorded.
#ifndef VX_MI_VIEWER_FIXTURE_H
#define VX_MI_VIEWER_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "inspector.h"
#include "main_frame.h"
#include "test_support.h"
#include "particle_dlg.h"
#include "skeleton_scale_dlg.h"
#include "sound_anim_dlg.h"
#include "vegetable_dlg.h"
#include "water_pool_editor.h"
#include "widget_fixture.h"
#include "window_places.h"
#include "ui/model.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/path.h"
#include "win/message_box.h"
#include "win/registry.h"

namespace VXMITEST
{

// Ends the program with the name of what it waits for when it lives longer than its seconds: a
// wait that a fault keeps from ending fails the run instead of hanging it.
class CWatchdog
{
public:
	CWatchdog(double seconds, std::string what)
	    : _Thread(
	          [this, seconds, what = std::move(what)]
	          {
		          std::unique_lock<std::mutex> lock(_Mutex);
		          if (!_Ended.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return _Done; }))
		          {
			          std::fprintf(stderr, "%s did not end within %.0f s\n", what.c_str(), seconds);
			          std::fflush(stderr);
			          std::abort();
		          }
	          })
	{
	}
	~CWatchdog()
	{
		{
			std::lock_guard<std::mutex> lock(_Mutex);
			_Done = true;
		}
		_Ended.notify_one();
		_Thread.join();
	}
	CWatchdog(const CWatchdog&) = delete;
	CWatchdog& operator=(const CWatchdog&) = delete;

private:
	std::mutex _Mutex;
	std::condition_variable _Ended;
	bool _Done = false;
	std::thread _Thread;
};

// A main-loop callback made of two functions.
class CCallback : public VXMI::CModelInspector::IMainLoopCallBack
{
public:
	std::function<void()> Pre, Post;
	void goPreRender() override
	{
		if (Pre)
			Pre();
	}
	void goPostRender() override
	{
		if (Post)
			Post();
	}
};

// Checks that none of the named rectangles covers another; each failure names the two.
inline void expectApart(const std::vector<std::pair<std::string, RECT>>& places)
{
	for (size_t i = 0; i < places.size(); ++i)
		for (size_t j = i + 1; j < places.size(); ++j)
		{
			const RECT &a = places[i].second, &b = places[j].second;
			EXPECT_TRUE(a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top)
			    << places[i].first << " and " << places[j].first << ": (" << a.left << ", " << a.top << ", " << a.right
			    << ", " << a.bottom << ") and (" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom
			    << ")";
		}
}

// A screen of a person's size for the time of a test: the window layer keeps windows in it.
class CScreenSize
{
public:
	explicit CScreenSize(const RECT& area) { VXUI::setWorkAreaLimit(area); }
	~CScreenSize() { VXUI::setWorkAreaLimit(std::nullopt); }
	CScreenSize(const CScreenSize&) = delete;
	CScreenSize& operator=(const CScreenSize&) = delete;
};
// The screens the viewer's windows are checked on: a common desktop's and the README's Xvfb's.
inline const std::vector<RECT>& peoplesScreens()
{
	static const std::vector<RECT> screens = {{0, 0, 1920, 1200}, {0, 0, 1280, 1024}};
	return screens;
}

// Checks that each named rectangle lies inside the area.
inline void expectInside(const std::vector<std::pair<std::string, RECT>>& places, const RECT& area)
{
	for (const auto& [name, r] : places)
		EXPECT_TRUE(r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom)
		    << name << ": (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ") outside ("
		    << area.left << ", " << area.top << ", " << area.right << ", " << area.bottom << ")";
}

// Whether a window of that size could lie somewhere in the area clear of all the rectangles.
inline bool roomFor(LONG width, LONG height, const RECT& area, const std::vector<std::pair<std::string, RECT>>& taken)
{
	for (LONG y = area.top; y + height <= area.bottom; y += 4)
		for (LONG x = area.left; x + width <= area.right; x += 4)
			if (std::all_of(taken.begin(), taken.end(),
			                [&](const auto& t)
			                {
				                const RECT& r = t.second;
				                return x + width <= r.left || r.right <= x || y + height <= r.top || r.bottom <= y;
			                }))
				return true;
	return false;
}

// Checks, of windows in the order they opened, that the last lies inside the area and covers none
// of those opened before it, unless the area has no room for it clear of them.
inline void expectLastOpenedClear(const std::vector<std::pair<std::string, RECT>>& opened, const RECT& area)
{
	if (opened.empty())
		return;
	const auto& [name, r] = opened.back();
	expectInside({opened.back()}, area);
	const std::vector<std::pair<std::string, RECT>> before(opened.begin(), opened.end() - 1);
	bool clear = true;
	for (const auto& [other, o] : before)
		clear = clear && (r.right <= o.left || o.right <= r.left || r.bottom <= o.top || o.bottom <= r.top);
	if (!clear)
	{
		EXPECT_FALSE(roomFor(r.right - r.left, r.bottom - r.top, area, before))
		    << name << " (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
		    << ") covers another window, though the screen has room for it";
	}
}

// Whether a window at r leaves a piece of o's caption (its top caption pixels) in sight, as long
// as the caption is tall, along its middle line.
inline bool leavesCaption(const RECT& r, const RECT& o, LONG caption)
{
	const LONG line = o.top + caption / 2;
	if (line < r.top || line >= r.bottom || r.right <= o.left || o.right <= r.left)
		return true;
	return std::max<LONG>(r.left - o.left, o.right - r.right) >= caption;
}

// Checks, of windows in the order they opened, that the last leaves the caption of each one
// opened before it in sight, wherever the area has a place for it clear of keepClear that does.
inline void expectLastOpenedLeavesCaptions(const std::vector<std::pair<std::string, RECT>>& opened, const RECT& area,
                                           const RECT& keepClear, LONG caption)
{
	if (opened.empty())
		return;
	const auto& [name, r] = opened.back();
	const LONG w = r.right - r.left, h = r.bottom - r.top;
	const auto apart = [](const RECT& a, const RECT& b)
	{ return a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top; };
	const auto leavesAll = [&](const RECT& at)
	{
		return std::all_of(opened.begin(), opened.end() - 1,
		                   [&](const auto& o) { return leavesCaption(at, o.second, caption); });
	};
	bool possible = false;
	for (LONG y = area.top; y + h <= area.bottom && !possible; y += 2)
		for (LONG x = area.left; x + w <= area.right && !possible; x += 2)
		{
			const RECT place{x, y, x + w, y + h};
			possible = apart(place, keepClear) && leavesAll(place);
		}
	if (!possible)
		return;
	for (auto o = opened.begin(); o + 1 != opened.end(); ++o)
		EXPECT_TRUE(leavesCaption(r, o->second, caption))
		    << name << " (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
		    << ") hides the caption of " << o->first << " (" << o->second.left << ", " << o->second.top << ", "
		    << o->second.right << ", " << o->second.bottom
		    << "), though the screen has a place that leaves it in sight";
}

// Checks that the range editors among a window's children (the windows holding a value edit and
// a "range..." button) are `count` and that none covers another.
inline void expectRangeEditorsApart(HWND parent, size_t count)
{
	std::vector<std::pair<std::string, RECT>> ranges;
	for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
		if (::GetDlgItem(c, 1054) && ::GetDlgItem(c, 1051))
		{
			RECT r;
			ASSERT_TRUE(::GetWindowRect(c, &r));
			ranges.push_back({"range " + std::to_string(ranges.size()), r});
		}
	ASSERT_EQ(ranges.size(), count);
	expectApart(ranges);
}

// Checks that no shown control of a window covers another (a child window, such as a range
// editor, counting as one); a drop-down combo box takes one line, as on screen, and a group box,
// which frames others, and an empty static (a placeholder, drawing nothing) are left out.
inline void expectShownControlsApart(HWND parent)
{
	std::vector<std::pair<std::string, RECT>> shown;
	for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
	{
		const VXUI::CWindowState s = VXUI::state(c);
		if (!::IsWindowVisible(c) || (s.Kind == VXUI::KindButton && (s.Style & 0xF) == BS_GROUPBOX) ||
		    (s.Kind == VXUI::KindStatic && s.Text.empty()))
			continue;
		RECT r;
		ASSERT_TRUE(::GetWindowRect(c, &r));
		if (s.Kind == VXUI::KindComboBox)
			r.bottom = std::min<LONG>(r.bottom, r.top + VXUI::dialogUnitsToPixelsY(12));
		shown.push_back({"control " + std::to_string(::GetDlgCtrlID(c)), r});
	}
	expectApart(shown);
}

// How far Reset camera puts the eye from the centre of a sphere of that radius: far enough for
// the sphere to fit in the camera's narrower field of view.
inline float resetDistance(float radius)
{
	const VX3D::CFrustum& f = VX3D::CVYXU::Camera->getFrustum();
	const float w = f.Right - f.Left, h = f.Top - f.Bottom;
	const float halfTan = (h > 0.f ? std::min(w, h) : w) / (2.f * f.Near);
	return radius * std::sqrt(1.f + halfTan * halfTan) / halfTan;
}

class CViewerTest : public testing::Test
{
protected:
	void SetUp() override
	{
		if (!VXMISC::IVyxContext::isContextInitialised())
			static VXMISC::CApplicationContext context;
		VXMISC::CLibrary::clearLibrarySearchPaths();
		VXMISC::CLibrary::addLibrarySearchPath(VYX_NULL_DRIVER_DIR);
		static int counter = 0;
		Dir = VXTEST::workDir() / ("viewer_" + std::to_string(++counter));
		std::filesystem::create_directories(Dir);
		VXMI::CModelInspector::ModuleFileForTests = (Dir / "libmodel_inspector_dll_r.so").string();
		VXWIN::CRegistry::instance().setStorageFile("");
		VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
		_PreviousBoxes = VXWIN::setMessageBoxHandler(&Boxes);
	}
	void TearDown() override
	{
		if (Viewer)
		{
			if (Opened)
				Viewer->closeUI();
			Viewer.reset();
		}
		VXUI::reset();
		VXUI::setIdleHook(nullptr);
		VXWIN::setMessageBoxHandler(_PreviousBoxes);
		VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
		VXMI::CModelInspector::ModuleFileForTests.clear();
		VXMISC::CLibrary::clearLibrarySearchPaths();
		VXMISC::CPath::clearMap();
		VXMISC::CPath::clearAltPaths();
		clearRangeBanks();
	}
	void writeConfig(const std::string& text) { std::ofstream(Dir / "model_inspector.cfg") << text; }
	// A viewer opened on the null driver (a configuration file without keys unless one is written);
	// with a shot frame, for a shot of 160 x 120 that keeps that frame.
	VXMI::CModelInspector& open(HWND parent = nullptr, VXMISC::uint32 shotFrame = 0)
	{
		if (!std::filesystem::exists(Dir / "model_inspector.cfg"))
			writeConfig("\n");
		Viewer = std::make_unique<VXMI::CModelInspector>();
		if (shotFrame)
		{
			Viewer->setShot(160, 120);
			Viewer->setShotFrame(shotFrame);
		}
		Opened = Viewer->initUI(parent);
		EXPECT_TRUE(Opened);
		return *Viewer;
	}
	void closeViewer()
	{
		Viewer->closeUI();
		Opened = false;
	}
	VXMI::CMainFrame& frame() { return *Viewer->getMainFrame(); }
	HWND view() { return reinterpret_cast<HWND>(VX3D::CVYXU::Driver->getDisplay()); }
	// A key pressed and released in the 3D view, as the window layer delivers a keyboard's.
	void postKey(UINT key)
	{
		::PostMessageA(view(), WM_KEYDOWN, key, 0);
		::PostMessageA(view(), WM_KEYUP, key, LPARAM(0xC0000001));
	}
	// The viewer's loop with a callback. A loop still running `seconds` after it began fails the
	// test and is ended as Escape ends it; one that no longer calls back ends the program with the
	// reason some time later, rather than hang it.
	void runLoop(CCallback& callback, double seconds = 60)
	{
		const auto start = std::chrono::steady_clock::now();
		bool late = false;
		CCallback bounded;
		bounded.Pre = [&]
		{
			if (callback.Pre)
				callback.Pre();
		};
		bounded.Post = [&]
		{
			if (callback.Post)
				callback.Post();
			if (!late && std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds))
			{
				late = true;
				ADD_FAILURE() << "the viewer's loop ran on for more than " << seconds << " s";
				VX3D::CVYXU::AsyncListener.reset();
				postKey(27);
			}
		};
		CWatchdog watch(seconds + 60, "the viewer's loop");
		Viewer->addMainLoopCallBack(&bounded);
		Viewer->go();
		Viewer->removeMainLoopCallBack(&bounded);
	}
	// Escape pushed in the view after each of the first count frames: the frames the loop ran.
	int escapeAfterFrames(int count)
	{
		int frames = 0;
		CCallback callback;
		callback.Post = [&]
		{
			if (++frames <= count)
				postKey(27);
		};
		runLoop(callback);
		return frames;
	}
	// One frame of the viewer's loop, Escape ending it.
	void frameOnce()
	{
		CCallback callback;
		callback.Post = [&] { postKey(27); };
		runLoop(callback);
	}
	// Whether closing the viewer now asks about unsaved work; answered No, it closes.
	bool closeAsks()
	{
		Boxes.Calls.clear();
		Boxes.Answers = {VXWIN::IdNo};
		EXPECT_TRUE(Viewer->mayClose());
		return !Boxes.Calls.empty();
	}
	// Closing with unsaved work asks the question (Yes, No, Cancel); Cancel, and Yes with the save's
	// file dialog cancelled, then with a file in a folder that does not exist, keep the viewer open.
	void expectCloseKeptUnlessSaved(const std::string& question, const std::string& caption, const std::string& nowhere)
	{
		Boxes.Calls.clear();
		Boxes.Answers = {VXWIN::IdCancel};
		EXPECT_FALSE(Viewer->mayClose());
		ASSERT_EQ(Boxes.Calls.size(), 1u);
		EXPECT_EQ(Boxes.Calls[0].Text, question);
		EXPECT_EQ(Boxes.Calls[0].Caption, caption);
		EXPECT_EQ(Boxes.Calls[0].Type & VXWIN::MbButtonMask, UINT(MB_YESNOCANCEL));
		const size_t dialogs = VXUI::fileDialogCalls().size();
		for (const std::optional<std::string>& path :
		     {std::optional<std::string>(), std::optional<std::string>(nowhere)})
		{
			VXUI::scriptFileDialog(path);
			Boxes.Answers = {VXWIN::IdYes};
			EXPECT_FALSE(Viewer->mayClose()) << path.value_or("cancelled");
		}
		EXPECT_EQ(VXUI::fileDialogCalls().size(), dialogs + 2);
	}
	static DWORD dword(const std::string& key, const char* name)
	{
		VXWIN::CRegValue v;
		if (!VXWIN::CRegistry::instance().queryValue(VXWIN::HKeyCurrentUser, key, name, v) || v.Data.size() != 4)
			return 0xDEADBEEF;
		DWORD d = 0;
		std::memcpy(&d, v.Data.data(), 4);
		return d;
	}
	static void setPlace(const char* subKey, RECT r)
	{
		const std::string key = VXMI::registryPath(subKey);
		VXWIN::CRegistry& reg = VXWIN::CRegistry::instance();
		reg.createKey(VXWIN::HKeyCurrentUser, key);
		reg.setValue(VXWIN::HKeyCurrentUser, key, "Left", VXWIN::CRegValue::fromDword(VXMISC::uint32(r.left)));
		reg.setValue(VXWIN::HKeyCurrentUser, key, "Right", VXWIN::CRegValue::fromDword(VXMISC::uint32(r.right)));
		reg.setValue(VXWIN::HKeyCurrentUser, key, "Top", VXWIN::CRegValue::fromDword(VXMISC::uint32(r.top)));
		reg.setValue(VXWIN::HKeyCurrentUser, key, "Bottom", VXWIN::CRegValue::fromDword(VXMISC::uint32(r.bottom)));
	}

	std::filesystem::path Dir;
	std::unique_ptr<VXMI::CModelInspector> Viewer;
	bool Opened = false;
	VXWIN::CScriptedMessageBoxes Boxes;

private:
	VXWIN::IMessageBoxHandler* _PreviousBoxes = nullptr;
};

} // namespace VXMITEST

#endif
