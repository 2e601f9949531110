// The constraint mesh's drawing: the display cache shared by the process (64 copies of a mesh in
// one vertex buffer, each pass's triangles repeated as many times), the pre-rotated buffers of the
// shared rotations, and the two loops that fill a display for a batch of particles.
#include <algorithm>
#include <cstring>
#include <string>

#include "vyx/3d/driver.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/misc/quat.h"

namespace VX3D
{

// Draws a batch of particles by writing transformed copies of a mesh into a cached vertex buffer
// and rendering replicated triangle lists over them. draw() updates the object, works out how many
// particles to process and picks a loop: one transforms the mesh per particle, the other reuses
// vertices already turned for a few shared rotations. Both loops go through drawBatches, which
// finds the display, prepares its materials, then for each batch lets the loop write positions and
// normals, adds colours and renders. Displays, pre-rotated buffers and non-resident copies are
// static, so meshes that share a display also share its materials, which have to be prepared again
// before each draw.
CPSConstraintMesh::CMeshDisplayShare CPSConstraintMesh::_DisplayCache(16);
CVertexBuffer CPSConstraintMesh::_PreRotatedMeshVB;
CVertexBuffer CPSConstraintMesh::_PreRotatedMeshVBWithNormal;
std::map<std::string, std::unique_ptr<CVertexBuffer>> CPSConstraintMesh::_NonResidentVBCopies;

// Both buffers get a fixed size, whatever the mesh. buildRotatedConfigVB calls this when the
// buffer it picked has fewer than PreRotatedVertices vertices, which covers the first use.
void CPSConstraintMesh::initPreRotatedVBs()
{
	_PreRotatedMeshVB.setVertexFormat(CVertexBuffer::PositionFlag);
	_PreRotatedMeshVB.setNumVertices(PreRotatedVertices);
	_PreRotatedMeshVB.setName("CPSConstraintMesh::_PreRotatedMeshVB");
	_PreRotatedMeshVBWithNormal.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag);
	_PreRotatedMeshVBWithNormal.setNumVertices(PreRotatedVertices);
	_PreRotatedMeshVBWithNormal.setName("CPSConstraintMesh::_PreRotatedMeshVBWithNormal");
}

namespace
{
constexpr uint32 BatchSize = CPSConstraintMesh::ConstraintMeshBufSize;

// A readable copy of an index buffer: the driver may hold the mesh's own.
void readableCopy(const CIndexBuffer& src, CIndexBuffer& dest)
{
	dest = src;
}

// dest gets copies of src's triangles, copy c shifted by c * vertOffset.
void DuplicatePrimitiveBlock(const CIndexBuffer& srcBlock, CIndexBuffer& destBlock, uint32 nbReplicate,
                             uint32 vertOffset)
{
	CIndexBuffer src;
	readableCopy(srcBlock, src);
	// The division drops an incomplete triangle: 8 indexes give 2 triangles, so 6 indexes are
	// copied per replica.
	const uint32 numTris = src.getNumIndexes() / 3;
	destBlock.setFormat(CIndexBuffer::Indices16);
	destBlock.setNumIndexes(numTris * 3 * nbReplicate);
	vxassert(destBlock.getFormat() == CIndexBuffer::Indices16);
	// The destination already has zero indexes here, and renderDisplayPasses skips such a pass.
	if (numTris == 0)
		return;
	CIndexBufferRead srcLock;
	src.lock(srcLock);
	CIndexBufferReadWrite destLock;
	destBlock.lock(destLock);
	const void* srcPtr = srcLock.getPtr();
	auto* dest = static_cast<uint16*>(destLock.getPtr());
	if (!srcPtr || !dest)
		return;
	const bool wide = src.getFormat() == CIndexBuffer::Indices32;
	for (uint32 c = 0; c < nbReplicate; ++c)
	{
		// Copy c of the mesh occupies vertices c * vertOffset onwards. With 24 vertices per mesh,
		// index 5 of copy 2 becomes 53.
		const uint32 currVertOffset = c * vertOffset;
		for (uint32 t = 0; t < 3 * numTris; ++t)
		{
			const uint32 index = wide ? static_cast<const uint32*>(srcPtr)[t] : static_cast<const uint16*>(srcPtr)[t];
			// Output indexes are 16 bits wide, so the sum is capped at 65535 rather than wrapping
			// round. With 64 copies, a mesh of 1024 vertices just fits: its highest index is 64 *
			// 1024 - 1 = 65535.
			vxassert(!wide || index + currVertOffset <= 0xffff);
			*dest++ = uint16(std::min<uint32>(index + currVertOffset, 0xffff));
		}
	}
}

// Splits the passes between the two kinds of draw: materials that write depth match opaque, the
// others match the transparent one. Preparation and rendering must use the same test, or a pass
// would be drawn with stale material settings.
bool depthMatches(const CMaterial& mat, bool opaque)
{
	return mat.getZWrite() == opaque;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Display cache

bool CPSConstraintMesh::CMeshDisplayShare::holds(const CMesh* mesh, uint32 format) const
{
	// A pure lookup: unlike getMeshDisplay it leaves the order of use unchanged. A null mesh
	// matches no entry.
	for (const CEntry& e : _Entries)
		if (mesh && e.Mesh == mesh && e.Format == format)
			return true;
	return false;
}

void CPSConstraintMesh::CMeshDisplayShare::clear()
{
	// Destroys the displays, so references obtained from getMeshDisplay dangle afterwards.
	_Entries.clear();
	_NumDisplays = 0;
}

// Returns the display for a mesh and vertex format, building it on a miss. Entries are kept from
// most to least recently used. The reference stays good until its entry is evicted or the cache is
// cleared, so don't hold it across other lookups.
CPSConstraintMesh::CMeshDisplay&
CPSConstraintMesh::CMeshDisplayShare::getMeshDisplay(const CMesh* mesh, const CVertexBuffer& meshVb, uint32 format)
{
	vxassert(mesh);
	for (auto it = _Entries.begin(); it != _Entries.end(); ++it)
		if (mesh && it->Mesh == mesh && it->Format == format)
		{
			// Splicing relinks the list node without copying it, so the display and its buffers
			// keep their addresses while the entry becomes the most recent.
			_Entries.splice(_Entries.begin(), _Entries, it);
			return _Entries.front().Display;
		}
	// Evicting the back entry before inserting keeps the count within _MaxDisplays. The back is
	// the display unused for longest.
	if (_NumDisplays >= _MaxDisplays && !_Entries.empty())
	{
		_Entries.pop_back();
		--_NumDisplays;
	}
	_Entries.emplace_front();
	CEntry& entry = _Entries.front();
	entry.Mesh = const_cast<CMesh*>(mesh);
	entry.Format = format;
	if (mesh)
		buildRdrPassSet(entry.Display.Passes, *mesh);
	entry.Display.VertexBuffer.setName("CPSConstraintMesh::CMeshDisplay");
	buildVB(entry.Display.VertexBuffer, meshVb, format);
	++_NumDisplays;
	return entry.Display;
}

void CPSConstraintMesh::CMeshDisplayShare::buildRdrPassSet(std::vector<std::unique_ptr<CDisplayPass>>& passes,
                                                           const CMesh& m)
{
	// Passes are taken from matrix block 0, as the drawing loops apply a single transform to a
	// whole copy of the mesh.
	vxassert(m.getNbMatrixBlock() == 1);
	passes.clear();
	if (m.getNbMatrixBlock() == 0)
		return;
	const uint32 nv = m.getVertexBuffer().getNumVertices();
	for (uint32 i = 0; i < m.getNbRdrPass(0); ++i)
	{
		auto pass = std::make_unique<CDisplayPass>();
		// A material index out of range leaves the pass with a default-constructed material.
		const uint32 matId = m.getRdrPassMaterial(0, i);
		if (matId < m.getNbMaterial())
			pass->Material = m.getMaterial(matId);
		// Material is modified by prepareDisplayPasses. SourceMaterial keeps the mesh's own
		// settings, to read them back or restore them.
		pass->SourceMaterial = pass->Material;
		// The offset is the mesh's vertex count because buildVB lays the copies end to end.
		DuplicatePrimitiveBlock(m.getRdrPassPrimitiveBlock(0, i), pass->Triangles, BatchSize, nv);
		passes.push_back(std::move(pass));
	}
}

// Fills the buffer with BatchSize copies of the mesh's vertices. The drawing loops later overwrite
// positions, normals and colours, while other attributes such as texture coordinates keep the
// values written here. The format may differ from the mesh's by an added primary colour; otherwise
// the mesh's format is used.
void CPSConstraintMesh::CMeshDisplayShare::buildVB(CVertexBuffer& dest, const CVertexBuffer& meshVb, uint32 destFormat)
{
	const uint32 meshFormat = meshVb.getVertexFormat();
	vxassert(destFormat == meshVb.getVertexFormat() ||
	         destFormat == (meshVb.getVertexFormat() | (uint32)CVertexBuffer::PrimaryColorFlag));
	if (destFormat != meshFormat && destFormat != (meshFormat | CVertexBuffer::PrimaryColorFlag))
		destFormat = meshFormat;
	dest.setVertexFormat(destFormat);
	dest.setPreferredMemory(CVertexBuffer::AGPVolatile, true);
	const uint32 nv = meshVb.getNumVertices();
	dest.setNumVertices(BatchSize * nv);
	for (uint8 k = 0; k < CVertexBuffer::MaxStage; ++k)
		dest.setUVRouting(k, meshVb.getUVRouting()[k]);
	if (nv == 0)
		return;
	CVertexBufferRead in;
	meshVb.lock(in);
	CVertexBufferReadWrite out;
	dest.lock(out);
	const auto* src = static_cast<const uint8*>(in.getVertexCoordPointer());
	auto* dst = static_cast<uint8*>(out.getVertexCoordPointer());
	if (!src || !dst)
		return;
	const uint32 srcSize = meshVb.getVertexSize();
	const uint32 dstSize = dest.getVertexSize();
	// Equal formats mean equal vertex sizes, so a whole mesh can be copied as one block.
	if (destFormat == meshFormat)
	{
		for (uint32 c = 0; c < BatchSize; ++c, dst += nv * dstSize)
			std::memcpy(dst, src, size_t(nv) * srcSize);
		return;
	}
	// Adding a colour shifts what follows it by 4 bytes, so each vertex is copied in two parts
	// around the gap. If a 32-byte vertex gets its colour at offset 32, 32 bytes are copied, 4 are
	// set to white and none remain.
	const uint32 colorOff = dest.getColorOff();
	for (uint32 c = 0; c < BatchSize; ++c)
	{
		const uint8* s = src;
		for (uint32 v = 0; v < nv; ++v, s += srcSize, dst += dstSize)
		{
			std::memcpy(dst, s, colorOff);
			std::memset(dst + colorOff, 0xff, 4);
			std::memcpy(dst + colorOff + 4, s + colorOff, srcSize - colorOff);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Buffers of the meshes

const CVertexBuffer* CPSConstraintMesh::getMeshVB(uint32 index)
{
	// Gives a buffer of mesh index that can be read on the CPU, or null if the index or mesh is
	// missing. Callers run update() first, as the pointers in _MeshVertexBuffers are tied to the
	// current list of meshes.
	vxassert(!_Touched);
	vxassert(index < _Meshes.size());
	vxassert(_MeshVertexBuffers.size() == _Meshes.size());
	if (index >= _Meshes.size() || _MeshVertexBuffers.size() != _Meshes.size() || !_Meshes[index])
		return nullptr;
	// A reference to the slot, so the assignments below are remembered and later calls find the
	// buffer already resolved.
	const CVertexBuffer*& entry = _MeshVertexBuffers[index];
	if (!entry)
		entry = &_Meshes[index]->getVertexBuffer();
	if (entry->getLocation() != CVertexBuffer::NotResident)
	{
		// The driver holds it: read a copy made the first time, which keeps the buffer's own
		// memory and is never resident.
		std::string name =
		    _BuildValid && index < _MeshShapeFileName.size() ? _MeshShapeFileName[index] : DummyConstraintMeshShapeName;
		// Copies are never dropped (other constraint meshes may read them): another layout under
		// the same name gets a copy of its own.
		auto it = _NonResidentVBCopies.find(name);
		// The vertex count and format tell layouts apart. For example, "a.shape" with 24 vertices
		// and format value 3 would be looked up as "a.shape#24#3".
		if (it != _NonResidentVBCopies.end() && (it->second->getNumVertices() != entry->getNumVertices() ||
		                                         it->second->getVertexFormat() != entry->getVertexFormat()))
		{
			name += "#" + std::to_string(entry->getNumVertices()) + "#" + std::to_string(entry->getVertexFormat());
			it = _NonResidentVBCopies.find(name);
		}
		if (it == _NonResidentVBCopies.end())
		{
			auto copy = std::make_unique<CVertexBuffer>();
			*copy = *entry;
			it = _NonResidentVBCopies.emplace(name, std::move(copy)).first;
		}
		// The map holds the copies by pointer, so this address stays valid when other copies are
		// inserted.
		entry = it->second.get();
	}
	vxassert(entry->getLocation() == CVertexBuffer::NotResident);
	return entry;
}

// Undoes the material changes that earlier draws left in the shared display. If the display isn't
// cached, the lookup builds it with fresh materials.
void CPSConstraintMesh::resetDisplayMaterials()
{
	if (!_Owner || !_Owner->getScene())
		return;
	update();
	const CVertexBuffer* vb = getMeshVB(0);
	if (!vb)
		return;
	// Must be computed as in drawBatches, since the format is half of the cache key; a different
	// value would reset another display.
	const uint32 format = vb->getVertexFormat() | (_ColorScheme ? uint32(CVertexBuffer::PrimaryColorFlag) : 0);
	CMeshDisplay& display = _DisplayCache.getMeshDisplay(_Meshes[0], *vb, format);
	for (auto& pass : display.Passes)
		pass->Material = pass->SourceMaterial;
}

// ---------------------------------------------------------------------------------------------
// Materials and passes

void CPSConstraintMesh::applyStageModulation(CMaterial& dest, const CMaterial& src) const
{
	// The stage settings and colours below are applied to materials with the Normal shader; others
	// keep what they have.
	if (dest.getShader() != CMaterial::Normal)
		return;
	for (uint stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
	{
		// Bit n of the mask selects stage n, so a mask of 2 modulates stage 1. The other stages
		// take the source's mode back, which removes modulation set by another user of the same
		// display.
		if (_ColorModulatedStages & (1 << stage))
		{
			// The stage outputs texture times diffuse, for both colour and alpha, which lets the
			// particle's colour tint the texture.
			dest.texEnvOpRGB(stage, CMaterial::Modulate);
			dest.texEnvOpAlpha(stage, CMaterial::Modulate);
			dest.texEnvArg0RGB(stage, CMaterial::Texture, CMaterial::SrcColor);
			dest.texEnvArg0Alpha(stage, CMaterial::Texture, CMaterial::SrcAlpha);
			dest.texEnvArg1RGB(stage, CMaterial::Diffuse, CMaterial::SrcColor);
			dest.texEnvArg1Alpha(stage, CMaterial::Diffuse, CMaterial::SrcAlpha);
		}
		else if (dest.getTexEnvMode(stage) != src.getTexEnvMode(stage))
			dest.setTexEnvMode(stage, src.getTexEnvMode(stage));
	}
	// Without a colour scheme the particles share one colour, so it goes in the material instead
	// of the vertices. Values are compared first to avoid setting a material that is already
	// right.
	if (!_ColorScheme)
	{
		if (dest.getColor() != _Color)
			dest.setColor(_Color);
		if (dest.isLighted())
		{
			// Starting from the current diffuse keeps its alpha; red, green and blue are replaced.
			CRGBA diffuse = dest.getDiffuse();
			diffuse.R = _Color.R;
			diffuse.G = _Color.G;
			diffuse.B = _Color.B;
			if (diffuse != dest.getDiffuse())
				dest.setDiffuse(diffuse);
		}
	}
}

// Sets up the materials for this object before rendering. It has to run after the display lookup
// and once per draw, since another object may have changed the same materials in between.
void CPSConstraintMesh::prepareDisplayPasses(float t, CMeshDisplay& display, bool opaque)
{
	for (auto& pass : display.Passes)
	{
		if (!depthMatches(pass->Material, opaque))
			continue;
		applyStageModulation(pass->Material, pass->SourceMaterial);
		// Read from SourceMaterial because Material's flag may be the result of an earlier call.
		// Lighting by vertex colour needs a scheme, since that is what supplies the particles'
		// colours.
		const bool wanted = _ColorScheme && (_ForceVertexColorLighting || pass->SourceMaterial.getLightedVertexColor());
		if (pass->Material.getLightedVertexColor() != wanted)
			pass->Material.setVertexColorLit(wanted);
		// Stages without a texture are skipped. t is the time since _GlobalAnimStartDate, so the
		// animation is the same for the whole batch of particles.
		if (_GlobalAnimationEnabled && _GlobalTexAnims)
			for (uint stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
				if (pass->Material.getTexture(uint8(stage)))
				{
					CMatrix m;
					_GlobalTexAnims[stage].buildMatrix(t, m);
					pass->Material.enableUserTexMat(stage, true);
					pass->Material.setUserTexMat(stage, m);
				}
	}
}

void CPSConstraintMesh::renderDisplayPasses(IDriver& drv, uint32 count, CMeshDisplay& display, bool opaque)
{
	for (auto& pass : display.Passes)
	{
		if (!depthMatches(pass->Material, opaque))
			continue;
		// Uses the capacity because the index count is cut below for partial batches. With 12
		// triangles per mesh and 64 copies, the capacity of 2304 gives 12 again; drawing 10 copies
		// then sets 360 indexes and renders 120 triangles.
		const uint32 trisPerCopy = pass->Triangles.getCapacity() / 3 / BatchSize;
		if (trisPerCopy == 0)
			continue;
		pass->Triangles.setNumIndexes(count * trisPerCopy * 3);
		drv.activeIndexBuffer(pass->Triangles);
		drv.renderTriangles(pass->Material, 0, count * trisPerCopy);
	}
}

void CPSConstraintMesh::computeColors(CVertexBuffer& outVB, const CVertexBuffer& inVB, uint32 startIndex, uint32 size,
                                      uint32 srcStep, CVertexBufferReadWrite& outLock, const CVertexBufferRead& inLock)
{
	vxassert(_ColorScheme);
	if (!_ColorScheme || size == 0)
		return;
	const uint32 nv = inVB.getNumVertices();
	const uint32 outSize = outVB.getVertexSize();
	auto* dest = static_cast<uint8*>(outLock.getColorPointer());
	if (!dest)
		return;
	// Writes each particle's colour nv times, once per vertex of its copy, stepping by the output
	// vertex size. srcStep must match the one used for positions so that colours and positions
	// belong to the same particles.
	_ColorScheme->makeN(_Owner, startIndex, dest, outSize, size, nv, srcStep);
	// A mesh without colours of its own is finished here. Otherwise the particle colours just
	// written are multiplied by the mesh's.
	if (!(inVB.getVertexFormat() & CVertexBuffer::PrimaryColorFlag))
		return;
	const auto* src = static_cast<const uint8*>(inLock.getColorPointer());
	if (!src)
		return;
	const uint32 inSize = inVB.getVertexSize();
	for (uint32 c = 0; c < size; ++c)
	{
		// The source restarts at the mesh's first vertex for each copy, while dest runs on through
		// the whole batch.
		const uint8* s = src;
		for (uint32 v = 0; v < nv; ++v, s += inSize, dest += outSize)
		{
			CRGBA particle, mesh;
			std::memcpy(&particle, dest, 4);
			std::memcpy(&mesh, s, 4);
			CRGBA result;
			result.modulate(particle, mesh);
			std::memcpy(dest, &result, 4);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Drawing

class CPSConstraintMeshHelper
{
public:
	// What both loops share: the display, its passes, the locks and the batches.
	template <class TWrite>
	static void drawBatches(CPSConstraintMesh& m, uint32 size, uint32 srcStep, bool opaque, TWrite&& write)
	{
		// Dereferenced without a test because draw() has already checked the owner.
		CPSLocated& owner = *m._Owner;
		const CVertexBuffer* vb = m.getMeshVB(0);
		IDriver* drv = m.getDriver();
		if (!vb || !drv || !m._Meshes[0] || !owner.getOwner())
			return;
		m.setupDriverModelMatrix();
		const uint32 format = vb->getVertexFormat() | (m._ColorScheme ? uint32(CVertexBuffer::PrimaryColorFlag) : 0);
		CPSConstraintMesh::CMeshDisplay& display =
		    CPSConstraintMesh::_DisplayCache.getMeshDisplay(m._Meshes[0], *vb, format);
		// Once is enough for the whole loop: the materials don't vary from batch to batch.
		m.prepareDisplayPasses(float(owner.getOwner()->getSystemDate()) - m._GlobalAnimStartDate, display, opaque);
		CVertexBuffer& out = display.VertexBuffer;
		// The scheme, the mesh and the display need the same colour byte order, since
		// computeColors combines raw 4-byte colours and the driver reads the result. This is
		// settled before the buffers are locked.
		const auto colorFormat = CVertexBuffer::TVertexColorFormat(drv->getVertexColorFormat());
		if (m._ColorScheme)
		{
			m._ColorScheme->setColorType(colorFormat);
			if (vb->getVertexFormat() & CVertexBuffer::PrimaryColorFlag)
				const_cast<CVertexBuffer*>(vb)->setVertexColorFormat(colorFormat);
		}
		out.setVertexColorFormat(colorFormat);
		CPSLocated::NumDrawnParticles += size;
		const uint32 nv = vb->getNumVertices();
		CVertexBufferRead in;
		vb->lock(in);
		uint32 left = size;
		while (left)
		{
			// For 150 particles and batches of 64, c is 64, 64 and 22, and first is 0, 64 and 128.
			const uint32 c = std::min(left, BatchSize);
			const uint32 first = size - left;
			out.setNumVertices(c * nv);
			{
				// The lock lives in this inner scope so that it is released before the driver
				// activates the buffer.
				CVertexBufferReadWrite outLock;
				out.lock(outLock);
				write(first, c, outLock, in);
				if (m._ColorScheme)
					m.computeColors(out, *vb, first, c, srcStep, outLock, in);
			}
			drv->activeVertexBuffer(out);
			CPSConstraintMesh::renderDisplayPasses(*drv, c, display, opaque);
			left -= c;
		}
	}

	// Transforms the mesh separately for each particle, with its own size, orientation and morph
	// factor. UnitStep removes the index multiplication when no particle is skipped.
	template <bool UnitStep> static void drawMeshs(CPSConstraintMesh& m, uint32 size, uint32 srcStep, bool opaque)
	{
		CPSLocated& owner = *m._Owner;
		const CVector* pos = &owner.getPos()[0];
		// Needs at least one particle, or the subtraction would wrap; draw() returns early on an
		// empty owner.
		const uint32 lastParticle = owner.getSize() - 1;
		const uint32 numMeshes = uint32(m._Meshes.size());
		drawBatches(m, size, srcStep, opaque,
		            [&](uint32 first, uint32 c, CVertexBufferReadWrite& outLock, const CVertexBufferRead& in)
		            {
			            // The vertex count, vertex size and normal offset of mesh 0 are used for
			            // whichever meshes are blended, so the meshes must share one layout.
			            const CVertexBuffer& vb = *m.getMeshVB(0);
			            const uint32 nv = vb.getNumVertices();
			            const uint32 inSize = vb.getVertexSize();
			            const bool normals = (vb.getVertexFormat() & CVertexBuffer::NormalFlag) != 0;
			            const uint32 outSize = outLock.getParent()->getVertexSize();
			            auto* outPos = static_cast<uint8*>(outLock.getVertexCoordPointer());
			            auto* outNormal = normals ? static_cast<uint8*>(outLock.getNormalCoordPointer()) : nullptr;
			            if (!outPos)
				            return;
			            float sizeBuf[BatchSize];
			            CPlaneBasis basisBuf[BatchSize];
			            float morphBuf[BatchSize];
			            // A constant is read through a pointer with increment 0, so the loop sees
			            // the same value for each particle. A scheme supplies an array and
			            // increment 1. The basis and morph factor below work the same way.
			            const float* sizes = &m._ParticleSize;
			            uint32 sizeInc = 0;
			            if (m._SizeScheme)
			            {
				            sizes = static_cast<const float*>(
				                m._SizeScheme->make(&owner, first, sizeBuf, sizeof(float), c, true, srcStep, false));
				            sizeInc = 1;
			            }
			            const CPlaneBasis* bases = &m._PlaneBasis;
			            uint32 basisInc = 0;
			            if (m._PlaneBasisScheme)
			            {
				            bases = static_cast<const CPlaneBasis*>(m._PlaneBasisScheme->make(
				                &owner, first, basisBuf, sizeof(CPlaneBasis), c, true, srcStep, false));
				            basisInc = 1;
			            }
			            const float* morphs = &m._MorphFactor;
			            uint32 morphInc = 0;
			            if (m._MorphFactorScheme && numMeshes > 1)
			            {
				            morphs = static_cast<const float*>(m._MorphFactorScheme->make(
				                &owner, first, morphBuf, sizeof(float), c, true, srcStep, false));
				            morphInc = 1;
			            }
			            // The pointers advance in the loop header, so a continue in the body can't
			            // put them out of step with k.
			            for (uint32 k = 0; k < c; ++k, sizes += sizeInc, bases += basisInc, morphs += morphInc)
			            {
				            const uint32 j = first + k;
				            // srcStep is 16.16 fixed point. With a step of 1.5 (98304), j = 3
				            // gives 294912 >> 16 = 4. The 64-bit product avoids overflow, and the
				            // clamp keeps the index inside the particle arrays.
				            const uint32 i = std::min(UnitStep ? j : uint32((uint64(j) * srcStep) >> 16), lastParticle);
				            const CVector& P = pos[i];
				            CMatrix R;
				            // R is the pure rotation, with the cross product as third axis, and is
				            // used for normals. S adds the size and is used for positions, so
				            // scaling doesn't change the length of normals.
				            R.setRot(bases->X, bases->Y, bases->X ^ bases->Y);
				            CMatrix S = R;
				            S.scale(*sizes);
				            // The two meshes blended and the weight of the second.
				            const uint8* src0 = static_cast<const uint8*>(in.getVertexCoordPointer());
				            const uint8* src1 = nullptr;
				            float lambda = 0.f;
				            // Declared outside the branch so that the buffers stay locked while
				            // the vertex loop reads through src0 and src1.
				            CVertexBufferRead lock0, lock1;
				            if (numMeshes > 1)
				            {
					            const float mf = *morphs;
					            uint32 m0;
					            // The integer part picks the first mesh and the fraction weighs
					            // the next. With 3 meshes, 1.25 blends 75% of mesh 1 with 25% of
					            // mesh 2; 2 or more gives mesh 2 alone, and 0 or less gives mesh
					            // 0.
					            if (mf >= float(numMeshes - 1))
						            m0 = numMeshes - 1;
					            else if (mf <= 0.f)
						            m0 = 0;
					            else
					            {
						            m0 = uint32(mf);
						            lambda = mf - float(m0);
					            }
					            const CVertexBuffer* vb0 = m.getMeshVB(m0);
					            if (!vb0)
						            continue;
					            vb0->lock(lock0);
					            src0 = static_cast<const uint8*>(lock0.getVertexCoordPointer());
					            if (lambda != 0.f)
					            {
						            // m0 + 1 is in range, because lambda is nonzero only when the
						            // factor is below numMeshes - 1.
						            const CVertexBuffer* vb1 = m.getMeshVB(m0 + 1);
						            if (!vb1)
							            continue;
						            vb1->lock(lock1);
						            src1 = static_cast<const uint8*>(lock1.getVertexCoordPointer());
					            }
				            }
				            if (!src0)
					            continue;
				            const uint32 normalOff = normals ? vb.getNormalOff() : 0;
				            uint8* dp = outPos + size_t(k) * nv * outSize;
				            uint8* dn = outNormal ? outNormal + size_t(k) * nv * outSize : nullptr;
				            for (uint32 v = 0; v < nv; ++v, dp += outSize)
				            {
					            const uint8* s0 = src0 + size_t(v) * inSize;
					            CVector p;
					            std::memcpy(&p, s0, sizeof(CVector));
					            CVector nrm;
					            if (dn)
						            std::memcpy(&nrm, s0 + normalOff, sizeof(CVector));
					            if (src1)
					            {
						            const uint8* s1 = src1 + size_t(v) * inSize;
						            CVector p1;
						            std::memcpy(&p1, s1, sizeof(CVector));
						            p = (1.f - lambda) * p + lambda * p1;
						            if (dn)
						            {
							            CVector n1;
							            std::memcpy(&n1, s1 + normalOff, sizeof(CVector));
							            nrm = (1.f - lambda) * nrm + lambda * n1;
							            // Blending shortens normals, so they are normalized again.
							            // Opposite normals can cancel out at equal weights, and a
							            // zero vector is left as it is.
							            if (nrm.norm() > 0.f)
								            nrm.normalize();
						            }
					            }
					            const CVector out = S.mulVector(p) + P;
					            std::memcpy(dp, &out, sizeof(CVector));
					            if (dn)
					            {
						            const CVector on = R.mulVector(nrm);
						            std::memcpy(dn, &on, sizeof(CVector));
						            dn += outSize;
					            }
				            }
			            }
		            });
	}

	// Each configuration's vertices turned into the pre-rotated buffer.
	static CVertexBuffer& buildRotatedConfigVB(CPSConstraintMesh& m, const CVertexBuffer& vb,
	                                           const CVertexBufferRead& in)
	{
		// Also advances the rotations, so the caller runs it once per draw and not per batch.
		// Configuration k starts at vertex k * nv, which requires the configurations times nv to
		// fit in PreRotatedVertices.
		const bool normals = (vb.getVertexFormat() & CVertexBuffer::NormalFlag) != 0;
		CVertexBuffer& rotated =
		    normals ? CPSConstraintMesh::_PreRotatedMeshVBWithNormal : CPSConstraintMesh::_PreRotatedMeshVB;
		if (rotated.getNumVertices() < CPSConstraintMesh::PreRotatedVertices)
			CPSConstraintMesh::initPreRotatedVBs();
		const uint32 nv = vb.getNumVertices();
		const uint32 inSize = vb.getVertexSize();
		const uint32 normalOff = normals ? vb.getNormalOff() : 0;
		const auto* src = static_cast<const uint8*>(in.getVertexCoordPointer());
		CVertexBufferReadWrite out;
		rotated.lock(out);
		const uint32 outSize = rotated.getVertexSize();
		auto* dst = static_cast<uint8*>(out.getVertexCoordPointer());
		if (!src || !dst)
			return rotated;
		uint32 k = 0;
		for (CRotationConfig& config : m._RotationConfigs)
		{
			VXMISC::CQuat q;
			// The angle is speed times the step's duration: a speed of 2 over a step of 0.05 turns
			// the basis by 0.1.
			q.setAngleAxis(config.Axis, config.AngularSpeed * CParticleSystem::StepEllapsedTime);
			CMatrix turn;
			turn.setRotFromQuat(q);
			// What carries over from one step to the next is the turned normal, X ^ Y; the new
			// basis is built from that vector alone.
			config.Basis = CPlaneBasis(turn.mulVector(config.Basis.X ^ config.Basis.Y));
			CMatrix M;
			M.setRot(config.Basis.X, config.Basis.Y, config.Basis.X ^ config.Basis.Y);
			uint8* d = dst + size_t(k) * nv * outSize;
			for (uint32 v = 0; v < nv; ++v, d += outSize)
			{
				const uint8* s = src + size_t(v) * inSize;
				CVector p;
				std::memcpy(&p, s, sizeof(CVector));
				const CVector rp = M.mulVector(p);
				std::memcpy(d, &rp, sizeof(CVector));
				if (normals)
				{
					CVector n;
					std::memcpy(&n, s + normalOff, sizeof(CVector));
					const CVector rn = M.mulVector(n);
					// The pre-rotated format holds just a position and a normal, so the normal
					// directly follows the position. In the mesh's own buffer the offset has to be
					// asked for.
					std::memcpy(d + sizeof(CVector), &rn, sizeof(CVector));
				}
			}
			++k;
		}
		return rotated;
	}

	template <bool UnitStep>
	static void drawPrerotatedMeshs(CPSConstraintMesh& m, uint32 size, uint32 srcStep, bool opaque)
	{
		// With the rotations done beforehand, a particle costs one scale and one addition per
		// vertex. Orientation comes from its configuration, and the morph factor is not used: the
		// shape is mesh 0.
		CPSLocated& owner = *m._Owner;
		const CVector* pos = &owner.getPos()[0];
		const uint32 lastParticle = owner.getSize() - 1;
		const uint32 nbConfigs = uint32(m._RotationConfigs.size());
		CVertexBuffer* rotated = nullptr;
		drawBatches(m, size, srcStep, opaque,
		            [&](uint32 first, uint32 c, CVertexBufferReadWrite& outLock, const CVertexBufferRead& in)
		            {
			            const CVertexBuffer& vb = *m.getMeshVB(0);
			            // Built on the first batch, when the mesh is already locked, and reused by
			            // the following ones.
			            if (!rotated)
				            rotated = &buildRotatedConfigVB(m, vb, in);
			            const uint32 nv = vb.getNumVertices();
			            const bool normals = (vb.getVertexFormat() & CVertexBuffer::NormalFlag) != 0;
			            const uint32 outSize = outLock.getParent()->getVertexSize();
			            auto* outPos = static_cast<uint8*>(outLock.getVertexCoordPointer());
			            auto* outNormal = normals ? static_cast<uint8*>(outLock.getNormalCoordPointer()) : nullptr;
			            CVertexBufferRead rotLock;
			            rotated->lock(rotLock);
			            const auto* rot = static_cast<const uint8*>(rotLock.getVertexCoordPointer());
			            const uint32 rotSize = rotated->getVertexSize();
			            if (!outPos || !rot)
				            return;
			            vxassert(m._Owner);
			            float sizeBuf[BatchSize];
			            const float* sizes = &m._ParticleSize;
			            uint32 sizeInc = 0;
			            if (m._SizeScheme)
			            {
				            sizes = static_cast<const float*>(
				                m._SizeScheme->make(&owner, first, sizeBuf, sizeof(float), c, true, srcStep, false));
				            sizeInc = 1;
			            }
			            for (uint32 k = 0; k < c; ++k, sizes += sizeInc)
			            {
				            const uint32 j = first + k;
				            const uint32 i = std::min(UnitStep ? j : uint32((uint64(j) * srcStep) >> 16), lastParticle);
				            // Indexed by particle i rather than by drawing order j, so skipping
				            // particles doesn't change a particle's rotation. A missing or
				            // out-of-range index falls back to configuration 0, which exists
				            // because draw() comes here only with a non-empty list.
				            uint32 config = i < m._ConfigIndexes.size() ? m._ConfigIndexes[i] : 0;
				            if (config >= nbConfigs)
					            config = 0;
				            const CVector& P = pos[i];
				            const float s = *sizes;
				            // With 24 vertices per mesh, configuration 2 starts at vertex 48 of
				            // the pre-rotated buffer.
				            const uint8* r = rot + size_t(config) * nv * rotSize;
				            uint8* dp = outPos + size_t(k) * nv * outSize;
				            uint8* dn = outNormal ? outNormal + size_t(k) * nv * outSize : nullptr;
				            for (uint32 v = 0; v < nv; ++v, r += rotSize, dp += outSize)
				            {
					            CVector p;
					            std::memcpy(&p, r, sizeof(CVector));
					            const CVector out = P + s * p;
					            std::memcpy(dp, &out, sizeof(CVector));
					            if (dn)
					            {
						            // Already rotated, and unaffected by the size or position, so
						            // the normal is copied as is.
						            std::memcpy(dn, r + sizeof(CVector), sizeof(CVector));
						            dn += outSize;
					            }
				            }
			            }
		            });
	}
};

void CPSConstraintMesh::draw(bool opaque)
{
	vxassert(_Owner);
	if (!_Owner || !_Owner->getScene())
		return;
	// Must come before the loops, since getMeshVB asserts that no change is pending.
	update();
	uint32 step, numToProcess;
	computeSrcStep(step, numToProcess);
	// The loops take the address of the first position and compute size - 1, so they must not run
	// without particles.
	if (!numToProcess || _Owner->getSize() == 0)
		return;
	// Shared rotations take precedence over the per-particle basis. In both branches a step of 1
	// << 16 is 1.0 in fixed point, meaning consecutive particles, and selects the variant without
	// index scaling.
	if (!_RotationConfigs.empty())
	{
		if (step == (1 << 16))
			CPSConstraintMeshHelper::drawPrerotatedMeshs<true>(*this, numToProcess, step, opaque);
		else
			CPSConstraintMeshHelper::drawPrerotatedMeshs<false>(*this, numToProcess, step, opaque);
	}
	else if (step == (1 << 16))
		CPSConstraintMeshHelper::drawMeshs<true>(*this, numToProcess, step, opaque);
	else
		CPSConstraintMeshHelper::drawMeshs<false>(*this, numToProcess, step, opaque);
}

} // namespace VX3D
