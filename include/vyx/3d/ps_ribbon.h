// CPSRibbon: the trail of every particle as a tube or band, a section shape swept along the
// trail points and shrinking to nothing at the tail; optionally textured (U along the trail, V
// around the section), coloured by a scheme and fading to transparent black.
#ifndef VX3D_PS_RIBBON_H
#define VX3D_PS_RIBBON_H

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/ps_ribbon_base.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CPSRibbon : public CPSRibbonBase,
                  public CPSColoredParticle,
                  public CPSSizedParticle,
                  public CPSMaterial,
                  public CPSTexturedParticleNoAnim
{
public:
	enum TOrientation
	{
		FollowPath = 0,
		FollowPathXY,
		Identity,
		OrientationLast
	};

	// The section shapes the editor offers.
	static const CVector Triangle[3];
	static const CVector Quad[4];
	static const CVector Octogon[8];
	static const CVector Pentagram[5];
	static const CVector SimpleSegmentX[2];
	static const CVector SimpleSegmentY[2];
	static const CVector SimpleSegmentZ[2];
	static const CVector SimpleBrace[4];

	// Vertices a buffer holds at most, unless one ribbon alone needs more.
	static constexpr uint32 MaxVerticesPerVB = 512;

	CPSRibbon();
	std::string getClassName() override { return "CPSRibbon"; }
	// Version 3; versions 1 and 2 read.
	void serial(VXMISC::IStream& f) override;
	void enumTexs(TPSTextureList& dest, IDriver& drv) override;
	void setZBias(float value) override;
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

	void setTexture(ITexture* tex) override
	{
		_Tex = tex;
		_Touch = true;
	}
	ITexture* getTexture() override { return _Tex; }
	const ITexture* getTexture() const override { return _Tex; }

	// Brace mode: pairs of points, each an independent band (an even count, at least 2);
	// otherwise a closed polygon of at least 3 points.
	void setShape(const CVector* shape, uint32 nbPointsInShape, bool braceMode = false);
	void getShape(CVector* dest) const;
	uint32 getNbVerticesInShape() const { return uint32(_Shape.size()); }
	bool getBraceMode() const { return _BraceMode; }
	void setUFactor(float f) { _UFactor = f; }
	float getUFactor() const { return _UFactor; }
	void setVFactor(float f) { _VFactor = f; }
	float getVFactor() const { return _VFactor; }
	void setOrientation(TOrientation o);
	TOrientation getOrientation() const { return _Orientation; }

	// Whether a shape of nbPoints in that mode may be used.
	static bool isValidShape(uint32 nbPoints, bool braceMode);
	// Vertices per trail point, and ribbons per buffer, for S segments.
	uint32 getNumVerticesInSlice() const;
	static uint32 getNumRibbonsPerVB(uint32 nbSegs, uint32 verticesInSlice)
	{
		return std::max(1u, MaxVerticesPerVB / ((nbSegs + 1) * verticesInSlice));
	}

	// Configurations cached so far (all maps).
	static uint32 getNumCachedConfigurations();

protected:
	uint32 getMaxNbSegs() const override { return 65535; }
	CPSLocated* getColorOwner() override { return _Owner; }
	CPSLocated* getSizeOwner() override { return _Owner; }
	void updateMaterialForColor() override { _Touch = true; }

	void displayRibbons(uint32 nbRibbons, uint32 srcStep) override;
	CMaterial& getTrailMaterial() override { return _Mat; }

	CVBnPB& getVBnPB() override;
	void setupTrailMaterial(bool colorFlagsChanged) override;

private:
	void setupMaterial();
	void setupTexturedMaterial(bool scheme, bool global);
	// Refuses a stored segment count whose ribbons 16-bit indices cannot address.
	void checkStoredGeometry(VXMISC::IStream& f) const;

	VXMISC::CSmartPtr<ITexture> _Tex;
	std::vector<CVector> _Shape;
	float _UFactor = 1.f;
	float _VFactor = 1.f;
	TOrientation _Orientation = FollowPath;
	bool _BraceMode = true;
	bool _ColorFading = true;
	bool _Touch = true;
};

} // namespace VX3D

#endif
