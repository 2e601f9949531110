// The forces that act alike on every particle of their targets wherever it is: fluid friction
// and turbulence, built on CIsotropicForceT over the functor of one force instance.
#ifndef VX3D_PS_ISOTROPIC_FORCE_H
#define VX3D_PS_ISOTROPIC_FORCE_H

#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_force.h"

namespace VX3D
{

template <class F> class CIsotropicForceT : public CPSForce
{
public:
	// Every instance of the force, one after the other, over every particle of the target.
	void computeForces(CPSLocated& target) override
	{
		vxassert(CParticleSystem::InsideSimLoop);
		if (!_Owner)
			return;
		const float dt = CParticleSystem::StepEllapsedTime;
		const uint32 size = target.getSize();
		CVector* pos = target.getPos().data();
		CVector* speed = target.getSpeed().data();
		const float* invMass = target.getInvMass().data();
		for (uint32 k = 0; k < _Owner->getSize(); ++k)
		{
			prepareFunctor(k);
			for (uint32 i = 0; i < size; ++i)
				_F(pos[i], speed[i], invMass[i], dt);
		}
	}
	void step(TPSProcessPass pass) override
	{
		if (pass == PSToolRender)
			show();
	}
	void show() override {}
	bool isIntegrable() const override { return false; }
	// Puts the parameters of instance index into the functor.
	virtual void prepareFunctor(uint32 /* index */) {}

	// Version 1: the force record, then the functor.
	void serial(VXMISC::IStream& f) override
	{
		f.serialVersion(1);
		CPSForce::serial(f);
		_F.serial(f);
	}

protected:
	F _F;
};

// speed -= (dt * coefficient * inverse mass) * speed.
class CPSFluidFrictionFunctor
{
public:
	virtual ~CPSFluidFrictionFunctor() = default;
	void operator()(const CVector& /* pos */, CVector& speed, float invMass, float dt)
	{
		const float factor = dt * _Coeff * invMass;
		speed -= factor * speed;
	}
	// Version 1; the coefficient is set from the intensity before every use.
	virtual void serial(VXMISC::IStream& f) { f.serialVersion(1); }
	float _Coeff = 1.f;
};

// Turbulence: this system's rule leaves the particles as they are.
class CPSTurbulForceFunc
{
public:
	virtual ~CPSTurbulForceFunc() = default;
	void operator()(const CVector& /* pos */, CVector& /* speed */, float /* invMass */, float /* dt */) {}
	// Version 1: scale, number of octaves.
	virtual void serial(VXMISC::IStream& f);
	float _Scale = 1.f;
	float _Intensity = 1.f;
	uint32 _NumOctaves = 4;
};

class CPSFluidFriction : public CIsotropicForceT<CPSFluidFrictionFunctor>, public CPSForceIntensity
{
public:
	explicit CPSFluidFriction(float intensity = 1.f);
	VXMISC_DECLARE_CLASS(CPSFluidFriction)
	// Version 1: the template's record, then the intensity.
	void serial(VXMISC::IStream& f) override;
	void prepareFunctor(uint32 index) override { _F._Coeff = getIntensity(index); }
	CPSLocated* getForceIntensityOwner() override { return _Owner; }
	void newElement(const CPSEmitterState& info) override { newForceIntensityElement(info); }
	void deleteElement(uint32 index) override { deleteForceIntensityElement(index); }
	void resize(uint32 size) override { resizeForceIntensity(size); }
};

class CPSTurbul : public CIsotropicForceT<CPSTurbulForceFunc>, public CPSForceIntensity
{
public:
	explicit CPSTurbul(float scale = 1.f, uint32 numOctaves = 4);
	VXMISC_DECLARE_CLASS(CPSTurbul)
	void serial(VXMISC::IStream& f) override;
	void prepareFunctor(uint32 index) override { _F._Intensity = getIntensity(index); }
	CPSLocated* getForceIntensityOwner() override { return _Owner; }
	void newElement(const CPSEmitterState& info) override { newForceIntensityElement(info); }
	void deleteElement(uint32 index) override { deleteForceIntensityElement(index); }
	void resize(uint32 size) override { resizeForceIntensity(size); }

	void setScale(float scale) { _F._Scale = scale; }
	float getScale() const { return _F._Scale; }
	void setNumOctaves(uint32 numOctaves);
	uint32 getNumOctaves() const { return _F._NumOctaves; }
};

} // namespace VX3D

#endif
