// Positions of the collision world: in one local retriever, and on one instance of the world.
#ifndef VX_PACS_U_GLOBAL_POSITION_H
#define VX_PACS_U_GLOBAL_POSITION_H

#include "vyx/misc/vector.h"
#include "vyx/pacs/fixed_vector_2.h"

namespace VXPACS
{

// A surface (-1 for none) and a point in the local retriever's own frame.
class ULocalPos
{
public:
	sint32 Surface = -1;
	VXMISC::CVector Estimate;

	ULocalPos() = default;
	ULocalPos(sint32 surface, const VXMISC::CVector& estimate) : Surface(surface), Estimate(estimate) {}
};

// An instance (-1 for none) and the position in its local retriever.
class UGlobalPos
{
public:
	sint32 InstanceId = -1;
	ULocalPos LocalPosition;

	UGlobalPos() = default;
	UGlobalPos(sint32 instanceId, const ULocalPos& localPosition) : InstanceId(instanceId), LocalPosition(localPosition)
	{
	}
};

} // namespace VXPACS

#endif
