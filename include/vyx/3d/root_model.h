// A model that only gathers sons: its walks reach them and test nothing of its own.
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

	// No matrix of its own: the hierarchy sons update theirs.
	void updateWorldMatrixRecurs() override;
	// No clip test and no list: the clip sons in order.
	void traverseClip() override;
	void traverseAnimDetail() override {}
	void traverseLoadBalancing() override {}
	void traverseLight() override {}
	void traverseRender() override {}
};

} // namespace VX3D

#endif
