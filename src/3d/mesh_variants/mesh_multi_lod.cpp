// The multi-LOD mesh shape: build, file form, compile, polygon counts and drawing of its slots.
#include "vyx/3d/mesh_multi_lod.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vyx/3d/coarse_mesh_manager.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/global_alpha_setup.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_multi_lod_instance.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Scene render filter bit of the coarse meshes.
constexpr uint32 FilterCoarseMesh = 0x1000;

// Flags of the slot fading in. Opaque and transparent materials are drawn together, since a fading
// mesh is drawn only in the transparent pass, and depth is not written.
constexpr uint32 FlagsBlendIn = IMeshGeom::RdrFlagOpaqueMaterial | IMeshGeom::RdrFlagTransparentMaterial |
                                IMeshGeom::RdrFlagGlobalAlpha | IMeshGeom::RdrFlagGlobalAlphaNoZWrite;
// Flags of the slot fading out: the same material choice, but without the flag that turns off
// depth writes.
constexpr uint32 FlagsBlendOut =
    IMeshGeom::RdrFlagOpaqueMaterial | IMeshGeom::RdrFlagTransparentMaterial | IMeshGeom::RdrFlagGlobalAlpha;
// Outside a blend, a slot is drawn once per pass, each time with only the materials of that pass.
constexpr uint32 FlagsOpaquePass = IMeshGeom::RdrFlagOpaqueMaterial | IMeshGeom::RdrFlagOpaquePass;
constexpr uint32 FlagsTransparentPass = IMeshGeom::RdrFlagTransparentMaterial;

// Smallest slot in a file: version, null geometry id, five floats, flags.
constexpr uint32 MinSlotBytes = 1 + 8 + 5 * 4 + 1;

} // namespace

// ---------------------------------------------------------------------------------------------
// CMeshSlot

CMeshMultiLod::CMeshSlot::CMeshSlot(CMeshSlot&& other) noexcept
{
	*this = std::move(other);
}

// Hands the geometry over and leaves the other slot with null, so exactly one slot deletes it. The
// move constructor also runs through here, so MeshGeom must be null in a fresh slot before the
// delete.
CMeshMultiLod::CMeshSlot& CMeshMultiLod::CMeshSlot::operator=(CMeshSlot&& other) noexcept
{
	if (this == &other)
		return *this;
	// The old geometry is freed before the new one is taken. Without the self-assignment test
	// above, this would delete the very geometry being kept.
	delete MeshGeom;
	MeshGeom = std::exchange(other.MeshGeom, nullptr);
	PolygonCountSlope = other.PolygonCountSlope;
	PolygonCountOffset = other.PolygonCountOffset;
	DistMax = other.DistMax;
	EndPolygonCount = other.EndPolygonCount;
	BlendLength = other.BlendLength;
	Flags = other.Flags;
	CoarseNumTris = other.CoarseNumTris;
	CoarseTriangles = std::move(other.CoarseTriangles);
	return *this;
}

CMeshMultiLod::CMeshSlot::~CMeshSlot()
{
	delete MeshGeom;
}

// Stores the geometry, the distances and the polygon line. The coarse triangles are not stored, as
// compileRunTime derives them from the geometry after loading.
void CMeshMultiLod::CMeshSlot::serial(IStream& f)
{
	f.serialVersion(0);
	if (f.isReading())
	{
		delete MeshGeom;
		// Set to null before the read, so that if reading throws, the destructor does not delete
		// the old geometry a second time.
		MeshGeom = nullptr;
		MeshGeom = readOwnedMeshGeom(f);
	}
	else
	{
		IStreamable* geom = MeshGeom;
		f.serialIStreamable(geom);
	}
	f.serial(PolygonCountSlope, PolygonCountOffset, DistMax, EndPolygonCount, BlendLength);
	// A distance that is no number leaves the slot's blend undefined wherever the camera is.
	if (f.isReading() && (std::isnan(DistMax) || std::isnan(BlendLength)))
		throw EInvalidDataStream(f, "Multi-LOD slot with a distance that is not a number");
	f.serial(Flags);
}

// ---------------------------------------------------------------------------------------------
// Build and compile

void CMeshMultiLod::clear()
{
	_MeshVector.clear();
}

// Takes the geometries out of mbuild, sorts the slots by distance and fits each one a straight
// line of polygon count against distance.
void CMeshMultiLod::build(CMeshMultiLodBuild& mbuild)
{
	clear();
	buildMeshBase(mbuild.BaseMesh);
	_StaticLod = mbuild.StaticLod;

	const uint numSlots = uint(mbuild.LodMeshes.size());
	_MeshVector.resize(numSlots);
	for (uint slot = 0; slot < numSlots; ++slot)
	{
		CMeshMultiLodBuild::CBuildSlot& src = mbuild.LodMeshes[slot];
		CMeshSlot& dst = _MeshVector[slot];
		dst.DistMax = src.DistMax;
		dst.BlendLength = src.BlendLength;
		// Only the known flag bits are kept; others in the build data are dropped.
		dst.Flags = src.Flags & (CMeshSlot::BlendIn | CMeshSlot::BlendOut | CMeshSlot::CoarseMesh |
		                         CMeshSlot::IsOpaque | CMeshSlot::IsTransparent);
		vxassert(mbuild.LodMeshes[slot].MeshGeom);
		// Ownership moves to the mesh here, and the build slot is left with null so that it no
		// longer refers to the geometry.
		IMeshGeom* geom = std::exchange(src.MeshGeom, nullptr);
		// A coarse slot is drawn from a plain geometry only.
		if ((dst.Flags & CMeshSlot::CoarseMesh) && !dynamic_cast<CMeshGeom*>(geom))
		{
			delete geom;
			geom = nullptr;
		}
		dst.MeshGeom = geom;
	}

	// Bubble sort: slots of the same distance keep their order.
	for (uint j = numSlots; j-- > 1;)
		for (uint i = 0; i < j; ++i)
			if (_MeshVector[i + 1].DistMax < _MeshVector[i].DistMax)
				std::swap(_MeshVector[i], _MeshVector[i + 1]);

	// A slot without geometry counts no polygons.
	auto count = [](const CMeshSlot& s, float distance)
	{ return s.MeshGeom ? s.MeshGeom->getNumTriangles(distance) : 0.f; };
	// Needs the sorted order, because each slot starts where the previous one ends. A slot from 0
	// to 10 that starts at 1000 triangles, followed by one with 400 at distance 10, gets slope -60
	// and offset 1000, so 700 at distance 5.
	for (uint slot = 0; slot < numSlots; ++slot)
	{
		CMeshSlot& s = _MeshVector[slot];
		const float startDist = slot == 0 ? 0.f : _MeshVector[slot - 1].DistMax;
		const float endDist = s.DistMax;
		const float startCount = count(s, startDist);
		if (slot + 1 == numSlots)
		{
			// The last slot has no successor to meet, so it ends at its own count at DistMax. A
			// fixed mesh of 200 triangles would give a flat line, hence the end at 100.
			s.EndPolygonCount = count(s, endDist);
			// A count that does not fall with distance still ends at half.
			if (s.EndPolygonCount == startCount)
				s.EndPolygonCount = startCount / 2;
		}
		else
			s.EndPolygonCount = count(_MeshVector[slot + 1], endDist);
		// Two slots with the same DistMax leave a range of zero length. Slope 0 avoids the
		// division by zero, and the offset is then just the end count.
		s.PolygonCountSlope = startDist == endDist ? 0.f : (s.EndPolygonCount - startCount) / (endDist - startDist);
		s.PolygonCountOffset = s.EndPolygonCount - s.PolygonCountSlope * endDist;
	}

	// Comes after the sort, because it takes the largest distance from the last slot and the
	// collision mesh from the first.
	compileRunTime();
}

// Gathers the triangles of all passes of matrix block 0 into one 16-bit list for the coarse mesh
// manager. A first pass over the blocks sizes the list, and a second copies the usable triangles.
void CMeshMultiLod::compileCoarseMesh(CMeshSlot& slotRef)
{
	// Cleared first, so that every early return leaves an empty list instead of triangles from an
	// earlier compile.
	slotRef.CoarseNumTris = 0;
	slotRef.CoarseTriangles.clear();
	// A slot without a plain geometry gets no triangles.
	auto* geom = dynamic_cast<CMeshGeom*>(slotRef.MeshGeom);
	if (!geom || geom->getNbMatrixBlock() == 0)
		return;
	const uint numPasses = geom->getNbRdrPass(0);
	for (uint pass = 0; pass < numPasses; ++pass)
		slotRef.CoarseNumTris += geom->getRdrPassPrimitiveBlock(0, pass).getNumIndexes() / 3;
	if (slotRef.CoarseNumTris == 0)
		return;
	slotRef.CoarseTriangles.resize(size_t(slotRef.CoarseNumTris) * 3, 0);

	// The instance holds only the geometry's vertices: a triangle past them is dropped.
	const uint32 numVertices = geom->getVertexBuffer().getNumVertices();
	uint32 totalTris = 0;
	uint32 kept = 0;
	std::vector<uint32> indices;
	for (uint pass = 0; pass < numPasses; ++pass)
	{
		const CIndexBuffer& ib = geom->getRdrPassPrimitiveBlock(0, pass);
		const bool wide = ib.getFormat() == CIndexBuffer::Indices32;
		ib.toSerialVector(indices);
		const uint32 numTris = ib.getNumIndexes() / 3;
		// The second condition also stops at the end of the indices actually delivered, so a short
		// vector is not read past its end.
		for (uint32 t = 0; t < numTris && size_t(t) * 3 + 3 <= indices.size(); ++t)
		{
			const uint32* src = &indices[size_t(t) * 3];
			if (wide)
			{
				vxassert(src[0] <= 0xffff);
				vxassert(src[1] <= 0xffff);
				vxassert(src[2] <= 0xffff);
			}
			++totalTris;
			// Drops the whole triangle if any corner is past the vertices or does not fit 16 bits.
			// Narrowing such an index would silently point it at another vertex.
			if (src[0] >= numVertices || src[1] >= numVertices || src[2] >= numVertices || src[0] > 0xffff ||
			    src[1] > 0xffff || src[2] > 0xffff)
				continue;
			for (uint32 k = 0; k < 3; ++k)
				slotRef.CoarseTriangles[size_t(kept) * 3 + k] = uint16(src[k]);
			// Kept triangles are packed without gaps, so kept can fall behind totalTris.
			++kept;
		}
	}
	vxassert(totalTris == slotRef.CoarseNumTris);
	// Count and list shrink together, because drawing passes both to the manager. With 4 triangles
	// of which 1 is dropped, the count is 3 and the list has 9 indices.
	slotRef.CoarseNumTris = kept;
	slotRef.CoarseTriangles.resize(size_t(kept) * 3);
}

// Rebuilds what is derived from the slots and not stored: the mesh's maximum distance, the coarse
// triangle lists and the visual collision mesh. It must run after any change to the slots, and
// they must already be sorted by distance.
void CMeshMultiLod::compileRunTime()
{
	// -1 stands for a mesh without slots.
	_DistMax = _MeshVector.empty() ? -1.f : _MeshVector.back().DistMax;

	for (CMeshSlot& slot : _MeshVector)
		if (slot.Flags & CMeshSlot::CoarseMesh)
			compileCoarseMesh(slot);

	std::vector<CVector> vertices;
	std::vector<uint32> triangles;
	// Only the first slot, the nearest one, supplies the collision mesh, and only if it is a plain
	// geometry. Otherwise an existing collision mesh is deleted, so none remains from earlier
	// slots.
	auto* geom = _MeshVector.empty() ? nullptr : dynamic_cast<CMeshGeom*>(_MeshVector[0].MeshGeom);
	if (!geom)
	{
		deleteVisualCollisionMesh();
		return;
	}
	// A failed retrieval is passed on as a flag, as the vectors may then be incomplete.
	const bool haveGeometry = geom->retrieveVertices(vertices) && geom->retrieveTriangles(triangles);
	buildVisualCollisionMesh(vertices, triangles, geom->getVertexBufferForWrite(), haveGeometry);
}

// ---------------------------------------------------------------------------------------------
// Queries

const IMeshGeom* CMeshMultiLod::getMeshGeom(uint slot) const
{
	// A slot past the end gives null in a build without asserts, the same result as a slot that
	// has no geometry.
	vxassert(slot<getNumSlotMesh ());
	return slot < _MeshVector.size() ? _MeshVector[slot].MeshGeom : nullptr;
}

// Estimates the triangles at a distance from the lines fitted in build, without asking the
// geometry.
float CMeshMultiLod::getNumTrianglesWithCoarsestDist(float distance, float coarsestDist) const
{
	if (_MeshVector.empty())
		return 0.f;
	// Stretches the distance so that coarsestDist falls on the last slot's DistMax. With a DistMax
	// of 100 and a coarsestDist of 50, distance 20 is looked up as 40. The values -1 and 0 mean no
	// such override, and 0 would also divide by zero.
	if (coarsestDist != -1.f && coarsestDist != 0.f)
		distance *= _MeshVector.back().DistMax / coarsestDist;
	size_t slot = 0;
	// Finds the first slot that reaches the distance; one exactly at DistMax still belongs to the
	// nearer slot. Stopping one short of the end leaves everything farther to the last slot.
	while (slot + 1 < _MeshVector.size() && _MeshVector[slot].DistMax < distance)
		++slot;
	const CMeshSlot& s = _MeshVector[slot];
	return s.MeshGeom ? s.PolygonCountSlope * distance + s.PolygonCountOffset : 0.f;
}

// The first slot that has a geometry answers for the whole mesh, whichever slot is being
// displayed. Without one, the result is true.
bool CMeshMultiLod::clip(const std::vector<CPlane>& pyramid, const CMatrix& worldMatrix)
{
	for (CMeshSlot& slot : _MeshVector)
		if (slot.MeshGeom)
			return slot.MeshGeom->clip(pyramid, worldMatrix);
	return true;
}

void CMeshMultiLod::getAABBox(CAABBox& bbox) const
{
	// Takes the box of the same slot that clip tests. When no slot has a geometry, bbox keeps the
	// caller's values.
	for (const CMeshSlot& slot : _MeshVector)
		if (slot.MeshGeom)
		{
			const CAABBoxExt& box = slot.MeshGeom->getBoundingBox();
			bbox.setCenter(box.getCenter());
			bbox.setHalfSize(box.getHalfSize());
			return;
		}
}

// Offers the instance's geometry for block rendering only when it is drawn as a single ordinary
// slot. A fading slot needs its own alpha, and a coarse slot goes through the manager, so both
// give null. polygonCount is set only on success.
IMeshGeom* CMeshMultiLod::supportMeshBlockRendering(CTransformShape* trans, float& polygonCount) const
{
	auto* inst = dynamic_cast<CMeshMultiLodInstance*>(trans);
	if (!inst || inst->_Lod0 >= _MeshVector.size() || (inst->_BlendFlags & CMeshMultiLodInstance::Lod0Blend))
		return nullptr;
	const CMeshSlot& slot = _MeshVector[inst->_Lod0];
	if ((slot.Flags & CMeshSlot::CoarseMesh) || !slot.MeshGeom || !slot.MeshGeom->supportMeshBlockRendering())
		return nullptr;
	polygonCount = inst->_PolygonCountLod0;
	return slot.MeshGeom;
}

// Keeps a main-memory copy of the first slot's vertices and triangles. An MRM geometry gives its
// last loaded LOD; with none loaded, or with another type of geometry, the copy stays empty.
void CMeshMultiLod::buildCpuGeometry()
{
	_CpuGeometry.Vertices.clear();
	_CpuGeometry.Triangles.clear();
	if (_MeshVector.empty())
		return;
	IMeshGeom* geom = _MeshVector[0].MeshGeom;
	bool ok = true;
	if (auto* plain = dynamic_cast<CMeshGeom*>(geom))
		ok = plain->retrieveVertices(_CpuGeometry.Vertices) && plain->retrieveTriangles(_CpuGeometry.Triangles);
	else if (auto* mrm = dynamic_cast<CMeshMRMGeom*>(geom))
	{
		if (mrm->getNbLodLoaded() != 0)
			ok = mrm->buildGeometryForLod(mrm->getNbLodLoaded() - 1, _CpuGeometry.Vertices, _CpuGeometry.Triangles);
	}
	// Both lists are emptied together, so triangles never refer to vertices that could not be
	// retrieved.
	if (!ok)
	{
		_CpuGeometry.Vertices.clear();
		_CpuGeometry.Triangles.clear();
	}
}

// ---------------------------------------------------------------------------------------------
// File form

void CMeshMultiLod::serial(IStream& f)
{
	f.serialVersion(0);
	serialMeshBase(f);
	f.serial(_StaticLod);
	if (!f.isReading())
	{
		// The read path below takes the count and the slots one by one instead, so that it can
		// check them; it has to keep matching what this call writes.
		f.serialCont(_MeshVector);
		return;
	}

	sint32 count;
	f.serial(count);
	if (count < 0)
		throw EInvalidDataStream(f, "Negative multi-LOD slot count");
	// A slot takes at least 30 bytes, so a count of 1000 needs 30000 bytes left in the stream. The
	// product is formed in 64 bits and capped, as a large count would wrap in 32 and pass the
	// check.
	f.checkAvailableSize(uint32(std::min<uint64>(uint64(count) * MinSlotBytes, 0xffffffffu)));
	// The slots are read into a local vector and swapped in at the end. If anything throws, the
	// mesh keeps its previous slots and the local ones free their geometry.
	std::vector<CMeshSlot> slots;
	for (sint32 i = 0; i < count; ++i)
	{
		slots.emplace_back();
		slots.back().serial(f);
		IMeshGeom* geom = slots.back().MeshGeom;
		// Each slot deletes its geometry, so one shared by two slots would be deleted twice. Null
		// geometries may repeat.
		for (sint32 j = 0; geom && j < i; ++j)
			if (slots[size_t(j)].MeshGeom == geom)
			{
				// Owned by the earlier slot.
				slots.back().MeshGeom = nullptr;
				// The pointer was cleared just before, so unwinding deletes the geometry once,
				// through the earlier slot.
				throw EInvalidDataStream(f, "A multi-LOD slot geometry is stored twice");
			}
	}
	// A pass may only name a material of the mesh.
	for (const CMeshSlot& slot : slots)
	{
		// The materials were read with the mesh base, so every pass can be checked here, before
		// drawing uses its id as an index.
		if (auto* plain = dynamic_cast<const CMeshGeom*>(slot.MeshGeom))
		{
			for (uint mb = 0; mb < plain->getNbMatrixBlock(); ++mb)
				for (uint pass = 0; pass < plain->getNbRdrPass(mb); ++pass)
					if (plain->getRdrPassMaterial(mb, pass) >= _Materials.size())
						throw EInvalidDataStream(f, "Multi-LOD pass uses a material the mesh lacks");
		}
		else if (auto* mrm = dynamic_cast<const CMeshMRMGeom*>(slot.MeshGeom))
		{
			for (uint32 lod = 0; lod < mrm->getNbLod(); ++lod)
				for (uint32 pass = 0; pass < mrm->getNbRdrPass(lod); ++pass)
					if (mrm->getRdrPassMaterial(lod, pass) >= _Materials.size())
						throw EInvalidDataStream(f, "Multi-LOD pass uses a material the mesh lacks");
		}
	}
	// As the build: a coarse slot keeps a plain geometry only.
	for (CMeshSlot& slot : slots)
		if ((slot.Flags & CMeshSlot::CoarseMesh) && slot.MeshGeom && !dynamic_cast<CMeshGeom*>(slot.MeshGeom))
		{
			// Deleted by hand because the slot stays in the vector, now without a geometry.
			delete slot.MeshGeom;
			slot.MeshGeom = nullptr;
		}
	_MeshVector.swap(slots);
	// After the swap, since it works on _MeshVector.
	compileRunTime();
}

// ---------------------------------------------------------------------------------------------
// Instances and drawing

CTransformShape* CMeshMultiLod::createInstance(CScene& scene)
{
	// Creates the instance in the scene and prepares it for every slot, because the displayed slot
	// changes during its life.
	CMeshBaseInstance* model = newMeshInstance(scene, MeshMultiLodInstanceClassId);
	auto* mi = dynamic_cast<CMeshMultiLodInstance*>(model);
	if (!mi)
	{
		// A model of another type is already registered in the scene, so it has to be removed
		// there and not just dropped.
		if (model)
			scene.deleteModel(model);
		return nullptr;
	}
	mi->_LastLodMatrixDate = 0;

	if (CCoarseMeshManager* manager = scene.getCoarseMeshManager())
	{
		// One buffer per instance serves whichever coarse slot is shown, so it is sized for the
		// largest. Coarse slots of 80 and 120 vertices need 120 times the manager's vertex size.
		uint32 maxVertices = 0;
		for (const CMeshSlot& slot : _MeshVector)
			if (slot.Flags & CMeshSlot::CoarseMesh)
				if (auto* geom = dynamic_cast<const CMeshGeom*>(slot.MeshGeom))
					maxVertices = std::max(maxVertices, geom->getVertexBuffer().getNumVertices());
		mi->_CoarseMeshVB.assign(size_t(maxVertices) * manager->getVertexSize(), 0);
	}

	for (CMeshSlot& slot : _MeshVector)
		if (slot.MeshGeom)
			slot.MeshGeom->initInstance(mi);

	// Only the first slot decides the filter type for the whole instance, and a coarse or empty
	// first slot counts as having no vertex program.
	const bool program = !_MeshVector.empty() && !(_MeshVector[0].Flags & CMeshSlot::CoarseMesh) &&
	                     _MeshVector[0].MeshGeom && _MeshVector[0].MeshGeom->hasMeshVertexProgram();
	mi->setRenderFilterType(program ? 0x80 : 0x40);
	return mi;
}

// Draws up to two slots. During a blend both are drawn in the transparent pass with alphas that
// add up to 1: a BlendFactor of 0.3 draws _Lod1 at 0.7 and _Lod0 at 0.3.
void CMeshMultiLod::render(IDriver* drv, CTransformShape* trans, bool passOpaque)
{
	auto* inst = dynamic_cast<CMeshMultiLodInstance*>(trans);
	if (!inst)
		return;
	CScene* scene = inst->getOwnerScene();
	CCoarseMeshManager* manager = scene ? scene->getCoarseMeshManager() : nullptr;
	const size_t numSlots = _MeshVector.size();

	// The test for -1 has to come before the cast to size_t, and the range test covers an instance
	// whose slot index no longer fits the mesh. This slot is drawn first, without depth writes, so
	// it does not hide the one drawn after it.
	if (inst->_Lod1 != -1 && !passOpaque && size_t(inst->_Lod1) < numSlots)
		renderMeshGeom(uint(inst->_Lod1), drv, inst, inst->_PolygonCountLod1, FlagsBlendIn, 1.f - inst->BlendFactor,
		               manager);

	if (inst->_BlendFlags & CMeshMultiLodInstance::Lod0Blend)
	{
		// A fading slot belongs to the transparent pass.
		vxassert(passOpaque==false);
		if (!passOpaque && inst->_Lod0 < numSlots)
			renderMeshGeom(inst->_Lod0, drv, inst, inst->_PolygonCountLod0, FlagsBlendOut, inst->BlendFactor, manager);
		return;
	}
	if (inst->_Lod0 >= numSlots)
		return;
	// A coarse slot that does not fade is collected by the manager with other instances and has a
	// single material, so it is handled once, in the opaque pass.
	if (_MeshVector[inst->_Lod0].Flags & CMeshSlot::CoarseMesh)
	{
		if (passOpaque)
			renderCoarseMesh(inst->_Lod0, drv, inst, manager);
		return;
	}
	renderMeshGeom(inst->_Lod0, drv, inst, inst->_PolygonCountLod0, passOpaque ? FlagsOpaquePass : FlagsTransparentPass,
	               1.f, manager);
}

// Draws one slot with a given alpha. Ordinary geometries do this themselves; a coarse one borrows
// the manager's material for an individual draw, since the shared batch has no alpha per instance.
void CMeshMultiLod::renderMeshGeom(uint slot, IDriver* drv, CMeshMultiLodInstance* trans, float polygonCount,
                                   uint32 rdrFlags, float globalAlpha, CCoarseMeshManager* manager)
{
	CMeshSlot& slotRef = _MeshVector[slot];
	IMeshGeom* geom = slotRef.MeshGeom;
	if (!geom)
		return;
	if (!(slotRef.Flags & CMeshSlot::CoarseMesh))
	{
		geom->render(drv, trans, polygonCount, rdrFlags, globalAlpha);
		return;
	}
	// A coarse slot drawn by itself: only while it fades.
	auto* plain = dynamic_cast<CMeshGeom*>(geom);
	if (!plain || !manager || !drv || !(rdrFlags & IMeshGeom::RdrFlagOpaqueMaterial))
		return;
	// This is the material shared by all coarse meshes. The fade and the instance's lighting are
	// set on it only for this draw and must be restored afterwards, or they would show on the
	// batched meshes.
	CMaterial& material = manager->getMaterial();
	const bool noZWrite = (rdrFlags & IMeshGeom::RdrFlagGlobalAlphaNoZWrite) != 0;
	CGlobalAlphaSetup setup;
	setup.prepareCoarseMaterial(material, drv, trans->getCoarseMeshLighting(), globalAlpha, noZWrite);
	plain->getVertexBufferForWrite().setPreferredMemory(CVertexBuffer::RAMPreferred, false);
	plain->renderSimpleWithMaterial(drv, trans->getWorldMatrix(), material);
	setup.restoreCoarseMaterial(material, drv, noZWrite);
}

// Keeps the instance's coarse vertices up to date in main memory and adds them to the manager's
// batch. Texture coordinates, positions and colours are refreshed separately, each only when its
// own source changed.
void CMeshMultiLod::renderCoarseMesh(uint slot, IDriver* drv, CMeshMultiLodInstance* trans, CCoarseMeshManager* manager)
{
	CScene* scene = trans->getOwnerScene();
	if (!manager || !scene || !(scene->getFilterRenderFlags() & FilterCoarseMesh))
		return;
	CMeshSlot& slotRef = _MeshVector[slot];
	vxassert(slotRef.Flags&CMeshSlot::CoarseMesh);
	auto* geom = dynamic_cast<CMeshGeom*>(slotRef.MeshGeom);
	const uint vertexSize = manager->getVertexSize();
	const CVertexBuffer& managerVB = manager->getVertexBuffer();

	// _LastCoarseMesh names the geometry the instance buffer currently holds. When the slot shows
	// another, the buffer is filled anew; with no vertices or triangles it is set to null and
	// nothing is drawn.
	if (trans->_LastCoarseMesh != geom || !geom)
	{
		const uint32 numVerts = geom ? geom->getVertexBuffer().getNumVertices() : 0;
		if (numVerts == 0 || slotRef.CoarseNumTris == 0)
			trans->_LastCoarseMesh = nullptr;
		else
		{
			vxassert(trans->_CoarseMeshVB.size() >= numVerts*manager->getVertexSize());
			// A manager whose vertices grew since the instance was made: nothing to draw into.
			if (trans->_CoarseMeshVB.size() < size_t(numVerts) * vertexSize)
			{
				trans->_LastCoarseMesh = nullptr;
				return;
			}
			trans->_LastCoarseMesh = geom;
			trans->_LastCoarseMeshNumVertices = numVerts;
			trans->setUVCoarseMesh(*geom, vertexSize, managerVB.getTexCoordOff(0));
			// Setting both dates back lets the position and colour refreshes below run for the new
			// geometry, whose vertices do not match what the buffer held.
			trans->_LastLodMatrixDate = 0;
			trans->_LastLodLightingDate = -256;
		}
	}
	// Beyond this point geom is not null and is the geometry in the buffer, because a null or
	// empty one has cleared the member above.
	if (!trans->_LastCoarseMesh)
		return;

	// Positions are stored already transformed, so they go stale whenever the instance moves.
	// Outside direct matrix mode a change may so far exist only as a touched bit, which is why
	// updateMatrix runs before the date and the matrix are read.
	if (trans->getMatrixDate() > trans->_LastLodMatrixDate ||
	    (trans->getTransformMode() != ITransformable::DirectMatrix && trans->isTouched(ITransformable::SelfTouchedBit)))
	{
		trans->updateMatrix();
		trans->_LastLodMatrixDate = trans->getMatrixDate();
		trans->setPosCoarseMesh(*geom, trans->getMatrix(), vertexSize);
	}

	// Colours are renewed only after the scene's update interval. At date 1000 with an interval of
	// 200 the limit is 800: a colour from 750 is computed again, one from 900 is kept.
	const sint64 lightingDate = scene->getHrcTrav().CurrentDate - sint64(scene->getCoarseMeshLightingUpdate());
	if (trans->_LastLodLightingDate < lightingDate)
	{
		trans->_LastLodLightingDate = scene->getHrcTrav().CurrentDate;
		CRGBA color = trans->getCoarseMeshLighting();
		// The colour is written to the buffer as raw bytes, so red and blue are swapped for a
		// driver that expects the other order.
		if (drv && drv->getVertexColorFormat() == CVertexBuffer::VertexColorBGRA)
			std::swap(color.R, color.B);
		trans->setColorCoarseMesh(color, vertexSize, managerVB.getColorOff());
	}

	const uint8* vertices = trans->_CoarseMeshVB.data();
	const uint16* triangles = slotRef.CoarseTriangles.data();
	if (!manager->addMesh(trans->_LastCoarseMeshNumVertices, vertices, slotRef.CoarseNumTris, triangles))
	{
		// Full: draw what it holds and try once more.
		manager->flushRender(drv);
		manager->addMesh(trans->_LastCoarseMeshNumVertices, vertices, slotRef.CoarseNumTris, triangles);
	}
}

// Follows the slot choice of render step by step, leaving out the alphas, which do not change the
// triangle count.
void CMeshMultiLod::profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, bool passOpaque)
{
	auto* inst = dynamic_cast<CMeshMultiLodInstance*>(trans);
	if (!inst)
		return;
	const size_t numSlots = _MeshVector.size();
	if (inst->_Lod1 != -1 && !passOpaque && size_t(inst->_Lod1) < numSlots)
		profileMeshGeom(uint(inst->_Lod1), rdrTrav, inst, inst->_PolygonCountLod1, FlagsBlendIn);
	if (inst->_BlendFlags & CMeshMultiLodInstance::Lod0Blend)
	{
		vxassert(passOpaque==false);
		if (!passOpaque && inst->_Lod0 < numSlots)
			profileMeshGeom(inst->_Lod0, rdrTrav, inst, inst->_PolygonCountLod0, FlagsBlendOut);
		return;
	}
	// A coarse slot that does not fade is drawn through the manager's batch, so it is not counted
	// for the single instance.
	if (inst->_Lod0 >= numSlots || (_MeshVector[inst->_Lod0].Flags & CMeshSlot::CoarseMesh))
		return;
	profileMeshGeom(inst->_Lod0, rdrTrav, inst, inst->_PolygonCountLod0,
	                passOpaque ? FlagsOpaquePass : FlagsTransparentPass);
}

void CMeshMultiLod::profileMeshGeom(uint slot, CRenderTrav* rdrTrav, CMeshMultiLodInstance* trans, float polygonCount,
                                    uint32 rdrFlags)
{
	const CMeshSlot& slotRef = _MeshVector[slot];
	if (!slotRef.MeshGeom)
		return;
	// The same condition as in renderMeshGeom: a fading coarse slot is drawn only when opaque
	// materials are asked for, so only then does it count.
	if ((slotRef.Flags & CMeshSlot::CoarseMesh) && !(rdrFlags & IMeshGeom::RdrFlagOpaqueMaterial))
		return;
	slotRef.MeshGeom->profileSceneRender(rdrTrav, trans, polygonCount, rdrFlags);
}

} // namespace VX3D
