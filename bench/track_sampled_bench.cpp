// Sampled tracks and the packed value coder: a rotation track of 300 keys evaluated across its
// range, and a list of 4096 16-bit indices packed and unpacked.
#include <benchmark/benchmark.h>

#include "vyx/3d/track_sampled_quat.h"
#include "vyx/3d/vector_packer.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;

namespace
{

void BM_TrackSampledQuatEval(benchmark::State& state)
{
	std::vector<uint16> times;
	std::vector<CQuat> keys;
	for (uint32 i = 0; i < 300; ++i)
	{
		// Times must fit 16 bits: the last is 598.
		times.push_back(uint16(i * 2));
		CQuat q;
		q.setAngleAxis(CVector(0.3f, 1.f, float(i % 7)), 0.05f * float(i));
		keys.push_back(q);
	}
	CTrackSampledQuat track;
	track.build(times, keys, 0.f, 20.f);
	CAnimatedValueSet values;
	float date = 0.f;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(&track.eval(date, values));
		// A sweep of 20 takes about 1,460 evaluations, nearly five per key, so neighbouring calls
		// often fall between the same two keys.
		date += 0.0137f;
		if (date > 20.f)
			date -= 20.f;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrackSampledQuatEval);

std::vector<uint16> indexList()
{
	// Mostly neighbouring indices with a jump now and then, as triangle lists are.
	VXMISC::CCrtRandom rnd;
	std::vector<uint16> v;
	uint32 x = 0;
	for (uint32 i = 0; i < 4096; ++i)
	{
		const uint32 r = uint32(rnd.next());
		// About one value in 16 jumps; the others stay or advance by 1 or 2. From x = 100, r = 33
		// keeps 100, r = 35 gives 102 and r = 32 jumps to 32. The modulo keeps x below 4096, so
		// the cast to 16 bits loses nothing.
		x = r % 16 == 0 ? r % 4096 : (x + r % 3) % 4096;
		v.push_back(uint16(x));
	}
	return v;
}

// Shared by the writing and reading benches, so both sides work from the same table.
const uint32 Widths[4] = {2, 4, 8, 16};

void BM_VectorPackerWrite(benchmark::State& state)
{
	std::vector<uint16> v = indexList();
	uint32 bytes = 0;
	for (auto _ : state)
	{
		VXMISC::CMemStream out(false);
		CVectorPacker().serialPackedVector16(v, out, Widths);
		// The input never changes, so the last length stands for all; compare it with 8192 bytes
		// unpacked.
		bytes = out.length();
		benchmark::DoNotOptimize(bytes);
	}
	state.SetItemsProcessed(state.iterations() * int64_t(v.size()));
	state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_VectorPackerWrite);

void BM_VectorPackerRead(benchmark::State& state)
{
	std::vector<uint16> v = indexList();
	VXMISC::CMemStream out(false);
	CVectorPacker().serialPackedVector16(v, out, Widths);
	for (auto _ : state)
	{
		VXMISC::CMemStream in(true);
		// The copy into a fresh stream is measured along with the unpacking.
		in.fillFrom(out.buffer(), out.length());
		std::vector<uint16> back;
		CVectorPacker().serialPackedVector16(back, in, Widths);
		benchmark::DoNotOptimize(back.data());
	}
	state.SetItemsProcessed(state.iterations() * int64_t(v.size()));
}
BENCHMARK(BM_VectorPackerRead);

} // namespace
