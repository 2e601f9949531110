// A Kest primitive file: the document that owns a primitive tree, reads and writes it as XML
// or through streams, converts older region files and keeps the aliases of its primitives.
#ifndef VX_KEST_PRIMITIVE_FILE_H
#define VX_KEST_PRIMITIVE_FILE_H

#include <map>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "vyx/kest/primitive.h"
#include "vyx/misc/common.h"

namespace VXKEST
{

// ---------------------------------------------------------------------------------------------
// Messages and element helpers of the primitive reader and writer

// Logs the message as the warning "In File (<filename>) <message>".
void Error(const char* filename, const char* format, ...) VX_PRINTF(2, 3);
// The same, framed with the node's name and line.
void NodeError(xmlNodePtr node, const char* filename, const char* format, ...) VX_PRINTF(3, 4);

bool FindChildNode(xmlNodePtr& result, xmlNodePtr node, const char* childName, const char* filename);
bool ReadAttribute(std::string& result, xmlNodePtr node, const char* name, const char* filename);
bool ReadIntAttribute(sint32& result, xmlNodePtr node, const char* name, const char* filename);
bool ReadUIntAttribute(uint32& result, xmlNodePtr node, const char* name, const char* filename);
// A text that does not scan as a number gives 0 and succeeds.
bool ReadFloatAttribute(float& result, xmlNodePtr node, const char* name, const char* filename);
bool ReadChildText(std::string& result, xmlNodePtr node, const char* childName, const char* filename);
bool ReadNodeText(std::string& result, xmlNodePtr node, const char* filename);
bool ReadVertex(CPrimVertex& result, xmlNodePtr node, const char* filename);

void WriteIntAttribute(xmlNodePtr node, const char* name, sint32 value);
void WriteUIntAttribute(xmlNodePtr node, const char* name, uint32 value);
void WriteFloatAttribute(xmlNodePtr node, const char* name, float value);
void WriteVertex(xmlNodePtr node, const CPrimVertex& vertex);

// ---------------------------------------------------------------------------------------------

// An older container of primitives, read through streams only.
class CLegacyRegion
{
public:
	void serial(VXMISC::IStream& f);

	std::string Name;
	std::vector<CPrimPoint> VPoints;
	std::vector<CPrimZone> VZones;
	std::vector<CPrimPath> VPaths;
	std::vector<bool> VHidePoints;
	std::vector<bool> VHideZones;
	std::vector<bool> VHidePaths;
};

class CPrimitives
{
public:
	CPrimitives();
	// Keeps every alias of other, registered in this document.
	CPrimitives(const CPrimitives& other);
	CPrimitives& operator=(const CPrimitives& other);
	~CPrimitives();

	// XML form.
	bool read(xmlNodePtr xmlNode, const char* filename, CKestConfig& config);
	void write(xmlDocPtr xmlDoc, const char* filename) const;
	void write(xmlNodePtr root, const char* filename) const;

	// Stream form.
	void serial(VXMISC::IStream& f);

	// Rebuilds the tree from an older region: one group per primitive.
	void convertRegion(const CLegacyRegion& region);
	void convertPrimitive(const IPrimitive* prim, bool hidden);

	// Aliases.
	uint32 genAlias(CPrimAlias* primitive, uint32 preferedAlias);
	void releaseAlias(CPrimAlias* primitive, uint32 alias);
	void forceAlias(CPrimAlias* primitive, uint32 alias);
	uint32 makeFullAlias(uint32 dynamicAlias) const;
	IPrimitive* findPrimitiveByFullAlias(uint32 fullAlias) const;
	void buildPrimitiveWithAliasList(std::map<uint32, IPrimitive*>& result);
	uint32 getLastGeneratedAlias() const { return _LastGeneratedAlias; }
	uint32 getStaticAliasPart() const { return _StaticAliasPart; }
	void setStaticAliasPart(uint32 staticPart) { _StaticAliasPart = staticPart; }

	// The registered aliases with their owners.
	const std::map<uint32, CPrimAlias*>& getAliasInUse() const { return _AliasInUse; }
	CKestConfig* getKestConfig() const { return _KestConfig; }
	const std::string& getFilename() const { return _Filename; }

	// The root of the tree, owned.
	IPrimitive* RootNode = nullptr;

private:
	// Destroys the tree (its aliases released) and starts an empty root.
	void destroyTree();
	static IPrimitive* createRoot();

	CKestConfig* _KestConfig = nullptr;
	uint32 _StaticAliasPart = 0;
	uint32 _LastGeneratedAlias = 0;
	std::map<uint32, CPrimAlias*> _AliasInUse;
	std::string _Filename;
};

} // namespace VXKEST

#endif
