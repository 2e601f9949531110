#include "vyx/sound/sample_bank_manager.h"

namespace VXSOUND
{

CSampleBank::CSampleBank(TStringId name, CSampleBankManager* manager) : _Name(name), _Manager(manager)
{
	if (_Manager)
		_Manager->registerBank(this);
}

void CSampleBank::load(bool /* async */)
{
	// The .sample_bank file is read by the sound data (stub until it lands).
	_Loaded = true;
}

bool CSampleBank::unload()
{
	const bool was = _Loaded;
	_Loaded = false;
	return was;
}

CSampleBankManager::~CSampleBankManager()
{
	for (auto& b : _Banks)
		delete b.second;
}

void CSampleBankManager::registerBank(CSampleBank* bank)
{
	auto& slot = _Banks[bank->getName()];
	if (slot && slot != bank)
		delete slot;
	slot = bank;
}

CSampleBank* CSampleBankManager::findSampleBank(TStringId name) const
{
	auto found = _Banks.find(name);
	return found == _Banks.end() ? nullptr : found->second;
}

uint32 CSampleBankManager::getTotalByteSize() const
{
	uint32 total = 0;
	for (const auto& b : _Banks)
		if (b.second->isLoaded())
			total += b.second->getSize();
	return total;
}

void CSampleBankManager::getLoadedSampleBankInfo(std::vector<std::pair<std::string, uint32>>& result) const
{
	result.clear();
	for (const auto& b : _Banks)
		if (b.second->isLoaded())
			result.emplace_back(VXMISC::CStringIdMapper::getGlobalMapper().unmap(b.first), b.second->getSize());
}

} // namespace VXSOUND
