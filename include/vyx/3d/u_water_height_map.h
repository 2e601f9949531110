// The public face of a water pool's wave simulation.
#ifndef VX3D_U_WATER_HEIGHT_MAP_H
#define VX3D_U_WATER_HEIGHT_MAP_H

#include "vyx/misc/vector_2f.h"

namespace VX3D
{

class UWaterHeightMap
{
public:
	virtual ~UWaterHeightMap() {}
	// Size of one cell in world units.
	virtual float getUnitSize() const = 0;
	// Disturbs the surface around a world position; the radius is a number of cells.
	virtual void perturbate(const VXMISC::CVector2f& pos, float strength, float radius) = 0;
	// Sets the cell under a world position to a height.
	virtual void perturbateCell(const VXMISC::CVector2f& pos, float strength) = 0;
	// The surface height at a world position; 0 outside the simulated window.
	virtual float getHeight(const VXMISC::CVector2f& pos) = 0;
};

} // namespace VX3D

#endif
