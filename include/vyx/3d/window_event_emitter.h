// The event source of a driver's window, with the options of its input.
#ifndef VX3D_WINDOW_EVENT_EMITTER_H
#define VX3D_WINDOW_EVENT_EMITTER_H

#include "vyx/misc/event_server.h"

namespace VX3D
{

class IWindowEventEmitter : public VXMISC::IEventSource
{
public:
	// Relative mouse: each mouse event then carries the motion since the previous mouse event
	// (fractions of the window) in place of the position. Returns the mode it had.
	virtual bool setMouseRelative(bool enable) = 0;
	virtual bool isMouseRelative() const = 0;
};

} // namespace VX3D

#endif
