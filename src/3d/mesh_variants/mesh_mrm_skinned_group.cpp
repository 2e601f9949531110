// A skinned MRM geometry in its skeleton's skin groups and shadow groups: the geometry pass
// into the shared stream, the shifted triangles drawn against it, and the shadow skin.
#include "mesh_skin_group.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/mesh_mrm_skinned_instance.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

// Skins the chosen LOD into vbDest and returns the number of vertices written. Returns 0 when
// there is nothing to draw and -1 when the LOD needs more room than remains, so the caller can
// tell a full stream from an empty skin.
sint32 CMeshMRMSkinnedGeom::renderSkinGroupGeom(CMeshMRMSkinnedInstance* mi, float alphaMRM, uint32 remainingVertices,
                                                uint8* vbDest)
{
	HTIMER_SCOPE("VX3D_MeshMRMGeom_rdrSkinGrpGeom");
	if (_Lods.empty() || !mi)
		return 0;
	IDriver* drv = skinSceneDriver(mi);
	vxassert(drv);
	if (!drv)
		return 0;
	float alphaLod;
	const uint32 lodId = chooseLod(alphaMRM, alphaLod);
	// Remembered for renderSkinGroupPrimitives and the specular pass, which get no LOD of their
	// own and must use the triangles that belong to the vertices written here.
	_LastGroupedLod = uint8(lodId);
	CLod& lod = _Lods[lodId];
	if (lod.RdrPass.empty())
		return 0;
	// Tested before any skinning work, so a -1 leaves the stream untouched.
	if (remainingVertices < lod.NumWedges)
		return -1;
	CSkeletonModel* skeleton = mi->getFatherSkeletonModel();
	vxassertmsg(mi->getStateFlag(CTransform::IsSkinned) && skeleton, ("mi->isSkinned() && skeleton"));
	if (!skeleton || !vbDest)
		return 0;
	HTIMER_SCOPE("VX3D_MeshMRMGeom_rdrSkinGrpGeom_go");

	updateRawSkinNormal(true, mi, sint32(lodId));
	vxassertmsg(mi->_RawSkinCache, ("mi->_RawSkinCache"));
	CRawSkinCache& raw = *mi->_RawSkinCache;
	// Geomorph results, then soft, then hard vertices: 10, 30 and 60 make 100. The sum is formed
	// in 64 bits so it cannot wrap before the comparison.
	const uint64 written = uint64(raw.Geomorphs.size()) + raw.TotalSoftVertices + raw.TotalHardVertices;
	// Vertex lists naming a vertex twice would write past the LOD's share of the stream.
	if (written > remainingVertices)
	{
		vxwarning("renderSkinGroupGeom: %u skinned vertices for a LOD of %u", uint32(written), lod.NumWedges);
		// renderSkinGroupPrimitives looks for this cache before drawing, so dropping it also keeps
		// triangles from being drawn against vertices that were not written.
		mi->clearRawSkinCache();
		return 0;
	}
	{
		HTIMER_SCOPE("VX3D_RawSkinning");
		applyRawSkinWithNormal(lod, raw, skeleton, vbDest, alphaLod);
	}
	return sint32(written);
}

// Makes a copy of the raw skin's triangles whose indices are moved by baseVertex, the place of
// this skin in the shared stream. When no new cache is handed out, the instance keeps what it has.
void CMeshMRMSkinnedGeom::updateShiftedTriangleCache(CMeshMRMSkinnedInstance* mi, sint32 lodId, uint32 baseVertex)
{
	vxassertmsg(mi && mi->_RawSkinCache, ("mi->_RawSkinCache"));
	if (!mi || !mi->_RawSkinCache)
		return;
	CShiftedTriangleCache* cache = newShiftedTriangleCache(mi, _MeshDataVersion, lodId, baseVertex);
	if (!cache)
		return;
	// One source per render pass, in LOD order, so that pass i of the shifted cache matches pass i
	// of the LOD when materials are looked up. The pointers refer into the raw cache and are used
	// only for the build call.
	std::vector<const CIndexBuffer*> sources;
	for (const CIndexBuffer& ib : mi->_RawSkinCache->RdrPasses)
		sources.push_back(&ib);
	cache->build(sources, baseVertex);
}

// Second half of the group drawing: renderSkinGroupGeom must have run for this instance first,
// with its vertices starting at baseVertex. Passes left for later are gathered in
// specularRdrPasses under skinIndex.
void CMeshMRMSkinnedGeom::renderSkinGroupPrimitives(CMeshMRMSkinnedInstance* mi, uint32 baseVertex,
                                                    std::vector<CSkinSpecularRdrPass>& specularRdrPasses,
                                                    uint32 skinIndex)
{
	HTIMER_SCOPE("VX3D_MeshMRMGeom_rdrSkinGrpPrimitives");
	IDriver* drv = skinSceneDriver(mi);
	vxassert(drv);
	// Without a raw skin cache, no geometry pass wrote this skin.
	if (!drv || _LastGroupedLod >= _Lods.size() || !mi->_RawSkinCache)
		return;
	updateShiftedTriangleCache(mi, _LastGroupedLod, baseVertex);
	vxassertmsg(mi->_ShiftedTriangleCache, ("mi->_ShiftedTriangleCache"));
	if (!mi->_ShiftedTriangleCache)
		return;
	CLod& lod = _Lods[_LastGroupedLod];
	renderShiftedPasses(
	    drv, *mi->_ShiftedTriangleCache, lod.RdrPass.size(),
	    [&](size_t i) { return instanceMaterial(mi, lod.RdrPass[i].MaterialId); }, specularRdrPasses, skinIndex);
}

// Draws a single pass from the shifted triangles that renderSkinGroupPrimitives left on the
// instance, so it must come after that call and before another LOD is chosen for this geometry.
void CMeshMRMSkinnedGeom::renderSkinGroupSpecularRdrPass(CMeshMRMSkinnedInstance* mi, uint32 rdrPassId)
{
	HTIMER_SCOPE("VX3D_MeshMRMGeom_rdrSkinGrpSpecularRdrPass");
	IDriver* drv = skinSceneDriver(mi);
	vxassert(drv);
	vxassertmsg(mi && mi->_ShiftedTriangleCache, ("mi->_ShiftedTriangleCache"));
	if (!drv || !mi || !mi->_ShiftedTriangleCache || _LastGroupedLod >= _Lods.size())
		return;
	CLod& lod = _Lods[_LastGroupedLod];
	CShiftedTriangleCache& cache = *mi->_ShiftedTriangleCache;
	// The pass id is checked against both the LOD and the cache, because the material comes from
	// one and the triangles from the other.
	if (rdrPassId >= lod.RdrPass.size() || rdrPassId >= cache.RdrPasses.size())
		return;
	if (CMaterial* m = instanceMaterial(mi, lod.RdrPass[rdrPassId].MaterialId))
		renderShiftedPass(drv, cache, rdrPassId, *m);
}

// Skins the separate shadow skin, which has its own vertices and triangles and does not depend on
// the LOD chosen for display.
sint32 CMeshMRMSkinnedGeom::renderShadowSkinGeom(CMeshMRMSkinnedInstance* mi, uint32 remainingVertices, uint8* vbDest)
{
	HTIMER_SCOPE("VX3D_MeshMRMGeom_RenderShadow");
	// Apart from the table of the raw skinning.
	static std::vector<CMatrix3x4> boneMat3x4;
	return renderShadowSkinGeomOf(_ShadowSkin, _Lods, mi, remainingVertices, vbDest, boneMat3x4);
}

// Draws the shadow triangles with the caster's material, moved by baseVertex to where
// renderShadowSkinGeom put the vertices. The instance is not needed, since the triangle list
// belongs to the geometry.
void CMeshMRMSkinnedGeom::renderShadowSkinPrimitives(CMeshMRMSkinnedInstance* /* mi */, CMaterial& castMat,
                                                     IDriver* drv, uint32 baseVertex)
{
	vxassert(drv);
	if (!drv || _ShadowSkin.Triangles.empty())
		return;
	HTIMER_SCOPE("VX3D_MeshMRMGeom_RenderShadow");
	// Shared by every skinned MRM geometry, refilled for each skin.
	static CIndexBuffer shiftedTris;
	renderShadowSkinTriangles(_ShadowSkin, shiftedTris, "CMeshMRMSkinnedGeom::renderShadowSkinPrimitives::shiftedTris",
	                          castMat, drv, baseVertex);
}

// Tests the shadow skin instead of a display LOD, so the result does not change with the level of
// detail.
bool CMeshMRMSkinnedGeom::intersectSkin(CMeshMRMSkinnedInstance* mi, const CMatrix& toRaySpace, float& dist2D,
                                        float& distZ, bool computeDist2D)
{
	return intersectShadowSkin(_ShadowSkin, _Lods, mi, toRaySpace, dist2D, distZ, computeDist2D);
}

} // namespace VX3D
