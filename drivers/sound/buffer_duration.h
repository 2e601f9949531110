// Milliseconds of sound in a block of bytes, shared by the sound drivers.
#ifndef VX_SOUND_BUFFER_DURATION_H
#define VX_SOUND_BUFFER_DURATION_H

#include "vyx/sound/driver/sound_driver.h"

namespace VXSOUND
{

// 0 without a format (no division); ADPCM holds two samples a byte.
inline float bufferDurationMs(uint32 size, IBuffer::TBufferFormat format, uint8 channels, uint8 bits, uint32 frequency)
{
	if (!frequency || !channels)
		return 0.f;
	double samples;
	if (format == IBuffer::FormatPCM)
	{
		if (!bits)
			return 0.f;
		samples = double(size) / (double(bits) / 8.0);
	}
	else if (format == IBuffer::FormatADPCM)
		samples = double(size) * 2.0;
	else
		return 0.f;
	return float(samples / channels / frequency * 1000.0);
}

} // namespace VXSOUND

#endif
