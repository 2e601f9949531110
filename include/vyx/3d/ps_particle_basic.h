// CPSParticle: the base of the renderers, a bound object of kind particle stepped in the render
// passes, with the auto-LOD step every renderer draws with. CPSMaterial: a renderer's material
// and its four blending modes. The value mix-ins: a colour, size, 2D angle or plane basis that is
// either one constant or a scheme giving one value per particle.
#ifndef VX3D_PS_PARTICLE_BASIC_H
#define VX3D_PS_PARTICLE_BASIC_H

#include "vyx/3d/material.h"
#include "vyx/3d/ps_attrib_maker.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_plane_basis.h"

namespace VX3D
{

class CPSParticle : public CPSLocatedBindable
{
public:
	CPSParticle() = default;

	// Version 3.
	void serial(VXMISC::IStream& f) override;
	uint32 getType() const override { return PSBindableParticle; }
	uint32 getPriority() const override { return PSParticlePriority; }
	// Blend pass: draws when transparent; solid pass: when opaque; tool pass: the editor icon.
	void step(TPSProcessPass pass) override;
	// Particles remain while the owner holds some.
	bool hasParticles() const override;

	virtual bool hasTransparentFaces() = 0;
	virtual bool hasOpaqueFaces() = 0;
	virtual bool hasLightableFaces() = 0;
	virtual bool supportGlobalColorLighting() const = 0;
	virtual void draw(bool /* opaque */) {}
	// The editor's icon at every particle.
	virtual void showTool();
	// Faces wanted for the owner's particles at distance 0.
	virtual uint32 getNumWantedTris() const = 0;
	virtual float getZBias() const = 0;

	// The 16.16 step through the particle arrays and the number of particles to draw, from the
	// system's auto-LOD.
	void computeSrcStep(uint32& step, uint32& numToProcess);

	void disableAutoLOD(bool disable = true) { _DisableAutoLOD = disable; }
	bool isAutoLODDisabled() const { return _DisableAutoLOD; }
	void enableGlobalColorLighting(bool enabled) { _UsesGlobalColorLighting = enabled; }
	bool usesGlobalColorLighting() const { return _UsesGlobalColorLighting; }
	// Older names of the switch.
	void setUsesGlobalColorLighting(bool on) { _UsesGlobalColorLighting = on; }

protected:
	bool _DisableAutoLOD = false;
	bool _UsesGlobalColorLighting = false;
};

// A renderer's material and its blending modes.
class CPSMaterial
{
public:
	enum TBlendingMode
	{
		add = 0,
		modulate,
		alphaBlend,
		alphaTest,
		blendingModeCount
	};

	CPSMaterial();

	// Version 3; a blending mode outside 0 to 3 is refused with the stream exception.
	void serial(VXMISC::IStream& f);
	void setBlendingMode(TBlendingMode mode);
	TBlendingMode getBlendingMode() const;
	void enableZTest(bool enabled);
	bool isZTestEnabled() const;
	// Stage 1 modulates stage 0 by a constant colour (on), or loses its texture (off).
	void forceModulateConstantColor(bool force, const CRGBA& col = CRGBA::White);
	// Stages below count get the white pixel when they have no texture; the others lose theirs.
	void forceTexturedMaterialStages(uint count);

	CMaterial& getMaterial() { return _Mat; }
	const CMaterial& getMaterial() const { return _Mat; }

protected:
	CMaterial _Mat;
};

// A colour per particle: a constant, or a scheme that wins while it is set.
class CPSColoredParticle
{
public:
	CPSColoredParticle() = default;
	virtual ~CPSColoredParticle();
	CPSColoredParticle(const CPSColoredParticle&) = delete;
	CPSColoredParticle& operator=(const CPSColoredParticle&) = delete;

	// Takes ownership; a scheme with memory is sized to the owner at once.
	void setColorScheme(CPSAttribMaker<CRGBA>* col);
	CPSAttribMaker<CRGBA>* getColorScheme() { return _ColorScheme; }
	const CPSAttribMaker<CRGBA>* getColorScheme() const { return _ColorScheme; }
	// Drops the scheme.
	void setColor(CRGBA col);
	CRGBA getColor() const { return _Color; }

	void newColorElement(const CPSEmitterState& info);
	void deleteColorElement(uint32 index);
	void resizeColor(uint32 size);
	// Version 1.
	void serialColorScheme(VXMISC::IStream& f);

protected:
	virtual CPSLocated* getColorOwner() = 0;
	virtual void updateMaterialForColor() = 0;

	CRGBA _Color = CRGBA(255, 255, 255, 255);
	CPSAttribMaker<CRGBA>* _ColorScheme = nullptr;
};

class CPSSizedParticle
{
public:
	CPSSizedParticle() = default;
	virtual ~CPSSizedParticle();
	CPSSizedParticle(const CPSSizedParticle&) = delete;
	CPSSizedParticle& operator=(const CPSSizedParticle&) = delete;

	void setSizeScheme(CPSAttribMaker<float>* size);
	CPSAttribMaker<float>* getSizeScheme() { return _SizeScheme; }
	const CPSAttribMaker<float>* getSizeScheme() const { return _SizeScheme; }
	void setSize(float size);
	float getSize() const { return _ParticleSize; }

	void newSizeElement(const CPSEmitterState& info);
	void deleteSizeElement(uint32 index);
	void resizeSize(uint32 size);
	void serialSizeScheme(VXMISC::IStream& f);

protected:
	virtual CPSLocated* getSizeOwner() = 0;

	float _ParticleSize = 0.3f;
	CPSAttribMaker<float>* _SizeScheme = nullptr;
};

class CPSRotated2DParticle
{
public:
	CPSRotated2DParticle() = default;
	virtual ~CPSRotated2DParticle();
	CPSRotated2DParticle(const CPSRotated2DParticle&) = delete;
	CPSRotated2DParticle& operator=(const CPSRotated2DParticle&) = delete;

	void setAngle2DScheme(CPSAttribMaker<float>* angle2DScheme);
	CPSAttribMaker<float>* getAngle2DScheme() { return _Angle2DScheme; }
	const CPSAttribMaker<float>* getAngle2DScheme() const { return _Angle2DScheme; }
	void setAngle2D(float angle);
	float getAngle2D() const { return _Angle2D; }

	void newAngle2DElement(const CPSEmitterState& info);
	void deleteAngle2DElement(uint32 index);
	void resizeAngle2D(uint32 size);
	void serialAngle2DScheme(VXMISC::IStream& f);

	// 256 entries of 4 floats: for angle a, (-c - s, c - s, c - s, c + s) with c, s of a 256th
	// of a turn.
	static const float* getRotTable();
	static void initRotTable();

protected:
	virtual CPSLocated* getAngle2DOwner() = 0;

	float _Angle2D = 0.f;
	CPSAttribMaker<float>* _Angle2DScheme = nullptr;

	static float _RotTable[4 * 256];
	static bool _InitializedRotTab;
};

class CPSRotated3DPlaneParticle
{
public:
	CPSRotated3DPlaneParticle();
	virtual ~CPSRotated3DPlaneParticle();
	CPSRotated3DPlaneParticle(const CPSRotated3DPlaneParticle&) = delete;
	CPSRotated3DPlaneParticle& operator=(const CPSRotated3DPlaneParticle&) = delete;

	void setPlaneBasisScheme(CPSAttribMaker<CPlaneBasis>* basisMaker);
	CPSAttribMaker<CPlaneBasis>* getPlaneBasisScheme() { return _PlaneBasisScheme; }
	const CPSAttribMaker<CPlaneBasis>* getPlaneBasisScheme() const { return _PlaneBasisScheme; }
	void setPlaneBasis(const CPlaneBasis& basis);
	CPlaneBasis getPlaneBasis() const { return _PlaneBasis; }

	void newPlaneBasisElement(const CPSEmitterState& info);
	void deletePlaneBasisElement(uint32 index);
	void resizePlaneBasis(uint32 size);
	// Version 1: the scheme (null allowed), then the constant when there is none.
	void serialPlaneBasisScheme(VXMISC::IStream& f);

protected:
	virtual CPSLocated* getPlaneBasisOwner() = 0;

	CPSAttribMaker<CPlaneBasis>* _PlaneBasisScheme = nullptr;
	CPlaneBasis _PlaneBasis;
};

} // namespace VX3D

#endif
