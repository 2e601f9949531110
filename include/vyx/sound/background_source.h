// A source of a background sound: one sub-source per layered sub-sound, each turned on, off or
// down by the background filter values its flags select.
#ifndef VX_SOUND_BACKGROUND_SOURCE_H
#define VX_SOUND_BACKGROUND_SOURCE_H

#include <vector>

#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/background_sound.h"
#include "vyx/sound/source_common.h"

namespace VXSOUND
{

class CBackgroundSound;

class CBackgroundSource : public CSourceCommon, public CAudioMixerUser::IMixerUpdate
{
public:
	enum TSubStatus
	{
		SUB_STATUS_PLAY = 0,
		SUB_STATUS_STOP = 1,
		SUB_STATUS_PLAY_FAIL = 2,
	};
	struct TSubSource
	{
		USource* Source = nullptr;
		TSubStatus Status = SUB_STATUS_STOP;
		bool Filter[32] = {};
	};

	CBackgroundSource(CBackgroundSound* backgroundSound, bool spawn, TSpawnEndCallback cb, void* cbUserParam,
	                  VX3D::CCluster* cluster = nullptr, CGroupController* groupController = nullptr);
	~CBackgroundSource() override;

	// A background source exposes no sound description.
	CSound* getSound() override { return nullptr; }
	void play() override;
	void stop() override;
	void setPos(const VXMISC::CVector& pos) override;
	void setVelocity(const VXMISC::CVector& vel) override;
	void setDirection(const VXMISC::CVector& dir) override;
	void setGain(float gain) override;
	void setRelativeGain(float gain) override;
	TSourceType getType() const override { return SOURCE_BACKGROUND; }

	// The 32 background filter values.
	void updateFilterValues(const float* filterValues);
	void onUpdate() override;

	const std::vector<TSubSource>& getSubSources() const { return _SubSources; }

private:
	static float soundGainOf(USource* source);

	CBackgroundSound* _BackgroundSound;
	std::vector<TSubSource> _SubSources;
};

} // namespace VXSOUND

#endif
