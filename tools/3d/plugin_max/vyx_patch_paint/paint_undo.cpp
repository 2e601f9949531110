/*
 * Keeps a bounded history of painting strokes and puts them back into the landscape. Recorded
 * changes gather in _Current until endStroke files them as the newest undo step. Undo and redo
 * each move one step to the opposite history, leave a copy in _Work, and replay that copy through
 * a single patch changer. In both histories slot 0 is the newest step.
 */
#include "paint_undo.h"
#include "paint_color.h"

#include <algorithm>

#include "patch_changer.h"
#include "vyx_patch_paint.h"

CPaintUndo::CPaintUndo()
{
	_Current.reserve(500);
	_Work.reserve(500);
	for (int i = 0; i < MaxSteps; ++i)
	{
		_UndoSteps[i].reserve(500);
		_RedoSteps[i].reserve(500);
	}
}

void CPaintUndo::endStroke()
{
	// With ten steps held the count stays at 10 and slot 8 is copied over slot 9, so the oldest
	// stroke drops out.
	_UndoCount = std::min(_UndoCount + 1, MaxSteps);
	for (int i = _UndoCount - 1; i >= 1; --i)
		_UndoSteps[i] = _UndoSteps[i - 1];
	_UndoSteps[0] = _Current;
	_RedoCount = 0;
	_Current.clear();
}

namespace
{
// Moves the latest step of `from` into work and onto `to`.
void popStep(std::vector<CPaintChange>* from, int& fromCount, std::vector<CPaintChange>* to, int& toCount,
             std::vector<CPaintChange>& work)
{
	// Cleared before the empty check, so with nothing to pop the replay runs over no changes
	// instead of repeating the previous step.
	work.clear();
	if (fromCount == 0)
		return;
	toCount = std::min(toCount + 1, CPaintUndo::MaxSteps);
	for (int i = toCount - 1; i >= 1; --i)
		to[i] = to[i - 1];
	to[0] = from[0];
	work = from[0];
	// Closes the gap at slot 0; the slot past the new count keeps an old copy that the count
	// hides.
	for (int i = 0; i + 1 < fromCount; ++i)
		from[i] = from[i + 1];
	--fromCount;
}
} // namespace

void CPaintUndo::popUndo()
{
	popStep(_UndoSteps, _UndoCount, _RedoSteps, _RedoCount, _Work);
}

void CPaintUndo::popRedo()
{
	popStep(_RedoSteps, _RedoCount, _UndoSteps, _UndoCount, _Work);
}

void CPaintUndo::replay(EPM_PaintMouseProc& eproc, const std::vector<EPM_PaintMesh>& meshList,
                        VX3D::CLandscape* landscape, CPaintColor* colour, bool backwards)
{
	CVyxPatchChanger changer(landscape);
	const int n = int(_Work.size());
	for (int k = 0; k < n; ++k)
	{
		// Undo runs last to first because a stroke may change one tile twice: after A to B and B
		// to C, only that order ends on A.
		const CPaintChange& c = _Work[size_t(backwards ? n - 1 - k : k)];
		if (c.Mesh < 0 || c.Mesh >= int(meshList.size()))
			continue;
		if (c.Kind == CPaintChange::TileChange)
			eproc.StoreTileDesc(c.Mesh, c.Tile, backwards ? c.Before : c.After, meshList, landscape, changer, nullptr,
			                    false, true);
		else if (colour)
		{
			const CPaintVertex& v = backwards ? c.VertexBefore : c.VertexAfter;
			// Color 0x80FF4020 splits into red FF, green 40, blue 20 and alpha 80.
			const VXMISC::CRGBA rgba(VXMISC::uint8(v.Color >> 16), VXMISC::uint8(v.Color >> 8), VXMISC::uint8(v.Color),
			                         VXMISC::uint8(v.Color >> 24));
			colour->writeVertexColor(c.Mesh, v.Patch, v.S, v.T, rgba, v.Value, meshList, changer, false);
		}
	}
	changer.applyChanges(true);
}

void CPaintUndo::undo(EPM_PaintMouseProc& eproc, const std::vector<EPM_PaintMesh>& meshList,
                      VX3D::CLandscape* landscape, CPaintColor* colour)
{
	popUndo();
	replay(eproc, meshList, landscape, colour, true);
}

void CPaintUndo::redo(EPM_PaintMouseProc& eproc, const std::vector<EPM_PaintMesh>& meshList,
                      VX3D::CLandscape* landscape, CPaintColor* colour)
{
	popRedo();
	replay(eproc, meshList, landscape, colour, false);
}
