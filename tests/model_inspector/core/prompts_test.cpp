// The MRM tuning window and the prompts of the main frame.
#include "viewer_fixture.h"

#include "ui/model.h"
#include "vyx/3d/scene.h"
#include "tune_mrm_dlg.h"
#include "prompts.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{
class PromptsTest : public CViewerTest
{
protected:
	void TearDown() override
	{
		// Scripts outlive the dialog they answer, so they are dropped here before they can answer
		// one in a later test.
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

TEST_F(PromptsTest, TuneMrmCapsTheSkinGroupFromBothSliders)
{
	open();
	CTuneMrmDlg& tune = *Viewer->_TuneMRMDlg;
	VX3D::CScene& scene = *VX3D::CVYXU::Scene;
	// From start-up: 10000 of 20 steps.
	EXPECT_EQ(scene.getGroupLoadMaxPolygon("Skin"), 100000u);
	tune.ShowWindow(SW_SHOW);
	ASSERT_TRUE(VXUI::scroll(::GetDlgItem(tune.m_hWnd, 1198), SB_THUMBTRACK, 5000));
	// The second slider gives the maximum, 5000 for each step: 20 x 5000 = 100000. The first takes
	// a share of it in ten-thousandths: 5000 / 10000 x 100000 = 50000.
	EXPECT_EQ(scene.getGroupLoadMaxPolygon("Skin"), 50000u);
	EXPECT_EQ(text(tune.m_hWnd, 1431), "50000");
	EXPECT_EQ(text(tune.m_hWnd, 1430), "100000");
	// 1 of 1 step truncates to 0, which the scene raises to 1.
	tune.apply(1, 1);
	EXPECT_EQ(scene.getGroupLoadMaxPolygon("Skin"), 1u);
	// The label keeps the computed value, 1 / 10000 x 5000 = 0.5 cut to 0, although the scene
	// holds 1.
	EXPECT_EQ(text(tune.m_hWnd, 1431), "0");
	EXPECT_EQ(text(tune.m_hWnd, 1430), "5000");
}

TEST_F(PromptsTest, MoveSpeedSceneRotationAndMovieSizePrompts)
{
	open();
	// The prompts' templates are the library's.
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	std::string title, shown;
	// The script must be in place before the command runs, because the modal prompt returns only
	// once it is answered. The captured locals are still alive then.
	VXUI::scriptDialog(1071,
	                   [&](HWND d)
	                   {
		                   char buffer[256] = {};
		                   ::GetWindowTextA(d, buffer, sizeof(buffer));
		                   title = buffer;
		                   shown = text(d, 1054);
		                   VXUI::typeText(::GetDlgItem(d, 1054), "2.5");
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	frame().MoveSpeed = 10.f;
	frame().runCommand(32833);
	EXPECT_EQ(title, "Select your move speed");
	EXPECT_EQ(shown, "10.000000");
	EXPECT_EQ(frame().MoveSpeed, 2.5f);

	VXUI::scriptDialog(1122,
	                   [&](HWND d)
	                   {
		                   VXUI::typeText(::GetDlgItem(d, 1347), "90");
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	frame().runCommand(32909);
	EXPECT_EQ(frame().SceneRotZ, 90.f);
	// The matrix is brought up to date before it is read. A quarter turn about z takes the x axis
	// to (0, 1, 0), which also shows that the typed 90 counts as degrees.
	Viewer->getRootTransform()->updateMatrix();
	const VXMISC::CVector i = Viewer->getRootTransform()->getMatrix().getI();
	EXPECT_NEAR((i - VXMISC::CVector(0, 1, 0)).norm(), 0.f, 1e-5f);

	// The movie size offers 800 x 600 each time, whatever was answered before.
	std::string sizes;
	// Registered once, this script answers both rounds of the loop. It leaves the height alone, so
	// 600 must come back as offered.
	VXUI::scriptDialog(1124,
	                   [&](HWND d)
	                   {
		                   sizes += text(d, 1364) + "x" + text(d, 1365) + " ";
		                   VXUI::typeText(::GetDlgItem(d, 1364), "320");
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	for (int i = 0; i < 2; ++i)
	{
		CSelectMovieSize size(Viewer->getMainFrame());
		EXPECT_EQ(size.DoModal(), IDOK);
		EXPECT_EQ(size.Width, 320u);
		EXPECT_EQ(size.Height, 600u);
	}
	EXPECT_EQ(sizes, "800x600 800x600 ");
}
