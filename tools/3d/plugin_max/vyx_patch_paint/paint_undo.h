// The paint window's own undo and redo steps, ten each way: every tile and vertex-colour change of
// a stroke, put back last to first.
#ifndef VX_PAINT_UNDO_H
#define VX_PAINT_UNDO_H

#include <vector>

#include "vyx/misc/types_vx.h"
#include "vyx_patch_mesh.h"

namespace VX3D
{
class CLandscape;
}
class CVyxPatchChanger;
class EPM_PaintMouseProc;
class EPM_PaintMesh;
class CPaintColor;

// One painted vertex colour as the colour painter records it: the colour (0xAARRGGBB) and the
// blend (0..256) it was written with.
struct CPaintVertex
{
	VXMISC::uint16 Patch = 0;
	VXMISC::uint8 S = 0;
	VXMISC::uint8 T = 0;
	VXMISC::uint16 Value = 0;
	VXMISC::uint32 Color = 0;
};

class CPaintChange
{
public:
	enum
	{
		TileChange = 0,
		ColorChange = 1
	};
	VXMISC::sint32 Kind = TileChange;
	VXMISC::sint32 Mesh = 0;
	VXMISC::sint32 Tile = 0;
	tileDesc Before, After;
	CPaintVertex VertexBefore, VertexAfter;
};

class CPaintUndo
{
public:
	static constexpr int MaxSteps = 10;
	CPaintUndo();

	void push(const CPaintChange& change) { _Current.push_back(change); }
	// Closes the stroke under way into an undo step; a new stroke empties the redo steps.
	void endStroke();
	void undo(EPM_PaintMouseProc& eproc, const std::vector<EPM_PaintMesh>& meshList, VX3D::CLandscape* landscape,
	          CPaintColor* colour);
	void redo(EPM_PaintMouseProc& eproc, const std::vector<EPM_PaintMesh>& meshList, VX3D::CLandscape* landscape,
	          CPaintColor* colour);

	int undoCount() const { return _UndoCount; }
	int redoCount() const { return _RedoCount; }
	const std::vector<CPaintChange>& current() const { return _Current; }

private:
	void popUndo();
	void popRedo();
	void replay(EPM_PaintMouseProc& eproc, const std::vector<EPM_PaintMesh>& meshList, VX3D::CLandscape* landscape,
	            CPaintColor* colour, bool backwards);

	std::vector<CPaintChange> _Current;
	std::vector<CPaintChange> _Work;
	std::vector<CPaintChange> _UndoSteps[MaxSteps];
	VXMISC::sint32 _UndoCount = 0;
	std::vector<CPaintChange> _RedoSteps[MaxSteps];
	VXMISC::sint32 _RedoCount = 0;
};

#endif
