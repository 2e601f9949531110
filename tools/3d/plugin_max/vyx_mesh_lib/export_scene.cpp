// Instance groups from a list of host nodes: instances, portal clusters, portals and the point
// lights of the list.
#include <map>
#include <memory>

#include "export_lightmap_calc.h"
#include "export_lightmap_light.h"
#include "export_patch_object.h"
#include "export_vyx.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/point_light_named_array.h"
#include "vyx/3d/portal.h"
#include "vyx/3d/shape.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// Accelerator flags of a node.
constexpr int AccelTypeMask = 3;
// The two low bits form one number, not two flags: 0 is an instance, 1 a portal, 2 a cluster, and
// 3 matches none of the tests below. The higher bits are independent flags, so 6 (4 + 2) is a
// cluster that sees its father.
constexpr int AccelPortal = 1;
constexpr int AccelCluster = 2;
constexpr int AccelFatherVisible = 1 << 2;
constexpr int AccelVisibleFromFather = 1 << 3;
constexpr int AccelDynamicPortal = 1 << 4;
constexpr int AccelClusterize = 1 << 5;
// Without this bit the two audible flags below are ignored and hearing follows sight.
constexpr int AccelAudibleNotLikeVisible = 1 << 6;
constexpr int AccelFatherAudible = 1 << 7;
constexpr int AccelAudibleFromFather = 1 << 8;
constexpr int CameraCollisionOnly = 3;

int accelFlags(INode& node)
{
	return CExportVyx::getScriptAppData(node, VYX3D_APPDATA_ACCEL, VYX3D_APPDATA_ACCEL_DEFAULT);
}

bool isAcceleratorMesh(INode& node, TimeValue time, int type)
{
	return (accelFlags(node) & AccelTypeMask) == type && !FPO::isPatchObjectNode(node, time) &&
	       CExportVyx::isMesh(node, time, true);
}

bool isInstance(INode& node, TimeValue time)
{
	// Dummies count as instances too, so that the meshes linked under them can find a parent
	// index.
	return (accelFlags(node) & AccelTypeMask) == 0 && !FPO::isPatchObjectNode(node, time) &&
	       (CExportVyx::isMesh(node, time, true) || CExportVyx::isDummy(node, time));
}

// The property's text, with its "nothing" value read as an empty name.
std::string optionalName(INode& node, uint32_t id, const char* none)
{
	std::string name = CExportVyx::getScriptAppData(node, id, std::string(none));
	return name == none ? std::string() : name;
}

// The node's mesh build moved to world space; null builds are never returned.
std::unique_ptr<CMesh::CMeshBuild> worldMeshBuild(CExportVyx& exporter, INode& node, TimeValue time)
{
	// buildNodeMeshBuild hands over two allocations. Only the mesh build is returned; the base
	// build is owned here and freed on leaving.
	CMeshBase::CMeshBaseBuild* base = nullptr;
	std::unique_ptr<CMesh::CMeshBuild> build(exporter.buildNodeMeshBuild(node, time, base, CMatrix()));
	std::unique_ptr<CMeshBase::CMeshBaseBuild> baseOwner(base);
	// The build is placed relative to the node's parent; the volumes need the world.
	transformMeshBuildToWorld(*build, getWorldPlacement(node, time), CVector(0, 0, 0));
	return build;
}

// The polygon of a portal mesh: face 0, then every face sharing an edge with it, each adding its
// third vertex between the two of the edge.
std::vector<sint32> assemblePortalPolygon(const CMesh::CMeshBuild& build)
{
	// Faces (0,1,2) and (0,2,3) start the polygon as 0,1,2; the second face shares the closing
	// edge 2-0, so its vertex 3 goes in after 2 and the result is 0,1,2,3.
	std::vector<sint32> poly;
	const std::vector<CMesh::CFace>& faces = build.Faces;
	if (faces.empty())
		return poly;
	std::vector<bool> used(faces.size(), false);
	for (int k = 0; k < 3; ++k)
		poly.push_back(faces[0].Corner[k].Vertex);
	used[0] = true;
	size_t f = 1;
	while (f < faces.size())
	{
		bool inserted = false;
		if (!used[f])
		{
			const CMesh::CFace& face = faces[f];
			for (int k = 0; k < 3 && !inserted; ++k)
			{
				const sint32 a = face.Corner[k].Vertex;
				const sint32 b = face.Corner[(k + 1) % 3].Vertex;
				const sint32 third = face.Corner[(k + 2) % 3].Vertex;
				for (size_t m = 0; m < poly.size() && !inserted; ++m)
				{
					const sint32 p0 = poly[m];
					const sint32 p1 = poly[(m + 1) % poly.size()];
					// Both directions of the edge match, so neighbouring faces need not be wound
					// the same way.
					if ((p0 == a && p1 == b) || (p0 == b && p1 == a))
					{
						poly.insert(poly.begin() + std::ptrdiff_t(m + 1), third);
						used[f] = true;
						inserted = true;
					}
				}
			}
		}
		// An insertion creates new edges that faces already passed over may share, so the scan
		// starts again from face 1. It still ends, because each restart uses up one face. Faces
		// that never touch the outline are left out.
		f = inserted ? 1 : f + 1;
	}
	return poly;
}

// The eight corners of a particle system's box, from the shape file it names; false when none.
bool particleSystemCorners(INode& node, TimeValue time, std::vector<CVector>& points)
{
	std::string fileName;
	if (!CExportVyx::getValueByNameUsingParamBlock2(node, "ps_file_name", TYPE_STRING, &fileName, 0))
		fileName = CPath::lookup(CExportVyx::getVyxObjectName(node), false);
	if (fileName.empty())
		return false;
	bool gotBox = false;
	// Declared outside the try block so that the delete below also frees the shape when an
	// exception interrupts the work on it.
	IShape* shape = nullptr;
	try
	{
		CIFile file;
		if (file.open(fileName))
		{
			CShapeStream stream;
			stream.serial(file);
			shape = stream.getShapePointer();
			if (dynamic_cast<CParticleSystemShape*>(shape))
			{
				CAABBox box;
				shape->getAABBox(box);
				CMatrix world;
				CExportVyx::convertMatrix(world, node.GetNodeTM(time));
				// The transformed box is again aligned to the world axes, so centre and half size
				// are enough to give its corners.
				box = CAABBox::transformAABBox(world, box);
				const CVector c = box.getCenter(), h = box.getHalfSize();
				// The three low bits of i choose the signs: i = 5 (binary 101) gives +x, -y, +z.
				for (int i = 0; i < 8; ++i)
					points.push_back(CVector(c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y),
					                         c.z + ((i & 4) ? h.z : -h.z)));
				gotBox = true;
			}
			else if (shape)
				vxwarning("ERROR: Node %s shape is not a FX", CExportVyx::getName(node).c_str());
		}
	}
	catch (const Exception& e)
	{
		vxwarning("%s", e.what());
	}
	delete shape;
	if (!gotBox)
		vxwarning("ERROR: Can't get bbox of a particle system from its shape, using helper bbox instead");
	return gotBox;
}

// Whether a light goes into an instance group as one of its point lights.
bool givesPointLight(INode& node, const SExportLight& light)
{
	// A light without the property counts as real-time. Directional lights never become point
	// lights; they can only set the group's sun flag.
	return CExportVyx::getScriptAppData(node, VYX3D_APPDATA_REALTIME_LIGHT, 1) == 1 &&
	       light.Type != SExportLight::DirectionalLight;
}

} // namespace

std::string CExportVyx::getGroupLightFault(INode& node, TimeValue time)
{
	if (!SExportLight::canConvertFromMaxLight(node, time))
		return std::string();
	// Applies the same test as buildInstanceGroup, so parameter faults are reported only for
	// lights that would enter a group as point lights.
	SExportLight light;
	light.convertFromMaxLight(node, time);
	return givesPointLight(node, light) ? getLightParameterFault(node, time) : std::string();
}

// Works in passes over the node list: instances first, then clusters, then the portals and
// clusterized instances that are tested against those clusters, and lastly lights. Entry i of
// instanceNodes always describes entry i of instances, so the two must keep the same order. The
// caller owns the returned group.
CInstanceGroup* CExportVyx::buildInstanceGroup(const std::vector<INode*>& nodes, std::vector<INode*>& instanceNodes,
                                               TimeValue time)
{
	// Instances in list order, and where each instance node stands.
	CInstanceGroup::TInstanceArray instances;
	std::map<INode*, sint32> instanceIndex;
	instanceNodes.clear();
	for (INode* node : nodes)
		if (node && isInstance(*node, time))
		{
			// If the list names a node twice, both entries become instances, but emplace keeps the
			// first index, and children attach to that one.
			instanceIndex.emplace(node, sint32(instanceNodes.size()));
			instanceNodes.push_back(node);
		}
	instances.resize(instanceNodes.size());

	for (size_t i = 0; i < instanceNodes.size(); ++i)
	{
		INode& node = *instanceNodes[i];
		CInstanceGroup::CInstance& inst = instances[i];
		inst.ExcludedFromScene = getScriptAppData(node, VYX3D_APPDATA_DONT_ADD_TO_SCENE, 0) != 0;
		inst.NodeName = getScriptAppData(node, VYX3D_APPDATA_INSTANCE_NAME, std::string());
		if (inst.NodeName.empty())
			inst.NodeName = getName(node);
		inst.StartVisible =
		    getScriptAppData(node, VYX3D_APPDATA_CAMERA_COLLISION_MESH_GENERATION, 0) != CameraCollisionOnly;
		inst.NoShadowCasting = node.CastShadows() == 0;
		inst.NoShadowForInterior = getScriptAppData(node, VYX3D_APPDATA_DONT_CAST_SHADOW_INTERIOR, 0) != 0;
		inst.NoShadowForExterior = getScriptAppData(node, VYX3D_APPDATA_DONT_CAST_SHADOW_EXTERIOR, 0) != 0;
		INode* parent = node.GetParentNode();
		// Stays -1 when the parent is missing, is the scene root or is not among the instances.
		// All indices are known before this loop, so a child may come before its parent in the
		// list.
		inst.ParentIndex = -1;
		if (parent && !parent->IsRootNode())
			if (auto it = instanceIndex.find(parent); it != instanceIndex.end())
				inst.ParentIndex = it->second;
	}

	theExportOrigin = CVector(0, 0, 0);

	// Transforms at time 0, always relative to the host parent.
	for (size_t i = 0; i < instanceNodes.size(); ++i)
	{
		INode& node = *instanceNodes[i];
		CInstanceGroup::CInstance& inst = instances[i];
		// A dummy exports no shape: unless given one, it names none and only places its children.
		if (!isDummy(node, time) || hasInstanceShape(node))
			inst.ShapeName = getVyxObjectName(node);
		// Node times inverse parent gives the placement within the parent: without rotation or
		// scale, a node at x = 12 under a parent at x = 10 gets x = 2.
		Matrix3 local = node.GetNodeTM(0);
		if (INode* parent = node.GetParentNode())
			local = local * Inverse(parent->GetNodeTM(0));
		decompMatrix(inst.Scale, inst.Rotation, inst.Position, local);
	}

	// Clusters.
	std::vector<std::unique_ptr<CCluster>> clusters;
	// Clusters come before portals and clusterized instances because both of those passes ask them
	// whether points lie inside.
	for (INode* node : nodes)
	{
		if (!node || !isAcceleratorMesh(*node, time, AccelCluster))
			continue;
		auto cluster = std::make_unique<CCluster>();
		cluster->setSoundGroup(optionalName(*node, VYX3D_APPDATA_SOUND_GROUP, VYX3D_APPDATA_SOUND_GROUP_DEFAULT));
		cluster->setEnvironmentFx(optionalName(*node, VYX3D_APPDATA_ENV_FX, VYX3D_APPDATA_ENV_FX_DEFAULT));
		const std::unique_ptr<CMesh::CMeshBuild> build = worldMeshBuild(*this, *node, time);
		for (const CMesh::CFace& face : build->Faces)
		{
			CVector p[3];
			bool valid = true;
			for (int k = 0; k < 3; ++k)
			{
				const sint32 v = face.Corner[k].Vertex;
				// Once an index is out of range, valid stays false for the rest of the face, so no
				// vertex is read with a bad index and makeVolume is not called.
				valid = valid && v >= 0 && size_t(v) < build->Vertices.size();
				if (valid)
					p[k] = build->Vertices[size_t(v)];
			}
			// Each face adds one volume to the cluster. A refused face only gives a warning; the
			// other faces are still added and the cluster is kept.
			if (!valid || !cluster->makeVolume(p[0], p[1], p[2]))
				vxwarning("ERROR: The cluster %s is not convex.", getName(*node).c_str());
		}
		const int flags = accelFlags(*node);
		cluster->SeesFather = (flags & AccelFatherVisible) != 0;
		cluster->SeenFromFather = (flags & AccelVisibleFromFather) != 0;
		if (flags & AccelAudibleNotLikeVisible)
		{
			cluster->HearsFather = (flags & AccelFatherAudible) != 0;
			cluster->HeardFromFather = (flags & AccelAudibleFromFather) != 0;
		}
		else
		{
			// Copied from the sight flags set just above, which must therefore be assigned first.
			cluster->HearsFather = cluster->SeesFather;
			cluster->HeardFromFather = cluster->SeenFromFather;
		}
		cluster->ClusterName = getName(*node);
		clusters.push_back(std::move(cluster));
	}

	// Portals.
	std::vector<CPortal> portals;
	for (INode* node : nodes)
	{
		if (!node || !isAcceleratorMesh(*node, time, AccelPortal))
			continue;
		CPortal portal;
		portal.setOcclusionModel(optionalName(*node, VYX3D_APPDATA_OCC_MODEL, VYX3D_APPDATA_OCC_MODEL_DEFAULT));
		portal.setOpenOcclusionModel(
		    optionalName(*node, VYX3D_APPDATA_OPEN_OCC_MODEL, VYX3D_APPDATA_OCC_MODEL_DEFAULT));
		const std::unique_ptr<CMesh::CMeshBuild> build = worldMeshBuild(*this, *node, time);
		std::vector<CVector> polygon;
		for (sint32 v : assemblePortalPolygon(*build))
			if (v >= 0 && size_t(v) < build->Vertices.size())
				polygon.push_back(build->Vertices[size_t(v)]);
		// A refused polygon is reported, but the portal still goes into the group.
		if (!portal.setPolygon(polygon))
			vxwarning("ERROR: The portal %s is not convex.", getName(*node).c_str());
		// Only dynamic portals get a name: the instance name if set, otherwise the node's name.
		if (accelFlags(*node) & AccelDynamicPortal)
		{
			std::string name = getScriptAppData(*node, VYX3D_APPDATA_INSTANCE_NAME, std::string());
			portal.setName(name.empty() ? getName(*node) : name);
		}
		// A portal should join two clusters, so the clusters containing all its polygon's points
		// are counted. The count serves only the warning; no link is stored here.
		int linked = 0;
		for (const std::unique_ptr<CCluster>& cluster : clusters)
		{
			bool inside = true;
			for (const CVector& p : polygon)
				inside = inside && cluster->isIn(p);
			if (inside)
				++linked;
		}
		if (linked != 2)
			vxwarning("ERROR: The portal %s has not 2 clusters but %d", getName(*node).c_str(), linked);
		portals.push_back(portal);
	}

	// Clusterized instances.
	for (size_t i = 0; i < instanceNodes.size(); ++i)
	{
		INode& node = *instanceNodes[i];
		if (!(accelFlags(node) & AccelClusterize))
			continue;
		std::vector<CVector> points;
		Object* obj = node.EvalWorldState(time).obj;
		const bool particles = obj && obj->ClassID().PartA() == VYX_PARTICLE_SYSTEM_CLASS_ID.PartA();
		// Particle systems are tested by the corners of their effect's box. When that box can't be
		// had, or for other instances, the vertices of the node's own mesh are used, and a node
		// without a mesh has no points to test.
		if (!particles || !particleSystemCorners(node, time, points))
		{
			points.clear();
			if (isMesh(node, time, true))
				points = worldMeshBuild(*this, node, time)->Vertices;
		}
		for (size_t c = 0; c < clusters.size(); ++c)
			for (const CVector& p : points)
				if (clusters[c]->isIn(p))
				{
					// One point inside is enough, and the break keeps a cluster from being listed
					// twice. An instance reaching into clusters 0 and 2 gets the indices 0 and 2.
					instances[i].ClusterIndices.push_back(sint32(c));
					break;
				}
		// A scene without clusters gives no warning, since there is nothing to attach to.
		if (!clusters.empty() && instances[i].ClusterIndices.empty())
			vxwarning("ERROR: Object %s is not attached to any cluster\nbut his flag clusterize is set",
			          getName(node).c_str());
	}

	// Point lights, and the sun flag of a real-time sun.
	std::vector<CPointLightNamed> pointLights;
	bool sunLit = false;
	for (INode* node : nodes)
	{
		if (!node || !SExportLight::canConvertFromMaxLight(*node, time))
			continue;
		SExportLight light;
		light.convertFromMaxLight(*node, time);
		if (givesPointLight(*node, light))
		{
			CPointLightNamed pl;
			pl.setPosition(light.Position);
			pl.setupAttenuation(light.AttenuationStart, light.AttenuationEnd);
			// Alpha is forced to opaque on a copy, which serves as both the current and the
			// default ambient colour.
			CRGBA ambient = light.Ambient;
			ambient.A = 255;
			pl.setAmbient(ambient);
			pl.setDiffuse(light.Diffuse);
			pl.setSpecular(light.Specular);
			pl.setDefaultAmbient(ambient);
			pl.setDefaultDiffuse(light.Diffuse);
			pl.setDefaultSpecular(light.Specular);
			pl.AnimatedLightName = light.AnimationName;
			pl.LightGroup = light.LightGroup;
			// Tested before the spot case, so an ambient-only spot light becomes an ambient light
			// and its direction and cone are not used.
			if (light.AmbientOnly || light.Type == SExportLight::AmbientLight)
			{
				pl.setType(CPointLight::AmbientLight);
				pl.setAddAmbientWithSun(getScriptAppData(*node, VYX3D_APPDATA_REALTIME_AMBIENT_ADD_SUN, 0) == 1);
			}
			else if (light.Type == SExportLight::SpotLight)
			{
				pl.setType(CPointLight::SpotLight);
				pl.setupSpotDirection(light.Direction);
				pl.setupSpotAngle(light.Hotspot, light.Falloff);
			}
			else
				pl.setType(CPointLight::PointLight);
			pointLights.push_back(pl);
		}
		// Kept outside the branch above because a directional light never enters it. One such
		// light with the property set is enough to mark the whole group as sunlit.
		if (getScriptAppData(*node, VYX3D_APPDATA_REALTIME_SUN_LIGHT, 0) == 1 &&
		    light.Type == SExportLight::DirectionalLight)
			sunLit = true;
	}

	// The clusters stay owned by the local array and are freed when this function returns; these
	// pointers are only lent to build.
	std::vector<CCluster*> clusterPointers;
	for (const std::unique_ptr<CCluster>& c : clusters)
		clusterPointers.push_back(c.get());
	auto* group = new CInstanceGroup;
	group->build(CVector(0, 0, 0), instances, clusterPointers, portals, pointLights, nullptr, 0.f);
	group->setRealtimeSunLit(sunLit);
	return group;
}
