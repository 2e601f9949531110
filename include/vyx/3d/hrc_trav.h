// The hierarchy pass: world matrices and visibility from the root down.
#ifndef VX3D_HRC_TRAV_H
#define VX3D_HRC_TRAV_H

#include "vyx/3d/trav_scene.h"

namespace VX3D
{

class CTransformShape;

class CHrcTrav : public CTravScene
{
public:
	// Dates the local matrices set during the frame's updates; raised after each pass.
	VXMISC::sint64 CurrentDate = 0;
	// The shapes whose world matrix changed in the last pass.
	std::vector<CTransformShape*> _MovingObjects;

	void traverse();
};

} // namespace VX3D

#endif
