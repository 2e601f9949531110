// Listeners of input events, and the keyboard-state listener.
#ifndef VX_EVENT_LISTENER_H
#define VX_EVENT_LISTENER_H

#include "vyx/misc/bit_set.h"
#include "vyx/misc/event_server.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class IEventListener
{
public:
	IEventListener() : _HookListener(nullptr) {}
	virtual ~IEventListener() {}
	// The hook listener's, when one is set; else process.
	virtual void operator()(const CInputEvent& event);
	virtual void process(const CInputEvent& event) = 0;

	void setHookListener(IEventListener* hook) { _HookListener = hook; }

protected:
	IEventListener* _HookListener;
};

// Keeps which keys are held and which presses have not been reported yet.
class CEventListenerAsync : public IEventListener
{
public:
	static const uint32 NumKeys = 255;

	CEventListenerAsync();

	void addToServer(CEventServer& server);
	void removeFromServer(CEventServer& server);
	bool isKeyHeld(uint key) const;
	// Each press is reported once (unless release is false).
	bool isKeyPushed(uint key, bool release = true);
	void reset();

	void process(const CInputEvent& event) override;

private:
	CBitSet _KeysHeld;
	CBitSet _KeysPushed;
	CBitSet _KeysReported;
};

} // namespace VXMISC

#endif
