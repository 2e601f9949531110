/*
 * Collects mouse, key, focus and window-close events in one queue and passes them to the event
 * server in the order they came. The emitter owns an event until emitEvents takes it off the
 * queue; the destructor deletes the remainder.
 */
#include "driver_null.h"

namespace VX3D
{

using namespace VXMISC;

CEventEmitterNull::~CEventEmitterNull()
{
	for (CInputEvent* event : _Pending)
		delete event;
}

void CEventEmitterNull::emitEvents(CEventServer& server, bool /* flag */)
{
	// The hook runs before the queue is looked at, so events it adds go out in the same call.
	if (BeforeEmit)
		BeforeEmit();
	while (!_Pending.empty())
	{
		CInputEvent* event = _Pending.front();
		_Pending.pop_front();
		server.queueEvent(event);
	}
}

bool CEventEmitterNull::setMouseRelative(bool enable)
{
	bool was = _Relative;
	_Relative = enable;
	return was;
}

template <class TEvent, class... TMore>
void CEventEmitterNull::queueMouse(float x, float y, uint32 buttons, TMore... more)
{
	// Differences are taken before the last point is overwritten; with x at 10, a move to 7 gives
	// dx -3.
	const float dx = x - _LastX, dy = y - _LastY;
	_LastX = x;
	_LastY = y;
	_Pending.push_back(_Relative ? new TEvent(dx, dy, buttons, more...) : new TEvent(x, y, buttons, more...));
}

void CEventEmitterNull::mouseMove(float x, float y, uint32 buttons)
{
	queueMouse<CEventMouseMove>(x, y, buttons);
}

void CEventEmitterNull::mouseDown(float x, float y, uint32 buttons)
{
	queueMouse<CEventMouseDown>(x, y, buttons);
}

void CEventEmitterNull::mouseUp(float x, float y, uint32 buttons)
{
	queueMouse<CEventMouseUp>(x, y, buttons);
}

void CEventEmitterNull::mouseWheel(float x, float y, uint32 buttons, bool direction)
{
	queueMouse<CEventMouseWheel>(x, y, buttons, direction);
}

void CEventEmitterNull::keyDown(uint32 key, uint32 buttons)
{
	// The caller's modifier bits go into the event unchanged; the set of held keys serves only to
	// mark the first press.
	const bool first = _KeysDown.insert(key).second;
	_Pending.push_back(new CEventKeyDown(key, buttons, first));
}

void CEventEmitterNull::keyUp(uint32 key)
{
	_KeysDown.erase(key);
	_Pending.push_back(new CEventKeyUp(key));
}

void CEventEmitterNull::setFocus(bool gained)
{
	_Pending.push_back(new CEventSetFocus(gained));
}

void CEventEmitterNull::closeWindow()
{
	_Pending.push_back(new CEventCloseWindow);
}

} // namespace VX3D
