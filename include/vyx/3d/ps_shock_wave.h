// CPSShockWave: each particle as a flat ring in the plane of its basis, an outer circle of the
// particle's size and an inner one smaller by a radius cut, turned by its 2D angle; textured once
// per segment (scaled by a U factor) or through a texture group. Rings of one segment count share
// class-wide vertex buffers (by colour scheme and texture group) and one index buffer.
#ifndef VX3D_PS_SHOCK_WAVE_H
#define VX3D_PS_SHOCK_WAVE_H

#include <memory>
#include <unordered_map>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/vertex_buffer.h"

namespace VX3D
{

class CPSShockWave : public CPSParticle,
                     public CPSSizedParticle,
                     public CPSColoredParticle,
                     public CPSTexturedParticle,
                     public CPSRotated3DPlaneParticle,
                     public CPSRotated2DParticle,
                     public CPSMaterial
{
public:
	static constexpr uint32 MinSegs = 3;
	static constexpr uint32 MaxSegs = 64;
	static constexpr uint32 MaxBatch = 128;

	CPSShockWave(uint32 nbSeg = 9, float radiusCut = 0.8f, ITexture* tex = nullptr);
	~CPSShockWave() override = default;
	std::string getClassName() override { return "CPSShockWave"; }
	// Version 2; a version-1 record leaves the U factor as it is.
	void serial(VXMISC::IStream& f) override;
	bool completeBBox(VXMISC::CAABBox& /* box */) const override { return false; }
	void enumTexs(TPSTextureList& dest, IDriver& /* drv */) override { CPSTexturedParticle::enumTexs(dest); }
	void setZBias(float value) override { _Mat.setZBias(value); }
	float getZBias() const override { return _Mat.getZBias(); }
	bool hasTransparentFaces() override { return getBlendingMode() != CPSMaterial::alphaTest; }
	bool hasOpaqueFaces() override { return getBlendingMode() == CPSMaterial::alphaTest; }
	bool hasLightableFaces() override { return false; }
	bool supportGlobalColorLighting() const override { return true; }
	void draw(bool opaque) override;
	uint32 getNumWantedTris() const override;

	// Lighting off with black colours, depth test, double sided; then the colour and texture hooks.
	virtual void initMaterialState();

	// A count outside 3 to 64 is reported and the current one kept.
	void setNbSegs(uint32 nbSeg);
	uint32 getNbSegs() const { return _NbSeg; }
	void setRadiusCut(float radiusCut);
	float getRadiusCut() const { return _RadiusCut; }
	void setUFactor(float value);
	float getUFactor() const { return _UFactor; }

	static uint32 getNumShockWavesInVB(uint32 nbSeg) { return std::max(1u, 1024 / (2 * nbSeg + 2)); }
	uint32 getNumShockWavesInVB() const { return getNumShockWavesInVB(_NbSeg); }
	void getVBnPB(CVertexBuffer*& vb, CIndexBuffer*& pb);
	// Colours and group texture coordinates of n rings from particle first on.
	void updateVbColNUVForRender(uint32 first, uint32 n, uint32 srcStep, CVertexBuffer& vb, IDriver& drv);

protected:
	friend class CPSShockWaveHelper;

	CPSLocated* getSizeOwner() override { return _Owner; }
	CPSLocated* getColorOwner() override { return _Owner; }
	CPSLocated* getTextureIndexOwner() override { return _Owner; }
	CPSLocated* getPlaneBasisOwner() override { return _Owner; }
	CPSLocated* getAngle2DOwner() override { return _Owner; }
	void updateMaterialForColor() override;
	void updateMaterialForTexture() override;
	void setupUFactor();

	uint32 _NbSeg;
	float _RadiusCut;
	float _UFactor = 1.f;

	typedef std::unordered_map<uint32, std::unique_ptr<CVertexBuffer>> TVBMap;
	typedef std::unordered_map<uint32, std::unique_ptr<CIndexBuffer>> TPBMap;
	static TVBMap _VBMap, _TexGroupVBMap, _ColoredVBMap, _ColoredTexGroupVBMap;
	static TPBMap _PBMap;
};

} // namespace VX3D

#endif
