/*
 * Edits the bone and skin scales of a skeleton model through a working copy, _Bones, that also
 * holds the selection. The copy keeps scales as whole thousandths (1000 is a factor of 1), while
 * the model and the files hold real factors. Sliders, edit boxes and the mirror button change the
 * selected bones in the copy or copy from them, then push the copy to the skeleton, refresh the
 * texts and store the earlier state for undo. Loading a scale file goes the other way, from the
 * skeleton back into the copy. _Bones, the list rows and the skeleton's bones share one index and
 * must stay the same length.
 */
#include "skeleton_scale_dlg.h"
#include "file_dialog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "main_frame.h"
#include "message_helpers.h"
#include "skel_scale_file.h"
#include "ui/model.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/dru.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"

using namespace VXMISC;
using VX3D::CVYXU;

namespace VXMI
{

// The three tables are indexed by the same slider number, which component() also maps to a scale
// axis. The slider ids must also stay within the range written in the message map, or releases are
// not received.
const UINT CSkeletonScaleDlg::SliderIds[SidCount] = {1198, 1199, 1200, 1201, 1202, 1203};
const UINT CSkeletonScaleDlg::EditIds[SidCount] = {1412, 1413, 1345, 1414, 1415, 1346};
const UINT CSkeletonScaleDlg::LabelIds[SidCount] = {1420, 1421, 1422, 1423, 1424, 1425};

namespace
{
constexpr UINT IdBoneList = 1411, IdFileName = 1419, IdUndo = 1418, IdRedo = 1426, IdMirror = 1427, IdSave = 1416,
               IdSaveAs = 1417, IdLoadScale = 1428, IdSaveScale = 1429;
constexpr char ScaleFilter[] = "SkelScaleFiles (*.scale)|*.scale|All Files (*.*)|*.*||";

void box(CWnd* owner, const char* text)
{
	// The application's default caption.
	::MessageBoxA(owner ? owner->m_hWnd : nullptr, text, nullptr, MB_OK);
}
} // namespace

BEGIN_MESSAGE_MAP(CSkeletonScaleDlg, CToolWindow)
ON_WM_VSCROLL()
ON_NOTIFY_RANGE(NM_RELEASEDCAPTURE, 1198, 1203, &CSkeletonScaleDlg::OnReleasedCapture)
ON_LBN_SELCHANGE(IdBoneList, &CSkeletonScaleDlg::OnSelChangeBones)
ON_BN_CLICKED(IdUndo, &CSkeletonScaleDlg::OnUndo)
ON_BN_CLICKED(IdRedo, &CSkeletonScaleDlg::OnRedo)
ON_BN_CLICKED(IdMirror, &CSkeletonScaleDlg::OnSsdButtonMirror)
ON_BN_CLICKED(IdSave, &CSkeletonScaleDlg::OnSave)
ON_BN_CLICKED(IdSaveAs, &CSkeletonScaleDlg::OnSaveAs)
ON_BN_CLICKED(IdSaveScale, &CSkeletonScaleDlg::OnSaveScale)
ON_BN_CLICKED(IdLoadScale, &CSkeletonScaleDlg::OnLoadScale)
END_MESSAGE_MAP()

CSkeletonScaleDlg::CSkeletonScaleDlg(CModelInspector* objView, CMainFrame* frame)
    : CToolWindow(1146, 32984, "skeleton_scale_dlg", true, frame), ObjView(objView)
{
	static_assert(SidCount == 6, "SidCount==6");
}

BOOL CSkeletonScaleDlg::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	// Starts with no skeleton, so one has to be set after the window exists; one set earlier is
	// dropped here.
	setSkeletonToEdit(nullptr, "");
	return TRUE;
}

// Values --------------------------------------------------------------------------------------

float& CSkeletonScaleDlg::component(CBoneScaleState& bone, int sid)
{
	switch (sid)
	{
		case SidBoneX:
			return bone.BoneScale.x;
		case SidBoneY:
			return bone.BoneScale.y;
		case SidBoneZ:
			return bone.BoneScale.z;
		case SidSkinX:
			return bone.SkinScale.x;
		case SidSkinY:
			return bone.SkinScale.y;
		default:
			return bone.SkinScale.z;
	}
}

void CSkeletonScaleDlg::roundValue(CVector& v)
{
	for (float* c : {&v.x, &v.y, &v.z})
	{
		// Rounds to a whole thousandth and keeps the result between 1 and MaxScale: 1234.6 becomes
		// 1235 and 0.3 becomes 1. The lower bound matters because sliders multiply, and a scale of
		// 0 could never be dragged up again. The negated test also catches NaN.
		float r = std::floor(*c + 0.5f);
		// A text that is no number, or an overflow, leaves the smallest scale.
		if (!(r >= 1.f))
			r = 1.f;
		*c = std::min(r, MaxScale);
	}
}

void CSkeletonScaleDlg::roundState(CBoneScaleState& bone)
{
	roundValue(bone.BoneScale);
	roundValue(bone.SkinScale);
}

int CSkeletonScaleDlg::sliderIndex(UINT controlId) const
{
	for (int i = 0; i < SidCount; ++i)
		if (SliderIds[i] == controlId)
			return i;
	return -1;
}

int CSkeletonScaleDlg::editIndex(UINT controlId) const
{
	for (int i = 0; i < SidCount; ++i)
		if (EditIds[i] == controlId)
			return i;
	return -1;
}

void CSkeletonScaleDlg::applySkeletonToMirror()
{
	VX3D::CSkeletonModel* skeleton = _SkeletonModel;
	if (!skeleton)
		return;
	vxassertmsg(skeleton->Bones.size() == _Bones.size(), ("_SkeletonModel->Bones.size()==_Bones.size()"));
	for (size_t i = 0; i < _Bones.size() && i < skeleton->Bones.size(); ++i)
	{
		// The model's real factor becomes thousandths, so 1.25 is held as 1250. Rounding follows,
		// which means the copy can differ from the model by up to half a thousandth.
		_Bones[i].SkinScale = skeleton->Bones[i].getSkinScaleFactor() * 1000.f;
		_Bones[i].BoneScale = skeleton->Bones[i].getScale() * 1000.f;
		roundState(_Bones[i]);
	}
}

void CSkeletonScaleDlg::applyMirrorToSkeleton()
{
	VX3D::CSkeletonModel* skeleton = _SkeletonModel;
	if (!skeleton)
		return;
	vxassertmsg(skeleton->Bones.size() == _Bones.size(), ("_SkeletonModel->Bones.size()==_Bones.size()"));
	for (size_t i = 0; i < _Bones.size() && i < skeleton->Bones.size(); ++i)
	{
		skeleton->Bones[i].setScale(_Bones[i].BoneScale * 0.001f);
		skeleton->Bones[i].setSkinScaleFactor(_Bones[i].SkinScale * 0.001f);
	}
}

void CSkeletonScaleDlg::refreshTextViews()
{
	if (!m_hWnd)
		return;
	// Setting a text can raise the same notifications as typing. The flag makes OnCommand leave
	// them alone until the writing is done.
	_Writing = true;
	for (int sid = 0; sid < SidCount; ++sid)
	{
		// A box shows a number only when the selected bones agree on that axis. With no selection
		// or differing values it stays empty, which commitEdit takes as nothing to apply.
		bool any = false, same = true;
		float value = 0.f;
		for (CBoneScaleState& bone : _Bones)
			if (bone.Selected)
			{
				const float v = component(bone, sid);
				if (!any)
					value = v;
				else if (v != value)
					same = false;
				any = true;
			}
		std::string text;
		if (any && same)
		{
			// Thousandths are shown as a percentage with one decimal: 1234 gives d = 123 and a
			// remainder of 1234 - 1230 = 4, so "123.4".
			const long long c = (long long)std::floor(value + 0.5f);
			const long long d = (c * 100) / 1000;
			char buffer[64];
			std::snprintf(buffer, sizeof(buffer), "%lld.%lld", d, c - 10 * d);
			text = buffer;
		}
		SetDlgItemText(int(EditIds[sid]), text.c_str());
	}
	_Writing = false;
}

void CSkeletonScaleDlg::applySelectionToView()
{
	if (!m_hWnd)
		return;
	CWnd* list = GetDlgItem(IdBoneList);
	const int count = int(list->SendMessage(LB_GETCOUNT));
	vxassertmsg(_Bones.size() == uint(count), ("_Bones.size()==(uint)_BoneList.GetCount()"));
	// LB_SETSEL sends no selection notification, so restoring a selection does not come back
	// through OnSelChangeBones and add an undo step.
	for (int i = 0; i < count && size_t(i) < _Bones.size(); ++i)
		list->SendMessage(LB_SETSEL, WPARAM(_Bones[size_t(i)].Selected), LPARAM(i));
}

// Undo ----------------------------------------------------------------------------------------

void CSkeletonScaleDlg::updateUndoButtons()
{
	if (!m_hWnd)
		return;
	::EnableWindow(::GetDlgItem(m_hWnd, IdUndo), !_UndoQueue.empty());
	::EnableWindow(::GetDlgItem(m_hWnd, IdRedo), !_RedoQueue.empty());
}

void CSkeletonScaleDlg::setDirty(bool dirty)
{
	_SaveDirty = dirty;
	if (m_hWnd)
		::EnableWindow(::GetDlgItem(m_hWnd, IdSave), dirty);
}

// Call it after _Bones has changed, with the state from before. An unchanged state is dropped, so
// leaving an edit box untouched adds no step. A new step clears the redo states, which no longer
// follow from the current one, and the oldest undo state goes when the queue is full.
void CSkeletonScaleDlg::pushUndoState(const std::vector<CBoneScaleState>& previous, bool setDirtyFlag)
{
	vxassertmsg(previous.size() == _Bones.size(), ("precState.size()==_Bones.size()"));
	if (previous == _Bones)
		return;
	_RedoQueue.clear();
	if (_UndoQueue.size() >= MaxUndoRedo)
		_UndoQueue.pop_front();
	_UndoQueue.push_back(previous);
	updateUndoButtons();
	if (setDirtyFlag && !_SaveDirty)
		setDirty(true);
}

// The newest undo state is at the back and the next redo state at the front. After A, B, C the
// undo queue holds A, B; one undo makes B current and leaves A to undo and C to redo. Each step
// moves one state between the queues, so their total size stays within the limit without a check.
void CSkeletonScaleDlg::undo()
{
	vxassertmsg(_UndoQueue.size() + _RedoQueue.size() <= MaxUndoRedo,
	            ("_UndoQueue.size()+_RedoQueue.size()<=MaxUndoRedo"));
	if (_UndoQueue.empty())
		return;
	_RedoQueue.push_front(_Bones);
	_Bones = _UndoQueue.back();
	_UndoQueue.pop_back();
	applyMirrorToSkeleton();
	refreshTextViews();
	applySelectionToView();
	updateUndoButtons();
	setDirty(true);
}

void CSkeletonScaleDlg::redo()
{
	vxassertmsg(_UndoQueue.size() + _RedoQueue.size() <= MaxUndoRedo,
	            ("_UndoQueue.size()+_RedoQueue.size()<=MaxUndoRedo"));
	if (_RedoQueue.empty())
		return;
	_UndoQueue.push_back(_Bones);
	_Bones = _RedoQueue.front();
	_RedoQueue.pop_front();
	applyMirrorToSkeleton();
	refreshTextViews();
	applySelectionToView();
	updateUndoButtons();
	setDirty(true);
}

// The skeleton ----------------------------------------------------------------------------------

void CSkeletonScaleDlg::setSkeletonToEdit(VX3D::CSkeletonModel* skeleton, const std::string& fileName)
{
	_SkeletonModel = skeleton;
	_SkeletonFileName = fileName;
	_Bones.clear();
	if (skeleton)
	{
		_Bones.resize(skeleton->Bones.size());
		applySkeletonToMirror();
	}
	_BoneBBoxes.assign(_Bones.size(), CAABBox());
	_BoneBBoxNeedRecompute = true;
	_DraggedSlider = SidCount;
	_UndoQueue.clear();
	_RedoQueue.clear();
	if (!m_hWnd)
	{
		_SaveDirty = false;
		return;
	}
	_Writing = true;
	SetDlgItemText(IdFileName, fileName.c_str());
	CWnd* list = GetDlgItem(IdBoneList);
	list->SendMessage(LB_RESETCONTENT);
	int widest = 0;
	if (skeleton)
		for (const VX3D::CBone& bone : skeleton->Bones)
		{
			std::string name;
			// Three spaces for each ancestor.
			for (sint32 father = bone.getFatherId(); father >= 0 && size_t(father) < skeleton->Bones.size();
			     father = skeleton->Bones[size_t(father)].getFatherId())
				name += "   ";
			name += bone.getBoneName();
			// Rows are added in bone order because a row number is used directly as an index into
			// _Bones; a sorted list would break that.
			list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
			widest = std::max(widest, VXUI::textWidth(name));
		}
	fitBoneList(widest);
	for (int sid = 0; sid < SidCount; ++sid)
	{
		HWND slider = ::GetDlgItem(m_hWnd, int(SliderIds[sid]));
		::SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 1000));
		::SendMessageA(slider, TBM_SETPOS, TRUE, 500);
		SetDlgItemText(int(EditIds[sid]), "");
		SetDlgItemText(int(LabelIds[sid]), "100%");
	}
	_Writing = false;
	updateUndoButtons();
	setDirty(false);
	showHiddenScales();
}

// Widens the bone list to its longest line and the window by the same amount, or shrinks both
// again for a skeleton with shorter names.
void CSkeletonScaleDlg::fitBoneList(int widestLine)
{
	CWnd* list = GetDlgItem(IdBoneList);
	if (!list)
		return;
	CRect box;
	list->GetWindowRect(&box);
	ScreenToClient(&box);
	// The first width seen is kept as the minimum, so later calls can return to the original
	// layout.
	if (!_BoneListWidth)
		_BoneListWidth = box.Width();
	// Room for the rows' margins and the scroll bar beside the text.
	int wanted = std::max(_BoneListWidth, widestLine + VXUI::fontPixelsX(24));
	CRect window;
	GetWindowRect(&window);
	RECT area{};
	const bool screen = ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0) != FALSE;
	// The list may grow only by what the window can still gain on the screen. With a list of 200,
	// a window of 600 and a work area of 1920, the limit is 200 + 1920 - 600 = 1520.
	if (screen)
		wanted =
		    std::max(_BoneListWidth, std::min<int>(wanted, box.Width() + (area.right - area.left) - window.Width()));
	const int delta = wanted - box.Width();
	if (!delta)
		return;
	for (CWnd* c = GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT))
	{
		if (c == list)
			continue;
		CRect r;
		c->GetWindowRect(&r);
		ScreenToClient(&r);
		// Right of the list it moves over; across it (the file's label) it grows.
		if (r.left >= box.right)
			r.OffsetRect(delta, 0);
		else if (r.right > box.right)
			r.right += delta;
		else
			continue;
		c->MoveWindow(&r);
	}
	list->MoveWindow(box.left, box.top, wanted, box.Height());
	// Grown, it stays inside the screen: moved left as far as it passes the right edge.
	const int width = window.Width() + delta;
	// With a left edge at 1500, a new width of 600 and a work area ending at 1920, the window
	// moves to 1320. If it is wider than the area, the left edge wins.
	const int left = screen ? std::max<int>(area.left, std::min<int>(window.left, area.right - width)) : window.left;
	SetWindowPos(nullptr, left, window.top, width, window.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sliders ---------------------------------------------------------------------------------------

void CSkeletonScaleDlg::startDrag(int sid)
{
	_DraggedSlider = sid;
	// The whole drag is computed from this copy, and finishDrag stores it as the single undo step.
	_DragStartState = _Bones;
}

// Scales the selected bones by a factor taken from the slider position, always starting from the
// values at the start of the drag. Repeated calls therefore do not add up, and returning to the
// centre restores the values.
void CSkeletonScaleDlg::applyDrag(int sid, int position)
{
	float e = float(500 - position) / 500.f;
	e = std::clamp(e, -1.f, 1.f);
	float factor = 1.f;
	// Up to 14 positions from the centre at 500 count as no change. Beyond that the factor runs
	// linearly to 2 at position 0 and to 0.5 at position 1000: 250 gives e = 0.5 and 1.5, 750
	// gives e = -0.5 and 0.75.
	if (std::fabs(e) >= 0.03f)
		factor = e < 0 ? 0.5f * (-e) + 1.f * (1 + e) : 2.f * e + 1.f * (1 - e);
	if (_DragStartState.size() != _Bones.size())
		_DragStartState = _Bones;
	for (size_t i = 0; i < _Bones.size(); ++i)
		if (_Bones[i].Selected)
		{
			component(_Bones[i], sid) = factor * component(_DragStartState[i], sid);
			roundState(_Bones[i]);
		}
	applyMirrorToSkeleton();
	refreshTextViews();
	char label[32];
	std::snprintf(label, sizeof(label), "%d%%", int(factor * 100));
	SetDlgItemText(int(LabelIds[sid]), label);
}

void CSkeletonScaleDlg::finishDrag(int sid)
{
	// Another slider's unfinished drag is closed first, so that it gets its own undo step. The
	// inner call is for the dragged slider itself and goes no deeper.
	if (_DraggedSlider != SidCount && _DraggedSlider != sid)
		finishDrag(_DraggedSlider);
	// A release can come without any tracking before it; the starting state is then taken now.
	if (_DraggedSlider == SidCount)
		startDrag(sid);
	HWND slider = ::GetDlgItem(m_hWnd, int(SliderIds[sid]));
	// The position is read before the slider is put back to the centre, which would otherwise lose
	// it.
	applyDrag(sid, int(::SendMessageA(slider, TBM_GETPOS, 0, 0)));
	::SendMessageA(slider, TBM_SETPOS, TRUE, 500);
	SetDlgItemText(int(LabelIds[sid]), "100%");
	_DraggedSlider = SidCount;
	pushUndoState(_DragStartState, true);
}

void CSkeletonScaleDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
	const int sid = bar && _SkeletonModel ? sliderIndex(UINT(::GetDlgCtrlID(bar->m_hWnd))) : -1;
	// Only the two thumb codes carry a position. Other slider moves go to the base class and take
	// effect on release, when finishDrag reads the position from the control.
	if (sid < 0 || (code != SB_THUMBTRACK && code != SB_THUMBPOSITION))
	{
		CToolWindow::OnVScroll(code, pos, bar);
		return;
	}
	if (_DraggedSlider != SidCount && _DraggedSlider != sid)
		finishDrag(_DraggedSlider);
	if (_DraggedSlider == SidCount)
		startDrag(sid);
	applyDrag(sid, int(pos));
}

void CSkeletonScaleDlg::OnReleasedCapture(UINT id, NMHDR*, LRESULT* result)
{
	const int sid = sliderIndex(id);
	if (sid >= 0 && _SkeletonModel)
		finishDrag(sid);
	if (result)
		*result = 0;
}

// Edits and the list ----------------------------------------------------------------------------

void CSkeletonScaleDlg::commitEdit(int sid)
{
	CString text;
	GetDlgItemText(int(EditIds[sid]), text);
	// An empty box stands for mixed values or no selection, so leaving it must not change the
	// bones.
	if (text.GetLength() == 0)
		return;
	float typed = 0.f;
	// A text that does not begin with a number changes nothing: the value is shown again.
	if (std::sscanf(text.GetString(), "%f", &typed) != 1 || !std::isfinite(typed))
	{
		refreshTextViews();
		return;
	}
	// The typed percentage becomes whole thousandths: 123.4 gives 1234, the reverse of what
	// refreshTextViews prints.
	const float value = std::floor(typed * 10.f + 0.5f);
	const std::vector<CBoneScaleState> previous = _Bones;
	for (CBoneScaleState& bone : _Bones)
		if (bone.Selected)
		{
			component(bone, sid) = value;
			roundState(bone);
		}
	pushUndoState(previous, true);
	applyMirrorToSkeleton();
	refreshTextViews();
}

BOOL CSkeletonScaleDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
	const UINT id = LOWORD(wParam), code = HIWORD(wParam);
	const int sid = editIndex(id);
	// Edit boxes are handled here only while the user is the one changing them; text set by the
	// dialog falls through to the base class.
	if (sid >= 0 && !_Writing)
	{
		HWND edit = ::GetDlgItem(m_hWnd, int(id));
		if (code == EN_KILLFOCUS)
		{
			if (_SkeletonModel)
				commitEdit(sid);
			return TRUE;
		}
		if (code == EN_SETFOCUS)
		{
			::PostMessageA(edit, EM_SETSEL, 0, -1);
			::InvalidateRect(edit, nullptr, TRUE);
			return TRUE;
		}
		if (code == EN_CHANGE && ::SendMessageA(edit, EM_GETLINECOUNT, 0, 0) >= 2)
		{
			// Return was pressed: the two lines joined, then committed.
			char first[1000] = {}, second[1000] = {};
			*reinterpret_cast<WORD*>(first) = sizeof(first) - 1;
			const LRESULT n1 = ::SendMessageA(edit, EM_GETLINE, 0, reinterpret_cast<LPARAM>(first));
			// EM_GETLINE takes the buffer size from the first WORD and adds no terminator, so the
			// end is set by hand from the returned length, clamped to the buffer. Return pressed
			// inside "125" after the 2 gives "12" and "5", joined again as "125".
			first[std::clamp<LRESULT>(n1, 0, sizeof(first) - 1)] = 0;
			*reinterpret_cast<WORD*>(second) = sizeof(second) - 1;
			const LRESULT n2 = ::SendMessageA(edit, EM_GETLINE, 1, reinterpret_cast<LPARAM>(second));
			second[std::clamp<LRESULT>(n2, 0, sizeof(second) - 1)] = 0;
			const std::string joined = std::string(first) + second;
			_Writing = true;
			::SetWindowTextA(edit, joined.c_str());
			_Writing = false;
			if (_SkeletonModel)
				commitEdit(sid);
			return TRUE;
		}
	}
	return CToolWindow::OnCommand(wParam, lParam);
}

void CSkeletonScaleDlg::OnSelChangeBones()
{
	if (!_SkeletonModel)
		return;
	CWnd* list = GetDlgItem(IdBoneList);
	const std::vector<CBoneScaleState> previous = _Bones;
	for (size_t i = 0; i < _Bones.size(); ++i)
		_Bones[i].Selected = list->SendMessage(LB_GETSEL, WPARAM(i)) > 0;
	// A selection change can be undone, but it passes false so that picking bones alone does not
	// mark the skeleton as modified.
	pushUndoState(previous, false);
	refreshTextViews();
}

// Mirror ----------------------------------------------------------------------------------------

int CSkeletonScaleDlg::getBoneForMirror(uint32 boneId, std::string& mirrorName) const
{
	VX3D::CSkeletonModel* skeleton = _SkeletonModel;
	vxassertmsg(skeleton && boneId < skeleton->Bones.size(), ("_SkeletonModel && boneId<_SkeletonModel->Bones.size()"));
	if (!skeleton || boneId >= skeleton->Bones.size())
		return 0;
	mirrorName = skeleton->Bones[boneId].getBoneName();
	size_t at = mirrorName.find(" R ");
	if (at != std::string::npos)
	{
		mirrorName[at + 1] = 'L';
		return 1;
	}
	at = mirrorName.find(" L ");
	if (at != std::string::npos)
	{
		mirrorName[at + 1] = 'R';
		return -1;
	}
	return 0;
}

// Copies both scales of each selected bone to its counterpart, which need not be selected. If both
// sides are selected, the lower index wins: with bones 5 and 9 as a pair, 9 takes the values of 5,
// then 5 gets the same values back.
void CSkeletonScaleDlg::OnSsdButtonMirror()
{
	VX3D::CSkeletonModel* skeleton = _SkeletonModel;
	if (!skeleton)
		return;
	const std::vector<CBoneScaleState> previous = _Bones;
	size_t mirrored = 0;
	for (size_t i = 0; i < _Bones.size(); ++i)
	{
		std::string mirror;
		if (!_Bones[i].Selected || getBoneForMirror(uint32(i), mirror) == 0)
			continue;
		const sint32 mirrorId = skeleton->getBoneIdByName(mirror);
		if (mirrorId < 0)
		{
			vxinfo("MirrorScale: Didn't found %s", mirror.c_str());
			// A missing counterpart is only logged, and the other selected bones are still
			// mirrored.
			continue;
		}
		vxassertmsg(mirrorId < (sint32)_Bones.size(), ("mirrorId<(sint)_Bones.size()"));
		if (size_t(mirrorId) >= _Bones.size())
			continue;
		_Bones[size_t(mirrorId)].BoneScale = _Bones[i].BoneScale;
		_Bones[size_t(mirrorId)].SkinScale = _Bones[i].SkinScale;
		++mirrored;
	}
	if (mirrored == 0)
	{
		// Told rather than nothing done without a word.
		box(this, "No selected bone has a mirror (names need \" L \" or \" R \")");
		return;
	}
	applyMirrorToSkeleton();
	refreshTextViews();
	pushUndoState(previous, true);
}

// Drawing ---------------------------------------------------------------------------------------

void CSkeletonScaleDlg::showHiddenScales()
{
	VX3D::CSkeletonModel* skeleton = _SkeletonModel;
	// Apart by more than the editor's rounding to a thousandth.
	auto apart = [](const CVector& a, const CVector& b)
	{ return std::fabs(a.x - b.x) > 0.0006f || std::fabs(a.y - b.y) > 0.0006f || std::fabs(a.z - b.z) > 0.0006f; };
	bool hidden = false;
	for (size_t i = 0; skeleton && i < _Bones.size() && i < skeleton->Bones.size() && !hidden; ++i)
		hidden = apart(skeleton->Bones[i].getScale(), _Bones[i].BoneScale * 0.001f) ||
		         apart(skeleton->Bones[i].getSkinScaleFactor(), _Bones[i].SkinScale * 0.001f);
	if (hidden == _ScalesHidden || !m_hWnd)
		return;
	_ScalesHidden = hidden;
	SetWindowText(hidden ? "Skeleton Scale Edition - the playing animation's scale tracks hide the edited scales"
	                     : "Skeleton Scale Edition");
}

void CSkeletonScaleDlg::drawSelection()
{
	VX3D::CSkeletonModel* skeleton = _SkeletonModel;
	if (!skeleton)
		return;
	vxassertmsg(skeleton->Bones.size() == _Bones.size(), ("_SkeletonModel->Bones.size()==_Bones.size()"));
	if (skeleton->Bones.size() != _Bones.size())
		return;
	showHiddenScales();
	// The boxes are computed once per skeleton, on the first drawing after it was set. A bone's
	// box is the union over the skins bound to the skeleton; a bone without one gets a cube of
	// side 0.05 so that it can still be seen.
	if (_BoneBBoxNeedRecompute)
	{
		_BoneBBoxNeedRecompute = false;
		_BoneBBoxes.assign(_Bones.size(), CAABBox());
		for (uint32 b = 0; b < _Bones.size(); ++b)
		{
			bool found = false;
			CAABBox result;
			for (VX3D::CTransform* skin : skeleton->getSkinnedSons())
			{
				CAABBox boneBox;
				if (skin && skin->getSkinBoneBBox(boneBox, b))
				{
					result = found ? CAABBox::computeAABBoxUnion(result, boneBox) : boneBox;
					found = true;
				}
			}
			if (!found)
			{
				result.setCenter(CVector(0, 0, 0));
				result.setHalfSize(CVector(0.025f, 0.025f, 0.025f));
			}
			_BoneBBoxes[b] = result;
		}
	}
	VX3D::IDriver* driver = CVYXU::Driver;
	if (!driver)
		return;
	for (uint32 b = 0; b < _Bones.size(); ++b)
	{
		if (!_Bones[b].Selected)
			continue;
		// The world matrix is read just below, so a bone not yet computed is brought up to date
		// first.
		if (!skeleton->isBoneComputedNow(b))
			skeleton->forceComputeBone(b);
		const VX3D::CBone& bone = skeleton->Bones[b];
		CMatrix world = bone.getWorldMatrix();
		world.scaleByVector(bone.getSkinScaleFactor());
		const CAABBox& bbox = _BoneBBoxes[b];
		const CVector size = bbox.getHalfSize() * 2.f;
		CMatrix boxMatrix;
		boxMatrix.identity();
		// Maps a unit cube centred on the origin onto the bone's box. Multiplied by the world
		// matrix, its axes become the full edges in world space, and the corner is the centre
		// minus half of each edge.
		boxMatrix.setRot(CVector(size.x, 0, 0), CVector(0, size.y, 0), CVector(0, 0, size.z));
		boxMatrix.setPos(bbox.getCenter());
		CMatrix m = world;
		m *= boxMatrix;
		const CVector i = m.getI(), j = m.getJ(), k = m.getK();
		const CVector corner = m.getPos() - i * 0.5f - j * 0.5f - k * 0.5f;
		// The corner and edges are already in world space, so the model matrix must be the
		// identity.
		driver->setupModelMatrix(CMatrix());
		VX3D::CDRU::drawWiredBox(corner, i, j, k, CRGBA(255, 255, 255, 255), *driver);
	}
}

// Files -----------------------------------------------------------------------------------------

bool CSkeletonScaleDlg::saveCurrentInStream(IStream& f)
{
	VX3D::CSkeletonModel* skeleton = _SkeletonModel;
	vxassertmsg(skeleton, ("_SkeletonModel"));
	auto* shape = skeleton ? dynamic_cast<VX3D::CSkeletonShape*>(static_cast<VX3D::IShape*>(skeleton->Shape)) : nullptr;
	vxassertmsg(shape, ("_SkeletonModel->Shape"));
	if (!shape)
		return false;
	try
	{
		std::vector<VX3D::CBoneBase> boneBases;
		shape->copyBoneDescs(boneBases);
		vxassertmsg(boneBases.size() == skeleton->Bones.size(), ("boneBases.size()==_SkeletonModel->Bones.size()"));
		// The editor's values: an animation with scale tracks sets the skeleton's own each frame.
		for (size_t i = 0; i < boneBases.size() && i < _Bones.size(); ++i)
		{
			boneBases[i].SkinScaleFactor = _Bones[i].SkinScale * 0.001f;
			boneBases[i].DefaultScaleTrack.setDefaultValue(_Bones[i].BoneScale * 0.001f);
		}
		VXMISC::CSmartPtr<VX3D::IShape> written = new VX3D::CSkeletonShape;
		static_cast<VX3D::CSkeletonShape*>(static_cast<VX3D::IShape*>(written))->build(boneBases);
		VX3D::CShapeStream stream(written);
		stream.serial(f);
	}
	catch (const EStream&)
	{
		box(this, "Failed to save file!");
		return false;
	}
	return true;
}

bool CSkeletonScaleDlg::saveSkelScaleInStream(IStream& f)
{
	VX3D::CSkeletonModel* skeleton = _SkeletonModel;
	vxassertmsg(skeleton, ("_SkeletonModel"));
	if (!skeleton)
		return false;
	// The editor's values, as for the skeleton file.
	std::vector<CBoneScaleEntry> entries;
	// Factors are stored per bone name, with 1250 written as 1.25, so the file can be applied to a
	// skeleton whose bones are in another order.
	for (size_t i = 0; i < skeleton->Bones.size() && i < _Bones.size(); ++i)
		entries.push_back(
		    {skeleton->Bones[i].getBoneName(), _Bones[i].BoneScale * 0.001f, _Bones[i].SkinScale * 0.001f});
	try
	{
		serialSkelScaleFile(f, entries);
	}
	catch (const EStream&)
	{
		box(this, "Failed to save file!");
		return false;
	}
	return true;
}

bool CSkeletonScaleDlg::loadSkelScaleFromStream(IStream& f)
{
	VX3D::CSkeletonModel* skeleton = _SkeletonModel;
	vxassertmsg(skeleton, ("_SkeletonModel"));
	if (!skeleton)
		return false;
	// The whole list is read before a bone is touched, so a file that fails half way changes
	// nothing.
	std::vector<CBoneScaleEntry> entries;
	try
	{
		serialSkelScaleFile(f, entries);
	}
	catch (const ENewerStream& e)
	{
		// Every .scale file holds version 0: a file of another kind starts otherwise.
		box(this, (std::string("Failed to load file! ") + f.getStreamName() +
		           ": not a skeleton scale file, or one written by a newer version (" + e.what() + ")")
		              .c_str());
		return false;
	}
	catch (const EStream& e)
	{
		box(this, (std::string("Failed to load file! ") + e.what()).c_str());
		return false;
	}
	// Entries are matched by name. Names the skeleton does not have are skipped, and bones without
	// an entry keep their scales.
	for (const CBoneScaleEntry& entry : entries)
	{
		const sint32 id = skeleton->getBoneIdByName(entry.Name);
		if (id >= 0 && size_t(id) < skeleton->Bones.size())
		{
			skeleton->Bones[size_t(id)].setScale(entry.Scale);
			skeleton->Bones[size_t(id)].setSkinScaleFactor(entry.SkinScale);
		}
	}
	const std::vector<CBoneScaleState> previous = _Bones;
	// Takes the new scales back into the working copy, rounded, so that the undo step compares
	// like with like.
	applySkeletonToMirror();
	pushUndoState(previous, true);
	refreshTextViews();
	return true;
}

// Proposes a name beside the skeleton: "hero.skel" gives "hero.scale". A name without ".skel" is
// returned as it is.
std::string CSkeletonScaleDlg::scaleFileName() const
{
	std::string name = _SkeletonFileName;
	const size_t at = name.find(".skel");
	if (at != std::string::npos)
		name.replace(at, 5, ".scale");
	return name;
}

// Opens the file, lets the given member function write it, and closes it. True means all three
// succeeded. The optional opened flag tells a caller that the open worked even if the writing then
// failed.
bool CSkeletonScaleDlg::writeFile(const std::string& path, bool (CSkeletonScaleDlg::*write)(IStream&), bool* opened)
{
	COFile file;
	// Cleared so that an error left over from an earlier call is not reported as the reason.
	errno = 0;
	if (!file.open(path, false, false, true))
	{
		box(this, openForWriteFailedText(path, errno).c_str());
		return false;
	}
	if (opened)
		*opened = true;
	// A failed write discards the temporary file: the file on disk stays as it was.
	if (!(this->*write)(file))
		return false;
	try
	{
		// Closed here and not left to the destructor, so that a failure while finishing the file
		// reaches the user and the caller.
		file.close();
	}
	catch (const Exception& e)
	{
		box(this, ("Failed to save file! " + fileErrorText(e)).c_str());
		return false;
	}
	return true;
}

bool CSkeletonScaleDlg::save()
{
	if (!_SkeletonModel || !writeFile(_SkeletonFileName, &CSkeletonScaleDlg::saveCurrentInStream))
		return false;
	setDirty(false);
	return true;
}

// Returns true when closing may go on: nothing to save, a save that worked, or No. Cancel and a
// failed save both return false, so the edits are not lost.
bool CSkeletonScaleDlg::askToSaveBeforeClose()
{
	if (!_SkeletonModel || !_SaveDirty)
		return true;
	const std::string text = "The bone scales of " + _SkeletonFileName + " have been modified, save them ?";
	switch (::MessageBoxA(m_hWnd, text.c_str(), "Skeleton Scale Edition", MB_YESNOCANCEL | MB_ICONQUESTION))
	{
		case IDYES:
			return save();
		case IDNO:
			return true;
		default:
			return false;
	}
}

void CSkeletonScaleDlg::OnSave()
{
	save();
}

void CSkeletonScaleDlg::OnSaveAs()
{
	if (!_SkeletonModel)
		return;
	const auto picked = askFileToSave(this, {"skel", _SkeletonFileName.c_str(), OFN_HIDEREADONLY,
	                                         "SkelFiles (*.skel)|*.skel|All Files (*.*)|*.*||", "Save As Skeleton"});
	if (!picked)
		return;
	const std::string& path = *picked;
	bool opened = false;
	if (writeFile(path, &CSkeletonScaleDlg::saveCurrentInStream, &opened))
		setDirty(false);
	// The chosen path becomes the current file once it could be opened. If the writing failed
	// after that, the dirty flag stays as it was.
	if (!opened)
		return;
	_SkeletonFileName = path;
	SetDlgItemText(IdFileName, path.c_str());
}

void CSkeletonScaleDlg::OnSaveScale()
{
	if (!_SkeletonModel)
		return;
	const std::string initial = scaleFileName();
	const auto path =
	    askFileToSave(this, {"scale", initial.c_str(), OFN_HIDEREADONLY, ScaleFilter, "Save As Skeleton Scale File"});
	if (!path)
		return;
	writeFile(*path, &CSkeletonScaleDlg::saveSkelScaleInStream);
}

void CSkeletonScaleDlg::OnLoadScale()
{
	if (!_SkeletonModel)
		return;
	const std::string initial = scaleFileName();
	const auto path = askFileToOpen(this, {"scale", initial.c_str(), 0, ScaleFilter, "Load a Skeleton Scale File"});
	if (!path)
		return;
	CIFile file;
	if (!file.open(*path))
	{
		// Finds out why the file cannot be read, so that the message can name a reason; with none
		// found, it gives just the path.
		const std::string why = CFile::whyNotReadable(*path);
		box(this,
		    ("Failed to open file for read! Cannot read '" + *path + "'" + (why.empty() ? "" : ": " + why)).c_str());
		return;
	}
	loadSkelScaleFromStream(file);
}

} // namespace VXMI
