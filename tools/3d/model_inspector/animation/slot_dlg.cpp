// The slot manager and its eight slot windows: each edits one slot setup of the selected entry.
#include "slot_dlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vyx/3d/animation.h"
#include "vyx/3d/skeleton_weight.h"
#include "select_string.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
enum : int
{
	IdScroll = 1002,
	IdTitle = 1003,
	IdPreview = 1007,
	IdStartWeight = 1008,
	IdStartWeightSpin = 1009,
	IdEndWeight = 1010,
	IdEndWeightSpin = 1011,
	IdStartBlend = 1012,
	IdStartBlendSpin = 1013,
	IdEndBlend = 1014,
	IdEndBlendSpin = 1015,
	IdSpeed = 1016,
	IdSpeedSpin = 1017,
	IdSmooth = 1018,
	IdSmoothSpin = 1019,
	IdSetAnim = 1020,
	IdSetSkel = 1021,
	IdAlign = 1022,
	IdOffset = 1023,
	IdOffsetSpin = 1024,
	IdClamp = 1032,
	IdRepeat = 1033,
	IdDisable = 1034,
	IdInvert = 1035,
	IdEnable = 1036,
	// Top of the scroll bar's range, not a control id; OnHScroll and updateScrollBar must use the
	// same scale.
	ScrollMax = 10000
};

// Truncates toward zero, so 29.9 gives 29 and -0.5 gives 0.
int whole(float x)
{
	return int(x);
}
} // namespace

// Edits and buttons are not mapped here; they come through OnCommand.
BEGIN_MESSAGE_MAP(CSlotDlg, CDialog)
ON_NOTIFY(UDN_DELTAPOS, IdStartWeightSpin, &CSlotDlg::OnSpin)
ON_NOTIFY(UDN_DELTAPOS, IdEndWeightSpin, &CSlotDlg::OnSpin)
ON_NOTIFY(UDN_DELTAPOS, IdStartBlendSpin, &CSlotDlg::OnSpin)
ON_NOTIFY(UDN_DELTAPOS, IdEndBlendSpin, &CSlotDlg::OnSpin)
ON_NOTIFY(UDN_DELTAPOS, IdSpeedSpin, &CSlotDlg::OnSpin)
ON_NOTIFY(UDN_DELTAPOS, IdSmoothSpin, &CSlotDlg::OnSpin)
ON_NOTIFY(UDN_DELTAPOS, IdOffsetSpin, &CSlotDlg::OnSpin)
ON_WM_HSCROLL()
ON_WM_PAINT()
END_MESSAGE_MAP()

void CSlotDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Text(dx, IdOffset, Offset);
	DDX_Text(dx, IdStartBlend, StartBlendTime);
	DDX_Text(dx, IdEndBlend, EndBlendTime);
	DDX_Text(dx, IdEndWeight, EndWeight);
	// WrapMode is the index of the checked button in the group that starts at IdClamp.
	DDX_Radio(dx, IdClamp, WrapMode);
	DDX_Check(dx, IdInvert, SkeletonInverted);
	DDX_Check(dx, IdEnable, Enable);
	// The framework's range check on three of the edits; the handlers clamp all four anyway.
	DDX_Text(dx, IdSmooth, Smoothness);
	// A range check must directly follow the exchange of its own edit. A failed one ends the
	// exchange and makes UpdateData return FALSE, which commitEdit tests; members exchanged after
	// it keep their values.
	DDV_MinMaxFloat(dx, Smoothness, 0.f, 1.f);
	DDX_Text(dx, IdSpeed, SpeedFactor);
	DDV_MinMaxFloat(dx, SpeedFactor, 0.01f, 100.f);
	DDX_Text(dx, IdStartWeight, StartWeight);
	DDV_MinMaxFloat(dx, StartWeight, 0.f, 1.f);
}

BOOL CSlotDlg::OnInitDialog()
{
	// The first fill raises EN_CHANGE; without the flag OnCommand would take it for typing and set
	// _Typed.
	_Writing = true;
	CDialog::OnInitDialog();
	_Writing = false;
	updateTitle();
	return TRUE;
}

// Looked up anew on each call, so the slot follows a change of selection without holding a pointer
// to an old entry. Null without a view or a selection, and the getters below pass that null on.
CInstanceEntry* CSlotDlg::selectedEntry() const
{
	if (!ObjView)
		return nullptr;
	const sint32 selected = ObjView->getSelectedInstance();
	return selected >= 0 ? ObjView->getInstance(uint32(selected)) : nullptr;
}

CSlotSetup* CSlotDlg::getSlotSetup() const
{
	CInstanceEntry* entry = selectedEntry();
	return entry ? &entry->Saved.SlotSetups[Index] : nullptr;
}

// The setup refers to its animation by name, so a name not in the entry's set gives null and the
// slot counts as empty.
VX3D::CAnimation* CSlotDlg::getSlotAnimation() const
{
	CInstanceEntry* entry = selectedEntry();
	if (!entry)
		return nullptr;
	const uint32 id = entry->AnimationSet.getAnimationIdByName(entry->Saved.SlotSetups[Index].AnimationName);
	return id == VX3D::CAnimationSet::NotFound ? nullptr : entry->AnimationSet.getAnimation(id);
}

VX3D::CSkeletonWeight* CSlotDlg::getSlotSkeletonWeight() const
{
	CInstanceEntry* entry = selectedEntry();
	if (!entry)
		return nullptr;
	const uint32 id = entry->AnimationSet.getSkeletonWeightIdByName(entry->Saved.SlotSetups[Index].SkeletonWeightName);
	return id == VX3D::CAnimationSet::NotFound ? nullptr : entry->AnimationSet.getSkeletonWeight(id);
}

bool CSlotDlg::hasNoAnimation() const
{
	return getSlotAnimation() == nullptr;
}

// Frames to seconds: frame 15 at 30 frames per second is 0.5. Unlike the lookups above, this needs
// ObjView to be set.
float CSlotDlg::getStartBlendTime() const
{
	return float(StartBlendTime) / ObjView->getFrameRate();
}

float CSlotDlg::getEndBlendTime() const
{
	return float(EndBlendTime) / ObjView->getFrameRate();
}

// Loading copies the saved setup into the members and updates the length, the enabled state, the
// title and the scroll bar; saving copies the members into the setup. Both then rewrite the
// controls from the members. Saving with no entry selected stores nothing.
void CSlotDlg::syncSetup(bool load)
{
	if (load)
	{
		if (m_hWnd)
			UpdateData(TRUE);
		if (const CSlotSetup* setup = getSlotSetup())
		{
			StartWeight = setup->StartWeight;
			EndWeight = setup->EndWeight;
			Smoothness = setup->Smoothness;
			SpeedFactor = setup->SpeedFactor;
			Offset = setup->Offset;
			StartBlendTime = setup->StartBlendTime;
			EndBlendTime = setup->EndBlendTime;
			WrapMode = setup->WrapMode;
			SkeletonInverted = setup->SkeletonInverted;
			Enable = setup->Enable;
		}
		else
		{
			// With no entry selected the slot shows neutral values: full weights, normal speed,
			// offset 0.
			StartWeight = EndWeight = Smoothness = SpeedFactor = 1.f;
			WrapMode = SkeletonInverted = Offset = StartBlendTime = EndBlendTime = 0;
			Enable = 1;
		}
		updateAnimationLength();
		const BOOL enable = hasNoAnimation() ? FALSE : TRUE;
		// The buttons that choose an animation or a skeleton template and the enable box are left
		// out of this list, so an empty slot can still be filled.
		for (int id : {IdStartWeight,    IdStartWeightSpin, IdEndWeight,    IdEndWeightSpin, IdStartBlend,
		               IdStartBlendSpin, IdEndBlend,        IdEndBlendSpin, IdSpeed,         IdSpeedSpin,
		               IdSmooth,         IdSmoothSpin,      IdOffset,       IdOffsetSpin,    IdScroll,
		               IdAlign,          IdInvert,          IdClamp,        IdRepeat,        IdDisable})
			if (CWnd* control = m_hWnd ? GetDlgItem(id) : nullptr)
				control->EnableWindow(enable);
		updateTitle();
		updateScrollBar();
	}
	else if (CSlotSetup* setup = getSlotSetup())
	{
		setup->StartWeight = StartWeight;
		setup->EndWeight = EndWeight;
		setup->Smoothness = Smoothness;
		setup->SpeedFactor = SpeedFactor;
		setup->Offset = Offset;
		setup->StartBlendTime = StartBlendTime;
		setup->EndBlendTime = EndBlendTime;
		setup->WrapMode = WrapMode;
		setup->SkeletonInverted = SkeletonInverted != 0;
		setup->Enable = Enable != 0;
	}
	if (m_hWnd)
	{
		_Writing = true;
		UpdateData(FALSE);
		_Writing = false;
		// The edits now match the members, so nothing typed is waiting for commitEdit.
		_Typed = false;
		// Brings on OnPaint, which draws the preview from the new values.
		Invalidate();
	}
}

void CSlotDlg::OnPaint()
{
	// Constructed before the early return, because it is what validates the window; otherwise
	// Windows would keep sending WM_PAINT.
	CPaintDC dc(this);
	CWnd* preview = GetDlgItem(IdPreview);
	if (!preview)
		return;
	CRect r;
	preview->GetWindowRect(&r);
	// The preview's rectangle comes in screen coordinates, while the device context belongs to
	// this dialog.
	ScreenToClient(&r);
	_BlendDrawer.draw(r, &dc, StartWeight, EndWeight, StartBlendTime, EndBlendTime, Smoothness, RangeStart, RangeEnd,
	                  !hasNoAnimation());
}

// Takes over the range and refits the scroll bar; the slot's offset and blend frames stay as they
// are.
void CSlotDlg::setFrameRange(float start, float end)
{
	RangeStart = start;
	RangeEnd = end;
	updateAnimationLength();
	updateScrollBar();
}

void CSlotDlg::updateTitle()
{
	char text[512];
	const CSlotSetup* setup = getSlotSetup();
	// With no entry there is no animation either, so setup is read only when it is not null.
	std::snprintf(text, sizeof(text), "Slot %u : %s", Index, hasNoAnimation() ? "empty" : setup->AnimationName.c_str());
	std::string title = text;
	if (setup && !setup->SkeletonWeightName.empty())
		title += " (" + setup->SkeletonWeightName + ")";
	if (m_hWnd)
		SetDlgItemText(IdTitle, title.c_str());
}

void CSlotDlg::updateAnimationLength()
{
	// Length is in frames at normal speed: 2 seconds at 30 frames per second give 60. Users of it
	// divide by SpeedFactor to get the frames actually covered.
	if (VX3D::CAnimation* animation = getSlotAnimation())
		Length = (animation->getEndTime() - animation->getBeginTime()) * ObjView->getFrameRate();
}

// Grows the range to hold the whole slot and never shrinks it. With a range of 0 to 100, Offset
// 90, Length 60 and SpeedFactor 2 the slot ends at 90 + 30, so the end becomes 120. The new range
// is requested through ObjView, not written to RangeStart and RangeEnd here.
void CSlotDlg::extendFrameRange()
{
	bool changed = false;
	float start = RangeStart, end = RangeEnd;
	if (start > float(Offset))
	{
		start = float(Offset);
		changed = true;
	}
	if (end < float(Offset) + Length / SpeedFactor)
	{
		end = float(Offset) + Length / SpeedFactor;
		changed = true;
	}
	if (changed)
		ObjView->setAnimTime(start, end);
}

// The thumb's size is the slot's share of the range and its place the offset: 50 frames at offset
// 50 in a range of 0 to 200 give a page of 2500 and a position of 2500. An empty range would
// divide by zero, so it gets fixed values.
void CSlotDlg::updateScrollBar()
{
	if (!m_hWnd)
		return;
	const float d = RangeEnd - RangeStart;
	SCROLLINFO info{};
	info.cbSize = sizeof(info);
	info.fMask = SIF_ALL;
	info.nMin = 0;
	info.nMax = ScrollMax;
	if (std::fabs(d) < 0.00001f)
	{
		info.nPage = 1;
		info.nPos = 0;
	}
	else
	{
		info.nPage = UINT(std::max(0.f, Length / SpeedFactor * float(ScrollMax) / d));
		info.nPos = int((float(Offset) - RangeStart) * float(ScrollMax) / d);
	}
	::SetScrollInfo(::GetDlgItem(m_hWnd, IdScroll), SB_CTL, &info, TRUE);
}

// The values read from the controls, clamped as the changed control asks.
void CSlotDlg::clampValues(UINT changed)
{
	StartWeight = std::clamp(StartWeight, 0.f, 1.f);
	EndWeight = std::clamp(EndWeight, 0.f, 1.f);
	Smoothness = std::clamp(Smoothness, 0.f, 1.f);
	// The lower limit also keeps the divisions by SpeedFactor from dividing by zero.
	SpeedFactor = std::clamp(SpeedFactor, 0.01f, 100.f);
	const int lo = whole(RangeStart), hi = whole(RangeEnd);
	// The blend frame just changed is held within the range and pushes the other along: a start of
	// 50 with an end of 30 moves the end to 50. When another control changed, both stay as they
	// are. std::clamp needs lo not above hi, hence the max.
	if (changed == IdStartBlend || changed == IdStartBlendSpin)
	{
		StartBlendTime = std::clamp(StartBlendTime, lo, std::max(lo, hi));
		if (StartBlendTime > EndBlendTime)
			EndBlendTime = StartBlendTime;
	}
	else if (changed == IdEndBlend || changed == IdEndBlendSpin)
	{
		EndBlendTime = std::clamp(EndBlendTime, lo, std::max(lo, hi));
		if (EndBlendTime < StartBlendTime)
			StartBlendTime = EndBlendTime;
	}
}

// The arrows change the members, not the edits: the controls are read, the step is added and
// clamped, and syncSetup stores the result and writes it back.
void CSlotDlg::OnSpin(NMHDR* header, LRESULT* result)
{
	const auto* nm = reinterpret_cast<const NMUPDOWN*>(header);
	// A default spin button's up arrow proposes -1.
	const int up = -nm->iDelta;
	UpdateData(TRUE);
	switch (header->idFrom)
	{
		case IdStartWeightSpin:
			StartWeight += 0.1f * float(up);
			break;
		case IdEndWeightSpin:
			EndWeight += 0.1f * float(up);
			break;
		case IdSmoothSpin:
			Smoothness += 0.1f * float(up);
			break;
		case IdSpeedSpin:
			SpeedFactor += 0.1f * float(up);
			break;
		case IdStartBlendSpin:
			StartBlendTime += up;
			break;
		case IdEndBlendSpin:
			EndBlendTime += up;
			break;
		case IdOffsetSpin:
			Offset += up;
			break;
		default:
			break;
	}
	clampValues(UINT(header->idFrom));
	// Speed and offset decide where the slot begins and ends, so the range may have to grow and
	// the scroll bar must follow.
	if (header->idFrom == IdSpeedSpin || header->idFrom == IdOffsetSpin)
	{
		extendFrameRange();
		updateScrollBar();
	}
	syncSetup(false);
	if (result)
		*result = 0;
}

// Takes over a typed value when the edit loses focus or CMainDlg::OnOK asks for it. A refused text
// brings up a message, which takes the focus and sends EN_KILLFOCUS again; _Committing stops that
// second call.
void CSlotDlg::commitEdit(UINT id)
{
	if (!_Typed || _Committing || !m_hWnd)
		return;
	// A text refused is told once and stays in the edit, selected, to be mended.
	_Committing = true;
	const BOOL read = UpdateData(TRUE);
	_Committing = false;
	// _Typed stays set, so the next commit tries the text again; the saved setup is untouched.
	if (!read)
		return;
	_Typed = false;
	clampValues(id);
	if (id == IdSpeed || id == IdOffset)
	{
		extendFrameRange();
		updateScrollBar();
	}
	syncSetup(false);
}

void CSlotDlg::OnControlClick(UINT)
{
	UpdateData(TRUE);
	syncSetup(false);
}

// Makes the blend span exactly the played frames: Offset 10, Length 60 and SpeedFactor 2 give 10
// to 40.
void CSlotDlg::OnAlignBlend()
{
	UpdateData(TRUE);
	StartBlendTime = Offset;
	EndBlendTime = whole(float(Offset) + Length / SpeedFactor);
	syncSetup(false);
}

void CSlotDlg::OnSetAnim()
{
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	CInstanceEntry* entry = selectedEntry();
	if (entry)
	{
		std::vector<std::string> names;
		for (uint32 i = 0; i < entry->AnimationSet.getNumAnimation(); ++i)
			names.push_back(entry->AnimationSet.getAnimationName(i));
		CSelectString dialog(names, "Select your animation", this, true);
		if (dialog.DoModal() == IDOK)
		{
			CSlotSetup& setup = entry->Saved.SlotSetups[Index];
			// The names were collected in set order, so the selection is an index into them. A
			// negative selection confirmed with OK clears the slot.
			setup.AnimationName = dialog.Selection >= 0 ? names[size_t(dialog.Selection)] : std::string();
			// The length comes first, because both the range and the scroll bar are computed from
			// it.
			updateAnimationLength();
			extendFrameRange();
			updateScrollBar();
		}
	}
	// Loads rather than saves, since the name was written straight into the setup and the controls
	// may have to be enabled or disabled for it.
	syncSetup(true);
}

void CSlotDlg::OnSetSkel()
{
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	CInstanceEntry* entry = selectedEntry();
	if (!entry)
		return;
	std::vector<std::string> names;
	for (uint32 i = 0; i < entry->AnimationSet.getNumSkeletonWeight(); ++i)
		names.push_back(entry->AnimationSet.getSkeletonWeightName(i));
	CSelectString dialog(names, "Select your skeleton weight template", this, true);
	if (dialog.DoModal() == IDOK)
		entry->Saved.SlotSetups[Index].SkeletonWeightName =
		    dialog.Selection >= 0 ? names[size_t(dialog.Selection)] : std::string();
	// Of the members and controls that syncSetup handles, just the title depends on the template,
	// so no full sync is needed.
	updateTitle();
	Invalidate();
}

void CSlotDlg::OnHScroll(UINT code, UINT pos, CScrollBar*)
{
	// Only dragging the thumb moves the slot; the arrows and clicks beside the thumb do nothing.
	if (code != SB_THUMBTRACK)
		return;
	UpdateData(TRUE);
	const int offset = whole(RangeStart + (RangeEnd - RangeStart) * float(pos) / float(ScrollMax));
	// The blend frames move with the slot and keep their distance to it: in a range of 0 to 200,
	// position 2500 is offset 50, so from offset 20 both blend frames go up by 30.
	const int delta = offset - Offset;
	Offset = offset;
	StartBlendTime += delta;
	EndBlendTime += delta;
	updateScrollBar();
	syncSetup(false);
}

// Typing only marks the edit as changed; its value is read when the focus leaves. Clamping at each
// key would rewrite a number still being typed.
BOOL CSlotDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
	const UINT id = LOWORD(wParam), code = HIWORD(wParam);
	if (code == EN_CHANGE || code == EN_KILLFOCUS)
		switch (id)
		{
			case IdStartWeight:
			case IdEndWeight:
			case IdSmooth:
			case IdSpeed:
			case IdStartBlend:
			case IdEndBlend:
			case IdOffset:
				if (code == EN_KILLFOCUS)
					commitEdit(id);
				else if (!_Writing)
					_Typed = true;
				return TRUE;
			default:
				break;
		}
	if (code == BN_CLICKED)
		switch (id)
		{
			case IdAlign:
				OnAlignBlend();
				return TRUE;
			case IdSetAnim:
				OnSetAnim();
				return TRUE;
			case IdSetSkel:
				OnSetSkel();
				return TRUE;
			case IdClamp:
			case IdRepeat:
			case IdDisable:
			case IdInvert:
			case IdEnable:
				OnControlClick(id);
				return TRUE;
			default:
				break;
		}
	return CDialog::OnCommand(wParam, lParam);
}

// The slot manager ------------------------------------------------------------------------------

CMainDlg::CMainDlg(CModelInspector* objView, CMainFrame* frame)
    : CToolWindow(1001, 32837, "slot_dlg", true, frame), ObjView(objView)
{
}

BOOL CMainDlg::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	int height = 0, width = 0;
	for (uint32 i = 0; i < VX3D::CChannelMixer::NumAnimationSlot; ++i)
	{
		CSlotDlg& slot = Slots[i];
		// Must come before Create: the slot's OnInitDialog builds its title, which looks up the
		// setup through the view and the index.
		slot.attach(i, ObjView);
		if (!slot.Create(1000, this))
			continue;
		RECT client{};
		slot.GetClientRect(&client);
		height = client.bottom - client.top;
		width = client.right - client.left;
		// Stacks the slots downwards: slot i starts at i times the slot height.
		slot.SetWindowPos(nullptr, 0, int(i) * height, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
		slot.ShowWindow(SW_SHOW);
	}
	RECT window{}, client{};
	GetWindowRect(&window);
	GetClientRect(&client);
	// SetWindowPos takes the outer size, so the frame and caption are measured as window minus
	// client size and added to the stacked slots' size.
	const int extraW = (window.right - window.left) - (client.right - client.left);
	const int extraH = (window.bottom - window.top) - (client.bottom - client.top);
	SetWindowPos(nullptr, 0, 0, width + extraW, height * int(VX3D::CChannelMixer::NumAnimationSlot) + extraH,
	             SWP_NOMOVE | SWP_NOZORDER);
	return TRUE;
}

// Enter commits the edit that has the focus, and the base OnOK is not called, so the window stays
// open. The slot is found as the parent of the focused control.
void CMainDlg::OnOK()
{
	HWND focus = ::GetFocus();
	for (CSlotDlg& slot : Slots)
		if (focus && slot.m_hWnd && ::GetParent(focus) == slot.m_hWnd)
			slot.commitEdit(UINT(::GetDlgCtrlID(focus)));
}

void CMainDlg::refreshSlots(bool load)
{
	for (CSlotDlg& slot : Slots)
		slot.syncSetup(load);
}

// Also works before the slot windows exist: the range is stored, and the scroll bar update returns
// early.
void CMainDlg::setAnimTime(float start, float end)
{
	for (CSlotDlg& slot : Slots)
		slot.setFrameRange(start, end);
}

} // namespace VXMI
