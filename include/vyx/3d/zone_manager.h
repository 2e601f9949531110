// Streaming of landscape zones around a position: a fixed world grid of zones turns positions
// into zone ids and file names; the manager picks, per request, one loaded zone no longer
// wanted for removal or queues the missing zones for loading on the file loading thread, and
// hands back one finished piece of work per call.
#ifndef VX3D_ZONE_MANAGER_H
#define VX3D_ZONE_MANAGER_H

#include <atomic>
#include <list>
#include <string>
#include <vector>

#include "vyx/misc/task_manager.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

class CZone;

// The zone of a loading whose file could not be read.
inline CZone* zoneLoadFailed()
{
	return reinterpret_cast<CZone*>(~uintptr_t(0));
}

// A world coordinate truncated toward zero into the grid's unsigned range (negative values wrap).
VXMISC::uint32 zoneGridCoordinate(float v);

class CZoneGrid
{
public:
	// Grid coordinates: gx = x, gy = -y of the world, row 0 at the top.
	VXMISC::uint16 zoneIdAt(VXMISC::uint32 gx, VXMISC::uint32 gy) const;
	// The top-left corner of the zone, in grid coordinates.
	void zoneOrigin(VXMISC::uint16 id, VXMISC::uint32& gx, VXMISC::uint32& gy) const;
	// "%d_%c%c.zonel".
	std::string zoneNameOfId(VXMISC::uint16 id) const;
	// The name of the zone at a position (the column not reduced to 8 bits), and its squared
	// distance in zones to the centre.
	std::string zoneNameAt(VXMISC::uint32 gx, VXMISC::uint32 gy, VXMISC::uint32 centerGx, VXMISC::uint32 centerGy,
	                       VXMISC::uint32& squaredDistance) const;
	// The zones of the square of half side area around the position, row by row from the top; with
	// a valid-id list, only those it holds.
	void zoneIdsAround(VXMISC::uint32 gx, VXMISC::uint32 gy, VXMISC::uint32 area, std::vector<VXMISC::uint16>& ids,
	                   const std::vector<VXMISC::uint16>* validZoneIds) const;
	void zoneNamesAround(VXMISC::uint32 gx, VXMISC::uint32 gy, VXMISC::uint32 area,
	                     std::vector<std::string>& names) const;

	const VXMISC::uint32 ZoneCountX = 675;
	const VXMISC::uint32 ZoneCountY = 297;
	const VXMISC::uint32 ZoneSizeX = 160;
	const VXMISC::uint32 ZoneSizeY = 160;
};

class CZoneManager : public CZoneGrid
{
public:
	// One finished piece of work.
	struct SZoneWork
	{
		bool ZoneRemoved = false;
		VXMISC::uint16 RemovedZoneId = 0;
		std::string RemovedZoneName;
		bool ZoneAdded = false;
		// The receiver deletes it, unless it is the failure marker.
		CZone* AddedZone = nullptr;
		std::string AddedZoneName;
	};

	// A queued zone: its zone is null until the task has run, then the zone or the failure marker.
	struct CLoadingZone
	{
		VXMISC::uint16 ZoneId = 0;
		std::string ZoneName;
		std::atomic<CZone*> Zone{nullptr};
	};

	CZoneManager() = default;
	// Waits for the zones still loading, so that no task writes into a freed entry.
	~CZoneManager();
	CZoneManager(const CZoneManager&) = delete;
	CZoneManager& operator=(const CZoneManager&) = delete;

	void requestZonesAround(VXMISC::uint32 gx, VXMISC::uint32 gy, VXMISC::uint32 area,
	                        const std::vector<VXMISC::uint16>* validZoneIds = nullptr);
	// A finished load first, else the pending removal; false when there is neither.
	bool takeFinishedWork(SZoneWork& work);
	// Wanted zones not loaded yet.
	VXMISC::uint32 countZonesToLoad() const;
	// Forgets the loaded zones and the pending removal; nothing may be loading.
	void clear();

	size_t loadingCount() const { return _LoadingZones.size(); }
	bool isRemovalPending() const { return _RemovePending; }
	const std::vector<VXMISC::uint16>& getLoadedZoneIds() const { return _LoadedZones; }
	const std::vector<VXMISC::uint16>& getWantedZoneIds() const { return _WantedZones; }

	void setTileColor(bool mono, float factor)
	{
		_TileColorMono = mono;
		_TileColorFactor = factor;
	}
	// Kept for the caller: zone files are found by name through the search paths.
	void setZoneDirectory(const std::string& directory) { _ZoneDirectory = directory; }
	const std::string& getZoneDirectory() const { return _ZoneDirectory; }

private:
	bool _TileColorMono = true;
	float _TileColorFactor = 1.f;
	std::string _ZoneDirectory;
	std::vector<VXMISC::uint16> _LoadedZones;
	std::vector<VXMISC::uint16> _WantedZones;
	VXMISC::uint32 _LastX = 0xFFFFFFFF;
	VXMISC::uint32 _LastY = 0xFFFFFFFF;
	VXMISC::uint32 _LastArea = 0;
	std::list<CLoadingZone> _LoadingZones;
	bool _RemovePending = false;
	VXMISC::uint16 _ZoneToRemove = 0;
};

// Reads one zone file on the loading thread and publishes the zone, or the failure marker, into
// its entry; deletes itself at the end of its run.
class CZoneLoadingTask : public VXMISC::IRunnablePos
{
public:
	CZoneLoadingTask(const std::string& zoneName, std::atomic<CZone*>* zone, const VXMISC::CVector& position,
	                 bool tileColorMono, float tileColorFactor);
	void run() override;
	void getName(std::string& result) const override;

private:
	std::string _ZoneName;
	std::atomic<CZone*>* _Zone;
	bool _TileColorMono;
	float _TileColorFactor;
};

} // namespace VX3D

#endif
