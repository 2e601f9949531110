// Immediate quad lists through the public driver: 10,000 coloured, textured quads a call, on the
// null driver module.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "vyx/3d/driver_user.h"
#include "vyx/misc/dynloadlib.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

void BM_DrawQuads(benchmark::State& state)
{
	// Registered before createDriver, so the null driver module can be found there.
	CLibrary::addLibrarySearchPath(VYX_NULL_DRIVER_DIR);
	std::unique_ptr<UDriver> driver(UDriver::createDriver(0, false));
	driver->setDisplay(CScreenMode(320, 200, 32, true));
	UMaterial mat = driver->createMaterial();
	std::vector<CQuadColorUV> quads(10000);
	for (size_t i = 0; i < quads.size(); ++i)
	{
		// The row comes from an integer division: quad 205 is column 5, row 2, so x is 0.05 and y
		// 0.02. The grid fills the unit square.
		float x = float(i % 100) / 100, y = float(i / 100) / 100;
		quads[i].set(CVector(x, y, 0), CVector(x + 0.01f, y, 0), CVector(x + 0.01f, y + 0.01f, 0),
		             CVector(x, y + 0.01f, 0));
		quads[i].Color0 = quads[i].Color1 = quads[i].Color2 = quads[i].Color3 = CRGBA(255, 128, 0, 255);
	}
	for (auto _ : state)
		driver->drawQuads(quads, mat);
	// Items are quads, so the reported rate is quads per second, not calls.
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(quads.size()));
	// Done while the driver still exists; the unique_ptr destroys it on return.
	driver->deleteMaterial(mat);
}
BENCHMARK(BM_DrawQuads)->Unit(benchmark::kMicrosecond);

} // namespace
