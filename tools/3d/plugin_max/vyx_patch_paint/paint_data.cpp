// The paint modifier's data on one node: the painted mesh handed down the stack and its chunks.
#include "paint_mod.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/time_vx.h"

using namespace VXMISC;

namespace
{

// Writes the raw bytes of the value, so the type passed fixes the size in the scene file. Callers
// convert flags and booleans to fixed-width integers first, and Load must read back the same
// types.
template <class T> void chunk(ISave* s, USHORT id, const T& value)
{
	ULONG nb;
	s->BeginChunk(id);
	s->Write(&value, sizeof(value), &nb);
	s->EndChunk();
}

template <class T> IOResult read(ILoad* l, T& value)
{
	ULONG nb;
	return l->Read(&value, sizeof(value), &nb);
}

void setUserData(FPO* o, const FPatchMesh& from)
{
	// Existing data is assigned in place, so pointers to it stay valid.
	if (o->PatchData)
		*o->PatchData = from;
	else
		o->SetPatchData(new FPatchMesh(from));
}

} // namespace

// A null modifier is accepted and leaves preloading off.
PaintPatchData::PaintPatchData(PaintPatchMod* mod) : preloadTilesAtCreation(mod && mod->preloadTiles) {}

PaintPatchData::PaintPatchData(const PaintPatchData& o)
    : CPatchModData(o), preloadTilesAtCreation(o.preloadTilesAtCreation)
{
}

// Picks one of three sources for the node's mesh: the cached copy, the mesh held by this modifier,
// or the input. The input is copied into finalPatch and finalFPatch when there is no data yet.
void PaintPatchData::Apply(TimeValue t, FPO* patchOb, int)
{
	const uint64 start = CTime::getPerformanceTicks();
	PatchMesh& pmesh = patchOb->patch;
	if (!patchOb->PatchData)
		patchOb->SetPatchData(new FPatchMesh(&pmesh));
	// The cache is skipped while it is being refreshed, as the refresh below needs a newly
	// evaluated result.
	if (!(flags & PMD_UPDATING_CACHE) && tempData && tempData->IsPatchCached(t))
	{
		pmesh.DeepCopy(tempData->patch, PATCH_ALL_CHANNELS);
		setUserData(patchOb, *tempData->fpatch);
		patchOb->PointsWereChanged();
	}
	else if (flags & PMD_HAS_DATA)
	{
		if (changes.Count())
		{
			// The records of an older scene, replayed once on this input.
			finalPatch = pmesh;
			finalFPatch = *patchOb->PatchData;
			for (int i = 0; i < changes.Count(); ++i)
			{
				ClearScratchIndices(&pmesh);
				const BOOL ok = changes[i]->Redo(&pmesh, patchOb->PatchData, 0);
				CommitPatch(&pmesh, patchOb->PatchData, 0);
				if (!ok)
				{
					// A record that fails takes the later ones with it, as they were made to
					// follow it. If record 2 of 5 fails, 2 to 4 are deleted here and 0 and 1 are
					// left to clearChanges.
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
			// The held mesh replaces the incoming one completely, so the input's own geometry is
			// not used here.
			pmesh = finalPatch;
			setUserData(patchOb, finalFPatch);
		}
		patchOb->PointsWereChanged();
		// The held mesh does not vary with time, so these channels are valid forever.
		for (int chan : {GEOM_CHAN_NUM, TOPO_CHAN_NUM, SELECT_CHAN_NUM, SUBSEL_TYPE_CHAN_NUM, DISP_ATTRIB_CHAN_NUM})
			patchOb->UpdateValidity(chan, FOREVER);
	}
	else
	{
		finalPatch = pmesh;
		finalFPatch = *patchOb->PatchData;
	}
	pmesh.dispFlags = 0;
	if (flags & PMD_UPDATING_CACHE)
	{
		vxassertmsg(tempData, ("tempData"));
		if (tempData)
			tempData->UpdateCache(patchOb);
		// Cleared once the cache has the finished result, so later evaluations can read from it.
		flags &= ~PMD_UPDATING_CACHE;
	}
	if (!isVXDebugDisabled())
		vxdebug("%f", CTime::ticksToSeconds(CTime::getPerformanceTicks() - start));
}

void PaintPatchData::RescaleWorldUnits(float f)
{
	Matrix3 stm = ScaleMatrix(Point3(f, f, f));
	finalPatch.Transform(stm);
}

IOResult PaintPatchData::Save(ISave* isave)
{
	const uint32 flagsWord = uint32(flags);
	chunk(isave, PAINT_FLAGS_CHUNK, flagsWord);
	isave->BeginChunk(PAINT_PATCH_CHUNK);
	finalPatch.Save(isave);
	isave->EndChunk();
	isave->BeginChunk(PAINT_FPATCH_CHUNK);
	finalFPatch.Save(isave);
	isave->EndChunk();
	chunk(isave, PAINT_RESERVED_CHUNK, reserved);
	const uint8 preload = preloadTilesAtCreation ? 1 : 0;
	chunk(isave, PAINT_PRELOAD_AT_CREATION_CHUNK, preload);
	return IO_OK;
}

// Accepts the chunks in any order and passes over unknown ones. A member whose chunk is absent
// keeps its value, and the first failed read ends the load with its error.
IOResult PaintPatchData::Load(ILoad* iload)
{
	IOResult res;
	while ((res = iload->OpenChunk()) == IO_OK)
	{
		switch (iload->CurChunkID())
		{
			case PAINT_FLAGS_CHUNK:
			{
				uint32 word = 0;
				res = read(iload, word);
				flags = word;
				break;
			}
			case PAINT_PATCH_CHUNK:
				res = finalPatch.Load(iload);
				break;
			case PAINT_FPATCH_CHUNK:
				res = finalFPatch.Load(iload);
				break;
			case PAINT_RESERVED_CHUNK:
				res = read(iload, reserved);
				break;
			case PAINT_PRELOAD_AT_CREATION_CHUNK:
			{
				uint8 b = 0;
				res = read(iload, b);
				preloadTilesAtCreation = b != 0;
				break;
			}
			case PAINT_OLD_FLAGS_CHUNK:
			{
				iload->SetObsolete();
				uint32 word = 0;
				// A failed read here is not an error: flags keep their value and loading goes on.
				if (read(iload, word) == IO_OK)
					flags = word;
				break;
			}
			case PAINT_CHANGE_CHUNK:
			{
				PModRecord* rec = new PatchChangeRecord;
				// Appended before it is loaded, so the list already owns the record if Load fails.
				changes.Append(1, &rec);
				res = rec->Load(iload);
				break;
			}
			default:
				break;
		}
		iload->CloseChunk();
		if (res != IO_OK)
			return res;
	}
	// A refresh of the cache belongs to one evaluation, never to a scene.
	flags &= ~PMD_UPDATING_CACHE;
	if (refuseRecordsOfUneditedData("Patch paint") != IO_OK)
		return IO_ERROR;
	// IO_END is how the chunk loop finishes normally, so it is reported as success.
	return res == IO_END ? IO_OK : res;
}
