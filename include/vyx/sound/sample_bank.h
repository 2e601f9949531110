// Sample banks: named sets of samples loaded into driver buffers and unloaded together, read from
// "<name>.sample_bank" (every sample as mono 16-bit PCM and as ADPCM).
#ifndef VX_SOUND_SAMPLE_BANK_H
#define VX_SOUND_SAMPLE_BANK_H

#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/driver/sound_driver.h"

namespace VXSOUND
{

class CSampleBankManager;

class CSampleBank : public CAudioMixerUser::IMixerUpdate
{
public:
	// Registers the bank with the manager, which deletes the banks left when it goes.
	CSampleBank(TStringId name, CSampleBankManager* manager);
	~CSampleBank() override;
	CSampleBank(const CSampleBank&) = delete;
	CSampleBank& operator=(const CSampleBank&) = delete;

	// Reads the bank's file at once (a virtual bank first loads its members whose flag is on);
	// a damaged file is reported and loads what came before the damage.
	virtual void load(bool async);
	// False while a load is under way.
	virtual bool unload();
	bool isLoaded() const { return _Loaded; }
	// Why the last load stopped short of the file's end (empty when it read it whole).
	const std::string& getLoadError() const { return _LoadError; }
	// Null for an absent name or an unloaded sample.
	IBuffer* getSample(TStringId name) const;
	uint32 getSampleCount() const { return uint32(_Samples.size()); }
	// By name; an unloaded sample's buffer is null.
	const std::unordered_map<TStringId, IBuffer*>& getSamples() const { return _Samples; }
	// The bytes of the buffers present.
	uint32 getSize() const;
	TStringId getName() const { return _Name; }
	void onUpdate() override;

protected:
	// The split-load state that onUpdate finishes. load() reads every sample at once and never
	// fills _PendingFiles, so no public path reaches that step: only a test subclass sets it.
	CSampleBankManager* _Manager;
	std::unordered_map<TStringId, IBuffer*> _Samples;
	TStringId _Name;
	bool _Loaded = false;
	bool _LoadingDone = true;
	uint32 _ByteSize = 0;
	std::string _LoadError;
	bool _SplitLoadDone = false;
	std::list<std::pair<IBuffer*, TStringId>> _PendingFiles;
};

} // namespace VXSOUND

#endif
