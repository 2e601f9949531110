// What every source kind shares: priority, looping, position, gains, pitch, the play bookkeeping,
// the spawn callback, the cluster and the gain group the source belongs to.
#ifndef VX_SOUND_SOURCE_COMMON_H
#define VX_SOUND_SOURCE_COMMON_H

#include <atomic>

#include "vyx/sound/driver/sound_driver.h"
#include "vyx/sound/u_source.h"

namespace VX3D
{
class CCluster;
}

namespace VXSOUND
{

class CGroupController;
class CSound;

class CSourceCommon : public UStreamSource
{
public:
	enum TSourceType
	{
		SOURCE_SIMPLE = 0,
		SOURCE_COMPLEX = 1,
		SOURCE_BACKGROUND = 2,
		SOURCE_MUSIC = 3,
		SOURCE_STREAM = 4,
		SOURCE_STREAM_FILE = 5,
	};

	// groupController null: the sound's own.
	CSourceCommon(CSound* sound, bool spawn, TSpawnEndCallback cb, void* cbUserParam, VX3D::CCluster* cluster,
	              CGroupController* groupController);
	~CSourceCommon() override;

	void setPriority(uint32 priority) override { _Priority = priority; }
	VXMISC::uint32 getPriority() const { return _Priority; }
	void setLooping(bool loop) override { _Looping = loop; }
	bool getLooping() const override { return _Looping; }
	void play() override;
	void stop() override;
	bool isPlaying() override { return _Playing; }
	void clearSpawnCallback() override { _SpawnEndCallback = nullptr; }
	uint32 getTime() override;
	void setPos(const VXMISC::CVector& pos) override { _Position = pos; }
	const VXMISC::CVector& getPos() const override { return _Position; }
	void setVelocity(const VXMISC::CVector& vel) override { _Velocity = vel; }
	void getVelocity(VXMISC::CVector& vel) const override { vel = _Velocity; }
	void setDirection(const VXMISC::CVector& dir) override { _Direction = dir; }
	void getDirection(VXMISC::CVector& dir) const override { dir = _Direction; }
	void setGain(float gain) override;
	float getGain() const override { return _Gain; }
	void setRelativeGain(float gain) override;
	float getRelativeGain() const override;
	void setPitch(float pitch) override { _Pitch = pitch; }
	float getPitch() const override { return _Pitch; }
	void setSourceRelativeMode(bool mode) override { _RelativeMode = mode; }
	bool getSourceRelativeMode() const override { return _RelativeMode; }

	// Streaming is for stream sources only: elsewhere each call reports and does nothing.
	void setFormat(uint8 channels, uint8 bitsPerSample, uint32 frequency) override;
	void getFormat(uint8& channels, uint8& bitsPerSample, uint32& frequency) const override;
	uint8* lock(uint32 capacity) override;
	bool unlock(uint32 size) override;
	void getRecommendedBufferSize(uint32& samples, uint32& bytes) const override;
	uint32 getRecommendedSleepTime() const override;
	bool hasFilledBuffersAvailable() const override;

	virtual TSourceType getType() const = 0;
	// After every gain change; the kinds with a voice push group gain × gain to it.
	virtual void updateFinalGain() {}
	virtual void restartStoppedLoops() {}

	// The position given to a voice: blended toward the cluster's virtual position when the
	// clustered sound hears the source's cluster.
	VXMISC::CVector getVirtualPos() const;
	// Within the sound's maximum distance of the listener (squared lengths).
	bool isInRange() const;

	CGroupController* getGroupController() const { return _GroupController; }
	VX3D::CCluster* getCluster() const { return _Cluster; }
	bool isSpawn() const { return _Spawn; }

protected:
	// A voice's direction: none for a null one, else along dir within the sound's cone.
	static void applyDirectionAndCone(ISource& voice, const CSound& sound, const VXMISC::CVector& dir);

	VXMISC::uint32 _Priority = 2;
	// Atomic: a stream file source's decoding thread polls them.
	std::atomic<bool> _Playing{false};
	std::atomic<bool> _Looping{false};
	VXMISC::CVector _Position, _Velocity, _Direction;
	float _Gain = 1.f;
	float _Pitch = 1.f;
	bool _RelativeMode = false;
	float _InitialGain = 1.f;
	VXMISC::sint64 _PlayStart = 0;
	bool _Spawn;
	TSpawnEndCallback _SpawnEndCallback;
	void* _CallbackUserParam;
	VX3D::CCluster* _Cluster;
	TStringId _UserVarController = nullptr;
	CGroupController* _GroupController;
};

} // namespace VXSOUND

#endif
