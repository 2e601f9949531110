// The animation window: the viewer's clock over a frame range.
#ifndef VX_MI_ANIMATION_DLG_H
#define VX_MI_ANIMATION_DLG_H

#include "tool_window.h"
#include "vyx/misc/types_vx.h"

namespace VXMI
{

// The animation clock: the played frame range, the frame rate, the position, and the play,
// stop, loop and fast-wind state; wall-clock milliseconds become frames.
class CAnimationDlg : public CToolWindow
{
public:
	CAnimationDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;

	float EndFrame = 0.f;
	// Frames per second: frames given by the user become seconds through it.
	float Speed = 30.f;
	float StartFrame = 0.f;
	int Loop = 1;
	int CurrentFrame = 0;
	int InPlace = 0;
	int IncrementPos = 1;
	VXMISC::uint8 Playing = 0;
	VXMISC::uint64 LastTick = 0;
	float CurrentPos = 0.f;
	float PreviousPos = 0.f;

	// One step of the clock, once per frame.
	void advanceFrame();
	float getCurrentTime() const { return CurrentPos / Speed; }
	float getPreviousTime() const { return PreviousPos / Speed; }
	// Only through CModelInspector::setAnimTime.
	void setFrameRange(float start, float end);
	void jumpToFrame(float frame);
	void enableControls(bool on);
	void updateSlider();

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnPlay();
	void OnStop();
	void OnStart();
	void OnEnd();
	void OnChangeCurrentFrame();
	void OnChangeStartFrame();
	void OnChangeEndFrame();
	void OnChangeSpeed();
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	DECLARE_MESSAGE_MAP()

private:
	bool buttonHeld(int id);
	void showPosition();
	// While the window writes its own edits, their change handlers do nothing.
	bool _Writing = false;
};

} // namespace VXMI

#endif
