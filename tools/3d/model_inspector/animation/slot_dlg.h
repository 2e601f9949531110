// The slot manager: the mixer-slots window and its slot windows.
#ifndef VX_MI_SLOT_DLG_H
#define VX_MI_SLOT_DLG_H

#include "inspector.h"
#include "slot_blend_drawer.h"
#include "tool_window.h"
#include "ui/framework.h"
#include "vyx/3d/channel_mixer.h"

namespace VX3D
{
class CAnimation;
class CSkeletonWeight;
} // namespace VX3D

namespace VXMI
{

// One mixer slot of the selected entry: a child window of the slot manager editing that slot's
// setup; times in frames.
class CSlotDlg : public CDialog
{
public:
	CSlotDlg() : CDialog(1000) {}
	void attach(VXMISC::uint32 index, CModelInspector* objView)
	{
		Index = index;
		ObjView = objView;
	}
	VXMISC::uint32 Index = 0;
	CModelInspector* ObjView = nullptr;

	// The window's copy of the setup's fields.
	float StartWeight = 1.f, EndWeight = 1.f, SpeedFactor = 1.f, Smoothness = 0.f;
	int Offset = 0, StartBlendTime = 0, EndBlendTime = 0, WrapMode = 0, SkeletonInverted = 0, Enable = 1;
	float RangeStart = 0.f, RangeEnd = 1.f;
	// The slot's animation's length, in frames.
	float Length = 0.f;

	// true: the window from the setup; false: the setup from the window.
	void syncSetup(bool load);
	void setFrameRange(float start, float end);
	void updateTitle();
	void updateScrollBar();
	void extendFrameRange();
	void updateAnimationLength();
	CSlotSetup* getSlotSetup() const;
	VX3D::CAnimation* getSlotAnimation() const;
	VX3D::CSkeletonWeight* getSlotSkeletonWeight() const;
	bool hasNoAnimation() const;
	float getStartBlendTime() const;
	float getEndBlendTime() const;
	float getFrameStep() const { return (RangeEnd - RangeStart) / 100.f; }

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnSpin(NMHDR* header, LRESULT* result);
	// The edit's text, once typed, is read when the user leaves the edit or presses Return.
	void commitEdit(UINT id);
	void OnControlClick(UINT id);
	void OnAlignBlend();
	void OnSetAnim();
	void OnSetSkel();
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	// The weight-curve preview in the rectangle of control 1007.
	void OnPaint();
	BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
	DECLARE_MESSAGE_MAP()

private:
	CInstanceEntry* selectedEntry() const;
	void clampValues(UINT changed);
	bool _Writing = false;
	// Typed into and not read yet; read now (a refusal's box moves the focus).
	bool _Typed = false, _Committing = false;
	CSlotBlendDrawer _BlendDrawer;
};

// The mixer-slots window: the eight slot windows of the selected entry, stacked.
class CMainDlg : public CToolWindow
{
public:
	CMainDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
	CSlotDlg Slots[VX3D::CChannelMixer::NumAnimationSlot];
	BOOL OnInitDialog() override;
	// Return: the slot edit being typed into is read.
	void OnOK() override;
	void refresh() { refreshSlots(true); }
	void refreshSlots(bool load);
	void setAnimTime(float start, float end);
};

} // namespace VXMI

#endif
