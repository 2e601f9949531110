// A WAV file in memory, then its samples converted to mono 16-bit (ADPCM decoded) and encoded
// back to ADPCM.
#include "fuzz_target.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/sound/driver/sound_driver.h"

using namespace VXMISC;
using namespace VXSOUND;
using namespace VYXFUZZ;

namespace
{

// Runs the three conversions as a chain in which each step takes only what the step before it
// produced. A refused input ends the run early, which is a normal outcome and not a failure.
void read(const uint8_t* data, size_t size)
{
	std::vector<uint8> samples;
	IBuffer::TBufferFormat format;
	uint8 channels = 0, bits = 0;
	uint32 rate = 0;
	// The format, channel count and bit depth filled in here describe the samples, so the
	// conversion below must get them unchanged.
	if (!IBuffer::readWav(data, uint32(size), samples, format, channels, bits, rate))
		return;
	std::vector<sint16> mono;
	if (!IBuffer::convertToMono16PCM(samples.data(), uint32(samples.size()), mono, format, channels, bits))
		return;
	std::vector<uint8> adpcm;
	IBuffer::convertMono16PCMToMonoADPCM(mono.data(), uint32(mono.size()), adpcm);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	// The samples are little-endian bytes. The first entry holds four 16-bit values: 0x10, 0x27 is
	// 0x2710, or 10000, and 0xF0, 0xD8 is -10000. The stereo 8-bit entry has six bytes, thus three
	// frames.
	struct CSeed
	{
		IBuffer::TBufferFormat Format;
		uint8 Channels, Bits;
		std::vector<uint8> Data;
	} all[] = {
	    {IBuffer::FormatPCM, 1, 16, {0, 0, 0x10, 0x27, 0xF0, 0xD8, 0x20, 0x4E}},
	    {IBuffer::FormatPCM, 2, 8, {128, 255, 0, 128, 64, 192}},
	    {IBuffer::FormatPCM, 1, 32, {0, 0, 1, 0, 0, 0, 0xFF, 0xFF}},
	    {IBuffer::FormatADPCM, 1, 16, {0x17, 0x3F, 0x80, 0x9A, 0x01}},
	};
	for (const CSeed& s : all)
	{
		CMemStream out(false);
		IBuffer::writeWav(s.Data.data(), uint32(s.Data.size()), s.Format, s.Channels, s.Bits, 22050, out);
		seeds.add(out);
	}
}

const CFuzzTarget target("wav", read, writeSeeds);

} // namespace
