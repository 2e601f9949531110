// Ogg Vorbis decoding through libvorbisfile, reading from an engine stream.
#ifndef VX_SOUND_AUDIO_DECODER_VORBIS_H
#define VX_SOUND_AUDIO_DECODER_VORBIS_H

#include <vorbis/vorbisfile.h>

#include "vyx/sound/audio_decoder.h"

namespace VXSOUND
{

class CAudioDecoderVorbis : public IAudioDecoder
{
public:
	// The Ogg data starts at the stream's current position and runs to its end.
	CAudioDecoderVorbis(VXMISC::IStream* stream, bool loop);
	~CAudioDecoderVorbis() override;

	VXMISC::uint32 getRequiredBytes() override { return 0; }
	VXMISC::uint32 getNextBytes(VXMISC::uint8* buffer, VXMISC::uint32 minimum, VXMISC::uint32 maximum) override;
	VXMISC::uint8 getChannels() override;
	VXMISC::uint32 getSamplesPerSec() override;
	VXMISC::uint8 getBitsPerSample() override { return 16; }
	bool isMusicEnded() override { return _IsMusicEnded; }
	float getLength() override;
	void setLooping(bool loop) override { _Loop = loop; }
	bool isValid() const override { return _Opened; }

	// The first "artist" and "title" comments, empty when absent.
	void getTags(std::string& artist, std::string& title);

	// libvorbisfile's callbacks; the data source is the decoder.
	static size_t vorbisReadFunc(void* ptr, size_t size, size_t nmemb, void* datasource);
	static int vorbisSeekFunc(void* datasource, ogg_int64_t offset, int whence);
	static long vorbisTellFunc(void* datasource);

	VXMISC::IStream* getStream() { return _Stream; }
	VXMISC::uint32 getStreamOffset() const { return _StreamOffset; }
	VXMISC::uint32 getStreamSize() const { return _StreamSize; }

private:
	VXMISC::IStream* _Stream;
	OggVorbis_File _OggVorbisFile;
	bool _Loop;
	bool _IsMusicEnded = false;
	bool _Opened = false;
	VXMISC::uint32 _StreamOffset = 0;
	VXMISC::uint32 _StreamSize = 0;
};

} // namespace VXSOUND

#endif
