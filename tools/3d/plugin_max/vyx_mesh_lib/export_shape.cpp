// The shape of a node: which kind of shape it becomes, and the mesh shapes assembled from the
// mesh base, the mesh build and the MRM parameters.
#include <algorithm>

#include "export_vyx.h"
#include "vyx/3d/flare_shape.h"
#include "vyx/3d/seg_remanence_shape.h"
#include "vyx/3d/water_shape.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mrm_parameters.h"
#include "vyx/3d/particle_system_shape.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

constexpr ULONG WaveMakerClassPartA = 0x77e24828;
constexpr ULONG FlareClassPartA = 0x4e913532;

} // namespace

void composeDefaultTransform(CMatrix& out, const CVector& scale, const CQuat& rotation, const CVector& position)
{
	out.identity();
	out.translate(position);
	out.rotateByQuat(rotation);
	out.scaleByVector(scale);
}

void copyDefaultTransform(CMeshBase::CMeshBaseBuild& dst, const CMeshBase::CMeshBaseBuild& src)
{
	dst.DefaultScale = src.DefaultScale;
	dst.DefaultRotQuat = src.DefaultRotQuat;
	dst.DefaultPos = src.DefaultPos;
	dst.CollisionMeshGeneration = src.CollisionMeshGeneration;
}

void CExportVyx::buildBaseMeshInterface(CMeshBase::CMeshBaseBuild& buildMesh, CMaxBaseBuild& maxBaseBuild, INode& node,
                                        TimeValue time, const CMatrix& nodeMatrix)
{
	buildMesh.bCastShadows = node.CastShadows() != 0;
	buildMesh.bRcvShadows = node.RcvShadows() != 0;
	uint32 shader = 0;
	buildMesh.UseLightingLocalAttenuation =
	    !findPerPixelLightingShader(node, time, shader) &&
	    getScriptAppData(node, VYX3D_APPDATA_VERTEX_LIGHT_ATTENUATION, 0) == 1;
	const int collision = getScriptAppData(node, VYX3D_APPDATA_CAMERA_COLLISION_MESH_GENERATION, 0);
	buildMesh.CollisionMeshGeneration = uint32(std::clamp(collision, 0, 2));
	buildMaterials(buildMesh.Materials, maxBaseBuild, node, time);
	if (getScriptAppData(node, VYX3D_APPDATA_VERTEX_PROGRAM_ID, 0) == 1)
		maxBaseBuild.UsesVertexColor = true;
	vxassert(maxBaseBuild.MaterialInfo.size() == size_t(maxBaseBuild.NumMaterials));
	Matrix3 hostMatrix;
	convertMatrix(hostMatrix, nodeMatrix);
	decompMatrix(buildMesh.DefaultScale, buildMesh.DefaultRotQuat, buildMesh.DefaultPos, hostMatrix);
	buildMesh.DefaultPivot = CVector(0, 0, 0);
	buildMesh.DefaultRotEuler = CVector(0, 0, 0);
	for (const auto& target : getMorphTargets(node))
	{
		buildMesh.DefaultMorphFactors.push_back(0.f);
		buildMesh.MorphNames.push_back(target.second->GetName());
	}
}

void CExportVyx::buildMRMParameters(Animatable& node, CMRMParameters& parameters)
{
	parameters.StepCount = getScriptAppData(node, VYX3D_APPDATA_MRM_STEPS, int(parameters.StepCount));
	parameters.Divisor = getScriptAppData(node, VYX3D_APPDATA_MRM_DIVISOR_POLY, int(parameters.Divisor));
	const int reduction = getScriptAppData(node, VYX3D_APPDATA_MRM_SKIN_REDUCTION, int(parameters.SkinReduction));
	if (reduction >= CMRMParameters::SkinReductionMin && reduction <= CMRMParameters::SkinReductionBest)
		parameters.SkinReduction = reduction;
	else
		vxassert(0);
	parameters.DistanceFinest = getScriptAppData(node, VYX3D_APPDATA_MRM_DIST_FINEST, parameters.DistanceFinest);
	parameters.DistanceMiddle = getScriptAppData(node, VYX3D_APPDATA_MRM_DIST_MIDDLE, parameters.DistanceMiddle);
	parameters.DistanceCoarsest =
	    getScriptAppData(node, VYX3D_APPDATA_MRM_DIST_COARSEST, parameters.DistanceCoarsest);
}

namespace
{

// Keeps a skinned node's skinning modifier off while its rest mesh is read, on every return.
struct CSkinOff
{
	CSkinOff(INode& node, bool skinned) : Node(skinned ? &node : nullptr)
	{
		if (Node)
			CExportVyx::setSkinModifierEnabled(*Node, false);
	}
	~CSkinOff()
	{
		if (Node)
			CExportVyx::setSkinModifierEnabled(*Node, true);
	}
	INode* Node;
};

} // namespace

IShape* CExportVyx::buildShape(INode& node, TimeValue time, const TInodePtrInt* nodeMap, bool buildLods)
{
	const CSkinOff skinOff(node, nodeMap != nullptr);
	Object* obj = node.EvalWorldState(time).obj;
	if (!obj)
		return nullptr;
	const ULONG kind = obj->ClassID().PartA();
	if (kind == VYX_PARTICLE_SYSTEM_CLASS_ID.PartA())
		return buildParticleSystem(node, time);
	if (kind == WaveMakerClassPartA)
		return buildWaveMakerShape(node, time);
	if (getScriptAppData(node, VYX3D_APPDATA_USE_REMANENCE, 0) != 0)
		return buildRemanence(node, time);
	if (kind == FlareClassPartA)
		return buildFlare(node, time);
	if (!obj->CanConvertToType(triObjectClassID))
		return nullptr;
	TriObject* tri = static_cast<TriObject*>(obj->ConvertToType(time, triObjectClassID));
	if (!tri)
		return nullptr;
	if (hasWaterMaterial(node, time))
	{
		IShape* water = buildWaterShape(node, time);
		if (tri != obj)
			tri->DeleteThis();
		if (water && buildLods)
			water->setDistMax(getScriptAppData(node, VYX3D_APPDATA_LOD_DIST_MAX, 1000.f));
		return water;
	}

	Matrix3 local;
	getLocalMatrix(local, node, time);
	CMatrix finalSpace;
	convertMatrix(finalSpace, local);

	// A single mesh of the main node; the multi-LOD form is not built yet.
	CMaxBaseBuild maxBaseBuild;
	CMeshBase::CMeshBaseBuild meshBaseBuild;
	buildBaseMeshInterface(meshBaseBuild, maxBaseBuild, node, time, finalSpace);
	CMesh::CMeshBuild meshBuild;
	buildMeshInterface(*tri, meshBuild, meshBaseBuild.Materials, maxBaseBuild, node, time, nodeMap, CMatrix(),
	                   CMatrix(), false);
	if (_Options.ExportLighting && hasLightMap(node, time))
		calculateLM(&meshBuild, &meshBaseBuild, node, time, uint32(maxBaseBuild.FirstMaterial), _Options.OutputLightmapLog);

	CMeshBase* mesh = nullptr;
	std::vector<sint32> remap;
	if (getScriptAppData(node, VYX3D_APPDATA_MRM_ACTIVE, 0) != 0)
	{
		CMRMParameters parameters;
		buildMRMParameters(node, parameters);
		std::vector<CMesh::CMeshBuild*> morphBuilds;
		buildBlendShapeMeshBuilds(morphBuilds, node, time, nodeMap != nullptr);
		auto* mrm = new CMeshMRM;
		mrm->build(meshBaseBuild, meshBuild, morphBuilds, parameters);
		for (CMesh::CMeshBuild* morph : morphBuilds)
			delete morph;
		mrm->optimizeMaterialUsage(remap);
		mesh = mrm;
	}
	else
	{
		auto* plain = new CMesh;
		plain->build(meshBaseBuild, meshBuild);
		// The blend shapes need the vertex links the geometry build recorded.
		buildMeshMorph(meshBuild, node, time, nodeMap != nullptr);
		plain->setBlendShapes(meshBuild.BlendShapes);
		for (sint32 i = 0; i < sint32(plain->getNbMaterial()); ++i)
			remap.push_back(i);
		mesh = plain;
	}
	if (getScriptAppData(node, VYX3D_APPDATA_EXPORT_ANIMATED_MATERIALS, 0) != 0)
		for (sint32 i = 0; i < maxBaseBuild.NumMaterials && size_t(i) < remap.size(); ++i)
			if (remap[i] >= 0)
				mesh->setAnimatedMaterial(uint32(remap[i]), maxBaseBuild.MaterialInfo[i].Name);
	if (!_View && getScriptAppData(node, VYX3D_APPDATA_AUTOMATIC_ANIMATION, 0) != 0)
		mesh->setAutoAnim(true);
	if (tri != obj)
		tri->DeleteThis();
	if (buildLods)
		mesh->setDistMax(getScriptAppData(node, VYX3D_APPDATA_LOD_DIST_MAX, 1000.f));
	return mesh;
}
