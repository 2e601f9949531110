/*
 * Edits the viewer's frame delay through a range editor that reads and writes it by way of a
 * wrapper. The window registers for main-loop callbacks when built and unregisters when destroyed.
 * While locked, the editor is disabled and the pre-render callback copies the active particle
 * system's step into the delay; unlocking puts it back to 0.
 */
#include "frame_delay_dlg.h"

#include "main_frame.h"
#include "vyx/3d/particle_system.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
constexpr int IdDelayBox = 1172;
} // namespace

BEGIN_MESSAGE_MAP(CChooseFrameDelay, CToolWindow)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CChooseFrameDelay::CChooseFrameDelay(CModelInspector* objView, CMainFrame* frame)
    : CToolWindow(1082, 32955, "choose_frame_delay_dlg", true, frame), ObjView(objView),
      _Editor(new CEditableRangeT<uint32>("CHOOSE_FRAME_DELAY", nullptr, 0, 500))
{
	vxassertmsg(objView, ("modelInspector"));
	Wrapper.ObjView = objView;
	_Editor->enableLowerBound(0, false);
	_Editor->enableUpperBound(MaxDelay, false);
	_Editor->setWrapper(&Wrapper);
	ObjView->addMainLoopCallBack(this);
}

CChooseFrameDelay::~CChooseFrameDelay()
{
	// Unlocking comes first because it may refresh the editor, which is deleted below.
	lockToParticleSystem(false);
	ObjView->removeMainLoopCallBack(this);
	if (_Editor->m_hWnd)
		_Editor->DestroyWindow();
	delete _Editor;
}

BOOL CChooseFrameDelay::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	const CPoint at = controlOrigin(this, IdDelayBox);
	_Editor->init(uint32(at.x), uint32(at.y), this);
	_Editor->enableWindow(!_Locked);
	return TRUE;
}

void CChooseFrameDelay::OnDestroy()
{
	if (_Editor->m_hWnd)
		_Editor->DestroyWindow();
	CToolWindow::OnDestroy();
}

void CChooseFrameDelay::showValue()
{
	if (_Editor->m_hWnd)
		_Editor->refreshValueFromWrapper();
}

void CChooseFrameDelay::lockToParticleSystem(bool lock)
{
	// Unlocking an already unlocked window must not reset a typed delay to 0.
	if (lock == _Locked)
		return;
	if (_Editor->m_hWnd)
		_Editor->enableWindow(!lock);
	_Locked = lock;
	if (!lock)
	{
		Wrapper.set(0);
		showValue();
	}
}

uint32 CChooseFrameDelay::delayOf(const VX3D::CParticleSystem& system)
{
	// In double: the single-precision 0.03 s gives 29 ms, as it is slightly below 0.03.
	uint32 delay = uint32(double(system.getTimeTheshold()) * 1000.0);
	// A threshold of 0.05 s with 4 integrations gives 50 * 4 = 200 ms, or 50 ms when bypassed.
	if (!system.getBypassMaxNumIntegrationSteps())
		delay *= system.getMaxNbIntegrations();
	return delay;
}

void CChooseFrameDelay::goPreRender()
{
	if (!_Locked || !ActiveSystem)
		return;
	VX3D::CParticleSystem* system = ActiveSystem();
	if (!system)
		return;
	const uint32 delay = delayOf(*system);
	// The editor is refreshed on a change, not every frame.
	if (delay != Wrapper.get())
	{
		Wrapper.set(delay);
		showValue();
	}
}

} // namespace VXMI
