// CPSForce: the base of the forces, acting on the particles of its targets.
#ifndef VX3D_PS_FORCE_H
#define VX3D_PS_FORCE_H

#include "vyx/3d/ps_located.h"

namespace VX3D
{

class CPSForce : public CPSTargetLocatedBindable
{
public:
	CPSForce() = default;

	uint32 getType() const override { return PSBindableForce; }
	uint32 getPriority() const override { return PSForcePriority; }
	bool doesProduceBBox() const override { return false; }
	// Version 1: the target record, then the bindable record.
	void serial(VXMISC::IStream& f) override;
	void attachTarget(CPSLocated* ptr) override;
	void releaseTargetRsc(CPSLocated* target) override;
	void onMatrixModeChanged(TPSMatrixMode newMode) override;

	// Changes the speeds of the target's particles for the current step.
	virtual void computeForces(CPSLocated& target) = 0;
	virtual void show() {}
	// Whether the force has a closed form (parametric motion).
	virtual bool isIntegrable() const { return false; }
	virtual void integrate(float /* date */, CPSLocated* /* src */, uint32 /* startIndex */, uint32 /* numObjects */,
	                       CVector* /* destPos */, CVector* /* destSpeed */, bool /* accumulate */,
	                       uint32 /* posStride */, uint32 /* speedStride */) const
	{
	}
	virtual void integrateSingle(float /* startDate */, float /* deltaT */, uint32 /* numStep */,
	                             const CPSLocated* /* src */, uint32 /* indexInLocated */, CVector* /* destPos */,
	                             bool /* accumulate */, uint32 /* posStride */) const
	{
	}

	// An integrable force about to stop being one, or just become one again, moves its
	// registration on every target.
	void cancelIntegrable();
	void renewIntegrable();

protected:
	// Takes the integrable registration or a non-integrable reference on every target.
	void registerToTargets();
	// The record of serial without the registration that follows a reading.
	void serialForceRecord(VXMISC::IStream& f);
};

// The intensity of a force: a constant, or a scheme over the force's own instances.
class CPSForceIntensity
{
public:
	CPSForceIntensity() = default;
	CPSForceIntensity(const CPSForceIntensity&) = delete;
	CPSForceIntensity& operator=(const CPSForceIntensity&) = delete;
	virtual ~CPSForceIntensity();

	// The located whose instances the scheme is evaluated on.
	virtual CPSLocated* getForceIntensityOwner() = 0;
	float getIntensity() const { return _K; }
	// Deletes any scheme.
	virtual void setIntensity(float value);
	// Takes ownership.
	virtual void setIntensityScheme(CPSAttribMaker<float>* scheme);
	CPSAttribMaker<float>* getIntensityScheme() { return _IntensityScheme; }
	const CPSAttribMaker<float>* getIntensityScheme() const { return _IntensityScheme; }
	// The intensity of instance index.
	float getIntensity(uint32 index);

	// Version 1: a constant flag, then the float or the scheme.
	void serialForceIntensity(VXMISC::IStream& f);

protected:
	// Forwarded to a scheme that keeps one value per instance.
	void newForceIntensityElement(const CPSEmitterState& info);
	void deleteForceIntensityElement(uint32 index);
	void resizeForceIntensity(uint32 size);

	float _K = 1.f;
	CPSAttribMaker<float>* _IntensityScheme = nullptr;
};

} // namespace VX3D

#endif
