// Quaternions packed as four 16-bit fixed-point numbers, the keys of sampled rotation tracks.
#ifndef VX3D_TRACK_SAMPLED_QUAT_H
#define VX3D_TRACK_SAMPLED_QUAT_H

#include "vyx/3d/track_sampled_common.h"

namespace VX3D
{

using VXMISC::sint16;

class CQuatPack
{
public:
	sint16 x = 0, y = 0, z = 0, w = 0;

	// Each component rounded to the nearest 1/32767 (the quaternion is unit length).
	void pack(const CQuat& q);
	void unpack(CQuat& q) const;
	bool operator==(const CQuatPack& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
	bool operator!=(const CQuatPack& o) const { return !(*this == o); }
	void serial(IStream& f) { f.serial(x, y, z, w); }
};

} // namespace VX3D

#endif
