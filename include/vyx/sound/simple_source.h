// A source that plays one sample of a simple sound on a track; without a free track it waits
// (highest priority) or plays muted until its end event.
#ifndef VX_SOUND_SIMPLE_SOURCE_H
#define VX_SOUND_SIMPLE_SOURCE_H

#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/source_common.h"

namespace VXSOUND
{

class CSimpleSound;
class CTrack;

class CSimpleSource : public CSourceCommon, public CAudioMixerUser::IMixerEvent
{
public:
	CSimpleSource(CSimpleSound* simpleSound, bool spawn, TSpawnEndCallback cb, void* cbUserParam,
	              VX3D::CCluster* cluster = nullptr, CGroupController* groupController = nullptr);
	~CSimpleSource() override;

	CSound* getSound() override;
	void setLooping(bool loop) override;
	void play() override;
	void stop() override;
	bool isPlaying() override { return _Playing; }
	uint32 getTime() override;
	void setPos(const VXMISC::CVector& pos) override;
	void setVelocity(const VXMISC::CVector& vel) override;
	void setDirection(const VXMISC::CVector& dir) override;
	void setPitch(float pitch) override;
	void setSourceRelativeMode(bool mode) override;
	TSourceType getType() const override { return SOURCE_SIMPLE; }
	void updateFinalGain() override;
	virtual VXMISC::uint64 getTime64() { return getTime(); }
	virtual IBuffer* getBuffer();

	// The position given to the voice (through the clustered sound when the source has a cluster).
	VXMISC::CVector getVirtualPos() const;
	bool hasTrack() const { return _Track != nullptr; }
	bool isPlayingMuted() const { return _PlayMuted; }
	bool isWaitingForPlay() const { return _WaitingForPlay; }

private:
	void onEvent() override;
	void initPhysicalSource();
	void releasePhysicalSource();
	// A spawned source ends: callback, then deletion (not from inside the destructor).
	void endSpawned();

	CSimpleSound* _SimpleSound;
	float _Alpha;
	CTrack* _Track = nullptr;
	bool _PlayMuted = false;
	bool _WaitingForPlay = false;
	bool _Destroying = false;
};

} // namespace VXSOUND

#endif
