// The skinned MRM mesh shape: the mesh-base part and its skinned MRM geometry.
#include "mesh_mrm_shape_shared.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

// The vertex flags must match exactly: a missing component or an additional one, such as a second
// texture coordinate, makes the mesh unsuitable. Blend shapes are refused, and the vertex count
// must stay strictly below the limit.
bool CMeshMRMSkinned::isCompatible(const CMesh::CMeshBuild& m)
{
	const uint32 format = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag |
	                      CVertexBuffer::PaletteSkinFlag;
	// The geometry itself holds fewer vertices than the skeleton's shared skin stream.
	return m.VertexFlags == format && m.NumCoords[0] == 2 && m.BlendShapes.empty() &&
	       m.Vertices.size() < VX3D_MESH_SKIN_MANAGER_MAXVERTICES;
}

// Compatibility is only asserted here, so callers should test isCompatible themselves before
// building.
void CMeshMRMSkinned::build(CMeshBase::CMeshBaseBuild& mbase, CMesh::CMeshBuild& m, const CMRMParameters& params)
{
	vxassertmsg(isCompatible(m), ("isCompatible(m)"));
	buildMeshBase(mbase);
	_MeshMRMGeom.build(m, uint32(mbase.Materials.size()), params);
}

// Takes a geometry that is already built and copies it; mgeom stays unchanged.
void CMeshMRMSkinned::build(CMeshBase::CMeshBaseBuild& mbase, const CMeshMRMSkinnedGeom& mgeom)
{
	buildMeshBase(mbase);
	_MeshMRMGeom = mgeom;
}

void CMeshMRMSkinned::optimizeMaterialUsage(std::vector<sint32>& remap)
{
	// The used materials are found first, then the list is reduced and remap is filled, and last
	// the geometry's passes get the new ids. Remapping the passes earlier would make them name the
	// wrong materials.
	const std::vector<bool> used = materialsUsed(_MeshMRMGeom, _Materials.size());
	applyMaterialUsageOptim(used, remap);
	_MeshMRMGeom.applyMaterialRemap(remap);
}

void CMeshMRMSkinned::serial(IStream& f)
{
	f.serialVersion(0);
	serialMeshBase(f);
	_MeshMRMGeom.serial(f);
	if (!f.isReading())
		return;
	// Possible only now that both the materials and the geometry have been read. It stops a file
	// whose passes would index past the material list.
	checkPassMaterials(f, _MeshMRMGeom, _Materials.size(), "Skinned MRM pass uses a material the mesh lacks");
}

CTransformShape* CMeshMRMSkinned::createInstance(CScene& scene)
{
	return createMeshInstance(scene, MeshMRMSkinnedInstanceClassId, _MeshMRMGeom, 16, 32);
}

bool CMeshMRMSkinned::clip(const std::vector<CPlane>& pyramid, const CMatrix& worldMatrix)
{
	return _MeshMRMGeom.clip(pyramid, worldMatrix);
}

void CMeshMRMSkinned::render(IDriver* drv, CTransformShape* trans, bool opaquePass)
{
	if (!trans)
		return;
	// The polygon budget is the face count load balancing assigned to this instance, and a global
	// alpha of 1 means no fading.
	_MeshMRMGeom.render(drv, trans, trans->LoadBalancedFaceCount, shapeRdrFlags(opaquePass), 1.f);
}

void CMeshMRMSkinned::getAABBox(CAABBox& bbox) const
{
	shapeBox(_MeshMRMGeom.getBoundingBox(), bbox);
}

void CMeshMRMSkinned::profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, bool opaquePass)
{
	if (!trans)
		return;
	// Uses the same face count and flags as render, so the counted LOD is the drawn one.
	_MeshMRMGeom.profileSceneRender(rdrTrav, trans, trans->LoadBalancedFaceCount, shapeRdrFlags(opaquePass));
}

} // namespace VX3D
