// Counts of the primitives a driver drew, by kind.
#ifndef VX3D_PRIMITIVE_PROFILE_H
#define VX3D_PRIMITIVE_PROFILE_H

#include "vyx/misc/types_vx.h"

namespace VX3D
{

struct CPrimitiveProfile
{
	VXMISC::uint32 NPoints = 0;
	VXMISC::uint32 NLines = 0;
	VXMISC::uint32 NTriangles = 0;
	VXMISC::uint32 NQuads = 0;
	// The driver interface has no strip drawing: its drivers leave this at 0.
	VXMISC::uint32 NTriangleStrips = 0;

	void reset() { *this = CPrimitiveProfile(); }
	bool operator==(const CPrimitiveProfile& o) const
	{
		return NPoints == o.NPoints && NLines == o.NLines && NTriangles == o.NTriangles && NQuads == o.NQuads &&
		       NTriangleStrips == o.NTriangleStrips;
	}
	CPrimitiveProfile& operator+=(const CPrimitiveProfile& o)
	{
		NPoints += o.NPoints;
		NLines += o.NLines;
		NTriangles += o.NTriangles;
		NQuads += o.NQuads;
		NTriangleStrips += o.NTriangleStrips;
		return *this;
	}
};

} // namespace VX3D

#endif
