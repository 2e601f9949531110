// The skeleton scale editor: per bone and per axis, the bone's own scale and the scale it applies
// to its skin, by relative slider drags or typed percentages, undoable; the edited skeleton saved
// as a .skel, its scales alone as a .scale; the selected bones drawn as boxes.
#ifndef VX_MI_SKELETON_SCALE_DLG_H
#define VX_MI_SKELETON_SCALE_DLG_H

#include <deque>
#include <string>
#include <vector>

#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/vector.h"
#include "tool_window.h"

namespace VXMI
{

// One bone: its scales in thousandths of the factor, and whether it is selected.
struct CBoneScaleState
{
	VXMISC::CVector SkinScale = VXMISC::CVector(1, 1, 1);
	VXMISC::CVector BoneScale = VXMISC::CVector(1, 1, 1);
	bool Selected = false;
	bool operator==(const CBoneScaleState& other) const
	{
		return SkinScale == other.SkinScale && BoneScale == other.BoneScale && Selected == other.Selected;
	}
};

class CSkeletonScaleDlg : public CToolWindow
{
public:
	enum TSliderId
	{
		SidBoneX = 0,
		SidBoneY,
		SidBoneZ,
		SidSkinX,
		SidSkinY,
		SidSkinZ,
		SidCount
	};
	static constexpr size_t MaxUndoRedo = 100;
	// The largest scale kept, in thousandths: its percent text stays within an int.
	static constexpr float MaxScale = 10000000.f;

	CSkeletonScaleDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;

	void setSkeletonToEdit(VX3D::CSkeletonModel* skeleton, const std::string& fileName);
	VX3D::CSkeletonModel* getSkeleton() const { return _SkeletonModel; }
	const std::string& getSkeletonFileName() const { return _SkeletonFileName; }
	// Each frame: the selected bones as white boxes.
	void drawSelection();

	void applySkeletonToMirror();
	void applyMirrorToSkeleton();
	void refreshTextViews();
	void applySelectionToView();
	void pushUndoState(const std::vector<CBoneScaleState>& previous, bool setDirty);
	void undo();
	void redo();
	// 1: " R " made " L ", -1: " L " made " R ", 0: no mirror.
	int getBoneForMirror(VXMISC::uint32 boneId, std::string& mirrorName) const;
	void OnSsdButtonMirror();
	bool saveCurrentInStream(VXMISC::IStream& f);
	bool saveSkelScaleInStream(VXMISC::IStream& f);
	// Saves the skeleton into its file: false (and still dirty) when that failed, which was shown.
	bool save();
	// Before the viewer closes with unsaved scales: save, discard or cancel. False keeps the viewer
	// open (cancelled, or the save failed).
	bool askToSaveBeforeClose();
	// False (and nothing changed) when the stream cannot be read.
	bool loadSkelScaleFromStream(VXMISC::IStream& f);

	// What the tests and the buttons read.
	const std::vector<CBoneScaleState>& getBones() const { return _Bones; }
	size_t getUndoCount() const { return _UndoQueue.size(); }
	size_t getRedoCount() const { return _RedoQueue.size(); }
	bool isDirty() const { return _SaveDirty; }
	const VXMISC::CAABBox& getBoneBox(size_t bone) const { return _BoneBBoxes[bone]; }

	BOOL OnInitDialog() override;
	BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
	void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
	void OnReleasedCapture(UINT id, NMHDR* header, LRESULT* result);
	void OnSelChangeBones();
	void OnUndo() { undo(); }
	void OnRedo() { redo(); }
	void OnSave();
	void OnSaveAs();
	void OnSaveScale();
	void OnLoadScale();
	DECLARE_MESSAGE_MAP()

private:
	int _BoneListWidth = 0; // the template's, in pixels; 0 until first measured
	static const UINT SliderIds[SidCount], EditIds[SidCount], LabelIds[SidCount];
	static float& component(CBoneScaleState& bone, int sid);
	static void roundValue(VXMISC::CVector& v);
	static void roundState(CBoneScaleState& bone);
	int sliderIndex(UINT controlId) const;
	int editIndex(UINT controlId) const;
	void startDrag(int sid);
	void applyDrag(int sid, int position);
	void finishDrag(int sid);
	void commitEdit(int sid);
	void updateUndoButtons();
	void setDirty(bool dirty);
	// The bone list as wide as its widest line (at least as its template, at most as the screen
	// has room for); the controls right of it move over, and the window grows with it.
	void fitBoneList(int widestLine);
	std::string scaleFileName() const;
	// Writes path through a temporary file, shows a failure; opened tells whether it could be made.
	bool writeFile(const std::string& path, bool (CSkeletonScaleDlg::*write)(VXMISC::IStream&), bool* opened = nullptr);
	// The title says so while the skeleton's scales are not the edited ones (an animation with
	// scale tracks sets them every frame).
	void showHiddenScales();

	VXMISC::CRefPtr<VX3D::CSkeletonModel> _SkeletonModel;
	std::string _SkeletonFileName;
	int _DraggedSlider = SidCount;
	bool _SaveDirty = false;
	bool _Writing = false;
	bool _ScalesHidden = false;
	std::vector<CBoneScaleState> _Bones;
	std::vector<CBoneScaleState> _DragStartState;
	std::vector<VXMISC::CAABBox> _BoneBBoxes;
	bool _BoneBBoxNeedRecompute = false;
	std::deque<std::vector<CBoneScaleState>> _UndoQueue, _RedoQueue;
};

} // namespace VXMI

#endif
