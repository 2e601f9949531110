/*
 * Simulates a sound driver without any device: voices, buffers, the listener and music hold their
 * settings in memory, and playback is worked out from a clock. A shared control object records
 * calls, supplies the time and holds the switches that make operations fail or give canned
 * answers. Buffers give their duration from size and format, and a voice compares that with the
 * time since it started to know whether it still plays. Deferred positions and velocities wait in
 * each voice until the driver commits them, which also closes a frame of the call log. Locks are
 * taken in one order: the driver's voice list, then a voice, then a buffer or the control.
 */
#include "sound_driver_null.h"

#include "../buffer_duration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyx/misc/log.h"

using namespace VXMISC;

namespace VXSOUND
{

// ---- control ----

void CNullSoundControl::setClock(ITimerSource* clock)
{
	std::lock_guard<std::mutex> guard(_Lock);
	_Clock = clock;
}

// Milliseconds from the clock that was set, or the local time when there is none. The pointer is
// copied under the lock and the clock called after it is released, so a clock that calls back into
// the control does not block on this non-recursive mutex.
uint64 CNullSoundControl::now() const
{
	ITimerSource* clock;
	{
		std::lock_guard<std::mutex> guard(_Lock);
		clock = _Clock;
	}
	return clock ? clock->milliseconds() : uint64(CTime::getLocalTime());
}

void CNullSoundControl::log(const char* name, const void* object, std::vector<double> args, std::string text)
{
	std::lock_guard<std::mutex> guard(_Lock);
	_Calls.push_back({name, object, std::move(args), std::move(text)});
}

// Closes a frame in the log and drops the frame before it, so the log holds the last closed frame
// and the one under way. With two old entries and _FrameStart at 2, then B and C logged, the first
// two are erased, the commit is added, and B, C, commit remain with _FrameStart at 3.
void CNullSoundControl::logFrameEnd(const void* driver)
{
	std::lock_guard<std::mutex> guard(_Lock);
	// With KeepAllCalls set nothing is erased, yet _FrameStart still moves on; once the flag is
	// cleared, the next frame end drops all that was kept before the last commit.
	if (!KeepAllCalls)
		_Calls.erase(_Calls.begin(), _Calls.begin() + std::ptrdiff_t(std::min(_FrameStart, _Calls.size())));
	_Calls.push_back({"commit3DChanges", driver, {}, {}});
	_FrameStart = _Calls.size();
}

std::vector<CNullSoundCall> CNullSoundControl::calls() const
{
	std::lock_guard<std::mutex> guard(_Lock);
	return _Calls;
}

// Copies of the calls whose name matches exactly, oldest first; an empty list when there are none.
std::vector<CNullSoundCall> CNullSoundControl::calls(const std::string& name) const
{
	std::lock_guard<std::mutex> guard(_Lock);
	std::vector<CNullSoundCall> found;
	for (const CNullSoundCall& c : _Calls)
		if (c.Name == name)
			found.push_back(c);
	return found;
}

void CNullSoundControl::clearCalls()
{
	std::lock_guard<std::mutex> guard(_Lock);
	_Calls.clear();
	// Goes with the clearing: a start left over from the old entries would make the next frame end
	// erase calls of the current frame.
	_FrameStart = 0;
}

// Brings the control back to its defaults between uses. The lock covers the clock and the log,
// which log() and now() use from the drivers' calls; living drivers and voices are not touched and
// keep their own state.
void CNullSoundControl::reset()
{
	{
		std::lock_guard<std::mutex> guard(_Lock);
		_Clock = nullptr;
		_Calls.clear();
		_FrameStart = 0;
		KeepAllCalls = false;
	}
	MaxSources = 32;
	// A negative limit means no limit: createSource() compares only from 0 up.
	SourceLimit = -1;
	RefusedOptions = 0;
	InitDeviceThrows = false;
	NoReverb = false;
	PlayFails = false;
	MusicMode = MusicNone;
	MusicLength = 1000;
	Devices = {"Null device"};
	MusicInfoFound = false;
	MusicArtist.clear();
	MusicTitle.clear();
	ExtendedQueryAnswer = 0;
	StartBenchCount = EndBenchCount = DisplayBenchCount = 0;
}

// ---- buffer ----

CNullSoundBuffer::CNullSoundBuffer(CNullSoundControl& control) : _Control(control) {}

// The record holds the address as an identity to compare with earlier calls; the object behind it
// is gone once this returns.
CNullSoundBuffer::~CNullSoundBuffer()
{
	_Control.log("deleteBuffer", this);
}

void CNullSoundBuffer::setName(TStringId name)
{
	std::lock_guard<std::mutex> guard(_Lock);
	_Name = name;
}

TStringId CNullSoundBuffer::getName() const
{
	std::lock_guard<std::mutex> guard(_Lock);
	return _Name;
}

void CNullSoundBuffer::setFormat(TBufferFormat format, uint8 channels, uint8 bitsPerSample, uint32 frequency)
{
	// Logged before the buffer's own lock is taken, and refused or repeated values are recorded
	// like others. The arguments stand in the order of the parameters, all as doubles.
	_Control.log("setFormat", this, {double(format), double(channels), double(bitsPerSample), double(frequency)});
	std::lock_guard<std::mutex> guard(_Lock);
	_Format = format;
	_Channels = channels;
	_Bits = bitsPerSample;
	_Frequency = frequency;
}

void CNullSoundBuffer::getFormat(TBufferFormat& format, uint8& channels, uint8& bitsPerSample, uint32& frequency) const
{
	std::lock_guard<std::mutex> guard(_Lock);
	format = _Format;
	channels = _Channels;
	bitsPerSample = _Bits;
	frequency = _Frequency;
}

void CNullSoundBuffer::setStorageMode(uint32 mode)
{
	_Control.log("setStorageMode", this, {double(mode)});
	std::lock_guard<std::mutex> guard(_Lock);
	_StorageMode = mode;
}

uint32 CNullSoundBuffer::getStorageMode() const
{
	std::lock_guard<std::mutex> guard(_Lock);
	return _StorageMode;
}

// Gives a zeroed staging block, apart from the data in use, which stays as it is until unlock().
// The mutex is released on return, so it does not guard the caller's writes; the pointer holds
// until the next lock() or unlock().
uint8* CNullSoundBuffer::lock(uint32 capacity)
{
	std::lock_guard<std::mutex> guard(_Lock);
	// At least one byte, so that a capacity of 0 still gives a pointer that is not null.
	_LockData.assign(std::max<uint32>(capacity, 1), 0);
	return _LockData.data();
}

// Takes the first bytes of the staging block as the buffer's content. After lock(100), unlock(40)
// keeps 40 bytes and unlock(500) keeps 100. A size of 0, or no block locked, leaves the buffer
// empty and not loaded.
bool CNullSoundBuffer::unlock(uint32 size)
{
	std::lock_guard<std::mutex> guard(_Lock);
	size = std::min<uint32>(size, uint32(_LockData.size()));
	_Data.assign(_LockData.begin(), _LockData.begin() + size);
	_LockData.clear();
	_Loaded = size > 0;
	return true;
}

bool CNullSoundBuffer::fill(const uint8* data, uint32 size)
{
	_Control.log("fill", this, {double(size)});
	std::lock_guard<std::mutex> guard(_Lock);
	// A null pointer with a size is refused and the earlier content stays; a size of 0 is accepted
	// and counts as loaded.
	if (size && !data)
		return false;
	_Data.assign(data, data + size);
	_Loaded = true;
	return true;
}

uint32 CNullSoundBuffer::getSize() const
{
	std::lock_guard<std::mutex> guard(_Lock);
	return uint32(_Data.size());
}

// Milliseconds, from the stored size and the format set last: 44100 bytes of 16-bit mono at 22050
// Hz are 22050 samples, so 1000 ms. Without a usable format it is 0, and a voice playing the
// buffer ends at once.
float CNullSoundBuffer::getDuration() const
{
	std::lock_guard<std::mutex> guard(_Lock);
	return bufferDurationMs(uint32(_Data.size()), _Format, _Channels, _Bits, _Frequency);
}

bool CNullSoundBuffer::isStereo() const
{
	std::lock_guard<std::mutex> guard(_Lock);
	return _Channels > 1;
}

bool CNullSoundBuffer::isBufferLoaded() const
{
	std::lock_guard<std::mutex> guard(_Lock);
	return _Loaded;
}

std::vector<uint8> CNullSoundBuffer::getData() const
{
	std::lock_guard<std::mutex> guard(_Lock);
	return _Data;
}

// ---- reverb ----

CNullSoundReverb::~CNullSoundReverb()
{
	_Control.log("deleteReverbEffect", this);
}

void CNullSoundReverb::setEnvironment(const CReverbEnvironment& e, float roomSize)
{
	// Ten fields of the environment, then the room size as the eleventh argument.
	_Control.log("setEnvironment", this,
	             {e.Room, e.RoomHF, e.DecayTime, e.DecayHFRatio, e.Reflections, e.ReflectionsDelay, e.Reverb,
	              e.ReverbDelay, e.Diffusion, e.Density, roomSize});
	Environment = e;
	RoomSize = roomSize;
}

// ---- source ----

CNullSoundSource::CNullSoundSource(CNullSoundDriver* driver, CNullSoundControl& control)
    : _Driver(driver), _Control(control)
{
}

CNullSoundSource::~CNullSoundSource()
{
	_Control.log("deleteSource", this);
	// The voice list's lock is taken before a voice's everywhere: leave the list first.
	CNullSoundDriver* driver;
	{
		// The pointer is copied and this lock released before forget() takes the list's lock.
		// commit3DChanges() holds the list while it locks each voice, so holding both here in the
		// other order could deadlock.
		std::lock_guard<std::recursive_mutex> guard(_Lock);
		driver = _Driver;
	}
	// Null once the driver has been destroyed first: there is no list left to leave.
	if (driver)
		driver->forget(this);
}

// Called by the driver's destructor under the list's lock, for voices that outlive it. They go on
// logging and playing through the control.
void CNullSoundSource::detachDriver()
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_Driver = nullptr;
}

void CNullSoundSource::setStreaming(bool streaming)
{
	_Control.log("setStreaming", this, {double(streaming)});
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_Streaming = streaming;
	// Setting either mode drops the queued buffers, even when the mode does not change.
	_Queue.clear();
}

void CNullSoundSource::setStaticBuffer(IBuffer* buffer)
{
	_Control.log("setStaticBuffer", this, {}, buffer ? "buffer" : "null");
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_StaticBuffer = buffer;
}

void CNullSoundSource::submitStreamingBuffer(IBuffer* buffer)
{
	_Control.log("submitStreamingBuffer", this);
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	if (!buffer)
		return;
	// Finished buffers leave the queue first. Otherwise one that has already played out would hide
	// that the queue is empty, and the new buffer would be timed from the old one's end instead of
	// from now.
	advance();
	if (_Queue.empty())
		_FrontStart = _Control.now();
	_Queue.push_back(buffer);
}

uint32 CNullSoundSource::countStreamingBuffers() const
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	// Brings the queue up to date before counting, so polling the count is enough to see played
	// buffers leave it.
	advance();
	return uint32(_Queue.size());
}

void CNullSoundSource::setLooping(bool looping)
{
	_Control.log("setLooping", this, {double(looping)});
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_Looping = looping;
}

// Starts from the beginning, also when already playing. A static voice needs a loaded buffer; a
// streaming one may start with an empty queue, but the next advance() then stops it. A refused
// start leaves the state as it was.
bool CNullSoundSource::play()
{
	_Control.log("play", this);
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	if (_Control.PlayFails)
		return false;
	if (!_Streaming && (!_StaticBuffer || !_StaticBuffer->isBufferLoaded()))
		return false;
	_PlayTime = _Control.now();
	_FrontStart = _PlayTime;
	_Playing = true;
	return true;
}

void CNullSoundSource::stop()
{
	_Control.log("stop", this);
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_Playing = false;
	// Queued buffers are dropped, while a static buffer stays set and can be played again.
	if (_Streaming)
		_Queue.clear();
}

// Brings the playing state up to the clock. There is no thread behind it: the state changes when a
// query or a submit calls this, and the caller must hold _Lock. It is const, as the const queries
// need it.
void CNullSoundSource::advance() const
{
	if (!_Playing)
		return;
	const uint64 now = _Control.now();
	if (_Streaming)
	{
		// Buffers play one after the other; the voice stops when the queue runs dry.
		while (!_Queue.empty())
		{
			// Rounded up to the clock's whole milliseconds: a buffer of 10.2 ms lasts 11.
			const uint64 length = uint64(std::ceil(_Queue.front()->getDuration()));
			if (now < _FrontStart + length)
				break;
			// Moved by the buffer's length, not set to now, so late polling adds no gap. With
			// buffers of 100 and 50 ms and a start at 1000, a call at 1120 drops the first, moves
			// the start to 1100 and keeps the second until 1150.
			_FrontStart += length;
			_Queue.pop_front();
		}
		if (_Queue.empty())
			_Playing = false;
	}
	else if (!_Looping)
	{
		// Without a buffer the length is 0 and the voice stops here. A looping static voice does
		// not reach this and plays until stop().
		const float length = _StaticBuffer ? _StaticBuffer->getDuration() : 0.f;
		if (double(now - _PlayTime) >= double(length))
			_Playing = false;
	}
}

bool CNullSoundSource::isPlaying() const
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	advance();
	return _Playing;
}

bool CNullSoundSource::isStopped() const
{
	return !isPlaying();
}

// Milliseconds since play(); for a streaming voice this runs across its buffers, not from the
// start of the front one.
uint32 CNullSoundSource::getTime()
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	if (!_Playing)
		return 0;
	return uint32(_Control.now() - _PlayTime);
}

// A deferred position waits for commit(), and getPos() gives the old one until then.
void CNullSoundSource::setPos(const CVector& pos, bool deferred)
{
	_Control.log("setPos", this, {pos.x, pos.y, pos.z, double(deferred)});
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	if (deferred)
	{
		_PendingPos = pos;
		_HasPendingPos = true;
	}
	else
	{
		_Pos = pos;
		// An immediate position cancels a waiting one; otherwise the next commit() would put the
		// older value back over it.
		_HasPendingPos = false;
	}
}

void CNullSoundSource::setVelocity(const CVector& vel, bool deferred)
{
	_Control.log("setVelocity", this, {vel.x, vel.y, vel.z, double(deferred)});
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	if (deferred)
	{
		_PendingVel = vel;
		_HasPendingVel = true;
	}
	else
	{
		_Vel = vel;
		_HasPendingVel = false;
	}
}

// Called for each voice by commit3DChanges() under the list's lock. Values without a pending
// change stay, and the flags are cleared so that one change is applied once.
void CNullSoundSource::commit()
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	if (_HasPendingPos)
		_Pos = _PendingPos;
	if (_HasPendingVel)
		_Vel = _PendingVel;
	_HasPendingPos = _HasPendingVel = false;
}

void CNullSoundSource::setDirection(const CVector& dir)
{
	_Control.log("setDirection", this, {dir.x, dir.y, dir.z});
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_Dir = dir;
}

void CNullSoundSource::setGain(float gain)
{
	_Control.log("setGain", this, {gain});
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_Gain = gain;
}

void CNullSoundSource::setPitch(float pitch)
{
	_Control.log("setPitch", this, {pitch});
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_Pitch = pitch;
}

void CNullSoundSource::setSourceRelativeMode(bool relative)
{
	_Control.log("setSourceRelativeMode", this, {double(relative)});
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_Relative = relative;
}

void CNullSoundSource::setMinMaxDistances(float mindist, float maxdist, bool deferred)
{
	_Control.log("setMinMaxDistances", this, {mindist, maxdist, double(deferred)});
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_MinDist = mindist;
	_MaxDist = maxdist;
}

void CNullSoundSource::setCone(float innerAngle, float outerAngle, float outerGain)
{
	_Control.log("setCone", this, {innerAngle, outerAngle, outerGain});
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_ConeInner = innerAngle;
	_ConeOuter = outerAngle;
	_ConeOuterGain = outerGain;
}

void CNullSoundSource::setAlpha(double alpha)
{
	_Control.log("setAlpha", this, {alpha});
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_Alpha = alpha;
}

void CNullSoundSource::setEffect(IReverbEffect* reverb)
{
	_Control.log("setEffect", this, {}, reverb ? "reverb" : "null");
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_Effect = reverb;
}

CVector CNullSoundSource::getPos() const
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	return _Pos;
}

CVector CNullSoundSource::getVelocity() const
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	return _Vel;
}

float CNullSoundSource::getGain() const
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	return _Gain;
}

float CNullSoundSource::getPitch() const
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	return _Pitch;
}

IReverbEffect* CNullSoundSource::getEffect() const
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	return _Effect;
}

// ---- listener ----

CNullSoundListener::~CNullSoundListener()
{
	_Control.log("deleteListener", this);
}

void CNullSoundListener::setPos(const CVector& pos)
{
	// The listener's calls carry their own prefix, so a search of the log for "setPos" finds the
	// voices' calls alone.
	_Control.log("listenerSetPos", this, {pos.x, pos.y, pos.z});
	_Pos = pos;
}

const CVector& CNullSoundListener::getPos() const
{
	return _Pos;
}

void CNullSoundListener::setVelocity(const CVector& vel)
{
	_Control.log("listenerSetVelocity", this, {vel.x, vel.y, vel.z});
	_Vel = vel;
}

void CNullSoundListener::getVelocity(CVector& vel) const
{
	vel = _Vel;
}

void CNullSoundListener::setOrientation(const CVector& front, const CVector& up)
{
	_Control.log("listenerSetOrientation", this, {front.x, front.y, front.z, up.x, up.y, up.z});
	_Front = front;
	_Up = up;
}

void CNullSoundListener::getOrientation(CVector& front, CVector& up) const
{
	front = _Front;
	up = _Up;
}

void CNullSoundListener::setGain(float gain)
{
	_Control.log("listenerSetGain", this, {gain});
	_Gain = gain;
}

float CNullSoundListener::getGain() const
{
	return _Gain;
}

// ---- music channel ----

CNullMusicChannel::~CNullMusicChannel()
{
	_Control.log("deleteMusicChannel", this);
}

// Restarts the channel's clock and reports success without opening the file; the path is kept for
// the log and for getLength().
bool CNullMusicChannel::play(const std::string& filepath, bool async, bool loop)
{
	_Control.log("musicPlay", this, {double(async), double(loop)}, filepath);
	File = filepath;
	_Playing = true;
	_Paused = false;
	_Loop = loop;
	_Start = _Control.now();
	return true;
}

void CNullMusicChannel::stop()
{
	_Control.log("musicStop", this);
	_Playing = false;
}

void CNullMusicChannel::reset()
{
	_Control.log("musicReset", this);
	_Playing = false;
	// Unlike stop(), this forgets the file too, after which getLength() gives 0.
	File.clear();
}

void CNullMusicChannel::pause()
{
	_Control.log("musicPause", this);
	// A second pause is logged but ignored: moving _PausedAt would count the time between the two
	// as played.
	if (_Playing && !_Paused)
	{
		_Paused = true;
		_PausedAt = _Control.now();
	}
}

void CNullMusicChannel::resume()
{
	_Control.log("musicResume", this);
	if (_Paused)
	{
		_Paused = false;
		// Shifts the start by the length of the pause. Started at 1000, paused at 1300 and resumed
		// at 1800, the start becomes 1500, so 300 ms have been played as before the pause.
		_Start += _Control.now() - _PausedAt;
	}
}

bool CNullMusicChannel::isEnded()
{
	if (!_Playing)
		return true;
	// A looping or paused channel has not ended, however much time has passed.
	if (_Loop || _Paused)
		return false;
	return _Control.now() - _Start >= _Control.MusicLength;
}

bool CNullMusicChannel::isLoadingAsync()
{
	return false;
}

float CNullMusicChannel::getLength()
{
	// Seconds, while MusicLength is in milliseconds: 1000 gives 1.
	return File.empty() ? 0.f : float(_Control.MusicLength) / 1000.f;
}

void CNullMusicChannel::setVolume(float gain)
{
	_Control.log("musicSetVolume", this, {gain});
	Volume = gain;
}

// ---- driver ----

const char* CNullSoundDriver::ProfileLine = "\tNull sound driver: no device, calls recorded\n";

CNullSoundDriver::CNullSoundDriver(IStringMapperProvider* provider, CNullSoundControl& control)
    : _Provider(provider), _Control(control)
{
	_Control.log("createDriver", this);
}

// Voices are detached, not deleted; they remain their holders' to delete, and no longer call
// forget() on this driver.
CNullSoundDriver::~CNullSoundDriver()
{
	_Control.log("deleteDriver", this);
	std::lock_guard<std::mutex> guard(_SourcesLock);
	for (CNullSoundSource* s : _Sources)
		s->detachDriver();
	_Sources.clear();
}

void CNullSoundDriver::forget(CNullSoundSource* source)
{
	std::lock_guard<std::mutex> guard(_SourcesLock);
	_Sources.erase(source);
}

void CNullSoundDriver::getDevices(std::vector<std::string>& devices)
{
	_Control.log("getDevices", this);
	devices = _Control.Devices;
}

void CNullSoundDriver::initDevice(const std::string& device, uint32 options)
{
	_Control.log("initDevice", this, {double(options)}, device);
	// Thrown after the call is logged and before the device and options are stored.
	if (_Control.InitDeviceThrows)
		throw ESoundDriver("Null sound driver: no sound device");
	_Device = device;
	_Options = options;
}

// True when all the asked bits were given to initDevice() and none of them is refused. With
// options 5, asking for 4 gives true, and false once RefusedOptions holds 4; asking for 0 gives
// true.
bool CNullSoundDriver::getOption(uint32 option)
{
	return (_Options & option) == option && !(_Control.RefusedOptions & option);
}

void CNullSoundDriver::commit3DChanges()
{
	// The frame is closed in the log first; the voices' commits add no entries of their own.
	_Control.logFrameEnd(this);
	std::lock_guard<std::mutex> guard(_SourcesLock);
	for (CNullSoundSource* s : _Sources)
		s->commit();
}

IListener* CNullSoundDriver::createListener()
{
	_Control.log("createListener", this);
	return new CNullSoundListener(_Control);
}

ISource* CNullSoundDriver::createSource()
{
	_Control.log("createSource", this);
	// The count is of voices made by this driver, and forget() does not lower it: with a limit of
	// 2 the third call throws even if the first voice was deleted. The sign is tested before the
	// cast, which would turn -1 into a huge limit.
	if (_Control.SourceLimit >= 0 && _SourcesMade >= uint32(_Control.SourceLimit))
		throw ESoundDriver("Null sound driver: no more voices");
	++_SourcesMade;
	auto* source = new CNullSoundSource(this, _Control);
	std::lock_guard<std::mutex> guard(_SourcesLock);
	_Sources.insert(source);
	return source;
}

IBuffer* CNullSoundDriver::createBuffer()
{
	_Control.log("createBuffer", this);
	return new CNullSoundBuffer(_Control);
}

IReverbEffect* CNullSoundDriver::createReverbEffect()
{
	_Control.log("createReverbEffect", this);
	// Callers get null here, not an exception, when reverb is switched off.
	if (_Control.NoReverb)
		return nullptr;
	return new CNullSoundReverb(_Control);
}

uint32 CNullSoundDriver::countMaxSources()
{
	return _Control.MaxSources;
}

void CNullSoundDriver::writeProfile(std::string& out)
{
	out += ProfileLine;
}

void CNullSoundDriver::startBench()
{
	++_Control.StartBenchCount;
}

void CNullSoundDriver::endBench()
{
	++_Control.EndBenchCount;
}

void CNullSoundDriver::displayBench(CLog* log)
{
	++_Control.DisplayBenchCount;
	if (log)
		log->displayRawLine("Null sound driver: %u bench runs", _Control.EndBenchCount);
}

IMusicChannel* CNullSoundDriver::createMusicChannel()
{
	_Control.log("createMusicChannel", this);
	// In the other music modes there is no channel, and the caller gets null.
	if (_Control.MusicMode == CNullSoundControl::MusicRecording)
		return new CNullMusicChannel(_Control);
	return nullptr;
}

bool CNullSoundDriver::getMusicInfo(const std::string& filepath, std::string& artist, std::string& title)
{
	_Control.log("getMusicInfo", this, {}, filepath);
	// Not found leaves artist and title as the caller had them. The answer comes from the
	// control's settings; the file is not read.
	if (!_Control.MusicInfoFound)
		return false;
	artist = _Control.MusicArtist;
	title = _Control.MusicTitle;
	return true;
}

uint32 CNullSoundDriver::extendedQuery(uint32 query)
{
	_Control.log("extendedQuery", this, {double(query)});
	return _Control.ExtendedQueryAnswer;
}

} // namespace VXSOUND
