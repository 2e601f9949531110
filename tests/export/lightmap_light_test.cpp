// Export lights: conversion from host light nodes, gathering, the mesh test and the light groups.
#include <gtest/gtest.h>

#include <cmath>

#include "export_fixture.h"
#include "export_lightmap_light.h"
#include "host/light.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;

namespace
{

// Builds host light nodes, runs them through SExportLight's conversion and the gathering and
// selection functions, and compares the resulting records. Two globals feed that code,
// theExportOrigin and theLightmapOptions, so a test that sets either one relies on TearDown to
// keep the change out of the next test.
class LightmapLightTest : public CExportTest
{
protected:
	void TearDown() override
	{
		// Without this reset, the origin (1, 1, 1) set by the first test would shift each light
		// position converted after it.
		theExportOrigin = CVector(0, 0, 0);
		theLightmapOptions = CExportOptions();
		CExportTest::TearDown();
	}

	// A light node of that host type at a position.
	INode* light(const char* name, int type, const Point3& pos = Point3(0, 0, 0), INode* parent = nullptr)
	{
		auto* l = new GenLight(Class_ID(0x77, 0), type);
		INode* n = addNode(name, l, parent);
		n->SetNodeTM(0, TransMatrix(pos));
		return n;
	}
	// The node must carry a GenLight. The cast result is dereferenced unchecked, so a mesh node or
	// a bare target node would crash here.
	static GenLight& genLight(INode* n) { return *dynamic_cast<GenLight*>(n->GetObjectRef()); }
	// The literal's type picks the overload: 30.f is stored as a float, 1 as an int. A plain
	// double such as 1.5 would be ambiguous and not compile. Values go in at time 0, the time that
	// convert reads.
	static void set(INode* n, ParamID id, float v) { genLight(n).GetParamBlock(0)->SetValue(id, 0, v); }
	static void set(INode* n, ParamID id, int v) { genLight(n).GetParamBlock(0)->SetValue(id, 0, v); }

	static SExportLight convert(INode* n)
	{
		SExportLight l;
		// The record starts with its defaults, and a light whose state fails to evaluate leaves it
		// that way.
		l.convertFromMaxLight(*n, 0);
		return l;
	}

	// An axis-aligned mesh of two points.
	static CMesh::CMeshBuild box(const CVector& a, const CVector& b)
	{
		CMesh::CMeshBuild m;
		// No faces are needed: the expectations rest on the box these two vertices span.
		m.Vertices = {a, b};
		return m;
	}
	CMeshBase::CMeshBaseBuild Base;
};

TEST_F(LightmapLightTest, ConvertsTypesDirectionsAnglesAndColours)
{
	INode* target = addNode("Target", nullptr);
	target->SetNodeTM(0, TransMatrix(Point3(3, 4, 0)));
	INode* tdir = light("TDir", TDIR_LIGHT);
	// The light stands at the origin and the target at (3, 4, 0), a distance of 5, so the unit
	// direction is (0.6, 0.8, 0).
	tdir->SetTarget(target);
	INode* fdir = light("FDir", DIR_LIGHT);
	Matrix3 tm = RotateXMatrix(float(M_PI / 2)); // K becomes -Y
	fdir->SetNodeTM(0, tm);
	INode* omni = light("Omni", OMNI_LIGHT, Point3(5, 6, 7));
	set(omni, GenLight::PHotspot, 30.f);
	set(omni, GenLight::PFalloff, 60.f);
	genLight(omni).GetParamBlock(0)->SetValue(GenLight::PColor, 0, Point3(1, 0.5f, 0.999f));
	set(omni, GenLight::PMultiplier, 1.5f);
	set(omni, GenLight::PCastShadows, 1);

	const SExportLight t = convert(tdir);
	EXPECT_EQ(t.Type, SExportLight::DirectionalLight);
	EXPECT_TRUE(near(t.Direction, CVector(0.6f, 0.8f, 0)));
	const SExportLight f = convert(fdir);
	EXPECT_EQ(f.Type, SExportLight::DirectionalLight);
	CMatrix m;
	CExportVyx::convertMatrix(m, fdir->GetNodeTM(0));
	// Without a target, the light shines along minus K of the node's converted matrix. The
	// expected value goes through the same convertMatrix, so the test holds whatever axes that
	// conversion uses.
	EXPECT_TRUE(near(f.Direction, -m.getK()));
	EXPECT_NEAR(f.Direction.norm(), 1.f, 1e-6f);

	theExportOrigin = CVector(1, 1, 1);
	const SExportLight o = convert(omni);
	EXPECT_EQ(o.Name, "Omni");
	EXPECT_EQ(o.Type, SExportLight::PointLight);
	// The export origin is subtracted: (5, 6, 7) - (1, 1, 1).
	EXPECT_TRUE(near(o.Position, CVector(4, 5, 6)));
	// The host gives full cone angles in degrees and the record keeps half angles in radians: 30
	// becomes 15 degrees, or 0.2618, and 60 becomes 30 degrees, or pi / 6.
	EXPECT_NEAR(o.Hotspot, 0.2618f, 1e-4f);
	EXPECT_NEAR(o.Falloff, float(M_PI / 6), 1e-6f);
	// 0.5 * 255 = 127.5 gives 127, and 0.999 * 255 = 254.7 gives 254.
	EXPECT_EQ(o.Diffuse, CRGBA(255, 127, 254, 255)); // truncated, not rounded
	EXPECT_EQ(o.Specular, o.Diffuse);
	EXPECT_EQ(o.Ambient, CRGBA(0, 0, 0, 255));
	EXPECT_FALSE(o.AmbientOnly);
	EXPECT_FLOAT_EQ(o.Multiplier, 1.5f);
	EXPECT_TRUE(o.CastShadows);
	// Attenuation off: both ends at 10.
	EXPECT_EQ(o.AttenuationStart, 10.f);
	EXPECT_EQ(o.AttenuationEnd, 10.f);

	set(omni, GenLight::PUseAtten, 1);
	set(omni, GenLight::PAttenFarStart, 2.f);
	set(omni, GenLight::PAttenFarEnd, 8.f);
	set(omni, GenLight::PAmbientOnly, 1);
	const SExportLight a = convert(omni);
	EXPECT_EQ(a.AttenuationStart, 2.f);
	EXPECT_EQ(a.AttenuationEnd, 8.f);
	EXPECT_TRUE(a.AmbientOnly);
	// An ambient-only light moves its colour to Ambient and leaves Diffuse and Specular opaque
	// black, so it adds no directed light.
	EXPECT_EQ(a.Ambient, CRGBA(255, 127, 254, 255));
	EXPECT_EQ(a.Diffuse, CRGBA(0, 0, 0, 255));
	EXPECT_EQ(a.Specular, CRGBA(0, 0, 0, 255));

	// A targeted spot type with no target set must still convert.
	EXPECT_EQ(convert(light("Spot", TSPOT_LIGHT)).Type, SExportLight::SpotLight);
	EXPECT_EQ(convert(light("FSpot", FSPOT_LIGHT)).Type, SExportLight::SpotLight);
}

TEST_F(LightmapLightTest, NodePropertiesAndExclusionList)
{
	INode* l = light("L", OMNI_LIGHT);
	INode* wall = addNode("Wall", mesh());
	// The default soft-shadow texts read back as 1.4 and 15.
	SExportLight d = convert(l);
	EXPECT_FLOAT_EQ(d.SoftShadowRadius, 1.4f);
	EXPECT_FLOAT_EQ(d.SoftShadowConeLength, 15.f);
	EXPECT_EQ(d.AnimationName, "");
	EXPECT_EQ(d.LightGroup, 0u);

	// A comma is accepted as the decimal mark, while a text that is no number reads as 0, not as
	// the default of 15.
	CExportVyx::setScriptAppData(*l, VYX3D_APPDATA_SOFT_SHADOW_RADIUS, std::string("2,5"));
	CExportVyx::setScriptAppData(*l, VYX3D_APPDATA_SOFT_SHADOW_CONE_HEIGHT, std::string("tall"));
	CExportVyx::setScriptAppData(*l, VYX3D_APPDATA_LM_ANIMATED_LIGHT, std::string("Flicker"));
	CExportVyx::setScriptAppData(*l, VYX3D_APPDATA_LM_LIGHT_GROUP, 2);
	genLight(l).GetExclusionList().Append(wall);
	// An empty entry in the list must be skipped; only "Wall" may come out.
	genLight(l).GetExclusionList().Append(nullptr);
	genLight(l).GetExclusionList().SetFlag(NT_INCLUDE); // read as an exclusion list all the same
	const SExportLight p = convert(l);
	EXPECT_FLOAT_EQ(p.SoftShadowRadius, 2.5f);
	EXPECT_EQ(p.SoftShadowConeLength, 0.f);
	EXPECT_EQ(p.AnimationName, "Flicker");
	EXPECT_EQ(p.LightGroup, 2u);
	EXPECT_EQ(p.ExcludedNodes, std::set<std::string>{"Wall"});
	for (const char* reserved : {"Sun", "GlobalLight", "(Use VyxLight Modifier)"})
	{
		CExportVyx::setScriptAppData(*l, VYX3D_APPDATA_LM_ANIMATED_LIGHT, std::string(reserved));
		EXPECT_EQ(convert(l).AnimationName, "") << reserved;
	}

	// The excluded node's mesh is never lit by it.
	std::vector<SExportLight> lights(1, p);
	// The light sits in the middle of the mesh box, so distance can't be what removes it below;
	// only the exclusion can.
	lights[0].Position = CVector(0.5f, 0.5f, 0.5f);
	// The copy is taken first because selectLightsForMesh removes lights from the vector it is
	// given.
	std::vector<SExportLight> other = lights;
	const CMesh::CMeshBuild m = box(CVector(0, 0, 0), CVector(1, 1, 1));
	selectLightsForMesh(lights, m, Base, *wall);
	EXPECT_TRUE(lights.empty());
	INode* floor = addNode("Floor", mesh());
	selectLightsForMesh(other, m, Base, *floor);
	EXPECT_EQ(other.size(), 1u);
}

TEST_F(LightmapLightTest, ProjectorBitmapTakesTheHighBytes)
{
	INode* l = light("Proj", FSPOT_LIGHT, Point3(1, 2, 3));
	auto* map = new BitmapTex;
	Ip.SceneMaps().emplace_back(map);
	auto bm = std::make_unique<Bitmap>(2, 2);
	const BMM_Color_64 px[2] = {{0xffff, 0x1234, 0x8000, 0x00ff}, {0x0100, 0, 0, 0xff00}};
	// Fills row 1 only, leaving row 0 zero, which shows below that the rows are not flipped.
	bm->PutPixels(0, 1, 2, px);
	map->SetBitmap(std::move(bm));
	set(l, GenLight::PProjector, 1);
	genLight(l).GetParamBlock(0)->SetValue(GenLight::PProjMap, 0, map);
	const SExportLight s = convert(l);
	ASSERT_EQ(s.ProjectorBitmap.getWidth(), 2u);
	ASSERT_EQ(s.ProjectorBitmap.getHeight(), 2u);
	EXPECT_GT(s.ProjectorBitmap.getMipMapCount(), 1u);
	const uint8* p = s.ProjectorBitmap.getPixels(0).getPtr();
	// Row 1 starts at byte 8, after two pixels of four bytes. Each 16-bit channel keeps its upper
	// byte: 0x1234 gives 0x12 and 0x00ff gives 0.
	EXPECT_EQ(std::vector<uint8>(p + 8, p + 16), (std::vector<uint8>{0xff, 0x12, 0x80, 0x00, 0x01, 0, 0, 0xff}));
	EXPECT_EQ(std::vector<uint8>(p, p + 4), (std::vector<uint8>{0, 0, 0, 0}));
	EXPECT_TRUE(near(s.ProjectorMatrix.getPos(), CVector(1, 2, 3)));
}

TEST_F(LightmapLightTest, GathersLightmapLightsDepthFirst)
{
	std::vector<SExportLight> none;
	gatherLights(none, 0, &Ip, false);
	EXPECT_TRUE(none.empty());

	INode* a = light("A", OMNI_LIGHT);
	INode* hidden = light("Hidden", OMNI_LIGHT, Point3(), a);
	hidden->Hide(TRUE);
	light("Child", DIR_LIGHT, Point3(), hidden);
	INode* off = light("Off", OMNI_LIGHT);
	// A light with no such entry, like A, counts as a lightmap light; an explicit 0 takes it out.
	CExportVyx::setScriptAppData(*off, VYX3D_APPDATA_LIGHTMAP_LIGHT, 0);
	addNode("Mesh", mesh());
	INode* broken = light("Broken", OMNI_LIGHT);
	genLight(broken).FailEvalLightState = true;
	INode* on = light("On", OMNI_LIGHT);
	CExportVyx::setScriptAppData(*on, VYX3D_APPDATA_LIGHTMAP_LIGHT, 1);

	auto names = [](const std::vector<SExportLight>& lights)
	{
		std::vector<std::string> n;
		for (const SExportLight& l : lights)
			n.push_back(l.Name);
		return n;
	};
	std::vector<SExportLight> all, visible;
	gatherLights(all, 0, &Ip, false);
	EXPECT_EQ(names(all), (std::vector<std::string>{"A", "Hidden", "Child", "On"}));
	gatherLights(visible, 0, &Ip, true);
	// Hiding a node drops that node alone. The walk still goes below it, so Child stays.
	EXPECT_EQ(names(visible), (std::vector<std::string>{"A", "Child", "On"}));
	EXPECT_FALSE(SExportLight::canConvertFromMaxLight(*broken, 0));
	SExportLight untouched;
	untouched.convertFromMaxLight(*broken, 0);
	// A failed conversion writes nothing, not even the name.
	EXPECT_EQ(untouched.Name, "");

	std::vector<INode*> below;
	gatherLightNodes(below, 0, &Ip, false, hidden);
	// The walk includes the node it starts from: Hidden and Child.
	EXPECT_EQ(below.size(), 2u);
}

TEST_F(LightmapLightTest, MeshTestAndLightGroups)
{
	const CMesh::CMeshBuild m = box(CVector(0, 0, 0), CVector(2, 2, 2));
	struct
	{
		CVector Position;
		float End;
		bool Affects;
	} cases[] = {
	    {{1, 1, 1}, 0.5f, true},  // inside the mesh box
	    {{4, 1, 1}, 2.5f, true},  // boxes overlap
	    {{4, 1, 1}, 1.5f, false}, // short of it
	    {{1, 1, 1}, 100.f, true}, // the light box holds the mesh box
	};
	for (const auto& c : cases)
	{
		SExportLight l;
		l.Position = c.Position;
		l.AttenuationEnd = c.End;
		// The light's box reaches End along each axis. From x = 4, 2.5 reaches 1.5, inside the
		// mesh box that ends at 2, while 1.5 stops at 2.5.
		EXPECT_EQ(doesLightAffectMesh(l, m, Base), c.Affects) << c.End;
		// A spot light gets the same box test; its cone plays no part.
		l.Type = SExportLight::SpotLight;
		EXPECT_EQ(doesLightAffectMesh(l, m, Base), c.Affects) << c.End;
	}
	SExportLight ambient, directional, other;
	ambient.Type = SExportLight::AmbientLight;
	directional.Type = SExportLight::DirectionalLight;
	other.Type = 7;
	EXPECT_TRUE(doesLightAffectMesh(ambient, m, Base));
	EXPECT_FALSE(doesLightAffectMesh(other, m, Base));

	// World space: the mesh moved by its default position, less the export origin.
	Base.DefaultPos = CVector(10, 0, 0);
	theExportOrigin = CVector(4, 0, 0);
	EXPECT_TRUE(doesLightAffectMesh(directional, m, Base));
	// The test also writes to the light: a directional one receives the mesh box's world centre,
	// (1, 1, 1) + (10, 0, 0) - (4, 0, 0), and half the box's diagonal as its radius.
	EXPECT_TRUE(near(directional.Position, CVector(7, 1, 1)));
	EXPECT_NEAR(directional.DirectionalRadius, std::sqrt(3.f), 1e-5f);
	// Passing false leaves out both the default position and the export origin.
	const CAABBox local = getMeshBoundingBox(m, Base, false);
	EXPECT_TRUE(near(local.getCenter(), CVector(1, 1, 1)));

	// Groups by animation name and light group, in order of their first light.
	std::vector<SExportLight> lights(5);
	lights[0].AnimationName = "a";
	lights[1].AnimationName = "b";
	lights[2].AnimationName = "a";
	lights[3].AnimationName = "a";
	lights[3].LightGroup = 1;
	lights[4].Position = CVector(100, 0, 0); // out of reach
	for (SExportLight& l : lights)
		l.Position += CVector(7, 1, 1);
	TLightGroups groups;
	buildLightGroups(m, Base, lights, groups);
	// Light 3 shares the name "a" with 0 and 2 but has another light group, so it stands alone.
	// Light 4 is dropped: at x = 107 its default reach of 2 misses the box.
	EXPECT_EQ(groups, (TLightGroups{{0, 2}, {1}, {3}}));

	// A directional light lights every mesh and keeps the last mesh's centre.
	const CMesh::CMeshBuild far = box(CVector(100, 0, 0), CVector(102, 0, 0));
	std::vector<SExportLight> dirs(1, directional);
	INode* n = addNode("N", mesh());
	selectLightsForMesh(dirs, far, Base, *n);
	ASSERT_EQ(dirs.size(), 1u);
	// The local centre is 101, plus 10, less 4. This overwrites the (7, 1, 1) stored by the
	// earlier test.
	EXPECT_TRUE(near(dirs[0].Position, CVector(107, 0, 0)));
}

TEST_F(LightmapLightTest, DistanceAttenuation)
{
	struct
	{
		float Start, End, D, Att;
	} cases[] = {
	    {2, 10, 5, 0.625f},
	    {2, 10, 1, 1},
	    {2, 10, 11, 0},
	    {2, 10, 10, 0},
	    // An end not above the start: full up to the start, nothing beyond.
	    {10, 10, 10, 1},
	    {10, 10, 9, 1},
	    {10, 10, 10.5f, 0},
	    {10, 5, 7, 1},
	    {10, 5, 11, 0},
	};
	for (const auto& c : cases)
	{
		SExportLight l;
		l.AttenuationStart = c.Start;
		l.AttenuationEnd = c.End;
		// Between start and end the falloff is linear: (10 - 5) / (10 - 2) = 0.625. With the end
		// at 5 and the start at 10, a distance of 7 is past the end yet still gives 1.
		EXPECT_FLOAT_EQ(l.getDistanceAttenuation(c.D), c.Att) << c.Start << " " << c.End << " " << c.D;
	}
}

TEST_F(LightmapLightTest, RecordCopiesEveryField)
{
	SExportLight a;
	a.Name = "n";
	a.ProjectorBitmap.resize(2, 2, CBitmap::RGBA, true);
	a.ProjectorBitmap.getPixels(0)[0] = 9;
	a.ExcludedNodes.insert("x");
	a.ProjectorMatrix.setPos(CVector(1, 2, 3));
	SExportLight b(a), c;
	// Assignment is checked beside the copy constructor, since a field could be lost in one and
	// not the other.
	c = a;
	for (const SExportLight* l : {&b, &c})
	{
		EXPECT_EQ(l->Name, "n");
		EXPECT_EQ(l->ProjectorBitmap.getWidth(), 2u);
		EXPECT_EQ(l->ProjectorBitmap.getPixels(0)[0], 9);
		EXPECT_EQ(l->ExcludedNodes.count("x"), 1u);
		EXPECT_TRUE(near(l->ProjectorMatrix.getPos(), CVector(1, 2, 3)));
	}
	const SExportLight d;
	EXPECT_EQ(d.Type, SExportLight::PointLight);
	EXPECT_TRUE(near(d.Direction, CVector(1, 0, 0)));
	EXPECT_EQ(d.AttenuationStart, 1.f);
	EXPECT_EQ(d.AttenuationEnd, 2.f);
	EXPECT_EQ(d.Multiplier, 1.f);
	// The default colour has alpha 0, unlike the opaque black that a conversion writes.
	EXPECT_EQ(d.Diffuse, CRGBA(0, 0, 0, 0));
}

} // namespace
