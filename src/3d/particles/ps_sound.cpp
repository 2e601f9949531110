/*
 * Gives particles sound sources and keeps them in step with their motion. _Sounds runs parallel to
 * the owner's particles and holds null where a particle is silent. newElement adds an entry, step
 * sends gain, position, velocity and pitch to the live ones, and deleteElement releases them.
 * stopSound and loading leave null entries, which step replaces once the flag set by
 * reactivateSound or serial is up. Underneath, CPSSoundServImpl and CPSSoundInstanceImpl pass
 * these calls on to the audio mixer and its sources.
 */
#include "vyx/3d/ps_sound.h"

#include <algorithm>

#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_sound_impl.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/sound/u_audio_mixer.h"
#include "vyx/sound/u_source.h"

namespace VX3D
{

namespace
{
const uint32 SoundBatchSize = 1024;
} // namespace

CPSSound::CPSSound()
{
	if (CParticleSystem::LoadNames)
		_Name = "sound";
}

CPSSound::~CPSSound()
{
	// The schemes go with the object: only the sources need giving back.
	for (UPSSoundInstance*& instance : _Sounds)
		releaseInstance(instance);
	delete _GainScheme;
	delete _PitchScheme;
}

// Takes the pointer by reference to null it, so a second call on the same entry does nothing.
void CPSSound::releaseInstance(UPSSoundInstance*& instance)
{
	if (!instance)
		return;
	// Looping goes off first: a spawned source plays on after release, and a looping one would not
	// end.
	instance->setLooping(false);
	instance->release();
	instance = nullptr;
}

void CPSSound::setGain(float gain)
{
	// A constant and a scheme exclude each other; the scheme would win if it stayed.
	delete _GainScheme;
	_GainScheme = nullptr;
	_Gain = gain;
}

void CPSSound::setGainScheme(CPSAttribMaker<float>* scheme)
{
	psReplaceScheme(_GainScheme, scheme, _Owner);
}

void CPSSound::setPitch(float pitch)
{
	delete _PitchScheme;
	_PitchScheme = nullptr;
	_Pitch = pitch;
}

void CPSSound::setPitchScheme(CPSAttribMaker<float>* scheme)
{
	psReplaceScheme(_PitchScheme, scheme, _Owner);
}

void CPSSound::setUseOriginalPitch(bool on)
{
	delete _PitchScheme;
	_PitchScheme = nullptr;
	_UseOriginalPitch = on;
}

void CPSSound::newElement(const CPSEmitterState& emitterInfo)
{
	vxassert(_Owner);
	// Schemes with memory store a value per particle, so they grow before any of the early returns
	// below.
	if (_GainScheme && _GainScheme->hasMemory())
		_GainScheme->newElement(emitterInfo);
	if (_PitchScheme && _PitchScheme->hasMemory())
		_PitchScheme->newElement(emitterInfo);
	UPSSoundServer* server = CParticleSystem::getSoundServer();
	if (_Mute || _SoundStopped || !server || !_Owner)
	{
		_Sounds.insert(nullptr);
		return;
	}
	const sint32 r = VXMISC::crtRand() % 99;
	// r runs from 0 to 98, so a value of 1 always passes and 0 never does; 0.5 passes for r up to
	// 49.
	if (!(double(_EmissionPercent) > double(r) * 0.01))
	{
		_Sounds.insert(nullptr);
		return;
	}
	// The new entry's particle: appended at the owner's current size.
	const uint32 index = _Sounds.getSize();
	UPSSoundInstance* instance = server->createSound(_SoundName, _SpawnSounds);
	// The entry was refused, so nothing else would ever release the instance.
	if (_Sounds.insert(instance) < 0)
	{
		releaseInstance(instance);
		return;
	}
	if (!instance)
		return;
	float pitch;
	if (_UseOriginalPitch)
		pitch = instance->getPitch();
	else
		pitch = _PitchScheme ? _PitchScheme->get(_Owner, 0) : _Pitch;
	const float gain = _GainScheme ? _GainScheme->get(_Owner, 0) : _Gain;
	// The owner may not hold this particle yet; the owner's own position and a zero speed then
	// stand in.
	const CVector pos = index < _Owner->getPos().getSize()
	                        ? _Owner->getLocalToWorldMatrix().mulPoint(_Owner->getPos()[index])
	                        : _Owner->getLocalToWorldMatrix().getPos();
	const CVector speed = index < _Owner->getSpeed().getSize() ? _Owner->getSpeed()[index] : CVector(0, 0, 0);
	instance->setParams(gain, pos, speed, pitch);
	instance->play();
}

void CPSSound::deleteElement(uint32 index)
{
	if (_GainScheme && _GainScheme->hasMemory())
		_GainScheme->deleteElement(index);
	if (_PitchScheme && _PitchScheme->hasMemory())
		_PitchScheme->deleteElement(index);
	if (index >= _Sounds.getSize())
		return;
	releaseInstance(_Sounds[index]);
	_Sounds.remove(index);
}

void CPSSound::resize(uint32 size)
{
	if (!isValidInstanceCapacity(size))
		return;
	const uint32 present = _Owner ? _Owner->getSize() : 0;
	if (_GainScheme && _GainScheme->hasMemory())
		_GainScheme->resize(size, present);
	if (_PitchScheme && _PitchScheme->hasMemory())
		_PitchScheme->resize(size, present);
	// Entries past the new size are released first, since remove drops only the pointer. Going
	// from 6 entries to 4 releases 4 and 5.
	for (uint32 k = size; k < _Sounds.getSize(); ++k)
		releaseInstance(_Sounds[k]);
	while (_Sounds.getSize() > size)
		_Sounds.remove(_Sounds.getSize() - 1);
	_Sounds.resize(size);
}

void CPSSound::removeAllSources()
{
	// Runs from the end, so no removal shifts an entry still to come.
	for (uint32 k = _Sounds.getSize(); k != 0; --k)
		deleteElement(k - 1);
}

void CPSSound::stopSound()
{
	// Cancels a pending restart even if the sound is already stopped.
	_SoundReactivated = false;
	if (_SoundStopped)
		return;
	for (UPSSoundInstance*& instance : _Sounds)
		releaseInstance(instance);
	_SoundStopped = true;
}

void CPSSound::reactivateSound()
{
	// Only a request: step carries it out at the next motion pass that finds particles.
	_SoundReactivated = true;
}

void CPSSound::step(TPSProcessPass pass)
{
	if (pass != PSMotion || !_Owner)
		return;
	const uint32 size = _Owner->getSize();
	if (!size)
		return;
	if (_SoundStopped && !_SoundReactivated)
		return;
	if (_SoundReactivated)
	{
		// Cleared before newElement runs, which would otherwise insert only nulls.
		_SoundStopped = false;
		_SoundReactivated = false;
		if (_Mute)
			return;
		removeAllSources();
		for (uint32 k = 0; k < size; ++k)
			newElement(CPSEmitterState());
		return;
	}
	const CMatrix& toWorld = _Owner->getLocalToWorldMatrix();
	float gains[SoundBatchSize], pitches[SoundBatchSize];
	const uint32 count = std::min(size, _Sounds.getSize());
	for (uint32 first = 0; first < count; first += SoundBatchSize)
	{
		const uint32 n = std::min(count - first, SoundBatchSize);
		// Null means the constant _Gain. Values in the arrays count from the start of the batch,
		// so with first = 1024 and k = 3, particle 1027 reads gain[3].
		const float* gain = _GainScheme ? static_cast<const float*>(_GainScheme->make(
		                                      _Owner, first, gains, sizeof(float), n, true, 1 << 16, false))
		                                : nullptr;
		const float* pitch = nullptr;
		if (!_UseOriginalPitch && _PitchScheme)
			pitch = static_cast<const float*>(
			    _PitchScheme->make(_Owner, first, pitches, sizeof(float), n, true, 1 << 16, false));
		for (uint32 k = 0; k < n; ++k)
		{
			UPSSoundInstance* instance = _Sounds[first + k];
			if (!instance)
				continue;
			const uint32 i = first + k;
			const CVector pos = toWorld.mulPoint(_Owner->getPos()[i]);
			// mulVector, unlike mulPoint, leaves out the translation, which must not add to a
			// speed.
			const CVector velocity = toWorld.mulVector(_Owner->getSpeed()[i]);
			const float g = gain ? gain[k] : _Gain;
			if (_UseOriginalPitch)
				instance->setParams(g, pos, velocity, instance->getPitch());
			else
			{
				instance->setParams(g, pos, velocity, pitch ? pitch[k] : _Pitch);
				if (instance->isLooping() && !instance->isPlaying())
					instance->play();
			}
		}
	}
}

void CPSSound::serial(VXMISC::IStream& f)
{
	CPSLocatedBindable::serial(f);
	const uint32 ver = f.serialVersion(3);
	if (f.isReading())
	{
		VXMISC::CSheetId name;
		name.serialString(f, "sound");
		_SoundName = name;
	}
	else
		_SoundName.serialString(f, "sound");
	sint32 count = sint32(_Sounds.getSize());
	f.serial(count);
	if (f.isReading())
	{
		// A count the owner cannot hold is damaged data.
		if (count < 0 || (_Owner && uint32(count) > _Owner->getMaxSize()) || (!_Owner && count > 0) ||
		    count >= sint32(CPSAttrib<float>::SizeLimit))
			throw VXMISC::EInvalidDataStream(f, "particle sound count out of range");
		// Reached only with a count in range, so a throw above leaves the present instances alone.
		for (UPSSoundInstance*& instance : _Sounds)
			releaseInstance(instance);
		_Sounds.clear();
		if (_Owner)
			_Sounds.resize(_Owner->getMaxSize());
		delete _GainScheme;
		_GainScheme = nullptr;
		delete _PitchScheme;
		_PitchScheme = nullptr;
	}
	bool gainScheme = _GainScheme != nullptr;
	f.serial(gainScheme);
	if (gainScheme)
		serialScheme(f, _GainScheme);
	else
		f.serial(_Gain);
	if (ver >= 3)
		f.serial(_UseOriginalPitch);
	// From version 3 on, the pitch is stored only when the original pitch is not used.
	if (ver < 3 || !_UseOriginalPitch)
	{
		bool pitchScheme = _PitchScheme != nullptr;
		f.serial(pitchScheme);
		if (pitchScheme)
			serialScheme(f, _PitchScheme);
		else
			f.serial(_Pitch);
	}
	if (ver >= 2)
		f.serial(_EmissionPercent, _SpawnSounds);
	if (f.isReading())
	{
		// While stopped, newElement inserts only nulls but still grows the schemes' memory. The
		// real sources come with the first motion step.
		_SoundStopped = true;
		for (sint32 k = 0; k < count; ++k)
			newElement(CPSEmitterState());
		_SoundStopped = false;
		_SoundReactivated = true;
	}
}

// ---------------------------------------------------------------------------------------------
// Over the sound engine

void CPSSoundInstanceImpl::init(VXSOUND::USource* source, CPSSoundServImpl* server, bool spawned)
{
	vxassert(source);
	_Source = source;
	_SoundServImpl = server;
	_Spawned = spawned;
}

CPSSoundInstanceImpl::~CPSSoundInstanceImpl() = default;

void CPSSoundInstanceImpl::setParams(float gain, const CVector& pos, const CVector& velocity, float pitch)
{
	if (!_Source)
		return;
	_Source->setPos(pos);
	_Source->setVelocity(velocity);
	// Gain is held between 0 and 1, so 1.5 goes out as 1, and pitch is kept above zero.
	_Source->setRelativeGain(std::clamp(gain, 0.f, 1.f));
	_Source->setPitch(std::max(pitch, 0.0001f));
}

void CPSSoundInstanceImpl::play()
{
	if (_Source)
		_Source->play();
}

bool CPSSoundInstanceImpl::isPlaying() const
{
	return _Source && _Source->isPlaying();
}

void CPSSoundInstanceImpl::stop()
{
	if (_Source)
		_Source->stop();
}

float CPSSoundInstanceImpl::getPitch() const
{
	return _Source ? _Source->getPitch() : 0.f;
}

void CPSSoundInstanceImpl::setLooping(bool looping)
{
	if (_Source)
		_Source->setLooping(looping);
}

bool CPSSoundInstanceImpl::isLooping() const
{
	return _Source && _Source->getLooping();
}

void CPSSoundInstanceImpl::release()
{
	// A spawned source outlives this object, so its callback, which carries this address, has to
	// be cleared. Any other source is deleted here, but only while the server still has a mixer.
	if (_Spawned)
	{
		// The source plays to its end and deletes itself.
		if (_Source)
			_Source->clearSpawnCallback();
	}
	else if (_Source && _SoundServImpl && _SoundServImpl->getAudioMixer())
		delete _Source;
	// Needs an object made with new, and nothing may touch it afterwards.
	delete this;
}

void CPSSoundInstanceImpl::spawnedSourceEndedCallback(VXSOUND::USource* source, void* userParam)
{
	auto* instance = static_cast<CPSSoundInstanceImpl*>(userParam);
	vxassert(instance && instance->_Source == source);
	// From here on the null source turns the other calls into no-ops until release.
	if (instance)
		instance->_Source = nullptr;
}

UPSSoundInstance* CPSSoundServImpl::createSound(const VXMISC::CSheetId& soundName, bool spawned)
{
	if (!_AudioMixer)
		return nullptr;
	// Made before the source, because the callback is given its address.
	auto* instance = new CPSSoundInstanceImpl;
	VXSOUND::USource* source = _AudioMixer->createSource(
	    soundName, spawned, &CPSSoundInstanceImpl::spawnedSourceEndedCallback, instance, nullptr, nullptr, nullptr);
	if (!source)
	{
		delete instance;
		return nullptr;
	}
	instance->init(source, this, spawned);
	return instance;
}

} // namespace VX3D
