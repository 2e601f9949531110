// CPSParticle: the base of the renderers, a bound object of kind particle stepped in the render
// passes.
#ifndef VX3D_PS_PARTICLE_BASIC_H
#define VX3D_PS_PARTICLE_BASIC_H

#include "vyx/3d/ps_located.h"

namespace VX3D
{

class CPSParticle : public CPSLocatedBindable
{
public:
	CPSParticle() = default;

	uint32 getType() const override { return PSBindableParticle; }
	uint32 getPriority() const override { return PSParticlePriority; }
	// Particles remain while the owner holds some.
	bool hasParticles() const override { return _Owner && _Owner->getSize() != 0; }

	virtual bool hasOpaqueFaces() = 0;
	virtual bool hasTransparentFaces() = 0;
	virtual bool hasLightableFaces() = 0;
	// Faces wanted for the owner's particles at distance 0.
	virtual uint32 getNumWantedTris() const = 0;
	virtual void draw(bool opaque) = 0;
	virtual void showTool() {}

	// Asks the system's global colour to be lit.
	void setUsesGlobalColorLighting(bool on) { _UsesGlobalColorLighting = on; }
	bool usesGlobalColorLighting() const { return _UsesGlobalColorLighting; }

protected:
	bool _UsesGlobalColorLighting = false;
};

} // namespace VX3D

#endif
