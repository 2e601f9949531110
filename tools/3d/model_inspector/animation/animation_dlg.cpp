// The animation window: the viewer's clock over a frame range.
#include "animation_dlg.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/time_vx.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
enum : int
{
	IdSlider = 1025,
	IdFastRewind = 1026,
	IdFastForward = 1027,
	IdStartButton = 1029,
	IdEndButton = 1030,
	IdStartFrame = 1031,
	IdEndFrame = 1032,
	IdCurrentFrame = 1035,
	IdSpeed = 1036,
	IdStop = 1042,
	IdPlay = 1043,
	IdLoop = 1044,
	IdInPlace = 1194,
	IdIncrementPos = 1195,
	// Top position of the slider, not a control id: 0 to SliderMax stands for StartFrame to
	// EndFrame.
	SliderMax = 65535
};
} // namespace

BEGIN_MESSAGE_MAP(CAnimationDlg, CToolWindow)
ON_BN_CLICKED(IdPlay, &CAnimationDlg::OnPlay)
ON_BN_CLICKED(IdStop, &CAnimationDlg::OnStop)
ON_BN_CLICKED(IdStartButton, &CAnimationDlg::OnStart)
ON_BN_CLICKED(IdEndButton, &CAnimationDlg::OnEnd)
ON_EN_CHANGE(IdCurrentFrame, &CAnimationDlg::OnChangeCurrentFrame)
ON_EN_CHANGE(IdStartFrame, &CAnimationDlg::OnChangeStartFrame)
ON_EN_CHANGE(IdEndFrame, &CAnimationDlg::OnChangeEndFrame)
ON_EN_CHANGE(IdSpeed, &CAnimationDlg::OnChangeSpeed)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CAnimationDlg::CAnimationDlg(CModelInspector* objView, CMainFrame* frame)
    : CToolWindow(1004, 32845, "animation_dlg", true, frame), ObjView(objView)
{
}

// CurrentPos is not exchanged. The edit holds the whole number CurrentFrame, so the handlers carry
// the value between the two themselves.
void CAnimationDlg::DoDataExchange(CDataExchange* dx)
{
	CToolWindow::DoDataExchange(dx);
	DDX_Text(dx, IdEndFrame, EndFrame);
	DDX_Text(dx, IdSpeed, Speed);
	DDX_Text(dx, IdStartFrame, StartFrame);
	DDX_Check(dx, IdLoop, Loop);
	DDX_Text(dx, IdCurrentFrame, CurrentFrame);
	DDX_Check(dx, IdInPlace, InPlace);
	DDX_Check(dx, IdIncrementPos, IncrementPos);
}

BOOL CAnimationDlg::OnInitDialog()
{
	// Filling the edits raises EN_CHANGE; without the flag the handlers would read half-filled
	// controls back into the members.
	_Writing = true;
	CToolWindow::OnInitDialog();
	_Writing = false;
	LastTick = uint64(CTime::getLocalTime());
	CheckDlgButton(IdStop, BST_CHECKED);
	SendDlgItemMessage(IdSlider, TBM_SETRANGEMIN, FALSE, 0);
	SendDlgItemMessage(IdSlider, TBM_SETRANGEMAX, TRUE, SliderMax);
	updateSlider();
	return TRUE;
}

// The controls and the slider from the members, without their change handlers.
void CAnimationDlg::showPosition()
{
	if (!m_hWnd)
		return;
	_Writing = true;
	UpdateData(FALSE);
	_Writing = false;
	updateSlider();
}

// The slider shows the position's share of the range, truncated: frame 25 of 0 to 100 gives 25 *
// 65535 / 100 = 16383.75, so 16383. An empty range gives 0, and a position outside the range is
// pinned to an end before the conversion to int.
void CAnimationDlg::updateSlider()
{
	const float d = EndFrame - StartFrame;
	int pos = 0;
	if (std::fabs(d) >= 0.00001f)
	{
		const float p = (CurrentPos - StartFrame) * float(SliderMax) / d;
		pos = p <= 0.f ? 0 : p >= float(SliderMax) ? int(SliderMax) : int(p);
	}
	if (m_hWnd)
	{
		SendDlgItemMessage(IdSlider, TBM_SETPOS, TRUE, pos);
		if (CWnd* slider = GetDlgItem(IdSlider))
			slider->Invalidate();
	}
}

// Polls the pushed state, so winding lasts as long as the button is held and needs no click
// handler.
bool CAnimationDlg::buttonHeld(int id)
{
	return m_hWnd && (SendDlgItemMessage(id, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
}

void CAnimationDlg::advanceFrame()
{
	const uint64 now = uint64(CTime::getLocalTime());
	const bool ff = buttonHeld(IdFastForward), fr = buttonHeld(IdFastRewind);
	_ReachedEnd = _Wrapped = false;
	if (Playing)
		PreviousPos = CurrentPos;
	if (ff || fr || Playing)
	{
		if (m_hWnd)
			UpdateData(TRUE);
		const float dt = float(uint32(now - LastTick));
		if (ff)
			CurrentPos += dt * 3 * Speed / 1000;
		else if (fr)
			CurrentPos -= dt * 3 * Speed / 1000;
		else
			CurrentPos += dt * Speed / 1000;
		if (Loop && !ff && !fr && Playing)
		{
			// In a range of 0 to 100, 100.7 wraps to 0.7 and exactly 100 to 0. fmod keeps the
			// sign, so a position before the start is left for the clamp below. A zero span gives
			// NaN, which compares unequal to everything, so the range test in the condition must
			// stay.
			const float wrapped = StartFrame + std::fmod(CurrentPos - StartFrame, EndFrame - StartFrame);
			// Equal start and end give no span to wrap in.
			if (EndFrame != StartFrame && wrapped != CurrentPos)
			{
				_ReachedEnd = _Wrapped = true;
				// PreviousPos is saved before it is overwritten. Setting it to the wrapped
				// position then leaves the ordinary span empty, so the two extra spans carry the
				// whole step.
				_EndSpanFrom = PreviousPos;
				CurrentPos = wrapped;
				PreviousPos = CurrentPos;
				ObjView->enableFXs(false);
				ObjView->enableFXs(true);
			}
		}
		if (CurrentPos > EndFrame)
		{
			if (Playing && !fr)
			{
				_ReachedEnd = true;
				_EndSpanFrom = PreviousPos;
			}
			CurrentPos = PreviousPos = EndFrame;
			OnStop();
		}
		else if (CurrentPos < StartFrame)
		{
			CurrentPos = PreviousPos = StartFrame;
			OnStop();
		}
		// OnStop reads CurrentFrame back from its edit, so the frame is derived from CurrentPos
		// after that call.
		CurrentFrame = int(CurrentPos);
		showPosition();
	}
	if (!Playing)
		PreviousPos = CurrentPos;
	// Kept current while idle too; otherwise the first step after OnPlay would jump by the whole
	// pause.
	LastTick = now;
}

std::vector<CAnimationDlg::CTimeSpan> CAnimationDlg::getPlayedSpans() const
{
	std::vector<CTimeSpan> spans;
	if (_ReachedEnd)
		spans.push_back({_EndSpanFrom / Speed, EndFrame / Speed, true});
	// A step longer than the range plays it once.
	if (_Wrapped)
		spans.push_back({StartFrame / Speed, std::min(CurrentPos, _EndSpanFrom) / Speed, false});
	// Present in every result, but empty when both positions are equal, as after a wrap, a stop at
	// either end or a jump.
	spans.push_back({getPreviousTime(), getCurrentTime(), false});
	return spans;
}

void CAnimationDlg::setFrameRange(float start, float end)
{
	// showPosition rewrites the edits, so their present text is read first and the new range set
	// over it.
	if (m_hWnd)
		UpdateData(TRUE);
	StartFrame = start;
	EndFrame = end;
	showPosition();
}

// Equal positions and cleared flags leave getPlayedSpans one empty span, so the frames jumped over
// do not count as played.
void CAnimationDlg::jumpToFrame(float frame)
{
	CurrentPos = PreviousPos = frame;
	_ReachedEnd = _Wrapped = false;
	CurrentFrame = int(frame);
	showPosition();
}

void CAnimationDlg::enableControls(bool on)
{
	for (int id : {IdFastForward, IdFastRewind, IdSlider, IdPlay, IdStop, IdStartButton, IdEndButton, IdLoop,
	               IdStartFrame, IdEndFrame, IdCurrentFrame, IdSpeed})
		if (CWnd* control = GetDlgItem(id))
			control->EnableWindow(on);
}

void CAnimationDlg::OnPlay()
{
	UpdateData(TRUE);
	CheckDlgButton(IdStop, BST_UNCHECKED);
	CheckDlgButton(IdPlay, BST_CHECKED);
	if (CWnd* play = GetDlgItem(IdPlay))
		play->EnableWindow(FALSE);
	if (CWnd* stop = GetDlgItem(IdStop))
		stop->EnableWindow(TRUE);
	Playing = 1;
	ObjView->enableFXs(true);
}

void CAnimationDlg::OnStop()
{
	// advanceFrame can stop the clock with no window open; the state and the effects must still
	// change then.
	if (m_hWnd)
	{
		UpdateData(TRUE);
		CheckDlgButton(IdStop, BST_CHECKED);
		CheckDlgButton(IdPlay, BST_UNCHECKED);
		if (CWnd* play = GetDlgItem(IdPlay))
			play->EnableWindow(TRUE);
		if (CWnd* stop = GetDlgItem(IdStop))
			stop->EnableWindow(FALSE);
	}
	Playing = 0;
	ObjView->enableFXs(false);
}

void CAnimationDlg::OnStart()
{
	jumpToFrame(StartFrame);
}

void CAnimationDlg::OnEnd()
{
	jumpToFrame(EndFrame);
}

void CAnimationDlg::OnChangeCurrentFrame()
{
	if (_Writing)
		return;
	UpdateData(TRUE);
	CurrentFrame = std::max(CurrentFrame, int(StartFrame));
	CurrentFrame = std::min(CurrentFrame, int(EndFrame));
	CurrentPos = PreviousPos = float(CurrentFrame);
	// Only the slider follows; the edit is not rewritten, so the text does not change under the
	// user's typing.
	updateSlider();
}

void CAnimationDlg::OnChangeStartFrame()
{
	if (_Writing)
		return;
	UpdateData(TRUE);
	// The bound just typed wins and pushes the other: a start of 120 with an end of 100 moves the
	// end to 120.
	if (StartFrame > EndFrame)
		EndFrame = StartFrame;
	if (StartFrame > CurrentPos)
		CurrentPos = PreviousPos = StartFrame;
	CurrentFrame = int(CurrentPos);
	ObjView->setAnimTime(StartFrame, EndFrame);
}

void CAnimationDlg::OnChangeEndFrame()
{
	if (_Writing)
		return;
	UpdateData(TRUE);
	if (StartFrame > EndFrame)
		StartFrame = EndFrame;
	if (CurrentPos > EndFrame)
		CurrentPos = PreviousPos = EndFrame;
	CurrentFrame = int(CurrentPos);
	ObjView->setAnimTime(StartFrame, EndFrame);
}

void CAnimationDlg::OnChangeSpeed()
{
	if (_Writing)
		return;
	UpdateData(TRUE);
	// Positions are divided by Speed to get seconds, so it must stay above zero.
	if (Speed <= 0.001f)
		Speed = 0.001f;
	showPosition();
	ObjView->setAnimTime(StartFrame, EndFrame);
}

void CAnimationDlg::OnHScroll(UINT, UINT, CScrollBar* bar)
{
	CWnd* slider = GetDlgItem(IdSlider);
	if (bar && slider && reinterpret_cast<CWnd*>(bar)->m_hWnd != slider->m_hWnd)
		return;
	const int pos = int(SendDlgItemMessage(IdSlider, TBM_GETPOS, 0, 0));
	// Rounds to the nearest whole frame: slider position 16383 in 0 to 100 is 24.9998, so frame
	// 25. The slider itself is not set again, which leaves the thumb where the user drags it.
	CurrentPos = std::floor(StartFrame + float(pos) * (EndFrame - StartFrame) / float(SliderMax) + 0.5f);
	PreviousPos = CurrentPos;
	CurrentFrame = int(CurrentPos);
	_Writing = true;
	UpdateData(FALSE);
	_Writing = false;
}

} // namespace VXMI
