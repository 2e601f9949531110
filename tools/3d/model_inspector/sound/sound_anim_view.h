// The sound-animation editor: the selected entry's play list as a timeline of blocks, one per
// animation, with the markers of each animation's sound animation; and its dialog.
#ifndef VX_MI_SOUND_ANIM_VIEW_H
#define VX_MI_SOUND_ANIM_VIEW_H

#include <algorithm>
#include <string>
#include <vector>

#include "ui/framework.h"
#include "vyx/misc/types_vx.h"

namespace VXSOUND
{
class CSoundAnimation;
class CSoundAnimMarker;
} // namespace VXSOUND

namespace VXMI
{

class CModelInspector;
class CAnimationDlg;
class CSoundAnimDlg;

// What the timeline shows instead of the play list's animations without a sound device.
inline constexpr const char* NoSoundDeviceText = "No sound device: sound markers cannot be shown or placed";

class CSoundAnimView : public CWnd
{
public:
	// One animation of the play list: its sound animation and its span in the list, in seconds.
	struct CEntry
	{
		VXSOUND::CSoundAnimation* Animation = nullptr;
		float Start = 0.f, End = 0.f;
		// Where a new file of it is proposed: its animation file's folder, else its shape's.
		std::string Folder;
	};
	static constexpr float PixelsPerSecond = 200.f;
	static const float Zooms[7];

	bool init(CModelInspector* viewer, CAnimationDlg* animationDlg, CSoundAnimDlg* owner, const RECT& rect);
	void refresh();
	void setAnimTime(float startFrame, float endFrame);
	void setScroll(int position);
	void updateCursor();
	void zoomIn();
	void zoomOut();
	void mark();
	void deleteMarker();
	void save();
	// The names of the modified sound animations, each once: the timeline's in play-list order,
	// then those of timelines shown before.
	std::vector<std::string> modifiedNames() const;

	// Logical x of a time, and the time of a window x.
	// A time no pixel holds (a damaged file's) is kept a billion pixels away, no number at 0.
	int timeToX(float t) const
	{
		const float x = _Zoom * t * PixelsPerSecond;
		return x != x ? 0 : int(std::clamp(x, -1e9f, 1e9f));
	}
	float windowXToTime(int x) const { return float(x + _Offset) / _Zoom / PixelsPerSecond; }
	const CEntry* entryAt(float t) const;
	VXSOUND::CSoundAnimMarker* markerAt(int x, int y, const CEntry** entry = nullptr) const;
	void insertMarker(float t);

	const std::vector<CEntry>& getEntries() const { return _Entries; }
	float getZoom() const { return _Zoom; }
	int getOffset() const { return _Offset; }
	int getTotalWidth() const { return _TotalWidth; }
	int getCursor() const { return _Cursor; }
	VXSOUND::CSoundAnimMarker* getSelectedMarker() const { return _SelectedMarker; }

	void OnPaint();
	void OnLButtonDown(UINT flags, CPoint point);
	void OnMouseMove(UINT flags, CPoint point);
	void OnLButtonUp(UINT flags, CPoint point);
	DECLARE_MESSAGE_MAP()

private:
	void updateScrollRange();
	CModelInspector* _Viewer = nullptr;
	CAnimationDlg* _AnimationDlg = nullptr;
	CSoundAnimDlg* _Owner = nullptr;
	std::vector<CEntry> _Entries;
	// Every sound animation the timeline has shown, with the entry it was first shown in: one
	// modified on another object's timeline is still asked about and saved.
	std::vector<CEntry> _Shown;
	// The current entries, then those shown before.
	std::vector<const CEntry*> editedEntries() const;
	float _Zoom = 1.f;
	VXMISC::uint32 _ZoomIndex = 3;
	int _Cursor = 0;
	CEntry _SelectedEntry;
	VXSOUND::CSoundAnimMarker* _SelectedMarker = nullptr;
	bool _Dragging = false;
	int _DragStartX = 0, _DragStartY = 0;
	float _DragOrigin = 0.f;
	float _StartTime = 0.f, _EndTime = 0.f, _LeftTime = 0.f;
	int _TotalWidth = 0, _Offset = 0;
	int _Width = 0, _Height = 0;
	// Lengths of the drawing in pixels of the 8-point font, in the font the view was made for.
	VXUI::CDialogBaseUnits _Units;
	int x(int px) const { return px * _Units.X / 6; }
	int y(int px) const { return px * _Units.Y / 13; }
	CFont _Font;
};

} // namespace VXMI

#endif
