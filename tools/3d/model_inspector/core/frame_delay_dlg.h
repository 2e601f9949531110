// The frame delay window.
#ifndef VX_MI_FRAME_DELAY_DLG_H
#define VX_MI_FRAME_DELAY_DLG_H

#include <functional>

#include "editable_range.h"
#include "tool_window.h"
#include "value_wrapper.h"

namespace VX3D
{
class CParticleSystem;
}

namespace VXMI
{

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
