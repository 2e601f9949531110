// The scene's setting windows and prompts: day and night, wind, light groups, frame delay, fog,
// pool id and progress.
#include "viewer_fixture.h"

#include "color_edit.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/3d/water_shape.h"
#include "color_windows.h"
#include "day_night_dlg.h"
#include "frame_delay_dlg.h"
#include "global_wind_dlg.h"
#include "light_group_factor.h"
#include "message_helpers.h"
#include "pool_id_dlg.h"
#include "progress_dlg.h"

using namespace VXMI;
using namespace VXMITEST;
using VXMISC::CRGBA;

namespace
{
class SceneWindowsTest : public CViewerTest
{
protected:
	void TearDown() override
	{
		// An answer left over from a failed test must not reach the dialogs of the next one.
		VXUI::clearDialogScripts();
		CViewerTest::TearDown();
	}
	static std::string text(HWND window, int id)
	{
		char buffer[256] = {};
		::GetDlgItemTextA(window, id, buffer, sizeof(buffer));
		return buffer;
	}
};
} // namespace

TEST_F(SceneWindowsTest, DayNightSetsTheWaterBlendAtBothEnds)
{
	open();
	VX3D::CWaterShape water;
	auto* blend = new VX3D::CTextureBlend;
	water.setEnvMap(0, blend);
	VX3D::CWaterPoolManager& pools = *Viewer->getWaterPoolManager();
	// The pool manager now refers to a shape on this test's stack, so it has to be unregistered
	// before the function ends.
	pools.registerWaterShape(&water);
	CDayNightDlg& dlg = *Viewer->_DayNightDlg;
	dlg.ShowWindow(SW_SHOW);
	HWND bar = ::GetDlgItem(dlg.m_hWnd, 1002);
	EXPECT_EQ(VXUI::state(bar).RangeMax, 255);
	ASSERT_TRUE(VXUI::scroll(bar, SB_THUMBTRACK, 255));
	// The bar stops at 255 while a full blend is 256. A position passed on unchanged would end one
	// short of the second texture.
	EXPECT_EQ(blend->getBlendFactor(), 256);
	EXPECT_EQ(::GetScrollPos(bar, SB_CTL), 255);
	// The earlier scroll was a thumb still being dragged, this one a thumb let go; both have to
	// set the blend.
	ASSERT_TRUE(VXUI::scroll(bar, SB_THUMBPOSITION, 0));
	EXPECT_EQ(blend->getBlendFactor(), 0);
	// Arrows and pages do not change the blend.
	ASSERT_TRUE(VXUI::scroll(bar, SB_LINERIGHT));
	EXPECT_EQ(blend->getBlendFactor(), 0);
	pools.unregisterWaterShape(&water);
}

TEST_F(SceneWindowsTest, GlobalWindShowsAndClampsThePower)
{
	// Without a main frame the power reads 1 and cannot be set.
	CModelInspector closed;
	EXPECT_EQ(closed.getGlobalWindPower(), 1.f);
	closed.setGlobalWindPower(0.2f);
	EXPECT_EQ(closed.getGlobalWindPower(), 1.f);

	open();
	Viewer->setGlobalWindPower(1.5f);
	// The power is limited to 1 on its way in, and the scene gets the limited value too, not the
	// 1.5 asked for.
	EXPECT_EQ(Viewer->getGlobalWindPower(), 1.f);
	EXPECT_EQ(VX3D::CVYXU::Scene->getGlobalWindPower(), 1.f);
	CGlobalWindDlg& dlg = *Viewer->_GlobalWindDlg;
	dlg.ShowWindow(SW_SHOW);
	HWND slider = ::GetDlgItem(dlg.m_hWnd, 1341);
	// The slider counts thousandths, so 500 is a power of 0.5. One drag has to reach the label,
	// the viewer, the frame's stored setting and the scene.
	ASSERT_TRUE(VXUI::dragTrackbar(slider, 500));
	EXPECT_EQ(text(dlg.m_hWnd, 1342), "0.50");
	EXPECT_EQ(Viewer->getGlobalWindPower(), 0.5f);
	EXPECT_EQ(frame().GlobalWindPower, 0.5f);
	EXPECT_EQ(VX3D::CVYXU::Scene->getGlobalWindPower(), 0.5f);

	Viewer->setGlobalWindPower(0.333f);
	// A power set from outside the window reaches its controls through this call. The label rounds
	// to two decimals while the slider keeps 333.
	dlg.updateView();
	EXPECT_EQ(text(dlg.m_hWnd, 1342), "0.33");
	EXPECT_EQ(VXUI::state(slider).Pos, 333);
}

TEST_F(SceneWindowsTest, LightGroupsBlendTheirTwoColours)
{
	const struct
	{
		int Factor;
		CRGBA Expected;
	} blends[] = {{128, CRGBA(127, 0, 127, 255)}, {256, CRGBA(0, 0, 255, 255)}, {0, CRGBA(255, 0, 0, 255)}};
	// At 128 of 256 the red is 255 x 128 / 256 = 127.5, cut to 127. Alpha must stay 255, which two
	// halves cut separately would miss: 127 + 127 = 254.
	for (const auto& b : blends)
		EXPECT_EQ(CLightGroupFactor::blendColor(CRGBA(255, 0, 0, 255), CRGBA(0, 0, 255, 255), b.Factor), b.Expected)
		    << b.Factor;

	open();
	CLightGroupFactor& dlg = *Viewer->_LightGroupDlg;
	VX3D::CScene& scene = *VX3D::CVYXU::Scene;
	// White until changed, each active frame.
	dlg.apply();
	for (VXMISC::uint g = 0; g < 3; ++g)
		EXPECT_EQ(scene.getLightmapGroupColor(g), CRGBA(255, 255, 255, 255));
	dlg.ShowWindow(SW_SHOW);
	// Colour B of group 2 picked, then its factor at half.
	VXUI::scriptColourDialog(RGB(0, 0, 200));
	ASSERT_TRUE(VXUI::click(::GetDlgItem(dlg.m_hWnd, 1398)));
	// The group takes the picked colour in full, so its factor stands at colour B's end to begin
	// with.
	EXPECT_EQ(scene.getLightmapGroupColor(2), CRGBA(0, 0, 200, 255));
	ASSERT_TRUE(VXUI::dragTrackbar(::GetDlgItem(dlg.m_hWnd, 1200), 128));
	// Colour A is still black, so half way the blue is 200 x 128 / 256 = 100.
	EXPECT_EQ(scene.getLightmapGroupColor(2), CRGBA(0, 0, 100, 255));
	EXPECT_EQ(scene.getLightmapGroupColor(0), CRGBA(255, 255, 255, 255));
	// A cancelled colour dialog keeps the colour.
	VXUI::scriptColourDialog(std::nullopt);
	ASSERT_TRUE(VXUI::click(::GetDlgItem(dlg.m_hWnd, 1398)));
	EXPECT_EQ(dlg.ColorB[2], CRGBA(0, 0, 200, 255));
}

TEST_F(SceneWindowsTest, ColourWindowsEditTheBackgroundAndTheSun)
{
	open();
	// Putting text in the field does not apply it; the Return key does. A failed assertion in here
	// leaves only the lambda, and the test goes on to its own checks.
	auto typeRed = [](CColorEdit& edit, const char* value)
	{
		HWND red = ::GetDlgItem(edit.m_hWnd, 1318);
		::SetWindowTextA(red, value);
		ASSERT_TRUE(VXUI::pressKey(red, VK_RETURN));
	};
	CChooseBGColorDlg& bg = *Viewer->_ChooseBGColorDlg;
	bg.ShowWindow(SW_SHOW);
	ASSERT_TRUE(bg.getEditor()->m_hWnd);
	EXPECT_EQ(::GetParent(bg.getEditor()->m_hWnd), bg.m_hWnd);
	Viewer->setBackGroundColor(CRGBA(10, 20, 30, 255));
	// The colour was changed behind the editor's back, so it reads it again first. Otherwise
	// typing a red could write back its old green and blue along with it.
	bg.getEditor()->updateColorFromReader();
	typeRed(*bg.getEditor(), "200");
	EXPECT_EQ(Viewer->getBackGroundColor(), CRGBA(200, 20, 30, 255));

	VX3D::CScene& scene = *VX3D::CVYXU::Scene;
	CChooseSunColorDlg& sun = *Viewer->_ChooseSunColorDlg;
	sun.ShowWindow(SW_SHOW);
	const CRGBA before[] = {scene.getSunDiffuse(), scene.getSunAmbient(), scene.getSunSpecular()};
	const struct
	{
		CChooseSunColorDlg::TComponent Component;
		const char* Red;
	} edits[] = {
	    {CChooseSunColorDlg::Diffuse, "11"}, {CChooseSunColorDlg::Ambient, "22"}, {CChooseSunColorDlg::Specular, "33"}};
	for (const auto& e : edits)
	{
		CColorEdit& edit = *sun.getEditor(e.Component);
		ASSERT_TRUE(edit.m_hWnd);
		typeRed(edit, e.Red);
	}
	const CRGBA after[] = {scene.getSunDiffuse(), scene.getSunAmbient(), scene.getSunSpecular()};
	for (int c = 0; c < 3; ++c)
	{
		// The edits and both arrays list the components in the same order, so entry c holds 11, 22
		// or 33. Green and blue are compared with the values from before, as each editor may
		// change only the channel typed in its own component.
		EXPECT_EQ(after[c].R, 11 * (c + 1)) << c;
		EXPECT_EQ(after[c].G, before[c].G) << c;
		EXPECT_EQ(after[c].B, before[c].B) << c;
	}
	// Each editor sits at its own placeholder.
	RECT a{}, b{};
	::GetWindowRect(sun.getEditor(CChooseSunColorDlg::Diffuse)->m_hWnd, &a);
	::GetWindowRect(sun.getEditor(CChooseSunColorDlg::Ambient)->m_hWnd, &b);
	EXPECT_LT(a.right, b.left);
}

TEST_F(SceneWindowsTest, FrameDelayFollowsTheLockedSystem)
{
	VX3D::CParticleSystem system;
	const struct
	{
		float Threshold;
		VXMISC::uint32 Steps;
		bool Bypass;
		VXMISC::uint32 Delay;
	} systems[] = {{0.05f, 4, false, 200}, {0.05f, 4, true, 50}, {0.03f, 1, false, 29}, {0.03f, 2, false, 58}};
	// The delay is the threshold in whole milliseconds times the steps: 50 x 4 = 200, or 50 alone
	// when the step limit is bypassed. As a float, 0.03 lies just under its decimal value, so it
	// is cut to 29 before the multiplication, and two steps give 58 rather than 59.
	for (const auto& s : systems)
	{
		system.setAccurateIntegrationParams(s.Threshold, s.Steps, false, true);
		system.setBypassMaxNumIntegrationSteps(s.Bypass);
		EXPECT_EQ(CChooseFrameDelay::delayOf(system), s.Delay) << s.Threshold << " " << s.Steps;
	}

	open();
	CChooseFrameDelay& dlg = *Viewer->_ChooseFrameDelayDlg;
	dlg.ShowWindow(SW_SHOW);
	// The range editor shows 0..500 at first and takes typed values up to 10000.
	CEditableRangeT<VXMISC::uint32>& range = *dlg.getEditor();
	ASSERT_TRUE(range.m_hWnd);
	EXPECT_EQ(::GetParent(range.m_hWnd), dlg.m_hWnd);
	EXPECT_EQ(text(range.m_hWnd, 1055), "0");
	EXPECT_EQ(text(range.m_hWnd, 1052), "500");
	auto type = [&](const char* value)
	{
		VXUI::typeText(::GetDlgItem(range.m_hWnd, 1054), value);
		VXUI::click(::GetDlgItem(range.m_hWnd, 1053));
	};
	type("10000");
	// The upper limit itself is accepted. The next value, one above it, is refused and leaves the
	// delay as it was, rather than being cut down to the limit.
	EXPECT_EQ(Viewer->getFrameDelay(), 10000);
	type("10001");
	EXPECT_EQ(Viewer->getFrameDelay(), 10000);
	type("40");
	EXPECT_EQ(Viewer->getFrameDelay(), 40);
	// The loop above left its last parameters in the system, so it is set back to the pair worth
	// 200.
	system.setAccurateIntegrationParams(0.05f, 4, false, true);
	system.setBypassMaxNumIntegrationSteps(false);
	VX3D::CParticleSystem* active = nullptr;
	// The lambda captures the pointer by reference, so assigning it later changes the system the
	// dialog sees without setting the callback again.
	dlg.ActiveSystem = [&] { return active; };
	dlg.lockToParticleSystem(true);
	// While locked, the delay belongs to the particle system, so the field takes no typing.
	EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(range.m_hWnd, 1054)));
	// No active system: the delay stays.
	Viewer->setFrameDelay(7);
	dlg.goPreRender();
	EXPECT_EQ(Viewer->getFrameDelay(), 7);
	active = &system;
	// Locking alone does not fetch the delay; it is taken from the active system in this per-frame
	// call, so a system that becomes active later is picked up.
	dlg.goPreRender();
	EXPECT_EQ(Viewer->getFrameDelay(), 200);
	// Unlocked: 0, and the editor takes typed values again.
	dlg.lockToParticleSystem(false);
	EXPECT_EQ(Viewer->getFrameDelay(), 0);
	EXPECT_EQ(text(range.m_hWnd, 1054), "0");
	EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(range.m_hWnd, 1054)));
	// The system is still the active one, but once unlocked the frame call must no longer copy its
	// 200.
	dlg.goPreRender();
	EXPECT_EQ(Viewer->getFrameDelay(), 0);
	// Unlocking twice changes nothing.
	Viewer->setFrameDelay(12);
	// The first unlock sets the delay to 0. A second must not do so again, or it would wipe the 12
	// chosen since.
	dlg.lockToParticleSystem(false);
	EXPECT_EQ(Viewer->getFrameDelay(), 12);
}

TEST_F(SceneWindowsTest, FogPromptClampsWhatItStores)
{
	open();
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	std::string shown;
	VXUI::scriptDialog(1120,
	                   [&](HWND d)
	                   {
		                   shown = text(d, 1343) + " " + text(d, 1344);
		                   VXUI::typeText(::GetDlgItem(d, 1343), "-5");
		                   VXUI::typeText(::GetDlgItem(d, 1344), "2500");
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	frame().runCommand(32891);
	EXPECT_NE(shown.find("100"), std::string::npos);
	// Both typed values lie outside the range and are moved to its nearest end: -5 to 0 and 2500
	// to 1000.
	EXPECT_EQ(frame().FogStart, 0.f);
	EXPECT_EQ(frame().FogEnd, 1000.f);
}

TEST_F(SceneWindowsTest, PoolIdReadsAWholeNumberAndRefusesLetters)
{
	open();
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	bool disabled = false;
	std::string shownId;
	VXUI::scriptDialog(1092,
	                   [&](HWND d)
	                   {
		                   shownId = text(d, 1219);
		                   disabled = !::IsWindowEnabled(::GetDlgItem(d, 1219));
		                   // Refused, letters alone or after the number: the dialog stays.
		                   for (const char* id : {"abc", "12abc"})
		                   {
			                   VXUI::typeText(::GetDlgItem(d, 1219), id);
			                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
		                   }
		                   VXUI::typeText(::GetDlgItem(d, 1219), "12");
		                   VXUI::typeText(::GetDlgItem(d, 1220), "lake");
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	CChoosePoolID dialog(false, Viewer->getMainFrame());
	// Set before the dialog runs, since this is the number its field starts with.
	dialog.PoolID = 3;
	EXPECT_EQ(dialog.DoModal(), IDOK);
	EXPECT_EQ(shownId, "3");
	EXPECT_FALSE(disabled);
	EXPECT_EQ(dialog.PoolID, 12);
	EXPECT_EQ(dialog.Name, "lake");
	// One box for each refused text. "12abc" has to be refused as a whole rather than read as the
	// 12 it begins with.
	ASSERT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(Boxes.Calls[1].Text, "Invalid value");
	EXPECT_EQ(Boxes.Calls[1].Caption, "error");

	VXUI::scriptDialog(1092,
	                   [&](HWND d)
	                   {
		                   disabled = !::IsWindowEnabled(::GetDlgItem(d, 1219));
		                   ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
	                   });
	// The constructor's flag locks the id field; the dialog before passed false and had it
	// enabled.
	CChoosePoolID locked(true, Viewer->getMainFrame());
	EXPECT_EQ(locked.DoModal(), IDCANCEL);
	EXPECT_TRUE(disabled);
}

TEST_F(SceneWindowsTest, ProgressWindowAndStringHelpers)
{
	open();
	CDialogProgress progress(Viewer->getMainFrame());
	ASSERT_TRUE(progress.create(Viewer->getMainFrame()));
	EXPECT_EQ(text(progress.m_hWnd, 1259), "Pogressing....");
	progress.setText("Loading Zones...");
	progress.setProgress(40);
	EXPECT_EQ(text(progress.m_hWnd, 1259), "Loading Zones...");
	const VXUI::CWindowState bar = VXUI::state(::GetDlgItem(progress.m_hWnd, 1258));
	EXPECT_EQ(bar.Pos, 40);
	EXPECT_EQ(bar.RangeMax, 100);
	// The window was created without a modal loop, so nothing closes it by itself; it is destroyed
	// while its object still exists.
	progress.DestroyWindow();

	EXPECT_EQ(getStrRsc(32878), "FX");
	// An id without a string gives an empty text, not an error.
	EXPECT_EQ(getStrRsc(1), "");
	Boxes.Answers = {VXWIN::IdYes};
	// The first id is the message and the second the caption, as the recorded box shows below.
	EXPECT_EQ(localizedMessageBox(nullptr, 32877, 32876, MB_YESNO), IDYES);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Scene");
	EXPECT_EQ(Boxes.Calls[0].Caption, "FX User");

	std::string folder;
	VXUI::scriptFolderDialog((Dir / "pictures").string());
	EXPECT_TRUE(browseFolder(nullptr, "Choose", folder));
	EXPECT_EQ(folder, (Dir / "pictures").string());
	VXUI::scriptFolderDialog(std::nullopt);
	// A cancelled choice must return false and leave the caller's text alone, so a marker is put
	// there to see it survive.
	folder = "kept";
	EXPECT_FALSE(browseFolder(nullptr, "Choose", folder));
	EXPECT_EQ(folder, "kept");
}
