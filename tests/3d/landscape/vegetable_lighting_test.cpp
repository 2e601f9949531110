/*
 * Checks how vegetable vertices are relit, both a slice at a time and all at once. Groups of
 * four-vertex quads are added through the manager, the light is changed, and the primary colours
 * are read back from the vertex buffer to see which vertices were rewritten. Elapsed time,
 * frequency and the total of lighted vertices give a vertex budget, which the walk over the ring
 * of groups spends in whole instances and carries over to the next call. The last test feeds the
 * static lighting functions directly and compares them with sums worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "driver_null.h"
#include "vegetable_fixture.h"
#include "vyx/3d/vegetable_manager.h"

using namespace VXMISC;
using namespace VX3D;
using VXTEST::makeVegetableQuad;

namespace
{

class VegetableLighting : public testing::Test
{
protected:
	VegetableLighting() : Mgr(6, 6, 1, 60.f)
	{
		VXTEST::ensureVegetableContext();
		// Set before updateDriver, which is when the manager takes up the driver and builds its
		// vertex programs.
		Drv.Caps.VertexProgram = true;
		Mgr.updateDriver(&Drv);
		Clip = Mgr.createClipBlock();
		Sort = Mgr.createSortBlock(Clip, CVector(0, 0, 0), 1.f);
	}
	~VegetableLighting() override
	{
		// Groups go first, then the sort block, then the clip block, because a block that still
		// holds something cannot be deleted.
		for (CVegetableInstanceGroup* ig : Igs)
			Mgr.deleteIg(ig);
		Mgr.deleteSortBlock(Sort);
		Mgr.deleteClipBlock(Clip);
	}

	// A group of n instances of the shape, diffuse white, ambient half grey.
	CVegetableInstanceGroup* group(CVegetableShape& shape, uint32 n)
	{
		CVegetableInstanceGroup* ig = Mgr.createIg(Sort);
		Igs.push_back(ig);
		CVegetableInstanceGroupReserve reserve;
		// The reservation has to match the adds below in shape, water and count, since shape and
		// water together choose the pass that gets the space.
		Mgr.reserveIgAddInstances(reserve, &shape, WaterAbove, n);
		Mgr.reserveIgCompile(ig, reserve);
		Mgr.lockBuffers();
		for (uint32 i = 0; i < n; ++i)
		{
			CMatrix m;
			m.setPos(CVector(float(i), 0, 0));
			CVegetableUV8 uv;
			uv.U = 7;
			uv.V = 9;
			Mgr.addInstance(ig, &shape, m, CRGBAF(0.5f, 0.5f, 0.5f, 1), CRGBAF(1, 1, 1, 1), 1.f, 0.f, 1.f, 30.f,
			                WaterAbove, uv);
		}
		Mgr.unlockBuffers();
		return ig;
	}

	void deleteGroup(CVegetableInstanceGroup* ig)
	{
		Mgr.deleteIg(ig);
		// Taken out of the list so that the destructor does not delete the group a second time.
		// The group must come from group(): erasing a missing entry is undefined.
		Igs.erase(std::find(Igs.begin(), Igs.end(), ig));
	}

	// The primary colour of vertex i of the pass.
	CRGBA color(const CVegetableInstanceGroup* ig, uint32 pass, uint32 i)
	{
		// p.Vertices maps the group's own vertex number to a slot in the allocator, and HardMode
		// tells which allocator holds it. The colour is returned by value, so it does not depend
		// on the lock.
		const CVegetableRdrPass& p = ig->getRdrPass(pass);
		CVertexBuffer& vb = Mgr.getVBAllocatorForRdrPassAndVBHardMode(pass, p.HardMode).getSoftwareVertexBuffer();
		CVertexBufferRead vba;
		vb.lock(vba);
		return *reinterpret_cast<const CRGBA*>(static_cast<const uint8*>(vba.getVertexCoordPointer(p.Vertices[i])) +
		                                       vb.getValueOffEx(CVertexBuffer::PrimaryColor));
	}

	// Vertices of the pass whose primary red is r.
	uint32 countRed(const CVegetableInstanceGroup* ig, uint32 pass, uint8 r)
	{
		uint32 n = 0;
		for (uint32 i = 0; i < ig->getRdrPass(pass).NVertices; ++i)
			n += color(ig, pass, i).R == r;
		return n;
	}

	// New light colours: a white diffuse of 1 becomes red 199 (255 x 200 >> 8).
	void newLight() { Mgr.setDirectionalLight(CRGBA(10, 10, 10), CRGBA(200, 100, 50), CVector(0, 1, -1)); }

	CDriverNull Drv;
	CVegetableManager Mgr;
	CVegetableClipBlock* Clip;
	CVegetableSortBlock* Sort;
	std::vector<CVegetableInstanceGroup*> Igs;
};

} // namespace

TEST_F(VegetableLighting, BudgetFollowsTimeFrequencyAndWholeInstances)
{
	CVegetableShape lit = makeVegetableQuad(true, false, false, false);
	CVegetableInstanceGroup* ig = group(lit, 2500);
	ASSERT_EQ(Mgr.getLightUpdateTotalVertices(), 10000u);
	const uint32 pass = VX3D_VEGETABLE_RDRPASS_LIGHTED;
	Mgr.setUpdateLightingFrequency(1.f);
	Mgr.setUpdateLightingTime(5.);
	Mgr.updateLighting();
	// Setting the light stores it but rewrites no vertex, so red 199 marks exactly what later
	// updates have touched.
	newLight();
	// The first call only takes the clock.
	EXPECT_EQ(countRed(ig, pass, 199), 0u);

	// 16 ms: 160 vertices, 40 instances.
	Mgr.setUpdateLightingTime(5.016);
	Mgr.updateLighting();
	EXPECT_EQ(countRed(ig, pass, 199), 160u);
	// 17 ms more: 170 vertices, so 43 whole instances; the excess is owed.
	Mgr.setUpdateLightingTime(5.033);
	Mgr.updateLighting();
	EXPECT_EQ(countRed(ig, pass, 199), 332u);
	// 170 - 172 = -2. Times such as 5.033 have no exact binary form, hence the tolerance.
	EXPECT_NEAR(Mgr.getLightUpdateBudget(), -2.f, 0.01f);
	EXPECT_EQ(color(ig, pass, 331), CRGBA(199, 99, 49, 7));
	// Vertex 332 is the first one not reached and still has the default light's red of 150, stored
	// as 149.
	EXPECT_EQ(color(ig, pass, 332).R, 255 * 150 >> 8);

	// A long pause relights everything once, no more.
	Mgr.setUpdateLightingTime(1000.);
	Mgr.updateLighting();
	EXPECT_EQ(countRed(ig, pass, 199), 10000u);
	EXPECT_LE(Mgr.getLightUpdateBudget(), 0.f);
	// The walk may overspend by less than one instance of 4 vertices, so the debt stays above -4.
	EXPECT_GT(Mgr.getLightUpdateBudget(), -4.f);

	// Frequency 0: time brings nothing; a full relight still works.
	Mgr.setUpdateLightingFrequency(-1.f);
	Mgr.setDirectionalLight(CRGBA(10, 10, 10), CRGBA(100, 100, 100), CVector(0, 1, -1));
	Mgr.setUpdateLightingTime(2000.);
	Mgr.updateLighting();
	EXPECT_EQ(countRed(ig, pass, 99), 0u);
	Mgr.updateLightingAll();
	EXPECT_EQ(countRed(ig, pass, 99), 10000u);
}

TEST_F(VegetableLighting, DeletingTheWalksGroupMovesItToTheNextFirstInstance)
{
	CVegetableShape lit = makeVegetableQuad(true, false, false, false);
	CVegetableInstanceGroup* a = group(lit, 3);
	CVegetableInstanceGroup* b = group(lit, 3);
	ASSERT_EQ(Mgr.getULRootIg(), a);
	const uint32 pass = VX3D_VEGETABLE_RDRPASS_LIGHTED;
	Mgr.setUpdateLightingFrequency(1.f);
	Mgr.setUpdateLightingTime(0.);
	Mgr.updateLighting();
	// 3 of 24 vertices: the walk stops after a's first instance, owing 1.
	Mgr.setUpdateLightingTime(0.125);
	Mgr.updateLighting();
	ASSERT_EQ(Mgr.getULRootIg(), a);

	deleteGroup(a);
	EXPECT_EQ(Mgr.getULRootIg(), b);
	// Changed only after the deletion, so red 199 in b comes from the walk that continues there.
	newLight();
	// -1 + 0.5 x 12 = 5: b's instances 0 and 1.
	Mgr.setUpdateLightingTime(0.625);
	Mgr.updateLighting();
	for (uint32 v = 0; v < 12; ++v)
		EXPECT_EQ(color(b, pass, v).R == 199, v < 8) << v;
}

TEST_F(VegetableLighting, PrecomputedColoursAreRewrittenLikeAdded)
{
	// Normals (0, -1, 0); lit on the processor, drawn by an unlit pass.
	CVegetableShape pre = makeVegetableQuad(true, true, false, false);
	CVegetableShape best = makeVegetableQuad(true, true, true, false, true);
	CVegetableInstanceGroup* ig = group(pre, 2);
	CVegetableInstanceGroup* ig2 = group(best, 1);
	// Takes the expected colour from the static functions, which the last test checks against
	// fixed numbers. It reads the manager's light when called, so it must run after newLight().
	auto expected = [&](bool bestSided)
	{
		CRGBA primary(199, 99, 49, 7);
		CRGBA secondary(4, 4, 4, 9); // 127 x 10 >> 8
		const CRGBA none[2] = {CRGBA(0, 0, 0), CRGBA(0, 0, 0)};
		CRGBA c;
		if (bestSided)
			CVegetableManager::computeVertexLightingBestSided(CVector(0, -1, 0), Mgr.getDirectionalLight(), primary,
			                                                  secondary, CVegetableLightInfo(), none, &c);
		else
			CVegetableManager::computeVertexLighting(CVector(0, -1, 0), Mgr.getDirectionalLight(), primary, secondary,
			                                         CVegetableLightInfo(), none, &c);
		return c;
	};
	newLight();
	Mgr.updateLightingAll();
	// Vertex 5 belongs to the second instance, so the walk is seen to go past the first.
	EXPECT_EQ(color(ig, VX3D_VEGETABLE_RDRPASS_UNLIT, 5), expected(false));
	EXPECT_EQ(color(ig2, VX3D_VEGETABLE_RDRPASS_UNLIT_2SIDED, 0), expected(true));
	// These normals face the light (0, 1, -1): more than the ambient.
	EXPECT_GT(expected(false).R, 4);
}

TEST_F(VegetableLighting, RingOfVertexlessInstancesEndsTheWalk)
{
	CVegetableShape lit = makeVegetableQuad(true, false, false, false);
	group(lit, 1);
	// Each group brings 4 vertices to the total, hence the 8 owed below.
	group(lit, 1);
	// The shape loses its vertices after it was added: the ring owes 8 and can spend nothing.
	lit.VB.setNumVertices(0);
	// Has to return after one trip round the ring, although the budget never falls to zero. A walk
	// that waited only for the budget would not end.
	Mgr.updateLightingAll();
	EXPECT_EQ(Mgr.getLightUpdateBudget(), 8.f);
}

TEST(VegetableVertexLighting, SunPointLightsAndSides)
{
	// Directions point the way the light travels, so a normal of (0, 0, 1) faces this sun fully.
	const CVector down(0, 0, -1);
	const CRGBA primary(200, 100, 50, 7);
	const CRGBA secondary(10, 20, 30, 9);
	const CRGBA lights[2] = {CRGBA(40, 40, 40), CRGBA(255, 255, 255)};
	CVegetableLightInfo none;
	CVegetableLightInfo one;
	one.NumLights = 1;
	one.Direction[0] = CVector(1, 0, 0);
	// Would light the same normals, but a group of one light never reads it.
	one.Direction[1] = CVector(1, 0, 0);
	// Both lights shine along the normal and so reach only the back face. There 210 + 40 + 255
	// saturates to 255.
	CVegetableLightInfo twoAway;
	twoAway.NumLights = 2;
	twoAway.Direction[0] = twoAway.Direction[1] = down;
	const float h = 0.5f;
	// Lit colour is primary times the sun's cosine, plus secondary, plus the point lights; alpha
	// comes from primary. Halfway towards the sun, red is 200 x 0.5 + 10 = 110. BestSided is the
	// brighter of the two faces.
	struct
	{
		const char* Name;
		CVector Normal;
		const CVegetableLightInfo* Info;
		CRGBA OneSided;
		CRGBA BestSided;
	} cases[] = {
	    {"facing the sun", CVector(0, 0, 1), &none, CRGBA(210, 120, 80, 7), CRGBA(210, 120, 80, 7)},
	    {"away from the sun", CVector(0, 0, -1), &none, CRGBA(10, 20, 30, 7), CRGBA(210, 120, 80, 7)},
	    {"away from sun and lights", CVector(0, 0, -1), &twoAway, CRGBA(10, 20, 30, 7), CRGBA(255, 255, 255, 7)},
	    {"half towards the sun", CVector(std::sqrt(1 - h * h), 0, h), &none, CRGBA(110, 70, 55, 7),
	     CRGBA(110, 70, 55, 7)},
	    {"one point light", CVector(-1, 0, 0), &one, CRGBA(50, 60, 70, 7), CRGBA(50, 60, 70, 7)},
	};
	for (const auto& c : cases)
	{
		CRGBA got;
		CVegetableManager::computeVertexLighting(c.Normal, down, primary, secondary, *c.Info, lights, &got);
		EXPECT_EQ(got, c.OneSided) << c.Name;
		CVegetableManager::computeVertexLightingBestSided(c.Normal, down, primary, secondary, *c.Info, lights, &got);
		EXPECT_EQ(got, c.BestSided) << c.Name;
		// Best-sided lights both faces alike.
		CRGBA back;
		CVegetableManager::computeVertexLightingBestSided(-c.Normal, down, primary, secondary, *c.Info, lights, &back);
		EXPECT_EQ(back, got) << c.Name;
	}
	// Channels saturate.
	CRGBA got;
	// 250 + 10 would be 260 and must stop at 255 instead of wrapping to 4.
	CVegetableManager::computeVertexLighting(CVector(0, 0, 1), down, CRGBA(250, 250, 250, 1), CRGBA(10, 10, 10, 2),
	                                         none, lights, &got);
	EXPECT_EQ(got, CRGBA(255, 255, 255, 1));
}
