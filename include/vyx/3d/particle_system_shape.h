// The particle-system shape as shape files hold it: for now its default placement only (position,
// rotation and scale tracks), which exporters set from the node that places the system.
#ifndef VX_3D_PARTICLE_SYSTEM_SHAPE_H
#define VX_3D_PARTICLE_SYSTEM_SHAPE_H

#include "vyx/3d/shape.h"
#include "vyx/3d/track.h"

namespace VX3D
{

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

	VXMISC_DECLARE_CLASS(CParticleSystemShape)

private:
	CTrackDefaultVector _DefaultPos;
	CTrackDefaultQuat _DefaultRotQuat;
	CTrackDefaultVector _DefaultScale;
};

} // namespace VX3D

#endif
