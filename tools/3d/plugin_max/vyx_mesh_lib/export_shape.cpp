// The shape of a node: which kind of shape it becomes, and the mesh shapes assembled from the
// mesh base, the mesh build and the MRM parameters: one plain, MRM or skinned MRM mesh, or a
// multi-LOD shape of the node and its LOD nodes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "export_vyx.h"
#include "vyx/3d/flare_shape.h"
#include "vyx/3d/seg_remanence_shape.h"
#include "vyx/3d/water_shape.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/mesh_multi_lod.h"
#include "vyx/3d/mrm_parameters.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/log.h"
#include "vyx/misc/time_vx.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// More steps than this would make the build hold a huge table of levels.
constexpr int MaxMRMSteps = 1000;
constexpr ULONG WaveMakerClassPartA = 0x77e24828;
constexpr ULONG FlareClassPartA = 0x4e913532;

} // namespace

// Rebuilds one matrix from the scale, rotation and position that decompMatrix splits a node's
// matrix into. The order of the calls matters, as these steps do not commute in general.
// buildMultiLodShape takes the result as the space of its LODs.
void composeDefaultTransform(CMatrix& out, const CVector& scale, const CQuat& rotation, const CVector& position)
{
	out.identity();
	out.translate(position);
	out.rotateByQuat(rotation);
	out.scaleByVector(scale);
}

// buildMultiLodShape calls this twice, first to keep the main node's values and then to put them
// back, because each LOD's pass through buildBaseMeshInterface overwrites these four fields.
void copyDefaultTransform(CMeshBase::CMeshBaseBuild& dst, const CMeshBase::CMeshBaseBuild& src)
{
	dst.DefaultScale = src.DefaultScale;
	dst.DefaultRotQuat = src.DefaultRotQuat;
	dst.DefaultPos = src.DefaultPos;
	dst.CollisionMeshGeneration = src.CollisionMeshGeneration;
}

// Fills the part of the build that does not depend on the triangles. It also fills maxBaseBuild,
// which buildMeshInterface and lightMeshBuild take, so it has to run before them. In a multi-LOD
// build it runs once per node on the same buildMesh: single values are overwritten, while
// materials and morph entries are appended.
void CExportVyx::buildBaseMeshInterface(CMeshBase::CMeshBaseBuild& buildMesh, CMaxBaseBuild& maxBaseBuild, INode& node,
                                        TimeValue time, const CMatrix& nodeMatrix)
{
	buildMesh.bCastShadows = node.CastShadows() != 0;
	buildMesh.bRcvShadows = node.RcvShadows() != 0;
	uint32 shader = 0;
	// A per-pixel lighting shader on the node's material rules local attenuation out, whatever the
	// property says.
	buildMesh.UseLightingLocalAttenuation = !findPerPixelLightingShader(node, time, shader) &&
	                                        getScriptAppData(node, VYX3D_APPDATA_VERTEX_LIGHT_ATTENUATION, 0) == 1;
	const int collision = getScriptAppData(node, VYX3D_APPDATA_CAMERA_COLLISION_MESH_GENERATION, 0);
	// The clamp comes before the cast, as -1 would otherwise turn into 4294967295.
	buildMesh.CollisionMeshGeneration = uint32(std::clamp(collision, 0, 2));
	buildMaterials(buildMesh.Materials, maxBaseBuild, node, time);
	if (getScriptAppData(node, VYX3D_APPDATA_VERTEX_PROGRAM_ID, 0) == 1)
		maxBaseBuild.UsesVertexColor = true;
	vxassert(maxBaseBuild.MaterialInfo.size() == size_t(maxBaseBuild.NumMaterials));
	Matrix3 hostMatrix;
	convertMatrix(hostMatrix, nodeMatrix);
	// The default transform comes from nodeMatrix and not from the node itself, since a LOD is
	// given a space chosen by its caller.
	decompMatrix(buildMesh.DefaultScale, buildMesh.DefaultRotQuat, buildMesh.DefaultPos, hostMatrix);
	buildMesh.DefaultPivot = CVector(0, 0, 0);
	buildMesh.DefaultRotEuler = CVector(0, 0, 0);
	// A factor and a name are pushed together, so entry i of both lists belongs to the same morph
	// target. Each factor starts at 0.
	for (const auto& target : getMorphTargets(node))
	{
		buildMesh.DefaultMorphFactors.push_back(0.f);
		buildMesh.MorphNames.push_back(target.second->GetName());
	}
}

// The values already in parameters serve as defaults, so a property that is missing or unreadable
// leaves its field as it was. Steps, divisor and distances are taken unchecked here;
// mrmSettingsFault is what refuses bad ones, and it has to run before a build.
void CExportVyx::buildMRMParameters(Animatable& node, CMRMParameters& parameters)
{
	parameters.StepCount = getScriptAppData(node, VYX3D_APPDATA_MRM_STEPS, int(parameters.StepCount));
	parameters.Divisor = getScriptAppData(node, VYX3D_APPDATA_MRM_DIVISOR_POLY, int(parameters.Divisor));
	const int reduction = getScriptAppData(node, VYX3D_APPDATA_MRM_SKIN_REDUCTION, int(parameters.SkinReduction));
	// Another (which an export refuses beforehand) keeps the record's.
	if (reduction >= CMRMParameters::SkinReductionMin && reduction <= CMRMParameters::SkinReductionBest)
		parameters.SkinReduction = reduction;
	parameters.DistanceFinest = getScriptAppData(node, VYX3D_APPDATA_MRM_DIST_FINEST, parameters.DistanceFinest);
	parameters.DistanceMiddle = getScriptAppData(node, VYX3D_APPDATA_MRM_DIST_MIDDLE, parameters.DistanceMiddle);
	parameters.DistanceCoarsest = getScriptAppData(node, VYX3D_APPDATA_MRM_DIST_COARSEST, parameters.DistanceCoarsest);
}

// An empty text means no fault. The settings of a node whose MRM is not active are not looked at,
// so values left there do not block an export.
std::string CExportVyx::mrmSettingsFault(Animatable& node)
{
	if (getScriptAppData(node, VYX3D_APPDATA_MRM_ACTIVE, 0) == 0)
		return {};
	CMRMParameters p;
	buildMRMParameters(node, p);
	// Read again from the node because buildMRMParameters drops a reduction that is out of range,
	// and p would hide the bad value.
	const int reduction = getScriptAppData(node, VYX3D_APPDATA_MRM_SKIN_REDUCTION, int(p.SkinReduction));
	char text[200];
	// The distance tests are negated comparisons so that NaN fails them too; a plain "less than 0"
	// would let it pass. Only the coarsest needs the finite test, as the other two lie between 0
	// and it. Distances 10, 10, 50 are refused, since the middle one must be greater than the
	// finest.
	if (reduction < CMRMParameters::SkinReductionMin || reduction > CMRMParameters::SkinReductionBest)
		snprintf(text, sizeof(text), "MRM Skin reduction is %d, it must be 0 (Min), 1 (Max) or 2 (Best)", reduction);
	else if (p.StepCount < 1)
		snprintf(text, sizeof(text), "MRM Steps count is %d, it must be at least 1", int(p.StepCount));
	else if (p.StepCount > MaxMRMSteps)
		snprintf(text, sizeof(text), "MRM Steps count is %d, it must be at most %d", int(p.StepCount), MaxMRMSteps);
	else if (p.Divisor < 1)
		snprintf(text, sizeof(text), "MRM Divisor poly is %d, it must be at least 1", int(p.Divisor));
	else if (!(p.DistanceFinest >= 0))
		snprintf(text, sizeof(text), "MRM Dist Finest is %g, it must be at least 0", double(p.DistanceFinest));
	else if (!(p.DistanceMiddle > p.DistanceFinest) || !(p.DistanceCoarsest > p.DistanceMiddle) ||
	         !std::isfinite(p.DistanceCoarsest))
		snprintf(text, sizeof(text), "MRM distances must grow: Dist Finest %g, Dist middle %g, Dist coarsest %g",
		         double(p.DistanceFinest), double(p.DistanceMiddle), double(p.DistanceCoarsest));
	else
		return {};
	return text;
}

std::string CExportVyx::shapeSettingsFault(INode& node, bool buildLods, TimeValue time)
{
	auto fault = [&](INode& n)
	{
		std::string why = mrmSettingsFault(n);
		if (why.empty())
			why = remanenceSettingsFault(n, time);
		if (why.empty())
			why = nodeMaterialFault(n, time);
		uint32 shader = 0;
		const int program = getScriptAppData(n, VYX3D_APPDATA_VERTEX_PROGRAM_ID, 0);
		// The vertex program is judged only when no per-pixel lighting shader is found: with such
		// a shader a value of 5 goes through, without one it is a fault.
		if (why.empty() && program != 0 && program != 1 && !findPerPixelLightingShader(n, time, shader))
			why = "VertexProgram is " + std::to_string(program) + ", it must be 0 (none) or 1 (wind tree)";
		return why;
	};
	if (std::string why = fault(node); !why.empty())
		return "its " + why;
	// Slot distances are checked under the same condition that makes buildShape take the multi-LOD
	// path. A single mesh skips them.
	if (!buildLods || getScriptAppData(node, VYX3D_APPDATA_LOD_NAME_COUNT, 0) <= 0)
		return {};
	// A slot's blend with its neighbours is undefined for a distance that is no number.
	auto slotFault = [](INode& n)
	{
		char text[128] = {};
		const float distMax = getScriptAppData(n, VYX3D_APPDATA_LOD_DIST_MAX, 1000.f);
		const float blendLength = getScriptAppData(n, VYX3D_APPDATA_LOD_BLENDLENGTH, 5.f);
		if (std::isnan(distMax))
			snprintf(text, sizeof(text), "Dist Max is %g, it must be a number", double(distMax));
		else if (std::isnan(blendLength))
			snprintf(text, sizeof(text), "Blend length is %g, it must be a number", double(blendLength));
		return std::string(text);
	};
	if (std::string why = slotFault(node); !why.empty())
		return "its " + why;
	// A LOD name with no node in the scene is passed over, as buildMultiLodShape does too, and is
	// no fault.
	for (const std::string& name : getLodNames(node))
		if (INode* lod = _Ip ? _Ip->GetINodeByName(name.c_str()) : nullptr)
		{
			std::string why = fault(*lod);
			if (why.empty())
				why = slotFault(*lod);
			if (!why.empty())
				return "its LOD " + name + "'s " + why;
		}
	return {};
}

namespace
{

// Keeps a skinned node's skinning modifier off while its rest mesh is read, on every return.
struct CSkinOff
{
	// A copy would switch the modifier back on at its own end, while the first object still needs
	// it off.
	CSkinOff(const CSkinOff&) = delete;
	CSkinOff& operator=(const CSkinOff&) = delete;
	// For a node that is not skinned Node stays null, and both the constructor and the destructor
	// do nothing.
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

// Deletes the geometries a multi-LOD build still holds (all of them when the shape was not
// built, none after: the build hands them over).
struct CLodGeomsGuard
{
	explicit CLodGeomsGuard(CMeshMultiLod::CMultiLodBuild& build) : Build(build) {}
	CLodGeomsGuard(const CLodGeomsGuard&) = delete;
	CLodGeomsGuard& operator=(const CLodGeomsGuard&) = delete;
	~CLodGeomsGuard()
	{
		// A slot whose geometry was handed over holds null, and deleting null does nothing.
		for (CMeshMultiLod::CMultiLodSlot& slot : Build.LodMeshes)
			delete std::exchange(slot.MeshGeom, nullptr);
	}
	CMeshMultiLod::CMultiLodBuild& Build;
};

} // namespace

IMeshGeom* CExportVyx::buildMeshGeom(INode& node, TimeValue time, const TInodePtrInt* nodeMap,
                                     CMeshBase::CMeshBaseBuild& buildBaseMesh, std::vector<std::string>& materialNames,
                                     bool& isTransparent, bool& isOpaque, const CMatrix& parentMatrix)
{
	const sint64 start = CTime::getLocalTime();
	isTransparent = isOpaque = false;
	// From here on a non-null nodeMap also means that this node has a skin modifier. The skin
	// guard and the choice of skeleton below rely on that.
	if (nodeMap && !hasSkinModifier(node))
		nodeMap = nullptr;
	IMeshGeom* geom = nullptr;
	{
		// The skin is off while the rest mesh is read, and on again on every return.
		const CSkinOff skinOff(node, nodeMap != nullptr);
		Object* obj = node.EvalWorldState(time).obj;
		TriObject* tri = obj && obj->CanConvertToType(triObjectClassID)
		                     ? static_cast<TriObject*>(obj->ConvertToType(time, triObjectClassID))
		                     : nullptr;
		if (tri)
		{
			// A coarse mesh is never skinned.
			const bool coarse = getScriptAppData(node, VYX3D_APPDATA_LOD_COARSE_MESH, 0) != 0 && !_View;
			const TInodePtrInt* skeleton = coarse ? nullptr : nodeMap;

			CMaxBaseBuild maxBaseBuild;
			buildBaseMeshInterface(buildBaseMesh, maxBaseBuild, node, time, parentMatrix);
			// The LOD's vertices in the space of parentMatrix (the first LOD's).
			Matrix3 local;
			getLocalMatrix(local, node, time);
			CMatrix localMatrix, newBasis;
			convertMatrix(localMatrix, local);
			// Takes vertices from the node's local space into that of parentMatrix. With
			// translations only, a node at x = 10 and a parentMatrix at x = 4 give a shift of 6.
			// For the main node both matrices are the same, so the product is the identity but for
			// rounding.
			newBasis.setMulMatrix(parentMatrix.inverted(), localMatrix);
			CMesh::CMeshBuild meshBuild;
			buildMeshInterface(*tri, meshBuild, buildBaseMesh.Materials, maxBaseBuild, node, time, skeleton, newBasis,
			                   CMatrix(), false);

			// The material list is shared by the LODs, so this node's entries start at
			// FirstMaterial: with 3 there and two infos, entries 3 and 4 are looked at. Both flags
			// end up set when one material blends and another does not. The names are pushed in
			// the same order, which buildMultiLodShape relies on for animated materials.
			for (size_t i = 0; i < maxBaseBuild.MaterialInfo.size(); ++i)
			{
				const size_t index = size_t(maxBaseBuild.FirstMaterial) + i;
				if (index < buildBaseMesh.Materials.size() && buildBaseMesh.Materials[index].getBlend())
					isTransparent = true;
				else
					isOpaque = true;
				materialNames.push_back(maxBaseBuild.MaterialInfo[i].Name);
			}

			lightMeshBuild(meshBuild, buildBaseMesh, node, time, uint32(maxBaseBuild.FirstMaterial));

			const uint32 numMaterials = uint32(buildBaseMesh.Materials.size());
			// The coarse property wins over MRM: a coarse mesh is built plain even when MRM is
			// active.
			if (getScriptAppData(node, VYX3D_APPDATA_MRM_ACTIVE, 0) == 0 || coarse)
			{
				// Coarse meshes carry no normals, colours or skinning.
				if (coarse)
					meshBuild.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag;
				auto* plain = new CMeshGeom;
				plain->build(meshBuild, numMaterials);
				geom = plain;
			}
			else
			{
				CMRMParameters parameters;
				buildMRMParameters(node, parameters);
				std::vector<CMesh::CMeshBuild*> morphBuilds;
				buildBlendShapeMeshBuilds(morphBuilds, node, time, skeleton != nullptr);
				auto* mrm = new CMeshMRMGeom;
				mrm->build(meshBuild, morphBuilds, numMaterials, parameters);
				// The morph builds belong to this method, so they are deleted once the geometry
				// has been built from them.
				for (CMesh::CMeshBuild* morph : morphBuilds)
					delete morph;
				geom = mrm;
			}
			// ConvertToType may hand back the object itself, which belongs to the scene. Only a
			// separate converted object is deleted.
			if (tri != obj)
				tri->DeleteThis();
		}
	}
	if (CLog* log = DebugLog)
	{
		log->displayRaw("buildMeshGeom : %d ms\n", int(CTime::getLocalTime() - start));
		log->displayRaw("End of %s \n", getName(node).c_str());
	}
	return geom;
}

CMeshBase* CExportVyx::buildSingleMeshShape(TriObject& triangleObject, INode& node, TimeValue time,
                                            const TInodePtrInt* nodeMap, const CMatrix& finalSpace)
{
	CMaxBaseBuild maxBaseBuild;
	CMeshBase::CMeshBaseBuild meshBaseBuild;
	buildBaseMeshInterface(meshBaseBuild, maxBaseBuild, node, time, finalSpace);
	CMesh::CMeshBuild meshBuild;
	// Both basis matrices are the identity, so no change of space is asked for here: finalSpace
	// goes only into the default transform set above.
	buildMeshInterface(triangleObject, meshBuild, meshBaseBuild.Materials, maxBaseBuild, node, time, nodeMap, CMatrix(),
	                   CMatrix(), false);
	lightMeshBuild(meshBuild, meshBaseBuild, node, time, uint32(maxBaseBuild.FirstMaterial));

	CMeshBase* mesh = nullptr;
	std::vector<sint32> remap;
	if (getScriptAppData(node, VYX3D_APPDATA_MRM_ACTIVE, 0) != 0)
	{
		CMRMParameters parameters;
		buildMRMParameters(node, parameters);
		std::vector<CMesh::CMeshBuild*> morphBuilds;
		buildBlendShapeMeshBuilds(morphBuilds, node, time, nodeMap != nullptr);
		// CMeshMRMSkinned is given no morph builds, so a node with blend shapes becomes a CMeshMRM
		// even when its mesh is compatible.
		if (CMeshMRMSkinned::isCompatible(meshBuild) && morphBuilds.empty())
		{
			auto* skinned = new CMeshMRMSkinned;
			skinned->build(meshBaseBuild, meshBuild, parameters);
			skinned->optimizeMaterialUsage(remap);
			mesh = skinned;
		}
		else
		{
			auto* mrm = new CMeshMRM;
			mrm->build(meshBaseBuild, meshBuild, morphBuilds, parameters);
			mrm->optimizeMaterialUsage(remap);
			mesh = mrm;
		}
		for (CMesh::CMeshBuild* morph : morphBuilds)
			delete morph;
	}
	else
	{
		auto* plain = new CMesh;
		plain->build(meshBaseBuild, meshBuild);
		// The blend shapes need the vertex links the geometry build recorded.
		buildMeshMorph(meshBuild, node, time, nodeMap != nullptr);
		plain->setBlendShapes(meshBuild.BlendShapes);
		plain->removeUnusedMaterials(remap);
		mesh = plain;
	}
	// remap, filled by the material clean-up, gives the new index of each old material, negative
	// for one that is gone. With {0, -1, 1} the name of material 2 goes to index 1 and that of
	// material 1 is dropped. Names must therefore be set after the clean-up.
	if (getScriptAppData(node, VYX3D_APPDATA_EXPORT_ANIMATED_MATERIALS, 0) != 0)
		for (sint32 i = 0; i < maxBaseBuild.NumMaterials && size_t(i) < remap.size(); ++i)
			if (remap[i] >= 0)
				mesh->setAnimatedMaterial(uint32(remap[i]), maxBaseBuild.MaterialInfo[i].Name);
	return mesh;
}

CMeshBase* CExportVyx::buildMultiLodShape(INode& node, TimeValue time, const TInodePtrInt* nodeMap,
                                          const CMatrix& finalSpace)
{
	CMeshMultiLod::CMultiLodBuild multiLodBuild;
	// Declared after multiLodBuild so that it is destroyed first, while the slots it walks still
	// exist.
	const CLodGeomsGuard guard(multiLodBuild);
	multiLodBuild.StaticLod = getScriptAppData(node, VYX3D_APPDATA_LOD_DYNAMIC_MESH, 0) == 0;
	const std::vector<std::string> lodNames = getLodNames(node);
	// Only the reserved names are stored: a larger count is told, not cut without a word.
	if (const int asked = getScriptAppData(node, VYX3D_APPDATA_LOD_NAME_COUNT, 0);
	    asked > int(VYX3D_APPDATA_LOD_NAME_COUNT_MAX))
		vxwarning("%s has %d LODs, a shape keeps %u: only its first %u LOD names are exported", getName(node).c_str(),
		          asked, VYX3D_APPDATA_LOD_NAME_COUNT_MAX, VYX3D_APPDATA_LOD_NAME_COUNT_MAX);
	multiLodBuild.LodMeshes.reserve(lodNames.size() + 1);
	std::vector<std::string> materialNames;

	// A slot of the node's geometry in that space, with the node's own LOD properties; none
	// when the node gives no geometry.
	auto addSlot = [&](INode& lodNode, const CMatrix& space)
	{
		bool isTransparent = false, isOpaque = false;
		IMeshGeom* geom = buildMeshGeom(lodNode, time, nodeMap, multiLodBuild.BaseMesh, materialNames, isTransparent,
		                                isOpaque, space);
		// No slot is pushed without geometry, so a slot's index need not match the position of its
		// name in lodNames.
		if (!geom)
			return;
		CMeshMultiLod::CMultiLodSlot slot;
		slot.MeshGeom = geom;
		// The defaults 1000 and 5 are also those of slotFault in shapeSettingsFault, so what was
		// checked there is what is stored here.
		slot.DistMax = getScriptAppData(lodNode, VYX3D_APPDATA_LOD_DIST_MAX, 1000.f);
		slot.BlendLength = getScriptAppData(lodNode, VYX3D_APPDATA_LOD_BLENDLENGTH, 5.f);
		uint8 flags = 0;
		if (getScriptAppData(lodNode, VYX3D_APPDATA_LOD_BLEND_IN, 1) != 0)
			flags |= CMeshMultiLod::CMeshSlot::BlendIn;
		if (getScriptAppData(lodNode, VYX3D_APPDATA_LOD_BLEND_OUT, 1) != 0)
			flags |= CMeshMultiLod::CMeshSlot::BlendOut;
		// This condition must stay the same as the one in buildMeshGeom. There it decides that the
		// geometry is built without normals, colours and skinning, and here it tells the shape so.
		if (getScriptAppData(lodNode, VYX3D_APPDATA_LOD_COARSE_MESH, 0) != 0 && !_View)
			flags |= CMeshMultiLod::CMeshSlot::CoarseMesh;
		if (isTransparent)
			flags |= CMeshMultiLod::CMeshSlot::IsTransparent;
		if (isOpaque)
			flags |= CMeshMultiLod::CMeshSlot::IsOpaque;
		slot.Flags = flags;
		multiLodBuild.LodMeshes.push_back(slot);
	};

	// The main node goes first, so its materials lead the shared list and its default transform
	// can be read from BaseMesh before a LOD overwrites it.
	addSlot(node, finalSpace);
	// The shape's default transform is the main node's, whatever the LOD nodes write.
	CMeshBase::CMeshBaseBuild mainTransform;
	copyDefaultTransform(mainTransform, multiLodBuild.BaseMesh);
	CMatrix defaultSpace;
	composeDefaultTransform(defaultSpace, mainTransform.DefaultScale, mainTransform.DefaultRotQuat,
	                        mainTransform.DefaultPos);
	INode* rootBone = getSkeletonRootBone(node);
	for (const std::string& name : lodNames)
	{
		INode* lodNode = _Ip ? _Ip->GetINodeByName(name.c_str()) : nullptr;
		if (!lodNode)
			continue;
		// With a skeleton each LOD is read in the space of its own world matrix. Without one its
		// vertices are moved into the main node's default space, the transform the finished shape
		// carries.
		CMatrix space = defaultSpace;
		if (rootBone)
			convertMatrix(space, lodNode->GetNodeTM(time));
		addSlot(*lodNode, space);
	}
	copyDefaultTransform(multiLodBuild.BaseMesh, mainTransform);

	auto* multiLod = new CMeshMultiLod;
	multiLod->build(multiLodBuild);
	// The LODs appended their materials in this order: name j is the shape's material j.
	if (getScriptAppData(node, VYX3D_APPDATA_EXPORT_ANIMATED_MATERIALS, 0) != 0)
		for (size_t j = 0; j < materialNames.size(); ++j)
			multiLod->setAnimatedMaterial(uint32(j), materialNames[j]);
	return multiLod;
}

// The kinds are tried in a fixed order and the first match decides. Null means that the node gives
// no shape, either because it has no usable object or because its settings were refused.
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
	// A property and not a class makes a remanence, so it is tested before the flare and mesh
	// paths: a flare object with the property set becomes a remanence.
	if (getScriptAppData(node, VYX3D_APPDATA_USE_REMANENCE, 0) != 0)
		return buildRemanence(node, time);
	if (kind == FlareClassPartA)
		return buildFlare(node, time);
	if (!obj->CanConvertToType(triObjectClassID))
		return nullptr;
	// The MRM builder takes no such settings: the node is left out.
	if (const std::string why = shapeSettingsFault(node, buildLods, time); !why.empty())
	{
		vxwarning("%s is not exported: %s", ScriptNodeRef(node.GetName()).c_str(), why.c_str());
		return nullptr;
	}
	TriObject* tri = static_cast<TriObject*>(obj->ConvertToType(time, triObjectClassID));
	if (!tri)
		return nullptr;
	// Water is decided before the LODs, so a node with a water material never becomes a multi-LOD
	// shape. The water builder does not take tri, which is released here.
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

	// A count that is not positive names no LOD: the single mesh.
	const bool multiLod = buildLods && getScriptAppData(node, VYX3D_APPDATA_LOD_NAME_COUNT, 0) > 0;
	// The multi-LOD path does not use tri, as buildMeshGeom converts each node itself, the main
	// one included.
	CMeshBase* mesh = multiLod ? buildMultiLodShape(node, time, nodeMap, finalSpace)
	                           : buildSingleMeshShape(*tri, node, time, nodeMap, finalSpace);
	// Automatic animation is left off when _View is set, whatever the property says.
	if (!_View && getScriptAppData(node, VYX3D_APPDATA_AUTOMATIC_ANIMATION, 0) != 0)
		mesh->setAutoAnim(true);
	// Released only now because buildSingleMeshShape reads the triangles.
	if (tri != obj)
		tri->DeleteThis();
	// Each slot of a multi-LOD shape carries its own distance.
	if (buildLods && !multiLod)
		mesh->setDistMax(getScriptAppData(node, VYX3D_APPDATA_LOD_DIST_MAX, 1000.f));
	return mesh;
}
