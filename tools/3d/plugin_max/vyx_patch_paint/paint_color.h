// The vertex colour brush of the paint window: a sphere around the picked point with opacity,
// hardness and an optional greyscale image, written into the painted objects and the zones of
// every instance, with the borders of frozen nodes kept.
#ifndef VX_PAINT_COLOR_H
#define VX_PAINT_COLOR_H

#include <string>
#include <vector>

#include "vyx/3d/texture_file.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/vector.h"
#include "vyx_patch_paint.h"

class CPaintUndo;

// A painted vertex next to a frozen node, put back to that node's colour afterwards.
struct vertexFrozen
{
	EPM_PaintTile* Tile = nullptr;
	VXMISC::sint32 S = 0, T = 0;
};

class CPaintColor
{
public:
	CPaintColor(PaintPatchMod* pobj, VX3D::CLandscape* land, CPaintUndo* undo, EPM_PaintMouseProc* eproc)
	    : _PObj(pobj), _Landscape(land), _Undo(undo), _MouseProc(eproc)
	{
	}

	// 2 world units at size 0 to 32 at size 10.
	static float colorBrushRadius();

	// One brush application at a point of a tile.
	void paintAt(int mesh, int tile, const VXMISC::CVector& hitPoint, const VXMISC::CVector& normal,
	             const EPM_PaintMeshList& meshList);
	// The flood over the tiles the brush reaches, and the weighting of one grid vertex.
	void paintATile(EPM_PaintTile* tile, TTileSet& visited, const VXMISC::CVector& hitPoint,
	                const EPM_PaintMeshList& meshList, CVyxPatchChanger& changer,
	                std::vector<vertexFrozen>& frozenList);
	void paintAVertex(int mesh, int patch, int s, int t, const VXMISC::CVector& hitPoint,
	                  const EPM_PaintMeshList& meshList, CVyxPatchChanger& changer);
	// Blends one vertex towards colour by blend/256, in the object and in every instance's zone.
	void writeVertexColor(int mesh, int patch, int s, int t, const VXMISC::CRGBA& colour, int blend,
	                      const EPM_PaintMeshList& meshList, CVyxPatchChanger& changer, bool recordUndo);
	// World position (on the zone) and colour of a vertex; false when the entry has no zone.
	bool pickVertexColor(int mesh, int patch, int s, int t, VXMISC::CVector& position, VXMISC::CRGBA& colour,
	                     const EPM_PaintMeshList& meshList);
	// The vertex (s, t) of a tile as the neighbour across an edge numbers it.
	static bool getVertexInNeighbor(EPM_PaintTile* tile, int s, int t, int neighbor, int& mesh, int& patch, int& sOut,
	                                int& tOut);
	void forceFrozen(const std::vector<vertexFrozen>& frozenList, CVyxPatchChanger& changer,
	                 const EPM_PaintMeshList& meshList);

	// The brush image; the previous one stays when the file cannot be read.
	bool loadBrush(const std::string& path);
	// The image mode goes on only with an image.
	void setBrushMode(bool on);
	bool getBrushMode() const { return _BrushMode; }
	const VXMISC::CBitmap& brush() const { return _Brush; }
	VX3D::CTextureFile* brushTexture() const { return _BrushTexture; }

	// The painting colour of the window state.
	static VXMISC::CRGBA currentColor();

private:
	// The zone position of a grid vertex of a mesh entry; false without a zone.
	bool vertexPosition(int mesh, int patch, int s, int t, const EPM_PaintMeshList& meshList, VXMISC::CVector& p) const;

	PaintPatchMod* _PObj;
	VX3D::CLandscape* _Landscape;
	CPaintUndo* _Undo;
	EPM_PaintMouseProc* _MouseProc;
	bool _BrushMode = false;
	VXMISC::CVector _U{1, 0, 0}, _V{0, 1, 0};
	VXMISC::CSmartPtr<VX3D::CTextureFile> _BrushTexture;
	VXMISC::CBitmap _Brush;
};

#endif
