// A source that plays the sub-sounds of a complex sound by its pattern: chained with
// cross-fades, sparse with delays, or all at once. It owns the sub-sources it creates.
#ifndef VX_SOUND_COMPLEX_SOURCE_H
#define VX_SOUND_COMPLEX_SOURCE_H

#include <vector>

#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/complex_sound.h"
#include "vyx/sound/source_common.h"

namespace VXSOUND
{

class CComplexSound;

class CComplexSource : public CSourceCommon, public CAudioMixerUser::IMixerEvent, public CAudioMixerUser::IMixerUpdate
{
public:
	CComplexSource(CComplexSound* soundPattern, bool spawn, TSpawnEndCallback cb, void* cbUserParam,
	               VX3D::CCluster* cluster = nullptr, CGroupController* groupController = nullptr);
	~CComplexSource() override;

	CSound* getSound() override;
	void play() override;
	void stop() override;
	bool isPlaying() override { return _Playing; }
	uint32 getTime() override;
	void setPos(const VXMISC::CVector& pos) override;
	void setVelocity(const VXMISC::CVector& vel) override;
	void setDirection(const VXMISC::CVector& dir) override;
	void setGain(float gain) override;
	void setRelativeGain(float gain) override;
	TSourceType getType() const override { return SOURCE_COMPLEX; }
	void restartStoppedLoops() override;

	USource* getSource1() const { return _Source1; }
	USource* getSource2() const { return _Source2; }
	const std::vector<USource*>& getAllSources() const { return _AllSources; }
	uint32 getFadeLength() const { return _FadeLength; }
	bool isStartDeferred() const { return _StartDeferred; }

private:
	void onEvent() override;
	void onUpdate() override;
	void playStuf();
	// A sub-source of a sound, not started; null without a sound or a source.
	USource* createSub(CSound* sound);
	// Starts a sub-source: priority, relative gain, position, pitch, play.
	void startSub(USource* source, float relativeGain);
	CSound* soundAt(uint32 value);
	// Sparse mode: starts the sound as _Source1 at t and schedules the event after it, the next
	// delay's or, with the delays used up, one at its end whose last flag is lastWithoutDelay.
	// False when the sub-source cannot be made.
	bool startSparseSound(CSound* sound, VXMISC::uint64 t, float relativeGain, bool lastWithoutDelay);
	void applyGains(bool relativeToAll);
	// Calls f on every sub-source.
	template <class F> void forEachSub(F f);

	CComplexSound* _PatternSound;
	USource* _Source1 = nullptr;
	USource* _Source2 = nullptr;
	std::vector<USource*> _AllSources;
	bool _StartDeferred = false;
	VXMISC::uint64 _StartTime1 = 0, _StartTime2 = 0;
	float _TicksPerSecond = 1.f;
	uint32 _FadeLength = 0;
	float _FadeFactor = 0.f;
	uint32 _SoundSeqIndex = 0;
	uint32 _DelaySeqIndex = 0;
	bool _LastSparseEvent = false;
	// The play bookkeeping ran and no stop undid it yet.
	bool _Started = false;
};

} // namespace VXSOUND

#endif
