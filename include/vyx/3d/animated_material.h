// Animatables of a mesh instance that are not transforms: the animated values of one material,
// and the factor of one blend shape.
#ifndef VX3D_ANIMATED_MATERIAL_H
#define VX3D_ANIMATED_MATERIAL_H

#include "vyx/3d/animatable.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_base.h"

namespace VX3D
{

// The five animated parts of one texture stage's user matrix.
struct CTexMatAnimatedValues
{
	CAnimatedValueBlendable<float> UTrans, VTrans, UScale, VScale, WRot;
};

class CAnimatedMaterial : public IAnimatable
{
public:
	// The ids double as bit numbers in IAnimatable's 32-bit set. The texture matrices start at 8
	// and take five ids per stage, so four stages end at 8 + 5 * 4 = 28. A fifth would give 33,
	// more than resize() accepts, and ids from 32 on have no bit to touch.
	enum TAnimValues
	{
		OwnerBit = 0,
		AmbientValue,
		DiffuseValue,
		SpecularValue,
		ShininessValue,
		EmissiveValue,
		OpacityValue,
		TextureValue,
		TextureMatValues,
		AnimValueLast = TextureMatValues + 5 * IDRV_MAT_MAXTEXTURES
	};

	explicit CAnimatedMaterial(CMeshBase::CMaterialBase* baseMat);
	~CAnimatedMaterial() override = default;

	// Only stores the pointer and touches no value, so values reach the new material through
	// update() and not through this call.
	void setMaterial(CMaterial* pMat) { _Material = pMat; }
	std::string getMaterialName() const;
	// Writes the touched values into the material.
	void update();

	IAnimatedValue* getValue(uint32 valueId) override;
	const char* getValueName(uint32 valueId) const override;
	ITrack* getDefaultTrack(uint32 valueId) override;
	void registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix) override;

	static const char* getTexMatUTransName(uint stage);
	static const char* getTexMatVTransName(uint stage);
	static const char* getTexMatUScaleName(uint stage);
	static const char* getTexMatVScaleName(uint stage);
	static const char* getTexMatWRotName(uint stage);

private:
	VXMISC::CRefPtr<CMeshBase::CMaterialBase> _MaterialBase;
	VXMISC::CRefPtr<CMaterial> _Material;
	CAnimatedValueBlendable<CRGBA> _Ambient;
	CAnimatedValueBlendable<CRGBA> _Diffuse;
	CAnimatedValueBlendable<CRGBA> _Specular;
	CAnimatedValueBlendable<float> _Shininess;
	CAnimatedValueBlendable<CRGBA> _Emissive;
	CAnimatedValueBlendable<float> _Opacity;
	CAnimatedValueBlendable<sint32> _Texture;
	// One set per texture stage. The array length and the id range that ends at AnimValueLast both
	// come from IDRV_MAT_MAXTEXTURES and must stay in step.
	CTexMatAnimatedValues _TexMatValues[IDRV_MAT_MAXTEXTURES];
};

class CAnimatedMorph : public IAnimatable
{
public:
	enum TAnimValues
	{
		OwnerBit = 0,
		FactorValue,
		AnimValueLast
	};

	explicit CAnimatedMorph(CMeshBase::CMorphBase* mb);
	~CAnimatedMorph() override = default;

	float getFactor() const { return _Morph.Value; }
	// Sets the value without touching it.
	void setFactor(float factor) { _Morph.Value = factor; }
	// Returns a copy because the null case has no stored string to refer to.
	std::string getName() const { return _MorphBase ? _MorphBase->Name : std::string(); }

	IAnimatedValue* getValue(uint32 valueId) override;
	const char* getValueName(uint32 valueId) const override;
	ITrack* getDefaultTrack(uint32 valueId) override;
	void registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix) override;

private:
	// A plain pointer that holds no reference: getName() reads through it, so the blend shape must
	// still exist at that time.
	CMeshBase::CMorphBase* _MorphBase;
	CAnimatedValueBlendable<float> _Morph;
};

} // namespace VX3D

#endif
