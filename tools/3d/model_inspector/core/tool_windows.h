// The viewer's fifteen tool windows: modeless dialogs made once at start-up, shown and hidden by
// the main frame; the close box only hides them.
#ifndef VX_MI_TOOL_WINDOWS_H
#define VX_MI_TOOL_WINDOWS_H

#include <string>
#include <vector>

#include "inspector.h"
#include "ps_wrapper.h"
#include "slot_blend_drawer.h"
#include "ui/framework.h"
#include "vyx/misc/matrix.h"

namespace VX3D
{
class CAnimation;
class CScene;
class CSkeletonWeight;
class CSkeletonModel;
class CWaterPoolManager;
} // namespace VX3D

namespace VXMI
{

class CColorEdit;
class CMainFrame;
struct CFileAsk;

// A tool window: its dialog, the Window command that shows it, and the subkey its place is read
// from (and, when it keeps it, written to when it is destroyed).
class CToolWindow : public CDialog
{
public:
	CToolWindow(UINT templateId, UINT windowCommand, const char* subKey, bool writesPlace, CMainFrame* frame)
	    : CDialog(templateId), WindowCommand(windowCommand), SubKey(subKey), WritesPlace(writesPlace), MainFrame(frame)
	{
	}
	// Its window from its dialog, placed from its subkey (position only).
	bool createWindow(CWnd* parent);
	const UINT WindowCommand;
	const char* const SubKey;
	const bool WritesPlace;
	CMainFrame* const MainFrame;

	// The close box toggles the frame's command, which hides the window.
	void OnClose();
	void OnDestroy();
	void OnOK() override {}
	void OnCancel() override { OnClose(); }
	DECLARE_MESSAGE_MAP()
};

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

	// One step of the clock, once per frame.
	void advanceFrame();
	float getCurrentTime() const { return CurrentPos / Speed; }
	float getPreviousTime() const { return PreviousPos / Speed; }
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
};

// The animation-set window: the selected entry's animations, skeleton weight templates and
// play list, and the mode (0 play list, 1 mixer).
class CAnimationSetDlg : public CToolWindow
{
public:
	CAnimationSetDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
	int UseMixer = 0;
	// true: the controls from the entries; false: the play list from the list box.
	void refresh(bool update);
	// The mode through the data exchange: controls read, changed, written back.
	void setMode(int mode);
	// The longest play list of all entries, in seconds (a missing animation counts 0).
	float longestPlayList() const;

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnAddAnimation();
	void OnAddSkelWt();
	void OnReset();
	void OnInsert();
	void OnDelete();
	void OnUp();
	void OnDown();
	void OnSetAnimLength();
	void OnMode();
	void OnSelChangeEntry();
	DECLARE_MESSAGE_MAP()

private:
	// Each file picked, loaded into the selected entry in turn.
	void addFiles(const CFileAsk& ask, void (CModelInspector::*load)(const char*, VXMISC::uint32));
	bool _Writing = false;
};

// One mixer slot of the selected entry: a child window of the slot manager editing that slot's
// setup; times in frames.
class CSlotDlg : public CDialog
{
public:
	CSlotDlg() : CDialog(1000) {}
	void attach(VXMISC::uint32 index, CModelInspector* objView)
	{
		Index = index;
		ObjView = objView;
	}
	VXMISC::uint32 Index = 0;
	CModelInspector* ObjView = nullptr;

	// The window's copy of the setup's fields.
	float StartWeight = 1.f, EndWeight = 1.f, SpeedFactor = 1.f, Smoothness = 0.f;
	int Offset = 0, StartBlendTime = 0, EndBlendTime = 0, WrapMode = 0, SkeletonInverted = 0, Enable = 1;
	float RangeStart = 0.f, RangeEnd = 1.f;
	// The slot's animation's length, in frames.
	float Length = 0.f;

	// true: the window from the setup; false: the setup from the window.
	void syncSetup(bool load);
	void setFrameRange(float start, float end);
	void updateTitle();
	void updateScrollBar();
	void extendFrameRange();
	void updateAnimationLength();
	CSlotSetup* getSlotSetup() const;
	VX3D::CAnimation* getSlotAnimation() const;
	VX3D::CSkeletonWeight* getSlotSkeletonWeight() const;
	bool hasNoAnimation() const;
	float getStartBlendTime() const;
	float getEndBlendTime() const;
	float getFrameStep() const { return (RangeEnd - RangeStart) / 100.f; }

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnSpin(NMHDR* header, LRESULT* result);
	void OnEditChange(UINT id);
	void OnControlClick(UINT id);
	void OnAlignBlend();
	void OnSetAnim();
	void OnSetSkel();
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	// The weight-curve preview in the rectangle of control 1007.
	void OnPaint();
	BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
	DECLARE_MESSAGE_MAP()

private:
	CInstanceEntry* selectedEntry() const;
	void clampValues(UINT changed);
	bool _Writing = false;
	CSlotBlendDrawer _BlendDrawer;
};

// The mixer-slots window: the eight slot windows of the selected entry, stacked.
class CMainDlg : public CToolWindow
{
public:
	CMainDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
	CSlotDlg Slots[VX3D::CChannelMixer::NumAnimationSlot];
	BOOL OnInitDialog() override;
	void refresh() { refreshSlots(true); }
	void refreshSlots(bool load);
	void setAnimTime(float start, float end);
};

// The list chooser: one string of a list, with an optional "Empty" answer (selection -1).
class CSelectString : public CDialog
{
public:
	CSelectString(const std::vector<std::string>& strings, const std::string& title, CWnd* parent, bool empty);
	std::vector<std::string> Strings;
	std::string Title;
	int Selection = -1;
	bool Empty;
	BOOL OnInitDialog() override;
	void OnOK() override;
	void OnEmpty();
	void OnSelChange();
	void OnDblClk();
	DECLARE_MESSAGE_MAP()
};

// The particle editor's window: particle_dlg.h.
class CParticleDlg;

// The background colour: a colour editor at group box 1144; each change clears the view with it.
class CChooseBGColorDlg : public CToolWindow
{
public:
	class CBGColorWrapper : public IPSWrapper<VXMISC::CRGBA>
	{
	public:
		CModelInspector* ObjView = nullptr;
		// The frame keeps the colour chosen for the next session.
		CMainFrame* Frame = nullptr;
		VXMISC::CRGBA get() const override { return ObjView->getBackGroundColor(); }
		void set(const VXMISC::CRGBA& c) override;
	};
	CChooseBGColorDlg(CModelInspector* objView, CMainFrame* frame);
	~CChooseBGColorDlg() override;
	CModelInspector* ObjView;
	CBGColorWrapper Wrapper;
	CColorEdit* getEditor() const { return _Editor; }
	BOOL OnInitDialog() override;
	void OnDestroy();
	DECLARE_MESSAGE_MAP()

private:
	CColorEdit* _Editor;
};

// The sun colour: diffuse, ambient and specular editors at group boxes 1373, 1374 and 1372.
class CChooseSunColorDlg : public CToolWindow
{
public:
	enum TComponent
	{
		Diffuse,
		Ambient,
		Specular,
		NumComponents
	};
	class CSunColorWrapper : public IPSWrapper<VXMISC::CRGBA>
	{
	public:
		VX3D::CScene* Scene = nullptr;
		TComponent Component = Diffuse;
		VXMISC::CRGBA get() const override;
		void set(const VXMISC::CRGBA& c) override;
	};
	CChooseSunColorDlg(VX3D::CScene* scene, CMainFrame* frame);
	~CChooseSunColorDlg() override;
	VX3D::CScene* Scene;
	CSunColorWrapper Wrappers[NumComponents];
	CColorEdit* getEditor(TComponent c) const { return _Editors[c]; }
	BOOL OnInitDialog() override;
	void OnDestroy();
	DECLARE_MESSAGE_MAP()

private:
	CColorEdit* _Editors[NumComponents];
};

// The MRM tuning window: two sliders cap the polygons of the scene's load-balancing group "Skin".
class CTuneMrmDlg : public CToolWindow
{
public:
	CTuneMrmDlg(CModelInspector* objView, VX3D::CScene* scene, CMainFrame* frame);
	CModelInspector* ObjView;
	VX3D::CScene* Scene;
	// Current in ten-thousandths of the ceiling, max in steps of 5000 polygons.
	void apply(VXMISC::uint32 current, VXMISC::uint32 max);
	BOOL OnInitDialog() override;
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	void OnReleasedCapture(NMHDR* header, LRESULT* result);
	DECLARE_MESSAGE_MAP()

private:
	VXMISC::uint32 sliderPos(int id) const;
};

// The scene rotation prompt: three angles in degrees, as texts.
class CSceneRotDlg : public CDialog
{
public:
	explicit CSceneRotDlg(CWnd* parent) : CDialog(1122, parent) {}
	CString RotX, RotY, RotZ;
	void DoDataExchange(CDataExchange* dx) override;
};

// The movie size prompt: 800 x 600 unless the user changes it.
class CSelectMovieSize : public CDialog
{
public:
	explicit CSelectMovieSize(CWnd* parent) : CDialog(1124, parent) {}
	UINT Width = 800, Height = 600;
	void DoDataExchange(CDataExchange* dx) override;
};

// The one-line value prompt under the caller's title.
class CSetValueDlg : public CDialog
{
public:
	explicit CSetValueDlg(CWnd* parent) : CDialog(1071, parent) {}
	CString Value, Title;
	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
};

} // namespace VXMI

#endif
