// The paint modifier: its edit phase, its rollup, its chunks, the paint command mode and the
// tile sets the palette offers.
#include "paint_mod.h"

#include <algorithm>

#include "paint.h"
#include "ui/host_controls.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

// These statics belong to the edit session and not to one modifier: BeginEditParams fills ip,
// hRollup and paintMode, and EndEditParams sets them back to null. Code that runs outside a
// session must test them first.
IObjParam* PaintPatchMod::ip = nullptr;
HWND PaintPatchMod::hRollup = nullptr;
// Outlives the session, so the rollup reopens the way the user left it.
int PaintPatchMod::rollupOpen = 1;
EPM_PaintCMode* PaintPatchMod::paintMode = nullptr;
ChannelMask PaintPatchMod::channelsChanged = 0x77;
int PaintPatchMod::brushSize = 0;

CTileSetSelection TileSetSelection;

namespace
{

// Writes the raw bytes of value, so T must be plain data whose size matches what Load reads.
template <class T> void chunk(ISave* s, USHORT id, const T& value)
{
	ULONG nb;
	s->BeginChunk(id);
	s->Write(&value, sizeof(value), &nb);
	s->EndChunk();
}

// Sets the check state of the rollup's Paint button.
void checkPaintButton(bool on)
{
	if (!PaintPatchMod::hRollup)
		return;
	// GetICustButton hands out an interface that must be released again, here before the function
	// returns.
	if (ICustButton* b = GetICustButton(GetDlgItem(PaintPatchMod::hRollup, IDC_PAINT_BUTTON)))
	{
		b->SetCheck(on);
		ReleaseICustButton(b);
	}
}

} // namespace

PaintPatchMod::PaintPatchMod()
{
	channelsChanged = 0x77;
}

PaintPatchMod::~PaintPatchMod() = default;

void PaintPatchMod::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode*)
{
	vxassertmsg(os->obj && os->obj->IsSubClassOf(FENWAPATCHOBJ_CLASS_ID),
	            ("os->obj->IsSubClassOf(FENWAPATCHOBJ_CLASS_ID)"));
	auto* patchOb = dynamic_cast<FPO*>(os->obj);
	if (!patchOb)
		return; // nothing to paint: the input goes on unchanged
	// Made at the first evaluation of this context and reused by later ones, so the paint data
	// survives between calls.
	if (!mc.localData)
		mc.localData = new PaintPatchData(this);
	PatchMesh& pmesh = patchOb->patch;
	vxassertmsg(pmesh.numVerts == pmesh.vertSel.GetSize(), ("pmesh.numVerts == pmesh.vertSel.GetSize()"));
	vxassertmsg(pmesh.getNumEdges() == pmesh.edgeSel.GetSize(), ("pmesh.getNumEdges() == pmesh.edgeSel.GetSize()"));
	vxassertmsg(pmesh.numPatches == pmesh.patchSel.GetSize(), ("pmesh.numPatches == pmesh.patchSel.GetSize()"));
	static_cast<PaintPatchData*>(mc.localData)->Apply(t, patchOb, 0);
}

void PaintPatchMod::BeginEditParams(IObjParam* iop, ULONG, Animatable*)
{
	// Set first because the rollup call below goes through ip, and the dialog procedure tests it
	// as well.
	ip = iop;
	CreateTempDataOfContexts();
	// The this pointer reaches PaintDlgProc as the lParam of WM_INITDIALOG. rollupOpen decides
	// whether the page starts closed.
	hRollup = ip->AddRollupPage(paintModule(), MAKEINTRESOURCE(IDD_PAINT_PANEL), PaintDlgProc, "Geometry", LPARAM(this),
	                            rollupOpen ? 0 : APPENDROLL_CLOSED, 4000);
	paintMode = new EPM_PaintCMode(this, ip);
	ip->EnableShowEndResult(FALSE);
	const TimeValue t = ip->GetTime();
	NotifyDependents(Interval(t, t), PART_ALL, REFMSG_BEGIN_EDIT);
	NotifyDependents(Interval(t, t), PART_ALL, REFMSG_MOD_DISPLAY_ON);
	SetAFlag(A_MOD_BEING_EDITED);
}

void PaintPatchMod::EndEditParams(IObjParam* iop, ULONG, Animatable*)
{
	if (hRollup)
	{
		// The open state has to be read while the page still exists.
		rollupOpen = iop->IsRollupPanelOpen(hRollup);
		iop->DeleteRollupPage(hRollup);
		hRollup = nullptr;
	}
	iop->EnableShowEndResult(TRUE);
	if (iop->GetCommandMode() && iop->GetCommandMode()->ID() == CID_STDPICK)
		iop->SetStdCommandMode(CID_OBJMOVE);
	// The host must leave the paint mode before the mode object is deleted further down; otherwise
	// its current command mode would be a dangling pointer.
	if (iop->GetCommandMode() && iop->GetCommandMode()->ID() == CID_EPM_PAINT)
		iop->SetStdCommandMode(CID_OBJMOVE);
	const TimeValue t = iop->GetTime();
	NotifyDependents(Interval(t, t), PART_ALL, REFMSG_END_EDIT);
	NotifyDependents(Interval(t, t), PART_ALL, REFMSG_MOD_DISPLAY_OFF);
	ClearAFlag(A_MOD_BEING_EDITED);
	DeleteTempDataOfContexts();
	ip = nullptr;
	if (paintMode)
	{
		// The host drops its reference to the mode first, and only then is the object destroyed.
		iop->DeleteMode(paintMode);
		delete paintMode;
		paintMode = nullptr;
	}
	releasePaintWindow();
}

IOResult PaintPatchMod::Save(ISave* isave)
{
	Modifier::Save(isave);
	// Stored as one byte each, because Load reads exactly one byte per flag.
	const uint8 meshes = includeMeshes ? 1 : 0, preload = preloadTiles ? 1 : 0;
	chunk(isave, PAINT_MESHES_CHUNK, meshes);
	chunk(isave, PAINT_PRELOAD_CHUNK, preload);
	return IO_OK;
}

IOResult PaintPatchMod::Load(ILoad* iload)
{
	Modifier::Load(iload);
	IOResult res;
	ULONG nb;
	// Chunks may come in any order, and unknown ones are closed unread. A flag whose chunk is
	// absent keeps the value it had.
	while ((res = iload->OpenChunk()) == IO_OK)
	{
		uint8 b = 0;
		switch (iload->CurChunkID())
		{
			case PAINT_MESHES_CHUNK:
				res = iload->Read(&b, 1, &nb);
				includeMeshes = b != 0;
				break;
			case PAINT_PRELOAD_CHUNK:
				res = iload->Read(&b, 1, &nb);
				preloadTiles = b != 0;
				break;
			default:
				break;
		}
		iload->CloseChunk();
		// Tested only after CloseChunk, so a failed read still leaves the chunk closed.
		if (res != IO_OK)
			return res;
	}
	// IO_END is the normal way out of the loop and counts as success; any other code is a real
	// error and goes to the caller.
	return res == IO_END ? IO_OK : res;
}

RefTargetHandle PaintPatchMod::Clone(RemapDir&)
{
	// The copy gets the two rollup flags; the rest of the edit state is static and shared anyway.
	auto* m = new PaintPatchMod;
	m->includeMeshes = includeMeshes;
	m->preloadTiles = preloadTiles;
	return m;
}

INT_PTR PaintDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
	// At WM_INITDIALOG the modifier arrives in lParam and is stored in the window's user data for
	// later messages. Messages sent before that find a null there and are left unhandled.
	auto* mod = message == WM_INITDIALOG ? reinterpret_cast<PaintPatchMod*>(lParam)
	                                     : reinterpret_cast<PaintPatchMod*>(GetWindowLongPtrA(dlg, GWLP_USERDATA));
	if (!mod)
		return FALSE;
	switch (message)
	{
		case WM_INITDIALOG:
			PaintPatchMod::hRollup = dlg;
			SetWindowLongPtrA(dlg, GWLP_USERDATA, LONG_PTR(mod));
			CheckDlgButton(dlg, IDC_PAINT_MESHES, mod->includeMeshes ? BST_CHECKED : BST_UNCHECKED);
			CheckDlgButton(dlg, IDC_PAINT_PRELOAD, mod->preloadTiles ? BST_CHECKED : BST_UNCHECKED);
			return TRUE;
		case WM_COMMAND:
			switch (LOWORD(wParam))
			{
				case IDC_PAINT_BUTTON:
					// The button enters the paint mode; a viewport click then starts the pass.
					if (PaintPatchMod::ip && PaintPatchMod::paintMode)
						PaintPatchMod::ip->SetCommandMode(PaintPatchMod::paintMode);
					break;
				case IDC_PAINT_MESHES:
					mod->includeMeshes = IsDlgButtonChecked(dlg, IDC_PAINT_MESHES) == BST_CHECKED;
					break;
				case IDC_PAINT_PRELOAD:
					mod->preloadTiles = IsDlgButtonChecked(dlg, IDC_PAINT_PRELOAD) == BST_CHECKED;
					break;
				default:
					break;
			}
			return FALSE;
		// Passed on to the host so that the user can drag the rollup panel by its empty areas.
		case WM_MOUSEMOVE:
		case WM_LBUTTONDOWN:
		case WM_LBUTTONUP:
			if (PaintPatchMod::ip)
				PaintPatchMod::ip->RollupMouseMessage(dlg, message, wParam, lParam);
			return FALSE;
		default:
			return FALSE;
	}
}

void PaintChangeFGObject::callback(TimeValue t, IObjParam*)
{
	// The interval covers just the time t, so the notice concerns this single moment.
	if (obj)
		obj->NotifyDependents(Interval(t, t), PART_TOPO, RefMessage(0x70));
}

EPM_PaintCMode::EPM_PaintCMode(PaintPatchMod* mod, IObjParam* i) : fgProc(mod), eproc(mod, i), paintMod(mod) {}

void EPM_PaintCMode::EnterMode()
{
	// The button mirrors the command mode and not the click, so it is also right when the host
	// changes the mode by itself.
	checkPaintButton(true);
}

void EPM_PaintCMode::ExitMode()
{
	PaintPatchMod::channelsChanged = 0x77;
	checkPaintButton(false);
	// Leaving the mode closes the paint window too, whatever caused the mode to end.
	releasePaintWindow();
	vxassertmsg(eproc.ip, ("eproc.ip"));
}

int EPM_PaintMouseProc::proc(HWND hwnd, int msg, int point, int, IPoint2)
{
	if (!ip)
		return 1;
	ViewExp* vpt = ip->GetViewport(hwnd);
	// An abort or a right click goes back to the move mode. Point 0 is the press that begins a
	// click, so painting starts only at a later point of the same click.
	if (msg == MOUSE_ABORT || msg == MOUSE_PROPCLICK)
		ip->SetStdCommandMode(CID_OBJMOVE);
	else if (msg == MOUSE_POINT && point != 0 && PaintPatchMod::paintMode)
		PaintPatchMod::paintMode->DoPaint();
	// A viewport obtained from GetViewport must be given back. The pointer was not used above, so
	// it stays valid to release even after the paint call.
	if (vpt)
		ip->ReleaseViewport(vpt);
	return 1;
}

void CTileSetSelection::setSelection(int land, const VX3D::CTileBank& bank)
{
	_TileSet.clear();
	// A land number outside the bank, such as -1, gives a null land, and the loop then offers all
	// tile sets.
	const VX3D::CTileLand* tileLand = land >= 0 && land < bank.getLandCount() ? bank.getLand(land) : nullptr;
	for (int i = 0; i < bank.getTileSetCount(); ++i)
	{
		const VX3D::CTileSet* set = bank.getTileSet(i);
		vxassertmsg(set, ("pTileSet"));
		// The list holds bank indices in rising order. If a land names sets 1 and 3, it becomes
		// {1, 3}: getTileSet(1) gives 3, and isSelected(2) is false.
		if (set && (!tileLand || tileLand->isTileSet(set->getName())))
			_TileSet.push_back(i);
	}
}

int CTileSetSelection::getTileSet(int i) const
{
	// A place past the end gives -1, the same value the painter uses for no tile set.
	return i >= 0 && i < int(_TileSet.size()) ? _TileSet[size_t(i)] : -1;
}

bool CTileSetSelection::isSelected(int tileSet) const
{
	return std::find(_TileSet.begin(), _TileSet.end(), tileSet) != _TileSet.end();
}
