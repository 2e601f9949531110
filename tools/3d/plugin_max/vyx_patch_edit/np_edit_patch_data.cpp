// The modifier's data on one node: the edited mesh handed up the stack, the edit protocol and
// the node's scene chunks.
#include "np.h"
#include "vyx/misc/time_vx.h"

using namespace VXMISC;

// A new node starts from the modifier's current settings and then keeps its own copy, which Apply
// uses and Save writes. The vertex map and edited meshes aren't taken from the modifier: the first
// Apply without stored data fills them from the incoming object.
EditPatchData::EditPatchData(EditPatchMod* mod)
    : meshSteps(mod->meshSteps), meshStepsRender(mod->meshStepsRender), showInterior(mod->showInterior),
      tileLevel(mod->tileLevel), tileMode(mod->tileMode), spareTileFlag(mod->spareTileFlag),
      keepMapping(mod->keepMapping), transitionType(mod->transitionType), viewTess(mod->viewTess),
      prodTess(mod->prodTess), dispTess(mod->dispTess), viewTessNormals(mod->viewTessNormals),
      prodTessNormals(mod->prodTessNormals), viewTessWeld(mod->viewTessWeld), prodTessWeld(mod->prodTessWeld),
      displaySurface(mod->displaySurface), displayLattice(mod->displayLattice)
{
}

// A member of this class left out of this list would be default constructed in the copy, so a new
// setting has to be added here as well as in the constructor above. The vertex map is copied
// because its deltas belong to the edited mesh.
EditPatchData::EditPatchData(const EditPatchData& o)
    : CPatchModData(o), meshSteps(o.meshSteps), meshStepsRender(o.meshStepsRender), showInterior(o.showInterior),
      tileLevel(o.tileLevel), tileMode(o.tileMode), spareTileFlag(o.spareTileFlag), keepMapping(o.keepMapping),
      transitionType(o.transitionType), viewTess(o.viewTess), prodTess(o.prodTess), dispTess(o.dispTess),
      viewTessNormals(o.viewTessNormals), prodTessNormals(o.prodTessNormals), viewTessWeld(o.viewTessWeld),
      prodTessWeld(o.prodTessWeld), displaySurface(o.displaySurface), displayLattice(o.displayLattice),
      vertMap(o.vertMap)
{
}

namespace
{

// Assigns into the object's existing FPatchMesh where there is one, so pointers to it stay valid;
// otherwise the object receives a newly allocated copy.
void setUserData(FPO* o, const FPatchMesh& from)
{
	if (o->PatchData)
		*o->PatchData = from;
	else
		o->SetPatchData(new FPatchMesh(from));
}

// Display flags and the mesh's selection level by sub-object level.
const DWORD_t LevelDispFlags[5] = {0, DISP_VERTTICKS_P | DISP_SELVERTS_P | DISP_VERTS, DISP_SELEDGES, DISP_SELPATCHES,
                                   0};
// Indexed, like the table above, by the level Apply has brought into range. A further sub-object
// level needs an entry in both.
const DWORD_t LevelMeshSel[5] = {PATCH_OBJECT, PATCH_VERTEX, PATCH_EDGE, PATCH_PATCH, PATCH_OBJECT};

} // namespace

// The mesh comes from one of three sources: the cache, the untouched input, or the stored edit
// laid over the input. The settings and selection level are then applied the same way to all
// three.
void EditPatchData::Apply(TimeValue t, FPO* patchOb, int selLevel)
{
	const uint64 start = CTime::getPerformanceTicks();
	PatchMesh& pmesh = patchOb->patch;
	if (!patchOb->PatchData)
		patchOb->SetPatchData(new FPatchMesh(&pmesh));
	// While a refresh is pending the cache is bypassed, since the refresh at the end must store a
	// newly evaluated mesh and not its own old contents.
	if (!(flags & PMD_UPDATING_CACHE) && tempData && tempData->IsPatchCached(t))
	{
		pmesh.DeepCopy(tempData->patch, PATCH_ALL_CHANNELS);
		setUserData(patchOb, *tempData->fpatch);
		patchOb->PointsWereChanged();
	}
	else if (!(flags & PMD_HAS_DATA))
	{
		// Nothing is edited yet, so the input passes through unchanged and is also recorded as the
		// base from which the first edit starts.
		vertMap.Build(pmesh);
		finalPatch = pmesh;
		finalFPatch = *patchOb->PatchData;
	}
	else
	{
		if (changes.Count())
		{
			// The records of an older scene, replayed once on this input.
			vertMap.Build(pmesh);
			finalPatch = pmesh;
			finalFPatch = *patchOb->PatchData;
			for (int i = 0; i < changes.Count(); ++i)
			{
				// The tags must be set before Redo alters the topology, because CommitChange uses
				// the mesh afterwards to bring the vertex map up to date.
				PrepareChange(&pmesh);
				const BOOL ok = changes[i]->Redo(&pmesh, patchOb->PatchData, 0);
				CommitChange(&pmesh, patchOb->PatchData, TRUE);
				if (!ok)
				{
					// Later records were made on the result of the failed one, so they go with it.
					// With five records and a failure at index 2, records 2, 3 and 4 are deleted
					// and 0 and 1 remain applied.
					for (int j = i; j < changes.Count(); ++j)
						delete changes[j];
					changes.Delete(i, changes.Count() - i);
					break;
				}
			}
			clearChanges();
		}
		else
		{
			// The map needs the incoming points to carry the edit over to a changed input, so this
			// must run before the next line overwrites pmesh with the result.
			vertMap.UpdateAndApplyDeltas(pmesh, finalPatch);
			pmesh = finalPatch;
			setUserData(patchOb, finalFPatch);
		}
		patchOb->PointsWereChanged();
		// UpdateValidity intersects with the interval already there, so FOREVER adds no limit of
		// its own and an animated input keeps its shorter validity.
		for (int chan : {GEOM_CHAN_NUM, TOPO_CHAN_NUM, SELECT_CHAN_NUM, SUBSEL_TYPE_CHAN_NUM, DISP_ATTRIB_CHAN_NUM})
			patchOb->UpdateValidity(chan, FOREVER);
	}

	patchOb->SetMeshSteps(meshSteps);
	patchOb->SetMeshStepsRender(meshStepsRender);
	patchOb->SetShowInterior(showInterior);
	patchOb->SetViewTess(viewTess);
	patchOb->SetProdTess(prodTess);
	patchOb->SetDispTess(dispTess);
	FPatchMesh& fpatch = *patchOb->PatchData;
	fpatch.TileMode = tileMode != 0;
	fpatch.TileSteps = tileLevel;
	fpatch.Transitions = transitionType;
	fpatch.KeepMapping = keepMapping != 0;
	patchOb->SetViewTessNormals(viewTessNormals);
	patchOb->SetProdTessNormals(prodTessNormals);
	patchOb->SetViewTessWeld(viewTessWeld);
	patchOb->SetProdTessWeld(prodTessWeld);
	patchOb->showMesh = displaySurface;
	patchOb->SetShowLattice(displayLattice);

	// The level's display flags; the lattice switch lives among them here and stays.
	const int level = selLevel >= EP_OBJECT && selLevel <= EP_TILE ? selLevel : EP_OBJECT;
	pmesh.dispFlags = (pmesh.dispFlags & DISP_LATTICE) | LevelDispFlags[level];
	pmesh.selLevel = LevelMeshSel[level];
	fpatch.SelLevel = selLevel;
	fpatch.InvalidateChannels(0x10);

	// Done last so that the cache receives the mesh with its settings and flags in place. Clearing
	// the bit lets the next evaluation read the cache again.
	if (flags & PMD_UPDATING_CACHE)
	{
		vxassert(tempData);
		if (tempData)
			tempData->UpdateCache(patchOb);
		flags &= ~PMD_UPDATING_CACHE;
	}
	vxdebug("%f", CTime::ticksToSeconds(CTime::getPerformanceTicks() - start));
}

// First half of every edit; call it while the mesh still has its old topology, and CommitChange
// once the edit is done.
void EditPatchData::PrepareChange(PatchMesh* patch)
{
	ClearScratchIndices(patch);
	vertMap.RecordTopologyTags(*patch);
}

void EditPatchData::CommitChange(PatchMesh* patch, FPatchMesh* fpatch, BOOL checkTopology)
{
	// The undo object has to be created before the map changes below, as it must hold the map from
	// before the edit.
	if (theHold.Holding())
		theHold.Put(new EPVertMapRestore(this));
	if (checkTopology)
		vertMap.UpdateMapping(*patch);
	// Deltas follow the mapping, so they are recomputed after it, and also when only points have
	// moved and the mapping stands.
	vertMap.RecomputeDeltas(*patch);
	CommitPatch(patch, fpatch, checkTopology);
}

void EditPatchData::RescaleWorldUnits(float f)
{
	// Map and stored mesh must scale by the same factor, or the next Apply would combine offsets
	// and points in different units. With f = 2, a point at (1, 3, 0) moves to (2, 6, 0).
	vertMap.RescaleWorldUnits(f);
	finalPatch.Transform(ScaleMatrix(Point3(f, f, f)));
}

void EPVertMapRestore::Restore(int)
{
	// The map after the edit doesn't exist yet when this object is put on hold, so it is captured
	// at the first undo, just before being overwritten.
	if (!gotRedo)
	{
		gotRedo = 1;
		postMap = ep->vertMap;
	}
	ep->vertMap = preMap;
}

// Scene chunks

namespace
{

// These numbers are stored in scenes, so an existing one can't be changed or reused without losing
// the ability to read them.
constexpr USHORT EPD_FLAGS_OLD_CHUNK = 0x1000, EPD_FLAGS_CHUNK = 0x1015, EPD_STEPS_CHUNK = 0x1020,
                 EPD_DISPLAY_CHUNK = 0x1030, EPD_VSEL_CHUNK = 0x1040, EPD_ESEL_CHUNK = 0x1050, EPD_PSEL_CHUNK = 0x1060,
                 EPD_VIEWTESS_CHUNK = 0x1070, EPD_PRODTESS_CHUNK = 0x1080, EPD_DISPTESS_CHUNK = 0x1090,
                 EPD_NORMALS_CHUNK = 0x1110, EPD_WELD_CHUNK = 0x1120, EPD_VERTMAP_CHUNK = 0x1130,
                 EPD_PATCH_CHUNK = 0x1140, EPD_RENDERSTEPS_CHUNK = 0x1150, EPD_SHOWINTERIOR_CHUNK = 0x1160,
                 EPD_TILE_CHUNK = 0x4000, EPD_FPATCH_CHUNK = 0x4001, EPD_TRANSITION_CHUNK = 0x4002,
                 EPD_SPARE_CHUNK = 0x4003;

} // namespace

IOResult EditPatchData::Save(ISave* isave)
{
	const sint32 flagsWord = sint32(flags), zero = 0;
	saveChunk(isave, EPD_FLAGS_CHUNK, flagsWord);
	// The zero fills the second slot of this chunk, which Load reads into meshAdaptive.
	saveChunk(isave, EPD_STEPS_CHUNK, meshSteps, zero);
	// Values from 0 to 100 are kept; anything else becomes 5 rather than the nearest limit, so 250
	// is saved as 5.
	if (meshStepsRender < 0 || meshStepsRender > 100)
	{
		meshStepsRender = 5;
		vxassert(0);
	}
	saveChunk(isave, EPD_RENDERSTEPS_CHUNK, meshStepsRender);
	saveChunk(isave, EPD_SHOWINTERIOR_CHUNK, showInterior);
	saveTessChunks(isave,
	               {{EPD_VIEWTESS_CHUNK, &viewTess}, {EPD_PRODTESS_CHUNK, &prodTess}, {EPD_DISPTESS_CHUNK, &dispTess}});
	saveChunk(isave, EPD_DISPLAY_CHUNK, displaySurface, displayLattice);
	saveChunk(isave, EPD_NORMALS_CHUNK, viewTessNormals, prodTessNormals);
	saveChunk(isave, EPD_WELD_CHUNK, viewTessWeld, prodTessWeld);
	saveChunk(isave, EPD_TILE_CHUNK, tileMode, tileLevel, keepMapping);
	saveChunk(isave, EPD_SPARE_CHUNK, spareTileFlag);
	saveChunk(isave, EPD_TRANSITION_CHUNK, transitionType);
	const std::pair<USHORT, GenericNamedSelSetList*> sets[] = {
	    {EPD_VSEL_CHUNK, &vselSet}, {EPD_ESEL_CHUNK, &eselSet}, {EPD_PSEL_CHUNK, &pselSet}};
	for (const auto& [id, list] : sets)
		if (list->Count())
		{
			isave->BeginChunk(id);
			list->Save(isave);
			isave->EndChunk();
		}
	isave->BeginChunk(EPD_VERTMAP_CHUNK);
	vertMap.Save(isave);
	isave->EndChunk();
	isave->BeginChunk(EPD_PATCH_CHUNK);
	finalPatch.Save(isave);
	isave->EndChunk();
	isave->BeginChunk(EPD_FPATCH_CHUNK);
	finalFPatch.Save(isave);
	isave->EndChunk();
	return IO_OK;
}

IOResult EditPatchData::Load(ILoad* iload)
{
	IOResult res;
	// Chunks are accepted in any order, and a setting whose chunk is absent keeps its present
	// value.
	while ((res = iload->OpenChunk()) == IO_OK)
	{
		const USHORT id = iload->CurChunkID();
		switch (id)
		{
			case EPD_FLAGS_OLD_CHUNK:
				iload->SetObsolete();
				res = loadChunkValues(iload, flags);
				break;
			case EPD_FLAGS_CHUNK:
				res = loadChunkValues(iload, flags);
				break;
			case EPD_STEPS_CHUNK:
				res = loadChunkValues(iload, meshSteps, meshAdaptive);
				break;
			case EPD_DISPLAY_CHUNK:
				res = loadChunkValues(iload, displaySurface, displayLattice);
				break;
			case EPD_VSEL_CHUNK:
				res = vselSet.Load(iload);
				break;
			case EPD_ESEL_CHUNK:
				res = eselSet.Load(iload);
				break;
			case EPD_PSEL_CHUNK:
				res = pselSet.Load(iload);
				break;
			case EPD_VIEWTESS_CHUNK:
				res = viewTess.Load(iload);
				break;
			case EPD_PRODTESS_CHUNK:
				res = prodTess.Load(iload);
				break;
			case EPD_DISPTESS_CHUNK:
				res = dispTess.Load(iload);
				break;
			case EPD_NORMALS_CHUNK:
				res = loadChunkValues(iload, viewTessNormals, prodTessNormals);
				break;
			case EPD_WELD_CHUNK:
				res = loadChunkValues(iload, viewTessWeld, prodTessWeld);
				break;
			case EPD_VERTMAP_CHUNK:
				res = vertMap.Load(iload);
				break;
			case EPD_PATCH_CHUNK:
				res = finalPatch.Load(iload);
				break;
			case EPD_RENDERSTEPS_CHUNK:
				res = loadChunkValues(iload, meshStepsRender);
				if (meshStepsRender < 0 || meshStepsRender > 100)
				{
					meshStepsRender = 5;
					vxassert(0);
				}
				break;
			case EPD_SHOWINTERIOR_CHUNK:
				res = loadChunkValues(iload, showInterior);
				break;
			case EPD_TILE_CHUNK:
				res = loadChunkValues(iload, tileMode, tileLevel, keepMapping);
				break;
			case EPD_FPATCH_CHUNK:
				res = finalFPatch.Load(iload);
				break;
			case EPD_TRANSITION_CHUNK:
				res = loadChunkValues(iload, transitionType);
				break;
			case EPD_SPARE_CHUNK:
				res = loadChunkValues(iload, spareTileFlag);
				break;
			default:
				// An id that yields no record is skipped unread with res still IO_OK, so an
				// unknown chunk doesn't stop the load.
				if (PModRecord* rec = newRecordOfChunk(id))
				{
					changes.Append(1, &rec);
					rec->Load(iload); // a damaged record stays; its replay ends the replay
				}
				break;
		}
		// The chunk is closed before the error check, so opens and closes stay paired on failure
		// too.
		iload->CloseChunk();
		if (res != IO_OK)
			return res;
	}
	// A refresh of the cache belongs to one evaluation, never to a scene.
	flags &= ~PMD_UPDATING_CACHE;
	if (refuseRecordsOfUneditedData("Patch edit") != IO_OK)
		return IO_ERROR;
	// IO_END is the normal way out of the loop and counts as success.
	return res == IO_END ? IO_OK : res;
}
