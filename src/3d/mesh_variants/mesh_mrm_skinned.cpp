// The skinned MRM geometry's data: packed vertices and their quantisation, the build through the
// MRM builder, and the file form.
#include "vyx/3d/mesh_mrm_skinned.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyx/3d/mrm_builder.h"
#include "vyx/3d/stripifier.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Stops the build if a new field or padding changes the size of a vertex.
static_assert(sizeof(CMeshMRMSkinnedGeom::CPackedVertex) == 24, "a packed vertex is 24 bytes");

// floor(v + 0.5) clamped to the sint16 range.
sint16 quantize16(float v)
{
	float r = std::floor(v + 0.5f);
	// The negated test also catches NaN, for which each comparison is false; it becomes -32768.
	// Without this the cast of a NaN or an out-of-range value would be undefined.
	if (!(r >= -32768.f))
		r = -32768.f;
	if (r > 32767.f)
		r = 32767.f;
	return sint16(r);
}

bool usedSlot(const CMeshMRMSkinnedGeom::CPackedVertex& v, uint j)
{
	// A weight of zero marks an unused slot, except in slot 0, which counts whatever its weight
	// is. compactBones and checkRead both use this rule, so they agree on which bone indices must
	// be valid.
	return j == 0 || v.Weights[j] != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Records

void CMeshMRMSkinnedGeom::CPackedVertex::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(Position[0], Position[1], Position[2]);
	f.serial(Normal[0], Normal[1], Normal[2]);
	f.serial(UV[0], UV[1]);
	// Each matrix index is stored next to its weight, not as two separate arrays; the order is
	// part of the file form.
	for (uint i = 0; i < VX3D_MESH_MRM_SKINNED_MAX_MATRIX; ++i)
		f.serial(Matrices[i], Weights[i]);
}

void CMeshMRMSkinnedGeom::CPackedVertexBuffer::serial(IStream& f)
{
	f.serialVersion(0);
	if (f.isReading())
		_Vertices.clear();
	f.serialCont(_Vertices);
	// The packed positions have no meaning without this scale, so the two are stored together.
	f.serial(_PositionScale);
}

void CMeshMRMSkinnedGeom::CRdrPass::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(MaterialId);
	f.serialCont(PBlock);
}

void CMeshMRMSkinnedGeom::CLod::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(NumWedges);
	f.serialCont(RdrPass);
	f.serialCont(Geomorphs);
	f.serialCont(MatrixInfluences);
	// The number of lists is not written, just the length of each, so reader and writer must hold
	// the same number of them.
	for (std::vector<uint32>& list : SkinnedVertices)
		f.serialCont(list);
}

void CMeshMRMSkinnedGeom::CLod::fillIndexBuffer(uint32 passId, CIndexBuffer& buffer) const
{
	// passId is used unchecked and must be below RdrPass.size().
	const std::vector<uint16>& indices = RdrPass[passId].PBlock;
	// The 16-bit format has to be set before the lock, since the copy below writes raw uint16
	// values.
	buffer.setFormat(CIndexBuffer::Indices16);
	buffer.setNumIndexes(uint32(indices.size()));
	// An empty pass leaves the buffer with zero indices and skips the lock.
	if (indices.empty())
		return;
	CIndexBufferReadWrite iba;
	buffer.lock(iba);
	std::memcpy(iba.getPtr(), indices.data(), indices.size() * sizeof(uint16));
}

// ---------------------------------------------------------------------------------------------
// Packed vertices

void CMeshMRMSkinnedGeom::CPackedVertexBuffer::build(const CVertexBuffer& buffer,
                                                     const std::vector<CMesh::CSkinWeight>& skinWeight)
{
	const uint32 numVertices = buffer.getNumVertices();
	const uint32 format = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;
	vxassertmsg(numVertices == skinWeight.size(), ("numVertices == skinWeight.size()"));
	vxassertmsg((buffer.getVertexFormat() & format) == format,
	            ("(buffer.getVertexFormat() & (CVertexBuffer::PositionFlag|CVertexBuffer::NormalFlag|"
	             "CVertexBuffer::TexCoord0Flag)) == (CVertexBuffer::PositionFlag|CVertexBuffer::NormalFlag|"
	             "CVertexBuffer::TexCoord0Flag)"));
	// Done before the early return, so a source without the needed components still gives the
	// right number of vertices, with default contents.
	_Vertices.assign(numVertices, CPackedVertex());
	// The smallest scale used: it covers coordinates from -8 to 8. Smaller meshes share it, and
	// larger ones raise it below.
	_PositionScale = float(8.0 / 32767.0);
	if ((buffer.getVertexFormat() & format) != format || numVertices == 0)
		return;

	CVertexBufferRead vba;
	buffer.lock(vba);
	auto position = [&](uint32 i)
	{
		// The component is copied out bytewise, which needs no assumption about the alignment of
		// the vertex data.
		CVector p;
		std::memcpy(&p, vba.getVertexCoordPointer(i), sizeof(p));
		return p;
	};
	// Starts from vertex 0, which exists because an empty buffer returned above.
	CVector vmin = position(0), vmax = vmin;
	for (uint32 i = 1; i < numVertices; ++i)
	{
		vmin.minOf(vmin, position(i));
		vmax.maxOf(vmax, position(i));
	}
	// The scale is the same on all three axes, so the largest absolute coordinate decides. A mesh
	// that reaches from -16 to 4 gives 16 / 32767, and -16 is then stored as -32767.
	float m = 0.f;
	for (float c : {vmin.x, vmin.y, vmin.z, vmax.x, vmax.y, vmax.z})
		m = std::max(m, std::fabs(c));
	const float candidate = float(double(m) / 32767.0);
	if (candidate > _PositionScale)
		_PositionScale = candidate;

	const float invScale = 1.f / _PositionScale;
	// Vertices beyond the end of the weight list still get position, normal and UV, but keep the
	// default matrices and weights.
	const uint32 numWeights = uint32(std::min<size_t>(numVertices, skinWeight.size()));
	for (uint32 i = 0; i < numVertices; ++i)
	{
		CPackedVertex& vertex = _Vertices[i];
		const CVector p = position(i);
		vertex.Position[0] = quantize16(p.x * invScale);
		vertex.Position[1] = quantize16(p.y * invScale);
		vertex.Position[2] = quantize16(p.z * invScale);
		CVector n;
		std::memcpy(&n, vba.getNormalCoordPointer(i), sizeof(n));
		// A unit component of 1 becomes 32767; fillVertexBuffer divides by the same number.
		vertex.Normal[0] = quantize16(n.x * 32767.f);
		vertex.Normal[1] = quantize16(n.y * 32767.f);
		vertex.Normal[2] = quantize16(n.z * 32767.f);
		float uv[2];
		std::memcpy(uv, vba.getTexCoordPointer(i, 0), sizeof(uv));
		// With 8192 steps per unit, texture coordinates from -4 up to just under 4 can be stored;
		// values outside are clamped, not wrapped.
		vertex.UV[0] = quantize16(uv[0] * 8192.f);
		vertex.UV[1] = quantize16(uv[1] * 8192.f);
		if (i >= numWeights)
			continue;
		const CMesh::CSkinWeight& sw = skinWeight[i];
		sint sum = 0;
		for (uint j = 0; j < VX3D_MESH_MRM_SKINNED_MAX_MATRIX; ++j)
		{
			// The index is kept in one byte, so the source may use bone indices up to 255.
			vertex.Matrices[j] = uint8(sw.MatrixId[j] & 0xff);
			const float w = std::clamp(std::floor(sw.Weights[j] * 255.f + 0.5f), 0.f, 255.f);
			vertex.Weights[j] = uint8(w);
			sum += vertex.Weights[j];
		}
		// Rounding can make the bytes add up to a little more or less than 255, and slot 0 takes
		// the difference. Weights of 0.5 and 0.5 both round to 128, sum 256, so slot 0 becomes 127
		// and the total is 255 again.
		const sint weightSum = 255 - sum;
		vxassertmsg(sint(vertex.Weights[0]) + weightSum <= 255, ("(sint)vertex.Weights[0] + weightSum <= 255"));
		vxassertmsg(sint(vertex.Weights[0]) + weightSum > 0, ("(sint)vertex.Weights[0] + weightSum > 0"));
		vertex.Weights[0] = uint8(std::clamp(sint(vertex.Weights[0]) + weightSum, 0, 255));
	}
}

// Undoes the packing of build up to rounding: a UV of 0.3 was stored as 2458 and comes back as
// about 0.30005. Bones and weights are not part of this buffer; getSkinWeights gives those.
void CMeshMRMSkinnedGeom::CPackedVertexBuffer::fillVertexBuffer(CVertexBuffer& buffer) const
{
	buffer.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
	buffer.setNumVertices(uint32(_Vertices.size()));
	// There is one set of texture coordinates, so each stage is routed to it.
	for (uint8 stage = 0; stage < CVertexBuffer::MaxStage; ++stage)
		buffer.setUVRouting(stage, 0);
	if (_Vertices.empty())
		return;
	const float normalScale = 1.f / 32767.f;
	const float uvScale = 1.f / 8192.f;
	CVertexBufferReadWrite vba;
	buffer.lock(vba);
	for (uint32 i = 0; i < _Vertices.size(); ++i)
	{
		const CPackedVertex& v = _Vertices[i];
		vba.setVertexCoord(i, float(v.Position[0]) * _PositionScale, float(v.Position[1]) * _PositionScale,
		                   float(v.Position[2]) * _PositionScale);
		vba.setNormalCoord(i, CVector(float(v.Normal[0]) * normalScale, float(v.Normal[1]) * normalScale,
		                              float(v.Normal[2]) * normalScale));
		vba.setTexCoord(i, 0, float(v.UV[0]) * uvScale, float(v.UV[1]) * uvScale);
	}
}

void CMeshMRMSkinnedGeom::getSkinWeights(std::vector<CMesh::CSkinWeight>& skinWeights) const
{
	const std::vector<CPackedVertex>& vertices = _VBufferFinal._Vertices;
	skinWeights.resize(vertices.size());
	for (size_t i = 0; i < vertices.size(); ++i)
		for (uint j = 0; j < VX3D_MESH_MRM_SKINNED_MAX_MATRIX; ++j)
		{
			skinWeights[i].MatrixId[j] = vertices[i].Matrices[j];
			// The bytes of a built vertex add up to 255, so the resulting floats add up to 1 apart
			// from float rounding.
			skinWeights[i].Weights[j] = float(vertices[i].Weights[j]) * (1.f / 255.f);
		}
}

// ---------------------------------------------------------------------------------------------
// Build

void CMeshMRMSkinnedGeom::build(CMesh::CMeshBuild& m, uint32 numMaxMaterial, const CMRMParameters& params)
{
	// An empty mesh ends here with no vertices, no LODs and a zero box, and the MRM builder is not
	// run on it.
	if (m.Vertices.empty() || m.Faces.empty())
	{
		_VBufferFinal.clear();
		_Lods.clear();
		_BoundingBox.setCenter(CVector::Zero);
		_BoundingBox.setHalfSize(CVector::Zero);
		return;
	}
	vxassertmsg(numMaxMaterial > 0, ("numMaxMaterial>0"));
	CMeshBuildMRM record;
	// This geometry takes no blend shapes, so the builder gets an empty list and the second build
	// asserts that none came back.
	std::vector<CMesh::CMeshBuild*> noBlendShapes;
	CMRMBuilder builder;
	builder.compileMRM(m, noBlendShapes, params, record, numMaxMaterial);
	build(m, record, numMaxMaterial);
}

// The order matters: vertices and LODs are taken over first, then the triangles are reordered and
// the bones renumbered in place, and the runtime values are derived last from the finished data.
void CMeshMRMSkinnedGeom::build(const CMesh::CMeshBuild& m, CMeshBuildMRM& record, uint32 numMaxMaterial)
{
	vxassertmsg(numMaxMaterial > 0, ("numMaxMaterial>0"));
	_BoundingBox = makeBBox(m.Vertices);

	vxassertmsg(record.Skinned, ("meshBuildMRM.Skinned"));
	_VBufferFinal.build(record.VBuffer, record.SkinWeights);
	_Lods = record.Lods;

	_LevelDetail.buildDistanceSetup(record.DistanceFinest, record.DistanceMiddle, record.DistanceCoarsest);

	auto faces = [](const CLod& lod)
	{
		// PBlock is a triangle list with three indices to a face, so a pass of 36 indices counts
		// as 12 faces.
		uint32 n = 0;
		for (const CRdrPass& pass : lod.RdrPass)
			n += uint32(pass.PBlock.size() / 3);
		return n;
	};
	// Relies on the LODs being ordered from the fewest faces at the front to the most at the back.
	_LevelDetail.MinFaceCount = _Lods.empty() ? 0 : faces(_Lods.front());
	_LevelDetail.MaxFaceCount = _Lods.empty() ? 0 : faces(_Lods.back());

	// Raised by each build and each read, so a number remembered from earlier shows that the data
	// has been replaced.
	++_MeshDataVersion;
	optimizeTriangleOrder();
	vxassertmsg(record.BlendShapes.empty(), ("meshBuildMRM.BlendShapes.size() == 0"));
	compactBones(m);
	compileRunTime();
}

void CMeshMRMSkinnedGeom::optimizeTriangleOrder()
{
	CStripifier stripifier;
	CIndexBuffer ib;
	ib.setFormat(CIndexBuffer::Indices16);
	std::vector<uint32> indices;
	for (CLod& lod : _Lods)
		for (CRdrPass& pass : lod.RdrPass)
		{
			// The indices go out through a 32-bit list and come back the same way. The index
			// buffer itself is 16-bit, which suffices because they started as uint16.
			indices.assign(pass.PBlock.begin(), pass.PBlock.end());
			ib.setNumIndexes(uint32(indices.size()));
			ib.restoreFromSerialVector(indices);
			// The same buffer is source and destination.
			stripifier.optimizeTriangles(ib, ib, 10);
			ib.toSerialVector(indices);
			pass.PBlock.assign(indices.begin(), indices.end());
		}
}

// Changes the vertices' bone indices from positions in the build's name list to positions in
// _BoneNames. The vertices go first, because the influences are then looked up in the result of
// that pass.
void CMeshMRMSkinnedGeom::compactBones(const CMesh::CMeshBuild& m)
{
	CBoneCompaction bones(m.BonesNames, _BoneNames);
	_BoneNames.reserve(m.BonesNames.size());
	// Slot 0 always counts, so every vertex has a bone.
	for (CPackedVertex& vertex : _VBufferFinal._Vertices)
		for (uint j = 0; j < VX3D_MESH_MRM_SKINNED_MAX_MATRIX; ++j)
			if (usedSlot(vertex, j))
				vertex.Matrices[j] = uint8(bones.compact(vertex.Matrices[j]));
	for (CLod& lod : _Lods)
	{
		std::vector<uint32>& influences = lod.MatrixInfluences;
		// The index moves on only when an entry is kept. After an erase the next influence has
		// slid into position i and must be looked at as well.
		for (size_t i = 0; i < influences.size();)
		{
			const sint32 index = bones.find(influences[i]);
			if (index < 0)
				influences.erase(influences.begin() + std::ptrdiff_t(i));
			else
				influences[i++] = uint32(index);
		}
	}
}

// Derives values that are not stored in the file, so it has to run at the end of both a build and
// a read.
void CMeshMRMSkinnedGeom::compileRunTime()
{
	_PreciseClip = _BoundingBox.RadiusMax >= 5.0f;
	vxassertmsg(_VBufferFinal.getNumVertices() < VX3D_MESH_SKIN_MANAGER_MAXVERTICES,
	            ("_VBufferFinal.getNumVertices() < VX3D_MESH_SKIN_MANAGER_MAXVERTICES"));
	_ShadowSkinGroupable = _ShadowSkin.isGroupable();
}

// ---------------------------------------------------------------------------------------------
// Edits

void CMeshMRMSkinnedGeom::applyMaterialRemap(const std::vector<sint32>& remap)
{
	// MaterialId refers to the shape's material list, so the passes of every LOD must follow when
	// that list is renumbered.
	for (CLod& lod : _Lods)
		for (CRdrPass& pass : lod.RdrPass)
			remapMaterialId(pass.MaterialId, remap);
}

void CMeshMRMSkinnedGeom::changeMRMDistanceSetup(float distanceFinest, float distanceMiddle, float distanceCoarsest)
{
	_LevelDetail.changeDistanceSetup(distanceFinest, distanceMiddle, distanceCoarsest);
}

void CMeshMRMSkinnedGeom::setShadowMesh(const std::vector<CShadowVertex>& shadowVertices,
                                        const std::vector<uint32>& triangles)
{
	_ShadowSkin.Vertices = shadowVertices;
	_ShadowSkin.Triangles = triangles;
	// The flag depends on the shadow mesh just replaced, so it is worked out again here without
	// the rest of compileRunTime.
	_ShadowSkinGroupable = _ShadowSkin.isGroupable();
}

// ---------------------------------------------------------------------------------------------
// Files

void CMeshMRMSkinnedGeom::serial(IStream& f)
{
	f.serialVersion(0);
	f.serialCont(_BoneNames);
	if (f.isReading())
	{
		// The ids and spheres were worked out for the former bone names. Clearing the flags along
		// with the tables makes the next use compute them afresh.
		_BoneIdComputed = false;
		_BoneIdExtComputed = false;
		_BoneIds.clear();
		_BoneIdsExt.clear();
		_BoneSpheres.clear();
	}
	f.serial(_BoundingBox);
	_LevelDetail.serial(f);
	f.serial(_VBufferFinal);

	f.serialCont(_ShadowSkin.Vertices);
	f.serialCont(_ShadowSkin.Triangles);

	if (f.isReading())
		_Lods.clear();
	f.serialCont(_Lods);

	if (f.isReading())
	{
		// The checks come before the version goes up and before the runtime values are derived, so
		// data that fails them does not get that far.
		checkRead(f);
		++_MeshDataVersion;
		compileRunTime();
	}
}

// Checks each stored index against the table it points into, since later code uses them without a
// test. The first bad value throws; the members read so far stay as they are.
void CMeshMRMSkinnedGeom::checkRead(IStream& f) const
{
	const uint32 numVertices = _VBufferFinal.getNumVertices();
	// The skeleton's shared skin stream could not hold more.
	if (numVertices >= VX3D_MESH_SKIN_MANAGER_MAXVERTICES)
		throw EInvalidDataStream("Skinned MRM geometry of %u vertices", numVertices);
	// Bone indices in vertices, shadow vertices and influences all refer to _BoneNames, so this
	// one size bounds the three.
	const size_t numBones = _BoneNames.size();
	for (const CPackedVertex& v : _VBufferFinal._Vertices)
		for (uint j = 0; j < VX3D_MESH_MRM_SKINNED_MAX_MATRIX; ++j)
			if (usedSlot(v, j) && v.Matrices[j] >= numBones)
				throw EInvalidDataStream(f, "Skinned MRM vertex of an unknown bone");
	for (const CShadowVertex& sv : _ShadowSkin.Vertices)
		if (sv.MatrixId >= numBones)
			throw EInvalidDataStream("Invalid skinned MRM shadow vertex bone %u", sv.MatrixId);
	for (uint32 index : _ShadowSkin.Triangles)
		if (index >= _ShadowSkin.Vertices.size())
			throw EInvalidDataStream("Invalid skinned MRM shadow vertex index %u", index);

	for (const CLod& lod : _Lods)
	{
		// A LOD uses the first NumWedges vertices of the shared buffer. With 100 vertices and a
		// LOD of 40, its triangles may refer to 0 through 39, even though vertex 40 exists.
		const uint32 numWedges = lod.NumWedges;
		if (numWedges > numVertices)
			throw EInvalidDataStream("Invalid skinned MRM LOD vertex count %u", numWedges);
		for (const CRdrPass& pass : lod.RdrPass)
			for (uint16 index : pass.PBlock)
				if (index >= numWedges)
					throw EInvalidDataStream("Invalid skinned MRM vertex index %u", uint32(index));
		checkMRMLodVertices(f, numWedges, lod.Geomorphs, lod.SkinnedVertices);
		for (uint32 id : lod.MatrixInfluences)
			if (id >= numBones)
				throw EInvalidDataStream("Invalid skinned MRM matrix influence %u", id);
	}
}

} // namespace VX3D
