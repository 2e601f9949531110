// The animation window: the viewer's clock over a frame range.
#ifndef VX_MI_ANIMATION_DLG_H
#define VX_MI_ANIMATION_DLG_H

#include <vector>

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

	// A span of animation time in seconds, its start included.
	struct CTimeSpan
	{
		float From = 0.f, To = 0.f;
		bool ToIncluded = false;
	};

	// One step of the clock, once per frame.
	void advanceFrame();
	float getCurrentTime() const { return CurrentPos / Speed; }
	float getPreviousTime() const { return PreviousPos / Speed; }
	// What the last step played through, for the sound markers: from the previous to the current
	// time, and when it wrapped or stopped at the end, from the last position to the end (end
	// included) and, wrapped, from the start to the new position.
	std::vector<CTimeSpan> getPlayedSpans() const;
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
	// The last step reached the end from _EndSpanFrom (frames), then wrapped when _Wrapped.
	bool _ReachedEnd = false, _Wrapped = false;
	float _EndSpanFrom = 0.f;
};

} // namespace VXMI

#endif
