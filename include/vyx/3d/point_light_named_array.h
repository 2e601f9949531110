// The named static point lights of a zone, in their stored form.
#ifndef VX3D_POINT_LIGHT_NAMED_ARRAY_H
#define VX3D_POINT_LIGHT_NAMED_ARRAY_H

#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

// For now it holds no light: it writes the empty array and refuses a stored array with lights.
class CPointLightNamedArray
{
public:
	VXMISC::uint32 getNumPointLights() const { return 0; }
	void clear() {}

	void serial(VXMISC::IStream& f);
};

} // namespace VX3D

#endif
