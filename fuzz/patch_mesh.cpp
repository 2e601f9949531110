// The patch user data record of a scene chunk read by FPatchMesh::Load: what loads must save, load
// and save again to the same bytes.
#include <cstdlib>

#include "fuzz_target.h"
#include "vyx_patch_mesh.h"

using namespace VYXFUZZ;

namespace
{

// Wraps the input in a chunk, loads it as a patch record and, if it is accepted, visits the tiles
// of each patch and checks that the record survives a round trip. The helpers saved and load add
// and open the same chunk id, so they must agree on it. The seeds carry no such wrapper, because
// read puts it on.
constexpr USHORT RecordChunk = 0x100;

std::vector<uint8_t> saved(FPatchMesh& data)
{
	ISave save;
	save.BeginChunk(RecordChunk);
	if (data.Save(&save) != IO_OK)
		std::abort();
	save.EndChunk();
	return save.Bytes();
}

// Takes the chunk by value so that it can be moved into the ILoad; a chunk that won't open counts
// as a failed load.
IOResult load(FPatchMesh& data, std::vector<uint8_t> chunk)
{
	ILoad load(std::move(chunk));
	if (load.OpenChunk() != IO_OK)
		return IO_ERROR;
	const IOResult r = data.Load(&load);
	load.CloseChunk();
	return r;
}

void read(const uint8_t* data, size_t size)
{
	ISave wrapped;
	wrapped.BeginChunk(RecordChunk);
	ULONG written = 0;
	wrapped.Write(data, ULONG(size), &written);
	wrapped.EndChunk();
	FPatchMesh patch;
	if (load(patch, wrapped.Bytes()) != IO_OK)
		return;
	for (int p = 0; p < patch.getUIPatchSize(); ++p)
	{
		UI_PATCH& ui = patch.getUIPatch(p);
		for (int t = 0; t < ui.getTileSize(); ++t)
			ui.getTileDesc(t).getDisplace();
		// Init gets the patch's own sizes, so it runs on whatever dimensions the file gave.
		ui.Init(ui.Log2TilesU, ui.Log2TilesV, true);
	}
	const std::vector<uint8_t> first = saved(patch);
	FPatchMesh back;
	// The order matters: back must be loaded before saved(back) is compared with the first bytes.
	if (load(back, first) != IO_OK || saved(back) != first)
		std::abort();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	FPatchMesh empty;
	empty.SetUIPatchSize(0);
	empty.SetUIVertexSize(0);
	ISave e;
	empty.Save(&e);
	seeds.add(std::string(e.Bytes().begin(), e.Bytes().end()));

	FPatchMesh data;
	data.SetUIPatchSize(0);
	data.SetUIVertexSize(0);
	data.SetUIPatchSize(2);
	data.SetUIVertexSize(3);
	// Sizes are base-2 logarithms: 1 and 2 give 2 x 4 = 8 tiles, so tile 3 below exists, while
	// patch 1 with 0 and 0 has a single tile.
	data.getUIPatch(0).Init(1, 2, false);
	data.getUIPatch(1).Init(0, 0, false);
	tileDesc& tile = data.getUIPatch(0).getTileDesc(3);
	tile.NumLayers = 2;
	tile.Layer[0].Tile = 12;
	tile.Layer[1].Rotate = 3;
	tile.setCase(2);
	tile.setDisplace(9);
	data.getUIPatch(0).setColor(4, 0x123456);
	data.getUIPatch(1).setEdgeFlag(2, true);
	UI_VERTEX::CBinding& b = data.getUIVertex(1).Binding;
	b.bBound = 1;
	b.nType = BIND_SINGLE;
	b.nPatch = 1;
	b.nEdge = 3;
	b.nVecT = 0xffff;
	data.Transitions = 3;
	data.SelLevel = 4;
	ISave s;
	data.Save(&s);
	seeds.add(std::string(s.Bytes().begin(), s.Bytes().end()));
}

const CFuzzTarget target("patch_mesh", read, writeSeeds);

} // namespace
