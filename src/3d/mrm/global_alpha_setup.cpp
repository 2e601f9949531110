/*
 * Makes a material draw see-through at a global alpha, then puts it back after the draw. Each
 * prepare call saves material state in members and the matching restore call reads it, with the
 * same driver and disableZWrite value. Both pairs share _SrcBlend and _DstBlend, so on one object
 * a pair has to finish before the next begins.
 */
#include "vyx/3d/global_alpha_setup.h"

#include <cmath>

#include "vyx/3d/driver.h"

using namespace VXMISC;

namespace VX3D
{

void CGlobalAlphaSetup::prepareMaterial(CMaterial& material, IDriver* drv, float globalAlpha, uint8 globalAlphaInt,
                                        bool disableZWrite)
{
	if (disableZWrite)
	{
		_ZWrite = material.getZWrite();
		material.setZWrite(false);
	}
	_Blend = material.getBlend();
	material.setBlend(true);
	_DiffuseAlpha = material.getOpacity();
	_SrcBlend = material.getSrcBlend();
	_DstBlend = material.getDstBlend();
	// An additive material keeps adding.
	const bool additive = _Blend && _DstBlend == CMaterial::BlendOne;
	if (drv->supportConstantBlendColor())
	{
		// The driver's constant supplies the alpha here, so opacity is set to full and texture
		// alpha does not enter the blend factors.
		material.setOpacity(255);
		drv->setConstantBlendColor(CRGBA(0, 0, 0, globalAlphaInt));
		material.setSrcBlend(CMaterial::BlendConstantAlpha);
		material.setDstBlend(additive ? CMaterial::BlendOne : CMaterial::BlendInvConstantAlpha);
	}
	else
	{
		material.setOpacity(globalAlphaInt);
		material.setSrcBlend(CMaterial::BlendSrcAlpha);
		material.setDstBlend(additive ? CMaterial::BlendOne : CMaterial::BlendInvSrcAlpha);
		// On this path the fragment alpha itself is scaled, so the threshold shrinks with it: 0.5
		// at a globalAlpha of 0.4 becomes 0.2, and the same texels pass.
		if (material.getAlphaTest())
		{
			_AlphaTestThreshold = material.getAlphaTestThreshold();
			material.setAlphaTestThreshold(_AlphaTestThreshold * globalAlpha);
		}
	}
}

void CGlobalAlphaSetup::restoreMaterial(CMaterial& material, IDriver* drv, bool disableZWrite)
{
	if (disableZWrite)
		material.setZWrite(_ZWrite);
	material.setBlend(_Blend);
	material.setOpacity(_DiffuseAlpha);
	material.setSrcBlend(_SrcBlend);
	material.setDstBlend(_DstBlend);
	if (!drv->supportConstantBlendColor() && material.getAlphaTest())
		material.setAlphaTestThreshold(_AlphaTestThreshold);
}

void CGlobalAlphaSetup::prepareCoarseMaterial(CMaterial& material, IDriver* drv, CRGBA color, float globalAlpha,
                                              bool disableZWrite)
{
	// Rounds down: 0.5 gives 127.5, hence 127. globalAlpha has to lie within 0 to 1 to fit eight
	// bits.
	const uint8 alpha8 = uint8(sint32(std::floor(globalAlpha * 255.f)));
	if (disableZWrite)
		material.setZWrite(false);
	material.setBlend(true);
	_Color = material.getColor();
	_SrcBlend = material.getSrcBlend();
	_DstBlend = material.getDstBlend();
	if (drv->supportConstantBlendColor())
	{
		color.A = 255;
		material.setColor(color);
		drv->setConstantBlendColor(CRGBA(0, 0, 0, alpha8));
		material.setSrcBlend(CMaterial::BlendConstantAlpha);
		material.setDstBlend(CMaterial::BlendInvConstantAlpha);
	}
	else
	{
		color.A = alpha8;
		material.setColor(color);
		material.setSrcBlend(CMaterial::BlendSrcAlpha);
		material.setDstBlend(CMaterial::BlendInvSrcAlpha);
		material.setAlphaTestThreshold(globalAlpha * 0.5f);
	}
}

void CGlobalAlphaSetup::restoreCoarseMaterial(CMaterial& material, IDriver* drv, bool disableZWrite)
{
	material.setColor(_Color);
	material.setSrcBlend(_SrcBlend);
	material.setDstBlend(_DstBlend);
	// Z write, blending and the threshold go back to fixed values, not saved ones, so this pair
	// suits materials that normally have Z write on, blending off and a threshold of 0.5.
	if (disableZWrite)
		material.setZWrite(true);
	material.setBlend(false);
	if (!drv->supportConstantBlendColor())
		material.setAlphaTestThreshold(0.5f);
}

} // namespace VX3D
