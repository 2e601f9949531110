// The MRM mesh shape: the mesh-base part and its MRM geometry.
#include "mesh_mrm_shape_shared.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

void CMeshMRM::build(CMeshBase::CMeshBaseBuild& mbase, CMesh::CMeshBuild& m, std::vector<CMesh::CMeshBuild*>& listBS,
                     const CMRMParameters& params)
{
	buildMeshBase(mbase);
	_MeshMRMGeom.build(m, listBS, uint32(mbase.Materials.size()), params);
}

void CMeshMRM::build(CMeshBase::CMeshBaseBuild& mbase, const CMeshMRMGeom& mgeom)
{
	buildMeshBase(mbase);
	_MeshMRMGeom = mgeom;
}

void CMeshMRM::optimizeMaterialUsage(std::vector<sint32>& remap)
{
	// The used flags are read with the old material numbers, so this comes first. The passes are
	// rewritten through the remap last; one left with its old number could point at the wrong
	// material.
	const std::vector<bool> used = materialsUsed(_MeshMRMGeom, _Materials.size());
	applyMaterialUsageOptim(used, remap);
	_MeshMRMGeom.applyMaterialRemap(remap);
}

void CMeshMRM::serial(IStream& f)
{
	f.serialVersion(0);
	serialMeshBase(f);
	_MeshMRMGeom.serial(f);
	// Reading can bring in pass material numbers from outside, so they are checked against the
	// material list serialMeshBase has just read. Writing returns before the check.
	if (!f.isReading())
		return;
	checkPassMaterials(f, _MeshMRMGeom, _Materials.size(), "MRM pass uses a material the mesh lacks");
}

CTransformShape* CMeshMRM::createInstance(CScene& scene)
{
	return createMeshInstance(scene, MeshMRMInstanceClassId, _MeshMRMGeom, 16, 32);
}

bool CMeshMRM::clip(const std::vector<CPlane>& pyramid, const CMatrix& worldMatrix)
{
	return _MeshMRMGeom.clip(pyramid, worldMatrix);
}

void CMeshMRM::render(IDriver* drv, CTransformShape* trans, bool opaquePass)
{
	if (!trans)
		return;
	_MeshMRMGeom.render(drv, trans, trans->LoadBalancedFaceCount, shapeRdrFlags(opaquePass), 1.f);
}

void CMeshMRM::getAABBox(CAABBox& bbox) const
{
	shapeBox(_MeshMRMGeom.getBoundingBox(), bbox);
}

void CMeshMRM::profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, bool opaquePass)
{
	if (!trans)
		return;
	_MeshMRMGeom.profileSceneRender(rdrTrav, trans, trans->LoadBalancedFaceCount, shapeRdrFlags(opaquePass));
}

IMeshGeom* CMeshMRM::supportMeshBlockRendering(CTransformShape* trans, float& polygonCount) const
{
	if (!trans || !_MeshMRMGeom.supportMeshBlockRendering())
		return nullptr;
	// polygonCount is written only when a geometry is returned; after a null result the caller's
	// value is unchanged.
	polygonCount = trans->LoadBalancedFaceCount;
	return const_cast<CMeshMRMGeom*>(&_MeshMRMGeom);
}

void CMeshMRM::buildCpuGeometry()
{
	_CpuGeometry.Vertices.clear();
	_CpuGeometry.Triangles.clear();
	// Both lists are cleared first, so a skinned geometry, or one with no level loaded, ends with
	// empty CPU geometry and not a stale one.
	if (_MeshMRMGeom.isSkinned() || _MeshMRMGeom.getNbLodLoaded() == 0)
		return;
	// The last loaded level is taken: with 3 levels loaded, level 2. A failed build may have
	// filled one list already, so both are cleared again.
	if (!_MeshMRMGeom.buildGeometryForLod(_MeshMRMGeom.getNbLodLoaded() - 1, _CpuGeometry.Vertices,
	                                      _CpuGeometry.Triangles))
	{
		_CpuGeometry.Vertices.clear();
		_CpuGeometry.Triangles.clear();
	}
}

} // namespace VX3D
