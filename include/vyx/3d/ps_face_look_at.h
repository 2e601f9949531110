// CPSFaceLookAt: a quad per particle facing the viewer, with a 2D rotation, an optional second
// size (height apart from width), motion blur that stretches a quad along its on-screen motion,
// alignment on the motion, and alignment of the quads' vertical axis on the world's.
#ifndef VX3D_PS_FACE_LOOK_AT_H
#define VX3D_PS_FACE_LOOK_AT_H

#include "vyx/3d/ps_quad.h"

namespace VX3D
{

class CPSFaceLookAt : public CPSQuad, public CPSRotated2DParticle
{
public:
	// The height when sizes are independent.
	struct CSecondSize : public CPSSizedParticle
	{
		CPSFaceLookAt* Owner = nullptr;
		CPSLocated* getSizeOwner() override;
		using CPSSizedParticle::_ParticleSize;
		using CPSSizedParticle::_SizeScheme;
	};

	explicit CPSFaceLookAt(ITexture* tex = nullptr);
	std::string getClassName() override { return "CPSFaceLookAt"; }
	// Version 4.
	void serial(VXMISC::IStream& f) override;
	bool hasLightableFaces() override { return false; }
	TCapacityName capacityName() const override { return TCapacityName::Capacity; }
	void draw(bool opaque) override;

	void setMotionBlurCoeff(float coeff) { _MotionBlurCoeff = coeff; }
	float getMotionBlurCoeff() const { return _MotionBlurCoeff; }
	void setMotionBlurThreshold(float threshold) { _Threshold = threshold; }
	float getMotionBlurThreshold() const { return _Threshold; }
	void setIndependantSizes(bool on = true) { _IndependantSizes = on; }
	bool hasIndependantSizes() const { return _IndependantSizes; }
	CSecondSize& getSecondSize();
	void setAlignOnMotion(bool on) { _AlignOnMotion = on; }
	bool getAlignOnMotion() const { return _AlignOnMotion; }
	void setZAlign(bool on) { _ZAlign = on; }
	bool getZAlign() const { return _ZAlign; }

	// For each of size speeds: the pair (c I + s K, (c K - s I) normed) with c, s the normed
	// speed's components along I and K.
	static void computeOrientationVectors(const CVector* speeds, const CVector& I, const CVector& K, CVector* dest,
	                                      uint32 size);

protected:
	CPSLocated* getAngle2DOwner() override { return _Owner; }

private:
	template <bool UnitStep> void drawLookAt(uint32 size, uint32 srcStep);

	float _MotionBlurCoeff = 0.f;
	float _Threshold = 0.5f;
	CSecondSize _SecondSize;
	bool _IndependantSizes = false;
	bool _AlignOnMotion = false;
	bool _ZAlign = false;
};

} // namespace VX3D

#endif
