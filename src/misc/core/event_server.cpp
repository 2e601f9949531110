#include "vyx/misc/event_server.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/event_listener.h"

namespace VXMISC
{

CEventServer::CEventServer() : _Pumping(false) {}

CEventServer::~CEventServer()
{
	for (CInputEvent* event : _Events)
		delete event;
	_Events.clear();
}

void CEventServer::addEmitter(IEventSource* source)
{
	_Emitters.push_back(source);
}

void CEventServer::removeEmitter(IEventSource* source)
{
	_Emitters.remove(source);
}

void CEventServer::addListener(CClassId id, IEventListener* listener)
{
	// Equal keys keep their insertion order.
	_Listeners.insert(std::make_pair(id, listener));
}

void CEventServer::removeListener(CClassId id, IEventListener* listener)
{
	auto range = _Listeners.equal_range(id);
	for (auto it = range.first; it != range.second; ++it)
		if (it->second == listener)
		{
			_Listeners.erase(it);
			return;
		}
}

void CEventServer::queueEvent(CInputEvent* event)
{
	_Events.push_back(event);
}

void CEventServer::pump(bool flag)
{
	vxassert(!_Pumping);
	if (_Pumping)
		return;
	_Pumping = true;

	for (IEventSource* source : _Emitters)
		source->emitEvents(*this, flag);

	// Listeners may queue further events: they are dispatched in this pump.
	while (!_Events.empty())
	{
		CInputEvent* event = _Events.front();
		_Events.pop_front();
		if (pumpEvent(event))
			delete event;
	}

	_Pumping = false;
}

bool CEventServer::pumpEvent(CInputEvent* event)
{
	// Listeners registered during the dispatch wait for the next event; the copy keeps the walk
	// valid when one of them removes itself.
	std::vector<IEventListener*> listeners;
	auto range = _Listeners.equal_range(event->ClassId);
	for (auto it = range.first; it != range.second; ++it)
		listeners.push_back(it->second);
	for (IEventListener* listener : listeners)
		(*listener)(*event);
	return true;
}

} // namespace VXMISC
