// An Ogg Vorbis file in a memory stream, decoded to its end, then once more looping.
#include "fuzz_ogg.h"
#include "fuzz_target.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/sound/audio_decoder.h"

#include <memory>

using namespace VXMISC;
using namespace VXSOUND;
using namespace VYXFUZZ;

namespace
{

void decode(const uint8_t* data, size_t size, bool loop)
{
	CMemStream stream(true);
	stream.fillFrom(data, uint32(size));
	std::unique_ptr<IAudioDecoder> decoder(IAudioDecoder::createAudioDecoder("ogg", &stream, loop));
	if (!decoder)
		return;
	decoder->getChannels();
	decoder->getSamplesPerSec();
	decoder->getLength();
	std::vector<uint8> buffer(8192);
	// Bounded: a looping decoder never ends by itself.
	for (int i = 0; i < 64 && !decoder->isMusicEnded(); ++i)
		decoder->getNextBytes(buffer.data(), 4096, 8192);
}

void read(const uint8_t* data, size_t size)
{
	decode(data, size, false);
	decode(data, size, true);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add(encodeOgg(1, 8000, 0.05));
	seeds.add(encodeOgg(2, 11025, 0.1, {{"title", "tone"}, {"artist", "test"}}));
}

const CFuzzTarget target("vorbis", read, writeSeeds);

} // namespace
