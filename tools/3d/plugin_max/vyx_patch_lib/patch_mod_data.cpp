// The untemplated part of what the patch modifiers share.
#include "patch_mod_data.h"

IOResult loadRecordWithoutFields(ILoad* iload)
{
	IOResult res;
	while ((res = iload->OpenChunk()) == IO_OK)
		iload->CloseChunk();
	return res == IO_END ? IO_OK : res;
}

void SetPatchInteriorType(PatchMesh* patch, int index, int type)
{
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

FinalPatchRestore::FinalPatchRestore(PatchMesh* target, FPatchMesh* targetF)
    : undoPatch(*target), target(target), undoFPatch(targetF ? new FPatchMesh(*targetF) : nullptr), targetF(targetF)
{
}

void FinalPatchRestore::Restore(int)
{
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
	if (undoFPatch)
		*targetF = *undoFPatch;
}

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
