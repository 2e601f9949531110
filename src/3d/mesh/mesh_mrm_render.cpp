// Drawing of MRM geometries: LOD choice, geomorphs, the normal path, clipping, the render
// profile, the mesh-block operations and the extraction of one LOD as triangles.
#include <cmath>
#include <cstring>

#include "vyx/3d/driver.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

void blendFloats(const uint8* start, const uint8* end, uint8* dst, uint count, float a, float b)
{
	float s[4], e[4], o[4];
	std::memcpy(s, start, count * 4);
	std::memcpy(e, end, count * 4);
	for (uint i = 0; i < count; ++i)
		o[i] = a * s[i] + b * e[i];
	std::memcpy(dst, o, count * 4);
}

// Blends one colour of four bytes with a weight from 0 to 256. End goes in first and start second,
// matching the float blend where alpha weighs the start. Exchanging them would make colours morph
// against the positions.
void blendColor(const uint8* start, const uint8* end, uint8* dst, uint a256)
{
	CRGBA s, e, o;
	std::memcpy(&s, start, 4);
	std::memcpy(&e, end, 4);
	o.blend(e, s, a256);
	std::memcpy(dst, &o, 4);
}

} // namespace

// Passes the number of loaded LODs along with the total, so that a partly streamed geometry can be
// drawn.
uint32 CMeshMRMGeom::chooseLod(float levelDetail, float& alphaLod) const
{
	return chooseMRMLod(uint32(_Lods.size()), _NumLodLoaded, levelDetail, alphaLod);
}

void CMeshMRMGeom::applyGeomorph(std::vector<CMRMGeomorph>& geoms, float alphaLod)
{
	applyGeomorphWithVBHardPtr(geoms, alphaLod, nullptr);
}

// Writes the blend of Start and End for geomorph k into vertex slot k, so the first geoms.size()
// vertices of the target are overwritten on each call. Sources are always read from _VBufferFinal.
// The target is vbDst, which must have the same vertex layout and room for every geomorph, or the
// buffer itself when vbDst is null.
void CMeshMRMGeom::applyGeomorphWithVBHardPtr(std::vector<CMRMGeomorph>& geoms, float alphaLod, uint8* vbDst)
{
	if (geoms.empty())
		return;
	float alpha = alphaLod;
	if (alpha < 0.f)
		alpha = 0.f;
	if (alpha > 1.f)
		alpha = 1.f;
	// Alpha is clamped first, so the two weights stay within 0 and 1 and add up to 1. An alpha of
	// 1 gives Start and 0 gives End.
	const float beta = 1.f - alpha;

	const uint32 flags = _VBufferFinal.getVertexFormat();
	vxassertmsg(flags & CVertexBuffer::PositionFlag, ("flags & CVertexBuffer::PositionFlag"));
	const uint32 numVerts = _VBufferFinal.getNumVertices();
	if (!(flags & CVertexBuffer::PositionFlag) || numVerts == 0)
		return;
	// Every geomorph reads two vertices of the buffer and writes vertex k.
	for (size_t k = 0; k < geoms.size(); ++k)
		if (geoms[k].Start >= numVerts || geoms[k].End >= numVerts || (!vbDst && k >= numVerts))
			return;

	CVertexBufferReadWrite vba;
	_VBufferFinal.lock(vba);
	uint8* base = static_cast<uint8*>(vba.getVertexCoordPointer());
	const uint32 vertexSize = _VBufferFinal.getVertexSize();
	uint8* dst = vbDst ? vbDst : base;

	const uint32 fastFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag;
	// The common layout has its own loop. The type of the texture coordinates is tested as well,
	// because the flags alone do not tell two floats from three.
	if (flags == fastFlags && _VBufferFinal.getValueType(CVertexBuffer::TexCoord0) == CVertexBuffer::Float2)
	{
		applyGeomorphPosNormalUV0(geoms, base, dst, vertexSize, alpha, beta);
		return;
	}

	// Component offsets, computed once.
	struct CPart
	{
		uint32 Offset;
		uint Floats; // 0: a colour
	};
	CPart parts[CVertexBuffer::NumValue];
	uint numParts = 0;
	parts[numParts++] = {_VBufferFinal.getValueOffEx(CVertexBuffer::Position), 3};
	if (flags & CVertexBuffer::NormalFlag)
		parts[numParts++] = {_VBufferFinal.getValueOffEx(CVertexBuffer::Normal), 3};
	for (uint t = 0; t < 8; ++t)
	{
		const auto value = CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + t);
		if (_VBufferFinal.hasValueEx(value))
			parts[numParts++] = {_VBufferFinal.getValueOffEx(value),
			                     _VBufferFinal.getValueType(value) == CVertexBuffer::Float3 ? 3u : 2u};
	}
	if (flags & CVertexBuffer::PrimaryColorFlag)
		parts[numParts++] = {_VBufferFinal.getValueOffEx(CVertexBuffer::PrimaryColor), 0};
	if (flags & CVertexBuffer::SecondaryColorFlag)
		parts[numParts++] = {_VBufferFinal.getValueOffEx(CVertexBuffer::SecondaryColor), 0};
	// The same weight in 256 steps for colours, rounded down: 0.3 gives 76 and 1.0 gives 256.
	uint a256 = uint(alpha * 256);
	if (a256 > 256)
		a256 = 256;

	// The target advances one vertex per geomorph, while the sources are found by index and may
	// lie anywhere in the buffer.
	for (size_t k = 0; k < geoms.size(); ++k, dst += vertexSize)
	{
		const uint8* start = base + size_t(geoms[k].Start) * vertexSize;
		const uint8* end = base + size_t(geoms[k].End) * vertexSize;
		for (uint p = 0; p < numParts; ++p)
		{
			const CPart& part = parts[p];
			if (part.Floats)
				blendFloats(start + part.Offset, end + part.Offset, dst + part.Offset, part.Floats, alpha, beta);
			else
				blendColor(start + part.Offset, end + part.Offset, dst + part.Offset, a256);
		}
	}
}

// Uses the box of the whole geometry, not of one LOD. _PreciseClipping is set by compileRunTime
// for boxes with a large radius.
bool CMeshMRMGeom::clip(const std::vector<CPlane>& pyramid, const CMatrix& worldMatrix)
{
	return clipMeshBox(_BBox, _PreciseClipping, pyramid, worldMatrix);
}

float CMeshMRMGeom::getNumTriangles(float distance)
{
	return _LevelDetail.getNumTriangles(distance);
}

// Draws one instance without skinning. The steps write into the shared buffer in a fixed order:
// blend shapes, then the restored skin vertices, then geomorphs, which read what the earlier steps
// left. A skinned instance bound to a skeleton must not come here, as the assertion states.
void CMeshMRMGeom::render(IDriver* drv, CTransformShape* trans, float polygonCount, uint32 rdrFlags, float globalAlpha)
{
	vxassert(drv);
	auto* mi = dynamic_cast<CMeshBaseInstance*>(trans);
	if (!drv || !mi || _Lods.empty() || _NumLodLoaded == 0)
		return;
	float alphaLod;
	const uint32 lodId = chooseLod(_LevelDetail.getLevelDetailFromPolyCount(polygonCount), alphaLod);
	CLod& lod = _Lods[lodId];
	if (lod.RdrPasses.empty())
		return;
	CSkeletonModel* skeleton = mi->getFatherSkeletonModel();
	vxassert(!(_Skinned && mi->getStateFlag(CTransform::IsSkinned) && skeleton));
	HTIMER_SCOPE("VX3D_MeshMRMGeom_RenderNormal");

	// The morpher gets the tangent copies only when the vertex program needs them, since they are
	// not kept otherwise.
	const bool useTangentSpace = _MeshVertexProgram && _MeshVertexProgram->needTangentSpace();
	if (!_MeshMorpher.BlendShapes.empty())
	{
		if (_Skinned)
		{
			_MeshMorpher.setSkinnedBuffers(&_VBufferOriginal, &_VBufferFinal, useTangentSpace, &_OriginalSkinVertices,
			                               &_OriginalSkinNormals, useTangentSpace ? &_OriginalTGSpace : nullptr, false);
			_MeshMorpher.updateSkinned(&mi->_AnimatedMorphFactors);
		}
		else
		{
			_MeshMorpher.setBuffers(&_VBufferOriginal, &_VBufferFinal, useTangentSpace);
			_MeshMorpher.update(&mi->_AnimatedMorphFactors);
		}
	}
	// The buffer may still hold vertices skinned for another instance. They have to be put back
	// before the geomorphs, which would otherwise blend skinned positions.
	if (_Skinned && !lod.OriginalSkinRestored)
		restoreOriginalSkinPart(lod);

	drv->setupModelMatrix(mi->getWorldMatrix());
	// LOD 0 is the coarsest and has nothing below it to morph towards.
	if (lodId > 0)
		applyGeomorph(lod.Geomorphs, alphaLod);

	// The previous state is put back at the end. A return added in between would leave
	// normalisation switched on for later draws.
	const bool bkupNormalize = drv->isNormalizeEnabled();
	drv->enableNormalize(true);
	CScene* scene = mi->getOwnerScene();
	bool useVP = false;
	// begin may refuse, and then the passes are drawn without the program and end is not called.
	// The camera falls back to the origin when the instance has no scene.
	if (_MeshVertexProgram)
		useVP = _MeshVertexProgram->begin(drv, scene, mi, mi->getWorldMatrix().inverted(),
		                                  scene ? scene->getRenderTrav().CamPos : CVector::Zero);

	drv->activeVertexBuffer(_VBufferFinal);
	const CPassDraw draw =
	    passDraw(drv, scene, &_VBufferFinal, useVP ? _MeshVertexProgram.getPtr() : nullptr, rdrFlags, globalAlpha);
	// Passes without a material, or whose material does not match rdrFlags, are skipped. The same
	// selection is made in profileSceneRender.
	for (CRdrPass& pass : lod.RdrPasses)
	{
		CMaterial* m = instanceMaterial(mi, pass.MaterialId);
		if (m && passSelected(*m, rdrFlags))
			drawPass(draw, *m, pass.PBlock);
	}
	if (useVP)
		_MeshVertexProgram->end(drv);
	drv->enableNormalize(bkupNormalize);
}

// Counts the triangles that render would draw for the same arguments. It repeats the LOD choice
// and the pass selection, so a change to either in render belongs here as well.
void CMeshMRMGeom::profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, float polygonCount, uint32 rdrFlags)
{
	auto* mi = dynamic_cast<CMeshBaseInstance*>(trans);
	if (!rdrTrav || !mi || _Lods.empty() || _NumLodLoaded == 0)
		return;
	float alphaLod;
	const uint32 lodId = chooseLod(_LevelDetail.getLevelDetailFromPolyCount(polygonCount), alphaLod);
	uint32 triCount = 0;
	for (const CRdrPass& pass : _Lods[lodId].RdrPasses)
	{
		const CMaterial* m = instanceMaterial(mi, pass.MaterialId);
		if (m && passSelected(*m, rdrFlags))
			triCount += pass.PBlock.getNumIndexes() / 3;
	}
	if (triCount)
		addProfile(rdrTrav->MeshProfile, _VBufferFinal, triCount, rdrFlags);
}

// Refers to the LOD chosen by the last activeInstance, so the answer holds only for that instance.
uint CMeshMRMGeom::getNumRdrPassesForInstance(CMeshBaseInstance* /* inst */) const
{
	return _MBRCurrentLodId < _Lods.size() ? uint(_Lods[_MBRCurrentLodId].RdrPasses.size()) : 0;
}

// Starts a block of instances, followed by activeInstance and renderPass for each of them and by
// endMesh. With the vertex heap this geometry's own buffer is not activated.
void CMeshMRMGeom::beginMesh(CMeshBlockRenderContext& rdrCtx)
{
	if (_Lods.empty())
		return;
	if (!rdrCtx.RenderThroughVBHeap)
		rdrCtx.Driver->activeVertexBuffer(_VBufferFinal);
	// Kept in a member because endMesh restores it in another call. Blocks of the same geometry
	// must therefore not be nested.
	_MBRBkupNormalize = rdrCtx.Driver->isNormalizeEnabled();
	rdrCtx.Driver->enableNormalize(true);
}

// Chooses the LOD for one instance and prepares its geomorphs, matrix and lights. The LOD is
// stored in the geometry, not the instance, so the passes of one instance have to be drawn before
// the next one is activated.
void CMeshMRMGeom::activeInstance(CMeshBlockRenderContext& rdrCtx, CMeshBaseInstance* inst, float polygonCount,
                                  void* vbDst)
{
	HTIMER_SCOPE("VX3D_MeshMRMGeom_RenderNormal");
	if (_Lods.empty() || _NumLodLoaded == 0 || !inst)
		return;
	float alphaLod;
	_MBRCurrentLodId = chooseLod(_LevelDetail.getLevelDetailFromPolyCount(polygonCount), alphaLod);
	if (_MBRCurrentLodId > 0)
	{
		CLod& lod = _Lods[_MBRCurrentLodId];
		if (rdrCtx.RenderThroughVBHeap)
		{
			// In heap mode the result goes straight into the heap at vbDst. With a null pointer
			// the geomorphs are left out and _VBufferFinal is not touched.
			if (vbDst)
				applyGeomorphWithVBHardPtr(lod.Geomorphs, alphaLod, static_cast<uint8*>(vbDst));
		}
		else
			applyGeomorph(lod.Geomorphs, alphaLod);
	}
	rdrCtx.Driver->setupModelMatrix(inst->getWorldMatrix());
	inst->changeLightSetup(rdrCtx.RenderTrav);
}

// Draws one pass of the current LOD. Pass numbers count all passes, so a pass without a material
// or with a blended one keeps its number and draws nothing.
void CMeshMRMGeom::renderPass(CMeshBlockRenderContext& rdrCtx, CMeshBaseInstance* inst, float /* polygonCount */,
                              uint rdrPass)
{
	if (_Lods.empty() || _MBRCurrentLodId >= _Lods.size())
		return;
	CLod& lod = _Lods[_MBRCurrentLodId];
	if (rdrPass >= lod.RdrPasses.size())
		return;
	CRdrPass& pass = lod.RdrPasses[rdrPass];
	CMaterial* m = instanceMaterial(inst, pass.MaterialId);
	if (!m || m->getBlend())
		return;
	// Heap indices refer to vertices in the shared heap and the others to this geometry's buffer,
	// so the choice has to follow the one made in beginMesh.
	CIndexBuffer& ib = rdrCtx.RenderThroughVBHeap ? pass.VBHeapPBlock : pass.PBlock;
	rdrCtx.Driver->activeIndexBuffer(ib);
	rdrCtx.Driver->renderTriangles(*m, 0, ib.getNumIndexes() / 3);
}

void CMeshMRMGeom::endMesh(CMeshBlockRenderContext& rdrCtx)
{
	if (_Lods.empty())
		return;
	rdrCtx.Driver->enableNormalize(_MBRBkupNormalize);
}

// Both outputs are filled even when the result is false, which means that block rendering is not
// supported.
bool CMeshMRMGeom::getVBHeapInfo(uint& vertexFormat, uint& numVertices)
{
	vertexFormat = _VBufferFinal.getVertexFormat();
	numVertices = _VBufferFinal.getNumVertices();
	return _SupportMeshBlockRendering;
}

// Copies all vertices to dst and prepares heap indices for every LOD, so that switching LODs needs
// no new copy. dst needs room for the vertex count times the vertex size.
void CMeshMRMGeom::computeMeshVBHeap(void* dst, uint indexStart)
{
	if (!dst)
		return;
	{
		CVertexBufferRead vba;
		_VBufferFinal.lock(vba);
		if (_VBufferFinal.getNumVertices())
			std::memcpy(dst, vba.getVertexCoordPointer(),
			            size_t(_VBufferFinal.getNumVertices()) * _VBufferFinal.getVertexSize());
	}
	// The heap indices are 32-bit, whatever the width of the passes.
	for (CLod& lod : _Lods)
		for (CRdrPass& pass : lod.RdrPasses)
			copyHeapIndices(pass.PBlock, pass.VBHeapPBlock, indexStart);
}

// Extracts one LOD as plain triangles with compact vertices, without geomorph slots. With two
// geomorphs ending at 5 and 7 and vertices 5, 6 and 7 in use, the output has three vertices
// numbered 0, 1 and 2, and the triangle 1, 6, 5 becomes 2, 1, 0.
bool CMeshMRMGeom::buildGeometryForLod(uint32 lodId, std::vector<CVector>& vertices, std::vector<uint32>& triangles)
{
	// Resident buffers are refused, as are resident index buffers below. These early exits leave
	// the caller's vectors untouched, while later failures leave them empty.
	if (lodId >= _Lods.size() || _VBufferFinal.isResident())
		return false;
	const CLod& lod = _Lods[lodId];
	for (const CRdrPass& pass : lod.RdrPasses)
		if (pass.PBlock.isResident())
			return false;
	vertices.clear();
	triangles.clear();
	const uint32 numVerts = _VBufferFinal.getNumVertices();
	// One entry per buffer vertex, where -1 means unused. It first only marks vertices and later
	// holds their output index.
	std::vector<sint32> remap(numVerts, -1);

	uint32 numTotalIndices = 0;
	for (const CRdrPass& pass : lod.RdrPasses)
	{
		bool inRange = true;
		forEachIndex(pass.PBlock,
		             [&](uint32 idx)
		             {
			             if (idx < numVerts)
				             remap[idx] = sint32(idx);
			             else
				             inRange = false;
		             });
		if (!inRange)
			return false;
		numTotalIndices += pass.PBlock.getNumIndexes();
	}
	const uint32 numGeoms = uint32(lod.Geomorphs.size());
	for (uint32 k = 0; k < numGeoms; ++k)
	{
		const uint32 end = lod.Geomorphs[k].End;
		// Targets lie past the geomorph slots.
		if (k >= numVerts || end >= numVerts || end < numGeoms)
			return false;
		// The End is marked as well, since the triangles may name only the slot and the End still
		// has to be written out.
		remap[k] = sint32(end);
		remap[end] = sint32(end);
	}
	if (numTotalIndices == 0)
		return false;
	uint32 numUsedVertices = 0;
	// Starts past the slots because their contents depend on the last geomorph applied and are not
	// real vertices.
	for (uint32 v = numGeoms; v < numVerts; ++v)
		if (remap[v] >= 0)
			++numUsedVertices;
	if (numUsedVertices == 0)
		return false;

	{
		CVertexBufferRead vba;
		_VBufferFinal.lock(vba);
		vertices.reserve(numUsedVertices);
		for (uint32 v = numGeoms; v < numVerts; ++v)
			if (remap[v] >= 0)
			{
				CVector p;
				std::memcpy(&p, vba.getVertexCoordPointer(v), sizeof(CVector));
				// From here on the entry holds the output index. The slots can take theirs only
				// after this loop, when every End has its number.
				remap[v] = sint32(vertices.size());
				vertices.push_back(p);
			}
	}
	vxassert(vertices.size() == numUsedVertices);
	// A geomorph vertex collapses onto its End.
	for (uint32 k = 0; k < numGeoms; ++k)
		remap[k] = remap[lod.Geomorphs[k].End];

	triangles.reserve(numTotalIndices);
	for (const CRdrPass& pass : lod.RdrPasses)
		forEachIndex(pass.PBlock,
		             [&](uint32 idx)
		             {
			             const sint32 out = remap[idx];
			             vxassertmsg(out >= 0 && uint32(out) < vertices.size(), ("remapedIdx<vertices.size()"));
			             triangles.push_back(out >= 0 ? uint32(out) : 0);
		             });
	vxassert(triangles.size() == numTotalIndices);
	return true;
}

} // namespace VX3D
