// The recording null sound driver: accepts every call, logs it with its arguments, and plays
// voices against a clock the test controls. Switches on its control object make it refuse what
// the runtime must survive (no device, few voices, refused options, no reverb).
#ifndef VX_SOUND_DRIVER_NULL_H
#define VX_SOUND_DRIVER_NULL_H

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "vyx/misc/time_vx.h"
#include "vyx/sound/driver/sound_driver.h"

namespace VXSOUND
{

// One logged call: its name, the object it was made on, its numeric and text arguments.
struct CNullSoundCall
{
	std::string Name;
	const void* Object = nullptr;
	std::vector<double> Args;
	std::string Text;
};

// What the null drivers of one library share: the switches, the clock and the call log.
class CNullSoundControl
{
public:
	enum TMusicMode
	{
		MusicNone,      // createMusicChannel gives null
		MusicRecording, // a channel that records and ends after MusicLength ms
	};

	// Switches, read when the driver uses them.
	uint32 MaxSources = 32;
	// createSource throws once this many voices were made (-1: never).
	sint32 SourceLimit = -1;
	// Option bits getOption refuses.
	uint32 RefusedOptions = 0;
	bool InitDeviceThrows = false;
	bool NoReverb = false;
	// Voices refuse to play.
	bool PlayFails = false;
	TMusicMode MusicMode = MusicNone;
	uint32 MusicLength = 1000;
	std::vector<std::string> Devices{"Null device"};
	bool MusicInfoFound = false;
	std::string MusicArtist, MusicTitle;
	uint32 ExtendedQueryAnswer = 0;

	// Bench calls.
	uint32 StartBenchCount = 0, EndBenchCount = 0, DisplayBenchCount = 0;
	// Off, the log holds the calls of the frame the last commit3DChanges closed and of the one
	// under way; on, every call (clearCalls still empties it).
	bool KeepAllCalls = false;

	// Milliseconds of the installed clock (the test's), else of the system's.
	void setClock(VXMISC::ITimerSource* clock);
	VXMISC::uint64 now() const;

	void log(const char* name, const void* object, std::vector<double> args = {}, std::string text = {});
	// Logs a driver's commit3DChanges, which closes a frame: the frames before it go.
	void logFrameEnd(const void* driver);
	std::vector<CNullSoundCall> calls() const;
	// The calls of one name, in order.
	std::vector<CNullSoundCall> calls(const std::string& name) const;
	void clearCalls();

	// Back to the defaults (the log and clock too).
	void reset();

private:
	mutable std::mutex _Lock;
	VXMISC::ITimerSource* _Clock = nullptr;
	std::vector<CNullSoundCall> _Calls;
	// Where the frame under way starts in the log.
	size_t _FrameStart = 0;
};

class CNullSoundBuffer : public IBuffer
{
public:
	explicit CNullSoundBuffer(CNullSoundControl& control);
	~CNullSoundBuffer() override;

	void setName(TStringId name) override;
	TStringId getName() const override;
	void setFormat(TBufferFormat format, uint8 channels, uint8 bitsPerSample, uint32 frequency) override;
	void getFormat(TBufferFormat& format, uint8& channels, uint8& bitsPerSample, uint32& frequency) const override;
	void setStorageMode(uint32 mode) override;
	uint8* lock(uint32 capacity) override;
	bool unlock(uint32 size) override;
	bool fill(const uint8* data, uint32 size) override;
	uint32 getSize() const override;
	float getDuration() const override;
	bool isStereo() const override;
	bool isBufferLoaded() const override;

	uint32 getStorageMode() const;
	std::vector<uint8> getData() const;

private:
	CNullSoundControl& _Control;
	mutable std::mutex _Lock;
	TStringId _Name = nullptr;
	TBufferFormat _Format = FormatUnknown;
	uint8 _Channels = 0, _Bits = 0;
	uint32 _Frequency = 0;
	uint32 _StorageMode = 0;
	std::vector<uint8> _Data;
	std::vector<uint8> _LockData;
	bool _Loaded = false;
};

class CNullSoundDriver;

class CNullSoundReverb : public IReverbEffect
{
public:
	explicit CNullSoundReverb(CNullSoundControl& control) : _Control(control) {}
	~CNullSoundReverb() override;
	void setEnvironment(const CReverbEnvironment& environment, float roomSize) override;

	CReverbEnvironment Environment;
	float RoomSize = 0.f;

private:
	CNullSoundControl& _Control;
};

class CNullSoundSource : public ISource
{
public:
	CNullSoundSource(CNullSoundDriver* driver, CNullSoundControl& control);
	~CNullSoundSource() override;

	void setStreaming(bool streaming) override;
	void setStaticBuffer(IBuffer* buffer) override;
	void submitStreamingBuffer(IBuffer* buffer) override;
	uint32 countStreamingBuffers() const override;
	void setLooping(bool looping) override;
	bool play() override;
	void stop() override;
	bool isPlaying() const override;
	bool isStopped() const override;
	uint32 getTime() override;
	void setPos(const VXMISC::CVector& pos, bool deferred = true) override;
	void setVelocity(const VXMISC::CVector& vel, bool deferred = true) override;
	void setDirection(const VXMISC::CVector& dir) override;
	void setGain(float gain) override;
	void setPitch(float pitch) override;
	void setSourceRelativeMode(bool relative) override;
	void setMinMaxDistances(float mindist, float maxdist, bool deferred = true) override;
	void setCone(float innerAngle, float outerAngle, float outerGain) override;
	void setAlpha(double alpha) override;
	void setEffect(IReverbEffect* reverb) override;

	// What the voice holds now (deferred changes only after the driver's commit).
	VXMISC::CVector getPos() const;
	VXMISC::CVector getVelocity() const;
	float getGain() const;
	float getPitch() const;
	IReverbEffect* getEffect() const;

	// Applies the deferred position and velocity (the driver's commit3DChanges).
	void commit();
	// The driver went away first.
	void detachDriver();

private:
	// Plays the clock forward: consumes streamed buffers, ends a static one.
	void advance() const;

	CNullSoundDriver* _Driver;
	CNullSoundControl& _Control;
	mutable std::recursive_mutex _Lock;
	bool _Streaming = false;
	IBuffer* _StaticBuffer = nullptr;
	mutable std::deque<IBuffer*> _Queue;
	bool _Looping = false;
	mutable bool _Playing = false;
	VXMISC::uint64 _PlayTime = 0;
	// When the front buffer of the queue started.
	mutable VXMISC::uint64 _FrontStart = 0;
	VXMISC::CVector _Pos, _Vel, _Dir;
	VXMISC::CVector _PendingPos, _PendingVel;
	bool _HasPendingPos = false, _HasPendingVel = false;
	float _Gain = 1.f, _Pitch = 1.f;
	bool _Relative = false;
	float _MinDist = 1.f, _MaxDist = 1000000.f;
	float _ConeInner = 0.f, _ConeOuter = 0.f, _ConeOuterGain = 1.f;
	double _Alpha = 0.0;
	IReverbEffect* _Effect = nullptr;
};

class CNullSoundListener : public IListener
{
public:
	explicit CNullSoundListener(CNullSoundControl& control) : _Control(control) {}
	~CNullSoundListener() override;
	void setPos(const VXMISC::CVector& pos) override;
	const VXMISC::CVector& getPos() const override;
	void setVelocity(const VXMISC::CVector& vel) override;
	void getVelocity(VXMISC::CVector& vel) const override;
	void setOrientation(const VXMISC::CVector& front, const VXMISC::CVector& up) override;
	void getOrientation(VXMISC::CVector& front, VXMISC::CVector& up) const override;
	void setGain(float gain) override;
	float getGain() const override;

private:
	CNullSoundControl& _Control;
	VXMISC::CVector _Pos, _Vel;
	VXMISC::CVector _Front{0.f, 1.f, 0.f}, _Up{0.f, 0.f, 1.f};
	float _Gain = 1.f;
};

// A music channel that records what it is asked and ends MusicLength ms after play.
class CNullMusicChannel : public IMusicChannel
{
public:
	explicit CNullMusicChannel(CNullSoundControl& control) : _Control(control) {}
	~CNullMusicChannel() override;
	bool play(const std::string& filepath, bool async, bool loop) override;
	void stop() override;
	void reset() override;
	void pause() override;
	void resume() override;
	bool isEnded() override;
	bool isLoadingAsync() override;
	float getLength() override;
	void setVolume(float gain) override;

	float Volume = 1.f;
	std::string File;

private:
	CNullSoundControl& _Control;
	bool _Playing = false, _Paused = false, _Loop = false;
	VXMISC::uint64 _Start = 0, _PausedAt = 0;
};

class CNullSoundDriver : public ISoundDriver
{
public:
	CNullSoundDriver(IStringMapperProvider* provider, CNullSoundControl& control);
	~CNullSoundDriver() override;

	void getDevices(std::vector<std::string>& devices) override;
	void initDevice(const std::string& device, uint32 options) override;
	bool getOption(uint32 option) override;
	void commit3DChanges() override;
	IListener* createListener() override;
	ISource* createSource() override;
	IBuffer* createBuffer() override;
	IReverbEffect* createReverbEffect() override;
	uint32 countMaxSources() override;
	void writeProfile(std::string& out) override;
	void startBench() override;
	void endBench() override;
	void displayBench(VXMISC::CLog* log) override;
	IMusicChannel* createMusicChannel() override;
	bool getMusicInfo(const std::string& filepath, std::string& artist, std::string& title) override;
	uint32 extendedQuery(uint32 query) override;

	IStringMapperProvider* getProvider() const { return _Provider; }
	const std::string& getDevice() const { return _Device; }
	uint32 getOptions() const { return _Options; }
	CNullSoundControl& getControl() const { return _Control; }

	// A voice going away.
	void forget(CNullSoundSource* source);

	// The fixed line writeProfile appends.
	static const char* ProfileLine;

private:
	IStringMapperProvider* _Provider;
	CNullSoundControl& _Control;
	std::string _Device;
	uint32 _Options = 0;
	uint32 _SourcesMade = 0;
	std::mutex _SourcesLock;
	std::set<CNullSoundSource*> _Sources;
};

} // namespace VXSOUND

#endif
