// The particle editor's window: the workspace tree on the left, the selected element's page on
// the right, the playback control and a status line. It runs the workspace menu, loads and saves
// the systems with their messages, keeps the active system, draws its box after each frame and
// gives the viewer the matrices its move modes edit.
#ifndef VX_MI_PARTICLE_DLG_H
#define VX_MI_PARTICLE_DLG_H

#include <optional>
#include <memory>
#include <string>

#include "inspector.h"
#include "particle_workspace.h"
#include "ui/framework.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/matrix.h"
#include "animation_dlg.h"
#include "tool_window.h"

namespace VX3D
{
class CParticleSystem;
class CParticleSystemModel;
class CSkeletonModel;
} // namespace VX3D

namespace VXMI
{

class CParticleTreeCtrl;
class CStartStopParticleSystem;

class CParticleDlg : public CToolWindow, public CModelInspector::IMainLoopCallBack
{
public:
	// How loadPS reports a failure.
	enum TReportMode
	{
		Silent = 0,
		ReportError,
		ReportErrorSkippable
	};

	CParticleDlg(CModelInspector* main, CWnd* parent, CMainFrame* mainFrame, CAnimationDlg* animDlg);
	// The viewer makes it with the frame and the animation window.
	CParticleDlg(CModelInspector* main, CMainFrame* mainFrame, CAnimationDlg* animDlg)
	    : CParticleDlg(main, nullptr, mainFrame, animDlg)
	{
	}
	~CParticleDlg() override;

	CModelInspector* getModelInspector() const { return _InspView; }
	CParticleWorkspace* getWorkspace() const { return _PW; }
	CParticleWorkspace::CNode* getActiveNode() const { return _ActiveNode; }
	CStartStopParticleSystem* getStartStopDlg() const { return StartStopDlg; }
	CParticleTreeCtrl* getTree() const { return ParticleTreeCtrl; }
	CStatusBar& getStatusBar() { return _StatusBar; }

	void setActiveNode(CParticleWorkspace::CNode* node);
	// Destroys the page shown before; null empties the pane.
	void setRightPane(CWnd* pane);
	CWnd* getRightPane() const { return CurrentRightPane; }
	void setStatusBarText(const std::string& text);

	// True while failures should still be reported.
	bool loadPS(CWnd& parent, CParticleWorkspace::CNode& psNode, TReportMode reportMode);
	// Whether the caller should go on saving other files.
	// The file textures of the node's system that will not be found when the file at fullPath is
	// opened again: neither beside it nor on the configuration's search paths.
	// The textures of the node's system that the engine finds nowhere now.
	std::vector<std::string> texturesMissing(CParticleWorkspace::CNode& psNode);
	// The shapes of the node's mesh particles that the engine finds nowhere now (drawn as the dummy).
	std::vector<std::string> meshShapesMissing(CParticleWorkspace::CNode& psNode);
	std::vector<std::string> texturesNotFoundLater(CParticleWorkspace::CNode& psNode, const std::string& fullPath);
	void offerToCopyTextures(CWnd& parent, CParticleWorkspace::CNode& psNode, const std::string& fullPath);
	bool savePSAs(CWnd& parent, CParticleWorkspace::CNode& psNode, const std::string& fullPath, bool askToContinue);
	bool savePS(CWnd& parent, CParticleWorkspace::CNode& psNode, bool askToContinue);

	// Each false when a save the user asked for failed (the failure was shown), or, where the
	// questions may be cancelled, the user cancelled.
	bool saveWorkspaceStructure();
	bool saveWorkspaceContent(bool askToSaveEachFile, bool mayCancel = false);
	bool checkModifiedWorkspace(bool mayCancel = true);
	// Before a system leaves the workspace: its edit saved, let go or kept (false: cancelled, or
	// the save failed).
	bool mayLetSystemGo(CParticleWorkspace::CNode& node);
	// Before the viewer closes: false keeps it open, as a save asked for failed. Once the close is
	// agreed, the window's destruction asks nothing more.
	bool checkModifiedBeforeClose();
	void closeAgreed(bool agreed) { _CloseAgreed = agreed; }
	void closeWorkspace();
	void loadWorkspace(const std::string& fullPath);

	// The viewer's move modes.
	VXMISC::CMatrix getPSMatrix() const;
	VXMISC::CMatrix getPSWorldMatrix() const;
	void setPSMatrix(const VXMISC::CMatrix& mat);
	void setPSWorldMatrix(const VXMISC::CMatrix& mat);
	void moveElement(const VXMISC::CMatrix& mat);
	VXMISC::CMatrix getElementMatrix() const;
	void setElementMatrix(const VXMISC::CMatrix& mat) { moveElement(mat); }
	// "Move FX" is refused while the active system follows a bone.
	bool isActiveSystemStuckToBone() const;

	void stickPSToSkeleton(CParticleWorkspace::CNode* node, VX3D::CSkeletonModel* skel, VXMISC::uint32 bone,
	                       const std::string& parentSkelName, const std::string& parentBoneName);
	void unstickPSFromSkeleton(CParticleWorkspace::CNode* node);

	VX3D::CParticleSystemModel* getModelFromPS(VX3D::CParticleSystem* ps) const;

	void setAutoBBox(bool enable) { _AutoUpdateBBox = enable; }
	bool getAutoBBox() const { return _AutoUpdateBBox; }
	void resetAutoBBox() { _ResetAutoBBox = true; }
	const VXMISC::CAABBox& getCurrentBBox() const { return _CurrBBox; }

	int computeStatusBarWidth() const;
	// The smallest size the window may take, as the minimum tracking size asks it: its tree wide
	// enough for the texts of its shown rows, where the screen has room for them.
	CSize getMinimumSize() const;
	// The tree's rows or their texts changed: the window widens for them once the changes are done.
	void treeTextsChanged();

	void goPostRender() override;
	void goPreRender() override {}

	BOOL OnInitDialog() override;
	void OnDestroy();
	void OnSize(UINT type, int cx, int cy);
	void OnGetMinMaxInfo(MINMAXINFO* mmi);
	void OnShowWindow(BOOL show, UINT status);
	void OnChar(UINT ch, UINT repeat, UINT flags);
	void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	void OnCreateNewPsWorkspace();
	void OnLoadPSWorkspace();
	void OnSaveAllPsWorkspace();
	void OnSavePsWorkspace();
	void OnViewFilenames();
	LRESULT OnFitTree(WPARAM, LPARAM);
	void OnTreeExpanded(NMHDR* header, LRESULT* result);
	DECLARE_MESSAGE_MAP()

	CParticleTreeCtrl* ParticleTreeCtrl = nullptr;
	CMainFrame* MainFrame;
	VX3D::CFontManager* FontManager = nullptr;
	VX3D::CFontGenerator* FontGenerator = nullptr;
	CStartStopParticleSystem* StartStopDlg = nullptr;

private:
	CRect treeRect(int cx, int cy) const;
	void updateMenu();
	CStatusBar _StatusBar;
	CMenu _Menu;
	CModelInspector* _InspView;
	CParticleWorkspace* _PW = nullptr;
	CParticleWorkspace::CNode* _ActiveNode = nullptr;
	bool _AutoUpdateBBox = false;
	bool _ResetAutoBBox = true;
	VXMISC::CAABBox _CurrBBox;
	CWnd* CurrentRightPane = nullptr;
	int CurrRightPaneWidth = 0;
	int CurrRightPaneHeight = 0;
	// The page in the right pane lies in a holder the page's height where the screen has room for
	// it, else the screen's height less the window's other parts, the page scrolling in it; and
	// the page's width, else what the window leaves beside the tree's column, the page scrolling
	// across under its bar.
	CWnd _PaneHolder;
	CScrollBar _PaneScroll, _PaneScrollAcross;
	int _PaneScrollPos = 0, _PaneScrollX = 0;
	bool paneScrolls() const;
	bool paneScrollsAcross() const;
	// The width of the pane shown in a client of that width.
	int paneShownWidth(int cx) const;
	// What the window's rectangle leaves out of its height on screen (its caption's and menu bar's,
	// where the window layer counts them apart).
	int unseenFrame() const;
	// The window moved up and left where it reaches past the screen.
	void keepInsideScreen();
	// Grown over its playback window, which keeps no place, or shrunk while that window covers
	// another: that window moves beside it again, else off the editor's caption and menu bar (the
	// editor raised where that makes room for it).
	void keepPlaybackClear(bool editorGaveBack = false);
	// The size the playback window shows at; none while it is hidden.
	CSize playbackSize() const;
	// Whether the last minimum size was narrowed to leave the playback window room beside.
	mutable bool _NarrowedForPlayback = false;
	void scrollPaneTo(int pos);
	void scrollPaneAcrossTo(int pos);
	// A scroll of the pane's own bars, taken; false for another bar's.
	bool paneScrolled(UINT code, UINT pos, CScrollBar* bar);
	// The width the tree's shown rows need for their texts, in the tree's client pixels.
	int treeTextsWidth() const;
	// The tree's width beside a pane that scrolls across: its rows' texts, its least width at least.
	int treeColumn() const;
	// The window at least its minimum size (moved to its own place anyway, when asked), inside the
	// screen, clear of its playback window.
	void takeMinimumSize(bool moved);
	bool _TreeFitPosted = false;
	// The window's size before it grew for its pages, and the size it took for them.
	std::optional<CSize> _OwnSize;
	CSize _FittedSize{0, 0};
	bool _CloseAgreed = false;
};

} // namespace VXMI

#endif
