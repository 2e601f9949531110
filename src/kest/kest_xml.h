// Node queries of the class file reader (element names compared exactly).
#ifndef VX_KEST_KEST_XML_H
#define VX_KEST_KEST_XML_H

#include <cstring>
#include <string>

#include <libxml/tree.h>

#include "vyx/misc/i_xml.h"

namespace VXKEST
{
namespace KestXml
{

inline bool isElement(xmlNodePtr node, const char* name)
{
	return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

inline xmlNodePtr getFirstChildNode(xmlNodePtr parent, const char* name)
{
	return VXMISC::CIXml::getFirstChildNode(parent, name);
}

inline xmlNodePtr getNextChildNode(xmlNodePtr last, const char* name)
{
	return VXMISC::CIXml::getNextChildNode(last, name);
}

inline VXMISC::uint32 countChildren(xmlNodePtr node, const char* name)
{
	return VXMISC::CIXml::countChildren(node, name);
}

// The attribute's text; false, result unchanged, when absent.
inline bool getPropertyString(std::string& result, xmlNodePtr node, const char* name)
{
	return VXMISC::CIXml::getPropertyString(result, node, name);
}

} // namespace KestXml
} // namespace VXKEST

#endif
