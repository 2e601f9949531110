// Simple collision primitives (oriented boxes and vertical cylinders) with their collision
// behaviour, in one block stored in binary or XML form.
#ifndef VX_PACS_PRIMITIVE_BLOCK_H
#define VX_PACS_PRIMITIVE_BLOCK_H

#include <vector>

#include "vyx/misc/stream.h"
#include "vyx/misc/vector.h"
#include "vyx/pacs/u_primitive_block.h"

namespace VXPACS
{

class CPrimitiveDesc
{
public:
	enum TType : VXMISC::sint32
	{
		OrientedBox = 0,
		Cylinder = 1
	};
	// Codes of steps of 16, read by the movement system that takes the block.
	enum TReaction : VXMISC::sint32
	{
	};
	enum TTrigger : VXMISC::sint32
	{
		NotATrigger = 0,
		EnterTrigger = 0x100,
		ExitTrigger = 0x200,
		OverlapTrigger = 0x400
	};

	// Box: width and length; cylinder: radius and 0.
	float Length[2] = {0.f, 0.f};
	float Height = 0.f;
	float Attenuation = 1.f;
	TType Type = OrientedBox;
	TReaction Reaction = TReaction(0);
	TTrigger Trigger = NotATrigger;
	bool Obstacle = true;
	VXMISC::uint32 OcclusionMask = 0xFFFFFFFF;
	VXMISC::uint32 CollisionMask = 0xFFFFFFFF;
	VXMISC::CVector Position;
	float Orientation = 0.f;
	// Four 16-bit user values, the first in the low bits.
	VXMISC::uint64 UserData = 0;

	void serial(VXMISC::IStream& f);
};

class CPrimitiveBlock : public UPrimitiveBlock
{
public:
	std::vector<CPrimitiveDesc> Primitives;

	VXMISC::uint32 getNbPrimitive() override;
	VXMISC::uint64 getUserData(VXMISC::uint32 nPrimNb) override;

	void serial(VXMISC::IStream& f);
};

} // namespace VXPACS

#endif
