/*
 * Decides which landscape zones are needed around a point, loads them in the background and
 * reports what was added or removed. requestZonesAround compares wanted, loaded and loading zones,
 * then queues tasks or marks one zone for removal. Each task writes its result into an atomic
 * pointer of its loading entry, and takeFinishedWork picks it up there. That pointer is the
 * meeting point of the two threads: null means still loading, and a special value means failed.
 * The owner should call the two methods in turn until nothing is left to do.
 */
#include "vyx/3d/zone_manager.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "vyx/3d/zone.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Rows count from 1 and columns are two letters in base 26: row 0 and column 27 give "1_BB.zonel".
// Two letters are enough for ids, whose largest column, 255, is "JV".
std::string zoneName(sint64 row, sint64 column)
{
	char name[64];
	std::snprintf(name, sizeof(name), "%d_%c%c.zonel", int(row + 1), char('A' + column / 26), char('A' + column % 26));
	return name;
}

} // namespace

// The test is written in the negative so that NaN fails it too. Going through a signed 64-bit
// value makes negative numbers wrap in a defined way: -3.7 becomes -3, then 4294967293.
uint32 zoneGridCoordinate(float v)
{
	// Outside what a 32-bit conversion holds: past the grid either way.
	if (!(v > -4294967296.f && v < 4294967296.f))
		return 0xFFFFFFFF;
	return uint32(sint64(v));
}

// Grid.

uint16 CZoneGrid::zoneIdAt(uint32 gx, uint32 gy) const
{
	// The row sits in the high byte and the column in the low one: row 2, column 5 is 517.
	// zoneOrigin and zoneNameOfId rely on this layout.
	return uint16(((gy / ZoneSizeY) << 8) + ((gx / ZoneSizeX) & 0xFF));
}

void CZoneGrid::zoneOrigin(uint16 id, uint32& gx, uint32& gy) const
{
	gx = uint32(id & 0xFF) * ZoneSizeX;
	gy = uint32(id >> 8) * ZoneSizeY;
}

std::string CZoneGrid::zoneNameOfId(uint16 id) const
{
	return zoneName(id >> 8, id & 0xFF);
}

std::string CZoneGrid::zoneNameAt(uint32 gx, uint32 gy, uint32 centerGx, uint32 centerGy, uint32& squaredDistance) const
{
	// Signed values, so that a zone before the centre gives a negative difference and not a huge
	// one. The distance counts zones: 1 column and -2 rows give 5.
	const sint64 row = gy / ZoneSizeY, column = gx / ZoneSizeX;
	const sint64 dr = row - sint64(centerGy / ZoneSizeY), dc = column - sint64(centerGx / ZoneSizeX);
	squaredDistance = uint32(dc * dc + dr * dr);
	return zoneName(row, column);
}

void CZoneGrid::zoneIdsAround(uint32 gx, uint32 gy, uint32 area, std::vector<uint16>& ids,
                              const std::vector<uint16>* validZoneIds) const
{
	// The sum is made in 64 bits so it can't wrap, then held to the last coordinate of the grid.
	// With zones 160 wide, gx 400 and area 200, the samples are 200, 360 and 520, in columns 1, 2
	// and 3. A start past the grid gives an empty list.
	const uint64 xEnd = std::min<uint64>(uint64(gx) + area, ZoneCountX * ZoneSizeX - 1);
	const uint64 yEnd = std::min<uint64>(uint64(gy) + area, ZoneCountY * ZoneSizeY - 1);
	ids.clear();
	for (uint64 sy = gy > area ? gy - area : 0; sy <= yEnd; sy += ZoneSizeY)
		for (uint64 sx = gx > area ? gx - area : 0; sx <= xEnd; sx += ZoneSizeX)
		{
			const uint16 id = zoneIdAt(uint32(sx), uint32(sy));
			if (validZoneIds && std::find(validZoneIds->begin(), validZoneIds->end(), id) == validZoneIds->end())
				continue;
			ids.push_back(id);
		}
}

void CZoneGrid::zoneNamesAround(uint32 gx, uint32 gy, uint32 area, std::vector<std::string>& names) const
{
	const uint64 xEnd = std::min<uint64>(uint64(gx) + area, ZoneCountX * ZoneSizeX - 1);
	const uint64 yEnd = std::min<uint64>(uint64(gy) + area, ZoneCountY * ZoneSizeY - 1);
	names.clear();
	uint32 distance;
	for (uint64 sy = gy > area ? gy - area : 0; sy <= yEnd; sy += ZoneSizeY)
		for (uint64 sx = gx > area ? gx - area : 0; sx <= xEnd; sx += ZoneSizeX)
			names.push_back(zoneNameAt(uint32(sx), uint32(sy), gx, gy, distance));
}

// Manager.

CZoneManager::~CZoneManager()
{
	// Normally drained by the owner already.
	for (CLoadingZone& entry : _LoadingZones)
	{
		CZone* zone;
		// A running task still writes into its entry, so the list can't be freed before each task
		// has stored a result. Zones that nobody took are deleted here.
		while ((zone = entry.Zone.load(std::memory_order_acquire)) == nullptr)
			sleepMs(1);
		if (zone != zoneLoadFailed())
			delete zone;
	}
}

// Does nothing while a removal waits to be taken, and marks at most one zone per call, before any
// load is queued. A zone no longer wanted while it loads is not cancelled: it arrives, counts as
// loaded, and is removed by a later call.
void CZoneManager::requestZonesAround(uint32 gx, uint32 gy, uint32 area, const std::vector<uint16>* validZoneIds)
{
	if (_RemovePending)
		return;
	// validZoneIds is read only when the position or the area changes; otherwise the earlier list
	// is used again.
	if (gx != _LastX || gy != _LastY || area != _LastArea)
	{
		zoneIdsAround(gx, gy, area, _WantedZones, validZoneIds);
		_LastX = gx;
		_LastY = gy;
		_LastArea = area;
	}

	for (uint16 id : _LoadedZones)
		if (std::find(_WantedZones.begin(), _WantedZones.end(), id) == _WantedZones.end())
		{
			_ZoneToRemove = id;
			_RemovePending = true;
			return;
		}

	for (uint16 id : _WantedZones)
	{
		if (std::find(_LoadedZones.begin(), _LoadedZones.end(), id) != _LoadedZones.end())
			continue;
		if (std::any_of(_LoadingZones.begin(), _LoadingZones.end(),
		                [id](const CLoadingZone& e) { return e.ZoneId == id; }))
			continue;
		// The task keeps the address of entry.Zone, so the container must not move its entries
		// when others are added or erased.
		CLoadingZone& entry = _LoadingZones.emplace_back();
		entry.ZoneId = id;
		entry.ZoneName = zoneNameOfId(id);
		uint32 ox, oy;
		zoneOrigin(id, ox, oy);
		CZoneLoadingTask* task = new CZoneLoadingTask(entry.ZoneName, &entry.Zone, CVector(float(ox), -float(oy), 0),
		                                              _TileColorMono, _TileColorFactor);
		CAsyncFileManager::getInstance().addTask(task, 0);
	}
}

// Hands out one piece of work per call, finished loads before the removal, and returns false when
// there is none. The caller becomes owner of AddedZone, but must compare it with zoneLoadFailed()
// before using or deleting it.
bool CZoneManager::takeFinishedWork(SZoneWork& work)
{
	for (auto it = _LoadingZones.begin(); it != _LoadingZones.end(); ++it)
	{
		CZone* zone = it->Zone.load(std::memory_order_acquire);
		if (!zone)
			continue;
		work.ZoneAdded = true;
		work.AddedZoneName = it->ZoneName;
		work.AddedZone = zone;
		work.ZoneRemoved = false;
		work.RemovedZoneId = 0;
		work.RemovedZoneName.clear();
		// A failed zone counts as loaded: it is not asked for again while it stays wanted.
		_LoadedZones.push_back(it->ZoneId);
		_LoadingZones.erase(it);
		return true;
	}
	if (!_RemovePending)
		return false;
	_RemovePending = false;
	work.ZoneRemoved = true;
	work.RemovedZoneId = _ZoneToRemove;
	work.RemovedZoneName = zoneNameOfId(_ZoneToRemove);
	work.ZoneAdded = false;
	work.AddedZoneName.clear();
	work.AddedZone = nullptr;
	auto loaded = std::find(_LoadedZones.begin(), _LoadedZones.end(), _ZoneToRemove);
	if (loaded != _LoadedZones.end())
		_LoadedZones.erase(loaded);
	return true;
}

// Zones still loading are counted too: with 9 wanted, 6 loaded and 2 loading, the result is 3.
uint32 CZoneManager::countZonesToLoad() const
{
	uint32 count = 0;
	for (uint16 id : _WantedZones)
		if (std::find(_LoadedZones.begin(), _LoadedZones.end(), id) == _LoadedZones.end())
			++count;
	return count;
}

// Forgets the ids only; the zones themselves belong to whoever took them. The wanted list stays,
// so a request at the same place loads its zones again.
void CZoneManager::clear()
{
	vxassert(_LoadingZones.size() == 0);
	_LoadedZones.clear();
	_RemovePending = false;
}

// Loading task.

CZoneLoadingTask::CZoneLoadingTask(const std::string& zoneName, std::atomic<CZone*>* zone, const CVector& position,
                                   bool tileColorMono, float tileColorFactor)
    : _ZoneName(zoneName), _Zone(zone), _TileColorMono(tileColorMono),
      _TileColorFactor(tileColorFactor < 0.f ? 0.f : tileColorFactor)
{
	Position = position;
	// Null marks the entry as unfinished. Relaxed order is enough, as the task has not been queued
	// yet.
	_Zone->store(nullptr, std::memory_order_relaxed);
}

void CZoneLoadingTask::run()
{
	std::string path = CPath::lookup(_ZoneName, false, false, true);
	if (path.empty())
		path = _ZoneName;
	std::unique_ptr<CZone> zone = std::make_unique<CZone>();
	// Failure is assumed until the zone is fully read and coloured. Until release, the unique_ptr
	// deletes a half-read zone.
	CZone* result = zoneLoadFailed();
	CIFile file;
	file.setCacheFileOnOpen(true);
	file.setAsyncLoading(true);
	if (file.open(path))
	{
		// A damaged file ends as a failed load too: every entry must end.
		try
		{
			zone->serial(file);
			file.close();
			zone->setTileColor(_TileColorMono, _TileColorFactor);
			result = zone.release();
		}
		catch (const std::exception& e)
		{
			vxwarning("Can't read zone %s: %s", _ZoneName.c_str(), e.what());
		}
		catch (...)
		{
			vxwarning("Can't read zone %s", _ZoneName.c_str());
		}
	}
	// The last access to shared data.
	std::atomic<CZone*>* destination = _Zone;
	// The task ends itself before the store, because the manager may free the entry as soon as it
	// sees the result. The address was copied first, since _Zone goes with the task. The release
	// order lets the thread that reads the pointer see the finished zone.
	delete this;
	destination->store(result, std::memory_order_release);
}

void CZoneLoadingTask::getName(std::string& result) const
{
	result = "LoadZone(" + _ZoneName + ")";
}

} // namespace VX3D
