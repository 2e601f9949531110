#include "landscape_flight.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vyx/3d/tile_far_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"

using namespace VX3D;
using namespace VXMISC;

namespace VXBENCHLAND
{

float height(float x, float y)
{
	return 6.f * std::sin(x * 0.031f) * std::cos(y * 0.027f) + 2.f * std::sin((x + y) * 0.11f);
}

namespace
{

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

} // namespace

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

CVector eyeAt(float& t)
{
	const float extent = ZoneSide * ZoneSize;
	// A figure of eight over the landscape, 12 m a frame.
	t += 12.f / (extent * 0.3f);
	const float x = extent * 0.5f + std::sin(t) * extent * 0.35f;
	const float y = extent * 0.5f + std::sin(2 * t) * extent * 0.2f;
	return CVector(x, y, height(x, y) + 20);
}

// The camera, where the driver draws, looks along y and 20 degrees down.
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

} // namespace VXBENCHLAND
