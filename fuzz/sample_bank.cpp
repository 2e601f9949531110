// A .sample_bank file: its header, then the sample blocks it points at, in both forms.
#include <cstdio>
#include <fstream>

#include "fuzz_target.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/sound/sample_bank_header.h"
#include "vyx/sound/u_audio_mixer.h"

using namespace VXMISC;
using namespace VXSOUND;
using namespace VYXFUZZ;

namespace
{

// The header, then the blocks of both forms as the bank's loading reads them.
void read(const uint8_t* data, size_t size)
{
	for (bool adpcm : {false, true})
	{
		CMemStream in(true);
		in.fillFrom(data, uint32(size));
		CSampleBankHeader header;
		header.serial(in);
		readSampleBankBlocks(in, header, adpcm, [](size_t, const std::vector<uint8>&) {});
	}
}

void writeWav(const std::string& file, const std::vector<uint8>& data, uint8 channels, uint8 bits)
{
	CMemStream out(false);
	IBuffer::writeWav(data.data(), uint32(data.size()), IBuffer::FormatPCM, channels, bits, 22050, out);
	std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.buffer()), out.length());
}

void writeSeeds(CFuzzSeeds& seeds)
{
	writeWav("fuzz_seed_a.wav", {0, 0, 0x10, 0x27, 0xF0, 0xD8, 0x20, 0x4E}, 1, 16);
	writeWav("fuzz_seed_b.wav", {128, 255, 0, 128, 64, 192, 1, 2}, 2, 8);
	const std::string path =
	    UAudioMixer::buildSampleBank(std::vector<std::string>{"fuzz_seed_a.wav", "fuzz_seed_b.wav"}, ".", "fuzz_seed");
	std::ifstream in(path, std::ios::binary);
	seeds.add(std::string(std::istreambuf_iterator<char>(in), {}));
	in.close();
	for (const char* f : {"fuzz_seed_a.wav", "fuzz_seed_b.wav", "fuzz_seed.sample_bank"})
		std::remove(f);
}

const CFuzzTarget target("sample_bank", read, writeSeeds);

} // namespace
