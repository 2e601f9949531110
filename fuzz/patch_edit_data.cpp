// The scene chunks of the patch edit modifier: its own settings and names, and a node's data with
// its vertex map, edited mesh, user data and the change records of older scenes. What loads is
// evaluated once (replaying its records, moving its map) and must save and load again.
#include <cstdlib>

#include "fuzz_patch.h"
#include "fuzz_target.h"
#include "np.h"
#include "win/message_box.h"

using namespace VYXFUZZ;

namespace
{

// The warnings of a damaged map are answered at once.
class CQuietBoxes : public VXWIN::IMessageBoxHandler
{
public:
	VXMISC::sint32 show(const VXWIN::CMessageBoxCall&) override { return VXWIN::IdOk; }
};

void read(const uint8_t* data, size_t size)
{
	static CQuietBoxes boxes;
	VXWIN::IMessageBoxHandler* previous = VXWIN::setMessageBoxHandler(&boxes);
	readModifierChunks<EditPatchMod, EditPatchData>(
	    std::vector<uint8_t>(data, data + size), [](const EditPatchMod&, const EditPatchMod&) { return true; },
	    [](EditPatchData& d, FPO& object)
	    {
		    d.Apply(0, &object, EP_VERTEX);
		    d.Apply(0, &object, EP_PATCH);
	    });
	VXWIN::setMessageBoxHandler(previous);
}

// Record chunks as older scenes hold them.
void recordChunks(ISave& s)
{
	ULONG nb;
	auto sub = [&](USHORT id, const void* p, ULONG n)
	{
		s.BeginChunk(id);
		if (n)
			s.Write(p, n, &nb);
		s.EndChunk();
	};
	// A record holding one sub-chunk.
	auto record = [&](USHORT id, USHORT subId, const void* p, ULONG n)
	{
		s.BeginChunk(id);
		sub(subId, p, n);
		s.EndChunk();
	};
	s.BeginChunk(VERTSELRECORD_CHUNK);
	BitArray sel(4);
	sel.Set(1);
	s.BeginChunk(0x1010);
	sel.Save(&s);
	s.EndChunk();
	s.EndChunk();
	s.BeginChunk(VERTMOVERECORD_CHUNK);
	s.BeginChunk(0x1000);
	const VXMISC::sint32 four = 4, twelve = 12;
	const float vtx[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
	s.BeginChunk(0x1000);
	s.Write(&four, 4, &nb);
	s.Write(vtx, sizeof(vtx), &nb);
	s.EndChunk();
	std::vector<float> vec(36, 0.25f);
	s.BeginChunk(0x1010);
	s.Write(&twelve, 4, &nb);
	s.Write(vec.data(), ULONG(vec.size() * 4), &nb);
	s.EndChunk();
	const VXMISC::sint32 flips[4] = {1, 0, 0, 0};
	s.BeginChunk(0x1020);
	s.Write(&four, 4, &nb);
	s.Write(flips, sizeof(flips), &nb);
	s.EndChunk();
	s.EndChunk();
	s.EndChunk();
	const VXMISC::sint32 change[2] = {-1, 0};
	record(PATCHCHANGERECORD_CHUNK, 0x1001, change, 8);
	const VXMISC::uint16 mtl = 5;
	record(PATCHMTLRECORD_CHUNK, 0x1020, &mtl, 2);
	const float thresh = 0.1f;
	record(VERTWELDRECORD_CHUNK, 0x1010, &thresh, 4);
	PatchMesh att = quad();
	const VXMISC::sint32 offset = 2;
	s.BeginChunk(ATTACHRECORD_CHUNK);
	s.BeginChunk(0x1010);
	att.Save(&s);
	s.EndChunk();
	sub(0x1020, &offset, 4);
	s.EndChunk();
	record(PATCHSUBDIVIDERECORD_CHUNK, 0x1000, nullptr, 0);
	// Every edge selected, then a quad on each open one, welded.
	s.BeginChunk(EDGESELRECORD_CHUNK);
	BitArray edges(4);
	edges.SetAll();
	s.BeginChunk(0x1010);
	edges.Save(&s);
	s.EndChunk();
	s.EndChunk();
	const VXMISC::sint32 quadType = PATCH_QUAD;
	s.BeginChunk(PATCHADDRECORD_CHUNK);
	sub(0x1000, &quadType, 4);
	sub(0x1020, nullptr, 0);
	s.EndChunk();
	// The first vertex made coplanar, the selected patches copied off, then the selection deleted.
	const VXMISC::sint32 coplanar[2] = {0, VXMISC::sint32(PVERT_COPLANAR)};
	record(VERTCHANGERECORD_CHUNK, 0x1001, coplanar, 8);
	const VXMISC::sint32 copy = 1;
	record(PATCHDETACHRECORD_CHUNK, 0x1000, &copy, 4);
	for (USHORT id : {PATCHDELETERECORD_CHUNK, VERTDELETERECORD_CHUNK})
	{
		s.BeginChunk(id);
		s.EndChunk();
	}
}

void writeSeeds(CFuzzSeeds& seeds)
{
	EditPatchMod mod;
	mod.AddSet("a", 1);
	mod.AddSet("b", 3);
	ISave m;
	mod.Save(&m);
	seeds.add(std::string(m.Bytes().begin(), m.Bytes().end()));

	PatchObject host;
	host.patch = quad();
	FPO object(host);
	EditPatchData d(&mod);
	d.Apply(0, &object, EP_OBJECT);
	d.flags |= PMD_HAS_DATA;
	BitArray set(4);
	set.Set(2);
	d.vselSet.AppendSet(set, 1, "v");
	ISave s;
	mod.SaveLocalData(&s, &d);
	seeds.add(std::string(s.Bytes().begin(), s.Bytes().end()));

	// The same data with the records of an older scene.
	ISave old;
	old.BeginChunk(PMD_LOCAL_DATA_CHUNK);
	d.Save(&old);
	recordChunks(old);
	old.EndChunk();
	seeds.add(std::string(old.Bytes().begin(), old.Bytes().end()));
}

const CFuzzTarget target("patch_edit_data", read, writeSeeds);

} // namespace
