// The untemplated part of what the patch modifiers share.
#include "patch_mod_data.h"

// Sub-chunks are skipped by closing them without a read, so a record of this kind loads whatever
// its chunk holds.
IOResult loadRecordWithoutFields(ILoad* iload)
{
	IOResult res;
	while ((res = iload->OpenChunk()) == IO_OK)
		iload->CloseChunk();
	// IO_END only says that no sub-chunk is left, so it counts as success; another code that ended
	// the loop goes to the caller.
	return res == IO_END ? IO_OK : res;
}

void SetPatchInteriorType(PatchMesh* patch, int index, int type)
{
	// Only the PATCH_AUTO bit changes and the other flags stay. Any nonzero type sets it.
	auto set = [type](Patch& p) { p.flags = (p.flags & ~PATCH_AUTO) | (type ? PATCH_AUTO : 0); };
	if (index < 0)
	{
		for (int i = 0; i < patch->numPatches; ++i)
			if (patch->patchSel[i])
				set(patch->patches[size_t(i)]);
	}
	else
		set(patch->patches[size_t(index)]);
	patch->computeInteriors();
}

// The index is checked here because SetPatchInteriorType does not check it. With 4 patches, index
// 3 passes and 4 returns FALSE with the mesh untouched; -1 passes too and means the selected
// patches.
BOOL PatchChangeRecord::Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord)
{
	if (index >= 0 && index >= patch->numPatches)
		return FALSE;
	if (reRecord)
	{
		oldPatch = *patch;
		if (fpatch)
			oldFPatch = *fpatch;
	}
	SetPatchInteriorType(patch, index, type);
	return TRUE;
}

// Chunk 0x1001 holds index, then type, 4 bytes each, in that order. Chunks with other ids are
// skipped, and the open chunk is closed before a failed read is returned.
IOResult PatchChangeRecord::Load(ILoad* iload)
{
	IOResult res;
	ULONG nb;
	while ((res = iload->OpenChunk()) == IO_OK)
	{
		if (iload->CurChunkID() == 0x1001)
		{
			if ((res = iload->Read(&index, 4, &nb)) == IO_OK)
				res = iload->Read(&type, 4, &nb);
		}
		iload->CloseChunk();
		if (res != IO_OK)
			return res;
	}
	return res == IO_END ? IO_OK : res;
}

// Must be built before the store, as CommitPatch does, since the undo copies are taken here. The
// targets are not owned and have to outlive this object. A null targetF leaves user data out of
// undo and redo.
FinalPatchRestore::FinalPatchRestore(PatchMesh* target, FPatchMesh* targetF)
    : undoPatch(*target), target(target), undoFPatch(targetF ? new FPatchMesh(*targetF) : nullptr), targetF(targetF)
{
}

void FinalPatchRestore::Restore(int)
{
	// The constructor runs before the store, so the stored result is first seen here. It has to be
	// copied before the target is overwritten below; later undos keep that first copy.
	if (!gotRedo)
	{
		gotRedo = 1;
		redoPatch = *target;
		if (targetF)
		{
			if (!redoFPatch)
				redoFPatch = std::make_unique<FPatchMesh>();
			*redoFPatch = *targetF;
		}
	}
	*target = undoPatch;
	// undoFPatch exists only when targetF was given, so this test covers both pointers.
	if (undoFPatch)
		*targetF = *undoFPatch;
}

// Relies on an earlier Restore, because redoPatch is filled only there.
void FinalPatchRestore::Redo()
{
	*target = redoPatch;
	if (redoFPatch)
		*targetF = *redoFPatch;
}

void EndStdPickMode(Interface* ip)
{
	if (ip && ip->GetCommandMode() && ip->GetCommandMode()->ID() == CID_STDPICK)
		ip->SetStdCommandMode(CID_OBJMOVE);
}

namespace
{
// What a file of the mesh holds, besides its render normals.
bool sameDisplay(const Mesh& a, const Mesh& b)
{
	return a == b && a.selLevel == b.selLevel && a.dispFlags == b.dispFlags && a.vertSel == b.vertSel &&
	       a.faceSel == b.faceSel && a.edgeSel == b.edgeSel && a.vertHide == b.vertHide &&
	       a.SpecifiedNormals() == b.SpecifiedNormals();
}

// The faces whose flags (material and edges) differ and the texture vertices that differ, when
// the meshes differ in nothing else; neither changes the render normals.
bool flagDifferences(Mesh& mine, const Mesh& other, std::vector<std::pair<size_t, DWORD_t>>& flags,
                     std::vector<CMapVertex>& mapVerts)
{
	if (mine.faces.size() != other.faces.size() || mine.getNumMaps() != other.getNumMaps())
		return false;
	// Collected locally, so the caller's lists stay unchanged when the answer is false.
	std::vector<std::pair<size_t, DWORD_t>> found;
	for (size_t i = 0; i < mine.faces.size(); ++i)
	{
		Face& f = mine.faces[i];
		const Face& o = other.faces[i];
		// Corners and smoothing groups shape the render normals, so a difference in either rules
		// out the short form.
		if (!std::equal(f.v, f.v + 3, o.v) || f.smGroup != o.smGroup)
			return false;
		if (f.flags != o.flags)
			found.emplace_back(i, f.flags);
	}
	// Only read: a supported channel's map is there on both sides.
	Mesh& theirs = const_cast<Mesh&>(other);
	std::vector<CMapVertex> foundVerts;
	for (int ch = 0; ch < mine.getNumMaps(); ++ch)
	{
		if (!mine.mapSupport(ch) || !other.mapSupport(ch))
			continue;
		const std::vector<UVVert>& a = mine.Map(ch).tv;
		const std::vector<UVVert>& b = theirs.Map(ch).tv;
		if (a.size() != b.size())
			return false;
		for (size_t i = 0; i < a.size(); ++i)
			if (!(a[i] == b[i]))
				foundVerts.push_back({ch, i, a[i]});
	}
	// Alike once mine takes the other's flags and texture vertices for a moment.
	for (const auto& [i, kept] : found)
		mine.faces[i].flags = other.faces[i].flags;
	for (const CMapVertex& v : foundVerts)
		mine.Map(v.Channel).tv[v.Index] = theirs.Map(v.Channel).tv[v.Index];
	const bool alike = sameDisplay(mine, other);
	// Mine gets its own values back whether or not the meshes were alike, as the caller may still
	// keep this mesh whole.
	for (const auto& [i, kept] : found)
		mine.faces[i].flags = kept;
	for (const CMapVertex& v : foundVerts)
		mine.Map(v.Channel).tv[v.Index] = v.Value;
	if (alike)
	{
		flags = std::move(found);
		mapVerts = std::move(foundVerts);
	}
	return alike;
}
} // namespace

// Resets every flag and list, so an object used before carries nothing over from its earlier
// state.
void CPatchState::take(const PatchMesh& mesh, const FPatchMesh* fmesh)
{
	_Whole = true;
	_Mesh = std::make_unique<PatchMesh>(mesh);
	_Data = fmesh ? std::make_unique<FPatchMesh>(*fmesh) : nullptr;
	_AllPatches = _Vertices = _MapHit = _Display = true;
	_Patches.clear();
	_FaceFlags.clear();
	_MapVerts.clear();
}

// Works once per take: a second call finds _Whole false and returns. A null _Mesh afterwards means
// the mesh equals the other's, and putOn then leaves the target's mesh alone.
void CPatchState::shrinkAgainst(const PatchMesh& other, const FPatchMesh* otherF)
{
	if (!_Whole)
		return;
	_Whole = false;
	if (_Mesh && *_Mesh == other)
		_Mesh.reset();
	// Without user data on both sides there is nothing of it to share.
	if (!_Data || !otherF)
		return;
	const std::vector<UI_PATCH>& patches = *_Data->UIPatch;
	const std::vector<UI_PATCH>& others = *otherF->UIPatch;
	// Records by index cannot express a change of count, so with different sizes the whole array
	// stays. With equal sizes, if only patch 2 of 4 differs, _Patches holds the single pair (2,
	// its record).
	if (patches.size() == others.size())
	{
		_AllPatches = false;
		for (size_t i = 0; i < patches.size(); ++i)
			if (!(patches[i] == others[i]))
				_Patches.emplace_back(i, patches[i]);
	}
	_Vertices = !(*_Data->UIVertex == *otherF->UIVertex);
	_MapHit = !(*_Data->MapHit == *otherF->MapHit);
	// False in two cases: the display meshes are the same and both lists stay empty, or only face
	// flags and texture vertices differ and flagDifferences has filled the lists.
	_Display = !sameDisplay(_Data->DisplayMesh, otherF->DisplayMesh) &&
	           !flagDifferences(_Data->DisplayMesh, otherF->DisplayMesh, _FaceFlags, _MapVerts);
	// Comes last, since the comparisons above read the arrays that it empties.
	dropUnkept();
}

// Copies the given state whole, then cuts it down to the parts kept here. Indices beyond the given
// state's arrays are skipped.
CPatchState CPatchState::sameParts(const PatchMesh& mesh, const FPatchMesh* fmesh) const
{
	CPatchState s;
	s.take(mesh, fmesh);
	if (_Whole)
		return s;
	s._Whole = false;
	if (!_Mesh)
		s._Mesh.reset();
	if (!s._Data || !_Data)
		return s;
	s._AllPatches = _AllPatches, s._Vertices = _Vertices, s._MapHit = _MapHit, s._Display = _Display;
	if (!_AllPatches)
		for (const auto& kept : _Patches)
			if (kept.first < s._Data->UIPatch->size())
				s._Patches.emplace_back(kept.first, (*s._Data->UIPatch)[kept.first]);
	for (const auto& kept : _FaceFlags)
		if (kept.first < s._Data->DisplayMesh.faces.size())
			s._FaceFlags.emplace_back(kept.first, s._Data->DisplayMesh.faces[kept.first].flags);
	Mesh& display = s._Data->DisplayMesh;
	for (const CMapVertex& kept : _MapVerts)
		if (display.mapSupport(kept.Channel) && kept.Index < display.Map(kept.Channel).tv.size())
			s._MapVerts.push_back({kept.Channel, kept.Index, display.Map(kept.Channel).tv[kept.Index]});
	s.dropUnkept();
	return s;
}

void CPatchState::dropUnkept()
{
	// Swapping with an empty vector also gives up the capacity, which clear() would keep. Callers
	// make sure that _Data is set.
	if (!_AllPatches)
		std::vector<UI_PATCH>().swap(*_Data->UIPatch);
	if (!_Vertices)
		std::vector<UI_VERTEX>().swap(*_Data->UIVertex);
	if (!_MapHit)
		std::vector<VXMISC::sint32>().swap(*_Data->MapHit);
	if (!_Display)
		_Data->DisplayMesh = Mesh();
}

void CPatchState::putOn(PatchMesh& mesh, FPatchMesh* fmesh) const
{
	if (_Mesh)
		mesh = *_Mesh;
	if (!_Data || !fmesh)
		return;
	// The parts not kept stay the mesh's own: set aside while the members are copied.
	std::vector<UI_PATCH> patches;
	std::vector<UI_VERTEX> vertices;
	std::vector<VXMISC::sint32> mapHit;
	Mesh display;
	const auto swapUnkept = [&]
	{
		if (!_AllPatches)
			patches.swap(*fmesh->UIPatch);
		if (!_Vertices)
			vertices.swap(*fmesh->UIVertex);
		if (!_MapHit)
			mapHit.swap(*fmesh->MapHit);
		if (!_Display)
			std::swap(display, fmesh->DisplayMesh);
	};
	// The first swap moves the target's unkept parts into the locals, the assignment copies the
	// emptied ones from _Data, and the second swap brings the target's own back. Without this, a
	// shrunk state would wipe the target's patch records.
	swapUnkept();
	*fmesh = *_Data;
	swapUnkept();
	// Single records go in only now, when the target's own arrays are back in place.
	for (const auto& [i, record] : _Patches)
		if (i < fmesh->UIPatch->size())
			(*fmesh->UIPatch)[i] = record;
	for (const auto& [i, flags] : _FaceFlags)
		if (i < fmesh->DisplayMesh.faces.size())
			fmesh->DisplayMesh.faces[i].flags = flags;
	Mesh& target = fmesh->DisplayMesh;
	for (const CMapVertex& kept : _MapVerts)
		if (target.mapSupport(kept.Channel) && kept.Index < target.Map(kept.Channel).tv.size())
			target.Map(kept.Channel).tv[kept.Index] = kept.Value;
}

size_t CPatchState::patchRecords() const
{
	if (!_Data)
		return 0;
	return _AllPatches ? _Data->UIPatch->size() : _Patches.size();
}
