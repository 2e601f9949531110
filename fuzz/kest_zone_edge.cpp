// A Kest zone edge record, compared with itself reversed and checked for symmetry.
#include "fuzz_stelvane.h"

using namespace VXKEST;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	// The record name has to be the one writeSeeds passes to addRecordSeeds, or the seeds would
	// not match what is read here.
	fuzzRecord<CZoneEdge>(data, size, "ZONE_EDGE",
	                      [](const CZoneEdge& e)
	                      {
		                      const CKestConfig c = stelvaneConfig();
		                      CKestErrorReport r;
		                      e.checkSymmetry(c, r);
		                      // Reversing works in place, so it is done on a copy and the original
		                      // stays available for the comparison.
		                      CZoneEdge back = e;
		                      back.reverse(c);
		                      back.checkSameAs(e, c, r);
		                      VXMISC::CMatrix m;
		                      e.computeMatrix(m, c);
	                      });
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CZoneTemplate t = seedTemplate(seedL());
	// Takes the first two edges at most, or fewer if the template has fewer.
	for (size_t i = 0; i < t.getEdges().size() && i < 2; ++i)
	{
		CZoneEdge e = t.getEdges()[i];
		addRecordSeeds(seeds, e, "ZONE_EDGE");
	}
}

const CFuzzTarget target("kest_zone_edge", read, writeSeeds);

} // namespace
