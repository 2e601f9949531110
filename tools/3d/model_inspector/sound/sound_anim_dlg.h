// The sound-animation editor's window: the timeline, the selected marker's sounds, the buttons
// and the four context arguments (edits 1358 to 1361) the sound tracks play with.
#ifndef VX_MI_SOUND_ANIM_DLG_H
#define VX_MI_SOUND_ANIM_DLG_H

#include "sound_anim_view.h"
#include "animation_dlg.h"
#include "tool_window.h"

namespace VXSOUND
{
class CSoundAnimMarker;
}

namespace VXMI
{

class CSoundAnimDlg : public CToolWindow
{
public:
	CSoundAnimDlg(CModelInspector* objView, CAnimationDlg* animationDlg, CMainFrame* frame);
	CModelInspector* ObjView;
	CAnimationDlg* AnimationDlg;
	CSoundAnimView View;
	VXSOUND::CSoundAnimMarker* Marker = nullptr;

	// Each active frame: the time shown and the cursor.
	void updateTime();
	void handle() { updateTime(); }
	void refresh()
	{
		showSoundState();
		View.refresh();
	}
	// Without a sound device what would do nothing is greyed; the timeline says why.
	void showSoundState();
	void setAnimTime(float startFrame, float endFrame);
	void setScrollRange(int position, int minimum, int maximum);
	void selectMarker(VXSOUND::CSoundAnimMarker* marker);
	void updateSounds();
	// The marker's sounds changed: its animation is modified and the list shown again.
	void markerChanged();

	BOOL OnInitDialog() override;
	void OnAddSound();
	void OnRemoveSound();
	void OnSave() { View.save(); }
	// Before the viewer closes: false keeps it open (cancelled, or markers left unsaved).
	bool askToSaveBeforeClose();
	void OnZoomIn() { View.zoomIn(); }
	void OnZoomOut() { View.zoomOut(); }
	void OnMark() { View.mark(); }
	void OnDelete();
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	DECLARE_MESSAGE_MAP()
};

} // namespace VXMI

#endif
