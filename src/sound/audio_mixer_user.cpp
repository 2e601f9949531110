/*
 * Runs the sound mixer: it sets up the driver and its device, shares a limited number of tracks
 * among the sources, and keeps music, background sounds, sample banks and user variables going.
 * initDriver() comes first and initDevice() second, and most calls do nothing or give a neutral
 * answer before that. createSource() turns a sound into a source, and getFreeTrack() and
 * freeTrack() move tracks between the free list and the sources. update() is meant to be called
 * regularly: it delivers events, frees finished tracks and starts waiting sources.
 */
#include "vyx/sound/audio_mixer_user.h"

#include "vyx/3d/scene_user.h"

#include <algorithm>
#include <cmath>

#include "vyx/dorvain/load_form.h"
#include "vyx/dorvain/u_form.h"
#include "vyx/dorvain/u_form_elm.h"
#include "vyx/dorvain/u_form_loader.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/progress_callback.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/time_vx.h"
#include "vyx/sound/background_sound.h"
#include "vyx/sound/background_sound_manager.h"
#include "vyx/sound/background_source.h"
#include "vyx/sound/clustered_sound.h"
#include "vyx/sound/complex_sound.h"
#include "vyx/sound/complex_source.h"
#include "vyx/sound/context_sound.h"
#include "vyx/sound/mixing_track.h"
#include "vyx/sound/music_sound.h"
#include "vyx/sound/music_sound_manager.h"
#include "vyx/sound/music_source.h"
#include "vyx/sound/sample_bank_manager.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/sound.h"
#include "vyx/sound/sound_bank.h"
#include "vyx/sound/simple_source.h"
#include "vyx/sound/source_common.h"
#include "vyx/sound/stream_file_sound.h"
#include "vyx/sound/stream_file_source.h"
#include "vyx/sound/stream_sound.h"
#include "vyx/sound/stream_source.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VXSOUND
{

const char* const CAudioMixerUser::MixerConfigFile = "default.mixer_config";

UAudioMixer* UAudioMixer::createAudioMixer()
{
	return new CAudioMixerUser;
}

namespace
{

// Changes only A to Z and so does not depend on the locale, which keeps the comparison with the
// driver names stable.
std::string asciiLower(const std::string& text)
{
	std::string lower = text;
	for (char& c : lower)
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	return lower;
}

const std::string& emptyString()
{
	// A static object, so functions that return a reference have something that outlives the call
	// when there is no text to give.
	static const std::string empty;
	return empty;
}

} // namespace

// ---- creation and release ----

CAudioMixerUser::CAudioMixerUser()
{
	// Default names that the configuration file may replace. The number is padded to two places
	// with a space, so flag 3 is "Filter 3" with short name "3", and flag 12 is "Filter12".
	for (uint32 i = 0; i < TBackgroundFlags_NbFlags; ++i)
	{
		_BackgroundFlagNames[i] = toString("Filter%2u", i);
		_BackgroundFlagShortNames[i] = toString("%u", i);
	}
	// The console's sound commands read this mixer while it lives.
	if (getInstance() == this)
		setAudioMixerInfo(this);
}

CAudioMixerUser::~CAudioMixerUser()
{
	// Only the registered mixer takes itself out, so destroying another one leaves the
	// registration alone.
	if (getAudioMixerInfo() == this)
		setAudioMixerInfo(nullptr);

	// The order of release matters. The managers go first, then reset() stops and deletes the
	// sources that are left while their tracks, sounds and sample buffers still exist. The banks
	// follow, and only then the faders, tracks and reverb effect, which all depend on the driver
	// deleted at the end.
	delete _ClusteredSound;
	_ClusteredSound = nullptr;
	delete _BackgroundSoundManager;
	_BackgroundSoundManager = nullptr;
	delete _MusicSoundManager;
	_MusicSoundManager = nullptr;

	reset();

	delete _SampleBankManager;
	_SampleBankManager = nullptr;
	delete _SoundBank;
	_SoundBank = nullptr;

	_MusicFaders[0].release();
	_MusicFaders[1].release();

	for (CTrack*& track : _Tracks)
	{
		delete track;
		track = nullptr;
	}
	_Tracks.clear();
	// This list holds the same pointers as _Tracks, so it is emptied without deleting anything.
	_FreeTracks.clear();

	delete _ReverbEffect;
	_ReverbEffect = nullptr;
	delete _SoundDriver;
	_SoundDriver = nullptr;
	// The listener member deletes the driver's listener after the driver.
}

// ---- paths ----

void CAudioMixerUser::setSamplePath(const std::string& path)
{
	_SampleWavPath = CPath::normalizePath(path, true);
	_SampleBankPath = _SampleWavPath;
}

void CAudioMixerUser::setSamplePaths(const std::string& wavAssetPath, const std::string& bankBuildPath)
{
	// Both paths are kept exactly as given, while setSamplePath() normalizes one path and uses it
	// for both.
	_SampleWavPath = wavAssetPath;
	_SampleBankPath = bankBuildPath;
}

void CAudioMixerUser::setPackedSheetPath(const std::string& path, bool update)
{
	// initUserVariables() appends a file name directly to this path, so it has to end with a
	// separator.
	_PackedSheetPath = CPath::normalizePath(path, true);
	_UpdatePackedSheet = update;
}

// ---- set-up ----

void CAudioMixerUser::init(uint32 maxTrack, bool useEax, bool useADPCM, IProgressCallback* progressCallBack,
                           bool autoLoadSample, ISoundDriver::TDriver driverType, bool forceSoftware,
                           bool manualRolloff)
{
	// Does the two set-up steps in one call. The single useEax switch asks for both reverb and
	// effects, and the empty name leaves the choice of device to the driver.
	CMixerInitInfo info;
	info.MaxTrack = maxTrack;
	info.UseReverb = useEax;
	info.UseEffects = useEax;
	info.UseADPCM = useADPCM;
	info.ForceSoftware = forceSoftware;
	info.ManualRolloff = manualRolloff;
	info.AutoLoadSample = autoLoadSample;
	initDriver(ISoundDriver::getDriverTypeName(driverType));
	initDevice("", info, progressCallBack);
}

void CAudioMixerUser::initDriver(const std::string& driverName)
{
	// A mixer is set up once: a second driver would leave the tracks on the first one's voices.
	if (_SoundDriver)
	{
		vxwarning("AM: The sound driver is already initialised, 'initDriver' ignored");
		return;
	}
	const std::string lower = asciiLower(driverName);
	vxdebug("AM: Init Driver '%s' ('%s')...", driverName.c_str(), lower.c_str());

	// Stays in force when the name is not recognised, so a misspelt driver name gives a warning
	// and automatic choice instead of a failure.
	ISoundDriver::TDriver type = ISoundDriver::DriverAuto;
	if (lower == "auto")
		type = ISoundDriver::DriverAuto;
	else if (lower == "fmod")
		type = ISoundDriver::DriverFMod;
	else if (lower == "dsound")
		type = ISoundDriver::DriverDSound;
	else if (lower == "openal")
		type = ISoundDriver::DriverOpenAl;
	else if (lower == "xaudio2")
		type = ISoundDriver::DriverXAudio2;
	else
		vxwarning("AM: driverName value '%s' ('%s') is invalid.", driverName.c_str(), lower.c_str());

	try
	{
		_SoundDriver = ISoundDriver::createDriver(this, type);
		vxassert(_SoundDriver);
	}
	catch (const ESoundDriver& e)
	{
		vxwarning("%s", e.what());
		// The pointer is cleared before the exception goes on, so the mixer is back in its state
		// before the call and initDriver() can be tried again.
		delete _SoundDriver;
		_SoundDriver = nullptr;
		throw;
	}
	catch (...)
	{
		delete _SoundDriver;
		_SoundDriver = nullptr;
		throw;
	}
}

void CAudioMixerUser::getDevices(std::vector<std::string>& devices)
{
	if (!_SoundDriver)
	{
		vxwarning("AM: You must call 'initDriver' before calling 'getDevices'");
		return;
	}
	_SoundDriver->getDevices(devices);
}

// Opens the device and builds everything that depends on it. _SoundBank serves as the mark that
// this was done: it is created only after the device has opened, so a failed attempt can be
// repeated, but only after a new initDriver(), since the failure deletes the driver.
void CAudioMixerUser::initDevice(const std::string& deviceName, const CMixerInitInfo& initInfo,
                                 IProgressCallback* progressCallback)
{
	if (!_SoundDriver)
	{
		vxwarning("AM: You must call 'initDriver' before calling 'initDevice'");
		return;
	}
	// Set up once: a second set-up would make every manager and track again.
	if (_SoundBank)
	{
		vxwarning("AM: The sound device is already initialised, 'initDevice' ignored");
		return;
	}
	vxdebug("AM: Init Device...");

	_UseEax = initInfo.UseReverb || initInfo.UseEffects;
	_UseADPCM = initInfo.UseADPCM;
	_AutoLoadSample = initInfo.AutoLoadSample;
	const bool forceSoftware = initInfo.ForceSoftware;
	const bool manualRolloff = initInfo.ManualRolloff;
	const uint32 maxTrack = initInfo.MaxTrack;

	try
	{
		// The options are only requests. Streaming is always asked for, the rest follows the
		// set-up record, and automatic sample loading needs local buffer copies.
		uint32 options = ISoundDriver::OptionBufferStreaming;
		if (_UseEax)
			options |= ISoundDriver::OptionEnvironmentEffects;
		if (_UseADPCM)
			options |= ISoundDriver::OptionAllowADPCM;
		if (forceSoftware)
			options |= ISoundDriver::OptionSoftwareBuffer;
		if (manualRolloff)
			options |= ISoundDriver::OptionManualRolloff;
		if (_AutoLoadSample)
			options |= ISoundDriver::OptionLocalBufferCopy;
		_SoundDriver->initDevice(deviceName, options);

		// The driver is asked which options it really granted, and the members are corrected to
		// match. Later code relies on them: _UseEax decides whether a reverb effect is made, and
		// _AutoLoadSample whether createSource() loads banks.
		if (_UseEax && !_SoundDriver->getOption(ISoundDriver::OptionEnvironmentEffects))
		{
			vxwarning("AM: OptionEnvironmentEffects not available, _UseEax = false");
			_UseEax = false;
		}
		if (_UseADPCM && !_SoundDriver->getOption(ISoundDriver::OptionAllowADPCM))
		{
			vxwarning("AM: OptionAllowADPCM not available, _UseADPCM = false");
			_UseADPCM = false;
		}
		if (_AutoLoadSample && !_SoundDriver->getOption(ISoundDriver::OptionLocalBufferCopy))
		{
			vxwarning("AM: OptionLocalBufferCopy not available, _AutoLoadSample = false");
			_AutoLoadSample = false;
		}
		if (forceSoftware && !_SoundDriver->getOption(ISoundDriver::OptionSoftwareBuffer))
			vxwarning("AM: OptionSoftwareBuffer not available, forceSoftwareBuffer = false");
		if (manualRolloff && !_SoundDriver->getOption(ISoundDriver::OptionManualRolloff))
			vxwarning("AM: OptionManualRolloff not available, manualRolloff = false");
	}
	catch (const ESoundDriver& e)
	{
		vxwarning("%s", e.what());
		delete _SoundDriver;
		_SoundDriver = nullptr;
		throw;
	}
	catch (...)
	{
		delete _SoundDriver;
		_SoundDriver = nullptr;
		throw;
	}

	_Listener.init(_SoundDriver);

	if (_UseEax)
	{
		// This has to come before changeMaxTrack(), which attaches the effect to each new physical
		// source. Without an effect _UseEax is turned off, so the tracks are made without one.
		_ReverbEffect = _SoundDriver->createReverbEffect();
		if (!_ReverbEffect)
			_UseEax = false;
		else
		{
			vxdebug("AM: Reverb OK");
			registerPresetEnvironments();
			// The presets must be registered by now, otherwise the lookup would warn and hand back
			// the default that is being set here. The same record is then also reachable as "no
			// fx".
			_DefaultEnvironment = getEnvironment("PLAIN");
			_DefaultRoomSize = 7.5f;
			addEnvironment("no fx", _DefaultEnvironment);
			_ReverbEffect->setEnvironment(_DefaultEnvironment, _DefaultRoomSize);
		}
	}

	changeMaxTrack(maxTrack);

	// Starting values that hold nobody back: each priority may use all the tracks, and the
	// reserves count only once no track is free. readConfigFile() can tighten both.
	_LowWaterMark = 0;
	for (uint32 i = 0; i < NbSoundPriorities; ++i)
	{
		_PriorityReserve[i] = uint32(_Tracks.size());
		_ReserveUsage[i] = 0;
	}

	_ProfileStartTime = CTime::getLocalTime();

	if (_UpdatePackedSheet)
		buildSampleBankList();

	_MusicFaders[0].init(_SoundDriver);
	_MusicFaders[1].init(_SoundDriver);

	_BackgroundSoundManager = new CBackgroundSoundManager;
	_MusicSoundManager = new CMusicSoundManager;
	_SoundBank = new CSoundBank;
	_SoundBank->load(_PackedSheetPath, _UpdatePackedSheet);

	vxinfo("AM: Initialized audio mixer with %u voices, %s and %s.", uint32(_Tracks.size()),
	       _UseEax ? "with EAX support" : "WITHOUT EAX",
	       _UseADPCM ? "with ADPCM sample source" : "with 16 bits PCM sample source");

	// Must exist before readConfigFile(), which loads the sample banks listed there. That call
	// also sets background flags through the manager made above, and initUserVariables() looks its
	// sounds up in _SoundBank.
	_SampleBankManager = new CSampleBankManager(this);

	readConfigFile(progressCallback);
	initUserVariables();
}

void CAudioMixerUser::initClusteredSound(VX3D::CScene* scene, float minGain, float maxDistance, float portalInterpolate)
{
	if (!_ClusteredSound)
		_ClusteredSound = new CClusteredSound;
	// The model takes the three values in the other order.
	_ClusteredSound->init(scene, portalInterpolate, maxDistance, minGain);
}

void CAudioMixerUser::initClusteredSound(VX3D::UScene* scene, float minGain, float maxDistance, float portalInterpolate)
{
	// Every public scene is the wrapper of an engine scene.
	VX3D::CScene* engineScene = scene ? &static_cast<VX3D::CSceneUser*>(scene)->getScene() : nullptr;
	initClusteredSound(engineScene, minGain, maxDistance, portalInterpolate);
}

void CAudioMixerUser::setPriorityReserve(TSoundPriority priorityChannel, uint32 reserve)
{
	if (uint32(priorityChannel) >= NbSoundPriorities)
		return;
	// Limited to the tracks that exist at the time of the call, so a reserve of 40 with 32 tracks
	// is stored as 32. A later change of the track count does not adjust it.
	_PriorityReserve[priorityChannel] = std::min(reserve, uint32(_Tracks.size()));
}

void CAudioMixerUser::setLowWaterMark(uint32 value)
{
	// Compared with the number of free tracks in getFreeTrack(). At or below this mark a priority
	// that has used up its reserve gets no free track.
	_LowWaterMark = std::min(value, uint32(_Tracks.size()));
}

void CAudioMixerUser::reset()
{
	// Sources still waiting are forgotten first, so none of them is started later by update().
	_SourcesWaitingForTrack.clear();
	_MusicFaders[0].reset();
	_MusicFaders[1].reset();

	for (CTrack* track : _Tracks)
		if (track && track->getLogicalSource() && track->getLogicalSource()->isPlaying())
			track->getLogicalSource()->stop();

	// Stopping may add or remove sources: start again after each stop.
	bool stopped = true;
	while (stopped)
	{
		stopped = false;
		for (CSourceCommon* source : _Sources)
			if (source->isPlaying())
			{
				source->stop();
				stopped = true;
				break;
			}
	}

	// Nothing is erased here. The loop relies on a stopped or deleted source being taken out of
	// the set through removeSource(), otherwise it would not end. The first element is fetched
	// again in each round because the set changes underneath.
	while (!_Sources.empty())
	{
		CSourceCommon* source = *_Sources.begin();
		if (source->isPlaying())
			source->stop();
		else
			delete source;
	}
}

void CAudioMixerUser::enable(bool /* b */)
{
	// Not supported.
	vxassert(false);
}

// ---- tracks ----

void CAudioMixerUser::changeMaxTrack(uint32 maxTrack)
{
	if (!_SoundDriver)
		return;
	// The driver has the last word: with 64 voices a request for 100 gives 64 and a warning.
	// Before initDriver() the call does nothing.
	const uint32 newMax = std::min(_SoundDriver->countMaxSources(), maxTrack);
	if (newMax != maxTrack)
		vxwarning("AM: MaxTrack limited from %u to %u", maxTrack, newMax);
	if (_Tracks.size() == newMax)
		return;

	if (newMax > _Tracks.size())
	{
		const size_t from = _Tracks.size();
		_Tracks.resize(newMax, nullptr);
		// A track enters the free list only once it is complete. Growing from none to three leaves
		// the list as third, second, first, and getFreeTrack() takes from the back, so the first
		// track goes out first.
		for (size_t i = from; i < newMax; ++i)
		{
			try
			{
				vxassert(!_Tracks[i]);
				_Tracks[i] = new CTrack;
				_Tracks[i]->m_PhysicalSource = _SoundDriver->createSource();
				if (_UseEax)
					_Tracks[i]->m_PhysicalSource->setEffect(_ReverbEffect);
				// The oldest tracks stay at the back and are handed out first.
				_FreeTracks.insert(_FreeTracks.begin(), _Tracks[i]);
			}
			catch (const ESoundDriver&)
			{
				// The failed track is not in the free list yet, so deleting it leaves no stale
				// pointer there. The tracks made before it stay in use.
				delete _Tracks[i];
				_Tracks.resize(i);
				vxwarning("AM: Failed to create another track, MaxTrack is %u now", uint32(i));
				return;
			}
		}
		return;
	}

	auto unfree = [this](CTrack* track)
	{
		auto found = std::find(_FreeTracks.begin(), _FreeTracks.end(), track);
		if (found != _FreeTracks.end())
			_FreeTracks.erase(found);
	};
	// Tracks that refuse to stop are set aside so that the loop can reach those before them, and
	// they still count in its condition. Going from 8 to 6 with the last one refusing, the two
	// before it are deleted and the refusing one is put back, which makes 6.
	std::vector<CTrack*> kept;
	while (_Tracks.size() + kept.size() > newMax && !_Tracks.empty())
	{
		CTrack* track = _Tracks.back();
		_Tracks.pop_back();
		vxassert(track);
		if (!track)
			continue;
		if (track->isAvailable())
		{
			unfree(track);
			delete track;
		}
		else if (track->getLogicalSource())
		{
			track->getLogicalSource()->stop();
			// An empty logical source shows that stop() gave the track back through freeTrack().
			// The track is then in the free list and must leave it before it is deleted.
			if (!track->getLogicalSource())
			{
				unfree(track);
				delete track;
			}
			else
			{
				vxwarning("AM: cant stop a track");
				kept.push_back(track);
			}
		}
		else
			kept.push_back(track);
	}
	while (!kept.empty())
	{
		_Tracks.push_back(kept.back());
		kept.pop_back();
	}
	if (_Tracks.size() != newMax)
		vxwarning("AM: Failed to reduce number of tracks; MaxTrack is now %u instead of the requested %u",
		          uint32(_Tracks.size()), newMax);
}

float CAudioMixerUser::getSourceAudibility(CSourceCommon* source) const
{
	// The position of a relative source is already its offset from the listener, so its length is
	// the distance.
	const float d =
	    source->getSourceRelativeMode() ? source->getPos().norm() : (source->getPos() - _ListenerLocation).norm();
	CSound* sound = source->getSound();
	if (!sound)
		return 0.f;
	const float minDist = sound->getMinDistance(), maxDist = sound->getMaxDistance();
	// Equal distances: heard fully up to them, not at all beyond.
	if (!(maxDist > minDist))
		return d <= minDist ? 1.f : 0.f;
	// Falls in a straight line from 1 at the minimum distance to 0 at the maximum. With 10 and
	// 110, a source at 60 gives 0.5. Closer than the minimum the value rises above 1, so of two
	// such sources the nearer one still ranks higher.
	const float estimate = 1.f - (d - minDist) / (maxDist - minDist);
	return estimate > 0.f ? estimate : 0.f;
}

CTrack* CAudioMixerUser::getFreeTrack(CSourceCommon* source)
{
	const uint32 p = std::min<uint32>(source->getPriority(), NbSoundPriorities - 1);
	// Three cases refuse a free track: none is left, the list is at the low water mark while this
	// priority has used its reserve, or the free tracks are no more than the waiting sources. With
	// a mark of 4, 3 free tracks and 6 of 6 reserved in use, the request is cut. The last case
	// spares the highest priority.
	const size_t freeCount = _FreeTracks.size();
	bool cut = freeCount == 0;
	if (!cut && freeCount <= _LowWaterMark && _ReserveUsage[p] >= _PriorityReserve[p])
		cut = true;
	if (!cut && p != 0 && freeCount <= _SourcesWaitingForTrack.size())
		cut = true;

	auto take = [&]()
	{
		// Taking a track sets its source and counts it for the priority. freeTrack() undoes both,
		// so the two must stay in step.
		CTrack* track = _FreeTracks.back();
		_FreeTracks.pop_back();
		track->m_LogicalSource = source;
		++_ReserveUsage[p];
		return track;
	};
	if (!cut)
		return take();

	// Without a free track the source may push out a quieter one. The search takes the first track
	// that qualifies, not the quietest of all.
	const float estimate = getSourceAudibility(source);
	for (CTrack* track : _Tracks)
	{
		CSourceCommon* playing = track->getLogicalSource();
		if (!playing)
			continue;
		// The 30 percent margin keeps two sources of similar loudness from taking the track from
		// each other in turn. Against a playing source at 0.4 the limit is 0.52, so 0.5 is refused
		// and 0.6 gets in.
		if (estimate > getSourceAudibility(playing) * 1.3f)
		{
			playing->stop();
			if (!_FreeTracks.empty())
				return take();
			vxwarning("No free track after cutting a playing sound source !");
		}
	}
	return nullptr;
}

void CAudioMixerUser::freeTrack(CTrack* track)
{
	vxassert(track != 0);
	if (!track)
		return;
	vxassert(track->getLogicalSource() != 0);
	if (!track->getLogicalSource())
		return;
	// The priority is read while the source is still attached, since the line that clears it comes
	// next. It is limited in the same way as in getFreeTrack(), so the count goes back to the slot
	// it came from.
	const uint32 p = std::min<uint32>(track->getLogicalSource()->getPriority(), NbSoundPriorities - 1);
	if (_ReserveUsage[p] > 0)
		--_ReserveUsage[p];
	track->m_LogicalSource = nullptr;
	_FreeTracks.push_back(track);
}

// Looks only at sources that hold a track, and of those only at simple ones, whose sound names one
// buffer directly.
void CAudioMixerUser::stopSourcesOfBuffer(IBuffer* buffer)
{
	for (CTrack* track : _Tracks)
	{
		CSourceCommon* source = track->getLogicalSource();
		if (source && source->getType() == CSourceCommon::SOURCE_SIMPLE)
		{
			auto* sound = dynamic_cast<CSimpleSound*>(source->getSound());
			if (sound && sound->fetchBuffer() == buffer)
				source->stop();
		}
	}
}

void CAudioMixerUser::copyFreeTracks(uint32 /* count */, CTrack** tracks)
{
	std::copy(_FreeTracks.begin(), _FreeTracks.end(), tracks);
}

void CAudioMixerUser::addSourceWaitingForPlay(CSourceCommon* source)
{
	// Added at the back, while update() serves from the front, so sources get their turn in the
	// order they came.
	_SourcesWaitingForTrack.push_back(source);
}

void CAudioMixerUser::removeSourceWaitingForPlay(CSourceCommon* source)
{
	auto found = std::find(_SourcesWaitingForTrack.begin(), _SourcesWaitingForTrack.end(), source);
	if (found != _SourcesWaitingForTrack.end())
		_SourcesWaitingForTrack.erase(found);
}

// ---- sources ----

void CAudioMixerUser::addSource(CSourceCommon* source)
{
	vxassert(_Sources.find(source) == _Sources.end());
	_Sources.insert(source);
}

void CAudioMixerUser::removeSource(CSourceCommon* source)
{
	vxassert(source != NULL);
	// Also drops the source from the waiting list, so update() finds no pointer there to a source
	// that is gone.
	removeSourceWaitingForPlay(source);
	const size_t n = _Sources.erase(source);
	vxassert(n == 1);
}

// ---- the listener and environments ----

void CAudioMixerUser::updateListenerLocation(const CVector& pos)
{
	_ListenerLocation = pos;
	if (_BackgroundSoundManager)
		_BackgroundSoundManager->updateBackgroundSound();
}

void CAudioMixerUser::addEnvironment(const std::string& name, const CReverbEnvironment& environment)
{
	// Without a reverb effect nothing is stored, so later lookups in this mixer give the default
	// environment.
	if (!_ReverbEffect)
		return;
	const TStringId id = map(name);
	if (_Environments.count(id))
		vxwarning("Reverb environment %s already exists, replacing with new one", name.c_str());
	_Environments[id] = environment;
}

// The reference points into the map or at the default member, so a later addEnvironment() with the
// same name changes what it shows.
const CReverbEnvironment& CAudioMixerUser::getEnvironment(const std::string& name) const
{
	auto found = _Environments.find(CStringIdMapper::getGlobalMapper().map(name));
	if (found != _Environments.end())
		return found->second;
	vxwarning("Reverb environment '%s' does not exist, returning default", name.c_str());
	return _DefaultEnvironment;
}

void CAudioMixerUser::applyEnvironment(TStringId name, float roomSize)
{
	if (_ReverbEffect)
		_ReverbEffect->setEnvironment(getEnvironment(unmap(name)), roomSize);
}

// ---- string ids ----

TStringId CAudioMixerUser::map(const std::string& name)
{
	return CStringIdMapper::getGlobalMapper().map(name);
}

const std::string& CAudioMixerUser::unmap(TStringId id)
{
	// The id is itself a pointer to the mapped string, and a null id stands for no name.
	return id ? *id : emptyString();
}

// ---- background flags and sounds ----

void CAudioMixerUser::setBackgroundFlagName(uint32 flagIndex, const std::string& flagName)
{
	if (flagIndex < TBackgroundFlags_NbFlags)
		_BackgroundFlagNames[flagIndex] = flagName;
}

void CAudioMixerUser::setBackgroundFlagShortName(uint32 flagIndex, const std::string& flagShortName)
{
	if (flagIndex < TBackgroundFlags_NbFlags)
		_BackgroundFlagShortNames[flagIndex] = flagShortName;
}

const std::string& CAudioMixerUser::getBackgroundFlagName(uint32 flagIndex)
{
	return flagIndex < TBackgroundFlags_NbFlags ? _BackgroundFlagNames[flagIndex] : emptyString();
}

const std::string& CAudioMixerUser::getBackgroundFlagShortName(uint32 flagIndex)
{
	return flagIndex < TBackgroundFlags_NbFlags ? _BackgroundFlagShortNames[flagIndex] : emptyString();
}

namespace
{
// What the queries give before device set-up.
const UAudioMixer::TBackgroundFlagStates NoFlags{};
const UAudioMixer::TBackgroundFlagFades NoFades{};
} // namespace

void CAudioMixerUser::changeBackgroundFlags(const TBackgroundFlagStates& flags)
{
	if (_BackgroundSoundManager)
		_BackgroundSoundManager->setBackgroundFlags(flags);
}

const UAudioMixer::TBackgroundFlagStates& CAudioMixerUser::queryBackgroundFlags()
{
	return _BackgroundSoundManager ? _BackgroundSoundManager->getBackgroundFlags() : NoFlags;
}

void CAudioMixerUser::changeBackgroundFilterFades(const TBackgroundFlagFades& fades)
{
	if (_BackgroundSoundManager)
		_BackgroundSoundManager->setBackgroundFlagFades(fades);
}

const UAudioMixer::TBackgroundFlagFades& CAudioMixerUser::queryBackgroundFilterFades()
{
	return _BackgroundSoundManager ? _BackgroundSoundManager->getBackgroundFlagFades() : NoFades;
}

void CAudioMixerUser::loadBackgroundPrimitives(const VXKEST::IPrimitive* primitive)
{
	if (_BackgroundSoundManager && primitive)
		_BackgroundSoundManager->loadAudioFromPrimitives(*primitive);
}

void CAudioMixerUser::loadBackgroundZone(const std::string& zoneName, VXKEST::CKestConfig& config)
{
	if (_BackgroundSoundManager)
		_BackgroundSoundManager->load(zoneName, config);
}

void CAudioMixerUser::startBackgroundSounds()
{
	if (_BackgroundSoundManager)
		_BackgroundSoundManager->play();
}

void CAudioMixerUser::haltBackgroundSounds()
{
	if (_BackgroundSoundManager)
		_BackgroundSoundManager->stop();
}

// ---- sample banks and sounds ----

uint32 CAudioMixerUser::getLoadedSampleBytes()
{
	return _SampleBankManager ? _SampleBankManager->getLoadedSize() : 0;
}

void CAudioMixerUser::listLoadedSampleBanks(std::vector<std::pair<std::string, uint32>>& result)
{
	result.clear();
	if (_SampleBankManager)
		_SampleBankManager->listLoadedBanks(result);
}

void CAudioMixerUser::reloadAllSampleBanks(bool async)
{
	// The search path is added before the list is rebuilt and the banks are reloaded, so sample
	// files added since the start can be found.
	CPath::addSearchPath(_SampleBankPath, true, false);
	if (_UpdatePackedSheet)
		buildSampleBankList();
	if (_SampleBankManager)
		_SampleBankManager->reload(async);
}

void CAudioMixerUser::listSoundNames(std::vector<CSheetId>& names)
{
	if (_SoundBank)
		_SoundBank->getNames(names);
}

UGroupController* CAudioMixerUser::getGroupController(const std::string& path)
{
	return _GroupControllerRoot.getGroupController(path);
}

// ---- driver bench and queries ----

void CAudioMixerUser::beginDriverBench()
{
	if (_SoundDriver)
		_SoundDriver->startBench();
}

void CAudioMixerUser::finishDriverBench()
{
	if (_SoundDriver)
		_SoundDriver->endBench();
}

void CAudioMixerUser::printDriverBench(CLog* log)
{
	if (_SoundDriver)
		_SoundDriver->displayBench(log);
}

uint32 CAudioMixerUser::queryDriver(uint32 value)
{
	return _SoundDriver ? _SoundDriver->extendedQuery(value) : 0;
}

// ---- music ----

bool CAudioMixerUser::playMusicFile(const std::string& fileName, uint32 xFadeTime, bool async, bool loop)
{
	// Fader 0 carries the normal music and fader 1 the event music, so each can be faded, stopped
	// and set in volume without touching the other. A fader that is not initialised answers false.
	return _MusicFaders[0].isInitOk() && _MusicFaders[0].play(fileName, xFadeTime, async, loop);
}

void CAudioMixerUser::stopMusicFile(uint32 xFadeTime)
{
	if (_MusicFaders[0].isInitOk())
		_MusicFaders[0].stop(xFadeTime);
}

void CAudioMixerUser::pauseMusicFile()
{
	if (_MusicFaders[0].isInitOk())
		_MusicFaders[0].pause();
}

void CAudioMixerUser::resumeMusicFile()
{
	if (_MusicFaders[0].isInitOk())
		_MusicFaders[0].resume();
}

bool CAudioMixerUser::isMusicFileEnded()
{
	// A fader that is not initialised counts as ended, so a caller that waits for the end of the
	// music does not wait forever.
	return !_MusicFaders[0].isInitOk() || _MusicFaders[0].isEnded();
}

float CAudioMixerUser::getMusicFileLength()
{
	return _MusicFaders[0].isInitOk() ? _MusicFaders[0].getLength() : 0.f;
}

void CAudioMixerUser::setMusicFileVolume(float gain)
{
	if (_MusicFaders[0].isInitOk())
		_MusicFaders[0].setVolume(gain);
}

bool CAudioMixerUser::getMusicTitle(const std::string& fileName, std::string& result)
{
	std::string artist, title;
	if (_SoundDriver && _SoundDriver->getMusicInfo(fileName, artist, title))
	{
		// The file name fills in for a missing title: artist "Choir" with no title and file
		// "theme.ogg" gives "Choir - theme.ogg", and with both missing it is the file name alone.
		// A title without an artist stands by itself.
		const std::string file = CFile::getFilename(fileName);
		if (artist.empty() && title.empty())
			result = file;
		else if (title.empty())
			result = artist + " - " + file;
		else if (artist.empty())
			result = title;
		else
			result = artist + " - " + title;
		return true;
	}
	result = "???";
	return false;
}

void CAudioMixerUser::enableMusicManager(bool enable)
{
	if (_MusicSoundManager)
		_MusicSoundManager->enable(enable);
}

void CAudioMixerUser::enableMusicTimeConstraint(bool enable)
{
	if (_MusicSoundManager)
		_MusicSoundManager->enableTimeConstraint(enable);
}

bool CAudioMixerUser::playEventMusicFile(const std::string& fileName, uint32 xFadeTime, bool async, bool loop)
{
	return _MusicFaders[1].isInitOk() && _MusicFaders[1].play(fileName, xFadeTime, async, loop);
}

void CAudioMixerUser::stopEventMusicFile(uint32 /* xFadeTime */)
{
	// The event music stops at once.
	if (_MusicFaders[1].isInitOk())
		_MusicFaders[1].stop(0);
}

void CAudioMixerUser::setEventMusicFileVolume(float gain)
{
	if (_MusicFaders[1].isInitOk())
		_MusicFaders[1].setVolume(gain);
}

bool CAudioMixerUser::isEventMusicFileEnded()
{
	return !_MusicFaders[1].isInitOk() || _MusicFaders[1].isEnded();
}

// ---- console ----

uint32 CAudioMixerUser::getMaxTrackCount() const
{
	return _SoundDriver ? _SoundDriver->countMaxSources() : 0;
}

CTrackInfo CAudioMixerUser::getTrackInfo(uint32 index) const
{
	CTrackInfo info;
	// An index past the end gives the record with its starting values, and Exists is set only
	// after this test.
	if (index >= _Tracks.size() || !_Tracks[index])
		return info;
	CTrack* track = _Tracks[index];
	info.Exists = true;
	info.Available = track->isAvailable();
	info.Playing = track->isPlaying();
	CSourceCommon* source = track->getLogicalSource();
	if (source)
	{
		info.HasSource = true;
		info.Position = source->getPos();
		// The description's address, as the command prints it.
		info.SoundId = sint32(reinterpret_cast<intptr_t>(source->getSound()));
		if (source->getType() == CSourceCommon::SOURCE_SIMPLE)
		{
			info.SimpleSource = true;
			auto* simple = dynamic_cast<CSimpleSound*>(source->getSound());
			if (simple && simple->fetchBuffer())
				info.BufferName = CStringIdMapper::getGlobalMapper().unmap(simple->fetchBuffer()->getName());
		}
	}
	return info;
}

std::string CAudioMixerUser::getProfileText() const
{
	std::string text;
	// The cast is needed because writeProfile() is not const, though it only reads the members of
	// the mixer.
	const_cast<CAudioMixerUser*>(this)->writeProfile(text);
	return text;
}

// ---- the profile report and priorities ----

const char* CAudioMixerUser::getPriorityStr(TSoundPriority p)
{
	using uint = unsigned int;
	vxassert(((uint)p) < NbSoundPriorities);
	// Indexed by the priority value, so the order of the names must follow the enumeration. The
	// same holds for the lines in writeProfile().
	static const char* const Names[NbSoundPriorities] = {"XH", "HI", "MD", "LO"};
	return uint32(p) < NbSoundPriorities ? Names[p] : "";
}

void CAudioMixerUser::writeProfile(std::string& out)
{
	uint32 simple = 0, simplePlaying = 0;
	for (CSourceCommon* source : _Sources)
		if (source->getType() == CSourceCommon::SOURCE_SIMPLE)
		{
			++simple;
			if (source->isPlaying())
				++simplePlaying;
		}
	const uint32 tracks = uint32(_Tracks.size()), freeTracks = uint32(_FreeTracks.size());
	out += "Sound mixer: \n";
	out += "\tPlaying sources: " + toString(_PlayingSourceCount) + " \n";
	out += "\tPlaying simple sources: " + toString(simplePlaying) + " / " + toString(simple) + " \n";
	out += "\tAvailable tracks: " + toString(freeTracks) + " \n";
	out += "\tUsed tracks: " + toString(tracks - freeTracks) + " \n";
	out += "\tMuted sources: " + toString(sint32(_SilentPlayingCount)) + "\n";
	out += "\tSources waiting for play: " + toString(uint32(_SourcesWaitingForTrack.size())) + " \n";
	const char* const lines[NbSoundPriorities][2] = {
	    {"\tHighestPri: ", " \n"}, {"\tHighPri:    ", "\n"}, {"\tMidPri:     ", " \n"}, {"\tLowPri:     ", " \n"}};
	for (uint32 i = 0; i < NbSoundPriorities; ++i)
		out += std::string(lines[i][0]) + toString(sint32(_ReserveUsage[i])) + " / " +
		       toString(sint32(_PriorityReserve[i])) + lines[i][1];
	out += "\tFreeTracks: " + toString(freeTracks) + " / " + toString(tracks) + " \n";
	// The total is in seconds, so the factor 1000 gives milliseconds. Before the first update the
	// divisor is 1 and the average shows as 0.
	out += toString("\tAverage update time: %lf msec\n", 1000.0 * _UpdateTime / (_UpdateCount ? _UpdateCount : 1));
	out += toString("\tAverage create time: %lf msec\n",
	                1000.0 * _CreateSourceTime / (_CreateSourceCount ? _CreateSourceCount : 1));
	// No millisecond passed yet: no load measured.
	const uint32 elapsed = uint32(uint64(CTime::getLocalTime() - _ProfileStartTime));
	// Seconds of work times 100000, divided by elapsed milliseconds, gives percent: 0.5 seconds in
	// 10000 milliseconds is 5.
	const double cpu = elapsed ? (_UpdateTime + _CreateSourceTime) * 100000.0 / elapsed : 0.0;
	out += toString("\tEstimated CPU: %lf%%%%\n", cpu);
	if (_SoundDriver)
	{
		out += "Sound driver: \n";
		_SoundDriver->writeProfile(out);
	}
}

// ---- configuration ----

void CAudioMixerUser::readConfigFile(IProgressCallback* progress)
{
	// Declared outside the try block so that the handler can release it too. An error ends the
	// reading quietly, and the settings applied up to then remain.
	VXDORVAIN::UFormLoader* loader = nullptr;
	try
	{
		const std::string path = CPath::lookup(MixerConfigFile, false, true, true);
		if (path.empty())
			return;
		loader = VXDORVAIN::UFormLoader::createLoader();
		CSmartPtr<VXDORVAIN::UForm> form = loader->loadForm(path.c_str());
		if (form)
		{
			VXDORVAIN::UFormElm& root = form->getRootNode();
			// Absent values keep what they were.
			uint32 reserves[NbSoundPriorities];
			// The present values are loaded first and overwritten only by what the file contains.
			// They go back through the setters, which limit them to the number of tracks.
			for (uint32 i = 0; i < NbSoundPriorities; ++i)
				reserves[i] = _PriorityReserve[i];
			root.getValueByName(reserves[HighestPri], ".HighestPriorityReserve");
			root.getValueByName(reserves[HighPri], ".HighPriorityReserve");
			root.getValueByName(reserves[MidPri], ".MidPriorityReserve");
			root.getValueByName(reserves[LowPri], ".LowPriorityReserve");
			for (uint32 i = 0; i < NbSoundPriorities; ++i)
				setPriorityReserve(TSoundPriority(i), reserves[i]);
			uint32 lowWater = _LowWaterMark;
			root.getValueByName(lowWater, ".LowWaterMark");
			setLowWaterMark(lowWater);

			VXDORVAIN::UFormElm* banks = nullptr;
			if (root.getNodeByName(&banks, ".SampleBanks", nullptr, true, 0) && banks)
			{
				uint32 size = 0;
				banks->getArraySize(size);
				// The banks are loaded one after the other, without async, so they are ready when
				// set-up ends. Progress is reported as the share before each step: four banks give
				// 0, 0.25, 0.5 and 0.75.
				for (uint32 i = 0; i < size; ++i)
				{
					std::string name;
					banks->getArrayValue(name, i);
					if (!name.empty())
						loadSampleBank(false, name, nullptr);
					if (progress)
						progress->progress(float(i) / float(size));
				}
			}

			VXDORVAIN::UFormElm* flags = nullptr;
			if (root.getNodeByName(&flags, ".BackgroundFlags", nullptr, true, 0) && flags)
			{
				TBackgroundFlagStates states;
				TBackgroundFlagFades fades;
				uint32 size = 0;
				flags->getArraySize(size);
				// Shared by the two loops: the first takes the flags listed in the file, and the
				// second goes on from where it stopped.
				uint32 i = 0;
				for (; i < TBackgroundFlags_NbFlags && i < size; ++i)
				{
					VXDORVAIN::UFormElm* entry = nullptr;
					if (!flags->getArrayNode(&entry, i) || !entry)
						continue;
					uint32 fadeIn = 0, fadeOut = 0;
					entry->getValueByName(states.Flags[i], ".InitialState");
					entry->getValueByName(fadeIn, ".FadeIn");
					entry->getValueByName(fadeOut, ".FadeOut");
					fades.FadeIn[i] = fadeIn;
					fades.FadeOut[i] = fadeOut;
					entry->getValueByName(_BackgroundFlagNames[i], ".Name");
					entry->getValueByName(_BackgroundFlagShortNames[i], ".ShortName");
				}
				// Flags beyond the end of the list take the state and fades of its first entry but
				// keep their own names. With three entries in the file, flags 3 and up copy entry
				// 0.
				for (; i < TBackgroundFlags_NbFlags; ++i)
				{
					uint32 fadeIn = 0, fadeOut = 0;
					root.getValueByName(fadeIn, ".BackgroundFlags[0].FadeIn");
					root.getValueByName(fadeOut, ".BackgroundFlags[0].FadeOut");
					root.getValueByName(states.Flags[i], ".BackgroundFlags[0].InitialState");
					fades.FadeIn[i] = fadeIn;
					fades.FadeOut[i] = fadeOut;
				}
				// The fades go in before the states, so the manager already has the new times when
				// the flags change.
				changeBackgroundFilterFades(fades);
				changeBackgroundFlags(states);
			}
		}
		VXDORVAIN::UFormLoader::releaseLoader(loader);
	}
	catch (...)
	{
		VXDORVAIN::UFormLoader::releaseLoader(loader);
	}
}

std::span<const CAudioMixerUser::CPresetEnvironment> CAudioMixerUser::presetEnvironments()
{
	// A static table, so the returned span stays valid for the life of the process.
	static const CPresetEnvironment Presets[] = {
	    {"GENERIC", {-10.0f, -1.0f, 1.49f, 0.83f, -26.02f, 0.007f, 2.0f, 0.011f, 100.0f, 100.0f}},
	    {"PADDEDCELL", {-10.0f, -60.0f, 0.17f, 0.1f, -12.04f, 0.001f, 2.07f, 0.002f, 100.0f, 100.0f}},
	    {"ROOM", {-10.0f, -4.54f, 0.4f, 0.83f, -16.46f, 0.002f, 0.53f, 0.003f, 100.0f, 100.0f}},
	    {"BATHROOM", {-10.0f, -12.0f, 1.49f, 0.54f, -3.7f, 0.007f, 10.3f, 0.011f, 100.0f, 60.0f}},
	    {"LIVINGROOM", {-10.0f, -60.0f, 0.5f, 0.1f, -13.76f, 0.003f, -11.04f, 0.004f, 100.0f, 100.0f}},
	    {"STONEROOM", {-10.0f, -3.0f, 2.31f, 0.64f, -7.11f, 0.012f, 0.83f, 0.017f, 100.0f, 100.0f}},
	    {"AUDITORIUM", {-10.0f, -4.76f, 4.32f, 0.59f, -7.89f, 0.02f, -2.89f, 0.03f, 100.0f, 100.0f}},
	    {"CONCERTHALL", {-10.0f, -5.0f, 3.92f, 0.7f, -12.3f, 0.02f, -0.02f, 0.029f, 100.0f, 100.0f}},
	    {"CAVE", {-10.0f, 0.0f, 2.91f, 1.3f, -6.02f, 0.015f, -3.02f, 0.022f, 100.0f, 100.0f}},
	    {"ARENA", {-10.0f, -6.98f, 7.24f, 0.33f, -11.66f, 0.02f, 0.16f, 0.03f, 100.0f, 100.0f}},
	    {"HANGAR", {-10.0f, -10.0f, 10.05f, 0.23f, -6.02f, 0.02f, 1.98f, 0.03f, 100.0f, 100.0f}},
	    {"CARPETEDHALLWAY", {-10.0f, -40.0f, 0.3f, 0.1f, -18.31f, 0.002f, -16.3f, 0.03f, 100.0f, 100.0f}},
	    {"HALLWAY", {-10.0f, -3.0f, 1.49f, 0.59f, -12.19f, 0.007f, 4.41f, 0.011f, 100.0f, 100.0f}},
	    {"STONECORRIDOR", {-10.0f, -2.37f, 2.7f, 0.79f, -12.14f, 0.013f, 3.95f, 0.02f, 100.0f, 100.0f}},
	    {"ALLEY", {-10.0f, -2.7f, 1.49f, 0.86f, -12.04f, 0.007f, -0.04f, 0.011f, 100.0f, 100.0f}},
	    {"FOREST", {-10.0f, -33.0f, 1.49f, 0.54f, -25.6f, 0.162f, -6.13f, 0.088f, 79.0f, 100.0f}},
	    {"CITY", {-10.0f, -8.0f, 1.49f, 0.67f, -22.73f, 0.007f, -22.17f, 0.011f, 50.0f, 100.0f}},
	    {"MOUNTAINS", {-10.0f, -25.0f, 1.49f, 0.21f, -27.8f, 0.3f, -20.14f, 0.1f, 27.0f, 100.0f}},
	    {"QUARRY", {-10.0f, -10.0f, 1.49f, 0.83f, -100.0f, 0.061f, 5.0f, 0.025f, 100.0f, 100.0f}},
	    {"PLAIN", {-10.0f, -20.0f, 1.49f, 0.5f, -24.66f, 0.179f, -25.14f, 0.1f, 21.0f, 100.0f}},
	    {"PARKINGLOT", {-10.0f, 0.0f, 1.65f, 1.5f, -13.63f, 0.008f, -11.53f, 0.012f, 100.0f, 100.0f}},
	    {"SEWERPIPE", {-10.0f, -10.0f, 2.81f, 0.14f, 4.29f, 0.014f, 6.48f, 0.021f, 80.0f, 60.0f}},
	    {"UNDERWATER", {-10.0f, -40.0f, 1.49f, 0.1f, -4.49f, 0.007f, 17.0f, 0.011f, 100.0f, 100.0f}},
	    {"SMALLROOM", {-10.0f, -6.0f, 1.1f, 0.83f, -4.0f, 0.005f, 5.0f, 0.01f, 100.0f, 100.0f}},
	    {"MEDIUMROOM", {-10.0f, -6.0f, 1.3f, 0.83f, -10.0f, 0.01f, -2.0f, 0.02f, 100.0f, 100.0f}},
	    {"LARGEROOM", {-10.0f, -6.0f, 1.5f, 0.83f, -16.0f, 0.02f, -10.0f, 0.04f, 100.0f, 100.0f}},
	    {"MEDIUMHALL", {-10.0f, -6.0f, 1.8f, 0.7f, -13.0f, 0.015f, -8.0f, 0.03f, 100.0f, 100.0f}},
	    {"LARGEHALL", {-10.0f, -6.0f, 1.8f, 0.7f, -20.0f, 0.03f, -14.0f, 0.06f, 100.0f, 100.0f}},
	    {"PLATE", {-10.0f, -2.0f, 1.3f, 0.9f, 0.0f, 0.002f, 0.0f, 0.01f, 100.0f, 75.0f}},
	};
	return Presets;
}

void CAudioMixerUser::registerPresetEnvironments()
{
	for (const CPresetEnvironment& p : presetEnvironments())
		addEnvironment(p.Name, p.Env);
}

// ---- user variables, sample banks, source creation, per-frame update ----

void CAudioMixerUser::initUserVariables()
{
	// Starts from an empty set, so a second call does not mix old bindings with those just read.
	_UserVarControls.clear();
	std::map<std::string, CUserVarSerializer> records;
	::loadForm("user_var_binding", _PackedSheetPath + "user_var_binding.packed_sheets", records, _UpdatePackedSheet,
	           false);
	for (auto& record : records)
		for (CControledSources& binding : record.second.Controlers)
			_UserVarControls.emplace(binding.Name, binding);
	// Tells each listed sound the name of its variable. Sounds that are not in the bank are
	// skipped, so the bank must be loaded before this runs.
	for (auto& binding : _UserVarControls)
		for (const CSheetId& id : binding.second.SoundIds)
			if (CSound* sound = findSound(id))
				sound->setUserVarControler(binding.first);
}

uint32 CAudioMixerUser::loadSampleBank(bool async, const std::string& name, std::vector<std::string>* notFoundFiles)
{
	if (!_SampleBankManager)
		return 0;
	const TStringId id = map(name);
	// A bank that is already known is used again. A new one gets the manager in its constructor
	// and is not stored here.
	CSampleBank* bank = _SampleBankManager->findBank(id);
	if (!bank)
		bank = new CSampleBank(id, _SampleBankManager);
	try
	{
		// A failed load does not reach the caller as an exception. The name is added to
		// notFoundFiles when a list was passed, and the size is returned in any case.
		bank->load(async);
	}
	catch (const Exception& e)
	{
		if (notFoundFiles)
			notFoundFiles->push_back(name);
		vxwarning("AM: Failed to load the samples: %s", e.what());
	}
	return bank->getSize();
}

bool CAudioMixerUser::releaseSampleBank(const std::string& name)
{
	if (!_SampleBankManager)
		return false;
	CSampleBank* bank = _SampleBankManager->findBank(map(name));
	return bank && bank->unload();
}

// Builds the text for a warning and loads nothing. The causes are tested from the outside in: file
// not found, bank not loaded, bank unreadable, sample not in the bank. The first that applies is
// reported.
std::string CAudioMixerUser::explainMissingSample(const std::string& sample) const
{
	// The bank is the folder the sample file lies in.
	std::string text = "The sample " + sample + ".wav is in no loaded sample bank: ";
	const std::string path = CPath::lookup(sample + ".wav", false, false);
	std::vector<std::string> pieces;
	if (!path.empty())
		splitStringNonEmpty(CFile::getPath(path), "/", pieces);
	// The last folder of the path names the bank: "samples/weapons/hit.wav" gives "weapons".
	const std::string bankName = pieces.empty() ? std::string() : pieces.back();
	const CSampleBank* bank = _SampleBankManager && !bankName.empty()
	                              ? _SampleBankManager->findBank(CStringIdMapper::getGlobalMapper().map(bankName))
	                              : nullptr;
	if (path.empty())
		text += "it is not found on the search paths, so no bank is known for it";
	else if (!bank || !bank->isLoaded())
		text += "looked for in the sample bank " + bankName + ", which is not loaded";
	else if (!bank->getLoadError().empty())
		text +=
		    "looked for in the sample bank " + bankName + ", whose file cannot be read (" + bank->getLoadError() + ")";
	else
		text += "looked for in the sample bank " + bankName + ", which does not hold it";
	// Searched whatever the cause above, as a wrong letter case is an easy mistake in names that
	// must match exactly.
	const auto others = _SampleBankManager ? _SampleBankManager->findSamplesIgnoringCase(sample)
	                                       : std::vector<std::pair<std::string, std::string>>();
	if (others.empty())
		text += "; no bank holds a sample of that name in another letter case";
	for (const auto& other : others)
		text += "; the sample bank " + other.first + " holds " + other.second +
		        ".wav, a name that differs only in letter case (sample names are case-sensitive)";
	return text;
}

bool CAudioMixerUser::tryToLoadSampleBank(const std::string& sampleName)
{
	const std::string path = CPath::lookup(sampleName, false, false);
	if (path.empty())
	{
		vxwarning("tryToLoadSoundBank : can't find sample bank for '%s'", sampleName.c_str());
		return false;
	}
	std::vector<std::string> pieces;
	splitStringNonEmpty(CFile::getPath(path), "/", pieces);
	// The result of the load is not looked at. True means only that the file was found and a load
	// was tried, so callers must check for themselves whether the sample is there now.
	loadSampleBank(false, pieces.empty() ? std::string() : pieces.back(), nullptr);
	return true;
}

CSound* CAudioMixerUser::findSound(const CSheetId& soundName)
{
	return _SoundBank ? _SoundBank->getSound(soundName) : nullptr;
}

namespace
{

// Walks the sub-sounds, collecting the names of missing samples; true when a sound contains
// itself (the one being created or any other on the way down), which would make the walk endless.
bool collectMissing(CSound* sound, std::vector<std::string>& missing, std::unordered_set<CSound*>& onPath,
                    std::unordered_set<CSound*>& done)
{
	// Holds the sounds between the start and the current one. Meeting one of them again means a
	// loop, as in A to B to A, while a sound reached by two branches is no loop. When true is
	// returned the sets are left half filled and must not be used again.
	onPath.insert(sound);
	std::vector<std::pair<std::string, CSound*>> subs;
	sound->listSubSounds(subs);
	for (auto& sub : subs)
	{
		if (!sub.second)
		{
			if (!sub.first.empty())
				missing.push_back(sub.first);
		}
		else if (onPath.count(sub.second))
			return true;
		else if (!done.count(sub.second) && collectMissing(sub.second, missing, onPath, done))
			return true;
	}
	onPath.erase(sound);
	// A sound walked to the end is not entered again, so a sub-sound shared by many parents is
	// searched once and its missing samples are listed once.
	done.insert(sound);
	return false;
}

// Names already reported as not creatable, for the life of the process.
std::unordered_set<std::string>& reportedBuffers()
{
	static std::unordered_set<std::string> names;
	return names;
}

} // namespace

// Gives null when there is no sound, when its sample is missing, when sounds contain themselves,
// or when a context finds no variant. With automatic loading the missing banks are fetched first,
// since the kinds below expect their samples to be there.
USource* CAudioMixerUser::createSource(CSound* sound, bool spawn, TSpawnEndCallback cb, void* cbUserParam,
                                       VX3D::CCluster* cluster, CSoundContext* context,
                                       UGroupController* groupController)
{
	const uint64 start = CTime::getPerformanceTicks();
	if (!sound)
		return nullptr;
	auto* group = static_cast<CGroupController*>(groupController);

	if (_AutoLoadSample)
	{
		if (sound->getKind() == CSound::KindSimple)
		{
			auto* simple = static_cast<CSimpleSound*>(sound);
			// Asks by file name, because the bank is worked out from the folder in which the WAV
			// file is found.
			if (!simple->fetchBuffer() || !simple->fetchBuffer()->isBufferLoaded())
				tryToLoadSampleBank(unmap(simple->getBuffername()) + ".wav");
		}
		else
		{
			// Each sample is looked for once: a bank that does not give it (damaged, or one that
			// left the sample out) would else be loaded again and again.
			std::unordered_set<std::string> tried;
			// One bank may bring many of the missing samples, so after each load the sound is
			// searched afresh instead of going through the old list. Every round needs a name that
			// was not tried before, so the loop ends.
			for (;;)
			{
				std::vector<std::string> missing;
				std::unordered_set<CSound*> onPath, done;
				if (collectMissing(sound, missing, onPath, done))
				{
					vxwarning("The sound %s contain an infinite recursion !", sound->getName().toString().c_str());
					return nullptr;
				}
				bool loaded = false;
				for (const std::string& name : missing)
				{
					// Only entries marked as samples can be loaded from a bank: "hit (sample)"
					// becomes "hit.wav". Other missing sub-sounds are passed over.
					const std::string::size_type pos = name.find(" (sample)");
					if (pos != std::string::npos && tried.insert(name).second &&
					    tryToLoadSampleBank(name.substr(0, pos) + ".wav"))
					{
						loaded = true;
						break;
					}
				}
				if (!loaded)
					break;
			}
		}
	}

	USource* result = nullptr;
	switch (sound->getKind())
	{
		case CSound::KindSimple:
		{
			auto* simple = static_cast<CSimpleSound*>(sound);
			if (simple->fetchBuffer() && simple->fetchBuffer()->isBufferLoaded())
				result = new CSimpleSource(simple, spawn, cb, cbUserParam, cluster, group);
			else
			{
				const std::string name = unmap(simple->getBuffername());
				// Each name is reported once per process, so a sound that is asked for again and
				// again does not fill the log.
				if (reportedBuffers().insert(name).second)
				{
					vxwarning("Can't create the sound '%s'", name.c_str());
					vxwarning("%s", explainMissingSample(name).c_str());
				}
				return nullptr;
			}
			break;
		}
		case CSound::KindStream:
			result = new CStreamSource(static_cast<CStreamSound*>(sound), spawn, cb, cbUserParam, cluster, group);
			break;
		case CSound::KindContext:
		{
			// A context sound whose variant is a context sound again plays it, within bounds.
			thread_local uint32 depth = 0;
			// Each nested context sound adds one to the depth, and the ninth in a row is refused.
			// The search for missing samples cannot replace this limit, as it runs only with
			// automatic loading.
			if (depth >= 8)
			{
				vxwarning("The sound %s contain an infinite recursion !", sound->getName().toString().c_str());
				return nullptr;
			}
			CSoundContext defaultContext;
			auto* ctx = static_cast<CContextSound*>(sound);
			CSound* chosen = ctx->resolveSound(context ? *context : defaultContext);
			if (chosen)
			{
				++depth;
				result = createSource(chosen, spawn, cb, cbUserParam, cluster, context, groupController);
				--depth;
				if (result)
				{
					// The factors multiply, also through several nested contexts: a context gain
					// of 0.5 on a source with 0.8 gives 0.4.
					result->setGain(ctx->getGain() * result->getGain());
					result->setPitch(ctx->getPitch() * result->getPitch());
				}
			}
			break;
		}
		case CSound::KindComplex:
			result = new CComplexSource(static_cast<CComplexSound*>(sound), spawn, cb, cbUserParam, cluster, group);
			break;
		case CSound::KindStreamFile:
			result =
			    new CStreamFileSource(static_cast<CStreamFileSound*>(sound), spawn, cb, cbUserParam, cluster, group);
			break;
		case CSound::KindBackground:
			result =
			    new CBackgroundSource(static_cast<CBackgroundSound*>(sound), spawn, cb, cbUserParam, cluster, group);
			break;
		case CSound::KindMusic:
			result = new CMusicSource(static_cast<CMusicSound*>(sound), spawn, cb, cbUserParam, cluster, group);
			break;
		default:
			vxwarning("Unknow sound class : %u", uint32(sound->getKind()));
			break;
	}
	_CreateSourceTime += CTime::ticksToSeconds(CTime::getPerformanceTicks() - start);
	++_CreateSourceCount;
	return result;
}

USource* CAudioMixerUser::createSource(const CSheetId& name, bool spawn, TSpawnEndCallback cb, void* cbUserParam,
                                       VX3D::CCluster* cluster, CSoundContext* context,
                                       UGroupController* groupController)
{
	// A name that is not in the bank gives a null sound, which the other overload turns into a
	// null source.
	return createSource(findSound(name), spawn, cb, cbUserParam, cluster, context, groupController);
}

void CAudioMixerUser::moveListener(const CVector& pos)
{
	_Listener.setPos(pos);
	if (_BackgroundSoundManager)
		_BackgroundSoundManager->setListenerPosition(pos);
}

void CAudioMixerUser::selectEnvironment(const std::string& name)
{
	// An unknown name gets a default record, silently.
	const CReverbEnvironment& env = _Environments[map(name)];
	if (_ReverbEffect)
		_ReverbEffect->setEnvironment(env, 7.5f);
}

void CAudioMixerUser::registerUpdate(IMixerUpdate* pmixerUpdate)
{
	vxassert(pmixerUpdate != 0);
	// Only noted here and applied at the start of the next update(), so objects may register from
	// inside onUpdate() without disturbing the loop over the list.
	_UpdateRequests.emplace_back(pmixerUpdate, true);
}

void CAudioMixerUser::unregisterUpdate(IMixerUpdate* pmixerUpdate)
{
	vxassert(pmixerUpdate != 0);
	// Requests are applied in order, so registering and then unregistering before an update leaves
	// the object out. A request made during a round of onUpdate() calls takes effect only in the
	// next round, so until then the object may still be called.
	_UpdateRequests.emplace_back(pmixerUpdate, false);
}

void CAudioMixerUser::addEvent(IMixerEvent* pmixerEvent, const sint64& date)
{
	vxassert(pmixerEvent != 0);
	// Waits in its own list until update() sorts it in, so an event added from inside onEvent() is
	// delivered in a later update at the earliest. The date is on the same clock as
	// CTime::getLocalTime().
	if (pmixerEvent)
		_EventListUpdate.emplace_back(date, pmixerEvent);
}

void CAudioMixerUser::removeEvents(IMixerEvent* pmixerEvent)
{
	vxassert(pmixerEvent != 0);
	// An event can be waiting in the list of new entries or already sorted in, so both places are
	// cleared. _Events holds iterators into _EventList, which is why the list entries are erased
	// while those iterators can still be read.
	_EventListUpdate.remove_if([pmixerEvent](const auto& e) { return e.second == pmixerEvent; });
	auto range = _Events.equal_range(pmixerEvent);
	for (auto it = range.first; it != range.second; ++it)
		_EventList.erase(it->second);
	_Events.erase(range.first, range.second);
}

void CAudioMixerUser::debugLogEvent(const char* reason)
{
	vxinfo("****** EVENTLOG: end of %s", reason);
	vxinfo("****** _EventListUpdate: %d", int(_EventListUpdate.size()));
	for (const auto& e : _EventListUpdate)
		vxinfo("\t: %d - %p", int(uint32(e.first)), static_cast<void*>(e.second));
	vxinfo("****** _EventList: %d", int(_EventList.size()));
	for (const auto& e : _EventList)
		vxinfo("\t: %d - %p", int(uint32(e.first)), static_cast<void*>(e.second));
	vxinfo("****** _Events: %d", int(_Events.size()));
	for (const auto& e : _Events)
		vxinfo("\t: %p - (%d,%p)", static_cast<void*>(e.first), int(uint32(e.second->first)),
		       static_cast<void*>(e.second->second));
}

// The order of the steps matters. Objects and events come first and may start or stop sources,
// then the managers and faders run, then tracks that fell silent are passed on. Cluster positions
// are set after that, so they reach the sources that just started, and the driver commits
// everything at the end.
void CAudioMixerUser::update()
{
	HTIMER_SCOPE("VXSOUND_AudioMixerUpdate");
	const uint64 start = CTime::getPerformanceTicks();
	{
		HTIMER_SCOPE("VXSOUND_AudioMixerUpdateObjet");
		for (const auto& request : _UpdateRequests)
		{
			if (request.second)
				_UpdateList.insert(request.first);
			else
				_UpdateList.erase(request.first);
		}
		_UpdateRequests.clear();
		for (IMixerUpdate* object : _UpdateList)
		{
			if (!object)
				vxwarning("NULL pointeur in update list !");
			else
				object->onUpdate();
		}
	}
	{
		HTIMER_SCOPE("VXSOUND_AudioMixerUpdateSendEvent");
		for (const auto& e : _EventListUpdate)
		{
			// _EventList is ordered by date, and _Events finds the same entries by object, so the
			// two must always be changed together.
			auto it = _EventList.emplace(e.first, e.second);
			_Events.emplace(e.second, it);
		}
		_EventListUpdate.clear();
		const sint64 now = CTime::getLocalTime();
		while (!_EventList.empty())
		{
			// The first entry is fetched anew in each round because onEvent() may remove other
			// events. The loop stops at the first date in the future.
			auto first = _EventList.begin();
			if (first->first > now)
				break;
			IMixerEvent* currentEvent = first->second;
			// One object may have several dates waiting, so the entry that points at exactly this
			// one is searched for.
			auto range = _Events.equal_range(currentEvent);
			for (auto it = range.first; it != range.second; ++it)
				if (it->second == first)
				{
					_Events.erase(it);
					break;
				}
			// The entry leaves both containers before onEvent() is called, so the handler can
			// remove its own events or schedule itself again.
			_EventList.erase(first);
			vxassert(currentEvent);
			if (currentEvent)
				currentEvent->onEvent();
		}
	}
	if (_BackgroundSoundManager)
		_BackgroundSoundManager->updateBackgroundSound();
	if (_MusicSoundManager)
		_MusicSoundManager->update();
	_MusicFaders[0].update();
	_MusicFaders[1].update();

	// Limits the waiting sources tried in one update to the number of sources, so those that find
	// no track and queue up again cannot keep the loop busy.
	size_t n = _Sources.size();
	for (CTrack* track : _Tracks)
	{
		if (!track || track->isPlaying())
			continue;
		// The physical source is silent but still assigned, so the sound has ended, and stop()
		// lets the source give its track back.
		if (CSourceCommon* source = track->getLogicalSource())
			source->stop();
		if (!_SourcesWaitingForTrack.empty() && n != 0)
		{
			CSourceCommon* waiting = _SourcesWaitingForTrack.front();
			if (_Sources.count(waiting))
				waiting->play();
			// Tested again because play() may change the waiting list itself.
			if (!_SourcesWaitingForTrack.empty())
				_SourcesWaitingForTrack.pop_front();
			--n;
		}
	}

	if (_ClusteredSound)
	{
		HTIMER_SCOPE("VXSOUND_UpdateClusteredSound");
		CVector front(0, 1, 0), up(0, 0, 1);
		_Listener.getOrientation(front, up);
		_ClusteredSound->update(_ListenerLocation, front, up);
		for (CTrack* track : _Tracks)
		{
			if (!track || !track->isPlaying() || !track->getLogicalSource())
				continue;
			CSourceCommon* s = track->getLogicalSource();
			if (!s->getCluster())
				continue;
			const SAudibleClusterStatus* status = _ClusteredSound->getAudibleClusterStatus(s->getCluster());
			if (!status)
				continue;
			// Puts the sound where it seems to come from: along the direction of the opening, as
			// far away as the whole way round. With Dist 20 and the source 5 from the status
			// position, it lies 25 from the listener.
			const CVector v =
			    _ListenerLocation + status->Direction * (status->Dist + (status->Position - s->getPos()).norm());
			// PosAlpha blends the two places: 0 keeps the true position, 1 uses the apparent one.
			// Only the physical source is moved, so the position kept by the logical source stays
			// as it was set.
			track->getPhysicalSource()->setPos(s->getPos() * (1.f - status->PosAlpha) + v * status->PosAlpha, true);
			// Multiplied afresh from the logical source in every update, so the cluster gain does
			// not build up over time.
			track->getPhysicalSource()->setGain(status->Gain * s->getGroupController()->getFinalGain() * s->getGain());
		}
	}

	// Comes after all position changes, so that they take effect together.
	if (_SoundDriver)
		_SoundDriver->commit3DChanges();
	_UpdateTime += CTime::ticksToSeconds(CTime::getPerformanceTicks() - start);
	++_UpdateCount;
}

std::string CAudioMixerUser::describeSources()
{
	// Visits the sources and says nothing of them.
	return std::string();
}

void CAudioMixerUser::getPlayingSoundPositions(bool virtualPos, std::vector<std::pair<bool, CVector>>& positions)
{
	// Results are appended, so the caller clears the list if needed. Only simple and stream
	// sources are reported, and the flag in each pair is true for a source that plays without a
	// track.
	for (CSourceCommon* source : _Sources)
	{
		const bool simple = source->getType() == CSourceCommon::SOURCE_SIMPLE;
		if ((!simple && source->getType() != CSourceCommon::SOURCE_STREAM) || !source->isPlaying())
			continue;
		const bool noTrack = simple ? !static_cast<CSimpleSource*>(source)->hasTrack()
		                            : !static_cast<CStreamSource*>(source)->hasTrack();
		CVector pos = virtualPos ? source->getVirtualPos() : source->getPos();
		// A relative position is an offset from the listener, so the listener's place is added to
		// get a point in the world.
		if (!virtualPos && source->getSourceRelativeMode())
			pos += _ListenerLocation;
		positions.emplace_back(noTrack, pos);
	}
}

void CAudioMixerUser::applyUserVariable(const CControledSources& binding, CSourceCommon* source)
{
	// The variable drives either pitch or gain. Pitch is set to the value directly, while gain
	// scales the sound's own: a value of 0.5 on a sound with gain 0.8 gives 0.4.
	if (binding.ParamId == CControledSources::Pitch)
		source->setPitch(binding.Value);
	else if (CSound* sound = source->getSound())
	{
		// A relative gain set by the application survives.
		const float relative = source->getRelativeGain();
		source->setGain(binding.Value * sound->getGain());
		source->setRelativeGain(relative);
	}
}

void CAudioMixerUser::setUserVariable(const std::string& varName, float value)
{
	auto found = _UserVarControls.find(map(varName));
	if (found == _UserVarControls.end())
		return;
	// The value is kept even with no source bound, so sources bound later start with it. Names
	// without a binding are ignored.
	found->second.Value = value;
	for (CSourceCommon* source : found->second.Sources)
		applyUserVariable(found->second, source);
}

float CAudioMixerUser::getUserVariable(const std::string& varName)
{
	auto found = _UserVarControls.find(map(varName));
	// An unknown name gives 1, which changes nothing when used as a factor.
	return found == _UserVarControls.end() ? 1.f : found->second.Value;
}

void CAudioMixerUser::bindSourceToUserVariable(CSourceCommon* source, TStringId name)
{
	auto found = _UserVarControls.find(name);
	if (found == _UserVarControls.end())
		return;
	// The set keeps the bare pointer, so the source has to be unbound before it is deleted. The
	// present value is applied at once instead of at the next change.
	found->second.Sources.insert(source);
	applyUserVariable(found->second, source);
}

void CAudioMixerUser::unbindSourceFromUserVariable(CSourceCommon* source, TStringId name)
{
	auto found = _UserVarControls.find(name);
	if (found != _UserVarControls.end())
		found->second.Sources.erase(source);
}

} // namespace VXSOUND
