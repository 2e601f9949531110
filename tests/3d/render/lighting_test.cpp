// Point lights, the lighting manager, the light, animation-detail and hierarchy traversals,
// point-light models, named point lights, the render traversal's light slots.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver_null.h"
#include "test_3d.h"
#include "vyx/3d/animated_lightmap.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/light.h"
#include "vyx/3d/lighting_manager.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/point_light_model.h"
#include "vyx/3d/point_light_named_array.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Checks point lights from single values up to whole frames: attenuation and cone arithmetic,
// stream records, the choice of lights for a model, and the driver calls that follow. The manager
// tests call the choice directly on one probe, while the frame tests run the real traversals in
// order over a scene with a null driver. A light and a model it lights refer to each other,
// through the model's light contribution and the light's list of models, and many checks look at
// both ends. Expected colours are exact integers after rounding down, so a change in the
// arithmetic shows up here.
const float Pi = 3.14159265358979323846f;
const CClassId ProbeClassId(0x0badf00d, 0x00000035);
const CClassId StickedLightClassId(0x0badf00d, 0x00000036);

// A model lit at a chosen point, counting its animation steps; it may hang on a skeleton.
class CLitProbe : public CTransform
{
public:
	static CTransform* creator() { return new CLitProbe; }
	CVector HotSpot = CVector::Zero;
	float Radius = 0.f;
	int AnimDetails = 0;
	// The lit point is set by hand and does not follow the model's position. Left at the origin
	// with radius 0, it makes a light's distance simply the length of its position.
	void getLightHotSpotInWorld(CVector& pos, float& radius) const override
	{
		pos = HotSpot;
		radius = Radius;
	}
	// Counts calls and does not run the base step, so a test can tell a model reached twice from
	// one reached once.
	void traverseAnimDetail() override { ++AnimDetails; }
	// Writes only the model's own pointer. The scene's model outlives a skeleton local to a test,
	// so a test must pass nullptr here before that skeleton goes out of scope.
	void stickTo(CSkeletonModel* skel) { _FatherSkeletonModel = skel; }
};

// Overrides nothing, so the behaviour under test is that of the real point light model; it only
// gives access to the skeleton pointer.
class CStickedLight : public CPointLightModel
{
public:
	static CTransform* creator() { return new CStickedLight; }
	void stickTo(CSkeletonModel* skel) { _FatherSkeletonModel = skel; }
};

// With the default 10 and 30, light is full up to a distance of 10 and gone at 30.
CPointLight lightAt(const CVector& pos, float begin = 10.f, float end = 30.f)
{
	CPointLight pl;
	pl.setPosition(pos);
	pl.setupAttenuation(begin, end);
	return pl;
}

} // namespace

TEST(PointLight, DefaultsAttenuationAndSpotCone)
{
	CLight off;
	// On a driver light, 0 and 0 give a huge constant term, which leaves practically no light. The
	// same pair on a point light, further down, means no attenuation at all.
	off.setupAttenuation(0, 0);
	EXPECT_EQ(off.AttConstant, 1000000.f);
	EXPECT_EQ(off.AttQuadratic, 0.f);

	CPointLight pl;
	EXPECT_EQ(pl.getType(), CPointLight::PointLight);
	EXPECT_EQ(pl.getAmbient(), CRGBA(0, 0, 0, 255));
	EXPECT_FLOAT_EQ(pl.getSpotAngleBegin(), Pi / 4);
	EXPECT_FLOAT_EQ(pl.getSpotAngleEnd(), Pi / 2);
	EXPECT_EQ(pl.getSpotDirection(), CVector(0, 1, 0));
	// Fading to 1/11 at 30 x (1 + 2 x 10 / 30).
	EXPECT_FLOAT_EQ(pl.getQuadraticAttenuation(), 10.f / (50.f * 50.f));
	// Begin and end at zero mean a light that does not fade: constant 1, quadratic 0.
	pl.setupAttenuation(0, 0);
	EXPECT_EQ(pl.getConstantAttenuation(), 1.f);
	EXPECT_EQ(pl.getQuadraticAttenuation(), 0.f);
	// Negative distances are clamped to zero and so end up in the same unattenuated case.
	pl.setupAttenuation(-4, -8);
	EXPECT_EQ(pl.getAttenuationBegin(), 0.f);
	EXPECT_EQ(pl.getAttenuationEnd(), 0.f);

	// Between begin and end the fall is linear: at 20 it is (30 - 20) / (30 - 10) = 0.5, at 5 it
	// is held at 1, and at 40 at 0.
	CPointLight lin = lightAt(CVector::Zero, 10, 30);
	EXPECT_EQ(lin.computeLinearAttenuation(CVector(5, 0, 0)), 1.f);
	EXPECT_FLOAT_EQ(lin.computeLinearAttenuation(CVector(20, 0, 0)), 0.5f);
	EXPECT_EQ(lin.computeLinearAttenuation(CVector(40, 0, 0)), 0.f);
	// The model's radius brings it nearer.
	EXPECT_FLOAT_EQ(lin.computeLinearAttenuation(CVector(25, 0, 0), 25, 5), 0.5f);

	CPointLight spot = lightAt(CVector::Zero);
	spot.setType(CPointLight::SpotLight);
	// The angles are in radians from the default axis (0, 1, 0). A point straight behind gets
	// nothing, even with a radius of 1 at distance 5, and (5, 0.1, 0) lies about 1.55 off the
	// axis, far outside 0.4.
	spot.setupSpotAngle(0.2f, 0.4f);
	EXPECT_EQ(spot.computeLinearAttenuation(CVector(0, 5, 0)), 1.f);
	EXPECT_EQ(spot.computeLinearAttenuation(CVector(0, -5, 0)), 0.f);
	EXPECT_EQ(spot.computeLinearAttenuation(CVector(0, -5, 0), 5, 1), 0.f);
	EXPECT_EQ(spot.computeLinearAttenuation(CVector(5, 0.1f, 0)), 0.f);
	// Wide enough, the model reaches into the cone; inside the model, full light.
	EXPECT_GT(spot.computeLinearAttenuation(CVector(5, 5, 0), std::sqrt(50.f), 4.f), 0.f);
	// The radius 3 exceeds the distance 1, so the light sits inside the model and the cone no
	// longer counts, although the centre is behind the light.
	EXPECT_EQ(spot.computeLinearAttenuation(CVector(0, -1, 0), 1, 3), 1.f);
	// The begin angle 5 is cut to Pi, and the end angle 1 is then raised to it, since the end may
	// not be smaller than the begin.
	spot.setupSpotAngle(5, 1);
	EXPECT_FLOAT_EQ(spot.getSpotAngleBegin(), Pi);
	EXPECT_FLOAT_EQ(spot.getSpotAngleEnd(), Pi);
}

TEST(PointLight, DriverLightsScaleByTheFactor)
{
	CPointLight pl = lightAt(CVector(1, 2, 3));
	pl.setAmbient(CRGBA(100, 100, 100, 255));
	pl.setDiffuse(CRGBA(200, 0, 255, 255));
	CLight l;
	// The factor 255 must leave colours exactly as they are; 200 stays 200 here.
	pl.setupDriverLight(l, 255);
	EXPECT_EQ(l.Type, CLight::PointLight);
	EXPECT_EQ(l.DiffuseColor, CRGBA(200, 0, 255, 255));
	EXPECT_EQ(l.AttQuadratic, pl.getQuadraticAttenuation());
	// About half: 100 x 128 / 255 gives 50 after rounding down.
	pl.setupDriverLight(l, 128);
	EXPECT_EQ(l.AmbientColor.R, 50);
	pl.setType(CPointLight::SpotLight);
	pl.setupDriverLight(l, 255);
	EXPECT_EQ(l.Type, CLight::SpotLight);
	// The driver's cutoff is the outer angle, here still the default Pi / 2, not the angle where
	// fading begins.
	EXPECT_FLOAT_EQ(l.SpotCutoff, Pi / 2);
	EXPECT_EQ(l.SpotExponent, pl.getSpotExponent());
	// For attenuation already worked into the factor: even a spot is sent as a point light with no
	// quadratic term, or distance and cone would dim it twice. The position is kept.
	pl.setupDriverLightUserAttenuation(l, 255);
	EXPECT_EQ(l.Type, CLight::PointLight);
	EXPECT_EQ(l.AttQuadratic, 0.f);
	EXPECT_EQ(l.Position, CVector(1, 2, 3));
}

TEST(PointLight, RecordRoundTripsAndReadsOlderVersions)
{
	CPointLight pl = lightAt(CVector(1, 2, 3), 4, 9);
	pl.setType(CPointLight::SpotLight);
	// The length 2 is deliberate: the direction is normalised, so (0, 0, 1) is expected back.
	pl.setupSpotDirection(CVector(0, 0, 2));
	pl.setupSpotAngle(0.3f, 0.6f);
	pl.setAddAmbientWithSun(true);
	pl.setAmbient(CRGBA(1, 2, 3, 4));
	const std::vector<uint8> bytes = VX3DTEST::writeBytes(pl);
	CPointLight back;
	VX3DTEST::readBytes(back, bytes);
	EXPECT_EQ(back.getType(), CPointLight::SpotLight);
	EXPECT_EQ(back.getSpotDirection(), CVector(0, 0, 1));
	EXPECT_FLOAT_EQ(back.getSpotAngleEnd(), 0.6f);
	EXPECT_TRUE(back.getAddAmbientWithSun());
	EXPECT_EQ(back.getAmbient(), CRGBA(1, 2, 3, 4));
	EXPECT_FLOAT_EQ(back.getQuadraticAttenuation(), pl.getQuadraticAttenuation());
	EXPECT_EQ(back.getSpotExponent(), pl.getSpotExponent());
	// Writing the copy again and comparing bytes also covers stored fields that have no check of
	// their own above.
	EXPECT_EQ(VX3DTEST::writeBytes(back), bytes);

	// Versions 0 and 1 by hand.
	for (uint32 version : {0u, 1u})
	{
		CMemStream f(false);
		f.serialVersion(version);
		// Version 1 puts the type, direction and two angles in front of the fields that version 0
		// starts with, so the order of these calls is the record's layout.
		if (version == 1)
		{
			sint32 type = 1;
			CVector dir(1, 0, 0);
			float b = 0.1f, e = 0.2f;
			f.serial(type, dir, b, e);
		}
		CVector pos(5, 6, 7);
		CRGBA a(1, 1, 1, 255), d(2, 2, 2, 255), s(3, 3, 3, 255);
		float ab = 0, ae = 0;
		f.serial(pos, a, d, s, ab, ae);
		CPointLight old;
		// Set beforehand so the check below proves that reading an old record switches the flag
		// off, not merely that it was never on.
		old.setAddAmbientWithSun(true);
		VX3DTEST::readBytes(old, std::vector<uint8>(f.buffer(), f.buffer() + f.length()));
		EXPECT_FALSE(old.getAddAmbientWithSun());
		EXPECT_EQ(old.getPosition(), pos);
		// The attenuation distances in the record are 0 and 0, which must give the unattenuated
		// constant 1 after reading too.
		EXPECT_EQ(old.getConstantAttenuation(), 1.f);
		if (version == 0)
		{
			// Version 0 knows no spots, so the light has to end up as a point light with the
			// default direction and angles.
			EXPECT_EQ(old.getType(), CPointLight::PointLight);
			EXPECT_EQ(old.getSpotDirection(), CVector(0, 1, 0));
			EXPECT_FLOAT_EQ(old.getSpotAngleBegin(), Pi / 4);
		}
		else
		{
			EXPECT_EQ(old.getType(), CPointLight::SpotLight);
			EXPECT_FLOAT_EQ(old.getSpotAngleEnd(), 0.2f);
		}
	}

	// Cut short: the stream's exception.
	std::vector<uint8> cut(bytes.begin(), bytes.end() - 3);
	CPointLight damaged;
	// With three bytes missing the record cannot be completed, and the reader has to throw rather
	// than return a partly read light as if it were whole.
	EXPECT_THROW(VX3DTEST::readBytes(damaged, cut), EStreamOverflow);
}

TEST(PointLight, ResettingItsModelsAlwaysEnds)
{
	CPointLight pl;
	CTransform a, b;
	// a's lighting is already marked for recomputation: its reset leaves it listed.
	a.resetLighting();
	pl.appendLightedModel(&a);
	CLightContribution& lc = b.getLightContribution();
	lc.PointLight[0] = &pl;
	// The link is made by hand at both ends: the light in the slot, and the place in the light's
	// list kept beside it.
	lc.TransformIterator[0] = pl.appendLightedModel(&b);
	// New models go to the front, so b is reset first and then a, which does not take itself off
	// the list. A loop that waited for each reset to shorten the list would stay on a for ever.
	ASSERT_EQ(pl.getLightedModels().front(), &b);
	pl.resetLightedModels();
	EXPECT_TRUE(pl.getLightedModels().empty());
	EXPECT_EQ(lc.PointLight[0], nullptr);
}

class LightingManagerTest : public ::testing::Test
{
protected:
	CLightingManager Manager{false};
	CLitProbe Model;
	void choose()
	{
		// The ambient 9, 9, 9 is a marker that must turn up unchanged in LocalAmbient.
		Manager.computeModelLightContributions(CRGBA(9, 9, 9, 255), &Model, Model.getLightContribution(), nullptr);
	}
	CLightContribution& lc() { return Model.getLightContribution(); }
	// Drops the model's light links, as the model does before it chooses again.
	void TearDown() override { Model.resetLighting(); }
};

TEST_F(LightingManagerTest, GridSidesAndSettings)
{
	// Each level has a quarter of the side of the one before it: 128, 32, 8, 2.
	for (uint32 i = 0; i < 4; ++i)
		EXPECT_EQ(Manager.getQuadGridSize(i), (std::vector<uint32>{128, 32, 8, 2}[i]));
	CLightingManager small(true);
	// The small manager starts at 4 and never goes below one cell: 4, 1, 1, 1.
	for (uint32 i = 0; i < 4; ++i)
		EXPECT_EQ(small.getQuadGridSize(i), (std::vector<uint32>{4, 1, 1, 1}[i]));
	// Requests above 6 are cut to 6.
	Manager.setMaxLightContribution(9);
	EXPECT_EQ(Manager.getMaxLightContribution(), 6u);
	// Zero and negative radii are refused, so the value already there stays. The next two settings
	// are clamped instead, to 0 from below and to 1 from above.
	Manager.setNoAttLightRadius(0);
	Manager.setNoAttLightRadius(-3);
	EXPECT_EQ(Manager.getNoAttLightRadius(), 1000.f);
	Manager.setOutOfAttLightInfFactor(-1);
	EXPECT_EQ(Manager.getOutOfAttLightInfFactor(), 0.f);
	Manager.setLightTransitionThreshold(4);
	EXPECT_EQ(Manager.getLightTransitionThreshold(), 1.f);
}

TEST_F(LightingManagerTest, ExactlyTheMaximumMergesNothing)
{
	CPointLight l[3] = {lightAt(CVector(5, 0, 0)), lightAt(CVector(0, 6, 0)), lightAt(CVector(0, 0, 7))};
	for (CPointLight& p : l)
		Manager.addDynamicLight(&p);
	// Without attenuation, a light is still found far away.
	CPointLight far = lightAt(CVector(600, 0, 0), 0, 0);
	// At 600 it is still inside the radius of 1000 used for lights without attenuation.
	Manager.addDynamicLight(&far);
	Manager.setMaxLightContribution(4);
	choose();
	// Four lights for four places: none is left out, so there is nothing to merge and nothing to
	// fade against, and every factor is the full 255.
	EXPECT_FALSE(lc().UseMergedPointLight);
	EXPECT_EQ(lc().PointLight[0], &l[0]);
	EXPECT_EQ(lc().PointLight[2], &l[2]);
	EXPECT_EQ(lc().PointLight[3], &far);
	// A null slot ends the list of chosen lights.
	EXPECT_EQ(lc().PointLight[4], nullptr);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(lc().Factor[i], 255);
	EXPECT_EQ(lc().SunContribution, 255);
	EXPECT_EQ(lc().LocalAmbient, CRGBA(9, 9, 9, 255));
	EXPECT_EQ(l[1].getLightedModels().front(), &Model);

	std::vector<CPointLightInfluence> around;
	Manager.getDynamicPointLightList(CVector::Zero, around);
	EXPECT_EQ(around.size(), 4u);
	Manager.clearDynamicLights();
	// Emptied here so that the four entries from the first query cannot be taken for a result of
	// the second.
	around.clear();
	Manager.getDynamicPointLightList(CVector::Zero, around);
	EXPECT_TRUE(around.empty());
}

TEST_F(LightingManagerTest, TheFirstLightLeftOutSetsTheFadeAndTheMergedColour)
{
	// Influences 1.5, 1.4, 0.5 and 0.45.
	CPointLight l[4] = {lightAt(CVector(5, 0, 0)), lightAt(CVector(0, 6, 0)), lightAt(CVector(0, 0, 20)),
	                    lightAt(CVector(-21, 0, 0))};
	// Added from weakest to strongest, so the order expected below can only come from sorting.
	// Within the begin distance the influence rises above 1: 1 + (10 - 5) / 10 = 1.5 for the first
	// light. Beyond it, it is the linear attenuation: (30 - 20) / 20 = 0.5 for the third.
	for (int i = 3; i >= 0; --i)
		Manager.addDynamicLight(&l[i]);
	choose();
	EXPECT_EQ(lc().PointLight[0], &l[0]);
	EXPECT_EQ(lc().PointLight[1], &l[1]);
	EXPECT_EQ(lc().PointLight[2], &l[2]);
	// Three lights are kept unless the maximum is changed, so the fourth is the one left out.
	EXPECT_EQ(lc().PointLight[3], nullptr);
	EXPECT_EQ(lc().Factor[0], 255);
	// Half-way into the transition above the left-out light.
	EXPECT_NEAR(lc().Factor[2], 127, 1);
	// The attenuated factor also carries the linear attenuation: 127 x 0.5 is about 63.
	EXPECT_NEAR(lc().AttFactor[2], 63, 1);
	// What the fade takes from the third light moves into the merged colour, so light is not lost
	// at the switch. That is half of 0.5 plus the whole 0.45, 0.7 in all, and 255 x 0.25 x 0.7 =
	// 44.6.
	ASSERT_TRUE(lc().UseMergedPointLight);
	// White diffuse x 0.25 x (0.5 x 0.5 + 0.45).
	EXPECT_NEAR(lc().MergedPointLight.R, 44, 1);
	EXPECT_EQ(lc().MergedPointLight.A, 255);
	// A merged light gets no link to the model; only lights that hold a slot list it.
	EXPECT_TRUE(l[3].getLightedModels().empty());
}

TEST_F(LightingManagerTest, FrozenLightsLeaveRoomForOneDynamicLight)
{
	CPointLight frozen[2];
	CPointLight* ptrs[VX3D_MAX_LIGHT_CONTRIBUTION] = {&frozen[0], &frozen[1]};
	// Two static lights are fixed with a sun contribution of 100 and no ambient light. The
	// remaining entries of the array are null.
	Model.freezeStaticLightSetup(ptrs, 2, 100, nullptr);
	CPointLight l[2] = {lightAt(CVector(5, 0, 0)), lightAt(CVector(0, 6, 0))};
	Manager.addDynamicLight(&l[0]);
	Manager.addDynamicLight(&l[1]);
	choose();
	EXPECT_EQ(lc().PointLight[0], &frozen[0]);
	EXPECT_EQ(lc().PointLight[1], &frozen[1]);
	// Frozen lights come first and count towards the maximum of three, which leaves one place. The
	// light at 5 beats the one at 6.
	EXPECT_EQ(lc().PointLight[2], &l[0]);
	EXPECT_EQ(lc().PointLight[3], nullptr);
	// The frozen value stands, where an ordinary model gets 255.
	EXPECT_EQ(lc().SunContribution, 100);
	// Frozen lights are used without being told of the model, so it is not in their lists.
	EXPECT_TRUE(frozen[0].getLightedModels().empty());
}

namespace
{

// A scene with the null driver, the probe classes and a camera.
class LightTravTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The registry is shared by the whole process, so it is emptied first. The basic classes
		// must be registered before the probes, which name them as their base, and all of them
		// before the scene creates its roots and camera.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		CScene::registerModel(ProbeClassId, TransformClassId, CLitProbe::creator);
		CScene::registerModel(StickedLightClassId, PointLightModelClassId, CStickedLight::creator);
		Scene.initDefaultRoots();
		Scene.setDriver(&Drv);
		Camera = static_cast<CCamera*>(Scene.createModel(CameraClassId));
		Scene.getClipTrav().Camera = Camera;
		Scene.getClipTrav().setFrustum(CFrustum(-1, 1, -1, 1, 1, 1000));
	}
	void TearDown() override
	{
		// The scene goes first, while its classes are still registered; then the registry is put
		// back to the basic classes so that later tests do not find the probes.
		Scene.release();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
	}
	// The first part of a frame, up to the light traversal.
	void frame()
	{
		// The order matters: positions are settled before clipping, and the last two steps work on
		// what clipping found visible.
		Scene.updateModels();
		Scene.getHrcTrav().traverse();
		Scene.getClipTrav().traverse();
		Scene.getAnimDetailTrav().traverse();
		Scene.getLightTrav().traverse();
	}
	CLitProbe* litModel(const CVector& pos)
	{
		auto* m = static_cast<CLitProbe*>(Scene.createModel(ProbeClassId));
		m->setIsLightable(true);
		m->setPos(pos);
		// Repeated here because the hot spot does not follow setPos.
		m->HotSpot = pos;
		return m;
	}

	// Declared before the scene, and so destroyed after the scene that points to it.
	CDriverNull Drv;
	CScene Scene{false};
	CCamera* Camera = nullptr;
};

} // namespace

TEST_F(LightTravTest, PointLightModelsLightTheirFrameOnlyWithTheSystemOn)
{
	CLitProbe* model = litModel(CVector(3, 0, 0));
	auto* lightModel = static_cast<CPointLightModel*>(Scene.createModel(PointLightModelClassId));
	lightModel->setPos(CVector(0, 0, 0));
	EXPECT_EQ(Scene.getLightTrav().getNumPointLightModels(), 1u);
	CLight aux;
	// Switched on by hand so that it shows whether a frame touched it: left alone with the
	// lighting system off, switched off in the next frame.
	Drv.setAuxiliaryLight(true, aux);

	frame();
	EXPECT_EQ(model->getLightContribution().PointLight[0], nullptr);
	EXPECT_TRUE(Scene.getLightTrav().LightingManager.getDynamicLights().empty());
	// Still marked, so the model gets its lights as soon as the system is turned on.
	EXPECT_TRUE(model->getStateFlag(CTransform::IsNeedUpdateLighting));
	EXPECT_TRUE(Drv.isAuxiliaryLightEnabled());

	// Added in this frame, the light lights the model in this frame.
	Scene.enableLightingSystem(true);
	frame();
	EXPECT_EQ(model->getLightContribution().PointLight[0], &lightModel->PointLight);
	EXPECT_EQ(lightModel->PointLight.getPosition(), CVector(0, 0, 0));
	EXPECT_FALSE(model->getStateFlag(CTransform::IsNeedUpdateLighting));
	EXPECT_FALSE(Drv.isAuxiliaryLightEnabled());

	// Hidden, it lights nothing; as a lightmap light it takes the driver's auxiliary light.
	lightModel->hide();
	frame();
	// The model itself has not changed; it drops the light because the light is gone from this
	// frame's set.
	EXPECT_EQ(model->getLightContribution().PointLight[0], nullptr);
	lightModel->show();
	lightModel->setInfluenceLightMap(true);
	lightModel->PointLight.setDiffuse(CRGBA(10, 20, 30, 255));
	frame();
	EXPECT_TRUE(Drv.isAuxiliaryLightEnabled());
	EXPECT_EQ(Drv.getAuxiliaryLight().DiffuseColor, CRGBA(10, 20, 30, 255));
	// The auxiliary light takes the diffuse just set and the light's own ambient, still the
	// default black.
	EXPECT_EQ(Drv.getAuxiliaryLight().AmbientColor, CRGBA(0, 0, 0, 255));

	// Deleted, it leaves the traversal's list and its models.
	Scene.deleteModel(lightModel);
	EXPECT_EQ(Scene.getLightTrav().getNumPointLightModels(), 0u);
	// Deleting the light marks the models it lit, so they choose again and keep no pointer to it.
	EXPECT_TRUE(model->getStateFlag(CTransform::IsNeedUpdateLighting));
}

TEST_F(LightTravTest, ASkeletonAnimatesItsStickedModelsOnce)
{
	CLitProbe* skel = litModel(CVector::Zero);
	skel->setIsSkeleton(true);
	skel->setIsForceAnimDetail(true);
	CLitProbe* sticked = litModel(CVector::Zero);
	sticked->setIsForceAnimDetail(true);
	// This real skeleton never enters the scene. It serves only as the ancestor that the sticked
	// probe finds through its pointer, and its visibility is therefore set by hand.
	CSkeletonModel shell;
	shell.setClipVisible(true);
	sticked->stickTo(&shell);
	// The link in the hierarchy gives the probe marked as a skeleton a way to reach the sticked
	// one. Were it also visited on its own as a visible model, its count would be 2.
	skel->hrcLinkSon(sticked);
	CLitProbe* plain = litModel(CVector::Zero);
	plain->setIsForceAnimDetail(true);
	frame();
	EXPECT_EQ(sticked->getAncestorSkeletonModel(), &shell);
	// Both are visible; the sticked one only through its skeleton.
	EXPECT_EQ(skel->AnimDetails, 1);
	EXPECT_EQ(sticked->AnimDetails, 1);
	EXPECT_EQ(plain->AnimDetails, 1);
	sticked->stickTo(nullptr);
}

TEST_F(LightTravTest, ASpotBackFromAClippedSkeletonTurnsOverTwentyFrames)
{
	auto* light = static_cast<CStickedLight*>(Scene.createModel(StickedLightClassId));
	light->PointLight.setType(CPointLight::SpotLight);
	CSkeletonModel shell;
	CMatrix skelMatrix;
	skelMatrix.setPos(CVector(10, 0, 0));
	// Outside the scene, the skeleton has no traversal to place it or make it visible; both are
	// done by hand here and below.
	shell.setWorldMatrix(skelMatrix);
	light->stickTo(&shell);
	Scene.enableLightingSystem(true);
	light->PointLight.setupSpotDirection(CVector(1, 0, 0));

	frame();
	// Sticked to a clipped skeleton: at the skeleton's offset, its direction kept.
	EXPECT_FALSE(light->isClipVisible());
	// The skeleton's position (10, 0, 0), raised by 1.5 along z.
	EXPECT_EQ(light->PointLight.getPosition(), CVector(10, 0, 1.5f));
	EXPECT_EQ(light->getTimeFromLastClippedSpotDirection(), 1.f);
	frame();
	// While the skeleton stays clipped the timer is held at 1 and does not run down.
	EXPECT_EQ(light->getTimeFromLastClippedSpotDirection(), 1.f);

	shell.setClipVisible(true);
	int frames = 0;
	// The bound of 30 makes a timer that never reaches zero fail the test instead of hanging it.
	for (; frames < 30 && light->getTimeFromLastClippedSpotDirection() > 0.f; ++frames)
	{
		frame();
		// After ten of the twenty frames the timer is half-way, so the direction lies midway
		// between the old (1, 0, 0) and the model's (0, 1, 0), where x equals y.
		if (frames == 9)
		{
			const CVector d = light->PointLight.getSpotDirection();
			EXPECT_NEAR(d.x, d.y, 1e-4f);
		}
	}
	// Twenty steps of 0.05 in floating point may leave a tiny remainder, which costs one frame
	// more; hence the tolerance.
	EXPECT_NEAR(frames, 20, 1);
	EXPECT_EQ(light->PointLight.getSpotDirection(), CVector(0, 1, 0));
	light->stickTo(nullptr);
}

TEST(PointLightNamedArray, BuildGroupsByNameThenLightGroup)
{
	struct Case
	{
		const char* Name;
		uint32 Group;
	};
	const Case cases[] = {{"b", 0}, {"a", 1}, {"a", 0}, {"b", 0}, {"a", 1}};
	std::vector<CPointLightNamed> lights;
	for (const Case& c : cases)
	{
		lights.emplace_back();
		lights.back().AnimatedLightName = c.Name;
		lights.back().LightGroup = c.Group;
		// The size after adding serves as a mark, 1 to 5, by which each light is recognised after
		// sorting.
		lights.back().setPosition(CVector(float(lights.size()), 0, 0));
	}
	CPointLightNamedArray array;
	std::vector<uint32> remap;
	array.build(lights, remap);
	ASSERT_EQ(array.getNumPointLights(), 5u);
	ASSERT_EQ(remap.size(), 5u);
	// The remap goes from the old index to the new one. Going through it avoids fixing the order
	// of lights that share both name and group.
	for (uint32 i = 0; i < 5; ++i)
		EXPECT_EQ(array.getPointLights()[remap[i]].getPosition(), lights[i].getPosition());
	const auto& groups = array.getPointLightGroups();
	// Sorted, the lights are a/0, a/1, a/1, b/0, b/0, which gives the ranges 0 to 1, 1 to 3 and 3
	// to 5. EndId is one past the last light.
	ASSERT_EQ(groups.size(), 3u);
	EXPECT_EQ(groups[0].AnimatedLightName, "a");
	EXPECT_EQ(groups[0].EndId, 1u);
	EXPECT_EQ(groups[1].LightGroup, 1u);
	EXPECT_EQ(groups[1].StartId, 1u);
	EXPECT_EQ(groups[1].EndId, 3u);
	EXPECT_EQ(groups[2].AnimatedLightName, "b");
	EXPECT_EQ(groups[2].EndId, 5u);
	EXPECT_EQ(groups[2].AnimatedLightIndex, -1);

	// Round trip, and nothing built from nothing.
	CPointLightNamedArray back;
	VX3DTEST::readBytes(back, VX3DTEST::writeBytes(array));
	EXPECT_EQ(VX3DTEST::writeBytes(back), VX3DTEST::writeBytes(array));
	// Building from nothing must also remove the lights, groups and remap of the build before.
	array.build({}, remap);
	EXPECT_EQ(array.getNumPointLights(), 0u);
	EXPECT_TRUE(array.getPointLightGroups().empty());
	EXPECT_TRUE(remap.empty());
	back.clear();
	EXPECT_EQ(back.getNumPointLights(), 0u);
}

TEST(PointLightNamed, FactorsScaleTheDefaultsAndRecordsKeepThem)
{
	CPointLightNamed light;
	EXPECT_EQ(light.getDefaultAmbient(), light.getAmbient());
	EXPECT_EQ(light.getDefaultDiffuse(), light.getDiffuse());
	EXPECT_EQ(light.getDefaultSpecular(), light.getSpecular());
	EXPECT_EQ(light.UnanimatedDiffuse, light.getDiffuse());
	EXPECT_EQ(light.LightGroup, 0u);

	light.setDefaultAmbient(CRGBA(255, 128, 0, 255));
	light.setDefaultDiffuse(CRGBA(255, 255, 255, 255));
	light.setDefaultSpecular(CRGBA(10, 20, 30, 40));
	// White does not give the defaults back exactly: 255 x 255 >> 8 = 254.
	light.applyLightFactor(CRGBA(255, 255, 255, 255), CRGBA(128, 64, 0, 255));
	// The first factor scales the three defaults into the current colours: 128 x 255 >> 8 = 127,
	// and 10 x 255 >> 8 = 9.
	EXPECT_EQ(light.getAmbient(), CRGBA(254, 127, 0, 254));
	EXPECT_EQ(light.getDiffuse(), CRGBA(254, 254, 254, 254));
	EXPECT_EQ(light.getSpecular(), CRGBA(9, 19, 29, 39));
	// The unanimated diffuse takes the group colour alone.
	EXPECT_EQ(light.UnanimatedDiffuse, CRGBA(127, 63, 0, 254));
	// Each call starts again from the defaults, not from the last result: the unanimated red goes
	// from 127 back up to 254.
	light.applyLightFactor(CRGBA(0, 0, 0, 0), CRGBA(255, 255, 255, 255));
	EXPECT_EQ(light.getDiffuse(), CRGBA(0, 0, 0, 0));
	EXPECT_EQ(light.UnanimatedDiffuse, CRGBA(254, 254, 254, 254));

	// Read back: the current colours as stored, the unanimated diffuse from the diffuse read.
	light.AnimatedLightName = "torch";
	light.LightGroup = 3;
	// The unanimated diffuse is still 254 in this light, so 1, 2, 3, 4 in the copy can only come
	// from the diffuse that was read.
	light.setDiffuse(CRGBA(1, 2, 3, 4));
	CPointLightNamed back;
	VX3DTEST::readBytes(back, VX3DTEST::writeBytes(light));
	EXPECT_EQ(back.AnimatedLightName, "torch");
	EXPECT_EQ(back.LightGroup, 3u);
	EXPECT_EQ(back.getDefaultAmbient(), CRGBA(255, 128, 0, 255));
	EXPECT_EQ(back.UnanimatedDiffuse, CRGBA(1, 2, 3, 4));
}

TEST(PointLightNamedArray, OldArraysRebuildTheirGroupsAndIndicesReset)
{
	std::vector<CPointLightNamed> lights(3);
	lights[0].AnimatedLightName = "b";
	lights[1].AnimatedLightName = "a";
	lights[1].LightGroup = 1;
	lights[2].AnimatedLightName = "a";
	CPointLightNamedArray array;
	std::vector<uint32> remap;
	array.build(lights, remap);
	// Sorted, the order is a/0, a/1, b/0: the first light moves to 2, the second stays at 1, the
	// third moves to 0.
	EXPECT_EQ(remap, (std::vector<uint32>{2, 1, 0}));

	// A version-0 array: two lights and a stale name map that names neither.
	std::vector<CPointLightNamed> old(2);
	old[0].AnimatedLightName = "x";
	old[1].AnimatedLightName = "y";
	old[1].setDiffuse(CRGBA(9, 9, 9, 9));
	CMemStream out(false);
	out.serialVersion(0);
	out.serialCont(old);
	sint32 count = 1;
	std::string key = "z";
	uint32 start = 0, end = 99;
	// The range 0 to 99 runs far past the two lights, so groups taken from this map would index
	// beyond the array. They have to be rebuilt from the lights' own names.
	out.serial(count, key, start, end);
	const std::vector<uint8> bytes(out.buffer(), out.buffer() + out.length());
	// Read into an array that already holds three lights, which also shows that reading replaces
	// the old content.
	VX3DTEST::readBytes(array, bytes);
	ASSERT_EQ(array.getNumPointLights(), 2u);
	const auto& groups = array.getPointLightGroups();
	ASSERT_EQ(groups.size(), 2u);
	EXPECT_EQ(groups[0].AnimatedLightName, "x");
	EXPECT_EQ(groups[0].EndId, 1u);
	EXPECT_EQ(groups[1].StartId, 1u);
	EXPECT_EQ(groups[1].EndId, 2u);
	EXPECT_EQ(array.getPointLights()[1].UnanimatedDiffuse, CRGBA(9, 9, 9, 9));

	// Truncated or cut mid-record: refused.
	for (size_t cut : {size_t(1), bytes.size() / 2, bytes.size() - 1})
	{
		CPointLightNamedArray partial;
		EXPECT_THROW(VX3DTEST::readBytes(partial, std::vector<uint8>(bytes.begin(), bytes.begin() + cut)), EStream)
		    << cut;
	}
}

TEST(RenderTravLights, PointLightSlotsRebuildOnlyWhatChanged)
{
	CDriverNull drv;
	CRenderTrav trav;
	trav.setDriver(&drv);
	trav.LightingSystemEnabled = true;
	// Makes the traversal forget what the driver holds, so that the first set-up sends every slot.
	trav.resetLightSetup();
	CPointLight a = lightAt(CVector(1, 0, 0)), b = lightAt(CVector(2, 0, 0));
	CLightContribution c1;
	c1.PointLight[0] = &a;
	c1.PointLight[1] = &b;
	c1.Factor[0] = c1.Factor[1] = 255;
	c1.LocalAmbient = CRGBA(10, 20, 30, 255);
	c1.UseMergedPointLight = true;
	c1.MergedPointLight = CRGBA(250, 0, 0, 255);
	drv.clearLogs();
	trav.changeLightSetup(&c1, true);
	const std::vector<std::string> first = drv.getCallLog();
	// Slot 0 carries the sun and the ambient; point light i goes to slot i + 1.
	EXPECT_EQ(first, (std::vector<std::string>{"setLight 0", "setLight 1", "setLight 2", "enableLight 0 1",
	                                           "enableLight 1 1", "enableLight 2 1"}));
	// The merged colour is added to the ambient and saturates: 10 + 250 gives 255, while green and
	// blue stay 20 and 30.
	EXPECT_EQ(drv.getLight(0).AmbientColor, CRGBA(255, 20, 30, 255));
	EXPECT_EQ(trav.getNumDriverLightEnabled(), 3u);

	CLightContribution c2 = c1;
	c2.Factor[1] = 128;
	drv.clearLogs();
	trav.changeLightSetup(&c2, true);
	// Only the second light's factor differs from the last set-up, so only slot 2 is sent, and
	// nothing is enabled again.
	EXPECT_EQ(drv.getCallLog(), (std::vector<std::string>{"setLight 2"}));
	EXPECT_EQ(drv.getLight(2).DiffuseColor.R, 128);

	// Without local attenuation the attenuated factors light; one light less disables one.
	CLightContribution c3 = c2;
	c3.PointLight[1] = nullptr;
	c3.AttFactor[0] = 255;
	drv.clearLogs();
	trav.changeLightSetup(&c3, false);
	// Slot 1 is sent again although its light and its strength of 255 are unchanged, because it
	// now goes without distance attenuation. Slot 0 is the same as before and is skipped.
	EXPECT_EQ(drv.getCallLog(), (std::vector<std::string>{"setLight 1", "enableLight 2 0"}));
	EXPECT_EQ(drv.getLight(1).AttQuadratic, 0.f);

	// A frozen set-up starts from its ambient light, with the sun's added.
	CPointLight amb;
	amb.setAmbient(CRGBA(5, 5, 5, 255));
	amb.setAddAmbientWithSun(true);
	trav.SunAmbient = CRGBA(1, 2, 3, 255);
	CLightContribution frozen;
	frozen.FrozenStaticLightSetup = true;
	frozen.FrozenAmbientLight = &amb;
	trav.changeLightSetup(&frozen, false);
	// 5 + 1, 5 + 2 and 5 + 3; the sun's ambient is added because the light asks for it.
	EXPECT_EQ(drv.getLight(0).AmbientColor, CRGBA(6, 7, 8, 255));
}

TEST(AnimatedLightmap, FactorModulatesTheSceneGroups)
{
	CAnimatedLightmap lm(2);
	lm.setName("torch");
	EXPECT_EQ(lm.getNumGroupColors(), 2u);
	EXPECT_EQ(lm.getGroupColor(1), CRGBA(255, 255, 255, 255));
	auto* factor = static_cast<CAnimatedValueRGBA*>(lm.getValue(CAnimatedLightmap::FactorValue));
	ASSERT_NE(factor, nullptr);
	EXPECT_EQ(factor->Value, CRGBA(255, 0, 255, 255));
	EXPECT_NE(lm.getDefaultTrack(CAnimatedLightmap::FactorValue), nullptr);
	EXPECT_EQ(lm.getValue(7), nullptr);
	EXPECT_STREQ(lm.getValueName(CAnimatedLightmap::FactorValue), "???");

	CScene scene(true);
	// Setting group 2 gives the scene three groups, one more than the lightmap was built with; the
	// update below has to grow to match.
	scene.setLightGroupColor(2, CRGBA(200, 100, 50, 255));
	lm.updateGroupColors(scene);
	ASSERT_EQ(lm.getNumGroupColors(), 3u);
	// The product is shifted down by 8, so white times white gives 254. The default factor has no
	// green, which removes it from every group; in group 2, 200 x 255 >> 8 = 199 and 50 x 255 >> 8
	// = 49.
	EXPECT_EQ(lm.getGroupColor(0), CRGBA(254, 0, 254, 254));
	EXPECT_EQ(lm.getGroupColor(2), CRGBA(199, 0, 49, 254));
}
