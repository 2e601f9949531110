// XML form of the primitives: the element helpers, the messages of the reader, and the element
// of each primitive kind.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kest_text.h"
#include "vyx/kest/primitive.h"
#include "vyx/kest/primitive_file.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXKEST
{

namespace
{
const char* safeText(const char* text)
{
	return text ? text : "";
}

const xmlChar* X(const char* text)
{
	return reinterpret_cast<const xmlChar*>(text);
}

// First child element of that name, or null; no message.
xmlNodePtr firstChildElement(xmlNodePtr node, const char* name)
{
	if (!node)
		return nullptr;
	for (xmlNodePtr child = node->children; child; child = child->next)
	{
		if (child->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(child->name), name) == 0)
			return child;
	}
	return nullptr;
}

xmlNodePtr nextSiblingElement(xmlNodePtr node, const char* name)
{
	for (xmlNodePtr sibling = node->next; sibling; sibling = sibling->next)
	{
		if (sibling->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(sibling->name), name) == 0)
			return sibling;
	}
	return nullptr;
}

// The node's whole text content; false when the library gives none.
bool nodeContent(std::string& result, xmlNodePtr node)
{
	xmlChar* content = xmlNodeGetContent(node);
	if (!content)
		return false;
	result = reinterpret_cast<const char*>(content);
	xmlFree(content);
	return true;
}

// A child element holding one text.
xmlNodePtr addTextChild(xmlNodePtr parent, const char* name, const std::string& text)
{
	xmlNodePtr child = xmlNewChild(parent, nullptr, X(name), nullptr);
	xmlAddChild(child, xmlNewText(X(text.c_str())));
	return child;
}

// XML comments can hold neither "--" nor a final '-': such a comment would make the whole file
// unreadable, so those dashes are kept apart by a blank.
std::string commentText(const std::string& comment)
{
	std::string result;
	result.reserve(comment.size());
	for (char c : comment)
	{
		if (c == '-' && !result.empty() && result.back() == '-')
			result += ' ';
		result += c;
	}
	if (!result.empty() && result.back() == '-')
		result += ' ';
	return result;
}

// The line the parser recorded for the node.
uint32 nodeLine(xmlNodePtr node)
{
	return uint32(xmlGetLineNo(node));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Messages

void Error(const char* filename, const char* format, ...)
{
	char buffer[1024];
	va_list args;
	va_start(args, format);
	formatAndCut(buffer, sizeof(buffer), format, args);
	va_end(args);
	vxwarning("In File (%s) %s", safeText(filename), buffer);
}

void NodeError(xmlNodePtr node, const char* filename, const char* format, ...)
{
	char buffer[1024];
	va_list args;
	va_start(args, format);
	formatAndCut(buffer, sizeof(buffer), format, args);
	va_end(args);
	Error(filename, "node (%s), line (%08X) : %s", node ? reinterpret_cast<const char*>(node->name) : "",
	      node ? nodeLine(node) : 0u, buffer);
}

// ---------------------------------------------------------------------------------------------
// Element helpers

bool FindChildNode(xmlNodePtr& result, xmlNodePtr node, const char* childName, const char* filename)
{
	xmlNodePtr child = firstChildElement(node, childName);
	if (!child)
	{
		NodeError(node, filename, "Can't find XML node named (%s)", childName);
		return false;
	}
	result = child;
	return true;
}

bool ReadAttribute(std::string& result, xmlNodePtr node, const char* name, const char* filename)
{
	xmlChar* value = node ? xmlGetProp(node, X(name)) : nullptr;
	if (!value)
	{
		NodeError(node, filename, "Can't find XML node property (%s)", name);
		return false;
	}
	result = reinterpret_cast<const char*>(value);
	xmlFree(value);
	return true;
}

bool ReadIntAttribute(sint32& result, xmlNodePtr node, const char* name, const char* filename)
{
	std::string value;
	if (!ReadAttribute(value, node, name, filename))
		return false;
	result = KestText::toInt(value.c_str());
	return true;
}

bool ReadUIntAttribute(uint32& result, xmlNodePtr node, const char* name, const char* filename)
{
	std::string value;
	if (!ReadAttribute(value, node, name, filename))
		return false;
	result = KestText::toUInt(value.c_str());
	return true;
}

bool ReadFloatAttribute(float& result, xmlNodePtr node, const char* name, const char* filename)
{
	std::string value;
	if (!ReadAttribute(value, node, name, filename))
		return false;
	result = VXMISC::scanFloat(value.c_str()); // 0 when nothing reads
	return true;
}

bool ReadChildText(std::string& result, xmlNodePtr node, const char* childName, const char* filename)
{
	xmlNodePtr child = firstChildElement(node, childName);
	if (!child)
	{
		NodeError(node, filename, "Can't find XML node named (%s)", childName);
		return false;
	}
	if (!nodeContent(result, child))
	{
		NodeError(node, filename, "Can't find any text in the node named (%s)", childName);
		return false;
	}
	return true;
}

bool ReadNodeText(std::string& result, xmlNodePtr node, const char* filename)
{
	if (!node || !nodeContent(result, node))
	{
		NodeError(node, filename, "Can't find any text in the node");
		return false;
	}
	return true;
}

bool ReadVertex(CPrimVertex& result, xmlNodePtr node, const char* filename)
{
	if (!ReadFloatAttribute(result.x, node, "X", filename) || !ReadFloatAttribute(result.y, node, "Y", filename) ||
	    !ReadFloatAttribute(result.z, node, "Z", filename))
		return false;
	xmlChar* selected = xmlGetProp(node, X("SELECTED"));
	if (selected)
	{
		if (std::strcmp(reinterpret_cast<const char*>(selected), "true") == 0)
			result.Selected = true;
		xmlFree(selected);
	}
	return true;
}

void WriteIntAttribute(xmlNodePtr node, const char* name, sint32 value)
{
	char buffer[32];
	std::snprintf(buffer, sizeof(buffer), "%d", value);
	xmlSetProp(node, X(name), X(buffer));
}

void WriteUIntAttribute(xmlNodePtr node, const char* name, uint32 value)
{
	char buffer[32];
	std::snprintf(buffer, sizeof(buffer), "%u", value);
	xmlSetProp(node, X(name), X(buffer));
}

void WriteFloatAttribute(xmlNodePtr node, const char* name, float value)
{
	xmlSetProp(node, X(name), X(VXMISC::formatFixed(double(value)).c_str()));
}

void WriteVertex(xmlNodePtr node, const CPrimVertex& vertex)
{
	WriteFloatAttribute(node, "X", vertex.x);
	WriteFloatAttribute(node, "Y", vertex.y);
	WriteFloatAttribute(node, "Z", vertex.z);
	if (vertex.Selected)
		xmlSetProp(node, X("SELECTED"), X("true"));
}

// ---------------------------------------------------------------------------------------------
// The element of a primitive

bool IPrimitive::read(xmlNodePtr xmlNode, const char* filename, uint32 version, CKestConfig& config)
{
	deleteProperties();

	for (xmlNodePtr child = xmlNode->children; child; child = child->next)
	{
		if (child->type == XML_COMMENT_NODE)
		{
			if (!nodeContent(_Comment, child))
				_Comment.clear();
			break;
		}
	}

	for (xmlNodePtr propNode = firstChildElement(xmlNode, "PROPERTY"); propNode;
	     propNode = nextSiblingElement(propNode, "PROPERTY"))
	{
		std::string name, type;
		if (!ReadChildText(name, propNode, "NAME", filename) || !ReadAttribute(type, propNode, "TYPE", filename))
			return false;

		IProperty* property = nullptr;
		if (type == "string")
		{
			std::string value;
			if (!ReadChildText(value, propNode, "STRING", filename))
				return false;
			property = new CPropertyString(value);
		}
		else if (type == "string_array")
		{
			CPropertyStringArray* propArray = new CPropertyStringArray;
			for (xmlNodePtr stringNode = firstChildElement(propNode, "STRING"); stringNode;
			     stringNode = nextSiblingElement(stringNode, "STRING"))
			{
				std::string value;
				if (!ReadNodeText(value, stringNode, filename))
					value.clear();
				propArray->StringArray.push_back(value);
			}
			property = propArray;
		}
		else if (type == "color")
		{
			xmlNodePtr colorNode;
			if (!FindChildNode(colorNode, propNode, "COLOR", filename))
				return false;
			std::string r, g, b, a;
			if (!ReadAttribute(r, colorNode, "R", filename) || !ReadAttribute(g, colorNode, "G", filename) ||
			    !ReadAttribute(b, colorNode, "B", filename) || !ReadAttribute(a, colorNode, "A", filename))
				return false;
			auto channel = [](const std::string& text)
			{
				sint32 v = KestText::toInt(text.c_str());
				return uint8(v < 0 ? 0 : (v > 255 ? 255 : v));
			};
			CPropertyColor* propColor = new CPropertyColor;
			propColor->Color.set(channel(r), channel(g), channel(b), channel(a));
			property = propColor;
		}
		else
		{
			NodeError(propNode, filename, "IPrimitive::read : Unknown property type (%s)", type.c_str());
			return false;
		}

		// A repeated name keeps the first property.
		if (!addPropertyByName(name.c_str(), property))
			delete property;
	}

	initDefaultValues(config);

	for (xmlNodePtr childNode = firstChildElement(xmlNode, "CHILD"); childNode;
	     childNode = nextSiblingElement(childNode, "CHILD"))
	{
		std::string type;
		if (!ReadAttribute(type, childNode, "TYPE", filename))
			return false;
		if (type == "node")
			type = "CPrimNode";
		else if (type == "point")
			type = "CPrimPoint";
		else if (type == "path")
			type = "CPrimPath";
		else if (type == "zone")
			type = "CPrimZone";
		else if (type == "alias")
			type = "CPrimAlias";

		IClassable* object = CClassRegistry::create(type);
		IPrimitive* primitive = dynamic_cast<IPrimitive*>(object);
		if (!primitive)
		{
			delete object;
			NodeError(childNode, filename, "IPrimitive::read : Unknown primitive type (%s)", type.c_str());
			return false;
		}
		primitive->read(childNode, filename, version, config);
		if (!addChild(primitive))
			delete primitive;
	}
	return true;
}

void IPrimitive::write(xmlNodePtr xmlNode, const char* filename) const
{
	xmlSetProp(xmlNode, X("TYPE"), X(className().c_str()));

	if (!_Comment.empty())
	{
		xmlNodePtr commentNode = xmlNewComment(X(commentText(_Comment).c_str()));
		vxassert(commentNode);
		if (commentNode)
			xmlAddChild(xmlNode, commentNode);
	}

	for (const auto& entry : _Properties)
	{
		const IProperty* property = entry.second;
		if (property->Default)
			continue;
		const char* type;
		const CPropertyString* propString = dynamic_cast<const CPropertyString*>(property);
		const CPropertyStringArray* propArray = dynamic_cast<const CPropertyStringArray*>(property);
		const CPropertyColor* propColor = dynamic_cast<const CPropertyColor*>(property);
		if (propString)
			type = "string";
		else if (propArray)
			type = "string_array";
		else if (propColor)
			type = "color";
		else
			continue;

		xmlNodePtr propNode = xmlNewChild(xmlNode, nullptr, X("PROPERTY"), nullptr);
		xmlSetProp(propNode, X("TYPE"), X(type));
		addTextChild(propNode, "NAME", entry.first);
		if (propString)
			addTextChild(propNode, "STRING", propString->String);
		else if (propArray)
		{
			for (const std::string& value : propArray->StringArray)
				addTextChild(propNode, "STRING", value);
		}
		else
		{
			xmlNodePtr colorNode = xmlNewChild(propNode, nullptr, X("COLOR"), nullptr);
			const uint8 channels[4] = {propColor->Color.R, propColor->Color.G, propColor->Color.B, propColor->Color.A};
			const char* names[4] = {"R", "G", "B", "A"};
			for (int i = 0; i < 4; ++i)
			{
				char buffer[8];
				std::snprintf(buffer, sizeof(buffer), "%hu", static_cast<unsigned short>(channels[i]));
				xmlSetProp(colorNode, X(names[i]), X(buffer));
			}
		}
	}

	for (const IPrimitive* child : _Children)
	{
		xmlNodePtr childNode = xmlNewChild(xmlNode, nullptr, X("CHILD"), nullptr);
		child->write(childNode, filename);
	}
}

// ---------------------------------------------------------------------------------------------
// Kinds

bool CPrimPoint::read(xmlNodePtr xmlNode, const char* filename, uint32 version, CKestConfig& config)
{
	xmlNodePtr ptNode;
	if (!FindChildNode(ptNode, xmlNode, "PT", filename) || !ReadVertex(Point, ptNode, filename))
		return false;
	Angle = 0.f;
	if (xmlNodePtr angleNode = firstChildElement(xmlNode, "ANGLE"))
	{
		if (!ReadFloatAttribute(Angle, angleNode, "VALUE", filename))
			return false;
	}
	return IPrimitive::read(xmlNode, filename, version, config);
}

void CPrimPoint::write(xmlNodePtr xmlNode, const char* filename) const
{
	WriteVertex(xmlNewChild(xmlNode, nullptr, X("PT"), nullptr), Point);
	if (Angle != 0.f)
		WriteFloatAttribute(xmlNewChild(xmlNode, nullptr, X("ANGLE"), nullptr), "VALUE", Angle);
	IPrimitive::write(xmlNode, filename);
}

namespace
{
bool readVertices(std::vector<CPrimVertex>& points, xmlNodePtr xmlNode, const char* filename)
{
	points.clear();
	for (xmlNodePtr ptNode = firstChildElement(xmlNode, "PT"); ptNode; ptNode = nextSiblingElement(ptNode, "PT"))
	{
		points.emplace_back();
		if (!ReadVertex(points.back(), ptNode, filename))
			return false;
	}
	return true;
}

void writeVertices(const std::vector<CPrimVertex>& points, xmlNodePtr xmlNode)
{
	for (const CPrimVertex& vertex : points)
		WriteVertex(xmlNewChild(xmlNode, nullptr, X("PT"), nullptr), vertex);
}
} // namespace

bool CPrimPath::read(xmlNodePtr xmlNode, const char* filename, uint32 version, CKestConfig& config)
{
	if (!readVertices(Points, xmlNode, filename))
		return false;
	return IPrimitive::read(xmlNode, filename, version, config);
}

void CPrimPath::write(xmlNodePtr xmlNode, const char* filename) const
{
	writeVertices(Points, xmlNode);
	IPrimitive::write(xmlNode, filename);
}

bool CPrimZone::read(xmlNodePtr xmlNode, const char* filename, uint32 version, CKestConfig& config)
{
	if (!readVertices(Points, xmlNode, filename))
		return false;
	return IPrimitive::read(xmlNode, filename, version, config);
}

void CPrimZone::write(xmlNodePtr xmlNode, const char* filename) const
{
	writeVertices(Points, xmlNode);
	IPrimitive::write(xmlNode, filename);
}

bool CPrimAlias::read(xmlNodePtr xmlNode, const char* filename, uint32 version, CKestConfig& config)
{
	xmlNodePtr aliasNode = firstChildElement(xmlNode, "ALIAS");
	if (!aliasNode)
	{
		vxwarning("CPrimAlias::read: Can't find xml element <ALIAS>");
		return false;
	}
	sint32 value;
	if (!ReadIntAttribute(value, aliasNode, "VALUE", filename))
	{
		vxwarning("CPrimAlias::read: Can't find xml property 'VALUE' in element <ALIAS>");
		return false;
	}
	setDynamicAlias(uint32(value));
	return IPrimitive::read(xmlNode, filename, version, config);
}

void CPrimAlias::write(xmlNodePtr xmlNode, const char* filename) const
{
	WriteIntAttribute(xmlNewChild(xmlNode, nullptr, X("ALIAS"), nullptr), "VALUE", sint32(_DynamicAlias));
	IPrimitive::write(xmlNode, filename);
}

} // namespace VXKEST
