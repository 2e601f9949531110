/*
 * Tests that animated values reach the material they drive: opacity, shininess, textures, texture
 * matrices and morph factors. The fixture supplies a base with known defaults and a target
 * material; a test writes a value, touches its bits and calls update, then reads the target. One
 * test goes through a channel mixer instead of writing by hand, and the last checks the stored
 * form of the base.
 */
#include <gtest/gtest.h>

#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/animated_material.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/channel_mixer.h"
#include "vyx/3d/texture.h"
#include "vyx/misc/matrix.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// The smallest texture that can be created. The tests compare textures by pointer, so it generates
// nothing.
class CStageTexture : public ITexture
{
public:
	VXMISC_DECLARE_CLASS(CStageTexture)
	void doGenerate(bool) override {}
};

struct AnimatedMaterial : ::testing::Test
{
	CSmartPtr<CMeshBase::CMaterialBase> Base = new CMeshBase::CMaterialBase;
	CSmartPtr<CMaterial> Mat = new CMaterial;

	void SetUp() override
	{
		Base->Name = "skin";
		// The alpha of 40 should not appear in the results, because the opacity replaces it; the
		// red of 10 should come through unchanged.
		Base->DefaultDiffuse.setDefaultValue(CRGBA(10, 20, 30, 40));
		Base->DefaultOpacity.setDefaultValue(1.f);
		Base->DefaultShininess.setDefaultValue(4.f);
	}
	// An update after the given opacity was written.
	CRGBA diffuseAfter(CAnimatedMaterial& m, float opacity)
	{
		static_cast<CAnimatedValueFloat*>(m.getValue(CAnimatedMaterial::OpacityValue))->Value = opacity;
		// Writing Value directly does not mark anything, so the owner bit is touched by hand to
		// make update take the new value.
		m.touch(CAnimatedMaterial::OwnerBit);
		m.update();
		// The result is read from the diffuse of a lit material and from the plain color of an
		// unlit one, so the helper serves both cases.
		return Mat->isLighted() ? Mat->getDiffuse() : Mat->getColor();
	}
};

} // namespace

TEST_F(AnimatedMaterial, OpacityBecomesTheDiffuseAlpha)
{
	CAnimatedMaterial m(Base);
	m.setMaterial(Mat);
	EXPECT_EQ(m.getMaterialName(), "skin");
	struct
	{
		float Opacity;
		// 0.5 times 255 is 127.5, cut to 127 rather than rounded. The other two rows lie outside 0
		// to 1 and must be clamped, not wrap around in the byte.
		uint8 Alpha;
	} cases[] = {{0.5f, 127}, {1.2f, 255}, {-0.1f, 0}};
	for (const auto& c : cases)
	{
		CRGBA d = diffuseAfter(m, c.Opacity);
		EXPECT_EQ(d.A, c.Alpha) << c.Opacity;
		EXPECT_EQ(d.R, 10);
	}
	// Unlit: the shininess is not passed.
	EXPECT_NE(Mat->getShininess(), 4.f);
	Mat->setLighting(true);
	diffuseAfter(m, 1.f);
	EXPECT_EQ(Mat->getShininess(), 4.f);
	// update has to clear the bit it handled.
	EXPECT_FALSE(m.isTouched(CAnimatedMaterial::OwnerBit));
}

TEST_F(AnimatedMaterial, AnimatedTexturesAndMatrices)
{
	CSmartPtr<ITexture> known = new CStageTexture;
	CSmartPtr<ITexture> original = new CStageTexture;
	Base->setAnimatedTexture(3, known);
	Mat->setTexture(0, original);
	CAnimatedMaterial m(Base);
	m.setMaterial(Mat);
	auto* texture = static_cast<CAnimatedValueInt*>(m.getValue(CAnimatedMaterial::TextureValue));
	// 7 has no texture in the base and -1 is no index at all; both must leave the original in
	// place.
	for (sint32 id : {7, -1})
	{
		texture->Value = id;
		// A texture change needs its own bit as well as the owner's.
		m.touch(CAnimatedMaterial::TextureValue);
		m.touch(CAnimatedMaterial::OwnerBit);
		m.update();
		EXPECT_EQ(Mat->getTexture(0), original) << id;
	}
	texture->Value = 3;
	m.touch(CAnimatedMaterial::TextureValue);
	m.touch(CAnimatedMaterial::OwnerBit);
	m.update();
	EXPECT_EQ(Mat->getTexture(0), known);

	// Neutral values give the identity; a shift moves the translation.
	Mat->enableUserTexMat(1, true);
	m.touch(CAnimatedMaterial::OwnerBit);
	m.update();
	const float* e = Mat->getUserTexMat(1).get();
	CMatrix identity;
	for (int i = 0; i < 16; ++i)
		EXPECT_NEAR(e[i], identity.get()[i], 1e-6f) << i;
	// There are five values per stage, so 5 + 0 is the first value of stage 1, the shift in U. A
	// shift of 0.25 appears as a translation of -0.25.
	static_cast<CAnimatedValueFloat*>(m.getValue(CAnimatedMaterial::TextureMatValues + 5 + 0))->Value = 0.25f;
	m.touch(CAnimatedMaterial::OwnerBit);
	m.update();
	EXPECT_NEAR(Mat->getUserTexMat(1).getPos().x, -0.25f, 1e-6f);
}

TEST_F(AnimatedMaterial, NamesDefaultsAndRegistration)
{
	CAnimatedMaterial m(Base);
	// The matrix names run from 8 to 27, four stages of five values. 10 is 8 + 2, the third value
	// of stage 0, and 27 is 8 + 3 * 5 + 4, the last value of stage 3.
	EXPECT_STREQ(m.getValueName(10), "UScale0");
	EXPECT_STREQ(m.getValueName(27), "WRot3");
	EXPECT_STREQ(CAnimatedMaterial::getTexMatVTransName(2), "VTrans2");
	EXPECT_EQ(m.getDefaultTrack(10), &Base->DefaultTexMatTracks[0].DefaultUScale);
	EXPECT_EQ(m.getDefaultTrack(11), &Base->DefaultTexMatTracks[0].DefaultVScale);
	// A scale must start at 1; with 0 an unanimated texture matrix would collapse.
	EXPECT_EQ(Base->DefaultTexMatTracks[0].DefaultUScale.getDefaultValue(), 1.f);
	{
		// 28 is the first index past the end, 40 is well beyond it, and 0 has no track. Each call
		// must assert once and still return a harmless value, hence the count of 3.
		VXTEST::CAssertCounter asserts;
		EXPECT_EQ(m.getValue(28), nullptr);
		EXPECT_STREQ(m.getValueName(40), "");
		EXPECT_EQ(m.getDefaultTrack(0), nullptr);
		EXPECT_EQ(asserts.count(), 3u);
	}

	CAnimationSet set;
	auto* a = new CAnimation;
	auto* opacity = new CTrackDefaultFloat;
	opacity->setDefaultValue(0.5f);
	// The track name is the prefix given at registration, "mesh.skin.", followed by the value's
	// name; a difference in either would leave the default in use.
	a->addTrack("mesh.skin.opacity", opacity);
	set.addAnimation("fade", a);
	set.build();
	CChannelMixer mixer;
	mixer.setAnimationSet(&set);
	m.setMaterial(Mat);
	m.registerToChannelMixer(&mixer, "mesh.skin.");
	mixer.setSlotAnimation(0, 0);
	mixer.eval(true, 1);
	// No touch by hand here: the evaluation by the mixer has to mark the opacity, and 0.5 again
	// gives an alpha of 127.
	m.update();
	EXPECT_EQ(Mat->getColor().A, 127);

	CMeshBase::CMorphBase morphBase;
	morphBase.Name = "smile";
	morphBase.DefaultFactor.setDefaultValue(30.f);
	CAnimatedMorph morph(&morphBase);
	// The factor comes from the base's default, with no mixer involved.
	EXPECT_EQ(morph.getFactor(), 30.f);
	EXPECT_STREQ(morph.getValueName(1), "MorphFactor");
	EXPECT_EQ(morph.getDefaultTrack(1), &morphBase.DefaultFactor);
}

TEST(MaterialBase, RoundTripsWithoutTheRotationTrack)
{
	VX3D::registerSerial3d();
	CMeshBase::CMaterialBase base;
	base.Name = "m";
	base.DefaultTexMatTracks[2].DefaultUTrans.setDefaultValue(0.5f);
	// Set to 1 so that the 0 read back below proves the rotation is not stored, rather than equal
	// by chance.
	base.DefaultTexMatTracks[2].DefaultWRot.setDefaultValue(1.f);
	std::vector<uint8> bytes = VX3DTEST::writeBytes(base);
	CMeshBase::CMaterialBase back;
	VX3DTEST::readBytes(back, bytes);
	// Writing the copy again must give the same bytes, even though its rotation differs from that
	// of the source.
	EXPECT_EQ(VX3DTEST::writeBytes(back), bytes);
	EXPECT_EQ(back.DefaultTexMatTracks[2].DefaultUTrans.getDefaultValue(), 0.5f);
	EXPECT_EQ(back.DefaultTexMatTracks[2].DefaultWRot.getDefaultValue(), 0.f);
	CMeshBase::CMaterialBase cut;
	// With the last 3 bytes cut off, reading must throw instead of accepting a partly filled
	// material.
	EXPECT_THROW(VX3DTEST::readBytes(cut, std::vector<uint8>(bytes.begin(), bytes.end() - 3)), EStream);
}
