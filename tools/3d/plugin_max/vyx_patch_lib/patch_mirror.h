// Turning a patch mesh's patches inside out, as a mirror transform sees them.
#ifndef VX_PATCH_MIRROR_H
#define VX_PATCH_MIRROR_H

#include "vyx_patch_mesh.h"

// Every patch of the mesh in reverse corner order: its corners, vectors and interiors, the
// texture corners, handles and interiors of each map channel, and with data a quad's tiles,
// colours and edge flags and the vertices bound onto it; then the triangles' lifted nets made again
// from the turned ones. The surface, texture coordinates, tiles and colours stay where they were,
// point for point.
void mirrorPatches(PatchMesh& mesh, FPatchMesh* data);

#endif
