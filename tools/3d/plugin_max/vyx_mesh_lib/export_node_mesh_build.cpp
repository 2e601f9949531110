// A node's mesh as a stand-alone mesh build and mesh-base build, for the steps that need the
// geometry without making a shape (clusters, portals, shadow casters).
#include "export_vyx.h"

using namespace VXMISC;
using namespace VX3D;

CMesh::CMeshBuild* CExportVyx::buildNodeMeshBuild(INode& node, TimeValue time, CMeshBase::CMeshBaseBuild*& baseBuild,
                                                  const CMatrix& finalSpace, bool isMorphTarget)
{
	auto* meshBuild = new CMesh::CMeshBuild;
	baseBuild = new CMeshBase::CMeshBaseBuild;
	Object* obj = node.EvalWorldState(time).obj;
	if (!obj || !obj->CanConvertToType(triObjectClassID))
		return meshBuild;
	auto* tri = static_cast<TriObject*>(obj->ConvertToType(time, triObjectClassID));
	if (!tri)
		return meshBuild;
	Matrix3 local;
	getLocalMatrix(local, node, time);
	CMatrix basis;
	convertMatrix(basis, local);
	CMaxBaseBuild maxBaseBuild;
	buildBaseMeshInterface(*baseBuild, maxBaseBuild, node, time, basis);
	buildMeshInterface(*tri, *meshBuild, baseBuild->Materials, maxBaseBuild, node, time, nullptr, CMatrix(), finalSpace,
	                   isMorphTarget, false);
	if (tri != obj)
		tri->DeleteThis();
	return meshBuild;
}
