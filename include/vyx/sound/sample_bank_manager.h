// Sample banks: named sets of samples loaded into driver buffers and unloaded together, read from
// "<name>.sample_bank" (every sample as mono 16-bit PCM and as ADPCM); their manager, which finds
// a sample across the banks and defines virtual banks loaded by background flag.
#ifndef VX_SOUND_SAMPLE_BANK_MANAGER_H
#define VX_SOUND_SAMPLE_BANK_MANAGER_H

#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/driver/sound_driver.h"

namespace VXDORVAIN
{
class UFormElm;
}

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
	// Null for an absent name or an unloaded sample.
	IBuffer* getSample(TStringId name) const;
	uint32 getSampleCount() const { return uint32(_Samples.size()); }
	// The bytes of the buffers present.
	uint32 getSize() const;
	TStringId getName() const { return _Name; }
	void onUpdate() override;

protected:
	// A loader that queues wave files sets the split-load state that onUpdate finishes.
	CSampleBankManager* _Manager;
	std::unordered_map<TStringId, IBuffer*> _Samples;
	TStringId _Name;
	bool _Loaded = false;
	bool _LoadingDone = true;
	uint32 _ByteSize = 0;
	bool _SplitLoadDone = false;
	std::list<std::pair<IBuffer*, TStringId>> _PendingFiles;
};

class CSampleBankManager
{
public:
	explicit CSampleBankManager(CAudioMixerUser* mixer) : _Mixer(mixer) {}
	virtual ~CSampleBankManager();
	CSampleBankManager(const CSampleBankManager&) = delete;
	CSampleBankManager& operator=(const CSampleBankManager&) = delete;

	// Reads ".VirtualBanks" (null: nothing).
	void init(VXDORVAIN::UFormElm* root);
	CSampleBank* findBank(TStringId name) const;
	// The first bank, in map order, that holds the sample loaded.
	IBuffer* findSample(TStringId name) const;
	void reload(bool async);
	void listLoadedBanks(std::vector<std::pair<std::string, uint32>>& result) const;
	uint32 getLoadedSize() const { return _LoadedSize; }
	CAudioMixerUser* getMixer() const { return _Mixer; }

	struct SFilteredBank
	{
		uint32 Filter;
		TStringId BankName;
	};
	const std::vector<SFilteredBank>* findVirtualBank(TStringId name) const;

private:
	friend class CSampleBank;
	CAudioMixerUser* _Mixer;
	std::map<TStringId, CSampleBank*> _Banks;
	uint32 _LoadedSize = 0;
	std::unordered_map<TStringId, std::vector<SFilteredBank>> _VirtualBanks;
};

} // namespace VXSOUND

#endif
