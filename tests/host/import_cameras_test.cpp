// The cameras and lights of imported files (3DS and ASE chiefly, a Collada and a glTF spot, an
// ambient light): where they stand, what they aim at, their fields of view and cones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/light.h"
#include "host/sdk.h"
#include "host_import.h"
#include "three_ds_file.h"

namespace
{
using namespace VYXTEST3DS;

constexpr float Degree = float(M_PI / 180);

void expectNear(const Point3& got, const Point3& want, float within = 1e-3f)
{
	for (int k = 0; k < 3; ++k)
		EXPECT_NEAR(got[k], want[k], within) << "axis " << k;
}

// The host looks down a camera's or light's -Z.
Point3 lookOf(INode* n, TimeValue t)
{
	return -n->GetNodeTM(t).GetRow(2);
}

// The target camera of that name, aiming at its target node beside it; null when either is missing.
INode* aimingCamera(const std::string& name)
{
	Interface* ip = GetCOREInterface();
	INode* cam = ip->GetINodeByName(name.c_str());
	INode* target = ip->GetINodeByName((name + ".Target").c_str());
	if (!cam || !target)
	{
		ADD_FAILURE() << name << " or its target is missing";
		return nullptr;
	}
	EXPECT_EQ(cam->GetObjectRef()->ClassID(), TARGET_CAMERA_CLASS_ID);
	EXPECT_EQ(cam->GetTarget(), target);
	EXPECT_EQ(target->GetParentNode(), cam->GetParentNode());
	return cam;
}

INode* imported(const std::string& path, const std::string& fileText)
{
	std::ofstream(path, std::ios::binary) << fileText;
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error;
	EXPECT_TRUE(ImportModel(ip, path, &error)) << error;
	return ip->GetRootNode();
}

// A 3DS file without keyframer: each camera and light stands where its object chunk puts it (the
// importer left them at the origin), the camera and the spot aim at target nodes of their own,
// the field of view is 2400 / lens degrees, the spot's cones are the file's.
TEST(HostImportCameras, ThreeDsObjectsStandAndAimAsTheirChunksSay)
{
	imported("aimed.3ds",
	         file(object("Tri", triangle()) + object("Cam", camera({0, -100, 0}, {0, 0, 0}, 0, 48)) +
	              object("Omni", light({20, 30, 40})) + object("Spot", light({0, 0, 50}, spot({10, 0, 50}, 30, 60)))));
	Interface* ip = GetCOREInterface();
	INode* cam = aimingCamera("Cam");
	ASSERT_TRUE(cam);
	INode* camTarget = cam->GetTarget();
	expectNear(cam->GetNodeTM(0).GetTrans(), {0, -100, 0});
	expectNear(camTarget->GetNodeTM(0).GetTrans(), {0, 0, 0});
	expectNear(lookOf(cam, 0), {0, 1, 0});
	Interval valid = FOREVER;
	EXPECT_NEAR(static_cast<CameraObject*>(cam->GetObjectRef())->GetFOV(0, valid), 50 * Degree, 1e-5f);

	INode* omni = ip->GetINodeByName("Omni");
	ASSERT_TRUE(omni);
	EXPECT_EQ(omni->GetObjectRef()->ClassID(), OMNI_LIGHT_CLASS_ID);
	expectNear(omni->GetNodeTM(0).GetTrans(), {20, 30, 40});

	INode* spotNode = ip->GetINodeByName("Spot");
	INode* spotTarget = ip->GetINodeByName("Spot.Target");
	ASSERT_TRUE(spotNode && spotTarget);
	EXPECT_EQ(spotNode->GetObjectRef()->ClassID(), SPOT_LIGHT_CLASS_ID);
	EXPECT_EQ(spotNode->GetTarget(), spotTarget);
	expectNear(spotNode->GetNodeTM(0).GetTrans(), {0, 0, 50});
	expectNear(spotTarget->GetNodeTM(0).GetTrans(), {10, 0, 50});
	expectNear(lookOf(spotNode, 0), {1, 0, 0});
	auto* l = static_cast<GenLight*>(spotNode->GetObjectRef());
	EXPECT_NEAR(l->GetHotspot(0, valid), 30, 1e-4f);
	EXPECT_NEAR(l->GetFallsize(0, valid), 60, 1e-4f);
	ip->ResetScene();
}

// With keyframer nodes: the camera moves as its node's keys say (not also by its object chunk's
// place), its target as the target node's keys, its field of view is its track's and its roll
// the bank of its roll track (a bank of 90 degrees brings its up to the right of its look).
TEST(HostImportCameras, ThreeDsKeyframerMovesCameraTargetAndRoll)
{
	const std::string objects = object("Tri", triangle()) + object("Cam", camera({0, -100, 0}, {0, 0, 0}, 0, 48));
	const std::string keyframer = node(0xb002, 0, "Tri", track(0xb020, {{0, {0, 0, 0}}})) +
	                              node(0xb003, 1, "Cam",
	                                   track(0xb020, {{0, {0, -100, 0}}, {10, {0, -50, 0}}}) +
	                                       track(0xb023, {{0, {40}}}) + track(0xb024, {{0, {0}}, {10, {90}}})) +
	                              node(0xb004, 2, "Cam", track(0xb020, {{0, {0, 0, 0}}, {10, {10, 0, 0}}}));
	imported("keyed.3ds", file(objects, keyframer));
	INode* cam = aimingCamera("Cam");
	ASSERT_TRUE(cam);
	INode* target = cam->GetTarget();
	const TimeValue frame10 = 10 * GetTicksPerFrame();
	expectNear(cam->GetNodeTM(0).GetTrans(), {0, -100, 0});
	expectNear(cam->GetNodeTM(frame10).GetTrans(), {0, -50, 0});
	expectNear(target->GetNodeTM(frame10).GetTrans(), {10, 0, 0});
	expectNear(lookOf(cam, frame10), Point3(10, 50, 0).Normalize());
	// Unrolled at 0, up along +Z; at frame 10 banked: its up along the look's right.
	expectNear(cam->GetNodeTM(0).GetRow(1), {0, 0, 1});
	expectNear(cam->GetNodeTM(frame10).GetRow(1), CrossProd(Point3(0, 0, 1), -lookOf(cam, frame10)).Normalize());
	Interval valid = FOREVER;
	EXPECT_NEAR(static_cast<CameraObject*>(cam->GetObjectRef())->GetFOV(0, valid), 40 * Degree, 1e-5f);
	GetCOREInterface()->ResetScene();
}

// A spot's cones as each format gives them: a Collada spot's <falloff_angle> is its whole cone, lit
// alike to its edge (the importer makes up an outer cone of its falloff exponent, which the file
// does not give); a glTF spot's inner and outer cone angles are halves, in radians.
TEST(HostImportCameras, SpotConesAreTheFiles)
{
	const std::string dae = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><up_axis>Z_UP</up_axis></asset>
  <library_lights>
    <light id="spot-light" name="Spot">
      <technique_common><spot><color>1 1 1</color><falloff_angle>40</falloff_angle>
        <falloff_exponent>0.5</falloff_exponent></spot></technique_common>
    </light>
  </library_lights>
  <library_visual_scenes>
    <visual_scene id="scene"><node id="Spot" name="Spot"><translate>1 2 3</translate>
      <instance_light url="#spot-light"/></node></visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";
	const std::string gltf = R"({"asset": {"version": "2.0"}, "extensionsUsed": ["KHR_lights_punctual"],
  "extensions": {"KHR_lights_punctual": {"lights": [{"type": "spot", "name": "Spot",
    "spot": {"innerConeAngle": 0.2, "outerConeAngle": 0.4}}]}},
  "nodes": [{"name": "Spot", "translation": [1, 2, 3], "extensions": {"KHR_lights_punctual": {"light": 0}}}],
  "scenes": [{"nodes": [0]}], "scene": 0}
)";
	const struct
	{
		const char* Path;
		const std::string& Text;
		float Hotspot, Falloff;
	} cases[] = {{"spot.dae", dae, 40, 40}, {"spot.gltf", gltf, 0.4f / Degree, 0.8f / Degree}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Path);
		imported(c.Path, c.Text);
		INode* spot = GetCOREInterface()->GetINodeByName("Spot");
		ASSERT_TRUE(spot);
		ASSERT_EQ(spot->GetObjectRef()->ClassID(), FSPOT_LIGHT_CLASS_ID);
		auto* l = static_cast<GenLight*>(spot->GetObjectRef());
		Interval valid = FOREVER;
		EXPECT_NEAR(l->GetHotspot(0, valid), c.Hotspot, 1e-3f);
		EXPECT_NEAR(l->GetFallsize(0, valid), c.Falloff, 1e-3f);
	}
	GetCOREInterface()->ResetScene();
}

// An ambient light, which lights everything alike from nowhere, comes in as an omni light that
// lights ambient only, where its node is; a point light beside it lights as it stands.
TEST(HostImportCameras, AmbientLightLightsAmbientOnly)
{
	imported("ambient.dae", R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><up_axis>Z_UP</up_axis></asset>
  <library_lights>
    <light id="sky-light"><technique_common><ambient><color>0.5 0.25 0.25</color></ambient></technique_common></light>
    <light id="lamp-light"><technique_common><point><color>1 1 1</color></point></technique_common></light>
  </library_lights>
  <library_visual_scenes>
    <visual_scene id="scene">
      <node id="Sky" name="Sky"><translate>1 2 3</translate><instance_light url="#sky-light"/></node>
      <node id="Lamp" name="Lamp"><translate>4 5 6</translate><instance_light url="#lamp-light"/></node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)");
	for (const auto& [name, ambient, at] : {std::tuple{"Sky", true, Point3(1, 2, 3)}, {"Lamp", false, Point3(4, 5, 6)}})
	{
		SCOPED_TRACE(name);
		INode* n = GetCOREInterface()->GetINodeByName(name);
		ASSERT_TRUE(n);
		ASSERT_EQ(n->GetObjectRef()->ClassID(), OMNI_LIGHT_CLASS_ID);
		EXPECT_EQ(static_cast<GenLight*>(n->GetObjectRef())->GetAmbientOnly() != 0, ambient);
		expectNear(n->GetNodeTM(0).GetTrans(), at);
	}
	Interval valid = FOREVER;
	auto* sky = static_cast<GenLight*>(GetCOREInterface()->GetINodeByName("Sky")->GetObjectRef());
	expectNear(sky->GetRGBColor(0, valid), {1, 0.5f, 0.5f});
	EXPECT_NEAR(sky->GetIntensity(0, valid), 0.5f, 1e-6f);
	GetCOREInterface()->ResetScene();
}

// Debian's test models of one scene, as 3DS and ASE: a target camera of 45 degrees whose target
// stands where the file says, beside it; before, a free camera of 106.7 or 90 degrees looking
// straight down (3DS) and a target under the camera, moved by its turn (ASE).
TEST(HostImportCameras, TargetCameraOfDebiansModels)
{
	for (const char* path :
	     {"/usr/share/assimp/models/3DS/TargetCameraAnim.3ds", "/usr/share/assimp/models/ASE/TargetCameraAnim.ase"})
	{
		SCOPED_TRACE(path);
		if (!std::ifstream(path))
			GTEST_SKIP() << "assimp-testmodels is not installed";
		Interface* ip = GetCOREInterface();
		ip->ResetScene();
		std::string error;
		ASSERT_TRUE(ImportModel(ip, path, &error)) << error;
		INode* cam = aimingCamera("Camera01");
		ASSERT_TRUE(cam);
		INode* target = cam->GetTarget();
		Interval valid = FOREVER;
		EXPECT_NEAR(static_cast<CameraObject*>(cam->GetObjectRef())->GetFOV(0, valid), 45 * Degree, 1e-4f);
		expectNear(cam->GetNodeTM(0).GetTrans(), {-65.8677f, 16.1213f, 0});
		expectNear(target->GetNodeTM(0).GetTrans(), {14.4292f, 28.2159f, 0});
		// Frame 60: the target has moved to (100.41, 28.22, 0), the camera up to z 85.4.
		const TimeValue frame60 = 60 * GetTicksPerFrame();
		expectNear(target->GetNodeTM(frame60).GetTrans(), {100.41f, 28.2159f, 0}, 0.01f);
		const Point3 at = cam->GetNodeTM(frame60).GetTrans();
		expectNear(lookOf(cam, frame60), (target->GetNodeTM(frame60).GetTrans() - at).Normalize(), 0.01f);
		ip->ResetScene();
	}
}

// A box hung under a rolling camera, in Debian's model of one scene as 3DS and ASE: its 3DS keys,
// given in the camera's aimed and banked frame, put it where the ASE file's do at the roll's keys
// (between them the 3DS roll is linear, the ASE file's samples of its curve are not).
// Before, the 3DS camera stood unturned and the box came 118 units below its place.
TEST(HostImportCameras, ChildOfRollingCameraStandsAsTheAseOfItsScene)
{
	const std::string models = "/usr/share/assimp/models/";
	if (!std::ifstream(models + "3DS/CameraRollAnimWithChildObject.3ds"))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	Interface* ip = GetCOREInterface();
	std::vector<Matrix3> worlds[2];
	for (int k = 0; k < 2; ++k)
	{
		ip->ResetScene();
		std::string error;
		ASSERT_TRUE(ImportModel(
		    ip, models + (k ? "ASE/CameraRollAnimWithChildObject.ase" : "3DS/CameraRollAnimWithChildObject.3ds"),
		    &error))
		    << error;
		INode* box = ip->GetINodeByName("Box02");
		ASSERT_NE(box, nullptr);
		for (int frame : {0, 120})
			worlds[k].push_back(box->GetNodeTM(frame * GetTicksPerFrame()));
	}
	for (size_t i = 0; i < worlds[0].size(); ++i)
	{
		SCOPED_TRACE("frame " + std::to_string(120 * i));
		for (int row = 0; row < 4; ++row)
			expectNear(worlds[0][i].GetRow(row), worlds[1][i].GetRow(row), row == 3 ? 0.05f : 0.002f);
	}
	ip->ResetScene();
}

// Cut and damaged files give what their whole chunks hold, and never read past the bytes.
TEST(HostImportCameras, ThreeDsReaderKeepsToWholeChunks)
{
	const std::string keyframer =
	    chunk(0xb000, node(0xb004, 0, "Cam", track(0xb020, {{0, {4, 5, 6}}, {5, {9, 9, 9}}})));
	const std::string cam = object("Cam", camera({1, 2, 3}, {4, 5, 6}, 7, 8)),
	                  spotLight = object("Spot", light({0, 0, 5}, spot({1, 0, 0}, 20, 40)));
	const std::string whole = file(cam + spotLight, keyframer.substr(6));
	const std::vector<C3dsAimed> all = Read3dsAimed(whole);
	ASSERT_EQ(all.size(), 2u);
	EXPECT_EQ(all[0].Name, "Cam");
	EXPECT_EQ(all[0].Kind, C3dsAimed::Camera);
	EXPECT_EQ(all[0].Target[2], 6.f);
	EXPECT_EQ(all[0].Roll, 7.f);
	EXPECT_EQ(all[0].Lens, 8.f);
	ASSERT_EQ(all[0].TargetKeys.size(), 2u);
	EXPECT_EQ(all[0].TargetKeys[1].Frame, 5);
	EXPECT_FALSE(all[0].Placed);
	EXPECT_EQ(all[1].Kind, C3dsAimed::Spot);
	EXPECT_EQ(all[1].Falloff, 40.f);
	// Cut anywhere, the file's chunk runs past the bytes: nothing is read.
	for (size_t n = 0; n < whole.size(); ++n)
		EXPECT_TRUE(Read3dsAimed(whole.substr(0, n)).empty()) << n;
	// Cut with the file's and the scene's chunks ending at the cut: the objects whole before it,
	// and no keys, the keyframer being cut.
	const size_t scene = 6 + chunk(0x0002, word(3, 4)).size(), objects = whole.find(cam),
	             keyframerAt = whole.size() - keyframer.size();
	ASSERT_EQ(whole.substr(scene, 2), word(0x3d3d, 2));
	ASSERT_EQ(objects + cam.size() + spotLight.size(), keyframerAt);
	for (size_t n = objects; n < whole.size(); ++n)
	{
		std::string cut = whole.substr(0, n);
		cut.replace(2, 4, word(uint32_t(n), 4));
		cut.replace(scene + 2, 4, word(uint32_t(std::min(n, keyframerAt) - scene), 4));
		const std::vector<C3dsAimed> kept = Read3dsAimed(cut);
		ASSERT_EQ(kept.size(), size_t(n >= objects + cam.size()) + size_t(n >= keyframerAt)) << n;
		for (size_t k = 0; k < kept.size(); ++k)
		{
			EXPECT_EQ(kept[k].Name, k ? "Spot" : "Cam") << n;
			EXPECT_TRUE(kept[k].TargetKeys.empty()) << n;
		}
	}
	// A key count past the track's bytes, a chunk longer than its parent: read no further.
	std::string damaged = whole;
	const size_t keys = damaged.rfind(std::string("\x02\x00\x00\x00", 4));
	ASSERT_NE(keys, std::string::npos);
	damaged.replace(keys, 4, std::string("\xff\xff\xff\x7f", 4));
	const std::vector<C3dsAimed> counted = Read3dsAimed(damaged);
	ASSERT_EQ(counted.size(), 2u);
	EXPECT_TRUE(counted[0].TargetKeys.empty());
	damaged = whole;
	damaged.replace(damaged.find("Spot") - 4, 4, std::string("\xff\xff\xff\xff", 4));
	EXPECT_EQ(Read3dsAimed(damaged).size(), 1u);
	EXPECT_TRUE(Read3dsAimed(std::string()).empty());
	EXPECT_TRUE(Read3dsAimed(std::string(6, '\xff')).empty());
}
} // namespace
