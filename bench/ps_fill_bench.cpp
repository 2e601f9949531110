// The fill loops of the blender schemes, in ns per particle, called with their input iterators
// over plain arrays of 10k and 100k particles (more than a located holds): the float and exact
// colour blenders' single, four-fold and N-fold fills for dates, random draws and a LOD input,
// each beside a loop that tests the mode for every particle; the sampled colour blender's direct
// path beside a plain loop copying its table entries; the integer blenders' single fills.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_int.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

constexpr uint32 MaxParticles = 100000;

// Dates in [0, 1) and positions whose LOD input spans [0, 1], the same for every run.
struct CInputs
{
	std::vector<float> Dates;
	std::vector<CVector> Positions;
	CVector LODVector{0.f, 0.01f, 0.f};
	float LODOffset = 0.f;
	CInputs() : Dates(MaxParticles), Positions(MaxParticles)
	{
		for (uint32 k = 0; k < MaxParticles; ++k)
		{
			Dates[k] = float(k % 1000) / 1000.f;
			Positions[k] = CVector(float(k % 7), float(k % 101), 1.f);
		}
	}
};
const CInputs& inputs()
{
	static const CInputs in;
	return in;
}

enum TInput
{
	Dates,
	Random,
	LOD
};

// Calls op with the iterator of the input over count particles, and whether it may pass 1.
template <class Op> void withInput(TInput input, uint32 count, Op op)
{
	const CInputs& in = inputs();
	if (input == Dates)
		op(CPSFloatInputIterator{in.Dates.data(), in.Dates.data() + count - 1}, false);
	else if (input == Random)
		op(CPSRandomInputIterator{}, true);
	else
		op(CPSLODInputIterator<CPSInputSource::InputLOD>{in.Positions.data(), in.Positions.data() + count - 1,
		                                                 in.LODVector, in.LODOffset},
		   false);
}

void setRate(benchmark::State& state, uint32 particles)
{
	state.SetItemsProcessed(int64_t(state.iterations()) * particles);
	state.counters["ns_per_particle"] = benchmark::Counter(
	    double(particles) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The loop the fills replace: the mode and the cycles tested again for every particle.
template <class S, class It>
void fillTestingEachParticle(const S& s, It it, uint8* dest, uint32 stride, uint32 count, uint32 copies,
                             bool inputMayExceedOne)
{
	const float nbCycles = s.getNbCycles();
	for (uint32 k = 0; k < count; ++k)
	{
		float u = it.get();
		if (nbCycles != 1.f)
			u *= nbCycles;
		if (nbCycles > 1.f || inputMayExceedOne)
			u = s.getClamping() ? (u > 1.f ? 1.f : u) : fractionalPart(u);
		const auto value = s.getFunctor()(u);
		for (uint32 r = 0; r < copies; ++r, dest += stride)
			std::memcpy(dest, &value, sizeof(value));
		it.advance();
	}
}

// range(0): the input (dates, random, LOD); range(1): 0 make, 1 make4, 2 makeN(3), 3 the loop
// testing each particle (one copy); range(2): the particle count.
template <class S> void fillBench(benchmark::State& state, const S& s)
{
	const TInput input = TInput(state.range(0));
	const int op = int(state.range(1));
	const uint32 count = uint32(state.range(2));
	using T = std::decay_t<decltype(s.getFunctor()(0.f))>;
	const uint32 copies = op == 1 ? 4 : op == 2 ? 3 : 1;
	std::vector<T> dest(size_t(count) * copies);
	for (auto _ : state)
	{
		withInput(input, count,
		          [&](auto it, bool mayExceedOne)
		          {
			          if (op == 0)
				          s.makeByIterator(it, dest.data(), sizeof(T), count, mayExceedOne, false);
			          else if (op == 1)
				          s.make4ByIterator(it, dest.data(), sizeof(T), count, mayExceedOne);
			          else if (op == 2)
				          s.makeNByIterator(it, dest.data(), sizeof(T), count, 3, mayExceedOne);
			          else
				          fillTestingEachParticle(s, it, reinterpret_cast<uint8*>(dest.data()), sizeof(T), count, 1,
				                                  mayExceedOne);
		          });
		benchmark::DoNotOptimize(dest.data());
		benchmark::ClobberMemory();
	}
	setRate(state, count);
}

void BM_FloatBlenderFill(benchmark::State& state)
{
	CPSFloatBlender s(0.5f, 2.f);
	fillBench(state, s);
}

void BM_ExactColourFill(benchmark::State& state)
{
	CPSColorBlenderExact s(CRGBA(255, 0, 10, 255), CRGBA(0, 255, 200, 0));
	fillBench(state, s);
}

void fillArgs(benchmark::internal::Benchmark* b)
{
	b->ArgNames({"input", "op", "particles"});
	for (int input : {Dates, Random, LOD})
		for (int op = 0; op < 4; ++op)
			for (int count : {10000, int(MaxParticles)})
				b->Args({input, op, count});
}

// range(0): 0 the scheme's direct path over dates, 1 a plain loop copying the table entries.
void BM_SampledColourDirect(benchmark::State& state)
{
	CPSColorBlender s(CRGBA(255, 0, 10, 255), CRGBA(0, 255, 200, 0));
	const CPSValueBlendSampleFuncRGBA& f = s.getFunctor();
	CRGBA table[65];
	for (uint i = 0; i <= 64; ++i)
		table[i] = f.getSample(i);
	const uint32 count = uint32(state.range(1));
	const float* dates = inputs().Dates.data();
	std::vector<CRGBA> dest(count);
	for (auto _ : state)
	{
		if (state.range(0) == 0)
			s.makeByIterator(CPSFloatInputIterator{dates, dates + count - 1}, dest.data(), sizeof(CRGBA), count, false,
			                 false);
		else
			for (uint32 k = 0; k < count; ++k)
				dest[k] = table[uint(dates[k] * 64.f)];
		benchmark::DoNotOptimize(dest.data());
		benchmark::ClobberMemory();
	}
	setRate(state, count);
}

// range(0): 0 signed, 1 unsigned; range(1): 0 dates (plain), 1 dates that may pass 1 (wrapped).
void BM_IntegerBlenderFill(benchmark::State& state)
{
	const float* dates = inputs().Dates.data();
	const bool wrapped = state.range(1) != 0;
	const uint32 count = MaxParticles;
	std::vector<uint32> dest(count);
	CPSIntBlender i(-1000, 1000000);
	CPSUIntBlender u(7, 4000000000u);
	for (auto _ : state)
	{
		const CPSFloatInputIterator it{dates, dates + count - 1};
		if (state.range(0) == 0)
			i.makeByIterator(it, dest.data(), 4, count, wrapped, false);
		else
			u.makeByIterator(it, dest.data(), 4, count, wrapped, false);
		benchmark::DoNotOptimize(dest.data());
		benchmark::ClobberMemory();
	}
	setRate(state, count);
}

} // namespace

BENCHMARK(BM_FloatBlenderFill)->Apply(fillArgs);
BENCHMARK(BM_ExactColourFill)->Apply(fillArgs);
BENCHMARK(BM_SampledColourDirect)->ArgNames({"plain", "particles"})->ArgsProduct({{0, 1}, {10000, int(MaxParticles)}});
BENCHMARK(BM_IntegerBlenderFill)->ArgNames({"unsigned", "wrapped"})->ArgsProduct({{0, 1}, {0, 1}});
