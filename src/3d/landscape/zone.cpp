/*
 * Holds one landscape zone: its packed Bezier patches, the records saying which patches meet on
 * each edge, and the base vertices it shares with neighbouring zones. The data comes in through
 * serial, build or assignFrom, which also mark every patch as clipped. compile then enters the
 * zone in the map of loaded zones, shares the border vertices, compiles and binds the patches and
 * has the neighbours rebind; release takes these links down again and has to run before
 * destruction. Each frame, clip sorts the patches into visible and hidden bits, and preRender
 * reads them to choose between full and occasional work.
 */
#include "vyx/3d/zone.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <limits>

#include "vyx/3d/landscape.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Base vertex indices are 16-bit, so a larger table could never be referenced.
const sint32 MaxNumVertices = 0x10000;

[[noreturn]] void refuse(IStream& f, const std::string& text)
{
	throw EInvalidDataStream(f, "Invalid zone: " + text);
}

} // namespace

void CBorderVertex::serial(IStream& f)
{
	(void)f.serialVersion(0);
	f.xmlSerial(CurrentVertex, "CURRENT_VERTEX");
	// The tag spelling is part of the XML form, so correcting it would break the reading of
	// existing XML data.
	f.xmlSerial(NeighborZoneId, "NEIGHTBOR_ZONE_ID");
	f.xmlSerial(NeighborVertex, "NEIGHTBOR_VERTEX");
}

// NPatchs is a code as well as a count. 0 is a free edge, 1 a single neighbour, and 2 or 4 are
// smaller neighbours along this edge. 5 means the reverse: this patch is one of the small ones,
// and slot 0 names the bigger patch.
void CPatchInfo::CBindInfo::serial(IStream& f)
{
	(void)f.serialVersion(0);
	f.xmlSerial(NPatchs, "NPATCH");
	// This only asserts. The refusal of a bad count comes from checkInvariants, once the whole
	// zone has been read.
	vxassert((NPatchs == 0) | (NPatchs == 1) | (NPatchs == 2) | (NPatchs == 4) | (NPatchs == 5));
	f.xmlSerial(ZoneId, "ZONE_ID");
	f.xmlPush("NEXT_PATCH");
	// All four slots are stored whatever the count is, so the record has a fixed layout.
	f.serial(Next[0], Next[1], Next[2], Next[3]);
	f.xmlPop();
	f.xmlPush("NEXT_EDGE");
	f.serial(Edge[0], Edge[1], Edge[2], Edge[3]);
	f.xmlPop();
}

// All four slots are compared, including those beyond NPatchs, so two bindings that differ only in
// unused slots are not equal.
bool CPatchInfo::CBindInfo::operator==(const CBindInfo& o) const
{
	for (int i = 0; i < 4; ++i)
		if (Next[i] != o.Next[i] || Edge[i] != o.Edge[i])
			return false;
	return NPatchs == o.NPatchs && ZoneId == o.ZoneId;
}

void CPatchConnect::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(1);
	if (ver < 1)
	{
		// The old S and T orders: the patch record holds them now.
		uint8 oldOrderS = 0, oldOrderT = 0;
		// The values are thrown away, but the two bytes must still be read or every field after
		// them would be read from the wrong place.
		f.serial(oldOrderS, oldOrderT);
	}
	f.serial(TessErrorSize);
	f.xmlPush("BASE_VERTICES");
	f.serial(BaseVertices[0], BaseVertices[1], BaseVertices[2], BaseVertices[3]);
	f.xmlPop();
	f.xmlPush("BIND_EDGES");
	for (CPatchInfo::CBindInfo& bind : BindEdges)
		f.serial(bind);
	f.xmlPop();
}

bool CPatchConnect::operator==(const CPatchConnect& o) const
{
	for (int i = 0; i < 4; ++i)
		if (BaseVertices[i] != o.BaseVertices[i] || !(BindEdges[i] == o.BindEdges[i]))
			return false;
	return TessErrorSize == o.TessErrorSize;
}

void CZone::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(CurrentVersion);
	// Version 3 is the oldest layout accepted, and an older stream is refused before any member is
	// overwritten.
	if (ver < 3)
		throw EOlderStream(f, ver, 3);
	f.serialCheckValue<uint32>(CheckValue);

	f.xmlSerial(ZoneId, "ZONE_ID");
	f.xmlSerial(BB, "BB");
	f.xmlSerial(PatchBias, "PATCH_BIAS");
	f.xmlSerial(PatchScale, "PATCH_SCALE");
	f.xmlSerial(NumVertices, "NUM_VERTICES");
	f.xmlSerial(BorderVertices, "BORDER_VERTICES");
	f.xmlSerial(Patchs, "PATCHES");
	f.xmlSerial(PatchConnects, "PATCH_CONNECTS");
	// A version-3 zone keeps the lights it has.
	if (ver >= 4)
		f.xmlSerial(_PointLightArray, "POINT_LIGHTS");

	if (f.isReading())
	{
		// Runs before anything is sized from the loaded tables. The members already hold the new
		// data at this point, so a zone whose reading threw must not be compiled.
		checkStoredIndices(f);
		// The clip bits are not part of the stream. They start as all clipped in both sets, so the
		// first clip that finds a patch visible sees a difference and updates it.
		PatchRenderClipped.resize(uint32(Patchs.size()));
		PatchRenderClipped.setAll();
		PatchOldRenderClipped.resize(uint32(Patchs.size()));
		PatchOldRenderClipped.setAll();
	}
}

// Compile and bind index their tables with these values: a file must not take them out of range.
// Neighbours in other zones are checked when the zones bind.
void CZone::checkStoredIndices(IStream& f) const
{
	const std::string error = checkInvariants();
	if (!error.empty())
		refuse(f, error);
}

// Returns an empty string when the data is usable, otherwise the text of the first problem found.
// The checks on the whole zone come first because the loops below depend on them.
std::string CZone::checkInvariants() const
{
	// The patch loop below uses one index for both tables, and so do compile and
	// rebindBorderPatches.
	if (PatchConnects.size() != Patchs.size())
		return toString("%u connection records for %u patches", uint32(PatchConnects.size()), uint32(Patchs.size()));
	if (Patchs.size() > 0x10000)
		return toString("%u patches", uint32(Patchs.size()));
	// Tested before the casts and comparisons below, and before compile sizes SharedVertices with
	// this number.
	if (NumVertices < 0 || NumVertices > MaxNumVertices)
		return toString("base vertex count %d", NumVertices);
	// Patch vertices are unpacked with the bias and scale, and the zone is culled by its box.
	const auto finite = [](const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
	if (!finite(BB.getCenter()) || !finite(BB.getHalfSize()) || !std::isfinite(BB.RadiusMax) || !finite(PatchBias) ||
	    !std::isfinite(PatchScale))
		return "bounds that are not finite";

	for (size_t i = 0; i < BorderVertices.size(); ++i)
	{
		// Usable indices run from 0 to NumVertices - 1, so with no vertices at all any border
		// record is an error.
		if (sint32(BorderVertices[i].CurrentVertex) >= NumVertices)
			return toString("border vertex %u is base vertex %u of %d", uint32(i),
			                uint32(BorderVertices[i].CurrentVertex), NumVertices);
		if (BorderVertices[i].NeighborZoneId == ZoneId)
			return toString("border vertex %u names its own zone", uint32(i));
	}

	const uint32 numLights = _PointLightArray.getNumPointLights();
	for (size_t p = 0; p < Patchs.size(); ++p)
	{
		const CPatch& pa = Patchs[p];
		const size_t s = pa.OrderS, t = pa.OrderT;
		const auto validOrder = [](size_t o) { return o == 2 || o == 4 || o == 8 || o == 16; };
		if (!validOrder(s) || !validOrder(t))
			return toString("patch %u orders %u x %u", uint32(p), uint32(s), uint32(t));
		// With orders 8 x 4 a patch needs 32 tiles, 9 * 5 = 45 colours, 32 * 8 = 256 lumel bytes
		// and 5 * 3 = 15 light influences. Colours sit on tile corners and influences on every
		// second corner, hence the added ones.
		if (pa.Tiles.size() != s * t || pa.TileColors.size() != (s + 1) * (t + 1) ||
		    pa.CompressedLumels.size() != s * t * 8 || pa.TileLightInfluences.size() != (s / 2 + 1) * (t / 2 + 1))
			return toString("patch %u arrays do not fit its orders", uint32(p));

		const CPatchConnect& pc = PatchConnects[p];
		for (uint32 c = 0; c < 4; ++c)
			if (sint32(pc.BaseVertices[c]) >= NumVertices)
				return toString("patch %u corner %u is base vertex %u of %d", uint32(p), c, uint32(pc.BaseVertices[c]),
				                NumVertices);

		for (uint32 e = 0; e < 4; ++e)
		{
			const CPatchInfo::CBindInfo& bind = pc.BindEdges[e];
			const uint8 n = bind.NPatchs;
			if (n != 0 && n != 1 && n != 2 && n != 4 && n != 5)
				return toString("patch %u edge %u binds %u patches", uint32(p), e, uint32(n));
			// Code 5 has a single neighbour in slot 0; for the other codes the count is the number
			// of slots in use. Slots beyond that are not looked at and may hold anything.
			const uint32 used = n == 5 ? 1 : n;
			for (uint32 k = 0; k < used; ++k)
			{
				if (bind.Edge[k] > 3)
					return toString("patch %u edge %u names neighbour edge %u", uint32(p), e, uint32(bind.Edge[k]));
				if (bind.ZoneId == ZoneId && bind.Next[k] >= Patchs.size())
					return toString("patch %u edge %u names patch %u of %u", uint32(p), e, uint32(bind.Next[k]),
					                uint32(Patchs.size()));
			}
		}

		for (const CTileLightInfluence& tli : pa.TileLightInfluences)
			for (uint32 l = 0; l < CTileLightInfluence::NumLightPerCorner; ++l)
			{
				// The list of a corner ends at its first 0xFF, so ids after it are not checked. A
				// full list has no end mark.
				if (tli.LightIds[l] == 0xFF)
					break;
				if (tli.LightIds[l] >= numLights)
					return toString("patch %u names point light %u of %u", uint32(p), uint32(tli.LightIds[l]),
					                numLights);
			}
	}
	return std::string();
}

const CPatchConnect* CZone::getPatchConnect(sint patch) const
{
	vxassert(patch >= 0 && patch < (sint)Patchs.size());
	if (patch < 0 || patch >= sint(PatchConnects.size()))
		return nullptr;
	return &PatchConnects[size_t(patch)];
}

// With both sets marked, the next clip finds no change if the patch stays hidden, and finds one if
// it becomes visible.
void CZone::setPatchRenderClippedBoth(uint patch)
{
	if (patch < PatchRenderClipped.size())
		PatchRenderClipped.set(sint32(patch));
	if (patch < PatchOldRenderClipped.size())
		PatchOldRenderClipped.set(sint32(patch));
}

// ---------------------------------------------------------------------------------------------
// Patch infos, building and extracting.

void CPatchInfo::setCornerSmoothFlag(uint corner, bool smooth)
{
	vxassert(corner <= 3);
	if (corner > 3)
		return;
	// One bit per corner: corner 2 has mask 4, and clearing it leaves the other three flags alone.
	const uint8 mask = uint8(1u << corner);
	CornerSmoothFlag = smooth ? uint8(CornerSmoothFlag | mask) : uint8(CornerSmoothFlag & ~mask);
}

bool CPatchInfo::getCornerSmoothFlag(uint corner) const
{
	vxassert(corner <= 3);
	return corner <= 3 && (CornerSmoothFlag & (1u << corner)) != 0;
}

// A compiled zone is still listed by raw pointer in the map of loaded zones, and neighbouring
// patches may be bound to its patches, so release must come first.
CZone::~CZone()
{
	vxassert(!Compiled);
}

void CZone::computeBiasAndScale(const CAABBox& bb)
{
	BB.setCenter(bb.getCenter());
	// The margin of 1 on each axis keeps the scale above zero even when all control points
	// coincide.
	BB.setHalfSize(bb.getHalfSize() + CVector(1.f, 1.f, 1.f));
	PatchBias = BB.getCenter();
	const CVector& h = BB.getHalfSize();
	// The longest half size sets one scale for all axes, so an offset from the centre is at most
	// 32760 steps and fits a signed 16-bit value. Half sizes of 80, 80 and 10 become 81, 81 and
	// 11, which gives a step of 81 / 32760, about 0.0025.
	PatchScale = std::max(std::max(h.x, h.y), h.z) / 32760.f;
}

// The box of every control point, from the first patch's corner 0; the default box without
// patches.
void CZone::buildBox(const std::vector<CBezierPatch>& patches)
{
	CAABBox box;
	if (!patches.empty())
	{
		// Starting from a real point with zero size keeps the default box out of the result. A
		// Bezier surface stays inside the hull of its control points, so a box around those also
		// holds the surface.
		box.setCenter(patches[0].Vertices[0]);
		box.setHalfSize(CVector());
		for (const CBezierPatch& p : patches)
		{
			for (const CVector& v : p.Vertices)
				box.extend(v);
			for (const CVector& v : p.Tangents)
				box.extend(v);
			for (const CVector& v : p.Interiors)
				box.extend(v);
		}
	}
	computeBiasAndScale(box);
}

namespace
{

// PatchBias and PatchScale must already be final here, since unpackBezier gets the points back
// only with the same pair.
void packBezier(CPatch& pa, const CBezierPatch& p, const CVector& bias, float scale)
{
	for (int i = 0; i < 4; ++i)
		pa.Vertices[i].pack(p.Vertices[i], bias, scale);
	for (int i = 0; i < 8; ++i)
		pa.Tangents[i].pack(p.Tangents[i], bias, scale);
	for (int i = 0; i < 4; ++i)
		pa.Interiors[i].pack(p.Interiors[i], bias, scale);
}

void unpackBezier(const CPatch& pa, CBezierPatch& p, const CVector& bias, float scale)
{
	for (int i = 0; i < 4; ++i)
		pa.Vertices[i].unpack(p.Vertices[i], bias, scale);
	for (int i = 0; i < 8; ++i)
		pa.Tangents[i].unpack(p.Tangents[i], bias, scale);
	for (int i = 0; i < 4; ++i)
		pa.Interiors[i].unpack(p.Interiors[i], bias, scale);
}

} // namespace

// The descriptor made here carries no point lights, so the patches given to this overload should
// have no light ids other than 0xFF.
void CZone::build(uint16 zoneId, const std::vector<CPatchInfo>& patchs,
                  const std::vector<CBorderVertex>& borderVertices, uint32 numVertexMax)
{
	CZoneDesc desc;
	desc.ZoneId = zoneId;
	desc.Patchs = patchs;
	desc.BorderVertices = borderVertices;
	build(desc, numVertexMax);
}

void CZone::build(const CZoneDesc& desc, uint32 numVertexMax)
{
	vxassert(!Compiled);
	if (Compiled)
		return;
	ZoneId = desc.ZoneId;
	BorderVertices = desc.BorderVertices;

	std::vector<CBezierPatch> points(desc.Patchs.size());
	for (size_t j = 0; j < desc.Patchs.size(); ++j)
		points[j] = desc.Patchs[j].Patch;
	// Packing below uses the bias and scale that this call sets, so the box of all patches has to
	// be known before the first patch is packed.
	buildBox(points);

	Patchs.clear();
	PatchConnects.clear();
	Patchs.resize(desc.Patchs.size());
	PatchConnects.resize(desc.Patchs.size());

	sint32 maxVertex = -1;
	for (size_t j = 0; j < desc.Patchs.size(); ++j)
	{
		const CPatchInfo& pi = desc.Patchs[j];
		CPatch& pa = Patchs[j];
		CPatchConnect& pc = PatchConnects[j];

		// The four edge smooth flags live in bits 2 to 5: edges 0 and 2 give 5, stored as 5 << 2 =
		// 0x14. extractPatchInfos shifts them back.
		pa.Flags = uint8((pi.SmoothFlags & 0xF) << 2);
		pa.NoiseRotation = pi.NoiseRotation;
		for (uint c = 0; c < 4; ++c)
			pa.setCornerSmoothFlag(c, pi.getCornerSmoothFlag(c));
		pa.OrderS = pi.OrderS;
		pa.OrderT = pi.OrderT;
		packBezier(pa, pi.Patch, PatchBias, PatchScale);
		pa.Tiles = pi.Tiles;
		pa.TileColors = pi.TileColors;

		const size_t s = pi.OrderS, t = pi.OrderT;
		if (pi.TileLightInfluences.size() == (s / 2 + 1) * (t / 2 + 1))
			pa.TileLightInfluences = pi.TileLightInfluences;
		else
			pa.clearTileLightInfluences();
		// packShadowMap gets a bare pointer without a length, so the size is checked here: 16
		// lumels per tile. Any other size, an empty array included, falls back to the reset shadow
		// map.
		if (pi.Lumels.size() == s * t * 16)
			pa.packShadowMap(pi.Lumels.data());
		else
			pa.resetCompressedLumels();

		vxassert(pa.Tiles.size() == (uint)pi.OrderS * pi.OrderT);
		vxassert(pa.TileColors.size() == (uint)(pi.OrderS + 1) * (pi.OrderT + 1));

		pc.TessErrorSize = pi.TessErrorSize;
		for (int c = 0; c < 4; ++c)
		{
			pc.BaseVertices[c] = pi.BaseVertices[c];
			maxVertex = std::max(maxVertex, sint32(pi.BaseVertices[c]));
		}
		for (int e = 0; e < 4; ++e)
			pc.BindEdges[e] = pi.BindEdges[e];
	}

	// The highest index used plus one, raised to numVertexMax if that is larger. With 24 as the
	// highest index, a numVertexMax of 30 gives 30 and one of 0 gives 25. Without patches
	// maxVertex stays -1 and the count starts from 0.
	NumVertices = maxVertex + 1;
	if (uint32(NumVertices) < numVertexMax)
		NumVertices = sint32(numVertexMax);

	PatchRenderClipped.resize(uint32(Patchs.size()));
	PatchRenderClipped.setAll();
	PatchOldRenderClipped.resize(uint32(Patchs.size()));
	PatchOldRenderClipped.setAll();

	// Building the light array may change the order of the lights. remap gives the new index for
	// each old one, and the ids in the patches are rewritten through it so that they still name
	// the same lights.
	std::vector<uint32> remap;
	_PointLightArray.build(desc.PointLights, remap);
	const uint32 numLights = _PointLightArray.getNumPointLights();
	for (CPatch& pa : Patchs)
		for (CTileLightInfluence& tli : pa.TileLightInfluences)
			for (uint32 l = 0; l < CTileLightInfluence::NumLightPerCorner; ++l)
			{
				if (tli.LightIds[l] == 0xFF)
					break;
				vxassert(tli.LightIds[l] < numLights);
				// A light that is not there is no light.
				tli.LightIds[l] = tli.LightIds[l] < numLights && tli.LightIds[l] < remap.size()
				                      ? uint8(remap[tli.LightIds[l]])
				                      : uint8(0xFF);
			}
}

// Only the patches and border vertices are handed out. A caller that also needs the zone id or the
// point lights must use the descriptor overload.
void CZone::extractPatchInfos(std::vector<CPatchInfo>& patchs, std::vector<CBorderVertex>& borderVertices) const
{
	CZoneDesc desc;
	extractPatchInfos(desc);
	patchs = std::move(desc.Patchs);
	borderVertices = std::move(desc.BorderVertices);
}

// Turns the stored form back into what build takes. Works on a compiled zone too, since it reads
// only stored data.
void CZone::extractPatchInfos(CZoneDesc& desc) const
{
	desc.ZoneId = ZoneId;
	desc.Patchs.clear();
	desc.Patchs.resize(Patchs.size());
	for (size_t j = 0; j < Patchs.size(); ++j)
	{
		const CPatch& pa = Patchs[j];
		CPatchInfo& pi = desc.Patchs[j];
		pi.SmoothFlags = uint8((pa.Flags >> 2) & 0xF);
		pi.NoiseRotation = pa.NoiseRotation;
		for (uint c = 0; c < 4; ++c)
			pi.setCornerSmoothFlag(c, pa.getCornerSmoothFlag(c));
		unpackBezier(pa, pi.Patch, PatchBias, PatchScale);
		pi.Tiles = pa.Tiles;
		pi.TileColors = pa.TileColors;
		pi.TileLightInfluences = pa.TileLightInfluences;
		// unpackShadowMap writes through a bare pointer, so the buffer must already have room for
		// 16 lumels per tile.
		pi.Lumels.assign(size_t(pa.OrderS) * pa.OrderT * 16, 0);
		if (!pi.Lumels.empty())
			pa.unpackShadowMap(pi.Lumels.data());
		pi.OrderS = pa.OrderS;
		pi.OrderT = pa.OrderT;
		if (j < PatchConnects.size())
		{
			const CPatchConnect& pc = PatchConnects[j];
			pi.TessErrorSize = pc.TessErrorSize;
			for (int i = 0; i < 4; ++i)
			{
				pi.BaseVertices[i] = pc.BaseVertices[i];
				pi.BindEdges[i] = pc.BindEdges[i];
			}
		}
	}
	desc.BorderVertices = BorderVertices;
	// The light ids in the patches follow the zone's own light order, so this list has to be
	// exported with them for a later build to match.
	desc.PointLights = _PointLightArray.getPointLights();
}

void CZone::assignFrom(const CZone& zone)
{
	vxassert(!Compiled);
	// Assigning a zone to itself would clear Patchs, which is also the source.
	if (Compiled || &zone == this)
		return;
	ZoneId = zone.ZoneId;
	BorderVertices = zone.BorderVertices;
	BB = zone.BB;
	PatchScale = zone.PatchScale;
	PatchBias = zone.PatchBias;
	// The stored records only: the copies belong to no zone and no tessellation yet.
	Patchs.clear();
	Patchs.resize(zone.Patchs.size());
	for (size_t j = 0; j < Patchs.size(); ++j)
	{
		const CPatch& src = zone.Patchs[j];
		CPatch& dst = Patchs[j];
		for (int i = 0; i < 4; ++i)
			dst.Vertices[i] = src.Vertices[i], dst.Interiors[i] = src.Interiors[i];
		for (int i = 0; i < 8; ++i)
			dst.Tangents[i] = src.Tangents[i];
		dst.CompressedLumels = src.CompressedLumels;
		dst.Tiles = src.Tiles;
		dst.TileColors = src.TileColors;
		dst.TileLightInfluences = src.TileLightInfluences;
		dst.NoiseRotation = src.NoiseRotation;
		for (uint c = 0; c < 4; ++c)
			dst.setCornerSmoothFlag(c, src.getCornerSmoothFlag(c));
		dst.OrderS = src.OrderS;
		dst.OrderT = src.OrderT;
		dst.Flags = src.Flags;
	}
	PatchConnects = zone.PatchConnects;
	PatchRenderClipped.resize(uint32(Patchs.size()));
	PatchRenderClipped.setAll();
	PatchOldRenderClipped.resize(uint32(Patchs.size()));
	PatchOldRenderClipped.setAll();
	_PointLightArray = zone._PointLightArray;
	NumVertices = zone.NumVertices;
}

// Moves each control point by the offset at its own x and y, so points that neighbouring patches
// have in common move alike and the edges still meet. PatchSpheres and the tessellation are not
// touched; compile makes both, so the heights should be applied before it.
void CZone::applyLandscapeHeightField(const CLandscape& landscape)
{
	if (Patchs.empty())
		return;
	std::vector<CBezierPatch> points(Patchs.size());
	for (size_t j = 0; j < Patchs.size(); ++j)
	{
		unpackBezier(Patchs[j], points[j], PatchBias, PatchScale);
		CBezierPatch& p = points[j];
		for (CVector& v : p.Vertices)
			v += landscape.getHeightFieldOffset(v.x, v.y);
		for (CVector& v : p.Tangents)
			v += landscape.getHeightFieldOffset(v.x, v.y);
		for (CVector& v : p.Interiors)
			v += landscape.getHeightFieldOffset(v.x, v.y);
	}
	// All patches must be unpacked before this call, because it replaces the bias and scale they
	// were packed with. Packing inside the loop above would mix two scales in one zone.
	buildBox(points);
	for (size_t j = 0; j < Patchs.size(); ++j)
		packBezier(Patchs[j], points[j], PatchBias, PatchScale);
}

// ---------------------------------------------------------------------------------------------
// Compile, binding and release.

void CZone::compile(CLandscape* landscape, TZoneMap& loadedZones)
{
	vxassert(!Compiled);
	if (Compiled)
		return;
	vxassert(loadedZones.find(ZoneId) == loadedZones.end());
	if (loadedZones.find(ZoneId) != loadedZones.end())
		return;
	Landscape = landscape;
	// Must come before binding: bindPatch looks up every neighbour through this map, even one in
	// the same zone, and the neighbours find this zone the same way when they rebind.
	loadedZones[ZoneId] = this;

	SharedVertices.clear();
	SharedVertices.resize(size_t(std::max(NumVertices, sint32(0))));

	// Many border vertices name the same zone, and the map keeps one entry for each so that it is
	// rebound only once.
	std::map<uint16, CZone*> neighbours;
	for (const CBorderVertex& bv : BorderVertices)
	{
		const uint cur = bv.CurrentVertex;
		vxassert(cur < uint(NumVertices));
		if (cur >= SharedVertices.size())
			continue;
		const TZoneMap::iterator it = loadedZones.find(bv.NeighborZoneId);
		if (it == loadedZones.end())
			continue;
		CZone* zone = it->second;
		vxassert(zone != this);
		if (zone == this)
			continue;
		neighbours[bv.NeighborZoneId] = zone;
		// A neighbour vertex the other zone does not have leaves this corner a fresh one.
		if (bv.NeighborVertex < zone->SharedVertices.size())
			SharedVertices[cur] = zone->SharedVertices[bv.NeighborVertex];
	}
	// Corners that took no vertex from a neighbour get their own here. Shared ones hold the same
	// object in both zones: a record of vertex 12 against vertex 3 of zone 7 makes
	// SharedVertices[12] point to what zone 7 has at 3, so moving one moves both.
	for (CSmartPtr<CSharedTessVertex>& v : SharedVertices)
		if (!v)
			v = new CSharedTessVertex;

	// Every patch is compiled before any is bound, because binding links a patch to others of this
	// zone that may come later in the array.
	for (size_t j = 0; j < Patchs.size(); ++j)
	{
		const CPatchConnect& pc = PatchConnects[j];
		CTessVertex* corners[4];
		for (int k = 0; k < 4; ++k)
			corners[k] =
			    pc.BaseVertices[k] < SharedVertices.size() ? &SharedVertices[pc.BaseVertices[k]]->Vertex : nullptr;
		Patchs[j].compile(this, uint(j), Patchs[j].OrderS, Patchs[j].OrderT, corners, pc.TessErrorSize);
	}

	PatchSpheres.resize(Patchs.size());
	for (size_t j = 0; j < Patchs.size(); ++j)
	{
		const CAABBox bb = Patchs[j].computeBBox();
		// The radius is half the box diagonal, so the sphere encloses the whole box: half sizes 3,
		// 4 and 0 give 5.
		PatchSpheres[j] = CBSphere(bb.getCenter(), bb.getHalfSize().norm());
	}

	for (size_t j = 0; j < Patchs.size(); ++j)
		bindPatch(loadedZones, Patchs[j], PatchConnects[j], false);

	// Neighbours loaded earlier had these edges unbound because this zone was not in the map. They
	// can link to its patches now that those are compiled.
	for (auto& n : neighbours)
		n.second->rebindBorderPatches(loadedZones);

	Compiled = true;
}

// Undoes compile and keeps the stored data, so the zone can be compiled again. Calling it on a
// zone that is not compiled does nothing.
void CZone::release(TZoneMap& loadedZones)
{
	if (!Compiled)
		return;
	vxassert(loadedZones.find(ZoneId) != loadedZones.end());
	// With the entry gone, the neighbours' rebind below no longer finds this zone and leaves those
	// edges unbound.
	loadedZones.erase(ZoneId);

	for (CPatch& pa : Patchs)
		pa.unbind();

	std::map<uint16, CZone*> neighbours;
	for (const CBorderVertex& bv : BorderVertices)
	{
		vxassert(bv.CurrentVertex < uint(NumVertices));
		const TZoneMap::iterator it = loadedZones.find(bv.NeighborZoneId);
		if (it == loadedZones.end())
			continue;
		vxassert(it->second != this);
		if (it->second != this)
			neighbours[bv.NeighborZoneId] = it->second;
	}
	for (auto& n : neighbours)
		n.second->rebindBorderPatches(loadedZones);

	// Comes after the neighbours' rebind, so that they drop their links to these patches before
	// the patches are released.
	for (CPatch& pa : Patchs)
		pa.release();

	// The patches were compiled with plain pointers into these vertices, so they must be released
	// first. A vertex shared with a neighbour lives on through the neighbour's own smart pointer.
	SharedVertices.clear();
	Compiled = false;
	Landscape = nullptr;
	ClipState = ClipOut;
}

CPatch* CZone::findZonePatch(TZoneMap& loadedZones, sint zoneId, sint patch)
{
	const TZoneMap::iterator it = loadedZones.find(uint16(zoneId));
	// The lookup used the id cut to 16 bits, so 65543 would find zone 7. The range test on the
	// full value rejects that hit.
	if (zoneId < 0 || zoneId > 0xFFFF || it == loadedZones.end())
		return nullptr;
	CZone* zone = it->second;
	// An index the neighbour does not have finds nothing.
	if (patch < 0 || patch >= zone->getNumPatchs())
		return nullptr;
	return &zone->Patchs[size_t(patch)];
}

namespace
{

bool isValidBindCount(sint n)
{
	return n == 0 || n == 1 || n == 2 || n == 4 || n == 5;
}

} // namespace

// Turns the stored ids of one patch into pointers for its four edges and hands them over in one
// go. An edge whose neighbours can't all be found is left unbound instead of partly bound, and the
// same stored record is tried again at the next rebind.
void CZone::bindPatch(TZoneMap& loadedZones, CPatch& pa, const CPatchConnect& pc, bool rebind)
{
	CPatch::CBindInfo binds[4];
	for (int i = 0; i < 4; ++i)
	{
		const CPatchInfo::CBindInfo& pcBind = pc.BindEdges[i];
		CPatch::CBindInfo& b = binds[i];
		vxassert(pcBind.NPatchs == 0 || pcBind.NPatchs == 1 || pcBind.NPatchs == 2 || pcBind.NPatchs == 4 ||
		         pcBind.NPatchs == 5);
		if (!isValidBindCount(pcBind.NPatchs))
			continue;
		b.NPatchs = pcBind.NPatchs;
		const TZoneMap::iterator it = loadedZones.find(pcBind.ZoneId);
		b.Zone = b.NPatchs != 0 && it != loadedZones.end() ? it->second : nullptr;

		// One neighbour patch, or fails the whole edge: a neighbour that is not there, an edge
		// outside 0..3.
		const auto take = [&](int k) -> bool
		{
			if (pcBind.Edge[k] > 3)
				return false;
			b.Edge[k] = pcBind.Edge[k];
			b.Next[k] = findZonePatch(loadedZones, pcBind.ZoneId, pcBind.Next[k]);
			return b.Next[k] != nullptr;
		};

		if (b.NPatchs == 5)
		{
			bool ok = take(0);
			// The bigger patch must list this one among the 2 or 4 on its edge.
			if (ok)
			{
				// findZonePatch has just confirmed the patch index and take the edge, so this
				// lookup stays in range. If patch 9 claims to lie along edge 1 of patch 2, the
				// record of patch 2 for edge 1 must have a count of 2 or 4, name this zone and
				// list 9.
				const CPatchInfo::CBindInfo& twin = b.Zone->PatchConnects[pcBind.Next[0]].BindEdges[pcBind.Edge[0]];
				ok = (twin.NPatchs == 2 || twin.NPatchs == 4) && twin.ZoneId == ZoneId;
				bool listed = false;
				for (int k = 0; ok && k < twin.NPatchs; ++k)
					listed = listed || twin.Next[k] == pa.PatchId;
				ok = ok && listed;
			}
			if (!ok)
				b.NPatchs = 0;
		}
		else
		{
			// A failure sets the count to 0, which also skips the tests after it. With a count of
			// 4 and the third patch missing, the first two are taken, take(2) fails and the whole
			// edge ends up unbound.
			if (b.NPatchs >= 1 && !take(0))
				b.NPatchs = 0;
			if (b.NPatchs >= 2 && !take(1))
				b.NPatchs = 0;
			if (b.NPatchs == 4 && !(take(2) && take(3)))
				b.NPatchs = 0;
		}
		if (b.NPatchs == 0)
		{
			// Nothing bound on the edge: no neighbour zone either.
			b.Zone = nullptr;
			for (int k = 0; k < 4; ++k)
				b.Next[k] = nullptr;
		}
	}
	// The old links go before the new ones are made, so a rebind starts from an unbound patch.
	pa.unbind();
	pa.bind(binds, rebind);
}

// Takes every patch with an edge towards another zone, not just those facing the zone that came or
// went. Inner patches keep their binding.
void CZone::rebindBorderPatches(TZoneMap& loadedZones)
{
	for (size_t j = 0; j < Patchs.size(); ++j)
		if (patchOnBorder(PatchConnects[j]))
			bindPatch(loadedZones, Patchs[j], PatchConnects[j], true);
}

// Judged by the stored record alone, so a patch counts as on the border even while the other zone
// is not loaded.
bool CZone::patchOnBorder(const CPatchConnect& pc) const
{
	for (const CPatchInfo::CBindInfo& b : pc.BindEdges)
		if (b.NPatchs >= 1 && b.ZoneId != ZoneId)
			return true;
	return false;
}

// Describes one edge for a neighbour zone the caller already has, without the map. Unlike
// bindPatch it reports code 5 as a single neighbour and puts the place among the small patches in
// MultipleBindNum and MultipleBindId.
void CZone::buildBindInfo(uint patchId, uint edge, CZone* neighborZone, CPatch::CBindInfo& paBind)
{
	vxassert(patchId < Patchs.size());
	vxassert(neighborZone);
	paBind = CPatch::CBindInfo();
	if (patchId >= Patchs.size() || !neighborZone || edge > 3)
		return;
	const CPatchInfo::CBindInfo& pcBind = PatchConnects[patchId].BindEdges[edge];
	vxassert(pcBind.NPatchs == 0 || pcBind.NPatchs == 1 || pcBind.NPatchs == 2 || pcBind.NPatchs == 4 ||
	         pcBind.NPatchs == 5);
	if (!isValidBindCount(pcBind.NPatchs))
		return;
	paBind.Zone = neighborZone;

	// getPatch turns an index the neighbour does not have into null after its assertion.
	if (pcBind.NPatchs != 5)
	{
		paBind.MultipleBindNum = 0;
		paBind.NPatchs = pcBind.NPatchs;
		for (int i = 0; i < pcBind.NPatchs; ++i)
		{
			paBind.Next[i] = neighborZone->getPatch(pcBind.Next[i]);
			paBind.Edge[i] = pcBind.Edge[i];
		}
		return;
	}

	paBind.NPatchs = 1;
	paBind.Next[0] = neighborZone->getPatch(pcBind.Next[0]);
	paBind.Edge[0] = pcBind.Edge[0];
	// 255 marks a place not found, and it stays when the bigger patch has no matching record.
	paBind.MultipleBindId = 255;
	const CPatchConnect* twinConnect = neighborZone->getPatchConnect(pcBind.Next[0]);
	if (!twinConnect || pcBind.Edge[0] > 3)
		return;
	const CPatchInfo::CBindInfo& pcBindNeighbor = twinConnect->BindEdges[pcBind.Edge[0]];
	vxassert(pcBindNeighbor.NPatchs == 2 || pcBindNeighbor.NPatchs == 4);
	if (pcBindNeighbor.NPatchs != 2 && pcBindNeighbor.NPatchs != 4)
		return;
	paBind.MultipleBindNum = pcBindNeighbor.NPatchs;
	// If the bigger patch lists 4, 9, 6 and 7 and this is patch 9, the result is MultipleBindNum 4
	// and MultipleBindId 1.
	for (int i = 0; i < pcBindNeighbor.NPatchs; ++i)
		if (pcBindNeighbor.Next[i] == patchId)
			paBind.MultipleBindId = uint8(i);
	vxassert(paBind.MultipleBindId != 255);
}

// The zone keeps ownership. The result is null for an index out of range, and for every index
// after release, when the table is empty.
CSharedTessVertex* CZone::sharedBaseVertex(uint n) const
{
	return n < SharedVertices.size() ? SharedVertices[n].getPtr() : nullptr;
}

void CZone::dumpBinds(std::FILE* f) const
{
	std::fprintf(f, "*****************************\n");
	std::fprintf(f, "ZoneId: %d. NPatchs:%u\n", int(ZoneId), uint32(PatchConnects.size()));
	for (size_t i = 0; i < PatchConnects.size(); ++i)
	{
		const CPatchConnect& pc = PatchConnects[i];
		std::fprintf(f, "patch%d:\n", int(i));
		for (int j = 0; j < 4; ++j)
		{
			const CPatchInfo::CBindInfo& bd = pc.BindEdges[j];
			std::fprintf(f, "    edge%d: Zone:%u. NPatchs:%u. ", j, uint32(bd.ZoneId), uint32(bd.NPatchs));
			// Code 5 has one neighbour to print, and the limit of 4 keeps an invalid count from
			// reading past the slots.
			const int n = bd.NPatchs == 5 ? 1 : std::min(int(bd.NPatchs), 4);
			for (int k = 0; k < n; ++k)
				std::fprintf(f, "p%ue%u - ", uint32(bd.Next[k]), uint32(bd.Edge[k]));
			std::fprintf(f, "\n");
		}
	}
	std::fprintf(f, "Vertices :\n");
	for (const CBorderVertex& bv : BorderVertices)
		std::fprintf(f, "current : %u -> (zone %u) vertex %u\n", uint32(bv.CurrentVertex), uint32(bv.NeighborZoneId),
		             uint32(bv.NeighborVertex));
}

// ---------------------------------------------------------------------------------------------
// Frame passes.

namespace
{

// Shared by every zone's clip, on the render thread.
std::vector<uint32>& clipPlaneIds()
{
	// Kept between calls so that clipping doesn't allocate every time. The vector holds leftovers
	// from the last zone, so a user must clear it first; more than ten entries simply make it
	// grow.
	static std::vector<uint32> ids = []
	{
		std::vector<uint32> v;
		v.reserve(10);
		return v;
	}();
	return ids;
}

std::vector<CPlane>& clipPlanes()
{
	static std::vector<CPlane> planes = []
	{
		std::vector<CPlane> v;
		v.reserve(10);
		return v;
	}();
	return planes;
}

} // namespace

void CZone::clip(const std::vector<CPlane>& pyramid)
{
	HTIMER_SCOPE("VXMISC_ClipZone");
	vxassert(Compiled);
	const int oldClipState = ClipState;
	std::vector<uint32>& ids = clipPlaneIds();
	ids.clear();

	ClipState = ClipIn;
	// One plane with the whole box on its outer side settles the matter. A plane that cuts the box
	// is remembered by index. Planes with the box fully inside can be ignored for the patches, as
	// every patch is inside them too.
	for (uint32 i = 0; i < pyramid.size(); ++i)
	{
		if (!BB.clipBack(pyramid[i]))
		{
			ClipState = ClipOut;
			break;
		}
		if (BB.clipFront(pyramid[i]))
		{
			ClipState = ClipSide;
			ids.push_back(i);
		}
	}

	// Without patches there are no bits to compare, and ClipOut lets preRender return early.
	if (Patchs.empty())
	{
		ClipState = ClipOut;
		return;
	}

	if (ClipState == ClipOut)
	{
		HTIMER_SCOPE("VXMISC_ClipZone_Out");
		PatchRenderClipped.setAll();
	}
	else if (ClipState == ClipIn)
	{
		HTIMER_SCOPE("VXMISC_ClipZone_In");
		PatchRenderClipped.clearAll();
	}
	else
	{
		HTIMER_SCOPE("VXMISC_ClipZone_Side");
		std::vector<CPlane>& planes = clipPlanes();
		planes.clear();
		for (uint32 i : ids)
			planes.push_back(pyramid[i]);
		clipPatchesBySphere(planes);
	}

	// A zone that stays fully in or fully out fills its bits with the same value as last time.
	// Only the side state can change single patches while the state itself stays the same.
	if (ClipState != oldClipState || oldClipState == ClipSide)
	{
		const std::vector<uint32>& now = PatchRenderClipped.getVector();
		const std::vector<uint32>& old = PatchOldRenderClipped.getVector();
		const size_t numWords = std::min(now.size(), old.size());
		for (size_t w = 0; w < numWords; ++w)
		{
			if (now[w] == old[w])
				continue;
			// The set bits are the patches that changed. Bit 3 of word 1 is patch 1 * 32 + 3 = 35.
			const uint32 diff = now[w] ^ old[w];
			for (uint32 j = 0; j < 32; ++j)
			{
				if (!(diff & (1u << j)))
					continue;
				const uint32 n = uint32(w) * 32 + j;
				// The last word may have bits beyond the final patch, and n grows with j, so the
				// rest of the word can be dropped.
				if (n >= Patchs.size())
					break;
				const bool hidden = PatchRenderClipped.get(sint32(n));
				PatchOldRenderClipped.set(sint32(n), hidden);
				Patchs[n].updateRenderClipVB(hidden);
			}
		}
	}
}

// Expects only the planes that cut the zone's box. A patch starts as visible and is hidden once
// its sphere lies wholly outside a single plane, so one near a corner of the pyramid may stay
// visible without being in view.
void CZone::clipPatchesBySphere(const std::vector<CPlane>& pyramid)
{
	PatchRenderClipped.clearAll();
	const size_t n = std::min(Patchs.size(), PatchSpheres.size());
	for (size_t j = 0; j < n; ++j)
		for (const CPlane& plane : pyramid)
			if (!PatchSpheres[j].clipBack(plane))
			{
				PatchRenderClipped.set(sint32(j));
				break;
			}
}

// PatchSpheres is filled by compile. Before that the answer is an empty sphere at the origin.
CBSphere CZone::getPatchSphere(uint n) const
{
	return n < PatchSpheres.size() ? PatchSpheres[n] : CBSphere(CVector(), 0.f);
}

void CZone::preRender()
{
	vxassert(Compiled);
	if (Patchs.empty())
		return;
	const uint32 frame = CLandscapeGlobals::RenderDate;
	if (ClipState == ClipOut)
	{
		// A hidden zone does its work in one frame out of 16, chosen by the low four bits of its
		// id so that the zones spread over the frames. Zone 35 has 35 & 15 = 3 and runs in frames
		// 3, 19, 35 and so on.
		if ((frame & 15) == (uint32(ZoneId) & 15))
			for (size_t i = 0; i < Patchs.size(); ++i)
				Patchs[i].preRenderClipped(getPatchSphere(uint(i)));
		return;
	}
	// Each patch's fields and blocks are asked for a patch or two before its turn.
	const size_t n = Patchs.size();
	const CClipPlanes4 planes(CLandscapeGlobals::CurrentClipPlanes);
	for (size_t i = 0; i < n; ++i)
	{
		if (i + 2 < n)
			Patchs[i + 2].prefetchPreRender(false);
		if (i + 1 < n)
			Patchs[i + 1].prefetchPreRender(true);
		// The bits are read only in the side state, since in the other remaining state all patches
		// are visible. Hidden patches take turns here by index plus zone id: patch 14 of zone 35
		// gives 49 & 15 = 1, so it runs in frames 1, 17 and so on.
		if (ClipState != ClipSide || !PatchRenderClipped.get(sint32(i)))
			Patchs[i].preRender(getPatchSphere(uint(i)), planes);
		else if ((frame & 15) == ((uint32(i) + ZoneId) & 15))
			Patchs[i].preRenderClipped(getPatchSphere(uint(i)));
	}
}

void CZone::refineAll()
{
	vxassert(Compiled);
	for (CPatch& pa : Patchs)
		if (!pa.ExcludeFromRefineAll)
			pa.refineAll();
}

void CZone::averageTesselationVertices()
{
	vxassert(Compiled);
	for (CPatch& pa : Patchs)
		pa.averageTesselationVertices();
}

void CZone::excludePatchFromRefineAll(uint patch, bool exclude)
{
	vxassert(Compiled);
	vxassert(patch < Patchs.size());
	if (patch < Patchs.size())
		Patchs[patch].ExcludeFromRefineAll = exclude;
}

void CZone::resetFarRendering()
{
	// A clear bit means the patch is visible. Setting it after the buffers are dropped keeps a
	// second call from dropping them again.
	for (size_t i = 0; i < Patchs.size(); ++i)
		if (i < PatchRenderClipped.size() && !PatchRenderClipped.get(sint32(i)))
		{
			Patchs[i].deleteVBAndFaceVector();
			PatchRenderClipped.set(sint32(i));
		}
	for (CPatch& pa : Patchs)
		pa.freeFarRenderPasses();
}

void CZone::forceMergeAtTileLevel()
{
	for (CPatch& pa : Patchs)
		pa.forceMergeAtTileLevel();
}

// ---------------------------------------------------------------------------------------------
// Patch edits.

void CZone::changePatchTextureAndColor(sint numPatch, const std::vector<CTileElement>* tiles,
                                       const std::vector<CTileColor>* colors)
{
	// A null pointer leaves that array as it is, so tiles and colours can be changed separately.
	vxassert(numPatch >= 0);
	vxassert(numPatch < getNumPatchs());
	if (numPatch < 0 || numPatch >= getNumPatchs())
		return;
	CPatch& pa = Patchs[size_t(numPatch)];
	if (tiles)
		vxassert(pa.Tiles.size() == tiles->size());
	if (colors)
		vxassert(pa.TileColors.size() == colors->size());
	// A wrong size changes nothing at all.
	if ((tiles && pa.Tiles.size() != tiles->size()) || (colors && pa.TileColors.size() != colors->size()))
		return;
	if (tiles)
		pa.Tiles = *tiles;
	if (colors)
		pa.TileColors = *colors;

	// Without a tessellation there are no tile UVs to rebuild, and compile will start from the new
	// arrays.
	if (!Compiled || !Landscape)
		return;
	const bool visible = !pa.isRenderClipped();
	// The UVs of a visible patch are replaced between lock and unlock, and the block changes are
	// flushed only after the unlock. A clipped patch needs neither.
	if (visible)
		Landscape->refreshGlobalsAndLock(CVector());
	pa.deleteTileUvs();
	pa.recreateTileUvs();
	if (visible)
	{
		Landscape->unlockRenderBuffers(false);
		Landscape->flushTessBlockChanges();
	}
}

void CZone::refreshTesselationGeometry(sint numPatch)
{
	vxassert(numPatch >= 0);
	vxassert(numPatch < getNumPatchs());
	vxassert(Compiled);
	if (numPatch < 0 || numPatch >= getNumPatchs() || !Compiled)
		return;
	if (Landscape)
		Landscape->setMustRefillVB();
	Patchs[size_t(numPatch)].refreshTesselationGeometry();
}

const std::vector<CTileElement>& CZone::getPatchTexture(sint numPatch) const
{
	// The function returns a reference, so a bad index needs an empty array that outlives the
	// call.
	static const std::vector<CTileElement> none;
	vxassert(numPatch >= 0);
	vxassert(numPatch < getNumPatchs());
	if (numPatch < 0 || numPatch >= getNumPatchs())
		return none;
	return Patchs[size_t(numPatch)].Tiles;
}

const std::vector<CTileColor>& CZone::getPatchColor(sint numPatch) const
{
	static const std::vector<CTileColor> none;
	vxassert(numPatch >= 0);
	vxassert(numPatch < getNumPatchs());
	if (numPatch < 0 || numPatch >= getNumPatchs())
		return none;
	return Patchs[size_t(numPatch)].TileColors;
}

void CZone::setTileColor(bool monochrome, float factor)
{
	vxassert(factor >= 0.0f);
	// Written as a negation so that NaN, for which every comparison is false, is refused along
	// with negative factors.
	if (!(factor >= 0.f))
		return;
	// Only the coloured case can stop here: with monochrome set, a factor of 1 still has to turn
	// the colours grey.
	if (!monochrome && factor == 1.0f)
		return;
	for (CPatch& pa : Patchs)
		for (CTileColor& tc : pa.TileColors)
		{
			const uint16 c = tc.Color;
			// The colour is 5, 6 and 5 bits wide. Dividing by 32 and 64 keeps each channel below
			// 1.
			float b = float(c & 31) / 32.f;
			float g = float((c >> 5) & 63) / 64.f;
			float r = float((c >> 11) & 31) / 32.f;
			if (monochrome)
			{
				float fR = 0.28f * b + 0.59f * g + 0.13f * r;
				// Holds because the weights add up to 1 and the channels reach at most 31/32 and
				// 63/64, which gives about 0.978.
				vxassert(fR < 0.99f);
				fR *= factor;
				if (fR > 0.99f)
					fR = 0.99f;
				tc.Color = uint16(int(fR * 32) + (int(fR * 64) << 5) + (int(fR * 32) << 11));
			}
			else
			{
				// The limit of 0.99 keeps a channel inside its bits: 0.99 * 32 gives 31 and 0.99 *
				// 64 gives 63, while 1.0 would carry into the next field. A blue of 15 with factor
				// 1.5 becomes 22, and with factor 3 it stops at 31.
				b = std::min(b * factor, 0.99f);
				g = std::min(g * factor, 0.99f);
				r = std::min(r * factor, 0.99f);
				tc.Color = uint16(int(b * 32) + (int(g * 64) << 5) + (int(r * 32) << 11));
			}
		}
}

void CZone::colourTilesByVegetableState(const CRGBA colors[4])
{
	for (CPatch& pa : Patchs)
		pa.setupColorsFromTileFlags(colors);
}

void CZone::copyTileFlagsToPatch(sint destPatch, const CPatch* source)
{
	CPatch* pa = getPatch(destPatch);
	if (pa)
		pa->copyTileFlagsFromPatch(source);
}

} // namespace VX3D
