// Table-driven recolouring by a hue shift and lightness and saturation changes: the HLS value of
// every 5-6-5 colour and the pure colour of each of 256 hues are computed once.
#ifndef VX3D_FAST_HLS_MODIFIER_H
#define VX3D_FAST_HLS_MODIFIER_H

#include "vyx/misc/bitmap.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

class CFastHLSModifier
{
public:
	// Made with its tables on first use; the first call must not race with another.
	static CFastHLSModifier& getInstance();
	static void releaseInstance();

	// Hue in 1/256 turns, lightness and saturation 0..255.
	VXMISC::CRGBA applyHLSMod(VXMISC::uint8 hue, VXMISC::uint8 lightness, VXMISC::uint8 saturation) const;
	// A 5-6-5 colour recoloured: the hue wraps, lightness and saturation are clamped to 0..255.
	VXMISC::uint16 applyHLSMod(VXMISC::uint16 colour565, VXMISC::uint8 dHue, VXMISC::sint32 dLum,
	                           VXMISC::sint32 dSat) const;

	// Level 0 of an RGBA bitmap; the destination must have the source's size.
	void convertRGBABitmap(VXMISC::CBitmap& dst, const VXMISC::CBitmap& src, VXMISC::uint8 dHue, VXMISC::sint32 dLum,
	                       VXMISC::sint32 dSat) const;
	// Level 0 of a DXTC bitmap: the end colours of each block are recoloured.
	void convertDDSBitmap(VXMISC::CBitmap& dst, const VXMISC::CBitmap& src, VXMISC::uint8 dHue, VXMISC::sint32 dLum,
	                      VXMISC::sint32 dSat) const;

	// The HLS entry of a 5-6-5 colour: hue in 1/255 turns, lightness, saturation, 255.
	const VXMISC::uint8* getHLSEntry(VXMISC::uint16 colour565) const { return _HLSTable[colour565]; }
	const VXMISC::CRGBA& getHueColor(VXMISC::uint8 hue) const { return _HueTable[hue]; }

private:
	CFastHLSModifier();
	~CFastHLSModifier() = default;
	CFastHLSModifier(const CFastHLSModifier&) = delete;
	CFastHLSModifier& operator=(const CFastHLSModifier&) = delete;

	static CFastHLSModifier* _Instance;

	VXMISC::CRGBA _HueTable[256];
	VXMISC::uint8 _HLSTable[65536][4];
};

} // namespace VX3D

#endif
