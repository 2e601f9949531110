/*
 * Carries a plain geometry from stream to usable state and back: default answers for the geometry
 * interface, copying, retrieval of vertices and triangles, and serialization. On reading, serial()
 * fills the vertex buffer and matrix blocks, checkReadGeometry() refuses values that would index
 * outside them, and compileRunTime() then derives the drawing flags and the preferred memory.
 * compileRunTime() also runs after a change of blend shapes, because its results depend on them.
 * The sixteen matrix slots of a block bound both the stored matrix count and the palette entries
 * of the vertices.
 */
#include "vyx/3d/mesh_geom.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <set>

#include "vyx/3d/mesh_block_manager.h"
#include "vyx/3d/stripifier.h"
#include "vyx/3d/typed_streamable.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// IMeshGeom

IMeshGeom::~IMeshGeom()
{
	// A nonzero heap id means this geometry holds room in a shared vertex heap, which has to be
	// handed back before the object goes.
	if (_MeshVBHeapId)
	{
		vxassert(_MeshBlockManager);
		if (_MeshBlockManager)
			_MeshBlockManager->freeMeshVBHeap(this);
	}
}

// True stands for visible, so a geometry without a test of its own is drawn rather than dropped.
bool IMeshGeom::clip(const std::vector<CPlane>& /* pyramid */, const CMatrix& /* worldMatrix */)
{
	return true;
}

bool IMeshGeom::hasMeshVertexProgram() const
{
	return false;
}

// False leaves both outputs unset and pairs with the empty computeMeshVBHeap() below: this default
// offers nothing to copy into a heap.
bool IMeshGeom::getVBHeapInfo(uint& /* vertexFormat */, uint& /* numVertices */)
{
	return false;
}

void IMeshGeom::computeMeshVBHeap(void* /* dst */, uint /* indexStart */) {}

bool IMeshGeom::isActiveInstanceNeedVBFill() const
{
	return false;
}

// ---------------------------------------------------------------------------------------------
// Blocks and passes

CMeshRdrPass::CMeshRdrPass(const char* pBlockName, const char* vbHeapPBlockName)
{
	if (PBlock.getName().empty())
		PBlock.setName(pBlockName);
	if (VBHeapPBlock.getName().empty())
		VBHeapPBlock.setName(vbHeapPBlockName);
	// Sixteen bits is only the starting width; CWideRdrPass and CMeshGeom::build() switch to 32
	// bits before any index goes in.
	PBlock.setFormat(CIndexBuffer::Indices16);
}

// VBHeapPBlock stays out of the stream, since computeMeshVBHeap() rebuilds it from PBlock.
void CMeshRdrPass::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(MaterialId);
	f.serial(PBlock);
}

// The search is bounded by both NumMatrix and the array's sixteen entries, so it holds even for a
// count that is too large. With ids {4, 7} and NumMatrix 2, bone 7 gives 1 and bone 9 gives -1.
sint CMeshGeom::CMatrixBlock::findMatrixSlot(uint32 boneId) const
{
	for (uint32 i = 0; i < NumMatrix && i < 16; ++i)
		if (MatrixId[i] == boneId)
			return sint(i);
	return -1;
}

namespace
{

// Indices past 65535 need 32-bit passes; the stored values are the same either way.
struct CWideRdrPass : CMeshGeom::CRdrPass
{
	// The width must be set before the base call reads the indices into PBlock. The type itself
	// carries the choice, because serialCont() hands its elements nothing but the stream.
	void serial(IStream& f)
	{
		PBlock.setFormat(CIndexBuffer::Indices32);
		CRdrPass::serial(f);
	}
};

struct CWideMatrixBlock : CMeshGeom::CMatrixBlock
{
	void serial(IStream& f) { CMatrixBlock::serial(f, true); }
};

} // namespace

void CMeshGeom::CMatrixBlock::serial(IStream& f, bool wideIndices)
{
	f.serialVersion(0);
	for (uint32& id : MatrixId)
		f.serial(id);
	f.serial(NumMatrix);
	// Later loops walk MatrixId up to NumMatrix; a count of 17 would take them past the array.
	if (f.isReading() && NumMatrix > 16)
		throw EInvalidDataStream("Invalid matrix count %u", NumMatrix);
	if (f.isReading() && wideIndices)
	{
		std::vector<CWideRdrPass> passes;
		f.serialCont(passes);
		// Slices each wide pass back to a plain CRdrPass. Nothing is lost, as the wide type adds
		// no fields and the buffer keeps its 32-bit format.
		RdrPass.assign(passes.begin(), passes.end());
	}
	else
		f.serialCont(RdrPass);
}

// ---------------------------------------------------------------------------------------------
// Construction

CMeshGeom::CMeshGeom()
    : _Skinned(false), _OriginalSkinRestored(true), _BoneIdComputed(false), _BoneIdExtended(false), _SupportMBRFlags(0),
      _PreciseClipping(false), _MeshMorpher(new CMeshMorpher)
{
}

// Each geometry owns its morpher and deletes it, so the copy allocates one of its own and
// copyFrom() assigns only the contents.
CMeshGeom::CMeshGeom(const CMeshGeom& other) : IMeshGeom(other), _MeshMorpher(new CMeshMorpher)
{
	copyFrom(other);
}

CMeshGeom& CMeshGeom::operator=(const CMeshGeom& other)
{
	if (this != &other)
		copyFrom(other);
	return *this;
}

// Copy construction and assignment both rely on this list, so a new member has to be added here or
// copies will miss it.
void CMeshGeom::copyFrom(const CMeshGeom& other)
{
	// The mesh-block bookkeeping stays this geometry's own.
	_OriginalSkinVertices = other._OriginalSkinVertices;
	_OriginalSkinNormals = other._OriginalSkinNormals;
	_OriginalTGSpace = other._OriginalTGSpace;
	_VBuffer = other._VBuffer;
	_VBufferOriginal = other._VBufferOriginal;
	_MatrixBlocks = other._MatrixBlocks;
	_BBox = other._BBox;
	_Skinned = other._Skinned;
	_OriginalSkinRestored = other._OriginalSkinRestored;
	_BoneIdComputed = other._BoneIdComputed;
	_BoneIdExtended = other._BoneIdExtended;
	_BonesSphere = other._BonesSphere;
	_BonesName = other._BonesName;
	_BonesId = other._BonesId;
	_BonesIdExtended = other._BonesIdExtended;
	_SupportMBRFlags = other._SupportMBRFlags;
	_PreciseClipping = other._PreciseClipping;
	*_MeshMorpher = *other._MeshMorpher;
	_MeshVertexProgram = other._MeshVertexProgram;
	_ShadowSkin = other._ShadowSkin;
	_SkinRuns = other._SkinRuns;
	_SkinRunsVertices = other._SkinRunsVertices;
}

CMeshGeom::~CMeshGeom()
{
	delete _MeshMorpher;
}

// ---------------------------------------------------------------------------------------------
// Simple operations

void CMeshGeom::setBlendShapes(std::vector<CBlendShape>& bsList)
{
	// The shapes go in first: compileRunTime() reads them to choose the memory and to decide on
	// mesh-block rendering.
	_MeshMorpher->BlendShapes = bsList;
	compileRunTime();
}

// Rewrites the material id of each pass through the table. With remap {2, -1, 0}, id 0 becomes 2
// and id 2 becomes 0, while id 1 has no target, trips the assertion and stays 1.
void CMeshGeom::applyMaterialRemap(const std::vector<sint>& remap)
{
	for (CMatrixBlock& mb : _MatrixBlocks)
	{
		for (CRdrPass& pass : mb.RdrPass)
		{
			bool known = pass.MaterialId < remap.size() && remap[pass.MaterialId] >= 0;
			vxassertmsg(known, ("remap[matId]>=0"));
			if (known)
				pass.MaterialId = uint32(remap[pass.MaterialId]);
		}
	}
}

float CMeshGeom::getNumTriangles(float /* distance */)
{
	uint32 count = 0;
	for (const CMatrixBlock& mb : _MatrixBlocks)
		for (const CRdrPass& pass : mb.RdrPass)
			count += pass.PBlock.getNumIndexes() / 3;
	return float(count);
}

// Looking at the first block is enough for mesh-block rendering, which compileRunTime() allows
// only for geometries with exactly one block.
uint CMeshGeom::getNumRdrPassesForMesh() const
{
	return _MatrixBlocks.empty() ? 0 : uint(_MatrixBlocks[0].RdrPass.size());
}

uint CMeshGeom::getNumRdrPassesForInstance(CMeshBaseInstance* /* inst */) const
{
	return getNumRdrPassesForMesh();
}

void CMeshGeom::initInstance(CMeshBaseInstance* mbi)
{
	if (_MeshVertexProgram)
		_MeshVertexProgram->initInstance(mbi);
}

void CMeshGeom::optimizeTriangleOrder()
{
	_SkinRunsVertices = NoSkinRuns;
	CStripifier stripifier;
	for (CMatrixBlock& mb : _MatrixBlocks)
		for (CRdrPass& pass : mb.RdrPass)
			stripifier.optimizeTriangles(pass.PBlock, pass.PBlock, 10);
}

// ---------------------------------------------------------------------------------------------
// Retrieval

bool CMeshGeom::retrieveVertices(std::vector<CVector>& vertices) const
{
	// A resident buffer is refused before the output is touched; an empty one succeeds with an
	// empty list.
	if (_VBuffer.isResident())
		return false;
	vertices.clear();
	uint32 n = _VBuffer.getNumVertices();
	vertices.resize(n);
	if (n == 0)
		return true;
	CVertexBufferRead vba;
	_VBuffer.lock(vba);
	for (uint32 i = 0; i < n; ++i)
		std::memcpy(&vertices[i], vba.getVertexCoordPointer(i), sizeof(float) * 3);
	return true;
}

// Works in two walks, one to count and one to fill, so the output is sized once. A resident index
// buffer ends the first walk with false and an empty list.
bool CMeshGeom::retrieveTriangles(std::vector<uint32>& indices) const
{
	indices.clear();
	size_t count = 0;
	for (const CMatrixBlock& mb : _MatrixBlocks)
	{
		for (const CRdrPass& pass : mb.RdrPass)
		{
			if (pass.PBlock.isResident())
				return false;
			count += pass.PBlock.getNumIndexes() / 3;
		}
	}
	indices.resize(3 * count);
	size_t pos = 0;
	for (const CMatrixBlock& mb : _MatrixBlocks)
	{
		for (const CRdrPass& pass : mb.RdrPass)
		{
			// Caps the pass at whole triangles: 8 indexes give 8 / 3 * 3 = 6, and the last two are
			// skipped. The next pass therefore starts on a multiple of three.
			const size_t end = pos + pass.PBlock.getNumIndexes() / 3 * 3;
			forEachIndex(pass.PBlock,
			             [&](uint32 index)
			             {
				             if (pos < end)
					             indices[pos++] = index;
			             });
		}
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// Derived data

void CMeshGeom::compileRunTime()
{
	_SkinRunsVertices = NoSkinRuns;
	if (_Skinned)
	{
		bkupOriginalSkinVertices();
		buildShadowSkin();
	}
	// Large meshes, from a radius of 5 up, earn the second, per-box test in clipMeshBox(); for
	// smaller ones the sphere test decides alone.
	_PreciseClipping = _BBox.RadiusMax >= 5.0f;

	// Mesh-block rendering needs vertices that stay unchanged between instances and a single block
	// with something to draw. A vertex program can still veto it.
	bool support = !_Skinned && _MeshMorpher->BlendShapes.empty() && _MatrixBlocks.size() == 1 &&
	               !_MatrixBlocks[0].RdrPass.empty();
	if (support && _MeshVertexProgram)
		support = _MeshVertexProgram->supportMeshBlockRendering();
	// Sorting by material is offered only without a vertex program. The assignment below also
	// replaces the whole flag byte, including MBRCurrentUseVP, so this must not run between
	// beginMesh() and endMesh().
	bool sorting = support && !_MeshVertexProgram;
	_SupportMBRFlags = uint8((support ? MBROk : 0) | (sorting ? MBRSortPerMaterial : 0));

	// Vertices rewritten on the processor every frame stay in RAM.
	if (_Skinned || !_MeshMorpher->BlendShapes.empty())
		_VBuffer.setPreferredMemory(CVertexBuffer::RAMPreferred, false);
	else
		_VBuffer.setPreferredMemory(CVertexBuffer::StaticPreferred, false);
}

// ---------------------------------------------------------------------------------------------
// Files

namespace
{
// A value of every vertex can be read as bytes at its offset.
bool valueFits(const CVertexBuffer& vb, CVertexBuffer::TValue value, uint bytes)
{
	// Offset plus size must stay within one vertex: 12 bytes at offset 24 need a vertex of at
	// least 36 bytes.
	return vb.hasValueEx(value) && uint(vb.getValueOffEx(value)) + bytes <= vb.getVertexSize();
}
} // namespace

// Throws on the first value that later code could not index with. It must run before anything on
// the read path follows the stored indices or palettes.
void CMeshGeom::checkReadGeometry(IStream& f) const
{
	const uint32 numVertices = _VBuffer.getNumVertices();
	if (numVertices)
	{
		if (!valueFits(_VBuffer, CVertexBuffer::Position, 12))
			throw EInvalidDataStream(f, "Mesh vertices without positions");
		if (_VBuffer.hasValueEx(CVertexBuffer::Normal) && !valueFits(_VBuffer, CVertexBuffer::Normal, 12))
			throw EInvalidDataStream(f, "Mesh normals of another type");
	}
	if (_Skinned)
	{
		// The mask is compared as a whole, so a format with just some of the palette bits is
		// refused. The offsets are tested before the loop below reads through them.
		if ((_VBuffer.getVertexFormat() & CVertexBuffer::PaletteSkinFlag) != CVertexBuffer::PaletteSkinFlag ||
		    (numVertices &&
		     (!valueFits(_VBuffer, CVertexBuffer::Weight, 16) || !valueFits(_VBuffer, CVertexBuffer::PaletteSkin, 4))))
			throw EInvalidDataStream(f, "Skinned mesh without skin weights");
		CVertexBufferRead vba;
		_VBuffer.lock(vba);
		for (uint32 v = 0; v < numVertices; ++v)
		{
			const uint8* palette = static_cast<const uint8*>(vba.getPaletteSkinPointer(v));
			// Palette entries are slots in a block's sixteen matrices, so 15 is the highest
			// allowed.
			for (uint k = 0; k < 4; ++k)
				if (palette[k] >= 16)
					throw EInvalidDataStream("Invalid palette matrix id %u", palette[k]);
		}
	}
	for (const CMatrixBlock& mb : _MatrixBlocks)
	{
		for (const CRdrPass& pass : mb.RdrPass)
			forEachIndex(pass.PBlock,
			             [&](uint32 index)
			             {
				             if (index >= numVertices)
					             throw EInvalidDataStream("Invalid vertex index %u", index);
			             });
	}
}

// Rebuilds the bone list for files that carry matrix ids but no bone names. Blocks using {5, 2}
// and {5, 9} give _BonesId {2, 5, 9}, with one zero-radius sphere for each.
void CMeshGeom::buildBoneUsageVer3()
{
	if (!_Skinned)
		return;
	// The ids the blocks use, in ascending order; a set, not a table as large as the largest id.
	std::set<uint32> used;
	for (const CMatrixBlock& mb : _MatrixBlocks)
		for (uint32 i = 0; i < mb.NumMatrix && i < 16; ++i)
			used.insert(mb.MatrixId[i]);
	_BonesId.clear();
	for (uint32 id : used)
		_BonesId.push_back(sint32(id));
	_BonesSphere.assign(_BonesId.size(), CBSphere(CVector(0, 0, 0), 0));
}

namespace
{

// Geometries being read on this thread: a file can name a geometry where its vertex program
// goes, each level costing stack before it is refused.
thread_local uint32 GeometriesBeingRead = 0;
constexpr uint32 MaxGeometryNesting = 16;

struct CGeometryReadGuard
{
	explicit CGeometryReadGuard(IStream& f)
	{
		if (GeometriesBeingRead >= MaxGeometryNesting)
			throw EInvalidDataStream(f, "mesh geometries nested too deep");
		// Raised only after the depth test: a constructor that throws never reaches its
		// destructor, so the count stays balanced. Sixteen nested reads pass and the seventeenth
		// is refused.
		++GeometriesBeingRead;
	}
	~CGeometryReadGuard() { --GeometriesBeingRead; }
	// A copy would lower the count a second time on destruction.
	CGeometryReadGuard(const CGeometryReadGuard&) = delete;
	CGeometryReadGuard& operator=(const CGeometryReadGuard&) = delete;
};

// The vertex program of a geometry file.
IMeshVertexProgram* readVertexProgram(IStream& f)
{
	bool made = false;
	return readTypedStreamable<IMeshVertexProgram>(f, "The vertex program stored is not one", made);
}
} // namespace

IMeshVertexProgram* readMeshVertexProgram(IStream& f)
{
	return readVertexProgram(f);
}

IMeshGeom* readOwnedMeshGeom(IStream& f)
{
	bool made = false;
	IMeshGeom* geom = readTypedStreamable<IMeshGeom>(f, "The mesh geometry stored is not one", made);
	// An object that was not made by this read already came from earlier in the stream, and a
	// second owner would end up sharing it. A null geometry passes through.
	if (geom && !made)
		throw EInvalidDataStream(f, "A mesh geometry is stored twice");
	return geom;
}

void CMeshGeom::serial(IStream& f)
{
	if (!f.isReading())
	{
		// Files always hold the bind pose.
		if (_Skinned && !_OriginalSkinRestored)
			restoreOriginalSkinVertices();
		vxassert(_BoneIdComputed == false);
	}

	// Held in an optional at function scope, so the depth counts for the whole read, including the
	// nested vertex program, and writing is not limited.
	std::optional<CGeometryReadGuard> guard;
	if (f.isReading())
		guard.emplace(f);

	uint32 version = f.serialVersion(4);
	if (version >= 4)
		f.serialCont(_BonesName);
	else if (f.isReading())
		_BonesName.clear();

	if (version >= 3)
	{
		if (f.isReading())
			_MeshVertexProgram = readVertexProgram(f);
		else
		{
			IStreamable* program = _MeshVertexProgram.getPtr();
			f.serialIStreamable(program);
		}
	}
	else if (f.isReading())
		_MeshVertexProgram = nullptr;

	if (version >= 1)
		_MeshMorpher->serial(f);

	f.serial(_VBuffer);
	// With exactly 0x10000 vertices the highest index is 65535 and still fits 16 bits; one vertex
	// more needs the wide blocks.
	if (f.isReading() && _VBuffer.getNumVertices() > 0x10000)
	{
		std::vector<CWideMatrixBlock> blocks;
		f.serialCont(blocks);
		_MatrixBlocks.assign(std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
	}
	else
		f.serialCont(_MatrixBlocks);
	f.serial(_BBox);
	f.serial(_Skinned);

	if (f.isReading())
	{
		// Comes before the steps below, which follow the indices and palettes just read.
		checkReadGeometry(f);
		if (version < 2)
			optimizeTriangleOrder();
		_OriginalSkinRestored = true;
		// Files before version 4 store usable bone ids in the blocks, so these count as computed
		// and buildBoneUsageVer3() collects them. Later files bring names, whose ids are still to
		// be found.
		_BoneIdComputed = version < 4;
		_BoneIdExtended = false;
		_BonesId.clear();
		_BonesIdExtended.clear();
		_BonesSphere.clear();
		if (version < 4)
			buildBoneUsageVer3();
		compileRunTime();
	}
}

} // namespace VX3D
