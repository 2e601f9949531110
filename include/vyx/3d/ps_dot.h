// CPSDot: draws each particle of its located as one point, in batches of 1024 through two
// vertex buffers shared by every dot renderer.
#ifndef VX3D_PS_DOT_H
#define VX3D_PS_DOT_H

#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/vertex_buffer.h"

namespace VX3D
{

class CPSDot : public CPSParticle, public CPSColoredParticle, public CPSMaterial
{
public:
	static constexpr uint32 DotBufferSize = 1024;

	CPSDot();
	std::string getClassName() override { return "CPSDot"; }
	// Version 1: the particle part, the colour, the material.
	void serial(VXMISC::IStream& f) override;
	void setZBias(float value) override { _Mat.setZBias(value); }
	float getZBias() const override { return _Mat.getZBias(); }
	bool hasTransparentFaces() override { return getBlendingMode() != CPSMaterial::alphaTest; }
	bool hasOpaqueFaces() override { return getBlendingMode() == CPSMaterial::alphaTest; }
	bool hasLightableFaces() override { return false; }
	bool supportGlobalColorLighting() const override { return true; }
	void draw(bool opaque) override;
	uint32 getNumWantedTris() const override;

	// Builds the two shared buffers (once, at registration).
	static void initVertexBuffers();
	static CVertexBuffer& getVertexBuffer(bool withColor) { return withColor ? _DotVbColor : _DotVb; }

protected:
	CPSLocated* getColorOwner() override { return _Owner; }
	// The buffer is chosen at each draw.
	void updateMaterialForColor() override {}
	void init();

	static CVertexBuffer _DotVb;
	static CVertexBuffer _DotVbColor;
};

} // namespace VX3D

#endif
