// The channel mixer of a 60-bone skeleton: position and rotation channels bound to key-framer
// tracks, evaluated with one slot (copies) and two slots (blends), as every frame asks.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "vyx/3d/animation_set.h"
#include "vyx/3d/channel_mixer.h"
#include "vyx/3d/track_keyframer.h"

using namespace VX3D;

namespace
{

class CBone : public IAnimatable
{
public:
	CAnimatedValueVector Pos;
	CAnimatedValueQuat Rot;
	CTrackDefaultVector DefPos;
	CTrackDefaultQuat DefRot;

	// Id 1 is the position and any other id the rotation; the name and default track lookups below
	// split the same way and must stay in step. The cast gives both branches a common pointer
	// type.
	IAnimatedValue* getValue(uint32 id) override { return id == 1 ? static_cast<IAnimatedValue*>(&Pos) : &Rot; }
	const char* getValueName(uint32 id) const override { return id == 1 ? "pos" : "rotquat"; }
	ITrack* getDefaultTrack(uint32 id) override { return id == 1 ? static_cast<ITrack*>(&DefPos) : &DefRot; }
	void registerToChannelMixer(CChannelMixer* mixer, const std::string& prefix) override
	{
		// The mixer finds a track by prefix plus value name, so "bone3." and "pos" must spell the
		// "bone3.pos" that makeAnimation() adds.
		addValue(mixer, 1, 0, prefix, false);
		addValue(mixer, 2, 0, prefix, false);
	}
};

constexpr int NumBones = 60;

CAnimation* makeAnimation(float phase)
{
	auto* animation = new CAnimation;
	for (int b = 0; b < NumBones; ++b)
	{
		const std::string prefix = "bone" + std::to_string(b) + ".";
		auto* pos = new CTrackKeyFramerLinearVector;
		auto* rot = new CTrackKeyFramerLinearQuat;
		for (int k = 0; k < 30; ++k)
		{
			CTrackKeyFramerLinearVector::TKey pk;
			// The phase sets the animations apart (z is 0 in one, 1 in the other), so that a blend
			// has differing values to mix.
			pk.Value = CVector(float(k), float(b), phase);
			pos->insertKey(pk, float(k) / 30.f);
			CTrackKeyFramerLinearQuat::TKey rk;
			rk.Value.setAngleAxis(CVector(0, 0, 1), phase + 0.1f * float(k));
			rot->insertKey(rk, float(k) / 30.f);
		}
		pos->enableLoop(true);
		rot->enableLoop(true);
		animation->addTrack(prefix + "pos", pos);
		animation->addTrack(prefix + "rotquat", rot);
	}
	return animation;
}

void BM_ChannelMixer60Bones(benchmark::State& state)
{
	// Set, mixer and bones are declared in this order so that they are destroyed in reverse: what
	// is registered or pointed to outlives its user where the mixer refers to the set.
	CAnimationSet set;
	set.addAnimation("walk", makeAnimation(0.f));
	set.addAnimation("run", makeAnimation(1.f));
	set.build();
	CChannelMixer mixer;
	mixer.setAnimationSet(&set);
	std::vector<std::unique_ptr<CBone>> bones;
	for (int b = 0; b < NumBones; ++b)
	{
		// Bones are held by pointer because they register themselves with the mixer: their
		// addresses must not change as the vector grows.
		bones.push_back(std::make_unique<CBone>());
		bones.back()->registerToChannelMixer(&mixer, "bone" + std::to_string(b) + ".");
	}
	const int slots = int(state.range(0));
	for (int s = 0; s < slots; ++s)
	{
		mixer.setSlotAnimation(uint32(s), uint32(s));
		// Weights are 1 and 2, so with two slots the second counts double.
		mixer.setSlotWeight(uint32(s), 1.f + float(s));
	}
	float date = 0.f;
	for (auto _ : state)
	{
		for (int s = 0; s < slots; ++s)
			mixer.setSlotTime(uint32(s), date);
		mixer.eval(false);
		benchmark::DoNotOptimize(bones[0]->Pos.Value);
		// The step is shorter than the 1/30 between keys, so most dates fall between two keys;
		// past the last key the tracks loop.
		date += 0.013f;
	}
	// An item is one channel: 60 bones with two each make 120 per evaluation, whatever the number
	// of slots.
	state.SetItemsProcessed(state.iterations() * NumBones * 2);
}
BENCHMARK(BM_ChannelMixer60Bones)->Arg(1)->Arg(2);

} // namespace
