// Matrix products and point transforms: the state-bit fast paths against the full 4x4 product.
#include <benchmark/benchmark.h>

#include "vyx/misc/matrix.h"

using namespace VXMISC;

namespace
{
CMatrix makeKind(int kind)
{
	CMatrix m;
	switch (kind)
	{
		case 0: // translation only
			m.setPos(CVector(1, 2, 3));
			break;
		case 1: // rotation and translation
			m.rotateZ(0.3f);
			m.rotateX(-0.7f);
			m.setPos(CVector(1, 2, 3));
			break;
		case 2: // uniform scale
			m.setScale(2.f);
			break;
		default: // every part, the full product
		{
			const float v[16] = {1, 0.5f, -2, 0.25f, 3, 1, 0, -0.5f, 0, 2, 1, 0.75f, 7, -3, 2, 2};
			m.set(v);
			break;
		}
	}
	return m;
}

const char* const KindNames[] = {"translation", "rotation+translation", "uniform scale", "full"};

void BM_MatrixProduct(benchmark::State& state)
{
	const CMatrix a = makeKind(int(state.range(0))), b = makeKind(int(state.range(0)));
	CMatrix r;
	for (auto _ : state)
	{
		r.setMulMatrix(a, b);
		benchmark::DoNotOptimize(r);
	}
	state.SetLabel(KindNames[state.range(0)]);
}
BENCHMARK(BM_MatrixProduct)->DenseRange(0, 3);

void BM_MatrixInverse(benchmark::State& state)
{
	const CMatrix a = makeKind(int(state.range(0)));
	for (auto _ : state)
	{
		CMatrix r = a.inverted();
		benchmark::DoNotOptimize(r);
	}
	state.SetLabel(KindNames[state.range(0)]);
}
BENCHMARK(BM_MatrixInverse)->DenseRange(0, 3);

void BM_MatrixMulPoint(benchmark::State& state)
{
	const CMatrix a = makeKind(int(state.range(0)));
	CVector p(0.5f, 1.5f, -2.f);
	for (auto _ : state)
	{
		p = a.mulPoint(p);
		benchmark::DoNotOptimize(p);
	}
	state.SetLabel(KindNames[state.range(0)]);
}
BENCHMARK(BM_MatrixMulPoint)->DenseRange(0, 3);

// The full 4x4 product through the homogeneous path, for comparison with mulPoint.
void BM_MatrixMulVector4(benchmark::State& state)
{
	const CMatrix a = makeKind(int(state.range(0)));
	CVector4 p(0.5f, 1.5f, -2.f, 1.f);
	for (auto _ : state)
	{
		p = a * p;
		benchmark::DoNotOptimize(p);
	}
	state.SetLabel(KindNames[state.range(0)]);
}
BENCHMARK(BM_MatrixMulVector4)->DenseRange(0, 3);
} // namespace
