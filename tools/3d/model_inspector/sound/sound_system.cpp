/*
 * Owns the mixer and the sound-animation manager and routes the viewer's sound calls to them.
 * initSoundSystem sets both pointers or leaves both null, and the operations test them, so after a
 * failed start they do nothing. The sample and sheet paths have to be set before it runs, since it
 * hands them to the mixer. playSound and startSound both go through createSource, which also
 * explains a failure to the user.
 */
#include "sound_system.h"

#include "ui/windows.h"
#include "vyx/3d/particle_system.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/misc/string_mapper.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/sound.h"
#include "vyx/sound/sound_anim_manager.h"
#include "vyx/sound/u_audio_mixer.h"
#include "vyx/sound/u_source.h"

using namespace VXMISC;

namespace VXMI
{

void CSoundSystem::initSoundSystem()
{
	_AudioMixer = nullptr;
	_AnimManager = nullptr;
	VXSOUND::UAudioMixer* mixer = VXSOUND::UAudioMixer::createAudioMixer();
	try
	{
		mixer->setSamplePath(_SamplePath);
		mixer->setPackedSheetPath(_PackedSheetPath, true);
		mixer->init(32, true, false, nullptr, true, VXSOUND::ISoundDriver::DriverAuto, false, true);
	}
	catch (const Exception& e)
	{
		vxwarning("Init sound: %s", (std::string("Unable to init sound :") + e.what()).c_str());
		// A mixer whose start-up failed is not used again.
		delete mixer;
		return;
	}
	try
	{
		_AnimManager = new VXSOUND::CSoundAnimManager(mixer);
	}
	catch (const Exception& e)
	{
		vxwarning("Init sound: %s", e.what());
		// The mixer is still known only to this function, so it is deleted here or it would leak.
		delete mixer;
		_AnimManager = nullptr;
		return;
	}
	// Published only once both objects exist, so other methods never see a mixer without its
	// manager.
	_AudioMixer = mixer;
	VX3D::CParticleSystem::setParticleSoundMixer(_AudioMixer);
}

// Runs in reverse of the start: particle systems let go of the mixer first, then the manager built
// on it is deleted, then the mixer. Calling it after a failed start is harmless, as deleting null
// does nothing.
void CSoundSystem::shutdownSoundSystem()
{
	VX3D::CParticleSystem::setParticleSoundMixer(nullptr);
	delete _AnimManager;
	_AnimManager = nullptr;
	delete _AudioMixer;
	_AudioMixer = nullptr;
	_LastListenerMatrix = CMatrix();
}

void CSoundSystem::updateListener(const CMatrix& camera)
{
	if (!_AudioMixer)
		return;
	// Position, J and K are all the listener is given, so a camera with the same three needs no
	// update.
	if (camera.getPos() == _LastListenerMatrix.getPos() && camera.getJ() == _LastListenerMatrix.getJ() &&
	    camera.getK() == _LastListenerMatrix.getK())
		return;
	VXSOUND::UListener* listener = _AudioMixer->getListener();
	listener->setPos(camera.getPos());
	listener->setOrientation(camera.getJ(), camera.getK());
	_LastListenerMatrix = camera;
}

void CSoundSystem::update()
{
	if (_AudioMixer)
		_AudioMixer->update();
}

// Returns a started source, or null after a message box; with no mixer it returns null without
// one.
VXSOUND::USource* CSoundSystem::createSource(const std::string& name, bool spawn)
{
	if (!_AudioMixer)
		return nullptr;
	const CSheetId id(name, "sound");
	VXSOUND::USource* source = _AudioMixer->createSource(id, spawn);
	if (!source)
	{
		std::string text = "Can't play the sound (perhaps it's contextual sound)";
		// A simple sound fails for want of its sample alone: the box names it rather than guessing.
		VXSOUND::CSound* sound = _AudioMixer->findSound(id);
		// The kind is checked first because the static_cast does not check it itself.
		if (sound && sound->getKind() == VXSOUND::CSound::KindSimple)
		{
			auto* simple = static_cast<VXSOUND::CSimpleSound*>(sound);
			const std::string sample =
			    simple->getBuffername() ? CStringIdMapper::getGlobalMapper().unmap(simple->getBuffername()) : "";
			if (sample.empty())
				text = "Can't play the sound: its sheet names no sample (its Filename is empty)";
			else if (!simple->fetchBuffer() || !simple->fetchBuffer()->isBufferLoaded())
				text = "Can't play the sound: its sample " + sample +
				       ".wav is in no sample bank that loads (the log says why)";
		}
		// A sound of the other kinds, but a context sound, fails only when it holds itself.
		else if (sound && sound->getKind() != VXSOUND::CSound::KindContext)
			text = "Can't play the sound: it holds itself through the sounds it names";
		::MessageBoxA(nullptr, text.c_str(), "warning", MB_OK | MB_ICONWARNING);
		return nullptr;
	}
	source->setLooping(false);
	// Placed at the listener, so it starts at no distance from the ear wherever the camera is.
	source->setPos(_AudioMixer->getListener()->getPos());
	source->play();
	return source;
}

void CSoundSystem::playSound(const std::string& name)
{
	createSource(name, true);
}

VXSOUND::USource* CSoundSystem::startSound(const std::string& name)
{
	return createSource(name, false);
}

void CSoundSystem::playSoundAnimation(const std::string& name, float lastTime, float curTime,
                                      VXSOUND::CSoundContext& context)
{
	if (!_AnimManager)
		return;
	const uint32 id = _AnimManager->getAnimationId(name);
	// A name the manager does not know is passed over in silence; nothing is loaded here.
	if (id == VXSOUND::CSoundAnimManager::NoId)
		return;
	_AnimManager->playAnimation(id, lastTime, curTime, nullptr, context);
}

void CSoundSystem::getSoundCounts(int& tracks, int& playing)
{
	tracks = _AudioMixer ? int(_AudioMixer->getBusyTrackCount()) : 0;
	playing = _AudioMixer ? int(_AudioMixer->getPlayingSourceCount()) : 0;
}

} // namespace VXMI
