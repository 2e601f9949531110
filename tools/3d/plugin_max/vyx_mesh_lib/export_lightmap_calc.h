// The steps of the lightmap calculation around the lumel planes: meshes moved to world space,
// oversampling, placement of the planes into one lightmap, and the lightmap lights of a mesh.
#ifndef VX_EXPORT_LIGHTMAP_CALC_H
#define VX_EXPORT_LIGHTMAP_CALC_H

#include <string>
#include <vector>

#include "export_lightmap_plane.h"
#include "host/sdk.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/misc/vector.h"

// The largest lightmap, in lumels per side.
constexpr VXMISC::uint32 LightmapMaxSize = 1024;

// Moves the build into world space (the mesh's world matrix moved by offset); normals go through
// the inverse transpose, not renormalised. Returns the face count.
VXMISC::uint32 transformMeshBuildToWorld(VX3D::CMesh::CMeshBuild& mesh, const VX3D::CMeshBase::CMeshBaseBuild& base,
                                         const VXMISC::CVector& offset);
// The placement of the node's mesh in world space: the transform fields of a mesh-base build
// (whose own placement is relative to the node's parent) at that time.
VX3D::CMeshBase::CMeshBaseBuild getWorldPlacement(INode& node, TimeValue time);
// Scales the plane and its faces' lightmap coordinates; rasterize marks the faces again. The
// plane's rows are scaled on the threads of workers when given.
void scalePlaneForOversampling(SLightmapPlane& plane, double factor, bool rasterize, CLumelWorkers* workers = nullptr);
// Largest first; equal areas keep their order.
void sortPlanesByArea(std::vector<SLightmapPlane*>& planes);
// Finds a place for the plane in big, growing big up to the largest lightmap, and marks its used
// lumels in big's mask. False when the plane does not fit. Places are sought on the threads of
// workers when given.
bool placePlane(SLightmapPlane& big, SLightmapPlane& plane, CLumelWorkers* workers = nullptr);
// Notes that the light group and animation drive that stage of that material.
void registerLightmapLight(VX3D::CMeshBase::CMeshBaseBuild& base, const std::string& animationName,
                           VXMISC::uint32 lightGroup, VXMISC::uint32 material, VXMISC::uint32 stage);

#endif
