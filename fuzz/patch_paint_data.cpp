// The scene chunks of the patch paint modifier: its two options, and a node's data with its
// stored mesh, user data and the change records of older scenes. What loads is evaluated once
// (replaying its records) and must save and load again.
#include <cstdlib>

#include "fuzz_patch.h"
#include "fuzz_target.h"
#include "paint_mod.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	readModifierChunks<PaintPatchMod, PaintPatchData>(
	    std::vector<uint8_t>(data, data + size),
	    [](const PaintPatchMod& mod, const PaintPatchMod& back)
	    { return back.includeMeshes == mod.includeMeshes && back.preloadTiles == mod.preloadTiles; },
	    [](PaintPatchData& d, FPO& object)
	    {
		    d.Apply(0, &object, 0);
		    if (d.changes.Count())
			    std::abort();
	    });
}

void writeSeeds(CFuzzSeeds& seeds)
{
	PaintPatchMod mod;
	mod.includeMeshes = true;
	ISave m;
	mod.Save(&m);
	seeds.add(std::string(m.Bytes().begin(), m.Bytes().end()));

	PatchObject host;
	host.patch = quad();
	FPO object(host);
	PaintPatchData d(&mod);
	d.Apply(0, &object, 0);
	d.flags |= PMD_HAS_DATA;
	d.finalFPatch.setColorAt(0, 1, 1, VXMISC::CRGBA(10, 20, 30, 40));
	ISave s;
	mod.SaveLocalData(&s, &d);
	seeds.add(std::string(s.Bytes().begin(), s.Bytes().end()));

	// The same data with an older flags chunk and change records.
	ISave old;
	ULONG nb;
	old.BeginChunk(PMD_LOCAL_DATA_CHUNK);
	d.Save(&old);
	const VXMISC::uint32 flags = PMD_HAS_DATA;
	old.BeginChunk(PAINT_OLD_FLAGS_CHUNK);
	old.Write(&flags, 4, &nb);
	old.EndChunk();
	for (VXMISC::sint32 index : {-1, 0, 5})
	{
		const VXMISC::sint32 record[2] = {index, 1};
		old.BeginChunk(PAINT_CHANGE_CHUNK);
		old.BeginChunk(0x1001);
		old.Write(record, 8, &nb);
		old.EndChunk();
		old.EndChunk();
	}
	old.EndChunk();
	seeds.add(std::string(old.Bytes().begin(), old.Bytes().end()));
}

const CFuzzTarget target("patch_paint_data", read, writeSeeds);

} // namespace
