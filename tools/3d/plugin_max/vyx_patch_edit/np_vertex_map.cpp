// The vertex map of a node's data: where each input vertex and vector lives in the edited mesh,
// its last input position and the offset the edits added.
#include "np.h"

using namespace VXMISC;

namespace
{

constexpr USHORT VERTMAP_CHUNK = 0x1000;
// Bytes per entry in the file: two 4-byte integers and six 4-byte floats, 8 + 24. It has to agree
// with writeEntries and readEntries.
constexpr size_t ENTRY_SIZE = 32;

// Starts as the identity: entry i points to element i, with the input position as base and no
// offset. If from is shorter than count, the remaining entries stay as default constructed.
template <class T> void build(std::vector<PatchVertexMapEntry>& map, const std::vector<T>& from, int count)
{
	map.assign(size_t(std::max(count, 0)), PatchVertexMapEntry());
	for (size_t i = 0; i < map.size() && i < from.size(); ++i)
		map[i] = PatchVertexMapEntry{1, int(i), from[i].p, Point3(0, 0, 0)};
}

// Writes each entry's number into the aux1 of its element, so that the link travels with the
// element while an edit renumbers the mesh. updateMapping reads it back.
template <class T> void recordTags(const std::vector<PatchVertexMapEntry>& map, std::vector<T>& edited)
{
	for (size_t i = 0; i < map.size(); ++i)
		if (map[i].index >= 0 && size_t(map[i].index) < edited.size())
			edited[size_t(map[i].index)].aux1 = int(i);
}

template <class T> void updateMapping(std::vector<PatchVertexMapEntry>& map, const std::vector<T>& edited, int count)
{
	// Cleared first, so an entry whose element was deleted stays at -1. If element 1 of three
	// goes, the tags left are 0 and 2, and the entries become 0, -1 and 1.
	for (PatchVertexMapEntry& e : map)
		e.index = -1;
	for (int j = 0; j < count && size_t(j) < edited.size(); ++j)
	{
		const int tag = edited[size_t(j)].aux1;
		if (tag >= 0 && size_t(tag) < map.size())
			map[size_t(tag)].index = j;
	}
}

// The offset is the edited position less the base: base 10 and edited 12.5 store 2.5, so when the
// input later moves to 20 the element lands on 22.5. Entries without an element or a stored base
// keep their old offset.
template <class T> void recomputeDeltas(std::vector<PatchVertexMapEntry>& map, const std::vector<T>& edited, int count)
{
	for (PatchVertexMapEntry& e : map)
		if (e.index >= 0 && e.index < count && size_t(e.index) < edited.size() && e.baseStored)
			e.delta = edited[size_t(e.index)].p - e.base;
}

void writeEntries(ISave* s, const std::vector<PatchVertexMapEntry>& map)
{
	ULONG nb;
	const sint32 count = sint32(map.size());
	s->Write(&count, 4, &nb);
	for (const PatchVertexMapEntry& e : map)
	{
		const float f[6] = {e.base.x, e.base.y, e.base.z, e.delta.x, e.delta.y, e.delta.z};
		s->Write(&e.baseStored, 4, &nb);
		s->Write(&e.index, 4, &nb);
		s->Write(f, sizeof(f), &nb);
	}
}

// Refuses a count the chunk cannot hold.
IOResult readEntries(ILoad* l, std::vector<PatchVertexMapEntry>& map, size_t& left)
{
	// left is the number of unread bytes in the chunk and is lowered here, so that the second list
	// is checked against what the first one left over.
	ULONG nb;
	sint32 count = 0;
	if (left < 4 || l->Read(&count, 4, &nb) != IO_OK)
		return IO_ERROR;
	left -= 4;
	// Dividing instead of multiplying keeps a huge count from overflowing. With 100 bytes left, 3
	// entries fit and a count of 4 is refused before any memory is taken.
	if (count < 0 || size_t(count) > left / ENTRY_SIZE)
		return IO_ERROR;
	map.assign(size_t(count), PatchVertexMapEntry());
	for (PatchVertexMapEntry& e : map)
	{
		float f[6];
		if (l->Read(&e.baseStored, 4, &nb) != IO_OK || l->Read(&e.index, 4, &nb) != IO_OK ||
		    l->Read(f, sizeof(f), &nb) != IO_OK)
			return IO_ERROR;
		e.base = Point3(f[0], f[1], f[2]);
		e.delta = Point3(f[3], f[4], f[5]);
	}
	left -= size_t(count) * ENTRY_SIZE;
	return IO_OK;
}

void warnBadPatch()
{
	const char* text = GetString(IDS_TH_BAD_PATCH);
	std::string t = text ? text : "";
	const char* caption = GetString(IDS_TH_EDITPATCHMOD_TITLE);
	MessageBoxA(GetCOREInterface()->GetMAXHWnd(), t.c_str(), caption, MB_OK);
}

// Moves the edited elements to their input positions plus their offsets. An entry past the end
// of the edited mesh grows it only within what the map itself could have made; beyond that the
// entry is damage and leaves the map.
template <class TCount, class TGrow, class TAt>
void applyDeltas(std::vector<PatchVertexMapEntry>& map, TCount count, TGrow grow, TAt at)
{
	// Fixed before the loop, so growth does not raise it. With 8 elements and 8 entries it is 16:
	// index 12 grows the mesh to 13, index 16 is dropped.
	const int64_t limit = int64_t(count()) + int64_t(map.size());
	for (PatchVertexMapEntry& e : map)
	{
		if (e.index < 0 || !e.baseStored)
			continue;
		// The count is asked for each time because grow changes it.
		if (e.index >= count())
		{
			if (int64_t(e.index) >= limit)
			{
				e.index = -1;
				continue;
			}
			grow(e.index + 1);
			warnBadPatch();
		}
		at(e.index) = e.base + e.delta;
	}
}

} // namespace

void PatchVertexMap::Build(const PatchMesh& incoming)
{
	build(verts, incoming.verts, incoming.numVerts);
	build(vecs, incoming.vecs, incoming.numVecs);
}

// Call before an edit that renumbers the mesh, and UpdateMapping after it; the tags are the only
// link between the two.
void PatchVertexMap::RecordTopologyTags(PatchMesh& edited) const
{
	recordTags(verts, edited.verts);
	recordTags(vecs, edited.vecs);
}

void PatchVertexMap::UpdateMapping(const PatchMesh& edited)
{
	updateMapping(verts, edited.verts, edited.numVerts);
	updateMapping(vecs, edited.vecs, edited.numVecs);
}

// Uses the indices as they stand, so after a change of topology UpdateMapping has to come first.
void PatchVertexMap::RecomputeDeltas(const PatchMesh& edited)
{
	recomputeDeltas(verts, edited.verts, edited.numVerts);
	recomputeDeltas(vecs, edited.vecs, edited.numVecs);
}

void PatchVertexMap::UpdateAndApplyDeltas(const PatchMesh& incoming, PatchMesh& edited)
{
	// An input without patches leaves both the map and the edited mesh untouched.
	if (incoming.numPatches == 0)
		return;
	// Takes new bases from the input only for entries that still have an element; the stored
	// offsets stay and are added in applyDeltas.
	for (size_t i = 0; i < verts.size() && int(i) < incoming.numVerts && i < incoming.verts.size(); ++i)
		if (verts[i].index >= 0)
			verts[i].base = incoming.verts[i].p, verts[i].baseStored = 1;
	for (size_t i = 0; i < vecs.size() && int(i) < incoming.numVecs && i < incoming.vecs.size(); ++i)
		if (vecs[i].index >= 0)
			vecs[i].base = incoming.vecs[i].p, vecs[i].baseStored = 1;
	// Entries the input no longer has keep their last input position: the element stays where
	// the edits left it.
	applyDeltas(
	    verts, [&] { return edited.numVerts; }, [&](int n) { edited.setNumVerts(n, TRUE); },
	    [&](int i) -> Point3& { return edited.verts[size_t(i)].p; });
	applyDeltas(
	    vecs, [&] { return edited.numVecs; }, [&](int n) { edited.setNumVecs(n, TRUE); },
	    [&](int i) -> Point3& { return edited.vecs[size_t(i)].p; });
	// The triangles' nets follow the moved vectors.
	edited.computeAux();
}

void PatchVertexMap::RescaleWorldUnits(float factor)
{
	// Base and offset scale together, since an element's position is their sum.
	for (std::vector<PatchVertexMapEntry>* map : {&verts, &vecs})
		for (PatchVertexMapEntry& e : *map)
		{
			e.delta = e.delta * factor;
			if (e.baseStored)
				e.base = e.base * factor;
		}
}

void PatchVertexMap::Clear()
{
	verts.clear();
	// clear alone would keep the capacity; this asks for the memory to be given back.
	verts.shrink_to_fit();
	vecs.clear();
	vecs.shrink_to_fit();
}

IOResult PatchVertexMap::Save(ISave* isave) const
{
	isave->BeginChunk(VERTMAP_CHUNK);
	// Vertices first, then vectors, in one chunk. Load tells the lists apart by this order alone.
	writeEntries(isave, verts);
	writeEntries(isave, vecs);
	isave->EndChunk();
	return IO_OK;
}

IOResult PatchVertexMap::Load(ILoad* iload)
{
	IOResult res;
	// Chunks with another id are closed unread, which skips them.
	while ((res = iload->OpenChunk()) == IO_OK)
	{
		if (iload->CurChunkID() == VERTMAP_CHUNK)
		{
			size_t left = iload->CurChunkLength();
			res = readEntries(iload, verts, left);
			if (res == IO_OK)
				res = readEntries(iload, vecs, left);
		}
		// Closed before the result is looked at, so a failed read does not leave the chunk open.
		iload->CloseChunk();
		if (res != IO_OK)
			return res;
	}
	// IO_END is the normal way out of the loop, when no chunk is left.
	return res == IO_END ? IO_OK : res;
}
