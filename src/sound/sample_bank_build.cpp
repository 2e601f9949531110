// Building .sample_bank files from WAV directories and keeping a bank directory in step.
#include <algorithm>
#include <cinttypes>
#include <set>

#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/string_common.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/group_controller_root.h"
#include "vyx/sound/sample_bank_header.h"
#include "vyx/sound/sound_bank.h"

using namespace VXMISC;

namespace VXSOUND
{

void CSampleBankHeader::addSample(const std::string& name, uint32 sampleRate, uint32 nbSample, uint32 sizeMono16,
                                  uint32 sizeAdpcm)
{
	const uint32 offset = OffsetAdpcm.empty() ? 0 : OffsetAdpcm.back() + SizeAdpcm.back();
	Name.push_back(name);
	NbSample.push_back(nbSample);
	SampleRate.push_back(sampleRate);
	OffsetMono16.push_back(offset);
	OffsetAdpcm.push_back(offset + sizeMono16);
	SizeMono16.push_back(sizeMono16);
	SizeAdpcm.push_back(sizeAdpcm);
}

void CSampleBankHeader::removeLast()
{
	Name.pop_back();
	NbSample.pop_back();
	SampleRate.pop_back();
	OffsetMono16.pop_back();
	OffsetAdpcm.pop_back();
	SizeMono16.pop_back();
	SizeAdpcm.pop_back();
}

uint64 CSampleBankHeader::fileSize() const
{
	// The check value, seven counts, each name's length and bytes, six 32-bit values a sample.
	uint64 size = 4 + 7 * 4 + uint64(Name.size()) * 6 * 4;
	for (const std::string& name : Name)
		size += 4 + name.size();
	// The blocks follow one another; summed in 64 bits, past where the offsets wrap.
	for (size_t i = 0; i < SizeMono16.size() && i < SizeAdpcm.size(); ++i)
		size += uint64(SizeMono16[i]) + SizeAdpcm[i];
	return size;
}

void CSampleBankHeader::serial(IStream& s)
{
	uint32 check = CheckValue;
	s.serial(check);
	if (s.isReading() && check != CheckValue)
		throw EInvalidDataStream(s, "Invalid data format");
	s.serialCont(Name);
	s.serialCont(SampleRate);
	s.serialCont(NbSample);
	s.serialCont(OffsetMono16);
	s.serialCont(OffsetAdpcm);
	s.serialCont(SizeMono16);
	s.serialCont(SizeAdpcm);
	if (s.isReading())
	{
		const size_t n = Name.size();
		if (SampleRate.size() != n || NbSample.size() != n || OffsetMono16.size() != n || OffsetAdpcm.size() != n ||
		    SizeMono16.size() != n || SizeAdpcm.size() != n)
			throw EInvalidDataStream(s, "Invalid data format");
	}
}

void readSampleBankBlocks(IStream& s, const CSampleBankHeader& header, bool adpcm,
                          const std::function<void(size_t index, const std::vector<uint8>& block)>& onSample)
{
	const uint64 dataStart = uint64(s.getPos());
	const uint64 streamSize = s.getStreamSize();
	const size_t count = header.Name.size();
	const std::vector<uint32>& offsets = adpcm ? header.OffsetAdpcm : header.OffsetMono16;
	const std::vector<uint32>& sizes = adpcm ? header.SizeAdpcm : header.SizeMono16;
	if (offsets.size() < count || sizes.size() < count)
		throw EInvalidDataStream(s, "Invalid data format");
	for (size_t i = 0; i < count; ++i)
		if (dataStart + offsets[i] + sizes[i] > streamSize)
			throw EInvalidDataStream(s, "Sample block past the end of the file");
	std::vector<uint8> block;
	for (size_t i = 0; i < count; ++i)
	{
		block.resize(sizes[i]);
		// A place past 2 GiB is reached in steps a signed 32-bit seek can take.
		uint64 rest = dataStart + offsets[i];
		const uint32 stepMax = 0x7FFFFFFFu;
		bool placed = s.seek(sint32(std::min<uint64>(rest, stepMax)), IStream::begin);
		for (rest -= std::min<uint64>(rest, stepMax); placed && rest; rest -= std::min<uint64>(rest, stepMax))
			placed = s.seek(sint32(std::min<uint64>(rest, stepMax)), IStream::current);
		if (!placed)
			throw EInvalidDataStream(s, "Sample block past the end of the file");
		if (sizes[i])
			s.serialBuffer(block.data(), sizes[i]);
		onSample(i, block);
	}
}

namespace
{

// The files of a directory, not recursive, sorted byte-wise.
std::vector<std::string> listFiles(const std::string& dir)
{
	std::vector<std::string> files;
	CPath::listPathContent(dir, false, false, true, files);
	std::sort(files.begin(), files.end());
	return files;
}

// True when the first occurrence of ext ends the file name of the path (its folders may hold it).
bool endsWithFirst(const std::string& path, const std::string& ext)
{
	const std::string name = CFile::getFilename(path);
	const size_t pos = name.find(ext);
	return pos != std::string::npos && pos + ext.size() == name.size();
}

// The last component of a directory path.
std::string lastComponent(std::string dir)
{
	if (!dir.empty() && dir.back() == '/')
		dir.pop_back();
	const size_t pos = dir.rfind('/');
	return pos == std::string::npos ? dir : dir.substr(pos + 1);
}

// True when every sample's blocks, both forms, lie inside a file of that size.
bool blocksFit(const CSampleBankHeader& header, uint64 dataStart, uint64 fileSize)
{
	for (size_t i = 0; i < header.Name.size(); ++i)
		if (dataStart + header.OffsetMono16[i] + header.SizeMono16[i] > fileSize ||
		    dataStart + header.OffsetAdpcm[i] + header.SizeAdpcm[i] > fileSize)
			return false;
	return true;
}

// True when the bank file no longer matches the WAV files of its directory.
bool isBankOutdated(const std::string& bankFile, const std::string& dir)
{
	try
	{
		CSampleBankHeader header;
		{
			CIFile ifile;
			if (!ifile.open(bankFile))
				return true;
			header.serial(ifile);
			// A file cut short after its header holds blocks the load would refuse.
			if (!blocksFit(header, uint64(ifile.getPos()), CFile::getFileSize(bankFile)))
				return true;
		}
		const std::vector<std::string> files = listFiles(dir);
		const uint32 bankDate = CFile::getFileModificationDate(bankFile);
		// A directory with another number of files than the header's names (a file added, removed,
		// or one that is no sample) is left alone, unless a sample the bank holds was replaced since
		// or a WAV it does not hold (one it left out, saved again, or one added) is newer than it.
		if (files.size() != header.Name.size())
		{
			const std::set<std::string> held(header.Name.begin(), header.Name.end());
			for (const std::string& file : files)
				if ((held.count(CFile::getFilename(file)) || endsWithFirst(file, ".wav")) &&
				    !(CFile::getFileModificationDate(file) < bankDate))
					return true;
			return false;
		}
		for (size_t j = 0; j < files.size(); ++j)
		{
			if (CFile::getFilename(files[j]) != header.Name[j])
				return true;
			if (!(CFile::getFileModificationDate(files[j]) < bankDate))
				return true;
		}
		return false;
	}
	catch (const Exception&)
	{
		return true;
	}
}

// Why the converter refused a WAV's samples, from what its 'fmt ' chunk gives.
std::string unconvertedReason(IBuffer::TBufferFormat format, uint8 channels, uint8 bits, size_t size)
{
	if (format == 0xFFFE)
		return "it is an extensible WAV (format tag 0xFFFE)";
	if (format == 3)
		return "its samples are floating-point";
	if (format != IBuffer::FormatPCM && format != IBuffer::FormatADPCM)
		return toString("its format tag is %u", uint32(format));
	if (channels == 0)
		return "its 'fmt ' chunk gives 0 channels";
	if (bits == 0)
		return "its 'fmt ' chunk gives 0 bits per sample";
	if (size == 0)
		return "its 'data' chunk is empty";
	return toString("its samples are %u-bit PCM", uint32(bits));
}

} // namespace

std::string UAudioMixer::buildSampleBank(const std::vector<std::string>& sampleList, const std::string& bankDir,
                                         const std::string& bankName)
{
	const size_t n = sampleList.size();
	CSampleBankHeader header;
	std::vector<std::vector<sint16>> mono16Buffers(n);
	std::vector<std::vector<uint8>> adpcmBuffers(n);
	for (size_t j = 0; j < n; ++j)
	{
		const std::string fileName = CFile::getFilename(sampleList[j]);
		vxdebug("  Adding sample [%s] into bank", fileName.c_str());
		std::vector<uint8> samples;
		IBuffer::TBufferFormat format;
		uint8 channels = 0, bits = 0;
		uint32 rate = 0;
		bool read = false;
		std::string why;
		try
		{
			read = IBuffer::readWavFile(sampleList[j], samples, format, channels, bits, rate, &why);
		}
		catch (const Exception& e)
		{
			why = e.what();
		}
		if (!read)
		{
			vxwarning("    IBuffer::readWav returned false: %s is left out of the sample bank: %s",
			          sampleList[j].c_str(), why.c_str());
			continue;
		}
		if (!why.empty())
			vxwarning("    %s is kept cut short: %s", sampleList[j].c_str(), why.c_str());
		// The driver plays rates of 1 Hz up to its signed 32-bit bound; 0 gives a sample no length.
		if (rate == 0 || rate > 0x7FFFFFFFu)
		{
			vxwarning("    %s is left out of the sample bank: its 'fmt ' chunk gives a sample rate of %u, which cannot "
			          "be played",
			          sampleList[j].c_str(), rate);
			continue;
		}
		// The bank's sizes and offsets are 32-bit: a longer sample is refused, not cut.
		const uint64 count64 = IBuffer::mono16Count(uint64(samples.size()), format, channels, bits);
		if (count64 > CSampleBankHeader::MaxNbSample)
		{
			vxwarning("    %s is left out of the sample bank %s: its %" PRIu64 " samples are more than the %" PRIu64
			          " a sample bank keeps",
			          sampleList[j].c_str(), bankName.c_str(), count64, CSampleBankHeader::MaxNbSample);
			continue;
		}
		std::vector<sint16> mono16Data;
		if (!IBuffer::convertToMono16PCM(samples.data(), uint32(samples.size()), mono16Data, format, channels, bits))
		{
			vxwarning("    IBuffer::convertToMono16PCM returned false: %s is left out of the sample bank: %s (a sample "
			          "bank keeps 8-, 16- and 32-bit integer PCM)",
			          sampleList[j].c_str(), unconvertedReason(format, channels, bits, samples.size()).c_str());
			continue;
		}
		std::vector<uint8> adpcmData;
		if (!IBuffer::convertMono16PCMToMonoADPCM(mono16Data.data(), uint32(mono16Data.size()), adpcmData))
		{
			vxwarning("    IBuffer::convertMono16PCMToMonoADPCM returned false");
			continue;
		}
		// A sample of an odd count is ordinary input, kept whole in 16 bits; its ADPCM drops the last.
		vxassert(adpcmData.size() == mono16Data.size() / 2);
		const uint32 count = uint32(mono16Data.size());
		const uint32 adpcmSize = uint32(adpcmData.size());
		header.addSample(fileName, rate, count, count * 2, adpcmSize);
		if (header.fileSize() > CSampleBankHeader::MaxFileSize)
		{
			header.removeLast();
			vxwarning("    %s is left out of the sample bank %s: it would make the bank file of the folder %s longer "
			          "than %" PRIu64 " bytes, what a sample bank's 32-bit offsets address",
			          sampleList[j].c_str(), bankName.c_str(), CFile::getPath(sampleList[j]).c_str(),
			          CSampleBankHeader::MaxFileSize);
			continue;
		}
		mono16Buffers[j] = std::move(mono16Data);
		adpcmBuffers[j] = std::move(adpcmData);
	}
	if (header.Name.empty())
		return std::string();

	const std::string path = CPath::normalizePath(bankDir, true) + bankName + ".sample_bank";
	COFile out;
	if (!out.open(path, false, false, true))
	{
		vxwarning("Can't open the sample bank file %s for writing", path.c_str());
		return std::string();
	}
	try
	{
		vxassert(mono16Buffers.size() == adpcmBuffers.size());
		header.serial(out);
		for (size_t j = 0; j < n; ++j)
		{
			// The data is little-endian 16-bit PCM.
			std::vector<uint8> bytes(mono16Buffers[j].size() * 2);
			for (size_t i = 0; i < mono16Buffers[j].size(); ++i)
			{
				const uint16 v = uint16(mono16Buffers[j][i]);
				bytes[2 * i] = uint8(v & 0xFF);
				bytes[2 * i + 1] = uint8(v >> 8);
			}
			if (!bytes.empty())
				out.serialBuffer(bytes.data(), uint32(bytes.size()));
			if (!adpcmBuffers[j].empty())
				out.serialBuffer(adpcmBuffers[j].data(), uint32(adpcmBuffers[j].size()));
		}
		out.close();
	}
	catch (const Exception& e)
	{
		vxwarning("Can't write the sample bank file %s: %s", path.c_str(), e.what());
		return std::string();
	}
	return path;
}

std::string UAudioMixer::buildSampleBank(const std::string& wavDir, const std::string& bankDir,
                                         const std::string& bankName)
{
	std::vector<std::string> wavs;
	for (const std::string& file : listFiles(wavDir))
		if (endsWithFirst(file, ".wav"))
			wavs.push_back(file);
		else if (endsWithFirst(toLower(file), ".wav"))
			vxwarning("    %s is not taken into the sample bank %s: a sample's extension is .wav, in small letters",
			          file.c_str(), bankName.c_str());
	return buildSampleBank(wavs, bankDir, bankName);
}

std::string UAudioMixer::buildSoundBank(const std::string& packedSheetDir)
{
	CGroupControllerRoot* root = nullptr;
	if (!CGroupControllerRoot::isInitialized())
		root = new CGroupControllerRoot();
	const std::string dir = CPath::normalizePath(packedSheetDir, true);
	{
		CSoundBank bank;
		bank.load(dir, true);
	}
	delete root;
	return dir + "sounds.packed_sheets";
}

void CAudioMixerUser::buildSampleBankList()
{
	std::vector<std::string> dirs;
	CPath::listPathContent(_SampleWavPath, false, true, false, dirs);
	dirs.erase(std::remove(dirs.begin(), dirs.end(), std::string()), dirs.end());
	// Both lists in the order of their bank names, which the merge below compares: by whole
	// paths, "walk.x/" sorts before "walk/" but "walk.x.sample_bank" after "walk.sample_bank".
	std::sort(dirs.begin(), dirs.end(),
	          [](const std::string& a, const std::string& b) { return lastComponent(a) < lastComponent(b); });
	for (const std::string& d : dirs)
		vxdebug("Found sample bank dir [%s]", d.c_str());

	std::vector<std::string> banks;
	for (const std::string& file : listFiles(_SampleBankPath))
		if (endsWithFirst(file, ".sample_bank"))
		{
			banks.push_back(file);
			vxdebug("Found sample bank file [%s]", file.c_str());
		}
	std::stable_sort(banks.begin(), banks.end(),
	                 [](const std::string& a, const std::string& b)
	                 { return CFile::getFilenameWithoutExtension(a) < CFile::getFilenameWithoutExtension(b); });

	for (size_t i = 0; i < dirs.size();)
	{
		const std::string bankName = lastComponent(dirs[i]);
		const std::string bankFile = i < banks.size() ? banks[i] : std::string();
		const std::string fileName = CFile::getFilenameWithoutExtension(bankFile);
		if (bankFile.empty() || fileName > bankName)
		{
			vxinfo("Compiling sample bank [%s]", bankName.c_str());
			const std::string path = buildSampleBank(dirs[i], _SampleBankPath, bankName);
			if (banks.size() < i)
				banks.resize(i);
			banks.insert(banks.begin() + std::ptrdiff_t(i), path);
			++i;
		}
		else if (fileName < bankName)
		{
			vxinfo("Removing sample bank file [%s]", bankName.c_str());
			CFile::deleteFile(bankFile);
			banks.erase(banks.begin() + std::ptrdiff_t(i));
		}
		else if (isBankOutdated(bankFile, dirs[i]))
		{
			vxinfo("Need to update bank file [%s]", bankName.c_str());
			CFile::deleteFile(bankFile);
			banks.erase(banks.begin() + std::ptrdiff_t(i));
		}
		else
			++i;
	}
	// Bank files past the last directory have lost theirs. Only bank files are ever deleted.
	for (size_t i = dirs.size(); i < banks.size(); ++i)
		if (!banks[i].empty() && endsWithFirst(banks[i], ".sample_bank"))
			CFile::deleteFile(banks[i]);

	if (!CPath::getInstance().isMemoryCompressed())
		CPath::addSearchPath(_SampleBankPath, false, true);
}

} // namespace VXSOUND
