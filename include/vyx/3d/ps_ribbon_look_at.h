// CPSRibbonLookAt: the trail of every particle as a flat band facing the viewer, as wide as the
// particle's size, textured along its length; points behind the near depth are moved onto it.
#ifndef VX3D_PS_RIBBON_LOOK_AT_H
#define VX3D_PS_RIBBON_LOOK_AT_H

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/ps_ribbon_base.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CPSRibbonLookAt : public CPSRibbonBase,
                        public CPSSizedParticle,
                        public CPSColoredParticle,
                        public CPSMaterial,
                        public CPSTexturedParticleNoAnim
{
public:
	CPSRibbonLookAt()
	{
		registerColorTable(*this);
		registerSizeTable(*this);
	}
	std::string getClassName() override { return "CPSRibbonLookAt"; }
	// Version 4; versions 1 to 3 read.
	void serial(VXMISC::IStream& f) override;
	void enumTexs(TPSTextureList& dest, IDriver& drv) override;
	void setZBias(float value) override { _Mat.setZBias(value); }
	float getZBias() const override { return _Mat.getZBias(); }
	bool hasTransparentFaces() override { return getBlendingMode() != alphaTest; }
	bool hasOpaqueFaces() override { return !hasTransparentFaces(); }
	bool hasLightableFaces() override { return false; }
	bool supportGlobalColorLighting() const override { return true; }
	uint32 getNumWantedTris() const override;

	// No colour fading.
	void setColorFading(bool /* onOff */ = true) override {}
	bool getColorFading() const override { return false; }

	// The texture's wraps are clamped.
	void setTexture(ITexture* tex) override;
	ITexture* getTexture() override { return _Tex; }
	const ITexture* getTexture() const override { return _Tex; }

	// Look-at ribbons drawn per buffer for S segments.
	static uint32 getNumRibbonsPerVB(uint32 nbSegs) { return std::max(1u, 256 / (nbSegs + 1)); }
	// The depth in front of the viewer below which points are moved.
	static constexpr float NearDepth = 0.01f;

protected:
	uint32 getMaxNbSegs() const override { return 32767; }
	CPSLocated* getSizeOwner() override { return _Owner; }
	CPSLocated* getColorOwner() override { return _Owner; }
	void updateMaterialForColor() override;

	void displayRibbons(uint32 nbRibbons, uint32 srcStep) override;
	CMaterial& getTrailMaterial() override { return _Mat; }

	CVBnPB& getVBnPB() override;
	void setupTrailMaterial(bool colorFlagsChanged) override;

private:
	VXMISC::CSmartPtr<ITexture> _Tex;
};

} // namespace VX3D

#endif
