// The model registry: model classes created by class identifier.
#ifndef VX_MODEL_REGISTRY_H
#define VX_MODEL_REGISTRY_H

#include <cstddef>
#include <map>

#include "vyx/misc/class_id.h"

namespace VXMISC
{

// What every model registry checks, whatever its model type.
class CModelRegistryBase
{
protected:
	// False, after the assertions, for a null identifier or a missing creator.
	static bool acceptEntry(const CClassId& idModel, bool creator);
	// False, after the assertion, for a null identifier.
	static bool acceptRequest(const CClassId& idModel);
	// The stop report of an identifier that was never registered.
	static void reportUnknown();
};

// A registry of model classes keyed by class identifier alone: each entry holds the class's
// identifier, its registered base and a creation function. One instance per library (the scene's
// model registry is CModelRegistry<CTransform>::instance()). The bases are kept, never walked.
template <class TModel> class CModelRegistry : private CModelRegistryBase
{
public:
	typedef TModel* (*TCreator)();

	struct CEntry
	{
		CClassId Id;
		CClassId BaseId;
		TCreator Creator = nullptr;
	};

	// The library's registry, empty at load.
	static CModelRegistry& instance()
	{
		static CModelRegistry registry;
		return registry;
	}

	// Enters the class, replacing any entry of the same identifier. A null identifier or a
	// missing creator is refused after the assertion.
	void registerModel(const CClassId& idModel, const CClassId& idModelBase, TCreator creator)
	{
		if (!acceptEntry(idModel, creator != nullptr))
			return;
		_Entries[idModel] = CEntry{idModel, idModelBase, creator};
	}

	// A new model of the registered class, or null (with a stop report when the identifier was
	// never registered).
	TModel* createModel(const CClassId& idModel) const
	{
		if (!acceptRequest(idModel))
			return nullptr;
		auto it = _Entries.find(idModel);
		if (it == _Entries.end())
		{
			reportUnknown();
			return nullptr;
		}
		return it->second.Creator();
	}

	const CEntry* find(const CClassId& idModel) const
	{
		auto it = _Entries.find(idModel);
		return it == _Entries.end() ? nullptr : &it->second;
	}

	std::size_t size() const { return _Entries.size(); }
	void clear() { _Entries.clear(); }

	// Entries in identifier order.
	typename std::map<CClassId, CEntry>::const_iterator begin() const { return _Entries.begin(); }
	typename std::map<CClassId, CEntry>::const_iterator end() const { return _Entries.end(); }

private:
	std::map<CClassId, CEntry> _Entries;
};

} // namespace VXMISC

#endif
