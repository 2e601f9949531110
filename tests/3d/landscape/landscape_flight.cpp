#include "landscape_flight.h"

#include <unistd.h>

#include <algorithm>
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

namespace
{

// FNV-1a, 64 bits.
struct CHash
{
	uint64 Value = 14695981039346656037ull;
	void add(const void* data, size_t n)
	{
		const auto* p = static_cast<const uint8*>(data);
		for (size_t i = 0; i < n; ++i)
			Value = (Value ^ p[i]) * 1099511628211ull;
	}
};

} // namespace

uint64 drawnHash(const CDriverBase& drv)
{
	std::vector<uint64> draws;
	for (const CDriverBase::CDrawRecord& d : drv.getDraws())
	{
		CHash h;
		const uint32 head[3] = {uint32(d.Kind), d.Count, d.VertexSize};
		h.add(head, sizeof(head));
		if (d.Indices.empty())
			h.add(d.Vertices.data(), d.Vertices.size());
		for (uint32 i : d.Indices)
		{
			h.add(&i, sizeof(i));
			const size_t at = size_t(i) * d.VertexSize;
			// Past the kept bytes: the index alone is hashed.
			if (at + d.VertexSize <= d.Vertices.size())
				h.add(&d.Vertices[at], d.VertexSize);
		}
		draws.push_back(h.Value);
	}
	// The shared tile passes are drawn in the order of their textures' addresses.
	std::sort(draws.begin(), draws.end());
	CHash all;
	all.add(draws.data(), draws.size() * sizeof(uint64));
	return all.Value;
}

std::array<uint64, HashedFrames> flightHashes(CDriverBase& drv)
{
	// Hidden zones refresh on frames that follow the render date: the flight starts from 0.
	CLandscapeGlobals::RenderDate = 0;
	CLandscapeGlobals::RefineDate = 0;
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
    0xc90f043ea85ff7bcull, 0x93eb053678b88321ull, 0x6b3a147259514facull, 0x09df8aa9ad27c292ull, 0x9c111162ae590f5eull,
    0xe082992fe397e906ull, 0xcbbe25f682039a53ull, 0xf176f7add7457d03ull, 0x6d63016e5cf663e7ull, 0x30961605db7a6c51ull,
    0xbc5dd2a9583209a8ull, 0xaed46e0cebe7e733ull, 0xeef6a2ab28d0d0ecull, 0x85d20c9b7e993430ull, 0xacb06485236bfc9eull,
    0x519c436738612c9dull, 0xf4e86c2bd6e91733ull, 0x7de3e5614c2a8eaaull, 0xdf21095189b8d0bdull, 0x51f53bd4f52d034eull,
    0x4679dc1cf81bf1f0ull, 0x33d30f19a7132cfdull, 0x370f7651736e721cull, 0x36d86eb5ad74d74eull, 0xd7f1097c7adca2edull,
    0x7ad18d84c0f070d2ull, 0x05e96cd9bd7e17b8ull, 0xc91c7ec3aa5b91daull, 0x543611601d134624ull, 0xc0c6ca04dfe51525ull,
    0xc3f56c8ced7806edull, 0xf43ffcb20b0c334cull,
};

} // namespace VXBENCHLAND
