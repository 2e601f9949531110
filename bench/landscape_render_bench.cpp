// A generated landscape of 8 x 8 zones, each 4 x 4 patches of 4 x 4 tiles (10 m a tile), facing
// up, heights from a fixed formula, with a tile bank and a far bank holding every tile (each a
// grey of its own), flown along a fixed path 20 m over the ground: clip, refine and render every
// frame, as the landscape model does, on the null driver and on the OpenGL one. Reports the faces
// rendered per second and the refine time per frame; on OpenGL also the share of the last
// frame's pixels that the landscape covered and of its lower half. Also times the first frame
// after the zones are added, on both drivers.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver_null.h"
#include "driver_opengl.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

constexpr int ZoneSide = 8;
constexpr int PatchesPerZone = 4;
constexpr float PatchSize = 40.f;
constexpr float ZoneSize = PatchesPerZone * PatchSize;

float height(float x, float y)
{
	return 6.f * std::sin(x * 0.031f) * std::cos(y * 0.027f) + 2.f * std::sin((x + y) * 0.11f);
}

CPatchInfo makePatch(float x, float y, int index)
{
	CPatchInfo pi;
	const auto at = [](float px, float py) { return CVector(px, py, height(px, py)); };
	const float s = PatchSize;
	// Counter-clockwise seen from above.
	const CVector c[4] = {at(x, y), at(x + s, y), at(x + s, y + s), at(x, y + s)};
	const float cs[4][2] = {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
	for (int i = 0; i < 4; ++i)
	{
		const int n = (i + 1) & 3, o = (i + 2) & 3;
		pi.Patch.Vertices[i] = c[i];
		pi.Patch.Tangents[2 * i] = at(cs[i][0] + (cs[n][0] - cs[i][0]) / 3, cs[i][1] + (cs[n][1] - cs[i][1]) / 3);
		pi.Patch.Tangents[2 * i + 1] =
		    at(cs[i][0] + 2 * (cs[n][0] - cs[i][0]) / 3, cs[i][1] + 2 * (cs[n][1] - cs[i][1]) / 3);
		pi.Patch.Interiors[i] = at(cs[i][0] + (cs[o][0] - cs[i][0]) / 3, cs[i][1] + (cs[o][1] - cs[i][1]) / 3);
		pi.BaseVertices[i] = uint16(4 * index + i);
	}
	pi.OrderS = pi.OrderT = 4;
	pi.Tiles.resize(16);
	for (size_t i = 0; i < pi.Tiles.size(); ++i)
		pi.Tiles[i].Tile[0] = uint16(i);
	// White tile colours leave the tiles' greys as they are.
	pi.TileColors.resize(25);
	for (CTileColor& c : pi.TileColors)
		c.Color = 0xFFFF;
	return pi;
}

constexpr int TilesPerPatch = 16;
constexpr sint32 Screen = 256;
const CRGBA Sky(40, 60, 200, 255);

uint8 tileGrey(int tile)
{
	return uint8(100 + 8 * tile);
}

void removeTileFolder();

// The near tiles' bitmaps, written once into a folder of the process's own, removed at exit.
const std::string& tileFolder()
{
	static const std::string dir = []
	{
		const std::filesystem::path d =
		    std::filesystem::temp_directory_path() / ("vyx_bench_tiles_" + std::to_string(getpid()));
		std::filesystem::create_directories(d);
		for (int t = 0; t < TilesPerPatch; ++t)
		{
			CBitmap tile;
			tile.resize(128, 128, CBitmap::RGBA);
			auto& px = tile.getPixels();
			for (size_t i = 0; i < px.size(); i += 4)
				px[i] = px[i + 1] = px[i + 2] = tileGrey(t), px[i + 3] = 255;
			COFile f;
			if (f.open((d / ("tile" + std::to_string(t) + ".tga")).string()))
				tile.writeTGA(f, 24);
		}
		return d.string() + "/";
	}();
	// After the name is made, so that it is still there when the folder goes.
	static const bool removedAtExit = std::atexit(removeTileFolder) == 0;
	(void)removedAtExit;
	return dir;
}

void removeTileFolder()
{
	std::error_code ec;
	std::filesystem::remove_all(tileFolder(), ec);
}

void buildLandscape(CLandscape& land, IDriver& drv)
{
	land.init();
	land.setTileNear(50);
	// Unlit: the tiles show as they are.
	land.setupStaticLight(CRGBA(255, 255, 255, 255), CRGBA(255, 255, 255, 255), 1.f);
	land.TileBank.setAbsPath(tileFolder());
	for (int t = 0; t < TilesPerPatch; ++t)
	{
		CTile* tile = land.TileBank.getTile(land.TileBank.createTile());
		tile->setFileName(CTile::diffuse, "tile" + std::to_string(t) + ".tga");
	}
	// Each far tile the grey of its near tile at every level.
	land.TileFarBank.setTileCount(TilesPerPatch);
	for (int t = 0; t < TilesPerPatch; ++t)
		for (uint o = 0; o < 3; ++o)
		{
			const uint n = (4u >> o) * (4u >> o);
			const uint8 g = tileGrey(t);
			const std::vector<CRGBA> px(n, CRGBA(g, g, g, 255));
			land.TileFarBank.getTile(t)->setPixels(CTileFar::diffuse, CTileFar::TOrder(o), px.data(), n);
		}
	land.flushTiles(&drv, 0, TilesPerPatch);
	for (int zj = 0; zj < ZoneSide; ++zj)
		for (int zi = 0; zi < ZoneSide; ++zi)
		{
			std::vector<CPatchInfo> infos;
			for (int j = 0; j < PatchesPerZone; ++j)
				for (int i = 0; i < PatchesPerZone; ++i)
					infos.push_back(
					    makePatch(zi * ZoneSize + i * PatchSize, zj * ZoneSize + j * PatchSize, int(infos.size())));
			CZone zone;
			zone.build(uint16(zj * 256 + zi), infos, {});
			land.addZone(zone);
		}
}

// The next eye of the flight.
CVector eyeAt(float& t)
{
	const float extent = ZoneSide * ZoneSize;
	// A figure of eight over the landscape, 12 m a frame.
	t += 12.f / (extent * 0.3f);
	const float x = extent * 0.5f + std::sin(t) * extent * 0.35f;
	const float y = extent * 0.5f + std::sin(2 * t) * extent * 0.2f;
	return CVector(x, y, height(x, y) + 20);
}

// One frame; the camera, where the driver draws, looks along y and 20 degrees down.
void frame(CLandscape& land, IDriver& drv, const CVector& eye, bool camera, double& refineSeconds, double& faces)
{
	static const CPlane noClip[4] = {CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1),
	                                 CPlane(0, 0, 0, -1)};
	if (camera)
	{
		CMatrix m;
		m.setPos(eye);
		m.rotateX(-0.35f);
		drv.setFrustum(-0.1f, 0.1f, -0.1f, 0.1f, 0.1f, 2000.f, true);
		drv.setupViewMatrix(m.inverted());
		drv.clearRGBABuffer(Sky);
		drv.clearZBuffer(1);
	}
	land.setDriver(&drv);
	land.clip(eye, {});
	const auto t0 = std::chrono::steady_clock::now();
	land.refine(eye);
	refineSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
	// The landscape's vertices are kept relative to the eye, drawn from there, as the landscape
	// model does.
	land.setPZBModelPosition(eye);
	CMatrix model;
	model.setPos(eye);
	drv.setupModelMatrix(model);
	land.render(eye, CVector(0, 1, 0), noClip, false);
	for (uint p = 0; p < CLandscapeGlobals::ProfileFar0Patches; ++p)
		faces += CLandscapeGlobals::PassProfile[p];
}

// The null driver checks and counts the draws but keeps no copy of them, as a real driver, so
// that the flight times the landscape rather than the driver's draw log.
class CDrawingNullDriver : public CDriverNull
{
public:
	CDrawingNullDriver() { _KeepDraws = false; }
};

void flyAndRender(benchmark::State& state)
{
	CDrawingNullDriver drv;
	drv.Caps.VertexProgram = state.range(0) != 0;
	drv.Caps.VertexProgramEmulated = state.range(0) == 0;
	CLandscape land;
	buildLandscape(land, drv);
	float t = 0;
	double refineSeconds = 0, faces = 0;
	size_t frames = 0;
	for (auto _ : state)
	{
		frame(land, drv, eyeAt(t), false, refineSeconds, faces);
		drv.clearLogs();
		++frames;
	}
	state.counters["faces_per_s"] = benchmark::Counter(faces, benchmark::Counter::kIsRate);
	state.counters["refine_ms"] = frames ? refineSeconds * 1000 / double(frames) : 0;
	state.counters["tess_faces"] = double(land.getNumTessFaces());
	land.clear();
}

// The OpenGL driver on a display of its own, the vertex program as the run's argument asks;
// null, the run skipped, where no context can be made.
CSmartPtr<CDriverGL> openGL(benchmark::State& state)
{
	CSmartPtr<CDriverGL> drv = new CDriverGL;
	if (!drv->init(0, nullptr) || !drv->setDisplay(0, CDisplayMode(Screen, Screen, 32, true, true), false, false))
	{
		state.SkipWithError("EGL makes no OpenGL 3.3 context on this machine");
		return nullptr;
	}
	drv->activate();
	drv->Caps.VertexProgram = state.range(0) != 0;
	drv->Caps.VertexProgramEmulated = state.range(0) == 0;
	return drv;
}

void flyAndRenderOpenGL(benchmark::State& state)
{
	CSmartPtr<CDriverGL> drv = openGL(state);
	if (!drv)
		return;
	{
		CLandscape land;
		buildLandscape(land, *drv);
		float t = 0;
		double refineSeconds = 0, faces = 0;
		size_t frames = 0;
		for (auto _ : state)
		{
			frame(land, *drv, eyeAt(t), true, refineSeconds, faces);
			drv->swapBuffers();
			++frames;
		}
		// The ground, grey, fills the lower half of the picture, under a band of sky at the top; the
		// zones are not welded to each other, so a seam may let a pixel of sky through.
		frame(land, *drv, eyeAt(t), true, refineSeconds, faces);
		CBitmap picture;
		double ground = 0, lowerGround = 0, topSky = 0;
		if (drv->getBuffer(picture))
			for (sint32 y = 0; y < Screen; ++y)
				for (sint32 x = 0; x < Screen; ++x)
				{
					const CRGBA c = picture.getPixelColor(x, y);
					const bool grey = c.R == c.G && c.G == c.B && c.R > 0;
					ground += grey;
					lowerGround += grey && y >= Screen / 2;
					topSky += y < Screen / 8 && c.R == Sky.R && c.G == Sky.G && c.B == Sky.B;
				}
		const double half = double(Screen * Screen / 2);
		state.counters["faces_per_s"] = benchmark::Counter(faces, benchmark::Counter::kIsRate);
		state.counters["refine_ms"] = frames ? refineSeconds * 1000 / double(frames) : 0;
		state.counters["ground_pixels"] = ground / double(Screen * Screen);
		state.counters["lower_ground"] = lowerGround / half;
		if (lowerGround < half * 0.999 || topSky < half / 4)
			state.SkipWithError("the landscape is not drawn under the sky");
		land.clear();
	}
	drv->release();
}

// The first frame after the zones are loaded: every patch tessellated, its far texture built and
// its buffers filled from nothing. The landscape is built and cleared outside the timing.
void firstFrame(benchmark::State& state, CDriverBase& drv, bool camera)
{
	double refineSeconds = 0, faces = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		auto land = std::make_unique<CLandscape>();
		buildLandscape(*land, drv);
		float t = 0;
		const CVector eye = eyeAt(t);
		state.ResumeTiming();
		frame(*land, drv, eye, camera, refineSeconds, faces);
		if (camera)
			drv.swapBuffers();
		state.PauseTiming();
		land->clear();
		land.reset();
		drv.clearLogs();
		state.ResumeTiming();
	}
	state.counters["refine_ms"] = state.iterations() ? refineSeconds * 1000 / double(state.iterations()) : 0;
}

void firstFrameNull(benchmark::State& state)
{
	CDriverNull drv;
	drv.Caps.VertexProgram = state.range(0) != 0;
	drv.Caps.VertexProgramEmulated = state.range(0) == 0;
	firstFrame(state, drv, false);
}

void firstFrameOpenGL(benchmark::State& state)
{
	CSmartPtr<CDriverGL> drv = openGL(state);
	if (!drv)
		return;
	firstFrame(state, *drv, true);
	drv->release();
}

} // namespace

// 0: positions geomorphed on the processor; 1: by the landscape vertex program. A fixed count of
// frames, so that every run flies the same part of the path.
BENCHMARK(flyAndRender)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);
// Wall time: the driver works on threads of its own.
BENCHMARK(flyAndRenderOpenGL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(firstFrameNull)->Arg(0)->Arg(1)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(firstFrameOpenGL)->Arg(0)->Arg(1)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
