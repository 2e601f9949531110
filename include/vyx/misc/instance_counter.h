// Instance counters: per-class counts of live objects kept by each module and merged across
// the modules of a context for display.
#ifndef VX_INSTANCE_COUNTER_H
#define VX_INSTANCE_COUNTER_H

#include <set>
#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CInstanceCounter
{
public:
	explicit CInstanceCounter(const char* className);
	~CInstanceCounter();
	CInstanceCounter(const CInstanceCounter&) = delete;
	CInstanceCounter& operator=(const CInstanceCounter&) = delete;

	// The counted class changes the count and sets _Touched.
	sint32 _InstanceCount = 0;
	sint32 _DeltaBase = 0;
	const char* _ClassName;
	bool _Touched = false;
};

// The counters of one module; created on first use.
class CModuleInstanceCounters
{
public:
	static CModuleInstanceCounters& getInstance();
	static void releaseInstance();
	~CModuleInstanceCounters();

	std::set<CInstanceCounter*> _Counters;

private:
	CModuleInstanceCounters() = default;
	static CModuleInstanceCounters* _Instance;
};

// The counter lists of every module sharing the context.
class CInstanceCounterManager
{
public:
	static CInstanceCounterManager& getInstance();

	void registerModuleCounters(CModuleInstanceCounters* counters);
	void unregisterModuleCounters(CModuleInstanceCounters* counters);

	std::string displayCounters() const;
	void resetDeltaCounter();
	sint32 getInstanceCounter(const std::string& className) const;
	sint32 getInstanceCounterDelta(const std::string& className) const;

	std::set<CModuleInstanceCounters*> _ModuleCounters;
};

// The parts of text between occurrences of separator (pieces is emptied first); empty parts
// are kept unless skipEmpty.
void splitString(const std::string& text, const std::string& separator, std::vector<std::string>& pieces,
                 bool skipEmpty = false);

} // namespace VXMISC

#endif
