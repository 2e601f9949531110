// A source that plays PCM data its user writes into three driver buffers, queued on a streaming
// track. The writer may be another thread: the buffer mutex serialises it with the mixer.
#ifndef VX_SOUND_STREAM_SOURCE_H
#define VX_SOUND_STREAM_SOURCE_H

#include <mutex>

#include "vyx/sound/source_common.h"
#include "vyx/sound/stream_sound.h"

namespace VXSOUND
{

class CStreamSound;
class CTrack;

class CStreamSource : public CSourceCommon
{
public:
	CStreamSource(CStreamSound* streamSound, bool spawn, TSpawnEndCallback cb, void* cbUserParam,
	              VX3D::CCluster* cluster = nullptr, CGroupController* groupController = nullptr);
	~CStreamSource() override;

	CSound* getSound() override;
	void setLooping(bool loop) override;
	void play() override;
	void stop() override;
	bool isPlaying() override { return _Playing; }
	uint32 getTime() override;
	void setPos(const VXMISC::CVector& pos) override;
	void setVelocity(const VXMISC::CVector& vel) override;
	void setDirection(const VXMISC::CVector& dir) override;
	void setPitch(float pitch) override;
	void setSourceRelativeMode(bool mode) override;

	void setFormat(uint8 channels, uint8 bitsPerSample, uint32 frequency) override;
	void getFormat(uint8& channels, uint8& bitsPerSample, uint32& frequency) const override;
	uint8* lock(uint32 capacity) override;
	bool unlock(uint32 size) override;
	void getRecommendedBufferSize(uint32& samples, uint32& bytes) const override;
	uint32 getRecommendedSleepTime() const override;
	bool hasFilledBuffersAvailable() const override;

	TSourceType getType() const override { return SOURCE_STREAM; }
	void updateFinalGain() override;
	virtual CStreamSound* getStreamSound() { return m_StreamSound; }

	bool hasTrack() const { return m_Track != nullptr; }
	uint32 getFreeBufferCount() const { return m_FreeBuffers; }
	uint32 getNextBuffer() const { return m_NextBuffer; }
	IBuffer* getDriverBuffer(uint32 i) const { return i < 3 ? m_Buffers[i] : nullptr; }
	uint32 getBytesPerSecond() const { return m_BytesPerSecond; }

protected:
	// At least one buffer written since the counters were reset.
	bool hasFilledBuffer() const;
	// Three free buffers, the next one first; under the buffer mutex.
	void resetBufferCounters();
	// The stop without the spawned-source ending.
	void stopInt();
	// A spawned source ends: callback, then deletion (not from inside the destructor).
	void endSpawned();

	CStreamSound* m_StreamSound;
	float m_Alpha;
	CTrack* m_Track = nullptr;
	uint32 m_FreeBuffers = 3;
	uint32 m_NextBuffer = 0;
	uint32 m_LastSize = 0;
	IBuffer* m_Buffers[3] = {};
	mutable std::recursive_mutex m_BufferMutex;
	uint32 m_BytesPerSecond = 0;
	std::atomic<bool> m_WaitingForPlay{false};
	float m_PitchInv = 1.f;
	bool m_Destroying = false;

private:
	void initPhysicalSource();
	void releasePhysicalSource();
	// The free count from the voice's queue, when a track is held.
	void refreshFreeBuffers() const;
	void applyDirection(const VXMISC::CVector& dir);
};

} // namespace VXSOUND

#endif
