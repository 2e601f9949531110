/*
 * Streams an audio file through a decoding thread that fills the buffers of the base stream
 * source. play starts the thread, and the voice starts once a buffer is filled: at once for a
 * synchronous sound, through the mixer's waiting list for an async one. The thread lives while
 * _Playing or m_WaitingForPlay is set, so clearing both in stopInt is what ends it. The decoder is
 * used by the thread while it runs and may be touched elsewhere only after a wait.
 */
#include "vyx/sound/stream_file_sound.h"
#include "vyx/sound/stream_file_source.h"

#include <cstring>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/sound/audio_decoder.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/sound.h"

using namespace VXMISC;

namespace VXSOUND
{

CStreamFileSource::CStreamFileSource(CStreamFileSound* streamFileSound, bool spawn, TSpawnEndCallback cb,
                                     void* cbUserParam, VX3D::CCluster* cluster, CGroupController* groupController)
    : CStreamSource(streamFileSound, spawn, cb, cbUserParam, cluster, groupController),
      m_StreamFileSound(streamFileSound)
{
	m_Thread = IThread::create(this);
}

CStreamFileSource::~CStreamFileSource()
{
	// Set before stop, which would otherwise delete this object a second time. The wait must come
	// before the decoder is deleted, since the thread may still be decoding.
	m_Destroying = true;
	stop();
	m_Thread->wait();
	delete m_Thread;
	m_Thread = nullptr;
	delete m_AudioDecoder;
	m_AudioDecoder = nullptr;
}

bool CStreamFileSource::threadRunning() const
{
	return m_Thread && m_Thread->isRunning();
}

bool CStreamFileSource::isPlaying()
{
	return threadRunning();
}

void CStreamFileSource::play()
{
	if (m_WaitingForPlay)
	{
		// Again from the mixer's waiting list, while the decoding thread loads.
		if (!threadRunning())
		{
			m_WaitingForPlay = false;
			return;
		}
		if (hasFilledBuffer())
		{
			CStreamSource::play();
			if (!_Playing && !m_WaitingForPlay)
				vxdebug("Stream file source playback not possible or necessary for some reason");
		}
		else
			CAudioMixerUser::instance()->addSourceWaitingForPlay(this);
		return;
	}

	if (threadRunning())
	{
		vxwarning("Already playing");
		return;
	}
	// An earlier run may have finished without being waited for; that is done before the thread
	// object is started again.
	m_Thread->wait();
	const bool async = m_StreamFileSound->getAsync();
	if (!async && !prepareDecoder())
		return;
	// Must be set before the thread starts: run loops only while this or _Playing is true and
	// would otherwise leave at once.
	m_WaitingForPlay = true;
	m_Thread->start();
	m_Thread->setPriority(2);
	if (!async)
	{
		// Polls until the first buffer is filled. The other two conditions end the wait when the
		// source is stopped or the thread finishes with no data.
		while (!hasFilledBuffer() && m_WaitingForPlay && threadRunning())
			sleepMs(100);
		if (m_WaitingForPlay && threadRunning())
		{
			CStreamSource::play();
			if (!_Playing)
				vxwarning("Failed to synchronously start playing a file stream source. This happens when all "
				          "physical tracks are in use. Use a Highest Priority sound");
		}
	}
	else
		CAudioMixerUser::instance()->addSourceWaitingForPlay(this);
}

void CStreamFileSource::stop()
{
	stopInt();
	if (!_Spawn)
		return;
	if (_SpawnEndCallback)
		_SpawnEndCallback(this, _CallbackUserParam);
	if (!m_Destroying)
	{
		// run uses this object's members, so the thread has to be finished before the delete. A
		// caller must not touch a spawned source after stop.
		m_Thread->wait();
		delete this;
	}
}

void CStreamFileSource::pause()
{
	if (m_Paused)
	{
		vxwarning("Already paused");
		return;
	}
	// Set before stop, because run looks at the flag on its way out to decide whether the decoder
	// is kept.
	m_Paused = true;
	stop();
}

void CStreamFileSource::resume()
{
	if (!m_Paused)
	{
		vxwarning("Not paused");
		return;
	}
	// m_Paused is still true here; prepareDecoder clears it and goes on with the kept decoder, so
	// the file continues where it was.
	m_Thread->wait();
	play();
}

bool CStreamFileSource::isEnded()
{
	// A paused source has no thread and is not playing, yet it is not ended; without the last test
	// a music channel would delete it.
	return !threadRunning() && !_Playing && !m_WaitingForPlay && !m_Paused;
}

float CStreamFileSource::getLength()
{
	// The decoder belongs to the decoding thread while it runs.
	if (threadRunning())
		return m_Length;
	return m_AudioDecoder ? m_AudioDecoder->getLength() : 0.f;
}

bool CStreamFileSource::prepareDecoder()
{
	if (m_Paused)
		m_Paused = false;
	else if (m_AudioDecoder)
	{
		vxwarning("CAudioDecoder already exists, possible thread race bug with pause");
		delete m_AudioDecoder;
		m_AudioDecoder = nullptr;
	}
	if (!m_AudioDecoder)
	{
		m_AudioDecoder = IAudioDecoder::createAudioDecoder(
		    m_StreamFileSound->getFilePath(), m_StreamFileSound->getAsync(), m_StreamFileSound->getLooping());
		if (!m_AudioDecoder)
		{
			vxwarning("Failed to create IAudioDecoder, likely invalid format");
			m_Length = 0.f;
			return false;
		}
		setFormat(m_AudioDecoder->getChannels(), m_AudioDecoder->getBitsPerSample(),
		          m_AudioDecoder->getSamplesPerSec());
	}
	// Cached so that getLength can answer while the thread owns the decoder.
	m_Length = m_AudioDecoder->getLength();
	uint32 samples = 0, bytes = 0;
	getRecommendedBufferSize(samples, bytes);
	// Fills the buffers with silence. They are locked directly, not through the source's own lock
	// and unlock, so the counters do not move and the silence does not count as filled data.
	for (uint32 i = 0; i < 3; ++i)
		if (IBuffer* buffer = getDriverBuffer(i))
		{
			if (uint8* data = buffer->lock(2 * bytes))
			{
				std::memset(data, 0, 2 * bytes);
				buffer->unlock(2 * bytes);
			}
		}
	return true;
}

void CStreamFileSource::run()
{
	bool looping = _Looping;
	if (m_StreamFileSound->getAsync() && !prepareDecoder())
		return;
	uint32 samples = 0, bytes = 0;
	getRecommendedBufferSize(samples, bytes);
	uint32 recSleep = 40;
	while (_Playing || m_WaitingForPlay)
	{
		if (m_AudioDecoder->isMusicEnded())
		{
			// The decoder is done, but queued buffers are still being heard. Leaving waits until
			// the driver has used them up or the source is stopped.
			while (hasFilledBuffersAvailable() && (_Playing || m_WaitingForPlay))
				sleepMs(40);
			break;
		}
		if (_Looping != looping)
		{
			looping = _Looping;
			m_AudioDecoder->setLooping(looping);
		}
		uint32 sleep;
		// The capacity asked for here is also the limit given to getNextBytes, so the two must
		// change together.
		if (uint8* buffer = lock(2 * bytes))
		{
			const uint32 written = m_AudioDecoder->getNextBytes(buffer, bytes, 2 * bytes);
			unlock(written);
			sleep = getRecommendedSleepTime();
			// Kept for the rounds in which no buffer is free: those retry after a quarter of it,
			// 10 ms for the initial 40.
			recSleep = sleep;
		}
		else
			sleep = recSleep / 4;
		sleepMs(sleep);
	}
	if (!m_Paused)
	{
		delete m_AudioDecoder;
		m_AudioDecoder = nullptr;
	}
	// Without this, hasFilledBuffer could report leftovers of this run when the source is played
	// again.
	resetBufferCounters();
}

} // namespace VXSOUND
