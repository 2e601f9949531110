// Decoders of compressed music files into 16-bit PCM, chosen by the file's extension.
#ifndef VX_SOUND_AUDIO_DECODER_H
#define VX_SOUND_AUDIO_DECODER_H

#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IStream;
}

namespace VXSOUND
{

class IAudioDecoder
{
public:
	IAudioDecoder() = default;
	IAudioDecoder(const IAudioDecoder&) = delete;
	IAudioDecoder& operator=(const IAudioDecoder&) = delete;
	// Deletes the stream that createAudioDecoder opened.
	virtual ~IAudioDecoder();

	// Finds the file through the search paths and opens it (cached whole unless async); null when
	// it is missing, of an unknown type or not decodable.
	static IAudioDecoder* createAudioDecoder(const std::string& filepath, bool async, bool loop);
	// A decoder over the caller's stream (which the caller keeps); type is the file extension.
	static IAudioDecoder* createAudioDecoder(const std::string& type, VXMISC::IStream* stream, bool loop);
	// Artist and title tags of a music file; both empty when absent.
	static bool getInfo(const std::string& filepath, std::string& artist, std::string& title);
	static void getMusicExtensions(std::vector<std::string>& extensions);
	// Exact comparison: "OGG" is not supported here, though createAudioDecoder accepts it.
	static bool isMusicExtensionSupported(const std::string& extension);

	virtual VXMISC::uint32 getRequiredBytes() = 0;
	// Writes between minimum and maximum bytes; fewer only at the end of a stream that does not
	// loop, then 0 on every call.
	virtual VXMISC::uint32 getNextBytes(VXMISC::uint8* buffer, VXMISC::uint32 minimum, VXMISC::uint32 maximum) = 0;
	virtual VXMISC::uint8 getChannels() = 0;
	virtual VXMISC::uint32 getSamplesPerSec() = 0;
	virtual VXMISC::uint8 getBitsPerSample() = 0;
	virtual bool isMusicEnded() = 0;
	// Seconds.
	virtual float getLength() = 0;
	virtual void setLooping(bool loop) = 0;

	// False when the data could not be opened as the decoder's format.
	virtual bool isValid() const { return true; }

protected:
	VXMISC::IStream* m_InternalStream = nullptr;
};

} // namespace VXSOUND

#endif
