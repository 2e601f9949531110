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
#include "vyx/3d/texture.h"
#include "vyx/misc/vector_2f.h"

#include <vector>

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

	void disableAutoLOD(bool disable = true) { _NoAutoLOD = disable; }
	bool isAutoLODDisabled() const { return _NoAutoLOD; }
	void enableGlobalColorLighting(bool enabled) { _UsesGlobalColorLighting = enabled; }
	bool usesGlobalColorLighting() const { return _UsesGlobalColorLighting; }
	// Older names of the switch.
	void setUsesGlobalColorLighting(bool on) { _UsesGlobalColorLighting = on; }

protected:
	bool _NoAutoLOD = false;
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
	// Lets the bound object keep the scheme's values in step with its particles.
	void registerColorTable(CPSLocatedBindable& bindable) { bindable.registerInstanceTable(_ColorTable); }
	// Version 1.
	void serialColorScheme(VXMISC::IStream& f);

protected:
	virtual CPSLocated* getColorOwner() = 0;
	virtual void updateMaterialForColor() = 0;

	CRGBA _Color = CRGBA(255, 255, 255, 255);
	CPSAttribMaker<CRGBA>* _ColorScheme = nullptr;
	CPSSchemeTable<CRGBA> _ColorTable{_ColorScheme};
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
	void registerSizeTable(CPSLocatedBindable& bindable) { bindable.registerInstanceTable(_SizeTable); }
	void serialSizeScheme(VXMISC::IStream& f);

protected:
	virtual CPSLocated* getSizeOwner() = 0;

	float _ParticleSize = 0.3f;
	CPSAttribMaker<float>* _SizeScheme = nullptr;
	CPSSchemeTable<float> _SizeTable{_SizeScheme};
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
	void registerAngle2DTable(CPSLocatedBindable& bindable) { bindable.registerInstanceTable(_Angle2DTable); }
	void serialAngle2DScheme(VXMISC::IStream& f);

	// 256 entries of 4 floats: for angle a, (-c - s, c - s, c - s, c + s) with c, s of a 256th
	// of a turn.
	static const float* getRotTable();
	static void initRotTable();

protected:
	virtual CPSLocated* getAngle2DOwner() = 0;

	float _Angle2D = 0.f;
	CPSAttribMaker<float>* _Angle2DScheme = nullptr;
	CPSSchemeTable<float> _Angle2DTable{_Angle2DScheme};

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
	void registerPlaneBasisTable(CPSLocatedBindable& bindable) { bindable.registerInstanceTable(_PlaneBasisTable); }
	// Version 1: the scheme (null allowed), then the constant when there is none.
	void serialPlaneBasisScheme(VXMISC::IStream& f);

protected:
	virtual CPSLocated* getPlaneBasisOwner() = 0;

	CPSAttribMaker<CPlaneBasis>* _PlaneBasisScheme = nullptr;
	CPSSchemeTable<CPlaneBasis> _PlaneBasisTable{_PlaneBasisScheme};
	CPlaneBasis _PlaneBasis;
};

class CTextureGrouped;

// A texture per renderer: one texture, or a group of same-size textures with an index per
// particle (a constant or a scheme), which animates particles through the group's frames.
class CPSTexturedParticle
{
public:
	CPSTexturedParticle() = default;
	CPSTexturedParticle(const CPSTexturedParticle&) = delete;
	CPSTexturedParticle& operator=(const CPSTexturedParticle&) = delete;
	// Drops the single texture; the index scheme stays.
	virtual void setTextureGroup(CTextureGrouped* texGroup);
	// Drops the group and the index scheme.
	virtual void setTexture(ITexture* tex);
	virtual ~CPSTexturedParticle();

	CTextureGrouped* getTextureGroup();
	const CTextureGrouped* getTextureGroup() const;
	ITexture* getTexture() { return _Tex; }
	const ITexture* getTexture() const { return _Tex; }

	// Takes ownership; a group must be set.
	void setTextureIndexScheme(CPSAttribMaker<sint32>* animOrder);
	CPSAttribMaker<sint32>* getTextureIndexScheme() { return _TextureIndexScheme; }
	const CPSAttribMaker<sint32>* getTextureIndexScheme() const { return _TextureIndexScheme; }
	// Drops the scheme.
	void setTextureIndex(sint32 index);
	sint32 getTextureIndex() const { return _TextureIndex; }

	void newTextureIndexElement(const CPSEmitterState& info);
	void deleteTextureIndexElement(uint32 index);
	void resizeTextureIndex(uint32 size);
	void registerTextureIndexTable(CPSLocatedBindable& bindable) { bindable.registerInstanceTable(_TextureIndexTable); }
	// The single texture, then the group, each when present.
	void enumTexs(TPSTextureList& dest);
	// Version 1; the renderer updates its material itself after reading.
	void serialTextureScheme(VXMISC::IStream& f);

protected:
	virtual CPSLocated* getTextureIndexOwner() = 0;
	virtual void updateMaterialForTexture() = 0;

	VXMISC::CSmartPtr<ITexture> _Tex;
	VXMISC::CSmartPtr<ITexture> _TexGroup;
	CPSAttribMaker<sint32>* _TextureIndexScheme = nullptr;
	CPSSchemeTable<sint32> _TextureIndexTable{_TextureIndexScheme};
	sint32 _TextureIndex = 0;
};

// The interface of renderers that take one texture and no animation.
class CPSTexturedParticleNoAnim
{
public:
	virtual ~CPSTexturedParticleNoAnim() = default;
	virtual void setTexture(ITexture* tex) = 0;
	virtual ITexture* getTexture() = 0;
	virtual const ITexture* getTexture() const = 0;
};

// A second texture stage: how it combines with the first, scrolling of both stages' coordinates,
// and an alternate second texture used where the driver cannot bump map.
class CPSMultiTexturedParticle
{
public:
	enum TOperator
	{
		Add = 0,
		Modulate,
		Decal,
		EnvBumpMap,
		Last = 0xff
	};
	// Bits of the state byte.
	enum
	{
		Touched = 1,
		MultiTextureEnabled = 2,
		AlternateTextureEnabled = 4,
		AlternateTextureUsed = 8,
		EnvBumpMapUsed = 16,
		BasicCapsForcedCache = 32,
		ScrollUseLocalDate = 64,
		ScrollUseLocalDateAlternate = 128
	};

	CPSMultiTexturedParticle() = default;
	CPSMultiTexturedParticle(const CPSMultiTexturedParticle&) = delete;
	CPSMultiTexturedParticle& operator=(const CPSMultiTexturedParticle&) = delete;
	virtual ~CPSMultiTexturedParticle() = default;

	// Enabling: modulate, no scrolling, alternate off. Disabling releases both textures.
	void enableMultiTexture(bool enabled = true);
	bool isMultiTextureEnabled() const { return (_MultiTexState & MultiTextureEnabled) != 0; }
	void enableAlternateTex(bool enabled = true);
	bool isAlternateTexEnabled() const { return (_MultiTexState & AlternateTextureEnabled) != 0; }

	// The second texture, turned into a bump texture (or back) as the operation needs.
	void setTexture2(ITexture* tex);
	ITexture* getTexture2() { return _Texture2; }
	const ITexture* getTexture2() const { return _Texture2; }
	void setTexture2Alternate(ITexture* tex);
	ITexture* getTexture2Alternate() { return _AlternateTexture2; }
	const ITexture* getTexture2Alternate() const { return _AlternateTexture2; }
	void setMainTexOp(TOperator op);
	TOperator getMainTexOp() const { return _MainOp; }
	void setAlternateTexOp(TOperator op);
	TOperator getAlternateTexOp() const { return _AlternateOp; }

	// Stage 0 or 1; another stage is reported and changes nothing.
	void setScrollSpeed(uint stage, const VXMISC::CVector2f& sp);
	const VXMISC::CVector2f& getScrollSpeed(uint stage) const;
	void setAlternateScrollSpeed(uint stage, const VXMISC::CVector2f& sp);
	const VXMISC::CVector2f& getAlternateScrollSpeed(uint stage) const;
	// Scrolling driven by each particle's age rather than the system's date.
	void setUseLocalDate(bool use);
	bool getUseLocalDate() const { return (_MultiTexState & ScrollUseLocalDate) != 0; }
	void setUseLocalDateAlternate(bool use);
	bool getUseLocalDateAlternate() const { return (_MultiTexState & ScrollUseLocalDateAlternate) != 0; }
	void setBumpFactor(float factor)
	{
		_BumpFactor = factor;
		touch();
	}
	float getBumpFactor() const { return _BumpFactor; }

	// Whether the alternate texture replaces the bump mapping on this driver.
	bool isAlternateTexUsed(IDriver& drv) const;
	// Sets the material's stages for the first texture and the second stage.
	void setupMaterial(ITexture* primary, IDriver& drv, CMaterial& mat, CVertexBuffer& vb);
	// The second-stage texture in use on this driver, when present.
	void enumTexs(TPSTextureList& dest, IDriver& drv);
	// Version 1.
	void serialMultiTex(VXMISC::IStream& f);

	void touch() { _MultiTexState |= Touched; }
	bool isTouched() const { return (_MultiTexState & Touched) != 0; }
	uint8 getMultiTexState() const { return _MultiTexState; }
	bool isEnvBumpMapUsed() const { return (_MultiTexState & EnvBumpMapUsed) != 0; }

	// Every multitextured renderer then behaves as on a driver without bump mapping.
	static void forceBasicCaps(bool force = true) { _ForceBasicCaps = force; }
	static bool areBasicCapsForced() { return _ForceBasicCaps; }

protected:
	// Sets the textures' wrap modes from the scroll speeds, at the end of a material set-up.
	virtual void updateTexWrapMode(IDriver& drv) = 0;

	// The second texture as the operation needs it: a bump texture for EnvBumpMap, else plain.
	static ITexture* convertForOp(ITexture* tex, TOperator op);
	void setupMultiTexEnv(TOperator op, ITexture* tex1, ITexture* tex2, CMaterial& mat, IDriver& drv);
	static bool supportsOffsetTexture(IDriver& drv);

	TOperator _MainOp = Add;
	TOperator _AlternateOp = Add;
	VXMISC::CSmartPtr<ITexture> _Texture2;
	VXMISC::CSmartPtr<ITexture> _AlternateTexture2;
	VXMISC::CVector2f _TexScroll[2] = {VXMISC::CVector2f(0.f, 0.f), VXMISC::CVector2f(0.f, 0.f)};
	VXMISC::CVector2f _TexScrollAlternate[2] = {VXMISC::CVector2f(0.f, 0.f), VXMISC::CVector2f(0.f, 0.f)};
	uint8 _MultiTexState = Touched;
	float _BumpFactor = 1.f;

	static bool _ForceBasicCaps;
};

// Renderers whose particles share a few precomputed rotations that spin on their own: each
// particle picks one when it is born.
class CPSHintParticleRotateTheSame
{
public:
	virtual ~CPSHintParticleRotateTheSame() = default;
	// nbConfiguration rotations with speeds (radians per second) in [min, max]; 0 turns it off.
	virtual void hintRotateTheSame(uint32 nbConfiguration, float minAngularSpeed = 3.1415927f,
	                               float maxAngularSpeed = 3.1415927f) = 0;
	virtual void disableSharedRotations() = 0;
	// The number of rotations (0: off) and the speed bounds.
	virtual uint32 getSharedRotations(float& minAngularSpeed, float& maxAngularSpeed) const = 0;
};

// One shared rotation of the rotate-the-same hint.
struct CRotationConfig
{
	CPlaneBasis Basis;
	CVector Axis;
	float AngularSpeed = 0.f;
};

// n rotations of random basis and axis, with speeds in [minAngularSpeed, maxAngularSpeed].
void drawRotationConfigs(std::vector<CRotationConfig>& configs, uint32 n, float minAngularSpeed, float maxAngularSpeed);
// Every entry drawn among nbConfigs; the table first takes the owner's capacity when there is one.
void drawConfigIndexes(std::vector<uint32>& indexes, uint32 nbConfigs, const CPSLocated* owner);
// Each rotation turned about its axis by its speed times dt.
void turnRotationConfigs(std::vector<CRotationConfig>& configs, float dt);

// The shared rotation each particle picked when it was born; kept only while there are some.
class CPSConfigIndexTable final : public IPSInstanceTable
{
public:
	CPSConfigIndexTable(const std::vector<CRotationConfig>& configs, std::vector<uint32>& indexes)
	    : _Configs(configs), _Indexes(indexes)
	{
	}
	void newElement(const CPSEmitterState& info, CPSLocated* owner) override;
	void deleteElement(uint32 index, CPSLocated* owner) override;
	void resize(uint32 capacity, CPSLocated* owner) override;

private:
	const std::vector<CRotationConfig>& _Configs;
	std::vector<uint32>& _Indexes;
};

} // namespace VX3D

#endif
