// Render-side traversals: ordering tables, traversal camera, render sorting and lights, load
// balancing, clip view planes, fast pointer lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_double.h"
#include "vyx/3d/camera_trav.h"
#include "vyx/3d/clip_trav.h"
#include "vyx/3d/fast_ptr_list.h"
#include "vyx/3d/load_balancing_trav.h"
#include "vyx/3d/ordering_table.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/transform.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// The walk ends at the first null get() and removes nothing, so the same table can be drained
// again with the same result.
std::vector<int> drain(COrderingTable<int>& t)
{
	std::vector<int> out;
	for (t.begin(); t.get(); t.next())
		out.push_back(*t.get());
	return out;
}

// The forward flag reverses the order of the layers; inside a layer the order stays the same both
// ways.
std::vector<int> drain(CLayeredOrderingTable<int>& t, bool forward)
{
	std::vector<int> out;
	for (t.begin(forward); t.get(); t.next())
		out.push_back(*t.get());
	return out;
}

} // namespace

TEST(OrderingTableTest, BucketsInOrderNewestFirstAndBoundedPool)
{
	int v[5] = {0, 1, 2, 3, 4};
	COrderingTable<int> t;
	t.init(4);
	EXPECT_TRUE(drain(t).empty());
	// reset() empties the table and sets how many insertions it can take, here four.
	t.reset(4);
	t.insert(2, &v[0]);
	t.insert(0, &v[1]);
	t.insert(2, &v[2]);
	t.insert(3, &v[3]);
	// Bucket 0 gives 1, bucket 2 gives its newest entry 2 before 0, and bucket 3 gives 3.
	EXPECT_EQ(drain(t), (std::vector<int>{1, 2, 0, 3}));
	EXPECT_EQ(drain(t), (std::vector<int>{1, 2, 0, 3}));
	// Past the pool or the table: nothing written.
	t.insert(1, &v[4]);
	t.reset(1);
	// Index 7 lies outside the four buckets. It must not use up the single node, or the insertion
	// into bucket 1 below would be lost too.
	t.insert(7, &v[4]);
	t.insert(1, &v[4]);
	EXPECT_EQ(drain(t), (std::vector<int>{4}));
	// reset(0) still keeps one node.
	t.reset(0);
	t.insert(0, &v[0]);
	EXPECT_EQ(drain(t), (std::vector<int>{0}));
	// A copy is empty with its own pool.
	COrderingTable<int> c(t);
	// The copy takes over the number of buckets but not the entry still held by the source.
	EXPECT_EQ(c.getSize(), 4u);
	EXPECT_TRUE(drain(c).empty());
}

TEST(OrderingTableTest, LayeredOrdersBothWaysAndSharedPools)
{
	int v[6] = {0, 1, 2, 3, 4, 5};
	CLayeredOrderingTable<int> t;
	t.init(4);
	t.reset(6);
	EXPECT_TRUE(drain(t, true).empty());
	t.insert(1, &v[0]);
	EXPECT_EQ(drain(t, true), (std::vector<int>{0}));
	// The first argument is the layer and the third the position inside it: layer 2 gets value 1
	// at 3, then value 2 at 1, so 2 comes out first.
	t.insert(2, &v[1], 3);
	t.insert(2, &v[2], 1);
	t.insert(0, &v[3], 2);
	t.insert(0, &v[4], 0);
	t.insert(1, &v[5]);
	// This insertion is refused twice over: the pool of six is used up, and the table has no layer
	// 3.
	t.insert(3, &v[5]);
	EXPECT_EQ(drain(t, true), (std::vector<int>{4, 3, 0, 5, 2, 1}));
	// Layers now run 2, 1, 0, yet layer 2 still gives 2 before 1 and layer 0 still gives 4 before
	// 3.
	EXPECT_EQ(drain(t, false), (std::vector<int>{2, 1, 0, 5, 4, 3}));
	t.reset(2);
	t.insert(2, &v[1], 0);
	EXPECT_EQ(drain(t, true), (std::vector<int>{1}));

	// Two tables on one pool take n insertions in all.
	CLayeredOrderingTable<int> a, b;
	a.init(2);
	b.init(2);
	// From here b draws its nodes from a's pool, so the two reset(2) calls below do not add up to
	// four nodes.
	b.shareAllocator(a);
	a.reset(2);
	b.reset(2);
	a.insert(0, &v[0], 0);
	b.insert(2, &v[1], 1);
	b.insert(0, &v[2], 1);
	a.insert(2, &v[3], 0);
	// Four insertions were tried and two fit. The sum is checked, not which table holds them.
	EXPECT_EQ(drain(a, true).size() + drain(b, true).size(), 2u);
}

TEST(CameraTravTest, DefaultsAndUpdate)
{
	CCameraTrav cam;
	EXPECT_FLOAT_EQ(cam.ViewFrustum.Left, -0.5f);
	EXPECT_FLOAT_EQ(cam.ViewFrustum.Top, 0.5f);
	EXPECT_FLOAT_EQ(cam.ViewFrustum.Near, 0.01f);
	EXPECT_FLOAT_EQ(cam.ViewFrustum.Far, 1.f);
	EXPECT_TRUE(cam.ViewFrustum.Perspective);
	CMatrix m;
	m.setPos(CVector(1, 2, 3));
	cam.setCamMatrix(m);
	// Position, look direction and view matrix are derived here, so they are read after update()
	// and not straight after setCamMatrix().
	cam.update();
	EXPECT_EQ(cam.CamPos, CVector(1, 2, 3));
	EXPECT_EQ(cam.CamLook, CVector(0, 1, 0));
	// The view matrix is the inverse of the camera matrix; with no rotation that simply negates
	// the position.
	EXPECT_EQ(cam.ViewMatrix.getPos(), CVector(-1, -2, -3));
}

namespace
{

// A driver that logs what the render traversal asks of it.
class CRecordDriver : public VX3DTEST::CDriverDouble
{
public:
	bool Lost = false;
	int SetLights = 0, EnableCalls = 0, Frustums = 0;
	// Copy of the last light sent to slot 0, from which the tests read the sun's scaled colour.
	CLight Light0;
	bool isLost() const override { return Lost; }
	void setFrustum(float, float, float, float, float, float, bool) override { ++Frustums; }
	uint32 getMaxLight() const override { return 8; }
	void setLight(uint8 num, const CLight& light) override
	{
		++SetLights;
		if (num == 0)
			Light0 = light;
	}
	void enableLight(uint8, bool) override { ++EnableCalls; }
};

// Global because traverseRender() has no way to reach the fixture. It points at the fixture's log
// during a RenderTravTest and is null otherwise, which turns logging off.
std::vector<std::string>* DrawLog = nullptr;

class CDrawModel : public CTransform
{
public:
	std::string Name;
	bool Flare = false;
	CLightContribution* Contribution = nullptr;
	bool isFlare() const override { return Flare; }
	void traverseRender() override
	{
		if (DrawLog)
			DrawLog->push_back(Name);
		// Changing the light setup from inside the draw imitates a lit model. It needs both
		// pointers set, and a model that belongs to no scene.
		if (Contribution && getOwnerScene() == nullptr && Trav)
			Trav->changeLightSetup(Contribution, false);
	}
	// Puts the model on the Y axis, the viewing direction, so dist is its depth. update() and
	// updateWorld() run by hand because no scene traversal does it, and sorting needs the world
	// position. A model is either opaque or transparent here, not both.
	void place(const char* name, float dist, bool transparent)
	{
		Name = name;
		setPos(CVector(0, dist, 0));
		update();
		updateWorld();
		setTransparency(transparent);
		setOpacity(!transparent);
	}
	CRenderTrav* Trav = nullptr;
};

class RenderTravTest : public testing::Test
{
protected:
	void SetUp() override
	{
		DrawLog = &Log;
		Trav.setDriver(&Drv);
		// The far plane at 100 matters to the sorting test, which places one model at 500.
		Trav.setFrustum(CFrustum(-1, 1, -1, 1, 1, 100));
	}
	// The log dies with the fixture, so the global pointer must not outlive it.
	void TearDown() override { DrawLog = nullptr; }
	// Runs one whole frame: the render list is rebuilt from models, and passing true to traverse()
	// has the ordering tables filled afresh.
	void frame(std::vector<CDrawModel*> models, uint32 parts)
	{
		Log.clear();
		Trav.clearRenderList();
		for (CDrawModel* m : models)
			Trav.addRenderModel(m);
		Trav.traverse(parts, true);
	}
	std::vector<std::string> Log;
	CRecordDriver Drv;
	CRenderTrav Trav;
};

} // namespace

TEST_F(RenderTravTest, OpaqueFrontToBackTransparentBackToFront)
{
	CDrawModel o1, o2, t1, t2, far1;
	o1.place("o1", 50, false);
	o2.place("o2", 10, false);
	t1.place("t1", 10, true);
	t2.place("t2", 50, true);
	far1.place("far", 500, false);
	frame({&o1, &o2, &t1, &t2, &far1}, CScene::RenderOpaque | CScene::RenderTransparent);
	// Opaque models come nearest first (10, 50) and transparent ones farthest first (50, 10). The
	// model at 500, past the far plane, is kept and sorted last among the opaque ones.
	EXPECT_EQ(Log, (std::vector<std::string>{"o2", "o1", "far", "t2", "t1"}));

	// The later part of the frame reuses the tables.
	Log.clear();
	// With false the tables filled by the previous call are walked again, so the list is not
	// sorted a second time.
	Trav.traverse(CScene::RenderTransparent, false);
	EXPECT_EQ(Log, (std::vector<std::string>{"t2", "t1"}));

	// Layers, priorities above the maximum, flares alone.
	Trav.setupTransparencySorting(1, 16);
	t1.setOrderingLayer(0);
	// Priority 9 is above the maximum of 1 set just before; the model must still be drawn rather
	// than dropped.
	t2.setTransparencyPriority(9);
	CDrawModel fl;
	fl.place("flare", 20, true);
	fl.Flare = true;
	frame({&t1, &t2, &fl}, CScene::RenderTransparent);
	// By distance alone t2 at 50 would precede t1 at 10. Layer and priority outrank distance and
	// turn the order round.
	EXPECT_EQ(Log, (std::vector<std::string>{"t1", "t2"}));
	frame({&t1, &t2, &fl}, CScene::RenderFlare);
	// A flare is drawn when its own bit is set, even though it is also transparent; the
	// transparent bit alone leaves it out.
	EXPECT_EQ(Log, (std::vector<std::string>{"flare"}));
	frame({&t1, &t2, &fl}, CScene::RenderTransparent | CScene::RenderFlare);
	EXPECT_EQ(Log, (std::vector<std::string>{"t1", "flare", "t2"}));
	Trav.LayersRenderingOrder = false;
	t2.setTransparencyPriority(0);
	frame({&t1, &t2}, CScene::RenderTransparent);
	EXPECT_EQ(Log, (std::vector<std::string>{"t2", "t1"}));

	// Removed models are skipped; a lost driver draws nothing.
	Trav.clearRenderList();
	Trav.addRenderModel(&o1);
	Trav.addRenderModel(&o2);
	// Removal happens after both models were added, so the traversal has to cope with a hole in
	// its list.
	Trav.removeRenderModel(&o1);
	Log.clear();
	Trav.traverse(CScene::RenderOpaque, true);
	EXPECT_EQ(Log, (std::vector<std::string>{"o2"}));
	Drv.Lost = true;
	// Taken before the frame to show that a lost driver does not even receive a frustum.
	const int frustums = Drv.Frustums;
	frame({&o1}, CScene::RenderOpaque);
	EXPECT_TRUE(Log.empty());
	EXPECT_EQ(Drv.Frustums, frustums);
}

TEST_F(RenderTravTest, ShadowProjectionCallbackFramesTheProjection)
{
	// Writes into the same log as the models, so one list shows where the projection falls between
	// the draws.
	struct CLogCallback : IShadowProjectCallback
	{
		void begin() override { DrawLog->push_back("begin"); }
		void end() override { DrawLog->push_back("end"); }
	} callback;
	CScene scene{false};
	Trav.Scene = &scene;
	CDrawModel o, t;
	o.place("o", 10, false);
	t.place("t", 20, true);
	// Without a callback the projection runs alone.
	frame({&o, &t}, CScene::RenderOpaque | CScene::RenderTransparent);
	EXPECT_EQ(Log, (std::vector<std::string>{"o", "t"}));
	scene.setShadowProjectCallback(&callback);
	frame({&o, &t}, CScene::RenderOpaque | CScene::RenderTransparent);
	// The projection sits between the opaque and the transparent models. With no opaque part in
	// the call, as below, it does not run.
	EXPECT_EQ(Log, (std::vector<std::string>{"o", "begin", "end", "t"}));
	frame({&o, &t}, CScene::RenderTransparent);
	EXPECT_EQ(Log, (std::vector<std::string>{"t"}));
	// The scene is local to this test while the traversal belongs to the fixture and is destroyed
	// later, so the pointer is cleared first.
	Trav.Scene = nullptr;
}

TEST_F(RenderTravTest, LightCacheAndDefaultSun)
{
	CDrawModel a, b;
	a.place("a", 10, false);
	b.place("b", 20, false);
	CLightContribution contrib;
	a.Contribution = b.Contribution = &contrib;
	a.Trav = b.Trav = &Trav;
	frame({&a, &b}, CScene::RenderOpaque);
	// With the lighting system off, the changeLightSetup() calls made by both models send nothing
	// to the driver.
	EXPECT_EQ(Drv.SetLights, 0);
	EXPECT_EQ(Drv.EnableCalls, 0);
	EXPECT_EQ(Trav.getDriverLight(0).AmbientColor, CRGBA(130, 105, 119, 255));

	Trav.LightingSystemEnabled = true;
	// Forgets the cached setup, so the next change is certain to reach the driver.
	Trav.resetLightSetup();
	Trav.changeLightSetup(&contrib, false);
	const int lights = Drv.SetLights, enables = Drv.EnableCalls;
	EXPECT_EQ(Drv.Light0.DiffuseColor, CRGBA(255, 255, 255, 255));
	Trav.changeLightSetup(&contrib, false);
	// The same contribution again hits the cache: neither a light nor an enable call is sent.
	EXPECT_EQ(Drv.SetLights, lights);
	EXPECT_EQ(Drv.EnableCalls, enables);
	// Half the sun.
	CLightContribution half;
	half.SunContribution = 128;
	Trav.changeLightSetup(&half, false);
	// A contribution of 128 out of 255 scales the white sun from 255 down to 128.
	EXPECT_EQ(Drv.Light0.DiffuseColor.R, 128);
	// A null contribution switches off the lights that the previous setup had enabled.
	Trav.changeLightSetup(nullptr, false);
	EXPECT_EQ(Trav.getNumDriverLightEnabled(), 0u);
}

TEST(LoadBalancingTest, RatiosAndSmoothing)
{
	CLoadBalancingTrav trav;
	CLoadBalancingGroup* g = trav.getLoadBalancingGroup("G");
	EXPECT_EQ(trav.getGroupNbFaceWanted("G"), 20000u);
	// Asking about an unknown group gives 0 instead of failing.
	EXPECT_EQ(trav.getGroupNbFaceAsked("Missing"), 0.f);
	// Plays one frame of balancing: stores the face count asked for, recomputes, and returns the
	// resulting ratio.
	auto step = [&](CLoadBalancingGroup::TPolygonBalancingMode mode, float asked)
	{
		g->NbFaceAsked = asked;
		g->computeRatioAndSmooth(mode);
		return g->getFaceRatio();
	};
	EXPECT_EQ(step(CLoadBalancingGroup::PolygonBalancingOff, 40000), 1.f);
	// Zero faces asked gives ratio 1, so the division by the asked count must be avoided.
	EXPECT_EQ(step(CLoadBalancingGroup::PolygonBalancingOn, 0), 1.f);
	// A mode change restarts from an empty history.
	EXPECT_FLOAT_EQ(step(CLoadBalancingGroup::PolygonBalancingClamp, 40000), 0.5f);
	// The group wants 20000 faces and 40000 are asked: 20000 / 40000 = 0.5.
	EXPECT_FLOAT_EQ(step(CLoadBalancingGroup::PolygonBalancingOn, 40000), 0.5f);
	// Enough steps at exactly the wanted count to push the 40000 out of the smoothing history.
	for (int i = 0; i < 60; ++i)
		step(CLoadBalancingGroup::PolygonBalancingOn, 20000);
	// The history alone would keep the ratio near 1. The expected value is instead the immediate
	// ratio, 20000 / 60000 = 0.333, plus a tenth of it, about 0.367.
	EXPECT_FLOAT_EQ(step(CLoadBalancingGroup::PolygonBalancingOn, 60000), 20000.f / 60000.f * 1.1f);

	CLoadBalancingGroup* def = trav.getDefaultGroup();
	def->NbFaceAsked = 40000;
	def->computeRatioAndSmooth(CLoadBalancingGroup::PolygonBalancingOn);
	// The default group is not reduced: 40000 asked faces still give ratio 1 with balancing on.
	EXPECT_EQ(def->getFaceRatio(), 1.f);
	EXPECT_EQ(def->Name, "Default");
}

TEST(ClipTravTest, ViewPlanesPerspectiveAndOrthographic)
{
	struct Case
	{
		bool Perspective;
		CVector Inside, Outside;
	};
	// In perspective the half width equals the depth, so at depth 5 x = 4 is inside and 6 outside,
	// and depth 0.5 is before the near plane. In orthographic the half width stays 1 and the far
	// plane at 100 separates 99 from 101.
	const Case cases[] = {
	    {true, CVector(0, 5, 0), CVector(6, 5, 0)},
	    {true, CVector(4, 5, 4), CVector(0, 0.5f, 0)},
	    {false, CVector(0.9f, 50, -0.9f), CVector(2, 50, 0)},
	    {false, CVector(0, 99, 0), CVector(0, 101, 0)},
	};
	for (const Case& c : cases)
	{
		CClipTrav trav;
		trav.setFrustum(CFrustum(-1, 1, -1, 1, 1, 100, c.Perspective));
		CMatrix m;
		// The camera is moved off the origin to show that the planes are in world space; the
		// points in the table are relative to the camera.
		m.setPos(CVector(10, 0, 0));
		trav.setCamMatrix(m);
		trav.update();
		trav.buildPyramid();
		auto inside = [&](const CVector& p)
		{
			// Plane normals point out of the pyramid, so a positive value on one plane is enough
			// to reject the point.
			for (const CPlane& pl : trav.WorldPlanes)
				if (pl * (p + CVector(10, 0, 0)) > 0)
					return false;
			return true;
		};
		EXPECT_TRUE(inside(c.Inside)) << c.Perspective;
		EXPECT_FALSE(inside(c.Outside)) << c.Perspective;
		EXPECT_EQ(trav.FrustumWorldPlanes, trav.WorldPlanes);
	}
}

TEST(FastPtrListTest, EraseMovesLastAndNodesChangeLists)
{
	int a = 0, b = 1, c = 2;
	CFastPtrListNode na, nb, nc;
	CFastPtrList<int> l1, l2;
	l1.insert(&a, &na);
	l1.insert(&b, &nb);
	l1.insert(&c, &nc);
	l1.erase(&na);
	ASSERT_EQ(l1.size(), 2u);
	// Erasing index 0 moves the last pointer into the hole, and the moved node must learn its new
	// index or its own later erase would hit the wrong entry.
	EXPECT_EQ(l1.begin()[0], &c);
	EXPECT_EQ(nc.indexInOwner(), 0u);
	// The node is still linked in l1. Inserting it elsewhere unlinks it there first, so a node is
	// in one list at a time.
	l2.insert(&b, &nb);
	EXPECT_EQ(l1.size(), 1u);
	EXPECT_EQ(nb.owner(), &l2);
	// Null arguments insert nothing; a foreign node is ignored.
	l2.insert(nullptr, &na);
	l2.insert(&a, nullptr);
	// nc belongs to l1, so l2 must leave its own entries alone.
	l2.erase(&nc);
	EXPECT_EQ(l2.size(), 1u);
	{
		// The node unlinks itself when it goes out of scope, which brings the list back to one
		// entry.
		CFastPtrListNode tmp;
		l2.insert(&a, &tmp);
		EXPECT_EQ(l2.size(), 2u);
	}
	EXPECT_EQ(l2.size(), 1u);
	l2.clear();
	EXPECT_FALSE(nb.isLinked());
}
