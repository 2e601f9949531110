// The animation-set window.
#include "animation_set_dlg.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "file_dialog.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/skeleton_weight.h"
#include "vyx/3d/track_keyframer.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "slot_dlg.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
enum : int
{
	IdAddAnim = 1022,
	IdReset = 1023,
	IdAddSwt = 1025,
	IdInsert = 1026,
	IdDelete = 1027,
	IdUp = 1028,
	IdDown = 1029,
	IdSetLength = 1030,
	IdAnimTree = 1021,
	IdSkelTree = 1024,
	IdEntries = 1070,
	IdListMode = 1195,
	IdMixerMode = 1196,
	IdPlayList = 1197
};

// The result is both the label shown and the key looked up in the entry's AnimationSet, so
// "run.anim" is listed and searched for as "run".
std::string baseName(const std::string& path)
{
	return CFile::getFilenameWithoutExtension(path);
}

// An owner that is null or has no window yet gives a box without an owner.
void warningBox(CWnd* owner, const std::string& text)
{
	::MessageBoxA(owner && owner->m_hWnd ? owner->m_hWnd : nullptr, text.c_str(), "Vyx model inspector",
	              MB_OK | MB_ICONWARNING);
}
} // namespace

BEGIN_MESSAGE_MAP(CAnimationSetDlg, CToolWindow)
ON_BN_CLICKED(IdAddAnim, &CAnimationSetDlg::OnAddAnimation)
ON_BN_CLICKED(IdAddSwt, &CAnimationSetDlg::OnAddSkelWt)
ON_BN_CLICKED(IdReset, &CAnimationSetDlg::OnReset)
ON_BN_CLICKED(IdInsert, &CAnimationSetDlg::OnInsert)
ON_BN_CLICKED(IdDelete, &CAnimationSetDlg::OnDelete)
ON_BN_CLICKED(IdUp, &CAnimationSetDlg::OnUp)
ON_BN_CLICKED(IdDown, &CAnimationSetDlg::OnDown)
ON_BN_CLICKED(IdSetLength, &CAnimationSetDlg::OnSetAnimLength)
ON_BN_CLICKED(IdListMode, &CAnimationSetDlg::OnMode)
ON_BN_CLICKED(IdMixerMode, &CAnimationSetDlg::OnMode)
ON_CBN_SELCHANGE(IdEntries, &CAnimationSetDlg::OnSelChangeEntry)
END_MESSAGE_MAP()

CAnimationSetDlg::CAnimationSetDlg(CModelInspector* objView, CMainFrame* frame)
    : CToolWindow(1002, 32836, "animation_set_dlg", true, frame), ObjView(objView)
{
}

BOOL CAnimationSetDlg::OnInitDialog()
{
	return CToolWindow::OnInitDialog();
}

void CAnimationSetDlg::DoDataExchange(CDataExchange* dx)
{
	CToolWindow::DoDataExchange(dx);
	// UseMixer is the index of the checked button in the group that starts at IdListMode: 0 for
	// the list, 1 for the mixer.
	DDX_Radio(dx, IdListMode, UseMixer);
}

void CAnimationSetDlg::setMode(int mode)
{
	if (m_hWnd)
		UpdateData(TRUE);
	// Set between the read and the write: a read after it would bring back the mode of the old
	// button. With no window, just the member changes.
	UseMixer = mode;
	if (m_hWnd)
		UpdateData(FALSE);
}

// The two directions must not be mixed up. After a change to the entry or the selection, true
// rebuilds the controls; after a change to the list box, false stores it. Passing true after a
// list box edit would throw that edit away.
void CAnimationSetDlg::refresh(bool update)
{
	if (!m_hWnd)
		return;
	UpdateData(TRUE);
	auto* entries = GetDlgItemAs<CComboBox>(IdEntries);
	auto* animations = GetDlgItemAs<CTreeCtrl>(IdAnimTree);
	auto* weights = GetDlgItemAs<CTreeCtrl>(IdSkelTree);
	auto* list = GetDlgItemAs<CListBox>(IdPlayList);
	// A negative index means no selection; the controls are then emptied and left empty.
	const sint32 selected = ObjView->getSelectedInstance();
	CInstanceEntry* entry = selected >= 0 ? ObjView->getInstance(uint32(selected)) : nullptr;
	if (update)
	{
		if (entries)
		{
			entries->ResetContent();
			for (uint32 i = 0; i < ObjView->getNumInstance(); ++i)
				entries->AddString(baseName(ObjView->getInstance(i)->Saved.ShapeFilename).c_str());
			// Relies on the combo box line being the instance index; OnSelChangeEntry uses it the
			// same way in the other direction.
			entries->SetCurSel(entry ? selected : -1);
		}
		if (animations)
			animations->DeleteAllItems();
		if (weights)
			weights->DeleteAllItems();
		if (list)
			list->ResetContent();
		if (entry && animations)
			for (uint32 j = 0; j < entry->Saved.AnimationFileNames.size(); ++j)
			{
				const std::string name = baseName(entry->Saved.AnimationFileNames[j]);
				HTREEITEM item = animations->InsertItem(name.c_str());
				vxassertmsg(item != nullptr, ("item!=NULL"));
				// Animation rows carry their index, while the track rows and their detail lines
				// below carry -1. OnInsert tells them apart by this value.
				animations->SetItemData(item, LPARAM(j));
				const uint32 id = entry->AnimationSet.getAnimationIdByName(name);
				VX3D::CAnimation* animation =
				    id != VX3D::CAnimationSet::NotFound ? entry->AnimationSet.getAnimation(id) : nullptr;
				// A file listed in the entry but not found in the set keeps its row, without track
				// rows below it.
				if (!animation)
					continue;
				// The std::set lists the track names sorted and without duplicates.
				std::set<std::string> tracks;
				animation->getTrackNames(tracks);
				for (const std::string& trackName : tracks)
				{
					HTREEITEM child = animations->InsertItem(trackName.c_str(), item);
					animations->SetItemData(child, LPARAM(-1));
					VX3D::ITrack* track = animation->getTrack(animation->getIdTrackByName(trackName));
					const float begin = track->getBeginTime(), end = track->getEndTime();
					char text[512];
					// Only keyframer tracks can be asked for their keys; for the others the line
					// shows the class and the time range.
					if (auto* keyed = dynamic_cast<VX3D::UTrackKeyframer*>(track))
					{
						std::vector<float> keys;
						// Widened by 1 on each side so that keys lying exactly on the begin or end
						// time fall well inside the range and are counted.
						keyed->getKeysInRange(begin - 1, end + 1, keys);
						std::snprintf(text, sizeof(text), "%s (%f - %f) %d keys", track->getClassName().c_str(),
						              double(begin), double(end), int(keys.size()));
					}
					else
						std::snprintf(text, sizeof(text), "%s (%f - %f)", track->getClassName().c_str(), double(begin),
						              double(end));
					HTREEITEM line = animations->InsertItem(text, child);
					animations->SetItemData(line, LPARAM(-1));
				}
			}
		if (entry && weights)
			for (const std::string& path : entry->Saved.SkeletonWeightFileNames)
			{
				// The row shows the full path, but the template is looked up by its base name.
				HTREEITEM item = weights->InsertItem(path.c_str());
				vxassertmsg(item != nullptr, ("item!=NULL"));
				const uint32 id = entry->AnimationSet.getSkeletonWeightIdByName(baseName(path));
				VX3D::CSkeletonWeight* weight =
				    id != VX3D::CAnimationSet::NotFound ? entry->AnimationSet.getSkeletonWeight(id) : nullptr;
				if (!weight)
					continue;
				for (uint32 n = 0; n < weight->getNumNodes(); ++n)
				{
					char text[512];
					// Weights are stored as fractions and shown as percentages: 0.5 reads
					// "50.000000%".
					std::snprintf(text, sizeof(text), "%s (%f%%)", weight->getNodeName(n).c_str(),
					              double(weight->getNodeWeight(n) * 100.f));
					weights->InsertItem(text, item);
				}
			}
		if (entry && list)
			for (const std::string& name : entry->Saved.PlayList)
			{
				const int item = list->AddString(name.c_str());
				vxassertmsg(item != LB_ERR, ("item!=LB_ERR"));
			}
	}
	else if (entry && list)
	{
		// GetCount gives -1 on failure; the max turns that into an empty list instead of a huge
		// size. The lines are then copied in order, so the order in the box becomes the order of
		// the saved play list.
		entry->Saved.PlayList.resize(size_t(std::max(0, list->GetCount())));
		for (int i = 0; i < list->GetCount(); ++i)
		{
			CString text;
			list->GetText(i, text);
			entry->Saved.PlayList[size_t(i)] = text.GetString();
		}
	}
	UpdateData(FALSE);
	ObjView->refreshSoundAnimWindow();
}

// Sums each entry's play list and keeps the largest sum: lists of 2 + 1.5 seconds and of 3 seconds
// give 3.5. A name listed twice counts twice, and with no instances the result is 0.
float CAnimationSetDlg::longestPlayList() const
{
	float longest = 0.f;
	for (uint32 i = 0; i < ObjView->getNumInstance(); ++i)
	{
		CInstanceEntry* entry = ObjView->getInstance(i);
		float length = 0.f;
		for (const std::string& name : entry->Saved.PlayList)
		{
			const uint32 id = entry->AnimationSet.getAnimationIdByName(name);
			if (id == VX3D::CAnimationSet::NotFound)
				continue;
			VX3D::CAnimation* animation = entry->AnimationSet.getAnimation(id);
			length += animation->getEndTime() - animation->getBeginTime();
		}
		longest = std::max(longest, length);
	}
	return longest;
}

void CAnimationSetDlg::OnAddAnimation()
{
	addFiles({"*.anim", nullptr, OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY,
	          "Vyx Animation Files (*.anim)|*.anim|All Files (*.*)|*.*||"},
	         &CModelInspector::loadAnimation);
}

void CAnimationSetDlg::OnAddSkelWt()
{
	addFiles({".swt", nullptr, OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY,
	          "Vyx Skeleton Weight Template Files (*.swt)|*.swt|All Files (*.*)|*.*||"},
	         &CModelInspector::loadSWT);
}

// Shared by both add buttons, which differ in the file filter and in the loader passed as a member
// pointer. The selected index is taken once, before the file dialog, and used for every file.
void CAnimationSetDlg::addFiles(const CFileAsk& ask, void (CModelInspector::*load)(const char*, uint32))
{
	// Makes this module's resources the current ones while the dialog is open.
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	const sint32 selected = ObjView->getSelectedInstance();
	if (selected < 0 || !ObjView->getInstance(uint32(selected)))
		return;
	const std::vector<std::string> paths = askFilesToOpen(this, ask);
	try
	{
		// Channels and controls are brought up to date after each file, not once at the end. If a
		// load throws, the remaining files are skipped, but those before it are already loaded and
		// shown.
		for (const std::string& path : paths)
		{
			(ObjView->*load)(path.c_str(), uint32(selected));
			ObjView->reinitChannels();
			refresh(true);
		}
	}
	catch (const Exception& e)
	{
		warningBox(this, e.what());
	}
}

void CAnimationSetDlg::OnReset()
{
	const sint32 selected = ObjView->getSelectedInstance();
	if (selected >= 0 && ObjView->getInstance(uint32(selected)))
		ObjView->resetAnimation(uint32(selected));
}

void CAnimationSetDlg::OnInsert()
{
	auto* animations = GetDlgItemAs<CTreeCtrl>(IdAnimTree);
	auto* list = GetDlgItemAs<CListBox>(IdPlayList);
	if (!animations || !list)
		return;
	HTREEITEM item = animations->GetSelectedItem();
	// Track and detail rows carry -1 and cannot be put into the play list.
	if (!item || animations->GetItemData(item) == LPARAM(-1))
		return;
	// The row text is the animation's base name, the key by which longestPlayList later finds it.
	const int line = list->AddString(animations->GetItemText(item).GetString());
	list->SetItemData(line, animations->GetItemData(item));
	animations->SelectItem(item);
	refresh(false);
}

void CAnimationSetDlg::OnDelete()
{
	auto* list = GetDlgItemAs<CListBox>(IdPlayList);
	if (!list)
		return;
	const int line = list->GetCurSel();
	if (line == LB_ERR)
		return;
	list->DeleteString(UINT(line));
	const int count = list->GetCount();
	if (count > 0)
		list->SetCurSel(line < count ? line : count - 1);
	refresh(false);
}

// A list box has no move operation, so the line is deleted and inserted again. Its text and item
// data are read first, because deleting discards both.
void CAnimationSetDlg::OnUp()
{
	auto* list = GetDlgItemAs<CListBox>(IdPlayList);
	if (!list)
		return;
	const int line = list->GetCurSel();
	// Nothing selected, or already at the top.
	if (line == LB_ERR || line == 0)
		return;
	CString text;
	list->GetText(line, text);
	const LPARAM data = list->GetItemData(line);
	list->DeleteString(UINT(line));
	list->InsertString(line - 1, text.GetString());
	list->SetItemData(line - 1, data);
	list->SetCurSel(line - 1);
	refresh(false);
}

void CAnimationSetDlg::OnDown()
{
	auto* list = GetDlgItemAs<CListBox>(IdPlayList);
	if (!list)
		return;
	const int line = list->GetCurSel();
	if (line == LB_ERR || line + 1 >= list->GetCount())
		return;
	CString text;
	list->GetText(line, text);
	const LPARAM data = list->GetItemData(line);
	list->DeleteString(UINT(line));
	// After the deletion the following line has slid up to this index, so line + 1 lands behind
	// it: moving B down in A, B, C leaves A, C, and inserting at 2 gives A, C, B.
	list->InsertString(line + 1, text.GetString());
	list->SetItemData(line + 1, data);
	list->SetCurSel(line + 1);
	refresh(false);
}

// Seconds become frames through the frame rate: 3.5 seconds at 30 frames per second set the range
// to 0 to 105. With nothing to play the range stays as it is.
void CAnimationSetDlg::OnSetAnimLength()
{
	const float longest = longestPlayList();
	if (longest > 0.f)
		ObjView->setAnimTime(0.f, ObjView->getFrameRate() * longest);
}

void CAnimationSetDlg::OnMode()
{
	ObjView->enableRootChannels();
}

void CAnimationSetDlg::OnSelChangeEntry()
{
	UpdateData(TRUE);
	// The selection is set before the refreshes, since refresh looks up the selected entry again.
	// With no line chosen GetCurSel gives -1, the same value as no selection.
	if (auto* entries = GetDlgItemAs<CComboBox>(IdEntries))
		ObjView->setSelectedInstance(entries->GetCurSel());
	refresh(true);
	if (ObjView->_SlotDlg)
		ObjView->_SlotDlg->refresh();
}

} // namespace VXMI
