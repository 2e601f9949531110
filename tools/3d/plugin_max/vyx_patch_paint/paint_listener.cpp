// The paint window's mouse and keys.
#include <algorithm>
#include <cfloat>

#include "paint.h"
#include "patch_changer.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/event_mouse_listener.h"
#include "vyx/3d/landscape.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// Registration and removal both walk this list, so an event added here is also removed again. It
// needs a branch in process to have an effect.
const CClassId ListenedEvents[] = {MouseMoveEventId, MouseDownEventId, MouseUpEventId, CloseWindowEventId,
                                   KeyDownEventId};
// Indexed by PaintPatchMod::brushSize, which the size keys keep between 0 and 2.
constexpr int BrushRadius[3] = {0, 4, 8};
constexpr uint32 Modifiers = ctrlButton | shiftButton | altButton;

} // namespace

// fill stores the undo pointer that paintState() holds at this moment, while process reads it
// afresh for each event. The undo object must therefore be set before the listener is built.
MouseListener::MouseListener(Interface* ip_, CCamera* camera_, const CViewport& viewport_, PaintPatchMod* modifier_,
                             EPM_PaintMouseProc* eproc_, CLandscape* landscape_, CEventListenerAsync* keys_,
                             CEvent3dMouseListener* cameraController_, EPM_PaintMeshList* meshes_, TimeValue time_)
    : ip(ip_), camera(camera_), viewport(viewport_), modifier(modifier_), eproc(eproc_), landscape(landscape_),
      keys(keys_), cameraController(cameraController_), fill(modifier_, landscape_, paintState().undo, eproc_),
      meshes(meshes_), time(time_), colour(modifier_, landscape_, paintState().undo, eproc_)
{
}

void MouseListener::addToServer(CEventServer& server)
{
	for (const CClassId& id : ListenedEvents)
		server.addListener(id, this);
}

void MouseListener::removeFromServer(CEventServer& server)
{
	for (const CClassId& id : ListenedEvents)
		server.removeListener(id, this);
}

bool MouseListener::pickAt(float x, float y, int& tile, int& mesh, CVector& hit, CVector& normal)
{
	// Without a camera or a mesh list there is nothing to aim at, and the caller sees it as a
	// miss.
	if (!camera || !meshes)
		return false;
	CVector start, dir;
	viewport.getRayFromPoint(x, y, start, dir, camera->getMatrix(), camera->getFrustum());
	return eproc->pickTile(start, dir, tile, mesh, time, *meshes, hit, normal);
}

void MouseListener::paintTiles(int tile, int mesh, bool first)
{
	const CPaintState& s = paintState();
	const EPM_PaintMesh& m = (*meshes)[size_t(mesh)];
	// A tile number holds its patch and its place in the patch: tile 515 is place 3 of patch 2, as
	// 2 * 256 + 3.
	const int patch = tile / 256;
	// While patches are being selected in the mesh, only selected ones can be painted. The test
	// covers the patch under the cursor.
	if (m.PMesh && m.PMesh->selLevel == PATCH_PATCH && !m.PMesh->patchSel[patch])
		return;
	// Both objects live for one brush application: the paint call is handed the changer, and
	// applyChanges then runs once for the whole brush area.
	TTileSet touched;
	CVyxPatchChanger changer(landscape);
	const int radius = BrushRadius[std::clamp(PaintPatchMod::brushSize, 0, 2)];
	if (s.PaintSubMode == 0)
		eproc->PaintTileAt(tile, mesh, first, paintBank(), s.CurrentTileSet, *meshes, landscape, radius, touched,
		                   changer, s.Tile256 != 0);
	else
		eproc->PaintDisplaceAt(tile, mesh, paintBank(), *meshes, landscape, radius, touched, changer);
	changer.applyChanges(s.PaintSubMode == 2);
}

void MouseListener::process(const CInputEvent& event)
{
	CPaintState& s = paintState();
	if (event.ClassId == CloseWindowEventId)
	{
		Active = false;
		return;
	}
	if (s.PaintMode == 1)
	{
		// With Select held the window acts as the palette, so every path of this branch returns
		// and none can paint.
		if (event.ClassId != MouseDownEventId || s.PaintSubMode == 1)
			return;
		// The window is a grid of 8 columns and 6 rows, with X and Y running from 0 to 1: X 0.5
		// and Y 0.5 give column 4, row 3 and so cell 28.
		const auto& mouse = static_cast<const CEventMouse&>(event);
		// The window's right and top edges belong to the last column and row.
		const int cellIndex = std::min(int(mouse.X * 8.f), 7) + std::min(int(mouse.Y * 6.f), 5) * 8;
		if (s.PaintSubMode == 0)
		{
			if (cellIndex < 0 || cellIndex > paintBank().getTileSetCount())
				return;
			// Cell 0 stands for no tile set and leaves DisplaceTileSet alone. The tile sets start
			// at cell 1, so cell 5 takes entry 4 of the selection.
			if (cellIndex == 0)
				s.CurrentTileSet = -1;
			else
				s.CurrentTileSet = s.DisplaceTileSet = TileSetSelection.getTileSet(cellIndex - 1);
		}
		else if (cellIndex >= 0 && cellIndex < 16)
			s.CurrentDisplace = cellIndex;
		return;
	}

	if (event.ClassId == MouseDownEventId)
	{
		const auto& mouse = static_cast<const CEventMouse&>(event);
		// A right click during a stroke cancels it. The bit test, unlike the equality tests below,
		// also matches while the left button is still down. endStroke comes first so that undo
		// finds the stroke closed and takes it back as a whole.
		if (StrokeActive && (mouse.Button & rightButton) && !(mouse.Button & Modifiers))
		{
			StrokeActive = false;
			if (s.undo)
			{
				s.undo->endStroke();
				s.undo->undo(*eproc, *meshes, landscape, &colour);
			}
		}
		// The equality rules out a click with a modifier key or a second button.
		if (mouse.Button == leftButton)
		{
			CVector hit, normal;
			if (!pickAt(mouse.X, mouse.Y, LastTile, LastMesh, hit, normal))
				return;
			LastHit = hit;
			// Picking and showing the state only read the surface, so they leave the camera's hot
			// spot where it was.
			if (s.PaintMode != 2 && s.PaintMode != 4 && cameraController)
				cameraController->setHotSpot(hit);
			const int patch = LastTile / 256;
			switch (s.PaintMode)
			{
				case 0:
					if (s.PaintSubMode == 1)
						colour.paintAt(LastMesh, LastTile, hit, normal, *meshes);
					else
						paintTiles(LastTile, LastMesh, true);
					// Only mode 0 starts a stroke, so dragging after a pick, a fill or a state
					// query paints nothing.
					StrokeActive = true;
					break;
				case 2:
					pick(LastMesh, LastTile, hit, s.PaintSubMode);
					break;
				case 4:
					s.TileState = getState(LastMesh, LastTile, hit, *meshes);
					s.TileStateShown = true;
					break;
				case 3:
					// The colour fill expects its blend in 256ths: an opacity of 0.5 becomes 128
					// and 1 becomes 256, which would not fit in eight bits.
					if (s.PaintSubMode == 0)
						fill.fillTile(LastMesh, patch, *meshes, s.CurrentTileSet, s.FillSlot, s.TileGroup,
						              s.Tile256 != 0, paintBank());
					else if (s.PaintSubMode == 1)
						fill.fillColor(LastMesh, patch, *meshes, toCRGBA(s.Color1), int(uint16(s.Opa1 * 256.f)),
						               colour);
					else
						fill.fillDisplace(LastMesh, patch, *meshes, paintBank());
					break;
				default:
					break;
			}
		}
		else if (mouse.Button == rightButton && LastMesh >= 0 && LastTile >= 0)
			// The last hit point chooses the colour corner.
			pick(LastMesh, LastTile, LastHit, s.PaintSubMode);
	}
	else if (event.ClassId == MouseUpEventId)
	{
		if (static_cast<const CEventMouse&>(event).Button == leftButton)
		{
			StrokeActive = false;
			s.TileStateShown = false;
			if (s.undo)
				s.undo->endStroke();
		}
	}
	else if (event.ClassId == MouseMoveEventId)
	{
		const auto& mouse = static_cast<const CEventMouse&>(event);
		if (!StrokeActive || mouse.Button != leftButton)
			return;
		int tile = -1, mesh = -1;
		CVector hit, normal;
		if (!pickAt(mouse.X, mouse.Y, tile, mesh, hit, normal))
			return;
		if (cameraController)
			cameraController->setHotSpot(hit);
		// Updated even when the cursor stays on the same tile, because a later right click uses
		// this point to choose the nearest colour corner.
		LastHit = hit;
		// A tile is painted once when the cursor enters it, not on every move inside it.
		if (tile == LastTile && mesh == LastMesh)
			return;
		if (s.PaintSubMode == 1)
			colour.paintAt(mesh, tile, hit, normal, *meshes);
		else
			paintTiles(tile, mesh, false);
		LastTile = tile;
		LastMesh = mesh;
	}
	else if (event.ClassId == KeyDownEventId)
	{
		const auto& key = static_cast<const CEventKeyDown&>(event);
		// FirstTime drops the repeats of a held key, so one press undoes or redoes one step.
		if (!key.FirstTime || key.Button != ctrlButton || !s.undo)
			return;
		if (key.Key == 0x5A)
			s.undo->undo(*eproc, *meshes, landscape, &colour);
		else if (key.Key == 0x45)
			s.undo->redo(*eproc, *meshes, landscape, &colour);
	}
}

void MouseListener::pick(int mesh, int tile, const CVector& hit, int subMode)
{
	CPaintState& s = paintState();
	if (!meshes || mesh < 0 || mesh >= int(meshes->size()))
		return;
	const CTileBank& bank = paintBank();
	if (subMode == 0 || subMode == 2)
	{
		tileDesc desc;
		eproc->FetchTileDesc(mesh, tile, desc, *meshes, landscape);
		// The set is taken from the first layer alone. An empty tile or a number outside the bank
		// ends the pick before getTileXRef is asked about it.
		if (desc.NumLayers < 1 || desc.Layer[0].Tile >= bank.getTileCount())
			return;
		int tileSet, number;
		CTileBank::TTileType kind;
		bank.getTileXRef(desc.Layer[0].Tile, tileSet, number, kind);
		if (subMode == 0)
		{
			// A set the palette does not offer is not taken, and the current one stays.
			if (TileSetSelection.isSelected(tileSet))
				s.CurrentTileSet = tileSet;
		}
		else
		{
			s.CurrentDisplace = desc.getDisplace();
			s.DisplaceTileSet = tileSet;
		}
		return;
	}
	const EPM_PaintTile* t = eproc->getTile(mesh, tile);
	if (!t)
		return;
	// The four corners of the tile's cell; for u 3 and v 2 they are (3,2), (3,3), (4,3) and (4,2).
	// The one nearest to the hit point gives the colour.
	const int corners[4][2] = {{t->u, t->v}, {t->u, t->v + 1}, {t->u + 1, t->v + 1}, {t->u + 1, t->v}};
	float best = FLT_MAX;
	bool found = false;
	CRGBA kept;
	for (const auto& c : corners)
	{
		CVector position;
		CRGBA value;
		// Corners whose colour cannot be read drop out of the contest; if all four do, Color1
		// stays as it was.
		if (!colour.pickVertexColor(mesh, t->patch, c[0], c[1], position, value, *meshes))
			continue;
		const float d = (position - hit).norm();
		if (d < best)
		{
			best = d;
			kept = value;
			found = true;
		}
	}
	if (found)
		s.Color1 = toCOLORREF(kept);
}

int MouseListener::getState(int mesh, int tile, const CVector&, const EPM_PaintMeshList& meshList)
{
	if (mesh < 0 || mesh >= int(meshList.size()))
		return 0;
	const EPM_PaintMesh& m = meshList[size_t(mesh)];
	// A mesh that is neither mirrored nor rotated has the neutral state 0, the same value the
	// failed lookups here return.
	if (!m.Symmetry && m.Rotate == 0)
		return 0;
	const int patch = tile / 256, r = tile % 256;
	const int u = r & 15, v = r / 16;
	std::vector<CZoneSymmetrisation>& syms = paintSymmetrisations();
	if (!m.FMesh || mesh >= int(syms.size()) || patch >= m.FMesh->getUIPatchSize())
		return 0;
	// Tile numbers use rows of 16, but the symmetry table uses the patch's own width. With
	// Log2TilesU 3 a row holds 8 tiles, so place 35 (u 3, v 2) becomes 3 + 2 * 8 = 19.
	const int nU = 1 << m.FMesh->getUIPatch(patch).Log2TilesU;
	return int(syms[size_t(mesh)].getTileState(uint(patch), uint(u + v * nU), 0));
}
