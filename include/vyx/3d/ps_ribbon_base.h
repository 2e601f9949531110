// CPSTailParticle: the editor's interface to the trail renderers (segment count, colour fading).
// CPSRibbonBase: the base of the trail renderers. Every particle of the owner keeps a ring of
// its past positions sampled at a fixed period; drawing turns the ring into evenly spaced points
// (in time or in distance, linear or Hermite), fewer of them as the system's LOD drops.
#ifndef VX3D_PS_RIBBON_BASE_H
#define VX3D_PS_RIBBON_BASE_H

#include <vector>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/vertex_buffer.h"

namespace VX3D
{

class CPSTailParticle
{
public:
	virtual ~CPSTailParticle() = default;
	virtual void setColorFading(bool onOff = true) = 0;
	virtual bool getColorFading() const = 0;
	virtual void setTailNbSeg(uint32 nbSegs) = 0;
	virtual uint32 getTailNbSeg() const = 0;
};

class CPSRibbonBase : public CPSParticle, public CPSTailParticle
{
public:
	enum TRibbonMode
	{
		VariableSize = 0, // points evenly spaced in time
		FixedSize,        // points evenly spaced in distance
		RibbonModeLast
	};
	enum TInterpolationMode
	{
		Linear = 0,
		Hermitte,
		InterpModeLast
	};

	// The most ring points (particles x (segments + 2)) a record may ask for.
	static constexpr uint32 MaxStoredRingPoints = 1u << 22;

	CPSRibbonBase();

	// Version 2, after the particle record.
	void serial(VXMISC::IStream& f) override;
	// Motion pass: samples the rings; the render pass of the renderer's faces: draws the trails
	// that the auto-LOD keeps, under the system's global colour.
	void step(TPSProcessPass pass) override;
	void motionTypeChanged(bool parametric) override;
	void newElement(const CPSEmitterState& info) override;
	using CPSParticle::deleteElement;
	void deleteElement(uint32 index) override;
	void resize(uint32 size) override;
	void systemDateChanged() override;

	void setTailNbSeg(uint32 nbSegs) override;
	uint32 getTailNbSeg() const override { return _NbSegs; }
	void setSegDuration(float duration) { _SegDuration = duration; }
	float getSegDuration() const { return _SegDuration; }
	void setRibbonLength(float length);
	float getRibbonLength() const { return _RibbonLength; }
	void setRibbonMode(TRibbonMode mode);
	TRibbonMode getRibbonMode() const { return _RibbonMode; }
	void setInterpolationMode(TInterpolationMode mode);
	TInterpolationMode getInterpolationMode() const { return _InterpolationMode; }
	// The fraction of the segments kept at the lowest detail.
	void setLODDegradation(float percent);
	float getLODDegradation() const { return _LODDegradation; }
	// PSMatrixModeCount: the owner's coordinate system.
	void setMatrixMode(TPSMatrixMode mode);
	TPSMatrixMode getMatrixMode() const { return _MatrixMode; }

	// Records the owner's current positions into the rings (motion pass).
	void updateGlobals();
	// The segments, period and spacing drawn this frame.
	void updateLOD();
	// Writes _UsedNbSegs + 1 points of particle index's trail, newest first, stride bytes apart.
	void computeRibbon(uint32 index, CVector* dest, uint32 stride = sizeof(CVector));
	// From the trail's coordinate system to the world.
	const CMatrix& getLocalToWorldTrailMatrix() const;

	uint32 getUsedNbSegs() const { return _UsedNbSegs; }
	float getUsedSegDuration() const { return _UsedSegDuration; }
	float getUsedSegLength() const { return _UsedSegLength; }
	uint32 getRibbonIndex() const { return _RibbonIndex; }
	const std::vector<float>& getSamplingDates() const { return _SamplingDate; }
	const std::vector<CVector>& getRings() const { return _Ribbons; }
	bool isParametric() const { return _Parametric; }

	// The buffers of one cached configuration of a trail.
	struct CVBnPB
	{
		CVertexBuffer VB;
		CIndexBuffer PB;
	};

	// A new "#GradBW" texture: 2 x 1 texels, transparent black then opaque white.
	static ITexture* createGradientTexture();
	// Stage stage multiplies sources a and b, colour and alpha.
	static void modulateStage(CMaterial& mat, uint stage, CMaterial::TTexSource a, CMaterial::TTexSource b);

protected:
	// The most segments the renderer can index with 16 bits.
	virtual uint32 getMaxNbSegs() const = 0;
	// Refuses a stored segment count of 0, above getMaxNbSegs, or whose rings would be too large.
	void checkStoredNbSegs(VXMISC::IStream& f, uint32 nbSegs) const;
	// The particle header of the renderers' version-1 records, read inline.
	void serialOldParticleHeader(VXMISC::IStream& f);
	// The positions of trail points in parametric motion: S + 1 dates ending at the current one.
	void integrateTrail(uint32 index, uint32 nbSegs, CVector* dest, uint32 stride);
	void initDateVect();
	void resetSingleRibbon(uint32 index, const CVector& pos);
	void resetFromOwner();
	void dupRibbon(uint32 dest, uint32 src);
	TPSMatrixMode getEffectiveMatrixMode() const;
	// Whether the system needs a global colour (attenuation scheme, or a user colour not white).
	bool systemNeedsGlobalColor() const;
	// Whether the system's lighted colour applies (forced, or asked by the renderer).
	bool isGlobalColorLit() const;
	// The constant colour of a trail without a colour scheme: its colour under the global one.
	CRGBA getTrailColor(CRGBA color) const;
	// Draws nbRibbons trails, the particles taken srcStep (16.16) apart.
	virtual void displayRibbons(uint32 nbRibbons, uint32 srcStep) = 0;
	virtual CMaterial& getTrailMaterial() = 0;
	// What the prologue of displayRibbons leaves for the batches.
	struct CTrailDisplay
	{
		IDriver* Driver = nullptr;
		CVBnPB* Buffers = nullptr;
		uint32 VertexSize = 0;
		// The colour's offset in a vertex, 0 without a colour scheme.
		uint32 ColorOff = 0;
	};
	// The prologue of every trail's displayRibbons: the driver, its model matrix set to the
	// trail's coordinate system once the level of detail is updated; the buffers of this frame's
	// configuration; the material (setupTrailMaterial); then the buffer and the colour scheme in
	// the driver's vertex colour order, before anything is written. False when nothing is to be
	// drawn (no trail, fewer than 2 segments, no driver).
	bool beginTrailDisplay(uint32 nbRibbons, CPSAttribMaker<CRGBA>* colorScheme, CTrailDisplay& display);
	// The buffers of this frame's segment count and the trail's options.
	virtual CVBnPB& getVBnPB() = 0;
	// Sets the material up before a draw; colorFlagsChanged: what the system's colour needs
	// changed since the last draw.
	virtual void setupTrailMaterial(bool colorFlagsChanged) = 0;
	// The material of an untextured trail by colour scheme, global colour stage and fading;
	// gradient gives the fading texture, clamped on both axes in the scheme-without-global case
	// when clampGradient.
	static void setupUntexturedTrailMaterial(CPSMaterial& material, bool scheme, bool global, bool fading,
	                                         ITexture* (*gradient)(), bool clampGradient);
	// The per-frame colour: with a colour scheme, the system's (lighted) global colour on stage
	// schemeStage; without, the trail's colour under it, on stage fadingStage when it fades, else
	// as the material colour.
	void setupTrailGlobalColor(CMaterial& mat, bool scheme, bool fading, CRGBA color, uint schemeStage,
	                           uint fadingStage) const;
	// Records what the system's colour needs now; true when it changed since the last call.
	bool updateColorFlags();
	// A global colour stage is needed (forced lighting, the renderer's lighting, or the system's
	// colour), as last recorded.
	bool needsGlobalColorStage() const { return _ForceLightedSeen || _LightedSeen || _GlobalColorSeen; }

	uint32 _NbSegs = 8;
	TAnimationTime _SegDuration = 0.02f;
	bool _Parametric = false;
	uint32 _UsedNbSegs = 0;
	TAnimationTime _UsedSegDuration = 0.02f;
	float _UsedSegLength = 0.125f;

private:
	bool _GlobalColorSeen = false;
	bool _LightedSeen = false;
	bool _ForceLightedSeen = false;

	void computeLinearRibbon(uint32 index, CVector* dest, uint32 stride);
	void computeHermitteRibbon(uint32 index, CVector* dest, uint32 stride);
	void computeLinearCstSizeRibbon(uint32 index, CVector* dest, uint32 stride);
	void computeHermitteCstSizeRibbon(uint32 index, CVector* dest, uint32 stride);

	std::vector<float> _SamplingDate;
	uint32 _RibbonIndex = 0;
	TPSMatrixMode _MatrixMode = PSMatrixModeCount;
	std::vector<CVector> _Ribbons;
	TAnimationTime _LastUpdateDate = 0.f;
	TRibbonMode _RibbonMode = VariableSize;
	TInterpolationMode _InterpolationMode = Hermitte;
	float _RibbonLength = 1.f;
	float _SegLength = 0.125f;
	float _LODDegradation = 1.f;
};

} // namespace VX3D

#endif
