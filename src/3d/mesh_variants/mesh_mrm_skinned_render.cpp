// Drawing of skinned MRM geometries without a skeleton: LOD choice, the integer geomorph of the
// packed vertices, clipping, the direct render and the render profile.
#include <algorithm>
#include <cmath>

#include "vyx/3d/driver.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

// Returns the LOD index and sets alphaLod, the blend within it. Callers test for an empty LOD list
// first, because they index _Lods with the result.
uint32 CMeshMRMSkinnedGeom::chooseLod(float levelDetail, float& alphaLod) const
{
	return chooseMRMLod(uint32(_Lods.size()), uint32(_Lods.size()), levelDetail, alphaLod);
}

// Blends each geomorph's two source vertices into vertex k of the geometry's own buffer, in
// integer arithmetic. All sources are checked before anything is written, so a bad geomorph leaves
// the buffer as it was instead of half blended.
void CMeshMRMSkinnedGeom::applyGeomorph(const std::vector<CMRMGeomorph>& geoms, float alphaLod)
{
	if (geoms.empty())
		return;
	std::vector<CPackedVertex>& vertices = _VBufferFinal._Vertices;
	const size_t numVertices = vertices.size();
	// Geomorph k reads Start and End and writes vertex k.
	if (geoms.size() > numVertices)
		return;
	for (const CMRMGeomorph& g : geoms)
		if (g.Start >= numVertices || g.End >= numVertices)
			return;
	// The clamp keeps both weights between 0 and 256, so a blend lies between its two inputs and
	// fits 16 bits.
	const float alpha = std::clamp(alphaLod, 0.f, 1.f);
	// Alpha 0.25 gives a = 64 and b = 192. A start of 100 and an end of 200 then give (6400 +
	// 38400) >> 8 = 175. Alpha 1 gives exactly the start vertex.
	const sint a = sint(std::floor(alpha * 256.f + 0.5f));
	const sint b = 256 - a;
	auto blend = [a, b](sint16 start, sint16 end) { return sint16((a * sint(start) + b * sint(end)) >> 8); };
	for (size_t k = 0; k < geoms.size(); ++k)
	{
		// Both sources are copied, not referenced, because vertex k may itself be one of them and
		// is overwritten component by component.
		const CPackedVertex start = vertices[geoms[k].Start];
		const CPackedVertex end = vertices[geoms[k].End];
		CPackedVertex& dst = vertices[k];
		for (uint i = 0; i < 3; ++i)
		{
			dst.Position[i] = blend(start.Position[i], end.Position[i]);
			dst.Normal[i] = blend(start.Normal[i], end.Normal[i]);
		}
		dst.UV[0] = blend(start.UV[0], end.UV[0]);
		dst.UV[1] = blend(start.UV[1], end.UV[1]);
	}
}

bool CMeshMRMSkinnedGeom::clip(const std::vector<CPlane>& pyramid, const CMatrix& worldMatrix)
{
	return clipMeshBox(_BoundingBox, _PreciseClip, pyramid, worldMatrix);
}

void CMeshMRMSkinnedGeom::render(IDriver* drv, CTransformShape* trans, float polygonCount, uint32 rdrFlags,
                                 float globalAlpha)
{
	vxassert(drv);
	auto* mi = dynamic_cast<CMeshBaseInstance*>(trans);
	if (!drv || !mi || _Lods.empty())
		return;
	float alphaLod;
	// The polygon budget is turned into a level of detail, which then selects the LOD and its
	// blend.
	const uint32 lodId = chooseLod(_LevelDetail.getLevelDetailFromPolyCount(polygonCount), alphaLod);
	CLod& lod = _Lods[lodId];
	if (lod.RdrPass.empty())
		return;
	vxassertmsg(!(mi->getStateFlag(CTransform::IsSkinned) && mi->getFatherSkeletonModel()),
	            ("!(mi->isSkinned() && skeleton)"));
	HTIMER_SCOPE("VX3D_MeshMRMGeom_RenderNormal");

	drv->setupModelMatrix(mi->getWorldMatrix());
	// LOD 0 is drawn without a blend. For the others this must precede filling the vertex buffer
	// below, since the blend is written into the packed vertices that the buffer is filled from.
	if (lodId > 0)
		applyGeomorph(lod.Geomorphs, alphaLod);

	// Decompressed normals are only about unit length.
	const bool bkupNormalize = drv->isNormalizeEnabled();
	// The previous setting is put back after the last pass, so later draws are not affected.
	drv->enableNormalize(true);

	CVertexBuffer vb("CMeshMRMSkinnedGeom::render::vb");
	_VBufferFinal.fillVertexBuffer(vb);
	drv->activeVertexBuffer(vb);
	CIndexBuffer ib("CMeshMRMSkinnedGeom::render::ib");
	const CPassDraw draw = passDraw(drv, mi->getOwnerScene(), &vb, nullptr, rdrFlags, globalAlpha);
	for (uint32 i = 0; i < lod.RdrPass.size(); ++i)
	{
		// A pass without a material, or whose material does not belong to this opaque or
		// transparent pass, is skipped.
		CMaterial* m = instanceMaterial(mi, lod.RdrPass[i].MaterialId);
		if (!m || !passSelected(*m, rdrFlags))
			continue;
		lod.fillIndexBuffer(i, ib);
		drawPass(draw, *m, ib);
	}
	drv->enableNormalize(bkupNormalize);
}

// Chooses the LOD and filters the passes exactly as render does, but only counts triangles. A
// change to the selection in one has to be made in the other, or the profile no longer matches
// what is drawn.
void CMeshMRMSkinnedGeom::profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, float polygonCount,
                                             uint32 rdrFlags)
{
	auto* mi = dynamic_cast<CMeshBaseInstance*>(trans);
	if (!rdrTrav || !mi || _Lods.empty())
		return;
	float alphaLod;
	const uint32 lodId = chooseLod(_LevelDetail.getLevelDetailFromPolyCount(polygonCount), alphaLod);
	uint32 triCount = 0;
	for (const CRdrPass& pass : _Lods[lodId].RdrPass)
	{
		const CMaterial* m = instanceMaterial(mi, pass.MaterialId);
		// Three indices make one triangle, so a block of 300 adds 100.
		if (m && passSelected(*m, rdrFlags))
			triCount += uint32(pass.PBlock.size() / 3);
	}
	// Drawn normally, from a main-memory buffer of position, normal and first uv.
	if (triCount)
		addProfile(rdrTrav->MeshProfile,
		           CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag, false,
		           triCount, rdrFlags);
}

} // namespace VX3D
