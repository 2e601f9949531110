// A Kest material file, checked against a zone template as the zone checks do.
#include "fuzz_stelvane.h"
#include "kest_material.h"

using namespace VXKEST;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	fuzzRecord<CKestMaterial>(data, size, nullptr,
	                          [](const CKestMaterial& m)
	                          {
		                          // Static, so the template is built once, for the first record
		                          // that gets here, and shared by later inputs. The report is new
		                          // for each record.
		                          static const CZoneTemplate t = seedTemplate(seedL());
		                          CKestErrorReport r;
		                          for (const CZoneEdge& e : t.getEdges())
			                          m.getEdge().checkSameAs(e, stelvaneConfig(), r);
	                          });
}

// The material is built from the single cell, whereas read compares its edge with those of the L
// shape.
void writeSeeds(CFuzzSeeds& seeds)
{
	CKestMaterial m;
	CKestErrorReport r;
	m.build(seedTemplate(seedCell()), stelvaneConfig(), r);
	addRecordSeeds(seeds, m, nullptr);
}

const CFuzzTarget target("kest_material", read, writeSeeds);

} // namespace
