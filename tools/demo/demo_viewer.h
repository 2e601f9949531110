// The demo's pictures through the viewer library: the exported files opened in the viewer,
// headless, its frame read back through the library's test hook; and the check of that frame
// against the mesh's own triangles, projected with the camera the viewer drew with.
#ifndef VX_DEMO_VIEWER_H
#define VX_DEMO_VIEWER_H

#include <string>
#include <vector>

#include "vyx/misc/bitmap.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"

namespace VXDEMO
{

// One frame of the viewer and the camera it drew with.
struct CViewerShot
{
	VXMISC::CBitmap Picture;
	VXMISC::CMatrix View;       // the driver's view matrix (+Y forward, +Z up)
	VXMISC::CMatrix Projection; // its projection, to clip space
	uint32_t Frames = 0;         // frames the loop drew before it ended
};

// Copies the viewer library into folder with a model_inspector.cfg beside it (the folder and
// config lines), loads it, opens the shapes bound to the skeleton (empty: none) through its
// interface, resets the camera and runs its loop headless on the drivers of driverDir; the
// test hook keeps a frame, then Escape ends the loop. False and the reason when it fails.
bool shootInViewer(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                   const std::string& config, const std::vector<std::string>& shapes, const std::string& skeleton,
                   VXMISC::CRGBA background, CViewerShot& shot, std::string& error);

// The triangles of a mesh or MRM mesh file (its finest level), where an instance of it stands
// (a rigid shape by its default transform, a skin in its bind pose).
bool shapeTriangles(const std::string& shapeFile, std::vector<VXMISC::CVector>& vertices,
                    std::vector<uint32_t>& triangles);

// Where the triangles fall in a frame of width x height: 1 for covered pixels (centres inside).
std::vector<uint8_t> silhouette(const std::vector<VXMISC::CVector>& vertices, const std::vector<uint32_t>& triangles,
                                const VXMISC::CMatrix& view, const VXMISC::CMatrix& projection, uint32_t width,
                                uint32_t height);

// The frame's pixels that differ from the background against the expected silhouette, outside a
// band of one pixel around its edges.
struct CSilhouetteMatch
{
	uint32_t Compared = 0;  // pixels outside the band
	uint32_t Covered = 0;   // of them, inside the silhouette
	uint32_t Disagree = 0;  // of them, drawn where not expected or not drawn where expected
};
CSilhouetteMatch compareSilhouette(const VXMISC::CBitmap& picture, VXMISC::CRGBA background,
                                   const std::vector<uint8_t>& expected);

} // namespace VXDEMO

#endif
