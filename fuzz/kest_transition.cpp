// A Kest transition file, each of its zones checked against a one-cell template.
#include "fuzz_stelvane.h"
#include "kest_material.h"

using namespace VXKEST;
using namespace VYXFUZZ;

namespace
{

// The template is static and so built only once, while each record starts with an empty report.
void read(const uint8_t* data, size_t size)
{
	fuzzRecord<CKestTransition>(data, size, nullptr,
	                            [](const CKestTransition& t)
	                            {
		                            static const CZoneTemplate cell = seedTemplate(seedCell());
		                            CKestErrorReport r;
		                            // The bound is inclusive, so check is also called with
		                            // ZoneCount itself, one past the last index of the templates
		                            // passed to build below.
		                            for (VXMISC::uint32 i = 0; i <= CKestTransition::ZoneCount; ++i)
			                            t.check(cell, i, stelvaneConfig(), r);
	                            });
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CKestMaterial m;
	CKestErrorReport r, zones[CKestTransition::ZoneCount], main;
	const CZoneTemplate cell = seedTemplate(seedCell());
	m.build(cell, stelvaneConfig(), r);
	CKestTransition t;
	// The same material stands on both sides, and every zone points to the one local cell, which
	// has to live until build returns.
	t.build(m, m, std::vector<const CZoneTemplate*>(CKestTransition::ZoneCount, &cell), stelvaneConfig(), zones, main);
	addRecordSeeds(seeds, t, nullptr);
}

const CFuzzTarget target("kest_transition", read, writeSeeds);

} // namespace
