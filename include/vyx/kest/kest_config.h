// The Kest configuration: grid settings, primitive class definitions, context names,
// configuration records and the alias bit layout with the static alias part of each file.
#ifndef VX_KEST_KEST_CONFIG_H
#define VX_KEST_KEST_CONFIG_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "vyx/kest/primitive.h"
#include "vyx/kest/primitive_class.h"
#include "vyx/misc/common.h"
#include "vyx/misc/rgba.h"

namespace VXKEST
{

class CKestConfig
{
public:
	CKestConfig();
	virtual ~CKestConfig();

	CKestConfig(const CKestConfig&) = default;
	CKestConfig& operator=(const CKestConfig&) = default;

	// The registered static part of a file name, 0 when the name has none.
	virtual uint32 getStaticAliasOfFile(const std::string& fileName) const;

	// Sink of every error of the class file reader: logged as a warning.
	virtual void errorMessage(const char* format, ...) VX_PRINTF(2, 3);

	// Loading. readConfiguration lets the configuration file's exceptions reach the caller.
	bool readConfiguration(const char* fileName, bool scanComboFiles);
	// Adds the classes, contexts and configurations of a class file to what is held.
	bool readPrimitiveClass(const char* fileName, bool scanComboFiles);
	// Loads the alias index file; an empty name reloads the one loaded before.
	bool reloadIndexFile(const std::string& indexFileName = std::string());

	// Lookups; the pointers stay valid until the next readConfiguration or the destruction.
	const CPrimitiveClass* getPrimitiveClass(const char* className) const;
	// By the "class" string property; a parentless primitive falls back to the class "root".
	const CPrimitiveClass* getPrimitiveClass(const IPrimitive& primitive) const;
	const std::vector<std::string>& getContextStrings() const { return _ContextStrings; }
	const std::vector<CPrimitiveConfiguration>& getPrimitiveConfigurations() const { return _Configurations; }
	// Lower-case base name to path of every file found by the combo file scans.
	const std::map<std::string, std::string>& getContextFileLookup() const { return _ContextFileLookup; }
	void clearConfigurations() { _Configurations.clear(); }

	// Editing rules.
	VXMISC::CRGBA getClassColor(const IPrimitive& primitive) const;
	bool linksBrothers(const IPrimitive& primitive) const;
	const IPrimitive* nextLinkedBrother(const IPrimitive& primitive) const;
	const IPrimitive* previousLinkedBrother(const IPrimitive& primitive) const;
	bool canDelete(const IPrimitive& primitive) const;
	bool isDeclaredStaticChild(const IPrimitive& primitive) const;
	bool acceptsChild(const IPrimitive& child, const IPrimitive& parent) const;
	bool acceptsRoot(const IPrimitive& primitive) const;

	// Class file errors.
	void reportSyntaxError(const char* fileName, xmlNodePtr node, const char* format, ...) VX_PRINTF(4, 5);
	bool readRequiredAttribute(std::string& result, const char* fileName, xmlNodePtr node, const char* name);

	// Alias layout: the low D bits of a full alias hold the dynamic part, the others the static part.
	uint32 getDynamicAliasBits() const { return _DynamicAliasBits; }
	uint32 getStaticAliasBits() const { return 32 - _DynamicAliasBits; }
	uint32 getDynamicAliasMask() const;
	uint32 getStaticAliasMask() const { return ~getDynamicAliasMask(); }
	// The largest static part (the static mask shifted down by D).
	uint32 getStaticAliasFieldMask() const;
	uint32 buildAlias(uint32 staticPart, uint32 dynamicPart, bool warnIfOutside = true) const;
	void registerFileToStaticAliasTranslation(const std::string& fileName, uint32 staticPart);
	bool hasStaticAliasOfFile(const std::string& fileName) const;
	const std::string& findFileForStaticAlias(uint32 staticPart) const;
	// Moves the split down; every full alias built from a registered part keeps its value.
	void updateDynamicAliasBitCount(uint32 newBitCount);
	std::string formatAlias(uint32 fullAlias) const;
	uint32 parseAlias(const std::string& text) const;

	float CellSize = 0.f;
	float Snap = 0.f;
	uint32 ZoneSnapshotResolution = 0;
	std::string PrimitiveClassFilename;

private:
	std::map<std::string, CPrimitiveClass> _Classes;
	std::vector<std::string> _ContextStrings;
	std::map<std::string, std::string> _ContextFileLookup;
	std::vector<CPrimitiveConfiguration> _Configurations;
	uint32 _DynamicAliasBits = 32;
	std::string _AliasIndexFile;
	std::map<std::string, uint32> _StaticAliasByFile;

	// The class named by the "class" string property, without the "root" fall-back.
	const CPrimitiveClass* getOwnClass(const IPrimitive& primitive) const;
	bool readClassFileContent(xmlNodePtr root, const std::string& path, const char* fileName, bool scanComboFiles);
};

} // namespace VXKEST

#endif
