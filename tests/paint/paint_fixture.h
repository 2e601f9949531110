// What the painter tests share: patch meshes on nodes, a bank of two tile sets with their
// transitions, the zones of the meshes in a landscape, and the painter's process-wide state kept
// to the test.
#ifndef VX_TEST_PAINT_FIXTURE_H
#define VX_TEST_PAINT_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "paint_mod.h"
#include "paint_undo.h"
#include "patch_changer.h"
#include "fpo.h"
#include "patch_fixture.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/zone.h"
#include "vyx_patch_paint.h"

namespace VXPAINTTEST
{

using VXPATCHTEST::TQuad;

// One painted object on its own node.
struct CPaintObject
{
	PatchMesh Mesh;
	std::unique_ptr<FPatchMesh> Data;
	INode Node;
};

class CPaintTest : public VXPATCHTEST::CPatchTest
{
protected:
	void SetUp() override
	{
		CPatchTest::SetUp();
		_SavedState = paintState();
		_SavedBrushSize = PaintPatchMod::brushSize;
		paintState() = CPaintState();
		PaintPatchMod::brushSize = 0;
		paintState().undo = &Undo;
		_SavedBank = paintBank();
		VX3D::CTileBank& bank = paintBank();
		bank.clear();
		// Set A: tiles 96, 97 plain, 98 a 256 tile; set B: 99 plain. Transitions 0..47 and 48..95.
		A = bank.addTileSet("a");
		B = bank.addTileSet("b");
		int at = 0;
		bank.getTileSet(A)->addTile128(at, bank);
		bank.getTileSet(A)->addTile128(at, bank);
		bank.getTileSet(A)->addTile256(at, bank);
		bank.getTileSet(B)->addTile128(at, bank);
		bank.computeXRef();
		Land.init();
	}
	void TearDown() override
	{
		paintState() = _SavedState;
		PaintPatchMod::brushSize = _SavedBrushSize;
		paintBank() = _SavedBank;
		paintSymmetrisations().clear();
		CPatchTest::TearDown();
	}

	// A mesh of quads, 2^log2 tiles a side per patch, at an offset.
	CPaintObject& addObject(const std::vector<TQuad>& quads, int log2 = 2, Point3 offset = Point3(0, 0, 0))
	{
		Objects.push_back(std::make_unique<CPaintObject>());
		CPaintObject& o = *Objects.back();
		o.Mesh = VXPATCHTEST::quadMesh(quads);
		o.Data = std::make_unique<FPatchMesh>(&o.Mesh);
		for (int p = 0; p < o.Mesh.numPatches; ++p)
			o.Data->getUIPatch(p).Init(log2, log2);
		o.Node.SetNodeTM(0, TransMatrix(offset));
		return o;
	}

	// The mesh list of the objects, their tile graph and their zones.
	void build(bool zones = true)
	{
		Meshes.clear();
		for (size_t i = 0; i < Objects.size(); ++i)
		{
			EPM_PaintMesh m;
			m.PMesh = &Objects[i]->Mesh;
			m.FMesh = Objects[i]->Data.get();
			m.Node = &Objects[i]->Node;
			m.Index = int(i);
			Meshes.push_back(m);
		}
		ASSERT_TRUE(Proc.buildTileGraph(Meshes, 0));
		paintSymmetrisations().assign(Meshes.size(), VX3D::CZoneSymmetrisation());
		if (!zones)
			return;
		for (size_t i = 0; i < Meshes.size(); ++i)
		{
			VX3D::CZone zone;
			ASSERT_TRUE(Meshes[i].FMesh->exportZone(Meshes[i].Node, Meshes[i].PMesh, zone, paintSymmetrisations()[i],
			                                        int(i), 160.f, 1.f, false));
			ASSERT_TRUE(Land.addZone(zone));
		}
	}

	EPM_PaintTile* tile(int mesh, int patch, int u, int v) { return Proc.getTile(mesh, patch * 256 + v * 16 + u); }
	tileDesc desc(EPM_PaintTile* t)
	{
		tileDesc d;
		Proc.FetchTileDesc(t->Mesh, t->tile, d, Meshes, &Land);
		return d;
	}
	// The tile set of layer l, -1 for none.
	int layerSet(EPM_PaintTile* t, int l)
	{
		const tileDesc d = desc(t);
		if (l >= d.NumLayers)
			return -1;
		int set, number;
		VX3D::CTileBank::TTileType kind;
		paintBank().getTileXRef(d.Layer[l].Tile, set, number, kind);
		return set;
	}
	// The zone tile element of a mesh's tile.
	const VX3D::CTileElement& zoneTile(int mesh, int patch, int u, int v)
	{
		const int nU = 1 << Meshes[size_t(mesh)].FMesh->getUIPatch(patch).Log2TilesU;
		return Land.getZone(mesh)->getPatchTexture(patch)[size_t(v * nU + u)];
	}
	// Paints one tile set on every tile of every mesh, as plain tiles.
	void fill(int tileSet)
	{
		for (auto& mesh : Proc.tileArray)
			for (EPM_PaintTile& t : mesh)
				if (t.Mesh >= 0)
				{
					tileDesc d;
					d.NumLayers = 1;
					d.Layer[0].Tile = uint16_t(paintBank().getTileSet(tileSet)->getTile128(0));
					Meshes[size_t(t.Mesh)].FMesh->setTileDescByNumber(t.tile, d);
				}
	}
	bool paint(EPM_PaintTile* t, int tileSet, bool is256 = false, int rotation = 0)
	{
		CVyxPatchChanger changer(&Land);
		TTileSet visited;
		const bool ok = Proc.PutATile(t, tileSet, rotation, paintBank(), false, visited, Meshes, &Land, changer, is256);
		changer.applyChanges(true);
		return ok;
	}

	int A = 0, B = 1;
	std::vector<std::unique_ptr<CPaintObject>> Objects;
	EPM_PaintMeshList Meshes;
	EPM_PaintMouseProc Proc;
	VX3D::CLandscape Land;
	CPaintUndo Undo;

private:
	CPaintState _SavedState;
	int _SavedBrushSize = 0;
	VX3D::CTileBank _SavedBank;
};

inline const TQuad Unit{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
inline const TQuad RightOfUnit{{{1, 0}, {1, 1}, {2, 1}, {2, 0}}};

} // namespace VXPAINTTEST

#endif
