// The sound-animation editor's dialog: the timeline, the selected marker's sounds and the buttons.
#include "sound_anim_dlg.h"

#include <algorithm>
#include <cstdio>

#include "pick_sound.h"
#include "sound_system.h"
#include "vyx/3d/animation.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/sound/sound_anim_manager.h"
#include "vyx/sound/sound_anim_marker.h"
#include "vyx/sound/sound_animation.h"
#include "vyx/sound/u_audio_mixer.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
enum : int
{
	IdSounds = 1357,
	IdAdd = 1344,
	IdRemove = 1345,
	IdSave = 1346,
	IdTime = 1347,
	IdDelete = 1348,
	IdZoomIn = 1349,
	IdMark = 1350,
	IdZoomOut = 1352,
	IdScroll = 1356
};
} // namespace

BEGIN_MESSAGE_MAP(CSoundAnimDlg, CToolWindow)
ON_BN_CLICKED(IdAdd, &CSoundAnimDlg::OnAddSound)
ON_BN_CLICKED(IdRemove, &CSoundAnimDlg::OnRemoveSound)
ON_BN_CLICKED(IdSave, &CSoundAnimDlg::OnSave)
ON_BN_CLICKED(IdZoomIn, &CSoundAnimDlg::OnZoomIn)
ON_BN_CLICKED(IdZoomOut, &CSoundAnimDlg::OnZoomOut)
ON_BN_CLICKED(IdMark, &CSoundAnimDlg::OnMark)
ON_BN_CLICKED(IdDelete, &CSoundAnimDlg::OnDelete)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CSoundAnimDlg::CSoundAnimDlg(CModelInspector* objView, CAnimationDlg* animationDlg, CMainFrame* frame)
    : CToolWindow(1121, 32902, "sound_anim_dlg", false, frame), ObjView(objView), AnimationDlg(animationDlg)
{
}

BOOL CSoundAnimDlg::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	// Its place and its size follow the font's.
	const int left = VXUI::fontPixelsX(150), top = VXUI::fontPixelsY(3);
	const RECT rect{left, top, left + VXUI::fontPixelsX(524), top + VXUI::fontPixelsY(50)};
	// The view is initialised before showSoundState, which invalidates it.
	View.init(ObjView, AnimationDlg, this, rect);
	showSoundState();
	return TRUE;
}

// The controls keep the state of the last call, so this has to run again whenever the
// sound-animation manager appears or goes away. Before the window exists it does nothing, and
// OnInitDialog makes the call then.
void CSoundAnimDlg::showSoundState()
{
	if (!m_hWnd)
		return;
	// Markers live in the sound-animation manager, which only a started sound system has.
	const BOOL on = VXSOUND::CSoundAnimManager::getInstance() ? TRUE : FALSE;
	for (int id : {IdMark, IdAdd, IdRemove, IdSounds})
		if (CWnd* w = GetDlgItem(id))
			w->EnableWindow(on);
	View.Invalidate();
}

void CSoundAnimDlg::setAnimTime(float startFrame, float endFrame)
{
	vxwarning("START=%.3f - END=%.3f", double(startFrame), double(endFrame));
	View.setAnimTime(startFrame, endFrame);
}

// Three decimals are shown, so 1.5 reads "time: 1.500"; without an animation dialog the time is 0.
// The view's cursor is updated even when there is no window to hold the text.
void CSoundAnimDlg::updateTime()
{
	char text[256];
	std::snprintf(text, sizeof(text), "time: %.3f", double(AnimationDlg ? AnimationDlg->getCurrentTime() : 0.f));
	if (m_hWnd)
		SetDlgItemText(IdTime, text);
	View.updateCursor();
}

void CSoundAnimDlg::setScrollRange(int position, int minimum, int maximum)
{
	if (!m_hWnd)
		return;
	// The range is set first, without a redraw, so that the position applies to the new range and
	// the bar is painted once.
	HWND bar = ::GetDlgItem(m_hWnd, IdScroll);
	::SetScrollRange(bar, SB_CTL, minimum, maximum, FALSE);
	::SetScrollPos(bar, SB_CTL, position, TRUE);
}

void CSoundAnimDlg::selectMarker(VXSOUND::CSoundAnimMarker* marker)
{
	Marker = marker;
	updateSounds();
}

// True lets the close go on, false stops it. With nothing modified, no question is asked.
bool CSoundAnimDlg::askToSaveBeforeClose()
{
	const std::vector<std::string> names = View.modifiedNames();
	if (names.empty())
		return true;
	// Joins the names with commas: "walk" and "run" become "walk, run".
	std::string list;
	for (const std::string& name : names)
		list += (list.empty() ? "" : ", ") + name;
	const std::string text = names.size() == 1 ? "The sound animation " + list + " has been modified, save it ?"
	                                           : "The sound animations " + list + " have been modified, save them ?";
	switch (::MessageBoxA(m_hWnd, text.c_str(), "Vyx model inspector", MB_YESNOCANCEL | MB_ICONQUESTION))
	{
		case IDYES:
			View.save();
			// Success is judged by what is still modified after the save, so one animation left
			// unsaved is enough to stop the close.
			return View.modifiedNames().empty();
		case IDNO:
			return true;
		// Cancel, and also a message box that could not be shown, count as a refusal to close.
		default:
			return false;
	}
}

void CSoundAnimDlg::updateSounds()
{
	// Without a marker the list keeps its old lines, which is why OnDelete empties it itself.
	if (!Marker || !m_hWnd)
		return;
	auto* list = GetDlgItemAs<CListBox>(IdSounds);
	if (!list)
		return;
	list->ResetContent();
	std::vector<CSheetId> sounds;
	Marker->getSounds(sounds);
	for (const CSheetId& sound : sounds)
		list->AddString(sound.toString().c_str());
}

// Runs after a sound is added to or removed from the marker. The loop condition tests the
// animation pointer before asking for its marker count, so entries without an animation are
// skipped.
void CSoundAnimDlg::markerChanged()
{
	// The animation that holds the marker, whatever the timeline shows selected now.
	for (const CSoundAnimView::CEntry& e : View.getEntries())
		for (uint32 i = 0; e.Animation && i < e.Animation->getNumMarkers(); ++i)
			if (e.Animation->getMarker(i) == Marker)
				e.Animation->setDirty(true);
	updateSounds();
}

void CSoundAnimDlg::OnAddSound()
{
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	if (!Marker)
		return;
	// Without a mixer the names stay empty: the picker still opens, but no line can be selected
	// and nothing is added.
	std::vector<CSheetId> names;
	if (VXSOUND::UAudioMixer* mixer = CSoundSystem::getMixer())
		mixer->listSoundNames(names);
	CPickSound picker(names, this);
	// OK with no line picked picks nothing.
	if (picker.DoModal() != IDOK || picker.getName() == CSheetId::Unknown)
		return;
	Marker->addSound(picker.getName());
	markerChanged();
}

void CSoundAnimDlg::OnRemoveSound()
{
	if (!Marker)
		return;
	auto* list = GetDlgItemAs<CListBox>(IdSounds);
	const int line = list ? list->GetCurSel() : LB_ERR;
	if (line == LB_ERR)
		return;
	CString text;
	list->GetText(line, text);
	// The sound is found by the id rebuilt from the line's text, not by the line's index, so the
	// list's order need not match the marker's.
	Marker->removeSound(CSheetId(text.GetString(), "sound"));
	markerChanged();
}

void CSoundAnimDlg::OnDelete()
{
	// Read before the deletion, and afterwards only compared, never dereferenced. Deleting a
	// marker other than the one shown leaves the list alone.
	VXSOUND::CSoundAnimMarker* deleted = View.getSelectedMarker();
	View.deleteMarker();
	// A deleted marker's sounds are no longer shown, nor edited.
	if (deleted && deleted == Marker)
	{
		Marker = nullptr;
		if (auto* list = GetDlgItemAs<CListBox>(IdSounds))
			list->ResetContent();
	}
}

// Works out the new position from the bar's current one, clamps line and page steps to the range,
// then gives the result to both the bar and the view. In a range of 0 to 100, a line right from 97
// gives min(100, 102) = 100.
void CSoundAnimDlg::OnHScroll(UINT code, UINT pos, CScrollBar*)
{
	vxwarning("CSoundAnimDlg::OnHScroll");
	HWND bar = ::GetDlgItem(m_hWnd, IdScroll);
	int minimum = 0, maximum = 0;
	::GetScrollRange(bar, SB_CTL, &minimum, &maximum);
	SCROLLINFO info{};
	info.cbSize = sizeof(info);
	info.fMask = SIF_ALL;
	::GetScrollInfo(bar, SB_CTL, &info);
	int position = ::GetScrollPos(bar, SB_CTL);
	switch (code)
	{
		case SB_LINELEFT:
			position = std::max(minimum, position - 5);
			break;
		case SB_LINERIGHT:
			position = std::min(maximum, position + 5);
			break;
		case SB_PAGEUP:
			// The cast keeps the subtraction signed: a page of 50 up from 10 gives -40, which the
			// clamp raises to a minimum of 0.
			position = std::max(minimum, position - int(info.nPage));
			break;
		case SB_PAGEDOWN:
			position = std::min(maximum, position + int(info.nPage));
			break;
		// Only these two codes carry a thumb position in pos. Handling the tracking one as well
		// makes the view follow the drag before the button is released.
		case SB_THUMBPOSITION:
		case SB_THUMBTRACK:
			position = int(pos);
			break;
		case SB_TOP:
			position = minimum;
			break;
		case SB_BOTTOM:
			position = maximum;
			break;
		// Other codes, such as the end of a scroll, set the current position again unchanged.
		default:
			break;
	}
	::SetScrollPos(bar, SB_CTL, position, TRUE);
	View.setScroll(position);
}

} // namespace VXMI
