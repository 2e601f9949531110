/*
 * Plays the engine's sounds through OpenAL. The driver opens one device and context in initDevice
 * and then hands out buffers, voices, a listener and, when the effects extension loads, reverbs.
 * Sample data goes through a buffer's upload into the library, and voices attach or queue the
 * buffers by id. Deferred positions and velocities wait in each voice until commit3DChanges, which
 * also works out the distance gain when the manual rolloff is on. The driver's voice list and each
 * voice have their own lock, taken in that order.
 */
#include "sound_driver_al.h"

#include <AL/efx.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../buffer_duration.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/time_vx.h"
#include "vyx/sound/audio_decoder.h"

using namespace VXMISC;

namespace VXSOUND
{

namespace
{

// The effects extension's entry points, found when a device with the extension opens.
LPALGENEFFECTS pGenEffects;
LPALDELETEEFFECTS pDeleteEffects;
LPALEFFECTI pEffecti;
LPALEFFECTF pEffectf;
LPALGENAUXILIARYEFFECTSLOTS pGenAuxiliaryEffectSlots;
LPALDELETEAUXILIARYEFFECTSLOTS pDeleteAuxiliaryEffectSlots;
LPALAUXILIARYEFFECTSLOTI pAuxiliaryEffectSloti;

// ALSA's handler of its error lines for one thread, and its setter, which gives the one before.
using TAlsaLineHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                  va_list args);
using TAlsaSetLocalHandler = TAlsaLineHandler (*)(TAlsaLineHandler handler);

// ALSA gives either 0 or a negative errno as the error, hence the abs before strerror; with 0 the
// suffix is left empty. A message longer than the array is cut, still terminated.
void alsaLineToLog(const char* file, int line, const char* function, int error, const char* format, va_list args)
{
	char text[512];
	std::vsnprintf(text, sizeof(text), format, args);
	vxdebug("ALSA: %s:%d:(%s) %s%s%s", file, line, function, text, error ? ": " : "",
	        error ? std::strerror(std::abs(error)) : "");
}

// While the library probes or opens devices, the sound libraries' own lines stay off the program's
// standard error: ALSA's (the library's back end on Linux) go into the debug log through ALSA's
// handler for this thread, the one before put back after; the library's own log level, which it
// reads once, at its first device opened, is "none" unless the user set one (ALSOFT_LOGLEVEL).
// One at a time: the level is the process's environment.
class CLibrariesQuiet
{
public:
	CLibrariesQuiet() : _Lock(lock())
	{
		// Only a level set here is remembered in _LevelSet, so the destructor never removes one
		// the user chose.
		if (!std::getenv(LevelVariable))
			_LevelSet = ::setenv(LevelVariable, "0", 0) == 0;
		// Where ALSA or this function is absent, both pointers stay null and only the log level is
		// handled; probing goes on as usual.
		_Alsa = ::dlopen("libasound.so.2", RTLD_LAZY);
		_SetLocal = _Alsa ? reinterpret_cast<TAlsaSetLocalHandler>(::dlsym(_Alsa, "snd_lib_error_set_local")) : nullptr;
		if (_SetLocal)
			_Previous = _SetLocal(&alsaLineToLog);
	}
	~CLibrariesQuiet()
	{
		// The handler goes back before dlclose, while the library holding the setter is sure to be
		// loaded. It is a per-thread setting, so the object must end on the thread that made it,
		// as a local variable does.
		if (_SetLocal)
			_SetLocal(_Previous);
		if (_Alsa)
			::dlclose(_Alsa);
		if (_LevelSet)
			::unsetenv(LevelVariable);
	}
	CLibrariesQuiet(const CLibrariesQuiet&) = delete;
	CLibrariesQuiet& operator=(const CLibrariesQuiet&) = delete;

private:
	static constexpr const char* LevelVariable = "ALSOFT_LOGLEVEL";
	static std::mutex& lock()
	{
		static std::mutex m;
		return m;
	}
	// Declared first so that it is taken before the environment is touched and released last,
	// after the destructor's body has put everything back.
	std::lock_guard<std::mutex> _Lock;
	void* _Alsa = nullptr;
	TAlsaSetLocalHandler _SetLocal = nullptr;
	TAlsaLineHandler _Previous = nullptr;
	bool _LevelSet = false;
};

// On failure the pointer is left null and the result is false.
template <class T> bool loadProc(T& proc, const char* name)
{
	proc = reinterpret_cast<T>(alGetProcAddress(name));
	return proc != nullptr;
}

// Needs a current context, so initDevice calls it after alcMakeContextCurrent. It stops at the
// first name not found, leaving later pointers unset; the driver then keeps _Efx false, and that
// flag is what guards the use of these pointers.
bool loadEffectProcs()
{
	return loadProc(pGenEffects, "alGenEffects") && loadProc(pDeleteEffects, "alDeleteEffects") &&
	       loadProc(pEffecti, "alEffecti") && loadProc(pEffectf, "alEffectf") &&
	       loadProc(pGenAuxiliaryEffectSlots, "alGenAuxiliaryEffectSlots") &&
	       loadProc(pDeleteAuxiliaryEffectSlots, "alDeleteAuxiliaryEffectSlots") &&
	       loadProc(pAuxiliaryEffectSloti, "alAuxiliaryEffectSloti");
}

// Gives 0 for whatever the library cannot take directly, which upload treats as a refusal. ADPCM
// gets 0 too, as upload decodes it before coming here.
ALenum alFormatOf(IBuffer::TBufferFormat format, uint8 channels, uint8 bits)
{
	if (format != IBuffer::FormatPCM)
		return 0;
	if (channels == 1 && bits == 8)
		return AL_FORMAT_MONO8;
	if (channels == 1 && bits == 16)
		return AL_FORMAT_MONO16;
	if (channels == 2 && bits == 8)
		return AL_FORMAT_STEREO8;
	if (channels == 2 && bits == 16)
		return AL_FORMAT_STEREO16;
	return 0;
}

// Turns decibels into a linear amplitude held within the effect's limits: 0 dB gives 1, -20 dB
// gives 0.1, and +20 dB gives 10 before the clamp.
float gainOfDb(float db, float lo, float hi)
{
	return std::clamp(std::pow(10.f, db / 20.f), lo, hi);
}

} // namespace

// ---- buffer ----

CBufferAL::CBufferAL()
{
	alGenBuffers(1, &_Id);
}

CBufferAL::~CBufferAL()
{
	if (_Id)
		alDeleteBuffers(1, &_Id);
}

void CBufferAL::setName(TStringId name)
{
	std::lock_guard<std::mutex> guard(_Lock);
	_Name = name;
}

TStringId CBufferAL::getName() const
{
	std::lock_guard<std::mutex> guard(_Lock);
	return _Name;
}

void CBufferAL::setFormat(TBufferFormat format, uint8 channels, uint8 bitsPerSample, uint32 frequency)
{
	std::lock_guard<std::mutex> guard(_Lock);
	_Format = format;
	_Channels = channels;
	_Bits = bitsPerSample;
	_Frequency = frequency;
}

void CBufferAL::getFormat(TBufferFormat& format, uint8& channels, uint8& bitsPerSample, uint32& frequency) const
{
	std::lock_guard<std::mutex> guard(_Lock);
	format = _Format;
	channels = _Channels;
	bitsPerSample = _Bits;
	frequency = _Frequency;
}

void CBufferAL::setStorageMode(uint32)
{
	// The library keeps its own copy whatever the mode.
}

uint8* CBufferAL::lock(uint32 capacity)
{
	std::lock_guard<std::mutex> guard(_Lock);
	// At least one byte, so that the pointer is not null even for a capacity of 0. It holds until
	// unlock or the next lock; the mutex is not kept in between.
	_LockData.assign(std::max<uint32>(capacity, 1), 0);
	return _LockData.data();
}

// Callers hold _Lock, which is not recursive. The library copies the data during alBufferData, so
// the source memory may go right after. On failure _Size and _Loaded keep their former values.
bool CBufferAL::upload(const uint8* data, uint32 size)
{
	if (_Format == FormatADPCM)
	{
		// The library plays 16-bit PCM: the engine's ADPCM is decoded as it arrives.
		if (!_Frequency)
			return false;
		std::vector<VXMISC::sint16> pcm;
		if (size && !IBuffer::convertToMono16PCM(data, size, pcm, FormatADPCM, 1, 16))
			return false;
		// The library keeps the first error until it is read, so an old one is cleared here or it
		// would be taken for a failure of the upload.
		alGetError();
		alBufferData(_Id, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * 2), ALsizei(_Frequency));
		if (alGetError() != AL_NO_ERROR)
			return false;
		// The size kept is that of the ADPCM data, not of the decoded samples, because getDuration
		// passes it on together with the ADPCM format.
		_Size = size;
		_Loaded = size > 0;
		return true;
	}
	const ALenum format = alFormatOf(_Format, _Channels, _Bits);
	if (!format || !_Frequency)
		return false;
	// Whole sample frames only.
	const uint32 frame = uint32(_Channels) * _Bits / 8;
	// The frame is not 0 here, since alFormatOf let through only 1 or 2 channels of 8 or 16 bits.
	// For 16-bit stereo a frame is 4 bytes, so 1023 bytes become 1020.
	size -= size % frame;
	alGetError();
	alBufferData(_Id, format, data, ALsizei(size), ALsizei(_Frequency));
	if (alGetError() != AL_NO_ERROR)
		return false;
	_Size = size;
	_Loaded = size > 0;
	return true;
}

bool CBufferAL::unlock(uint32 size)
{
	std::lock_guard<std::mutex> guard(_Lock);
	// A caller may report more than it locked; the clamp keeps the upload inside the block.
	// Without a lock before it the size becomes 0.
	size = std::min<uint32>(size, uint32(_LockData.size()));
	const bool ok = upload(_LockData.data(), size);
	_LockData.clear();
	return ok;
}

bool CBufferAL::fill(const uint8* data, uint32 size)
{
	std::lock_guard<std::mutex> guard(_Lock);
	if (size && !data)
		return false;
	return upload(data, size);
}

uint32 CBufferAL::getSize() const
{
	std::lock_guard<std::mutex> guard(_Lock);
	return _Size;
}

float CBufferAL::getDuration() const
{
	std::lock_guard<std::mutex> guard(_Lock);
	return bufferDurationMs(_Size, _Format, _Channels, _Bits, _Frequency);
}

bool CBufferAL::isStereo() const
{
	std::lock_guard<std::mutex> guard(_Lock);
	return _Channels > 1;
}

bool CBufferAL::isBufferLoaded() const
{
	std::lock_guard<std::mutex> guard(_Lock);
	return _Loaded;
}

// ---- reverb ----

CReverbAL::CReverbAL(CSoundDriverAL& driver) : _Driver(driver)
{
	// Calls through the extension's pointers, so a reverb may be made only once they are loaded;
	// createReverbEffect checks that.
	pGenEffects(1, &_Effect);
	pEffecti(_Effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
	pGenAuxiliaryEffectSlots(1, &_Slot);
}

CReverbAL::~CReverbAL()
{
	// Asks the driver, which therefore has to outlive its reverbs.
	if (!_Driver.hasEffects())
		return;
	pDeleteAuxiliaryEffectSlots(1, &_Slot);
	pDeleteEffects(1, &_Effect);
}

// Levels arrive in decibels and become gains, while times and ratios are only clamped. Each value
// is kept within the extension's range because the library refuses one outside it and would keep
// the old setting.
void CReverbAL::setEnvironment(const CReverbEnvironment& e, float /* roomSize */)
{
	pEffectf(_Effect, AL_REVERB_GAIN, gainOfDb(e.Room, AL_REVERB_MIN_GAIN, AL_REVERB_MAX_GAIN));
	pEffectf(_Effect, AL_REVERB_GAINHF, gainOfDb(e.RoomHF, AL_REVERB_MIN_GAINHF, AL_REVERB_MAX_GAINHF));
	pEffectf(_Effect, AL_REVERB_DECAY_TIME,
	         std::clamp(e.DecayTime, AL_REVERB_MIN_DECAY_TIME, AL_REVERB_MAX_DECAY_TIME));
	pEffectf(_Effect, AL_REVERB_DECAY_HFRATIO,
	         std::clamp(e.DecayHFRatio, AL_REVERB_MIN_DECAY_HFRATIO, AL_REVERB_MAX_DECAY_HFRATIO));
	pEffectf(_Effect, AL_REVERB_REFLECTIONS_GAIN,
	         gainOfDb(e.Reflections, AL_REVERB_MIN_REFLECTIONS_GAIN, AL_REVERB_MAX_REFLECTIONS_GAIN));
	pEffectf(_Effect, AL_REVERB_REFLECTIONS_DELAY,
	         std::clamp(e.ReflectionsDelay, AL_REVERB_MIN_REFLECTIONS_DELAY, AL_REVERB_MAX_REFLECTIONS_DELAY));
	pEffectf(_Effect, AL_REVERB_LATE_REVERB_GAIN,
	         gainOfDb(e.Reverb, AL_REVERB_MIN_LATE_REVERB_GAIN, AL_REVERB_MAX_LATE_REVERB_GAIN));
	pEffectf(_Effect, AL_REVERB_LATE_REVERB_DELAY,
	         std::clamp(e.ReverbDelay, AL_REVERB_MIN_LATE_REVERB_DELAY, AL_REVERB_MAX_LATE_REVERB_DELAY));
	// Diffusion and density come as percentages, the library wants fractions: 75 becomes 0.75.
	pEffectf(_Effect, AL_REVERB_DIFFUSION,
	         std::clamp(e.Diffusion / 100.f, AL_REVERB_MIN_DIFFUSION, AL_REVERB_MAX_DIFFUSION));
	pEffectf(_Effect, AL_REVERB_DENSITY, std::clamp(e.Density / 100.f, AL_REVERB_MIN_DENSITY, AL_REVERB_MAX_DENSITY));
	// The slot takes a copy of the effect's parameters.
	pAuxiliaryEffectSloti(_Slot, AL_EFFECTSLOT_EFFECT, ALint(_Effect));
}

// ---- source ----

CSourceAL::CSourceAL(CSoundDriverAL* driver) : _Driver(driver)
{
	alGenSources(1, &_Id);
}

CSourceAL::~CSourceAL()
{
	// The voice list's lock is taken before a voice's everywhere: leave the list first.
	CSoundDriverAL* driver;
	{
		std::lock_guard<std::recursive_mutex> guard(_Lock);
		driver = _Driver;
	}
	// The voice's own lock is free by now. Holding it while forget waits for the list would
	// deadlock with commit3DChanges, which holds the list and waits for the voice.
	if (driver)
		driver->forget(this);
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	if (_Id)
	{
		alSourceStop(_Id);
		alSourcei(_Id, AL_BUFFER, 0);
		alDeleteSources(1, &_Id);
	}
}

// Called by the driver's destructor. From then on the voice skips forget when it is destroyed, and
// setEffect does nothing.
void CSourceAL::detachDriver()
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_Driver = nullptr;
}

// Detaching the buffer also empties the library's queue and lets the source change between static
// and queued use. The stop comes first because a playing source refuses a change of AL_BUFFER.
void CSourceAL::setStreaming(bool streaming)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	alSourceStop(_Id);
	alSourcei(_Id, AL_BUFFER, 0);
	_Queued.clear();
	_Streaming = streaming;
}

void CSourceAL::setStaticBuffer(IBuffer* buffer)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	alSourceStop(_Id);
	auto* b = dynamic_cast<CBufferAL*>(buffer);
	// A null buffer, one of another driver or one without data leaves the voice with no buffer,
	// and play then gives false.
	alSourcei(_Id, AL_BUFFER, b && b->isBufferLoaded() ? ALint(b->getId()) : 0);
}

// Takes the buffers already played off the library's queue and off _Queued, which mirrors it in
// the same order: with three queued and two processed, one stays. Callers hold _Lock. It is const
// because countStreamingBuffers needs it.
void CSourceAL::reclaim() const
{
	ALint processed = 0;
	alGetSourcei(_Id, AL_BUFFERS_PROCESSED, &processed);
	while (processed-- > 0 && !_Queued.empty())
	{
		ALuint id = 0;
		alSourceUnqueueBuffers(_Id, 1, &id);
		_Queued.pop_front();
	}
}

// Null, foreign and empty buffers are dropped silently, so the count does not grow for them.
void CSourceAL::submitStreamingBuffer(IBuffer* buffer)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	auto* b = dynamic_cast<CBufferAL*>(buffer);
	if (!b || !b->isBufferLoaded())
		return;
	reclaim();
	const ALuint id = b->getId();
	alSourceQueueBuffers(_Id, 1, &id);
	_Queued.push_back(id);
}

uint32 CSourceAL::countStreamingBuffers() const
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	reclaim();
	return uint32(_Queued.size());
}

// A streaming voice never loops: the library does not report the buffers of a looping source as
// processed, so reclaim could not free them. The mode is read at this call, so setStreaming goes
// first.
void CSourceAL::setLooping(bool looping)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	alSourcei(_Id, AL_LOOPING, !_Streaming && looping ? AL_TRUE : AL_FALSE);
}

bool CSourceAL::play()
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	if (!_Streaming)
	{
		// Playing a source without a buffer is no error for the library, so the case is caught
		// here. A streaming voice may start with an empty queue.
		ALint buffer = 0;
		alGetSourcei(_Id, AL_BUFFER, &buffer);
		if (!buffer)
			return false;
	}
	alGetError();
	alSourcePlay(_Id);
	if (alGetError() != AL_NO_ERROR)
		return false;
	_PlayTime = CTime::getLocalTime();
	_Started = true;
	return true;
}

void CSourceAL::stop()
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	alSourceStop(_Id);
	if (_Streaming)
	{
		// Drops what was still queued. A static voice keeps its buffer and can be played again
		// without setStaticBuffer.
		alSourcei(_Id, AL_BUFFER, 0);
		_Queued.clear();
	}
	_Started = false;
}

// A paused source counts as playing, and one that was never started does not.
bool CSourceAL::isPlaying() const
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	ALint state = AL_STOPPED;
	alGetSourcei(_Id, AL_SOURCE_STATE, &state);
	return state == AL_PLAYING || state == AL_PAUSED;
}

bool CSourceAL::isStopped() const
{
	return !isPlaying();
}

// Time on the clock since the last successful play, not a position in the sound, so pitch has no
// effect on it. It is 0 after stop.
uint32 CSourceAL::getTime()
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	return _Started ? uint32(CTime::getLocalTime() - _PlayTime) : 0;
}

void CSourceAL::setPos(const CVector& pos, bool deferred)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	if (deferred)
	{
		_PendingPos = pos;
		_HasPendingPos = true;
		return;
	}
	_Pos = pos;
	// A position set at once cancels a deferred one; otherwise the next commit would move the
	// voice back to the older place.
	_HasPendingPos = false;
	ALfloat v[3];
	CSoundDriverAL::toAL(pos, v);
	alSourcefv(_Id, AL_POSITION, v);
}

void CSourceAL::setVelocity(const CVector& vel, bool deferred)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	if (deferred)
	{
		_PendingVel = vel;
		_HasPendingVel = true;
		return;
	}
	_HasPendingVel = false;
	ALfloat v[3];
	CSoundDriverAL::toAL(vel, v);
	alSourcefv(_Id, AL_VELOCITY, v);
}

// Runs under the driver's list lock. The setters called here take _Lock again, which works because
// it is recursive. The position is applied first, as the distance below is measured from _Pos.
void CSourceAL::commit(const CVector& listenerPos, bool manualRolloff)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	if (_HasPendingPos)
		setPos(_PendingPos, false);
	if (_HasPendingVel)
		setVelocity(_PendingVel, false);
	if (manualRolloff)
	{
		// A relative voice already has its position measured from the listener, so its own length
		// is the distance.
		const float d = _Relative ? _Pos.norm() : (_Pos - listenerPos).norm();
		_DistanceGain = rolloffGain(d, _MinDist, _MaxDist, _Alpha);
		applyGain();
	}
}

// Full gain up to the minimum distance, silence from the maximum on, and between them a blend of a
// linear and an inverse curve weighted by alpha. With distances 5 and 25, a voice at 10 has t =
// 0.25, linear 0.75 and inverse 0.5 * 0.75 = 0.375; alpha 0.5 gives 0.5625. The two early returns
// also ensure that maxdist exceeds mindist at the division.
float CSourceAL::rolloffGain(float distance, float mindist, float maxdist, double alpha)
{
	if (distance <= mindist)
		return 1.f;
	if (distance >= maxdist)
		return 0.f;
	const double a = std::clamp(alpha, 0.0, 1.0);
	const double t = (double(distance) - mindist) / (double(maxdist) - mindist);
	const double linear = 1.0 - t;
	const double inverse = double(mindist) / distance * (1.0 - t);
	return float((1.0 - a) * linear + a * inverse);
}

// Joins the caller's gain and the distance gain, so changing one keeps the other. The library
// refuses a negative gain, hence the floor.
void CSourceAL::applyGain()
{
	alSourcef(_Id, AL_GAIN, std::max(0.f, _Gain * _DistanceGain));
}

void CSourceAL::setDirection(const CVector& dir)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	// A null direction is omnidirectional for the library too.
	ALfloat v[3];
	CSoundDriverAL::toAL(dir, v);
	alSourcefv(_Id, AL_DIRECTION, v);
}

void CSourceAL::setGain(float gain)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_Gain = gain;
	applyGain();
}

void CSourceAL::setPitch(float pitch)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	// The library accepts only pitches above 0, so zero and negative values become a very small
	// one.
	alSourcef(_Id, AL_PITCH, std::max(pitch, 0.0001f));
}

void CSourceAL::setSourceRelativeMode(bool relative)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_Relative = relative;
	alSourcei(_Id, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
}

// The library uses these for its own distance model. Under the manual rolloff that model is off,
// and the stored copies take effect at the next commit.
void CSourceAL::setMinMaxDistances(float mindist, float maxdist, bool)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_MinDist = mindist;
	_MaxDist = maxdist;
	alSourcef(_Id, AL_REFERENCE_DISTANCE, std::max(mindist, 0.f));
	alSourcef(_Id, AL_MAX_DISTANCE, std::max(maxdist, 0.f));
}

// Angles come in radians and the library wants degrees: pi / 2 becomes 90.
void CSourceAL::setCone(float innerAngle, float outerAngle, float outerGain)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	const float toDeg = float(180.0 / M_PI);
	alSourcef(_Id, AL_CONE_INNER_ANGLE, std::clamp(innerAngle * toDeg, 0.f, 360.f));
	alSourcef(_Id, AL_CONE_OUTER_ANGLE, std::clamp(outerAngle * toDeg, 0.f, 360.f));
	alSourcef(_Id, AL_CONE_OUTER_GAIN, std::clamp(outerGain, 0.f, 1.f));
}

void CSourceAL::setAlpha(double alpha)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	_Alpha = alpha;
}

void CSourceAL::setEffect(IReverbEffect* reverb)
{
	std::lock_guard<std::recursive_mutex> guard(_Lock);
	if (!_Driver || !_Driver->hasEffects())
		return;
	auto* r = dynamic_cast<CReverbAL*>(reverb);
	// Uses the voice's first auxiliary send, without a filter. A null reverb disconnects the slot.
	alSource3i(_Id, AL_AUXILIARY_SEND_FILTER, r ? ALint(r->getSlot()) : AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
}

// ---- listener ----

CListenerAL::~CListenerAL() = default;

void CListenerAL::setPos(const CVector& pos)
{
	_Pos = pos;
	ALfloat v[3];
	CSoundDriverAL::toAL(pos, v);
	alListenerfv(AL_POSITION, v);
}

const CVector& CListenerAL::getPos() const
{
	return _Pos;
}

void CListenerAL::setVelocity(const CVector& vel)
{
	_Vel = vel;
	ALfloat v[3];
	CSoundDriverAL::toAL(vel, v);
	alListenerfv(AL_VELOCITY, v);
}

void CListenerAL::getVelocity(CVector& vel) const
{
	vel = _Vel;
}

void CListenerAL::setOrientation(const CVector& front, const CVector& up)
{
	_Front = front;
	_Up = up;
	// One array holds both vectors, as the library expects: front in the first three floats, up in
	// the last three.
	ALfloat v[6];
	CSoundDriverAL::toAL(front, v);
	CSoundDriverAL::toAL(up, v + 3);
	alListenerfv(AL_ORIENTATION, v);
}

void CListenerAL::getOrientation(CVector& front, CVector& up) const
{
	front = _Front;
	up = _Up;
}

// The library gets no negative gain, but getGain returns the value as it was given.
void CListenerAL::setGain(float gain)
{
	_Gain = gain;
	alListenerf(AL_GAIN, std::max(gain, 0.f));
}

float CListenerAL::getGain() const
{
	return _Gain;
}

// ---- driver ----

CSoundDriverAL::CSoundDriverAL(IStringMapperProvider* provider) : _Provider(provider) {}

// Voices are not deleted here, only cut loose, so that one destroyed later does not call a driver
// that is gone. The context is released before it is destroyed, and the device closes last because
// it cannot close while a context of its own exists.
CSoundDriverAL::~CSoundDriverAL()
{
	{
		std::lock_guard<std::mutex> guard(_SourcesLock);
		for (CSourceAL* s : _Sources)
			s->detachDriver();
		_Sources.clear();
	}
	if (_Context)
	{
		if (alcGetCurrentContext() == _Context)
			alcMakeContextCurrent(nullptr);
		alcDestroyContext(_Context);
	}
	if (_Device)
		alcCloseDevice(_Device);
}

void CSoundDriverAL::forget(CSourceAL* source)
{
	std::lock_guard<std::mutex> guard(_SourcesLock);
	_Sources.erase(source);
}

void CSoundDriverAL::getDevices(std::vector<std::string>& devices)
{
	devices.clear();
	const CLibrariesQuiet quiet;
	const ALCchar* list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
	// A list of texts ended by an empty one.
	while (list && *list)
	{
		devices.emplace_back(list);
		// Steps over the name and its terminating zero to the next name, or to the empty text that
		// ends the list.
		list += devices.back().size() + 1;
	}
}

// Works once per driver; a second call throws while the device is open. After a failure both
// handles are null again, so another device can be tried. An empty name asks for the default
// device.
void CSoundDriverAL::initDevice(const std::string& device, uint32 options)
{
	if (_Device)
		throw ESoundDriver("OpenAL: the device is already open");
	{
		const CLibrariesQuiet quiet;
		_Device = alcOpenDevice(device.empty() ? nullptr : device.c_str());
	}
	if (!_Device)
		throw ESoundDriver("OpenAL: cannot open the sound device '" + device + "'");
	_Context = alcCreateContext(_Device, nullptr);
	if (!_Context || !alcMakeContextCurrent(_Context))
	{
		// Read before the cleanup, since the error belongs to the device that is about to close.
		const ALCenum error = alcGetError(_Device);
		if (_Context)
			alcDestroyContext(_Context);
		_Context = nullptr;
		alcCloseDevice(_Device);
		_Device = nullptr;
		throw ESoundDriver("OpenAL: cannot create a context (" + std::string(alcGetString(nullptr, error)) + ")");
	}
	// The library's name for the device, which tells what was opened when the default was asked
	// for.
	const ALCchar* name = alcGetString(_Device, ALC_DEVICE_SPECIFIER);
	_DeviceName = name ? name : device;
	_Efx = alcIsExtensionPresent(_Device, "ALC_EXT_EFX") && loadEffectProcs();
	_Options = options;
	// The option is taken back so that getOption tells the caller there will be no reverb.
	if (!_Efx)
		_Options &= ~uint32(OptionEnvironmentEffects);
	// The manual rolloff is the driver's own distance gain.
	alDistanceModel(_Options & OptionManualRolloff ? AL_NONE : AL_INVERSE_DISTANCE_CLAMPED);
}

// True only if all the bits asked for are set: with options 5, asking for 4 gives true and for 6
// false.
bool CSoundDriverAL::getOption(uint32 option)
{
	return (_Options & option) == option;
}

void CSoundDriverAL::commit3DChanges()
{
	// The position is read back from the library because the driver keeps no pointer to the
	// listener it created.
	ALfloat v[3] = {0, 0, 0};
	alGetListenerfv(AL_POSITION, v);
	// Back from the library's axes to the engine's.
	const CVector listener(v[0], -v[2], v[1]);
	std::lock_guard<std::mutex> guard(_SourcesLock);
	for (CSourceAL* s : _Sources)
		s->commit(listener, _Options & OptionManualRolloff);
}

IListener* CSoundDriverAL::createListener()
{
	return new CListenerAL;
}

ISource* CSoundDriverAL::createSource()
{
	if (!_Context)
		throw ESoundDriver("OpenAL: no device");
	// The constructor cannot report a failure, so the error state is cleared before it and read
	// after it.
	alGetError();
	auto* source = new CSourceAL(this);
	if (alGetError() != AL_NO_ERROR)
	{
		// The list lock must not be held here, because the destructor takes it in forget. Erasing
		// a voice that was never inserted does nothing.
		delete source;
		throw ESoundDriver("OpenAL: no more voices");
	}
	std::lock_guard<std::mutex> guard(_SourcesLock);
	_Sources.insert(source);
	return source;
}

IBuffer* CSoundDriverAL::createBuffer()
{
	return new CBufferAL;
}

// Null means no effects on this device, and callers must expect it.
IReverbEffect* CSoundDriverAL::createReverbEffect()
{
	if (!_Efx)
		return nullptr;
	return new CReverbAL(*this);
}

bool CSoundDriverAL::getMusicInfo(const std::string& filepath, std::string& artist, std::string& title)
{
	return IAudioDecoder::getInfo(filepath, artist, title);
}

// Falls back to 32 when no device is open or the library reports no number.
uint32 CSoundDriverAL::countMaxSources()
{
	ALCint mono = 0;
	if (_Device)
		alcGetIntegerv(_Device, ALC_MONO_SOURCES, 1, &mono);
	return mono > 0 ? uint32(mono) : 32u;
}

// Appends to the text. Without a current context the library gives null for both strings, shown as
// a question mark.
void CSoundDriverAL::writeProfile(std::string& out)
{
	const ALchar* version = alGetString(AL_VERSION);
	const ALchar* renderer = alGetString(AL_RENDERER);
	out += "\tOpenAL device: " + _DeviceName + ", library " + (version ? version : "?") + " (" +
	       (renderer ? renderer : "?") + ")\n";
}

} // namespace VXSOUND
