// The mixer's frame update with 32 tracks, 500 simple sources (32 on tracks, the others muted on
// their end events) and 2,000 events still to come, on the null sound driver.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/time_vx.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/group_controller.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/sound.h"

using namespace VXSOUND;
using namespace VXMISC;

namespace
{

struct CIdleEvent : CAudioMixerUser::IMixerEvent
{
	void onEvent() override {}
};

void BM_MixerUpdate(benchmark::State& state)
{
	CLibrary::addLibrarySearchPath(VYX_NULL_SOUND_DRIVER_DIR);
	std::unique_ptr<UAudioMixer> mixer(UAudioMixer::createAudioMixer());
	mixer->init(32, false, false, nullptr, false, ISoundDriver::DriverAuto, false, true);
	auto& m = static_cast<CAudioMixerUser&>(*mixer);

	// One hour of sound, so that nothing ends while the benchmark runs.
	std::unique_ptr<IBuffer> buffer(m.getSoundDriver()->createBuffer());
	buffer->setFormat(IBuffer::FormatPCM, 1, 8, 100);
	std::vector<uint8> bytes(360000, 0);
	buffer->fill(bytes.data(), uint32(bytes.size()));
	CSimpleSound sound;
	sound.setBuffer(buffer.get());
	sound.setGroupController(static_cast<CGroupController*>(m.getGroupController("sound:effects:game")));
	sound.setPriority(CSound::PriorityHigh);
	std::vector<USource*> sources;
	for (int i = 0; i < 500; ++i)
	{
		sources.push_back(mixer->createSource(&sound));
		sources.back()->play();
	}
	std::vector<CIdleEvent> events(2000);
	const sint64 later = CTime::getLocalTime() + 3600000;
	for (CIdleEvent& e : events)
		m.addEvent(&e, later);

	for (auto _ : state)
		m.update();
	state.counters["playing"] = double(m.getPlayingSourceCount());
	for (CIdleEvent& e : events)
		m.removeEvents(&e);
	for (USource* s : sources)
		delete s;
}
BENCHMARK(BM_MixerUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
