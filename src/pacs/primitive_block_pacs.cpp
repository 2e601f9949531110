/*
 * Reads and writes blocks of collision primitives, with one serial routine per type for both
 * directions. createPrimitiveBlockFromFile binds an XML reader to the file and hands it to
 * createPrimitiveBlock, where CPrimitiveBlock::serial checks the tag and version before it touches
 * the primitives.
 */
#include "vyx/pacs/primitive_block.h"

#include <memory>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"

using namespace VXMISC;

namespace VXPACS
{

namespace
{
constexpr uint32 PrimitiveBlockCheck = 0x4B425250; // "PRBK"
}

void CPrimitiveDesc::serial(IStream& f)
{
	const uint32 version = f.serialVersion(1);
	f.xmlPush("LENGTH");
	f.serial(Length[0], Length[1]);
	f.xmlPop();
	f.xmlSerial(Height, "HEIGHT");
	f.xmlSerial(Attenuation, "ATTENUATION");
	f.xmlPush("TYPE");
	f.serialEnum(Type);
	f.xmlPop();
	f.xmlPush("REACTION");
	f.serialEnum(Reaction);
	f.xmlPop();
	f.xmlPush("TRIGGER");
	f.serialEnum(Trigger);
	f.xmlPop();
	f.xmlSerial(Obstacle, "OBSTACLE");
	f.xmlSerial(OcclusionMask, "OCCLUSION_MASK");
	f.xmlSerial(CollisionMask, "COLLISION_MASK");
	f.xmlSerial(Position, "POSITION");
	f.xmlSerial(Orientation, "ORIENTATION");
	// Version 0 streams lack this field, so reading one sets it to 0 rather than keeping an old
	// value.
	if (version >= 1)
		f.xmlSerial(UserData, "USER_DATA");
	else if (f.isReading())
		UserData = 0;
}

uint32 CPrimitiveBlock::getNbPrimitive()
{
	return uint32(Primitives.size());
}

uint64 CPrimitiveBlock::getUserData(uint32 nPrimNb)
{
	vxassert(nPrimNb < Primitives.size());
	if (nPrimNb >= Primitives.size())
		return 0;
	return Primitives[nPrimNb].UserData;
}

void CPrimitiveBlock::serial(IStream& f)
{
	f.xmlPush("PRIMITIVE_BLOCK");
	f.serialCheckValue(PrimitiveBlockCheck);
	f.serialVersion(0);
	f.xmlPush("PRIMITIVES");
	f.serialCont(Primitives);
	f.xmlPop();
	f.xmlPop();
}

UPrimitiveBlock* UPrimitiveBlock::createPrimitiveBlock(IStream& src)
{
	vxassert(src.isReading());
	// The unique_ptr frees the block if serial throws; on success, release hands ownership to the
	// caller.
	auto block = std::make_unique<CPrimitiveBlock>();
	src.serial(*block);
	return block.release();
}

UPrimitiveBlock* UPrimitiveBlock::createPrimitiveBlockFromFile(const std::string& fileName)
{
	CIFile file;
	// A file that cannot be opened gives a null pointer, whereas one that opens but cannot be
	// bound as XML throws, so callers have both outcomes to handle.
	if (!file.open(fileName))
		return nullptr;
	CIXml xml;
	bool bound = false;
	try
	{
		bound = xml.init(file);
	}
	catch (const Exception&)
	{
		// Not XML, or too short to be: one message for both.
	}
	if (!bound)
		throw Exception("Unable to init an xml input file from " + fileName);
	return createPrimitiveBlock(xml);
}

} // namespace VXPACS
