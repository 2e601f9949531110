// Drawing of plain geometries: clipping, the normal and skinned paths, the mesh-block
// operations, the vertex-heap copy and the render profile.
#include <cmath>
#include <cstring>

#include "vyx/3d/driver.h"
#include "vyx/3d/global_alpha_setup.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Shared by every geometry

bool IMeshGeom::clipMeshBox(const CAABBoxExt& box, bool preciseClipping, const std::vector<CPlane>& pyramid,
                            const CMatrix& worldMatrix)
{
	// The cheap test comes first: the box's bounding sphere, moved to world space, is outside as
	// soon as its centre lies farther than its radius in front of one plane. This takes the
	// pyramid's planes to have unit normals.
	CBSphere localSphere(box.getCenter(), box.RadiusMax);
	CBSphere worldSphere;
	localSphere.applyTransform(worldMatrix, worldSphere);
	for (const CPlane& plane : pyramid)
		if (plane * worldSphere.Center > worldSphere.Radius)
			return false;
	if (!preciseClipping)
		return true;
	for (const CPlane& plane : pyramid)
	{
		// Brings the world-space plane into mesh space, so the box can be tested there without
		// being transformed.
		CPlane local = plane * worldMatrix;
		// Scale in the world matrix stretches the normal: a uniform scale of 2 makes its length 2.
		// Dividing all four terms restores true distances, and a zero normal is left alone to
		// avoid dividing by zero.
		const float len = std::sqrt(local.a * local.a + local.b * local.b + local.c * local.c);
		if (len > 0)
		{
			local.a /= len;
			local.b /= len;
			local.c /= len;
			local.d /= len;
		}
		if (!box.clipBack(local))
			return false;
	}
	return true;
}

// Starts from a point at the first vertex and grows. Points (1,0,0) and (3,0,0) give centre
// (2,0,0) and half size (1,0,0). An empty list trips the assertion and yields a default box.
CAABBoxExt IMeshGeom::makeBBox(const std::vector<CVector>& vertices)
{
	vxassertmsg(!vertices.empty(), ("Vertices.size()"));
	CAABBox box;
	if (!vertices.empty())
	{
		box.setCenter(vertices[0]);
		box.setHalfSize(CVector::Zero);
		for (const CVector& v : vertices)
			box.extend(v);
	}
	return CAABBoxExt(box);
}

// An id beyond the table or mapped to a negative value is left as it is.
void IMeshGeom::remapMaterialId(uint32& materialId, const std::vector<sint32>& remap)
{
	const bool known = materialId < remap.size() && remap[materialId] >= 0;
	vxassertmsg(known, ("remap[matId]>=0"));
	if (known)
		materialId = uint32(remap[materialId]);
}

// Numbers bones in the order they are first met, keeping _Names in step with the numbers. Build
// ids 7, 3, 7 return 0, 1, 0, and _Names holds the names of 7 and 3.
uint32 IMeshGeom::CBoneCompaction::compact(uint32 buildId)
{
	auto it = _Remap.find(buildId);
	if (it != _Remap.end())
		return it->second;
	vxassertmsg(buildId < _BuildNames.size(), ("vertices[vert].Matrices[weight]<m.BonesNames.size()"));
	const uint32 index = uint32(_Names.size());
	_Remap.emplace(buildId, index);
	// An unknown id still gets an entry, with an empty name, so later indices keep matching their
	// names.
	_Names.push_back(buildId < _BuildNames.size() ? _BuildNames[buildId] : std::string());
	return index;
}

// Looks up without adding, so a bone that compact() has not met gives -1.
sint32 IMeshGeom::CBoneCompaction::find(uint32 buildId) const
{
	auto it = _Remap.find(buildId);
	return it == _Remap.end() ? -1 : sint32(it->second);
}

// A blended material answers to the transparent flag and any other to the opaque flag. With both
// flags set every pass is drawn, and with neither set none is.
bool IMeshGeom::passSelected(const CMaterial& material, uint32 rdrFlags)
{
	return material.getBlend() ? (rdrFlags & RdrFlagTransparentMaterial) != 0 : (rdrFlags & RdrFlagOpaqueMaterial) != 0;
}

CMaterial* IMeshGeom::instanceMaterial(CMeshBaseInstance* mi, uint32 materialId)
{
	// A pass naming a material the instance lacks is never drawn.
	if (!mi || materialId >= mi->Materials.size())
		return nullptr;
	return &mi->Materials[materialId];
}

IMeshGeom::CPassDraw IMeshGeom::passDraw(IDriver* drv, CScene* scene, CVertexBuffer* vb, IMeshVertexProgram* program,
                                         uint32 rdrFlags, float globalAlpha)
{
	CPassDraw d;
	d.Driver = drv;
	d.Scene = scene;
	d.VB = vb;
	d.Program = program;
	d.GlobalAlpha = (rdrFlags & RdrFlagGlobalAlpha) != 0;
	d.NoZWrite = (rdrFlags & RdrFlagGlobalAlphaNoZWrite) != 0;
	d.Alpha = globalAlpha;
	// Maps alpha 0 to 1 onto 0 to 255, rounding down: 0.5 * 255 = 127.5 gives 127. Values outside
	// that range don't fit the byte.
	d.AlphaInt = uint8(sint(std::floor(globalAlpha * 255.0)));
	return d;
}

// Draws one pass under the settings gathered by passDraw(). The order counts: the alpha change
// comes before the vertex program looks at the material, and the restore comes after the triangles
// are sent. The material belongs to the instance, so a change left in place would show in later
// draws.
void IMeshGeom::drawPass(const CPassDraw& d, CMaterial& m, CIndexBuffer& ib)
{
	CGlobalAlphaSetup alphaSetup;
	if (d.GlobalAlpha)
		alphaSetup.prepareMaterial(m, d.Driver, d.Alpha, d.AlphaInt, d.NoZWrite);
	if (d.Program)
		d.Program->setupForMaterial(m, d.Driver, d.Scene, d.VB);
	d.Driver->activeIndexBuffer(ib);
	d.Driver->renderTriangles(m, 0, ib.getNumIndexes() / 3);
	if (d.GlobalAlpha)
		alphaSetup.restoreMaterial(m, d.Driver, d.NoZWrite);
}

void IMeshGeom::addProfile(CMeshRenderProfile& profile, const CVertexBuffer& vb, uint32 triCount, uint32 rdrFlags)
{
	addProfile(profile, vb.getVertexFormat(), vb.getPreferredMemory() != CVertexBuffer::RAMPreferred, triCount,
	           rdrFlags);
}

void IMeshGeom::addProfile(CMeshRenderProfile& profile, uint32 vertexFormat, bool hardBuffer, uint32 triCount,
                           uint32 rdrFlags)
{
	profile.TrianglesPerFormat[vertexFormat] += triCount;
	if (hardBuffer)
		++profile.NumMeshRdrHard;
	else
		++profile.NumMeshRdrStd;
	// Transparent passes count as normal rendering even on a geometry that supports mesh blocks,
	// because renderPass() skips blended materials.
	if (!supportMeshBlockRendering() || (rdrFlags & RdrFlagTransparentMaterial))
	{
		++profile.NumMeshRdrNormal;
		profile.NumFaceRdrNormal += triCount;
	}
	else if (_MeshVBHeapId)
	{
		++profile.NumMeshRdrBlockWithVBHeap;
		profile.NumFaceRdrBlockWithVBHeap += triCount;
	}
	else
	{
		++profile.NumMeshRdrBlock;
		profile.NumFaceRdrBlock += triCount;
	}
}

// Copies indices while shifting them to where this geometry's vertices start in the heap: index 3
// with a start of 1000 becomes 1003. The result has 32 bits because a shifted index can exceed
// 65535, as 100 + 65500 does.
void IMeshGeom::copyHeapIndices(const CIndexBuffer& src, CIndexBuffer& dst, uint indexStart)
{
	dst.setFormat(CIndexBuffer::Indices32);
	dst.setNumIndexes(src.getNumIndexes());
	const uint32 n = src.getNumIndexes();
	if (n == 0)
		return;
	CIndexBufferRead ibaRead;
	src.lock(ibaRead);
	CIndexBufferReadWrite ibaWrite;
	dst.lock(ibaWrite);
	vxassert(ibaWrite.getIndexNumBytes() == sizeof(uint32));
	const uint8* in = static_cast<const uint8*>(ibaRead.getPtr());
	uint8* out = static_cast<uint8*>(ibaWrite.getPtr());
	// The source may hold either width, so its elements are stepped by 2 or 4 bytes and widened
	// before the shift.
	const bool wide = ibaRead.getIndexNumBytes() == 4;
	for (uint32 k = 0; k < n; ++k)
	{
		uint32 index;
		if (wide)
			std::memcpy(&index, in + 4 * size_t(k), 4);
		else
		{
			uint16 small;
			std::memcpy(&small, in + 2 * size_t(k), 2);
			index = small;
		}
		index += indexStart;
		std::memcpy(out + 4 * size_t(k), &index, 4);
	}
}

// ---------------------------------------------------------------------------------------------
// CMeshGeom

bool CMeshGeom::clip(const std::vector<CPlane>& pyramid, const CMatrix& worldMatrix)
{
	return clipMeshBox(_BBox, _PreciseClipping, pyramid, worldMatrix);
}

// Draws the mesh with the instance's own matrix, not deformed by a skeleton. A skinned mesh may
// come here too as long as it is not bound to one; a bound instance belongs to renderSkin().
void CMeshGeom::render(IDriver* drv, CTransformShape* trans, float /* polygonCount */, uint32 rdrFlags,
                       float globalAlpha)
{
	vxassert(drv);
	auto* mi = dynamic_cast<CMeshBaseInstance*>(trans);
	if (!drv || !mi)
		return;
	if (drv->slowVBHardUnlock())
		_VBuffer.setPreferredMemory(CVertexBuffer::RAMPreferred, false);
	CSkeletonModel* skeleton = mi->getFatherSkeletonModel();
	vxassert(!(_Skinned && mi->getStateFlag(CTransform::IsSkinned) && skeleton));

	const bool useTangentSpace = _MeshVertexProgram && _MeshVertexProgram->needTangentSpace();
	HTIMER_SCOPE("VX3D_MeshGeom_RenderNormal");

	if (!_MeshMorpher->BlendShapes.empty())
	{
		// The skinned variant also receives the saved bind-pose arrays, while the plain one works
		// from the original buffer to the drawn one. Tangent space is included only if the vertex
		// program asks for it.
		if (_Skinned)
		{
			_MeshMorpher->setSkinnedBuffers(&_VBufferOriginal, &_VBuffer, useTangentSpace, &_OriginalSkinVertices,
			                                &_OriginalSkinNormals, useTangentSpace ? &_OriginalTGSpace : nullptr,
			                                false);
			_MeshMorpher->updateSkinned(&mi->_AnimatedMorphFactors);
		}
		else
		{
			_MeshMorpher->setBuffers(&_VBufferOriginal, &_VBuffer, useTangentSpace);
			_MeshMorpher->update(&mi->_AnimatedMorphFactors);
		}
	}

	drv->setupModelMatrix(mi->getWorldMatrix());
	// Skinning rewrites the vertices in place, so the bind pose has to be back before the buffer
	// is activated below.
	if (_Skinned && !_OriginalSkinRestored)
		restoreOriginalSkinVertices();

	CScene* scene = mi->getOwnerScene();
	bool useVP = false;
	if (_MeshVertexProgram)
	{
		// A mesh outside any scene has no camera to ask, so the origin stands in.
		const CVector viewer = scene ? scene->getRenderTrav().CamPos : CVector::Zero;
		useVP = _MeshVertexProgram->begin(drv, scene, mi, mi->getWorldMatrix().inverted(), viewer);
		if (!useVP && !mi->_WindTreeFallbackDone)
		{
			// A tree whose wind program cannot run is lit by the fixed pipeline instead.
			if (_MeshVertexProgram->getClassName() == "CMeshVPWindTree")
				for (CMatrixBlock& mb : _MatrixBlocks)
					for (CRdrPass& pass : mb.RdrPass)
						if (CMaterial* m = instanceMaterial(mi, pass.MaterialId))
							m->setLighting(true, m->getEmissive(), m->getAmbient(), m->getDiffuse(), m->getSpecular(),
							               10.f);
			// Set for each instance after its first failed begin(), whatever the program's class.
			// The materials belong to the instance and keep the new lighting, so the change is
			// made once.
			mi->_WindTreeFallbackDone = true;
		}
	}

	drv->activeVertexBuffer(_VBuffer);
	const CPassDraw draw =
	    passDraw(drv, scene, &_VBuffer, useVP ? _MeshVertexProgram.getPtr() : nullptr, rdrFlags, globalAlpha);
	for (CMatrixBlock& mb : _MatrixBlocks)
		for (CRdrPass& pass : mb.RdrPass)
		{
			// Null when the instance has no such material, in which case the pass is skipped.
			CMaterial* m = instanceMaterial(mi, pass.MaterialId);
			if (m && passSelected(*m, rdrFlags))
				drawPass(draw, *m, pass.PBlock);
		}
	// end() pairs with a begin() that returned true; after a failed begin() the passes were drawn
	// without the program.
	if (useVP)
		_MeshVertexProgram->end(drv);
}

void CMeshGeom::renderSkin(CTransformShape* trans, float /* alphaMRM */)
{
	auto* mi = dynamic_cast<CMeshBaseInstance*>(trans);
	CScene* scene = mi ? mi->getOwnerScene() : nullptr;
	IDriver* drv = scene ? scene->getRenderTrav().getDriver() : nullptr;
	vxassert(drv);
	// A driver can be reached only through a scene, and a scene only through an instance, so this
	// one test covers all three pointers.
	if (!drv)
		return;
	CSkeletonModel* skeleton = mi->getFatherSkeletonModel();
	vxassert(_Skinned && mi->getStateFlag(CTransform::IsSkinned) && skeleton);
	if (!_Skinned || !skeleton)
		return;

	const bool useTangentSpace = _MeshVertexProgram && _MeshVertexProgram->needTangentSpace();
	HTIMER_SCOPE("VX3D_MeshGeom_RenderSkinned");

	// Morphing comes before applySkin(), so the skeleton deforms the blended shape.
	if (!_MeshMorpher->BlendShapes.empty())
	{
		_MeshMorpher->setSkinnedBuffers(&_VBufferOriginal, &_VBuffer, useTangentSpace, &_OriginalSkinVertices,
		                                &_OriginalSkinNormals, useTangentSpace ? &_OriginalTGSpace : nullptr, true);
		_MeshMorpher->updateSkinned(&mi->_AnimatedMorphFactors);
	}
	applySkin(skeleton);

	bool useVP = false;
	if (_MeshVertexProgram)
		useVP = _MeshVertexProgram->begin(drv, scene, mi, skeleton->getWorldMatrix().inverted(),
		                                  scene->getRenderTrav().CamPos);

	drv->activeVertexBuffer(_VBuffer);
	// Flags of 0 switch off global alpha, and the loop below does not call passSelected(), so
	// opaque and transparent passes are drawn together.
	const CPassDraw draw = passDraw(drv, scene, &_VBuffer, useVP ? _MeshVertexProgram.getPtr() : nullptr, 0, 1.f);
	for (CMatrixBlock& mb : _MatrixBlocks)
		for (CRdrPass& pass : mb.RdrPass)
			if (CMaterial* m = instanceMaterial(mi, pass.MaterialId))
				drawPass(draw, *m, pass.PBlock);
	if (useVP)
		_MeshVertexProgram->end(drv);
}

// Draws the vertex buffer as it stands, with one material for all passes. The instance's
// materials, blend shapes, skinning and vertex program play no part.
void CMeshGeom::renderSimpleWithMaterial(IDriver* drv, const CMatrix& worldMatrix, CMaterial& mat)
{
	HTIMER_SCOPE("VX3D_MeshGeom_RenderSimpleWithMaterial");
	vxassert(drv);
	if (!drv)
		return;
	drv->setupModelMatrix(worldMatrix);
	drv->activeVertexBuffer(_VBuffer);
	for (CMatrixBlock& mb : _MatrixBlocks)
		for (CRdrPass& pass : mb.RdrPass)
		{
			drv->activeIndexBuffer(pass.PBlock);
			drv->renderTriangles(mat, 0, pass.PBlock.getNumIndexes() / 3);
		}
}

void CMeshGeom::profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, float /* polygonCount */,
                                   uint32 rdrFlags)
{
	auto* mi = dynamic_cast<CMeshBaseInstance*>(trans);
	if (!rdrTrav || !mi)
		return;
	uint32 triCount = 0;
	for (const CMatrixBlock& mb : _MatrixBlocks)
		for (const CRdrPass& pass : mb.RdrPass)
		{
			// Uses the same selection as render(), so the count matches what would be drawn. A
			// mesh with no selected pass adds nothing, not even to the mesh counters.
			const CMaterial* m = instanceMaterial(mi, pass.MaterialId);
			if (m && passSelected(*m, rdrFlags))
				triCount += pass.PBlock.getNumIndexes() / 3;
		}
	if (triCount)
		addProfile(rdrTrav->MeshProfile, _VBuffer, triCount, rdrFlags);
}

// Opens a series of calls: beginMesh(), then activeInstance() and renderPass() for the instances,
// then endMesh(). The MBRCurrentUseVP bit carries the choice of vertex program between them.
void CMeshGeom::beginMesh(CMeshBlockRenderContext& rdrCtx)
{
	if (rdrCtx.RenderThroughVBHeap)
	{
		// Heap drawing never uses a vertex program, as getVBHeapInfo() refuses geometries that
		// have one. The geometry's own buffer is not activated either, because the heap indices
		// count from the start of the heap.
		vxassert((_SupportMBRFlags & MBRCurrentUseVP) == 0);
		return;
	}
	if (_MeshVertexProgram && _MeshVertexProgram->isMBRVertexProgramUsable(rdrCtx.Driver))
	{
		_SupportMBRFlags |= MBRCurrentUseVP;
		_MeshVertexProgram->beginMBRMesh(rdrCtx.Driver, rdrCtx.Scene);
	}
	rdrCtx.Driver->activeVertexBuffer(_VBuffer);
}

// Sets the state that differs between instances, the matrix and the lights, and has to precede the
// instance's passes. With a program in use, it also receives the inverse world matrix.
void CMeshGeom::activeInstance(CMeshBlockRenderContext& rdrCtx, CMeshBaseInstance* inst, float /* polygonCount */,
                               void* /* vbDst */)
{
	if (!inst)
		return;
	rdrCtx.Driver->setupModelMatrix(inst->getWorldMatrix());
	inst->changeLightSetup(rdrCtx.RenderTrav);
	if (_SupportMBRFlags & MBRCurrentUseVP)
		_MeshVertexProgram->beginMBRInstance(rdrCtx.Driver, rdrCtx.Scene, inst, inst->getWorldMatrix().inverted());
}

void CMeshGeom::renderPass(CMeshBlockRenderContext& rdrCtx, CMeshBaseInstance* inst, float /* polygonCount */,
                           uint rdrPass)
{
	if (_MatrixBlocks.empty() || rdrPass >= _MatrixBlocks[0].RdrPass.size())
		return;
	CRdrPass& pass = _MatrixBlocks[0].RdrPass[rdrPass];
	CMaterial* m = instanceMaterial(inst, pass.MaterialId);
	// Transparent passes go through the normal path.
	if (!m || m->getBlend())
		return;
	if ((_SupportMBRFlags & MBRCurrentUseVP) && rdrCtx.RenderTrav)
		rdrCtx.RenderTrav->changeVPLightSetupMaterial(*m, false);
	// The two index buffers describe the same triangles but count from different vertex buffers,
	// so the choice has to agree with the one made in beginMesh().
	CIndexBuffer& ib = rdrCtx.RenderThroughVBHeap ? pass.VBHeapPBlock : pass.PBlock;
	rdrCtx.Driver->activeIndexBuffer(ib);
	rdrCtx.Driver->renderTriangles(*m, 0, ib.getNumIndexes() / 3);
}

void CMeshGeom::endMesh(CMeshBlockRenderContext& rdrCtx)
{
	if (_SupportMBRFlags & MBRCurrentUseVP)
	{
		_MeshVertexProgram->endMBRMesh(rdrCtx.Driver);
		// Clears only this bit, leaving the support flags from compileRunTime(). Left set, it
		// would make the next heap drawing fail the assertion in beginMesh().
		_SupportMBRFlags &= uint8(~MBRCurrentUseVP);
	}
}

// Describes the room the geometry needs in a heap. The heap path runs no vertex program, so a
// geometry with one is refused and both outputs stay untouched.
bool CMeshGeom::getVBHeapInfo(uint& vertexFormat, uint& numVertices)
{
	if (_SupportMBRFlags == 0 || _MeshVertexProgram)
		return false;
	vertexFormat = _VBuffer.getVertexFormat();
	numVertices = _VBuffer.getNumVertices();
	return true;
}

// Copies the vertices unchanged into dst, which must have room for the vertex count times the
// vertex size, then rebuilds each VBHeapPBlock for position indexStart. PBlock keeps its own
// indices, so the geometry can still be drawn outside the heap.
void CMeshGeom::computeMeshVBHeap(void* dst, uint indexStart)
{
	vxassert(_MatrixBlocks.size() == 1);
	if (_MatrixBlocks.size() != 1 || !dst)
		return;
	{
		CVertexBufferRead vba;
		_VBuffer.lock(vba);
		if (_VBuffer.getNumVertices())
			std::memcpy(dst, vba.getVertexCoordPointer(), size_t(_VBuffer.getNumVertices()) * _VBuffer.getVertexSize());
	}
	for (CRdrPass& pass : _MatrixBlocks[0].RdrPass)
		copyHeapIndices(pass.PBlock, pass.VBHeapPBlock, indexStart);
}

} // namespace VX3D
