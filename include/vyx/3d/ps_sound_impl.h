// The particle sound server over the sound engine's audio mixer, and its sound instances over
// the mixer's sources.
#ifndef VX3D_PS_SOUND_IMPL_H
#define VX3D_PS_SOUND_IMPL_H

#include "vyx/3d/ps_sound.h"

namespace VXSOUND
{
class UAudioMixer;
class USource;
} // namespace VXSOUND

namespace VX3D
{

class CPSSoundServImpl;

class CPSSoundInstanceImpl : public UPSSoundInstance
{
public:
	void init(VXSOUND::USource* source, CPSSoundServImpl* server, bool spawned);
	void setParams(float gain, const CVector& pos, const CVector& velocity, float pitch) override;
	void play() override;
	bool isPlaying() const override;
	void stop() override;
	void release() override;
	float getPitch() const override;
	void setLooping(bool looping) override;
	bool isLooping() const override;
	VXSOUND::USource* getSource() const { return _Source; }

	// The end-of-sound callback of a spawned source; userParam is the instance.
	static void spawnedSourceEndedCallback(VXSOUND::USource* source, void* userParam);

private:
	~CPSSoundInstanceImpl() override;
	friend class CPSSoundServImpl;

	VXSOUND::USource* _Source = nullptr;
	bool _Spawned = false;
	CPSSoundServImpl* _SoundServImpl = nullptr;
};

class CPSSoundServImpl : public UPSSoundServer
{
public:
	void init(VXSOUND::UAudioMixer* mixer) { _AudioMixer = mixer; }
	VXSOUND::UAudioMixer* getAudioMixer() const { return _AudioMixer; }
	UPSSoundInstance* createSound(const VXMISC::CSheetId& soundName, bool spawned = false) override;

private:
	VXSOUND::UAudioMixer* _AudioMixer = nullptr;
};

} // namespace VX3D

#endif
