// The plain geometry build: corners welded into vertices, faces grouped into matrix blocks of at
// most 15 bones, one render pass per material.
#include <algorithm>
#include <map>
#include <set>

#include "vyx/3d/mesh_geom.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// A corner of the build's faces, read where it stands, with what the build adds to it.
struct CBuildCorner
{
	// Points into the CMeshBuild, whose face list must neither be resized nor freed while the
	// working faces are in use.
	const CMesh::CCorner* Source = nullptr;
	CPaletteSkin Palette;
	float Weights[4] = {0, 0, 0, 0};
	sint32 BuiltVertex = 0;
};

struct CBuildFace
{
	CBuildCorner Corner[3];
	uint32 MaterialId = 0;
	// Stays -1 until a block takes the face; build() asserts that it is set before counting
	// indexes.
	sint32 MatrixBlockId = -1;
};

// Bookkeeping for one bone during grouping. RefCount spans all blocks and counts the corner
// influences of faces not yet placed, while Inserted and SlotInBlock mean something only for the
// block being filled.
struct CBuildBone
{
	uint32 RefCount = 0;
	bool Inserted = false;
	uint32 SlotInBlock = 0;
};

// Maps a palette slot from before the mirroring to the slot that holds the same bone afterwards.
struct CBlockRemap
{
	uint32 Remap[16] = {};
};

// Packs a colour into one integer so that two colours compare in one step: R 1, G 2, B 3, A 4
// gives 0x01020304.
uint32 colorKey(CRGBA c)
{
	return (uint32(c.R) << 24) | (uint32(c.G) << 16) | (uint32(c.B) << 8) | uint32(c.A);
}

// Corner order on the attributes of the build's vertex format only.
struct CCornerLess
{
	uint32 Flags;

	// The first differing attribute decides, and false in both directions means the corners share
	// one vertex. An attribute added to the vertex format has to be compared here too, or corners
	// that differ only in it would be welded.
	bool operator()(const CBuildCorner* ba, const CBuildCorner* bb) const
	{
		const CMesh::CCorner *a = ba->Source, *b = bb->Source;
		if (a->Vertex != b->Vertex)
			return a->Vertex < b->Vertex;
		if (Flags & CVertexBuffer::NormalFlag)
		{
			if (a->Normal.x != b->Normal.x)
				return a->Normal.x < b->Normal.x;
			if (a->Normal.y != b->Normal.y)
				return a->Normal.y < b->Normal.y;
			if (a->Normal.z != b->Normal.z)
				return a->Normal.z < b->Normal.z;
		}
		// Stages outside the format are skipped, so differences in unused coordinates don't split
		// vertices.
		for (uint k = 0; k < CVertexBuffer::MaxStage; ++k)
		{
			if (!(Flags & (CVertexBuffer::TexCoord0Flag << k)))
				continue;
			const CUVW &u = a->TexCoords[k], &v = b->TexCoords[k];
			if (u.U != v.U)
				return u.U < v.U;
			if (u.V != v.V)
				return u.V < v.V;
			if (u.W != v.W)
				return u.W < v.W;
		}
		if (Flags & CVertexBuffer::PrimaryColorFlag)
		{
			uint32 ca = colorKey(a->Color), cb = colorKey(b->Color);
			if (ca != cb)
				return ca < cb;
		}
		if (Flags & CVertexBuffer::SecondaryColorFlag)
		{
			uint32 ca = colorKey(a->Specular), cb = colorKey(b->Specular);
			if (ca != cb)
				return ca < cb;
		}
		// Compares palette slots and weights as buildSkinGrouping() left them, which is why
		// grouping has to finish before welding starts.
		if ((Flags & CVertexBuffer::PaletteSkinFlag) == CVertexBuffer::PaletteSkinFlag)
		{
			for (uint i = 0; i < 4; ++i)
			{
				if (ba->Palette.MatrixId[i] != bb->Palette.MatrixId[i])
					return ba->Palette.MatrixId[i] < bb->Palette.MatrixId[i];
				if (ba->Weights[i] != bb->Weights[i])
					return ba->Weights[i] < bb->Weights[i];
			}
		}
		return false;
	}
};

} // namespace

void CMesh::CMeshBuild::checkFaceVertices() const
{
	for (size_t f = 0; f < Faces.size(); ++f)
		for (const CCorner& c : Faces[f].Corner)
			if (c.Vertex < 0 || size_t(c.Vertex) >= Vertices.size())
				throw Exception("Mesh build: face %u uses vertex %d of %u", uint32(f), c.Vertex,
				                uint32(Vertices.size()));
}

// Refuses what would make the build write past its passes or its bone names.
static void checkBuildInput(const CMesh::CMeshBuild& m, uint numMaxMaterial, bool skinned)
{
	// Runs first because the loop below uses each corner's vertex to index SkinWeights, which has
	// one entry per vertex when skinned is true.
	m.checkFaceVertices();
	for (size_t f = 0; f < m.Faces.size(); ++f)
	{
		const CMesh::CFace& face = m.Faces[f];
		if (face.MaterialId < 0 || uint32(face.MaterialId) >= numMaxMaterial)
			throw Exception("Mesh build: face %u uses material %d of %u", uint32(f), face.MaterialId, numMaxMaterial);
		if (!skinned)
			continue;
		for (const CMesh::CCorner& c : face.Corner)
		{
			const CMesh::CSkinWeight& sw = m.SkinWeights[size_t(c.Vertex)];
			for (uint k = 0; k < VX3D_MESH_SKINNING_MAX_MATRIX; ++k)
			{
				// A weight of 0 is rewritten to the first bone.
				if ((k == 0 || sw.Weights[k] != 0) && sw.MatrixId[k] >= m.BonesNames.size())
					throw Exception("Mesh build: vertex %d uses bone %u of %u", c.Vertex, sw.MatrixId[k],
					                uint32(m.BonesNames.size()));
			}
		}
	}
}

// Groups the faces of a skinned mesh into blocks whose palettes hold at most 15 bones.
static void buildSkinGrouping(CMesh::CMeshBuild& m, std::vector<CBuildFace>& faces,
                              std::vector<CMeshGeom::CMatrixBlock>& blocks)
{
	// Points unused influences at the vertex's first bone so that they claim no palette slot. Ids
	// {5, 2, 9, 9} with weights {0.7, 0.3, 0, 0} become {5, 2, 5, 5}. This changes the caller's
	// build data.
	for (CMesh::CSkinWeight& sw : m.SkinWeights)
	{
		vxassert(sw.Weights[0] != 0);
		for (uint j = 1; j < 4; ++j)
			if (sw.Weights[j] == 0)
				sw.MatrixId[j] = sw.MatrixId[0];
	}

	// Counts each influence of each corner, so a face adds twelve references even when it has a
	// single bone. Placing the face takes off the same twelve.
	std::map<uint32, CBuildBone> boneMap;
	for (const CBuildFace& face : faces)
		for (const CBuildCorner& c : face.Corner)
			for (uint k = 0; k < 4; ++k)
				boneMap[m.SkinWeights[size_t(c.Source->Vertex)].MatrixId[k]].RefCount++;
	// Each bone's entry by its id, and each face's distinct bones in the order met, made once:
	// the walks below read them for every remaining face.
	std::vector<CBuildBone*> boneAt(boneMap.empty() ? 0 : size_t(boneMap.rbegin()->first) + 1, nullptr);
	// Addresses of std::map entries survive the erasing of other entries, so this table stays
	// usable while finished bones are removed.
	for (auto& [id, bone] : boneMap)
		boneAt[id] = &bone;
	std::vector<uint32> faceBones;
	std::vector<uint32> faceBonesEnd(faces.size());
	faceBones.reserve(faces.size() * 4);
	for (size_t f = 0; f < faces.size(); ++f)
	{
		const size_t first = faceBones.size();
		for (const CBuildCorner& c : faces[f].Corner)
			for (uint k = 0; k < 4; ++k)
			{
				const uint32 b = m.SkinWeights[size_t(c.Source->Vertex)].MatrixId[k];
				if (std::find(faceBones.begin() + std::ptrdiff_t(first), faceBones.end(), b) == faceBones.end())
					faceBones.push_back(b);
			}
		// Face f owns the range from the previous face's end up to this one. If face 0 has three
		// distinct bones and face 1 has two, the ends are 3 and 5, and face 1 reads entries 3 and
		// 4.
		faceBonesEnd[f] = uint32(faceBones.size());
	}

	// The remaining faces in ascending order; a walk keeps those it does not place, in order.
	std::vector<uint32> remaining(faces.size());
	for (uint32 i = 0; i < faces.size(); ++i)
		remaining[i] = i;

	// Each turn fills one block and places at least one face: a face has at most twelve distinct
	// bones, which always fit an empty palette. That is what makes the loop end.
	while (!remaining.empty())
	{
		blocks.emplace_back();
		const sint32 blockId = sint32(blocks.size() - 1);
		CMeshGeom::CMatrixBlock& mb = blocks.back();
		for (auto& bone : boneMap)
			bone.second.Inserted = false;

		// Grows the block around the lowest bone still in use. When a walk uses up that bone's
		// references, the next round moves on to the following bone; when a walk places nothing,
		// the block is closed.
		while (!boneMap.empty())
		{
			auto first = boneMap.begin();
			if (first->second.RefCount == 0)
			{
				// No remaining face refers to a bone with zero references, so its table entry can
				// be cleared and is not read again.
				boneAt[first->first] = nullptr;
				boneMap.erase(first);
				continue;
			}
			const uint32 currentBone = first->first;
			bool placed = false;
			size_t kept = 0;
			for (const uint32 f : remaining)
			{
				CBuildFace& face = faces[f];
				uint32 toAdd = 0;
				bool hasCurrent = false;
				for (uint32 i = f == 0 ? 0 : faceBonesEnd[f - 1]; i < faceBonesEnd[f]; ++i)
				{
					const uint32 b = faceBones[i];
					if (!boneAt[b]->Inserted)
						++toAdd;
					hasCurrent |= b == currentBone;
				}
				// A face that needs no new bone is taken at once. Otherwise it must use the
				// current bone and leave the palette below 16: with 12 slots filled, 3 new bones
				// make 15 and fit, while 4 make 16 and wait for another block.
				if (toAdd != 0 && (!hasCurrent || mb.NumMatrix + toAdd >= 16))
				{
					// Compacts the list in place. The write position never passes the read
					// position, so no unread face is overwritten.
					remaining[kept++] = f;
					continue;
				}
				for (CBuildCorner& c : face.Corner)
				{
					const CMesh::CSkinWeight& sw = m.SkinWeights[size_t(c.Source->Vertex)];
					for (uint k = 0; k < 4; ++k)
					{
						CBuildBone& bone = *boneAt[sw.MatrixId[k]];
						bone.RefCount--;
						// The first influence to meet a bone gives it the next free slot, and
						// later ones reuse that slot. The palette therefore never holds a bone
						// twice.
						if (!bone.Inserted)
						{
							bone.Inserted = true;
							bone.SlotInBlock = mb.NumMatrix;
							mb.MatrixId[mb.NumMatrix] = sw.MatrixId[k];
							mb.NumMatrix++;
						}
						c.Palette.MatrixId[k] = uint8(bone.SlotInBlock);
						c.Weights[k] = sw.Weights[k];
					}
				}
				face.MatrixBlockId = blockId;
				placed = true;
			}
			remaining.resize(kept);
			if (!placed)
				break;
		}
	}

	// Mirrors the palettes, so that bones shared with the previous block keep their slots.
	std::vector<CBlockRemap> remaps(blocks.size());
	for (size_t i = 1; i < blocks.size(); ++i)
	{
		const CMeshGeom::CMatrixBlock& prev = blocks[i - 1];
		CMeshGeom::CMatrixBlock& mb = blocks[i];
		CBlockRemap& remap = remaps[i];
		// Notes which bone each slot held before the swaps; the loop after them turns these ids
		// into new slots.
		for (uint j = 0; j < 16; ++j)
			remap.Remap[j] = mb.MatrixId[j];
		uint j = 0;
		while (j < mb.NumMatrix)
		{
			sint loc = prev.findMatrixSlot(mb.MatrixId[j]);
			if (loc == -1 || loc >= sint(mb.NumMatrix) || loc == sint(j))
				j += 2;
			else
			{
				std::swap(mb.MatrixId[j], mb.MatrixId[loc]);
				j += 1;
			}
		}
		// With previous palette {4, 7} and this block at {7, 4}, the swap gives {4, 7}. Old slot 0
		// held bone 7 and maps to 1, and old slot 1 held bone 4 and maps to 0.
		for (j = 0; j < mb.NumMatrix; ++j)
			remap.Remap[j] = uint32(mb.findMatrixSlot(remap.Remap[j]));
	}
	for (CBuildFace& face : faces)
	{
		// Block 0 has no predecessor to mirror, so its corners keep their slots.
		if (face.MatrixBlockId <= 0)
			continue;
		const CBlockRemap& remap = remaps[size_t(face.MatrixBlockId)];
		for (CBuildCorner& c : face.Corner)
			for (uint k = 0; k < 4; ++k)
				c.Palette.MatrixId[k] = uint8(remap.Remap[c.Palette.MatrixId[k] & 15]);
	}
}

// Turns the build data into buffers in an order that matters: checks, grouping, format, welding,
// passes, bone names, derived data. The input is changed on the way, as skin weights are
// normalised to used bones and VertexLinks is rewritten.
void CMeshGeom::build(CMesh::CMeshBuild& m, uint numMaxMaterial)
{
	// 1. An empty mesh.
	if (m.Vertices.empty() || m.Faces.empty())
	{
		_VBuffer.setNumVertices(0);
		_VBuffer.setName("CMeshGeom");
		_VBuffer.reserve(0);
		_MatrixBlocks.clear();
		_BBox.setCenter(CVector(0, 0, 0));
		_BBox.setHalfSize(CVector(0, 0, 0));
		return;
	}
	vxassert(numMaxMaterial > 0);

	// Skinning needs the full palette mask and one weight entry per vertex. If either is missing
	// the mesh is built unskinned and the palette bits are dropped from the format below.
	const bool skinned = (m.VertexFlags & CVertexBuffer::PaletteSkinFlag) == CVertexBuffer::PaletteSkinFlag &&
	                     m.SkinWeights.size() == m.Vertices.size();
	checkBuildInput(m, numMaxMaterial, skinned);

	// 3, 4. Routing and box.
	for (uint i = 0; i < CVertexBuffer::MaxStage; ++i)
		_VBuffer.setUVRouting(uint8(i), m.UVRouting[i]);
	// Starts as a point on the first vertex, so the box depends on the vertices alone.
	_BBox.setCenter(m.Vertices[0]);
	_BBox.setHalfSize(CVector(0, 0, 0));
	for (const CVector& v : m.Vertices)
		_BBox.extend(v);

	// 5. Working faces, over the build's corners (not copies of them: a large mesh would hold
	// its corners twice).
	std::vector<CBuildFace> faces(m.Faces.size());
	for (size_t f = 0; f < m.Faces.size(); ++f)
	{
		for (uint c = 0; c < 3; ++c)
			faces[f].Corner[c].Source = &m.Faces[f].Corner[c];
		faces[f].MaterialId = uint32(m.Faces[f].MaterialId);
	}

	// 6, 7. Skinning and matrix blocks.
	_Skinned = skinned;
	uint32 flags = m.VertexFlags;
	if (!_Skinned)
		flags &= ~uint32(CVertexBuffer::PaletteSkinFlag);
	flags |= CVertexBuffer::PositionFlag;
	_MatrixBlocks.clear();
	if (!_Skinned)
	{
		_MatrixBlocks.emplace_back();
		for (CBuildFace& face : faces)
			face.MatrixBlockId = 0;
	}
	else
		buildSkinGrouping(m, faces, _MatrixBlocks);

	// 8. Vertex format.
	_VBuffer.setNumVertices(0);
	_VBuffer.reserve(0);
	bool extended = false;
	// One used stage with a coordinate count other than two is enough to leave the plain flag
	// format, which has no way to state the count.
	for (uint k = 0; k < CVertexBuffer::MaxStage; ++k)
		if ((flags & (CVertexBuffer::TexCoord0Flag << k)) && m.NumCoords[k] != 2)
			extended = true;
	if (extended)
	{
		// Values are declared between clearValueEx() and initEx(), and the vertex count is set
		// only after the format is final.
		_VBuffer.clearValueEx();
		_VBuffer.addValueEx(CVertexBuffer::Position, CVertexBuffer::Float3);
		if (flags & CVertexBuffer::NormalFlag)
			_VBuffer.addValueEx(CVertexBuffer::Normal, CVertexBuffer::Float3);
		if (flags & CVertexBuffer::PrimaryColorFlag)
			_VBuffer.addValueEx(CVertexBuffer::PrimaryColor, CVertexBuffer::UChar4);
		if (flags & CVertexBuffer::SecondaryColorFlag)
			_VBuffer.addValueEx(CVertexBuffer::SecondaryColor, CVertexBuffer::UChar4);
		if (flags & CVertexBuffer::WeightFlag)
			_VBuffer.addValueEx(CVertexBuffer::Weight, CVertexBuffer::Float4);
		if (flags & CVertexBuffer::PaletteSkinFlag)
			_VBuffer.addValueEx(CVertexBuffer::PaletteSkin, CVertexBuffer::UChar4);
		if (flags & CVertexBuffer::FogFlag)
			_VBuffer.addValueEx(CVertexBuffer::Fog, CVertexBuffer::Float1);
		for (uint k = 0; k < CVertexBuffer::MaxStage; ++k)
		{
			if (!(flags & (CVertexBuffer::TexCoord0Flag << k)))
				continue;
			CVertexBuffer::TValue value = CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + k);
			if (m.NumCoords[k] == 2)
				_VBuffer.addValueEx(value, CVertexBuffer::Float2);
			else if (m.NumCoords[k] == 3)
				_VBuffer.addValueEx(value, CVertexBuffer::Float3);
			else
				vxassert(0);
		}
		_VBuffer.initEx();
	}
	else
		_VBuffer.setVertexFormat(flags);

	// 9. Welding: each corner becomes the vertex of the first one like it; then the vertices are
	// written, into a buffer sized once.
	std::vector<const CBuildCorner*> firstCorners;
	{
		// The set keeps pointers to corners inside faces, which is not resized from here on.
		std::set<const CBuildCorner*, CCornerLess> corners(CCornerLess{flags});
		m.VertexLinks.clear();
		m.VertexLinks.reserve(3 * faces.size());
		for (uint32 f = 0; f < faces.size(); ++f)
		{
			for (uint32 c = 0; c < 3; ++c)
			{
				CBuildCorner& corner = faces[f].Corner[c];
				auto found = corners.find(&corner);
				// Two triangles forming a quad, with equal attributes on the shared edge, have six
				// corners but give four vertices. The two repeated corners take the number of the
				// first corner like them.
				if (found != corners.end())
					corner.BuiltVertex = (*found)->BuiltVertex;
				else
				{
					corner.BuiltVertex = sint32(firstCorners.size());
					corners.insert(&corner);
					firstCorners.push_back(&corner);
				}
				// One link for each face corner, welded or not, so that a caller can trace any
				// corner to its built vertex.
				m.VertexLinks.push_back({f, c, uint32(corner.BuiltVertex)});
			}
		}
	}
	const bool palette = (flags & CVertexBuffer::PaletteSkinFlag) == CVertexBuffer::PaletteSkinFlag;
	_VBuffer.setNumVertices(uint32(firstCorners.size()));
	{
		CVertexBufferReadWrite vba;
		_VBuffer.lock(vba);
		for (uint v = 0; v < firstCorners.size(); ++v)
		{
			const CBuildCorner& built = *firstCorners[v];
			const CMesh::CCorner& corner = *built.Source;
			vba.setVertexCoord(v, m.Vertices[size_t(corner.Vertex)]);
			if (flags & CVertexBuffer::NormalFlag)
				vba.setNormalCoord(v, corner.Normal);
			for (uint k = 0; k < CVertexBuffer::MaxStage; ++k)
			{
				if (!(flags & (CVertexBuffer::TexCoord0Flag << k)))
					continue;
				const CUVW& uvw = corner.TexCoords[k];
				if (m.NumCoords[k] == 2)
					vba.setTexCoord(v, uint8(k), uvw.U, uvw.V);
				else if (m.NumCoords[k] == 3)
					vba.setValueFloat3Ex(CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + k), v, uvw.U, uvw.V, uvw.W);
				else
					vxassert(0);
			}
			if (flags & CVertexBuffer::PrimaryColorFlag)
				vba.setColor(v, corner.Color);
			if (flags & CVertexBuffer::SecondaryColorFlag)
				vba.setSpecular(v, corner.Specular);
			if (palette)
			{
				vba.setPaletteSkin(v, built.Palette);
				for (uint8 w = 0; w < 4; ++w)
					vba.setWeight(v, w, built.Weights[w]);
			}
		}
	}
	// Swapping with an empty vector releases the memory, which clear() would not have to do.
	std::vector<const CBuildCorner*>().swap(firstCorners);

	// 10, 11, 12. One pass per material, then only the passes that draw something.
	for (CMatrixBlock& mb : _MatrixBlocks)
	{
		mb.RdrPass.clear();
		// One pass for each possible material lets the material id serve as the index until the
		// empty passes are removed. checkBuildInput() has already kept the ids below
		// numMaxMaterial.
		mb.RdrPass.resize(numMaxMaterial);
		for (uint j = 0; j < numMaxMaterial; ++j)
		{
			mb.RdrPass[j].MaterialId = j;
			// The welded vertex count is not limited to what 16-bit indices can reach.
			mb.RdrPass[j].PBlock.setFormat(CIndexBuffer::Indices32);
		}
	}
	// Each pass sized once to its faces, then filled in their order.
	std::vector<uint32> passIndexes(_MatrixBlocks.size() * numMaxMaterial, 0);
	for (const CBuildFace& face : faces)
	{
		vxassert(face.MatrixBlockId >= 0 && face.MatrixBlockId < sint32(_MatrixBlocks.size()));
		// The counters form a table with one row per block. With 3 materials, block 1 and material
		// 2 use entry 1 * 3 + 2 = 5.
		passIndexes[size_t(face.MatrixBlockId) * numMaxMaterial + face.MaterialId] += 3;
	}
	for (size_t b = 0; b < _MatrixBlocks.size(); ++b)
		for (uint j = 0; j < numMaxMaterial; ++j)
		{
			_MatrixBlocks[b].RdrPass[j].PBlock.setNumIndexes(passIndexes[b * numMaxMaterial + j]);
			// Back to zero, because the same entry serves next as the write position within its
			// pass.
			passIndexes[b * numMaxMaterial + j] = 0;
		}
	for (const CBuildFace& face : faces)
	{
		CIndexBuffer& ib = _MatrixBlocks[size_t(face.MatrixBlockId)].RdrPass[face.MaterialId].PBlock;
		uint32& n = passIndexes[size_t(face.MatrixBlockId) * numMaxMaterial + face.MaterialId];
		CIndexBufferReadWrite iba;
		ib.lock(iba);
		iba.setTri(n, uint32(face.Corner[0].BuiltVertex), uint32(face.Corner[1].BuiltVertex),
		           uint32(face.Corner[2].BuiltVertex));
		n += 3;
	}
	// Passes can be removed only now that filling is done, since removal breaks the match between
	// position and material id.
	for (CMatrixBlock& mb : _MatrixBlocks)
		mb.RdrPass.erase(std::remove_if(mb.RdrPass.begin(), mb.RdrPass.end(),
		                                [](const CRdrPass& p) { return p.PBlock.getNumIndexes() == 0; }),
		                 mb.RdrPass.end());

	// 13, 14, 15.
	_MeshMorpher->BlendShapes = m.BlendShapes;
	optimizeTriangleOrder();
	_MeshVertexProgram = m.MeshVertexProgram;

	// 16. Local bone ids, consecutive over all blocks.
	if (_Skinned)
	{
		_BonesName.clear();
		_BonesName.reserve(m.BonesNames.size());
		uint32 counter = 0;
		for (CMatrixBlock& mb : _MatrixBlocks)
		{
			// Declared inside the loop, so a bone used by two blocks gets an entry in each. Blocks
			// {4, 7} and {7, 9} become {0, 1} and {2, 3}, and _BonesName lists the names of 4, 7,
			// 7 and 9.
			std::map<uint32, uint32> localIds;
			for (uint32 i = 0; i < mb.NumMatrix; ++i)
			{
				auto it = localIds.find(mb.MatrixId[i]);
				if (it == localIds.end())
				{
					localIds.emplace(mb.MatrixId[i], counter);
					vxassert(mb.MatrixId[i] < m.BonesNames.size());
					_BonesName.push_back(m.BonesNames[mb.MatrixId[i]]);
					mb.MatrixId[i] = counter++;
				}
				else
					mb.MatrixId[i] = it->second;
			}
		}
		_BoneIdComputed = false;
		_BoneIdExtended = false;
	}

	// 17, 18.
	if (_Skinned || !_MeshMorpher->BlendShapes.empty())
		_VBuffer.setPreferredMemory(CVertexBuffer::RAMPreferred, false);
	else
		_VBuffer.setPreferredMemory(CVertexBuffer::StaticPreferred, false);
	// Comes last because it reads the blocks, the blend shapes, the skinned flag and the vertex
	// program set above.
	compileRunTime();
}

} // namespace VX3D
