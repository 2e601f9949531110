// Vertex-program lighting and the coarse mesh manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_null.h"
#include "vyx/3d/coarse_mesh_manager.h"
#include "vyx/3d/material.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/vertex_stream_manager.h"
#include "vyx/3d/vertex_program_lighted.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count(const std::string& text, const std::string& what)
{
	size_t n = 0;
	for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
		++n;
	return n;
}

// Reads back what the traversal sent, from the null driver's store for the vertex program; the
// index is absolute, not relative to the start of the lighting block.
CVector4 constant(const CDriverNull& drv, uint32 index)
{
	return drv.getProgramConstant(CRenderTrav::VertexProgramConstants, index);
}

// A lighted program whose lighting block starts at 24.
struct CLightedProgram
{
	VXMISC::CSmartPtr<CVertexProgramLighted> Program;
	// The features are set before buildInfo, which works out the constant indices from them;
	// changing them afterwards would leave m_IdxLighted with the old layout.
	explicit CLightedProgram(bool specular, uint32 start = 24)
	{
		Program = new CVertexProgramLighted("!!VP1.0\nEND\n");
		Program->m_FeaturesLighted.CtStartVyxVP = start;
		Program->m_FeaturesLighted.SupportSpecular = specular;
		Program->buildInfo(Program->getSource(0));
	}
};

} // namespace

TEST(VertexProgramLighting, FragmentText)
{
	// With the block at 10, the ambient is c[10], the sun's diffuse c[11], its direction c[15] and
	// the alpha constant c[19]. The last MAD relies on c[19] holding 0 in x, 1 in z and the
	// material alpha in w: the colour becomes R2 × 1 + 0 and the alpha R2.w × 0 + w.
	EXPECT_EQ(CRenderTrav::getLightVPFragmentVyxVP(0, 10, false, false),
	          "\t# Global Ambient.\n"
	          "\tMOV\tR2, c[10];\n"
	          "\t# Diffuse Sun\n"
	          "\tDP3\tR0.x, R6, c[15];\t\t# R0.x= normal*-lightDir\n"
	          "\tLIT\tR0.y, R0.xxxx;\t\t# R0.y= R0.x clamped\n"
	          "\tMAD\tR2, R0.y, c[11], R2;\t\t# R2= summed vertex color.\n"
	          "\t# output to o[COL0] only, replacing alpha with material alpha.\n"
	          "\tMAD\to[COL0], R2, c[19].zzzx, c[19].xxxw;\n");

	// The block starts at 0, so the two point lights sit at c[6] and c[7]. c[8] would belong to a
	// third light and must not appear.
	const std::string normalized = CRenderTrav::getLightVPFragmentVyxVP(2, 0, false, true);
	// Found at offset 0: the normal is normalized before any light uses R6.
	EXPECT_EQ(normalized.find("\t# normalize normal\n\tDP3\tR6.w, R6, R6;\n\tRSQ\tR6.w, R6.w;\n\tMUL\tR6, R6, R6.w;\n"),
	          0u);
	EXPECT_EQ(count(normalized, "# Diffuse PointLight"), 2u);
	EXPECT_NE(normalized.find("ADD\tR0, c[7], -R5;"), std::string::npos);
	EXPECT_EQ(normalized.find("c[8]"), std::string::npos);

	// With specular and three lights, constant start 24: "CTS+14" is not taken for "CTS+1".
	const std::string spec = CRenderTrav::getLightVPFragmentVyxVP(3, 24, true, false);
	// No placeholder may remain in the text. Replacing "CTS+1" inside "CTS+14" would give c[25]
	// followed by a stray 4 instead of c[38].
	EXPECT_EQ(spec.find("CTS+"), std::string::npos);
	EXPECT_EQ(count(spec, "# Diffuse-Specular PointLight"), 3u);
	// 24 + 14 = 38 is the position of the third point light; the eye below is at 24 + 11 = 35.
	EXPECT_NE(spec.find("ADD\tR0.xyz, c[38], -R5;"), std::string::npos);
	EXPECT_NE(spec.find("ADD\tR4, c[35], -R5;"), std::string::npos);
	// The last light's specular, c[32], is added while writing o[COL1], instead of going through
	// R3 first.
	EXPECT_NE(spec.find("MAD\to[COL1], R0.z, c[32], R3;"), std::string::npos);
	EXPECT_NE(spec.find("MAD\to[COL0], R2, c[34].zzzx, c[34].xxxw;"), std::string::npos);
	// The last light adds no specular line of its own.
	EXPECT_EQ(count(spec, "# R3= summed specular color."), 2u);
	// More than three point lights asked: three are built.
	EXPECT_EQ(CRenderTrav::getLightVPFragmentVyxVP(7, 24, true, false), spec);
}

TEST(VertexProgramLighting, ConstantIndicesOfTheLightedProgram)
{
	CLightedProgram spec(true);
	const CVertexProgramLighted::CIdxLighted& s = spec.Program->m_IdxLighted;
	// With specular the block takes 15 constants: ambient 24, diffuse 25 to 28, specular 29 to 32,
	// sun direction 33, alpha 34, eye 35 and point lights 36 to 38. Entry 0 of each array is the
	// sun.
	EXPECT_EQ(s.Ambient, 24u);
	EXPECT_EQ(s.Diffuse[3], 28u);
	EXPECT_EQ(s.Specular[0], 29u);
	EXPECT_EQ(s.DirOrPos[0], 33u);
	EXPECT_EQ(s.DiffuseAlpha, 34u);
	EXPECT_EQ(s.EyePosition, 35u);
	EXPECT_EQ(s.DirOrPos[1], 36u);
	EXPECT_EQ(s.DirOrPos[3], 38u);

	CLightedProgram diffuse(false, 0);
	const CVertexProgramLighted::CIdxLighted& d = diffuse.Program->m_IdxLighted;
	// ~0u marks a constant that this layout does not have. Without specular and eye the block
	// shrinks to 10 constants, the directions follow the diffuse colours directly, and the alpha
	// moves to the end.
	EXPECT_EQ(d.Specular[0], ~0u);
	EXPECT_EQ(d.EyePosition, ~0u);
	EXPECT_EQ(d.DirOrPos[0], 5u);
	EXPECT_EQ(d.DirOrPos[3], 8u);
	EXPECT_EQ(d.DiffuseAlpha, 9u);
}

TEST(VertexProgramLighting, ConstantsOfTheSunAndTheMaterial)
{
	CDriverNull drv;
	CRenderTrav trav;
	trav.setDriver(&drv);
	CMatrix cam;
	cam.setPos(CVector(0, -10, 0));
	trav.setCamMatrix(cam);
	// Run after the camera matrix is set, so that the eye used below comes from the new position.
	trav.update();
	// The lighting system off: the default sun alone.
	trav.resetLightSetup();
	// The order matters: the light setup is reset, then prepared for vertex programs, then bound
	// to a program, and only then multiplied by a material.
	trav.prepareVPLightSetup();
	EXPECT_EQ(trav.getNumVPLights(), 1u);
	CLightedProgram prog(true);
	CMatrix invWorld;
	// The inverse world matrix moves by -1 along z, so the eye at (0, -10, 0) in the world becomes
	// (0, -10, -1) for the object.
	invWorld.setPos(CVector(0, 0, -1));
	trav.beginVPLightSetup(prog.Program, invWorld);
	CMaterial mat;
	mat.setLighting(true);
	mat.setDiffuse(CRGBA(255, 255, 255, 255));
	// An opacity of 51 out of 255 is the 0.2 expected in the alpha constant, although the diffuse
	// colour was given an alpha of 255.
	mat.setOpacity(51);
	mat.setSpecular(CRGBA(255, 255, 255, 255));
	mat.setShininess(12);
	trav.changeVPLightSetupMaterial(mat, false);

	// Negated because the program takes the dot product of the normal with the direction towards
	// the light.
	const CVector sun = -CVector(-0.5f, 0.f, -0.85f).normed();
	const CVector4 dir = constant(drv, 33);
	EXPECT_NEAR(dir.x, sun.x, 1e-5f);
	EXPECT_NEAR(dir.z, sun.z, 1e-5f);
	// The eye in object space.
	EXPECT_EQ(constant(drv, 35).y, -10.f);
	EXPECT_EQ(constant(drv, 35).z, -1.f);
	// No point light: the folded last specular is black.
	EXPECT_EQ(constant(drv, 32), CVector4(0, 0, 0, 0));
	// Index 26 is the diffuse colour of the first point light, which is absent here; it is sent as
	// zero and not left with an old value.
	EXPECT_EQ(constant(drv, 26), CVector4(0, 0, 0, 0));
	EXPECT_NEAR(constant(drv, 25).x, 238.f / 255.f, 1e-5f);
	// The shininess travels in the w of the sun's specular constant.
	EXPECT_EQ(constant(drv, 29).w, 12.f);
	EXPECT_NEAR(constant(drv, 34).w, 0.2f, 1e-5f);
	// The 1 that the last MAD of the fragment uses to pass the summed colour through.
	EXPECT_EQ(constant(drv, 34).z, 1.f);

	// The same colours again send nothing.
	drv.setProgramConstant4f(CRenderTrav::VertexProgramConstants, 24, 7, 7, 7, 7);
	trav.changeVPLightSetupMaterial(mat, false);
	EXPECT_EQ(constant(drv, 24), CVector4(7, 7, 7, 7));
	mat.setShininess(13);
	trav.changeVPLightSetupMaterial(mat, false);
	EXPECT_NE(constant(drv, 24), CVector4(7, 7, 7, 7));

	// One light, excluded as the strongest: the sun's constants are zeroed, its colours kept.
	EXPECT_EQ(trav.getStrongestLightIndex(), 0);
	// The setup is begun again before the strongest light is excluded, so the material's colours
	// are sent anew.
	trav.beginVPLightSetup(prog.Program, invWorld);
	trav.changeVPLightSetupMaterial(mat, true);
	EXPECT_EQ(constant(drv, 25), CVector4(0, 0, 0, 0));
	// Only x is compared, since w of this constant is the place of the shininess.
	EXPECT_EQ(constant(drv, 29).x, 0.f);
	CRGBA diff, spec;
	// The excluded light's colours, already multiplied by the material, are handed out for
	// separate use; the tolerance of 1 covers rounding to bytes.
	trav.getStrongestLightColors(diff, spec);
	EXPECT_NEAR(diff.R, 238, 1);
	EXPECT_NEAR(diff.G, 225, 1);
	EXPECT_NEAR(spec.B, 204, 1);
}

TEST(VertexProgramLighting, TheStrongestOfTwoLights)
{
	CDriverNull drv;
	CRenderTrav trav;
	trav.setDriver(&drv);
	// Switched on before the reset, so that the dim sun set below is used instead of the default
	// one.
	trav.LightingSystemEnabled = true;
	trav.SunDiffuse = CRGBA(10, 10, 10, 255);
	trav.SunSpecular = CRGBA(10, 10, 10, 255);
	trav.resetLightSetup();
	CPointLight pl;
	pl.setPosition(CVector(3, 4, 5));
	CLightContribution lc;
	lc.PointLight[0] = &pl;
	// 255 is the full weight of the point light, which makes it brighter than a sun of 10.
	lc.Factor[0] = 255;
	trav.changeLightSetup(&lc, true);
	trav.prepareVPLightSetup();
	EXPECT_EQ(trav.getNumVPLights(), 2u);
	CLightedProgram prog(false);
	trav.beginVPLightSetup(prog.Program, CMatrix());
	// Index 0 is the sun, so 1 is the first point light.
	EXPECT_EQ(trav.getStrongestLightIndex(), 1);
	// Without specular the first point light is at 24 + 6 = 30; the identity matrix leaves its
	// position unchanged.
	EXPECT_EQ(constant(drv, 30), CVector4(3, 4, 5, 0));
	CMaterial mat;
	mat.setLighting(true);
	mat.setDiffuse(CRGBA(255, 255, 255, 255));
	trav.changeVPLightSetupMaterial(mat, true);
	// Only the excluded light goes black; the sun's diffuse at 25 stays above zero.
	EXPECT_EQ(constant(drv, 26), CVector4(0, 0, 0, 0));
	EXPECT_GT(constant(drv, 25).x, 0.f);
}

namespace
{

class CoarseMeshTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(Drv.init(0, nullptr));
		ASSERT_TRUE(Drv.setDisplay(0, CDisplayMode(800, 600, 32, true, false, 0, -1), true, true));
		// One vertex more than the manager takes, so that a request over the limit still has real
		// data behind it.
		Vertices.assign(size_t(CCoarseMeshManager::MaxVertices + 1) * Manager.getVertexSize(), 0);
		for (size_t i = 0; i < Vertices.size(); ++i)
			Vertices[i] = uint8(i * 7);
		Indices.assign(size_t(CCoarseMeshManager::MaxTriangles + 1) * 3, 0);
		for (size_t i = 0; i < Indices.size(); ++i)
			Indices[i] = uint16(i % 3);
	}
	void TearDown() override { EXPECT_TRUE(Drv.release()); }
	// firstVertex picks where in the pattern the mesh begins, which makes its bytes recognisable
	// in a draw; the indices always count from the mesh's own first vertex.
	bool add(uint numVertices, uint numTris, size_t firstVertex = 0)
	{
		return Manager.addMesh(numVertices, Vertices.data() + firstVertex * Manager.getVertexSize(), numTris,
		                       Indices.data());
	}

	CDriverNull Drv;
	CCoarseMeshManager Manager;
	std::vector<uint8> Vertices;
	std::vector<uint16> Indices;
};

} // namespace

TEST_F(CoarseMeshTest, LimitsAndTheEmptyFlush)
{
	EXPECT_EQ(Manager.getVertexBuffer().getVertexFormat(), 0x405u);
	EXPECT_EQ(Manager.getVertexBuffer().getName(), "CCoarseMeshManager");
	EXPECT_EQ(Manager.getIndexBuffer().getName(), "CCoarseMeshManager");
	EXPECT_EQ(Manager.getTextureFile(), "");
	Manager.setTextureFile("coarse.tga");
	EXPECT_EQ(Manager.getTextureFile(), "coarse.tga");
	EXPECT_TRUE(Manager.getTexture()->touched());
	EXPECT_TRUE(Manager.getMaterial().getAlphaTest());
	EXPECT_TRUE(Manager.getMaterial().getDoubleSided());

	// A mesh without vertices or without triangles is accepted but records nothing, as the count
	// of 0 shows.
	EXPECT_TRUE(add(0, 5));
	EXPECT_TRUE(add(3, 0));
	EXPECT_EQ(Manager.getNumVertices(), 0u);
	// MaxVertices - 1 and then 1 fill the room exactly; the next vertex is refused until a flush
	// empties it.
	EXPECT_TRUE(add(CCoarseMeshManager::MaxVertices - 1, 1));
	EXPECT_TRUE(add(1, 1));
	EXPECT_FALSE(add(1, 1));
	Manager.flushRender(&Drv);
	// The triangles have a limit of their own: three more vertices would fit, yet one more
	// triangle is refused.
	EXPECT_TRUE(add(3, CCoarseMeshManager::MaxTriangles));
	EXPECT_FALSE(add(3, 1));
	EXPECT_FALSE(add(CCoarseMeshManager::MaxVertices + 1, 1));

	// Nothing recorded: neither the buffers nor the driver are touched.
	Manager.flushRender(&Drv);
	Drv.clearLogs();
	const uint32 vertices = Manager.getVertexBuffer().getNumVertices();
	Manager.flushRender(&Drv);
	EXPECT_TRUE(Drv.getCallLog().empty());
	EXPECT_TRUE(Drv.getDraws().empty());
	EXPECT_EQ(Manager.getVertexBuffer().getNumVertices(), vertices);
}

TEST_F(CoarseMeshTest, MeshesJoinOneDrawWithOffsetIndices)
{
	// Indices are local to each mesh. The first mesh has 3 vertices, so these become 3, 4, 5, 3,
	// 5, 6 in the joined draw.
	const uint16 second[6] = {0, 1, 2, 0, 2, 3};
	ASSERT_TRUE(add(3, 1));
	ASSERT_TRUE(Manager.addMesh(4, Vertices.data() + 10 * Manager.getVertexSize(), 2, second));
	Drv.clearLogs();
	Manager.flushRender(&Drv);
	ASSERT_EQ(Drv.getDraws().size(), 1u);
	const CDriverNull::CDrawRecord& draw = Drv.getDraws()[0];
	// Count is in triangles: one from the first mesh and two from the second.
	EXPECT_EQ(draw.Count, 3u);
	EXPECT_EQ(draw.Indices, (std::vector<uint32>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
	const uint vs = Manager.getVertexSize();
	ASSERT_EQ(draw.Vertices.size(), 7u * vs);
	EXPECT_EQ(std::memcmp(draw.Vertices.data(), Vertices.data(), 3 * vs), 0);
	EXPECT_EQ(std::memcmp(draw.Vertices.data() + 3 * vs, Vertices.data() + 10 * vs, 4 * vs), 0);
	EXPECT_EQ(Manager.getNumVertices(), 0u);

	// Refused, then flushed and added again: the earlier mesh is drawn first.
	ASSERT_TRUE(add(3, 1, 20));
	// 3 + MaxVertices does not fit. The refusal leaves the mesh already recorded in place, so the
	// caller can flush and add again.
	ASSERT_FALSE(add(CCoarseMeshManager::MaxVertices, 1));
	Manager.flushRender(&Drv);
	ASSERT_TRUE(add(CCoarseMeshManager::MaxVertices, 1));
	Manager.flushRender(&Drv);
	// The log was not cleared in between, so the first joined draw is still entry 0.
	ASSERT_EQ(Drv.getDraws().size(), 3u);
	EXPECT_EQ(Drv.getDraws()[1].Vertices.size(), 3u * vs);
	EXPECT_EQ(std::memcmp(Drv.getDraws()[1].Vertices.data(), Vertices.data() + 20 * vs, 3 * vs), 0);
	EXPECT_EQ(Drv.getDraws()[2].Vertices.size(), size_t(CCoarseMeshManager::MaxVertices) * vs);
}

TEST(RenderTravDeferred, CoarseMeshesAndSkinStreamsInTheOpaquePart)
{
	CSceneModelRegistry::instance().clear();
	CScene::registerBasics();
	{
		// The inner block ends the lives of the scene and both drivers before the registry is
		// emptied.
		CSmartPtr<CDriverNull> first = new CDriverNull, drv = new CDriverNull;
		for (CDriverNull* d : {first.getPtr(), drv.getPtr()})
		{
			ASSERT_TRUE(d->init(0, nullptr));
			ASSERT_TRUE(d->setDisplay(0, CDisplayMode(800, 600, 32, true, false, 0, -1), true, true));
		}
		CScene scene(true);
		scene.initDefaultRoots();
		scene.setDriver(drv);
		CRenderTrav& trav = scene.getRenderTrav();
		CVertexStreamManager skin, shadowSkin;
		// Starts on another driver with another format and size, so the traversal has to set it up
		// again; shadowSkin was never set up at all.
		skin.init(first, CVertexBuffer::PositionFlag, 10, 2, "old", false);
		trav.setMeshSkinManager(&skin);
		trav.setShadowMeshSkinManager(&shadowSkin);

		CCoarseMeshManager* coarse = scene.getCoarseMeshManager();
		ASSERT_NE(coarse, nullptr);
		std::vector<uint8> vertices(3 * coarse->getVertexSize(), 1);
		const uint16 indices[3] = {0, 1, 2};
		ASSERT_TRUE(coarse->addMesh(3, vertices.data(), 1, indices));
		// The transparent part leaves them for the opaque one.
		trav.traverse(CScene::RenderTransparent, true);
		EXPECT_TRUE(drv->getDraws().empty());
		// The skin streams are bound to the scene's driver even in a transparent-only traversal,
		// while the coarse mesh stays recorded.
		EXPECT_EQ(skin.getDriver(), drv.getPtr());
		EXPECT_EQ(skin.getVertexFormat(), 7u);
		EXPECT_EQ(skin.getMaxVertices(), 5000u);
		EXPECT_EQ(shadowSkin.getDriver(), drv.getPtr());
		EXPECT_EQ(shadowSkin.getVertexFormat(), 1u);
		trav.traverse(CScene::RenderOpaque, false);
		ASSERT_EQ(drv->getDraws().size(), 1u);
		EXPECT_EQ(drv->getDraws()[0].Indices, (std::vector<uint32>{0, 1, 2}));
		EXPECT_EQ(coarse->getNumVertices(), 0u);
		// The streams are released while their driver still works, and the scene before the
		// drivers themselves.
		skin.release();
		shadowSkin.release();
		scene.release();
		EXPECT_TRUE(first->release());
		EXPECT_TRUE(drv->release());
	}
	CSceneModelRegistry::instance().clear();
	CScene::registerBasics();
}
