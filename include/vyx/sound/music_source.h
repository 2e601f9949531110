// A source of a music sound: it only registers with the music sound manager, which decides
// what plays.
#ifndef VX_SOUND_MUSIC_SOURCE_H
#define VX_SOUND_MUSIC_SOURCE_H

#include "vyx/sound/music_sound.h"
#include "vyx/sound/source_common.h"

namespace VXSOUND
{

class CMusicSound;

class CMusicSource : public CSourceCommon
{
public:
	CMusicSource(CMusicSound* musicSound, bool spawn, TSpawnEndCallback cb, void* cbUserParam,
	             VX3D::CCluster* cluster = nullptr, CGroupController* groupController = nullptr);
	~CMusicSource() override;

	CSound* getSound() override;
	void play() override;
	void stop() override;
	TSourceType getType() const override { return SOURCE_MUSIC; }

private:
	CMusicSound* _MusicSound;
};

} // namespace VXSOUND

#endif
