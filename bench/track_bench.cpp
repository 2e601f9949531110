// Key-framer track evaluation: TCB rotations (squad with ease) and Bezier curves, per evaluation
// at dates that sweep the keys, as the channel mixer asks every frame.
#include <benchmark/benchmark.h>

#include "vyx/3d/track_keyframer.h"

using namespace VX3D;

namespace
{

// Puts key i at time i, so 8 keys stand at 0 to 7. makeKey depends on the index alone, which gives
// each run the same track.
template <class TTrack, class F> void fill(TTrack& track, int keys, F makeKey)
{
	for (int i = 0; i < keys; ++i)
		track.insertKey(makeKey(i), float(i));
	track.enableLoop(true);
}

template <class TTrack> void runTrack(benchmark::State& state, TTrack& track)
{
	CAnimatedValueSet values;
	const float end = track.getEndTime();
	// Not a divisor of the key spacing, so dates fall at varying places between keys. With an end
	// of 7, the 19th step reaches 7.03 and wraps to 0.03, and the next sweep is shifted.
	const float step = 0.37f;
	float date = 0.f;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(&track.eval(date, values));
		date += step;
		if (date > end)
			date -= end;
	}
	state.SetItemsProcessed(state.iterations());
}

void BM_TrackTCBQuat(benchmark::State& state)
{
	CTrackKeyFramerTCBQuat track;
	fill(track, int(state.range(0)),
	     [](int i)
	     {
		     CKeyTCB<CAngleAxis> k;
		     // Axes repeat every 3 keys and angles every 5, so the pair repeats after 15.
		     k.Value = CAngleAxis(CVector(float(i % 3), 1.f, 0.5f), 0.3f + 0.1f * float(i % 5));
		     k.Tension = 0.2f;
		     k.LeaveEase = 0.3f;
		     k.ArriveEase = 0.2f;
		     return k;
	     });
	runTrack(state, track);
}
BENCHMARK(BM_TrackTCBQuat)->Arg(8)->Arg(64);

void BM_TrackBezierQuat(benchmark::State& state)
{
	CTrackKeyFramerBezierQuat track;
	fill(track, int(state.range(0)),
	     [](int i)
	     {
		     CKeyBezier<CQuat> k;
		     // The angle keeps growing, 25.2 radians at key 63, while the axis alternates between
		     // two directions.
		     k.Value.setAngleAxis(CVector(1.f, float(i % 2), 0.f), 0.4f * float(i));
		     return k;
	     });
	runTrack(state, track);
}
BENCHMARK(BM_TrackBezierQuat)->Arg(8)->Arg(64);

void BM_TrackBezierVector(benchmark::State& state)
{
	CTrackKeyFramerBezierVector track;
	fill(track, int(state.range(0)),
	     [](int i)
	     {
		     CKeyBezier<CVector> k;
		     k.Value = CVector(float(i), float(i % 3), -float(i));
		     k.InTangent = CVector(1.f, 0.f, -1.f);
		     k.OutTangent = CVector(1.f, 0.5f, -1.f);
		     return k;
	     });
	runTrack(state, track);
}
BENCHMARK(BM_TrackBezierVector)->Arg(8)->Arg(64);

} // namespace
