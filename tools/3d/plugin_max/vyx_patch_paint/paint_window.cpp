// The paint window of one painting pass: the engine window with a landscape of the painted
// meshes, the scene's meshes and lights when asked, the camera of the host's view, and the loop.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "export_vyx.h"
#include "paint.h"
#include "paint_keys.h"
#include "plugin_entry.h"
#include "plugin_version.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/dru.h"
#include "vyx/3d/event_mouse_listener.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/landscape_model.h"
#include "vyx/3d/point_light_model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_corner_smoother.h"
#include "vyx/kest/kest_config.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/path.h"
#include "vyx_3dsmax_shared.h"
#include "win/message_box.h"
#include "win/user_config.h"

using namespace VXMISC;
using namespace VX3D;

std::string PaintModuleFileForTests;
std::function<void(int frame)> PaintFrameHook;

namespace
{

constexpr uint KeyEscape = 0x1B;

// While it lives, a box of this caption and text is not shown again; other boxes are shown as before.
class CToldBox : public VXWIN::IMessageBoxHandler
{
public:
	CToldBox(std::string caption, std::string text)
	    : _Caption(std::move(caption)), _Text(std::move(text)), _Before(VXWIN::setMessageBoxHandler(this))
	{
	}
	~CToldBox() override { VXWIN::setMessageBoxHandler(_Before); }
	CToldBox(const CToldBox&) = delete;
	CToldBox& operator=(const CToldBox&) = delete;

	VXWIN::sint32 show(const VXWIN::CMessageBoxCall& call) override
	{
		if (call.Caption == _Caption && call.Text == _Text)
			return VXWIN::messageBoxDefaultAnswer(call.Type);
		VXWIN::setMessageBoxHandler(_Before);
		const VXWIN::sint32 answer = VXWIN::messageBox(call.Owner, call.Text, call.Caption, call.Type);
		VXWIN::setMessageBoxHandler(this);
		return answer;
	}

private:
	std::string _Caption, _Text;
	VXWIN::IMessageBoxHandler* _Before;
};

// A bank as its file holds it, to tell whether the landscape's tiles are the bank's.
std::vector<uint8> bankBytes(const CTileBank& bank)
{
	CTileBank copy = bank;
	CMemStream out;
	copy.serial(out);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

// Runs its function when the scope ends, on every way out.
template <class F> struct CAtExit
{
	F Run;
	~CAtExit() { Run(); }
};
template <class F> CAtExit(F) -> CAtExit<F>;

// A zone's file with no tiles and no colours: what a zone shown since it was built keeps of its
// file, its tiles and colours being those painted in it since.
std::vector<uint8> zoneShape(CZone& zone)
{
	const size_t count = size_t(std::max<sint>(zone.getNumPatchs(), 0));
	std::vector<std::vector<CTileElement>> tiles(count);
	std::vector<std::vector<CTileColor>> colours(count);
	const auto swapAll = [&]
	{
		for (size_t p = 0; p < count; ++p)
		{
			zone.getPatch(sint(p))->Tiles.swap(tiles[p]);
			zone.getPatch(sint(p))->TileColors.swap(colours[p]);
		}
	};
	swapAll();
	CAtExit restore{swapAll};
	CMemStream out;
	zone.serial(out);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

// Whether a zone shown since it was built, of the shape kept then and painted since, shows as the
// zone built now would: the same shape, and the tiles and colours shown. The new zone's shape is
// given back to be kept.
bool showsAlike(const std::vector<uint8>& kept, const CZone& shown, CZone& zone, std::vector<uint8>& shape)
{
	shape = zoneShape(zone);
	if (shape != kept || zone.getNumPatchs() != shown.getNumPatchs())
		return false;
	for (sint p = 0; p < zone.getNumPatchs(); ++p)
		if (!(zone.getPatch(p)->Tiles == shown.getPatchTexture(p)) ||
		    !(zone.getPatch(p)->TileColors == shown.getPatchColor(p)))
			return false;
	return true;
}

// When and how large each of the bank's tile pictures is on disk, to tell one changed since.
using TTileStamps = std::map<std::string, std::pair<std::filesystem::file_time_type, std::uintmax_t>>;
TTileStamps tileStamps(const CTileBank& bank)
{
	TTileStamps stamps;
	for (int t = 0; t < bank.getTileCount(); ++t)
		for (int b = 0; b < CTile::bitmapCount; ++b)
		{
			const std::string& name = bank.getTile(t)->getFileName(CTile::TBitmap(b));
			if (name.empty() || stamps.count(name))
				continue;
			// Found where the landscape's textures find it.
			const std::string path = CPath::lookup(bank.getAbsPath() + name, false, false, true);
			std::error_code noTime, noSize;
			const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, noTime);
			const std::uintmax_t size = std::filesystem::file_size(path, noSize);
			stamps[name] = {noTime ? std::filesystem::file_time_type() : time, noSize ? 0 : size};
		}
	return stamps;
}

// The window kept between the passes of the paint mode, its driver, scene and landscape with the
// tiles and the driver's programs they loaded: the next stroke paints in it without building it
// again. Each pass gives it its own zones, camera, listeners and lights.
struct CKeptWindow
{
	CLandscapeModel* Model = nullptr;
	// It showed the scene's meshes: their shapes and the host's lights stay in it, so the next pass
	// builds its own.
	bool Meshes = false;
	// The registry's bank that did not load, its zones' refusals shown: not again while it stays.
	std::optional<std::string> BankRefused;
	// The tile pictures as they were when its tiles were last read.
	TTileStamps Tiles;
	// Each zone shown, the shape of its file when it was built.
	std::map<uint16, std::vector<uint8>> Sources;
};
std::optional<CKeptWindow> Kept;

// The kept window for this pass, built when there is none or it cannot serve; null when the
// driver could not be set up.
CLandscapeModel* openWindow(const CViewport& viewport, bool meshes)
{
	if (Kept && (Kept->Meshes || meshes))
		releasePaintWindow();
	if (Kept && !CVYXU::Driver->activate())
		releasePaintWindow();
	if (Kept)
	{
		// What came to the hidden window goes nowhere; no key is held at the start of a pass. Then
		// it is shown, and takes the hand's input as a new window would.
		CVYXU::EventServer.pump();
		CVYXU::AsyncListener.reset();
		if (HWND window = HWND(CVYXU::Driver->getDisplay()))
			ShowWindow(window, SW_SHOW);
		CLandscape& landscape = Kept->Model->Landscape;
		// A new window would read the bank and its pictures: so are they when they changed, with
		// every zone built anew. Else the pass keeps the zones it builds alike.
		TTileStamps tiles = tileStamps(paintBank());
		if (bankBytes(landscape.TileBank) != bankBytes(paintBank()) || tiles != Kept->Tiles)
		{
			std::vector<uint16> zones;
			landscape.listZoneIds(zones);
			for (uint16 id : zones)
				landscape.removeZone(id);
			Kept->Sources.clear();
			landscape.releaseAllTiles();
		}
		Kept->Tiles = std::move(tiles);
		return Kept->Model;
	}
	try
	{
		addPlatformLibraryFolder();
		if (!CVYXU::init(800, 600, viewport, 32, true, 0, false, false))
		{
			CVYXU::release();
			return nullptr;
		}
	}
	catch (...)
	{
		CVYXU::release();
		throw;
	}
	Kept = CKeptWindow{
	    static_cast<CLandscapeModel*>(CVYXU::Scene->createModel(LandscapeModelClassId)), meshes, std::nullopt, {}, {}};
	Kept->Tiles = tileStamps(paintBank());
	return Kept->Model;
}

CMatrix toCMatrix(const Matrix3& m)
{
	CMatrix out;
	out.identity();
	out.setRot(toCVector(m.GetRow(0)), toCVector(m.GetRow(1)), toCVector(m.GetRow(2)));
	out.setPos(toCVector(m.GetRow(3)));
	return out;
}

// The scene's meshes under the landscape, and the host's ambient colour and lights on the driver.
void addSceneMeshes(Interface* ip, CExportVyx& exporter, CLandscapeModel& model, TimeValue t)
{
	INode* root = ip->GetRootNode();
	for (int i = 0; root && i < root->NumberOfChildren(); ++i)
	{
		INode* node = root->GetChildNode(i);
		if (!node || FPO::isPatchObjectNode(*node, t) || !CExportVyx::isMesh(*node, t, true))
			continue;
		IShape* shape = exporter.buildShape(*node, t, nullptr, true);
		if (!shape)
			continue;
		CVYXU::ShapeBank->add(node->GetName(), shape);
		if (CTransformShape* instance = CVYXU::Scene->createInstance(node->GetName()))
			model.hrcLinkSon(instance);
	}
	IDriver& driver = *CVYXU::Driver;
	driver.setAmbientColor(exporter.getSceneAmbientColor(t));
	std::vector<CLight> lights;
	exporter.gatherHostLights(lights, t);
	for (size_t i = 0; i < lights.size() && i < driver.getMaxLight(); ++i)
	{
		driver.setLight(uint8(i), lights[i]);
		driver.enableLight(uint8(i), true);
	}
}

// The engine window, from its opening to its close; false when it could not be opened. The
// listeners leave the event server and the utility layer is released on every way out.
bool runWindow(EPM_PaintThreadData& data, const Matrix3& viewTM)
{
	Interface* ip = data.eproc->ip;
	PaintPatchMod* mod = data.paintMod;
	EPM_PaintMeshList& meshes = *data.meshes;
	const CPaintConfig& config = paintConfig();

	CViewport viewport;
	viewport.initFullScreen();
	CLandscapeModel* model = openWindow(viewport, mod && mod->includeMeshes);
	if (!model)
		return false;
	// Closed, it is hidden and kept for the next pass; a pass that fails takes it down.
	bool closed = false;
	std::vector<CPointLightModel*> lightModels;
	CAtExit close{[&]
	              {
		              if (!closed)
			              releasePaintWindow();
		              else
		              {
			              for (CPointLightModel* light : lightModels)
				              CVYXU::Scene->deleteModel(light);
			              if (HWND window = HWND(CVYXU::Driver->getDisplay()))
				              ShowWindow(window, SW_HIDE);
		              }
	              }};
	CScene& scene = *CVYXU::Scene;

	CLandscape& landscape = model->Landscape;
	landscape.setTileNear(1000.f);
	landscape.TileBank = paintBank();
	landscape.setAutomaticLighting(false);
	landscape.setAutomaticLightDirection(config.LightDirection);
	landscape.setupStaticLight(config.LightDiffuse, config.LightAmbiant, config.LightMultiply);

	CExportVyx exporter(true, true, true, ip, "Vyx Patch Painter", nullptr);
	if (mod && mod->includeMeshes)
		addSceneMeshes(ip, exporter, *model, data.time);

	// The host's view: its axes turned from the host's z up to the camera's frame.
	Matrix3 axis(1);
	axis.SetRow(0, Point3(1, 0, 0));
	axis.SetRow(1, Point3(0, 0, 1));
	axis.SetRow(2, Point3(0, -1, 0));
	axis.SetRow(3, Point3(0, 0, 0));
	const CMatrix cameraMatrix = toCMatrix(Inverse(axis) * Inverse(viewTM));
	CRefPtr<CCamera> camera = CVYXU::Camera;
	camera->setTransformMode(ITransformable::DirectMatrix);
	camera->setMatrix(cameraMatrix);
	camera->setPerspectiveFrustum(float(75.0 * M_PI / 180.0), 1.33f, 0.1f, 1000.f);

	std::vector<CZoneSymmetrisation>& syms = paintSymmetrisations();
	syms.assign(meshes.size(), CZoneSymmetrisation());
	VXKEST::CKestConfig kest;
	if (!loadKestConfigFile(kest, ip))
	{
		kest.CellSize = 100.f;
		kest.Snap = 1.f;
		kest.ZoneSnapshotResolution = 128;
	}
	// Without its bank no zone builds: said in the first pass of the mode that meets it.
	const bool bankLoaded = paintState().bankLoaded;
	const std::string bankPath = bankLoaded ? std::string() : GetBankPathFromRegistry();
	const bool refused = !bankLoaded && Kept->BankRefused == bankPath;
	if (bankLoaded)
		Kept->BankRefused.reset();
	// Each zone's export reads the bank again: what the pass's reading met was told already.
	std::optional<CToldBox> told;
	if (!bankLoaded && !refused && !paintState().bankBoxText.empty())
		told.emplace("Error", paintState().bankBoxText);
	std::vector<uint16> shownZones;
	landscape.listZoneIds(shownZones);
	std::set<uint16> built;
	for (size_t i = 0; i < meshes.size() && !refused; ++i)
	{
		EPM_PaintMesh& m = meshes[i];
		if (!m.PData || !m.PMesh || !m.FMesh)
			continue;
		CZone zone;
		if (m.FMesh->exportZone(m.Node, m.PMesh, zone, syms[i], int(i), kest.CellSize, kest.Snap, true))
		{
			CZoneCornerSmoother smoother;
			smoother.computeAllCornerSmoothFlags(&zone, std::vector<CZone*>());
			// A zone shown as this one would show stays, with its tessellation.
			const uint16 id = uint16(i);
			CZone* shown = landscape.getZone(id);
			const auto source = Kept->Sources.find(id);
			std::vector<uint8> shape;
			if (!shown || source == Kept->Sources.end() || !showsAlike(source->second, *shown, zone, shape))
			{
				if (shown)
					landscape.removeZone(id);
				if (shape.empty())
					shape = zoneShape(zone);
				if (landscape.addZone(zone))
					Kept->Sources[id] = std::move(shape);
				else
					Kept->Sources.erase(id);
			}
			built.insert(id);
		}
		else
		{
			char text[512];
			formatC(text, sizeof(text), "Can't build the zone named %s", m.Node ? m.Node->GetName() : "");
			VXWIN::messageBox(ip ? ip->GetMAXHWnd() : nullptr, text, "Vyx Painter", MB_OK | MB_ICONEXCLAMATION);
			if (!bankLoaded)
				Kept->BankRefused = bankPath;
		}
	}
	for (uint16 id : shownZones)
		if (!built.count(id))
		{
			landscape.removeZone(id);
			Kept->Sources.erase(id);
		}
	landscape.setRefineEnabled(true);

	CEvent3dMouseListener cameraController;
	camera = CVYXU::Camera;
	MouseListener listener(ip, camera, viewport, mod, data.eproc, &landscape, &CVYXU::AsyncListener, &cameraController,
	                       &meshes, data.time);
	listener.addToServer(CVYXU::EventServer);
	CAtExit removeListener{[&] { listener.removeFromServer(CVYXU::EventServer); }};
	cameraController.setMatrix(camera->getMatrix());
	cameraController.setFrustum(camera->getFrustum());
	cameraController.setViewport(viewport);
	cameraController.setHotSpot(data.center);
	cameraController.setMouseMode(U3dMouseListener::objectMode);
	cameraController.addToServer(CVYXU::EventServer);
	CAtExit removeCamera{[&] { cameraController.removeFromServer(CVYXU::EventServer); }};

	if (mod && mod->preloadTiles)
	{
		const CTileBank& bank = landscape.TileBank;
		for (int i = 0; i < TileSetSelection.size(); ++i)
		{
			const int ts = TileSetSelection.getTileSet(i);
			vxassertmsg(ts >= 0 && ts < bank.getTileSetCount(), ("tileSet"));
			if (ts < 0 || ts >= bank.getTileSetCount())
				continue;
			const CTileSet* set = bank.getTileSet(ts);
			auto flush = [&](int tile)
			{
				if (tile >= 0 && tile < bank.getTileCount())
					landscape.flushTiles(scene.getDriver(), uint32(tile), 1);
			};
			for (int j = 0; j < set->getNumTile128(); ++j)
				flush(set->getTile128(j));
			for (int j = 0; j < set->getNumTile256(); ++j)
				flush(set->getTile256(j));
			for (int j = 0; j < CTileSet::count; ++j)
				flush(set->getTransition(j)->getTile());
		}
	}

	CPaintLight lights;
	lights.build(ip);
	lightModels = lights.setup(landscape, scene);

	resetPaintCameraClock();
	int frame = 0;
	do
	{
		if (PaintFrameHook)
			PaintFrameHook(frame++);
		CVYXU::EventServer.pump();
		mainproc(scene, CVYXU::AsyncListener, cameraController, *model, *CVYXU::Driver, data, listener.colour);
	} while (!CVYXU::AsyncListener.isKeyPushed(KeyEscape, true) && listener.Active);
	closed = true;
	return true;
}

} // namespace

void releasePaintWindow()
{
	if (!Kept)
		return;
	Kept.reset();
	CVYXU::release();
}

std::string paintModuleFile()
{
	if (!PaintModuleFileForTests.empty())
		return PaintModuleFileForTests;
	if (std::string file = moduleFileName(paintModule()); !file.empty())
		return file;
	Dl_info info;
	if (dladdr(reinterpret_cast<void*>(&paintModuleFile), &info) && info.dli_fname)
		return info.dli_fname;
	return std::string();
}

std::string besidePaintPlugin(const char* name)
{
	const std::string module = paintModuleFile();
	return module.empty() ? std::string() : CFile::getPath(module) + name;
}

std::string paintConfigFile(const char* name)
{
	const std::string module = paintModuleFile();
	std::string passedOver;
	const std::string path =
	    VXWIN::userOrInstalledConfig(name, module.empty() ? module : CFile::getPath(module), passedOver);
	if (!passedOver.empty())
		vxwarnuser(passedOver);
	return path;
}

bool loadKestConfigFile(VXKEST::CKestConfig& config, Interface*)
{
	// The user's own file first, as the Stelvane utility reads it.
	const std::string path = paintConfigFile("stelvane.cfg");
	if (path.empty())
		return false;
	try
	{
		return config.readConfiguration(path.c_str(), false);
	}
	catch (const Exception& e)
	{
		// The window goes on with a grid of its own: the user is told the file was not read.
		std::string text = std::string("Error loading the config file stelvane.cfg: ") + e.what();
		if (!CFile::fileExists(path))
			text += "; " + VXWIN::configNotFound("stelvane.cfg", path);
		vxwarnuser(text);
		return false;
	}
}

void paintWindow(EPM_PaintThreadData* data)
{
	std::unique_ptr<EPM_PaintThreadData> owned(data);
	try
	{
		vxassertmsg(data && data->eproc && data->eproc->ip, ("pData->eproc->ip"));
		if (!data || !data->eproc || !data->eproc->ip || !data->meshes)
			return;
		Matrix3 viewTM(1);
		if (ViewExp* view = data->eproc->ip->GetActiveViewport())
		{
			view->GetAffineTM(viewTM);
			data->eproc->ip->ReleaseViewport(view);
		}
		try
		{
			const std::string keys = paintConfigFile("keys.cfg");
			if (!keys.empty())
			{
				CConfigFile file;
				try
				{
					file.load(keys);
				}
				catch (const Exception& e)
				{
					// In neither place: the box says where it was looked for.
					if (CFile::fileExists(keys))
						throw;
					throw Exception(std::string(e.what()) + ": " + VXWIN::configNotFound("keys.cfg", keys));
				}
				// What the file holds amiss is told as warnings; the window opens with the rest.
				loadPaintConfig(file);
			}
			if (!runWindow(*data, viewTM))
			{
				vxwarning("the paint window did not start: The 3D driver could not be set up.");
				VXWIN::messageBox(nullptr, "The 3D driver could not be set up.", "Vyx driver utility",
				                  MB_OK | MB_ICONEXCLAMATION);
			}
		}
		catch (const EDru& e)
		{
			vxwarning("the paint window did not start: %s", e.what());
			VXWIN::messageBox(nullptr, e.what(), "Vyx driver utility", MB_OK | MB_ICONEXCLAMATION);
		}
	}
	catch (const Exception& e)
	{
		VXWIN::messageBox(nullptr, e.what(), "Vyx Painter", MB_OK | MB_ICONEXCLAMATION);
	}
}
