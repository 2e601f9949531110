/*
 * Serialises an axis and then its angle, an order stored data depends on.
 */
#include "vyx/misc/angle_axis.h"

#include "vyx/misc/stream.h"

namespace VXMISC
{

void CAngleAxis::serial(IStream& f)
{
	f.serial(Axis, Angle);
}

} // namespace VXMISC
