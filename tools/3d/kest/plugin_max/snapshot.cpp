// Zone snapshots: a top view of cells rendered by the engine with the tile bank.
#include <algorithm>
#include <cerrno>

#include "export_vyx.h"
#include "host/scene_file.h"
#include "kest_zone_bank.h"
#include "max_to_kest.h"
#include "output_file.h"
#include "plugin_entry.h"
#include "script_functions.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/landscape_model.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/3d/zone.h"
#include "vyx/kest/kest_config.h"
#include "vyx/misc/class_id.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/o_xml.h"
#include "vyx/misc/string_common.h"
#include "vyx_3dsmax_shared.h"
#include "vyx_patch_mesh.h"

using namespace VXMISC;
using namespace VXKEST;

namespace
{

constexpr uint32 MaxRenderSize = 2048;
static_assert(MaxSnapshotPictureSize == 4 * MaxRenderSize, "a picture is resampled from a render of a quarter");
constexpr uint32 RenderCount = 32;
// How far the tiles' noise may move the ground off its patches.
constexpr float NoiseRoom = 10.f;

// The quick-start layer of one snapshot, released whatever happens.
class CQuickStart
{
public:
	~CQuickStart()
	{
		if (Group && VX3D::CVYXU::Scene)
			Group->removeFromScene(*VX3D::CVYXU::Scene);
		delete Group;
		if (Model && VX3D::CVYXU::Scene)
			VX3D::CVYXU::Scene->deleteModel(Model);
		if (Started)
			VX3D::CVYXU::release();
	}
	bool Started = false;
	VX3D::CLandscapeModel* Model = nullptr;
	VX3D::CInstanceGroup* Group = nullptr;
};

// What a user is told of tiles the far bank leaves black in the picture, empty when it leaves none:
// those past the tile bank's count or its own that the zones paint, or those whose far pixels the
// bank check dropped.
std::string farBankWarning(const VX3D::CLandscape& landscape, bool farTilesFit)
{
	const sint32 farTiles = landscape.TileFarBank.getTileCount();
	const sint32 tiles = landscape.TileBank.getTileCount();
	bool past = false, pastBank = false;
	std::vector<uint16> ids;
	landscape.listZoneIds(ids);
	for (const uint16 id : ids)
	{
		const VX3D::CZone* zone = landscape.getZone(id);
		for (sint p = 0; zone && p < zone->getNumPatchs() && !pastBank; ++p)
			for (const VX3D::CTileElement& te : zone->getPatch(p)->Tiles)
				for (const uint16 tile : te.Tile)
				{
					past |= tile != 0xFFFF && sint32(tile) >= farTiles;
					pastBank |= tile != 0xFFFF && sint32(tile) >= tiles;
				}
	}
	// No far bank made anew holds tiles the tile bank has not.
	if (pastBank && tiles == 0)
		return "The zones paint tiles, but the tile bank " + GetBankPathFromRegistry() +
		       " holds none: they are drawn black (were they painted with another bank?)";
	if (pastBank)
		return toString("The zones paint tiles past the %d of the tile bank ", tiles) + GetBankPathFromRegistry() +
		       toString(": those from tile %d on are drawn black (were they painted with another bank?)", tiles + 1);
	const std::string lead =
	    "You need to recompute bank.farbank for the far textures: " + farBankPath(GetBankPathFromRegistry());
	if (past)
		return lead +
		       toString(" has far tiles for %d of the tile bank's %d tiles: the zones' tiles from tile %d on are "
		                "drawn black",
		                farTiles, tiles, farTiles + 1);
	if (!farTilesFit)
		return lead + " holds far tiles of the wrong sizes: those tiles are drawn black";
	return std::string();
}

// The picture's alpha is the mask of what the zones cover, the rest keeping the clear's 0: the far
// tiles' blending lowers the alpha it draws over (to 0.75 at worst), so each pixel whose alpha is at
// least `least` is made opaque, its colour kept.
void opaqueWhereDrawn(CBitmap& bitmap, uint8 least)
{
	if (bitmap.getPixelFormat() != CBitmap::RGBA)
		return;
	auto& pixels = bitmap.getPixels(0);
	for (size_t i = 3; i < pixels.size(); i += 4)
		if (pixels[i] >= least)
			pixels[i] = 255;
}

} // namespace

namespace VXKEST
{

// The scene build takes the zones of the nodes at the scene's top only: the zone the picture is of
// is drawn all the same when its node lies deeper (in a group, under an imported file's node).
bool addSnapshotNodeZone(VX3D::CLandscape& landscape, INode* root, INode* node, const VX3D::CZone* zone)
{
	if (!node || !zone || node->GetParentNode() == root)
		return false;
	VX3D::CZoneDesc desc;
	zone->extractPatchInfos(desc);
	desc.ZoneId = 0;
	while (landscape.getZone(desc.ZoneId) && desc.ZoneId < 0xFFFF)
		++desc.ZoneId;
	VX3D::CZone own;
	own.build(desc);
	return landscape.addZone(own);
}

bool snapshotPictureFits(sint32 xMin, sint32 xMax, sint32 yMin, sint32 yMax, const CKestConfig& config, sint64& width,
                         sint64& height)
{
	const sint64 r = sint64(config.ZoneSnapshotResolution);
	width = (sint64(xMax) - xMin) * r;
	height = (sint64(yMax) - yMin) * r;
	return width <= MaxSnapshotPictureSize && height <= MaxSnapshotPictureSize;
}

CSnapshotSize snapshotSize(sint32 xMin, sint32 xMax, sint32 yMin, sint32 yMax, const CKestConfig& config)
{
	CSnapshotSize s;
	const sint64 r = sint64(config.ZoneSnapshotResolution);
	// A picture is at least one pixel a side and no larger than what a render can give.
	s.PictureWidth = sint32(std::clamp<sint64>((sint64(xMax) - xMin) * r, 1, 1 << 16));
	s.PictureHeight = sint32(std::clamp<sint64>((sint64(yMax) - yMin) * r, 1, 1 << 16));
	uint32 capX = MaxRenderSize, capY = MaxRenderSize;
	DEVMODEA mode{};
	mode.dmSize = 156;
	if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode))
	{
		capX = std::min<uint32>(capX, std::max<uint32>(mode.dmPelsWidth, 1));
		capY = std::min<uint32>(capY, std::max<uint32>(mode.dmPelsHeight, 1));
	}
	s.RenderWidth = uint32(std::min<sint64>(sint64(s.PictureWidth) * 4, capX));
	s.RenderHeight = uint32(std::min<sint64>(sint64(s.PictureHeight) * 4, capY));
	return s;
}

bool renderZoneSnapshot(CBitmap& bitmap, const VX3D::CTileBank& tileBank, const VX3D::CTileFarBank& farBank,
                        sint32 xMin, sint32 xMax, sint32 yMin, sint32 yMax, const CKestConfig& config,
                        bool errorInDialog, INode* node, const VX3D::CZone* nodeZone)
{
	using VX3D::CVYXU;
	Interface* ip = MAXScript_interface;
	const char* title = "Vyx Kest check zone";
	if (xMax <= xMin || yMax <= yMin)
	{
		CMaxToKest::errorMessage(toString("Error: the cells x %d to %d, y %d to %d hold no cell: each max must be "
		                                  "above its min",
		                                  xMin, xMax, yMin, yMax),
		                         title, ip, errorInDialog);
		return false;
	}
	// A picture far larger than the render it is resampled from would take gigabytes: refused.
	sint64 pictureWidth = 0, pictureHeight = 0;
	if (!snapshotPictureFits(xMin, xMax, yMin, yMax, config, pictureWidth, pictureHeight))
	{
		CMaxToKest::errorMessage(
		    toString("Error: a snapshot of %lld x %lld pixels is too large: at most %u pixels a side",
		             (long long)pictureWidth, (long long)pictureHeight, MaxSnapshotPictureSize),
		    title, ip, errorInDialog);
		return false;
	}
	const CSnapshotSize size = snapshotSize(xMin, xMax, yMin, yMax, config);
	const float c = config.CellSize;
	const float areaWidth = float(xMax - xMin) * c, areaHeight = float(yMax - yMin) * c;
	const CVector origin(float(xMin) * c, float(yMin) * c, 0);
	try
	{
		addPlatformLibraryFolder();
		CQuickStart quick;
		quick.Started = true;
		if (!CVYXU::init(size.RenderWidth, size.RenderHeight, VX3D::CViewport(), 32, true, 0, true, false))
		{
			CMaxToKest::errorMessage("Can't initialise opengl offscreen renderer", title, ip, errorInDialog);
			return false;
		}

		CMatrix view;
		view.identity();
		view.setRot(CVector(1, 0, 0), CVector(0, 0, -1), CVector(0, 1, 0));
		view.setPos(CVector(origin.x + areaWidth / 2, origin.y + areaHeight / 2, areaWidth));
		CVYXU::Camera->setTransformMode(VX3D::ITransformable::DirectMatrix);
		CVYXU::Camera->setMatrix(view);
		CVYXU::Camera->setFrustum(areaWidth, areaHeight, 0.1f, 1000.f, false);

		quick.Model = static_cast<VX3D::CLandscapeModel*>(CVYXU::Scene->createModel(VX3D::LandscapeModelClassId));
		VX3D::CLandscape& landscape = quick.Model->Landscape;

		CExportVyx exporter(errorInDialog, false, true, ip, "Snapshot kestzone", nullptr);
		quick.Group = exporter.buildScene(*CVYXU::Scene, *CVYXU::ShapeBank, *CVYXU::Driver, 0, &landscape, nullptr,
		                                  false, false, false);
		addSnapshotNodeZone(landscape, exporter.getRootNode(), node, nodeZone);

		// The camera looks down from the area's width above the ground, 0.1 to 1000 deep: a zone
		// above it or below that depth would be left out of the picture, so the depth range grows
		// to hold every zone built, with room for the tiles' noise.
		{
			std::vector<uint16> ids;
			landscape.listZoneIds(ids);
			float zNear = 0.1f, zFar = 1000.f;
			for (const uint16 id : ids)
				if (const VX3D::CZone* zone = landscape.getZone(id))
				{
					const CAABBoxExt& box = zone->getZoneBB();
					zNear = std::min(zNear, areaWidth - box.getMax().z - NoiseRoom);
					zFar = std::max(zFar, areaWidth - box.getMin().z + NoiseRoom);
				}
			CVYXU::Camera->setFrustum(areaWidth, areaHeight, zNear, zFar, false);
		}

		landscape.setTileNear(50.f);
		landscape.TileBank = tileBank;
		landscape.TileFarBank = farBank;
		if (const std::string black = farBankWarning(landscape, landscape.initTileBanks()); !black.empty())
			vxwarnuser(black);
		landscape.setRefineEnabled(true);
		quick.Model->enableAdditive(true);
		landscape.setAutomaticLighting(true);
		landscape.setAutomaticLightDirection(CVector(0, 0, -1));

		CVYXU::clearBuffers(CRGBA(255, 0, 255, 0));
		for (uint32 i = 0; i < RenderCount; ++i)
			CVYXU::Scene->render(true);
		CVYXU::Driver->getBuffer(bitmap);
		opaqueWhereDrawn(bitmap, 1);
	}
	catch (const Exception& e)
	{
		CMaxToKest::errorMessage(toString("Error during the snapshot: %s", e.what()), title, ip, errorInDialog);
		return false;
	}
	bitmap.resample(size.PictureWidth, size.PictureHeight);
	// The resampling truncates: a pixel wholly drawn, shrunk by no whole factor (a capped render), comes
	// out at 254.
	opaqueWhereDrawn(bitmap, 254);
	return true;
}

bool renderZoneSnapshot(CBitmap& bitmap, const VX3D::CTileBank& tileBank, const VX3D::CTileFarBank& farBank,
                        sint32 width, sint32 height, const CKestConfig& config, bool errorInDialog, INode* node,
                        const VX3D::CZone* nodeZone)
{
	return renderZoneSnapshot(bitmap, tileBank, farBank, 0, width, 0, height, config, errorInDialog, node, nodeZone);
}

std::string unopenedCause(const std::string& path, int err)
{
	const std::string source = SceneSourceCause(path);
	return " (" + (source.empty() ? UnwritableFileCause(path, err ? err : EIO) : source) + ")";
}

bool writeSnapshotPicture(CBitmap& bitmap, const std::string& path, const std::string& cannotOpen, const char* title,
                          bool errorInDialog)
{
	COFile picture;
	if (refuseSceneSource(path) || !picture.open(path, false, false, true))
	{
		CMaxToKest::errorMessage(cannotOpen + unopenedCause(path, errno), title, MAXScript_interface, errorInDialog);
		return false;
	}
	bitmap.writeTGA(picture, 32, false);
	picture.close();
	return true;
}

} // namespace VXKEST

Value* make_snapshot_cf(Value** arg_list, int count)
{
	const CScriptArgs args(
	    arg_list, count, "check_zone_with_template",
	    "VyxKestMakeSnapShot [Object] [Snapshot filename] [xMin] [xMax] [yMin] [yMax] [Error in dialog]",
	    {&MAXNode_class, &String_class, &Integer_class, &Integer_class, &Integer_class, &Integer_class,
	     &Boolean_class});
	Interface* ip = MAXScript_interface;
	INode* node = args.node(0);
	const std::string fileName = args.toString(1);
	const sint32 xMin = args.toInt(2), xMax = args.toInt(3);
	const sint32 yMin = args.toInt(4), yMax = args.toInt(5);
	const bool inDialog = args.toBool(6);
	const char* title = "Vyx Kest export zone";
	const TimeValue t = ip->GetTime();
	if (const std::string unnamed = unnamedFileError(fileName); !unnamed.empty())
	{
		CMaxToKest::errorMessage(unnamed, title, ip, inDialog);
		return false_value;
	}

	CNodePatch p(node, t);
	if (!p.patch())
	{
		CMaxToKest::errorMessage("Error: can't convert the object in 3ds Vyx patch mesh object",
		                         p.hasObject() ? title : "Vyx Kest check zone", ip, inDialog);
		return false_value;
	}
	CKestConfig config;
	if (!CMaxToKest::loadConfig(config, ip, inDialog))
	{
		CMaxToKest::errorMessage("Error: can't load the config file stelvane.cfg", title, ip, inDialog);
		return false_value;
	}
	VX3D::CZone zone;
	if (!CMaxToKest::exportZone(node, *p.patch(), zone, config))
	{
		CMaxToKest::errorMessage("Error: can't export the Vyx zone, check bind errors.", title, ip, inDialog);
		return false_value;
	}
	const CPathParts parts = splitPath(fileName);
	const std::string picturePath = makePath(parts.Drive, parts.Dir, parts.Name, ".tga");
	const std::string elementPath = makePath(parts.Drive, parts.Dir, parts.Name, ".kestzone");

	CKestZoneBankElement element;
	// Set once the picture is being written: until then a failure is the bank's.
	bool writingPicture = false;
	try
	{
		CBankSlots& slots = snapshotBankSlots();
		if (!loadBanks(slots, true, title, ip, inDialog))
			return false_value;
		CBitmap bitmap;
		if (!renderZoneSnapshot(bitmap, *slots.TileBank, *slots.FarBank, xMin, xMax, yMin, yMax, config, inDialog, node,
		                        &zone))
			return false_value;
		writingPicture = true;
		if (!writeSnapshotPicture(bitmap, picturePath,
		                          "Can't open the Vyx snapshot file " + picturePath + " for writing.", title, inDialog))
			return false_value;
		writingPicture = false;

		element.setMask(std::vector<bool>(1, true), 1, 1);
		const std::pair<const char*, std::string> categories[] = {
		    {"filled", "yes"}, {"square", "yes"}, {"size", "1x1"}, {"material", "sorvel"}, {"zone", parts.Name}};
		for (const auto& c : categories)
			element.addCategory(toLower(c.first), toLower(c.second));
	}
	catch (const Exception& e)
	{
		if (writingPicture)
			CMaxToKest::errorMessage("Error while writing the file " + picturePath + " : " + e.what(), title, ip,
			                         inDialog);
		else
			CMaxToKest::errorMessage("Error while loading the file bank " + GetBankPathFromRegistry() + " : " +
			                             e.what(),
			                         title, ip, inDialog);
		return false_value;
	}
	try
	{
		COFile elementFile;
		if (refuseSceneSource(elementPath) || !elementFile.open(elementPath, false, false, true))
		{
			CMaxToKest::errorMessage("Can't open the kestzone file " + elementPath + " for writing." +
			                             unopenedCause(elementPath, errno),
			                         title, ip, inDialog);
			return false_value;
		}
		{
			COXml xml;
			xml.init(&elementFile, "1.0");
			element.serial(xml);
			xml.flush();
		}
		elementFile.close();
	}
	catch (const Exception& e)
	{
		CMaxToKest::errorMessage("Error while loading the file " + fileName + " : " + e.what(), title, ip, inDialog);
		return false_value;
	}
	return true_value;
}
