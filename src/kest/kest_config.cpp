/*
 * Loads the editor configuration and answers questions about primitives from it. The settings file
 * comes first and names an XML class file, which supplies the alias bit layout, the primitive
 * classes and the configurations, and may name an index file that maps files to static aliases.
 * The lookups then go from a primitive's "class" property to its entry in the class table, and the
 * rules for linking, deleting and accepting children rest on that entry. Bad sizes in the settings
 * throw, while problems in the class file are written as warnings and mostly end the load with
 * false.
 */
#include "vyx/kest/kest_config.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <set>

#include "kest_xml.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXKEST
{

namespace
{
// The refusal text in readConfiguration spells this limit out, so both have to change together.
constexpr sint32 MaxZoneSnapshotResolution = 2048;
} // namespace

CKestConfig::CKestConfig() = default;

CKestConfig::~CKestConfig() = default;

// ---------------------------------------------------------------------------------------------
// Loading

bool CKestConfig::readConfiguration(const char* fileName, bool scanComboFiles)
{
	CConfigFile cf;
	const std::string file = fileName ? fileName : "";
	cf.load(file);
	// Sizes that would make no grid, or a snapshot of no or of gigabytes of pixels, are refused.
	const auto refuse = [&](const CConfigFile::CConfigVar& var, const std::string& value, const char* wanted)
	{
		// Nothing in readConfiguration catches this, so it reaches the caller. Settings assigned
		// before the refused one keep their new values.
		throw Exception("variable \"%s\" is %s in file \"%s\", line %d: it must be %s", var.Name.c_str(), value.c_str(),
		                file.c_str(), int(var.Line), wanted);
	};
	const CConfigFile::CConfigVar& cell = cf.getVar("cell_size");
	CellSize = float(cell.settingDouble());
	// Written as a negated comparison so that not-a-number is refused too. The finite test also
	// catches a double too large for a float, which becomes infinite in the cast.
	if (!(CellSize > 0.f) || !std::isfinite(CellSize))
		refuse(cell, cell.asString(0), "a size above 0");
	const CConfigFile::CConfigVar& snap = cf.getVar("snap");
	Snap = float(snap.settingDouble());
	if (!(Snap >= 0.f) || !std::isfinite(Snap))
		refuse(snap, snap.asString(0), "a distance of 0 or more");
	const CConfigFile::CConfigVar& res = cf.getVar("zone_snapeshot_res");
	// Read as signed, so that -1 is refused instead of turning into a huge unsigned size.
	const sint32 resolution = res.settingInt();
	if (resolution < 1 || resolution > MaxZoneSnapshotResolution)
		refuse(res, toString(resolution), "from 1 to 2048 pixels a cell");
	ZoneSnapshotResolution = uint32(resolution);
	PrimitiveClassFilename = cf.getVar("primitive_class_filename").settingString();

	// The tables are emptied here and not in readPrimitiveClass, which adds to what is present.
	// Class pointers obtained before a reload are invalid from here on. "default" goes in first
	// and so stays at the head of the context list.
	_ContextStrings.clear();
	_ContextStrings.push_back("default");
	_Classes.clear();
	_Configurations.clear();

	// A configuration without a class file is valid and simply has no classes.
	if (PrimitiveClassFilename.empty())
		return true;
	return readPrimitiveClass(PrimitiveClassFilename.c_str(), scanComboFiles);
}

// Turns exceptions from the XML reading, and from the index file loaded along the way, into a
// warning and false. A name not found by the path lookup is tried as a plain path.
bool CKestConfig::readPrimitiveClass(const char* fileName, bool scanComboFiles)
{
	const std::string name = fileName ? fileName : "";
	std::string path = CPath::lookup(name, false, false, false);
	if (path.empty())
		path = name;

	CIFile file;
	if (!file.open(path))
	{
		errorMessage("Can't open the file %s for reading.", path.c_str());
		return false;
	}

	try
	{
		CIXml xml;
		xml.init(file);
		xmlNodePtr root = xml.getRootNode();
		vxassert(root);
		if (!root)
			return false;
		return readClassFileContent(root, path, name.c_str(), scanComboFiles);
	}
	catch (const Exception& e)
	{
		errorMessage("File read error (%s):%s", path.c_str(), e.what());
		return false;
	}
}

bool CKestConfig::readClassFileContent(xmlNodePtr root, const std::string& path, const char* fileName,
                                       bool scanComboFiles)
{
	const char* file = path.c_str();
	if (!KestXml::isElement(root, "VYX_KEST_PRIMITIVE_CLASS"))
	{
		reportSyntaxError(file, root, "Wrong root node, should be VYX_KEST_PRIMITIVE_CLASS");
		return false;
	}

	// Without this element all 32 bits are dynamic. A count of 32 or more is cut to 32, and text
	// that isn't a number counts as 0. This has to come before the index file, since registering a
	// static part clips it to the mask the count defines.
	if (xmlNodePtr bitsNode = KestXml::getFirstChildNode(root, "ALIAS_DYNAMIC_BITS"))
	{
		std::string text;
		if (!readRequiredAttribute(text, file, bitsNode, "BIT_COUNT"))
			return false;
		uint32 bits = 0;
		if (!fromString(text, bits))
			bits = 0;
		_DynamicAliasBits = bits < 32 ? bits : 32;
	}
	else
		_DynamicAliasBits = 32;

	// Without an index file no file can get a static part, so the count read above is dropped and
	// all 32 bits go to the dynamic part.
	if (xmlNodePtr indexNode = KestXml::getFirstChildNode(root, "ALIAS_STATIC_FILE_ID"))
	{
		std::string indexName;
		if (!readRequiredAttribute(indexName, file, indexNode, "FILE_NAME"))
			vxwarning("Can't find XML element <FILE_NAME>, no file index available for alias");
		else
		{
			std::string found = CPath::lookup(indexName, false, false, true);
			if (found.empty())
				found = CFile::getPath(fileName) + indexName;
			reloadIndexFile(found);
		}
	}
	else
		_DynamicAliasBits = 32;

	// A set, because several classes may use the same context: each name is listed once, and the
	// names after "default" come out sorted.
	std::set<std::string> contextNames;
	for (xmlNodePtr classNode = KestXml::getFirstChildNode(root, "PRIMITIVE"); classNode;
	     classNode = KestXml::getNextChildNode(classNode, "PRIMITIVE"))
	{
		std::string className;
		if (!readRequiredAttribute(className, file, classNode, "CLASS_NAME"))
			return false;
		// The entry is made first and then filled in place. For a repeated class name the first
		// definition stays, the second is reported and skipped, and the load goes on.
		auto inserted = _Classes.emplace(className, CPrimitiveClass());
		if (!inserted.second)
		{
			reportSyntaxError(file, root, "Class (%s) already defined", className.c_str());
			continue;
		}
		// Unlike a repeated name, a class that fails to read ends the load. The classes read so
		// far, this one included, stay in the table.
		if (!inserted.first->second.read(classNode, file, className.c_str(), contextNames, _ContextFileLookup, *this,
		                                 scanComboFiles))
			return false;
	}

	for (const std::string& context : contextNames)
	{
		if (context != "default")
			_ContextStrings.push_back(context);
	}

	_Configurations.reserve(_Configurations.size() + KestXml::countChildren(root, "CONFIGURATION"));
	for (xmlNodePtr configNode = KestXml::getFirstChildNode(root, "CONFIGURATION"); configNode;
	     configNode = KestXml::getNextChildNode(configNode, "CONFIGURATION"))
	{
		std::string configName;
		if (!readRequiredAttribute(configName, file, configNode, "NAME"))
			return false;
		_Configurations.emplace_back();
		if (!_Configurations.back().read(configNode, file, configName.c_str(), *this))
			return false;
	}
	return true;
}

// An empty name means loading the known index file again, to pick up files added to it. The first
// name given is remembered, and a different one is refused later.
bool CKestConfig::reloadIndexFile(const std::string& indexFileName)
{
	if (_AliasIndexFile.empty() && indexFileName.empty())
	{
		vxwarning("CKestConfig::reloadIndexFile: no file name specified and index file not previously loaded, can't "
		          "load anything");
		return false;
	}
	if (!_AliasIndexFile.empty() && !indexFileName.empty() && _AliasIndexFile != indexFileName)
	{
		vxwarning("CKestConfig::reloadIndexFile: index file already loaded as '%s', can't load another file '%s'!",
		          _AliasIndexFile.c_str(), indexFileName.c_str());
		return false;
	}
	if (_AliasIndexFile.empty())
		_AliasIndexFile = indexFileName;

	std::string found = CPath::lookup(_AliasIndexFile, false, true, true);
	if (found.empty())
	{
		vxwarning("Can't find index file '%s' in search path, no file index available for alias",
		          indexFileName.c_str());
		return false;
	}

	CConfigFile cf;
	cf.load(found);
	CConfigFile::CConfigVar* files = cf.findVar("Files");
	if (!files)
		return true;
	// The list is flat, a file name followed by its number. With four entries, i = 0 reads 0 and
	// 1, i = 1 reads 2 and 3, and i = 2 stops because 5 is not below 4. A last name without a
	// number is ignored.
	for (uint32 i = 0; 2 * i + 1 < files->size(); ++i)
	{
		std::string primitiveFile = files->asString(sint32(2 * i));
		uint32 staticPart = uint32(files->asInt(sint32(2 * i + 1)));
		// Numbers already registered win over the file, so a reload can add files but can't
		// renumber known ones.
		if (hasStaticAliasOfFile(primitiveFile))
		{
			uint32 registered = getStaticAliasOfFile(primitiveFile);
			if (registered != staticPart)
				vxwarning("CKestConfig::reloadIndexFile: the mapping for the file '%s' as changed from %u to %u in the "
				          "config file, the change is ignored",
				          primitiveFile.c_str(), registered, staticPart);
		}
		else
			registerFileToStaticAliasTranslation(primitiveFile, staticPart);
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// Lookups and editing rules

const CPrimitiveClass* CKestConfig::getPrimitiveClass(const char* className) const
{
	// The pointer returned leads into the class table and is valid until the configuration is read
	// again.
	auto it = _Classes.find(className ? className : "");
	return it == _Classes.end() ? nullptr : &it->second;
}

// Gives null both for a primitive without a "class" property and for one whose class isn't in the
// table.
const CPrimitiveClass* CKestConfig::getOwnClass(const IPrimitive& primitive) const
{
	std::string className;
	if (!primitive.getPropertyByName("class", className))
		return nullptr;
	return getPrimitiveClass(className.c_str());
}

const CPrimitiveClass* CKestConfig::getPrimitiveClass(const IPrimitive& primitive) const
{
	if (const CPrimitiveClass* primClass = getOwnClass(primitive))
		return primClass;
	// A primitive without a parent may lack a class of its own; the class named "root" then
	// supplies its rules.
	if (!primitive.getParent())
		return getPrimitiveClass("root");
	return nullptr;
}

CRGBA CKestConfig::getClassColor(const IPrimitive& primitive) const
{
	const CPrimitiveClass* primClass = getOwnClass(primitive);
	return primClass ? primClass->Color : CRGBA(128, 0, 0, 128);
}

bool CKestConfig::linksBrothers(const IPrimitive& primitive) const
{
	const CPrimitiveClass* primClass = getOwnClass(primitive);
	return primClass && primClass->LinkBrothers;
}

// The link belongs to the earlier of two brothers. If A's class links brothers and B's doesn't,
// the next one of A is B and the previous one of B is A, while B has no next one.
const IPrimitive* CKestConfig::nextLinkedBrother(const IPrimitive& primitive) const
{
	const IPrimitive* parent = primitive.getParent();
	if (!parent)
		return nullptr;
	const CPrimitiveClass* primClass = getOwnClass(primitive);
	if (!primClass || !primClass->LinkBrothers)
		return nullptr;
	uint32 index;
	const IPrimitive* next = nullptr;
	// For the last child, index + 1 is past the end, and getChild failing is what ends the chain.
	if (!parent->getChildIndex(index, &primitive) || !parent->getChild(next, index + 1))
		return nullptr;
	return next;
}

const IPrimitive* CKestConfig::previousLinkedBrother(const IPrimitive& primitive) const
{
	const IPrimitive* parent = primitive.getParent();
	if (!parent)
		return nullptr;
	uint32 index;
	// Index 0 must leave here, as index - 1 would wrap around to the largest unsigned value.
	if (!parent->getChildIndex(index, &primitive) || index == 0)
		return nullptr;
	const IPrimitive* previous = nullptr;
	if (!parent->getChild(previous, index - 1))
		return nullptr;
	// The class of the previous brother decides, not the class of the primitive asked about, which
	// keeps this in step with nextLinkedBrother.
	const CPrimitiveClass* primClass = getOwnClass(*previous);
	return primClass && primClass->LinkBrothers ? previous : nullptr;
}

// Both name and class have to match a declaration in the parent's class, so a renamed static child
// no longer counts as one. The parent is looked up with the "root" fallback, which covers children
// of a top primitive without a class.
bool CKestConfig::isDeclaredStaticChild(const IPrimitive& primitive) const
{
	const IPrimitive* parent = primitive.getParent();
	if (!parent)
		return false;
	const CPrimitiveClass* parentClass = getPrimitiveClass(*parent);
	if (!parentClass)
		return false;
	std::string className, name;
	if (!primitive.getPropertyByName("class", className) || !primitive.getPropertyByName("name", name))
		return false;
	for (const CPrimitiveClass::CChild& child : parentClass->StaticChildren)
	{
		if (child.Name == name && child.ClassName == className)
			return true;
	}
	return false;
}

// Being a declared static child outweighs a class marked deletable. A primitive of unknown class
// can't be deleted either.
bool CKestConfig::canDelete(const IPrimitive& primitive) const
{
	if (isDeclaredStaticChild(primitive))
		return false;
	const CPrimitiveClass* primClass = getOwnClass(primitive);
	return primClass && primClass->Deletable;
}

namespace
{
bool declares(const std::vector<CPrimitiveClass::CChild>& children, const std::string& className)
{
	for (const CPrimitiveClass::CChild& child : children)
	{
		if (child.ClassName == className)
			return true;
	}
	return false;
}
} // namespace

// A child with a class must be declared as dynamic or generated by the parent's class; static
// declarations don't count here. If the parent's class is unknown there are no rules, and the
// child is accepted. A child without a class fits only under a top primitive or a parent that has
// no class either.
bool CKestConfig::acceptsChild(const IPrimitive& child, const IPrimitive& parent) const
{
	if (child.hasProperty("class"))
	{
		const CPrimitiveClass* parentClass = getPrimitiveClass(parent);
		if (!parentClass)
			return true;
		std::string className;
		child.getPropertyByName("class", className);
		return declares(parentClass->DynamicChildren, className) || declares(parentClass->GeneratedChildren, className);
	}
	return !parent.getParent() || !parent.hasProperty("class");
}

// With a "root" class defined, a primitive must have a class that it declares as dynamic;
// generated children aren't considered. Without one, everything is accepted.
bool CKestConfig::acceptsRoot(const IPrimitive& primitive) const
{
	const CPrimitiveClass* rootClass = getPrimitiveClass("root");
	if (!primitive.hasProperty("class"))
		return rootClass == nullptr;
	if (!rootClass)
		return true;
	std::string className;
	primitive.getPropertyByName("class", className);
	return declares(rootClass->DynamicChildren, className);
}

// ---------------------------------------------------------------------------------------------
// Errors

void CKestConfig::errorMessage(const char* format, ...)
{
	char buffer[1024];
	va_list args;
	va_start(args, format);
	formatAndCut(buffer, sizeof(buffer), format, args);
	va_end(args);
	// The finished text is passed as an argument, not as the format, so a percent sign from a file
	// name or node isn't interpreted again.
	vxwarning("%s", buffer);
}

void CKestConfig::reportSyntaxError(const char* fileName, xmlNodePtr node, const char* format, ...)
{
	char buffer[1024];
	va_list args;
	va_start(args, format);
	formatAndCut(buffer, sizeof(buffer), format, args);
	va_end(args);
	// The line in hexadecimal, printed by an integer format.
	errorMessage("(%s), node (%s), line (%08X) :\n%s", fileName ? fileName : "",
	             node ? reinterpret_cast<const char*>(node->name) : "", node ? uint32(xmlGetLineNo(node)) : 0u, buffer);
}

// Reports the missing attribute itself, so callers need only pass the failure on or choose a
// fallback.
bool CKestConfig::readRequiredAttribute(std::string& result, const char* fileName, xmlNodePtr node, const char* name)
{
	if (KestXml::getPropertyString(result, node, name))
		return true;
	reportSyntaxError(fileName, node, "Missing XML node property (%s)", name);
	return false;
}

} // namespace VXKEST
