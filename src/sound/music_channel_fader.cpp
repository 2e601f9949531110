/*
 * Crossfades music between two channels. play starts a fade-out on what is running, takes a free
 * channel and fades it in; update, which has to be called regularly, moves the fade levels by
 * elapsed time and frees channels that end or reach silence. A channel's volume is its fade level
 * times the overall gain. init must come first, as play refuses without a driver.
 */
#include "vyx/sound/music_channel_fader.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/time_vx.h"
#include "vyx/sound/source_music_channel.h"

using namespace VXMISC;

namespace VXSOUND
{

CMusicChannelFader::CMusicChannelFader() = default;

void CMusicChannelFader::init(ISoundDriver* soundDriver)
{
	vxassert(!_SoundDriver);
	_SoundDriver = soundDriver;
	_ActiveMusicFader = 0;
	_Gain = 1.f;
	_LastTime = CTime::getLocalTime();
	if (!_SoundDriver)
		return;
	for (uint32 i = 0; i < 2; ++i)
	{
		vxassert(!_MusicFader[i].MusicChannel);
		_MusicFader[i].MusicChannel = _SoundDriver->createMusicChannel();
		if (!_MusicFader[i].MusicChannel)
		{
			// A driver that gives no music channel can still serve if it streams buffers;
			// otherwise release undoes the first slot too and clears the driver, so play returns
			// false.
			if (_SoundDriver->getOption(ISoundDriver::OptionBufferStreaming))
				_MusicFader[i].MusicChannel = new CSourceMusicChannel();
			else
			{
				release();
				vxwarning("No music channel available!");
				return;
			}
		}
	}
}

void CMusicChannelFader::release()
{
	if (!_SoundDriver)
		return;
	for (CMusicFader& fader : _MusicFader)
	{
		if (fader.MusicChannel)
			fader.MusicChannel->reset();
		delete fader.MusicChannel;
		fader = CMusicFader();
	}
	_SoundDriver = nullptr;
}

void CMusicChannelFader::reset()
{
	for (CMusicFader& fader : _MusicFader)
		if (fader.MusicChannel)
			fader.MusicChannel->reset();
}

void CMusicChannelFader::update()
{
	const sint64 now = CTime::getLocalTime();
	const float dt = float(double(now - _LastTime) / 1000.0);
	_LastTime = now;
	for (CMusicFader& fader : _MusicFader)
	{
		if (!fader.Playing)
			continue;
		if (fader.MusicChannel->isEnded())
		{

			fader.MusicChannel->stop();
			fader.Playing = false;
			fader.Fade = false;
		}
		else if (fader.Fade && !fader.MusicChannel->isLoadingAsync())
		{
			// Skipped while a file is still loading, so a fade-in does not run out before there is
			// sound. With a 2000 ms fade the rate is 0.5 per second, and a 100 ms update adds
			// 0.05.
			fader.XFadeVolume += fader.XFadeDVolume * dt;
			// A fade ends at the bound it moves to: one that has not moved yet (no time passed)
			// goes on from the other bound.
			if (fader.XFadeVolume <= 0.f && fader.XFadeDVolume < 0.f)
			{
				fader.MusicChannel->stop();
				fader.Fade = false;
				fader.Playing = false;
			}
			else if (fader.XFadeVolume >= 1.f && fader.XFadeDVolume > 0.f)
			{
				fader.Fade = false;
				fader.XFadeVolume = 1.f;
			}
		}
	}
	updateVolume();
}

bool CMusicChannelFader::play(const std::string& filepath, uint32 xFadeTime, bool async, bool loop)
{
	if (!_SoundDriver)
		return false;
	stop(xFadeTime);
	uint32 picked = 0;
	if (!_MusicFader[0].Playing)
		picked = 0;
	else if (!_MusicFader[1].Playing)
		picked = 1;
	else
	{
		// Both channels are busy when a third piece arrives during a crossfade: the older one,
		// already fading out, is cut.
		picked = (_ActiveMusicFader + 1) % 2;
		_MusicFader[picked].MusicChannel->stop();
		_MusicFader[picked].Playing = false;
		_MusicFader[picked].Fade = false;
	}
	_ActiveMusicFader = picked;
	CMusicFader& fader = _MusicFader[picked];
	if (xFadeTime)
	{
		fader.XFadeVolume = 0.f;
		fader.XFadeDVolume = 1000.f / float(xFadeTime);
		fader.Fade = true;
	}
	else
		fader.XFadeVolume = 1.f;
	// Set before the play call because updateVolume skips idle slots: the channel gets its
	// starting volume first. The result of play then decides whether the slot stays taken.
	fader.Playing = true;
	updateVolume();
	fader.Playing = fader.MusicChannel->play(filepath, async, loop);
	return fader.Playing;
}

void CMusicChannelFader::stop(uint32 xFadeTime)
{
	for (CMusicFader& fader : _MusicFader)
	{
		if (!fader.Playing)
			continue;
		if (xFadeTime)
		{
			// Starts from the current level, so a fade-in caught at 0.4 and stopped over 1000 ms
			// is silent after 0.4 s.
			fader.XFadeDVolume = -1000.f / float(xFadeTime);
			fader.Fade = true;
		}
		else
		{
			fader.MusicChannel->stop();
			fader.Playing = false;
			fader.Fade = false;
		}
	}
}

void CMusicChannelFader::pause()
{
	for (CMusicFader& fader : _MusicFader)
		if (fader.Playing)
			fader.MusicChannel->pause();
}

void CMusicChannelFader::resume()
{
	for (CMusicFader& fader : _MusicFader)
		if (fader.Playing)
			fader.MusicChannel->resume();
}

bool CMusicChannelFader::isEnded()
{
	// A channel fading out still counts, and with no slot playing the answer is true.
	for (CMusicFader& fader : _MusicFader)
		if (fader.Playing && !fader.MusicChannel->isEnded())
			return false;
	return true;
}

float CMusicChannelFader::getLength()
{
	IMusicChannel* channel = _MusicFader[_ActiveMusicFader].MusicChannel;
	return channel ? channel->getLength() : 0.f;
}

void CMusicChannelFader::setVolume(float gain)
{
	_Gain = gain;
	updateVolume();
}

void CMusicChannelFader::updateVolume()
{
	for (CMusicFader& fader : _MusicFader)
		if (fader.Playing)
			fader.MusicChannel->setVolume(fader.XFadeVolume * _Gain);
}

} // namespace VXSOUND
