// What the MRM geometries, plain and skinned, share to bind to a skeleton and to draw in its
// skin groups: bone remapping, the passes drawn from a shifted triangle cache.
#ifndef VX_3D_MESH_SKIN_GROUP_H
#define VX_3D_MESH_SKIN_GROUP_H

#include <algorithm>
#include <vector>

#include "vyx/3d/driver.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

// The render driver of the instance's scene, or null.
inline IDriver* skinSceneDriver(CMeshBaseInstance* mi)
{
	CScene* scene = mi ? mi->getOwnerScene() : nullptr;
	return scene ? scene->getRenderTrav().getDriver() : nullptr;
}

// Vertices below the largest geomorph count of the LODs are geomorph slots.
template <class TLod> uint32 maxGeomorphCount(const std::vector<TLod>& lods)
{
	size_t n = 0;
	for (const TLod& lod : lods)
		n = std::max(n, lod.Geomorphs.size());
	return uint32(n);
}

// An id past the remap table binds to bone 0, like a missing bone.
inline uint32 remappedBone(const std::vector<uint32>& remap, uint32 srcId)
{
	return srcId < remap.size() ? remap[srcId] : 0;
}

// The LODs' bone lists and the shadow vertices get skeleton bone ids.
template <class TLod>
void remapBoneLists(std::vector<TLod>& lods, std::vector<CShadowVertex>& shadowVertices,
                    const std::vector<uint32>& remap)
{
	for (TLod& lod : lods)
		for (uint32& id : lod.MatrixInfluences)
		{
			vxassertmsg(id < remap.size(), ("_Lods[lod].MatrixInfluences[matrix]<remap.size()"));
			id = remappedBone(remap, id);
		}
	for (CShadowVertex& sv : shadowVertices)
	{
		vxassertmsg(sv.MatrixId < remap.size(), ("v.MatrixId < remap.size()"));
		sv.MatrixId = remappedBone(remap, sv.MatrixId);
	}
}

// Draws pass i of the cache with the material.
inline void renderShiftedPass(IDriver* drv, CShiftedTriangleCache& cache, uint32 i, CMaterial& material)
{
	drv->activeIndexBuffer(cache.RawIndices);
	drv->renderTriangles(material, cache.RdrPasses[i].Triangles, cache.RdrPasses[i].NumTriangles);
}

// Draws the cache's passes at once, but for the specular ones, which are queued for the skeleton
// with their stage-1 texture. materialOf(i) gives the material of pass i, or null.
template <class F>
void renderShiftedPasses(IDriver* drv, CShiftedTriangleCache& cache, size_t numPasses, F materialOf,
                         std::vector<CSkinSpecularRdrPass>& specularRdrPasses, uint32 skinIndex)
{
	for (size_t i = 0; i < numPasses && i < cache.RdrPasses.size(); ++i)
	{
		CMaterial* m = materialOf(i);
		if (!m)
			continue;
		if (m->getShader() == CMaterial::Specular)
		{
			CSkinSpecularRdrPass spec;
			spec.SkinIndex = uint16(skinIndex);
			spec.RdrPassIndex = uint16(i);
			ITexture* tex = m->getTexture(1);
			spec.SpecId = tex ? drv->getTextureHandle(*tex) : 0;
			specularRdrPasses.push_back(spec);
			continue;
		}
		renderShiftedPass(drv, cache, uint32(i), *m);
	}
}

// The instance's raw skin cache, replaced when made from other geometry data. True when it must be
// filled for lodId: it is then empty and holds lodId.
template <class TInstance> bool prepareRawSkinCache(TInstance* mi, uint32 meshDataId, sint32 lodId)
{
	if (!mi->_RawSkinCache || mi->_RawSkinCache->MeshDataId != meshDataId)
	{
		mi->clearRawSkinCache();
		mi->_RawSkinCache = new CRawSkinCache;
		mi->_RawSkinCache->MeshDataId = meshDataId;
		mi->_RawSkinCache->LodId = -1;
	}
	CRawSkinCache& raw = *mi->_RawSkinCache;
	if (raw.LodId == lodId)
		return false;
	raw.clearArrays();
	raw.LodId = lodId;
	for (uint i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
		raw.SoftVertices[i] = raw.HardVertices[i] = 0;
	raw.TotalSoftVertices = raw.TotalHardVertices = 0;
	return true;
}

// A new shifted triangle cache for the instance, or null when its cache still holds for these.
template <class TInstance>
CShiftedTriangleCache* newShiftedTriangleCache(TInstance* mi, uint32 meshDataId, sint32 lodId, uint32 baseVertex)
{
	CShiftedTriangleCache* cache = mi->_ShiftedTriangleCache;
	if (cache && cache->MeshDataId == meshDataId && cache->LodId == lodId && cache->BaseVertex == baseVertex)
		return nullptr;
	mi->clearShiftedTriangleCache();
	cache = new CShiftedTriangleCache;
	mi->_ShiftedTriangleCache = cache;
	cache->MeshDataId = meshDataId;
	cache->LodId = lodId;
	cache->BaseVertex = baseVertex;
	return cache;
}

// The shadow group's geometry pass: the positions skinned by the finest LOD's bones into dest,
// -1 when they do not fit, 0 when there is nothing to draw.
template <class TLod>
sint32 renderShadowSkinGeomOf(const CShadowSkin& shadow, const std::vector<TLod>& lods, CMeshBaseInstance* mi,
                              uint32 remainingVertices, uint8* dest, std::vector<CMatrix3x4>& boneMat3x4)
{
	const uint32 numVerts = uint32(shadow.Vertices.size());
	if (numVerts == 0 || lods.empty())
		return 0;
	if (remainingVertices < numVerts)
		return -1;
	CSkeletonModel* skeleton = mi ? mi->getFatherSkeletonModel() : nullptr;
	vxassert(skeleton);
	if (!skeleton || !dest)
		return 0;
	fillBoneMatrices3x4(boneMat3x4, lods.back().MatrixInfluences, *skeleton);
	shadow.applySkin(reinterpret_cast<VXMISC::CVector*>(dest), boneMat3x4);
	return sint32(numVerts);
}

// The shadow triangles raised by baseVertex into ib, drawn with the cast material.
inline void renderShadowSkinTriangles(const CShadowSkin& shadow, CIndexBuffer& ib, const char* name, CMaterial& castMat,
                                      IDriver* drv, uint32 baseVertex)
{
	shadow.fillShiftedTriangles(ib, name, baseVertex);
	drv->activeIndexBuffer(ib);
	drv->renderTriangles(castMat, 0, uint32(shadow.Triangles.size() / 3));
}

// The ray test of the shadow skin posed by the instance's skeleton; false without one.
template <class TLod>
bool intersectShadowSkin(CShadowSkin& shadow, const std::vector<TLod>& lods, CMeshBaseInstance* mi,
                         const VXMISC::CMatrix& toRaySpace, float& dist2D, float& distZ, bool computeDist2D)
{
	if (!mi || shadow.Vertices.empty() || lods.empty())
		return false;
	CSkeletonModel* skeleton = mi->getFatherSkeletonModel();
	if (!skeleton)
		return false;
	return shadow.getRayIntersection(toRaySpace, *skeleton, lods.back().MatrixInfluences, dist2D, distZ, computeDist2D);
}

} // namespace VX3D

#endif
