/*
 * Decides whether zone templates fit together by comparing their edges, and stores the edges that
 * define a material or a transition. A material is reduced to one symmetrical edge. A transition
 * takes the edges of two materials as kinds 1 and 2, finds kinds 3 and 4 among the given zones,
 * and then holds each side of each zone against the table of kinds. The serial methods work in
 * both directions, so the order of their calls is the file format.
 */
#include "kest_material.h"

#include <cstdlib>

#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXKEST
{

namespace
{

constexpr uint32 MaterialCheck = 0x544D4F4C, TransitionCheck = 0x5354474C;

} // namespace

bool CKestMaterial::build(const CZoneTemplate& zoneTemplate, const CKestConfig& config, CKestErrorReport& errors)
{
	errors.clear();
	const std::vector<CZoneEdge>& edges = zoneTemplate.getEdges();
	if (edges.size() != 4)
	{
		errors.mainCode = CKestErrorReport::MustHave4Edges;
		return false;
	}
	if (!edges[0].checkSymmetry(config, errors))
		return false;
	bool ok = true;
	// The &= does not cut the loop short: all three edges are compared even after a mismatch, so
	// errors can gather the faults of each.
	for (size_t i = 1; i < 4; ++i)
		ok &= edges[0].checkSameAs(edges[i], config, errors);
	// Stored only on success; a failed build leaves the former edge in place.
	if (ok)
		_Edge = edges[0];
	return ok;
}

void CKestMaterial::serial(IStream& s)
{
	s.xmlPush("KEST_MATERIAL");
	s.serialCheckValue(MaterialCheck);
	s.serialVersion(0);
	s.xmlPush("ZONE_EDGE");
	_Edge.serial(s);
	s.xmlPop();
	s.xmlPop();
}

const sint32 CKestTransition::TransitionZoneEdges[ZoneCount][4] = {
    {2, 2, -4, 4}, {4, 2, 2, -3}, {1, 3, 2, -3}, {-3, 3, 2, 2}, {1, 1, 3, -4},
    {1, 4, -4, 1}, {4, 2, -4, 1}, {4, 2, -3, 1}, {3, -3, 1, 1},
};

// Does not clear the reports; the caller has to. Sides are counted for all zones first, because
// the code below indexes four edges without asking again.
bool CKestTransition::build(const CKestMaterial& material0, const CKestMaterial& material1,
                            const std::vector<const CZoneTemplate*>& zoneTemplates, const CKestConfig& config,
                            CKestErrorReport zoneErrors[ZoneCount], CKestErrorReport& mainErrors)
{
	if (zoneTemplates.size() != ZoneCount)
	{
		mainErrors.mainCode = CKestErrorReport::UnknownError;
		return false;
	}
	bool ok = true;
	for (uint32 i = 0; i < ZoneCount; ++i)
		if (zoneTemplates[i] && zoneTemplates[i]->getEdges().size() != 4)
		{
			mainErrors.mainCode = CKestErrorReport::MustHave4Edges;
			zoneErrors[i].mainCode = CKestErrorReport::MustHave4Edges;
			ok = false;
		}
	if (!ok)
		return false;

	_EdgeZone[0] = material0.getEdge();
	_EdgeZone[1] = material1.getEdge();
	// The first given zone that bears the kind supplies its edge, turned round if the table has it
	// negative. With all zones given, kind 3 comes from zone 1, side 3 (-3, reversed); without
	// zone 1 it comes from zone 2, side 1 (3, as it is).
	for (sint32 kind = 3; kind <= 4; ++kind)
	{
		bool found = false;
		for (uint32 i = 0; i < ZoneCount && !found; ++i)
		{
			if (!zoneTemplates[i])
				continue;
			for (uint32 j = 0; j < 4 && !found; ++j)
				if (std::abs(TransitionZoneEdges[i][j]) == kind)
				{
					found = true;
					_EdgeZone[kind - 1] = zoneTemplates[i]->getEdges()[j];
					if (TransitionZoneEdges[i][j] < 0)
						_EdgeZone[kind - 1].reverse(config);
				}
		}
	}

	// Reversed once here, so that the loop below does not turn a kind again for each side.
	CZoneEdge reversed[KindCount];
	for (uint32 k = 0; k < KindCount; ++k)
	{
		reversed[k] = _EdgeZone[k];
		reversed[k].reverse(config);
	}
	for (uint32 i = 0; i < ZoneCount; ++i)
	{
		if (!zoneTemplates[i])
			continue;
		for (uint32 j = 0; j < 4; ++j)
		{
			const sint32 v = TransitionZoneEdges[i][j];
			// Kinds count from 1 and the arrays from 0: 2 picks _EdgeZone[1], and -4 picks
			// reversed[3].
			const CZoneEdge& kind = v > 0 ? _EdgeZone[v - 1] : reversed[-v - 1];
			ok &= kind.checkSameAs(zoneTemplates[i]->getEdges()[j], config, zoneErrors[i]);
		}
	}
	return ok;
}

bool CKestTransition::check(const CZoneTemplate& zoneTemplate, uint32 zoneNumber, const CKestConfig& config,
                            CKestErrorReport& errors) const
{
	const std::vector<CZoneEdge>& edges = zoneTemplate.getEdges();
	// The table has nine rows of one cell each; a zone of any other number of sides matches none.
	if (zoneNumber >= ZoneCount)
	{
		errors.mainCode = CKestErrorReport::UnknownError;
		return false;
	}
	if (edges.size() != 4)
	{
		errors.mainCode = CKestErrorReport::MustHave4Edges;
		return false;
	}
	bool ok = true;
	for (uint32 j = 0; j < 4; ++j)
	{
		const sint32 v = TransitionZoneEdges[zoneNumber][j];
		// A copy, since reverse() changes the edge in place and the stored kind must stay as it
		// is.
		CZoneEdge kind = _EdgeZone[std::abs(v) - 1];
		if (v < 0)
			kind.reverse(config);
		ok &= kind.checkSameAs(edges[j], config, errors);
	}
	return ok;
}

void CKestTransition::serial(IStream& s)
{
	s.xmlPush("KEST_TRANSITION");
	s.serialCheckValue(TransitionCheck);
	s.serialVersion(0);
	s.xmlPush("EDGE_ZONES");
	for (CZoneEdge& e : _EdgeZone)
	{
		s.xmlPush("ELM");
		e.serial(s);
		s.xmlPop();
	}
	s.xmlPop();
	s.xmlPop();
}

} // namespace VXKEST
