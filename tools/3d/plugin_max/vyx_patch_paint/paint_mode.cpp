// One painting pass of the paint mode: the painted meshes are collected, their tile graph built,
// the tile bank loaded, the paint window run, and the meshes written back as one host undo step.
#include <algorithm>
#include <cfloat>
#include <cstring>

#include "paint_mod.h"
#include "paint_undo.h"
#include "tile_folder.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/stream.h"
#include "win/message_box.h"
#include "win/registry.h"

using namespace VXMISC;

namespace
{

const char* const SettingsKey = PAINT_SETTINGS_KEY;

uint32 floatBits(float f)
{
	uint32 u;
	std::memcpy(&u, &f, 4);
	return u;
}

float bitsFloat(uint32 u)
{
	float f;
	std::memcpy(&f, &u, 4);
	return f;
}

// Undo of one pass on one node's data: its shown mesh and its stored mesh before, taken whole, and
// once the pass is accepted only what the pass changed of them, before and after.
class CPassRestore : public RestoreObj
{
public:
	CPassRestore(PaintPatchData* data, PaintPatchMod* mod, PatchMesh* patch, FPatchMesh* fpatch)
	    : _Data(data), _Mod(mod), _Patch(patch), _Time(GetCOREInterface()->GetTime())
	{
		_Shown.take(*patch, fpatch);
	}
	PaintPatchData* data() const { return _Data; }
	// The stored mesh as it is before the pass writes it back.
	void takeStored()
	{
		if (_StoredTaken)
			return;
		_StoredTaken = true;
		_Stored.take(_Data->finalPatch, &_Data->finalFPatch);
	}
	void Restore(int isUndo) override
	{
		if (_StoredTaken)
		{
			if (!_StoredAfter)
				_StoredAfter = std::make_unique<CPatchState>(_Stored.sameParts(_Data->finalPatch, &_Data->finalFPatch));
			_Stored.putOn(_Data->finalPatch, &_Data->finalFPatch);
		}
		shown(isUndo != 0, true);
	}
	void Redo() override
	{
		if (_StoredAfter)
			_StoredAfter->putOn(_Data->finalPatch, &_Data->finalFPatch);
		shown(false, false);
	}
	void EndHold() override
	{
		_Mod->ClearAFlag(A_HELD);
		// The pass is over: what it left unchanged need not be kept.
		if (_StoredTaken)
			_Stored.shrinkAgainst(_Data->finalPatch, &_Data->finalFPatch);
		if (PatchMesh* patch = cached())
			_Shown.shrinkAgainst(*patch, _Data->tempData->fpatch);
	}
	TSTR Description() override { return "Paint pass restore"; }

private:
	// The shown mesh the pass painted, while it is still the cache.
	PatchMesh* cached() const
	{
		auto* temp = _Data->tempData;
		return temp && temp->patch == _Patch && temp->IsPatchCached(_Time) ? temp->patch : nullptr;
	}
	void shown(bool undo, bool toBefore)
	{
		auto* temp = _Data->tempData;
		PatchMesh* patch = cached();
		// A shrunk state goes back only onto the mesh it was shrunk against; another cache is made
		// anew from the stored mesh.
		if (!patch && temp && temp->IsPatchCached(_Time) && _Shown.isWhole())
			patch = temp->patch;
		if (patch)
		{
			FPatchMesh* fpatch = temp->fpatch;
			if (undo && !_ShownAfter)
				_ShownAfter = std::make_unique<CPatchState>(_Shown.sameParts(*patch, fpatch));
			if (toBefore || _ShownAfter)
			{
				const DWORD_t disp = patch->dispFlags, level = patch->selLevel;
				(toBefore ? _Shown : *_ShownAfter).putOn(*patch, fpatch);
				patch->dispFlags = disp;
				patch->selLevel = level;
				patch->InvalidateGeomCache();
			}
			temp->Invalidate(PMD_RESTORE_PARTS, TRUE);
		}
		else if (temp)
			temp->Invalidate(PMD_RESTORE_PARTS, FALSE);
		_Mod->patchRestored();
		_Mod->NotifyDependents(FOREVER, PMD_RESTORE_PARTS, REFMSG_CHANGE);
	}

	PaintPatchData* _Data;
	PaintPatchMod* _Mod;
	PatchMesh* _Patch;
	TimeValue _Time;
	CPatchState _Shown, _Stored;
	std::unique_ptr<CPatchState> _ShownAfter, _StoredAfter;
	bool _StoredTaken = false;
};

// The first patch edge the mesh does not hold: its patch and edge, false when every edge is there.
bool findInvalidEdge(const PatchMesh& mesh, int& patch, int& edge)
{
	for (int p = 0; p < mesh.numPatches; ++p)
	{
		const Patch& pa = mesh.patches[size_t(p)];
		for (int e = 0; e < pa.NumCorners(); ++e)
			if (pa.edge[e] < 0)
			{
				patch = p;
				edge = e;
				return true;
			}
	}
	return false;
}

bool takesPart(const EPM_PaintMesh& m)
{
	return m.PData && m.PMesh && m.FMesh;
}

} // namespace

void BuildMeshList(EPM_PaintMeshList& meshList, ModContextList& contexts, INodeTab& nodes, PaintPatchMod* mod,
                   TimeValue t)
{
	std::vector<CPaintSource> sources;
	for (int i = 0; i < contexts.Count() && i < nodes.Count(); ++i)
	{
		auto* d = static_cast<PaintPatchData*>(contexts[i]->localData);
		if (!d || (d->flags & PMD_DONE))
			continue;
		FPatchMesh* f = nullptr;
		PatchMesh* p = d->TempData(mod)->GetPatch(t, f);
		if (p && f)
			sources.push_back({nodes[i]->GetObjectRef(), nodes[i], p, f, d, contexts[i]});
	}
	BuildMeshList(meshList, sources, GetCOREInterface()->GetRootNode());
}

void loadPaintSettings()
{
	VXWIN::CRegistry& reg = VXWIN::CRegistry::instance();
	if (!reg.keyExists(VXWIN::HKeyCurrentUser, SettingsKey))
		return;
	CPaintState& s = paintState();
	auto dword = [&](const char* name, uint32& out)
	{
		VXWIN::CRegValue v;
		if (reg.queryValue(VXWIN::HKeyCurrentUser, SettingsKey, name, v) && v.Data.size() >= 4)
			std::memcpy(&out, v.Data.data(), 4);
	};
	auto real = [&](const char* name, float& out)
	{
		uint32 u = floatBits(out);
		dword(name, u);
		out = bitsFloat(u);
	};
	dword("Background", s.Background);
	dword("Color1", s.Color1);
	dword("Color2", s.Color2);
	real("Opa1", s.Opa1);
	real("Opa2", s.Opa2);
	real("Hard1", s.Hard1);
	real("Hard2", s.Hard2);
}

void savePaintSettings()
{
	VXWIN::CRegistry& reg = VXWIN::CRegistry::instance();
	if (!reg.createKey(VXWIN::HKeyCurrentUser, SettingsKey))
		return;
	const CPaintState& s = paintState();
	auto dword = [&](const char* name, uint32 value)
	{ reg.setValue(VXWIN::HKeyCurrentUser, SettingsKey, name, VXWIN::CRegValue::fromDword(value)); };
	dword("Background", s.Background);
	dword("Color1", s.Color1);
	dword("Color2", s.Color2);
	dword("Opa1", floatBits(s.Opa1));
	dword("Opa2", floatBits(s.Opa2));
	dword("Hard1", floatBits(s.Hard1));
	dword("Hard2", floatBits(s.Hard2));
}

void (*myThread)(EPM_PaintThreadData* data) = paintWindow;

bool loadPaintBank()
{
	// The bank is read into a fresh one and taken only when whole.
	const std::string bankPath = GetBankPathFromRegistry();
	CIFile file;
	if (bankPath.empty() || !file.open(bankPath))
		return false;
	try
	{
		VX3D::CTileBank bank;
		bank.serial(file);
		bank.computeXRef();
		resolveTileFolder(bank, bankPath);
		paintBank() = std::move(bank);
		paintState().bankBoxShown.clear();
		paintState().bankBoxText.clear();
		return true;
	}
	catch (const EStream& e)
	{
		CPaintState& state = paintState();
		if (state.bankBoxShown != bankPath)
			VXWIN::messageBox(nullptr, e.what(), "Error", MB_OK | MB_ICONWARNING);
		state.bankBoxShown = bankPath;
		state.bankBoxText = e.what();
		return false;
	}
}

void EPM_PaintCMode::DoPaint()
{
	++doPaintCalls;
	if (!PaintPatchMod::hRollup)
		return;
	CPaintState& state = paintState();
	state.bankWarningShown = false;
	state.sizeWarningShown = false;
	IObjParam* ip = eproc.ip;
	vxassertmsg(ip, ("ip"));
	if (!ip)
		return;
	const TimeValue t = ip->GetTime();
	ModContextList contexts;
	INodeTab nodes;
	ip->GetModContexts(contexts, nodes);
	PaintPatchMod::clearLocalDataFlags(contexts, PMD_DONE);
	theHold.Begin();

	EPM_PaintMeshList meshList;
	BuildMeshList(meshList, contexts, nodes, paintMod, t);
	// Owned by the hold.
	std::vector<CPassRestore*> restores;

	CVector lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	for (EPM_PaintMesh& m : meshList)
	{
		if (!takesPart(m))
			continue;
		m.PData->ClearScratchIndices(m.PMesh);
		m.PData->BeginEdit(t);
		const bool held =
		    std::any_of(restores.begin(), restores.end(), [&](const CPassRestore* r) { return r->data() == m.PData; });
		if (theHold.Holding() && !held)
		{
			restores.push_back(new CPassRestore(m.PData, paintMod, m.PMesh, m.FMesh));
			theHold.Put(restores.back());
		}
		const Matrix3 tm = m.Node->GetObjectTM(t);
		for (int p = 0; p < m.PMesh->numPatches && p < m.FMesh->getUIPatchSize(); ++p)
		{
			const int nU = 1 << std::clamp(m.FMesh->getUIPatch(p).Log2TilesU, 0, 4);
			const int nV = 1 << std::clamp(m.FMesh->getUIPatch(p).Log2TilesV, 0, 4);
			for (int i = 0; i <= nU; ++i)
				for (int j = 0; j <= nV; ++j)
				{
					const Point3 w =
					    m.PMesh->patches[size_t(p)].interp(m.PMesh, float(i) / float(nU), float(j) / float(nV)) * tm;
					lo.x = std::min(lo.x, w.x), lo.y = std::min(lo.y, w.y), lo.z = std::min(lo.z, w.z);
					hi.x = std::max(hi.x, w.x), hi.y = std::max(hi.y, w.y), hi.z = std::max(hi.z, w.z);
				}
		}
	}

	// A patch edge the mesh does not hold ends the pass: the hold and the marks are undone.
	for (EPM_PaintMesh& m : meshList)
	{
		int patch, edge;
		if (!takesPart(m) || !findInvalidEdge(*m.PMesh, patch, edge))
			continue;
		char text[256];
		formatC(text, sizeof(text), "Invalid edge '%i' with value '%i' in patch '%i' in PatchMesh", edge,
		        m.PMesh->patches[size_t(patch)].edge[edge], patch);
		vxwarning("%s", text);
		VXWIN::messageBox(nullptr, text, "Vyx Patch Painter", MB_OK | MB_ICONERROR);
		theHold.Cancel();
		PaintPatchMod::clearLocalDataFlags(contexts, PMD_DONE);
		nodes.DisposeTemporary();
		return;
	}
	eproc.buildTileGraph(meshList, t);

	state.bankLoaded = loadPaintBank();
	createPaintInterface(paintBank());
	TileSetSelection.setSelection(GetTileSetFromRegistry(), paintBank());

	const bool any = lo.x <= hi.x;
	myThread(new EPM_PaintThreadData{&eproc, paintMod, any ? (lo + hi) * 0.5f : CVector(0, 0, 0), t, &meshList});

	for (EPM_PaintMesh& m : meshList)
	{
		if (!takesPart(m))
			continue;
		m.FMesh->ShowPatchEdgeSel = false;
		// The pass's record keeps the stored mesh: the commit's own would keep it whole.
		for (CPassRestore* r : restores)
			if (r->data() == m.PData)
				r->takeStored();
		if (!restores.empty())
			theHold.Suspend();
		m.PData->CommitPatch(m.PMesh, m.FMesh, 0);
		if (!restores.empty())
			theHold.Resume();
		m.PData->TempData(paintMod)->Invalidate(PART_ALL, TRUE);
		if (m.Index >= 0 && m.Index < int(eproc.savedEdgeSel.size()))
			m.PMesh->edgeSel = eproc.savedEdgeSel[size_t(m.Index)];
		m.PData->flags |= PMD_DONE;
	}
	theHold.Accept("Patch change");
	nodes.DisposeTemporary();
	PaintPatchMod::clearLocalDataFlags(contexts, PMD_DONE);
	paintMod->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	ip->RedrawViews(t, REDRAW_NORMAL);
	releasePaintInterface();
}
