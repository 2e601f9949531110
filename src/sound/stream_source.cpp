/*
 * Plays sound from a ring of three buffers that a writer fills through lock and unlock while the
 * driver empties them. Buffers filled before playback are kept and handed over in play; once a
 * track is held, unlock submits each one itself. m_NextBuffer is the slot to fill next and
 * m_FreeBuffers the number the driver does not hold, both guarded by m_BufferMutex because the
 * writer may be another thread. The setters store a value in the base class and pass it to the
 * voice if there is a track.
 */
#include "vyx/sound/stream_sound.h"
#include "vyx/sound/stream_source.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/debug.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/group_controller.h"
#include "vyx/sound/mixing_track.h"
#include "vyx/sound/sound.h"

using namespace VXMISC;

namespace VXSOUND
{

CStreamSource::CStreamSource(CStreamSound* streamSound, bool spawn, TSpawnEndCallback cb, void* cbUserParam,
                             VX3D::CCluster* cluster, CGroupController* groupController)
    : CSourceCommon(streamSound, spawn, cb, cbUserParam, cluster, groupController), m_StreamSound(streamSound),
      m_Alpha(streamSound ? streamSound->getAlpha() : 0.f)
{
	vxassert(m_StreamSound != 0);
	ISoundDriver* driver = CAudioMixerUser::instance()->getSoundDriver();
	// Without a driver no buffers are created, which is why setFormat, lock and unlock test the
	// pointers.
	for (IBuffer*& b : m_Buffers)
		if (driver)
		{
			b = driver->createBuffer();
			b->setStorageMode(IBuffer::StorageSoftware);
		}
}

CStreamSource::~CStreamSource()
{
	// Keeps endSpawned from deleting the object again when stop is called from here.
	m_Destroying = true;
	if (_Playing || m_WaitingForPlay)
		stop();
	for (IBuffer*& b : m_Buffers)
	{
		delete b;
		b = nullptr;
	}
}

CSound* CStreamSource::getSound()
{
	return m_StreamSound;
}

void CStreamSource::initPhysicalSource()
{
	// With no free track m_Track stays null, and play decides whether to wait or to give up.
	CTrack* track = CAudioMixerUser::instance()->getFreeTrack(this);
	if (track)
	{
		vxassert(track->m_PhysicalSource);
		m_Track = track;
		m_Track->m_PhysicalSource->setStreaming(true);
	}
}

void CStreamSource::releasePhysicalSource()
{
	if (!m_Track)
		return;
	ISource* pSource = m_Track->m_PhysicalSource;
	vxassert(pSource != NULL);
	if (pSource)
	{
		// The voice is silenced and taken out of streaming mode before the track goes back to the
		// mixer, which may then give it to another source.
		pSource->stop();
		pSource->setStreaming(false);
	}
	CAudioMixerUser::instance()->freeTrack(m_Track);
	m_Track = nullptr;
}

void CStreamSource::endSpawned()
{
	if (!_Spawn)
		return;
	if (_SpawnEndCallback)
		_SpawnEndCallback(this, _CallbackUserParam);
	if (!m_Destroying)
		delete this;
}

void CStreamSource::refreshFreeBuffers() const
{
	// The driver's queue length is the true count while a track is held: 2 queued buffers leave 1
	// free. The min keeps the unsigned subtraction from wrapping if more than 3 are reported.
	// Without a track the count kept by unlock stands.
	if (m_Track)
		const_cast<CStreamSource*>(this)->m_FreeBuffers =
		    3 - std::min<uint32>(3, m_Track->m_PhysicalSource->countStreamingBuffers());
}

void CStreamSource::play()
{
	// The outcome is noted here and handled after the block, because endSpawned may delete this
	// object and the mutex with it while the guard still holds it.
	bool failed = false, end = false;
	{
		std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
		vxassert(!_Playing);
		if (_Playing)
			return;
		if (!isInRange())
		{
			m_WaitingForPlay = false;
			end = true;
		}
		else
		{
			if (!m_Track)
				initPhysicalSource();
			if (m_Track)
			{
				ISource* pSource = m_Track->m_PhysicalSource;
				vxassert(pSource != NULL);
				// After the third fill m_NextBuffer wraps to 0, the same value as for no fill at
				// all; m_FreeBuffers tells them apart. Two fills give 2 and submit buffers 0 and
				// 1, while three give 0 with none free and submit all 3.
				const uint32 filled = (m_NextBuffer == 0 && m_FreeBuffers == 0) ? 3 : m_NextBuffer;
				uint32 nbS = 0;
				for (uint32 i = 0; i < filled; ++i, ++nbS)
					pSource->submitStreamingBuffer(m_Buffers[i]);
				pSource->setPos(getVirtualPos(), false);
				pSource->setMinMaxDistances(m_StreamSound->getMinDistance(), m_StreamSound->getMaxDistance(), false);
				// Stereo data is given a fixed direction, a full-circle cone and no velocity.
				// applyDirection skips stereo, so this has to be set here.
				if (m_Buffers[0] && m_Buffers[0]->isStereo())
				{
					pSource->setDirection(CVector(1.f, 0.f, 0.f));
					pSource->setCone(float(2 * M_PI), float(2 * M_PI), 1.f);
					pSource->setVelocity(CVector(), true);
				}
				else
				{
					applyDirection(_Direction);
					pSource->setVelocity(_Velocity, true);
				}
				// The group's gain scales the source's own: 0.5 and 0.8 give 0.4. updateFinalGain
				// uses the same product.
				pSource->setGain(_GroupController->getFinalGain() * _Gain);
				pSource->setSourceRelativeMode(_RelativeMode);
				pSource->setPitch(_Pitch);
				pSource->setAlpha(m_Alpha);
				vxassert(nbS);
				if (pSource->play())
				{
					CSourceCommon::play();
					m_WaitingForPlay = false;
				}
				else
					failed = true;
			}
			else if (_Priority == HighestPri)
			{
				if (!m_WaitingForPlay)
					CAudioMixerUser::instance()->addSourceWaitingForPlay(this);
				m_WaitingForPlay = true;
			}
			else
			{
				m_WaitingForPlay = false;
				end = true;
			}
		}
	}
	if (failed)
		vxwarning("Failed to play physical sound source. This is a serious error");
	if (end)
		endSpawned();
}

void CStreamSource::stopInt()
{
	// Stops without running the spawn callback or deleting the object, so that a derived stop can
	// do those steps in its own order.
	std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
	if (m_WaitingForPlay)
	{
		vxassert(!_Playing);
		// Taken off the list so that the mixer does not later call play on a stopped or deleted
		// source.
		CAudioMixerUser::instance()->removeSourceWaitingForPlay(this);
	}
	if (_Playing)
	{
		releasePhysicalSource();
		CSourceCommon::stop();
		m_FreeBuffers = 3;
		m_NextBuffer = 0;
	}
	m_WaitingForPlay = false;
}

void CStreamSource::stop()
{
	// Read first, because stopInt clears _Playing.
	const bool wasActive = _Playing;
	stopInt();
	if (wasActive)
		endSpawned();
}

uint32 CStreamSource::getTime()
{
	std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
	return m_Track ? m_Track->m_PhysicalSource->getTime() : 0;
}

void CStreamSource::setLooping(bool loop)
{
	// A stream does not loop on the driver's side.
	CSourceCommon::setLooping(loop);
}

void CStreamSource::setPos(const CVector& pos)
{
	std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
	CSourceCommon::setPos(pos);
	// The voice gets the virtual position, which can differ from the stored one when the source is
	// in a cluster, so the new position is stored before this.
	if (m_Track)
		m_Track->m_PhysicalSource->setPos(getVirtualPos(), true);
}

void CStreamSource::setVelocity(const CVector& vel)
{
	std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
	CSourceCommon::setVelocity(vel);
	if (m_Track)
		m_Track->m_PhysicalSource->setVelocity(vel, true);
}

void CStreamSource::applyDirection(const CVector& dir)
{
	if (!m_Track || (m_Buffers[0] && m_Buffers[0]->isStereo()))
		return;
	applyDirectionAndCone(*m_Track->m_PhysicalSource, *m_StreamSound, dir);
}

void CStreamSource::setDirection(const CVector& dir)
{
	std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
	CSourceCommon::setDirection(dir);
	applyDirection(dir);
}

void CStreamSource::setPitch(float pitch)
{
	std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
	CSourceCommon::setPitch(pitch);
	// Used to scale the sleep time: at pitch 2 the data lasts half as long, so the factor is 0.5.
	// Pitch 0 has no inverse and gives 1.
	m_PitchInv = pitch != 0.f ? 1.f / pitch : 1.f;
	if (m_Track)
		m_Track->m_PhysicalSource->setPitch(pitch);
}

void CStreamSource::setSourceRelativeMode(bool mode)
{
	std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
	CSourceCommon::setSourceRelativeMode(mode);
	if (m_Track)
		m_Track->m_PhysicalSource->setSourceRelativeMode(mode);
}

void CStreamSource::updateFinalGain()
{
	std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
	if (m_Track)
		m_Track->m_PhysicalSource->setGain(_GroupController->getFinalGain() * _Gain);
}

void CStreamSource::setFormat(uint8 channels, uint8 bitsPerSample, uint32 frequency)
{
	// The format applies to all the buffers and to the byte rate, so it must be set before
	// playback starts.
	vxassert(!_Playing);
	for (IBuffer* b : m_Buffers)
		if (b)
			b->setFormat(IBuffer::FormatPCM, channels, bitsPerSample, frequency);
	// 44100 Hz, 16 bits and 2 channels give 176400 bytes per second.
	m_BytesPerSecond = frequency * bitsPerSample * channels / 8;
}

void CStreamSource::getFormat(uint8& channels, uint8& bitsPerSample, uint32& frequency) const
{
	if (!m_Buffers[0])
		return;
	IBuffer::TBufferFormat format;
	m_Buffers[0]->getFormat(format, channels, bitsPerSample, frequency);
}

uint8* CStreamSource::lock(uint32 capacity)
{
	std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
	// Buffers the driver has finished with become free here, so a writer that keeps calling lock
	// finds them without another call. Null means try again later.
	refreshFreeBuffers();
	if (m_FreeBuffers > 0 && m_Buffers[m_NextBuffer])
		return m_Buffers[m_NextBuffer]->lock(capacity);
	return nullptr;
}

bool CStreamSource::unlock(uint32 size)
{
	std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
	vxassert(m_FreeBuffers > 0);
	IBuffer* buffer = m_Buffers[m_NextBuffer];
	if (!buffer)
		return false;
	const bool result = buffer->unlock(size);
	// An unlock of size 0 gives the buffer back without queueing it, and the next lock returns the
	// same slot. Otherwise the ring moves on: from slot 0 with 3 free to slot 1 with 2 free.
	if (size > 0)
	{
		m_NextBuffer = (m_NextBuffer + 1) % 3;
		if (m_FreeBuffers > 0)
			--m_FreeBuffers;
		// Before playback there is no track, and play submits the filled buffers instead.
		if (m_Track)
			m_Track->m_PhysicalSource->submitStreamingBuffer(buffer);
		m_LastSize = size;
	}
	return result;
}

void CStreamSource::getRecommendedBufferSize(uint32& samples, uint32& bytes) const
{
	uint8 channels = 0, bits = 0;
	uint32 frequency = 0;
	getFormat(channels, bits, frequency);
	// One twenty-fifth of a second, 40 ms. At 44100 Hz, 16 bits and stereo this is 1764 samples
	// and 7056 bytes. Without a buffer getFormat leaves the zeros in place and both results are 0.
	samples = frequency / 25;
	bytes = samples * bits * channels / 8;
}

uint32 CStreamSource::getRecommendedSleepTime() const
{
	std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
	// A free buffer should be filled at once, so there is no sleep.
	if (m_FreeBuffers > 0)
		return 0;
	// Before a format there is no rate: the longest sleep.
	if (m_BytesPerSecond == 0)
		return 80;
	// The playing time of the last buffer written: 7056 bytes at 176400 per second are 40 ms, or
	// 20 ms at pitch 2. The clamp keeps a long buffer or a low pitch from delaying the writer by
	// more than 80 ms.
	const double ms = double(m_LastSize) * 1000.0 / double(m_BytesPerSecond) * double(m_PitchInv);
	return uint32(std::clamp(ms, 0.0, 80.0));
}

bool CStreamSource::hasFilledBuffer() const
{
	std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
	// Tells whether something was filled before playback, from the counters alone. The second test
	// covers three fills, after which the slot is 0 again.
	return m_NextBuffer != 0 || m_FreeBuffers == 0;
}

void CStreamSource::resetBufferCounters()
{
	std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
	m_FreeBuffers = 3;
	m_NextBuffer = 0;
}

bool CStreamSource::hasFilledBuffersAvailable() const
{
	// Under the mutex: the writer's thread and the mixer's would race on the count.
	std::lock_guard<std::recursive_mutex> guard(m_BufferMutex);
	refreshFreeBuffers();
	return m_FreeBuffers < 3;
}

} // namespace VXSOUND
