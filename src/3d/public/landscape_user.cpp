/*
 * Runs one landscape model in a scene: it loads tile banks, streams zones around a position and
 * forwards lighting, tessellation and vegetation settings. The zone manager chooses the zones to
 * load or remove and hands over finished work; this class applies that work to the landscape, and
 * the two must agree on what is loaded. refreshZonesAround applies at most one piece of work per
 * call, while the methods that load all zones block until loading ends. Tile banks are read by
 * loadTileBanks, can be renamed by the suffix methods, and are sent to the driver by flushTiles.
 */
#include "vyx/3d/landscape_user.h"

#include <algorithm>

#include "vyx/3d/scene.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/class_id.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/path.h"
#include "vyx/misc/progress_callback.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// The three timers separate settings and queries, loading, and lighting with its file renaming.
// Each CHTimerScope charges the rest of its block to one of them.
CHTimer UILandscapeTimer("VX3D_UI_Landscape");
CHTimer LoadLandscapeTimer("VX3D_Load_Landscape");
CHTimer LightLandscapeTimer("VX3D_Render_Landscape_updateLightingAll");

// A zone file name without its extension.
std::string cutExtension(const std::string& name)
{
	// Cuts at the first dot, so "a.b.zone" gives "a". Without a dot, find gives npos and substr
	// returns the whole name.
	return name.substr(0, name.find('.'));
}

} // namespace

// The scene is not owned and must outlive this object, because the destructor uses it to delete
// the model.
CLandscapeUser::CLandscapeUser(CScene* scene) : _Scene(scene), _Model(nullptr)
{
	vxassert(scene);
	_Model = static_cast<CLandscapeModel*>(_Scene->createModel(LandscapeModelClassId));
	vxassert(_Model);
}

CLandscapeUser::~CLandscapeUser()
{
	// Must come first, since it still works on the landscape inside _Model.
	removeAllZones();
	_Scene->deleteModel(_Model);
	_Model = nullptr;
}

void CLandscapeUser::setZoneDirectory(const std::string& zoneDir)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	_ZoneManager.setZoneDirectory(zoneDir);
}

// Tile banks.

std::string CLandscapeUser::bareFileName(const std::string& name)
{
	std::string::size_type cut = name.rfind('\\');
	if (cut == std::string::npos)
		cut = name.rfind('/');
	// "tiles/grass.tga" gives "grass.tga"; a name without a separator is returned whole.
	return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string CLandscapeUser::ddsFileName(const std::string& name)
{
	std::string result = name;
	// "grass.tga" becomes "grass.dds". The search is case-sensitive, and a name without ".tga" is
	// returned unchanged.
	const std::string::size_type at = result.find(".tga");
	if (at != std::string::npos)
		result.replace(at, 4, ".dds");
	return result;
}

std::string CLandscapeUser::suffixedFileName(const std::string& name, const std::string& suffix)
{
	// Without this test an empty name would turn into the suffix and a dot, and would no longer
	// count as empty.
	if (name.empty())
		return name;
	// "tiles/grass.dds" with the suffix "_a" gives "tiles/grass_a.dds". This relies on getPath
	// keeping the final separator.
	return CFile::getPath(name) + CFile::getFilenameWithoutExtension(name) + suffix + "." + CFile::getExtension(name);
}

// Remove all zones before calling this. When a file can't be opened it throws EFileNotOpened, and
// by then the old tile bank is already cleared, so a successful load is needed before the tiles
// are used again.
void CLandscapeUser::loadTileBanks(const std::string& tileBankFile, const std::string& farBankFile)
{
	CHTimerScope timerScope(&LoadLandscapeTimer);
	// Tile textures are released only while no zone uses them (asserted).
	getLandscape().releaseAllTiles();
	getLandscape().TileBank.clear();
	CIFile bankFile;
	if (!bankFile.open(CPath::lookup(tileBankFile, true, true, true)))
		throw EFileNotOpened(tileBankFile);
	getLandscape().TileBank.serial(bankFile);
	// The textures are looked up by bare name, in their compressed form.
	CTileBank& bank = getLandscape().TileBank;
	bank.stripAllPaths();
	for (sint i = 0; i < bank.getTileCount(); ++i)
	{
		CTile* tile = bank.getTile(i);
		if (tile->isFree())
			continue;
		for (int b = 0; b < CTile::bitmapCount; ++b)
		{
			const CTile::TBitmap type = CTile::TBitmap(b);
			tile->setFileName(type, ddsFileName(tile->getFileName(type)));
		}
	}
	bank.setAbsPath("");
	CIFile farFile;
	if (!farFile.open(CPath::lookup(farBankFile, true, true, true)))
		throw EFileNotOpened(farBankFile);
	getLandscape().TileFarBank.serial(farFile);
	bankFile.close();
	farFile.close();
}

void CLandscapeUser::flushTiles(IProgressCallback& progress)
{
	CLandscape& land = getLandscape();
	land.TileBank.loadTileVegetableDescs();
	// A false result only gives a warning; the flush goes on.
	if (!land.initTileBanks())
		vxwarning("You need to recompute bank.farbank for the far textures");
	uint total = 0;
	for (sint ts = 0; ts < land.TileBank.getTileSetCount(); ++ts)
	{
		const CTileSet* set = land.TileBank.getTileSet(ts);
		// Counts exactly the entries that the second loop visits, so that count ends equal to
		// total.
		total += uint(set->getNumTile128() + set->getNumTile256() + CTileSet::count);
	}
	IDriver* drv = _Scene->getDriver();
	uint count = 0;
	const auto flushOne = [&](sint32 tile)
	{
		// Reported before the work: with 40 entries the values run from 0 to 39/40, or 0.975. With
		// no entries this is never called, so total is not zero here.
		progress.progress(float(count) / float(total));
		++count;
		// An entry outside 0 to 65535 is not flushed but has been counted above, which keeps the
		// progress in step with total.
		if (tile >= 0 && tile < 65536)
			land.flushTiles(drv, uint32(tile), 1);
	};
	for (sint ts = 0; ts < land.TileBank.getTileSetCount(); ++ts)
	{
		const CTileSet* set = land.TileBank.getTileSet(ts);
		for (sint i = 0; i < set->getNumTile128(); ++i)
			flushOne(set->getTile128(i));
		for (sint i = 0; i < set->getNumTile256(); ++i)
			flushOne(set->getTile256(i));
		for (int t = 0; t < CTileSet::count; ++t)
			flushOne(set->getTransition(t)->getTile());
	}
}

void CLandscapeUser::appendTileFileSuffix(const char* suffix)
{
	CHTimerScope timerScope(&LightLandscapeTimer);
	CTileBank& bank = getLandscape().TileBank;
	// A std::string can't be built from null, so a null suffix counts as empty. The suffix goes
	// onto the current name: after "_a", a second call with "_b" gives "grass_a_b.dds", and only
	// reloading the banks brings back the plain names.
	const std::string sfx = suffix ? suffix : "";
	for (sint i = 0; i < bank.getTileCount(); ++i)
	{
		CTile* tile = bank.getTile(i);
		for (int b = 0; b < CTile::bitmapCount; ++b)
		{
			const CTile::TBitmap type = CTile::TBitmap(b);
			const std::string& name = tile->getFileName(type);
			// Renaming a free tile's empty name would mark it used.
			if (!name.empty())
				tile->setFileName(type, suffixedFileName(name, sfx));
		}
	}
}

// Works like appendTileFileSuffix, but on the vegetable description file of each tile set. Sets
// without one are left alone.
void CLandscapeUser::appendVegetableDescSuffix(const char* suffix)
{
	CHTimerScope timerScope(&LightLandscapeTimer);
	CTileBank& bank = getLandscape().TileBank;
	const std::string sfx = suffix ? suffix : "";
	for (sint i = 0; i < bank.getTileSetCount(); ++i)
	{
		CTileSet* set = bank.getTileSet(i);
		if (!set->getTileVegetableDescFileName().empty())
			set->setTileVegetableDescFileName(suffixedFileName(set->getTileVegetableDescFileName(), sfx));
	}
}

// Zones.

void CLandscapeUser::addLoadedZone(CZone* zone)
{
	// Takes ownership: the zone is freed below, so the caller's pointer is dead on return. The
	// load failure marker must be filtered out before this call.
	getLandscape().addZone(*zone);
	delete zone;
}

// Blocks until nothing is left loading. zonesAdded lists the zones in order of arrival, without
// extension; a zone that fails to load is only logged.
void CLandscapeUser::loadAllZonesAround(const CVector& pos, float radius, std::vector<std::string>& zonesAdded)
{
	CHTimerScope timerScope(&LoadLandscapeTimer);
	zonesAdded.clear();
	// Position and radius are converted to grid units once, so every request in the loop asks for
	// the same area.
	const uint32 gx = gridX(pos), gy = gridY(pos), area = zoneGridCoordinate(radius);
	_ZoneManager.requestZonesAround(gx, gy, area);
	// A removal chosen first queues nothing: the loop does not run and the removal waits for a
	// later refresh.
	while (_ZoneManager.loadingCount() != 0)
	{
		CZoneManager::SZoneWork work;
		if (_ZoneManager.takeFinishedWork(work))
		{
			vxassert(!work.ZoneRemoved);
			// Removed all the same: the landscape keeps what the manager counts as loaded, and a
			// zone the manager counts as removed would never be removed again.
			if (work.ZoneRemoved)
				getLandscape().removeZone(work.RemovedZoneId);
			if (work.ZoneAdded)
			{
				// zoneLoadFailed() is a marker, not a zone, so it must be tested for before the
				// pointer is used or deleted.
				if (work.AddedZone == zoneLoadFailed())
					vxwarning("Can't load zone %s", work.AddedZoneName.c_str());
				else
				{
					addLoadedZone(work.AddedZone);
					zonesAdded.push_back(cutExtension(work.AddedZoneName));
				}
			}
		}
		else
			sleepMs(1);
		// Asked again on each pass so that the manager can queue further zones; the loop ends once
		// a request leaves nothing loading.
		_ZoneManager.requestZonesAround(gx, gy, area);
	}
	// Checked once for the whole landscape after the last zone is in, not zone by zone as in
	// refreshZonesAround.
	getLandscape().verifyBinds();
}

void CLandscapeUser::loadAllZonesAround(const CVector& pos, float radius)
{
	std::vector<std::string> zonesAdded;
	loadAllZonesAround(pos, radius, zonesAdded);
}

// Doesn't wait: it applies at most one finished piece of work, then requests more, so it has to be
// called repeatedly. Both names come back empty when nothing changed, and zoneAdded is also empty
// after a failed load.
void CLandscapeUser::refreshZonesAround(const CVector& pos, float radius, std::string& zoneAdded,
                                        std::string& zoneRemoved, const std::vector<uint16>* validZoneIds)
{
	CHTimerScope timerScope(&LoadLandscapeTimer);
	zoneAdded.clear();
	zoneRemoved.clear();
	CZoneManager::SZoneWork work;
	if (_ZoneManager.takeFinishedWork(work))
	{
		if (work.ZoneAdded && work.AddedZone != zoneLoadFailed())
		{
			const uint16 id = work.AddedZone->getZoneId();
			getLandscape().addZone(*work.AddedZone);
			try
			{
				getLandscape().verifyBinds(id);
			}
			catch (const EBadBind& e)
			{
				// The error is reported, but the zone stays in the landscape and is still returned
				// as added, so the landscape and the manager keep the same view.
				vxwarning("Bind error : %s", e.what());
				vxstopmsg(("Zone Data Bind Error. Please send a report. You may continue but it should crash!"));
			}
			// Outside the try block, so the zone is freed after a bind error too.
			delete work.AddedZone;
			zoneAdded = cutExtension(work.AddedZoneName);
		}
		if (work.ZoneRemoved)
		{
			getLandscape().removeZone(work.RemovedZoneId);
			zoneRemoved = cutExtension(work.RemovedZoneName);
		}
	}
	// Comes after the finished work has been taken, so the manager chooses its next step from the
	// updated state.
	_ZoneManager.requestZonesAround(gridX(pos), gridY(pos), zoneGridCoordinate(radius), validZoneIds);
}

void CLandscapeUser::refreshZonesAround(const CVector& pos, float radius)
{
	std::string added, removed;
	refreshZonesAround(pos, radius, added, removed, nullptr);
}

// Repeats refreshZonesAround until nothing is loading and no removal is pending;
// loadAllZonesAround doesn't wait for removals.
void CLandscapeUser::loadAndRemoveAllZonesAround(const CVector& pos, float radius, std::vector<std::string>& zonesAdded,
                                                 std::vector<std::string>& zonesRemoved, IProgressCallback& progress,
                                                 const std::vector<uint16>* validZoneIds)
{
	CHTimerScope timerScope(&LoadLandscapeTimer);
	zonesAdded.clear();
	zonesRemoved.clear();
	const uint32 gx = gridX(pos), gy = gridY(pos), area = zoneGridCoordinate(radius);
	_ZoneManager.requestZonesAround(gx, gy, area, validZoneIds);
	std::string added, removed;
	// Each refresh clears both strings first, so a name is never collected twice from the same
	// change.
	refreshZonesAround(pos, radius, added, removed, nullptr);
	// The change of the first refresh is reported like the others.
	if (!added.empty())
		zonesAdded.push_back(added);
	if (!removed.empty())
		zonesRemoved.push_back(removed);
	// Taken after the first request and refresh, this is the fixed base for the progress values.
	const uint32 total = _ZoneManager.countZonesToLoad();
	while (_ZoneManager.loadingCount() != 0 || _ZoneManager.isRemovalPending())
	{
		// With a total of 8 and 6 left, progress is 2/8, or 0.25. If the number left grows to 10,
		// min turns it into 8 and the result is 0; the unsigned subtraction would otherwise wrap
		// around. A zero total is skipped to avoid dividing by it.
		if (total != 0)
			progress.progress(float(total - std::min(total, _ZoneManager.countZonesToLoad())) / float(total));
		refreshZonesAround(pos, radius, added, removed, nullptr);
		if (!added.empty())
			zonesAdded.push_back(added);
		if (!removed.empty())
			zonesRemoved.push_back(removed);
		_ZoneManager.requestZonesAround(gx, gy, area, nullptr);
		// Gives other threads a chance to run while zones load; when only a removal is left, the
		// loop goes straight on.
		if (_ZoneManager.loadingCount() != 0)
			sleepMs(0);
	}
}

void CLandscapeUser::getLoadedZoneNames(std::vector<std::string>& zoneLoaded) const
{
	std::vector<uint16> ids;
	_Model->Landscape.listZoneIds(ids);
	// Sorted so that the names come out in order of zone id, however the landscape lists them.
	std::sort(ids.begin(), ids.end());
	zoneLoaded.clear();
	for (uint16 id : ids)
	{
		std::string name;
		CLandscape::makeZoneName(id, name);
		zoneLoaded.push_back(name);
	}
}

void CLandscapeUser::refreshAllTiles()
{
	getLandscape().rebuildAllTileUvs();
}

void CLandscapeUser::removeAllZones()
{
	CHTimerScope timerScope(&LoadLandscapeTimer);
	// Loads in progress must finish before the manager is cleared, because their zones arrive as
	// raw pointers that this class has to free. No new request is made here, so the count can run
	// down to zero.
	while (_ZoneManager.loadingCount() != 0)
	{
		CZoneManager::SZoneWork work;
		if (_ZoneManager.takeFinishedWork(work))
		{
			if (work.ZoneAdded)
			{
				// A zone that arrives now is freed instead of added, since the landscape is about
				// to be emptied. The failure marker must not be deleted.
				if (work.AddedZone == zoneLoadFailed())
					vxwarning("Can't load zone %s", work.AddedZoneName.c_str());
				else
					delete work.AddedZone;
			}
			if (work.ZoneRemoved)
				getLandscape().removeZone(work.RemovedZoneId);
		}
		else
			sleepMs(1);
	}
	// The landscape and the manager are cleared together, so neither still counts a zone that the
	// other has dropped.
	getLandscape().clear();
	_ZoneManager.clear();
}

// Lighting.

void CLandscapeUser::setupStaticLight(const CRGBA& diffuse, const CRGBA& ambient, float multiply)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().setupStaticLight(diffuse, ambient, multiply);
}

void CLandscapeUser::setDynamicLightDiffuse(CRGBA diffuse)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().setPointLightDiffuse(diffuse);
}

// Reads _Model->Landscape directly, as the other const methods here do, where the non-const ones
// go through getLandscape().
CRGBA CLandscapeUser::getDynamicLightDiffuse() const
{
	CHTimerScope timerScope(&UILandscapeTimer);
	return _Model->Landscape.getPointLightDiffuse();
}

void CLandscapeUser::setLightingUpdateFrequency(float freq)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().setLightingUpdateFrequency(freq);
}

void CLandscapeUser::updateLightingAll()
{
	CHTimerScope timerScope(&LightLandscapeTimer);
	getLandscape().updateAllLighting();
}

void CLandscapeUser::enableAdditiveTiles(bool enable)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	_Model->enableAdditive(enable);
}

bool CLandscapeUser::isAdditiveTilesEnabled() const
{
	CHTimerScope timerScope(&UILandscapeTimer);
	return _Model->isAdditive();
}

// Tessellation.

void CLandscapeUser::setThreshold(float thre)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().setThreshold(thre);
}

float CLandscapeUser::getThreshold() const
{
	CHTimerScope timerScope(&UILandscapeTimer);
	return _Model->Landscape.getThreshold();
}

void CLandscapeUser::setTileNear(float tileNear)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().setTileNear(tileNear);
}

float CLandscapeUser::getTileNear() const
{
	CHTimerScope timerScope(&UILandscapeTimer);
	return _Model->Landscape.getTileNear();
}

void CLandscapeUser::setTileMaxSubdivision(uint32 tileDiv)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().setTileMaxSubdivision(tileDiv);
}

uint32 CLandscapeUser::getTileMaxSubdivision()
{
	CHTimerScope timerScope(&UILandscapeTimer);
	return uint32(getLandscape().getTileMaxSubdivision());
}

void CLandscapeUser::setTileColor(bool mono, float factor)
{
	// Goes to the zone manager, unlike the other tile settings, which go to the landscape or its
	// model.
	_ZoneManager.setTileColor(mono, factor);
}

std::string CLandscapeUser::zoneNameAt(const CVector& pos)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	uint32 distance;
	// The manager also writes a distance, which has no use here and is dropped.
	return _ZoneManager.zoneNameAt(gridX(pos), gridY(pos), 0, 0, distance);
}

// Model.

void CLandscapeUser::show()
{
	_Model->show();
}

void CLandscapeUser::hide()
{
	_Model->hide();
}

void CLandscapeUser::useCameraAsRefineCenter(bool use)
{
	_Model->setRefineCenterAuto(use);
}

bool CLandscapeUser::isCameraRefineCenter() const
{
	return _Model->getRefineCenterAuto();
}

// Only stores the point. Whether the centre is chosen automatically is a separate setting of the
// model, changed by useCameraAsRefineCenter.
void CLandscapeUser::setUserRefineCenter(const CVector& refineCenter)
{
	_Model->setRefineCenterUser(refineCenter);
}

const CVector& CLandscapeUser::getUserRefineCenter() const
{
	return _Model->getRefineCenterUser();
}

CVector CLandscapeUser::getHeightFieldOffset(float x, float y) const
{
	CHTimerScope timerScope(&UILandscapeTimer);
	// Only the height is kept: an offset of (1, 2, 5) is returned as (0, 0, 5).
	return CVector(0, 0, _Model->Landscape.getHeightFieldOffset(x, y).z);
}

void CLandscapeUser::setHeightMap(const CHeightMap& heightMap)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().buildHeightField(heightMap);
}

// Vegetation.

void CLandscapeUser::enableVegetation(bool enable)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().setVegetableEnabled(enable);
}

void CLandscapeUser::loadVegetableTexture(const std::string& textureFileName)
{
	CHTimerScope timerScope(&LoadLandscapeTimer);
	getLandscape().loadVegetableTexture(textureFileName);
}

void CLandscapeUser::setupVegetableLighting(const CRGBA& ambient, const CRGBA& diffuse, const CVector& directionalLight)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().setupVegetableLighting(ambient, diffuse, directionalLight);
}

void CLandscapeUser::setVegetableWind(const CVector& windDir, float windFreq, float windPower, float windBendMin)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().setVegetableWind(windDir, windFreq, windPower, windBendMin);
}

void CLandscapeUser::setVegetableLightingFrequency(float freq)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().setVegetableLightingFrequency(freq);
}

void CLandscapeUser::setVegetableDensityFactor(float density)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().setVegetableDensity(density);
}

float CLandscapeUser::getVegetableDensityFactor() const
{
	CHTimerScope timerScope(&UILandscapeTimer);
	return _Model->Landscape.getVegetableDensity();
}

void CLandscapeUser::setVegetableDynamicLightColor(CRGBA color)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().setVegetableDLMColor(color);
}

CRGBA CLandscapeUser::getVegetableDynamicLightColor() const
{
	CHTimerScope timerScope(&UILandscapeTimer);
	return _Model->Landscape.getVegetableDLMColor();
}

// Shadows, callbacks, queries.

void CLandscapeUser::enableReceiveShadowMap(bool state)
{
	// The landscape model always takes shadow maps.
	_Model->enableReceiveShadowMap(state);
}

bool CLandscapeUser::canReceiveShadowMap() const
{
	return _Model->canReceiveShadowMap();
}

// This class neither records nor deletes the callback, so its lifetime is the caller's concern.
void CLandscapeUser::addTileCallback(ITileCallback* cb)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().addTileCallback(cb);
}

void CLandscapeUser::removeTileCallback(ITileCallback* cb)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	getLandscape().removeTileCallback(cb);
}

bool CLandscapeUser::isTileCallback(ITileCallback* cb) const
{
	CHTimerScope timerScope(&UILandscapeTimer);
	return _Model->Landscape.isTileCallback(cb);
}

void CLandscapeUser::setZFunc(UMaterial::ZFunc val)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	// The cast converts by number, so both enums must give the same value to each comparison.
	getLandscape().setZFunc(CMaterial::TZFunc(val));
}

// The zone belongs to the landscape. Don't keep the pointer across a refresh or removeAllZones,
// which can remove the zone.
const CZone* CLandscapeUser::getZone(sint32 zoneId) const
{
	CHTimerScope timerScope(&UILandscapeTimer);
	return _Model->Landscape.getZone(zoneId);
}

// The receiver is obtained as a const reference but queried through a non-const one, hence the
// cast.
float CLandscapeUser::getSegmentCollision(const CVector& start, const CVector& end)
{
	CHTimerScope timerScope(&UILandscapeTimer);
	// The landscape's receiver answers through its camera-collision query, a ray here.
	CShadowPolyReceiver& receiver = const_cast<CShadowPolyReceiver&>(getLandscape().getShadowReceiver());
	return receiver.computeCameraCollision(start, end, 0, 0.f);
}

} // namespace VX3D
