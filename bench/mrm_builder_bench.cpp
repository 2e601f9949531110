// MRM compile of a 100,000-triangle closed torus with normals and one UV set, with the
// exporter's defaults (11 LODs, divisor 20): input triangles per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/3d/mrm_builder_fixture.h"
#include "vyx/3d/mrm_builder.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

void BM_CompileMRM(benchmark::State& state)
{
	const CMesh::CMeshBuild torus = VXTEST::makeTorus(250, 200);
	std::vector<CMesh::CMeshBuild*> noShapes;
	const CMRMParameters params;
	for (auto _ : state)
	{
		CMeshMRMGeomBuild out;
		CMRMBuilder builder;
		builder.compileMRM(torus, noShapes, params, out, 1);
		benchmark::DoNotOptimize(out.Lods.data());
	}
	state.counters["triangles"] =
	    benchmark::Counter(double(torus.Faces.size()), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_CompileMRM)->Unit(benchmark::kMillisecond)->Iterations(1);
