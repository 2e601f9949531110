// The skinned multi-resolution geometry's LOD and build records, as the MRM builder fills them.
#ifndef VX_3D_MESH_MRM_SKINNED_H
#define VX_3D_MESH_MRM_SKINNED_H

#include <vector>

#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_morpher.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/vertex_buffer.h"

namespace VX3D
{

class CMeshMRMSkinnedGeom
{
public:
	class CRdrPass
	{
	public:
		uint32 MaterialId = 0;
		// Triangle list, three indices per triangle.
		std::vector<uint16> PBlock;
	};

	class CLod
	{
	public:
		uint32 NumWedges = 0;
		std::vector<CMRMGeomorph> Geomorphs;
		std::vector<CRdrPass> RdrPass;
		// List n-1: the LOD's vertices with n bones.
		std::vector<uint32> SkinnedVertices[VX3D_MESH_SKINNING_MAX_MATRIX];
		std::vector<uint32> MatrixInfluences;
	};

	// What the MRM builder produces for a skinned geometry.
	class CMeshBuildMRM
	{
	public:
		bool Skinned = false;
		std::vector<CMesh::CSkinWeight> SkinWeights;
		CVertexBuffer VBuffer;
		std::vector<CLod> Lods;
		std::vector<CBlendShape> BlendShapes;
		float DistanceFinest = 0.f;
		float DistanceMiddle = 0.f;
		float DistanceCoarsest = 0.f;
	};
};

} // namespace VX3D

#endif
