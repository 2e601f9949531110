/*
 * Plays one music file at a time by owning a sound description and the streaming source made from
 * it. play replaces the source, reset and isEnded drop it, and the other calls do nothing or
 * return a default without one.
 */
#include "vyx/sound/source_music_channel.h"

#include "vyx/misc/debug.h"
#include "vyx/sound/stream_file_source.h"

using namespace VXMISC;

namespace VXSOUND
{

CSourceMusicChannel::~CSourceMusicChannel()
{
	vxassert(!m_Source);
	delete m_Source;
	m_Source = nullptr;
}

bool CSourceMusicChannel::play(const std::string& filepath, bool async, bool loop)
{
	// The old source goes first: it points to m_Sound, which is rewritten next, and its destructor
	// waits for the decoding thread that reads it.
	delete m_Source;
	m_Source = nullptr;
	m_Sound.setupForMusicChannel(filepath, async, loop);
	m_Source = new CStreamFileSource(&m_Sound, false, nullptr, nullptr, nullptr, nullptr);
	// Relative to the listener at offset zero, the distance is 0, so the range test passes
	// wherever the listener stands.
	m_Source->setSourceRelativeMode(true);
	m_Source->setPos(CVector::Zero);
	m_Source->setRelativeGain(m_Gain);
	m_Source->play();
	return m_Source->isPlaying();
}

void CSourceMusicChannel::stop()
{
	if (m_Source)
		m_Source->stop();
}

void CSourceMusicChannel::reset()
{
	delete m_Source;
	m_Source = nullptr;
}

void CSourceMusicChannel::pause()
{
	if (m_Source)
		m_Source->pause();
}

void CSourceMusicChannel::resume()
{
	if (m_Source)
		m_Source->resume();
}

bool CSourceMusicChannel::isEnded()
{
	if (!m_Source)
		return true;
	if (!m_Source->isEnded())
		return false;
	// More than a query: once the end is seen the source is deleted, and later calls return true
	// from the null test.
	delete m_Source;
	m_Source = nullptr;
	return true;
}

bool CSourceMusicChannel::isLoadingAsync()
{
	return m_Source && m_Source->isLoadingAsync();
}

float CSourceMusicChannel::getLength()
{
	return m_Source ? m_Source->getLength() : 0.f;
}

void CSourceMusicChannel::setVolume(float gain)
{
	m_Gain = gain;
	if (m_Source)
		m_Source->setRelativeGain(gain);
}

} // namespace VXSOUND
