/*
 * Decides for each patch corner of a zone whether it is smooth, from all the patches that meet
 * there. A first pass gathers counts and edge flags per base vertex of the zone, a second adds the
 * patches of neighbouring zones that share those vertices, and only then are the flags written,
 * since any patch can still change the result. The zones should be compiled, as vertices are
 * matched across zones by pointer.
 */
#include "vyx/3d/zone_corner_smoother.h"

#include "vyx/3d/patch.h"
#include "vyx/3d/patchuv_locator.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

CZoneCornerSmoother::CPatchFlags CZoneCornerSmoother::collectPatchFlags(const CPatch& patch)
{
	CPatchFlags f;
	for (uint e = 0; e < 4; ++e)
	{
		f.SmoothEdge[e] = patch.getSmoothFlag(e);
		f.CornerOnBind[e] = false;
	}
	for (uint e = 0; e < 4; ++e)
	{
		CPatch::CBindInfo bind;
		patch.getBindNeighbor(e, bind);
		if (!bind.Zone)
			continue;
		CPatchUVLocator locator;
		locator.build(&patch, sint(e), bind);
		if (!locator.sameEdgeOrder())
			f.SmoothEdge[e] = false;
		// A small patch along a bigger one counts the bigger one's pieces and knows its own;
		// the bigger one counts its neighbours and is piece 0.
		const sint32 count = bind.MultipleBindNum ? sint32(bind.MultipleBindNum) : bind.NPatchs;
		const int piece = bind.MultipleBindNum ? bind.MultipleBindId : 0;
		// Both ends of a middle piece lie inside the bigger edge, so piece 1 of 4 on edge 3 marks
		// corners 3 and 0.
		if (count == 4 && (piece == 1 || piece == 2))
		{
			f.CornerOnBind[e] = true;
			f.CornerOnBind[(e + 1) & 3] = true;
		}
		else if (count >= 2)
			f.CornerOnBind[piece == 0 ? e : (e + 1) & 3] = true;
	}
	return f;
}

void CZoneCornerSmoother::addCorner(sint32 vertex, int corner, const CPatchFlags& flags)
{
	CCornerVertexInfo& info = _VertexInfos[vertex];
	++info.CornerCount;
	// Corner c lies between edges c - 1 and c, so corner 0 checks edges 3 and 0.
	if (!flags.SmoothEdge[(corner + 3) & 3] || !flags.SmoothEdge[corner])
		info.AllEdgesSmooth = false;
	if (flags.CornerOnBind[corner])
		info.OnBind = true;
}

void CZoneCornerSmoother::computeAllCornerSmoothFlags(CZone* zone, std::vector<CZone*> neighborZones)
{
	vxassertmsg(zone, ("zone"));
	_VertexInfos.clear();
	_VertexMap.clear();
	if (!zone)
		return;
	const sint n = zone->getNumPatchs();
	for (sint p = 0; p < n; ++p)
	{
		const CPatch& patch = *zone->getPatch(p);
		const CPatchConnect* connect = zone->getPatchConnect(p);
		if (!connect)
			continue;
		const CPatchFlags flags = collectPatchFlags(patch);
		for (int c = 0; c < 4; ++c)
		{
			const sint32 k = connect->BaseVertices[c];
			addCorner(k, c, flags);
			// Only a compiled patch shares its corner vertices.
			if (patch.BaseVertices[c])
				_VertexMap[patch.BaseVertices[c]] = k;
		}
	}
	for (CZone* neighbor : neighborZones)
	{
		vxassertmsg(neighbor, ("neighborZone"));
		if (!neighbor)
			continue;
		for (sint p = 0; p < neighbor->getNumPatchs(); ++p)
		{
			const CPatch& patch = *neighbor->getPatch(p);
			const CPatchFlags flags = collectPatchFlags(patch);
			for (int c = 0; c < 4; ++c)
			{
				// Neighbours number their vertices differently, so the shared vertex pointer leads
				// back to this zone's index.
				auto it = patch.BaseVertices[c] ? _VertexMap.find(patch.BaseVertices[c]) : _VertexMap.end();
				if (it != _VertexMap.end())
					addCorner(it->second, c, flags);
			}
		}
	}
	for (sint p = 0; p < n; ++p)
	{
		CPatch& patch = *zone->getPatch(p);
		const CPatchConnect* connect = zone->getPatchConnect(p);
		if (!connect)
			continue;
		for (uint c = 0; c < 4; ++c)
		{
			const CCornerVertexInfo& info = _VertexInfos[connect->BaseVertices[c]];
			// Four patches must meet, or a bind must explain another count. An open border with
			// two patches is not smooth.
			patch.setCornerSmoothFlag(c, info.AllEdgesSmooth && (info.OnBind || info.CornerCount == 4));
		}
	}
}

} // namespace VX3D
