// The wind-tree and per-pixel-light mesh vertex programs on the null driver: variant tables,
// variant choice, constants by register, and their files.
#include <gtest/gtest.h>

#include <cmath>

#include "driver_null.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/light_contribution.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_vp_per_pixel_light.h"
#include "vyx/3d/mesh_vp_wind_tree.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Register numbers in these tests count within this one constant space, for the values set by hand
// as well as for those read back.
constexpr uint32 Kind = CRenderTrav::VertexProgramConstants;

// A driver that runs vertex programs, a scene rendering through it and one mesh instance.
class MeshVP : public ::testing::Test
{
protected:
	// The capability flags are set before init, and the driver is initialised, given a display and
	// activated before the scene and its traversal get its address. A failed ASSERT leaves SetUp
	// at once; gtest then skips the test body but still runs TearDown.
	void SetUp() override
	{
		drv.Caps.VertexProgramEmulated = false;
		drv.Caps.VertexProgram = true;
		ASSERT_TRUE(drv.init(0, nullptr));
		ASSERT_TRUE(drv.setDisplay(0, CDisplayMode(800, 600, 32, true, false, 0, -1), true, true));
		ASSERT_TRUE(drv.activate());
		CScene::registerBasics();
		scene.initDefaultRoots();
		scene.setDriver(&drv);
		trav().setDriver(&drv);
		trav().resetLightSetup();
		// The wind-tree variants are shared by the whole process.
		for (uint32 i = 0; i < CMeshVPWindTree::NumVp; ++i)
			windTreeSetup[i] = CMeshVPWindTree::getVariant(i)->PerMeshSetup;
	}
	void TearDown() override
	{
		// A mesh-block pass turns PerMeshSetup on in the shared variants, while the table test
		// expects it off in all of them. Without this restore the result would depend on the order
		// of the tests.
		for (uint32 i = 0; i < CMeshVPWindTree::NumVp; ++i)
			CMeshVPWindTree::getVariant(i)->PerMeshSetup = windTreeSetup[i];
		// The scene goes first because it was given the driver's address. The assert count is read
		// last, so that it also covers both releases.
		scene.release();
		EXPECT_TRUE(drv.release());
		EXPECT_EQ(asserts.count(), 0u) << VXTEST::lastAssertExpression();
	}
	CRenderTrav& trav() { return scene.getRenderTrav(); }
	CVector4 constant(uint32 index) const { return drv.getProgramConstant(Kind, index); }
	// The name is empty when no program is active, so comparing it with a variant's name also
	// proves that a program is on.
	std::string activeName() const
	{
		CVertexProgram* p = drv.getActiveVertexProgram();
		return p ? p->getSource(0)->DisplayName : "";
	}
	// The lighting system on with n point lights besides the sun; the first light is brightest.
	void lights(uint32 n, CPointLight::TType type = CPointLight::PointLight)
	{
		trav().LightingSystemEnabled = true;
		trav().SunDiffuse = CRGBA(10, 10, 10, 255);
		trav().SunSpecular = CRGBA(10, 10, 10, 255);
		trav().resetLightSetup();
		for (uint32 i = 0; i < n; ++i)
		{
			// Light i stands at (i + 1, 2, 3), so light 0 is at (1, 2, 3), the position the
			// per-pixel test later expects in object space. n may be at most
			// VX3D_MAX_LIGHT_CONTRIBUTION, the size of pls.
			pls[i].setType(type);
			pls[i].setPosition(CVector(float(i + 1), 2, 3));
			pls[i].setDiffuse(CRGBA(255, 255, 255, 255));
			pls[i].setupAttenuation(100, 200);
			lc.PointLight[i] = &pls[i];
			lc.Factor[i] = 255;
		}
		// lc is a member and outlives the call, so without this a call with fewer lights would
		// still carry the pointers of an earlier one.
		for (uint32 i = n; i < VX3D_MAX_LIGHT_CONTRIBUTION; ++i)
			lc.PointLight[i] = nullptr;
		trav().changeLightSetup(&lc, true);
	}

	// Declared before the scene, hence destroyed after it.
	CDriverNull drv;
	CScene scene{false};
	CMeshBaseInstance instance;
	CPointLight pls[VX3D_MAX_LIGHT_CONTRIBUTION];
	CLightContribution lc;
	CMatrix identity;
	VXTEST::CAssertCounter asserts;
	// Starts all false because TearDown writes it back even when an ASSERT ended SetUp before the
	// flags were saved.
	bool windTreeSetup[CMeshVPWindTree::NumVp] = {};
};

// Writes the object through its base pointer, so the bytes carry what readBack needs to create the
// right class, followed by the object's body. The stream call takes the pointer by reference,
// hence the local p.
std::vector<uint8> bytesOf(IStreamable& vp)
{
	CMemStream out(false);
	IStreamable* p = &vp;
	out.serialIStreamable(p);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

// The caller owns the returned object. When reading fails, the half-read object is deleted here
// and the exception passes on to the caller.
IStreamable* readBack(const std::vector<uint8>& bytes)
{
	CMemStream in(true);
	in.fillFrom(bytes.data(), uint32(bytes.size()));
	// Null from the start, so the delete in the handler does nothing when the stream throws before
	// it has made an object.
	IStreamable* p = nullptr;
	try
	{
		in.serialIStreamable(p);
	}
	catch (...)
	{
		// An object made before the damage was found is the reader's.
		delete p;
		throw;
	}
	return p;
}

} // namespace

TEST(MeshVPVariants, TablesOfSixteenAndEight)
{
	for (uint32 i = 0; i < CMeshVPWindTree::NumVp; ++i)
	{
		CVertexProgramWindTree* p = CMeshVPWindTree::getVariant(i);
		ASSERT_NE(p, nullptr);
		// The index is 4 * n + 2 * m + s. Index 13, for example, gives n = 3, s = true and m =
		// false, so its name ends in "3/spec/nonormalize".
		const uint32 n = i / 4;
		const bool s = i & 1, m = i & 2;
		EXPECT_EQ(CMeshVPWindTree::variantIndex(n, s, m), i);
		EXPECT_EQ(p->getSource(0)->DisplayName, "vyxvp/MeshVPWindTree/" + std::to_string(n) + "/" +
		                                            (s ? "spec" : "nospec") + "/" + (m ? "normalize" : "nonormalize"));
		const std::string text = p->getSource(0)->SourceText;
		// rfind with position 0 can match only at the very start, which makes this a prefix test.
		EXPECT_EQ(text.rfind("!!VP1.0\n", 0), 0u);
		EXPECT_EQ(text.substr(text.size() - 4), "END\n");
		// The generated lighting code must appear word for word, built for constants from 24 on,
		// the same start that m_FeaturesLighted records below.
		EXPECT_NE(text.find(CRenderTrav::getLightVPFragmentVyxVP(n, 24, s, m)), std::string::npos);
		EXPECT_EQ(p->getSource(0)->ParamIndices.at("modelViewProjection"), 0u);
		EXPECT_EQ(p->getSource(0)->ParamIndices.at("fog"), 6u);
		EXPECT_EQ(p->m_FeaturesLighted.CtStartVyxVP, 24u);
		EXPECT_EQ(p->m_FeaturesLighted.NumActivePointLights, n);
		EXPECT_FALSE(p->PerMeshSetup);
	}
	EXPECT_EQ(CMeshVPWindTree::getVariant(16), nullptr);
	for (uint32 i = 0; i < CMeshVPPerPixelLight::NumVp; ++i)
	{
		CVertexProgramPerPixelLight* p = CMeshVPPerPixelLight::getVariant(i);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(p->getSource(0)->DisplayName, "vyxvp/MeshVPPerPixel/" + std::to_string(i));
		const std::string text = p->getSource(0)->SourceText;
		EXPECT_EQ(text.rfind("!!VP1.0\n", 0), 0u);
		EXPECT_EQ(text.substr(text.size() - 4), "END\n");
		// Bit 1 of the index stands for specular: variants 2 and 3 have it, 0 and 1 do not. The
		// light count is 3 in every variant. The comment rows are part of the searched text, so
		// the fragment must stand complete between them.
		const std::string fragment = "# ***************\n" +
		                             CRenderTrav::getLightVPFragmentVyxVP(3, 24, (i & 2) != 0, false) +
		                             "# ***************\n";
		EXPECT_NE(text.find(fragment), std::string::npos) << i;
		EXPECT_EQ(p->m_FeaturesLighted.SupportSpecular, (i & 2) != 0);
		EXPECT_EQ(p->m_FeaturesLighted.NumActivePointLights, 3u);
	}
}

TEST_F(MeshVP, WindTreeChoosesItsVariantByLightsAndSends)
{
	CSmartPtr<CMeshVPWindTree> vp = new CMeshVPWindTree;
	vp->SpecularLighting = true;
	// The three levels are set apart on purpose. Index 0 moves in all axes, index 1 has a
	// frequency but no amplitude, so its phase runs while its registers stay zero, and index 2 has
	// a bias and moves only in XY.
	vp->Frequency[0] = 0.5f;
	vp->Frequency[1] = 2;
	vp->WindFrequencyFactor[1] = 1;
	vp->AmplitudeXY[0] = 1;
	vp->AmplitudeZ[0] = 0.5f;
	vp->AmplitudeXY[2] = 2;
	vp->Bias[2] = 0.25f;
	// Still 0 although amplitudes are set: the bound depends on the wind and gets its value in
	// begin.
	EXPECT_EQ(vp->getMaxVertexDeformation(), 0.f);

	// The instance's phase is the engine's 15-bit generator over 32767.
	crtSrand(7);
	// The expected number is drawn first, then the generator is seeded again with the same value
	// so that initInstance draws that number too.
	const sint32 r = crtRand();
	crtSrand(7);
	vp->initInstance(&instance);
	EXPECT_EQ(instance._WindTreePhase, float(r) / 32767.f);
	crtSrand(1);
	// A fixed phase replaces the random one, so the waves below can be computed by hand.
	instance._WindTreePhase = 0.125f;

	// Emulated programs: drawn without it.
	drv.Caps.VertexProgramEmulated = true;
	EXPECT_FALSE(vp->begin(&drv, &scene, &instance, identity, CVector(0, 0, 0)));
	drv.Caps.VertexProgramEmulated = false;

	// Specular, normals not forced: n from the lights, at most 3.
	struct CCase
	{
		uint32 PointLights;
		uint32 N;
	};
	for (const CCase& k : {CCase{0, 0}, CCase{2, 2}, CCase{3, 3}, CCase{5, 3}})
	{
		lights(k.PointLights);
		ASSERT_TRUE(vp->begin(&drv, &scene, &instance, identity, CVector(0, 0, 0)));
		EXPECT_EQ(activeName(), "vyxvp/MeshVPWindTree/" + std::to_string(k.N) + "/spec/nonormalize");
		// The added 1 is the specular bit, with the normalize bit clear. Five lights are cut to
		// three and give index 4 * 3 + 1 = 13.
		EXPECT_EQ(vp->getActiveVertexProgram(), CMeshVPWindTree::getVariant(4 * k.N + 1));
		vp->end(&drv);
		EXPECT_EQ(drv.getActiveVertexProgram(), nullptr);
		EXPECT_EQ(vp->getActiveVertexProgram(), nullptr);
	}
	// The last case left five lights set, so n stays 3 and only the normalize bit is added: 13
	// becomes 15. This begin is not ended, and the constants checked next are the ones it sent.
	drv.enableNormalize(true);
	ASSERT_TRUE(vp->begin(&drv, &scene, &instance, identity, CVector(0, 0, 0)));
	EXPECT_EQ(activeName(), "vyxvp/MeshVPWindTree/3/spec/normalize");
	drv.enableNormalize(false);

	EXPECT_EQ(constant(8), CVector4(0, 1, 0.5f, 2));
	EXPECT_EQ(constant(9), CVector4(3, 0, -1, -2));
	EXPECT_EQ(constant(10), CVector4(3.99f, 0, 0, 0));
	EXPECT_EQ(drv.getProgramConstantMatrix(Kind, 0),
	          std::make_pair(uint32(IDriver::ModelViewProjection), uint32(IDriver::Identity)));
	EXPECT_TRUE(drv.isProgramConstantFog(Kind, 6));

	// Time 0 advanced nothing: zero deltas.
	EXPECT_EQ(constant(15), CVector4(0, 0, 0, 0));

	// One scene time advances the phases once.
	scene.animate(1.0);
	scene.animate(1.25);
	const float w = scene.getGlobalWindPower();
	const CVector dir = scene.getGlobalWindDirection();
	// The second begin at the same scene time must leave the phases alone, otherwise the checks
	// below would see the step twice.
	ASSERT_TRUE(vp->begin(&drv, &scene, &instance, identity, CVector(0, 0, 0)));
	ASSERT_TRUE(vp->begin(&drv, &scene, &instance, identity, CVector(0, 0, 0)));
	const float dt = float(scene.getCurrentTime());
	// Phases are kept in turns and wrapped into 0 to 1. A step of 0.25 would put phase 0 at 0.5 *
	// 0.25 = 0.125. The wind power adds to the frequency only through WindFrequencyFactor, which
	// is set for index 1 alone.
	EXPECT_FLOAT_EQ(vp->getPhase(0), std::fmod(0.5f * dt, 1.f));
	EXPECT_FLOAT_EQ(vp->getPhase(1), std::fmod((2 + w) * dt, 1.f));
	// The horizontal part follows the wind direction scaled by AmplitudeXY; the vertical part
	// ignores the direction and takes AmplitudeZ. Both grow with the wind power.
	const CVector delta0(dir.x * w, dir.y * w, 0.5f * w);
	const CVector delta2(dir.x * 2 * w, dir.y * 2 * w, 0);
	// The bound adds the lengths of the levels' vectors; index 1 has no amplitude and adds
	// nothing.
	EXPECT_FLOAT_EQ(vp->getMaxVertexDeformation(), delta0.norm() + delta2.norm());
	// One unit of phase is a full cosine turn and the bias is added after the cosine: phase 0.5
	// with bias 0.25 gives -1 + 0.25 = -0.75.
	auto wave = [&](float phase, float bias) { return std::cos(2 * 3.1415927f * phase) + bias; };
	const CVector4 c15 = constant(15);
	const float f0 = wave(vp->getPhase(0) + 0.125f, 0);
	EXPECT_FLOAT_EQ(c15.x, delta0.x * f0);
	EXPECT_FLOAT_EQ(c15.z, delta0.z * f0);
	// The comment inside counts levels from 1, the arrays from 0. Index 0 has the single register
	// 15, index 1 has 16 to 19 and index 2 has 20 to 23, each register a quarter turn after the
	// one before.
	for (uint32 k = 0; k < 4; ++k)
	{
		// Level 2 has no amplitude; level 3 takes its bias and a quarter phase per register.
		EXPECT_EQ(constant(16 + k).x, 0.f);
		EXPECT_FLOAT_EQ(constant(20 + k).x, delta2.x * wave(vp->getPhase(2) + 0.125f + float(k) / 4, 0.25f));
	}
	// The lighting block starts at 24.
	EXPECT_NE(constant(24 + 9), CVector4(0, 0, 0, 0));
	vp->end(&drv);
}

TEST_F(MeshVP, WindTreeInMeshBlocks)
{
	CSmartPtr<CMeshVPWindTree> vp = new CMeshVPWindTree;
	drv.Caps.VertexProgramEmulated = true;
	EXPECT_FALSE(vp->isMBRVertexProgramUsable(&drv));
	drv.Caps.VertexProgramEmulated = false;
	EXPECT_TRUE(vp->isMBRVertexProgramUsable(&drv));

	// No instance is known yet, so the block opens with variant 0. Each instance then picks its
	// own variant from its lights, and PerMeshSetup marks the variants that already got their
	// per-mesh constants in this block.
	vp->beginMBRMesh(&drv, &scene);
	EXPECT_EQ(activeName(), "vyxvp/MeshVPWindTree/0/nospec/nonormalize");
	EXPECT_TRUE(CMeshVPWindTree::getVariant(0)->PerMeshSetup);
	// The default sun alone: the same variant, not activated again.
	drv.clearLogs();
	vp->beginMBRInstance(&drv, &scene, &instance, identity);
	for (const std::string& line : drv.getCallLog())
		EXPECT_NE(line, "activeVertexProgram");
	// Two point lights: variant 8, set up per mesh once.
	lights(2);
	vp->beginMBRInstance(&drv, &scene, &instance, identity);
	EXPECT_EQ(vp->getActiveVertexProgram(), CMeshVPWindTree::getVariant(8));
	EXPECT_TRUE(CMeshVPWindTree::getVariant(8)->PerMeshSetup);
	vp->endMBRMesh(&drv);
	EXPECT_EQ(drv.getActiveVertexProgram(), nullptr);
}

TEST_F(MeshVP, PerPixelLightFollowsTheMaterialsAndTheStrongestLight)
{
	CSmartPtr<CMeshVPPerPixelLight> vp = new CMeshVPPerPixelLight;
	EXPECT_TRUE(vp->needTangentSpace());
	EXPECT_FALSE(vp->supportMeshBlockRendering());
	vp->initInstance(&instance);

	// Without this capability begin refuses and the mesh is drawn without the program.
	drv.Caps.PerPixelLightingSpecular = false;
	EXPECT_FALSE(vp->begin(&drv, &scene, &instance, identity, CVector(0, 0, 0)));
	drv.Caps.PerPixelLightingSpecular = true;

	// A point light as the strongest: seen now, used from the next choice on.
	lights(1);
	CMatrix invModel;
	invModel.identity();
	// The inverse model matrix takes world positions to object space by lowering z by 1. The light
	// at (1, 2, 3) must arrive as (1, 2, 2) and the viewer at (0, -10, 0) as (0, -10, -1).
	invModel.translate(CVector(0, 0, -1));
	ASSERT_TRUE(vp->begin(&drv, &scene, &instance, invModel, CVector(0, -10, 0)));
	EXPECT_EQ(activeName(), "vyxvp/MeshVPPerPixel/2");
	EXPECT_EQ(constant(4), CVector4(1, 2, 2, 0));
	EXPECT_EQ(constant(5), CVector4(0, -10, -1, 0));
	EXPECT_EQ(drv.getProgramConstantMatrix(Kind, 0).first, uint32(IDriver::ModelViewProjection));
	vp->end(&drv);
	EXPECT_FALSE(vp->isEnabled());
	// The first begin ran variant 2 although it already sent the point light's position. This one
	// knows the light's type and takes variant 3, whose bit 0 means a point light.
	ASSERT_TRUE(vp->begin(&drv, &scene, &instance, invModel, CVector(0, -10, 0)));
	EXPECT_EQ(activeName(), "vyxvp/MeshVPPerPixel/3");

	// Materials: a normal one switches it off and says so; per-pixel ones on, once.
	CMaterial normal, perPixel, perPixelNoSpec;
	normal.initLit();
	perPixel.initLit();
	perPixel.setShader(CMaterial::PerPixelLighting);
	perPixel.setShininess(20);
	perPixelNoSpec.initLit();
	perPixelNoSpec.setShader(CMaterial::PerPixelLightingNoSpecular);
	// The result tells whether the call changed the active state: true when the program goes off
	// or on, false when it already fits the material.
	EXPECT_TRUE(vp->setupForMaterial(normal, &drv, &scene));
	EXPECT_FALSE(vp->isEnabled());
	EXPECT_EQ(drv.getActiveVertexProgram(), nullptr);
	EXPECT_FALSE(vp->setupForMaterial(normal, &drv, &scene));
	EXPECT_TRUE(vp->setupForMaterial(perPixel, &drv, &scene));
	EXPECT_EQ(activeName(), "vyxvp/MeshVPPerPixel/3");
	// Specular comes from the program's own SpecularLighting, not from the material, so this
	// material keeps variant 3.
	EXPECT_FALSE(vp->setupForMaterial(perPixelNoSpec, &drv, &scene));
	EXPECT_EQ(activeName(), "vyxvp/MeshVPPerPixel/3");
	vp->end(&drv);

	// Without specular: no eye position sent.
	vp->SpecularLighting = false;
	// A marker that begin would not send: if it survives, register 5 was left alone. The variants
	// without specular have no viewer register and hold ~0u as its index.
	drv.setProgramConstant4f(Kind, 5, 7, 7, 7, 7);
	ASSERT_TRUE(vp->begin(&drv, &scene, &instance, invModel, CVector(0, -10, 0)));
	EXPECT_EQ(activeName(), "vyxvp/MeshVPPerPixel/1");
	EXPECT_EQ(constant(5), CVector4(7, 7, 7, 7));
	EXPECT_EQ(CMeshVPPerPixelLight::getVariant(1)->m_Idx.ViewerPos, ~0u);
	EXPECT_EQ(CMeshVPPerPixelLight::getVariant(3)->m_Idx.ViewerPos, 5u);
	vp->end(&drv);

	// A spot as the strongest light.
	lights(1, CPointLight::SpotLight);
	// There is no variant for a spot light, so begin refuses.
	EXPECT_FALSE(vp->begin(&drv, &scene, &instance, invModel, CVector(0, -10, 0)));
	vp->end(&drv);

	// The lighting system off: the default sun, a directional light, in object space.
	trav().LightingSystemEnabled = false;
	trav().resetLightSetup();
	vp->SpecularLighting = true;
	ASSERT_TRUE(vp->begin(&drv, &scene, &instance, invModel, CVector(0, -10, 0)));
	// The matrix only translates, which must not change a direction. Normalised, the sun is about
	// (-0.507, 0, -0.862).
	const CVector sun = CVector(-0.5f, 0.f, -0.85f).normed();
	EXPECT_NEAR(constant(4).x, sun.x, 1e-6f);
	EXPECT_NEAR(constant(4).z, sun.z, 1e-6f);
	vp->end(&drv);
}

TEST(MeshVPFiles, ProgramsRoundTripAndRefuseDamage)
{
	// The classes must be registered before readBack can create them from a stream.
	registerSerial3d();
	CMeshVPWindTree wind;
	for (uint32 i = 0; i < 3; ++i)
	{
		// The values differ from level to level in every field, so levels exchanged on reading
		// would show in the byte comparison.
		wind.Frequency[i] = 0.5f + float(i);
		wind.WindFrequencyFactor[i] = 0.1f * float(i);
		wind.AmplitudeXY[i] = 2 + float(i);
		wind.AmplitudeZ[i] = -1.f - float(i);
		wind.Bias[i] = -2 + float(i);
	}
	wind.SpecularLighting = true;
	CMeshVPPerPixelLight perPixel;
	perPixel.SpecularLighting = false;

	const std::vector<uint8> windBytes = bytesOf(wind);
	const std::vector<uint8> perPixelBytes = bytesOf(perPixel);
	{
		std::unique_ptr<IStreamable> back(readBack(windBytes));
		auto* w = dynamic_cast<CMeshVPWindTree*>(back.get());
		ASSERT_NE(w, nullptr);
		// Comparing the written bodies covers all 15 floats and the flag at once.
		EXPECT_EQ(VX3DTEST::writeBytes(*w), VX3DTEST::writeBytes(wind));
		EXPECT_TRUE(w->SpecularLighting);
		EXPECT_EQ(w->AmplitudeZ[2], -3.f);
	}
	{
		std::unique_ptr<IStreamable> back(readBack(perPixelBytes));
		auto* p = dynamic_cast<CMeshVPPerPixelLight*>(back.get());
		ASSERT_NE(p, nullptr);
		EXPECT_FALSE(p->SpecularLighting);
	}
	// Body: version 0, 15 floats, a bool.
	EXPECT_EQ(VX3DTEST::writeBytes(wind).size(), 1u + 15 * 4 + 1);
	EXPECT_EQ(VX3DTEST::writeBytes(perPixel).size(), 2u);

	for (const std::vector<uint8>* bytes : {&windBytes, &perPixelBytes})
	{
		// One byte short, so the closing bool is missing.
		std::vector<uint8> cut(bytes->begin(), bytes->end() - 1);
		// The delete matters only when nothing is thrown: the object is then freed although the
		// expectation fails.
		EXPECT_THROW(delete readBack(cut), EStream);
		// A newer version.
		std::vector<uint8> newer = *bytes;
		// The body is the tail of the stream and opens with its version byte, so that byte lies
		// one body length before the end: 62 bytes for the wind tree, 2 for the per-pixel program.
		newer[newer.size() - (bytes == &windBytes ? 62 : 2)] = 1;
		EXPECT_THROW(delete readBack(newer), EStream);
	}
}
