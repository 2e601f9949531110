// The forces over an intensity per source instance: directional (wind), gravity (integrable
// while its intensity is a constant), central gravity, spring, magnetic, cylindric vortex and
// brownian motion (integrable along a precomputed random path).
#ifndef VX3D_PS_FORCES_H
#define VX3D_PS_FORCES_H

#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_direction.h"
#include "vyx/3d/ps_force.h"
#include "vyx/3d/ps_mover.h"

namespace VX3D
{

// A force with an intensity per instance of its owner.
class CPSForceIntensityHelper : public CPSForce, public CPSForceIntensity
{
public:
	CPSLocated* getForceIntensityOwner() override { return _Owner; }
	void newElement(const CPSEmitterState& info) override { newForceIntensityElement(info); }
	void deleteElement(uint32 index) override { deleteForceIntensityElement(index); }
	void resize(uint32 size) override { resizeForceIntensity(size); }
	// Version 1: the force record, the intensity; reading then registers with the targets.
	void serial(VXMISC::IStream& f) override;
	void step(TPSProcessPass pass) override
	{
		if (pass == PSToolRender)
			show();
	}

protected:
	// The colour of instance index in the editor: red when edited, grey otherwise.
	CRGBA toolColor(uint32 index) const;
};

class CPSDirectionnalForce : public CPSForceIntensityHelper, public CPSDirection
{
public:
	explicit CPSDirectionnalForce(float intensity = 1.f);
	std::string getClassName() override { return "CPSDirectionnalForce"; }
	// Version 2: the helper record, then the global value's name or the direction.
	void serial(VXMISC::IStream& f) override;
	void computeForces(CPSLocated& target) override;
	void show() override;

	void setDirection(const CVector& dir) override { _Dir = dir; }
	// The stored direction, even while a global value drives the force.
	CVector getDirection() const override { return _Dir; }
	bool supportsGlobalVectorValue() const override { return true; }
	// "" unbinds.
	void enableGlobalVectorValue(const std::string& name) override;
	std::string getGlobalVectorValueName() const override;

protected:
	// The global value when bound, else the stored direction.
	CVector currentDirection() const;

	CVector _Dir = CVector(0, 0, -1);
	CParticleSystem::CGlobalVectorValueHandle _GlobalValueHandle;
};

class CPSGravity : public CPSForceIntensityHelper
{
public:
	explicit CPSGravity(float g = 9.8f);
	std::string getClassName() override { return "CPSGravity"; }
	void serial(VXMISC::IStream& f) override;
	void computeForces(CPSLocated& target) override;
	void show() override;
	bool isIntegrable() const override { return _IntensityScheme == nullptr; }
	void integrate(float date, CPSLocated* src, uint32 startIndex, uint32 numObjects, CVector* destPos,
	               CVector* destSpeed, bool accumulate, uint32 posStride, uint32 speedStride) const override;
	void integrateSingle(float startDate, float deltaT, uint32 numStep, const CPSLocated* src, uint32 indexInLocated,
	                     CVector* destPos, bool accumulate, uint32 stride) const override;
	// Both keep the targets' registrations in step with isIntegrable().
	void setIntensity(float value) override;
	void setIntensityScheme(CPSAttribMaker<float>* scheme) override;
};

class CPSCentralGravity : public CPSForceIntensityHelper
{
public:
	explicit CPSCentralGravity(float intensity = 1.f);
	std::string getClassName() override { return "CPSCentralGravity"; }
	void serial(VXMISC::IStream& f) override;
	void computeForces(CPSLocated& target) override;
	void show() override;
};

class CPSSpring : public CPSForceIntensityHelper
{
public:
	explicit CPSSpring(float k = 1.f);
	std::string getClassName() override { return "CPSSpring"; }
	void serial(VXMISC::IStream& f) override;
	void computeForces(CPSLocated& target) override;
	void show() override;
};

// Turns speeds about its stored direction (the global value does not drive it).
class CPSMagneticForce : public CPSDirectionnalForce
{
public:
	explicit CPSMagneticForce(float intensity = 1.f);
	std::string getClassName() override { return "CPSMagneticForce"; }
	// Version 1, then the directional force's record.
	void serial(VXMISC::IStream& f) override;
	void computeForces(CPSLocated& target) override;
};

// Swirls particles within a radius of an axis per instance.
class CPSCylindricVortex : public CPSForceIntensityHelper, public IPSMover
{
public:
	explicit CPSCylindricVortex(float intensity = 1.f);
	std::string getClassName() override { return "CPSCylindricVortex"; }
	// Version 1: helper record, axes, radii, radial and tangential viscosities. Tables of
	// another size than the owner's particles are refused.
	void serial(VXMISC::IStream& f) override;
	void computeForces(CPSLocated& target) override;
	void show() override;
	void newElement(const CPSEmitterState& info) override;
	void deleteElement(uint32 index) override;
	void resize(uint32 size) override;

	void setRadialViscosity(float v) { _RadialViscosity = v; }
	float getRadialViscosity() const { return _RadialViscosity; }
	void setTangentialViscosity(float v) { _TangentialViscosity = v; }
	float getTangentialViscosity() const { return _TangentialViscosity; }

	bool supportsUniformScaling() const override { return true; }
	bool supportsNonUniformScaling() const override { return false; }
	// A vector scale changes nothing: the radius scales uniformly.
	using IPSMover::setScale;
	void setScale(uint32 index, float scale) override;
	CVector getScale(uint32 index) const override;
	bool onlyStoresNormal() const override { return true; }
	CVector getNormal(uint32 index) override;
	void setNormal(uint32 index, CVector n) override;
	void setMatrix(uint32 index, const CMatrix& m) override;
	CMatrix getMatrix(uint32 index) const override;

protected:
	CPSAttrib<CVector> _Normal;
	CPSAttrib<float> _Radius;
	float _RadialViscosity = 0.1f;
	float _TangentialViscosity = 0.1f;
};

class CPSBrownianForce : public CPSForceIntensityHelper
{
public:
	static constexpr uint32 BFNumPredefinedPos = 8192;
	static constexpr uint32 BFPredefinedNumInterp = 256;
	static constexpr uint32 BFNumPrecomputedImpulsions = 1024;

	explicit CPSBrownianForce(float intensity = 1.f);
	std::string getClassName() override { return "CPSBrownianForce"; }
	// Version 3: the helper record, the parametric factor.
	void serial(VXMISC::IStream& f) override;
	void computeForces(CPSLocated& target) override;
	void show() override {}
	bool isIntegrable() const override { return _IntensityScheme == nullptr; }
	void integrate(float date, CPSLocated* src, uint32 startIndex, uint32 numObjects, CVector* destPos,
	               CVector* destSpeed, bool accumulate, uint32 posStride, uint32 speedStride) const override;
	void integrateSingle(float startDate, float deltaT, uint32 numStep, const CPSLocated* src, uint32 indexInLocated,
	                     CVector* destPos, bool accumulate, uint32 stride) const override;
	void setIntensity(float value) override;
	void setIntensityScheme(CPSAttribMaker<float>* scheme) override;

	void setParametricFactor(float factor) { _ParametricFactor = factor; }
	float getParametricFactor() const { return _ParametricFactor; }

	// The path, its derivative and the impulses (once, at registration).
	static void initPrecalc();
	static const CVector* getPredefinedPos() { return PrecomputedPos; }
	static const CVector* getPredefinedSpeed() { return PrecomputedSpeed; }
	static const CVector* getImpulsions() { return PrecomputedImpulsions; }

private:
	float _ParametricFactor = 1.f;
	static CVector PrecomputedPos[BFNumPredefinedPos];
	static CVector PrecomputedSpeed[BFNumPredefinedPos];
	static CVector PrecomputedImpulsions[BFNumPrecomputedImpulsions];
};

} // namespace VX3D

#endif
