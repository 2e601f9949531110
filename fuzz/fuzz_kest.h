// What the Kest fuzz targets share: the primitive classes, a small fixed configuration, a
// document with every kind of primitive and property, and a walk over a read tree.
#ifndef VYX_FUZZ_KEST_H
#define VYX_FUZZ_KEST_H

#include <string>

#include "vyx/kest/kest_config.h"
#include "vyx/kest/primitive.h"
#include "vyx/kest/primitive_file.h"

namespace VYXFUZZ
{

// Registers the primitive classes unless the program has already done so.
void ensurePrimitiveClasses();

// The text of a class file: classes with defaults of each property kind, children, combo
// lists and a configuration. The engine only reads class files.
extern const char* const KestClassFile;

// A configuration read from KestClassFile, with 20 dynamic alias bits and "fuzz.primitive"
// at static part 3; current while it lives.
class CFuzzKestConfig
{
public:
	CFuzzKestConfig();
	~CFuzzKestConfig();
	VXKEST::CKestConfig Config;
};

// Fills a document with every kind of primitive and property, aliases included.
void fillDocument(VXKEST::CPrimitives& doc, VXKEST::CKestConfig& config);
// The document's XML file text, as its writer makes it.
std::string documentText(const VXKEST::CPrimitives& doc, const char* filename);

// Asks the configuration about every primitive of the tree (classes, colours, links), writes
// the document back, and copies it.
void walkDocument(VXKEST::CPrimitives& doc, VXKEST::CKestConfig& config);

// Makes the document current while it lives.
class CCurrentDocument
{
public:
	explicit CCurrentDocument(VXKEST::CPrimitives& doc);
	~CCurrentDocument();
};

} // namespace VYXFUZZ

#endif
