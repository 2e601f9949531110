/*
 * Turns mouse, key, focus and close notifications into heap-allocated events and keeps them in
 * arrival order in _Pending. emitEvents hands them to the server from the front; those not emitted
 * are deleted with the emitter. Mouse events share the last point, from which relative moves are
 * measured, and _KeysDown tells a first press from a repeat.
 */
#include "driver_base.h"

namespace VX3D
{

using namespace VXMISC;

CEventEmitterBase::~CEventEmitterBase()
{
	for (CInputEvent* event : _Pending)
		delete event;
}

void CEventEmitterBase::emitEvents(CEventServer& server, bool /* flag */)
{
	if (BeforeEmit)
		BeforeEmit();
	while (!_Pending.empty())
	{
		CInputEvent* event = _Pending.front();
		// Taken off the queue before the hand-over, so the destructor does not delete an event the
		// server was given.
		_Pending.pop_front();
		server.queueEvent(event);
	}
}

bool CEventEmitterBase::setMouseRelative(bool enable)
{
	bool was = _Relative;
	_Relative = enable;
	return was;
}

template <class TEvent, class... TMore>
void CEventEmitterBase::queueMouse(float x, float y, uint32 buttons, TMore... more)
{
	// The last point is updated in both modes, so relative moves start from the true position: x
	// 10, then 14, gives dx 4.
	const float dx = x - _LastX, dy = y - _LastY;
	_LastX = x;
	_LastY = y;
	_Pending.push_back(_Relative ? new TEvent(dx, dy, buttons, more...) : new TEvent(x, y, buttons, more...));
}

void CEventEmitterBase::mouseMove(float x, float y, uint32 buttons)
{
	queueMouse<CEventMouseMove>(x, y, buttons);
}

void CEventEmitterBase::mouseDown(float x, float y, uint32 buttons)
{
	queueMouse<CEventMouseDown>(x, y, buttons);
}

void CEventEmitterBase::mouseUp(float x, float y, uint32 buttons)
{
	queueMouse<CEventMouseUp>(x, y, buttons);
}

void CEventEmitterBase::mouseWheel(float x, float y, uint32 buttons, bool direction)
{
	queueMouse<CEventMouseWheel>(x, y, buttons, direction);
}

void CEventEmitterBase::keyDown(uint32 key, uint32 buttons)
{
	// insert reports true only if the key was not held yet; repeats give false until keyUp erases
	// it.
	const bool first = _KeysDown.insert(key).second;
	// A key comes with the modifiers held at the time, as the keyboard's state tells them.
	constexpr uint32 Shift = 0x10, Control = 0x11, Menu = 0x12;
	if (_KeysDown.count(Shift))
		buttons |= shiftButton;
	if (_KeysDown.count(Control))
		buttons |= ctrlButton;
	if (_KeysDown.count(Menu))
		buttons |= altButton;
	_Pending.push_back(new CEventKeyDown(key, buttons, first));
}

void CEventEmitterBase::keyUp(uint32 key)
{
	_KeysDown.erase(key);
	_Pending.push_back(new CEventKeyUp(key));
}

void CEventEmitterBase::setFocus(bool gained)
{
	_Pending.push_back(new CEventSetFocus(gained));
}

void CEventEmitterBase::closeWindow()
{
	_Pending.push_back(new CEventCloseWindow);
}

} // namespace VX3D
