// A sampled track (its timing blocks and keys) read through a polymorphic pointer, evaluated,
// thinned and compressed.
#include <memory>

#include "fuzz_sampled_tracks.h"
#include "fuzz_target.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	// Has to come before the read, which can only build classes the stream knows.
	ensureSampledTrackClasses();
	CMemStream s(true);
	fillInput(s, data, size);
	std::unique_ptr<IStreamable> owner = readStreamable(s);
	IStreamable* object = owner.get();
	auto* track = dynamic_cast<CTrackSampledCommon*>(object);
	if (!track)
		return;
	CAnimatedValueSet values;
	const float begin = track->getBeginTime(), end = track->getEndTime();
	for (float t : {begin, end, (begin + end) / 2, begin - 1.f, end + 0.37f, -1e30f, 1e30f})
		track->eval(t, values);
	// Pass 0 gathers the headers and the number of keys; when it accepts the track, the pack is
	// sized from them before pass 1 fills it.
	CQuatHeaderCounter counter;
	if (track->applyTrackQuatHeaderCompressionPass0(counter))
	{
		CTrackSamplePack pack;
		pack.TrackHeaders.resize(uint32(counter.TrackHeaders.size()));
		for (uint32 i = 0; i < counter.TrackHeaders.size(); ++i)
			pack.TrackHeaders[i] = counter.TrackHeaders[i];
		pack.Times.resize(counter.NumKeys);
		pack.Keys.resize(counter.NumKeys);
		// The offset starts at 0 because this pack holds a single track.
		uint32 offset = 0;
		// The result may be null. It is declared after the pack and so destroyed before it, and it
		// is evaluated while the pack is still alive.
		std::unique_ptr<ITrack> small(track->applyTrackQuatHeaderCompressionPass1(offset, pack));
		if (small)
			for (float t : {begin, end, (begin + end) / 2, -1e30f})
				small->eval(t, values);
	}
	// Thinning changes the track itself, so it follows the compression, which thus works on the
	// keys as read.
	track->applySampleDivisor(3);
	track->eval((begin + end) / 2, values);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	for (bool loop : {true, false})
	{
		CTrackSampledQuat q;
		CQuat turn;
		turn.setAngleAxis(CVector(1, 0, 0), 2.f);
		// The gaps between keys are 2, 1 and 297 steps; the last is more than one byte can count.
		q.build({0, 2, 3, 300}, {CQuat::Identity, turn, turn, -turn}, 0.f, 3.f);
		q.setLoopMode(loop);
		CMemStream s;
		IStreamable* p = &q;
		s.serialIStreamable(p);
		seeds.add(s);

		CTrackSampledVector v;
		v.build({0, 1, 5}, {CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1)}, 1.f, 2.f);
		v.setLoopMode(loop);
		CMemStream t;
		// The pointer is reused, but the stream is new, so each seed holds exactly one track.
		p = &v;
		t.serialIStreamable(p);
		seeds.add(t);
	}
}

const CFuzzTarget target("track_sampled", read, writeSeeds);

} // namespace
