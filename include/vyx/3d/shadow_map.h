// What a shadow caster projects onto receivers: the volume's faces and the texture matrices
// that map a receiver into the shadow texture.
#ifndef VX3D_SHADOW_MAP_H
#define VX3D_SHADOW_MAP_H

#include <vector>

#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"

namespace VX3D
{

class CMaterial;

class CShadowMap
{
public:
	// The faces of the receiving volume, normals outwards, relative to the caster's position.
	std::vector<VXMISC::CPlane> ClipPlanes;
};

class CShadowTexMatrices
{
public:
	// World to shadow space.
	VXMISC::CMatrix WorldToShadow;
	// Shadow space to stage 0 coordinates (u, v, w) = (x, z, y).
	VXMISC::CMatrix Stage0Remap;
	// Shadow space to stage 1 coordinates (u, v, w) = (y, z, x).
	VXMISC::CMatrix Stage1Remap;

	CShadowTexMatrices();

	void setProjection(const VXMISC::CMatrix& worldToShadow) { WorldToShadow = worldToShadow; }
	// Stage s's user texture matrix = StagesRemap x WorldToShadow x receiverWorld; both stages
	// must have their user texture matrices enabled.
	void applyToMaterial(const VXMISC::CMatrix& receiverWorld, CMaterial& material) const;
};

} // namespace VX3D

#endif
