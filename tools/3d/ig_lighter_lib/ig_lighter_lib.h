// CIgLighterLib: lights an instance group for the export tools: its shapes as shadow obstacles,
// its point lights and, with a collision world, the sample grids over its interior surfaces.
#ifndef VX_IG_LIGHTER_LIB_H
#define VX_IG_LIGHTER_LIB_H

#include <string>

#include "vyx/3d/ig_surface_light_build.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/instance_lighter.h"
#include "vyx/pacs/u_global_position.h"

namespace VXPACS
{
class CRetrieverBank;
class CGlobalRetriever;
class CLocalRetriever;
} // namespace VXPACS

class CIgLighterLib
{
public:
	struct CSurfaceLightingSetup
	{
		// Both set, or no surface lighting.
		const VXPACS::CRetrieverBank* Bank = nullptr;
		const VXPACS::CGlobalRetriever* World = nullptr;
		float CellSize = 0.f;
		// Added to every cell centre and sample before any light test.
		float RayDeltaZ = 0.f;
		// A local retriever belongs to the group when its identifier holds
		// CollisionPrefix + GroupName + CollisionSuffix.
		std::string GroupName;
		std::string CollisionPrefix;
		std::string CollisionSuffix;
		bool WriteDebugShapes = false;
		std::string SunDebugShapePath;
		std::string LightDebugShapePath;
	};

	// Lights igIn into igOut with a fresh lighter. lightDesc.NoSunContribution follows the group's
	// sun flag.
	static void lightIg(VX3D::CInstanceLighter& lighter, const VX3D::CInstanceGroup& igIn, VX3D::CInstanceGroup& igOut,
	                    VX3D::CInstanceLighter::CLightDesc& lightDesc, CSurfaceLightingSetup& setup,
	                    const char* groupName);

	// The cell's sun samples: nSampleReq (2, 4, 8 or 16) positions around the cell's centre, the
	// ones off the surface dropped.
	static void overSampleCell(VX3D::CIGSurfaceLightBuild::CSampleCell& cell, VXMISC::uint32 nSampleReq,
	                           const VXPACS::CLocalRetriever& retriever, const VXPACS::CGlobalRetriever& world,
	                           VXMISC::sint32 retrieverInstance, const VXPACS::ULocalPos& position, float cellSize,
	                           float rayDeltaZ);
};

#endif
