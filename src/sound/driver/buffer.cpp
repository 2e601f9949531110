// The buffer's own codecs: WAV in memory, PCM and ADPCM to mono 16-bit, the IMA ADPCM coder, and
// the compact sample formats.
#include <cstring>

#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/string_common.h"
#include "vyx/sound/driver/sound_driver.h"

using namespace VXMISC;

namespace VXSOUND
{

namespace
{

// Quantiser steps of the IMA ADPCM coder, from 7 for quiet passages to 32767 for the steepest. An
// index must lie in 0 to 88, which clampIndex ensures after each change.
const sint16 StepTable[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
                              25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
                              88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
                              307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
                              1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
                              3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
                              12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// How far a 4-bit code moves the step index. Magnitudes 0 to 3 shrink the step by one entry, 4 to
// 7 raise it by 2 to 8; the sign bit does not matter, hence two equal halves.
const sint8 IndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Assembled byte by byte as little-endian, so neither the alignment of p nor the host's byte order
// matters.
uint32 read32(const uint8* p)
{
	return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}
uint16 read16(const uint8* p)
{
	return uint16(p[0] | p[1] << 8);
}

// The chunk of an identifier in a chunk list, or false. Positions are 64-bit: declared sizes
// cannot wrap the walk, and a header is looked at only when all of it lies in the list. The list
// is walked with odd chunks followed at once by the next, then with the pad byte RIFF puts after
// them, so that files of either kind find their chunks.
bool findChunk(const uint8* list, uint64 listSize, const char* id, uint64& dataPos, uint32& dataSize)
{
	// After a 5-byte chunk at 0, the first pass looks for the next header at 13, the second at 14.
	// Chunks of even size lie alike in both.
	for (const uint64 pad : {0u, 1u})
	{
		uint64 p = 0;
		// The comparison is strict: a header that ends exactly at the list's end, an empty last
		// chunk, is not found.
		while (p + 8 < listSize)
		{
			const uint32 size = read32(list + p + 4);
			if (std::memcmp(list + p, id, 4) == 0)
			{
				// The position counts from the start of the list, and the size is only the
				// declared one: the caller must hold it against the input.
				dataPos = p + 8;
				dataSize = size;
				return true;
			}
			p += 8 + uint64(size) + (size & pad);
		}
	}
	return false;
}

int clampIndex(int index)
{
	return index < 0 ? 0 : (index > 88 ? 88 : index);
}

// A WAV in memory: its format, and where its data chunk lies in the input (cut at the input's
// end). Each refusal is one warning, logged as the caller's and kept in why.
bool parseWav(const uint8* wav, uint32 size, IBuffer::TBufferFormat& format, uint8& channels, uint8& bitsPerSample,
              uint32& frequency, uint64& dataStart, uint32& dataLength, std::string* why, const char* function)
{
	// Returns false so that a check can log and leave in one statement. The line and function are
	// passed in, so the log points at the failed check and the public method.
	auto refuse = [why, function](int line, const char* text)
	{
		VXMISC::logLineAt(VXMISC::CLog::LOG_WARNING, line, __FILE__, function, "%s", text);
		if (why)
			*why = text;
		return false;
	};
	if (!wav || size < 8 || std::memcmp(wav, "RIFF", 4) != 0)
		return refuse(__LINE__, "WAV: Cannot find RIFF identifier");
	const uint32 riffSize = read32(wav + 4);
	// The RIFF size counts the 4 bytes of the WAVE tag, so 4 means no chunks at all. This also
	// keeps the subtraction for listSize from wrapping.
	if (riffSize <= 4)
		return refuse(__LINE__, "WAV: Empty RIFF file");
	if (size < 12 || std::memcmp(wav + 8, "WAVE", 4) != 0)
		return refuse(__LINE__, "WAV: RIFF file does not contain WAVE data");
	// The declared list, but never past the input.
	const uint8* list = wav + 12;
	const uint64 listSize = std::min<uint64>(uint64(riffSize) - 4, uint64(size) - 12);

	uint64 fmtPos = 0;
	uint32 fmtSize = 0;
	if (!findChunk(list, listSize, "fmt ", fmtPos, fmtSize))
		return refuse(__LINE__, "WAV: Cannot find 'fmt ' chunk");
	// findChunk vouches for the chunk header only; the 16 bytes read below must lie in the input
	// too.
	if (fmtSize < 16 || fmtPos + 16 > uint64(size) - 12)
		return refuse(__LINE__, "WAV: The 'fmt ' chunk is incomplete");
	uint64 dataPos = 0;
	uint32 dataSize = 0;
	if (!findChunk(list, listSize, "data", dataPos, dataSize))
		return refuse(__LINE__, "WAV: Cannot find 'data' chunk");
	// Measured to the end of the input, not of the declared list, so a RIFF size that is too small
	// does not shorten the samples. With 100 bytes of input and dataPos 32, 56 are available; a
	// declared size of 60 is cut by 4.
	const uint64 available = uint64(size) - 12 - std::min<uint64>(dataPos, uint64(size) - 12);
	if (uint64(dataSize) > available)
	{
		const uint32 cut = uint32(uint64(dataSize) - available);
		const std::string text = toString(
		    "WAV: Oversize 'data' chunk with dataSize %u and wav size %u, cutting %u bytes", dataSize, size, cut);
		VXMISC::logLineAt(VXMISC::CLog::LOG_WARNING, __LINE__, __FILE__, function, "%s", text.c_str());
		// A cut is no refusal: why can hold text although the result is true.
		if (why)
			*why = text;
		dataSize -= cut;
	}
	const uint8* fmt = list + fmtPos;
	format = IBuffer::TBufferFormat(read16(fmt));
	// Only the low byte is kept, so 256 channels become 0, which convertToMono16PCM refuses.
	channels = uint8(read16(fmt + 2) & 0xFF);
	frequency = read32(fmt + 4);
	bitsPerSample = uint8(read16(fmt + 14) & 0xFF);
	dataStart = 12 + dataPos;
	dataLength = dataSize;
	return true;
}

} // namespace

bool IBuffer::readWavFile(const std::string& path, std::vector<uint8>& result, TBufferFormat& format, uint8& channels,
                          uint8& bitsPerSample, uint32& frequency, std::string* why)
{
	// The file is read once into memory, straight into the vector that becomes the samples: a long
	// sample is held once, not as a cache, a copy and its samples.
	std::vector<uint8> data;
	{
		VXMISC::CIFile ifile;
		// A file that cannot be opened throws, while a malformed one returns false and leaves
		// result as it was.
		if (!ifile.open(path))
			throw VXMISC::Exception("cannot open " + path);
		data.resize(ifile.getStreamSize());
		if (!data.empty())
			ifile.serialBuffer(data.data(), uint32(data.size()));
	}
	uint64 dataPos = 0;
	uint32 dataSize = 0;
	if (!parseWav(data.data(), uint32(data.size()), format, channels, bitsPerSample, frequency, dataPos, dataSize, why,
	              VX_FUNCTION))
		return false;
	// The tail goes first, while dataPos still counts from the start of the file; erasing the head
	// first would shift the samples.
	data.erase(data.begin() + std::ptrdiff_t(dataPos + dataSize), data.end());
	data.erase(data.begin(), data.begin() + std::ptrdiff_t(dataPos));
	result.swap(data);
	return true;
}

bool IBuffer::readWav(const uint8* wav, uint32 size, std::vector<uint8>& result, TBufferFormat& format, uint8& channels,
                      uint8& bitsPerSample, uint32& frequency, std::string* why)
{
	uint64 dataPos = 0;
	uint32 dataSize = 0;
	if (!parseWav(wav, size, format, channels, bitsPerSample, frequency, dataPos, dataSize, why, VX_FUNCTION))
		return false;
	result.assign(wav + dataPos, wav + dataPos + dataSize);
	return true;
}

bool IBuffer::writeWav(const uint8* data, uint32 size, TBufferFormat format, uint8 channels, uint8 bitsPerSample,
                       uint32 frequency, IStream& out)
{
	vxassert(!out.isReading());
	// serialBuffer also fills buffers when a stream reads, as in readWavFile, so constant data is
	// handed over as a writable copy, here and for the samples below.
	auto tag = [&out](const char* t)
	{
		uint8 b[4];
		std::memcpy(b, t, 4);
		out.serialBuffer(b, 4);
	};
	tag("RIFF");
	// What follows the size field besides the samples: 4 bytes of WAVE tag, 24 of fmt chunk with
	// its header, and 8 of data header.
	uint32 riffSize = size + 36;
	out.serial(riffSize);
	tag("WAVE");
	tag("fmt ");
	uint32 fmtSize = 16;
	out.serial(fmtSize);
	uint16 formatTag = uint16(format & 0xFFFF);
	out.serial(formatTag);
	uint16 ch = channels;
	out.serial(ch);
	uint32 rate = frequency;
	out.serial(rate);
	// Stereo at 16 bits gives 4 bytes a frame, and at 44100 Hz a byte rate of 176400.
	uint16 blockAlign = uint16(uint32(channels) * bitsPerSample / 8);
	uint32 byteRate = uint32(blockAlign) * frequency;
	out.serial(byteRate);
	out.serial(blockAlign);
	uint16 bits = bitsPerSample;
	out.serial(bits);
	tag("data");
	uint32 dataSize = size;
	out.serial(dataSize);
	if (size)
	{
		std::vector<uint8> copy(data, data + size);
		out.serialBuffer(copy.data(), size);
	}
	return true;
}

// Samples left after the mix to mono: 1000 bytes of 16-bit stereo give 250, and an incomplete last
// frame is dropped. ADPCM holds two samples in a byte, whatever channels says. The result is
// 64-bit because doubling a 32-bit size can pass 32 bits.
uint64 IBuffer::mono16Count(uint64 size, TBufferFormat format, uint8 channels, uint8 bitsPerSample)
{
	if (channels == 0)
		return 0;
	if (format == FormatPCM)
		return bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 32 ? size / channels / (bitsPerSample / 8u)
		                                                                        : 0;
	return format == FormatADPCM ? size * 2 : 0;
}

bool IBuffer::convertToMono16PCM(const uint8* data, uint32 size, std::vector<sint16>& result, TBufferFormat format,
                                 uint8 channels, uint8 bitsPerSample)
{
	if (size == 0 || channels == 0 || bitsPerSample == 0 || !data)
		return false;
	// A count past 32 bits is refused, not wrapped.
	const uint64 count64 = mono16Count(size, format, channels, bitsPerSample);
	if (count64 > 0xFFFFFFFFu)
		return false;
	if (format == FormatPCM)
	{
		// Other widths have a count of 0 and would otherwise succeed with an empty result.
		if (bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 32)
			return false;
		const uint32 count = uint32(count64);
		result.resize(count);
		for (uint32 i = 0; i < count; ++i)
		{
			if (bitsPerSample == 8)
			{
				// 8-bit samples are unsigned around 128. Scaling before dividing keeps the
				// fraction of the average: 255 and 128 give 127 * 256 / 2 = 16256.
				sint32 sum = 0;
				for (uint32 c = 0; c < channels; ++c)
					sum += sint32(data[i * channels + c]) - 128;
				result[i] = sint16(sum * 256 / sint32(channels));
			}
			else if (bitsPerSample == 16)
			{
				sint32 sum = 0;
				for (uint32 c = 0; c < channels; ++c)
				{
					const uint8* p = data + (size_t(i) * channels + c) * 2;
					sum += sint16(read16(p));
				}
				result[i] = sint16(sum / sint32(channels));
			}
			else
			{
				// Two full-scale 32-bit channels overflow 32 bits, so the sum is 64-bit. Two
				// samples of 2147483647 give 65535 after the division by 65536, then 32767.
				sint64 sum = 0;
				for (uint32 c = 0; c < channels; ++c)
				{
					const uint8* p = data + (size_t(i) * channels + c) * 4;
					sum += sint32(read32(p));
				}
				result[i] = sint16(sint32(sum / 65536 / sint64(channels)) & 0xFFFF);
			}
		}
		return true;
	}
	if (format == FormatADPCM)
	{
		result.resize(size_t(count64));
		TADPCMState state;
		decodeADPCM(data, result.data(), uint32(count64), state);
		return true;
	}
	return false;
}

bool IBuffer::convertMono16PCMToMonoADPCM(const sint16* data, uint32 count, std::vector<uint8>& result)
{
	if (count == 0 || !data)
		return false;
	// Two samples share a byte, and an odd last one is dropped: 5 samples give 2 bytes and a count
	// of 4. Passing 5 would make encodeADPCM write a third byte past the end.
	result.resize(count / 2);
	TADPCMState state;
	encodeADPCM(data, result.data(), count & ~1u, state);
	return true;
}

// Codes each sample as its difference from a prediction, which is advanced exactly as decodeADPCM
// will advance it, so rounding errors do not pile up. The state carries prediction and step index
// across calls: blocks of even count, coded in turn with one state, continue one stream.
void IBuffer::encodeADPCM(const sint16* indata, uint8* outdata, uint32 count, TADPCMState& state)
{
	sint32 predicted = state.PreviousSample;
	int index = state.StepIndex;
	int step = StepTable[clampIndex(index)];
	bool high = true;
	uint8 pending = 0;
	// A loud sample clamps at many of its peaks: the first is told, then how many there were.
	uint32 clamped = 0;
	for (uint32 i = 0; i < count; ++i)
	{
		sint32 diff = sint32(indata[i]) - predicted;
		const int sign = diff < 0 ? 8 : 0;
		if (sign)
			diff = -diff;
		// Tries step, step / 2 and step / 4 in turn, a bit for each, while delta rebuilds what the
		// decoder will add. From prediction 0 and step 7, a sample of 10 takes 7 and then 3: the
		// code is 6, the prediction 10, and the index rises by 6 to step 13.
		int code = 0;
		sint32 delta = step >> 3;
		if (diff >= step)
		{
			code = 4;
			diff -= step;
			delta += step;
		}
		step >>= 1;
		if (diff >= step)
		{
			code |= 2;
			diff -= step;
			delta += step;
		}
		step >>= 1;
		if (diff >= step)
		{
			code |= 1;
			delta += step;
		}
		predicted = sign ? predicted - delta : predicted + delta;
		if (predicted > 32767)
		{
			if (clamped++ == 0)
				vxwarning("over+ %d", predicted);
			predicted = 32767;
		}
		else if (predicted < -32768)
		{
			if (clamped++ == 0)
				vxwarning("over- %d", predicted);
			predicted = -32768;
		}
		code |= sign;
		index = clampIndex(index + IndexTable[code]);
		step = StepTable[index];
		if (high)
			pending = uint8(code << 4);
		else
			*outdata++ = uint8(pending | code);
		high = !high;
	}
	// An odd count leaves its last code in the high half of one more byte, so outdata needs room
	// for (count + 1) / 2 bytes.
	if (!high)
		*outdata = pending;
	if (clamped > 1)
		vxwarning("%u predictions over the 16-bit range clamped in %u samples", clamped, count);
	state.PreviousSample = sint16(predicted);
	state.StepIndex = uint8(index);
}

void IBuffer::decodeADPCM(const uint8* indata, sint16* outdata, uint32 count, TADPCMState& state)
{
	sint32 predicted = state.PreviousSample;
	int index = clampIndex(state.StepIndex);
	int step = StepTable[index];
	uint8 byte = 0;
	for (uint32 i = 0; i < count; ++i)
	{
		int code;
		// The high half of a byte comes first, matching the order in which encodeADPCM packs.
		if ((i & 1) == 0)
		{
			byte = *indata++;
			code = byte >> 4;
		}
		else
			code = byte & 0x0F;
		// The index moves on at once, but step keeps its old value until the end of the loop,
		// because delta must use the step the encoder used for this code.
		index = clampIndex(index + IndexTable[code]);
		sint32 delta = step >> 3;
		if (code & 4)
			delta += step;
		if (code & 2)
			delta += step >> 1;
		if (code & 1)
			delta += step >> 2;
		predicted = (code & 8) ? predicted - delta : predicted + delta;
		predicted = predicted > 32767 ? 32767 : (predicted < -32768 ? -32768 : predicted);
		outdata[i] = sint16(predicted);
		step = StepTable[index];
	}
	state.PreviousSample = sint16(predicted);
	state.StepIndex = uint8(index);
}

void IBuffer::setFormat(TSampleFormat format, uint32 frequency)
{
	TBufferFormat bufferFormat;
	uint8 channels, bits;
	sampleFormatToBufferFormat(format, bufferFormat, channels, bits);
	setFormat(bufferFormat, channels, bits, frequency);
}

void IBuffer::getFormat(TSampleFormat& format, uint32& frequency) const
{
	TBufferFormat bufferFormat;
	uint8 channels, bits;
	getFormat(bufferFormat, channels, bits, frequency);
	bufferFormatToSampleFormat(bufferFormat, channels, bits, format);
}

void sampleFormatToBufferFormat(TSampleFormat sampleFormat, IBuffer::TBufferFormat& bufferFormat, uint8& channels,
                                uint8& bitsPerSample)
{
	switch (sampleFormat)
	{
		case SampleMono8:
			bufferFormat = IBuffer::FormatPCM, channels = 1, bitsPerSample = 8;
			break;
		case SampleMono16ADPCM:
			// The 16 bits are the width after decoding; stored samples take 4 bits.
			bufferFormat = IBuffer::FormatADPCM, channels = 1, bitsPerSample = 16;
			break;
		case SampleMono16:
			bufferFormat = IBuffer::FormatPCM, channels = 1, bitsPerSample = 16;
			break;
		case SampleStereo8:
			bufferFormat = IBuffer::FormatPCM, channels = 2, bitsPerSample = 8;
			break;
		case SampleStereo16:
			bufferFormat = IBuffer::FormatPCM, channels = 2, bitsPerSample = 16;
			break;
		default:
			bufferFormat = IBuffer::TBufferFormat(0), channels = 0, bitsPerSample = 0;
			break;
	}
}

void bufferFormatToSampleFormat(IBuffer::TBufferFormat bufferFormat, uint8 channels, uint8 bitsPerSample,
                                TSampleFormat& sampleFormat)
{
	if (bufferFormat == IBuffer::FormatPCM)
	{
		// Any channel count but 1 maps to stereo and any width but 8 to 16 bits, so the mapping
		// does not keep unusual formats apart.
		if (channels == 1)
			sampleFormat = bitsPerSample == 8 ? SampleMono8 : SampleMono16;
		else
			sampleFormat = bitsPerSample == 8 ? SampleStereo8 : SampleStereo16;
	}
	else if (bufferFormat == IBuffer::FormatADPCM)
		sampleFormat = SampleMono16ADPCM;
	else
		sampleFormat = SampleFormatUnknown;
}

uint32 getPCMSizeFromDuration(float duration, uint8 channels, uint8 bitsPerSample, uint32 frequency)
{
	// Half a second of 16-bit stereo at 44100 Hz gives 88200. Fractions are cut to a whole byte,
	// not a whole frame, and a size past 32 bits keeps only its low 32 bits.
	const long double bytes = (long double)frequency * duration * (bitsPerSample / 8.0L) * channels;
	return uint32(uint64(sint64(bytes)));
}

float getDurationFromPCMSize(uint32 size, uint8 channels, uint8 bitsPerSample, uint32 frequency)
{
	// Channels, width and frequency must not be 0, or the result is not a finite number.
	return float((long double)size / channels / (bitsPerSample / 8.0L) / frequency);
}

} // namespace VXSOUND
