// Turns the collision mesh build of one instance group into an interior local retriever.
#ifndef VX_PACS_BUILD_INDOOR_H
#define VX_PACS_BUILD_INDOOR_H

#include <string>
#include <vector>

#include "vyx/pacs/collision_mesh_build.h"
#include "vyx/pacs/local_retriever.h"

namespace VXPACS
{

class CInteriorSurface
{
public:
	CCollisionMeshBuild* CollisionMeshBuild = nullptr;
	std::vector<uint32> Faces;
	sint32 Id = -1;
	VXMISC::CVector Center;
	sint32 Material = 0;
};

// Right: another surface, -1 a visible edge with nothing behind, -2 an invisible one (a door).
class CInteriorBorder
{
public:
	std::vector<VXMISC::CVector> Vertices;
	sint32 Left = -1;
	sint32 Right = -1;
};

// False with the edge issues in error (one a line) when the build does not link; the build is
// then not moved.
bool computeRetriever(CCollisionMeshBuild& cmb, CLocalRetriever& lr, VXMISC::CVector& translation, std::string& error,
                      bool recenter);
void buildSurfaces(CCollisionMeshBuild& cmb, CLocalRetriever& lr);
void computeSurfaceBorders(CInteriorSurface& surface, std::vector<CInteriorBorder>& borders);
void followBorder(CInteriorSurface& surface, uint32 first, uint32 edge, uint32 sens,
                  std::vector<VXMISC::CVector>& vertices, bool& loop);
void buildExteriorMesh(CCollisionMeshBuild& cmb, CExteriorEdgeMesh& mesh);
void linkExteriorToInterior(CLocalRetriever& lr);

} // namespace VXPACS

#endif
