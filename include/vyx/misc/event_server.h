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
	explicit CEventKeyDown(uint32 key) : CInputEvent(KeyDownEventId), Key(key) {}
	uint32 Key;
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

class IEventSource
{
public:
	virtual ~IEventSource() {}
	// Queues the pending events on the server (queueEvent).
	virtual void emitEvents(CEventServer &server, bool flag) = 0;
};

// Owns neither its sources nor its listeners; owns the queued events.
class CEventServer
{
public:
	CEventServer();
	virtual ~CEventServer();

	void addEmitter(IEventSource *source);
	void removeEmitter(IEventSource *source);
	void addListener(CClassId id, IEventListener *listener);
	void removeListener(CClassId id, IEventListener *listener);
	void queueEvent(CInputEvent *event);
	// Not re-entrant.
	void pump(bool flag = false);
	// True when the server is to delete the event.
	virtual bool pumpEvent(CInputEvent *event);

private:
	CEventServer(const CEventServer &) = delete;
	CEventServer &operator=(const CEventServer &) = delete;

	std::multimap<CClassId, IEventListener *> _Listeners;
	std::list<IEventSource *> _Emitters;
	std::list<CInputEvent *> _Events;
	bool _Pumping;
};

} // namespace VXMISC

#endif
