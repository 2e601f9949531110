// Blend shapes (morph targets) of a mesh and the morpher that holds them.
#ifndef VX_3D_MESH_MORPHER_H
#define VX_3D_MESH_MORPHER_H

#include <string>
#include <vector>

#include "vyx/misc/rgba.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/uv.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

using VXMISC::uint32;

// One morph target: per referenced vertex, the deltas of each attribute.
class CBlendShape
{
public:
	std::string Name;
	std::vector<VXMISC::CVector> deltaPos;
	std::vector<VXMISC::CVector> deltaNorm;
	std::vector<VXMISC::CVector> deltaTgSpace;
	std::vector<VXMISC::CUV> deltaUV;
	std::vector<VXMISC::CRGBAF> deltaCol;
	std::vector<uint32> VertRefs;

	void serial(VXMISC::IStream& f);
};

class CMeshMorpher
{
public:
	std::vector<CBlendShape> BlendShapes;

	void serial(VXMISC::IStream& f);
};

} // namespace VX3D

#endif
