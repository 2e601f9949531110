// Instance groups from host nodes: instances, clusters, portals, point lights and the sun flag.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <limits>
#include <memory>

#include "export_fixture.h"
#include "export_patch_object.h"
#include "host/light.h"
#include "text_log_capture.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/point_light_named_array.h"
#include "vyx/3d/portal.h"
#include "vyx_3dsmax_shared.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;

namespace
{

class InstanceGroupExportTest : public CExportTest
{
protected:
	static TriObject* triangles(const std::vector<Point3>& verts, const std::vector<std::array<int, 3>>& faces)
	{
		TriObject* t = CreateNewTriObject();
		Mesh& m = t->GetMesh();
		m.setNumVerts(int(verts.size()));
		for (size_t i = 0; i < verts.size(); ++i)
			m.setVert(int(i), verts[i]);
		m.setNumFaces(int(faces.size()));
		for (size_t f = 0; f < faces.size(); ++f)
			m.faces[f].setVerts(faces[f][0], faces[f][1], faces[f][2]);
		return t;
	}
	// A closed box, faces counter-clockwise seen from outside.
	static TriObject* box(const Point3& a, const Point3& b)
	{
		std::vector<Point3> v;
		for (int i = 0; i < 8; ++i)
			v.push_back(Point3((i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z));
		return triangles(v, {{0, 2, 3},
		                     {0, 3, 1},
		                     {4, 5, 7},
		                     {4, 7, 6},
		                     {0, 1, 5},
		                     {0, 5, 4},
		                     {2, 6, 7},
		                     {2, 7, 3},
		                     {0, 4, 6},
		                     {0, 6, 2},
		                     {1, 3, 7},
		                     {1, 7, 5}});
	}
	INode* node(const char* name, Object* object, const Point3& pos, INode* parent = nullptr, int accel = 32)
	{
		INode* n = addNode(name, object, parent);
		n->SetNodeTM(0, TransMatrix(pos));
		CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_ACCEL, accel);
		return n;
	}
	INode* light(const char* name, int type, const Point3& pos)
	{
		auto* l = new GenLight(Class_ID(0x77, 0), type);
		l->GetParamBlock(0)->SetValue(GenLight::PColor, 0, Point3(1, 0.5f, 0.25f));
		return node(name, l, pos);
	}
	CExportVyx exporter() { return CExportVyx(false, false, false, &Ip, "Vyx Export", nullptr); }
	// VyxExportInstanceGroup of the nodes into path, as a script calls it.
	static Value* exportGroup(const std::vector<INode*>& nodes, const std::filesystem::path& path)
	{
		auto* array = new Array;
		for (INode* n : nodes)
			array->append(new MAXNode(n));
		Value* args[] = {array, new String(path.string())};
		return Primitive::Find("VyxExportInstanceGroup")->Fn()(args, 2);
	}
	// The group the file at path holds.
	static void readGroup(const std::filesystem::path& path, CInstanceGroup& group)
	{
		CIFile in;
		ASSERT_TRUE(in.open(path.string()));
		group.serial(in);
	}
};

TEST_F(InstanceGroupExportTest, EmptyListGivesAnEmptyGroup)
{
	std::vector<INode*> instanceNodes;
	std::unique_ptr<CInstanceGroup> group(exporter().buildInstanceGroup({}, instanceNodes, 0));
	ASSERT_NE(group, nullptr);
	EXPECT_EQ(group->getNumInstance(), 0u);
	EXPECT_EQ(group->getNumClusterRecords(), 0u);
	EXPECT_TRUE(group->getPortalRecords().empty());
	EXPECT_EQ(group->getPointLightArray().getNumPointLights(), 0u);
	EXPECT_EQ(group->getGlobalPos(), CVector(0, 0, 0));
	EXPECT_FALSE(group->getRealtimeSunLit());
}

TEST_F(InstanceGroupExportTest, InstancesClustersPortalsAndLights)
{
	INode* parent = node("Parent", box(Point3(-1, -1, -1), Point3(1, 1, 1)), Point3(2, 2, 2));
	INode* child = node("Child", box(Point3(-1, -1, -1), Point3(1, 1, 1)), Point3(2, 5, 2), parent);
	CExportVyx::setScriptAppData(*child, VYX3D_APPDATA_INSTANCE_NAME, std::string("Chair"));
	CExportVyx::setScriptAppData(*child, VYX3D_APPDATA_CAMERA_COLLISION_MESH_GENERATION, 3);
	CExportVyx::setScriptAppData(*child, VYX3D_APPDATA_DONT_CAST_SHADOW_INTERIOR, 1);
	child->SetCastShadows(FALSE);
	INode* outside = node("Outside", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(100, 0, 0));
	INode* orphan = node("Orphan", box(Point3(-1, -1, -1), Point3(1, 1, 1)), Point3(103, 0, 0), outside);
	// A patch object converts to triangles but is never an instance.
	auto* patchObject = new GenericGeomObject(VYX_PATCH_OBJECT_CLASS_ID, GEOMOBJECT_CLASS_ID);
	std::unique_ptr<TriObject> patchMesh(box(Point3(-1, -1, -1), Point3(1, 1, 1)));
	patchObject->SetMesh(patchMesh->GetMesh());
	INode* patch = node("Patch", patchObject, Point3(5, 5, 5));
	ASSERT_TRUE(CExportVyx::isMesh(*patch, 0));
	EXPECT_TRUE(FPO::isPatchObjectNode(*patch, 0));
	INode* clusterA = node("RoomA", box(Point3(0, 0, 0), Point3(10, 10, 10)), Point3(0, 0, 0), nullptr, 2);
	CExportVyx::setScriptAppData(*clusterA, VYX3D_APPDATA_SOUND_GROUP, std::string("no sound"));
	CExportVyx::setScriptAppData(*clusterA, VYX3D_APPDATA_ENV_FX, std::string("cave"));
	// Father visible, audible given apart: father audible only.
	INode* clusterB = node("RoomB", box(Point3(10, 0, 0), Point3(20, 10, 10)), Point3(0, 0, 0), nullptr,
	                       2 | (1 << 2) | (1 << 6) | (1 << 7));
	INode* portal = node(
	    "Door",
	    triangles({Point3(10, 2, 2), Point3(10, 8, 2), Point3(10, 8, 8), Point3(10, 2, 8)}, {{0, 1, 2}, {0, 2, 3}}),
	    Point3(0, 0, 0), nullptr, 1 | (1 << 4));
	CExportVyx::setScriptAppData(*portal, VYX3D_APPDATA_INSTANCE_NAME, std::string("door"));
	INode* lamp = light("Lamp", OMNI_LIGHT, Point3(5, 5, 8));
	INode* spot = light("Spot", FSPOT_LIGHT, Point3(15, 5, 8));
	INode* off = light("Off", OMNI_LIGHT, Point3(1, 1, 1));
	CExportVyx::setScriptAppData(*off, VYX3D_APPDATA_REALTIME_LIGHT, 0);
	INode* sun = light("Sun", DIR_LIGHT, Point3(0, 0, 50));
	CExportVyx::setScriptAppData(*sun, VYX3D_APPDATA_REALTIME_SUN_LIGHT, 1);

	VXTEST::CTextLogCapture log;
	std::vector<INode*> instanceNodes;
	const std::vector<INode*> list = {parent, child, orphan, patch, clusterA, clusterB, portal, lamp, spot, off, sun};
	std::unique_ptr<CInstanceGroup> group(exporter().buildInstanceGroup(list, instanceNodes, 0));
	ASSERT_NE(group, nullptr);

	// Instances in list order; patches, accelerators and lights are none.
	ASSERT_EQ(group->getNumInstance(), 3u);
	EXPECT_EQ(instanceNodes, (std::vector<INode*>{parent, child, orphan}));
	const CInstanceGroup::CInstance& p = group->getInstance(0);
	const CInstanceGroup::CInstance& c = group->getInstance(1);
	const CInstanceGroup::CInstance& o = group->getInstance(2);
	EXPECT_EQ(p.ParentIndex, -1);
	EXPECT_EQ(c.ParentIndex, 0);
	EXPECT_EQ(o.ParentIndex, -1); // its parent is not in the list
	EXPECT_TRUE(near(p.Position, CVector(2, 2, 2)));
	EXPECT_TRUE(near(c.Position, CVector(0, 3, 0))); // local to the host parent
	EXPECT_TRUE(near(o.Position, CVector(3, 0, 0)));
	EXPECT_EQ(p.ShapeName, "Parent");
	EXPECT_EQ(p.NodeName, "Parent");
	EXPECT_EQ(c.NodeName, "Chair");
	EXPECT_TRUE(p.StartVisible);
	EXPECT_FALSE(c.StartVisible);
	EXPECT_TRUE(c.NoShadowCasting);
	EXPECT_TRUE(c.NoShadowForInterior);
	EXPECT_FALSE(c.NoShadowForExterior);
	// Clusterized by default: inside room A, or nowhere.
	EXPECT_EQ(p.ClusterIndices, std::vector<sint32>{0});
	EXPECT_TRUE(o.ClusterIndices.empty());
	EXPECT_TRUE(log.contains("ERROR: Object Orphan is not attached to any cluster"));
	EXPECT_FALSE(log.contains("ERROR: Object Parent"));

	// Two convex clusters with their flags and names.
	ASSERT_EQ(group->getNumClusterRecords(), 2u);
	const CCluster& a = *group->getClusterRecord(0);
	const CCluster& b = *group->getClusterRecord(1);
	EXPECT_EQ(a.ClusterName, "RoomA");
	EXPECT_EQ(a.getSoundGroup(), "");
	EXPECT_EQ(a.getEnvironmentFx(), "cave");
	EXPECT_TRUE(a.isIn(CVector(5, 5, 5)));
	EXPECT_FALSE(a.isIn(CVector(15, 5, 5)));
	EXPECT_TRUE(b.isIn(CVector(15, 5, 5)));
	EXPECT_FALSE(a.SeesFather);
	EXPECT_TRUE(a.HearsFather == a.SeesFather && a.HeardFromFather == a.SeenFromFather);
	EXPECT_TRUE(b.SeesFather);
	EXPECT_FALSE(b.SeenFromFather);
	EXPECT_TRUE(b.HearsFather);
	EXPECT_FALSE(b.HeardFromFather);
	EXPECT_FALSE(log.contains("is not convex"));

	// The two-triangle door: a four-point polygon linking both rooms.
	ASSERT_EQ(group->getPortalRecords().size(), 1u);
	const CPortal& door = group->getPortalRecords()[0];
	std::vector<CVector> poly;
	door.getPolygon(poly);
	EXPECT_EQ(poly.size(), 4u);
	EXPECT_EQ(door.getName(), "door");
	EXPECT_NE(door.getCluster(0), nullptr);
	EXPECT_NE(door.getCluster(1), nullptr);
	EXPECT_FALSE(log.contains("has not 2 clusters"));

	// Named point lights; the real-time sun only sets the flag.
	const std::vector<CPointLightNamed>& lights = group->getPointLightArray().getPointLights();
	ASSERT_EQ(lights.size(), 2u);
	bool sawPoint = false, sawSpot = false;
	for (const CPointLightNamed& l : lights)
	{
		EXPECT_EQ(l.getDiffuse(), CRGBA(255, 127, 63, 255));
		EXPECT_EQ(l.getAmbient().A, 255);
		if (l.getType() == CPointLight::PointLight)
		{
			sawPoint = true;
			EXPECT_TRUE(near(l.getPosition(), CVector(5, 5, 8)));
		}
		sawSpot = sawSpot || l.getType() == CPointLight::SpotLight;
	}
	EXPECT_TRUE(sawPoint);
	EXPECT_TRUE(sawSpot);
	EXPECT_TRUE(group->getRealtimeSunLit());
}

TEST_F(InstanceGroupExportTest, ConcaveClusterAndAPortalInThreeClustersAreWarnings)
{
	node("RoomA", box(Point3(0, 0, 0), Point3(10, 10, 10)), Point3(0, 0, 0), nullptr, 2);
	node("RoomB", box(Point3(10, 0, 0), Point3(20, 10, 10)), Point3(0, 0, 0), nullptr, 2);
	// The second triangle lies wholly in front of the first one's plane.
	node("Bent",
	     triangles({Point3(0, 0, 0), Point3(0, 10, 0), Point3(10, 10, 0), Point3(0, 0, -1), Point3(10, 0, -1),
	                Point3(10, 10, -1)},
	               {{0, 1, 2}, {3, 4, 5}}),
	     Point3(0, 0, 0), nullptr, 2);
	node("Door",
	     triangles({Point3(10, 2, 2), Point3(10, 8, 2), Point3(10, 8, 8), Point3(10, 2, 8)}, {{0, 1, 2}, {0, 2, 3}}),
	     Point3(0, 0, 0), nullptr, 1);
	node("Flat", triangles({Point3(0, 0, 0), Point3(1, 0, 0)}, {}), Point3(0, 0, 0), nullptr, 1);
	std::vector<INode*> all, instanceNodes;
	for (int i = 0; i < Ip.GetRootNode()->NumberOfChildren(); ++i)
		all.push_back(Ip.GetRootNode()->GetChildNode(i));

	VXTEST::CTextLogCapture log;
	std::unique_ptr<CInstanceGroup> group(exporter().buildInstanceGroup(all, instanceNodes, 0));
	EXPECT_EQ(group->getNumClusterRecords(), 3u);
	EXPECT_EQ(group->getPortalRecords().size(), 2u);
	EXPECT_TRUE(log.contains("ERROR: The cluster Bent is not convex."));
	EXPECT_TRUE(log.contains("ERROR: The portal Door has not 2 clusters but 3"));
	// A portal mesh without faces has no polygon: not convex, and in every cluster vacuously.
	EXPECT_TRUE(log.contains("ERROR: The portal Flat is not convex."));
	EXPECT_TRUE(instanceNodes.empty());
}

} // namespace

// Each instance stands relative to its host parent, in the group or not: one whose parent is left
// out of the group, and placed away from the origin, is warned of once, naming both; a parent at
// the origin or in the group is no matter.
TEST_F(InstanceGroupExportTest, InstanceWhoseParentIsLeftOutIsWarnedOf)
{
	INode* moved = node("hansong", nullptr, Point3(-120, 2, 0));
	INode* away = node("Teapot", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(-124, 5, 0), moved);
	INode* still = node("still", nullptr, Point3(0, 0, 0));
	INode* near = node("near", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(3, 0, 0), still);
	INode* held = node("held", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(1, 0, 0));
	INode* child = node("child", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(4, 0, 0), held);
	const std::filesystem::path path = VXTEST::workDir() / "left_out.ig";
	CToldTexts told;
	EXPECT_EQ(exportGroup({away, near, held, child}, path), true_value);
	EXPECT_EQ(told.Warnings, std::vector<std::string>{
	                             "the instance $'Teapot' is placed relative to its parent $'hansong', which is not "
	                             "in the group: put $'hansong' in the group or link $'Teapot' to the scene root"});
}

// A collision mesh is never an instance: the group written without it says so, naming the node,
// so that a group left empty by it is not taken for one that holds the mesh.
TEST_F(InstanceGroupExportTest, CollisionMeshLeftOutIsWarnedOf)
{
	INode* ground = node("Ground", box(Point3(0, 0, 0), Point3(4, 4, 1)), Point3(0, 0, 0));
	INode* crate = node("Crate", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(1, 1, 1));
	// A dummy so flagged has no mesh to collide with: it stays the instance that places its children.
	INode* helper = node("Group", new GenericObject(dummyClassID, HELPER_CLASS_ID), Point3(5, 0, 0));
	for (INode* n : {ground, helper})
		CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_COLLISION, 1);
	const std::filesystem::path path = VXTEST::workDir() / "collision.ig";
	CToldTexts told;
	EXPECT_EQ(exportGroup({ground, crate, helper}, path), true_value);
	EXPECT_EQ(told.Warnings, std::vector<std::string>{"$'Ground' is a collision mesh in its node properties: "
	                                                  "VyxExportCollision exports it, the group holds no instance "
	                                                  "of it"});
	CInstanceGroup group;
	ASSERT_NO_FATAL_FAILURE(readGroup(path, group));
	ASSERT_EQ(group.getNumInstance(), 2u);
	EXPECT_EQ(group.getInstance(0).ShapeName, "Crate");
	EXPECT_EQ(group.getInstance(1).NodeName, "Group");
}

// A parent the array lists but the group holds no instance of, a collision mesh, cannot be put in
// the group: the warning of its child says so.
TEST_F(InstanceGroupExportTest, AnInstanceUnderACollisionMeshIsWarnedOfAsSuch)
{
	INode* ground = node("Ground", box(Point3(0, 0, 0), Point3(4, 4, 1)), Point3(2, 0, 0));
	INode* lid = node("Lid", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(3, 0, 1), ground);
	CExportVyx::setScriptAppData(*ground, VYX3D_APPDATA_COLLISION, 1);
	CToldTexts told;
	EXPECT_EQ(exportGroup({ground, lid}, VXTEST::workDir() / "under_collision.ig"), true_value);
	EXPECT_EQ(told.Warnings,
	          (std::vector<std::string>{"the instance $'Lid' is placed relative to its parent $'Ground', which the "
	                                    "group holds no instance of: link $'Lid' to the scene root",
	                                    "$'Ground' is a collision mesh in its node properties: VyxExportCollision "
	                                    "exports it, the group holds no instance of it"}));
}

// An instance keeps a place, a turn and a scale along its own axes: one turned under a parent
// scaled unevenly is skewed in the scene, which the group cannot hold, and is warned of; turned,
// mirrored or scaled in ways it holds, it is not.
TEST_F(InstanceGroupExportTest, ASkewTheGroupCannotHoldIsWarnedOf)
{
	const float c = std::sqrt(0.5f);
	Matrix3 turned(Point3(c, c, 0), Point3(-c, c, 0), Point3(0, 0, 1), Point3(0, 50, 10));
	Matrix3 mirrored(Point3(-1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 50, 10));
	Matrix3 turnedAndScaled = ScaleMatrix(Point3(3, 1, 1)) * turned;
	struct CCase
	{
		Point3 ParentScale;
		Matrix3 Child;
		bool Warned;
	};
	std::vector<CCase> cases = {
	    {Point3(2, 1, 1), turned, true},           {Point3(2, 2, 2), turned, false},
	    {Point3(2, 1, 1), mirrored, false},        {Point3(1, 1, 1), turnedAndScaled, false},
	    {Point3(2, 1, -1), turnedAndScaled, true},
	};
	// Turned about each axis under a parent scaled along each: skewed unless the two are one.
	Matrix3 (*const turns[])(float) = {RotateXMatrix, RotateYMatrix, RotateZMatrix};
	for (int r = 0; r < 3; ++r)
		for (int a = 0; a < 3; ++a)
		{
			Point3 scale(1, 1, 1);
			scale[a] = 2;
			Matrix3 child = turns[r](0.7f);
			child.SetTrans(Point3(0, 50, 10));
			cases.push_back({scale, child, r != a});
		}
	for (const CCase& k : cases)
	{
		INode* parent = node("Crate", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(0, 0, 0));
		parent->SetNodeTM(0, ScaleMatrix(k.ParentScale) * TransMatrix(Point3(100, 0, 0)));
		INode* child = node("Child", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(0, 0, 0), parent);
		child->SetNodeTM(0, k.Child);
		CToldTexts told;
		EXPECT_EQ(exportGroup({parent, child}, VXTEST::workDir() / "skew.ig"), true_value);
		EXPECT_EQ(told.Warnings,
		          k.Warned ? std::vector<std::string>{"the instance $'Child' is turned against the uneven scale of "
		                                              "its parent $'Crate': the group keeps no skew, so it draws "
		                                              "$'Child' otherwise than the scene shows it (scale $'Crate' "
		                                              "evenly, or link $'Child' to the scene root)"}
		                   : std::vector<std::string>{})
		    << k.ParentScale.x << " " << k.ParentScale.y << " " << k.ParentScale.z << " " << k.Warned;
	}
}

// An instance names its shape after its node: a node without a name gives a group of a shape
// that can never be found, which is refused, keeping the old file. An "Instance shape" names the
// shape of such a node all the same.
TEST_F(InstanceGroupExportTest, AnInstanceOfNoShapeIsRefused)
{
	INode* unnamed = node("", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(0, 0, 0));
	INode* named = node("Crate", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(3, 0, 0));
	const std::filesystem::path path = VXTEST::workDir() / "unnamed.ig";
	std::ofstream(path) << "old";
	{
		VXTEST::CTextLogCapture log;
		EXPECT_EQ(exportGroup({named, unnamed}, path), false_value);
		EXPECT_TRUE(log.contains("the instance $'' names no shape: its node has no name (name it, or set its "
		                         "Instance shape)"));
		EXPECT_EQ(std::filesystem::file_size(path), 3u); // "old"
	}
	CExportVyx::setScriptAppData(*unnamed, VYX3D_APPDATA_INSTANCE_SHAPE, std::string("crate_b.shape"));
	EXPECT_EQ(exportGroup({named, unnamed}, path), true_value);
	CInstanceGroup group;
	ASSERT_NO_FATAL_FAILURE(readGroup(path, group));
	ASSERT_EQ(group.getNumInstance(), 2u);
	EXPECT_EQ(group.getInstance(0).ShapeName, "Crate");
	EXPECT_EQ(group.getInstance(1).ShapeName, "crate_b.shape");
}

// A placement that is not finite would be written as such and the instance drawn nowhere: the
// group is refused naming the instance and what of it, keeping the old file.
TEST_F(InstanceGroupExportTest, AnInstanceOfNoFinitePlacementIsRefused)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct CCase
	{
		Matrix3 TM;
		const char* Why;
	} cases[] = {
	    {TransMatrix(Point3(nan, 0, 0)), "the instance $Crate is placed at a position that is not finite"},
	    {TransMatrix(Point3(0, 0, -inf)), "the instance $Crate is placed at a position that is not finite"},
	    {ScaleMatrix(Point3(1, nan, 1)), "the instance $Crate has a scale that is not finite"},
	};
	const std::filesystem::path path = VXTEST::workDir() / "nowhere.ig";
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Why);
		INode* crate = node("Crate", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(0, 0, 0));
		crate->SetNodeTM(0, c.TM);
		std::ofstream(path) << "old";
		VXTEST::CTextLogCapture log;
		EXPECT_EQ(exportGroup({crate}, path), false_value);
		EXPECT_TRUE(log.contains(c.Why));
		EXPECT_EQ(std::filesystem::file_size(path), 3u); // "old"
	}
}

// Instances name their shapes after their nodes: meshes that differ under one name would all draw
// one shape file, which is told naming where they stand in the array. One object shared, the same
// mesh twice, or an Instance shape chosen, is no clash.
TEST_F(InstanceGroupExportTest, DifferentMeshesOfOneNameAreWarnedOf)
{
	INode* small = node("Crate", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(0, 0, 0));
	INode* shared = addNode("Crate", small->GetObjectRef());
	INode* same = node("Crate", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(6, 0, 0));
	INode* large = node("Crate", box(Point3(0, 0, 0), Point3(4, 4, 4)), Point3(9, 0, 0));
	INode* chosen = node("Barrel", box(Point3(0, 0, 0), Point3(2, 2, 2)), Point3(3, 0, 0));
	CExportVyx::setScriptAppData(*chosen, VYX3D_APPDATA_INSTANCE_SHAPE, std::string("Crate"));
	// A mesh whose Instance shape names its own node's name draws the file it was given.
	INode* given = node("Crate", box(Point3(0, 0, 0), Point3(3, 3, 3)), Point3(12, 0, 0));
	CExportVyx::setScriptAppData(*given, VYX3D_APPDATA_INSTANCE_SHAPE, std::string("Crate"));
	INode* lamp = light("Lamp", OMNI_LIGHT, Point3(5, 5, 8));
	std::vector<INode*> many = {small};
	for (int i = 0; i < 11; ++i)
		many.push_back(node("Crate", box(Point3(0, 0, 0), Point3(1, 1, 2 + float(i))), Point3(0, 0, 0)));
	const std::filesystem::path path = VXTEST::workDir() / "clash.ig";
	const std::string drawn = ", hold different meshes but name one shape file, Crate.shape, which draws the same "
	                          "mesh for each: give each mesh a name or an Instance shape of its own";
	const struct
	{
		std::vector<INode*> Nodes;
		std::vector<std::string> Warnings;
	} cases[] = {
	    {{small, shared, same, chosen, given}, {}},
	    {{lamp, small, large}, {"the instances at 2 and 3 of the array, all $'Crate'" + drawn}},
	    {{large, shared, chosen, same}, {"the instances at 1, 2 and 4 of the array, all $'Crate'" + drawn}},
	    {many, {"the instances at 1, 2, 3, 4, 5, 6, 7, ... and 12 (12 in all) of the array, all $'Crate'" + drawn}},
	};
	for (const auto& c : cases)
	{
		CToldTexts told;
		EXPECT_EQ(exportGroup(c.Nodes, path), true_value);
		EXPECT_EQ(told.Warnings, c.Warnings);
		EXPECT_TRUE(std::filesystem::exists(path));
		std::filesystem::remove(path);
	}
}

// The engine looks a shape up by its file name alone: instances of a node named with a folder
// ("rooms/hall") keep that name in the group, and the clash names the file drawn, hall.shape.
TEST_F(InstanceGroupExportTest, AClashOfANameWithAFolderNamesTheFileLookedUp)
{
	INode* small = node("rooms/hall", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(0, 0, 0));
	INode* large = node("rooms/hall", box(Point3(0, 0, 0), Point3(4, 4, 4)), Point3(9, 0, 0));
	const std::filesystem::path path = VXTEST::workDir() / "folder.ig";
	CToldTexts told;
	EXPECT_EQ(exportGroup({small, large}, path), true_value);
	EXPECT_EQ(told.Warnings, std::vector<std::string>{"the instances at 1 and 2 of the array, all $'rooms/hall', hold "
	                                                  "different meshes but name one shape file, hall.shape, which "
	                                                  "draws the same mesh for each: give each mesh a name or an "
	                                                  "Instance shape of its own"});
	CInstanceGroup read;
	ASSERT_NO_FATAL_FAILURE(readGroup(path, read));
	ASSERT_EQ(read.getNumInstance(), 2u);
	EXPECT_EQ(read.getInstance(0).ShapeName, "rooms/hall");
	std::string drawn;
	read.resolveShapeName(0, drawn);
	EXPECT_EQ(CFile::getFilename(drawn), "hall.shape");
}

// A dummy exports no shape: its instance names none, so that nothing looks for a file no export
// writes, and places what is below it; one given an Instance shape keeps it.
TEST_F(InstanceGroupExportTest, DummiesNameNoShape)
{
	INode* group = node("Group", new GenericObject(dummyClassID, HELPER_CLASS_ID), Point3(5, 0, 0));
	INode* crate = node("Crate", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(6, 0, 0), group);
	INode* marker = node("Marker", new GenericObject(dummyClassID, HELPER_CLASS_ID), Point3(0, 0, 0));
	CExportVyx::setScriptAppData(*marker, VYX3D_APPDATA_INSTANCE_SHAPE, std::string("flag.shape"));
	const std::filesystem::path path = VXTEST::workDir() / "dummies.ig";
	CToldTexts told;
	EXPECT_EQ(exportGroup({group, crate, marker}, path), true_value);
	EXPECT_TRUE(told.Warnings.empty());
	CInstanceGroup read;
	ASSERT_NO_FATAL_FAILURE(readGroup(path, read));
	ASSERT_EQ(read.getNumInstance(), 3u);
	EXPECT_EQ(read.getInstance(0).ShapeName, "");
	EXPECT_EQ(read.getInstance(0).NodeName, "Group");
	EXPECT_EQ(read.getInstance(0).Position, CVector(5, 0, 0));
	EXPECT_EQ(read.getInstance(1).ShapeName, "Crate");
	EXPECT_EQ(read.getInstance(1).ParentIndex, 0);
	EXPECT_EQ(read.getInstance(2).ShapeName, "flag.shape");
}

// An instance named after its node names the file "<node>.shape" that the engine finds: a name
// with a dot that is no shape file's (Rock.01, as modelling tools number copies) gets the
// extension in the group, which the engine adds only to a name without a dot; the others keep
// their bytes.
TEST_F(InstanceGroupExportTest, NodeNamesWithADotNameTheirShapeFile)
{
	const struct
	{
		const char* Node;
		const char* Stored;
		const char* Drawn;
	} cases[] = {
	    {"Crate", "Crate", "Crate.shape"},
	    {"Rock.01", "Rock.01.shape", "Rock.01.shape"},
	    {"v1.2 tree", "v1.2 tree.shape", "v1.2 tree.shape"},
	    {"tree.shape", "tree.shape", "tree.shape"},
	    {"Tree.SHAPE", "Tree.SHAPE", "Tree.SHAPE"},
	    {"fire.ps", "fire.ps", "fire.ps"},
	};
	std::vector<INode*> nodes;
	for (const auto& c : cases)
		nodes.push_back(node(c.Node, box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(0, 0, 0)));
	// An Instance shape given is the file's name as written.
	INode* given = node("Barrel.02", box(Point3(0, 0, 0), Point3(1, 1, 1)), Point3(0, 0, 0));
	CExportVyx::setScriptAppData(*given, VYX3D_APPDATA_INSTANCE_SHAPE, std::string("barrel.v2"));
	nodes.push_back(given);
	const std::filesystem::path path = VXTEST::workDir() / "dotted.ig";
	CToldTexts told;
	EXPECT_EQ(exportGroup(nodes, path), true_value);
	EXPECT_TRUE(told.Warnings.empty());
	CInstanceGroup read;
	ASSERT_NO_FATAL_FAILURE(readGroup(path, read));
	ASSERT_EQ(read.getNumInstance(), nodes.size());
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		SCOPED_TRACE(cases[i].Node);
		EXPECT_EQ(read.getInstance(uint32(i)).ShapeName, cases[i].Stored);
		std::string drawn;
		read.resolveShapeName(uint32(i), drawn);
		EXPECT_EQ(drawn, cases[i].Drawn);
	}
	EXPECT_EQ(read.getInstance(uint32(std::size(cases))).ShapeName, "barrel.v2");
}

// Each instance read back from the file maps the corners of its mesh where the host's world
// matrix does: mirrored, flattened along an axis or two, turned about every axis, far out, or
// under a parent that is itself turned and scaled.
TEST_F(InstanceGroupExportTest, InstancesStandWhereTheHostPlacesThem)
{
	const struct
	{
		Point3 Scale;
		float Angle;
		Point3 Axis, Pos;
	} cases[] = {
	    {{1, 1, 1}, 0.f, {0, 0, 1}, {0, 0, 0}},
	    {{-1, 1, 1}, 0.5f, {0, 0, 1}, {6, 0, 0}},
	    {{1, 0, 1}, 1.1f, {0.3f, 0.6f, 0.9f}, {12, 0, 0}},
	    {{0, 2, 0}, 0.8f, {1, 0, 0}, {0, 6, 0}},
	    {{2, 1, 0.5f}, 2.0f, {0, 1, 0}, {6, 6, 0}},
	    {{1, 1, 1}, 3.0f, {1, 1, 1}, {1e5f, -1e5f, 2e4f}},
	};
	INode* parent = node("Base", box(Point3(-1, -1, -1), Point3(1, 1, 1)), Point3(0, 0, 0));
	Matrix3 parentTM;
	QFromAngAxis(0.6f, Point3(1, 0, 1)).MakeMatrix(parentTM);
	parentTM = ScaleMatrix(Point3(1, 0.5f, 2)) * parentTM * TransMatrix(Point3(3, 4, 5));
	parent->SetNodeTM(0, parentTM);
	std::vector<INode*> nodes = {parent};
	for (const auto& c : cases)
		for (INode* under : {static_cast<INode*>(nullptr), parent})
		{
			INode* n = node("Crate", box(Point3(-1, -1, 0), Point3(1, 2, 3)), Point3(0, 0, 0), under);
			Matrix3 tm;
			QFromAngAxis(c.Angle, c.Axis).MakeMatrix(tm);
			tm = ScaleMatrix(c.Scale) * tm * TransMatrix(c.Pos);
			n->SetNodeTM(0, under ? tm * parentTM : tm);
			nodes.push_back(n);
		}
	const std::filesystem::path path = VXTEST::workDir() / "placed.ig";
	CToldTexts told;
	EXPECT_EQ(exportGroup(nodes, path), true_value);
	CInstanceGroup read;
	ASSERT_NO_FATAL_FAILURE(readGroup(path, read));
	ASSERT_EQ(read.getNumInstance(), nodes.size());
	std::vector<CMatrix> world(nodes.size());
	for (size_t i = 0; i < nodes.size(); ++i)
	{
		const CInstanceGroup::CInstance& inst = read.getInstance(uint32(i));
		CMatrix local;
		local.identity();
		local.setPos(inst.Position);
		local.setRotFromQuat(inst.Rotation);
		local.scaleByVector(inst.Scale);
		world[i] = local;
		if (inst.ParentIndex >= 0)
			(world[i] = world[size_t(inst.ParentIndex)]) *= local;
		CMatrix host;
		CExportVyx::convertMatrix(host, nodes[i]->GetNodeTM(0));
		const float eps = 1e-4f * std::max(1.f, host.getPos().norm());
		for (int k = 0; k < 8; ++k)
		{
			const CVector corner((k & 1) ? 1.f : -1.f, (k & 2) ? 2.f : -1.f, (k & 4) ? 3.f : 0.f);
			EXPECT_TRUE(near(world[i].mulPoint(corner), host.mulPoint(corner), eps))
			    << "instance " << i << ", corner " << k;
		}
	}
	std::filesystem::remove(path);
}
