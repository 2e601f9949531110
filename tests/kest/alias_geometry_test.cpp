/*
 * Checks how an alias number is split into a static part for a file and a dynamic part for a
 * primitive, how a document hands out and takes back the dynamic numbers, and the zone geometry.
 * Aliases find their configuration and document through the single CKestContext, so CAliasFixture
 * makes both current before any alias is linked. A number is taken when an alias joins the
 * document's tree and given back when it leaves. The geometry tests need neither configuration nor
 * document.
 */
#include <gtest/gtest.h>

#include <limits>

#include "kest_test_support.h"
#include "vyx/kest/kest_config.h"
#include "vyx/kest/primitive_file.h"

using namespace VXKEST;
using namespace VXKESTTEST;

namespace
{
// A document of a configuration with D dynamic bits, current while it lives.
struct CAliasFixture
{
	// A count of 32 is the default and is not set again, because updateDynamicAliasBitCount takes
	// only a smaller one. The configuration is made current before the document is created.
	explicit CAliasFixture(uint32 bits)
	{
		if (bits < 32)
			Config.updateDynamicAliasBitCount(bits);
		CKestContext::instance().CurrentKestConfig = &Config;
		Doc = new CPrimitives;
		CKestContext::instance().CurrentPrimitive = Doc;
	}
	~CAliasFixture()
	{
		// The document goes first, while the context still points to it and its configuration,
		// since its aliases give their numbers back as they are destroyed.
		delete Doc;
		CKestContext::instance().CurrentPrimitive = nullptr;
		CKestContext::instance().CurrentKestConfig = nullptr;
	}
	// The alias is put in its carrier before the carrier joins the root, so it is numbered when
	// the whole branch is linked. The tree owns both nodes; the pointer returned is for looking
	// only.
	CPrimAlias* addAlias()
	{
		CPrimNode* carrier = new CPrimNode;
		CPrimAlias* alias = new CPrimAlias;
		carrier->addChild(alias);
		Doc->RootNode->addChild(carrier);
		return alias;
	}
	CKestConfig Config;
	CPrimitives* Doc;
};
} // namespace

TEST(KestAlias, Layout)
{
	VXTEST::CTextLogCapture log;
	CKestConfig config;
	// By default the 32 bits are dynamic and none are static, so a static part is dropped: parsing
	// "(A:9:305419896)" loses the 9, and file number 7 is clipped to 0.
	EXPECT_EQ(config.getDynamicAliasMask(), 0xFFFFFFFFu);
	EXPECT_EQ(config.getStaticAliasMask(), 0u);
	EXPECT_EQ(config.getStaticAliasFieldMask(), 0u);
	EXPECT_EQ(config.buildAlias(0, 0x12345678), 0x12345678u);
	EXPECT_EQ(config.formatAlias(0x12345678), "(A:0:305419896)");
	EXPECT_EQ(config.parseAlias("(A:9:305419896)"), 0x12345678u);
	config.registerFileToStaticAliasTranslation("seven", 7);
	EXPECT_EQ(config.getStaticAliasOfFile("seven"), 0u);
	EXPECT_TRUE(log.contains("is outside the mask 0x0, the staticPart will be clipped to 0x0(0)"));

	CKestConfig d20;
	d20.updateDynamicAliasBitCount(20);
	EXPECT_EQ(d20.getDynamicAliasMask(), 0x000FFFFFu);
	EXPECT_EQ(d20.getStaticAliasMask(), 0xFFF00000u);
	// With 20 dynamic bits the static part is shifted by 20: 3 becomes 0x00300000, and adding 5
	// gives 0x00300005. Twelve bits remain for the static part, so 0x1000 does not fit and is
	// clipped to 0.
	EXPECT_EQ(d20.buildAlias(3, 5), 0x00300005u);
	EXPECT_EQ(d20.formatAlias(0x00300005), "(A:3:5)");
	EXPECT_EQ(d20.parseAlias("(A:3:5)"), 0x00300005u);
	EXPECT_EQ(d20.parseAlias("garbage"), 0u);
	log.clear();
	EXPECT_EQ(d20.buildAlias(0x1000, 1), 1u);
	EXPECT_TRUE(log.contains("CKestConfig::buildAlias: staticPart 0x1000 is outside the mask 0xfff"));

	// Moving the split keeps every full alias; a count that does not shrink changes nothing.
	VXTEST::CAssertCounter asserts;
	d20.registerFileToStaticAliasTranslation("a", 3);
	// Two files may not share a static number. The second one raises the assertion and the first
	// keeps the number.
	d20.registerFileToStaticAliasTranslation("b", 3);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(d20.findFileForStaticAlias(3), "a");
	// Four bits move from the dynamic to the static side, so 3 becomes 3 * 16 = 48, and 48 shifted
	// by 16 is still 0x00300000.
	d20.updateDynamicAliasBitCount(16);
	EXPECT_EQ(d20.getStaticAliasOfFile("a"), 48u);
	EXPECT_EQ(d20.buildAlias(48, 5), 0x00300005u);
	log.clear();
	d20.updateDynamicAliasBitCount(16);
	EXPECT_TRUE(log.contains("New bit count must be less than previous"));
	EXPECT_EQ(d20.getDynamicAliasBits(), 16u);
	d20.updateDynamicAliasBitCount(0);
	EXPECT_EQ(d20.getDynamicAliasMask(), 0u);
	EXPECT_EQ(d20.getStaticAliasOfFile("a"), 0x00300000u);
}

TEST(KestAlias, GenerationForceAndCopies)
{
	CAliasFixture f(20);
	CPrimAlias *a1 = f.addAlias(), *a2 = f.addAlias(), *a3 = f.addAlias();
	EXPECT_EQ(a1->getDynamicAlias(), 1u);
	EXPECT_EQ(a2->getDynamicAlias(), 2u);
	EXPECT_EQ(a3->getDynamicAlias(), 3u);
	f.Doc->setStaticAliasPart(3);
	EXPECT_EQ(a2->getFullAlias(), 0x00300002u);

	// forceAlias: the old entry goes, the previous owner gets a new number.
	f.Doc->forceAlias(a1, 2);
	EXPECT_EQ(a1->getDynamicAlias(), 2u);
	EXPECT_EQ(a2->getDynamicAlias(), 4u);
	EXPECT_EQ(f.Doc->getAliasInUse().count(1), 0u);
	EXPECT_EQ(f.Doc->getAliasInUse().size(), 3u);

	// A copied document keeps the three numbers, owned by the copies.
	CPrimitives copy(*f.Doc);
	ASSERT_EQ(copy.getAliasInUse().size(), 3u);
	for (const auto& entry : copy.getAliasInUse())
	{
		// The copies own the entries in the new table; the original keeps its own under the same
		// numbers.
		EXPECT_EQ(entry.second->getContainer(), &copy);
		EXPECT_EQ(entry.second->getDynamicAlias(), entry.first);
		EXPECT_EQ(f.Doc->getAliasInUse().count(entry.first), 1u);
	}
	// Assigning over a document destroys its tree first: the table holds only the new aliases.
	copy = *f.Doc;
	EXPECT_EQ(copy.getAliasInUse().size(), 3u);

	// Unlinking releases; relinking asks for the same number.
	IPrimitive* carrier = a3->getParent();
	// Unlinking takes the alias out of the tree without deleting it, so a3 can be added again and
	// still remembers its number.
	ASSERT_TRUE(carrier->unlinkChild(a3));
	EXPECT_EQ(f.Doc->getAliasInUse().count(3), 0u);
	carrier->addChild(a3);
	EXPECT_EQ(a3->getDynamicAlias(), 3u);
	std::map<uint32, IPrimitive*> list;
	f.Doc->buildPrimitiveWithAliasList(list);
	// The list is keyed by the full alias and leads to the parent carrying the alias, not to the
	// alias primitive itself.
	EXPECT_EQ(list.at(0x00300003), carrier);

	// Destroying a document empties its table through its alias primitives.
	delete f.Doc;
	// The fixture deletes Doc at the end, so it is given a new document here.
	f.Doc = new CPrimitives;
	EXPECT_TRUE(f.Doc->getAliasInUse().empty());
}

TEST(KestAlias, FullMaskNeverLoops)
{
	VXTEST::CTextLogCapture log;
	// With 0 bits the number 0 is the single one there is; with 2 bits there are four. Either way
	// the four aliases below use up the mask.
	for (uint32 bits : {0u, 2u})
	{
		CAliasFixture f(bits);
		std::vector<CPrimAlias*> aliases;
		for (int i = 0; i < 4; ++i)
			aliases.push_back(f.addAlias());
		if (bits == 2)
		{
			// mask 3: 1, 2, 3, then the wrap to 0.
			EXPECT_EQ(aliases[3]->getDynamicAlias(), 0u);
		}
		// Created after the four aliases, so it counts nothing but what the extra one raises.
		VXTEST::CAssertCounter asserts;
		log.clear();
		CPrimAlias* extra = f.addAlias();
		EXPECT_EQ(extra->getDynamicAlias(), 0u);
		EXPECT_GE(asserts.count(), 1u);
		EXPECT_TRUE(log.contains("every alias inside the mask"));
		EXPECT_EQ(f.Doc->getAliasInUse().size(), bits == 0 ? 1u : 4u);
		// Relinking the branch of the alias numbered 0 keeps its single entry.
		IPrimitive* carrier = aliases[bits == 0 ? 0 : 3]->getParent();
		ASSERT_TRUE(f.Doc->RootNode->unlinkChild(carrier));
		const size_t before = f.Doc->getAliasInUse().size();
		f.Doc->RootNode->addChild(carrier);
		// addChild has linked the branch already. Linking it a second time must not add an entry
		// or take the number for another alias.
		f.Doc->RootNode->linkBranch();
		EXPECT_EQ(f.Doc->getAliasInUse().size(), before + 1);
		EXPECT_EQ(f.Doc->getAliasInUse().at(0), aliases[bits == 0 ? 0 : 3]);
	}

	// Without configuration nothing is changed or dereferenced.
	CKestContext::instance().CurrentKestConfig = nullptr;
	CPrimitives bare;
	CKestContext::instance().CurrentPrimitive = &bare;
	CPrimNode* carrier = new CPrimNode;
	carrier->addChild(new CPrimAlias);
	bare.RootNode->addChild(carrier);
	EXPECT_TRUE(bare.getAliasInUse().empty());
	EXPECT_EQ(bare.findPrimitiveByFullAlias(0), nullptr);
	CKestContext::instance().CurrentPrimitive = nullptr;
	// An alias outside any document has neither number nor table; reading it gives 0 and
	// regenAlias has to return without effect.
	CPrimAlias loose;
	EXPECT_EQ(loose.getFullAlias(), 0u);
	loose.regenAlias();
}

TEST(KestGeometry, UnitSquare)
{
	using VXMISC::CVector;
	const std::vector<CPrimVertex> square = {CPrimVertex(0, 0, 0), CPrimVertex(1, 0, 0), CPrimVertex(1, 1, 0),
	                                         CPrimVertex(0, 1, 0)};
	float distance;
	CVector nearest;
	EXPECT_TRUE(CPrimZone::contains(CVector(0.5f, 0.5f, 0), square, distance, nearest, false));
	EXPECT_EQ(distance, 0.5f);
	EXPECT_FALSE(CPrimZone::contains(CVector(2, 0.5f, 0), square, distance, nearest, false));
	EXPECT_EQ(distance, 1.f);
	EXPECT_EQ(nearest, CVector(1, 0.5f, 0));
	// A point on the left side counts as inside and one on the right side as outside, so two zones
	// sharing a side do not both claim it.
	EXPECT_TRUE(CPrimZone::contains(CVector(0, 0.5f, 0), square));
	EXPECT_FALSE(CPrimZone::contains(CVector(1, 0.5f, 0), square));
	// Height is ignored when deciding whether a point is inside.
	EXPECT_TRUE(CPrimZone::contains(CVector(0.5f, 0.5f, 9), square));
	// With the last argument true the points are an open line, which has no inside, while the
	// distance is still measured.
	EXPECT_FALSE(CPrimZone::contains(CVector(0.5f, 0.5f, 0), square, distance, nearest, true));
	EXPECT_EQ(distance, 0.5f);

	// Vertex parity: through a vertex counts once, a peak not at all, a valley twice.
	const std::vector<CVector> diamond = {CVector(0, -1, 0), CVector(1, 0, 0), CVector(0, 1, 0), CVector(-1, 0, 0)};
	EXPECT_TRUE(CPrimZone::contains(CVector(0, 0, 0), diamond));
	const std::vector<CVector> peak = {CVector(0, 0, 0), CVector(4, 0, 0), CVector(4, 2, 0), CVector(2, 1, 0),
	                                   CVector(0, 2, 0)};
	// On the row y = 1 the vertex (2, 1) has both edges above it and adds an even count. One side
	// is left to cross from (1, 1), which is inside, and none or two from (5, 1).
	EXPECT_TRUE(CPrimZone::contains(CVector(1, 1, 0), peak));
	EXPECT_FALSE(CPrimZone::contains(CVector(5, 1, 0), peak));

	// Few vertices: distances only.
	std::vector<CVector> two = {CVector(0, 0, 0), CVector(2, 0, 0)};
	EXPECT_FALSE(CPrimZone::contains(CVector(1, 1, 0), two, distance, nearest, false));
	EXPECT_EQ(distance, 1.f);
	std::vector<CVector> one = {CVector(3, 4, 0)};
	EXPECT_FALSE(CPrimZone::contains(CVector(0, 0, 0), one, distance, nearest, false));
	EXPECT_EQ(distance, 5.f);
	std::vector<CVector> none;
	// Without points there is no nearest one, and the distance is the largest float.
	EXPECT_FALSE(CPrimZone::contains(CVector(0, 0, 0), none, distance, nearest, false));
	EXPECT_EQ(distance, std::numeric_limits<float>::max());
	// A segment of no length is treated as a point. The result sqrt(9 + 16) = 5 also shows that
	// height counts in this distance.
	EXPECT_EQ(CPrimZone::distanceToSegment(CVector(0, 3, 4), CVector(0, 0, 0), CVector(0, 0, 0), nearest), 5.f);

	CPrimZone zone;
	EXPECT_EQ(zone.getCentroid(), CVector(0, 0, 0));
	// An empty zone has an infinite area, not 0, so it never compares as smaller than a real one.
	EXPECT_EQ(zone.getBoundingBoxArea(), std::numeric_limits<float>::infinity());
	zone.Points = square;
	EXPECT_EQ(zone.getCentroid(), CVector(0.5f, 0.5f, 0));
	EXPECT_EQ(zone.getBoundingBoxArea(), 1.f);
}
