// The listener the application moves: forwards to the driver's listener and keeps the mixer's
// copy of the listener position.
#ifndef VX_SOUND_LISTENER_USER_H
#define VX_SOUND_LISTENER_USER_H

#include "vyx/sound/u_audio_mixer.h"

namespace VXSOUND
{

class CListenerUser : public UListener
{
public:
	CListenerUser() = default;
	~CListenerUser() override;
	CListenerUser(const CListenerUser&) = delete;
	CListenerUser& operator=(const CListenerUser&) = delete;

	// Takes the driver's listener.
	void init(ISoundDriver* sd);
	IListener* getDriverListener() const { return _DriverListener; }

	void setPos(const VXMISC::CVector& pos) override;
	VXMISC::CVector getPos() const override;
	void setVelocity(const VXMISC::CVector& velocity) override;
	void getVelocity(VXMISC::CVector& velocity) const override;
	void setOrientation(const VXMISC::CVector& front, const VXMISC::CVector& up) override;
	void getOrientation(VXMISC::CVector& front, VXMISC::CVector& up) const override;
	void setGain(float gain) override;
	float getGain() const override;

private:
	IListener* _DriverListener = nullptr;
};

} // namespace VXSOUND

#endif
