// The sound driver over the OpenAL library: real playback of the engine's PCM buffers, streamed
// voices, the engine's axes mapped to the library's, manual rolloff and reverb through the
// library's effects extension.
#ifndef VX_SOUND_DRIVER_AL_H
#define VX_SOUND_DRIVER_AL_H

#include <AL/al.h>
#include <AL/alc.h>

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "vyx/sound/driver/sound_driver.h"

namespace VXSOUND
{

class CSoundDriverAL;

class CBufferAL : public IBuffer
{
public:
	CBufferAL();
	~CBufferAL() override;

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

	ALuint getId() const { return _Id; }

private:
	// Hands size bytes to the library; false for a format it cannot play.
	bool upload(const uint8* data, uint32 size);

	mutable std::mutex _Lock;
	ALuint _Id = 0;
	TStringId _Name = nullptr;
	TBufferFormat _Format = FormatUnknown;
	uint8 _Channels = 0, _Bits = 0;
	uint32 _Frequency = 0;
	uint32 _Size = 0;
	std::vector<uint8> _LockData;
	bool _Loaded = false;
};

class CReverbAL : public IReverbEffect
{
public:
	explicit CReverbAL(CSoundDriverAL& driver);
	~CReverbAL() override;
	void setEnvironment(const CReverbEnvironment& environment, float roomSize) override;

	ALuint getSlot() const { return _Slot; }

private:
	CSoundDriverAL& _Driver;
	ALuint _Effect = 0, _Slot = 0;
};

class CSourceAL : public ISource
{
public:
	explicit CSourceAL(CSoundDriverAL* driver);
	~CSourceAL() override;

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

	// Applies deferred changes and the manual rolloff (the driver's commit3DChanges).
	void commit(const VXMISC::CVector& listenerPos, bool manualRolloff);
	void detachDriver();

	// The gain of the manual rolloff at a distance: 1 inside the minimum distance, 0 beyond the
	// maximum, between them a blend of the linear fall-off and the inverse distance weighted by
	// alpha (0: linear, 1: inverse distance brought to 0 at the maximum).
	static float rolloffGain(float distance, float mindist, float maxdist, double alpha);

private:
	// Unqueues what the library has played.
	void reclaim() const;
	void applyGain();

	CSoundDriverAL* _Driver;
	mutable std::recursive_mutex _Lock;
	ALuint _Id = 0;
	bool _Streaming = false;
	mutable std::deque<ALuint> _Queued;
	VXMISC::CVector _Pos, _PendingPos, _PendingVel;
	bool _HasPendingPos = false, _HasPendingVel = false;
	bool _Relative = false;
	float _Gain = 1.f, _DistanceGain = 1.f;
	float _MinDist = 1.f, _MaxDist = 1000000.f;
	double _Alpha = 0.0;
	VXMISC::sint64 _PlayTime = 0;
	bool _Started = false;
};

class CListenerAL : public IListener
{
public:
	~CListenerAL() override;
	void setPos(const VXMISC::CVector& pos) override;
	const VXMISC::CVector& getPos() const override;
	void setVelocity(const VXMISC::CVector& vel) override;
	void getVelocity(VXMISC::CVector& vel) const override;
	void setOrientation(const VXMISC::CVector& front, const VXMISC::CVector& up) override;
	void getOrientation(VXMISC::CVector& front, VXMISC::CVector& up) const override;
	void setGain(float gain) override;
	float getGain() const override;

private:
	VXMISC::CVector _Pos, _Vel;
	VXMISC::CVector _Front{0.f, 1.f, 0.f}, _Up{0.f, 0.f, 1.f};
	float _Gain = 1.f;
};

class CSoundDriverAL : public ISoundDriver
{
public:
	explicit CSoundDriverAL(IStringMapperProvider* provider);
	~CSoundDriverAL() override;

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
	void startBench() override {}
	void endBench() override {}
	void displayBench(VXMISC::CLog*) override {}
	IMusicChannel* createMusicChannel() override { return nullptr; }
	// The file's artist and title tags, through the sound module's decoders.
	bool getMusicInfo(const std::string& filepath, std::string& artist, std::string& title) override;
	uint32 extendedQuery(uint32) override { return 0; }

	bool hasEffects() const { return _Efx; }
	IStringMapperProvider* getProvider() const { return _Provider; }
	void forget(CSourceAL* source);

	// The engine's axes (z up) to the library's (y up).
	static void toAL(const VXMISC::CVector& v, ALfloat out[3])
	{
		out[0] = v.x;
		out[1] = v.z;
		out[2] = -v.y;
	}

private:
	IStringMapperProvider* _Provider;
	ALCdevice* _Device = nullptr;
	ALCcontext* _Context = nullptr;
	std::string _DeviceName;
	uint32 _Options = 0;
	bool _Efx = false;
	std::mutex _SourcesLock;
	std::set<CSourceAL*> _Sources;
};

} // namespace VXSOUND

#endif
