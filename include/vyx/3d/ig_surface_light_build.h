// CIGSurfaceLightBuild: the sample grids laid over the walking surfaces of an instance group
// while it is lit, and the debug meshes that show their lighting.
#ifndef VX3D_IG_SURFACE_LIGHT_BUILD_H
#define VX3D_IG_SURFACE_LIGHT_BUILD_H

#include <map>
#include <vector>

#include "vyx/3d/instance_lighter.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CInstanceGroup;

// A sample cell of a surface grid (CIGSurfaceLightBuild::CSampleCell).
struct CIGSurfaceSampleCell
{
	bool OnSurface = false;
	// Off the surface, lit from its on-surface neighbours.
	bool Dilated = false;
	VXMISC::uint8 SunContribution = 0;
	VXMISC::uint8 SampleCount = 0;
	VXMISC::CVector Centre{0, 0, 0};
	VXMISC::CVector Samples[CInstanceLighter::MaxOverSamples];
	// Into the lighter that lit the cell; null for none.
	CInstanceLighter::CPointLightRT* Lights[2] = {nullptr, nullptr};
	CInstanceLighter::CPointLightRT* AmbientLight = nullptr;
};

class CIGSurfaceLightBuild
{
public:
	typedef CIGSurfaceSampleCell CSampleCell;

	// Cell (x, y) at index y * Width + x, at Origin + (x, y) * CellSize.
	struct CSampleGrid
	{
		float OriginX = 0.f;
		float OriginY = 0.f;
		VXMISC::uint32 Width = 0;
		VXMISC::uint32 Height = 0;
		std::vector<CSampleCell> Cells;
	};

	// One grid per surface of a local retriever, in surface order.
	struct CRetrieverSamples
	{
		std::vector<CSampleGrid> Grids;
	};

	float CellSize = 0.f;
	std::map<VXMISC::sint32, CRetrieverSamples> RetrieverGridMap;

	// Empties both builds and leaves a mesh of every grid, coloured by sun contribution.
	void buildSunContributionDebugMesh(CMesh::CMeshBuild& meshBuild, CMeshBase::CMeshBaseBuild& baseBuild,
	                                   const VXMISC::CVector& deltaPos) const;

	// The same grids coloured by the point lights igOut's corners name.
	void buildPLDebugMesh(CMesh::CMeshBuild& meshBuild, CMeshBase::CMeshBaseBuild& baseBuild,
	                      const VXMISC::CVector& deltaPos, const CInstanceGroup& igOut) const;

	// Two faces per block of four cells that are all on the surface or dilated.
	static void addGridFaces(CMesh::CMeshBuild& meshBuild, const CSampleGrid& grid, VXMISC::uint32 firstVertex,
	                         const std::vector<VXMISC::CRGBA>& colours);
};

} // namespace VX3D

#endif
