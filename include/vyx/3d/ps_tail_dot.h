// CPSTailDot: the trail of every particle as a line strip through its trail points, coloured by
// a constant or a scheme, optionally fading to transparent black towards the end.
#ifndef VX3D_PS_TAIL_DOT_H
#define VX3D_PS_TAIL_DOT_H

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/ps_ribbon_base.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CPSTailDot : public CPSRibbonBase, public CPSColoredParticle, public CPSMaterial
{
public:
	CPSTailDot();
	std::string getClassName() override { return "CPSTailDot"; }
	// Version 3; versions 1 and 2 read.
	void serial(VXMISC::IStream& f) override;
	void setZBias(float value) override { _Mat.setZBias(value); }
	float getZBias() const override { return _Mat.getZBias(); }
	bool hasTransparentFaces() override { return getBlendingMode() != alphaTest; }
	bool hasOpaqueFaces() override { return !hasTransparentFaces(); }
	bool hasLightableFaces() override { return false; }
	bool supportGlobalColorLighting() const override { return true; }
	uint32 getNumWantedTris() const override;

	void setColorFading(bool onOff = true) override
	{
		_ColorFading = onOff;
		_Touch = true;
	}
	bool getColorFading() const override { return _ColorFading; }

	// Tail dots drawn per buffer for S segments.
	static uint32 getNumTailDotsPerVB(uint32 nbSegs) { return std::max(1u, 256 / (nbSegs + 1)); }

protected:
	uint32 getMaxNbSegs() const override { return 65535; }
	CPSLocated* getColorOwner() override { return _Owner; }
	void updateMaterialForColor() override { _Touch = true; }

	void displayRibbons(uint32 nbRibbons, uint32 srcStep) override;
	CMaterial& getTrailMaterial() override { return _Mat; }

	CVBnPB& getVBnPB() override;
	void setupTrailMaterial(bool colorFlagsChanged) override;

private:
	void setupMaterial();

	bool _ColorFading = false;
	bool _Touch = true;
};

} // namespace VX3D

#endif
