/*
 * Checks CMaterial from four sides: its stream format over several versions, the rules its setters
 * enforce, the decomposition of user texture matrices, and its dealings with a driver. Stream
 * tests compare whole byte vectors or patch single fields at offsets computed from the layout, so
 * those constants and oldMaterialBytes must follow any change of the format. The driver tests use
 * CDriverDouble, whose capability fields are altered between calls to turn support on or off. The
 * fixture registers the serializable 3D classes first, since textures are stored by class name.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "driver_double.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/material.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_multi_file.h"
#include "vyx/misc/class_registry.h"

using namespace VX3D;
using namespace VX3DTEST;
using VXMISC::CMatrix;
using VXMISC::CMemStream;
using VXMISC::CRGBA;
using VXMISC::CSmartPtr;
using VXMISC::CVector;

namespace
{

class MaterialTest : public testing::Test
{
protected:
	// Runs before each test of the fixture, so in one process the registration is repeated and has
	// to tolerate that.
	void SetUp() override { VX3D::registerSerial3d(); }
};

// Byte offset of stage 0's environment in a version-9 material without textures.
constexpr size_t Stage0Env = 1 + 4 + 4 + 12 + 4 + 20 + 4 + 4 + 2 + 8;
// A stage without texture takes 8 bytes for the null reference and 18 for its environment: 14
// single bytes and a 4-byte colour.
constexpr size_t StageBytes = 8 + 18;
// Stage0Env is 63 and already includes the 8-byte reference of stage 0, so that is taken off
// before adding four whole stages: 63 - 8 + 4 * 26 = 159. The lightmap count starts there.
constexpr size_t AfterStages = Stage0Env - 8 + 4 * StageBytes;

// A material of an older version with no texture, with env bytes of the given per-stage bytes.
std::vector<uint8> oldMaterialBytes(uint32 version, uint32 flags, const std::vector<uint8>& envBytes)
{
	// The fields must be written in the order the reader expects. The version checks add each
	// field from the version that introduced it, so version 0 has neither shininess, threshold,
	// coordinate modes nor a lightmap count.
	CMemStream out(false);
	out.serialVersion(version);
	sint32 shader = CMaterial::Normal, src = CMaterial::BlendOne, dst = CMaterial::BlendZero, zfunc = CMaterial::ZLess;
	out.serial(shader, flags, src, dst, zfunc);
	float zbias = 0.25f, shininess = 7, threshold = 0.75f;
	out.serial(zbias);
	CRGBA color(1, 2, 3, 4), emissive(5, 6, 7, 8), ambient(9, 10, 11, 12), diffuse(13, 14, 15, 16),
	    specular(17, 18, 19, 20);
	out.serial(color, emissive, ambient, diffuse, specular);
	if (version >= 2)
		out.serial(shininess);
	if (version >= 5)
		out.serial(threshold);
	if (version >= 8)
	{
		// Two bits a stage, stage 0 lowest: 0x1B is binary 00 01 10 11, so stages 0 to 3 get modes
		// 3, 2, 1 and 0.
		uint16 gen = 0x1B;
		out.serial(gen);
	}
	for (int stage = 0; stage < 4; ++stage)
	{
		// Zero stands for a null texture reference, so no class name or texture data follows it.
		uint64 none = 0;
		out.serial(none);
		for (uint8 b : envBytes)
			out.serial(b);
	}
	if (version >= 7)
	{
		// From version 7 on the lightmap count is unsigned and followed by the doubling flag;
		// versions 3 to 6 have a signed count alone.
		uint32 n = 0;
		bool doubled = true;
		out.serial(n, doubled);
	}
	else if (version >= 3)
	{
		sint32 n = 0;
		out.serial(n);
	}
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

} // namespace

TEST_F(MaterialTest, NewMaterialWritesDefaultEnvironmentsAndTheSameBytesEachTime)
{
	CMaterial a, b;
	std::vector<uint8> bytes = writeBytes(a);
	EXPECT_EQ(bytes, writeBytes(b));
	// 159 bytes up to the stages' end, 4 for the lightmap count and 1 for the doubling flag make
	// 164.
	ASSERT_EQ(bytes.size(), AfterStages + 4 + 1);
	EXPECT_EQ(bytes[0], 9);
	const std::vector<uint8> env = {1, 0, 0, 1, 0, 1, 0, 1, 0, 2, 1, 2, 1, 2, 255, 255, 255, 255};
	for (size_t stage = 0; stage < 4; ++stage)
		EXPECT_EQ(std::vector<uint8>(bytes.begin() + Stage0Env + stage * StageBytes,
		                             bytes.begin() + Stage0Env + stage * StageBytes + 18),
		          env);
	// No lightmap: the count 0 and the doubling byte.
	EXPECT_EQ(std::vector<uint8>(bytes.begin() + AfterStages, bytes.end()), (std::vector<uint8>{0, 0, 0, 0, 0}));
	EXPECT_EQ(a.getTexEnvMode(0), 0x99811101u);

	// Addressing modes are stored only when enabled. They add one byte a stage at the very end,
	// here 4 for OffsetTexture on stage 1.
	a.enableTexAddrMode();
	a.setTexAddressingMode(1, CMaterial::OffsetTexture);
	bytes = writeBytes(a);
	ASSERT_EQ(bytes.size(), AfterStages + 5 + 4);
	EXPECT_EQ(std::vector<uint8>(bytes.end() - 4, bytes.end()), (std::vector<uint8>{0, 4, 0, 0}));
}

TEST_F(MaterialTest, RoundTripOfEveryPart)
{
	CMaterial m;
	m.initLit();
	m.setBlend(true);
	m.setBlendFunc(CMaterial::BlendOne, CMaterial::BlendInvConstantAlpha);
	m.setZFunc(CMaterial::ZLess);
	m.setZBias(1.5f);
	m.setAlphaTest(true);
	m.setAlphaTestThreshold(0.25f);
	m.setDiffuse(CRGBA(10, 20, 30));
	// setOpacity changes just the alpha of the diffuse colour, which is why (10, 20, 30, 99) is
	// expected after the reading.
	m.setOpacity(99);
	// The same object goes into stages 0 and 1, so the stream meets one pointer twice.
	CSmartPtr<ITexture> shared = new CTextureFile("rock.tga");
	m.setTexture(0, shared);
	m.setTexture(1, shared);
	m.setTexture(3, new CTextureMultiFile(2));
	m.texEnvOpRGB(1, CMaterial::MultiplyAdd);
	m.texEnvArg2RGB(1, CMaterial::Constant, CMaterial::InvSrcColor);
	m.texEnvArg2Alpha(1, CMaterial::Diffuse, CMaterial::InvSrcAlpha);
	m.texConstantColor(2, CRGBA(1, 2, 3, 4));
	m.setTexCoordGen(2, true);
	m.setTexCoordGenMode(2, 1);
	// The matrix of a stage is enabled before it is set, and the same order is kept in the other
	// tests.
	m.enableUserTexMat(2);
	CMatrix mat;
	mat.setPos(CVector(0.5f, 0.25f, 0));
	m.setUserTexMat(2, mat);
	m.enableTexAddrMode();
	m.setTexAddressingMode(0, CMaterial::FetchTexture);

	std::vector<uint8> bytes = writeBytes(m);
	CMaterial back;
	readBytes(back, bytes);
	// Writing the copy again and comparing bytes covers stored fields that have no check of their
	// own below.
	EXPECT_EQ(writeBytes(back), bytes);
	// A material just read reports everything as touched, so no state set up before the reading
	// can pass as current.
	EXPECT_EQ(back.getTouched(), 0xFFFFFFFFu);
	ASSERT_NE(back.getTexture(0), nullptr);
	// A texture met twice is read once.
	EXPECT_EQ(back.getTexture(0), back.getTexture(1));
	EXPECT_EQ(back.getTexture(0)->getClassName(), "CTextureFile");
	EXPECT_EQ(back.getTexture(3)->getClassName(), "CTextureMultiFile");
	EXPECT_EQ(back.getTexEnvOpRGB(1), CMaterial::MultiplyAdd);
	EXPECT_EQ(back.getTexConstantColor(2), CRGBA(1, 2, 3, 4));
	EXPECT_EQ(back.getTexCoordGenMode(2), 1u);
	EXPECT_EQ(back.getUserTexMat(2).getPos().x, 0.5f);
	EXPECT_EQ(back.getTexAddressingMode(0), CMaterial::FetchTexture);
	EXPECT_EQ(back.getDiffuse(), CRGBA(10, 20, 30, 99));

	CMaterial lightmapped;
	lightmapped.initUnlit();
	lightmapped.setShader(CMaterial::LightMap);
	// Setting index 1 first creates entry 0 as well, without a texture, so the round trip also
	// covers an empty lightmap slot.
	lightmapped.setLightMap(1, new CTextureFile("lm.tga"));
	lightmapped.setLightMapFactor(1, CRGBA(4, 5, 6, 7));
	lightmapped.setLightMapColors(0, CRGBA(1, 1, 1, 1), CRGBA(2, 2, 2, 2));
	lightmapped.setLMCColors(true);
	bytes = writeBytes(lightmapped);
	CMaterial lmBack;
	readBytes(lmBack, bytes);
	EXPECT_EQ(writeBytes(lmBack), bytes);
	ASSERT_EQ(lmBack.getNumLightMaps(), 2u);
	EXPECT_EQ(lmBack.getLightMaps()[1].Factor, CRGBA(4, 5, 6, 7));
	EXPECT_EQ(lmBack.getLightMaps()[0].AmbientColor, CRGBA(1, 1, 1, 1));
	EXPECT_TRUE(lmBack.getLightMapsDoubled());
}

TEST_F(MaterialTest, OlderVersionsReadWithTheirDefaults)
{
	// Version 0: no environment bytes, every stage gets the default.
	CMaterial v0;
	// Stage 2 is changed beforehand to prove that reading version 0 resets the environment and
	// does not merely leave a fresh one alone.
	v0.texEnvOpRGB(2, CMaterial::Add);
	readBytes(v0, oldMaterialBytes(0, IDRV_MAT_Z_WRITE, {}));
	for (uint stage = 0; stage < 4; ++stage)
		EXPECT_EQ(v0.getTexEnvMode(stage), 0x99811101u);
	EXPECT_EQ(v0.getTexCoordGenMode(0), 0u);
	EXPECT_EQ(v0.getZBias(), 0.25f);

	// Version 8: 14 bytes a stage, the argument-2 fields stay as they were.
	CMaterial v8;
	// Sets all four bits of the argument-2 field. The default word 0x99811101 has 0x1000 under the
	// mask 0xF000, so finding 0xF000 after the reading shows that the field was left untouched.
	v8.texEnvArg2RGB(0, CMaterial::Constant, CMaterial::InvSrcAlpha);
	readBytes(v8, oldMaterialBytes(8, IDRV_MAT_Z_WRITE, {2, 0, 0, 2, 0, 0, 0, 2, 0, 2, 255, 255, 255, 255}));
	EXPECT_EQ(v8.getTexEnvOpRGB(0), CMaterial::Add);
	EXPECT_EQ(v8.getTexEnvMode(0) & 0xF000, 0xF000u);
	EXPECT_EQ(v8.getTexCoordGenMode(0), 3u);
	EXPECT_EQ(v8.getShininess(), 7.f);
	EXPECT_EQ(v8.getAlphaTestThreshold(), 0.75f);

	// Default light colours replace the stored ones; the opacity stays.
	CMaterial lit;
	// The stream's diffuse colour is (13, 14, 15, 16): the flag turns its red, green and blue to
	// 255 but keeps the alpha 16.
	readBytes(lit, oldMaterialBytes(4, IDRV_MAT_DEFAULT_LIGHT_COLORS, {1, 0, 0, 1, 0, 1, 0, 2, 1, 2, 0, 0, 0, 0}));
	EXPECT_EQ(lit.getEmissive(), CRGBA(0, 0, 0, 255));
	EXPECT_EQ(lit.getAmbient(), CRGBA(255, 255, 255, 255));
	EXPECT_EQ(lit.getDiffuse(), CRGBA(255, 255, 255, 16));
	EXPECT_EQ(lit.getSpecular(), CRGBA(0, 0, 0, 255));

	// Below version 6 a user matrix flag gives identity matrices.
	CMaterial mat;
	// No matrix follows in a version 5 stream, so the reader has to create the matrices itself
	// from the flag alone.
	readBytes(mat, oldMaterialBytes(5, IDRV_MAT_USER_TEXMAT_1, {1, 0, 0, 1, 0, 1, 0, 2, 1, 2, 0, 0, 0, 0}));
	EXPECT_TRUE(mat.isUserTexMatEnabled(1));
	EXPECT_EQ(mat.getUserTexMat(1).getStateBits(), 0u);
}

TEST_F(MaterialTest, DamagedStreamsAreRefused)
{
	CMaterial m;
	// The stages stay without textures, so the fixed offsets remain valid; the only texture sits
	// in the lightmap behind them.
	m.setShader(CMaterial::LightMap);
	m.setLightMap(0, new CTextureFile("lm.tga"));
	std::vector<uint8> bytes = writeBytes(m);
	// Tries each shorter length, including the empty stream. No prefix may pass as a complete
	// material.
	for (size_t cut = 0; cut < bytes.size(); ++cut)
	{
		CMaterial back;
		EXPECT_THROW(readBytes(back, std::vector<uint8>(bytes.begin(), bytes.begin() + cut)), VXMISC::EStream) << cut;
	}
	struct Case
	{
		const char* What;
		size_t Offset;
		std::vector<uint8> Patch;
	};
	// The patches overwrite bytes in place. Offset 1 is the shader after the version byte, and 9
	// is the source blend after shader and flags (1 + 4 + 4).
	const Case cases[] = {
	    {"newer version", 0, {10}},
	    {"shader out of range", 1, {99, 0, 0, 0}},
	    {"blend out of range", 9, {0xFF, 0xFF, 0xFF, 0xFF}},
	    {"lightmap count beyond the stream", AfterStages, {0xFF, 0xFF, 0xFF, 0x0F}},
	};
	for (const Case& c : cases)
	{
		std::vector<uint8> bad = bytes;
		std::copy(c.Patch.begin(), c.Patch.end(), bad.begin() + c.Offset);
		CMaterial back;
		EXPECT_THROW(readBytes(back, bad), VXMISC::EStream) << c.What;
	}
	// An unknown texture class.
	std::vector<uint8> bad = bytes;
	size_t name = std::string(bad.begin(), bad.end()).find("CTextureFile");
	ASSERT_NE(name, std::string::npos);
	// Replacing one letter keeps the name's length, so the rest of the stream still lines up and
	// only the class lookup can fail.
	bad[name] = 'X';
	CMaterial back;
	EXPECT_THROW(readBytes(back, bad), VXMISC::EUnregisteredClass);
}

TEST_F(MaterialTest, ShaderAndTextureRules)
{
	CMaterial m;
	m.setTexture(0, new CTextureFile("a.tga"));
	m.setTexture(3, new CTextureFile("d.tga"));
	m.clearTouched(IDRV_TOUCHED_ALL);
	// Switching to UserColor empties all four stages, including stage 3, which this shader is not
	// given a texture for here.
	m.setShader(CMaterial::UserColor);
	for (uint8 i = 0; i < 4; ++i)
		EXPECT_FALSE(m.texturePresent(i));
	CSmartPtr<ITexture> t = new CTextureFile("u.tga");
	m.clearTouched(IDRV_TOUCHED_ALL);
	m.setTexture(0, t);
	// Under UserColor a texture set on stage 0 is also placed on stage 1, and both stages must be
	// marked touched so the driver sees the change.
	EXPECT_EQ(m.getTexture(1), t.getPtr());
	EXPECT_EQ(m.getTouched() & (IDRV_TOUCHED_TEX_0 | IDRV_TOUCHED_TEX_1), IDRV_TOUCHED_TEX_0 | IDRV_TOUCHED_TEX_1);
	EXPECT_EQ(m.getTexEnvOpRGB(0), CMaterial::InterpolateTexture);
	m.setUserColor(CRGBA(9, 8, 7, 6));
	EXPECT_EQ(m.getUserColor(), CRGBA(9, 8, 7, 6));
	{
		// Five calls, five asserts: an environment change and a stage 1 texture while UserColor is
		// active, a colour operand for an alpha argument, then stages 7 and 4, both outside 0 to
		// 3.
		VXTEST::CAssertCounter asserts;
		m.texEnvOpRGB(0, CMaterial::Add);
		m.setTexture(1, t);
		CMaterial normal;
		normal.texEnvArg0Alpha(0, CMaterial::Texture, CMaterial::SrcColor);
		normal.texEnvOpRGB(7, CMaterial::Add);
		normal.setTexture(4, t);
		EXPECT_EQ(asserts.count(), 5u);
	}
	// Leaving UserColor clears stages 0 and 1.
	m.setShader(CMaterial::Normal);
	EXPECT_FALSE(m.texturePresent(0));
	EXPECT_FALSE(m.texturePresent(1));

	CMaterial c;
	c.clearTouched(IDRV_TOUCHED_ALL);
	// White is already the colour of a new material. Setting an equal value must not mark it
	// touched; changing one channel must.
	c.setColor(CRGBA(255, 255, 255, 255));
	EXPECT_EQ(c.getTouched(), 0u);
	c.setColor(CRGBA(1, 255, 255, 255));
	EXPECT_EQ(c.getTouched(), IDRV_TOUCHED_COLOR);
}

TEST_F(MaterialTest, LightMapsGrowAndOtherShadersIgnoreTheirSetters)
{
	CMaterial m;
	// With the default shader both setters are ignored and must not create an entry.
	m.setLightMapFactor(0, CRGBA(1, 2, 3, 4));
	m.setLightMapColors(0, CRGBA(1, 2, 3, 4), CRGBA(1, 2, 3, 4));
	EXPECT_EQ(m.getNumLightMaps(), 0u);
	m.setShader(CMaterial::LightMap);
	CSmartPtr<ITexture> t = new CTextureFile("lm.tga");
	m.setLightMap(5, t);
	// Index 5 grows the list to 6 entries. The new ones start with a white factor and a zero
	// ambient colour, and asking beyond the end gives null.
	ASSERT_EQ(m.getNumLightMaps(), 6u);
	EXPECT_EQ(m.getLightMaps()[0].Factor, CRGBA(255, 255, 255, 255));
	EXPECT_EQ(m.getLightMaps()[0].AmbientColor, CRGBA(0, 0, 0, 0));
	EXPECT_EQ(m.getLightMap(5), t.getPtr());
	EXPECT_EQ(m.getLightMap(9), nullptr);
	CMaterial copy(m);
	EXPECT_EQ(copy.getLightMap(5), t.getPtr());
	// The three references are t itself, the material and its copy: copying shares the texture and
	// does not clone it.
	EXPECT_EQ(t->getRefCount(), 3);
	// The stained-glass flag travels with copies (the shadow tests read it from copies).
	m.setStainedGlassWindow(true);
	EXPECT_TRUE(CMaterial(m).getStainedGlassWindow());
}

TEST_F(MaterialTest, UserMatricesAndTheirDecomposition)
{
	CMaterial m;
	m.enableUserTexMat(1);
	m.enableUserTexMat(3);
	float u, v, w, su, sv;
	// An enabled but never set matrix is the identity, so it decomposes to no offset, no rotation
	// and scale 1.
	m.decompUserTexMat(1, u, v, w, su, sv);
	EXPECT_EQ(u, 0.f);
	EXPECT_EQ(v, 0.f);
	EXPECT_EQ(w, 0.f);
	EXPECT_EQ(su, 1.f);
	EXPECT_EQ(sv, 1.f);

	CMatrix scale;
	scale.setScale(CVector(2, 3, 1));
	m.setUserTexMat(3, scale);
	m.decompUserTexMat(3, u, v, w, su, sv);
	EXPECT_NEAR(su, 2.f, 1e-6);
	EXPECT_NEAR(sv, 3.f, 1e-6);
	EXPECT_NEAR(w, 0.f, 1e-6);
	// Scaling also yields offsets, of size 0.5 - 0.5 / scale: 0.5 - 0.25 = 0.25 for u and 0.5 -
	// 1/6 = 1/3 for v. Note the opposite signs.
	EXPECT_NEAR(u, -0.25f, 1e-6);
	EXPECT_NEAR(v, 1.f / 3.f, 1e-6);

	CMatrix rot;
	rot.rotateZ(-1.f);
	m.setUserTexMat(3, rot);
	m.decompUserTexMat(3, u, v, w, su, sv);
	EXPECT_NEAR(w, 1.f, 1e-5);
	CMatrix rotBack;
	rotBack.rotateZ(1.f);
	m.setUserTexMat(3, rotBack);
	m.decompUserTexMat(3, u, v, w, su, sv);
	// The reported angle runs against rotateZ and comes back positive: a turn by -1 gives 1, while
	// a turn by 1 gives 2 * pi - 1, about 5.28, and not -1.
	EXPECT_NEAR(w, 2.f * 3.14159265f - 1.f, 1e-5);

	CMaterial copy(m);
	EXPECT_EQ(copy.getUserTexMat(3).getI().y, rotBack.getI().y);

	// The last one disabled frees the block; enabling again starts from identity.
	m.enableUserTexMat(1, false);
	m.enableUserTexMat(3, false);
	EXPECT_EQ(m.getFlags() & IDRV_MAT_USER_TEXMAT_ANY, 0u);
	// Stage 3 held a rotation before it was disabled. Zero state bits mean that this old matrix
	// does not return.
	m.enableUserTexMat(3);
	EXPECT_EQ(m.getUserTexMat(3).getStateBits(), 0u);
}

TEST_F(MaterialTest, DriverSupport)
{
	CDriverDouble driver;
	CSmartPtr<ITexture> t = new CTextureFile("a.tga");
	struct Case
	{
		const char* What;
		uint32 Stages;
		std::vector<uint8> TexturedStages;
		bool ForceBase;
		bool Supported;
	};
	// Stages 0 and 2 pass on a single-stage driver because stage 1 between them is empty, whereas
	// 0 and 1 do not. A driver with three stages is treated as having two, and forcing the base
	// caps refuses three textures even with four stages.
	const Case cases[] = {
	    {"stages 0 and 2 use one", 1, {0, 2}, false, true},
	    {"two stages on one", 1, {0, 1}, false, false},
	    {"three stages count as two", 3, {0, 1}, false, true},
	    {"three stages refuse three", 3, {0, 1, 2}, false, false},
	    {"base caps keep two", 4, {0, 1, 2}, true, false},
	    {"four on four", 4, {0, 1, 2, 3}, false, true},
	};
	for (const Case& c : cases)
	{
		CMaterial m;
		for (uint8 s : c.TexturedStages)
			m.setTexture(s, t);
		driver.NumTextureStages = c.Stages;
		EXPECT_EQ(m.isSupportedByDriver(driver, c.ForceBase), c.Supported) << c.What;
	}
	// Four stages are set explicitly so that the stage limit cannot cause the refusals below.
	driver.NumTextureStages = 4;

	CMaterial bump;
	bump.setTexture(1, t);
	bump.setTexture(0, t);
	bump.texEnvOpRGB(1, CMaterial::BumpEnvMap);
	// The bump operator sits on stage 1: it is refused while the driver's value is 2, accepted at
	// 1, and refused again once base caps are forced.
	driver.FirstBumpStage = 2;
	EXPECT_FALSE(bump.isSupportedByDriver(driver, false));
	driver.FirstBumpStage = 1;
	EXPECT_TRUE(bump.isSupportedByDriver(driver, false));
	EXPECT_FALSE(bump.isSupportedByDriver(driver, true));

	CMaterial constant;
	constant.setTexture(0, t);
	constant.texEnvOpAlpha(0, CMaterial::InterpolateConstant);
	// Stays false for the rest of the test, so the untextured material below meets the same
	// missing capability and still passes.
	driver.ConstantBlendColor = false;
	EXPECT_FALSE(constant.isSupportedByDriver(driver, false));
	// Operators of stages without texture are not asked.
	CMaterial untextured;
	untextured.texEnvOpRGB(2, CMaterial::InterpolateConstant);
	EXPECT_TRUE(untextured.isSupportedByDriver(driver, false));

	const std::pair<CMaterial::TShader, bool> shaders[] = {{CMaterial::Reserved1, false},
	                                                       {CMaterial::Reserved5, false},
	                                                       {CMaterial::Water, true},
	                                                       {CMaterial::PerPixelLighting, false},
	                                                       {CMaterial::PerPixelLightingNoSpecular, true}};
	// Without per-pixel specular only the shader variant that does without it is supported; the
	// reserved shaders are refused regardless.
	driver.PerPixelSpecular = false;
	for (auto [shader, supported] : shaders)
	{
		CMaterial m;
		m.setShader(shader);
		EXPECT_EQ(m.isSupportedByDriver(driver, false), supported) << shader;
	}
}

TEST_F(MaterialTest, FlushSelectsTheSetAndSetsTexturesUp)
{
	CDriverDouble driver;
	CMaterial m;
	CSmartPtr<CTextureMultiFile> multi = new CTextureMultiFile(3);
	m.setTexture(0, multi);
	// Selects set 2 and also creates the texture's driver share, while selectTextureSet further
	// down changes the selection without needing a driver.
	m.flushTextures(driver, 2);
	EXPECT_EQ(multi->getSelectedTexture(), 2);
	EXPECT_NE(multi->TextureDrvShare.get(), nullptr);
	m.selectTextureSet(1);
	EXPECT_EQ(multi->getSelectedTexture(), 1);
	driver.setupMaterial(m);
	EXPECT_EQ(driver.materialRecordCount(), 1u);
	CMaterial copy(m);
	// The driver record belongs to one material. A copy starts without it, so the two never share
	// driver state.
	EXPECT_EQ(copy._MatDrvInfo.get(), nullptr);
	// Released explicitly while the materials and the texture still exist, since they are
	// destroyed before the driver at the end of the scope.
	driver.release();
}
