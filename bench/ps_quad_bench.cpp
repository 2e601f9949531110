// Face look-at particles drawn through the null driver: one located of 10,000 particles with a
// texture and a colour per particle, drawn in batches of 800 quads. Reports quads per second.
#include <benchmark/benchmark.h>

#include "look_at_particles.h"
#include "vyx/3d/register_3d.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// A colour per particle, from its index.
class CBenchColors : public CPSAttribMaker<CRGBA>
{
public:
	std::string getClassName() override { return "CPSBenchColors"; }
	void serial(IStream&) override {}
	CPSAttribMakerBase* clone() const override { return new CBenchColors; }
	// Must give the same colour as fill for the same index; the red wraps every 256 particles, so
	// index 300 gives 44.
	CRGBA get(CPSLocated*, uint32 index) override { return CRGBA(uint8(index), 128, 64, 255); }
	CRGBA get(const CPSEmitterState&) override { return CRGBA::White; }
	void* make(CPSLocated*, uint32 first, void* dest, uint32 stride, uint32 count, bool, uint32, bool) const override
	{
		// The three make methods differ only in the copies they ask of fill: 1, 4 or n. The source
		// step and the flags are ignored.
		fill(first, dest, stride, count, 1);
		return dest;
	}
	void make4(CPSLocated*, uint32 first, void* dest, uint32 stride, uint32 count, uint32) const override
	{
		fill(first, dest, stride, count, 4);
	}
	void makeN(CPSLocated*, uint32 first, void* dest, uint32 stride, uint32 count, uint32 n, uint32) const override
	{
		fill(first, dest, stride, count, n);
	}

private:
	static void fill(uint32 first, void* dest, uint32 stride, uint32 count, uint32 n)
	{
		auto* p = static_cast<uint8*>(dest);
		// Copies of one colour lie next to each other, stride bytes apart, so dest needs count * n
		// slots. With first = 254, count = 3 and n = 4, the reds are 254, 255 and 0, four times
		// each.
		for (uint32 k = 0; k < count; ++k)
			for (uint32 r = 0; r < n; ++r, p += stride)
				*reinterpret_cast<CRGBA*>(p) = CRGBA(uint8(first + k), 128, 64, 255);
	}
};

void BM_FaceLookAtDraw(benchmark::State& state)
{
	// The library may call this function several times while it settles the iteration count; the
	// static keeps the registration to one run.
	static const bool registered = []
	{
		registerSerial3d();
		return true;
	}();
	(void)registered;
	CDriverNull drv;
	if (!VXBENCH::openNullDriver(drv))
	{
		state.SkipWithError("no null driver");
		return;
	}
	// Declared after the driver it draws through, so it is destroyed first.
	VXBENCH::CLookAtParticles fx(drv, 10000);
	CPSLocated* loc = fx.Located;
	CPSFaceLookAt* la = fx.LookAt;
	la->setColorScheme(new CBenchColors);
	la->setAngle2D(17.f);
	// Lays the particles out on a 100 x 100 grid in x and z: particle 250 goes to (50, 10, 2).
	for (uint32 k = 0; k < 10000; ++k)
		loc->newElement(CVector(float(k % 100), 10.f, float(k / 100)));
	uint64 quads = 0;
	for (auto _ : state)
	{
		la->step(PSBlendRender);
		// Drops what the driver logged in each pass, so that it does not pile up over the run; the
		// clearing is part of the measured time.
		drv.clearLogs();
		quads += loc->getSize();
	}
	state.counters["quads/s"] = benchmark::Counter(double(quads), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FaceLookAtDraw)->Unit(benchmark::kMicrosecond);

} // namespace
