// The sample banks by name and their loaded bytes. Reading .sample_bank files comes with the
// sound data; until then a bank knows only its name, size and load state.
#ifndef VX_SOUND_SAMPLE_BANK_MANAGER_H
#define VX_SOUND_SAMPLE_BANK_MANAGER_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vyx/sound/driver/sound_driver.h"

namespace VXSOUND
{

class CAudioMixerUser;
class CSampleBankManager;

class CSampleBank
{
public:
	// Registers the bank with the manager, which owns it.
	CSampleBank(TStringId name, CSampleBankManager* manager);
	virtual ~CSampleBank() = default;
	// May throw Exception when the file is damaged.
	virtual void load(bool async);
	virtual bool unload();
	bool isLoaded() const { return _Loaded; }
	uint32 getSize() const { return _Size; }
	TStringId getName() const { return _Name; }

protected:
	TStringId _Name;
	CSampleBankManager* _Manager;
	bool _Loaded = false;
	uint32 _Size = 0;
};

class CSampleBankManager
{
public:
	explicit CSampleBankManager(CAudioMixerUser* mixer) : _Mixer(mixer) {}
	virtual ~CSampleBankManager();
	CSampleBankManager(const CSampleBankManager&) = delete;
	CSampleBankManager& operator=(const CSampleBankManager&) = delete;

	CSampleBank* findSampleBank(TStringId name) const;
	uint32 getTotalByteSize() const;
	void getLoadedSampleBankInfo(std::vector<std::pair<std::string, uint32>>& result) const;
	const std::map<TStringId, CSampleBank*>& getBanks() const { return _Banks; }

	// From CSampleBank's constructor.
	void registerBank(CSampleBank* bank);
	CAudioMixerUser* getMixer() const { return _Mixer; }

private:
	CAudioMixerUser* _Mixer;
	std::map<TStringId, CSampleBank*> _Banks;
};

} // namespace VXSOUND

#endif
