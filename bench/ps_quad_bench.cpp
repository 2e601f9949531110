// Face look-at particles drawn through the null driver: one located of 10,000 particles with a
// texture and a colour per particle, drawn in batches of 800 quads. Reports quads per second.
#include <benchmark/benchmark.h>

#include "driver_null.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/texture_mem.h"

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
	CRGBA get(CPSLocated*, uint32 index) override { return CRGBA(uint8(index), 128, 64, 255); }
	CRGBA get(const CPSEmitterState&) override { return CRGBA::White; }
	void* make(CPSLocated*, uint32 first, void* dest, uint32 stride, uint32 count, bool, uint32, bool) const override
	{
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
		for (uint32 k = 0; k < count; ++k)
			for (uint32 r = 0; r < n; ++r, p += stride)
				*reinterpret_cast<CRGBA*>(p) = CRGBA(uint8(first + k), 128, 64, 255);
	}
};

void BM_FaceLookAtDraw(benchmark::State& state)
{
	static const bool registered = []
	{
		registerSerial3d();
		return true;
	}();
	(void)registered;
	CDriverNull drv;
	if (!drv.init(0, nullptr) || !drv.setDisplay(0, CDisplayMode(64, 64, 32, true, false, 0, -1), true, true))
	{
		state.SkipWithError("no null driver");
		return;
	}
	CMatrix identity;
	CParticleSystem ps;
	ps.setDriver(&drv);
	ps.setSysMat(&identity);
	ps.setViewMatrix(CMatrix());
	auto* loc = new CPSLocated;
	ps.attach(loc);
	loc->resize(10000);
	auto* la = new CPSFaceLookAt(CTextureMem::getWhitePixelTexture());
	loc->bind(la);
	la->setColorScheme(new CBenchColors);
	la->setAngle2D(17.f);
	for (uint32 k = 0; k < 10000; ++k)
		loc->newElement(CVector(float(k % 100), 10.f, float(k / 100)));
	uint64 quads = 0;
	for (auto _ : state)
	{
		la->step(PSBlendRender);
		drv.clearLogs();
		quads += loc->getSize();
	}
	state.counters["quads/s"] = benchmark::Counter(double(quads), benchmark::Counter::kIsRate);
	ps.setSysMat(nullptr);
	ps.setDriver(nullptr);
	drv.release();
}
BENCHMARK(BM_FaceLookAtDraw)->Unit(benchmark::kMicrosecond);

} // namespace
