// The precomputed-rotations panel: set up from a particle's hint and placed in its parent.
#include "viewer_fixture.h"

#include "precomputed_rotations_dlg.h"
#include "ui/model.h"
#include "vyx/3d/ps_particle_basic.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{
// A hint that keeps its values in memory. A count of 0 means that shared rotations are off;
// disabling clears the count alone and leaves the range as it was.
class CHint : public VX3D::CPSHintParticleRotateTheSame
{
public:
	VXMISC::uint32 Models = 0;
	float Min = 0.f, Max = 0.f;
	void hintRotateTheSame(VXMISC::uint32 n, float mn, float mx) override
	{
		Models = n;
		Min = mn;
		Max = mx;
	}
	void disableSharedRotations() override { Models = 0; }
	VXMISC::uint32 getSharedRotations(float& mn, float& mx) const override
	{
		mn = Min;
		mx = Max;
		return Models;
	}
};
} // namespace

TEST_F(CViewerTest, PrecomputedRotationsFollowTheHint)
{
	open();
	// MFC looks up dialog templates through the current module state, so it is switched before any
	// dialog is created.
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	CWnd* parent = Viewer->_AnimationDlg;
	parent->ShowWindow(SW_SHOW);
	struct
	{
		VXMISC::uint32 Models;
		float Speed;
		bool Checked;
		const char* Count;
		const char* Speeds;
	} const cases[] = {{0, 2.f, false, "", ""}, {32, 3.1415927f, true, "32", "3.14159"}};
	// The first case has a speed of 2 but no models, so the fields must stay blank. The second
	// shows 3.1415927 with six significant digits, as 3.14159.
	for (const auto& c : cases)
	{
		CHint hint;
		hint.hintRotateTheSame(c.Models, c.Speed, c.Speed);
		// The hint is declared first and so outlives the dialog that points to it. The constructor
		// already sets the check flag, while the texts wait for init.
		CPrecomputedRotationsDlg dialog(nullptr, &hint, nullptr);
		EXPECT_EQ(dialog.m_PrecomputedRotations, c.Checked ? TRUE : FALSE);
		EXPECT_EQ(dialog.m_NbModels, "") << "nothing shown before the window";
		dialog.init(parent, 5, 40);
		HWND d = dialog.m_hWnd;
		ASSERT_NE(d, nullptr);
		EXPECT_EQ(VXUI::state(::GetDlgItem(d, 1122)).Check, c.Checked ? 1 : 0);
		EXPECT_EQ(VXUI::state(::GetDlgItem(d, 1127)).Text, c.Count);
		EXPECT_EQ(VXUI::state(::GetDlgItem(d, 1123)).Text, c.Speeds);
		EXPECT_EQ(VXUI::state(::GetDlgItem(d, 1125)).Text, c.Speeds);
		// The check box, 1122, is not in this list: it is the control that turns the others on.
		for (int id : {1123, 1124, 1125, 1126, 1127, 1128})
			EXPECT_EQ(VXUI::state(::GetDlgItem(d, id)).Enabled, c.Checked) << id;
		// Its top-left corner at (5, 40) of the parent's client area, its size that of the template.
		CRect client, window;
		dialog.GetClientRect(&client);
		dialog.GetWindowRect(&window);
		parent->ScreenToClient(&window);
		EXPECT_EQ(window.TopLeft(), CPoint(5, 40));
		// Equal window and client widths mean that the panel has no border.
		EXPECT_EQ(window.Width(), client.Width());
		EXPECT_EQ(client.Width(), VXUI::dialogUnitsToPixelsX(262));
		EXPECT_TRUE(dialog.IsWindowVisible());
		// Each round builds its own window in the same parent, so this one goes before the next.
		dialog.DestroyWindow();
	}
}
