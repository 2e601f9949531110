// A block of collision primitives as its users see it: how many, and each one's user value.
#ifndef VX_PACS_U_PRIMITIVE_BLOCK_H
#define VX_PACS_U_PRIMITIVE_BLOCK_H

#include <string>

#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"

namespace VXPACS
{

class UPrimitiveBlock
{
public:
	virtual ~UPrimitiveBlock() = default;
	virtual VXMISC::uint32 getNbPrimitive() = 0;
	virtual VXMISC::uint64 getUserData(VXMISC::uint32 nPrimNb) = 0;

	// Reads a block from a reading stream; the caller owns the result. A read that throws leaves
	// nothing behind and passes its exception on.
	static UPrimitiveBlock* createPrimitiveBlock(VXMISC::IStream& src);
	// Reads the XML form of a block from a file; null when the file cannot be opened, an engine
	// exception when it is not XML.
	static UPrimitiveBlock* createPrimitiveBlockFromFile(const std::string& fileName);
};

} // namespace VXPACS

#endif
