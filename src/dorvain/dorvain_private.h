// Helpers shared by the sources of the form-sheet module.
#ifndef VX_DORVAIN_PRIVATE_H
#define VX_DORVAIN_PRIVATE_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <libxml/tree.h>

namespace VXDORVAIN
{

// Report texts are cut to this many bytes, terminator included.
const size_t MessageSize = 1024;

// printf into a report buffer of MessageSize bytes, in the "C" conventions (VXMISC::vformatC).
void formatMessage(char* buffer, const char* format, va_list args);

// Line number of an XML node, for "line %d" in reports.
int nodeLine(const xmlNode* node);

// Attribute text; false when the attribute is absent.
bool getProp(const xmlNode* node, const char* name, std::string& result);

// The strong links that close loops among the objects reached from "objects" through strong
// links: links(object) lists an object's link targets in order, null where a link holds nothing.
// The objects held from outside are walked first, so that once the loop links are made weak they
// still reach through strong links all they reached before.
template <class T> struct CLoopLinks
{
	// Every object reached, to hold while the links change.
	std::vector<T*> Reached;
	// (object, index of its link) for each link to make weak.
	std::vector<std::pair<T*, size_t>> Links;
};

template <class T, class FLinks> CLoopLinks<T> findLoopLinks(const std::vector<T*>& objects, FLinks links)
{
	CLoopLinks<T> result;
	// How many of each object's strong counts come from the links among the objects reached.
	std::map<T*, uint32_t> inner;
	std::map<T*, std::vector<T*>> targets;
	std::set<T*> seen;
	std::vector<T*> pending(objects.begin(), objects.end());
	while (!pending.empty())
	{
		T* object = pending.back();
		pending.pop_back();
		if (!object || !seen.insert(object).second)
			continue;
		result.Reached.push_back(object);
		std::vector<T*>& out = targets[object] = links(object);
		for (T* target : out)
			if (target)
			{
				++inner[target];
				pending.push_back(target);
			}
	}

	std::vector<T*> roots;
	for (T* object : result.Reached)
		if (uint32_t(object->StrongRefs) > inner[object])
			roots.push_back(object);
	for (T* object : result.Reached)
		if (uint32_t(object->StrongRefs) <= inner[object])
			roots.push_back(object);
	enum TState
	{
		Walking = 1,
		Done = 2
	};
	std::map<T*, int> state;
	for (T* root : roots)
	{
		if (state[root])
			continue;
		std::vector<std::pair<T*, size_t>> walk{{root, 0}};
		state[root] = Walking;
		while (!walk.empty())
		{
			auto& [object, next] = walk.back();
			const std::vector<T*>& out = targets[object];
			if (next == out.size())
			{
				state[object] = Done;
				walk.pop_back();
				continue;
			}
			size_t index = next++;
			T* target = out[index];
			if (!target)
				continue;
			if (state[target] == Walking)
				result.Links.emplace_back(object, index);
			else if (!state[target])
			{
				state[target] = Walking;
				walk.emplace_back(target, 0);
			}
		}
	}
	return result;
}

} // namespace VXDORVAIN

#define VX_DORVAIN_FORMAT(buffer, format)                                                                              \
	char buffer[VXDORVAIN::MessageSize];                                                                               \
	{                                                                                                                  \
		va_list vxArgs;                                                                                                \
		va_start(vxArgs, format);                                                                                      \
		VXDORVAIN::formatMessage(buffer, format, vxArgs);                                                              \
		va_end(vxArgs);                                                                                                \
	}

#endif
