/*
 * Holds the animated values of a material and of a morph factor, starts them from the default
 * tracks of their mesh base, and carries the material's values to the driver material.
 * Registration hands each value, its name and its default track to a channel mixer by value id.
 * update() later pushes the current values, but only when the OwnerBit flag is touched. The
 * lookups by id must agree on one layout, in which each texture stage takes five consecutive ids.
 */
#include "vyx/3d/animated_material.h"

#include <cmath>
#include <cstdio>

#include "vyx/3d/channel_mixer.h"
#include "vyx/misc/matrix.h"

namespace VX3D
{

namespace
{

// The stage names, formatted once.
struct CTexMatNames
{
	// First index is the part, in the order UTrans, VTrans, UScale, VScale, WRot; second is the
	// stage. The id lookups below count the parts in this same order.
	char Names[5][IDRV_MAT_MAXTEXTURES][16];
	CTexMatNames()
	{
		static const char* const formats[5] = {"UTrans%d", "VTrans%d", "UScale%d", "VScale%d", "WRot%d"};
		for (uint32 k = 0; k < 5; ++k)
			for (uint32 s = 0; s < IDRV_MAT_MAXTEXTURES; ++s)
				std::snprintf(Names[k][s], sizeof(Names[k][s]), formats[k], int(s));
	}
};

// Built once and constant, so the name pointers handed out stay valid without the caller copying
// them.
const CTexMatNames TexMatNames;

const char* texMatName(uint32 part, uint stage)
{
	vxassert(stage < IDRV_MAT_MAXTEXTURES);
	// A stage out of range reads the name of stage 0 rather than memory past the table.
	return TexMatNames.Names[part][stage < IDRV_MAT_MAXTEXTURES ? stage : 0];
}

} // namespace

const char* CAnimatedMaterial::getTexMatUTransName(uint stage)
{
	return texMatName(0, stage);
}
const char* CAnimatedMaterial::getTexMatVTransName(uint stage)
{
	return texMatName(1, stage);
}
const char* CAnimatedMaterial::getTexMatUScaleName(uint stage)
{
	return texMatName(2, stage);
}
const char* CAnimatedMaterial::getTexMatVScaleName(uint stage)
{
	return texMatName(3, stage);
}
const char* CAnimatedMaterial::getTexMatWRotName(uint stage)
{
	return texMatName(4, stage);
}

CAnimatedMaterial::CAnimatedMaterial(CMeshBase::CMaterialBase* baseMat)
{
	vxassert(baseMat);
	IAnimatable::resize(AnimValueLast);
	_MaterialBase = baseMat;
	// Without a base material the values keep their own initial state, and getDefaultTrack() gives
	// null.
	if (!baseMat)
		return;
	_Ambient.Value = baseMat->DefaultAmbient.getDefaultValue();
	_Diffuse.Value = baseMat->DefaultDiffuse.getDefaultValue();
	_Specular.Value = baseMat->DefaultSpecular.getDefaultValue();
	_Shininess.Value = baseMat->DefaultShininess.getDefaultValue();
	_Emissive.Value = baseMat->DefaultEmissive.getDefaultValue();
	_Opacity.Value = baseMat->DefaultOpacity.getDefaultValue();
	for (uint32 s = 0; s < IDRV_MAT_MAXTEXTURES; ++s)
	{
		const CTexMatDefaultTracks& tracks = baseMat->DefaultTexMatTracks[s];
		_TexMatValues[s].UTrans.Value = tracks.DefaultUTrans.getDefaultValue();
		_TexMatValues[s].VTrans.Value = tracks.DefaultVTrans.getDefaultValue();
		_TexMatValues[s].UScale.Value = tracks.DefaultUScale.getDefaultValue();
		_TexMatValues[s].VScale.Value = tracks.DefaultVScale.getDefaultValue();
		_TexMatValues[s].WRot.Value = tracks.DefaultWRot.getDefaultValue();
	}
}

std::string CAnimatedMaterial::getMaterialName() const
{
	vxassert(_MaterialBase);
	CMeshBase::CMaterialBase* base = _MaterialBase;
	return base ? base->Name : std::string();
}

void CAnimatedMaterial::update()
{
	CMaterial* material = _Material;
	if (!isTouched(OwnerBit) || !material)
		return;

	// Opacity 0.5 gives 127.5, cut to 127. The test below is written as a negation so that NaN
	// also ends at 0; converting NaN or a value out of range to uint8 would be undefined.
	float opacity = std::trunc(_Opacity.Value * 255.f);
	if (!(opacity >= 0.f))
		opacity = 0.f;
	else if (opacity > 255.f)
		opacity = 255.f;
	CRGBA diffuse = _Diffuse.Value;
	diffuse.A = uint8(opacity);
	// An unlit material takes only the diffuse colour, with the opacity as its alpha; emissive,
	// ambient, specular and shininess have no effect on it here.
	if (material->getFlags() & IDRV_MAT_LIT)
		material->setLighting(true, _Emissive.Value, _Ambient.Value, diffuse, _Specular.Value, _Shininess.Value);
	else
		material->setColor(diffuse);
	// Clears a contiguous run of ids. TextureValue has to stay outside it, or the test that
	// follows would find its flag already cleared.
	for (uint32 id = AmbientValue; id <= OpacityValue; ++id)
		clearFlag(id);

	if (isTouched(TextureValue))
	{
		vxassert(_MaterialBase);
		CMeshBase::CMaterialBase* base = _MaterialBase;
		// A negative or invalid index leaves the current texture in place. The flag is cleared all
		// the same, so the index is not tried again until the value is touched anew.
		if (base && _Texture.Value >= 0 && base->validAnimatedTexture(uint32(_Texture.Value)))
			material->setTexture(0, base->getAnimatedTexture(uint32(_Texture.Value)));
		clearFlag(TextureValue);
	}

	// (u, v) to (u, 1 - v): the user matrix works with v pointing up.
	VXMISC::CMatrix convert;
	// This flip is its own inverse: v = 0.3 goes to 0.7 and back to 0.3. That is why the same
	// matrix serves on both sides of the product below.
	convert.setRot(CVector::AxisI, -CVector::AxisJ, CVector::AxisK);
	convert.setPos(CVector::AxisJ);
	for (uint32 s = 0; s < IDRV_MAT_MAXTEXTURES; ++s)
	{
		if (!material->isUserTexMatEnabled(s))
			continue;
		const CTexMatAnimatedValues& v = _TexMatValues[s];
		const float c = std::cos(v.WRot.Value), d = std::sin(v.WRot.Value);
		VXMISC::CMatrix m;
		// The point is rotated first and scaled after: u' = UScale * (c * u - d * v) and v' =
		// VScale * (d * u + c * v).
		m.setRot(CVector(c * v.UScale.Value, d * v.VScale.Value, 0.f),
		         CVector(-d * v.UScale.Value, c * v.VScale.Value, 0.f), CVector::AxisK);
		const CVector shift(-0.5f - v.UTrans.Value, -0.5f - v.VTrans.Value, 0.f);
		// Makes the centre (0.5, 0.5) the pivot of rotation and scale. The rotation part must
		// already be set, since mulVector uses it. With no rotation, unit scale and UTrans 0.25, u
		// = 0.75 goes to 0.75 - 0.75 + 0.5 = 0.5.
		m.setPos(m.mulVector(shift) + CVector(0.5f, 0.5f, 0.f));
		VXMISC::CMatrix half, result;
		half.setMulMatrix(convert, m);
		result.setMulMatrix(half, convert);
		material->setUserTexMat(s, result);
	}
	// The texture matrices are rebuilt on OwnerBit alone, not on flags of their own, so it is
	// cleared only once they are done.
	clearFlag(OwnerBit);
}

IAnimatedValue* CAnimatedMaterial::getValue(uint32 valueId)
{
	switch (valueId)
	{
		case AmbientValue:
			return &_Ambient;
		case DiffuseValue:
			return &_Diffuse;
		case SpecularValue:
			return &_Specular;
		case ShininessValue:
			return &_Shininess;
		case EmissiveValue:
			return &_Emissive;
		case OpacityValue:
			return &_Opacity;
		case TextureValue:
			return &_Texture;
		default:
			break;
	}
	if (valueId >= TextureMatValues && valueId < AnimValueLast)
	{
		// Offset 7 from TextureMatValues is stage 7 / 5 = 1 and part 7 % 5 = 2, its UScale.
		// getValueName() and getDefaultTrack() split the id the same way.
		CTexMatAnimatedValues& v = _TexMatValues[(valueId - TextureMatValues) / 5];
		CAnimatedValueBlendable<float>* parts[5] = {&v.UTrans, &v.VTrans, &v.UScale, &v.VScale, &v.WRot};
		return parts[(valueId - TextureMatValues) % 5];
	}
	vxstop;
	return nullptr;
}

const char* CAnimatedMaterial::getValueName(uint32 valueId) const
{
	switch (valueId)
	{
		case AmbientValue:
			return "ambient";
		case DiffuseValue:
			return "diffuse";
		case SpecularValue:
			return "specular";
		case ShininessValue:
			return "shininess";
		case EmissiveValue:
			return "emissive";
		case OpacityValue:
			return "opacity";
		case TextureValue:
			return "texture";
		default:
			break;
	}
	if (valueId >= TextureMatValues && valueId < AnimValueLast)
		return texMatName((valueId - TextureMatValues) % 5, (valueId - TextureMatValues) / 5);
	vxstop;
	return "";
}

// The track returned is a member of the base material, so the caller must not delete it.
ITrack* CAnimatedMaterial::getDefaultTrack(uint32 valueId)
{
	vxassert(_MaterialBase);
	CMeshBase::CMaterialBase* base = _MaterialBase;
	if (!base)
		return nullptr;
	switch (valueId)
	{
		case AmbientValue:
			return &base->DefaultAmbient;
		case DiffuseValue:
			return &base->DefaultDiffuse;
		case SpecularValue:
			return &base->DefaultSpecular;
		case ShininessValue:
			return &base->DefaultShininess;
		case EmissiveValue:
			return &base->DefaultEmissive;
		case OpacityValue:
			return &base->DefaultOpacity;
		case TextureValue:
			return &base->DefaultTexture;
		default:
			break;
	}
	if (valueId >= TextureMatValues && valueId < AnimValueLast)
	{
		CTexMatDefaultTracks& t = base->DefaultTexMatTracks[(valueId - TextureMatValues) / 5];
		ITrack* parts[5] = {&t.DefaultUTrans, &t.DefaultVTrans, &t.DefaultUScale, &t.DefaultVScale, &t.DefaultWRot};
		return parts[(valueId - TextureMatValues) % 5];
	}
	vxstop;
	return nullptr;
}

void CAnimatedMaterial::registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix)
{
	// Needs the ids from AmbientValue up to AnimValueLast to be without gaps, as an unknown id
	// ends in vxstop. OwnerBit goes along as the owner value, the flag update() tests first.
	for (uint32 id = AmbientValue; id < AnimValueLast; ++id)
		addValue(chanMixer, id, OwnerBit, prefix, true);
}

CAnimatedMorph::CAnimatedMorph(CMeshBase::CMorphBase* mb) : _MorphBase(mb)
{
	vxassert(mb);
	IAnimatable::resize(AnimValueLast);
	if (mb)
		_Morph.Value = mb->DefaultFactor.getDefaultValue();
}

// An unknown id quietly gives null here, where the material's lookup stops on it.
IAnimatedValue* CAnimatedMorph::getValue(uint32 valueId)
{
	if (valueId == FactorValue)
		return &_Morph;
	return nullptr;
}

const char* CAnimatedMorph::getValueName(uint32 valueId) const
{
	if (valueId == FactorValue)
		return "MorphFactor";
	return "";
}

ITrack* CAnimatedMorph::getDefaultTrack(uint32 valueId)
{
	vxassert(_MorphBase);
	if (valueId == FactorValue && _MorphBase)
		return &_MorphBase->DefaultFactor;
	return nullptr;
}

void CAnimatedMorph::registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix)
{
	addValue(chanMixer, FactorValue, OwnerBit, prefix, true);
}

} // namespace VX3D
