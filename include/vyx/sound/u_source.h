// A playing sound as its user sees it, and the interface of sources fed with raw PCM data.
#ifndef VX_SOUND_U_SOURCE_H
#define VX_SOUND_U_SOURCE_H

#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXSOUND
{

class CSound;
class USource;

// Called when a spawned source ends, with the user pointer given at its creation.
typedef void (*TSpawnEndCallback)(USource* source, void* userParam);

class USource
{
public:
	virtual CSound* getSound() = 0;
	virtual void setPriority(VXMISC::uint32 priority) = 0;
	virtual void setLooping(bool loop) = 0;
	virtual bool getLooping() const = 0;
	virtual void play() = 0;
	virtual void stop() = 0;
	virtual bool isPlaying() = 0;
	virtual void clearSpawnCallback() = 0;
	// Milliseconds since play started; 0 when not playing.
	virtual VXMISC::uint32 getTime() = 0;
	virtual void setPos(const VXMISC::CVector& pos) = 0;
	virtual const VXMISC::CVector& getPos() const = 0;
	virtual void setVelocity(const VXMISC::CVector& vel) = 0;
	virtual void getVelocity(VXMISC::CVector& vel) const = 0;
	virtual void setDirection(const VXMISC::CVector& dir) = 0;
	virtual void getDirection(VXMISC::CVector& dir) const = 0;
	// Absolute gain, clamped to [0, 1].
	virtual void setGain(float gain) = 0;
	virtual float getGain() const = 0;
	// Gain relative to the last absolute gain.
	virtual void setRelativeGain(float gain) = 0;
	virtual float getRelativeGain() const = 0;
	virtual void setPitch(float pitch) = 0;
	virtual float getPitch() const = 0;
	virtual void setSourceRelativeMode(bool mode) = 0;
	virtual bool getSourceRelativeMode() const = 0;
	virtual ~USource() = default;
};

class UStreamSource : public USource
{
public:
	virtual void setFormat(VXMISC::uint8 channels, VXMISC::uint8 bitsPerSample, VXMISC::uint32 frequency) = 0;
	virtual void getFormat(VXMISC::uint8& channels, VXMISC::uint8& bitsPerSample, VXMISC::uint32& frequency) const = 0;
	virtual VXMISC::uint8* lock(VXMISC::uint32 capacity) = 0;
	virtual bool unlock(VXMISC::uint32 size) = 0;
	virtual void getRecommendedBufferSize(VXMISC::uint32& samples, VXMISC::uint32& bytes) const = 0;
	virtual VXMISC::uint32 getRecommendedSleepTime() const = 0;
	virtual bool hasFilledBuffersAvailable() const = 0;
};

} // namespace VXSOUND

#endif
