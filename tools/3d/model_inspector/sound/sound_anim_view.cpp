// The sound-animation editor's timeline view.
#include "file_dialog.h"
#include "sound_anim_view.h"

#include <algorithm>
#include <cstdio>

#include "sound_anim_dlg.h"
#include "sound_system.h"
#include "vyx/3d/animation.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/misc/string_common.h"
#include "vyx/sound/sound_anim_manager.h"
#include "vyx/sound/sound_anim_marker.h"
#include "vyx/sound/sound_animation.h"
#include "vyx/sound/u_audio_mixer.h"
#include "animation_dlg.h"

using namespace VXMISC;

namespace VXMI
{

// Index 3 holds 1, the factor init starts with, and zoomIn and zoomOut stay within 0 to 6. One
// second spans 20 pixels at 0.1, 200 at 1 and 2000 at 10.
const float CSoundAnimView::Zooms[7] = {0.1f, 0.25f, 0.5f, 1.f, 2.f, 4.f, 10.f};

namespace
{
// The drawing resources of every view, made once.
struct CViewResources
{
	const char* ClassName;
	CBrush Empty, Marker, Selected;
	CPen Cursor;
	CViewResources()
	    : ClassName(AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorA(nullptr, IDC_ARROW),
	                                    HBRUSH(::GetStockObject(WHITE_BRUSH)))),
	      Empty(RGB(230, 245, 245)), Marker(RGB(0, 0, 0)), Selected(RGB(0, 210, 210)),
	      Cursor(PS_SOLID, 1, RGB(255, 0, 0))
	{
	}
};

// Built on the first call, so no window class is registered and no brush made before a view needs
// them.
CViewResources& resources()
{
	static CViewResources r;
	return r;
}

// Child window id for the next view: init takes one and steps it, so two views do not share an id.
UINT NextViewId = 1;

} // namespace

BEGIN_MESSAGE_MAP(CSoundAnimView, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

bool CSoundAnimView::init(CModelInspector* viewer, CAnimationDlg* animationDlg, CSoundAnimDlg* owner, const RECT& rect)
{
	_Viewer = viewer;
	_AnimationDlg = animationDlg;
	_Owner = owner;
	_Zoom = 1.f;
	// Must agree with _Zoom: Zooms[3] is 1. A mismatch would make the first zoom step jump.
	_ZoomIndex = 3;
	_Cursor = _Offset = _TotalWidth = 0;
	_StartTime = _EndTime = _LeftTime = 0.f;
	_SelectedEntry = CEntry();
	_SelectedMarker = nullptr;
	_Dragging = false;
	_Width = rect.right - rect.left;
	_Height = rect.bottom - rect.top;
	// Its text and its marks grow with the dialogs' font, as the view does.
	_Units = VXUI::dialogBaseUnits();
	// A second init finds a font already attached, which has to go before another is created in
	// the same object.
	_Font.DeleteObject();
	_Font.CreateFont(y(14), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
	                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
	// Created last: a visible window can be painted as soon as it exists, and OnPaint reads the
	// sizes, units and font set above.
	return Create(resources().ClassName, "Sound Animation", WS_CHILD | WS_VISIBLE, rect, owner, NextViewId++) != FALSE;
}

// Lays the selected instance's play list end to end as blocks and finds, loads or creates a sound
// animation for each name. Without a selected instance or a manager the list of blocks stays
// empty.
void CSoundAnimView::refresh()
{
	_Entries.clear();
	const sint32 selected = _Viewer ? _Viewer->getSelectedInstance() : -1;
	CInstanceEntry* entry = selected >= 0 ? _Viewer->getInstance(uint32(selected)) : nullptr;
	VXSOUND::CSoundAnimManager* manager = VXSOUND::CSoundAnimManager::getInstance();
	if (!entry || !manager)
		return;
	float start = 0.f;
	for (const std::string& name : entry->Saved.PlayList)
	{
		const uint32 id = entry->AnimationSet.getAnimationIdByName(name);
		// A name the set does not hold takes no time.
		VX3D::CAnimation* animation =
		    id == VX3D::CAnimationSet::NotFound ? nullptr : entry->AnimationSet.getAnimation(id);
		// Animations of 2 and 3 seconds get the spans 0 to 2 and 2 to 5. A missing one has equal
		// start and end, so entryAt never returns it.
		const float end = animation ? start + animation->getEndTime() - animation->getBeginTime() : start;
		// One the manager already holds is used as it is, so markers edited but not saved survive
		// a refresh.
		if (!manager->getAnimation(name))
		{
			uint32 loaded = VXSOUND::CSoundAnimManager::NoId;
			try
			{
				loaded = manager->loadAnimation(name);
			}
			catch (const Exception& e)
			{
				vxwarning("Couldn't find sound animation <%s>: %s", name.c_str(), e.what());
				// Told once: the animation now stands for the file, without its markers.
				std::fprintf(stderr, "sound animation %s cannot be read, its markers are not shown: %s\n",
				             escapeForDisplay(name, ShownNameBytes).c_str(), escapeForDisplay(e.what()).c_str());
			}
			if (loaded == VXSOUND::CSoundAnimManager::NoId)
				manager->createAnimation(name);
		}
		// The shape's folder is the fallback. The loop does not stop at a match, so the last file
		// of that name decides.
		std::string folder = CFile::getPath(entry->Saved.ShapeFilename);
		for (const std::string& file : entry->Saved.AnimationFileNames)
			if (CFile::getFilenameWithoutExtension(file) == name)
				folder = CFile::getPath(file);
		_Entries.push_back({manager->getAnimation(name), start, end, folder});
		const CEntry& added = _Entries.back();
		// Compared by pointer, so an animation played twice in the list is kept once. The copy
		// outlives the clearing of _Entries at the next refresh.
		if (added.Animation &&
		    std::none_of(_Shown.begin(), _Shown.end(), [&](const CEntry& e) { return e.Animation == added.Animation; }))
			_Shown.push_back(added);
		start = end;
	}
	if (m_hWnd)
		Invalidate();
}

// Turns frames into seconds with the animation dialog's speed, or 30 without a dialog: frames 0 to
// 90 at 30 become 0 to 3 seconds.
void CSoundAnimView::setAnimTime(float startFrame, float endFrame)
{
	const float rate = _AnimationDlg ? _AnimationDlg->Speed : 30.f;
	_StartTime = startFrame / rate;
	_EndTime = endFrame / rate;
	updateScrollRange();
}

// Keeps the time at the left edge and derives the pixel offset from it, so a zoom does not lose
// the place. With 10 seconds at zoom 1 the total is 2000 pixels; in a view 600 wide a left time of
// 8 gives offset 1600, which is pulled back to 1400, and the left time becomes 7.
void CSoundAnimView::updateScrollRange()
{
	_TotalWidth = int(_Zoom * (_EndTime - _StartTime) * PixelsPerSecond);
	_Offset = int(_Zoom * (_LeftTime - _StartTime) * PixelsPerSecond);
	// Everything fits, so there is nothing to scroll: the view goes back to the start and the bar
	// gets an empty range.
	if (_TotalWidth < _Width)
	{
		_Offset = 0;
		_LeftTime = _StartTime;
		if (_Owner)
			_Owner->setScrollRange(0, 0, 0);
	}
	else
	{
		if (_TotalWidth < _Offset + _Width)
		{
			_Offset = _TotalWidth - _Width;
			_LeftTime = _StartTime + float(_Offset) / _Zoom / PixelsPerSecond;
		}
		if (_Owner)
			_Owner->setScrollRange(_Offset, 0, _TotalWidth - _Width);
	}
	if (m_hWnd)
		Invalidate();
}

// The reverse of updateScrollRange: the position is taken unclamped and the left time follows from
// it, for the next zoom to hold on to.
void CSoundAnimView::setScroll(int position)
{
	_Offset = position;
	_LeftTime = _StartTime + float(position) / _Zoom / PixelsPerSecond;
	if (m_hWnd)
		Invalidate();
}

void CSoundAnimView::updateCursor()
{
	const float now = _AnimationDlg ? _AnimationDlg->getCurrentTime() : 0.f;
	const int x = timeToX(now);
	if (x == _Cursor)
		return;
	if (m_hWnd)
	{
		// Only the strip between the old and new cursor is repainted. From 300 to 310 with offset
		// 100 it runs from 200 to 211; the right edge is exclusive, hence the added pixel.
		RECT strip{std::min(x, _Cursor) - _Offset, 0, std::max(x, _Cursor) - _Offset + 1, _Height};
		InvalidateRect(&strip);
	}
	_Cursor = x;
}

void CSoundAnimView::zoomIn()
{
	if (_ZoomIndex < 6)
		++_ZoomIndex;
	_Zoom = Zooms[_ZoomIndex];
	updateScrollRange();
}

void CSoundAnimView::zoomOut()
{
	if (_ZoomIndex > 0)
		--_ZoomIndex;
	_Zoom = Zooms[_ZoomIndex];
	updateScrollRange();
}

// Spans are half open, so a time on a border belongs to the later block. The pointer leads into
// _Entries and is good only until the next refresh.
const CSoundAnimView::CEntry* CSoundAnimView::entryAt(float t) const
{
	for (const CEntry& e : _Entries)
		if (e.Start <= t && t < e.End)
			return &e;
	return nullptr;
}

// Tests only the markers of the block under x, and the first that fits wins. The entry is written
// only on a hit, so callers set their pointer to null first.
VXSOUND::CSoundAnimMarker* CSoundAnimView::markerAt(int x, int y, const CEntry** entryOut) const
{
	const CEntry* entry = entryAt(windowXToTime(x));
	if (!entry || !entry->Animation)
		return nullptr;
	for (uint32 i = 0; i < entry->Animation->getNumMarkers(); ++i)
	{
		VXSOUND::CSoundAnimMarker* marker = entry->Animation->getMarker(i);
		// Marker times count from their animation's start, so the block's start is added before
		// the scroll offset is taken off.
		const int mx = timeToX(marker->getTime() + entry->Start) - _Offset;
		// The parameter x hides the scaling method, hence this->x. In the 8-point font a marker at
		// 100 answers from 96 to 104, a little wider than its drawn box.
		if (x >= mx - this->x(4) && x < mx + this->x(5) && y >= 0 && y < _Height)
		{
			if (entryOut)
				*entryOut = entry;
			return marker;
		}
	}
	return nullptr;
}

// The time is one of the whole play list: 3.5 in a block that starts at 2 is stored as 1.5.
// Outside the blocks no marker is made and the selection stays.
void CSoundAnimView::insertMarker(float t)
{
	const CEntry* entry = entryAt(t);
	if (entry && entry->Animation)
	{
		auto* marker = new VXSOUND::CSoundAnimMarker;
		marker->setTime(t - entry->Start);
		entry->Animation->addMarker(marker);
		entry->Animation->setDirty(true);
		_SelectedMarker = marker;
		// A copy, since a pointer into _Entries would dangle once refresh rebuilds the list.
		_SelectedEntry = *entry;
		if (_Owner)
			_Owner->selectMarker(marker);
	}
	if (m_hWnd)
		Invalidate();
}

void CSoundAnimView::mark()
{
	insertMarker(_AnimationDlg ? _AnimationDlg->getCurrentTime() : 0.f);
}

// Works on the selection alone, and clears it afterwards so that neither painting nor dragging
// uses the removed marker.
void CSoundAnimView::deleteMarker()
{
	if (!_SelectedMarker || !_SelectedEntry.Animation)
		return;
	_SelectedEntry.Animation->removeMarker(_SelectedMarker);
	_SelectedEntry.Animation->setDirty(true);
	_SelectedMarker = nullptr;
	_SelectedEntry = CEntry();
	if (m_hWnd)
		Invalidate();
}

// The same animation can appear in both lists, so callers have to drop repeats. The pointers hold
// until _Entries or _Shown changes.
std::vector<const CSoundAnimView::CEntry*> CSoundAnimView::editedEntries() const
{
	std::vector<const CEntry*> entries;
	for (const CEntry& e : _Entries)
		entries.push_back(&e);
	for (const CEntry& e : _Shown)
		entries.push_back(&e);
	return entries;
}

std::vector<std::string> CSoundAnimView::modifiedNames() const
{
	std::vector<std::string> names;
	for (const CEntry* e : editedEntries())
		if (e->Animation && e->Animation->isDirty() &&
		    std::find(names.begin(), names.end(), e->Animation->getName()) == names.end())
			names.push_back(e->Animation->getName());
	return names;
}

void CSoundAnimView::save()
{
	VXSOUND::CSoundAnimManager* manager = VXSOUND::CSoundAnimManager::getInstance();
	std::vector<VXSOUND::CSoundAnimation*> handled;
	for (const CEntry* entry : editedEntries())
	{
		const CEntry& e = *entry;
		// Each once, also when the user declined to name it.
		if (!e.Animation || !e.Animation->isDirty() || !manager ||
		    std::find(handled.begin(), handled.end(), e.Animation) != handled.end())
			continue;
		// Noted before the file is asked for, so the same animation met again in _Shown does not
		// bring up a second dialog.
		handled.push_back(e.Animation);
		std::string file = e.Animation->getFilename();
		if (file.empty())
		{
			const std::string proposed = e.Animation->getName() + ".sound_anim";
			const auto picked =
			    askFileToSave(this, {".sound_anim", proposed.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
			                         "Vyx Sound Animations (*.sound_anim)|*.sound_anim|All Files (*.*)|*.*||", nullptr,
			                         e.Folder.empty() ? nullptr : e.Folder.c_str()});
			// Cancelling skips this animation alone; it stays modified and the loop goes on to the
			// next.
			if (!picked)
				continue;
			file = *picked;
		}
		try
		{
			manager->saveAnimation(e.Animation, file);
			// Reached only when the write did not throw, so a failed save leaves the animation
			// marked as modified.
			e.Animation->setDirty(false);
		}
		catch (const Exception& ex)
		{
			::MessageBoxA(m_hWnd, ex.what(), "Vyx model inspector", MB_OK | MB_ICONWARNING);
		}
	}
	if (m_hWnd)
		Invalidate();
}

void CSoundAnimView::OnPaint()
{
	CPaintDC dc(this);
	CViewResources& r = resources();
	RECT client{0, 0, _Width, _Height};
	CBrush white(RGB(255, 255, 255)), black(RGB(0, 0, 0));
	dc.FillRect(&client, &white);
	dc.FrameRect(&client, &black);
	if (!VXSOUND::CSoundAnimManager::getInstance())
	{
		RECT line{4, 0, _Width - 4, _Height};
		dc.DrawText(CString(NoSoundDeviceText), &line, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
		return;
	}
	// From here on drawing uses logical x, as timeToX returns it, and the device context applies
	// the scroll. The background and frame above are in window coordinates and do not move.
	dc.SetViewportOrg(-_Offset, 0);
	dc.MoveTo(0, _Height - y(15));
	dc.LineTo(_TotalWidth, _Height - y(15));
	CFont* oldFont = dc.SelectObject(&_Font);
	// Stays 0 when no block is drawn, so the fill for unused space then covers the whole timeline.
	int endX = 0;
	for (const CEntry& e : _Entries)
	{
		if (!e.Animation)
			continue;
		const int startX = timeToX(e.Start);
		endX = timeToX(e.End);
		dc.MoveTo(startX, 0);
		dc.LineTo(startX, _Height);
		RECT label{startX + x(3), 0, endX - x(3), y(20)};
		const std::string text = e.Animation->getName() + (e.Animation->isDirty() ? "*" : "");
		dc.DrawText(CString(text.c_str()), &label, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
		for (uint32 i = 0; i < e.Animation->getNumMarkers(); ++i)
		{
			VXSOUND::CSoundAnimMarker* marker = e.Animation->getMarker(i);
			const int mx = timeToX(marker->getTime() + e.Start);
			// Centred on the horizontal line, which lies 15 units above the bottom: the box runs
			// from 20 to 10 above it.
			RECT box{mx - x(3), _Height - y(20), mx + x(3), _Height - y(10)};
			dc.FillRect(&box, marker == _SelectedMarker ? &r.Selected : &r.Marker);
		}
	}
	dc.MoveTo(endX, 0);
	dc.LineTo(endX, _Height);
	if (endX < _Width)
	{
		RECT rest{endX + 1, 1, _Width - 1, _Height - 1};
		dc.FillRect(&rest, &r.Empty);
	}
	// The cursor comes after the blocks and the fill so that neither covers it. The old pen and
	// font are put back before the device context goes.
	CPen* oldPen = dc.SelectObject(&r.Cursor);
	dc.MoveTo(_Cursor, 0);
	dc.LineTo(_Cursor, _Height);
	dc.SelectObject(oldPen);
	dc.SelectObject(oldFont);
}

// Picks the marker and arms a drag; the owner hears of the selection only on release. A press on
// no marker clears the selection.
void CSoundAnimView::OnLButtonDown(UINT, CPoint point)
{
	const CEntry* entry = nullptr;
	if (VXSOUND::CSoundAnimMarker* marker = markerAt(point.x, point.y, &entry))
	{
		_Dragging = true;
		_DragStartX = point.x;
		_DragStartY = point.y;
		_DragOrigin = marker->getTime();
		_SelectedMarker = marker;
		const CEntry* at = entryAt(windowXToTime(point.x));
		_SelectedEntry = at ? *at : CEntry();
	}
	else
	{
		_SelectedMarker = nullptr;
		_SelectedEntry = CEntry();
	}
}

void CSoundAnimView::OnMouseMove(UINT, CPoint point)
{
	// A click without sideways movement must not mark the animation as modified.
	if (!_Dragging || !_SelectedMarker || point.x == _DragStartX)
		return;
	// Measured from where the drag began rather than from the last move, so rounding does not add
	// up. At zoom 2, 40 pixels are 0.1 seconds. The result is then held between 0 and the block's
	// length.
	float t = _DragOrigin + float(point.x - _DragStartX) / _Zoom / PixelsPerSecond;
	t = std::max(t, 0.f);
	t = std::min(t, _SelectedEntry.End - _SelectedEntry.Start);
	_SelectedMarker->setTime(t);
	if (_SelectedEntry.Animation)
		_SelectedEntry.Animation->setDirty(true);
	Invalidate();
}

// Control alone inserts a marker at the pointer, and insertMarker tells the owner. With neither
// key the owner gets the pressed marker, or null after a press on empty space. Shift only ends the
// drag.
void CSoundAnimView::OnLButtonUp(UINT flags, CPoint point)
{
	_Dragging = false;
	const UINT keys = flags & (MK_CONTROL | MK_SHIFT);
	if (keys == MK_CONTROL)
		insertMarker(windowXToTime(point.x));
	else if (keys == 0 && _Owner)
		_Owner->selectMarker(_SelectedMarker);
	Invalidate();
}

} // namespace VXMI
