#include "vyx/sound/driver/sound_driver.h"

namespace VXSOUND
{

// Out of line, so that each class's type information and table have one home.
ESoundDriver::~ESoundDriver() = default;
IBuffer::~IBuffer() = default;
IReverbEffect::~IReverbEffect() = default;
ISource::~ISource() = default;
IListener::~IListener() = default;
IMusicChannel::~IMusicChannel() = default;
ISoundDriver::IStringMapperProvider::~IStringMapperProvider() = default;
ISoundDriver::~ISoundDriver() = default;

const char* ISoundDriver::getDriverTypeName(TDriver type)
{
	switch (type)
	{
	case DriverAuto: return "AUTO";
	case DriverFMod: return "FMod";
	case DriverOpenAl: return "OpenAL";
	case DriverDSound: return "DSound";
	case DriverXAudio2: return "XAudio2";
	default: return "UNKNOWN";
	}
}

} // namespace VXSOUND
