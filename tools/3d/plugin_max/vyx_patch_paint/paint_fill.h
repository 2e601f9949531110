// Fills of one whole patch: a tile set, nothing, the current displacement or one colour. The tile
// fill repairs no neighbour: where it cannot match them it leaves the border tiles empty.
#ifndef VX_PAINT_FILL_H
#define VX_PAINT_FILL_H

#include "vyx/misc/rgba.h"
#include "vyx_patch_paint.h"

class CPaintColor;

class CFillPatch
{
public:
	CFillPatch(PaintPatchMod* pobj, VX3D::CLandscape* land, CPaintUndo* undo, EPM_PaintMouseProc* eproc)
	    : _PObj(pobj), _Landscape(land), _Undo(undo), _MouseProc(eproc)
	{
	}

	// Tile set -1 clears the patch; one rotation for the whole patch.
	void fillTile(int mesh, int patch, const EPM_PaintMeshList& meshList, int tileSet, int rotation, int group,
	              bool is256, const VX3D::CTileBank& bank);
	void fillDisplace(int mesh, int patch, const EPM_PaintMeshList& meshList, const VX3D::CTileBank& bank);
	// Blends every vertex colour of the patch by blend/256.
	void fillColor(int mesh, int patch, const EPM_PaintMeshList& meshList, const VXMISC::CRGBA& colour, int blend,
	               CPaintColor& paintColor);

private:
	PaintPatchMod* _PObj;
	VX3D::CLandscape* _Landscape;
	CPaintUndo* _Undo;
	EPM_PaintMouseProc* _MouseProc;
};

#endif
