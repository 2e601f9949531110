// The scene part of a landscape patch object read by FPO::Load: the user data chunk, the patch mesh
// and the display mesh, bare or each in a chunk of the earlier layout. What loads must save and
// load again.
#include <cstdlib>

#include "fpo.h"
#include "fuzz_target.h"

using namespace VYXFUZZ;

namespace
{

constexpr USHORT ObjectChunk = 0x100;

std::vector<uint8_t> saved(FPO& o)
{
	ISave save;
	save.BeginChunk(ObjectChunk);
	if (o.Save(&save) != IO_OK)
		std::abort();
	save.EndChunk();
	return save.Bytes();
}

IOResult load(FPO& o, std::vector<uint8_t> chunk)
{
	ILoad l(std::move(chunk));
	if (l.OpenChunk() != IO_OK)
		return IO_ERROR;
	const IOResult r = o.Load(&l);
	l.CloseChunk();
	return r;
}

void read(const uint8_t* data, size_t size)
{
	ISave wrapped;
	wrapped.BeginChunk(ObjectChunk);
	ULONG written = 0;
	wrapped.Write(data, ULONG(size), &written);
	wrapped.EndChunk();
	FPO o;
	if (load(o, wrapped.Bytes()) != IO_OK)
		return;
	FPO back;
	if (load(back, saved(o)) != IO_OK)
		std::abort();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	PatchObject host;
	host.patch.setNumVerts(4);
	host.patch.setNumVecs(12);
	host.patch.setNumPatches(1);
	for (int i = 0; i < 4; ++i)
		host.patch.verts[size_t(i)].p = Point3(i == 2 || i == 3 ? 1 : 0, i == 1 || i == 2 ? 1 : 0, 0);
	Patch& p = host.patch.patches[0];
	p.SetType(PATCH_QUAD);
	p.setVerts(0, 1, 2, 3);
	for (int i = 0; i < 8; ++i)
		p.vec[i] = 4 + i;
	for (int i = 0; i < 4; ++i)
		p.interior[i] = i;
	host.patch.buildLinkages();
	FPO o(host);
	o.PatchData->getUIPatch(0).Init(1, 1, false);
	o.PatchData->getUIPatch(0).getTileDesc(2).NumLayers = 1;
	o.PatchData->BuildMesh(0, o.patch);
	ISave s;
	o.Save(&s);
	seeds.add(std::string(s.Bytes().begin(), s.Bytes().end()));
	// The earlier layout: each mesh in a chunk of its own after the user data.
	ISave old;
	old.BeginChunk(FPO_USER_DATA_CHUNK);
	const uint8_t version[4] = {0, 0, 0, 0};
	ULONG written = 0;
	old.Write(version, 4, &written);
	o.PatchData->Save(&old);
	old.EndChunk();
	old.BeginChunk(FPO_OLD_PATCH_MESH_CHUNK);
	o.patch.Save(&old);
	old.EndChunk();
	old.BeginChunk(FPO_OLD_DISPLAY_MESH_CHUNK);
	o.PatchData->DisplayMesh.Save(&old);
	old.EndChunk();
	seeds.add(std::string(old.Bytes().begin(), old.Bytes().end()));
	FPO empty;
	ISave e;
	empty.Save(&e);
	seeds.add(std::string(e.Bytes().begin(), e.Bytes().end()));
}

const CFuzzTarget target("fpo_scene", read, writeSeeds);

} // namespace
