// The viewer's fifteen tool windows: modeless dialogs made once at start-up, shown and hidden by
// the main frame; the close box only hides them. Most are shells on their dialogs for now (their
// controls are the templates', with no behaviour yet): see each class.
#ifndef VX_MI_TOOL_WINDOWS_H
#define VX_MI_TOOL_WINDOWS_H

#include <string>

#include "inspector.h"
#include "ui/framework.h"
#include "vyx/misc/matrix.h"

namespace VX3D
{
class CScene;
class CSkeletonModel;
class CWaterPoolManager;
}

namespace VXMI
{

class CMainFrame;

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

// The animation clock. Shell: its play controls and its clock come with the entries' animation.
class CAnimationDlg : public CToolWindow
{
public:
	CAnimationDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
	// Frames per second: frames given by the user become seconds through it.
	float Speed = 30.f;
	float Start = 0.f, End = 100.f;
	float CurrentFrame = 0.f, LastFrame = 0.f;
	float getTime() const { return CurrentFrame / Speed; }
	float getLastTime() const { return LastFrame / Speed; }
	// Per-frame update; shell: the clock does not run yet.
	void handle() { LastFrame = CurrentFrame; }
};

// The animation-set window. Shell: the entries' sets and play lists come later.
class CAnimationSetDlg : public CToolWindow
{
public:
	CAnimationSetDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
	void refresh(bool /* update */) {}
};

// The mixer-slots window (eight slot panes). Shell.
class CMainDlg : public CToolWindow
{
public:
	CMainDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
	void refresh() {}
};

// The particle editor's window. Stub until the particle editor is built: it takes part in the
// loop as the editor does, and has no workspace, selection or active system.
class CParticleDlg : public CToolWindow, public CModelInspector::IMainLoopCallBack
{
public:
	CParticleDlg(CModelInspector* objView, CMainFrame* frame, CAnimationDlg* animationDlg);
	~CParticleDlg() override;
	CModelInspector* ObjView;
	CAnimationDlg* AnimationDlg;
	void goPostRender() override {}
	void goPreRender() override {}
	bool isActiveSystemStuckToBone() const { return false; }
	VXMISC::CMatrix getElementMatrix() const { return VXMISC::CMatrix(); }
	VXMISC::CMatrix getPSMatrix() const { return VXMISC::CMatrix(); }
	VXMISC::CMatrix getPSWorldMatrix() const { return VXMISC::CMatrix(); }
	void setElementMatrix(const VXMISC::CMatrix&) {}
	void setPSMatrix(const VXMISC::CMatrix&) {}
	void setPSWorldMatrix(const VXMISC::CMatrix&) {}
};

// The water pool editor, on the caller's pool manager. Shell.
class CWaterPoolEditor : public CToolWindow
{
public:
	CWaterPoolEditor(VX3D::CWaterPoolManager* manager, CMainFrame* frame);
	VX3D::CWaterPoolManager* Manager;
};

// Day and night. Shell.
class CDayNightDlg : public CToolWindow
{
public:
	CDayNightDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
};

// The vegetable editor. Shell: text 1267 shows the vegetable triangle count.
class CVegetableDlg : public CToolWindow
{
public:
	CVegetableDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
};

// The global wind. Shell.
class CGlobalWindDlg : public CToolWindow
{
public:
	CGlobalWindDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
};

// The sound-animation editor. Shell until the viewer's sound system is built.
class CSoundAnimDlg : public CToolWindow
{
public:
	CSoundAnimDlg(CModelInspector* objView, CAnimationDlg* animationDlg, CMainFrame* frame);
	CModelInspector* ObjView;
	CAnimationDlg* AnimationDlg;
	void handle() {}
	void refresh() {}
};

// The light group factors. Shell.
class CLightGroupFactor : public CToolWindow
{
public:
	explicit CLightGroupFactor(CMainFrame* frame);
	void handle() {}
};

// The frame delay. Shell: it takes part in the loop, and the delay stays the viewer's.
class CChooseFrameDelay : public CToolWindow, public CModelInspector::IMainLoopCallBack
{
public:
	CChooseFrameDelay(CModelInspector* objView, CMainFrame* frame);
	~CChooseFrameDelay() override;
	CModelInspector* ObjView;
	void goPostRender() override {}
	void goPreRender() override {}
};

// The background colour. Shell.
class CChooseBGColorDlg : public CToolWindow
{
public:
	CChooseBGColorDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
};

// The sun colour. Shell.
class CChooseSunColorDlg : public CToolWindow
{
public:
	CChooseSunColorDlg(VX3D::CScene* scene, CMainFrame* frame);
	VX3D::CScene* Scene;
};

// The skeleton scale editor. Shell: it only keeps the skeleton it is handed.
class CSkeletonScaleDlg : public CToolWindow
{
public:
	CSkeletonScaleDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
	void setSkeletonToEdit(VX3D::CSkeletonModel* skeleton, const std::string& fileName)
	{
		Skeleton = skeleton;
		SkeletonFileName = fileName;
	}
	VX3D::CSkeletonModel* Skeleton = nullptr;
	std::string SkeletonFileName;
};

// The MRM tuning window. Shell.
class CTuneMrmDlg : public CToolWindow
{
public:
	CTuneMrmDlg(CModelInspector* objView, VX3D::CScene* scene, CMainFrame* frame);
	CModelInspector* ObjView;
	VX3D::CScene* Scene;
};

} // namespace VXMI

#endif
