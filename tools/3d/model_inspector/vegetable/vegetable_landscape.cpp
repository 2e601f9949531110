// The vegetable test landscape: the veget_ keys, its build with a progress window, its
// vegetation and wind, and the camera snapped onto its ground.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "inspector.h"
#include "main_frame.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/file_kind.h"
#include "vyx/3d/landscape_model.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/tile_vegetable_desc.h"
#include "vyx/3d/visual_collision_entity.h"
#include "vyx/3d/visual_collision_manager.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_common.h"
#include "progress_dlg.h"

using namespace VXMISC;
using VX3D::CVYXU;

namespace VXMI
{

namespace
{
// Reports a failed build: the caller shows the text.
struct EBuildFailed : Exception
{
	// createVegetableLandscape throws this too for missing settings or a missing scene. Its
	// handler catches it with every other Exception, shows the text in a message box and releases
	// what was built so far.
	explicit EBuildFailed(const std::string& text) : Exception(text) {}
};

// Reads a file the landscape names; one that holds another kind of landscape file than wanted is
// told as what it holds, with the key it goes with.
void readFile(const std::string& name, const char* wanted, const std::function<void(CIFile&)>& read)
{
	// The lookup and the opening stand outside the try block, so a file that is not found is
	// reported as such and never goes through the kind check below.
	const std::string path = CPath::lookup(name);
	CIFile file(path);
	try
	{
		read(file);
	}
	catch (const EStream&)
	{
		const std::string kind = VX3D::engineFileKind(path);
		// A file of unknown kind, or one of the wanted kind that still failed to read, keeps its
		// own stream exception. The comparison is by text, so the wanted argument must be worded
		// exactly as engineFileKind words it.
		if (kind.empty() || kind == wanted)
			throw;
		std::string hint;
		if (kind == "a tile bank")
			hint = " (a tile bank goes with veget_tile_bank)";
		else if (kind == "a far tile bank")
			hint = " (a far tile bank goes with veget_tile_far_bank)";
		else if (kind == "a landscape zone")
			hint = " (a zone goes with veget_landscape_zones)";
		// A far bank named under veget_tile_bank gives "<path>: holds a far tile bank, not a tile
		// bank (a far tile bank goes with veget_tile_far_bank)".
		throw EBuildFailed(path + ": holds " + kind + ", not " + wanted + hint);
	}
}

// The highest tile the landscape's zones paint, -1 when they paint none.
sint32 highestPaintedTile(const VX3D::CLandscape& landscape)
{
	// Starting at -1 keeps "no tile painted" below every count, even a count of 0, so the
	// comparisons in blackTilesText stay false for it. The value 0xFFFF marks an empty layer and
	// has to be skipped, or it would win as tile 65535.
	sint32 highest = -1;
	std::vector<uint16> ids;
	landscape.listZoneIds(ids);
	for (const uint16 id : ids)
		if (const VX3D::CZone* zone = landscape.getZone(id))
			for (sint p = 0; p < zone->getNumPatchs(); ++p)
				for (const VX3D::CTileElement& te : zone->getPatch(p)->Tiles)
					for (const uint16 tile : te.Tile)
						if (tile != 0xFFFF)
							highest = std::max(highest, sint32(tile));
	return highest;
}

// What the user is told of the tiles the zones paint that are drawn black, empty when none are:
// tiles past the tile bank's count (painted with another bank), or tiles the far bank has no far
// tiles for, or far tiles of the wrong sizes.
std::string blackTilesText(const VX3D::CLandscape& landscape, bool farTilesFit, const std::string& bankPath,
                           const std::string& farBankPath)
{
	// The tile bank is checked before the far bank because a tile missing from the former is drawn
	// black whatever the far bank holds. Tile indices start at 0 while the messages count from 1:
	// with 100 tiles in the bank and index 120 painted, the text names tile 101 as the first black
	// one.
	const sint32 highest = highestPaintedTile(landscape);
	const sint32 tiles = landscape.TileBank.getTileCount(), farTiles = landscape.TileFarBank.getTileCount();
	if (highest >= tiles)
		return tiles == 0 ? "The zones paint tiles, but the tile bank " + bankPath +
		                        " holds none: they are drawn black (were they painted with another bank?)"
		                  : toString("The zones paint tiles past the %d of the tile bank ", int(tiles)) + bankPath +
		                        toString(": those from tile %d on are drawn black (were they painted with another "
		                                 "bank?)",
		                                 int(tiles) + 1);
	const std::string lead = "You need to recompute bank.farbank for the far textures: " + farBankPath;
	if (highest >= farTiles)
		return lead + toString(" has far tiles for %d of the tile bank's %d tiles: the zones' tiles from tile %d on "
		                       "are drawn black",
		                       int(farTiles), int(tiles), int(farTiles) + 1);
	if (!farTilesFit)
		return lead + " holds far tiles of the wrong sizes: those tiles are drawn black";
	return std::string();
}
} // namespace

// Gathers the keys in a fresh CVegetableSettings and replaces _Veget in one go at the end. A key
// whose reader does not run therefore keeps the struct's default, not the value of an earlier
// load. The landscape itself is not touched here: the values reach it when it is built.
void CModelInspector::loadVegetableConfig(CConfigFile& config, std::string& problems)
{
	CVegetableSettings v;
	using CVar = CConfigFile::CConfigVar;
	const auto key = [&](const char* name, const std::function<void(CVar&)>& read)
	{ readConfigKey(config, name, problems, read); };
	const auto vector = [](CVar& var, CVector& out)
	{
		const std::vector<double> d = var.settingDoubles(3);
		out = CVector(float(d[0]), float(d[1]), float(d[2]));
	};
	key("veget_tile_bank", [&](CVar& var) { v.TileBankName = var.asString(); });
	key("veget_tile_far_bank", [&](CVar& var) { v.FarBankName = var.asString(); });
	key("veget_landscape_zones",
	    [&](CVar& var)
	    {
		    // Set before the names are read, so a key with an empty list still counts as defined
		    // and gives a landscape without zones. Leaving the key out makes
		    // createVegetableLandscape refuse to build.
		    v.ZoneListDefined = true;
		    for (uint32 i = 0; i < var.size(); ++i)
			    v.ZoneNames.push_back(var.asString(sint32(i)));
	    });
	key("veget_landscape_threshold", [&](CVar& var) { v.Threshold = float(var.settingDouble()); });
	// Applied whether or not the key was read, so the threshold given to the landscape is at least
	// 0.001.
	v.Threshold = std::max(v.Threshold, 0.001f);
	key("veget_landscape_tile_near", [&](CVar& var) { v.TileNear = float(var.settingDouble()); });
	key("veget_landscape_ambient", [&](CVar& var) { readConfigColour(var, v.LandscapeAmbient); });
	key("veget_landscape_diffuse", [&](CVar& var) { readConfigColour(var, v.LandscapeDiffuse); });
	key("veget_landscape_snap_height", [&](CVar& var) { v.SnapHeight = float(var.settingDouble()); });
	key("veget_texture", [&](CVar& var) { v.TextureName = var.asString(); });
	key("veget_ambient", [&](CVar& var) { readConfigColour(var, v.Ambient); });
	// The diffuse is kept as what it adds to the ambient.
	CRGBA diffuse(255, 255, 255, 255);
	key("veget_diffuse", [&](CVar& var) { readConfigColour(var, diffuse); });
	// The ambient has to be read before this subtraction. A diffuse red of 255 over an ambient red
	// of 80 is kept as 175; where the ambient is the brighter one, the clamp gives 0 instead of
	// wrapping round in the uint8.
	v.Diffuse = CRGBA(uint8(std::clamp(int(diffuse.R) - int(v.Ambient.R), 0, 255)),
	                  uint8(std::clamp(int(diffuse.G) - int(v.Ambient.G), 0, 255)),
	                  uint8(std::clamp(int(diffuse.B) - int(v.Ambient.B), 0, 255)), 255);
	v.LightDir = CVector(0, 1, -1);
	key("veget_light_dir", [&](CVar& var) { vector(var, v.LightDir); });
	// A zero vector has no direction and would divide by zero, so it is kept as it is. The default
	// (0, 1, -1) becomes about (0, 0.707, -0.707).
	if (v.LightDir.norm() > 0.f)
		v.LightDir.normalize();
	key("veget_wind_dir", [&](CVar& var) { vector(var, v.WindDir); });
	key("veget_wind_freq", [&](CVar& var) { v.WindFreq = float(var.settingDouble()); });
	key("veget_wind_power", [&](CVar& var) { v.WindPower = float(var.settingDouble()); });
	key("veget_wind_bend_min", [&](CVar& var) { v.WindBendMin = float(var.settingDouble()); });
	_Veget = v;
}

// Builds in a fixed order: banks, tile textures, settings, zones, camera, then collision. It
// returns true when a landscape stands at the end and false after the failure has been shown and
// everything released. A landscape that exists already is kept, so other banks or zones need
// releaseVegetableLandscape first.
bool CModelInspector::createVegetableLandscape()
{
	// Makes MFC look for resources in this library's module, where the progress dialog is found,
	// instead of in the host program.
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	if (_VegetLandscape)
		return true;
	CDialogProgress progress(_MainFrame);
	try
	{
		progress.create(_MainFrame);
		progress.setText("Loading TileBanks...");
		progress.setProgress(0);
		if (_Veget.TileBankName.empty() || _Veget.FarBankName.empty() || !_Veget.ZoneListDefined)
			throw EBuildFailed("Landscape CFG not fully defined");
		if (!CVYXU::Scene)
			throw EBuildFailed("No scene to build the landscape in");

		// Kept in the member at once, so that the catch block can release a half-built landscape
		// whichever later step throws.
		_VegetLandscape = static_cast<VX3D::CLandscapeModel*>(CVYXU::Scene->createModel(VX3D::LandscapeModelClassId));
		VX3D::CLandscape& landscape = _VegetLandscape->Landscape;
		readFile(_Veget.TileBankName, "a tile bank", [&](CIFile& f) { landscape.TileBank.serial(f); });
		// A bank made elsewhere: its tiles are found by bare name on the search paths, compressed.
		landscape.TileBank.stripAllPaths();
		landscape.TileBank.switchAllExtensionsToDds();
		landscape.TileBank.setAbsPath("");
		readFile(_Veget.FarBankName, "a far tile bank", [&](CIFile& f) { landscape.TileFarBank.serial(f); });
		// Needs both banks in memory, hence its place after the second read. Tiles that do not fit
		// are no reason to stop: the result is kept for the text printed once the zones are known.
		const bool farTilesFit = landscape.initTileBanks();
		if (!farTilesFit)
			vxwarning("You need to recompute bank.farbank for the far textures");

		// Without a driver the textures are skipped and the rest of the landscape is still built.
		if (CVYXU::Driver)
		{
			// The pictures the check reads are the ones drawn.
			std::map<std::string, VXMISC::CBitmap> pictures;
			tellGreyTileTextures(landscape.TileBank, &pictures);
			progress.setText("Loading Tiles...");
			progress.setProgress(0);
			const VX3D::CTileBank& bank = landscape.TileBank;
			uint32 total = 0;
			// Counts the same three groups that the loading loops below go through. A group added
			// to one and not to the other would make the bar stop short of 100 or run past it.
			for (sint s = 0; s < bank.getTileSetCount(); ++s)
				total += uint32(bank.getTileSet(int(s))->getNumTile128() + bank.getTileSet(int(s))->getNumTile256()) +
				         VX3D::CTileSet::count;
			uint32 done = 0;
			auto flush = [&](sint32 tile)
			{
				loadTile(landscape, tile, pictures);
				++done;
				progress.setProgress(int(done * 100 / std::max<uint32>(total, 1)));
			};
			for (sint s = 0; s < bank.getTileSetCount(); ++s)
			{
				const VX3D::CTileSet* set = bank.getTileSet(int(s));
				for (int t = 0; t < set->getNumTile128(); ++t)
					flush(set->getTile128(t));
				for (int t = 0; t < set->getNumTile256(); ++t)
					flush(set->getTile256(t));
				for (int t = 0; t < VX3D::CTileSet::count; ++t)
					flush(set->getTransition(t)->getTile());
			}
		}

		landscape.setThreshold(_Veget.Threshold);
		landscape.setTileNear(_Veget.TileNear);
		landscape.setupStaticLight(_Veget.LandscapeDiffuse, _Veget.LandscapeAmbient, 1.f);
		landscape.loadVegetableTexture(_Veget.TextureName);
		landscape.setupVegetableLighting(_Veget.Ambient, _Veget.Diffuse, _Veget.LightDir);
		landscape.setVegetableWind(_Veget.WindDir, _Veget.WindFreq, _Veget.WindPower, _Veget.WindBendMin);

		progress.setText("Loading Zones...");
		progress.setProgress(0);
		CAABBox box;
		const size_t zoneCount = _Veget.ZoneNames.size();
		std::map<uint16, std::string> zoneFiles;
		for (size_t j = 0; j < zoneCount; ++j)
		{
			VX3D::CZone zone;
			const std::string& name = _Veget.ZoneNames[j];
			readFile(name, "a landscape zone", [&](CIFile& f) { zone.serial(f); });
			const uint16 id = zone.getZoneId();
			// A refused zone does not end the build. zoneFiles remembers which file brought each
			// accepted id, so that a second file with the same id can be reported together with
			// the first one's name.
			if (landscape.addZone(zone))
				zoneFiles.emplace(id, name);
			else if (auto first = zoneFiles.find(id); first != zoneFiles.end())
				std::fprintf(stderr,
				             "%s: not drawn: its zone id %u is that of %s, drawn already (export one of them with "
				             "another id, ExportFenwaZone's third argument)\n",
				             name.c_str(), unsigned(id), first->second.c_str());
			else
				std::fprintf(stderr, "%s: not drawn: the landscape refused its zone %u (the log tells why)\n",
				             name.c_str(), unsigned(id));
			progress.setProgress(int(j * 100 / zoneCount));
			const CVector center = zone.getZoneBB().getCenter();
			const CAABBox zoneBox = zone.getZoneBB();
			_VegetZonesBox = _VegetZonesBox ? CAABBox::computeAABBoxUnion(*_VegetZonesBox, zoneBox) : zoneBox;
			// This box spans the zones' centres, not their outlines: it starts as a point at the
			// first centre and grows over the others. Its middle becomes the camera's hot spot,
			// while _VegetZonesBox keeps the full extent for vegetableLandscapeFar.
			if (j == 0)
			{
				box.setCenter(center);
				box.setHalfSize(CVector(0, 0, 0));
			}
			else
				box.extend(center);
		}
		if (const std::string black = blackTilesText(landscape, farTilesFit, CPath::lookup(_Veget.TileBankName),
		                                             CPath::lookup(_Veget.FarBankName));
		    !black.empty())
			std::fprintf(stderr, "%s\n", black.c_str());
		if (zoneCount > 0)
		{
			// The camera looks down at 45 degrees from 1000 units.
			_MouseListener.setHotSpot(box.getCenter());
			CMatrix m;
			m.identity();
			m.translate(box.getCenter());
			// The second translation runs along the tilted axis, so the 1000 units split into
			// about 707 back and 707 up from the centre.
			m.rotateX(-3.14159265f / 4);
			m.translate(CVector(0, -1000, 0));
			_MouseListener.setMatrix(m);
		}

		_VegetCollisionManager = new VX3D::CVisualCollisionManager;
		_VegetCollisionManager->attachLandscape(&landscape);
		_VegetCollisionEntity = _VegetCollisionManager->createEntity();
		progress.DestroyWindow();
		return true;
	}
	catch (const Exception& e)
	{
		// The failure may come before the window was made. When there is one, it is closed first
		// so that it does not stay behind the message box.
		if (progress.m_hWnd)
			progress.DestroyWindow();
		::MessageBoxA(_MainFrame ? _MainFrame->m_hWnd : nullptr, e.what(), "Failed to Load landscape", MB_OK);
		releaseVegetableLandscape();
		return false;
	}
}

void CModelInspector::releaseVegetableLandscape()
{
	// Takes things down in the reverse order of the build: the entity belongs to the manager, and
	// the manager is attached to the landscape. Each pointer is cleared, so a call on a partly
	// built landscape, or a second call, does nothing for what is not there.
	if (_VegetCollisionEntity && _VegetCollisionManager)
		_VegetCollisionManager->deleteEntity(_VegetCollisionEntity);
	_VegetCollisionEntity = nullptr;
	delete _VegetCollisionManager;
	_VegetCollisionManager = nullptr;
	if (_VegetLandscape && CVYXU::Scene)
		CVYXU::Scene->deleteModel(_VegetLandscape);
	_VegetLandscape = nullptr;
	_VegetZonesBox.reset();
}

// Gives the distance the far plane must reach to show the whole landscape, or 0 when none is
// built, it has no zones or it is hidden.
float CModelInspector::vegetableLandscapeFar()
{
	if (!_VegetLandscape || !_VegetZonesBox || _VegetLandscape->getVisibility() == VX3D::CTransform::Hide)
		return 0.f;
	// From the camera, and from where its controller is taking it this frame, past the box's
	// farthest corner.
	float farthest = 0.f;
	const CVector min = _VegetZonesBox->getMin(), max = _VegetZonesBox->getMax();
	for (const CVector& eye : {_MouseListener.getViewMatrix().getPos(),
	                           CVYXU::Camera ? CVYXU::Camera->getMatrix().getPos() : CVector(0, 0, 0)})
		for (int corner = 0; corner < 8; ++corner)
		{
			// The three low bits of the corner number choose max or min for x, y and z: corner 5,
			// binary 101, is max x, min y, max z.
			const CVector c((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y, (corner & 4) ? max.z : min.z);
			farthest = std::max(farthest, (c - eye).norm());
		}
	// A quarter more is left as margin: a farthest corner at 800 gives 1000.
	return farthest * 1.25f;
}

void CModelInspector::showVegetableLandscape()
{
	if (_VegetLandscape)
		_VegetLandscape->show();
}

void CModelInspector::hideVegetableLandscape()
{
	if (_VegetLandscape)
		_VegetLandscape->hide();
}

void CModelInspector::enableVegetableDisplay(bool enable)
{
	// Remembered even without a landscape, because setVegetableSet restores the display from this
	// flag after each change of set.
	_VegetEnabled = enable;
	if (_VegetLandscape)
		_VegetLandscape->Landscape.setVegetableEnabled(enable);
}

void CModelInspector::setVegetableSet(const VX3D::CTileVegetableDesc& desc)
{
	// The set is not kept when there is no landscape, so it has to be sent again once one is
	// built.
	if (!_VegetLandscape)
		return;
	VX3D::CLandscape& landscape = _VegetLandscape->Landscape;
	// The vegetation is switched off while the tile sets change and then put back to what the user
	// chose. Every tile set gets the same description, so the vegetables grow whatever tiles a
	// zone is painted with.
	landscape.setVegetableEnabled(false);
	for (sint s = 0; s < landscape.TileBank.getTileSetCount(); ++s)
		landscape.TileBank.getTileSet(int(s))->setTileVegetableDesc(desc);
	landscape.setVegetableEnabled(_VegetEnabled);
}

namespace
{
void applyWind(VX3D::CLandscapeModel* model, const CModelInspector::CVegetableSettings& v)
{
	if (model)
		model->Landscape.setVegetableWind(v.WindDir, v.WindFreq, v.WindPower, v.WindBendMin);
}
} // namespace

void CModelInspector::setVegetableWindPower(float power)
{
	// The setting is stored before it is applied, as applyWind sends all four wind values from
	// _Veget. With no landscape it does nothing more, and the next build picks the value up. The
	// two setters below work the same way.
	_Veget.WindPower = power;
	applyWind(_VegetLandscape, _Veget);
}

void CModelInspector::setVegetableWindBendStart(float bendMin)
{
	_Veget.WindBendMin = bendMin;
	applyWind(_VegetLandscape, _Veget);
}

void CModelInspector::setVegetableWindFrequency(float frequency)
{
	_Veget.WindFreq = frequency;
	applyWind(_VegetLandscape, _Veget);
}

// Returns false and leaves the matrix as it was when snapping is off, nothing is built or no
// ground is found. Otherwise only the position changes: ground at height 12 with a SnapHeight of 2
// puts the camera at 14.
bool CModelInspector::snapCameraToGround(CMatrix& matrix)
{
	if (!_VegetSnapToGround || !_VegetLandscape || !_VegetCollisionEntity)
		return false;
	CVector pos = matrix.getPos();
	if (!_VegetCollisionEntity->snapToGround(pos))
		return false;
	pos.z += _Veget.SnapHeight;
	matrix.setPos(pos);
	return true;
}

} // namespace VXMI
