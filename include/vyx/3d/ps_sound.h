// CPSSound: the bound object that gives each particle of its located a sound, moved with the
// particle and tuned by gain and pitch (constants or schemes). The particle code reaches the
// sound engine only through UPSSoundServer and UPSSoundInstance.
#ifndef VX3D_PS_SOUND_H
#define VX3D_PS_SOUND_H

#include "vyx/3d/ps_located.h"
#include "vyx/misc/sheet_id.h"

namespace VX3D
{

// One playing sound.
class UPSSoundInstance
{
public:
	virtual ~UPSSoundInstance() = default;
	virtual void setParams(float gain, const CVector& pos, const CVector& velocity, float pitch) = 0;
	virtual void play() = 0;
	virtual bool isPlaying() const = 0;
	virtual void stop() = 0;
	// Gives the instance back; it deletes itself.
	virtual void release() = 0;
	virtual float getPitch() const = 0;
	virtual void setLooping(bool looping) = 0;
	virtual bool isLooping() const = 0;
};

// Makes sound instances (owned by the caller), or null.
class UPSSoundServer
{
public:
	virtual ~UPSSoundServer() = default;
	virtual UPSSoundInstance* createSound(const VXMISC::CSheetId& soundName, bool spawned = false) = 0;
};

class CPSSound : public CPSLocatedBindable
{
public:
	CPSSound();
	~CPSSound() override;
	VXMISC_DECLARE_CLASS(CPSSound)

	// The bindable record, then version 3.
	void serial(VXMISC::IStream& f) override;
	uint32 getType() const override { return PSBindableSound; }
	uint32 getPriority() const override { return PSSoundPriority; }
	void step(TPSProcessPass pass) override;
	void newElement(const CPSEmitterState& emitterInfo) override;
	void deleteElement(uint32 index) override;
	void resize(uint32 size) override;

	void setSoundName(const VXMISC::CSheetId& name) { _SoundName = name; }
	const VXMISC::CSheetId& getSoundName() const { return _SoundName; }
	void setGain(float gain);
	float getGain() const { return _Gain; }
	// Each scheme setter takes ownership.
	void setGainScheme(CPSAttribMaker<float>* scheme);
	CPSAttribMaker<float>* getGainScheme() { return _GainScheme; }
	void setPitch(float pitch);
	float getPitch() const { return _Pitch; }
	void setPitchScheme(CPSAttribMaker<float>* scheme);
	CPSAttribMaker<float>* getPitchScheme() { return _PitchScheme; }
	// Keeps the pitch of each source; deletes any pitch scheme.
	void setUseOriginalPitch(bool on);
	bool getUseOriginalPitch() const { return _UseOriginalPitch; }
	void setEmissionPercent(float percent) { _EmissionPercent = percent; }
	float getEmissionPercent() const { return _EmissionPercent; }
	void setSpawn(bool on) { _SpawnSounds = on; }
	bool getSpawn() const { return _SpawnSounds; }
	void setMute(bool on) { _Mute = on; }
	bool getMute() const { return _Mute; }

	// Releases every sound and creates none until reactivated.
	void stopSound();
	// The next animation pass recreates the sounds.
	void reactivateSound();
	void removeAllSources();

	const CPSAttrib<UPSSoundInstance*>& getSounds() const { return _Sounds; }

private:
	static void releaseInstance(UPSSoundInstance*& instance);

	CPSAttrib<UPSSoundInstance*> _Sounds;
	VXMISC::CSheetId _SoundName = VXMISC::CSheetId::Unknown;
	float _Gain = 1.f;
	CPSAttribMaker<float>* _GainScheme = nullptr;
	float _Pitch = 1.f;
	CPSAttribMaker<float>* _PitchScheme = nullptr;
	float _EmissionPercent = 1.f;
	bool _SpawnSounds = false;
	bool _Mute = false;
	bool _SoundStopped = false;
	bool _SoundReactivated = false;
	bool _UseOriginalPitch = false;
};

} // namespace VX3D

#endif
