// A model that only gathers clip sons.
#ifndef VX3D_ROOT_MODEL_H
#define VX3D_ROOT_MODEL_H

#include "vyx/3d/transform.h"

namespace VX3D
{

class CRootModel : public CTransform
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CRootModel; }
};

} // namespace VX3D

#endif
