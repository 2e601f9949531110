#include "vyx/3d/skeleton_weight.h"

namespace VX3D
{

void CSkeletonWeight::CNode::serial(VXMISC::IStream& f)
{
	f.serialVersion(0);
	f.serial(Name);
	f.serial(Weight);
}

void CSkeletonWeight::serial(VXMISC::IStream& f)
{
	// "TWKS" as a 32-bit value: the bytes "SKWT".
	f.serialCheckValue(uint32(('T' << 24) | ('W' << 16) | ('K' << 8) | 'S'));
	f.serialVersion(0);
	// The vector's count is checked against what remains before the nodes are made.
	f.serialCont(_Elements);
}

} // namespace VX3D
