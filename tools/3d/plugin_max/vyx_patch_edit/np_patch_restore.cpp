// The change records of older scenes and the vertex deltas of transforms.
#include "np.h"

using namespace VXMISC;

namespace
{

// Reads the sub-chunks of a record: each id's handler reads its content; others are skipped.
template <class F> IOResult readSubChunks(ILoad* iload, F handle)
{
	// OpenChunk ends the loop with IO_END after the last sub-chunk, which is turned into success;
	// another status is passed on as a failure. The chunk is closed before the handler's result is
	// looked at, so a failed read does not leave it open.
	IOResult res;
	while ((res = iload->OpenChunk()) == IO_OK)
	{
		res = handle(iload->CurChunkID());
		iload->CloseChunk();
		if (res != IO_OK)
			return res;
	}
	return res == IO_END ? IO_OK : res;
}

// Reads as many raw bytes as the variable occupies, so the type of a record's field is part of the
// file layout: widening one would shift whatever is read after it.
template <class T> IOResult read(ILoad* l, T& value)
{
	ULONG nb;
	return l->Read(&value, sizeof(value), &nb);
}

// The numbers match those given to the selection records in newRecordOfChunk: 0 vertices, 1 edges,
// anything else patches.
BitArray& selectionOf(PatchMesh* patch, int what)
{
	return what == 0 ? patch->vertSel : what == 1 ? patch->edgeSel : patch->patchSel;
}

} // namespace

// Makes the record object for a chunk id and hands it over to the caller. The arguments fix what
// the id alone tells, such as the element kind; the rest is read by the record's Load. An unknown
// id gives null.
PModRecord* newRecordOfChunk(USHORT id)
{
	switch (id)
	{
		case CLEARVERTSELRECORD_CHUNK:
			return new PSelAllRecord(0, PSelAllRecord::ClearAll);
		case SETVERTSELRECORD_CHUNK:
			return new PSelAllRecord(0, PSelAllRecord::SetAll);
		case INVERTVERTSELRECORD_CHUNK:
			return new PSelAllRecord(0, PSelAllRecord::InvertAll);
		case CLEAREDGESELRECORD_CHUNK:
			return new PSelAllRecord(1, PSelAllRecord::ClearAll);
		case SETEDGESELRECORD_CHUNK:
			return new PSelAllRecord(1, PSelAllRecord::SetAll);
		case INVERTEDGESELRECORD_CHUNK:
			return new PSelAllRecord(1, PSelAllRecord::InvertAll);
		case CLEARPATCHSELRECORD_CHUNK:
			return new PSelAllRecord(2, PSelAllRecord::ClearAll);
		case SETPATCHSELRECORD_CHUNK:
			return new PSelAllRecord(2, PSelAllRecord::SetAll);
		case INVERTPATCHSELRECORD_CHUNK:
			return new PSelAllRecord(2, PSelAllRecord::InvertAll);
		case VERTSELRECORD_CHUNK:
			return new PSelRecord(0);
		case EDGESELRECORD_CHUNK:
			return new PSelRecord(1);
		case PATCHSELRECORD_CHUNK:
			return new PSelRecord(2);
		case VERTMOVERECORD_CHUNK:
			return new PVertMoveRecord;
		case PATCHDELETERECORD_CHUNK:
			return new PatchDeleteRecord;
		case VERTDELETERECORD_CHUNK:
			return new PVertDeleteRecord;
		case PATCHCHANGERECORD_CHUNK:
			return new PatchChangeRecord;
		case VERTCHANGERECORD_CHUNK:
			return new PVertChangeRecord;
		case PATCHADDRECORD_CHUNK:
			return new PatchAddRecord;
		case EDGESUBDIVIDERECORD_CHUNK:
			return new PSubdivideRecord(false);
		case PATCHSUBDIVIDERECORD_CHUNK:
			return new PSubdivideRecord(true);
		case VERTWELDRECORD_CHUNK:
			return new PVertWeldRecord;
		case ATTACHRECORD_CHUNK:
			return new PAttachRecord;
		case PATCHDETACHRECORD_CHUNK:
			return new PatchDetachRecord;
		case PATCHMTLRECORD_CHUNK:
			return new PatchMtlRecord;
		default:
			return nullptr;
	}
}

BOOL PSelAllRecord::Redo(PatchMesh* patch, FPatchMesh*, int reRecord)
{
	BitArray& s = selectionOf(patch, What);
	// The former selection is saved before the switch overwrites it.
	if (reRecord)
		sel = s;
	switch (Op)
	{
		case ClearAll:
			s.ClearAll();
			break;
		case SetAll:
			s.SetAll();
			break;
		case InvertAll:
			s = ~s;
			break;
	}
	return TRUE;
}

IOResult PSelAllRecord::Load(ILoad* iload)
{
	// Inverting is described by its id alone. The clear and set forms carry a selection in
	// sub-chunk 0x1000.
	if (Op == InvertAll)
		return loadRecordWithoutFields(iload);
	return readSubChunks(iload, [&](USHORT id) { return id == 0x1000 ? sel.Load(iload) : IO_OK; });
}

BOOL PSelRecord::Redo(PatchMesh* patch, FPatchMesh*, int)
{
	BitArray& s = selectionOf(patch, What);
	// A selection stored for a mesh with another element count is refused and the present one
	// stays untouched.
	if (s.GetSize() != newSel.GetSize())
		return FALSE;
	s = newSel;
	return TRUE;
}

IOResult PSelRecord::Load(ILoad* iload)
{
	return readSubChunks(iload,
	                     [&](USHORT id)
	                     {
		                     if (id == 0x1000)
			                     return oldSel.Load(iload);
		                     if (id == 0x1010)
			                     return newSel.Load(iload);
		                     return IO_OK;
	                     });
}

BOOL PVertMoveRecord::Redo(PatchMesh* patch, FPatchMesh*, int)
{
	// Checked first because Apply resizes the tables to the mesh it gets, so a delta made for
	// another mesh would otherwise be applied in part.
	if (!delta.IsCompatible(*patch))
		return FALSE;
	delta.Apply(*patch);
	return TRUE;
}

IOResult PVertMoveRecord::Load(ILoad* iload)
{
	return readSubChunks(iload, [&](USHORT id) { return id == 0x1000 ? delta.Load(iload) : IO_OK; });
}

// Takes full copies, so it must run before the mesh is changed. Without user data the stored copy
// of it stays as it was.
void PMeshKeepingRecord::keep(PatchMesh* patch, FPatchMesh* fpatch)
{
	oldPatch = *patch;
	if (fpatch)
		oldFPatch = *fpatch;
}

BOOL PatchDeleteRecord::Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord)
{
	if (reRecord)
		keep(patch, fpatch);
	// The record names no patches itself: the mesh's current selection decides what goes, so
	// earlier selection records must have been replayed by now.
	DeleteSelectedPatches(patch, fpatch);
	return TRUE;
}

BOOL PVertDeleteRecord::Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord)
{
	if (reRecord)
		keep(patch, fpatch);
	DeleteSelectedVertices(patch, fpatch);
	return TRUE;
}

BOOL PVertChangeRecord::Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord)
{
	// On a mesh with 8 vertices index 7 passes and 8 is refused. A negative index passes too and
	// reaches ChangeVertType as it is.
	if (index >= 0 && index >= patch->numVerts)
		return FALSE;
	if (reRecord)
		keep(patch, fpatch);
	patch->ChangeVertType(index, type);
	return TRUE;
}

IOResult PVertChangeRecord::Load(ILoad* iload)
{
	return readSubChunks(iload,
	                     [&](USHORT id)
	                     {
		                     if (id != 0x1001)
			                     return IO_OK;
		                     // Index and type follow each other in one sub-chunk, so the order of
		                     // the two reads is fixed; when the first fails, the type is left
		                     // alone.
		                     const IOResult r = read(iload, index);
		                     return r == IO_OK ? read(iload, type) : r;
	                     });
}

IOResult PatchAddRecord::Load(ILoad* iload)
{
	return readSubChunks(iload,
	                     [&](USHORT id)
	                     {
		                     // This sub-chunk is a flag: its presence sets postWeld and no content
		                     // is read from it.
		                     if (id == 0x1020)
			                     postWeld = TRUE;
		                     return id == 0x1000 ? read(iload, type) : IO_OK;
	                     });
}

BOOL PSubdivideRecord::Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord)
{
	if (reRecord)
		keep(patch, fpatch);
	SubdivideSelected(Patches ? 1 : 0, propagate, patch, fpatch);
	return TRUE;
}

IOResult PSubdivideRecord::Load(ILoad* iload)
{
	return readSubChunks(iload,
	                     [&](USHORT id)
	                     {
		                     // Presence alone turns propagation on; without the sub-chunk the
		                     // member keeps its initial value.
		                     if (id == 0x1000)
			                     propagate = TRUE;
		                     return IO_OK;
	                     });
}

BOOL PVertWeldRecord::Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord)
{
	if (reRecord)
		keep(patch, fpatch);
	patch->Weld(thresh, FALSE, 0);
	// The weld tagged every survivor with its index before: the user data follows.
	if (fpatch)
		fpatch->RemapFromTopologyTags(*patch);
	return TRUE;
}

IOResult PVertWeldRecord::Load(ILoad* iload)
{
	return readSubChunks(iload, [&](USHORT id) { return id == 0x1010 ? read(iload, thresh) : IO_OK; });
}

BOOL PAttachRecord::Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord)
{
	// The count has to be read before Attach enlarges the mesh.
	if (reRecord)
		oldPatchCount = patch->numPatches;
	patch->Attach(&attPatch, mtlOffset);
	// The attached patches and vertices get default user data.
	if (fpatch)
	{
		// Sized after Attach, since the counts are those of the enlarged mesh.
		fpatch->SetUIPatchSize(patch->numPatches);
		fpatch->SetUIVertexSize(patch->numVerts);
	}
	return TRUE;
}

IOResult PAttachRecord::Load(ILoad* iload)
{
	return readSubChunks(iload,
	                     [&](USHORT id)
	                     {
		                     switch (id)
		                     {
			                     case 0x1001:
				                     return read(iload, oldPatchCount);
			                     case 0x1010:
				                     return attPatch.Load(iload);
			                     case 0x1020:
				                     return read(iload, mtlOffset);
			                     default:
				                     return IO_OK;
		                     }
	                     });
}

// A detach that moved the patches out removes them; a copy changes nothing.
BOOL PatchDetachRecord::Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord)
{
	if (copy)
		return TRUE;
	if (reRecord)
		keep(patch, fpatch);
	// The vertex set is empty, so the request names patches only. The patch set is a copy, which
	// keeps it stable if the deletion rewrites the mesh's own selection.
	BitArray verts(patch->numVerts), patches = patch->patchSel;
	DeleteMeshParts(patch, fpatch, verts, patches);
	return TRUE;
}

IOResult PatchDetachRecord::Load(ILoad* iload)
{
	return readSubChunks(iload, [&](USHORT id) { return id == 0x1000 ? read(iload, copy) : IO_OK; });
}

BOOL PatchMtlRecord::Redo(PatchMesh* patch, FPatchMesh*, int)
{
	// The id goes to the patches selected at this point of the replay, and the loop stays within
	// both the count and the table.
	for (int i = 0; i < patch->numPatches && size_t(i) < patch->patches.size(); ++i)
		if (patch->patchSel[i])
			patch->patches[size_t(i)].setMatID(index);
	return TRUE;
}

IOResult PatchMtlRecord::Load(ILoad* iload)
{
	return readSubChunks(iload, [&](USHORT id) { return id == 0x1020 ? read(iload, index) : IO_OK; });
}

// Vertex deltas

void PatchVertexDelta::SetSize(const PatchMesh& patch, BOOL emptyFirst)
{
	// Without emptyFirst the entries already there survive, and the tables are merely cut or
	// extended to the mesh's counts.
	if (emptyFirst)
	{
		vtx.clear();
		vec.clear();
		flip.clear();
	}
	// A negative count is raised to 0, as it would turn into a huge size when converted.
	vtx.resize(size_t(std::max(patch.numVerts, 0)));
	flip.resize(size_t(std::max(patch.numVerts, 0)));
	vec.resize(size_t(std::max(patch.numVecs, 0)));
}

void PatchVertexDelta::Zero()
{
	std::fill(vtx.begin(), vtx.end(), Point3(0, 0, 0));
	std::fill(vec.begin(), vec.end(), Point3(0, 0, 0));
	std::fill(flip.begin(), flip.end(), 0);
}

// Stores absolute positions and type bits, not differences. Without takePositions it does no more
// than fit the tables to the mesh.
void PatchVertexDelta::Capture(const PatchMesh& patch, BOOL takePositions)
{
	SetSize(patch);
	if (!takePositions)
		return;
	for (size_t i = 0; i < vtx.size() && i < patch.verts.size(); ++i)
	{
		vtx[i] = patch.verts[i].p;
		flip[i] = sint32(patch.verts[i].flags & PVERT_TYPE_MASK);
	}
	for (size_t j = 0; j < vec.size() && j < patch.vecs.size(); ++j)
		vec[j] = patch.vecs[j].p;
}

void PatchVertexDelta::Apply(PatchMesh& patch)
{
	SetSize(patch);
	for (size_t i = 0; i < vtx.size() && i < patch.verts.size(); ++i)
	{
		patch.verts[i].p = patch.verts[i].p + vtx[i];
		// XOR toggles the stored bits: type 1 with flip 1 becomes 0, and a second application
		// brings back 1. A flip of 0 leaves the flags alone.
		patch.verts[i].flags ^= DWORD_t(flip[i]);
	}
	for (size_t j = 0; j < vec.size() && j < patch.vecs.size(); ++j)
		patch.vecs[j].p = patch.vecs[j].p + vec[j];
	// Comes last so that the interiors are worked out from the moved vertices and vectors.
	patch.computeInteriors();
}

// Moves the vectors and toggles vertex types but leaves vertex positions and interiors alone. The
// delta of keptVector is zeroed in the table as well, so a later use of this delta does not move
// that vector either; -1 keeps none.
void PatchVertexDelta::ApplyVectors(PatchMesh& patch, int keptVector)
{
	SetSize(patch);
	for (size_t j = 0; j < vec.size() && j < patch.vecs.size(); ++j)
	{
		if (vec[j] == Point3(0, 0, 0))
			continue;
		if (int(j) == keptVector)
			vec[j] = Point3(0, 0, 0);
		else
			patch.vecs[j].p = patch.vecs[j].p + vec[j];
	}
	for (size_t i = 0; i < flip.size() && i < patch.verts.size(); ++i)
		if (flip[i])
			patch.verts[i].flags ^= DWORD_t(flip[i]);
}

BOOL PatchVertexDelta::IsCompatible(const PatchMesh& patch) const
{
	return int(vtx.size()) == patch.numVerts && int(flip.size()) == patch.numVerts && int(vec.size()) == patch.numVecs;
}

namespace
{
// A table of the delta chunk: a count, then the items; a count the chunk cannot hold is refused.
template <class T> IOResult readTable(ILoad* iload, std::vector<T>& table, size_t itemSize)
{
	ULONG nb;
	sint32 count = 0;
	table.clear();
	if (iload->Read(&count, 4, &nb) != IO_OK)
		return IO_ERROR;
	// The count is checked before the resize so that a damaged file cannot ask for a huge table.
	// With a chunk length of 40 and 12-byte items, (40 - 4) / 12 allows 3 items; a count of 4 is
	// refused.
	if (count < 0 || size_t(count) > (iload->CurChunkLength() - 4) / itemSize)
		return IO_ERROR;
	table.resize(size_t(count));
	for (T& item : table)
	{
		if constexpr (std::is_same_v<T, Point3>)
		{
			// A point is read as three floats, 12 bytes, and then constructed, so the file layout
			// does not hang on the class's own layout.
			float f[3];
			if (iload->Read(f, sizeof(f), &nb) != IO_OK)
				return IO_ERROR;
			item = Point3(f[0], f[1], f[2]);
		}
		else if (iload->Read(&item, sizeof(item), &nb) != IO_OK)
			return IO_ERROR;
	}
	return IO_OK;
}
} // namespace

IOResult PatchVertexDelta::Load(ILoad* iload)
{
	return readSubChunks(iload,
	                     [&](USHORT id)
	                     {
		                     // The item sizes must agree with what readTable reads for each
		                     // element type, 12 bytes for a point and 4 for a flip, or its limit
		                     // on the count would be wrong.
		                     switch (id)
		                     {
			                     case 0x1000:
				                     return readTable(iload, vtx, 12);
			                     case 0x1010:
				                     return readTable(iload, vec, 12);
			                     case 0x1020:
				                     return readTable(iload, flip, 4);
			                     default:
				                     return IO_OK;
		                     }
	                     });
}
