// The particle-system shape as shape files hold it: for now its default placement only (position,
// rotation and scale tracks), which exporters set from the node that places the system, and the
// processing order of its systems. Stub: the stored system record and instancing come with the
// shape's own sources.
#ifndef VX_3D_PARTICLE_SYSTEM_SHAPE_H
#define VX_3D_PARTICLE_SYSTEM_SHAPE_H

#include "vyx/3d/shape.h"
#include "vyx/3d/track.h"

#include <vector>

namespace VX3D
{

class CParticleSystem;
class CScene;

class CParticleSystemShape : public IShape
{
public:
	void render(IDriver* /* drv */, CTransformShape* /* trans */, bool /* opaquePass */) override {}
	void flushTextures(IDriver& /* driver */, uint /* selectedTexture */) override {}
	float getNumTriangles(float /* distance */) override { return 0.f; }
	// Version 0: the three default tracks.
	void serial(VXMISC::IStream& f) override;

	CTrackDefaultVector* getDefaultPos() { return &_DefaultPos; }
	CTrackDefaultQuat* getDefaultRotQuat() { return &_DefaultRotQuat; }
	CTrackDefaultVector* getDefaultScale() { return &_DefaultScale; }

	// The order in which the systems of this shape run their processes; empty until the first
	// animation fills it.
	std::vector<VXMISC::uint32>& getProcessOrder() { return _ProcessOrder; }

	// A new system from the stored record, in that scene; null while the shape stores none.
	virtual CParticleSystem* instanciatePS(CScene& /* scene */) { return nullptr; }

	VXMISC_DECLARE_CLASS(CParticleSystemShape)

private:
	CTrackDefaultVector _DefaultPos;
	CTrackDefaultQuat _DefaultRotQuat;
	CTrackDefaultVector _DefaultScale;
	std::vector<VXMISC::uint32> _ProcessOrder;
};

} // namespace VX3D

#endif
