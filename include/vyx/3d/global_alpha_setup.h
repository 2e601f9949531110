// Fades one material by a global alpha for one render pass, then puts it back.
#ifndef VX_3D_GLOBAL_ALPHA_SETUP_H
#define VX_3D_GLOBAL_ALPHA_SETUP_H

#include "vyx/3d/material.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{

class IDriver;

// Kept on the caller's stack between a prepare and its restore, which get the same arguments.
class CGlobalAlphaSetup
{
public:
	void prepareMaterial(CMaterial& material, IDriver* drv, float globalAlpha, uint8 globalAlphaInt,
	                     bool disableZWrite);
	void restoreMaterial(CMaterial& material, IDriver* drv, bool disableZWrite);

	// For coarse meshes: also sets the material colour from the given lighting colour.
	void prepareCoarseMaterial(CMaterial& material, IDriver* drv, VXMISC::CRGBA color, float globalAlpha,
	                           bool disableZWrite);
	void restoreCoarseMaterial(CMaterial& material, IDriver* drv, bool disableZWrite);

private:
	uint8 _DiffuseAlpha = 255;
	bool _ZWrite = true;
	bool _Blend = false;
	CMaterial::TBlend _SrcBlend = CMaterial::BlendOne;
	CMaterial::TBlend _DstBlend = CMaterial::BlendZero;
	float _AlphaTestThreshold = 0.5f;
	VXMISC::CRGBA _Color;
};

} // namespace VX3D

#endif
