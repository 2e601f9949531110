/*
 * Runs the particle editor's playback through two layers: a five-state machine for the whole
 * editor (_State) and play, stop, pause and unpause helpers for single nodes. A node counts as
 * running while its state is memorized, so play() memorizes before it changes anything and stop()
 * restores. Started nodes, and those waiting for a trigger animation, stay in _PlayingNodes until
 * stop() clears it. goPreRender() does the per-frame work: restarts, trigger animations, read-outs
 * and visibility. The members mirror the controls through UpdateData(), so code reads them in
 * before relying on them and writes them out after changing them.
 */
#include "start_stop_particle_system.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "particle_dlg.h"
#include "particle_tree_ctrl.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "animation_dlg.h"
#include "message_helpers.h"
#include "select_string.h"

namespace VXMI
{

namespace
{
// Control identifiers; they have to match the controls of dialog template 1019, which the
// constructor loads.
enum : int
{
	IdStart = 1071,
	IdStop = 1072,
	IdStartAll = 1073,
	IdPause = 1074,
	IdDisplayBBox = 1152,
	IdSpeed = 1198,
	IdDisplayHelpers = 1374,
	IdEnableAutoCount = 1378,
	IdResetAutoCount = 1379,
	IdNumParticles = 1380,
	IdSystemDate = 1381,
	IdNumFaces = 1382,
	IdAutoRepeat = 1386,
	IdLinkToSkeleton = 1387,
	IdUnlink = 1388,
	IdLinkPlayToScenePlay = 1389,
	IdParentSkel = 1409,
	IdActivePS = 3405,
	IdBrowseAnim = 3404,
	IdClearAnim = 3406,
	IdTriggerAnim = 3407,
	IdRestick = 1410
};

// The buttons' images, 16 x 16, one bit a pixel (set: background), drawn here.
constexpr int ImageSize = 16;

// A triangle pointing right, its left side from (x0, y0) down h pixels.
bool inTriangle(int x, int y, int x0, int y0, int h)
{
	// The rows are half open: y0 is the first and y0 + h - 1 the last.
	if (y < y0 || y >= y0 + h || x < x0)
		return false;
	// Twice the distance from the middle row; the width is three quarters of the height.
	const int d2 = std::abs(2 * (y - y0) - (h - 1));
	// Kept in integers by scaling both sides. With h = 12, the top row has d2 = 11 and keeps one
	// pixel, while rows 5 and 6 have d2 = 1, so 4 * dx <= 30 and dx runs to 7, eight pixels.
	return 4 * (x - x0) <= 3 * (h - 1 - d2);
}

// The image numbers follow the order of the buttons array in OnInitDialog(): start, pause, stop,
// start all. Changing one order means changing the other.
bool inImage(int image, int x, int y)
{
	switch (image)
	{
		case 0:
			return inTriangle(x, y, 4, 2, 12); // start: a play triangle
		case 1:
			return y >= 3 && y <= 12 && ((x >= 4 && x <= 6) || (x >= 9 && x <= 11)); // pause: two bars
		case 2:
			return x >= 4 && x <= 11 && y >= 4 && y <= 11; // stop: a square
		default:                                           // start all: three small play triangles on a diagonal
			return inTriangle(x, y, 0, 0, 5) || inTriangle(x, y, 5, 5, 5) || inTriangle(x, y, 10, 10, 5);
	}
}

void drawImage(CBitmap& bitmap, int image)
{
	// Two bytes a row, 32 in all. A monochrome bitmap's rows are word aligned, and 16 pixels fill
	// one word exactly, so no padding is needed; another width could need some.
	BYTE bits[ImageSize * ImageSize / 8];
	for (int y = 0; y < ImageSize; ++y)
		for (int b = 0; b < ImageSize / 8; ++b)
		{
			// The leftmost pixel is the highest bit, and bits are set outside the shape. Row 3 of
			// the pause image, with x 4 to 6 and 9 to 11 in the bars, gives 0xF1 and 0x8F.
			BYTE row = 0;
			for (int k = 0; k < 8; ++k)
				if (!inImage(image, b * 8 + k, y))
					row |= BYTE(0x80 >> k);
			bits[y * (ImageSize / 8) + b] = row;
		}
	bitmap.CreateBitmap(ImageSize, ImageSize, 1, 1, bits);
}

const char* const LoopText =
    "The particle system has a loop of emitters. You must break the loop before you can play it.";
} // namespace

BEGIN_MESSAGE_MAP(CStartStopParticleSystem, CDialog)
ON_BN_CLICKED(IdStart, &CStartStopParticleSystem::OnStartSystem)
ON_BN_CLICKED(IdStop, &CStartStopParticleSystem::OnStopSystem)
ON_BN_CLICKED(IdStartAll, &CStartStopParticleSystem::OnStartMultipleSystem)
ON_BN_CLICKED(IdPause, &CStartStopParticleSystem::OnPause)
ON_BN_CLICKED(IdAutoRepeat, &CStartStopParticleSystem::OnAutoRepeat)
ON_BN_CLICKED(IdDisplayHelpers, &CStartStopParticleSystem::OnDisplayHelpers)
ON_BN_CLICKED(IdEnableAutoCount, &CStartStopParticleSystem::OnEnableAutoCount)
ON_BN_CLICKED(IdResetAutoCount, &CStartStopParticleSystem::OnResetAutoCount)
ON_BN_CLICKED(IdLinkToSkeleton, &CStartStopParticleSystem::OnLinkToSkeleton)
ON_BN_CLICKED(IdUnlink, &CStartStopParticleSystem::OnUnlink)
ON_BN_CLICKED(IdLinkPlayToScenePlay, &CStartStopParticleSystem::OnLinkPlayToScenePlay)
ON_BN_CLICKED(IdBrowseAnim, &CStartStopParticleSystem::OnBrowseAnim)
ON_BN_CLICKED(IdClearAnim, &CStartStopParticleSystem::OnClearAnim)
ON_BN_CLICKED(IdRestick, &CStartStopParticleSystem::OnRestickAllObjects)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CStartStopParticleSystem::CStartStopParticleSystem(CParticleDlg* particleDlg, CAnimationDlg* animationDlg)
    : CDialog(1019), _ParticleDlg(particleDlg), _AnimationDlg(animationDlg)
{
	// The inspector is used without a test here and in the destructor, so the dialog must not
	// outlive it.
	vxassert(_ParticleDlg && _ParticleDlg->getModelInspector());
	_ParticleDlg->getModelInspector()->addMainLoopCallBack(this);
}

CStartStopParticleSystem::~CStartStopParticleSystem()
{
	// The registration holds this object's address, so it has to go before the object does.
	_ParticleDlg->getModelInspector()->removeMainLoopCallBack(this);
}

void CStartStopParticleSystem::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Check(dx, IdDisplayBBox, _DisplayBBox);
	DDX_Slider(dx, IdSpeed, _SpeedSliderPos);
	DDX_Check(dx, IdDisplayHelpers, _DisplayHelpers);
	DDX_Check(dx, IdLinkPlayToScenePlay, _LinkPlayToScenePlay);
	DDX_Check(dx, IdAutoRepeat, _AutoRepeat);
}

BOOL CStartStopParticleSystem::OnInitDialog()
{
	CDialog::OnInitDialog();
	const int buttons[4] = {IdStart, IdPause, IdStop, IdStartAll};
	for (int k = 0; k < 4; ++k)
	{
		// Each image is drawn once and kept if the dialog is initialized again. The buttons only
		// borrow the handles, so the bitmaps are members and live as long as the dialog object.
		if (!_ButtonBitmaps[k].m_hObject)
			drawImage(_ButtonBitmaps[k], k);
		SendDlgItemMessage(buttons[k], BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(HBITMAP(_ButtonBitmaps[k])));
	}
	// The slider counts in percent: 100 is normal speed, 0 stands still.
	SendDlgItemMessage(IdSpeed, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
	setSpeedSliderValue(1.f);
	// Comes after the speed is written to the slider, because setActiveNode() first reads the
	// controls back into the members.
	setActiveNode(nullptr);
	return TRUE;
}

template <class F> void CStartStopParticleSystem::forEachPlaying(F f)
{
	// Copied: a walk may stop a node whose owner drops it from the list.
	const std::vector<VXMISC::CRefPtr<CParticleWorkspace::CNode>> nodes = _PlayingNodes;
	for (const VXMISC::CRefPtr<CParticleWorkspace::CNode>& ref : nodes)
		if (CParticleWorkspace::CNode* node = ref.get())
			f(*node);
}

// Null without an active node, so a non-null result also proves that _ActiveNode is set;
// updateUIFromState() and enableAutoCount() rely on that.
VX3D::CParticleSystem* CStartStopParticleSystem::getCurrPS() const
{
	return _ActiveNode ? _ActiveNode->getPSPointer() : nullptr;
}

// One node ------------------------------------------------------------------------------------

void CStartStopParticleSystem::play(CParticleWorkspace::CNode& node)
{
	// A node already running is left alone: memorizing again would replace its initial state with
	// one taken in mid-play, and stop() would then restore the wrong one.
	if (isRunning(node) || !node.isLoaded())
		return;
	// Has to precede the changes below, since this is the state stop() goes back to. From here on
	// isRunning() is true for the node.
	node.memorizeState();
	VX3D::CParticleSystemModel* psm = node.getPSModel();
	VX3D::CParticleSystem* ps = node.getPSPointer();
	psm->enableAutoGetEllapsedTime(true);
	ps->setSystemDate(0.f);
	ps->reactivateSound();
	psm->activateEmitters(true);
	if (ps->getAutoCountFlag())
	{
		// A stale mark is consumed here: the shrink happens on the first play after a reset and
		// not on later ones. Clearing a mark that is not set does nothing, so an ordinary play
		// does not flag the node as modified.
		if (node.isAutoCountStale())
			ps->shrinkToCurrentSizes();
		markAutoCountStale(&node, false);
	}
	// Uses the slider position last read into the member; position 50 gives a ratio of 0.5.
	psm->setEllapsedTimeRatio(float(_SpeedSliderPos) * 0.01f);
	// While it plays, the particles have no items.
	if (CParticleTreeCtrl* tree = _ParticleDlg->getTree())
		tree->suppressLocatedInstanceNbItem(node, 0);
}

void CStartStopParticleSystem::stop(CParticleWorkspace::CNode& node)
{
	if (!isRunning(node) || !node.isLoaded())
		return;
	// Ends the running status too, so a second stop() on the node returns at the test above.
	node.restoreState();
	CParticleTreeCtrl* tree = _ParticleDlg->getTree();
	// Brings back the items play() removed, but only for a node that has an item in the tree. It
	// follows the restore so that the items are built from the restored system.
	if (tree && tree->getTreeItem(&node))
		tree->rebuildLocatedInstance(node);
	VX3D::CParticleSystemModel* psm = node.getPSModel();
	psm->enableAutoGetEllapsedTime(false);
	psm->setEllapsedTime(0.f);
	// goPreRender() may have switched the emitters off when a trigger animation ended; the stopped
	// system gets them back.
	psm->activateEmitters(true);
	node.getPSPointer()->stopSound();
}

void CStartStopParticleSystem::pause(CParticleWorkspace::CNode& node)
{
	// Pausing leaves the memorized state in place, so the node still counts as running. unpause()
	// and a later stop() depend on that.
	if (!isRunning(node) || !node.isLoaded())
		return;
	node.getPSModel()->enableAutoGetEllapsedTime(false);
	// With the automatic clock off, the step set here is what counts, and zero holds the system at
	// its present date.
	node.getPSModel()->setEllapsedTime(0.f);
}

void CStartStopParticleSystem::unpause(CParticleWorkspace::CNode& node)
{
	if (!isRunning(node) || !node.isLoaded())
		return;
	node.getPSModel()->enableAutoGetEllapsedTime(true);
}

// Returns true when playback must be refused, after telling the user. A node that is not loaded
// has no emitters to examine and reports no loop.
bool CStartStopParticleSystem::checkHasLoop(CParticleWorkspace::CNode& node)
{
	if (!node.isLoaded() || !node.getPSPointer()->findEmitterLoop())
		return false;
	localizedMessageBox(m_hWnd, (node.getFilename() + " : " + LoopText).c_str(), 32863, MB_OK | MB_ICONWARNING);
	return true;
}

// The state machine ----------------------------------------------------------------------------

void CStartStopParticleSystem::start()
{
	// Fetches the current slider position, which play() turns into the speed ratio.
	if (m_hWnd)
		UpdateData(TRUE);
	switch (_State)
	{
		case Stopped:
			if (_ActiveNode)
			{
				// Leaves before _State changes, so a refused start stays Stopped.
				if (checkHasLoop(*_ActiveNode))
					return;
				play(*_ActiveNode);
				_PlayingNodes.push_back(_ActiveNode);
			}
			if (m_hWnd)
				if (CWnd* reset = GetDlgItem(IdResetAutoCount))
					reset->EnableWindow(TRUE);
			break;
		case PlayingOne:
			return;
		case PlayingAll:
			// stop() sets _State to Stopped, so the nested call takes the first case and the
			// recursion goes one level deep.
			stop();
			start();
			return;
		// Resumes where it was paused: nothing is memorized again and the date is not reset.
		case PausedOne:
			if (_ActiveNode)
				unpause(*_ActiveNode);
			break;
		case PausedAll:
			forEachPlaying([this](CParticleWorkspace::CNode& n) { unpause(n); });
			stop();
			start();
			return;
	}
	_State = PlayingOne;
	updateUIFromState();
	if (_LinkPlayToScenePlay && _AnimationDlg)
		_AnimationDlg->Playing = 1;
}

void CStartStopParticleSystem::startMultiple()
{
	if (m_hWnd)
		UpdateData(TRUE);
	switch (_State)
	{
		case Stopped:
		{
			CParticleWorkspace* ws = _ParticleDlg->getWorkspace();
			if (!ws)
				return;
			// All loaded nodes are checked before the first one plays, so a loop in the last node
			// does not leave the others running with _State still Stopped.
			for (VXMISC::uint32 k = 0; k < ws->getNumNode(); ++k)
				if (ws->getNode(k)->isLoaded() && checkHasLoop(*ws->getNode(k)))
					return;
			for (VXMISC::uint32 k = 0; k < ws->getNumNode(); ++k)
			{
				CParticleWorkspace::CNode* node = ws->getNode(k);
				if (!node->isLoaded())
					continue;
				// A node with a trigger animation is listed but not started; goPreRender() plays
				// it once an instance plays that animation.
				if (node->getTriggerAnim().empty())
					play(*node);
				_PlayingNodes.push_back(node);
			}
			if (m_hWnd)
				if (CWnd* reset = GetDlgItem(IdResetAutoCount))
					reset->EnableWindow(TRUE);
			break;
		}
		case PlayingOne:
		case PausedOne:
			// The single system is restored first, so it starts again from date 0 together with
			// the others.
			stop();
			startMultiple();
			return;
		case PlayingAll:
			return;
		case PausedAll:
			// Nodes still waiting for their trigger are not running, and unpause() passes over
			// them.
			forEachPlaying([this](CParticleWorkspace::CNode& n) { unpause(n); });
			break;
	}
	_State = PlayingAll;
	updateUIFromState();
	if (_LinkPlayToScenePlay && _AnimationDlg)
		_AnimationDlg->Playing = 1;
}

void CStartStopParticleSystem::stop()
{
	// The nodes are restored before the list is cleared, since the list is the record of what was
	// started. When already Stopped, the interface and the linked scene playback are still brought
	// in line below.
	if (_State != Stopped)
	{
		forEachPlaying([this](CParticleWorkspace::CNode& n) { stop(n); });
		_PlayingNodes.clear();
	}
	_State = Stopped;
	if (m_hWnd)
		updateUIFromState();
	if (_LinkPlayToScenePlay && _AnimationDlg)
		_AnimationDlg->Playing = 0;
}

void CStartStopParticleSystem::pause()
{
	switch (_State)
	{
		case PlayingOne:
			if (_ActiveNode)
				pause(*_ActiveNode);
			_State = PausedOne;
			break;
		case PlayingAll:
			forEachPlaying([this](CParticleWorkspace::CNode& n) { pause(n); });
			_State = PausedAll;
			break;
		// Stopped and the paused states have nothing to pause, and leave the scene animation as it
		// is.
		default:
			return;
	}
	updateUIFromState();
	if (_LinkPlayToScenePlay && _AnimationDlg)
		_AnimationDlg->Playing = 0;
}

// Switches between playing and paused and keeps the mode, one or all, because start() and
// startMultiple() resume from their own paused state. A stopped editor stays stopped.
void CStartStopParticleSystem::toggle()
{
	switch (_State)
	{
		case PlayingOne:
		case PlayingAll:
			pause();
			break;
		case PausedOne:
			start();
			break;
		case PausedAll:
			startMultiple();
			break;
		case Stopped:
			break;
	}
}

// Choosing the active node again has no effect, whereas setActiveNode() would stop and restart it
// while it plays alone.
void CStartStopParticleSystem::changeActiveNode(CParticleWorkspace::CNode* node)
{
	if (node != _ActiveNode)
		setActiveNode(node);
}

void CStartStopParticleSystem::setActiveNode(CParticleWorkspace::CNode* node)
{
	if (m_hWnd)
		UpdateData(TRUE);
	// Remembered because stop() resets _State, which the restart below needs to know. Only
	// PlayingOne follows the selection; in PlayingAll the active node changes while the systems
	// play on.
	const bool wasPlayingOne = _State == PlayingOne;
	if (wasPlayingOne)
		stop();
	_ActiveNode = node;
	updateUIFromState();
	if (wasPlayingOne && node)
		start();
}

// Sends the listed systems back to their start without touching _State or the list. In the modes
// for all, it only stops them: the trigger pass of goPreRender() then plays those with no trigger
// or with their animation playing. Playing them here would also start systems whose trigger is
// absent.
void CStartStopParticleSystem::restartPlayingSystems()
{
	if (_State == PlayingAll || _State == PausedAll)
		forEachPlaying([this](CParticleWorkspace::CNode& n) { stop(n); });
	else
		forEachPlaying(
		    [this](CParticleWorkspace::CNode& n)
		    {
			    stop(n);
			    play(n);
		    });
}

// Speed ----------------------------------------------------------------------------------------

void CStartStopParticleSystem::setSpeedSliderValue(float ratio)
{
	// Moves the slider only; running systems keep their ratio until applySpeedToAllSystems() is
	// called. The fraction is cut off: 0.505 becomes 50.
	_SpeedSliderPos = int(ratio * 100.f);
	if (m_hWnd)
		UpdateData(FALSE);
}

void CStartStopParticleSystem::applySpeedToAllSystems(float ratio)
{
	CParticleWorkspace* ws = _ParticleDlg->getWorkspace();
	if (!ws)
		return;
	// Covers stopped systems too; play() sets the ratio again from the slider when they start.
	for (VXMISC::uint32 k = 0; k < ws->getNumNode(); ++k)
		if (ws->getNode(k)->isLoaded())
			ws->getNode(k)->getPSModel()->setEllapsedTimeRatio(ratio);
}

void CStartStopParticleSystem::OnHScroll(UINT code, UINT, CScrollBar* bar)
{
	// The message arrives for any horizontal scroll control of the dialog, so the sender is
	// compared by window handle. A message without a sender passes on to the code test.
	CWnd* slider = GetDlgItem(IdSpeed);
	if (bar && slider && reinterpret_cast<CWnd*>(bar)->m_hWnd != slider->m_hWnd)
		return;
	// Only the release applies: dragging changes nothing.
	if (code != TB_ENDTRACK && code != TB_THUMBPOSITION)
		return;
	UpdateData(TRUE);
	applySpeedToAllSystems(float(_SpeedSliderPos) * 0.01f);
}

void CStartStopParticleSystem::OnAutoRepeat()
{
	_AutoRepeat = IsDlgButtonChecked(IdAutoRepeat) == BST_CHECKED ? 1 : 0;
}

// Controls -------------------------------------------------------------------------------------

bool CStartStopParticleSystem::isBBoxDisplayEnabled()
{
	if (m_hWnd)
		UpdateData(TRUE);
	return _DisplayBBox != 0;
}

void CStartStopParticleSystem::markAutoCountStale(CParticleWorkspace::CNode* node, bool stale)
{
	// An unchanged mark returns here, which keeps the node from being flagged as modified for
	// nothing.
	if (!node || node->isAutoCountStale() == stale)
		return;
	node->setAutoCountStale(stale);
	// Resetting makes sense only with auto count on and a count that is not already marked stale.
	if (node == _ActiveNode && m_hWnd)
		if (CWnd* reset = GetDlgItem(IdResetAutoCount))
			reset->EnableWindow(node->getPSPointer() && node->getPSPointer()->getAutoCountFlag() && !stale);
	node->setModified(true);
}

void CStartStopParticleSystem::updateUIFromState()
{
	if (!m_hWnd)
		return;
	auto enable = [this](int id, bool on)
	{
		if (CWnd* w = GetDlgItem(id))
			w->EnableWindow(on ? TRUE : FALSE);
	};
	auto showItem = [this](int id, bool on)
	{
		if (CWnd* w = GetDlgItem(id))
			w->ShowWindow(on ? SW_SHOW : SW_HIDE);
	};
	// The buttons offer less than the methods accept: start() called from code may go from
	// PlayingAll to one system, although the button is disabled there.
	const bool start = _State == PausedOne || (_State == Stopped && _ActiveNode);
	const bool pauseOn = _State == PlayingOne || _State == PlayingAll;
	const bool stopOn = _State != Stopped;
	const bool startAll = _State == Stopped || _State == PausedAll;
	enable(IdStart, start);
	enable(IdPause, pauseOn);
	enable(IdStop, stopOn);
	enable(IdStartAll, startAll);
	VX3D::CParticleSystem* ps = getCurrPS();
	const bool active = ps != nullptr;
	if (active)
	{
		const std::string& skel = _ActiveNode->getParentSkelName();
		// The joined name is a temporary that lives until the call ends, which is long enough for
		// the text to be set.
		SetDlgItemText(IdParentSkel, skel.empty() ? "" : (skel + "." + _ActiveNode->getParentBoneName()).c_str());
		SetDlgItemText(IdActivePS, _ActiveNode->getFilename().c_str());
		CheckDlgButton(IdEnableAutoCount, ps->getAutoCountFlag() ? BST_CHECKED : BST_UNCHECKED);
		_TriggerAnim = _ActiveNode->getTriggerAnim();
	}
	else
	{
		SetDlgItemText(IdActivePS, "No active ps");
		SetDlgItemText(IdParentSkel, "");
		CheckDlgButton(IdEnableAutoCount, BST_UNCHECKED);
		_TriggerAnim.clear();
	}
	enable(IdEnableAutoCount, active);
	enable(IdResetAutoCount, active && ps->getAutoCountFlag() && !_ActiveNode->isAutoCountStale());
	for (int id : {IdNumParticles, IdNumFaces, IdSystemDate})
		showItem(id, active);
	for (int id : {IdDisplayBBox, IdLinkToSkeleton, IdUnlink, IdActivePS, IdBrowseAnim})
		enable(id, active);
	// The check matters only for a running system; one that is not running shows its tools
	// whatever the check says, as decided in goPreRender().
	enable(IdDisplayHelpers, active && pauseOn);
	enable(IdClearAnim, active && !_TriggerAnim.empty());
	SetDlgItemText(IdTriggerAnim, _TriggerAnim.c_str());
	// Writes the members over the controls, so a caller that wants to keep a setting the user just
	// made has to read it first, as start() and setActiveNode() do.
	UpdateData(FALSE);
}

// Per frame ------------------------------------------------------------------------------------

void CStartStopParticleSystem::goPreRender()
{
	// The active system feeds the read-outs, so without a loaded one the whole pass is skipped,
	// triggers and visibility included.
	if (!_ActiveNode || !_ActiveNode->isLoaded())
		return;
	VX3D::CParticleSystem* activePS = _ActiveNode->getPSPointer();
	const int numParticles = int(activePS->getParticleCount());
	const int maxParticles = int(activePS->getMaxParticleCount());
	const bool playing = _State == PlayingOne || _State == PlayingAll;
	const bool all = _State == PlayingAll || _State == PausedAll;

	if (_LinkPlayToScenePlay && _AnimationDlg && playing)
	{
		const float t = _AnimationDlg->getCurrentTime();
		// Time running backwards means the scene animation looped or was rewound: from 2.9 to 0.1
		// the systems restart, from 0.1 to 0.2 they go on. The link takes precedence over auto
		// repeat.
		if (t < _LastSceneAnimFrame)
			restartPlayingSystems();
		_LastSceneAnimFrame = t;
	}
	else if (_AutoRepeat && playing)
	{
		// Repeats when all running systems are done, not one by one. metRunning prevents a restart
		// while the listed systems are merely waiting for a trigger.
		bool metRunning = false, unfinished = false;
		for (const VXMISC::CRefPtr<CParticleWorkspace::CNode>& ref : _PlayingNodes)
		{
			CParticleWorkspace::CNode* node = ref.get();
			if (!node || !node->isLoaded() || !isRunning(*node))
				continue;
			metRunning = true;
			VX3D::CParticleSystem* ps = node->getPSPointer();
			// With a duration of 3, a system at date 2.5 is unfinished, and so is one at 3.2 that
			// still holds particles; at 3.2 with none left it is finished.
			const float duration = ps->estimateDuration();
			// A system that lives forever (-1) is finished only once it holds no particle.
			if ((duration >= 0.f && ps->getSystemDate() <= duration) || ps->getParticleCount() > 0)
			{
				unfinished = true;
				break;
			}
		}
		if (metRunning && !unfinished)
			restartPlayingSystems();
	}

	if (all)
	{
		// Names of the animations now in the first playlist slot of the instances. Slots that are
		// empty or hold an index outside the animation set are skipped before the name is looked
		// up.
		std::set<std::string> playingAnims;
		CModelInspector* ov = _ParticleDlg->getModelInspector();
		for (VXMISC::uint32 k = 0; k < ov->getNumInstance(); ++k)
		{
			CInstanceEntry* inst = ov->getInstance(k);
			if (!inst)
				continue;
			const VXMISC::uint32 id = inst->SlotPlaylist.getAnimation(0);
			if (id == VX3D::CAnimationPlaylist::empty || id >= inst->AnimationSet.getNumAnimation())
				continue;
			const std::string& name = inst->AnimationSet.getAnimationName(id);
			if (!name.empty())
				playingAnims.insert(name);
		}
		forEachPlaying(
		    [&](CParticleWorkspace::CNode& node)
		    {
			    if (!node.isLoaded())
				    return;
			    const std::string& trigger = node.getTriggerAnim();
			    // A node without a trigger counts as always triggered, so after a restart it plays
			    // again in this pass.
			    const bool triggered = trigger.empty() || playingAnims.count(trigger) != 0;
			    VX3D::CParticleSystemModel* psm = node.getPSModel();
			    if (isRunning(node) && psm->hasActiveEmitters())
			    {
				    // Its animation went: no more emission, the system dies out by itself.
				    if (!triggered)
					    psm->activateEmitters(false);
				    return;
			    }
			    // Reached by nodes that are not running or whose emitters are off. If the
			    // animation returned while the system was dying out, stop() must come first,
			    // because play() ignores a running node. Without the trigger, the system is
			    // stopped once its last particle is gone.
			    if (triggered)
			    {
				    if (!psm->hasActiveEmitters())
					    stop(node);
				    play(node);
			    }
			    else if (!node.getPSPointer()->hasParticles())
				    stop(node);
		    });
	}

	if (m_hWnd)
	{
		// Texts are set only when a value changes, not on each frame. The remembered values start
		// at -1, so the first counts are shown.
		if (numParticles != _LastCurrNumParticles || maxParticles != _LastMaxNumParticles)
		{
			char text[64];
			std::snprintf(text, sizeof(text), "Num particles : %d / %d", numParticles, maxParticles);
			SetDlgItemText(IdNumParticles, text);
			_LastCurrNumParticles = numParticles;
			_LastMaxNumParticles = maxParticles;
		}
		VXMISC::CVector eye(0, 0, 0);
		if (VX3D::CCamera* camera = VX3D::CVYXU::Scene ? VX3D::CVYXU::Scene->getCam() : nullptr)
		{
			// Brings the camera matrix up to date before its position is read. Without a camera
			// the distance is measured from the origin.
			camera->updateMatrix();
			eye = camera->getMatrix().getPos();
		}
		const float dist = (eye - activePS->getSysMat().getPos()).norm();
		const int wantedFaces = int(activePS->getWantedFaceCount(dist));
		if (wantedFaces != _LastNumWantedFaces)
		{
			char text[64];
			std::snprintf(text, sizeof(text), "Num wanted faces :%d", wantedFaces);
			SetDlgItemText(IdNumFaces, text);
			_LastNumWantedFaces = wantedFaces;
		}
		const float date = activePS->getSystemDate();
		if (date != _LastSystemDate)
		{
			_LastSystemDate = date;
			char text[64];
			VXMISC::formatC(text, sizeof(text), "System date : %.2f s", double(date));
			SetDlgItemText(IdSystemDate, text);
		}
	}

	if (CParticleWorkspace* ws = _ParticleDlg->getWorkspace())
		for (VXMISC::uint32 k = 0; k < ws->getNumNode(); ++k)
		{
			CParticleWorkspace::CNode* node = ws->getNode(k);
			if (!node->isLoaded())
				continue;
			VX3D::CParticleSystemModel* psm = node->getPSModel();
			const bool isActive = node == _ActiveNode;
			// Tools appear on the active system alone, and while it runs only if the helpers check
			// is on.
			psm->enableDisplayTools(isActive && (!isRunning(*node) || _DisplayHelpers));
			// In the modes for all, the running systems are visible, so one waiting for its
			// trigger is hidden; otherwise just the active system is, playing or not.
			const bool shown = all ? isRunning(*node) : isActive;
			if (shown)
				psm->show();
			else
				psm->hide();
		}
}

// Auto count ----------------------------------------------------------------------------------

void CStartStopParticleSystem::enableAutoCount(bool enable)
{
	VX3D::CParticleSystem* ps = getCurrPS();
	if (!ps || ps->getAutoCountFlag() == enable)
		return;
	if (m_hWnd)
		CheckDlgButton(IdEnableAutoCount, enable ? BST_CHECKED : BST_UNCHECKED);
	ps->setAutoCountFlag(enable);
	_ActiveNode->setModified(true);
	// Disabled in both directions: with auto count off there is nothing to reset, and when it is
	// turned on from the check box the count has just been marked stale.
	if (m_hWnd)
		if (CWnd* reset = GetDlgItem(IdResetAutoCount))
			reset->EnableWindow(FALSE);
	// The right pane can be any page; the cast picks out one with a maximum count range, which is
	// locked while auto count is on.
	if (auto* page = dynamic_cast<IAutoCountPage*>(_ParticleDlg->getRightPane()))
		page->enableMaxCountRange(!enable);
}

void CStartStopParticleSystem::OnEnableAutoCount()
{
	vxassert(_ActiveNode);
	if (!_ActiveNode)
		return;
	// Read first: stopping shows the system's flag in the box again.
	const bool checked = IsDlgButtonChecked(IdEnableAutoCount) == BST_CHECKED;
	stop();
	if (checked)
	{
		if (MessageBox("Enable auto count ?", "Particle system editor", MB_OKCANCEL) != IDOK)
		{
			CheckDlgButton(IdEnableAutoCount, BST_UNCHECKED);
			return;
		}
		// Makes the next play() shrink the system before its count is used.
		markAutoCountStale(_ActiveNode, true);
	}
	enableAutoCount(checked);
}

void CStartStopParticleSystem::OnResetAutoCount()
{
	// The stale mark is acted on when a system starts, and play() ignores a running one, so
	// playback has to end first.
	stop();
	markAutoCountStale(_ActiveNode, true);
}

// Scene play ----------------------------------------------------------------------------------

void CStartStopParticleSystem::OnLinkPlayToScenePlay()
{
	UpdateData(TRUE);
	// Runs with the new value of the link, just read, so switching it on also halts the scene
	// animation.
	stop();
	vxassert(_AnimationDlg);
	if (!_AnimationDlg)
		return;
	_AnimationDlg->jumpToFrame(_AnimationDlg->StartFrame);
	// The time the next frame compares with: the start, in the dialog's own unit.
	_LastSceneAnimFrame = _AnimationDlg->getCurrentTime();
	_AnimationDlg->Playing = 0;
	// Looping makes the scene time jump back, which is what goPreRender() takes as the signal to
	// restart the systems.
	_AnimationDlg->Loop = 1;
	if (_AnimationDlg->m_hWnd)
	{
		_AnimationDlg->UpdateData(FALSE);
		_AnimationDlg->enableControls(!_LinkPlayToScenePlay);
	}
	if (CWnd* slider = GetDlgItem(IdSpeed))
		slider->EnableWindow(!_LinkPlayToScenePlay);
	if (_LinkPlayToScenePlay)
	{
		// While linked, the slider is disabled and the speed fixed at 100 percent, for loaded
		// systems at once and for later starts through the member.
		_SpeedSliderPos = 100;
		applySpeedToAllSystems(1.f);
	}
	UpdateData(FALSE);
}

// Skeleton and trigger animation ----------------------------------------------------------------

void CStartStopParticleSystem::OnLinkToSkeleton()
{
	if (!_ActiveNode)
		return;
	CModelInspector* ov = _ParticleDlg->getModelInspector();
	if (!ov->isSkeletonPresent())
	{
		MessageBox("No skeleton in scene. Can't select a bone", "Error", MB_OK | MB_ICONEXCLAMATION);
		return;
	}
	VX3D::CSkeletonModel* skel = nullptr;
	VXMISC::uint32 bone = 0;
	std::string skelName, boneName;
	if (ov->chooseBone("Choose bone to stick particle system", skel, bone, &skelName, &boneName))
		_ParticleDlg->stickPSToSkeleton(_ActiveNode, skel, bone, skelName, boneName);
	updateUIFromState();
}

void CStartStopParticleSystem::OnUnlink()
{
	if (!_ActiveNode)
		return;
	if (_ActiveNode->getParentSkel())
	{
		_ParticleDlg->unstickPSFromSkeleton(_ActiveNode);
		updateUIFromState();
	}
	else
		MessageBox("Particle system not sticked to a bone.", "WARNING", MB_OK | MB_ICONEXCLAMATION);
}

void CStartStopParticleSystem::OnBrowseAnim()
{
	vxassert(_ActiveNode);
	if (!_ActiveNode)
		return;
	CModelInspector* ov = _ParticleDlg->getModelInspector();
	// The set drops names shared by several instances and sorts the rest; the chosen index refers
	// to the list copied from it.
	std::set<std::string> names;
	for (VXMISC::uint32 k = 0; k < ov->getNumInstance(); ++k)
		if (CInstanceEntry* inst = ov->getInstance(k))
			for (VXMISC::uint32 a = 0; a < inst->AnimationSet.getNumAnimation(); ++a)
				names.insert(inst->AnimationSet.getAnimationName(a));
	const std::vector<std::string> list(names.begin(), names.end());
	CSelectString chooser(list, "Select animation", this, false);
	if (chooser.DoModal() == IDOK && chooser.Selection >= 0 && size_t(chooser.Selection) < list.size())
	{
		_TriggerAnim = list[size_t(chooser.Selection)];
		SetDlgItemText(IdTriggerAnim, _TriggerAnim.c_str());
		_ActiveNode->setTriggerAnim(_TriggerAnim);
		if (CWnd* clear = GetDlgItem(IdClearAnim))
			clear->EnableWindow(!_ActiveNode->getTriggerAnim().empty());
	}
	if (CParticleTreeCtrl* tree = _ParticleDlg->getTree())
		tree->updateCaption(*_ActiveNode);
	UpdateData(FALSE);
}

void CStartStopParticleSystem::OnClearAnim()
{
	// The displayed text is emptied even without an active node; the node's own trigger is cleared
	// only if there is one.
	_TriggerAnim.clear();
	SetDlgItemText(IdTriggerAnim, "");
	if (!_ActiveNode)
		return;
	_ActiveNode->setTriggerAnim("");
	if (CParticleTreeCtrl* tree = _ParticleDlg->getTree())
		tree->updateCaption(*_ActiveNode);
	UpdateData(FALSE);
}

void CStartStopParticleSystem::OnRestickAllObjects()
{
	if (CParticleWorkspace* ws = _ParticleDlg->getWorkspace())
		ws->restickAllObjects(_ParticleDlg->getModelInspector());
}

} // namespace VXMI
