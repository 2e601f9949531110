// The interface of the sound driver libraries that the sound runtime loads by name: the driver,
// its voices, buffers, listener, reverb effect and music channels. Virtual slots keep their order
// (a driver library built apart fills the same table); the unusedN slots are called by nobody.
#ifndef VX_SOUND_DRIVER_H
#define VX_SOUND_DRIVER_H

#include <string>
#include <vector>

#include "vyx/misc/common.h"
#include "vyx/misc/string_mapper.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{
class CLog;
class IStream;
} // namespace VXMISC

namespace VXSOUND
{

using VXMISC::sint32;
using VXMISC::uint32;
using VXMISC::uint8;

// A sample or buffer name: the engine's unique-text pointer, null for the empty text.
typedef VXMISC::CStringIdMapper::TTextId TStringId;

// The base of the driver exceptions; a driver throws it, the mixer catches it.
class VX_EXPORT ESoundDriver : public VXMISC::Exception
{
public:
	ESoundDriver() : VXMISC::Exception("Sound driver error") {}
	explicit ESoundDriver(const std::string& reason) : VXMISC::Exception(reason) {}
	~ESoundDriver() override;
};

// The library cannot be loaded.
class VX_EXPORT ESoundDriverNotFound : public ESoundDriver
{
public:
	explicit ESoundDriverNotFound(const std::string& name) : ESoundDriver(name + " or third-party library not found") {}
	~ESoundDriverNotFound() override;
};

// The factory entry point is missing.
class VX_EXPORT ESoundDriverCorrupted : public ESoundDriver
{
public:
	explicit ESoundDriverCorrupted(const std::string& name)
	    : ESoundDriver("Can't get VXSOUND_createISoundDriverInstance from " + name + " (Bad dll?)")
	{
	}
	~ESoundDriverCorrupted() override;
};

// The library's interface version is older than the runtime's.
class VX_EXPORT ESoundDriverOldVersion : public ESoundDriver
{
public:
	explicit ESoundDriverOldVersion(const std::string& name)
	    : ESoundDriver(name + " is a too old version. Ask for a more recent file")
	{
	}
	~ESoundDriverOldVersion() override;
};

// The library's interface version is newer than the runtime's.
class VX_EXPORT ESoundDriverUnknownVersion : public ESoundDriver
{
public:
	explicit ESoundDriverUnknownVersion(const std::string& name)
	    : ESoundDriver(name + " is more recent than the application")
	{
	}
	~ESoundDriverUnknownVersion() override;
};

// The factory gave no driver.
class VX_EXPORT ESoundDriverCantCreateDriver : public ESoundDriver
{
public:
	explicit ESoundDriverCantCreateDriver(const std::string& name) : ESoundDriver(name + " can't create driver") {}
	~ESoundDriverCantCreateDriver() override;
};

// Ten parameters of a reverb environment: levels in decibels, times in seconds, diffusion and
// density in percent.
struct CReverbEnvironment
{
	float Room = -100.0f;
	float RoomHF = 0.0f;
	float DecayTime = 1.0f;
	float DecayHFRatio = 1.0f;
	float Reflections = -100.0f;
	float ReflectionsDelay = 0.02f;
	float Reverb = -100.0f;
	float ReverbDelay = 0.04f;
	float Diffusion = 100.0f;
	float Density = 100.0f;

	CReverbEnvironment() = default;
	CReverbEnvironment(float room, float roomHF, float decayTime, float decayHFRatio, float reflections,
	                   float reflectionsDelay, float reverb, float reverbDelay, float diffusion, float density)
	    : Room(room), RoomHF(roomHF), DecayTime(decayTime), DecayHFRatio(decayHFRatio), Reflections(reflections),
	      ReflectionsDelay(reflectionsDelay), Reverb(reverb), ReverbDelay(reverbDelay), Diffusion(diffusion),
	      Density(density)
	{
	}
	bool operator==(const CReverbEnvironment&) const = default;
};

// A compact sample format, for the buffer's (format, channels, bits) triple.
enum TSampleFormat : sint32
{
	SampleFormatUnknown = -1,
	SampleMono8 = 0,
	SampleMono16ADPCM = 1,
	SampleMono16 = 2,
	SampleStereo8 = 3,
	SampleStereo16 = 4,
};

// A block of sound data as the driver holds it.
class VX_EXPORT IBuffer
{
public:
	enum TBufferFormat : uint32
	{
		FormatUnknown = 0,
		FormatPCM = 1,
		FormatADPCM = 11,
	};
	// Storage modes of setStorageMode.
	enum TStorageMode : uint32
	{
		StorageAuto = 0,
		StorageHardware = 1,
		StorageSoftware = 2,
	};

	virtual void setName(TStringId name) = 0;
	virtual TStringId getName() const = 0;
	virtual void setFormat(TBufferFormat format, uint8 channels, uint8 bitsPerSample, uint32 frequency) = 0;
	virtual void getFormat(TBufferFormat& format, uint8& channels, uint8& bitsPerSample, uint32& frequency) const = 0;
	virtual void setStorageMode(uint32 mode) = 0;
	virtual void unused0() {}
	// At least capacity bytes to write into, until unlock.
	virtual uint8* lock(uint32 capacity) = 0;
	// Keeps the first size bytes written since lock.
	virtual bool unlock(uint32 size) = 0;
	virtual bool fill(const uint8* data, uint32 size) = 0;
	virtual uint32 getSize() const = 0;
	// Milliseconds of sound in the buffer; 0 without a format.
	virtual float getDuration() const = 0;
	virtual bool isStereo() const = 0;
	virtual bool isBufferLoaded() const = 0;
	virtual ~IBuffer();

	// Through the compact sample format.
	void setFormat(TSampleFormat format, uint32 frequency);
	void getFormat(TSampleFormat& format, uint32& frequency) const;

	// The running state of one ADPCM stream.
	struct TADPCMState
	{
		VXMISC::sint16 PreviousSample = 0;
		uint8 StepIndex = 0;
	};

	// A WAV file in memory: true when a format and a data chunk were found. Never reads outside
	// the input. On false, why (when given) holds the warning logged; on true, the warning of a
	// data chunk cut at the end of the input, if any.
	static bool readWav(const uint8* wav, uint32 size, std::vector<uint8>& result, TBufferFormat& format,
	                    uint8& channels, uint8& bitsPerSample, uint32& frequency, std::string* why = nullptr);
	// The same, of a whole file; throws Exception when the file cannot be opened or read.
	static bool readWavFile(const std::string& path, std::vector<uint8>& result, TBufferFormat& format, uint8& channels,
	                        uint8& bitsPerSample, uint32& frequency, std::string* why = nullptr);
	// The canonical 44-byte header, then the data.
	static bool writeWav(const uint8* data, uint32 size, TBufferFormat format, uint8 channels, uint8 bitsPerSample,
	                     uint32 frequency, VXMISC::IStream& out);
	// How many mono 16-bit samples convertToMono16PCM makes of size bytes; 0 for a form it refuses.
	static VXMISC::uint64 mono16Count(VXMISC::uint64 size, TBufferFormat format, uint8 channels, uint8 bitsPerSample);
	static bool convertToMono16PCM(const uint8* data, uint32 size, std::vector<VXMISC::sint16>& result,
	                               TBufferFormat format, uint8 channels, uint8 bitsPerSample);
	static bool convertMono16PCMToMonoADPCM(const VXMISC::sint16* data, uint32 count, std::vector<uint8>& result);
	// Two samples a byte, the first in the high nibble; out holds (count + 1) / 2 bytes.
	static void encodeADPCM(const VXMISC::sint16* indata, uint8* outdata, uint32 count, TADPCMState& state);
	static void decodeADPCM(const uint8* indata, VXMISC::sint16* outdata, uint32 count, TADPCMState& state);
};

void sampleFormatToBufferFormat(TSampleFormat sampleFormat, IBuffer::TBufferFormat& bufferFormat, uint8& channels,
                                uint8& bitsPerSample);
void bufferFormatToSampleFormat(IBuffer::TBufferFormat bufferFormat, uint8 channels, uint8 bitsPerSample,
                                TSampleFormat& sampleFormat);
uint32 getPCMSizeFromDuration(float duration, uint8 channels, uint8 bitsPerSample, uint32 frequency);
float getDurationFromPCMSize(uint32 size, uint8 channels, uint8 bitsPerSample, uint32 frequency);

class VX_EXPORT IReverbEffect
{
public:
	virtual ~IReverbEffect();
	// roomSize in metres.
	virtual void setEnvironment(const CReverbEnvironment& environment, float roomSize) = 0;
};

// A voice: plays one static buffer or a queue of streamed ones.
class VX_EXPORT ISource
{
public:
	virtual ~ISource();
	virtual void setStreaming(bool streaming) = 0;
	// Null detaches the buffer.
	virtual void setStaticBuffer(IBuffer* buffer) = 0;
	virtual void unused0() {}
	virtual void submitStreamingBuffer(IBuffer* buffer) = 0;
	// Queued buffers not yet played.
	virtual uint32 countStreamingBuffers() const = 0;
	virtual void setLooping(bool looping) = 0;
	virtual void unused1() {}
	virtual bool play() = 0;
	virtual void stop() = 0;
	virtual void unused2() {}
	virtual bool isPlaying() const = 0;
	virtual bool isStopped() const = 0;
	virtual void unused3() {}
	// Milliseconds since play.
	virtual uint32 getTime() = 0;
	// Deferred changes wait for the driver's commit3DChanges.
	virtual void setPos(const VXMISC::CVector& pos, bool deferred = true) = 0;
	virtual void unused4() {}
	virtual void setVelocity(const VXMISC::CVector& vel, bool deferred = true) = 0;
	virtual void unused5() {}
	// A null vector makes the voice omnidirectional.
	virtual void setDirection(const VXMISC::CVector& dir) = 0;
	virtual void unused6() {}
	virtual void setGain(float gain) = 0;
	virtual void unused7() {}
	virtual void setPitch(float pitch) = 0;
	virtual void unused8() {}
	virtual void setSourceRelativeMode(bool relative) = 0;
	virtual void unused9() {}
	virtual void setMinMaxDistances(float mindist, float maxdist, bool deferred = true) = 0;
	virtual void unused10() {}
	// Cone angles in radians.
	virtual void setCone(float innerAngle, float outerAngle, float outerGain) = 0;
	virtual void unused11() {}
	// Shape of the manual rolloff between the distances.
	virtual void setAlpha(double alpha) = 0;
	virtual void unused12() {}
	virtual void unused13() {}
	virtual void unused14() {}
	virtual void unused15() {}
	virtual void unused16() {}
	virtual void unused17() {}
	virtual void unused18() {}
	virtual void unused19() {}
	virtual void unused20() {}
	virtual void unused21() {}
	// Null detaches the voice from the reverb.
	virtual void setEffect(IReverbEffect* reverb) = 0;
};

class VX_EXPORT IListener
{
public:
	virtual ~IListener();
	virtual void setPos(const VXMISC::CVector& pos) = 0;
	virtual const VXMISC::CVector& getPos() const = 0;
	virtual void setVelocity(const VXMISC::CVector& vel) = 0;
	virtual void getVelocity(VXMISC::CVector& vel) const = 0;
	virtual void setOrientation(const VXMISC::CVector& front, const VXMISC::CVector& up) = 0;
	virtual void getOrientation(VXMISC::CVector& front, VXMISC::CVector& up) const = 0;
	virtual void setGain(float gain) = 0;
	virtual float getGain() const = 0;
};

// One channel that plays a music file.
class VX_EXPORT IMusicChannel
{
public:
	virtual ~IMusicChannel();
	virtual bool play(const std::string& filepath, bool async, bool loop) = 0;
	virtual void stop() = 0;
	// Drops what the channel plays, without a fade.
	virtual void reset() = 0;
	virtual void pause() = 0;
	virtual void resume() = 0;
	virtual bool isEnded() = 0;
	virtual bool isLoadingAsync() = 0;
	// Seconds; 0 when nothing is loaded.
	virtual float getLength() = 0;
	// 0 to 1.
	virtual void setVolume(float gain) = 0;
};

class VX_EXPORT ISoundDriver
{
public:
	// How a driver turns sample names into text ids and back.
	class VX_EXPORT IStringMapperProvider
	{
	public:
		virtual ~IStringMapperProvider();
		virtual TStringId map(const std::string& name) = 0;
		virtual const std::string& unmap(TStringId id) = 0;
	};

	enum TDriver : uint32
	{
		DriverAuto = 0,
		DriverFMod = 1,
		DriverOpenAl = 2,
		DriverDSound = 3,
		DriverXAudio2 = 4,
		NumDrivers = 5,
	};

	enum TSoundOptions : uint32
	{
		OptionEnvironmentEffects = 0x01,
		OptionAllowADPCM = 0x02,
		OptionSoftwareBuffer = 0x04,
		OptionManualRolloff = 0x08,
		OptionLocalBufferCopy = 0x10,
		OptionBufferStreaming = 0x20,
	};

	// The interface version a driver library must give.
	static constexpr uint32 InterfaceVersion = 22;

	// The file name under which the library was loaded.
	std::string LibraryFileName;

	virtual ~ISoundDriver();
	virtual void getDevices(std::vector<std::string>& devices) = 0;
	// Throws ESoundDriver when the device cannot be opened.
	virtual void initDevice(const std::string& device, uint32 options) = 0;
	virtual void unused0() {}
	virtual bool getOption(uint32 option) = 0;
	virtual void commit3DChanges() = 0;
	virtual IListener* createListener() = 0;
	// May throw ESoundDriver when no more voices can be made.
	virtual ISource* createSource() = 0;
	virtual IBuffer* createBuffer() = 0;
	// Null without reverb.
	virtual IReverbEffect* createReverbEffect() = 0;
	virtual uint32 countMaxSources() = 0;
	virtual void unused1() {}
	// Appends the driver's part of the profile report.
	virtual void writeProfile(std::string& out) = 0;
	virtual void startBench() = 0;
	virtual void endBench() = 0;
	virtual void displayBench(VXMISC::CLog* log) = 0;
	// Null when the driver has no music channels of its own.
	virtual IMusicChannel* createMusicChannel() = 0;
	virtual bool getMusicInfo(const std::string& filepath, std::string& artist, std::string& title) = 0;
	virtual uint32 extendedQuery(uint32 query) = 0;

	// Loads the driver library of a type and asks it for a driver, which the caller owns; never
	// null: every failure throws one of the ESoundDriver family. The library stays loaded.
	static ISoundDriver* createDriver(IStringMapperProvider* provider, TDriver type);

	// The display name of a driver type ("UNKNOWN" outside the enumeration).
	static const char* getDriverTypeName(TDriver type);
	// The library base name of a driver type (the automatic choice and unknown types: the default).
	static const char* getDriverLibraryName(TDriver type);
};

// The entry points of a driver library.
typedef ISoundDriver* (*ISDRV_CREATE_PROC)(ISoundDriver::IStringMapperProvider* provider);
typedef uint32 (*ISDRV_VERSION_PROC)();
#define VXSOUND_CREATE_DRIVER_PROC_NAME "VXSOUND_createISoundDriverInstance"
#define VXSOUND_VERSION_PROC_NAME "VXSOUND_interfaceVersion"

} // namespace VXSOUND

#endif
