/*
 * Reads groups of sample banks from a form and finds sample buffers by id across the banks held.
 * Loading the form fills a table from a virtual name to pairs of filter and bank id, and creates a
 * bank object for a virtual name that has none yet. A sample lookup walks the banks in map order,
 * so the first bank that has the sample wins. The banks sit in a map of raw pointers, and the
 * destructor deletes them through it.
 */
#include "vyx/sound/sample_bank_manager.h"

#include <algorithm>

#include "vyx/dorvain/u_form_elm.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXSOUND
{

CSampleBankManager::~CSampleBankManager()
{
	// The first entry is fetched afresh on each pass: the bank's destructor erases its own entry,
	// so a kept iterator would be left dangling, and the loop ends only because of that erasure.
	while (!_Banks.empty())
	{
		CSampleBank* bank = _Banks.begin()->second;
		delete bank; // takes itself out of the map
	}
}

void CSampleBankManager::init(VXDORVAIN::UFormElm* root)
{
	if (!root)
		return;
	VXDORVAIN::UFormElm* banks = nullptr;
	if (!root->getNodeByName(&banks, ".VirtualBanks", nullptr, false, 0) || !banks)
		return;
	uint32 size = 0;
	banks->getArraySize(size);
	for (uint32 i = 0; i < size; ++i)
	{
		VXDORVAIN::UFormElm* bank = nullptr;
		if (!banks->getArrayNode(&bank, i) || !bank)
			continue;
		std::string virtualName;
		bank->getValueByName(virtualName, ".VirtualName");
		std::vector<SFilteredBank> members;
		VXDORVAIN::UFormElm* filtered = nullptr;
		if (bank->getNodeByName(&filtered, ".FilteredBank", nullptr, false, 0) && filtered)
		{
			uint32 n = 0;
			filtered->getArraySize(n);
			for (uint32 j = 0; j < n; ++j)
			{
				VXDORVAIN::UFormElm* member = nullptr;
				if (!filtered->getArrayNode(&member, j) || !member)
					continue;
				std::string bankName;
				uint32 filter = 0;
				member->getValueByName(bankName, ".SampleBank");
				member->getValueByName(filter, ".Filter");
				members.push_back(SFilteredBank{filter, CStringIdMapper::getGlobalMapper().map(bankName)});
			}
		}
		// A virtual bank without a readable member gets no entry, so findVirtualBank returns null
		// for it.
		if (members.empty())
			continue;
		const TStringId name = CStringIdMapper::getGlobalMapper().map(virtualName);
		// When a virtual name is repeated, the first definition stays, because emplace leaves an
		// existing entry alone, and the && then skips creating a bank.
		if (_VirtualBanks.emplace(name, std::move(members)).second && !findBank(name))
			new CSampleBank(name, this);
	}
}

const std::vector<CSampleBankManager::SFilteredBank>* CSampleBankManager::findVirtualBank(TStringId name) const
{
	auto it = _VirtualBanks.find(name);
	return it == _VirtualBanks.end() ? nullptr : &it->second;
}

CSampleBank* CSampleBankManager::findBank(TStringId name) const
{
	auto found = _Banks.find(name);
	return found == _Banks.end() ? nullptr : found->second;
}

IBuffer* CSampleBankManager::findSample(TStringId name) const
{
	for (const auto& bank : _Banks)
		if (IBuffer* buffer = bank.second->getSample(name))
			return buffer;
	return nullptr;
}

// Banks that were not loaded before are loaded too, as the loop does not ask isLoaded.
void CSampleBankManager::reload(bool async)
{
	for (const auto& bank : _Banks)
	{
		bank.second->unload();
		bank.second->load(async);
	}
}

void CSampleBankManager::listLoadedBanks(std::vector<std::pair<std::string, uint32>>& result) const
{
	result.clear();
	for (const auto& bank : _Banks)
		if (bank.second->isLoaded())
			result.emplace_back(CStringIdMapper::getGlobalMapper().unmap(bank.first), bank.second->getSize());
}

std::vector<std::pair<std::string, std::string>>
CSampleBankManager::findSamplesIgnoringCase(const std::string& name) const
{
	std::vector<std::pair<std::string, std::string>> found;
	const std::string lower = toLower(name);
	auto& mapper = CStringIdMapper::getGlobalMapper();
	// An id cannot be compared without regard to case, so each one is turned back into text and
	// lowered: "Door_Open" and "door_open" both match "DOOR_OPEN".
	for (const auto& bank : _Banks)
		for (const auto& sample : bank.second->getSamples())
			if (sample.second && sample.first && toLower(mapper.unmap(sample.first)) == lower)
				found.emplace_back(mapper.unmap(bank.first), mapper.unmap(sample.first));
	return found;
}

} // namespace VXSOUND
