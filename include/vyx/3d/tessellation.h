// The records of the landscape tessellation: faces, shared vertices, far and near vertex-buffer
// vertices, tile faces and tile materials. They come from the landscape's pools.
#ifndef VX3D_TESSELLATION_H
#define VX3D_TESSELLATION_H

#include "vyx/3d/tess_face_priority_list.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CPatch;
class CTessBlock;

class CTessVertex
{
public:
	VXMISC::CVector Pos;
	VXMISC::CVector StartPos;
	VXMISC::CVector EndPos;
	float LargestFaceSize = 0.f;
	float MaxNearLimit = 0.f;
};

// One triangle of a patch's tessellation; it sits in at most one ring at a time through its node.
class CTessFace : public CTessFaceRingNode
{
public:
	CPatch* Patch = nullptr;
	CTessVertex* VBase = nullptr;
	CTessVertex* VLeft = nullptr;
	CTessVertex* VRight = nullptr;
	// The landscape shadow receiver's triangle of this face, NoTriangle when none.
	VXMISC::uint32 ShadowMapTriId = 0xffffffffu;

	// Stubs until split and merge come with the tessellation: each takes the face out of its
	// ring and records itself.
	void updateRefineSplit();
	void updateRefineMerge();
};

class CTessFarVertex
{
public:
	CTessFarVertex* Prec = nullptr;
	CTessFarVertex* Next = nullptr;
	CTessBlock* Block = nullptr;
	VXMISC::uint32 Far0Index = 0;
	VXMISC::uint32 Far1Index = 0;
	CTessVertex* Source = nullptr;
};

class CTessNearVertex
{
public:
	CTessNearVertex* Prec = nullptr;
	CTessNearVertex* Next = nullptr;
	CTessBlock* Block = nullptr;
	VXMISC::uint32 TileIndex = 0;
	CTessVertex* Source = nullptr;
};

class CTileFace
{
public:
	CTileFace* Prec = nullptr;
	CTileFace* Next = nullptr;
	CTessNearVertex* V[3] = {nullptr, nullptr, nullptr};
};

// The rendering of one tile of a patch; its passes come with the tile rendering.
class CTileMaterial
{
public:
	CTileMaterial* Prec = nullptr;
	CTileMaterial* Next = nullptr;
	CPatch* Patch = nullptr;
	VXMISC::uint8 TileS = 0, TileT = 0;
};

} // namespace VX3D

#endif
