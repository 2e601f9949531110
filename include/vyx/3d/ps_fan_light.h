// CPSFanLight: each particle as a flat fan of light rays facing the viewer, a centre at the
// particle and a rim whose ray lengths flicker by a random pattern scrolling with the particle's
// age. Fans of one count share class-wide vertex buffers (by colour scheme and texture) and one
// index buffer.
#ifndef VX3D_PS_FAN_LIGHT_H
#define VX3D_PS_FAN_LIGHT_H

#include <memory>
#include <unordered_map>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CPSFanLight : public CPSParticle,
                    public CPSColoredParticle,
                    public CPSSizedParticle,
                    public CPSRotated2DParticle,
                    public CPSMaterial,
                    public CPSTexturedParticleNoAnim
{
public:
	// Rays a fan may have (a phase-table row holds 128 entries), and the smoothness bound.
	static constexpr uint32 MinFans = 3;
	static constexpr uint32 MaxFans = 128;
	static constexpr uint32 PhaseTableRows = 32;
	static constexpr uint32 MaxBatch = 128;

	explicit CPSFanLight(uint32 nbFans = 7);
	~CPSFanLight() override = default;
	std::string getClassName() override { return "CPSFanLight"; }
	// Version 2; a version-1 record leaves smoothness, intensity and texture as they are.
	void serial(VXMISC::IStream& f) override;
	bool completeBBox(VXMISC::CAABBox& /* box */) const override { return false; }
	void enumTexs(TPSTextureList& dest, IDriver& drv) override;
	void setZBias(float value) override { _Mat.setZBias(value); }
	float getZBias() const override { return _Mat.getZBias(); }
	bool hasTransparentFaces() override { return getBlendingMode() != CPSMaterial::alphaTest; }
	bool hasOpaqueFaces() override { return getBlendingMode() == CPSMaterial::alphaTest; }
	bool hasLightableFaces() override { return false; }
	bool supportGlobalColorLighting() const override { return true; }
	void draw(bool opaque) override;
	uint32 getNumWantedTris() const override;

	// Lighting off with black colours, depth test, double sided, white.
	virtual void initMaterialState();

	// A count outside 3 to 128 is reported and the current one kept.
	void setNbFans(uint32 nbFans);
	uint32 getNbFans() const { return _NbFans; }
	// Speed 1 scrolls the pattern by one entry per 1/256 of the particle's time unit.
	void setPhaseSpeed(float speed) { _PhaseSpeed = speed * 256.f; }
	float getPhaseSpeed() const { return _PhaseSpeed / 256.f; }
	// Last rays blended back to the first one; 32 or more is reported and the current one kept.
	void setPhaseSmoothness(uint32 smoothNess);
	uint32 getPhaseSmoothness() const { return _PhaseSmoothness; }
	void setIntensity(float intensity) { _Intensity = intensity; }
	float getIntensity() const { return _Intensity; }

	void setTexture(ITexture* tex) override { _Tex = tex; }
	ITexture* getTexture() override { return _Tex; }
	const ITexture* getTexture() const override { return _Tex; }

	// The phase table, built once when the particle classes are registered.
	static void initRandomPhaseTab();
	static bool isRandomPhaseTabInitialized() { return _RandomPhaseTabInitialized; }
	static const uint8* getRandomPhaseRow(uint32 row) { return _RandomPhaseTab[row % PhaseTableRows]; }
	// Fans one shared buffer holds.
	static uint32 getNumFanlightsInVB(uint32 nbFans) { return std::max(1u, 512 / (nbFans + 2)); }
	uint32 getNumFanlightsInVB() const { return getNumFanlightsInVB(_NbFans); }
	// The shared buffers of the current count and colour/texture combination.
	void getVBnIB(CVertexBuffer*& vb, CIndexBuffer*& ib);

protected:
	friend class CPSFanLightHelper;

	CPSLocated* getColorOwner() override { return _Owner; }
	CPSLocated* getSizeOwner() override { return _Owner; }
	CPSLocated* getAngle2DOwner() override { return _Owner; }
	// Buffers and stages are chosen at each draw.
	void updateMaterialForColor() override {}
	void updateMatBeforeRendering(IDriver& drv);

	uint32 _NbFans;
	uint32 _PhaseSmoothness = 0;
	float _Intensity = 1.5f;
	VXMISC::CSmartPtr<ITexture> _Tex;
	float _PhaseSpeed = 256.f;

	typedef std::unordered_map<uint32, std::unique_ptr<CVertexBuffer>> TVBMap;
	typedef std::unordered_map<uint32, std::unique_ptr<CIndexBuffer>> TIBMap;
	static uint8 _RandomPhaseTab[PhaseTableRows][MaxFans];
	static bool _RandomPhaseTabInitialized;
	static TVBMap _VBMap, _TexVBMap, _ColoredVBMap, _ColoredTexVBMap;
	static TIBMap _IBMap;
};

} // namespace VX3D

#endif
