/*
 * Decodes Ogg Vorbis music from an IStream into PCM through libvorbisfile. The constructor
 * measures the stream and opens it with the three callbacks, which give the library a view that
 * starts where the Ogg data begins. getNextBytes() then decodes on demand until the music ends.
 * When the open fails, the decoder counts as ended and the queries answer zero or empty.
 */
#include "vyx/sound/audio_decoder_vorbis.h"

#include <cstdio>
#include <cstring>

#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace VXSOUND
{

namespace
{

// Consecutive read errors after which the music is taken as ended.
const uint32 MaxReadErrors = 32;

} // namespace

size_t CAudioDecoderVorbis::vorbisReadFunc(void* ptr, size_t size, size_t nmemb, void* datasource)
{
	auto* decoder = static_cast<CAudioDecoderVorbis*>(datasource);
	IStream* stream = decoder->_Stream;
	vxassert(stream->isReading());
	uint64 length = uint64(size) * uint64(nmemb);
	const sint32 pos = stream->getPos();
	// The request is cut to what is left, so the stream is not asked for bytes past its end. With
	// 300 bytes left, a request for 4096 reads 300, and the next one returns 0, which the library
	// takes as the end.
	const uint64 remaining = pos < 0 || uint32(pos) >= decoder->_StreamSize ? 0 : decoder->_StreamSize - uint32(pos);
	if (length > remaining)
		length = remaining;
	if (length == 0)
		return 0;
	try
	{
		stream->serialBuffer(static_cast<uint8*>(ptr), uint32(length));
	}
	catch (const Exception&)
	{
		// The exception must not pass through the C code of the library, so a failed read looks
		// like the end of the data.
		return 0;
	}
	return size_t(length);
}

int CAudioDecoderVorbis::vorbisSeekFunc(void* datasource, ogg_int64_t offset, int whence)
{
	auto* decoder = static_cast<CAudioDecoderVorbis*>(datasource);
	if (whence == SEEK_CUR && offset == 0)
		return 0;
	IStream::SeekOrigin origin;
	switch (whence)
	{
		case SEEK_SET:
			origin = IStream::begin;
			// Offsets count from where the Ogg data begins.
			offset += decoder->_StreamOffset;
			break;
		case SEEK_CUR:
			origin = IStream::current;
			break;
		case SEEK_END:
			origin = IStream::end;
			break;
		default:
			return -1;
	}
	try
	{
		return decoder->_Stream->seek(sint32(offset), origin) ? 0 : -1;
	}
	catch (const Exception&)
	{
		return -1;
	}
}

long CAudioDecoderVorbis::vorbisTellFunc(void* datasource)
{
	auto* decoder = static_cast<CAudioDecoderVorbis*>(datasource);
	// The inverse of the shift in the seek callback: with data starting at 100, a stream position
	// of 350 is reported as 250.
	return long(decoder->_Stream->getPos()) - long(decoder->_StreamOffset);
}

CAudioDecoderVorbis::CAudioDecoderVorbis(IStream* stream, bool loop) : _Stream(stream), _Loop(loop)
{
	std::memset(&_OggVorbisFile, 0, sizeof(_OggVorbisFile));
	try
	{
		const sint32 offset = stream->getPos();
		_StreamOffset = offset < 0 ? 0 : uint32(offset);
		// The size is found by seeking to the end, so the position has to be put back before the
		// library starts to read.
		stream->seek(0, IStream::end);
		const sint32 end = stream->getPos();
		_StreamSize = end < sint32(_StreamOffset) ? _StreamOffset : uint32(end);
		stream->seek(sint32(_StreamOffset), IStream::begin);
	}
	catch (const Exception&)
	{
		// With the size equal to the offset, the read callback has nothing to give from there on.
		_StreamSize = _StreamOffset;
	}
	ov_callbacks callbacks;
	callbacks.read_func = &vorbisReadFunc;
	callbacks.seek_func = &vorbisSeekFunc;
	// Without a close callback ov_clear() leaves the stream open. The stream is not owned by this
	// class.
	callbacks.close_func = nullptr;
	callbacks.tell_func = &vorbisTellFunc;
	_Opened = ov_open_callbacks(this, &_OggVorbisFile, nullptr, 0, callbacks) == 0;
	// Nothing can be read from data that did not open.
	if (!_Opened)
		_IsMusicEnded = true;
}

CAudioDecoderVorbis::~CAudioDecoderVorbis()
{
	if (_Opened)
		ov_clear(&_OggVorbisFile);
}

// Returns at least minimum bytes unless the music ends, and at most maximum, which the buffer must
// be able to hold. With 1000 and 4000, two reads of 600 bytes give 1200, and the second was
// allowed up to 3400. A minimum of 0 decodes nothing.
uint32 CAudioDecoderVorbis::getNextBytes(uint8* buffer, uint32 minimum, uint32 maximum)
{
	if (_IsMusicEnded)
		return 0;
	vxassert(minimum <= maximum);
	if (minimum > maximum)
		minimum = maximum;
	uint32 bytes = 0;
	uint32 errors = 0;
	// A loop restart that yields nothing means a stream without samples: it ends.
	bool justRewound = false;
	while (bytes < minimum)
	{
		int currentSection = 0;
		// 8-bit samples are asked for as unsigned and 16-bit ones as signed, in little-endian
		// order.
		const int wordSize = getBitsPerSample() == 8 ? 1 : 2;
		const int sgned = getBitsPerSample() == 8 ? 0 : 1;
		const long r = ov_read(&_OggVorbisFile, reinterpret_cast<char*>(buffer + bytes), int(maximum - bytes), 0,
		                       wordSize, sgned, &currentSection);
		if (r > 0)
		{
			bytes += uint32(r);
			// Only errors in a row count towards the limit, so scattered damage in a long file
			// does not stop it.
			errors = 0;
			justRewound = false;
		}
		else if (r == 0)
		{
			if (_Loop && !justRewound && ov_pcm_seek(&_OggVorbisFile, 0) == 0)
				justRewound = true;
			else
			{
				_IsMusicEnded = true;
				break;
			}
		}
		else
		{
			switch (r)
			{
				case OV_HOLE:
					vxwarning("ov_read returned OV_HOLE");
					break;
				case OV_EINVAL:
					vxwarning("ov_read returned OV_EINVAL");
					break;
				case OV_EBADLINK:
					vxwarning("ov_read returned OV_EBADLINK");
					break;
				default:
					vxwarning("ov_read returned %d", int(r));
					break;
			}
			// A persistent error ends the music instead of holding the caller.
			if (++errors >= MaxReadErrors)
			{
				_IsMusicEnded = true;
				break;
			}
		}
	}
	return bytes;
}

uint8 CAudioDecoderVorbis::getChannels()
{
	// The -1 asks for the bitstream being decoded now.
	const vorbis_info* info = _Opened ? ov_info(&_OggVorbisFile, -1) : nullptr;
	return info ? uint8(info->channels) : 0;
}

uint32 CAudioDecoderVorbis::getSamplesPerSec()
{
	const vorbis_info* info = _Opened ? ov_info(&_OggVorbisFile, -1) : nullptr;
	return info ? uint32(info->rate) : 0;
}

float CAudioDecoderVorbis::getLength()
{
	if (!_Opened)
		return 0.f;
	const double length = ov_time_total(&_OggVorbisFile, -1);
	// The library reports failure as a negative number, for instance when the stream cannot be
	// seeked.
	return length < 0 ? 0.f : float(length);
}

void CAudioDecoderVorbis::getTags(std::string& artist, std::string& title)
{
	artist.clear();
	title.clear();
	vorbis_comment* comment = _Opened ? ov_comment(&_OggVorbisFile, -1) : nullptr;
	if (!comment)
		return;
	// Index 0 takes the first value of a tag that appears several times. The text belongs to the
	// library and is copied.
	if (const char* t = vorbis_comment_query(comment, "title", 0))
		title = t;
	if (const char* a = vorbis_comment_query(comment, "artist", 0))
		artist = a;
}

} // namespace VXSOUND
