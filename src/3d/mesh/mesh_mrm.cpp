/*
 * Builds, stores and streams the geometry of a mesh with progressive levels of detail, whose LODs
 * share one vertex buffer, _VBufferFinal. Each LOD adds a range of vertices to those before it and
 * keeps its own passes and geomorphs. A build takes the builder's record, keeps unskinned copies
 * of the vertices and makes bone ids compact, while loading reads a header and then the LODs,
 * either together or one at a time. Both ways end in the same derived flags, so compileRunTime has
 * to follow a change to the data it reads. For skinned meshes the unskinned copies are the
 * reference from which the shared buffer is put back before a save or an unskinned draw.
 */
#include "vyx/3d/mesh_mrm.h"

#include <cstring>
#include <map>
#include <set>

#include "vyx/3d/mrm_builder.h"
#include "vyx/3d/stripifier.h"
#include "vyx/misc/bit_set.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Skin grouping shares buffers of these sizes.
constexpr uint32 SkinGroupMaxVertices = 5000;
// Stream bytes that loadHeader expects per vertex before it sizes the weights of files older than
// version 4.
constexpr uint32 SkinWeightBytes = 32;

// Tells whether a component is present and has room for the given bytes inside one vertex. With a
// vertex size of 24, an offset of 12 passes for 12 bytes (24 <= 24), while an offset of 16 fails
// (28 > 24). The presence test comes first so that no offset is asked for a missing component.
bool valueFits(const CVertexBuffer& vb, CVertexBuffer::TValue value, uint bytes)
{
	return vb.hasValueEx(value) && uint(vb.getValueOffEx(value)) + bytes <= vb.getVertexSize();
}

// Copies three floats by bytes, so the source needs no particular alignment. It relies on x, y and
// z lying next to each other in CVector.
CVector readVector(const void* p)
{
	CVector v;
	std::memcpy(&v.x, p, 12);
	return v;
}

void writeVector(void* p, const CVector& v)
{
	std::memcpy(p, &v.x, 12);
}

// The texture set that holds the tangent when the vertex program wants one.
bool tangentSet(const CVertexBuffer& vb, uint& set)
{
	const uint used = vb.getNumTexCoordUsed();
	if (used == 0)
		return false;
	// The last set in use is the tangent: with three sets it is set 2. The subtraction needs the
	// zero test above, or it would wrap around.
	set = used - 1;
	return valueFits(vb, CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + set), 12);
}

// Entry 0 counts even when its weight is zero, so a vertex always refers to at least one matrix.
// The remap in build, the bone usage and the weight check share this rule and have to agree on it.
bool usedEntry(const CMesh::CSkinWeight& sw, uint j)
{
	return j == 0 || sw.Weights[j] > 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Records

uint32 CMeshMRMGeom::CLod::serialVersioned(IStream& f)
{
	// Version 2 only tells that the passes are already in cache order.
	const uint32 version = f.serialVersion(2);
	f.serial(NumWedges);
	// The limit is on the count, not the largest index: 65536 wedges reach index 65535, which
	// still fits 16 bits, and one more wedge does not.
	if (f.isReading() && NumWedges > 0x10000)
	{
		// Indices past 65535 need 32-bit passes; the stored values are the same either way.
		struct CWidePass : CRdrPass
		{
			void serial(IStream& s)
			{
				// The format has to be set before the indices are read, because they are stored in
				// the buffer at its current width.
				PBlock.setFormat(CIndexBuffer::Indices32);
				CRdrPass::serial(s);
			}
		};
		std::vector<CWidePass> passes;
		f.serialCont(passes);
		// Only the CRdrPass part is kept. CWidePass adds no data, so nothing is lost in the copy.
		RdrPasses.assign(passes.begin(), passes.end());
	}
	else
		f.serialCont(RdrPasses);
	f.serialCont(Geomorphs);
	f.serialCont(MatrixInfluences);
	for (std::vector<uint32>& list : InfluencedVertices)
		f.serialCont(list);
	// Records of version 0 have no blocks. They are cleared here and loadLod rebuilds them from
	// InfluencedVertices once those have been checked.
	if (version >= 1)
		f.serialCont(SkinVertexBlocks);
	else if (f.isReading())
		SkinVertexBlocks.clear();
	return version;
}

// LodOffset is not part of the record. loadHeader fills it from the offset table that follows the
// header.
void CMeshMRMGeom::CLodInfo::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(FirstWedge, EndWedge);
}

// ---------------------------------------------------------------------------------------------
// Construction

CMeshMRMGeom::CMeshMRMGeom()
    : _Skinned(false), _BoneIdComputed(false), _BoneIdExtended(false), _SupportSkinGrouping(false),
      _LastSkinGroupLod(0), _NumLodLoaded(0), _PreciseClipping(false), _SupportMeshBlockRendering(false),
      _MBRBkupNormalize(false), _MBRCurrentLodId(0), _SupportShadowSkinGrouping(false), _MeshDataId(0)
{
}

CMeshMRMGeom::~CMeshMRMGeom() = default;

CMeshMRMGeom& CMeshMRMGeom::operator=(const CMeshMRMGeom& other)
{
	if (this != &other)
		copyFrom(other);
	return *this;
}

// Takes the place of the generated memberwise assignment, so a member added to the class has to be
// added here too, or copies will silently keep their old value.
void CMeshMRMGeom::copyFrom(const CMeshMRMGeom& other)
{
	// The mesh-block heap allocation stays this geometry's own: sharing it would free it twice.
	_Skinned = other._Skinned;
	_OriginalSkinVertices = other._OriginalSkinVertices;
	_OriginalSkinNormals = other._OriginalSkinNormals;
	_OriginalTGSpace = other._OriginalTGSpace;
	_VBufferOriginal = other._VBufferOriginal;
	_VBufferFinal = other._VBufferFinal;
	_SkinWeights = other._SkinWeights;
	_BoneIdComputed = other._BoneIdComputed;
	_BoneIdExtended = other._BoneIdExtended;
	_SupportSkinGrouping = other._SupportSkinGrouping;
	_LastSkinGroupLod = other._LastSkinGroupLod;
	_BonesName = other._BonesName;
	_BonesId = other._BonesId;
	_BonesIdExtended = other._BonesIdExtended;
	_BonesSphere = other._BonesSphere;
	_Lods = other._Lods;
	_BBox = other._BBox;
	_LodInfos = other._LodInfos;
	_NumLodLoaded = other._NumLodLoaded;
	_LevelDetail = other._LevelDetail;
	_PreciseClipping = other._PreciseClipping;
	_MeshMorpher = other._MeshMorpher;
	_MeshVertexProgram = other._MeshVertexProgram;
	_SupportMeshBlockRendering = other._SupportMeshBlockRendering;
	_MBRBkupNormalize = other._MBRBkupNormalize;
	_MBRCurrentLodId = other._MBRCurrentLodId;
	_ShadowSkin = other._ShadowSkin;
	_SupportShadowSkinGrouping = other._SupportShadowSkinGrouping;
	_MeshDataId = other._MeshDataId;
}

// ---------------------------------------------------------------------------------------------
// Build

void CMeshMRMGeom::build(CMesh::CMeshBuild& m, std::vector<CMesh::CMeshBuild*>& bsList, uint32 numMaxMaterial,
                         const CMRMParameters& params)
{
	// Without vertices or faces there is nothing to hand to the builder. The geometry is left with
	// no LODs, a state that the drawing methods test for and return from.
	if (m.Vertices.empty() || m.Faces.empty())
	{
		_VBufferFinal.setNumVertices(0);
		_VBufferFinal.reserve(0);
		_Lods.clear();
		// No stale table survives for a later save.
		_LodInfos.clear();
		_NumLodLoaded = 0;
		_BBox.setCenter(CVector::Zero);
		_BBox.setHalfSize(CVector::Zero);
		return;
	}
	CMeshMRMGeomBuild record;
	CMRMBuilder builder;
	builder.compileMRM(m, bsList, params, record, numMaxMaterial);
	build(m, record, numMaxMaterial);
}

// Turns a finished build record into the runtime state. The order matters: the buffer, the skinned
// flag and the vertex program come before the unskinned copies, which depend on all three, and the
// blend shapes come before compileRunTime, which tests them.
void CMeshMRMGeom::build(const CMesh::CMeshBuild& m, CMeshMRMGeomBuild& record, uint32 numMaxMaterial)
{
	vxassertmsg(numMaxMaterial > 0, ("numMaxMaterial>0"));
	_MeshVertexProgram = m.MeshVertexProgram;

	// The box of every vertex of the build.
	_BBox = makeBBox(m.Vertices);

	_VBufferFinal = record.VBuffer;
	_Lods = record.Lods;
	_Skinned = record.Skinned;
	_SkinWeights = record.SkinWeights;
	_LevelDetail.buildDistanceSetup(record.DistanceFinest, record.DistanceMiddle, record.DistanceCoarsest);

	// NumWedges counts all vertices a LOD can use, including those of the LODs before it, so each
	// range starts where the previous one ended. Counts of 100 and 250 give the ranges 0 to 100
	// and 100 to 250, end excluded.
	_LodInfos.resize(_Lods.size());
	uint32 precNumWedges = 0;
	for (size_t i = 0; i < _Lods.size(); ++i)
	{
		_LodInfos[i].FirstWedge = precNumWedges;
		precNumWedges = _Lods[i].NumWedges;
		_LodInfos[i].EndWedge = precNumWedges;
	}
	_NumLodLoaded = uint32(_Lods.size());

	if (!_Lods.empty())
	{
		auto faces = [](const CLod& lod)
		{
			uint32 n = 0;
			for (const CRdrPass& pass : lod.RdrPasses)
				n += pass.PBlock.getNumIndexes() / 3;
			return n;
		};
		// The first LOD is the coarsest and the last the finest, so they bound the face count used
		// to pick a level.
		_LevelDetail.MinFaceCount = faces(_Lods.front());
		_LevelDetail.MaxFaceCount = faces(_Lods.back());
	}

	// The copies must be taken while the buffer still holds the unskinned vertices, before any
	// skinning writes into it.
	if (_Skinned)
		bkupOriginalSkinVertices();
	dirtMeshDataId();

	for (CLod& lod : _Lods)
	{
		buildSkinVertexBlocks(lod);
		optimizeTriangleOrder(lod);
	}

	_MeshMorpher.BlendShapes = record.BlendShapes;

	if (_Skinned)
	{
		// Matrix ids of the build index its bone names: make them compact, in order of first use.
		CBoneCompaction bones(m.BonesNames, _BonesName);
		// The weights go first because compact gives out the new indices. If the used ids are met
		// as 7, 2, 7, the weights become 0, 1, 0.
		for (CMesh::CSkinWeight& sw : _SkinWeights)
			for (uint j = 0; j < VX3D_MESH_SKINNING_MAX_MATRIX; ++j)
				if (usedEntry(sw, j))
					sw.MatrixId[j] = bones.compact(sw.MatrixId[j]);
		for (CLod& lod : _Lods)
		{
			for (uint32& id : lod.MatrixInfluences)
			{
				// find only looks up, so a matrix influence that no weight uses has no index. It
				// trips the assertion and otherwise keeps its old id.
				const sint32 index = bones.find(id);
				vxassertmsg(index >= 0, ("ite != remap.end()"));
				if (index >= 0)
					id = uint32(index);
			}
		}
	}

	compileRunTime();
}

// Turns the influenced vertices of a LOD into runs of consecutive vertices. The bit set removes
// duplicates and puts the vertices in order, whatever list they came from. Vertices 5, 0, 2, 1 and
// 0 again give two blocks: three vertices from 0 and one from 5. A previous result is discarded,
// so it may be called again.
void CMeshMRMGeom::buildSkinVertexBlocks(CLod& lod)
{
	lod.SkinVertexBlocks.clear();
	CBitSet marked;
	marked.resize(lod.NumWedges);
	for (const std::vector<uint32>& list : lod.InfluencedVertices)
		for (uint32 v : list)
			if (v < lod.NumWedges)
				marked.set(v, true);
	bool open = false;
	for (uint32 v = 0; v < lod.NumWedges; ++v)
	{
		if (!marked.get(v))
		{
			// A gap closes the run, so the next marked vertex starts a new block instead of
			// extending the last one.
			open = false;
			continue;
		}
		if (open)
			++lod.SkinVertexBlocks.back().NumVertices;
		else
		{
			lod.SkinVertexBlocks.push_back(CSkinVertexBlock{v, 1});
			open = true;
		}
	}
}

void CMeshMRMGeom::optimizeTriangleOrder(CLod& lod)
{
	CStripifier stripifier;
	for (CRdrPass& pass : lod.RdrPasses)
		stripifier.optimizeTriangles(pass.PBlock, pass.PBlock, 10);
}

// Only the ids held by the passes change. The indices and the order of the passes stay as they
// are.
void CMeshMRMGeom::applyMaterialRemap(const std::vector<sint32>& remap)
{
	for (CLod& lod : _Lods)
	{
		for (CRdrPass& pass : lod.RdrPasses)
			remapMaterialId(pass.MaterialId, remap);
	}
}

void CMeshMRMGeom::changeMRMDistanceSetup(float distanceFinest, float distanceMiddle, float distanceCoarsest)
{
	_LevelDetail.changeDistanceSetup(distanceFinest, distanceMiddle, distanceCoarsest);
}

void CMeshMRMGeom::setShadowMesh(const std::vector<CShadowVertex>& shadowVertices, const std::vector<uint32>& triangles)
{
	_ShadowSkin.Vertices = shadowVertices;
	_ShadowSkin.Triangles = triangles;
	_SupportShadowSkinGrouping = _ShadowSkin.isGroupable();
}

// Derives the flags that choose a rendering path. It reads the box, the LOD count, the buffer
// format, the vertex program and the blend shapes, so it has to run after all of them are set. It
// needs no LOD contents, which lets loadHeader call it before any LOD is read.
void CMeshMRMGeom::compileRunTime()
{
	_PreciseClipping = _BBox.RadiusMax >= 5.0f;
	if (!_Lods.empty() && _Skinned)
	{
		const uint32 format = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;
		// Grouping demands exactly this format, not just these components: an extra colour or a
		// second texture set rules it out. The count limit is exclusive, so 4999 vertices qualify
		// and 5000 do not.
		_SupportSkinGrouping = _VBufferFinal.getVertexFormat() == format &&
		                       _VBufferFinal.getNumVertices() < SkinGroupMaxVertices && !_MeshVertexProgram;
		_SupportShadowSkinGrouping = _ShadowSkin.isGroupable();
	}
	else
	{
		_SupportSkinGrouping = false;
		_SupportShadowSkinGrouping = false;
	}
	// Block rendering shares one state between instances, so anything that rewrites vertices per
	// instance or needs its own vertex program excludes it.
	_SupportMeshBlockRendering = !_Skinned && _MeshMorpher.BlendShapes.empty() && !_MeshVertexProgram;
}

// ---------------------------------------------------------------------------------------------
// Unskinned copies

void CMeshMRMGeom::bkupOriginalSkinVertices()
{
	vxassert(_Skinned);
	bkupOriginalSkinVerticesSubset(0, _VBufferFinal.getNumVertices());
}

// Copies the range from wedgeStart up to, but not including, wedgeEnd out of the buffer. The
// arrays are sized for the whole buffer even when the range is small, because LODs may arrive one
// by one and each fills only its own part. An end past the buffer is cut to its size.
void CMeshMRMGeom::bkupOriginalSkinVerticesSubset(uint32 wedgeStart, uint32 wedgeEnd)
{
	vxassert(_Skinned);
	const uint32 n = _VBufferFinal.getNumVertices();
	if (wedgeEnd > n)
		wedgeEnd = n;
	if (n == 0)
		return;
	CVertexBufferRead vba;
	_VBufferFinal.lock(vba);
	if (valueFits(_VBufferFinal, CVertexBuffer::Position, 12))
	{
		_OriginalSkinVertices.resize(n);
		for (uint32 i = wedgeStart; i < wedgeEnd; ++i)
			_OriginalSkinVertices[i] = readVector(vba.getVertexCoordPointer(i));
	}
	if (valueFits(_VBufferFinal, CVertexBuffer::Normal, 12))
	{
		_OriginalSkinNormals.resize(n);
		for (uint32 i = wedgeStart; i < wedgeEnd; ++i)
			_OriginalSkinNormals[i] = readVector(vba.getNormalCoordPointer(i));
	}
	// Tangents are copied only when the vertex program asks for them, so the program has to be set
	// before this runs.
	if (_MeshVertexProgram && _MeshVertexProgram->needTangentSpace())
	{
		vxassertmsg(_VBufferFinal.getNumTexCoordUsed() > 0, ("_VBufferFinal.getNumTexCoordUsed() > 0"));
		uint set;
		if (tangentSet(_VBufferFinal, set))
		{
			_OriginalTGSpace.resize(n);
			for (uint32 i = wedgeStart; i < wedgeEnd; ++i)
				_OriginalTGSpace[i] = readVector(vba.getTexCoordPointer(i, set));
		}
	}
}

// Writes the unskinned copies back over the whole buffer. Each loop stops at the shorter of buffer
// and copy, so a component that was never copied is left alone.
void CMeshMRMGeom::restoreOriginalSkinVertices()
{
	vxassert(_Skinned);
	const uint32 n = _VBufferFinal.getNumVertices();
	if (n == 0)
		return;
	CVertexBufferReadWrite vba;
	_VBufferFinal.lock(vba);
	if (valueFits(_VBufferFinal, CVertexBuffer::Position, 12))
		for (uint32 i = 0; i < n && i < _OriginalSkinVertices.size(); ++i)
			writeVector(vba.getVertexCoordPointer(i), _OriginalSkinVertices[i]);
	if (valueFits(_VBufferFinal, CVertexBuffer::Normal, 12))
		for (uint32 i = 0; i < n && i < _OriginalSkinNormals.size(); ++i)
			writeVector(vba.getNormalCoordPointer(i), _OriginalSkinNormals[i]);
	if (_MeshVertexProgram && _MeshVertexProgram->needTangentSpace())
	{
		// The tangent takes the last texture set, so two sets are the least that leaves one for
		// real texture coordinates.
		vxassertmsg(_VBufferFinal.getNumTexCoordUsed() >= 2, ("numTexCoords >= 2"));
		vxassertmsg(_OriginalTGSpace.size() == n, ("_OriginalTGSpace.size() == _VBufferFinal.getNumVertices()"));
		uint set;
		if (tangentSet(_VBufferFinal, set))
			for (uint32 i = 0; i < n && i < _OriginalTGSpace.size(); ++i)
				writeVector(vba.getTexCoordPointer(i, set), _OriginalTGSpace[i]);
	}
}

// Restores only the vertices that skinning of this LOD touches, which is cheaper than the whole
// buffer. Copies whose size differs from the buffer are not used at all. The flag set at the end
// lets render skip the work next time, so code that skins these vertices again has to clear it.
void CMeshMRMGeom::restoreOriginalSkinPart(CLod& lod)
{
	vxassert(_Skinned);
	vxassertmsg(_VBufferFinal.getVertexFormat() & CVertexBuffer::PositionFlag, ("flags & CVertexBuffer::PositionFlag"));
	const uint32 n = _VBufferFinal.getNumVertices();
	const bool positions = valueFits(_VBufferFinal, CVertexBuffer::Position, 12) && _OriginalSkinVertices.size() == n;
	const bool normals = valueFits(_VBufferFinal, CVertexBuffer::Normal, 12) && _OriginalSkinNormals.size() == n;
	if (n && (positions || normals))
	{
		CVertexBufferReadWrite vba;
		_VBufferFinal.lock(vba);
		for (const std::vector<uint32>& list : lod.InfluencedVertices)
		{
			for (uint32 v : list)
			{
				if (v >= n)
					continue;
				if (positions)
					writeVector(vba.getVertexCoordPointer(v), _OriginalSkinVertices[v]);
				if (normals)
					writeVector(vba.getNormalCoordPointer(v), _OriginalSkinNormals[v]);
			}
		}
	}
	lod.OriginalSkinRestored = true;
}

// Collects the bone ids used by files that carry no bone names. The set leaves them sorted and
// unique: weights on 9, 3 and 9 give 3 and 9.
void CMeshMRMGeom::buildBoneUsageVer2()
{
	if (!_Skinned)
		return;
	// A set rather than a table as large as the largest id, which a file may make huge.
	std::set<uint32> used;
	for (const CMesh::CSkinWeight& sw : _SkinWeights)
		for (uint j = 0; j < VX3D_MESH_SKINNING_MAX_MATRIX; ++j)
			if (usedEntry(sw, j))
				used.insert(sw.MatrixId[j]);
	_BonesId.assign(used.begin(), used.end());
}

// ---------------------------------------------------------------------------------------------
// Files

void CMeshMRMGeom::serial(IStream& f)
{
	if (f.isReading())
		load(f);
	else
		save(f);
}

// Writes the current version. The writing order has to match loadHeader step by step, and the
// ranges in _LodInfos must correspond to _Lods one to one.
void CMeshMRMGeom::save(IStream& f)
{
	// Once this flag is set, matrix ids are skeleton bones and no longer index _BonesName, which
	// is what a current file stores.
	vxassert(_BoneIdComputed == false);
	vxassert(_LodInfos.size() == _Lods.size());
	const uint32 version = f.serialVersion(5);
	(void)version;
	f.serialCont(_BonesName);
	IStreamable* program = _MeshVertexProgram.getPtr();
	f.serialIStreamable(program);
	_MeshMorpher.serial(f);

	// Files always hold the unskinned vertices, from local memory.
	if (_Skinned)
		restoreOriginalSkinVertices();
	if (_VBufferFinal.isResident())
		_VBufferFinal.restoreLocalMemory();
	for (CLod& lod : _Lods)
		for (CRdrPass& pass : lod.RdrPasses)
			if (pass.PBlock.isResident())
				pass.PBlock.restoreLocalMemory();

	f.serial(_Skinned);
	f.serial(_BBox);
	_LevelDetail.serial(f);
	f.serialCont(_LodInfos);
	uint32 numVertices = _VBufferFinal.getNumVertices();
	f.serial(numVertices);
	_VBufferFinal.serialHeader(f);
	f.serialCont(_SkinWeights);
	f.serialCont(_ShadowSkin.Vertices);
	f.serialCont(_ShadowSkin.Triangles);

	// The table: each entry is the distance from the table to its LOD. The LODs are measured
	// first rather than the table patched afterwards, so that no stream has to seek back.
	const uint32 lodCount = uint32(std::min(_LodInfos.size(), _Lods.size()));
	std::vector<sint32> offsets(lodCount);
	// Distances start past the table itself. With three LODs the first is at 12, and if that LOD
	// takes 100 bytes the second is at 112.
	uint64 distance = uint64(lodCount) * 4;
	for (uint32 i = 0; i < lodCount; ++i)
	{
		// Table entries are signed 32-bit values, so the distance is kept in 64 bits and tested
		// before it is narrowed.
		if (distance > 0x7FFFFFFF)
			throw EStream(f, "MRM geometry too large for its LOD table");
		offsets[i] = sint32(distance);
		// Each LOD is written twice, here to measure it and below for real. Both calls must
		// produce the same number of bytes, or the table points to wrong places.
		CMemStream scratch;
		_Lods[i].serial(scratch);
		serialLodVertexData(scratch, _LodInfos[i].FirstWedge, _LodInfos[i].EndWedge);
		distance += scratch.length();
	}
	for (sint32& offset : offsets)
		f.serial(offset);
	for (uint32 i = 0; i < lodCount; ++i)
	{
		_Lods[i].serial(f);
		serialLodVertexData(f, _LodInfos[i].FirstWedge, _LodInfos[i].EndWedge);
	}
}

// Reads everything up to the offset table and leaves _Lods sized but empty. Fields absent from an
// older version are reset, so reloading into a used geometry keeps nothing from before. The
// returned version tells the callers how much more the file needs.
uint32 CMeshMRMGeom::loadHeader(IStream& f)
{
	const uint32 version = f.serialVersion(5);
	if (version >= 3)
		f.serialCont(_BonesName);
	else
		_BonesName.clear();
	// Files older than version 3 have no bone names, so their ids are already skeleton bones.
	_BoneIdComputed = version < 3;
	_BoneIdExtended = false;
	_BonesId.clear();
	_BonesIdExtended.clear();
	_BonesSphere.clear();
	if (version >= 2)
		_MeshVertexProgram = readMeshVertexProgram(f);
	else
		_MeshVertexProgram = nullptr;
	if (version >= 1)
		_MeshMorpher.serial(f);
	else
		_MeshMorpher.BlendShapes.clear();

	f.serial(_Skinned);
	f.serial(_BBox);
	_LevelDetail.serial(f);
	f.serialCont(_LodInfos);
	uint32 numVertices = 0;
	f.serial(numVertices);
	_VBufferFinal.serialHeader(f);
	// The count is stored both on its own and in the buffer header. The ranges and weights below
	// are checked against it, so the two must agree.
	if (_VBufferFinal.getNumVertices() != numVertices)
		throw EInvalidDataStream(f, "MRM vertex count differs from its vertex buffer");
	if (numVertices)
	{
		// The copies, the capture and the rays read three floats at these offsets.
		if (!valueFits(_VBufferFinal, CVertexBuffer::Position, 12))
			throw EInvalidDataStream(f, "MRM vertices without positions");
		if (_VBufferFinal.hasValueEx(CVertexBuffer::Normal) && !valueFits(_VBufferFinal, CVertexBuffer::Normal, 12))
			throw EInvalidDataStream(f, "MRM normals of another type");
	}
	// Checked before any vertex is read, since these ranges later index the buffer, the weights
	// and the unskinned copies.
	for (const CLodInfo& info : _LodInfos)
		if (info.FirstWedge > info.EndWedge || info.EndWedge > numVertices)
			throw EInvalidDataStream(f, "MRM LOD vertex range out of the vertex buffer");

	_SkinWeights.clear();
	if (_Skinned && version < 4)
	{
		// Read later with each LOD's vertices: they must be there.
		const uint64 bytes = uint64(numVertices) * SkinWeightBytes;
		// The product is formed in 64 bits because a large count times 32 would wrap and pass the
		// size check with a small number.
		if (bytes > 0xFFFFFFFFu)
			throw EStreamOverflow("%u skin weights are larger than any stream", numVertices);
		// Checked before the resize, so a wrong count in a short file fails without a huge
		// allocation.
		f.checkAvailableSize(uint32(bytes));
		_SkinWeights.resize(numVertices);
	}
	if (version >= 4)
	{
		f.serialCont(_SkinWeights);
		// A skinned geometry needs one weight record per vertex, and an unskinned one must have
		// none.
		if (_Skinned ? _SkinWeights.size() != numVertices : !_SkinWeights.empty())
			throw EInvalidDataStream(f, "MRM skin weights do not match the vertices");
		checkSkinWeights(f, 0, uint32(_SkinWeights.size()));
	}
	_ShadowSkin.Vertices.clear();
	_ShadowSkin.Triangles.clear();
	if (version >= 5)
	{
		f.serialCont(_ShadowSkin.Vertices);
		f.serialCont(_ShadowSkin.Triangles);
		// Bone ids are tested only when they index _BonesName, as in checkSkinWeights.
		for (const CShadowVertex& v : _ShadowSkin.Vertices)
			if (_Skinned && !_BoneIdComputed && v.MatrixId >= _BonesName.size())
				throw EInvalidDataStream("Invalid shadow vertex bone %u", v.MatrixId);
		for (uint32 index : _ShadowSkin.Triangles)
			if (index >= _ShadowSkin.Vertices.size())
				throw EInvalidDataStream("Invalid shadow vertex index %u", index);
	}

	// The LODs lie after the table, inside the stream.
	const sint64 tableStart = f.getPos();
	const uint32 streamSize = f.getStreamSize();
	const sint64 tableBytes = sint64(_LodInfos.size()) * 4;
	for (CLodInfo& info : _LodInfos)
	{
		sint32 entry = 0;
		f.serial(entry);
		const sint64 target = tableStart + entry;
		// An entry may not point into the table, nor past 0x7FFFFFFF, since loadNextLod seeks with
		// a signed 32-bit position. The end of the stream is tested only if its size is not
		// reported as zero.
		if (entry < tableBytes || target > 0x7FFFFFFF || (streamSize && target >= sint64(streamSize)))
			throw EInvalidDataStream("Invalid MRM LOD offset %u", uint32(entry));
		// Stored as an absolute position: a table at 40 with an entry of 12 gives 52.
		info.LodOffset = uint32(target);
	}

	_Lods.clear();
	_Lods.resize(_LodInfos.size());
	_NumLodLoaded = 0;
	dirtMeshDataId();
	// Comes after the resize because compileRunTime treats an empty LOD list as unskinned.
	compileRunTime();
	return version;
}

// Checks the records from first up to end. Only entries in use are tested, so an unused slot may
// hold any id.
void CMeshMRMGeom::checkSkinWeights(IStream& f, uint32 first, uint32 end) const
{
	// From version 3 on, ids index the bone names; before, they are skeleton bones.
	if (!_Skinned || _BoneIdComputed)
		return;
	for (uint32 v = first; v < end && v < _SkinWeights.size(); ++v)
		for (uint j = 0; j < VX3D_MESH_SKINNING_MAX_MATRIX; ++j)
			if (usedEntry(_SkinWeights[v], j) && _SkinWeights[v].MatrixId[j] >= _BonesName.size())
				throw EInvalidDataStream(f, "MRM skin weight of an unknown bone");
}

void checkMRMLodVertices(IStream& f, uint32 numWedges, const std::vector<CMRMGeomorph>& geomorphs,
                         const std::vector<uint32> (&vertexLists)[VX3D_MESH_SKINNING_MAX_MATRIX])
{
	// Geomorph k writes vertex k.
	if (geomorphs.size() > numWedges)
		throw EInvalidDataStream(f, "More MRM geomorphs than vertices");
	for (const CMRMGeomorph& g : geomorphs)
		if (g.Start >= numWedges || g.End >= numWedges)
			throw EInvalidDataStream(f, "MRM geomorph out of the LOD");
	for (const std::vector<uint32>& list : vertexLists)
		for (uint32 v : list)
			if (v >= numWedges)
				throw EInvalidDataStream("Invalid MRM influenced vertex %u", v);
}

// Checks each index of a LOD against its own vertex count, and that count against the buffer.
// Drawing and skinning use these values directly afterwards, so the check runs before anything
// else is done with the LOD.
void CMeshMRMGeom::checkLod(IStream& f, const CLod& lod) const
{
	const uint32 numWedges = lod.NumWedges;
	if (numWedges > _VBufferFinal.getNumVertices())
		throw EInvalidDataStream("Invalid MRM LOD vertex count %u", numWedges);
	std::vector<uint32> indices;
	for (const CRdrPass& pass : lod.RdrPasses)
	{
		pass.PBlock.toSerialVector(indices);
		for (uint32 index : indices)
			if (index >= numWedges)
				throw EInvalidDataStream("Invalid MRM vertex index %u", index);
	}
	checkMRMLodVertices(f, numWedges, lod.Geomorphs, lod.InfluencedVertices);
	// The start is tested first and the length is compared with what remains, so that no sum can
	// overflow.
	for (const CSkinVertexBlock& block : lod.SkinVertexBlocks)
		if (block.FirstVertex > numWedges || block.NumVertices > numWedges - block.FirstVertex)
			throw EInvalidDataStream(f, "MRM skin block out of the LOD");
	if (_Skinned && !_BoneIdComputed)
		for (uint32 id : lod.MatrixInfluences)
			if (id >= _BonesName.size())
				throw EInvalidDataStream("Invalid MRM matrix influence %u", id);
}

void CMeshMRMGeom::loadLod(IStream& f, uint32 lodId)
{
	CLod& lod = _Lods[lodId];
	const uint32 version = lod.serialVersioned(f);
	checkLod(f, lod);
	// Both steps bring older records up to the current state, and they run after checkLod because
	// they work with the indices it has verified.
	if (version < 1)
		buildSkinVertexBlocks(lod);
	if (version < 2)
		optimizeTriangleOrder(lod);
	serialLodVertexData(f, _LodInfos[lodId].FirstWedge, _LodInfos[lodId].EndWedge);
}

// Serves reading and writing alike. In version 0 the skin weights follow the vertices of each LOD,
// and loadHeader has already sized the array for them. On reading, the unskinned copies of the
// range are taken at once, while the vertices are still as stored.
void CMeshMRMGeom::serialLodVertexData(IStream& f, uint32 wedgeStart, uint32 wedgeEnd)
{
	const uint32 version = f.serialVersion(1);
	_VBufferFinal.serialSubset(f, wedgeStart, wedgeEnd);
	if (_Skinned && version == 0)
	{
		if (wedgeEnd > _SkinWeights.size())
			throw EInvalidDataStream(f, "MRM skin weights out of the vertices");
		for (uint32 i = wedgeStart; i < wedgeEnd; ++i)
			f.serial(_SkinWeights[i]);
		if (f.isReading())
			checkSkinWeights(f, wedgeStart, wedgeEnd);
	}
	if (f.isReading() && _Skinned)
		bkupOriginalSkinVerticesSubset(wedgeStart, wedgeEnd);
}

// Reads the LODs straight through without using the offsets, so they must follow the table in
// order.
void CMeshMRMGeom::load(IStream& f)
{
	const uint32 version = loadHeader(f);
	for (uint32 i = 0; i < _Lods.size(); ++i)
		loadLod(f, i);
	_NumLodLoaded = uint32(_Lods.size());
	if (version <= 2)
		buildBoneUsageVer2();
}

void CMeshMRMGeom::loadFirstLod(IStream& f)
{
	const uint32 version = loadHeader(f);
	if (_Lods.empty())
		return;
	// From version 4 on the weights come with the header and one LOD is enough to start. Older
	// files have all their LODs read at once.
	const uint32 count = version >= 4 ? 1 : uint32(_Lods.size());
	for (uint32 i = 0; i < count; ++i)
		loadLod(f, i);
	_NumLodLoaded = count;
	if (version <= 2)
		buildBoneUsageVer2();
}

void CMeshMRMGeom::loadNextLod(IStream& f)
{
	if (_NumLodLoaded >= _Lods.size())
		return;
	// The stream may be anywhere between two calls, hence the seek to the stored position.
	f.seek(sint32(_LodInfos[_NumLodLoaded].LodOffset), IStream::begin);
	loadLod(f, _NumLodLoaded);
	// Counted only after loadLod returns, so a LOD that throws is not taken as loaded.
	++_NumLodLoaded;
}

void CMeshMRMGeom::unloadNextLod(IStream& /* f */)
{
	// The coarsest LOD always stays, so there is something left to draw.
	if (_NumLodLoaded <= 1)
		return;
	// The vertices stay: the header sized the buffer for every LOD.
	_Lods[_NumLodLoaded - 1] = CLod();
	// Empties the finest loaded LOD. loadNextLod can read it again, as its entry in _LodInfos is
	// untouched.
	--_NumLodLoaded;
}

// ---------------------------------------------------------------------------------------------
// Instances

void CMeshMRMGeom::initInstance(CMeshBaseInstance* mbi)
{
	if (_MeshVertexProgram)
		_MeshVertexProgram->initInstance(mbi);
}

} // namespace VX3D
