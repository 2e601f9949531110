// Schemes over a full located group, in ns per value written: a float gradient's make, make4
// and makeN per input kind at source steps 1.0 and 0.5; operator trees of depth 1 to 3 with
// blender or memory leaves; colour make4 at a vertex stride; the plane-basis blender, gradient
// and spinner per particle; the follow-speed basis with and without projection.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_attrib_maker_template.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_plane_basis_maker.h"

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
	state.counters["ns_per_value"] = benchmark::Counter(
	    double(count) * copies * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void gradientArgs(benchmark::internal::Benchmark* b)
{
	b->ArgNames({"kind", "op", "step"});
	for (int kind = 0; kind < CPSInputSource::InputLast; ++kind)
		for (int op = 0; op < 3; ++op)
			for (int step : {0x10000, 0x8000})
				b->Args({kind, op, step});
}

void setRate(benchmark::State& state, uint32 values)
{
	state.SetItemsProcessed(int64_t(state.iterations()) * values);
	state.counters["ns_per_value"] = benchmark::Counter(
	    double(values) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A full tree of operators (add, then modulate, then subtract) over blender or memory leaves.
CPSAttribMaker<float>* floatTree(int depth, bool memoryLeaves)
{
	if (depth == 0)
	{
		auto* blender = new CPSFloatBlender(0.5f, 2.f);
		if (!memoryLeaves)
			return blender;
		auto* memory = new CPSFloatMemory;
		memory->setScheme(blender);
		return memory;
	}
	auto* op = new CPSFloatBinOp;
	op->setOp(depth == 1 ? CPSBinOp::add : depth == 2 ? CPSBinOp::modulate : CPSBinOp::subtract);
	op->setArg(0, floatTree(depth - 1, memoryLeaves));
	op->setArg(1, floatTree(depth - 1, memoryLeaves));
	return op;
}

// state.range(0): the depth; range(1): memory leaves.
void BM_FloatBinOpTree(benchmark::State& state)
{
	static CBenchSystem sys;
	std::unique_ptr<CPSAttribMaker<float>> tree(floatTree(int(state.range(0)), state.range(1) != 0));
	if (tree->hasMemory())
	{
		tree->resize(NbParticles, 0);
		CPSEmitterState emitter;
		emitter.EmitterLocated = sys.Loc;
		for (uint32 k = 0; k < NbParticles; ++k)
			tree->newElement(emitter);
	}
	std::vector<float> dest(NbParticles);
	for (auto _ : state)
	{
		tree->make(sys.Loc, 0, dest.data(), sizeof(float), NbParticles);
		benchmark::DoNotOptimize(dest.data());
		benchmark::ClobberMemory();
	}
	setRate(state, NbParticles);
}

// A colour gradient's make4 into a vertex of 32 bytes; range(0): 0 or 1, the colour type.
void BM_ColorGradientMake4(benchmark::State& state)
{
	static CBenchSystem sys;
	const CRGBA keys[] = {CRGBA(255, 0, 0, 255), CRGBA(0, 255, 0, 128), CRGBA(0, 0, 255, 0)};
	CPSColorGradient scheme(keys, 3, 32);
	scheme.setColorType(CVertexBuffer::TVertexColorFormat(state.range(0)));
	const uint32 stride = 32;
	std::vector<uint8> vertices(size_t(NbParticles) * 4 * stride);
	for (auto _ : state)
	{
		scheme.make4(sys.Loc, 0, vertices.data(), stride, NbParticles);
		benchmark::DoNotOptimize(vertices.data());
		benchmark::ClobberMemory();
	}
	setRate(state, NbParticles * 4);
}

// range(0): 0 blender, 1 gradient, 2 spinner; one basis per particle.
void BM_PlaneBasisScheme(benchmark::State& state)
{
	static CBenchSystem sys;
	std::unique_ptr<CPSAttribMaker<CPlaneBasis>> scheme;
	if (state.range(0) == 0)
		scheme = std::make_unique<CPSPlaneBasisBlender>();
	else if (state.range(0) == 1)
		scheme = std::make_unique<CPSPlaneBasisGradient>();
	else
	{
		auto spinner = std::make_unique<CPSBasisSpinner>();
		spinner->getFunctor().setNumSamples(64);
		scheme = std::move(spinner);
	}
	std::vector<CPlaneBasis> dest(NbParticles);
	for (auto _ : state)
	{
		scheme->make(sys.Loc, 0, dest.data(), sizeof(CPlaneBasis), NbParticles);
		benchmark::DoNotOptimize(dest.data());
		benchmark::ClobberMemory();
	}
	setRate(state, NbParticles);
}

// range(0): the projection plane (0 none).
void BM_PlaneBasisFollowSpeed(benchmark::State& state)
{
	static CBenchSystem sys;
	CPSPlaneBasisFollowSpeed scheme;
	scheme.setProjectionPlane(CPSPlaneBasisFollowSpeed::TProjectionPlane(state.range(0)));
	std::vector<CPlaneBasis> dest(NbParticles);
	for (auto _ : state)
	{
		scheme.make(sys.Loc, 0, dest.data(), sizeof(CPlaneBasis), NbParticles);
		benchmark::DoNotOptimize(dest.data());
		benchmark::ClobberMemory();
	}
	setRate(state, NbParticles);
}

} // namespace

BENCHMARK(BM_FloatGradientScheme)->Apply(gradientArgs);
BENCHMARK(BM_FloatBinOpTree)->ArgNames({"depth", "memory"})->ArgsProduct({{1, 2, 3}, {0, 1}});
BENCHMARK(BM_ColorGradientMake4)->ArgName("type")->Arg(0)->Arg(1);
BENCHMARK(BM_PlaneBasisScheme)->ArgName("scheme")->DenseRange(0, 2);
BENCHMARK(BM_PlaneBasisFollowSpeed)->ArgName("plane")->Arg(0)->Arg(1);
