// A music or sound file decoded while it plays.
#ifndef VX_SOUND_STREAM_FILE_SOUND_H
#define VX_SOUND_STREAM_FILE_SOUND_H

#include <string>
#include <utility>
#include <vector>

#include "vyx/sound/stream_sound.h"

namespace VXSOUND
{

class CStreamFileSound : public CStreamSound
{
public:
	TSoundKind getKind() const override { return KindStreamFile; }
	void importForm(const std::string& filename, VXDORVAIN::UFormElm& root) override;
	void serial(VXMISC::IStream& s) override;
	const std::string& getFilePath() const { return _FilePath; }
	bool getAsync() const { return _Async; }
	// The sound of the music channel: "music_channel.sound" in "sound:music:game", full gain,
	// highest priority, distances 1000 and 9000.
	void setupForMusicChannel(const std::string& filePath, bool async, bool loop);

	bool _Async = false;
	std::string _FilePath;
};

} // namespace VXSOUND

#endif
