// LOD characters: the exporter's description of one (what a ".clod" file holds) and the runtime
// shape with its packed animation keys, kept in shape banks.
#ifndef VX3D_LOD_CHARACTER_SHAPE_H
#define VX3D_LOD_CHARACTER_SHAPE_H

#include <map>
#include <string>
#include <vector>

#include "vyx/3d/mesh.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

using VXMISC::CVector;
using VXMISC::sint16;
using VXMISC::sint32;
using VXMISC::uint16;
using VXMISC::uint32;
using VXMISC::uint8;

typedef uint16 TLodCharacterIndexType;

// A texture coordinate.
struct CTexCoord
{
	float U = 0.f, V = 0.f;

	constexpr CTexCoord() = default;
	constexpr CTexCoord(float u, float v) : U(u), V(v) {}
	bool operator==(const CTexCoord& o) const { return U == o.U && V == o.V; }
	void serial(VXMISC::IStream& f) { f.serial(U, V); }
};

// The surface point one texel of the LOD texture shows.
struct CLodTexelInfo
{
	CVector Pos;
	CVector Normal;

	// The texel no triangle covers.
	static const CLodTexelInfo Empty;
	bool isEmpty() const;
	void serial(VXMISC::IStream& f) { f.serial(Pos, Normal); }
};

class CLodCharacterShapeBuild
{
public:
	std::vector<CVector> Vertices;
	// One per vertex; the matrix ids index BoneNames.
	std::vector<CMesh::CSkinWeight> SkinWeights;
	std::vector<CTexCoord> UVs;
	std::vector<CVector> Normals;
	std::vector<std::string> BoneNames;
	// Three per triangle, each fitting 16 bits.
	std::vector<uint32> TriangleIndices;

	// Fills the 32x32 texel grid: which reference-pose point each texel shows. A selection of
	// the wrong length selects every triangle; textureOverSample is the samples per texel.
	void compile(const std::vector<bool>& triangleSelection, uint32 textureOverSample = 25);
	void serial(VXMISC::IStream& f);

	uint32 getTexelGridWidth() const { return _TexelGridWidth; }
	uint32 getTexelGridHeight() const { return _TexelGridHeight; }
	// Row-major; null when the grid is empty.
	const CLodTexelInfo* getTexelInfos() const { return _TexelInfos.empty() ? nullptr : _TexelInfos.data(); }

private:
	uint32 _TexelGridWidth = 0;
	uint32 _TexelGridHeight = 0;
	std::vector<CLodTexelInfo> _TexelInfos;
};

// One packed position: each coordinate times the animation's unpack scale.
struct CLodPackedKey
{
	sint16 X = 0, Y = 0, Z = 0;
	void serial(VXMISC::IStream& f) { f.serial(X, Y, Z); }
};

struct CLodVertexInfluence
{
	uint32 VertexId = 0;
	float Weight = 0.f;
	void serial(VXMISC::IStream& f) { f.serial(VertexId, Weight); }
};

struct CLodBoneInfluence
{
	std::string Name;
	std::vector<CLodVertexInfluence> InfluencedVertices;
	void serial(VXMISC::IStream& f);
};

class CLodCharacterShape
{
public:
	// The input of addAnim: NumKeys x vertices positions, key-major.
	struct CAnimBuild
	{
		std::string Name;
		uint32 NumKeys = 0;
		float AnimLength = 0.f;
		std::vector<CVector> Keys;
	};

	struct CAnim
	{
		std::string Name;
		uint32 NumKeys = 0;
		float AnimLength = 0.f;
		float InvAnimLength = 0.f;
		CVector UnpackScale;
		// Vertex v of key k is entry k * vertices + v.
		std::vector<CLodPackedKey> Keys;
		void serial(VXMISC::IStream& f);
	};

	// Replaces the whole shape, animations included.
	void buildMesh(const std::string& name, const CLodCharacterShapeBuild& build);
	// False, and nothing changes, when an animation of that name exists.
	bool addAnim(const CAnimBuild& animBuild);

	// The vertices of the key to draw at that time (getNumVertices() entries); null for a bad id.
	const CLodPackedKey* getAnimKey(uint32 animId, double time, bool wrapMode, CVector& unpackScale) const;
	// -1 when absent.
	sint32 getAnimIdByName(const std::string& name) const;
	sint32 getBoneIdByName(const std::string& name) const;

	const std::string& getName() const { return _Name; }
	uint32 getNumVertices() const { return _NumVertices; }
	uint32 getNumTriangles() const { return _NumTriangles; }
	uint32 getNumAnims() const { return uint32(_Anims.size()); }
	const CAnim* getAnim(uint32 animId) const { return animId < _Anims.size() ? &_Anims[animId] : nullptr; }
	uint32 getNumBones() const { return uint32(_Bones.size()); }
	const CLodBoneInfluence* getBone(uint32 boneId) const { return boneId < _Bones.size() ? &_Bones[boneId] : nullptr; }
	const TLodCharacterIndexType* getTriangleArray() const;
	const std::vector<TLodCharacterIndexType>& getTriangleIndices() const { return _TriangleIndices; }
	const CTexCoord* getUVs() const;
	const CVector* getNormals() const;

	// Per-vertex alphas: all 0, then 255 for the vertices a bone influences.
	void startBoneAlpha(std::vector<uint8>& alphas) const;
	void addBoneAlpha(uint32 boneId, std::vector<uint8>& alphas) const;

	void serial(VXMISC::IStream& f);

private:
	std::string _Name;
	uint32 _NumVertices = 0;
	uint32 _NumTriangles = 0;
	std::vector<CTexCoord> _UVs;
	std::vector<CVector> _Normals;
	std::vector<CLodBoneInfluence> _Bones;
	std::map<std::string, uint32> _BoneMap;
	std::vector<TLodCharacterIndexType> _TriangleIndices;
	std::vector<CAnim> _Anims;
	std::map<std::string, uint32> _AnimMap;
};

} // namespace VX3D

#endif
