// Window input events: sources queue them on a server, which hands each one to the listeners
// registered for its kind.
#ifndef VX_EVENT_SERVER_H
#define VX_EVENT_SERVER_H

#include <list>
#include <map>

#include "vyx/misc/class_id.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CEventServer;
class IEventListener;

// The base of every event; owned by the server once queued.
class CInputEvent
{
public:
	explicit CInputEvent(CClassId classId) : ClassId(classId) {}
	virtual ~CInputEvent() {}

	CClassId ClassId;
};

// Key codes are the platform's virtual-key codes (below 255).
enum TKey : uint32
{
	KeyShift = 16,
	KeyControl = 17,
	KeyMenu = 18,
	KeyF12 = 123,
	KeyLShift = 160,
	KeyRShift = 161,
	KeyLControl = 162,
	KeyRControl = 163,
	KeyLMenu = 164,
	KeyRMenu = 165,
};

class CEventKeyDown : public CInputEvent
{
public:
	// Button holds the modifier bits of TMouseButton; FirstTime is false on auto-repeat.
	explicit CEventKeyDown(uint32 key, uint32 button = 0, bool firstTime = true)
	    : CInputEvent(KeyDownEventId), Key(key), Button(button), FirstTime(firstTime)
	{
	}
	uint32 Key;
	uint32 Button;
	bool FirstTime;
};

class CEventKeyUp : public CInputEvent
{
public:
	explicit CEventKeyUp(uint32 key) : CInputEvent(KeyUpEventId), Key(key) {}
	uint32 Key;
};

class CEventSetFocus : public CInputEvent
{
public:
	explicit CEventSetFocus(bool gained) : CInputEvent(FocusEventId), Gained(gained) {}
	bool Gained;
};

// The bits of a mouse event's button word: the buttons down and the modifiers held.
enum TMouseButton : uint32
{
	noButton = 0,
	leftButton = 1,
	middleButton = 2,
	rightButton = 4,
	ctrlButton = 8,
	shiftButton = 16,
	altButton = 32,
};

// X and Y are fractions of the window (0 to 1) from its bottom left corner.
class CEventMouse : public CInputEvent
{
public:
	CEventMouse(CClassId classId, float x, float y, uint32 button) : CInputEvent(classId), X(x), Y(y), Button(button) {}
	float X;
	float Y;
	uint32 Button;
};

class CEventMouseMove : public CEventMouse
{
public:
	CEventMouseMove(float x, float y, uint32 button) : CEventMouse(MouseMoveEventId, x, y, button) {}
};

class CEventMouseDown : public CEventMouse
{
public:
	CEventMouseDown(float x, float y, uint32 button) : CEventMouse(MouseDownEventId, x, y, button) {}
};

class CEventMouseUp : public CEventMouse
{
public:
	CEventMouseUp(float x, float y, uint32 button) : CEventMouse(MouseUpEventId, x, y, button) {}
};

// Direction is true when the wheel turned forward (away from the user).
class CEventMouseWheel : public CEventMouse
{
public:
	CEventMouseWheel(float x, float y, uint32 button, bool direction)
	    : CEventMouse(MouseWheelEventId, x, y, button), Direction(direction)
	{
	}
	bool Direction;
};

class CEventCloseWindow : public CInputEvent
{
public:
	CEventCloseWindow() : CInputEvent(CloseWindowEventId) {}
};

class IEventSource
{
public:
	virtual ~IEventSource() {}
	// Queues the pending events on the server (queueEvent).
	virtual void emitEvents(CEventServer& server, bool flag) = 0;
};

// Owns neither its sources nor its listeners; owns the queued events.
class CEventServer
{
public:
	CEventServer();
	virtual ~CEventServer();

	void addEmitter(IEventSource* source);
	void removeEmitter(IEventSource* source);
	void addListener(CClassId id, IEventListener* listener);
	void removeListener(CClassId id, IEventListener* listener);
	void queueEvent(CInputEvent* event);
	// Not re-entrant.
	void pump(bool flag = false);
	// True when the server is to delete the event.
	virtual bool pumpEvent(CInputEvent* event);

private:
	CEventServer(const CEventServer&) = delete;
	CEventServer& operator=(const CEventServer&) = delete;

	std::multimap<CClassId, IEventListener*> _Listeners;
	std::list<IEventSource*> _Emitters;
	std::list<CInputEvent*> _Events;
	bool _Pumping;
};

} // namespace VXMISC

#endif
