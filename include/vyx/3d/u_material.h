// A handle over a rendering material: one pointer, never owned.
#ifndef VX3D_U_MATERIAL_H
#define VX3D_U_MATERIAL_H

#include "vyx/3d/material.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{

// Wraps one CMaterial pointer in a small value type whose inline methods forward to it. The enums
// are separate types from the engine's and cross over by plain casts, so only their numbers have
// to agree. Copying a handle copies the pointer, so a change made through one copy is seen through
// the others. The forwarding methods dereference the pointer without testing it, so a material has
// to be attached first; empty tells whether one is.
class UDriver;
class UTexture;

class UMaterial
{
public:
	// Only the first value is tied to CMaterial and the rest count up from it, so the order has to
	// match CMaterial::TBlend. For instance srcalpha is BlendOne + 2, and setBlendFunc casts that
	// number. A mode inserted in just one of the two enums would shift the meaning of those after
	// it without a compile error.
	enum TBlend
	{
		one = CMaterial::BlendOne,
		zero,
		srcalpha,
		invsrcalpha,
		srccolor,
		invsrccolor,
		blendConstantColor,
		blendConstantInvColor,
		blendConstantAlpha,
		blendConstantInvAlpha,
		// Ten modes precede it, so it equals BlendOne + 10: a bound for loops or tables, not a
		// mode to set.
		blendCount
	};
	// Counts up from ZAlways in the same way: lessequal is ZAlways + 5, and setZFunc and getZFunc
	// cast by that number.
	enum ZFunc
	{
		always = CMaterial::ZAlways,
		never,
		equal,
		notequal,
		less,
		lessequal,
		greater,
		greaterequal,
		zfuncCount
	};
	// Starts from a literal 0 rather than from a CMaterial name, so the match with
	// CMaterial::TTexOperator rests on both lists keeping the same order, from Replace at 0 to Mad
	// at 9. The source and operand enums below depend on the same rule.
	enum TTexOperator
	{
		Replace = 0,
		Modulate,
		Add,
		AddSigned,
		InterpolateTexture,
		InterpolatePrevious,
		InterpolateDiffuse,
		InterpolateConstant,
		EMBM,
		Mad
	};
	enum TTexSource
	{
		Texture = 0,
		Previous,
		Diffuse,
		Constant
	};
	enum TTexOperand
	{
		SrcColor = 0,
		InvSrcColor,
		SrcAlpha,
		InvSrcAlpha
	};

	UMaterial() = default;
	explicit UMaterial(CMaterial* object) : _Object(object) {}

	bool empty() const { return _Object == nullptr; }
	// Replaces the pointer only; a material attached before is neither deleted nor changed.
	void attach(CMaterial* object) { _Object = object; }
	void detach() { _Object = nullptr; }
	// The handle's constness does not reach the material: a const UMaterial still gives out a
	// modifiable pointer.
	CMaterial* getObjectPtr() const { return _Object; }

	bool isSupportedByDriver(UDriver& drv, bool forceBaseCaps) const;

	void setAlphaTest(bool active) { _Object->setAlphaTest(active); }
	bool getAlphaTest() const { return _Object->getAlphaTest(); }
	void setAlphaTestThreshold(float threshold) { _Object->setAlphaTestThreshold(threshold); }
	float getAlphaTestThreshold() const { return _Object->getAlphaTestThreshold(); }

	void setTexture(UTexture* texture) { setTexture(0, texture); }
	// A texture not made by the public layer clears the stage.
	void setTexture(uint stage, UTexture* texture);
	bool texturePresent() const { return texturePresent(0); }
	// The stage is narrowed to 8 bits before the test, so it has to stay below 256; 256 itself
	// would ask about stage 0.
	bool texturePresent(uint stage) const { return _Object->texturePresent(uint8(stage)); }
	void selectTextureSet(uint index) { _Object->selectTextureSet(index); }

	void setBlend(bool active) { _Object->setBlend(active); }
	bool getBlend() const { return _Object->getBlend(); }
	void setBlendFunc(TBlend src, TBlend dst) { _Object->setBlendFunc(CMaterial::TBlend(src), CMaterial::TBlend(dst)); }
	void setSrcBlend(TBlend val) { _Object->setSrcBlend(CMaterial::TBlend(val)); }
	void setDstBlend(TBlend val) { _Object->setDstBlend(CMaterial::TBlend(val)); }
	TBlend getSrcBlend() const { return TBlend(_Object->getSrcBlend()); }
	TBlend getDstBlend() const { return TBlend(_Object->getDstBlend()); }

	// The operator and its arguments are set by separate calls, and colour and alpha have separate
	// sets, so changing a stage's colour operator here leaves the alpha calls still to be made.
	void texEnvOpRGB(uint stage, TTexOperator ope) { _Object->texEnvOpRGB(stage, CMaterial::TTexOperator(ope)); }
	void texEnvArg0RGB(uint stage, TTexSource src, TTexOperand oper)
	{
		_Object->texEnvArg0RGB(stage, CMaterial::TTexSource(src), CMaterial::TTexOperand(oper));
	}
	void texEnvArg1RGB(uint stage, TTexSource src, TTexOperand oper)
	{
		_Object->texEnvArg1RGB(stage, CMaterial::TTexSource(src), CMaterial::TTexOperand(oper));
	}
	void texEnvArg2RGB(uint stage, TTexSource src, TTexOperand oper)
	{
		_Object->texEnvArg2RGB(stage, CMaterial::TTexSource(src), CMaterial::TTexOperand(oper));
	}
	void texEnvOpAlpha(uint stage, TTexOperator ope) { _Object->texEnvOpAlpha(stage, CMaterial::TTexOperator(ope)); }
	void texEnvArg0Alpha(uint stage, TTexSource src, TTexOperand oper)
	{
		_Object->texEnvArg0Alpha(stage, CMaterial::TTexSource(src), CMaterial::TTexOperand(oper));
	}
	void texEnvArg1Alpha(uint stage, TTexSource src, TTexOperand oper)
	{
		_Object->texEnvArg1Alpha(stage, CMaterial::TTexSource(src), CMaterial::TTexOperand(oper));
	}
	void texEnvArg2Alpha(uint stage, TTexSource src, TTexOperand oper)
	{
		_Object->texEnvArg2Alpha(stage, CMaterial::TTexSource(src), CMaterial::TTexOperand(oper));
	}

	void setZFunc(ZFunc val) { _Object->setZFunc(CMaterial::TZFunc(val)); }
	ZFunc getZFunc() const { return ZFunc(_Object->getZFunc()); }
	void setZWrite(bool active) { _Object->setZWrite(active); }
	bool getZWrite() const { return _Object->getZWrite(); }
	void setZBias(float val) { _Object->setZBias(val); }
	float getZBias() const { return _Object->getZBias(); }

	// Touches the material only when the colour changes.
	void setColor(VXMISC::CRGBA rgba) { _Object->setColor(rgba); }
	VXMISC::CRGBA getColor() const { return _Object->getColor(); }
	void setDoubleSided(bool active) { _Object->setDoubleSided(active); }
	bool getDoubleSided() const { return _Object->getDoubleSided(); }

	void initUnlit() { _Object->initUnlit(); }
	bool isLighted() const { return _Object->isLighted(); }
	// The lighting values below can only be read through the handle; changing them takes the
	// CMaterial from getObjectPtr.
	VXMISC::CRGBA getEmissive() const { return _Object->getEmissive(); }
	VXMISC::CRGBA getAmbient() const { return _Object->getAmbient(); }
	VXMISC::CRGBA getDiffuse() const { return _Object->getDiffuse(); }
	VXMISC::CRGBA getSpecular() const { return _Object->getSpecular(); }
	float getShininess() const { return _Object->getShininess(); }
	VXMISC::uint8 getOpacity() const { return _Object->getOpacity(); }

private:
	CMaterial* _Object = nullptr;
};

} // namespace VX3D

#endif
