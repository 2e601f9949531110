// The patch painter: the rotation path search, a painting with its propagation, the tile graph of
// many meshes and a ray pick among many tiles.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "patch_changer.h"
#include "vyx/3d/landscape.h"
#include "host/patch_fixture.h"
#include "vyx_patch_paint.h"

namespace
{

struct CWorld
{
	struct CObject
	{
		PatchMesh Mesh;
		std::unique_ptr<FPatchMesh> Data;
		INode Node;
	};
	// Held by pointer because Meshes keeps raw addresses of each object's mesh and node, which
	// must not move when this vector grows.
	std::vector<std::unique_ptr<CObject>> Objects;
	EPM_PaintMeshList Meshes;
	EPM_PaintMouseProc Proc;

	// count meshes of w x h patches with 2^log2 tiles a side, side by side along x.
	CWorld(int count, int w, int h, int log2)
	{
		for (int i = 0; i < count; ++i)
		{
			Objects.push_back(std::make_unique<CObject>());
			CObject& o = *Objects.back();
			o.Mesh = patchGrid(w, h);
			for (Patch& p : o.Mesh.patches)
				p.SetType(PATCH_QUAD);
			o.Mesh.buildLinkages();
			o.Data = std::make_unique<FPatchMesh>(&o.Mesh);
			for (int p = 0; p < o.Mesh.numPatches; ++p)
				o.Data->getUIPatch(p).Init(log2, log2);
			o.Node.SetNodeTM(0, TransMatrix(Point3(float(i * (w + 1)), 0, 0)));
			EPM_PaintMesh m;
			m.PMesh = &o.Mesh;
			m.FMesh = o.Data.get();
			m.Node = &o.Node;
			m.Index = i;
			Meshes.push_back(m);
		}
	}
};

void setupBank()
{
	// The bank and the symmetrisations are shared by the whole program, so a benchmark that calls
	// this clears both when it ends.
	VX3D::CTileBank& bank = paintBank();
	bank.clear();
	int at = 0;
	for (const char* name : {"a", "b"})
	{
		const int s = bank.addTileSet(name);
		bank.getTileSet(s)->addTile128(at, bank);
	}
	// Runs after both sets have their tile, so that the cross references cover them.
	bank.computeXRef();
	paintSymmetrisations().assign(1, VX3D::CZoneSymmetrisation());
}

void BM_FindRotationPathDepth8(benchmark::State& state)
{
	CWorld world(1, 1, 1, 4);
	world.Proc.buildTileGraph(world.Meshes, 0);
	// The patch has 16 tiles a side, so the indices are row * 16 + column: (4, 4) and (8, 8) lie 4
	// + 4 = 8 edge steps apart, as many as the depth passed to the search.
	EPM_PaintTile* from = world.Proc.getTile(0, 4 * 16 + 4);
	EPM_PaintTile* to = world.Proc.getTile(0, 8 * 16 + 8);
	for (auto _ : state)
		benchmark::DoNotOptimize(EPM_PaintMouseProc::FindRotationPath(from, to, 8, 0));
}
BENCHMARK(BM_FindRotationPathDepth8);

void BM_PutATileWithPropagation(benchmark::State& state)
{
	setupBank();
	CWorld world(1, 1, 1, 4);
	world.Proc.buildTileGraph(world.Meshes, 0);
	// Every tile starts with set 0. Slots with a negative Mesh are skipped, and Objects[0] serves
	// for the rest as the world has one mesh.
	for (auto& tiles : world.Proc.tileArray)
		for (EPM_PaintTile& t : tiles)
			if (t.Mesh >= 0)
			{
				tileDesc d;
				d.NumLayers = 1;
				d.Layer[0].Tile = VXMISC::uint16(paintBank().getTileSet(0)->getTile128(0));
				world.Objects[0]->Data->setTileDescByNumber(t.tile, d);
			}
	// Painting needs a landscape to read tiles through; it has no zone, so only the meshes change.
	VX3D::CLandscape land;
	EPM_PaintTile* tile = world.Proc.getTile(0, 8 * 16 + 8);
	// Starts at 1 and flips after each painting, so a pass always asks for the other set than the
	// one before it, beginning with a change from the initial 0.
	int set = 1;
	for (auto _ : state)
	{
		CVyxPatchChanger changer(&land);
		// Fresh for each painting; tiles visited by an earlier pass must not count as visited in
		// this one.
		TTileSet visited;
		benchmark::DoNotOptimize(
		    world.Proc.PutATile(tile, set, 0, paintBank(), false, visited, world.Meshes, &land, changer, false));
		set ^= 1;
	}
	paintBank().clear();
	paintSymmetrisations().clear();
}
BENCHMARK(BM_PutATileWithPropagation);

void BM_TileGraph20x64(benchmark::State& state)
{
	// 20 meshes of 64 patches with 4 x 4 tiles each make 20,480 tiles per build.
	CWorld world(20, 8, 8, 2);
	for (auto _ : state)
		benchmark::DoNotOptimize(world.Proc.buildTileGraph(world.Meshes, 0));
}
BENCHMARK(BM_TileGraph20x64)->Unit(benchmark::kMillisecond);

void BM_PickAmong100000Tiles(benchmark::State& state)
{
	// 400 patches of 16 x 16 tiles make 102,400 tiles in a single mesh.
	CWorld world(1, 20, 20, 4);
	world.Proc.buildTileGraph(world.Meshes, 0);
	int tile, mesh;
	VXMISC::CVector hit, normal;
	float x = 0.3f;
	for (auto _ : state)
	{
		// The ray leans along y: from z = -10 it crosses z = 0 at y = 7.7 + 10 * 0.1 = 8.7.
		benchmark::DoNotOptimize(world.Proc.pickTile(VXMISC::CVector(x, 7.7f, -10), VXMISC::CVector(0, 0.1f, 1), tile,
		                                             mesh, 0, world.Meshes, hit, normal));
		// x cycles through 52 values, from 0.3 up to about 19.17, before it starts again.
		x = x > 19.f ? 0.3f : x + 0.37f;
	}
}
BENCHMARK(BM_PickAmong100000Tiles);

} // namespace
