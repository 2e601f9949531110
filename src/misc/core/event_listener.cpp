/*
 * Keeps the state of the keyboard from key and focus events, so that code can ask for it at any
 * time. Three bit sets work together: held follows the key, pushed remembers a press until it has
 * been reported, and reported marks a press already told to a caller. The server stores bare
 * pointers, so removeFromServer must run before a registered listener is destroyed.
 */
#include "vyx/misc/event_listener.h"

namespace VXMISC
{

// A hook takes the event in place of process, not in addition to it.
void IEventListener::operator()(const CInputEvent& event)
{
	if (_HookListener != nullptr)
		(*_HookListener)(event);
	else
		process(event);
}

CEventListenerAsync::CEventListenerAsync() : _KeysHeld(NumKeys), _KeysPushed(NumKeys), _KeysReported(NumKeys) {}

void CEventListenerAsync::addToServer(CEventServer& server)
{
	server.addListener(KeyDownEventId, this);
	server.addListener(FocusEventId, this);
	server.addListener(KeyUpEventId, this);
}

void CEventListenerAsync::removeFromServer(CEventServer& server)
{
	server.removeListener(KeyUpEventId, this);
	server.removeListener(KeyDownEventId, this);
	server.removeListener(FocusEventId, this);
}

bool CEventListenerAsync::isKeyHeld(uint key) const
{
	return key < NumKeys && _KeysHeld.get(sint32(key));
}

bool CEventListenerAsync::isKeyPushed(uint key, bool release)
{
	if (key >= NumKeys)
		return false;
	// With release set a press is reported once, even if the key went up before this call; without
	// it the answer stays true.
	const bool pushed = _KeysPushed.get(sint32(key)) && !_KeysReported.get(sint32(key));
	if (pushed && release)
		_KeysReported.set(sint32(key), true);
	return pushed;
}

void CEventListenerAsync::reset()
{
	_KeysHeld.clearAll();
	_KeysPushed.clearAll();
	_KeysReported.clearAll();
}

namespace
{
// The generic modifier of a left or right one (160..165), else 0.
uint32 genericModifier(uint32 key)
{
	switch (key)
	{
		case KeyLShift:
		case KeyRShift:
			return KeyShift;
		case KeyLControl:
		case KeyRControl:
			return KeyControl;
		case KeyLMenu:
		case KeyRMenu:
			return KeyMenu;
		default:
			return 0;
	}
}
} // namespace

void CEventListenerAsync::process(const CInputEvent& event)
{
	if (event.ClassId == KeyDownEventId)
	{
		const uint32 key = static_cast<const CEventKeyDown&>(event).Key;
		if (key >= NumKeys)
			return;
		// A key that was up starts a new press, even when the one before went up before anybody
		// asked; a repeat while it is held does not.
		auto press = [this](uint32 k)
		{
			if (!_KeysHeld.get(sint32(k)))
				_KeysReported.set(sint32(k), false);
			_KeysHeld.set(sint32(k), true);
			_KeysPushed.set(sint32(k), true);
		};
		press(key);
		if (uint32 generic = genericModifier(key))
			press(generic);
	}
	else if (event.ClassId == KeyUpEventId)
	{
		const uint32 key = static_cast<const CEventKeyUp&>(event).Key;
		if (key >= NumKeys)
			return;
		_KeysHeld.set(sint32(key), false);
		if (uint32 generic = genericModifier(key))
		{
			// The pair is 160/161, 162/163 or 164/165.
			const uint32 first = key & ~1u;
			// The generic key goes up with the last of its pair: releasing 161 gives first = 160,
			// and while 160 is held the generic stays held. The key's own bit must be cleared
			// before this test.
			if (!_KeysHeld.get(sint32(first)) && !_KeysHeld.get(sint32(first + 1)))
			{
				_KeysHeld.set(sint32(generic), false);
				if (_KeysReported.get(sint32(generic)))
				{
					_KeysPushed.set(sint32(generic), false);
					_KeysReported.set(sint32(generic), false);
				}
			}
		}
		if (_KeysReported.get(sint32(key)))
		{
			_KeysPushed.set(sint32(key), false);
			_KeysReported.set(sint32(key), false);
		}
	}
	else if (event.ClassId == FocusEventId)
	{
		// Releases made while the focus is elsewhere may not arrive here, which would leave keys
		// held.
		if (!static_cast<const CEventSetFocus&>(event).Gained)
			reset();
	}
}

} // namespace VXMISC
