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
template <class TLod>
uint32 maxGeomorphCount(const std::vector<TLod>& lods)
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

} // namespace VX3D

#endif
