// The Kest material (the one edge of a plain ground zone) and transition (the four edge kinds of
// the nine zones that pass from one material to another).
#ifndef VX_KEST_KEST_MATERIAL_H
#define VX_KEST_KEST_MATERIAL_H

#include <vector>

#include "zone_template.h"

namespace VXKEST
{

class CKestMaterial
{
public:
	// Four edges, edge 0 symmetrical and the three others the same as it.
	bool build(const CZoneTemplate& zoneTemplate, const CKestConfig& config, CKestErrorReport& errors);
	const CZoneEdge& getEdge() const { return _Edge; }
	void serial(VXMISC::IStream& s);

private:
	CZoneEdge _Edge;
};

class CKestTransition
{
public:
	enum
	{
		ZoneCount = 9,
		KindCount = 4
	};
	// The edge kind (1 to 4, negative: read from the other end) of each side of each zone.
	static const VXMISC::sint32 TransitionZoneEdges[ZoneCount][4];

	// zoneTemplates: one per zone, null for a zone not given; zoneErrors: one per zone.
	bool build(const CKestMaterial& material0, const CKestMaterial& material1,
	           const std::vector<const CZoneTemplate*>& zoneTemplates, const CKestConfig& config,
	           CKestErrorReport zoneErrors[ZoneCount], CKestErrorReport& mainErrors);
	// The template's four sides against zone zoneNumber (0 to 8; another number fails).
	bool check(const CZoneTemplate& zoneTemplate, VXMISC::uint32 zoneNumber, const CKestConfig& config,
	           CKestErrorReport& errors) const;
	const CZoneEdge& getEdge(VXMISC::uint32 kind) const { return _EdgeZone[kind]; }
	void serial(VXMISC::IStream& s);

private:
	CZoneEdge _EdgeZone[KindCount];
};

} // namespace VXKEST

#endif
