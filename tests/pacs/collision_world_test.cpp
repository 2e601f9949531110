// The collision world of a list of instance groups.
#include <gtest/gtest.h>

#include "cmb_grid.h"
#include "pacs_test_logs.h"
#include "vyx/pacs/collision_world.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

// Returns a raw heap pointer. The tests put it in the build list and never delete it themselves.
CCollisionMeshBuild* room(const CVector& origin)
{
	auto* b = new CCollisionMeshBuild;
	VXTEST::CCmbGrid g;
	g.QuadsX = 2, g.QuadsY = 2, g.QuadSize = 2.f, g.Origin = origin;
	VXTEST::addCmbGrid(*b, g);
	return b;
}

struct CollisionWorld : VXTEST::PacsLogFixture
{
	CRetrieverBank* Bank = nullptr;
	CGlobalRetriever* World = nullptr;
	void TearDown() override
	{
		// The world goes before the bank it points to. Both pointers start null, so a test that
		// builds nothing still ends cleanly.
		delete World;
		delete Bank;
		PacsLogFixture::TearDown();
	}
};

} // namespace

TEST(CollisionWorldName, PrefixAndSuffixCutTheGroupName)
{
	struct Case
	{
		const char *Name, *Prefix, *Suffix, *Expected;
	};
	// "before" marks the cases where the prefix or suffix is missing and the output must stay
	// untouched. In the last row, cutting "ig_" leaves "_col_col". The empty result shows that the
	// name ends at the first "_col", not at the last.
	const Case cases[] = {
	    {"ig_house_col", "ig_", "_col", "house"}, {"ig_house_col", "ig_", "", "house_col"},
	    {"ig_house_col", "", "", "ig_house_col"}, {"ig_house", "ig_", "_col", "before"},
	    {"house_col", "ig_", "_col", "before"},   {"ig__col_col", "ig_", "_col", ""},
	};
	for (const Case& c : cases)
	{
		std::string ig = "before";
		takeInstanceGroupName(c.Name, c.Prefix, c.Suffix, ig);
		EXPECT_EQ(ig, c.Expected) << c.Name << " " << c.Prefix << " " << c.Suffix;
	}
}

TEST_F(CollisionWorld, EachGroupBecomesARetrieverPlacedWhereItStood)
{
	TCollisionMeshBuildList list = {{"ig_a_col", room(CVector(10, 20, 0))}, {"ig_b_col", room(CVector(-30, 5, 2))}};
	std::string ig;
	buildCollisionWorld(list, Bank, World, "", "", ig);
	EXPECT_TRUE(list.empty());
	// Empty affixes accept each name whole, so the last group in the list decides the result.
	EXPECT_EQ(ig, "ig_b_col");
	ASSERT_NE(Bank, nullptr);
	ASSERT_NE(World, nullptr);
	EXPECT_TRUE(Bank->_AllInMemory);
	ASSERT_EQ(Bank->size(), 2u);
	EXPECT_EQ(Bank->_Retrievers[0]._Identifier, "ig_a_col");
	EXPECT_TRUE(Bank->isLoaded(1));
	ASSERT_EQ(World->getInstances().size(), 2u);
	EXPECT_EQ(World->getRetrieverBank(), Bank);

	// The rooms are found where they were built.
	const UGlobalPos a = World->retrievePosition(CVector(12, 22, 0));
	// The point lies 2 units in from the first room's origin (10, 20) on both axes.
	EXPECT_EQ(a.InstanceId, 0);
	EXPECT_NEAR(World->getGlobalPosition(a).x, 12.f, 1e-3);
	const UGlobalPos b = World->retrievePosition(CVector(-27, 8, 2));
	EXPECT_EQ(b.InstanceId, 1);
	EXPECT_EQ(World->getIdentifier(b), "ig_b_col");
	EXPECT_NEAR(World->getGlobalPosition(b).z, 2.f, 1e-3);
}

TEST_F(CollisionWorld, AGroupThatDoesNotLinkIsLeftOut)
{
	CCollisionMeshBuild* bad = room(CVector::Zero);
	// Repeating face 0 claims the same edges a second time, which is what makes the linking fail.
	bad->Faces.push_back(bad->Faces[0]);
	TCollisionMeshBuildList list = {{"ig_bad_col", bad}, {"ig_good_col", room(CVector(10, 0, 0))}};
	std::string ig;
	buildCollisionWorld(list, Bank, World, "ig_", "_col", ig);
	EXPECT_EQ(ig, "good");
	// The refused group leaves no gap: the good one takes slot 0 of the bank.
	ASSERT_EQ(Bank->size(), 1u);
	EXPECT_EQ(Bank->_Retrievers[0]._Identifier, "ig_good_col");
	EXPECT_EQ(World->getInstances().size(), 1u);
	EXPECT_TRUE(has(Warnings, "The collision group 'ig_bad_col' is left out of the collision world:"));
	EXPECT_TRUE(has(Warnings, "[left face already found]"));
}

TEST_F(CollisionWorld, AnEmptyListCreatesNothing)
{
	TCollisionMeshBuildList list;
	std::string ig = "old";
	// A bogus non-null value proves that the call itself writes null. If it stayed, TearDown would
	// delete it.
	Bank = reinterpret_cast<CRetrieverBank*>(1);
	buildCollisionWorld(list, Bank, World, "", "", ig);
	EXPECT_EQ(Bank, nullptr);
	EXPECT_EQ(World, nullptr);
	EXPECT_EQ(ig, "");
}
