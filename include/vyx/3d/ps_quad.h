// CPSQuad: the base of the renderers that draw one textured quad per particle. It gathers the
// colour, texture, second-stage and size mix-ins, picks one of the vertex buffers that all quad
// renderers share (by colour, texture and texture animation), fills their colours and texture
// coordinates for a batch of up to 800 quads, and sets the material before a batch.
#ifndef VX3D_PS_QUAD_H
#define VX3D_PS_QUAD_H

#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/vertex_buffer.h"

namespace VX3D
{

class CPSQuad : public CPSParticle,
                public CPSColoredParticle,
                public CPSTexturedParticle,
                public CPSMultiTexturedParticle,
                public CPSSizedParticle,
                public CPSMaterial
{
public:
	// Bits of the shared buffer index.
	enum
	{
		QuadVBColor = 1,
		QuadVBTex = 2,
		QuadVBTexDynamic = 4,
		QuadVBTex2 = 8,
		QuadVBTex2Dynamic = 16,
		VBFullMask = 31
	};
	// Quads of one batch (the shared buffers hold 4 vertices each).
	static constexpr uint32 QuadBatchSize = 800;

	explicit CPSQuad(ITexture* tex = nullptr);
	~CPSQuad() override = default;

	// Version 2: particle part, size, colour, texture, material, second stage.
	void serial(VXMISC::IStream& f) override;
	bool completeBBox(VXMISC::CAABBox& box) const override;
	void enumTexs(TPSTextureList& dest, IDriver& drv) override;
	void setZBias(float value) override;
	float getZBias() const override { return _Mat.getZBias(); }
	bool hasTransparentFaces() override { return getBlendingMode() != CPSMaterial::alphaTest; }
	bool hasOpaqueFaces() override { return getBlendingMode() == CPSMaterial::alphaTest; }
	bool supportGlobalColorLighting() const override { return true; }
	uint32 getNumWantedTris() const override;

	// Lighting off, black lighting colours, double sided; then the colour and texture updates.
	virtual void initMaterialState();
	virtual void setTexture2(ITexture* tex) { CPSMultiTexturedParticle::setTexture2(tex); }
	virtual void setTexture2Alternate(ITexture* tex) { CPSMultiTexturedParticle::setTexture2Alternate(tex); }
	void setTexture(ITexture* tex) override;
	void setTextureGroup(CTextureGrouped* texGroup) override;
	using CPSTexturedParticle::getTexture;

	// Builds the 14 shared buffers (once, at registration).
	static void initVbTab();
	// The shared buffer of a flag set, or null for the sets that have none.
	static CVertexBuffer* getVbTab(uint32 flags) { return flags <= VBFullMask ? _VbTab[flags] : nullptr; }

	// The shared buffer fitting the quad's colour, texture and scrolling on this driver.
	uint32 getNeededVBFlags(IDriver& drv) const;
	CVertexBuffer* getNeededVB(IDriver& drv);
	// Colours and per-batch texture coordinates of the first size quads of vb, for the particles
	// from startIndex on (16.16 srcStep).
	void updateVbColNUVForRender(CVertexBuffer& vb, uint32 startIndex, uint32 size, uint32 srcStep, IDriver& drv);
	// The same without the colours, for a renderer that writes them with its corners: one colour
	// per quad from makeBatchColors (dest, room for a batch, or the scheme's own table), null when
	// vb has no colours.
	void updateVbUVForRender(CVertexBuffer& vb, uint32 startIndex, uint32 size, uint32 srcStep, IDriver& drv);
	const CRGBA* makeBatchColors(const CVertexBuffer& vb, uint32 startIndex, uint32 size, uint32 srcStep,
	                             CRGBA* dest) const;
	// The material and the coordinate routing of vb for the coming batch.
	void updateMatBeforeRendering(IDriver& drv, CVertexBuffer& vb);

protected:
	CPSLocated* getColorOwner() override { return _Owner; }
	void updateMaterialForColor() override {}
	CPSLocated* getTextureIndexOwner() override { return _Owner; }
	void updateMaterialForTexture() override;
	CPSLocated* getSizeOwner() override { return _Owner; }
	void updateTexWrapMode(IDriver& drv) override;

	// The first texture: the group when there is one.
	ITexture* primaryTexture() const { return _TexGroup ? _TexGroup.getPtr() : _Tex.getPtr(); }

private:
	static CVertexBuffer* const _VbTab[VBFullMask + 1];
};

// Writes the unit square's corners (0, 0), (1, 0), (1, 1), (0, 1) into coordinate set texCoordSet
// of the 800 quads of vb.
void SetupQuadVBTexCoords(CVertexBuffer& vb, uint32 texCoordSet);

} // namespace VX3D

#endif
