// What the patch modifiers of the landscape tools share: the per-node data that keeps the edited
// patch mesh with its user data, its evaluation cache, the undo records of the stored and the
// cached mesh, the replayable change records of older scenes and the modifier operations over
// every node's data. Each modifier instantiates the templates with its own classes: TMod has a
// static host interface `ip` and a hook `patchRestored()` run after an undo or redo of the cached
// mesh; TData derives from CPatchModData<TMod, TData> and is constructed from a TMod*.
#ifndef VX_PATCH_MOD_DATA_H
#define VX_PATCH_MOD_DATA_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fpo.h"
#include "host/sdk.h"
#include "vyx/misc/debug.h"

// Flags of the per-node data.
constexpr DWORD_t PMD_DONE = 0x1, PMD_UPDATING_CACHE = 0x2, PMD_HAS_DATA = 0x4;
// The chunk of a node's data in the modifier's local-data stream.
constexpr USHORT PMD_LOCAL_DATA_CHUNK = 0x1000;
// Parts an undo of the cached mesh invalidates: topology, geometry and selection.
constexpr PartID PMD_RESTORE_PARTS = 19;

// A change of older scenes, replayed once on the node's input.
class PModRecord
{
public:
	virtual ~PModRecord() = default;
	// Replays the change; FALSE when it does not fit the mesh. With reRecord, the record first
	// keeps what the change replaces (nothing reads it).
	virtual BOOL Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord) = 0;
	virtual IOResult Load(ILoad* iload) = 0;
};

// A record load without fields: every sub-chunk is opened and closed unread.
IOResult loadRecordWithoutFields(ILoad* iload);

// Sets the interior type (bit 0 of the flags) of a patch, or of every selected one with -1, then
// recomputes the interiors. The index is not checked.
void SetPatchInteriorType(PatchMesh* patch, int index, int type);

// The interior type of a patch (index) or of the selected ones (-1).
class PatchChangeRecord : public PModRecord
{
public:
	BOOL Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord) override;
	IOResult Load(ILoad* iload) override;
	int index = -1, type = 0;
	PatchMesh oldPatch;
	FPatchMesh oldFPatch;
};

// Undo of a store into the per-node data: the stored mesh (and user data) before and after.
class FinalPatchRestore : public RestoreObj
{
public:
	FinalPatchRestore(PatchMesh* target, FPatchMesh* targetF);
	void Restore(int isUndo) override;
	void Redo() override;
	int Size() override { return 1; }
	TSTR Description() override { return TSTR("FinalPatchRestore"); }

	int gotRedo = 0;
	PatchMesh undoPatch, redoPatch;
	PatchMesh* target;
	std::unique_ptr<FPatchMesh> undoFPatch, redoFPatch;
	FPatchMesh* targetF;
};

// A texture vertex of a display mesh's map channel.
struct CMapVertex
{
	int Channel = 0;
	size_t Index = 0;
	UVVert Value;
};

// A state of a patch mesh and its user data kept to be put back: whole when taken; once shrunk
// against another state, only the parts that differ from it (the patch records that differ, the
// mesh, the vertex records, the hit map and the display mesh each when it differs, or only the
// display faces' flags and texture vertices when nothing else of it does, the user data's other
// members always), to be put back onto that other state.
class CPatchState
{
public:
	void take(const PatchMesh& mesh, const FPatchMesh* fmesh);
	// Keeps of this whole state only what differs from the other.
	void shrinkAgainst(const PatchMesh& other, const FPatchMesh* otherF);
	// The parts of a state that this one keeps, taken from it: the other side of the change.
	CPatchState sameParts(const PatchMesh& mesh, const FPatchMesh* fmesh) const;
	// Makes the mesh this state; a shrunk one puts its parts on the state it was shrunk against.
	void putOn(PatchMesh& mesh, FPatchMesh* fmesh) const;
	bool isWhole() const { return _Whole; }
	// The patch records kept, and whether the display mesh is kept whole.
	size_t patchRecords() const;
	bool keepsDisplayMesh() const { return _Data && _Display; }

private:
	// Empties the parts of the user data copy that are not kept whole.
	void dropUnkept();

	bool _Whole = true;
	std::unique_ptr<PatchMesh> _Mesh;
	// The members, with the parts below left empty unless kept whole.
	std::unique_ptr<FPatchMesh> _Data;
	bool _AllPatches = true, _Vertices = true, _MapHit = true, _Display = true;
	std::vector<std::pair<size_t, UI_PATCH>> _Patches;
	// The display mesh's faces whose flags differ and its texture vertices that differ, when
	// nothing else of it does.
	std::vector<std::pair<size_t, DWORD_t>> _FaceFlags;
	std::vector<CMapVertex> _MapVerts;
};

// Leaves the host's standard pick mode when it is the current mode.
void EndStdPickMode(Interface* ip);

// The evaluation cache of one node's data while its modifier is edited.
template <class TMod, class TData> class CPatchModTempData
{
public:
	CPatchModTempData(TMod* mod, TData* data) : mod(mod), data(data) {}
	~CPatchModTempData()
	{
		delete patch;
		delete fpatch;
	}
	CPatchModTempData(const CPatchModTempData&) = delete;
	CPatchModTempData& operator=(const CPatchModTempData&) = delete;

	BOOL IsPatchCached(TimeValue t) const { return patch && patchValid.InInterval(t); }

	// The cached mesh at t, the stack evaluated first when the cache does not hold it.
	PatchMesh* GetPatch(TimeValue t, FPatchMesh*& outF)
	{
		if (!IsPatchCached(t))
		{
			data->flags |= PMD_UPDATING_CACHE;
			mod->NotifyDependents(Interval(t, t), PART_TOPO | PART_GEOM | PART_SELECT | PART_SUBSEL_TYPE | PART_DISPLAY,
			                      REFMSG_MOD_EVAL);
			data->flags &= ~PMD_UPDATING_CACHE;
		}
		outF = fpatch;
		return patch;
	}

	// Without keepPatch the copies go; channels of a kept user data follow the parts.
	void Invalidate(PartID part, BOOL keepPatch = TRUE)
	{
		if (!keepPatch)
		{
			delete patch;
			delete fpatch;
			patch = nullptr;
			fpatch = nullptr;
		}
		if (!fpatch)
			return;
		if (part & PART_TOPO)
			fpatch->InvalidateChannels(0x17);
		if (part & PART_GEOM)
			fpatch->InvalidateChannels(0x2);
		if (part & PART_SELECT)
			fpatch->InvalidateChannels(0x10);
	}

	// Copies of the object handed on, valid while its channels are.
	void UpdateCache(FPO* o)
	{
		delete patch;
		delete fpatch;
		patch = new PatchMesh(o->patch);
		fpatch = o->PatchData ? new FPatchMesh(*o->PatchData) : new FPatchMesh;
		patchValid = FOREVER;
		for (int chan : {GEOM_CHAN_NUM, TOPO_CHAN_NUM, SELECT_CHAN_NUM, SUBSEL_TYPE_CHAN_NUM, DISP_ATTRIB_CHAN_NUM,
		                 TEXMAP_CHAN_NUM})
			patchValid &= o->ChannelValidity(0, chan);
	}

	PatchMesh* patch = nullptr;
	FPatchMesh* fpatch = nullptr;
	Interval patchValid = NEVER;
	TMod* mod;
	TData* data;
};

// A modifier's data on one node: the stored result, the records still to replay and the cache.
template <class TMod, class TData> class CPatchModData : public LocalModData
{
public:
	using TTempData = CPatchModTempData<TMod, TData>;

	CPatchModData() = default;
	// The stored result and the flags; no records, no cache.
	CPatchModData(const CPatchModData& o)
	    : LocalModData(), flags(o.flags), finalPatch(o.finalPatch), finalFPatch(o.finalFPatch)
	{
	}
	CPatchModData& operator=(const CPatchModData&) = delete;
	~CPatchModData() override
	{
		clearChanges();
		delete tempData;
	}

	void BeginEdit(TimeValue)
	{
		vxassert(tempData);
		flags |= PMD_HAS_DATA;
	}
	TTempData* TempData(TMod* mod)
	{
		if (!tempData)
		{
			vxassert(mod->ip);
			tempData = new TTempData(mod, static_cast<TData*>(this));
		}
		return tempData;
	}
	void Invalidate(PartID part, BOOL keepPatch = TRUE)
	{
		if (tempData)
			tempData->Invalidate(part, keepPatch);
	}
	void DeleteTempData()
	{
		delete tempData;
		tempData = nullptr;
	}
	// The plug-ins' tracking integer of every vertex, vector and patch back to -1.
	void ClearScratchIndices(PatchMesh* patch)
	{
		for (PatchVert& v : patch->verts)
			v.aux1 = -1;
		for (PatchVec& v : patch->vecs)
			v.aux1 = -1;
		for (Patch& p : patch->patches)
			p.aux1 = -1;
	}
	// The mesh (and user data) become the stored result, under undo while the host holds.
	void CommitPatch(PatchMesh* patch, FPatchMesh* fpatch, int)
	{
		if (theHold.Holding())
			theHold.Put(new FinalPatchRestore(&finalPatch, fpatch ? &finalFPatch : nullptr));
		finalPatch = *patch;
		if (fpatch)
			finalFPatch = *fpatch;
	}
	void clearChanges()
	{
		for (int i = 0; i < changes.Count(); ++i)
			delete changes[i];
		changes.zfree();
	}
	// The end of a load. Change records are edits, and only the data of an edited node replays
	// them: data that holds records but was never edited comes from no scene the modifier wrote,
	// old or new. Its records would replay over the input at the node's first edit: they go, and
	// the load fails. modifier names the modifier in the warning.
	IOResult refuseRecordsOfUneditedData(const char* modifier)
	{
		if (!changes.Count() || (flags & PMD_HAS_DATA))
			return IO_OK;
		vxwarning("%s: the data of a node never edited holds %d change records; the data is damaged", modifier,
		          changes.Count());
		clearChanges();
		return IO_ERROR;
	}

	DWORD_t flags = 0;
	Tab<PModRecord*> changes;      // owned
	TTempData* tempData = nullptr; // owned
	PatchMesh finalPatch;
	FPatchMesh finalFPatch;
};

// Undo of a change of one node's cached mesh: the mesh (and user data) before, and after as the
// first undo finds it.
template <class TMod, class TData> class CPatchModRestore : public RestoreObj
{
public:
	CPatchModRestore(TData* d, TMod* m, PatchMesh* patch, FPatchMesh* fpatch, const char* text)
	    : oldPatch(*patch), oldFPatch(fpatch ? new FPatchMesh(*fpatch) : nullptr), t(GetCOREInterface()->GetTime()),
	      data(d), mod(m), description(text ? text : "")
	{
	}
	void Restore(int isUndo) override { swap(isUndo != 0, true); }
	void Redo() override { swap(false, false); }
	int Size() override { return 1; }
	void EndHold() override { mod->ClearAFlag(A_HELD); }
	TSTR Description() override { return "Generic patch restore [" + description + "]"; }

	PatchMesh oldPatch, newPatch;
	std::unique_ptr<FPatchMesh> oldFPatch, newFPatch;
	int gotRedo = 0;
	TimeValue t;
	TData* data;
	TMod* mod;
	TSTR description;

private:
	void swap(bool undo, bool toOld)
	{
		if (data->tempData && data->TempData(mod)->IsPatchCached(t))
		{
			FPatchMesh* fpatch = nullptr;
			PatchMesh* patch = data->TempData(mod)->GetPatch(t, fpatch);
			if (patch)
			{
				if (undo && !gotRedo)
				{
					newPatch = *patch;
					if (!newFPatch)
						newFPatch = std::make_unique<FPatchMesh>();
					if (fpatch)
						*newFPatch = *fpatch;
					gotRedo = 1;
				}
				if (toOld || gotRedo)
				{
					const DWORD_t disp = patch->dispFlags, level = patch->selLevel;
					*patch = toOld ? oldPatch : newPatch;
					FPatchMesh* from = toOld ? oldFPatch.get() : newFPatch.get();
					if (from && fpatch)
						*fpatch = *from;
					patch->dispFlags = disp;
					patch->selLevel = level;
					patch->InvalidateGeomCache();
				}
			}
			data->tempData->Invalidate(PMD_RESTORE_PARTS, TRUE);
		}
		else if (data->tempData)
			data->tempData->Invalidate(PMD_RESTORE_PARTS, FALSE);
		mod->patchRestored();
		mod->NotifyDependents(FOREVER, PMD_RESTORE_PARTS, REFMSG_CHANGE);
	}
};

// The modifier operations over every node's data.
template <class TMod, class TData> class CPatchModifier : public Modifier
{
public:
	Interval LocalValidity(TimeValue) override { return TestAFlag(A_MOD_BEING_EDITED) ? NEVER : FOREVER; }
	void NotifyInputChanged(const Interval&, PartID part, RefMessage, ModContext* mc) override
	{
		if (auto* d = mc ? static_cast<TData*>(mc->localData) : nullptr; d && d->tempData)
			d->tempData->Invalidate(part, FALSE);
	}
	BOOL DependOnTopology(ModContext& mc) override
	{
		auto* d = static_cast<TData*>(mc.localData);
		return d && (d->flags & PMD_HAS_DATA);
	}
	IOResult SaveLocalData(ISave* isave, LocalModData* ld) override
	{
		isave->BeginChunk(PMD_LOCAL_DATA_CHUNK);
		static_cast<TData*>(ld)->Save(isave);
		isave->EndChunk();
		return IO_OK;
	}
	IOResult LoadLocalData(ILoad* iload, LocalModData** pld) override
	{
		if (!*pld)
			*pld = new TData(static_cast<TMod*>(this));
		auto* d = static_cast<TData*>(*pld);
		IOResult res;
		while ((res = iload->OpenChunk()) == IO_OK)
		{
			if (iload->CurChunkID() == PMD_LOCAL_DATA_CHUNK)
				res = d->Load(iload);
			iload->CloseChunk();
			if (res != IO_OK)
				return res;
		}
		return res == IO_END ? IO_OK : res;
	}
	void RescaleWorldUnits(float f) override
	{
		if (TestAFlag(A_RESCALE_GUARD))
			return;
		SetAFlag(A_RESCALE_GUARD);
		for (int i = 0; i < NumRefs(); ++i)
			if (ReferenceTarget* r = GetReference(i))
				r->RescaleWorldUnits(f);
		struct CRescale : ModContextEnumProc
		{
			float f = 1;
			BOOL proc(ModContext* mc) override
			{
				if (mc->localData)
					mc->localData->RescaleWorldUnits(f);
				return TRUE;
			}
		} rescale;
		rescale.f = f;
		EnumModContexts(&rescale);
		NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
	}

	// Clears bits of the flags of every context's data.
	static void clearLocalDataFlags(ModContextList& list, DWORD_t bits)
	{
		for (int i = 0; i < list.Count(); ++i)
			if (auto* d = static_cast<TData*>(list[i]->localData))
				d->flags &= ~bits;
	}
	// Gives every node's data without a cache a new one (while edited).
	void CreateTempDataOfContexts()
	{
		forEachData([this](TData* d) { d->TempData(static_cast<TMod*>(this)); });
	}
	void DeleteTempDataOfContexts()
	{
		forEachData([](TData* d) { d->DeleteTempData(); });
	}

protected:
	template <class F> void forEachData(F f)
	{
		if (!TMod::ip)
			return;
		ModContextList list;
		INodeTab nodes;
		TMod::ip->GetModContexts(list, nodes);
		for (int i = 0; i < list.Count(); ++i)
			if (auto* d = static_cast<TData*>(list[i]->localData))
				f(d);
		nodes.DisposeTemporary();
	}
};

#endif
