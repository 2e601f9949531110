// A float gradient scheme over a full located group: make, make4 and makeN per input kind, at
// source steps 1.0 and 0.5, in ns per value written.
#include <benchmark/benchmark.h>

#include <vector>

#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_attrib_maker_template.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

class CBenchGradient : public CPSAttribMakerT<float, CPSValueGradientFunc<float>>
{
public:
	CBenchGradient() : CPSAttribMakerT<float, CPSValueGradientFunc<float>>(1.f)
	{
		const float keys[] = {0.f, 1.f, 0.5f, 2.f};
		getFunctor().setValues(keys, 4, 64);
	}
	std::string getClassName() override { return "CBenchGradient"; }
	CPSAttribMakerBase* clone() const override { return new CBenchGradient(*this); }
};

// The largest group a located holds.
constexpr uint32 NbParticles = 65535;

struct CBenchSystem
{
	CParticleSystem Ps;
	CMatrix Sys;
	CPSLocated* Loc = new CPSLocated;
	CBenchSystem()
	{
		Ps.setSysMat(&Sys);
		Ps.attach(Loc);
		Loc->resize(NbParticles);
		for (uint32 k = 0; k < NbParticles; ++k)
			Loc->newElement(CVector(float(k % 97), float(k % 13), 1.f), CVector(0.f, float(k % 7), 1.f));
	}
	~CBenchSystem() { Ps.setSysMat(nullptr); }
};

// state.range(0): the input kind; range(1): 0 make, 1 make4, 2 makeN(3); range(2): 0x10000 or 0x8000.
void BM_FloatGradientScheme(benchmark::State& state)
{
	static CBenchSystem sys;
	CBenchGradient scheme;
	scheme.setInput({CPSInputSource::TInputKind(state.range(0)), 0});
	const int op = int(state.range(1));
	const uint32 step = uint32(state.range(2));
	const uint32 count = step == 0x10000 ? NbParticles : NbParticles * 2 - 2;
	const uint32 copies = op == 0 ? 1 : op == 1 ? 4 : 3;
	std::vector<float> dest(size_t(count) * copies);
	for (auto _ : state)
	{
		if (op == 0)
			scheme.make(sys.Loc, 0, dest.data(), sizeof(float), count, false, step);
		else if (op == 1)
			scheme.make4(sys.Loc, 0, dest.data(), sizeof(float), count, step);
		else
			scheme.makeN(sys.Loc, 0, dest.data(), sizeof(float), count, 3, step);
		benchmark::DoNotOptimize(dest.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * count * copies);
	state.counters["ns_per_value"] = benchmark::Counter(double(count) * copies * 1e-9,
	                                                    benchmark::Counter::kIsIterationInvariantRate |
	                                                        benchmark::Counter::kInvert);
}

void gradientArgs(benchmark::internal::Benchmark* b)
{
	b->ArgNames({"kind", "op", "step"});
	for (int kind = 0; kind < CPSInputSource::InputLast; ++kind)
		for (int op = 0; op < 3; ++op)
			for (int step : {0x10000, 0x8000})
				b->Args({kind, op, step});
}

} // namespace

BENCHMARK(BM_FloatGradientScheme)->Apply(gradientArgs);
