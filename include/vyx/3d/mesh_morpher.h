// Blend shapes (morph targets) of a mesh and the morpher that holds them.
#ifndef VX_3D_MESH_MORPHER_H
#define VX_3D_MESH_MORPHER_H

#include <string>
#include <vector>

#include "vyx/misc/rgba.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/uv.h"
#include "vyx/misc/vector.h"

// The layout of a raw skin vertex: position, normal, then one pair of texture coordinates.
#define VX3D_RAWSKIN_VERTEX_SIZE 32
#define VX3D_RAWSKIN_NORMAL_OFF 12
#define VX3D_RAWSKIN_UV_OFF 24

namespace VX3D
{

using VXMISC::uint32;
using VXMISC::uint8;

class CVertexBuffer;
class CAnimatedMorph;

// One morph target: per referenced vertex, the deltas of each attribute.
class CBlendShape
{
public:
	std::string Name;
	std::vector<VXMISC::CVector> PosDeltas;
	std::vector<VXMISC::CVector> NormalDeltas;
	std::vector<VXMISC::CVector> TangentDeltas;
	std::vector<VXMISC::CUV> UVDeltas;
	std::vector<VXMISC::CRGBAF> ColorDeltas;
	std::vector<uint32> VertexIds;

	void serial(VXMISC::IStream& f);
};

// Rebuilds, before each render, the vertices the blend shapes touch: what the last update changed
// is restored from the unmorphed copy, then each shape's deltas are added by its factor (percent).
class CMeshMorpher
{
public:
	std::vector<CBlendShape> BlendShapes;

	CMeshMorpher() = default;

	void setBuffers(CVertexBuffer* vbOri, CVertexBuffer* vbDst, bool hasTangentSpace);
	void setSkinnedBuffers(CVertexBuffer* vbOri, CVertexBuffer* vbDst, bool hasTangentSpace,
	                       std::vector<VXMISC::CVector>* skinPositions, std::vector<VXMISC::CVector>* skinNormals,
	                       std::vector<VXMISC::CVector>* skinTangents, bool skinnedRender);

	// Morphs the rendered buffer.
	void update(const std::vector<CAnimatedMorph>* factors);
	// Morphs the skin arrays, and the texture coordinates and colours of the rendered buffer.
	void updateSkinned(const std::vector<CAnimatedMorph>* factors);
	// Rebuilds each used raw skin block (8 floats: position, normal, u, v) from vbOri, then morphs it.
	// rawTable holds one entry per vertex of vbOri, null for a vertex the current LOD does not use.
	void updateRawSkin(CVertexBuffer* vbOri, const std::vector<float*>& rawTable,
	                   const std::vector<CAnimatedMorph>* factors);

	bool isSkinnedRender() const { return _SkinnedRender; }

	void serial(VXMISC::IStream& f);

private:
	CVertexBuffer* _VBOri = nullptr;
	CVertexBuffer* _VBDst = nullptr;
	std::vector<VXMISC::CVector>* _SkinPositions = nullptr;
	std::vector<VXMISC::CVector>* _SkinNormals = nullptr;
	std::vector<VXMISC::CVector>* _SkinTangents = nullptr;
	bool _HasTangentSpace = false;
	bool _SkinnedRender = false;
	// 1: the rendered vertex equals the unmorphed one; 2: changed, restored at the next update.
	std::vector<uint8> _VertexFlags;

	void updateImpl(const std::vector<CAnimatedMorph>* factors, bool skinned);
};

} // namespace VX3D

#endif
