// Shadow maps, the shadow map manager (pool, selection, generation, projection) and the clip
// traversal's handling of shadow casters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "driver_null.h"
#include "test_support.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/material.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/3d/shadow_map_manager.h"
#include "vyx/3d/texture.h"
#include "vyx/3d/transform.h"
#include "vyx/3d/viewport.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

const CClassId ShadowProbeClassId(0x0badf00d, 0x00000137);

// A caster and receiver: owns a map, records what the passes ask of it.
class CShadowProbe : public CTransform
{
public:
	static CTransform* creator() { return new CShadowProbe; }
	// Marks the probe as able to cast; caster() relies on enableCastShadowMap(true) then having
	// created Map.
	CShadowProbe() { setStateFlag(IsShadowMapCaster, true); }
	~CShadowProbe() override { delete Map; }

	// Makes one map at most, and none outside a scene, because the map takes its textures from the
	// manager of the scene's render traversal.
	void createShadowMap() override
	{
		if (!Map && _OwnerScene)
			Map = new CShadowMap(&_OwnerScene->getRenderTrav().ShadowMapManager);
	}
	void deleteShadowMap() override
	{
		delete Map;
		// Cleared so that getShadowMap() reports the loss and the destructor does not delete the
		// map twice.
		Map = nullptr;
	}
	CShadowMap* getShadowMap() override { return Map; }
	// Draws nothing. It logs the light direction and gives the map a texture of the scene's size
	// when it has another, which the copy into the map needs.
	void generateShadowMap(const CVector& lightDir) override
	{
		LightDirs.push_back(lightDir);
		if (Map && _OwnerScene && Map->getTextSize() != _OwnerScene->getShadowMapTextureSize())
			Map->initTexture(_OwnerScene->getShadowMapTextureSize());
	}
	void getReceiverBBox(CAABBox& bbox) override { bbox = ReceiverBox; }
	void receiveShadowMap(CShadowMap* shadowMap, const CVector& casterPos, const CMaterial& mat) override
	{
		Received.push_back(shadowMap);
		ReceivedFrom.push_back(casterPos);
		// Holds the colour of the latest projection, while the two lists above keep the whole
		// history.
		ReceivedColor = mat.getColor();
	}
	void setLightable(bool v) { setStateFlag(IsFinalLightable, v); }

	CShadowMap* Map = nullptr;
	CAABBox ReceiverBox;
	std::vector<CVector> LightDirs;
	std::vector<CShadowMap*> Received;
	std::vector<CVector> ReceivedFrom;
	CRGBA ReceivedColor;
};

// Counts entries that start with prefix, so arguments after it are free to vary.
size_t countLog(const std::vector<std::string>& log, const std::string& prefix)
{
	return size_t(std::count_if(log.begin(), log.end(),
	                            [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; }));
}

class ShadowSceneTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The registry is shared by the whole process. It is emptied and refilled so that the
		// probe can be registered afresh for each test, after its parent class.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		CScene::registerModel(ShadowProbeClassId, TransformClassId, CShadowProbe::creator);
		Scene.initDefaultRoots();
		Drv.setMode(CDisplayMode(800, 600, 32));
		Scene.setDriver(&Drv);
		Camera = static_cast<CCamera*>(Scene.createModel(CameraClassId));
		Camera->setClusterSystem(CTransform::AutoClusterSystem);
		// The clip traversal gets its camera, frustum and matrix by hand because several tests
		// call it directly instead of rendering the scene.
		Trav().Camera = Camera;
		Trav().setFrustum(CFrustum(-1, 1, -1, 1, 1, 1000));
		CMatrix m;
		m.identity();
		Trav().setCamMatrix(m);
	}
	void TearDown() override
	{
		// The scene goes first, while the classes of its models are still registered. The basics
		// are then registered again, without the probe, for the tests that follow.
		Scene.release();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
	}
	CClipTrav& Trav() { return Scene.getClipTrav(); }
	CShadowMapManager& Manager() { return Scene.getRenderTrav().ShadowMapManager; }
	// Creates a probe ready to cast. Position, update() and updateWorld() come first so that its
	// world position is valid without a hierarchy traversal.
	CShadowProbe* caster(const CVector& pos)
	{
		auto* p = static_cast<CShadowProbe*>(Scene.createModel(ShadowProbeClassId));
		p->setPos(pos);
		p->update();
		p->updateWorld();
		// Not clip-visible unless a test links it.
		Scene.getRoot()->clipDelChild(p);
		p->enableCastShadowMap(true);
		// Computes the final fade of the new map, so a test can pass the caster to the selection
		// without a clip traversal.
		p->Map->updateFades();
		return p;
	}
	// Whole frames, which raise the scene's frame count.
	void renderFrames(int n)
	{
		Scene.setCam(Camera);
		for (int i = 0; i < n; ++i)
			Scene.render();
	}

	// Declared before the scene, so it is destroyed after it; the scene holds a pointer to it.
	CDriverNull Drv;
	CScene Scene{true};
	CCamera* Camera = nullptr;
};

} // namespace

// Shadow maps.

TEST_F(ShadowSceneTest, MapTexturesComeFromThePoolAndGoWhenFadedOut)
{
	CShadowMap map(&Manager());
	map.initTexture(64);
	ITexture* first = map.getTexture();
	map.initTexture(64);
	// Asking for the size the map already has keeps the texture and takes nothing more from the
	// pool.
	EXPECT_EQ(map.getTexture(), first);
	EXPECT_EQ(Manager().getNumPoolTextures(), 1u);

	// 100 is compared before rounding: each call takes a new texture.
	map.initTexture(100);
	// Sizes are rounded up to a power of two: 100 becomes 128.
	EXPECT_EQ(map.getTextSize(), 128u);
	EXPECT_EQ(map.getTexture()->getWidth(0), 128u);
	ITexture* t128 = map.getTexture();
	map.LastGeneratedFrame = 5;
	map.initTexture(100);
	EXPECT_EQ(map.getTextSize(), 128u);
	// Getting a new texture resets the frame, since the new content does not come from the
	// generation at frame 5.
	EXPECT_EQ(map.LastGeneratedFrame, 0u);
	// The released 128 was the last free one: taken again.
	EXPECT_EQ(map.getTexture(), t128);
	map.initTexture(1);
	// The smallest size is 2, even when 1 is asked for.
	EXPECT_EQ(map.getTextSize(), 2u);

	// Each fade is clamped to 0..1 and the final fade is the largest of the three: the last row
	// gives max(0.2, 0.4, 0.1) = 0.4. A final fade of 1 means an invisible shadow, and the map
	// gives its texture back.
	struct
	{
		float Dist, Around, Screen;
		float WantDist, WantAround, WantScreen, WantFinal;
		bool TextureKept;
	} cases[] = {
	    {1.3f, -0.2f, 0.5f, 1.f, 0.f, 0.5f, 1.f, false},
	    {0.2f, 0.f, 1.f, 0.2f, 0.f, 1.f, 1.f, true},
	    {0.2f, 0.4f, 0.1f, 0.2f, 0.4f, 0.1f, 0.4f, true},
	};
	for (const auto& c : cases)
	{
		// An earlier row may have given the texture away, so each row starts with one.
		map.initTexture(64);
		map.DistanceFade = c.Dist;
		map.AroundFade = c.Around;
		map.ScreenFade = c.Screen;
		map.updateFades();
		EXPECT_FLOAT_EQ(map.DistanceFade, c.WantDist);
		EXPECT_FLOAT_EQ(map.AroundFade, c.WantAround);
		EXPECT_FLOAT_EQ(map.ScreenFade, c.WantScreen);
		EXPECT_FLOAT_EQ(map.getFinalFade(), c.WantFinal);
		EXPECT_EQ(map.getTexture() != nullptr, c.TextureKept);
		// The size falls to 0 together with the texture, so a later initTexture(64) does not take
		// the map for ready.
		EXPECT_EQ(map.getTextSize() != 0, c.TextureKept);
	}
}

TEST(ShadowMapTest, CasterCameraAndProjectionVolume)
{
	// A direction near the vertical takes world Y as its reference.
	CMatrix rot;
	setRotFromDirectionJ(rot, CVector(0, 0, -1));
	// The sign is left open; what matters is that K lies on the Y axis.
	EXPECT_NEAR(std::fabs(rot.getK().y), 1.f, 1e-6f);
	setRotFromDirectionJ(rot, CVector(1, 0, -0.2f));
	// For this light K is about (0.196, 0, 0.981), so its product with Z misses its length by
	// 0.02, inside the tolerance.
	EXPECT_NEAR(rot.getK() * CVector(0, 0, 1), rot.getK().norm(), 0.05f);
	EXPECT_NEAR(rot.getI() * rot.getJ(), 0.f, 1e-6f);

	CShadowMapManager manager;
	CShadowMap map(&manager);
	// The 64 set here is the denominator of the 66/64 growth checked below, so it comes before the
	// matrix is built.
	map.initTexture(64);
	CMatrix local;
	local.identity();
	CAABBox box;
	// The box spans -1..1 in X, -2..2 in Y and 0..2 in Z.
	box.setCenter(CVector(0, 0, 1));
	box.setHalfSize(CVector(1, 2, 1));
	CMatrix camera;
	map.buildCasterCameraMatrix(CVector(0, 1, 0), local, box, camera);
	// Light along +Y: I = X, J = Y, K = Z; across the light the box grows by 66/64.
	EXPECT_NEAR(camera.getI().x, 2.f * 66.f / 64.f, 1e-5f);
	EXPECT_NEAR(camera.getJ().y, 4.f, 1e-5f);
	EXPECT_NEAR(camera.getK().z, 2.f * 66.f / 64.f, 1e-5f);
	// The position is the low corner of the volume: Y starts at -2, X at -1.03125 and Z at 1 -
	// 1.03125 = -0.03125.
	EXPECT_NEAR(camera.getPos().y, -2.f, 1e-5f);
	EXPECT_NEAR(camera.getPos().x, -66.f / 64.f, 1e-5f);
	EXPECT_NEAR(camera.getPos().z, 1.f - 66.f / 64.f, 1e-5f);

	map.buildProjectionInfos(camera, CVector(0, 1, 0), 8.f);
	// The origin slid along the light to the back point; J is the depth.
	EXPECT_NEAR(map.ProjectionMatrix.getPos().y, 1.f, 1e-5f);
	EXPECT_NEAR(map.ProjectionMatrix.getJ().y, 8.f, 1e-5f);
	// Four sides plus a start and an end along the light.
	ASSERT_EQ(map.ClipPlanes.size(), 6u);
	auto inside = [&](const CVector& p)
	{
		// Normals point outwards; the small tolerance absorbs rounding on the faces.
		for (const CPlane& pl : map.ClipPlanes)
			if (pl * p > 1e-4f)
				return false;
		return true;
	};
	// With the back point at Y = 1 and depth 8 the volume runs from 1 to 9. So 5 is inside, 0.5
	// comes too early, 9.5 too late, and X = 3 is beyond the side at 1.03.
	EXPECT_TRUE(inside(CVector(0, 5, 1)));
	EXPECT_FALSE(inside(CVector(0, 0.5f, 1)));
	EXPECT_FALSE(inside(CVector(0, 9.5f, 1)));
	EXPECT_FALSE(inside(CVector(3, 5, 1)));
	// The receiver box encloses the same volume, 1 to 9 along the light.
	EXPECT_NEAR(map.ReceiverBox.getMin().y, 1.f, 1e-5f);
	EXPECT_NEAR(map.ReceiverBox.getMax().y, 9.f, 1e-5f);
	EXPECT_NEAR(map.ReceiverBox.getMax().x, 66.f / 64.f, 1e-5f);

	// A null manager asserts.
	VXTEST::CAssertCounter asserts;
	// The assertion comes from the constructor, so the counter must already exist.
	CShadowMap orphan(nullptr);
	EXPECT_EQ(asserts.count(), 1u);
	orphan.initTexture(8);
	// With no manager there is no pool to take from, and the map stays without a texture.
	EXPECT_EQ(orphan.getTexture(), nullptr);
}

// The manager.

TEST(ShadowMapManagerTest, FadeTextureAndMaterials)
{
	CShadowMapManager manager;
	ITexture* fade = manager.getFadeTexture();
	ASSERT_NE(fade, nullptr);
	ASSERT_EQ(fade->getWidth(0), 512u);
	ASSERT_EQ(fade->getHeight(0), 1u);
	// Four bytes per texel with alpha last, hence i * 4 + 3. Alpha climbs over the first 32
	// texels, stays at 255, and falls from texel 384 to 0 at the end.
	const uint8* p = fade->getPixels(0).getPtr();
	EXPECT_EQ(p[0 * 4 + 3], 0);
	EXPECT_EQ(p[31 * 4 + 3], 254);
	EXPECT_EQ(p[100 * 4 + 3], 255);
	EXPECT_EQ(p[384 * 4 + 3], 254);
	EXPECT_EQ(p[511 * 4 + 3], 0);
	// The colour stays white where alpha is 0, so the fade is carried by alpha alone.
	EXPECT_EQ(p[511 * 4 + 0], 255);
	EXPECT_EQ(fade->getTextureGroup()->Name, "SHADOW MANAGER");
	EXPECT_FALSE(fade->getReleasable());

	CMaterial& project = manager.getProjectMaterial();
	EXPECT_TRUE(project.getBlend());
	// Zero and inverse source colour give destination x (1 - source): a black source leaves the
	// picture alone and a brighter one darkens it.
	EXPECT_EQ(project.getSrcBlend(), CMaterial::BlendZero);
	EXPECT_EQ(project.getDstBlend(), CMaterial::BlendInvSrcColor);
	EXPECT_EQ(project.getTexture(1), fade);
	EXPECT_EQ(manager.getCopyQuads().getName(), "CShadowMapManager::_CopyQuads");
	EXPECT_EQ(manager.getBlurQuads().getNumVertices(), 8u);
}

TEST(ShadowMapManagerTest, TexturePoolRecyclesAndTrims)
{
	CShadowMapManager manager;
	ITexture* a = manager.allocateTexture(64);
	EXPECT_TRUE(a->getRenderTarget());
	EXPECT_EQ(a->getWrapS(), ITexture::Clamp);
	// A marker byte, used to recognise the content after the texture has been through the pool.
	a->getPixels(0).getPtr()[0] = 77;
	manager.releaseTexture(a);
	// Same size: the same texture with its content.
	ITexture* b = manager.allocateTexture(64);
	EXPECT_EQ(a, b);
	// Reuse does not clear the pixels, so whoever takes a texture must overwrite all that it reads
	// later.
	EXPECT_EQ(b->getPixels(0).getPtr()[0], 77);
	manager.releaseTexture(b);
	// Another size drops the last free texture.
	ITexture* c = manager.allocateTexture(32);
	EXPECT_EQ(manager.getNumPoolTextures(), 1u);
	EXPECT_EQ(c->getWidth(0), 32u);

	// Unknown textures and null are ignored.
	{
		CShadowMapManager other;
		ITexture* stranger = other.allocateTexture(8);
		VXTEST::CAssertCounter asserts;
		manager.releaseTexture(nullptr);
		// Null is accepted silently, while a texture from another pool asserts and is not put
		// among the free ones.
		EXPECT_EQ(asserts.count(), 0u);
		manager.releaseTexture(stranger);
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_EQ(manager.getNumFreeTextures(), 0u);
	}

	CScene scene(true);
	std::vector<ITexture*> held;
	for (int i = 0; i < 21; ++i)
		held.push_back(manager.allocateTexture(64));
	for (ITexture* t : held)
		manager.releaseTexture(t);
	// Released last, so the free list holds the 21 textures of 64 in order and then the 32.
	manager.releaseTexture(c);
	EXPECT_EQ(manager.getNumFreeTextures(), 22u);
	// The 32 goes for its size; of 21 left the 10 oldest releases stay.
	manager.trimFreeTextures(&scene);
	// 22 free minus the 32 leaves 21, which is above 20, so the list is cut to 10.
	ASSERT_EQ(manager.getNumFreeTextures(), 10u);
	EXPECT_EQ(manager.getNumPoolTextures(), 10u);
	for (size_t i = 0; i < 10; ++i)
		EXPECT_EQ(manager.getFreeTexture(i), held[i]);
	// 20 or fewer: nothing more goes.
	manager.trimFreeTextures(&scene);
	EXPECT_EQ(manager.getNumFreeTextures(), 10u);
}

TEST_F(ShadowSceneTest, AtMostEightCastersAreRegeneratedBestFirst)
{
	// No caster: nothing chosen.
	Manager().selectCastersToGenerate(&Scene);
	EXPECT_TRUE(Manager().getCastersToGenerate().empty());

	// The last value is the ninth caster, one more than can be regenerated in a frame.
	const float dists[9] = {5, 8, 10, 20, 30, 40, 50, 60, 70};
	std::vector<CShadowProbe*> casters;
	for (float d : dists)
	{
		CShadowProbe* c = caster(CVector(d, 0, 0));
		c->Map->initTexture(64);
		casters.push_back(c);
	}
	// The fade starts at 1000, far beyond the casters at 5 to 70, so distance does not fade out a
	// map here.
	Scene.setShadowMapDistFade(1000.f, 2000.f);
	renderFrames(3);
	// All generated in the same frame.
	for (CShadowProbe* c : casters)
	{
		// The same age for all leaves distance as the deciding factor. The frames rendered above
		// put the scene's frame count past 1.
		c->Map->LastGeneratedFrame = 1;
		Manager().addCaster(c);
	}
	Manager().selectCastersToGenerate(&Scene);
	// A reference to the manager's own list, so the checks further down see the result of later
	// selections.
	const std::vector<CTransform*>& chosen = Manager().getCastersToGenerate();
	ASSERT_EQ(chosen.size(), 8u);
	EXPECT_EQ(std::find(chosen.begin(), chosen.end(), casters[8]), chosen.end());
	// The three nearest share the best weight; then by distance.
	std::vector<CTransform*> firstThree(chosen.begin(), chosen.begin() + 3);
	// The order among equal weights is not fixed, so both groups are sorted by address before they
	// are compared.
	std::sort(firstThree.begin(), firstThree.end());
	std::vector<CTransform*> nearest{casters[0], casters[1], casters[2]};
	std::sort(nearest.begin(), nearest.end());
	EXPECT_EQ(firstThree, nearest);
	EXPECT_EQ(chosen[3], casters[3]);
	EXPECT_EQ(chosen[7], casters[7]);
	EXPECT_TRUE(casters[0]->isGeneratingShadowMap());
	EXPECT_FALSE(casters[8]->isGeneratingShadowMap());

	// A map faded out is never chosen; without the shadow filter bit none is.
	casters[0]->Map->ScreenFade = 1.f;
	casters[0]->Map->updateFades();
	Manager().selectCastersToGenerate(&Scene);
	EXPECT_EQ(std::find(chosen.begin(), chosen.end(), casters[0]), chosen.end());
	EXPECT_FALSE(casters[0]->isGeneratingShadowMap());
	// Nine casters minus the faded one still fill the eight places, so the farthest gets its turn.
	EXPECT_EQ(chosen.size(), 8u);
	Scene.enableElementRender(0x100, false);
	Manager().selectCastersToGenerate(&Scene);
	EXPECT_TRUE(chosen.empty());
	// A new selection must also take the flag off casters chosen earlier, even when it chooses
	// nothing.
	EXPECT_FALSE(casters[1]->isGeneratingShadowMap());
	Scene.enableElementRender(0x100, true);

	Manager().clearFrameLists();
	EXPECT_TRUE(Manager().getCasters().empty());
}

TEST_F(ShadowSceneTest, CasterClippingMovesTheFades)
{
	Scene.animate(0);
	Scene.animate(1);
	// One second has passed, the time from which the fade steps below follow.
	ASSERT_FLOAT_EQ(Scene.getEllapsedTime(), 1.f);
	// Near the frustum (within depth + 3): seen though not clip-visible.
	CShadowProbe* near = caster(CVector(0, 0.f, -8.f));
	CShadowProbe* far = caster(CVector(0, 0.f, -20.f));
	CShadowProbe* hidden = caster(CVector(0, 10, 0));
	// It stands in front of the camera, so hiding is the sole reason for it to be left out.
	hidden->hide();
	for (CShadowProbe* c : {near, far, hidden})
		c->Map->ScreenFade = 0.5f;
	// Models, then hierarchy, then clipping: the clip traversal reads the visibility and world
	// positions worked out by the steps before it.
	Scene.updateModels();
	Scene.getHrcTrav().traverse();
	Trav().traverse();
	const std::vector<CTransform*>& listed = Manager().getCasters();
	EXPECT_NE(std::find(listed.begin(), listed.end(), near), listed.end());
	EXPECT_EQ(std::find(listed.begin(), listed.end(), far), listed.end());
	EXPECT_EQ(std::find(listed.begin(), listed.end(), hidden), listed.end());
	// Seen among the nearest: lowered by delta + step (0.5 + 1); unseen keeps it.
	EXPECT_FLOAT_EQ(near->Map->ScreenFade, 0.f);
	EXPECT_FLOAT_EQ(near->Map->ScreenFadeStep, 0.f);
	EXPECT_FLOAT_EQ(far->Map->ScreenFade, 0.5f);
	EXPECT_FLOAT_EQ(far->Map->ScreenFadeStep, 1.5f);
	// Raised by one delta of 0.5 from its starting value of 0.
	EXPECT_FLOAT_EQ(hidden->Map->AroundFade, 0.5f);
	EXPECT_FLOAT_EQ(hidden->Map->ScreenFadeStep, 1.5f);
	// Around the camera: raised by delta, lowered by twice delta.
	EXPECT_FLOAT_EQ(near->Map->AroundFade, 0.f);
	// Distances below the fade start give no distance fade.
	EXPECT_FLOAT_EQ(near->Map->DistanceFade, 0.f);
	// The new maps are chosen for generation.
	EXPECT_TRUE(near->isGeneratingShadowMap());
	Manager().clearFrameLists();

	// Equal fade distances: the inverse delta is 1000000.
	Scene.setShadowMapDistFade(5.f, 5.f);
	// Gives the map a texture, so that losing it below proves the fade-out and not a map that was
	// empty from the start.
	near->Map->initTexture(64);
	Trav().traverse();
	// The caster is 8 away and the fade starts at 5: 3 x 1000000 is clamped to 1.
	EXPECT_FLOAT_EQ(near->Map->DistanceFade, 1.f);
	EXPECT_FLOAT_EQ(near->Map->getFinalFade(), 1.f);
	EXPECT_EQ(near->Map->getTexture(), nullptr);
	Manager().clearFrameLists();
}

TEST_F(ShadowSceneTest, BeyondTheAroundLimitTheFarthestFadeOut)
{
	Scene.animate(0);
	Scene.animate(1);
	std::vector<CShadowProbe*> casters;
	// The casters go from 2 to 36.5 away in steps of 0.5, so the index is also the rank by
	// distance.
	for (int i = 0; i < 70; ++i)
		casters.push_back(caster(CVector(0, 0, -2.f - float(i) * 0.5f)));
	for (CShadowProbe* c : casters)
		c->Map->AroundFade = 0.5f;
	Scene.updateModels();
	Scene.getHrcTrav().traverse();
	Trav().traverse();
	// The 64 nearest drop from 0.5 to 0 (twice the delta of 0.5), and the other six rise from 0.5
	// to 1.
	for (int i = 0; i < 70; ++i)
		EXPECT_FLOAT_EQ(casters[i]->Map->AroundFade, i < 64 ? 0.f : 1.f) << i;
	Manager().clearFrameLists();

	// A caster that cannot cast is skipped after its assertion.
	VXTEST::CAssertCounter asserts;
	// The map goes while the scene still lists the probe as a caster, which is the state the
	// traversal has to survive.
	casters[0]->deleteShadowMap();
	Trav().traverse();
	EXPECT_GE(asserts.count(), 1u);
	Manager().clearFrameLists();
}

TEST_F(ShadowSceneTest, LightDirectionFromTheSunAndLightsBentBelowTheThreshold)
{
	CShadowProbe* c = caster(CVector(0, 0, 0));
	CVector dir;
	Scene.getRenderTrav().setSunDirection(CVector(0, 0, 1));
	Manager().computeLightDirection(&Scene, c, dir);
	// A sun pointing straight up has no horizontal part to keep, so the direction becomes straight
	// down.
	EXPECT_NEAR(dir.x, 0.f, 1e-6f);
	EXPECT_NEAR(dir.z, -1.f, 1e-6f);
	Scene.getRenderTrav().setSunDirection(CVector(1, 0, 1));
	Manager().computeLightDirection(&Scene, c, dir);
	// The direction may not be flatter than z = -0.5. The rest of the unit length goes to X:
	// sqrt(1 - 0.25) = sqrt(0.75).
	EXPECT_NEAR(dir.z, -0.5f, 1e-5f);
	EXPECT_NEAR(dir.x, std::sqrt(0.75f), 1e-5f);
	Scene.getRenderTrav().setSunDirection(CVector(1, 0, -1));
	Manager().computeLightDirection(&Scene, c, dir);
	// Normalised, z is -0.707, already below -0.5, so this direction is left as it is.
	EXPECT_NEAR(dir.x, std::sqrt(0.5f), 1e-5f);
}

TEST_F(ShadowSceneTest, GenerationTilesBlursAndCopiesAndRestoresTheDriver)
{
	// 200 x 150 with tiles of 64: 3 x 2 tiles become 2 x 2, blur textures 128 x 128.
	Drv.setMode(CDisplayMode(200, 150, 32));
	std::vector<CShadowProbe*> casters;
	for (int i = 0; i < 5; ++i)
	{
		casters.push_back(caster(CVector(float(i), 0, 0)));
		Manager().addCaster(casters.back());
	}
	Manager().selectCastersToGenerate(&Scene);
	ASSERT_EQ(Manager().getCastersToGenerate().size(), 5u);
	// Fog and viewport get unusual values, so the checks at the end can tell a restored state from
	// a default one.
	Drv.enableFog(true);
	Drv.setupFog(3, 30, CRGBA(1, 2, 3, 4));
	CViewport vp;
	vp.init(0.25f, 0.f, 0.5f, 1.f);
	Drv.setupViewport(vp);
	// Cleared after the setup, so the counts below cover the generation alone.
	Drv.clearLogs();

	Manager().generateShadowMaps(&Scene);
	EXPECT_EQ(Manager().getBlurTextureWidth(), 128u);
	EXPECT_EQ(Manager().getBlurTextureHeight(), 128u);
	const std::vector<std::string>& log = Drv.getCallLog();
	// Two batches of 4 and 1: the second reuses the first tile.
	EXPECT_EQ(countLog(log, "setRenderTarget texture 0 0 128 128"), 1u + 2u);
	// Five copies into the casters' own maps, then the batch of one, which needs a single tile:
	// one pass for the caster and two for the blur.
	EXPECT_EQ(countLog(log, "setRenderTarget texture 0 0 64 64"), 5u + 1u + 2u);
	// On a 2 x 2 grid the first tile is this quarter, used by the first caster of both batches.
	EXPECT_EQ(countLog(log, "setupViewport 0 0 0.5 0.5"), 2u);
	EXPECT_EQ(countLog(log, "enableShadowCasterState 1"), 2u);
	EXPECT_EQ(countLog(log, "setColorMask 0 0 0 1"), 1u);
	for (CShadowProbe* c : casters)
	{
		EXPECT_EQ(c->LightDirs.size(), 1u);
		EXPECT_EQ(c->Map->LastGeneratedFrame, Scene.getFrameCount());
		// The flag is dropped once the map is done, and the list of chosen casters is emptied with
		// it.
		EXPECT_FALSE(c->isGeneratingShadowMap());
	}
	EXPECT_TRUE(Manager().getCastersToGenerate().empty());
	// Fog, viewport, render target and mask are back.
	EXPECT_TRUE(Drv.isFogActive());
	EXPECT_EQ(Drv.getFogColor(), CRGBA(1, 2, 3, 4));
	CViewport after;
	Drv.getViewport(after);
	EXPECT_FLOAT_EQ(after.getX(), 0.25f);
	EXPECT_FLOAT_EQ(after.getWidth(), 0.5f);
	// Null stands for the window, the target in use before the generation.
	EXPECT_EQ(Drv.getRenderTarget(), nullptr);
	EXPECT_EQ(countLog(log, "setColorMask 1 1 1 1"), 1u);
	Manager().clearFrameLists();
}

TEST_F(ShadowSceneTest, BordersAndBlurQuadsOfOneRowOfThree)
{
	// 256 / 64 allows four tiles in a row, so three casters fit in one row of 192 x 64.
	Drv.setMode(CDisplayMode(256, 256, 32));
	for (int i = 0; i < 3; ++i)
		Manager().addCaster(caster(CVector(float(i), 0, 0)));
	Manager().selectCastersToGenerate(&Scene);
	// Five passes are asked for, but the counts below show that three are run.
	Scene.setShadowMapBlurSize(5);
	Drv.clearLogs();
	Manager().generateShadowMaps(&Scene);
	const std::vector<std::string>& log = Drv.getCallLog();
	// Tile rows 1, columns 3: 8 border quads after the casters and after each of 3 passes.
	EXPECT_EQ(countLog(log, "renderRawQuads 0 8"), 4u);
	// One blur quad per pass, 3 passes at most.
	EXPECT_EQ(countLog(log, "renderRawQuads 0 1"), 3u + 3u);
	EXPECT_EQ(countLog(log, "setRenderTarget texture 0 0 192 64"), 4u);
	// Three passes end on blur texture 1.
	EXPECT_EQ(Manager().getCopyMaterial().getTexture(0), Manager().getBlurTexture(1));

	// Blur size 0: no pass, the copy reads texture 0.
	Manager().clearFrameLists();
	// The casters are drawn into texture 0, so without a pass the copy reads it directly.
	Scene.setShadowMapBlurSize(0);
	for (CTransform* m : Scene.getShadowCasterList())
		Manager().addCaster(m);
	Manager().selectCastersToGenerate(&Scene);
	Manager().generateShadowMaps(&Scene);
	EXPECT_EQ(Manager().getCopyMaterial().getTexture(0), Manager().getBlurTexture(0));

	// A window smaller than a tile: nothing is drawn and the frame lists go.
	Drv.setMode(CDisplayMode(32, 32, 32));
	Manager().addCaster(Scene.getShadowCasterList()[0]);
	Manager().selectCastersToGenerate(&Scene);
	Drv.clearLogs();
	Manager().generateShadowMaps(&Scene);
	EXPECT_EQ(countLog(Drv.getCallLog(), "setRenderTarget"), 0u);
	// The early way out must still empty the lists, or the next frame would start with the casters
	// of this one.
	EXPECT_TRUE(Manager().getCasters().empty());
}

TEST(ShadowMapManagerTest, ShadowColourFromAmbientDiffuseAndFade)
{
	// Without diffuse light there is nothing to take away and the colour stays white. The fade
	// moves the result towards white: halfway from 18 to 255 is 136.5, stored as 136.
	struct
	{
		CRGBA Ambient, Diffuse;
		float Fade;
		uint8 Want;
	} cases[] = {
	    {CRGBA(0, 0, 0, 255), CRGBA(255, 255, 255, 255), 0.f, 18},
	    {CRGBA(255, 255, 255, 255), CRGBA(0, 0, 0, 255), 0.f, 255},
	    {CRGBA(0, 0, 0, 255), CRGBA(255, 255, 255, 255), 0.5f, 136},
	    {CRGBA(0, 0, 0, 255), CRGBA(255, 255, 255, 255), 1.f, 255},
	};
	for (const auto& c : cases)
	{
		const CRGBA col = CShadowMapManager::computeShadowColor(c.Ambient, c.Diffuse, c.Fade);
		EXPECT_EQ(col.R, c.Want);
		EXPECT_EQ(col.B, c.Want);
		EXPECT_EQ(col.A, 255);
	}
}

TEST_F(ShadowSceneTest, ProjectionOntoOtherReceiversOnly)
{
	CShadowProbe* c = caster(CVector(0, 0, 0));
	CShadowProbe* receiver = caster(CVector(0, 0, -5));
	// Turned off as a caster, so that it acts purely as a receiver.
	receiver->enableCastShadowMap(false);
	c->Map->initTexture(64);
	CMatrix camera;
	CAABBox box;
	box.setCenter(CVector::Zero);
	box.setHalfSize(CVector(1, 1, 1));
	CMatrix local;
	local.identity();
	c->Map->buildCasterCameraMatrix(CVector(0, 0, -1), local, box, camera);
	// The light goes straight down from the back point at Z = 1 over a depth of 8, so the volume
	// ends at Z = -7 and contains the receiver's box at -6 to -4.
	c->Map->buildProjectionInfos(camera, CVector(0, 0, 1), 8.f);
	c->Map->updateFades();
	// The caster's own box also overlaps the volume, so its being skipped comes from the self test
	// and not from clipping.
	c->ReceiverBox.setMinMax(CVector(-2, -2, -2), CVector(2, 2, 2));
	receiver->ReceiverBox.setMinMax(CVector(-3, -3, -6), CVector(3, 3, -4));
	// Full sun and black ambient with no fade is the first row of the colour test, hence the 18
	// expected below.
	c->getLightContribution().SunContribution = 255;
	c->getLightContribution().LocalAmbient = CRGBA(0, 0, 0, 255);

	Manager().addCaster(c);
	Manager().addReceiver(c);
	Manager().addReceiver(receiver);
	Drv.setupFog(3, 30, CRGBA(1, 2, 3, 4));
	Manager().renderProject(&Scene);
	// Never onto itself; the other receiver takes it with the shadow colour.
	EXPECT_TRUE(c->Received.empty());
	ASSERT_EQ(receiver->Received.size(), 1u);
	EXPECT_EQ(receiver->Received[0], c->Map);
	EXPECT_EQ(receiver->ReceivedColor, CRGBA(18, 18, 18, 255));
	// The projection may change the fog while it draws, but has to put back the caller's values.
	EXPECT_EQ(Drv.getFogColor(), CRGBA(1, 2, 3, 4));
	EXPECT_FLOAT_EQ(Drv.getFogStart(), 3.f);
	// The lists are cleared: a second call does nothing.
	EXPECT_TRUE(Manager().getCasters().empty());
	Manager().renderProject(&Scene);
	EXPECT_EQ(receiver->Received.size(), 1u);

	// A caster whose map has gone is skipped after its assertion.
	VXTEST::CAssertCounter asserts;
	// The caster is listed without a map, as happens when the map is deleted between clipping and
	// projection.
	c->deleteShadowMap();
	Manager().addCaster(c);
	Manager().addReceiver(receiver);
	Manager().renderProject(&Scene);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(receiver->Received.size(), 1u);
}

TEST_F(ShadowSceneTest, ShadowLightingFromTheCastersContribution)
{
	CShadowProbe* c = caster(CVector(0, 0, 0));
	CLightContribution& lc = c->getLightContribution();
	Scene.getRenderTrav().SunAmbient = CRGBA(100, 100, 100, 255);
	Scene.getRenderTrav().SunDiffuse = CRGBA(200, 100, 0, 255);
	CPointLight light, amb;
	light.setDiffuse(CRGBA(255, 0, 128, 255));
	amb.setAmbient(CRGBA(200, 20, 0, 7));
	amb.setAddAmbientWithSun(true);
	lc.SunContribution = 128;
	lc.PointLight[0] = &light;
	// Full attenuation, so the point light counts with its whole diffuse colour.
	lc.AttFactor[0] = 255;
	// A null pointer ends the list of point lights.
	lc.PointLight[1] = nullptr;
	lc.LocalAmbient = CRGBA(1, 2, 3, 255);

	CRGBA ambient, diffuse;
	Manager().computeShadowLighting(&Scene, c, ambient, diffuse);
	EXPECT_EQ(ambient, CRGBA(1, 2, 3, 255));
	// (200 x 128 + 255 x 255) >> 8, (100 x 128) >> 8, (128 x 255) >> 8.
	EXPECT_EQ(diffuse.R, 255);
	// The light has no green, so the sun alone counts: 12800 >> 8 = 50.
	EXPECT_EQ(diffuse.G, 50);
	EXPECT_EQ(diffuse.B, 127);

	// With a frozen setup the ambient is taken from the sun and no longer from LocalAmbient.
	lc.FrozenStaticLightSetup = true;
	Manager().computeShadowLighting(&Scene, c, ambient, diffuse);
	EXPECT_EQ(ambient, CRGBA(100, 100, 100, 255));
	lc.FrozenAmbientLight = &amb;
	Manager().computeShadowLighting(&Scene, c, ambient, diffuse);
	// The light adds the sun's ambient to its own: 200 + 100 is clamped to 255, then 120 and 100.
	// Alpha 7 comes from the light.
	EXPECT_EQ(ambient, CRGBA(255, 120, 100, 7));
	// Both lights are locals and die before the scene is released, so the caster must not keep
	// pointers to them.
	lc.PointLight[0] = nullptr;
	lc.FrozenAmbientLight = nullptr;
	lc.FrozenStaticLightSetup = false;
}
