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
	if (BeforeEmit)
		BeforeEmit();
	while (!_Pending.empty())
	{
		CInputEvent* event = _Pending.front();
		_Pending.pop_front();
		server.queueEvent(event);
	}
}

void CEventEmitterNull::mouseMove(float x, float y, uint32 buttons)
{
	_Pending.push_back(new CEventMouseMove(x, y, buttons));
}

void CEventEmitterNull::mouseDown(float x, float y, uint32 buttons)
{
	_Pending.push_back(new CEventMouseDown(x, y, buttons));
}

void CEventEmitterNull::mouseUp(float x, float y, uint32 buttons)
{
	_Pending.push_back(new CEventMouseUp(x, y, buttons));
}

void CEventEmitterNull::mouseWheel(float x, float y, uint32 buttons, bool direction)
{
	_Pending.push_back(new CEventMouseWheel(x, y, buttons, direction));
}

void CEventEmitterNull::keyDown(uint32 key)
{
	_Pending.push_back(new CEventKeyDown(key));
}

void CEventEmitterNull::keyUp(uint32 key)
{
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
