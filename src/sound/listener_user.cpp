/*
 * Wraps the driver's listener and forwards position, velocity, orientation and gain to it. Calls
 * before init are accepted: setters then pass nothing to the driver and getters fall back. The
 * wrapper owns the listener and deletes it.
 */
#include "vyx/sound/listener_user.h"

#include "vyx/misc/debug.h"
#include "vyx/sound/audio_mixer_user.h"

namespace VXSOUND
{

CListenerUser::~CListenerUser()
{
	delete _DriverListener;
	_DriverListener = nullptr;
}

void CListenerUser::init(ISoundDriver* sd)
{
	vxassert(sd != NULL);
	// A second init keeps the listener already held, so none is leaked or replaced.
	if (sd && !_DriverListener)
		_DriverListener = sd->createListener();
}

void CListenerUser::setPos(const VXMISC::CVector& pos)
{
	if (_DriverListener)
		_DriverListener->setPos(pos);
	// The mixer hears of the move even when there is no driver listener.
	if (CAudioMixerUser::isInitialized())
		CAudioMixerUser::instance()->updateListenerLocation(pos);
}

VXMISC::CVector CListenerUser::getPos() const
{
	return _DriverListener ? _DriverListener->getPos() : VXMISC::CVector();
}

void CListenerUser::setVelocity(const VXMISC::CVector& velocity)
{
	if (_DriverListener)
		_DriverListener->setVelocity(velocity);
}

void CListenerUser::getVelocity(VXMISC::CVector& velocity) const
{
	// Without a driver listener the caller's vector keeps the value it came with.
	if (_DriverListener)
		_DriverListener->getVelocity(velocity);
}

void CListenerUser::setOrientation(const VXMISC::CVector& front, const VXMISC::CVector& up)
{
	if (_DriverListener)
		_DriverListener->setOrientation(front, up);
}

void CListenerUser::getOrientation(VXMISC::CVector& front, VXMISC::CVector& up) const
{
	if (_DriverListener)
		_DriverListener->getOrientation(front, up);
}

void CListenerUser::setGain(float gain)
{
	if (_DriverListener)
		_DriverListener->setGain(gain);
}

float CListenerUser::getGain() const
{
	return _DriverListener ? _DriverListener->getGain() : 1.f;
}

} // namespace VXSOUND
