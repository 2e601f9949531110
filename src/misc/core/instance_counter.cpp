/*
 * Counts instances per class and sums the counts over modules. A counter joins its module's list
 * when constructed and leaves it when destroyed; the list is created on first use and freed with
 * its last counter. A list created while the context is up registers with the manager, which walks
 * the registered lists to print totals or answer queries by class name. A string splitter follows
 * at the end.
 */
#include "vyx/misc/instance_counter.h"

#include <map>

#include "vyx/misc/app_context.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

namespace
{
CInstanceCounterManager* CachedManager = nullptr;
}

CModuleInstanceCounters* CModuleInstanceCounters::_Instance = nullptr;

CInstanceCounter::CInstanceCounter(const char* className) : _ClassName(className)
{
	CModuleInstanceCounters::getInstance()._Counters.insert(this);
}

CInstanceCounter::~CInstanceCounter()
{
	CModuleInstanceCounters& list = CModuleInstanceCounters::getInstance();
	list._Counters.erase(this);
	// Once the list is released here, `list` refers to a deleted object and must not be used.
	if (list._Counters.empty())
		CModuleInstanceCounters::releaseInstance();
}

CModuleInstanceCounters& CModuleInstanceCounters::getInstance()
{
	if (_Instance == nullptr)
	{
		_Instance = new CModuleInstanceCounters;
		// A list made again after the context came up must still be seen by the manager.
		if (IVyxContext::isContextInitialised())
			CInstanceCounterManager::getInstance().registerModuleCounters(_Instance);
	}
	return *_Instance;
}

void CModuleInstanceCounters::releaseInstance()
{
	// The delete runs the destructor that unregisters the list. Nulling the pointer afterwards
	// lets a later getInstance() build a new list.
	delete _Instance;
	_Instance = nullptr;
}

CModuleInstanceCounters::~CModuleInstanceCounters()
{
	// Without a context no manager ever heard of this list.
	if (IVyxContext::isContextInitialised())
		CInstanceCounterManager::getInstance().unregisterModuleCounters(this);
}

CInstanceCounterManager& CInstanceCounterManager::getInstance()
{
	return *findOrCreatePlainSingleton<CInstanceCounterManager>("CInstanceCounterManager", CachedManager);
}

void CInstanceCounterManager::registerModuleCounters(CModuleInstanceCounters* counters)
{
	_ModuleCounters.insert(counters);
}

void CInstanceCounterManager::unregisterModuleCounters(CModuleInstanceCounters* counters)
{
	_ModuleCounters.erase(counters);
}

std::string CInstanceCounterManager::displayCounters() const
{
	// Totals of one class name over the lists: 5 instances with base 2 in one and 3 with base 3 in
	// another give 8 instances and a delta of 8 - 5 = 3.
	struct CMerged
	{
		sint32 Count;
		sint32 DeltaBase;
	};
	std::map<std::string, CMerged> merged;
	for (const CModuleInstanceCounters* list : _ModuleCounters)
		for (const CInstanceCounter* c : list->_Counters)
		{
			// Untouched counters are left out of the listing, yet getInstanceCounter() still adds
			// them.
			if (!c->_Touched)
				continue;
			auto it = merged.find(c->_ClassName);
			if (it == merged.end())
				merged.emplace(c->_ClassName, CMerged{c->_InstanceCount, c->_DeltaBase});
			else
			{
				it->second.Count += c->_InstanceCount;
				it->second.DeltaBase += c->_DeltaBase;
			}
		}
	std::string text = toString("Listing %u Instance counters :\n", uint32(merged.size()));
	for (const auto& m : merged)
		text += toString("  Class '%-20s', \t%10d instances, \t%10d delta\n", m.first.c_str(), m.second.Count,
		                 m.second.Count - m.second.DeltaBase);
	return text;
}

void CInstanceCounterManager::resetDeltaCounter()
{
	for (CModuleInstanceCounters* list : _ModuleCounters)
		for (CInstanceCounter* c : list->_Counters)
			c->_DeltaBase = c->_InstanceCount;
}

sint32 CInstanceCounterManager::getInstanceCounter(const std::string& className) const
{
	// An unknown class name yields 0, just like a class without instances.
	sint32 sum = 0;
	for (const CModuleInstanceCounters* list : _ModuleCounters)
		for (const CInstanceCounter* c : list->_Counters)
			if (className == c->_ClassName)
				sum += c->_InstanceCount;
	return sum;
}

sint32 CInstanceCounterManager::getInstanceCounterDelta(const std::string& className) const
{
	sint32 sum = 0;
	for (const CModuleInstanceCounters* list : _ModuleCounters)
		for (const CInstanceCounter* c : list->_Counters)
			if (className == c->_ClassName)
				sum += c->_InstanceCount - c->_DeltaBase;
	return sum;
}

void splitString(const std::string& text, const std::string& separator, std::vector<std::string>& pieces,
                 bool skipEmpty)
{
	pieces.clear();
	if (separator.empty())
	{
		if (!(skipEmpty && text.empty()))
			pieces.push_back(text);
		return;
	}
	// "a,,b" split at "," gives "a", "" and "b", or just "a" and "b" with skipEmpty. A trailing
	// separator yields a last empty piece, as substr accepts a start equal to the length.
	size_t start = 0;
	for (;;)
	{
		size_t pos = text.find(separator, start);
		std::string piece = text.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
		if (!(skipEmpty && piece.empty()))
			pieces.push_back(piece);
		if (pos == std::string::npos)
			break;
		start = pos + separator.size();
	}
}

} // namespace VXMISC
