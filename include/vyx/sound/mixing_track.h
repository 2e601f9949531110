// A track: one voice of the driver, lent to a logical source while it plays.
#ifndef VX_SOUND_MIXING_TRACK_H
#define VX_SOUND_MIXING_TRACK_H

#include "vyx/misc/debug.h"
#include "vyx/sound/driver/sound_driver.h"

namespace VXSOUND
{

class CSourceCommon;

class CTrack
{
public:
	CTrack() = default;
	virtual ~CTrack()
	{
		delete m_PhysicalSource;
		m_PhysicalSource = nullptr;
	}
	CTrack(const CTrack&) = delete;
	CTrack& operator=(const CTrack&) = delete;

	ISource* getPhysicalSource()
	{
		vxassert(m_PhysicalSource != NULL);
		return m_PhysicalSource;
	}
	CSourceCommon* getLogicalSource() const { return m_LogicalSource; }
	bool isPlaying()
	{
		vxassert(m_PhysicalSource != NULL);
		return m_PhysicalSource && m_PhysicalSource->isPlaying();
	}
	// No logical source and the voice stopped.
	bool isAvailable()
	{
		vxassert(m_PhysicalSource != NULL);
		return !m_LogicalSource && (!m_PhysicalSource || m_PhysicalSource->isStopped());
	}

	CSourceCommon* m_LogicalSource = nullptr;
	ISource* m_PhysicalSource = nullptr;
};

} // namespace VXSOUND

#endif
