// Turning a patch mesh's patches inside out, as a mirror transform sees them.
#ifndef VX_PATCH_MIRROR_H
#define VX_PATCH_MIRROR_H

#include "vyx_patch_mesh.h"

// Patch i in reverse corner order: its corners, vectors and interiors, the texture corners, handles
// and interiors of each map channel, and a quad's tiles and colours when data is given. The
// surface and texture coordinates stay the same, point for point.
void mirrorPatch(PatchMesh& mesh, FPatchMesh* data, int i);
// Every patch of the mesh, then the triangles' lifted nets made again from the turned ones.
void mirrorPatches(PatchMesh& mesh, FPatchMesh* data);

#endif
