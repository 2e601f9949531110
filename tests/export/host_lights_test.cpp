// Scene colours, host lights as engine lights, and the material queries for water and per-pixel
// lighting.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "export_fixture.h"
#include "vyx/3d/light.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;

namespace
{

// Builds small scenes of lights and meshes in the fixture's Ip, sets their parameters, and checks
// what CExportVyx makes of them. The light helper places a GenLight node, params reaches its
// parameter block, and convert runs one node through convertHostLight and hands back the engine
// light. The tests cover scene colours, then single lights followed by gathering over the same
// nodes, then shader and water queries on materials. In the lights test the order matters, since
// the final counts rely on the nodes made earlier.
class HostLightsTest : public CExportTest
{
protected:
	CExportVyx exporter() { return CExportVyx(false, false, false, &Ip, "Vyx Export", nullptr); }
	INode* light(const char* name, int type, const Point3& pos, INode* parent = nullptr)
	{
		auto* l = new GenLight(Class_ID(0x77, 0), type);
		INode* n = addNode(name, l, parent);
		n->SetNodeTM(0, TransMatrix(pos));
		return n;
	}
	static IParamBlock2& params(INode* n) { return *n->GetObjectRef()->GetParamBlock(0); }
	static CLight convert(CExportVyx& e, INode* n)
	{
		CLight l;
		// A failed conversion is recorded but does not stop the test, so the caller then compares
		// a default CLight.
		EXPECT_TRUE(e.convertHostLight(*dynamic_cast<LightObject*>(n->GetObjectRef()), l, *n, 0));
		return l;
	}
	// Keeps the materials alive for the whole test, because nodes and multi-materials are given
	// raw pointers to them.
	std::vector<std::unique_ptr<Mtl>> Owned;
};

} // namespace

TEST_F(HostLightsTest, SceneColoursTruncateAndClamp)
{
	Ip.SetAmbient(0, Point3(1.2f, 0.5f, -0.1f));
	Ip.SetBackGround(0, Point3(0.999f, 0.25f, 1.f));
	CExportVyx e = exporter();
	// Channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5, hence 127, while 1.2 and
	// -0.1 clamp to 255 and 0.
	EXPECT_EQ(e.getSceneAmbientColor(0), CRGBA(255, 127, 0, 255));
	EXPECT_EQ(e.getSceneBackgroundColor(0), CRGBA(254, 63, 255, 255));
}

TEST_F(HostLightsTest, ModesColoursDirectionsConesAndAttenuation)
{
	CExportVyx e = exporter();
	// A target directional light from (0, 0, 10) at the origin points down.
	INode* target = addNode("Target", mesh());
	INode* sun = light("Sun", TDIR_LIGHT, Point3(0, 0, 10));
	sun->SetTarget(target);
	params(sun).SetValue(GenLight::PColor, 0, Point3(1, 0.5f, 0));
	params(sun).SetValue(GenLight::PMultiplier, 0, 0.5f);
	params(sun).SetValue(GenLight::PAffectSpecular, 0, 0);
	CLight l = convert(e, sun);
	EXPECT_EQ(l.Type, CLight::DirectionalLight);
	EXPECT_TRUE(near(l.Direction, CVector(0, 0, -1)));
	EXPECT_TRUE(near(l.Position, CVector(0, 0, 10)));
	// The colour is multiplied by the multiplier: (1, 0.5, 0) times 0.5.
	EXPECT_EQ(l.DiffuseColor, CRGBA(CRGBAF(0.5f, 0.25f, 0.f, 1.f)));
	EXPECT_EQ(l.AmbientColor, CRGBA(0, 0, 0, 255));
	EXPECT_EQ(l.SpecularColor, CRGBA(0, 0, 0, 255));
	EXPECT_FLOAT_EQ(l.AttConstant, 1.f);
	EXPECT_FLOAT_EQ(l.AttLinear, 0.f);

	// A free spot: down its negated third axis; cone halves in radians; far start 0 is 0.1.
	INode* spot = light("Spot", FSPOT_LIGHT, Point3(1, 2, 3));
	// Both angles are full cones in degrees: 40 halves to 20, which is pi/9 for the exponent, and
	// 60 to 30, which is pi/6 for the cutoff.
	params(spot).SetValue(GenLight::PHotspot, 0, 40.f);
	params(spot).SetValue(GenLight::PFalloff, 0, 60.f);
	params(spot).SetValue(GenLight::PUseAtten, 0, 1);
	params(spot).SetValue(GenLight::PAttenFarStart, 0, 0.f);
	params(spot).SetValue(GenLight::PAttenFarEnd, 0, 100.f);
	l = convert(e, spot);
	EXPECT_EQ(l.Type, CLight::SpotLight);
	EXPECT_TRUE(near(l.Direction, CVector(0, 0, -1)));
	EXPECT_NEAR(l.SpotCutoff, float(M_PI / 6), 1e-6f);
	// The expected values come from the engine's own setup functions, so this checks the arguments
	// passed to them, not their formulas.
	CLight want;
	want.setupSpotExponent(float(M_PI / 9));
	want.setupAttenuation(0.1f, 100.f);
	EXPECT_FLOAT_EQ(l.SpotExponent, want.SpotExponent);
	EXPECT_FLOAT_EQ(l.AttConstant, want.AttConstant);
	EXPECT_FLOAT_EQ(l.AttLinear, want.AttLinear);
	EXPECT_FLOAT_EQ(l.AttQuadratic, want.AttQuadratic);

	// An ambient-only omni: a point light with only an ambient colour.
	INode* omni = light("Omni", OMNI_LIGHT, Point3(0, 0, 0), spot);
	params(omni).SetValue(GenLight::PColor, 0, Point3(0, 1, 0));
	params(omni).SetValue(GenLight::PAmbientOnly, 0, 1);
	l = convert(e, omni);
	EXPECT_EQ(l.Type, CLight::PointLight);
	EXPECT_EQ(l.AmbientColor, CRGBA(0, 255, 0, 255));
	EXPECT_EQ(l.DiffuseColor, CRGBA(0, 0, 0, 255));

	// A light that cannot be evaluated leaves the result alone.
	dynamic_cast<GenLight*>(omni->GetObjectRef())->FailEvalLightState = true;
	CLight untouched;
	// An arbitrary marker that shows any write to the light.
	untouched.SpotCutoff = 7.f;
	EXPECT_FALSE(e.convertHostLight(*dynamic_cast<LightObject*>(omni->GetObjectRef()), untouched, *omni, 0));
	EXPECT_FLOAT_EQ(untouched.SpotCutoff, 7.f);
	// Restored so that the gathering below finds all three lights.
	dynamic_cast<GenLight*>(omni->GetObjectRef())->FailEvalLightState = false;

	// Gathering: depth first, parents first; a subtree alone.
	std::vector<CLight> all, below;
	e.gatherHostLights(all, 0);
	ASSERT_EQ(all.size(), 3u);
	EXPECT_EQ(all[0].Type, CLight::DirectionalLight);
	EXPECT_EQ(all[1].Type, CLight::SpotLight);
	EXPECT_EQ(all[2].Type, CLight::PointLight);
	// The start node counts too: the spot and the omni parented to it.
	e.gatherHostLights(below, 0, spot);
	EXPECT_EQ(below.size(), 2u);
}

TEST_F(HostLightsTest, WaterAndPerPixelShaderQueries)
{
	auto mtl = [this](int shader, int water)
	{
		auto* m = new Mtl(VYX_MATERIAL_CLASS_ID);
		m->AddParamBlock(0, "params");
		param(*m, "iShaderType", TYPE_INT, shader);
		param(*m, "bWater", TYPE_BOOL, water);
		Owned.emplace_back(m);
		return m;
	};
	CExportVyx e = exporter();
	INode* n = addNode("n", mesh());
	uint32 shader = 99;
	EXPECT_FALSE(e.findPerPixelLightingShader(*n, 0, shader));
	EXPECT_FALSE(e.hasWaterMaterial(*n, 0));
	// Still the marker, so a query that finds nothing must not write its output.
	EXPECT_EQ(shader, 99u);

	// The shader returned is one less than iShaderType.
	for (auto [type, want] : {std::pair{7, 6u}, {8, 7u}})
	{
		n->SetMtl(mtl(type, 0));
		EXPECT_TRUE(e.findPerPixelLightingShader(*n, 0, shader));
		EXPECT_EQ(shader, want);
	}
	n->SetMtl(mtl(1, 1));
	shader = 99;
	EXPECT_FALSE(e.findPerPixelLightingShader(*n, 0, shader));
	EXPECT_EQ(shader, 99u);
	EXPECT_TRUE(e.hasWaterMaterial(*n, 0));

	// A multi-material: its first sub-material that asks answers; it is never water.
	Mtl* multi = mtl(0, 0);
	multi->SetNumSubMtls(3);
	// Slot 1 stays empty, so the search has to pass over a null sub-material and the non-matching
	// slot 0 before slot 2 answers with 7.
	multi->SetSubMtl(0, mtl(1, 1));
	multi->SetSubMtl(2, mtl(8, 1));
	n->SetMtl(multi);
	EXPECT_TRUE(e.findPerPixelLightingShader(*n, 0, shader));
	EXPECT_EQ(shader, 7u);
	EXPECT_FALSE(e.hasWaterMaterial(*n, 0));
}
