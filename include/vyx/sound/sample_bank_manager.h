// The sample bank manager: finds a sample across the banks and defines virtual banks loaded by
// background flag.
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
#include "vyx/sound/sample_bank.h"

namespace VXDORVAIN
{
class UFormElm;
}

namespace VXSOUND
{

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
	// The loaded samples named as this one but for the letter case, with their banks' names.
	std::vector<std::pair<std::string, std::string>> findSamplesIgnoringCase(const std::string& name) const;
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
