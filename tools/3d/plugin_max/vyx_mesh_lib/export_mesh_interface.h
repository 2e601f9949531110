// Mesh interfaces: seams, modelled in a scene file of their own, along which separately
// exported meshes meet. The seam's border loop is linked to the vertices of a mesh build that
// lie near it.
#ifndef VX_EXPORT_MESH_INTERFACE_H
#define VX_EXPORT_MESH_INTERFACE_H

#include <string>
#include <vector>

#include "host/sdk.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/vector.h"

class CExportVyx;

struct CMeshInterfaceVertex
{
	VXMISC::CVector Pos;    // world space
	VXMISC::CVector Normal; // unit, across the border
};

class CMeshInterface
{
public:
	std::vector<CMeshInterfaceVertex> Verts; // the border loop, in loop order

	// False when the node's object is missing or is no triangle mesh.
	bool buildFromMaxMesh(INode& node, TimeValue time);
	void buildBBox(VXMISC::CAABBox& box) const;
	// The first vertex strictly closer than threshold.
	bool findVertex(const VXMISC::CVector& pos, float threshold, VXMISC::uint& index) const;
	// Moves position (build space) and normal onto the first vertex strictly closer than threshold.
	bool snapVertex(VXMISC::CVector& position, VXMISC::CVector& normal, const VXMISC::CMatrix& toWorld,
	                float threshold) const;
};

// A scene triangle in world space, for the normals of the scene-normal mode.
struct CNodeFace
{
	VXMISC::CVector Vertices[3];
	VXMISC::uint32 SmoothingGroup = 0;

	void getBBox(VXMISC::CAABBox& box) const;
	VXMISC::CVector getNormal() const;
	float getArea() const;
};

// Appends the interfaces of one scene file; false only when merging the file failed.
bool BuildMeshInterfaces(const std::string& fileName, std::vector<CMeshInterface>& interfaces, CExportVyx& exporter,
                         TimeValue time);

// The first open border loop of a mesh in world space and the mean of its unit face normals.
void buildMeshBorder(Mesh& mesh, std::vector<VXMISC::CVector>& border, const VXMISC::CMatrix& toWorld,
                     VXMISC::CVector& meanNormal);
VXMISC::CVector getFaceNormal(Mesh& mesh, const VXMISC::CMatrix& toWorld, int face);

// Linked vertices are rounded to the position step of the skinned multi-resolution buffer.
constexpr float VYX_INTERFACE_ROUNDING_STEP = 8.f / 32767.f;

#endif
