// The final MRM mesh: one wedge table shared by every LOD, geomorph slots at its head.
#ifndef VX_3D_MRM_MESH_H
#define VX_3D_MRM_MESH_H

#include <vector>

#include "vyx/3d/mrm_internal.h"

namespace VX3D
{

struct CMRMWedgeGeomorph
{
	sint32 Start = 0;
	sint32 End = 0;
};

class CMRMMeshFinal
{
public:
	struct CWedge
	{
		CMesh::CSkinWeight Skin;
		sint32 SkinWeightCount = 0;
		VXMISC::CVector Vertex{0, 0, 0};
		CMRMValue Attributes[VX3D_MRM_MAX_ATTRIB];

		// What two wedges compare; set by the builder before wedges are added.
		static uint32 NumAttributesToCompare;
		static bool CompareSkinning;

		bool operator<(const CWedge& o) const;
		// Equal in every compared field: what neither orders before the other.
		bool operator==(const CWedge& o) const;
		// Of the compared fields; equal wedges hash alike.
		uint32 hash() const;
	};

	struct CFace
	{
		sint32 WedgeId[3] = {0, 0, 0};
		sint32 MaterialId = 0;
	};

	struct CFinalLod
	{
		sint32 WedgeCount = 0;
		std::vector<CFace> Faces;
		std::vector<CMRMWedgeGeomorph> Geomorphs;
	};

	struct CBlendShapeFinal
	{
		std::vector<CWedge> Wedges;
	};

	std::vector<CWedge> Wedges;
	sint32 GeomorphSlotCount = 0;
	sint32 NumAttributes = 0;
	bool Skinned = false;
	std::vector<CFinalLod> Lods;
	std::vector<CBlendShapeFinal> BlendShapeFinals;
	// The ids of Wedges by their hash.
	CMRMIndexTable WedgeIndex;

	sint32 findInsertWedge(const CWedge& w);
};

} // namespace VX3D

#endif
