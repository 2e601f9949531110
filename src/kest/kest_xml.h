// Node queries of the class file reader (element names compared exactly).
#ifndef VX_KEST_KEST_XML_H
#define VX_KEST_KEST_XML_H

#include <cstring>
#include <string>

#include <libxml/tree.h>

#include "vyx/misc/types_vx.h"

namespace VXKEST
{
namespace KestXml
{

inline bool isElement(xmlNodePtr node, const char *name)
{
	return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

inline xmlNodePtr getFirstChildNode(xmlNodePtr parent, const char *name)
{
	for (xmlNodePtr child = parent ? parent->children : nullptr; child; child = child->next)
		if (isElement(child, name))
			return child;
	return nullptr;
}

inline xmlNodePtr getNextChildNode(xmlNodePtr last, const char *name)
{
	for (xmlNodePtr sibling = last ? last->next : nullptr; sibling; sibling = sibling->next)
		if (isElement(sibling, name))
			return sibling;
	return nullptr;
}

inline VXMISC::uint32 countChildren(xmlNodePtr node, const char *name)
{
	VXMISC::uint32 n = 0;
	for (xmlNodePtr child = getFirstChildNode(node, name); child; child = getNextChildNode(child, name))
		++n;
	return n;
}

// The attribute's text; false, result unchanged, when absent.
inline bool getPropertyString(std::string &result, xmlNodePtr node, const char *name)
{
	xmlChar *value = node ? xmlGetProp(node, reinterpret_cast<const xmlChar *>(name)) : nullptr;
	if (!value)
		return false;
	result = reinterpret_cast<const char *>(value);
	xmlFree(value);
	return true;
}

} // namespace KestXml
} // namespace VXKEST

#endif
