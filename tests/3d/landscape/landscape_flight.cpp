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

uint64 drawnHash(const CDriverBase& drv)
{
	// FNV-1a, 64 bits.
	uint64 h = 14695981039346656037ull;
	const auto add = [&h](const void* data, size_t n)
	{
		const auto* p = static_cast<const uint8*>(data);
		for (size_t i = 0; i < n; ++i)
			h = (h ^ p[i]) * 1099511628211ull;
	};
	for (const CDriverBase::CDrawRecord& d : drv.getDraws())
	{
		const uint32 head[3] = {uint32(d.Kind), d.Count, d.VertexSize};
		add(head, sizeof(head));
		const auto vertex = [&](uint32 i)
		{
			const size_t at = size_t(i) * d.VertexSize;
			// Past the kept bytes: the index alone is hashed.
			if (at + d.VertexSize <= d.Vertices.size())
				add(&d.Vertices[at], d.VertexSize);
		};
		if (d.Indices.empty())
			add(d.Vertices.data(), d.Vertices.size());
		for (uint32 i : d.Indices)
		{
			add(&i, sizeof(i));
			vertex(i);
		}
	}
	return h;
}

std::array<uint64, HashedFrames> flightHashes(CDriverBase& drv)
{
	CLandscape land;
	buildLandscape(land, drv);
	float t = 0;
	double refineSeconds = 0, faces = 0;
	std::array<uint64, HashedFrames> hashes{};
	drv.clearLogs();
	for (uint64& h : hashes)
	{
		frame(land, drv, eyeAt(t), false, refineSeconds, faces);
		h = drawnHash(drv);
		drv.clearLogs();
	}
	land.clear();
	return hashes;
}

const std::array<uint64, HashedFrames> DrawnHashes = {
    0xaf770e0fbd116e06ull, 0x64f02690d84af523ull, 0xdf91347327e6b2d2ull, 0x5566a1b9b280c137ull, 0xbbe6a0bd8e355567ull,
    0xe5ee1cd5d6162617ull, 0x007da7513686792full, 0xfa2c52b3a0971315ull, 0xc809580bef00b9cdull, 0xe468c871c86c0fccull,
    0x354f46581b374bb7ull, 0x6e4af952fefddd12ull, 0xffadf321501d926cull, 0xd929d54b6619c58full, 0x3eece58e11938083ull,
    0xbc44fec7f503e7f3ull, 0xa3d07aa9d94e2294ull, 0xc4a0d1252dd1c7a9ull, 0x8f9c06b30beb6f1bull, 0x79ef06ad837c5629ull,
    0x3089f23e2afc62f4ull, 0xb7cb1d1581c6e128ull, 0x07a825b94dbdfbabull, 0x71cefbd6d8672138ull, 0xbddd7c736b8ed344ull,
    0x45ba5d3fc0c6262eull, 0x5b8e6d03a4704f1cull, 0xd49641d28c6e9c05ull, 0xa0a79e2faf6998feull, 0xaa9eb3aa191b745dull,
    0xc57414e6c9b1e58bull, 0xfaaec42672eb7499ull,
};

} // namespace VXBENCHLAND
