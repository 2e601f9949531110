// CPSFace: a quad per particle oriented by a plane basis: the basis scheme or constant, or, with
// the rotate-the-same hint, one of a few precomputed rotations that spin on their own and that
// each particle picks at its birth.
#ifndef VX3D_PS_FACE_H
#define VX3D_PS_FACE_H

#include <vector>

#include "vyx/3d/ps_quad.h"

namespace VX3D
{

class CPSFace : public CPSQuad, public CPSRotated3DPlaneParticle, public CPSHintParticleRotateTheSame
{
public:
	typedef VX3D::CRotationConfig CRotationConfig;
	// Configurations a stream may hold.
	static constexpr uint32 MaxConfigurations = 65536;

	explicit CPSFace(ITexture* tex = nullptr);
	std::string getClassName() override { return "CPSFace"; }
	// Version 1.
	void serial(VXMISC::IStream& f) override;
	// Motion: the rotations turn; render passes draw; tool pass: the icon.
	void step(TPSProcessPass pass) override;
	bool hasLightableFaces() override { return false; }
	void draw(bool opaque) override;

	void hintRotateTheSame(uint32 nbConfiguration, float minAngularSpeed = 3.1415927f,
	                       float maxAngularSpeed = 3.1415927f) override;
	void disableSharedRotations() override { hintRotateTheSame(0, 3.1415927f, 3.1415927f); }
	uint32 getSharedRotations(float& minAngularSpeed, float& maxAngularSpeed) const override;

	const std::vector<CRotationConfig>& getRotationConfigs() const { return _RotationConfigs; }
	const std::vector<uint32>& getConfigIndexes() const { return _ConfigIndexes; }

protected:
	CPSLocated* getPlaneBasisOwner() override { return _Owner; }

private:
	template <bool UnitStep> void drawFaces(uint32 size, uint32 srcStep);

	float _MinAngularSpeed = 3.1415927f;
	float _MaxAngularSpeed = 3.1415927f;
	std::vector<CRotationConfig> _RotationConfigs;
	std::vector<uint32> _ConfigIndexes;
	CPSConfigIndexTable _ConfigIndexTable{_RotationConfigs, _ConfigIndexes};
};

} // namespace VX3D

#endif
