/*
 * Builds the two user texture matrices that project a shadow map onto a receiver.
 */
#include "vyx/3d/shadow_map.h"

#include "vyx/3d/material.h"

using namespace VXMISC;

namespace VX3D
{

CShadowTexMatrices::CShadowTexMatrices()
{
	WorldToShadow.identity();
	// Stage 0 swaps y and z, so (1, 2, 3) becomes (1, 3, 2); stage 1 cycles the three axes.
	Stage0Remap.setRot(CVector(1.f, 0.f, 0.f), CVector(0.f, 0.f, 1.f), CVector(0.f, 1.f, 0.f), true);
	Stage1Remap.setRot(CVector(0.f, 0.f, 1.f), CVector(1.f, 0.f, 0.f), CVector(0.f, 1.f, 0.f), true);
}

void CShadowTexMatrices::applyToMaterial(const CMatrix& receiverWorld, CMaterial& material) const
{
	CMatrix toShadow, stage;
	// The receiver's own matrix applies first, then WorldToShadow, then the remap of each stage.
	toShadow.setMulMatrix(WorldToShadow, receiverWorld);
	stage.setMulMatrix(Stage0Remap, toShadow);
	material.setUserTexMat(0, stage);
	stage.setMulMatrix(Stage1Remap, toShadow);
	material.setUserTexMat(1, stage);
}

} // namespace VX3D
