#include "vyx/3d/patch.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// The tile-corner colour of records before version 7: the colour, then a light vector that is
// read and dropped.
struct CTileColorOldPatchVersion6
{
	uint16 Color = 0;
	uint8 LightX = 0, LightY = 0, LightZ = 0;

	void serial(IStream& f)
	{
		vxassert(f.isReading());
		f.xmlSerial(Color, "COLOR");
		f.xmlPush("LIGHT_VECTOR");
		f.serial(LightX, LightY, LightZ);
		f.xmlPop();
	}
};

bool isValidOrder(uint8 order)
{
	return order == 2 || order == 4 || order == 8 || order == 16;
}

void refuse(IStream& f, const char* what, size_t count, size_t expected)
{
	throw EInvalidDataStream(f, toString("Invalid patch record: %s count %u where the orders give %u", what,
	                                     uint32(count), uint32(expected)));
}

} // namespace

void CVector3s::serial(IStream& f)
{
	f.serial(x, y, z);
}

void CPatch::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(CurrentVersion);
	if (ver < 2)
		throw EOlderStream(f);

	f.xmlPush("VERTICIES");
	for (CVector3s& v : Vertices)
		f.serial(v);
	f.xmlPop();
	f.xmlPush("TANGENTS");
	for (CVector3s& v : Tangents)
		f.serial(v);
	f.xmlPop();
	f.xmlPush("INTERIORS");
	for (CVector3s& v : Interiors)
		f.serial(v);
	f.xmlPop();

	f.xmlSerial(Tiles, "TILES");
	if (ver >= 7)
		f.xmlSerial(TileColors, "TILE_COLORS");
	else
	{
		std::vector<CTileColorOldPatchVersion6> oldColors;
		f.xmlSerial(oldColors, "TILE_COLORS");
		TileColors.resize(oldColors.size());
		for (size_t i = 0; i < oldColors.size(); ++i)
			TileColors[i].Color = oldColors[i].Color;
	}

	f.xmlSerial(OrderS, "ORDER_S");
	f.xmlSerial(OrderT, "ORDER_T");
	f.xmlSerial(CompressedLumels, "COMPRESSED_LUMELS");

	if (ver >= 3)
	{
		f.xmlSerial(NoiseRotation, "NOISE_ROTATION");
		f.xmlSerial(_CornerSmoothFlag, "CORNER_SMOOTH_FLAG");
	}
	else
	{
		NoiseRotation = 0;
		_CornerSmoothFlag = 0;
	}

	if (ver >= 4)
		f.xmlSerial(Flags, "FLAGS");
	else
		Flags = 0x3C;

	if (!f.isReading())
	{
		f.xmlSerial(TileLightInfluences, "TILE_LIGHT_INFLUENCES");
		return;
	}

	// The orders size every array; the code that compiles a patch indexes them by the orders.
	if (!isValidOrder(OrderS) || !isValidOrder(OrderT))
		throw EInvalidDataStream(f, toString("Invalid patch record: orders %u x %u", uint32(OrderS), uint32(OrderT)));
	const size_t s = OrderS, t = OrderT;
	if (Tiles.size() != s * t)
		refuse(f, "tile", Tiles.size(), s * t);
	if (TileColors.size() != (s + 1) * (t + 1))
		refuse(f, "tile colour", TileColors.size(), (s + 1) * (t + 1));
	if (CompressedLumels.size() != s * t * 8)
		refuse(f, "compressed lumel byte", CompressedLumels.size(), s * t * 8);

	if (ver >= 5)
	{
		f.xmlSerial(TileLightInfluences, "TILE_LIGHT_INFLUENCES");
		if (TileLightInfluences.size() != (s / 2 + 1) * (t / 2 + 1))
			refuse(f, "light influence", TileLightInfluences.size(), (s / 2 + 1) * (t / 2 + 1));
	}
	else
		clearTileLightInfluences();

	if (ver < 6)
		for (CTileElement& tile : Tiles)
			tile.setVegetableState(CTileElement::AboveWater);
}

void CPatch::setCornerSmoothFlag(uint corner, bool smooth)
{
	vxassert(corner <= 3);
	if (corner > 3)
		return;
	const uint8 mask = uint8(1u << corner);
	_CornerSmoothFlag = smooth ? uint8(_CornerSmoothFlag | mask) : uint8(_CornerSmoothFlag & ~mask);
}

bool CPatch::getCornerSmoothFlag(uint corner) const
{
	vxassert(corner <= 3);
	return corner <= 3 && (_CornerSmoothFlag & (1u << corner)) != 0;
}

void CPatch::clearTileLightInfluences()
{
	TileLightInfluences.assign(size_t(OrderS / 2 + 1) * size_t(OrderT / 2 + 1), CTileLightInfluence());
	for (CTileLightInfluence& tli : TileLightInfluences)
		tli.LightIds[0] = tli.LightIds[1] = 0xFF;
}

} // namespace VX3D
