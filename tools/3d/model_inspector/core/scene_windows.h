// The scene's setting windows: day and night, global wind, light group factors, frame delay.
#ifndef VX_MI_SCENE_WINDOWS_H
#define VX_MI_SCENE_WINDOWS_H

#include <functional>

#include "editable_range.h"
#include "tool_windows.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{
class CParticleSystem;
}

namespace VXMI
{

// Day and night: scroll bar 1002, 0..255, sets the water's blend factor.
class CDayNightDlg : public CToolWindow
{
public:
	CDayNightDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
	BOOL OnInitDialog() override;
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	DECLARE_MESSAGE_MAP()
};

// The global wind: slider 1341, 0..1000, and its value in text 1342.
class CGlobalWindDlg : public CToolWindow
{
public:
	CGlobalWindDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
	// The slider and the text from the viewer's power.
	void updateView();
	BOOL OnInitDialog() override;
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	void OnReleasedCapture(NMHDR* header, LRESULT* result);
	DECLARE_MESSAGE_MAP()
};

// The light group factors: per group, colours A and B and a factor 0..256 blending them.
class CLightGroupFactor : public CToolWindow
{
public:
	explicit CLightGroupFactor(CMainFrame* frame);
	VXMISC::CRGBA ColorA[3], ColorB[3];
	int Factor[3] = {256, 256, 256};
	// The controls into the members, then the scene's light groups 0 to 2; each active frame.
	void apply();
	// The blend of a and b at factor (0: a, 256: b).
	static VXMISC::CRGBA blendColor(VXMISC::CRGBA a, VXMISC::CRGBA b, int factor);
	BOOL OnInitDialog() override;
	BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
	DECLARE_MESSAGE_MAP()

private:
	VXMISC::CRGBA* buttonColor(UINT id);
};

// The frame delay: the pause after each frame, in milliseconds, typed or, while locked, taken
// from the particle editor's active system.
class CChooseFrameDelay : public CToolWindow, public CModelInspector::IMainLoopCallBack
{
public:
	// The viewer's frame delay, as the value editor reaches it.
	class CCFDWrapper : public IPSWrapper<VXMISC::uint32>
	{
	public:
		CModelInspector* ObjView = nullptr;
		VXMISC::uint32 get() const override { return VXMISC::uint32(ObjView->getFrameDelay()); }
		void set(const VXMISC::uint32& value) override { ObjView->setFrameDelay(VXMISC::sint32(value)); }
	};
	static constexpr VXMISC::uint32 MaxDelay = 10000;

	CChooseFrameDelay(CModelInspector* objView, CMainFrame* frame);
	~CChooseFrameDelay() override;
	CModelInspector* ObjView;
	CCFDWrapper Wrapper;
	void lockToParticleSystem(bool lock);
	bool isLocked() const { return _Locked; }
	// A system's step in milliseconds: its threshold, times its step count unless it bypasses it.
	static VXMISC::uint32 delayOf(const VX3D::CParticleSystem& system);
	// The particle editor's active loaded system, asked each frame while locked; none keeps the delay.
	std::function<VX3D::CParticleSystem*()> ActiveSystem;
	void goPostRender() override {}
	void goPreRender() override;
	BOOL OnInitDialog() override;
	void OnDestroy();
	CEditableRangeT<VXMISC::uint32>* getEditor() const { return _Editor; }
	DECLARE_MESSAGE_MAP()

private:
	// The editor shows the wrapper's value.
	void showValue();
	bool _Locked = false;
	// At group box 1172: shows 0..500 at first, takes 0..10000.
	CEditableRangeT<VXMISC::uint32>* _Editor;
};

} // namespace VXMI

#endif
