// Writes .sample_bank files for tests: each sample as mono 16-bit PCM and as ADPCM.
#ifndef VX_TEST_SOUND_SAMPLE_BANK_FILE_H
#define VX_TEST_SOUND_SAMPLE_BANK_FILE_H

#include <string>
#include <vector>

#include "vyx/misc/file.h"
#include "vyx/sound/driver/sound_driver.h"
#include "vyx/sound/sample_bank_header.h"

namespace VXTEST
{

struct CTestSample
{
	std::string Name; // as the builder stores it: the .wav file name
	std::vector<VXMISC::sint16> Pcm;
	VXMISC::uint32 Rate = 22050;
};

inline void writeSampleBank(const std::string& path, const std::vector<CTestSample>& samples)
{
	VXSOUND::CSampleBankHeader header;
	std::vector<VXMISC::uint8> data;
	for (const CTestSample& s : samples)
	{
		std::vector<VXMISC::uint8> adpcm;
		VXSOUND::IBuffer::convertMono16PCMToMonoADPCM(s.Pcm.data(), VXMISC::uint32(s.Pcm.size()), adpcm);
		header.addSample(s.Name, s.Rate, VXMISC::uint32(s.Pcm.size()), VXMISC::uint32(s.Pcm.size() * 2),
		                 VXMISC::uint32(adpcm.size()));
		const auto* pcm = reinterpret_cast<const VXMISC::uint8*>(s.Pcm.data());
		data.insert(data.end(), pcm, pcm + s.Pcm.size() * 2);
		data.insert(data.end(), adpcm.begin(), adpcm.end());
	}
	VXMISC::COFile out(path);
	header.serial(out);
	if (!data.empty())
		out.serialBuffer(data.data(), VXMISC::uint32(data.size()));
	out.close();
}

} // namespace VXTEST

#endif
