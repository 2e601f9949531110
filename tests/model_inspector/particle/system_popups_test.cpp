// The automatic level-of-detail and global colour popups of a system.
#include "widget_fixture.h"

#include "system_popups.h"
#include "typed_attrib_dlg.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_color.h"

using namespace VXMI;
using namespace VXMITEST;
using VXMISC::CRGBA;

namespace
{
// Drives the automatic level-of-detail popup and the global colour popup of a particle system
// through their controls, then compares the widget states with the system behind them. Both tests
// allocate the popup with new, pass it the closer, create and show it, edit through it and finish
// with closeBox. That last step notifies the closer, which counts the close and deletes the popup,
// so its pointer must not be used afterwards. Node.Marks tells which edits flag the workspace node
// as modified.
class SystemPopupsTest : public CWidgetTest
{
protected:
	// Closes and deletes popups it is told of.
	struct CCloser : IPopupNotify
	{
		int Closed = 0;
		void childPopupClosed(CWnd* child) override
		{
			++Closed;
			destroyPopup(child);
		}
	} Closer;
};
} // namespace

TEST_F(SystemPopupsTest, AutoLODEditsTheSystemAndOnlyItsRangesMarkTheNode)
{
	for (bool sharable : {false, true})
	{
		SCOPED_TRACE(sharable);
		VX3D::CParticleSystem ps;
		ps.enableSharing(sharable);
		ps.setupAutoLOD(0.5f, 6);
		auto* dlg = new CAutoLODDlg(&Node, &ps, &Closer, &Parent);
		ASSERT_TRUE(dlg->Create(1113, &Parent));
		dlg->ShowWindow(SW_SHOW);
		// The list position is not the exponent: 6 shows as entry 3, and entry 1 picked below
		// writes 2.
		EXPECT_EQ(VXUI::state(item(*dlg, 1070)).CurSel, 3);
		EXPECT_EQ(VXUI::state(item(*dlg, 1335)).Visible, sharable);
		EXPECT_EQ(VXUI::state(item(*dlg, 1367)).Enabled, !sharable);
		ASSERT_EQ(dlg->windows().size(), 2u);
		CWnd& ratio = *dlg->windows()[0];
		CWnd& bias = *dlg->windows()[1];
		EXPECT_EQ(VXUI::state(bias.m_hWnd).Enabled, !sharable);

		const int marks = Node.Marks;
		ASSERT_TRUE(VXUI::selectItem(item(*dlg, 1070), 1));
		EXPECT_EQ(ps.getAutoLODDegradationExponent(), 2);
		if (sharable)
		{
			ASSERT_TRUE(VXUI::click(item(*dlg, 1335)));
			EXPECT_TRUE(ps.getAutoLODMode());
		}
		EXPECT_EQ(Node.Marks, marks);
		// The start ratio: 1 refused, 0 accepted.
		VXUI::typeText(item(ratio, 1054), "1");
		ASSERT_TRUE(VXUI::click(item(ratio, 1053)));
		EXPECT_EQ(lastBox(), "value too high");
		EXPECT_EQ(ps.getAutoLODStartDistPercent(), 0.5f);
		VXUI::typeText(item(ratio, 1054), "0");
		ASSERT_TRUE(VXUI::click(item(ratio, 1053)));
		EXPECT_EQ(ps.getAutoLODStartDistPercent(), 0.f);
		// Writing the ratio keeps the exponent picked earlier, though setupAutoLOD takes both
		// together.
		EXPECT_EQ(ps.getAutoLODDegradationExponent(), 2);
		EXPECT_EQ(Node.Marks, marks + 1);
		// The closer outlives both passes of the loop, so the count is compared with its value
		// before this close.
		const int closed = Closer.Closed;
		ASSERT_TRUE(VXUI::closeBox(dlg->m_hWnd));
		EXPECT_EQ(Closer.Closed, closed + 1);
	}
}

TEST_F(SystemPopupsTest, GlobalColourOffersSchemesOnly)
{
	VX3D::CParticleSystem ps;
	const CRGBA table[2] = {CRGBA(255, 255, 255, 255), CRGBA(0, 0, 0, 255)};
	ps.setColorAttenuationScheme(new VX3D::CPSColorGradient(table, 2, 64, 1.f));
	Node.PS = &ps;
	auto* dlg = new CPSGlobalColorDlg(&Node, &Closer, &Parent);
	ASSERT_TRUE(dlg->Create(1116, &Parent));
	dlg->ShowWindow(SW_SHOW);
	CAttribDlgRGBA& attrib = *dlg->getAttribDlg();
	EXPECT_FALSE(VXUI::state(item(attrib, 1070)).Visible);
	EXPECT_EQ(VXUI::state(item(attrib, 1073)).Items,
	          (std::vector<std::string>{"color sampled blender", "color gradient", "color exact blender"}));
	EXPECT_EQ(VXUI::state(item(attrib, 1073)).CurSel, 1);
	ASSERT_TRUE(VXUI::selectItem(item(attrib, 1073), 0));
	EXPECT_NE(dynamic_cast<VX3D::CPSColorBlender*>(ps.getColorAttenuationScheme()), nullptr);
	EXPECT_EQ(Node.Marks, 1);
	// No scheme: the system is white again (as the system shows white).
	ps.updateGlobalColor(1.f);
	// The colour has to differ from white first, or the return to the default checked below would
	// prove nothing.
	EXPECT_NE(ps.getGlobalColor(), CRGBA(255, 255, 255, 255));
	dlg->getAttribDlg()->getSchemeWrapper()->setSchemeAndUpdateModifiedFlag(nullptr);
	EXPECT_EQ(ps.getColorAttenuationScheme(), nullptr);
	VX3D::CParticleSystem plain;
	plain.updateGlobalColor(1.f);
	EXPECT_EQ(ps.getGlobalColor(), plain.getGlobalColor());
	ASSERT_TRUE(VXUI::closeBox(dlg->m_hWnd));
	EXPECT_EQ(Closer.Closed, 1);
	// The node belongs to the fixture and outlives ps, so the pointer to this local is cleared.
	Node.PS = nullptr;
}
