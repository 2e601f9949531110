#include "vyx/3d/zone.h"

#include "vyx/misc/debug.h"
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
	f.xmlSerial(NeighborZoneId, "NEIGHTBOR_ZONE_ID");
	f.xmlSerial(NeighborVertex, "NEIGHTBOR_VERTEX");
}

void CPatchInfo::CBindInfo::serial(IStream& f)
{
	(void)f.serialVersion(0);
	f.xmlSerial(NPatchs, "NPATCH");
	vxassert((NPatchs == 0) | (NPatchs == 1) | (NPatchs == 2) | (NPatchs == 4) | (NPatchs == 5));
	f.xmlSerial(ZoneId, "ZONE_ID");
	f.xmlPush("NEXT_PATCH");
	f.serial(Next[0], Next[1], Next[2], Next[3]);
	f.xmlPop();
	f.xmlPush("NEXT_EDGE");
	f.serial(Edge[0], Edge[1], Edge[2], Edge[3]);
	f.xmlPop();
}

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
	if (ver < 3)
		throw EOlderStream(f);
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
		checkStoredIndices(f);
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
	if (PatchConnects.size() != Patchs.size())
		refuse(f,
		       toString("%u connection records for %u patches", uint32(PatchConnects.size()), uint32(Patchs.size())));
	if (NumVertices < 0 || NumVertices > MaxNumVertices)
		refuse(f, toString("base vertex count %d", NumVertices));

	for (size_t i = 0; i < BorderVertices.size(); ++i)
		if (sint32(BorderVertices[i].CurrentVertex) >= NumVertices)
			refuse(f, toString("border vertex %u is base vertex %u of %d", uint32(i),
			                   uint32(BorderVertices[i].CurrentVertex), NumVertices));

	const uint32 numLights = _PointLightArray.getNumPointLights();
	for (size_t p = 0; p < Patchs.size(); ++p)
	{
		const CPatchConnect& pc = PatchConnects[p];
		for (uint32 c = 0; c < 4; ++c)
			if (sint32(pc.BaseVertices[c]) >= NumVertices)
				refuse(f, toString("patch %u corner %u is base vertex %u of %d", uint32(p), c,
				                   uint32(pc.BaseVertices[c]), NumVertices));

		for (uint32 e = 0; e < 4; ++e)
		{
			const CPatchInfo::CBindInfo& bind = pc.BindEdges[e];
			const uint8 n = bind.NPatchs;
			if (n != 0 && n != 1 && n != 2 && n != 4 && n != 5)
				refuse(f, toString("patch %u edge %u binds %u patches", uint32(p), e, uint32(n)));
			const uint32 used = n == 5 ? 1 : n;
			for (uint32 k = 0; k < used; ++k)
			{
				if (bind.Edge[k] > 3)
					refuse(f, toString("patch %u edge %u names neighbour edge %u", uint32(p), e, uint32(bind.Edge[k])));
				if (bind.ZoneId == ZoneId && bind.Next[k] >= Patchs.size())
					refuse(f, toString("patch %u edge %u names patch %u of %u", uint32(p), e, uint32(bind.Next[k]),
					                   uint32(Patchs.size())));
			}
		}

		for (const CTileLightInfluence& tli : Patchs[p].TileLightInfluences)
			for (uint32 l = 0; l < CTileLightInfluence::NumLightPerCorner; ++l)
			{
				if (tli.LightIds[l] == 0xFF)
					break;
				if (tli.LightIds[l] >= numLights)
					refuse(f, toString("patch %u names point light %u of %u", uint32(p), uint32(tli.LightIds[l]),
					                   numLights));
			}
	}
}

const CPatch* CZone::getPatch(sint patch) const
{
	vxassert(patch >= 0 && patch < (sint)Patchs.size());
	if (patch < 0 || patch >= sint(Patchs.size()))
		return nullptr;
	return &Patchs[size_t(patch)];
}

CPatch* CZone::getPatch(sint patch)
{
	return const_cast<CPatch*>(static_cast<const CZone*>(this)->getPatch(patch));
}

const CPatchConnect* CZone::getPatchConnect(sint patch) const
{
	vxassert(patch >= 0 && patch < (sint)Patchs.size());
	if (patch < 0 || patch >= sint(PatchConnects.size()))
		return nullptr;
	return &PatchConnects[size_t(patch)];
}

bool CZone::isPatchRenderClipped(uint patch) const
{
	return patch >= PatchRenderClipped.size() || PatchRenderClipped.get(sint32(patch));
}

} // namespace VX3D
