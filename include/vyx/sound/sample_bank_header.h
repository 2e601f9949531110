// The header of a .sample_bank file: per sample its file name, its counts and where its mono
// 16-bit and ADPCM data lie after the header.
#ifndef VX_SOUND_SAMPLE_BANK_HEADER_H
#define VX_SOUND_SAMPLE_BANK_HEADER_H

#include <functional>
#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IStream;
}

namespace VXSOUND
{

class CSampleBankHeader
{
public:
	static const VXMISC::uint32 CheckValue = 7;
	// Offsets are 32-bit and the reader opens files below 4 GiB: a bank file is at most this long.
	static constexpr VXMISC::uint64 MaxFileSize = 0xFFFFFFFFu;
	// A sample's mono 16-bit size is 32-bit: at most this many samples.
	static constexpr VXMISC::uint64 MaxNbSample = 0x7FFFFFFFu;

	// Offsets follow from the sizes already present.
	void addSample(const std::string& name, VXMISC::uint32 sampleRate, VXMISC::uint32 nbSample,
	               VXMISC::uint32 sizeMono16, VXMISC::uint32 sizeAdpcm);
	void removeLast();
	// The length of the bank file of this header and its samples' blocks, laid one after another.
	VXMISC::uint64 fileSize() const;
	// Reading throws EInvalidDataStream on another check value or vectors of unequal sizes.
	void serial(VXMISC::IStream& s);

	std::vector<std::string> Name;
	std::vector<VXMISC::uint32> NbSample;
	std::vector<VXMISC::uint32> SampleRate;
	std::vector<VXMISC::uint32> OffsetMono16;
	std::vector<VXMISC::uint32> OffsetAdpcm;
	std::vector<VXMISC::uint32> SizeMono16;
	std::vector<VXMISC::uint32> SizeAdpcm;
};

// Reads the block of every sample in one form (ADPCM or mono 16-bit PCM) from a stream placed
// right after the header, one reused block at a time, in sample order. Every block is checked
// to lie inside the stream before anything is read (EInvalidDataStream otherwise).
void readSampleBankBlocks(VXMISC::IStream& s, const CSampleBankHeader& header, bool adpcm,
                          const std::function<void(size_t index, const std::vector<VXMISC::uint8>& block)>& onSample);

} // namespace VXSOUND

#endif
