// Retriever instances, the world of instances, its file and the bank's loads.
#include <gtest/gtest.h>

#include <cstdio>

#include "block_retriever.h"
#include "pacs_test_logs.h"
#include "test_support.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/pacs/global_retriever.h"
#include "vyx/pacs/pacs_error.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

CLocalRetriever blockRetriever(const std::string& id, bool interior = false)
{
	VXTEST::CBlockLayout l;
	l.Interior = interior;
	CLocalRetriever lr;
	VXTEST::buildBlockRetriever(lr, l);
	lr.setIdentifier(id);
	return lr;
}

struct World : VXTEST::PacsLogFixture
{
	CRetrieverBank Bank;
	void SetUp() override
	{
		// The override hides the base version, so it has to be called by hand. The block then
		// takes slot 0, the retriever id the tests use.
		PacsLogFixture::SetUp();
		Bank.addRetriever(blockRetriever("block"));
	}
};

// Both arguments are non-const references because the same serial call writes or reads, depending
// on the direction of the stream.
template <class T> void roundTrip(T& in, T& out)
{
	CMemStream s;
	s.serial(in);
	CMemStream r(true);
	r.fillFrom(s.buffer(), s.length());
	r.serial(out);
}

} // namespace

TEST(RetrieverInstance, FramesTurnByQuarterTurns)
{
	CRetrieverInstance inst;
	inst._Origin = CVector(10, 20, 0);
	inst._Orientation = 1;
	// One quarter turn takes (1,0) to (0,1), and adding the origin (10,20) gives (10,21).
	EXPECT_EQ(inst.getGlobalPosition(CVector(1, 0, 0)), CVector(10, 21, 0));
	EXPECT_EQ(inst.getLocalPosition(CVector(10, 21, 0)), CVector(1, 0, 0));
	for (uint8 o = 0; o < 4; ++o)
	{
		inst._Orientation = o;
		const CVector l(1.5f, -2.f, 3.f);
		// Exact equality is fair here: quarter turns only swap and negate coordinates, and these
		// values add to the origin without rounding.
		EXPECT_EQ(inst.getLocalPosition(inst.getGlobalPosition(l)), l) << int(o);
		const CDoubleVector d = inst.getDoubleGlobalPosition(l);
		EXPECT_EQ(inst.getLocalPosition(d), l) << int(o);
	}
}

TEST(RetrieverInstance, MakePlacesTheBox)
{
	CLocalRetriever lr;
	CAABBox box;
	box.setCenter(CVector(2, 0, 0));
	box.setHalfSize(CVector(4, 1, 1));
	lr.setBBox(box);
	CRetrieverInstance inst;
	inst.make(0, 0, lr, 5, CVector(100, 0, 0));
	// Orientation wraps modulo 4, so 5 becomes 1.
	EXPECT_EQ(inst._Orientation, 1);
	// The expected centre is the local one shifted by the origin, 2 + 100 = 102, without a turn.
	// Only the half sizes show the quarter turn, with x and y swapped.
	EXPECT_EQ(inst._Bounds.getCenter(), CVector(102, 0, 0));
	EXPECT_EQ(inst._Bounds.getHalfSize(), CVector(1, 4, 1));
	// The instance already holds id 0, so making it again as instance 1 is refused.
	EXPECT_THROW(inst.make(1, 0, lr, 0, CVector::Zero), EPacsError);
}

TEST(RetrieverInstance, BorderChainsLinkWithinATenth)
{
	const std::vector<CLocalRetriever> bank{blockRetriever("a")};
	// The two gaps lie on either side of the linking limit: at 0.04 one chain pair joins, at 0.06
	// none does.
	for (float gap : {0.04f, 0.06f})
	{
		CRetrieverInstance a, b;
		a.make(0, 0, bank[0], 0, CVector::Zero);
		b.make(1, 0, bank[0], 0, CVector(4 + gap, 0, 0));
		a.link(b, bank);
		b.link(a, bank);
		size_t linked = 0;
		for (const CBorderChainLink& l : a._BorderChainLinks)
			if (!l.isUnset())
			{
				++linked;
				EXPECT_EQ(l.Instance, 1);
				// BorderChainIndex points into the other instance's link list, so following it
				// must lead back to instance 0.
				const CBorderChainLink& back = b._BorderChainLinks[l.BorderChainIndex];
				EXPECT_EQ(back.Instance, 0);
			}
		EXPECT_EQ(linked, gap < 0.05f ? 1u : 0u) << gap;
		// Neighbours are recorded at both gaps. Being a neighbour does not require a linked chain.
		EXPECT_EQ(a._Neighbors, std::vector<sint32>{1});
		EXPECT_EQ(b._Neighbors, std::vector<sint32>{0});
	}
}

TEST(RetrieverInstance, UnlinkingForgetsOneInstanceOrAll)
{
	CRetrieverInstance inst;
	inst._InstanceId = 3;
	// Id 7 is listed twice to show that each copy goes, while the unrelated 3 stays.
	inst._Neighbors = {7, 3, 7};
	CBorderChainLink l;
	l.Instance = 7, l.SurfaceId = 0;
	inst._BorderChainLinks = {l};
	inst.unlinkFrom(7);
	EXPECT_EQ(inst._Neighbors, std::vector<sint32>{3});
	EXPECT_TRUE(inst._BorderChainLinks[0].isUnset());

	// -1 entries left by resetLinks are skipped by unlink.
	std::vector<CRetrieverInstance> all(2);
	all[0]._InstanceId = 0, all[1]._InstanceId = 1;
	all[0]._Neighbors = {1, -1};
	all[1]._Neighbors = {0};
	all[0].unlink(all);
	// An instance that unlinks itself keeps the length of its list and overwrites the entries with
	// -1. Its neighbour erases the entry instead. Code that walks the neighbours must therefore
	// skip -1 before using it as an index.
	EXPECT_EQ(all[0]._Neighbors, (std::vector<sint32>{-1, -1}));
	EXPECT_TRUE(all[1]._Neighbors.empty());
}

TEST_F(World, RetrievalListsTheSurfacesUnderThePoint)
{
	CRetrieverInstance inst;
	inst.make(0, 0, Bank._Retrievers[0], 0, CVector::Zero);
	CCollisionScratch scratch;
	// The answer comes back in the scratch candidates. A point left of x = 0 misses the block, and
	// one just right of it finds the single surface.
	inst.retrievePosition(CVector(-0.5f, 2, 0), Bank._Retrievers[0], scratch);
	EXPECT_TRUE(scratch.Candidates.empty());
	inst.retrievePosition(CVector(0.0009f, 2, 0), Bank._Retrievers[0], scratch);
	ASSERT_EQ(scratch.Candidates.size(), 1u);
	EXPECT_EQ(scratch.Candidates[0].Distance, 1.f);
}

TEST(RetrieverInstance, FileRoundTripsAndOldVersionsReadWithoutKind)
{
	CRetrieverInstance inst;
	inst._InstanceId = 2, inst._RetrieverId = 1, inst._Orientation = 3, inst._Origin = CVector(1, 2, 3);
	inst._Neighbors = {0, 1};
	inst._BorderChainLinks.resize(2);
	inst._BorderChainLinks[1].Instance = 0;
	inst._Kind = CRetrieverInstance::Interior;
	inst._SurfaceNodes.resize(3);
	CRetrieverInstance r;
	roundTrip(inst, r);
	EXPECT_EQ(r._InstanceId, 2);
	EXPECT_EQ(r._Orientation, 3);
	EXPECT_EQ(r._Neighbors, inst._Neighbors);
	EXPECT_EQ(r._BorderChainLinks[1].Instance, 0);
	EXPECT_EQ(r._Kind, CRetrieverInstance::Interior);
	EXPECT_EQ(r._SurfaceNodes.size(), 3u);
	// Only the number of surface nodes is stored, so the nodes come back with an unset parent.
	EXPECT_EQ(r._SurfaceNodes[0].Parent.Instance, -1);
	// A kind this file does not know reads as a landscape instance.
	inst._Kind = CRetrieverInstance::EType(7);
	// The target still holds Interior from the first trip, so Landscape can only come from this
	// read.
	roundTrip(inst, r);
	EXPECT_EQ(r._Kind, CRetrieverInstance::Landscape);

	// Version 0 ends after the surface node count.
	CMemStream s;
	// The record is written by hand, field by field. The order and the width of each variable are
	// the file layout: changing a type here, such as the uint16 node count, would shift what the
	// reader sees.
	uint8 version = 0;
	sint32 id = 0, rid = 0;
	uint8 orientation = 0;
	CVector origin;
	std::vector<sint32> neighbours;
	std::vector<CBorderChainLink> links;
	CAABBox box;
	uint16 nodes = 0;
	s.serial(version);
	s.serial(id, rid, orientation, origin);
	s.serialCont(neighbours);
	s.serialCont(links);
	s.serial(box, nodes);
	CMemStream in(true);
	in.fillFrom(s.buffer(), s.length());
	CRetrieverInstance old;
	in.serial(old);
	// The old record carries neither a kind nor an edge quad, so both must end up at their
	// defaults.
	EXPECT_EQ(old._Kind, CRetrieverInstance::Landscape);
	EXPECT_TRUE(old._EdgeQuad._EdgeEntries.empty());
}

TEST_F(World, ZeroExtentInstancesWaitForTheGridRebuild)
{
	// This retriever counts as loaded but has no box, so its instances have zero extent.
	CLocalRetriever flat;
	flat.setIdentifier("flat");
	flat.setLoaded(true);
	Bank.addRetriever(flat);
	CGlobalRetriever world(nullptr);
	world.resetWorld();
	// The world was created without a bank, so one must be set before makeInstance can look up
	// retriever 0.
	world.setRetrieverBank(&Bank);
	world.makeInstance(0, 0, CVector(100, 0, 0));
	EXPECT_EQ(world._WorldBox.getCenter(), world._Instances[0]._Bounds.getCenter());
	CRetrieverInstance& f = world.makeInstance(1, 0, CVector(500, 500, 0));
	EXPECT_EQ(f._InstanceId, 1);
	CAABBox around;
	around.setCenter(CVector(500, 500, 0));
	around.setHalfSize(CVector(1, 1, 1));
	world.selectInstances(around, world._Scratch);
	// The instance exists but is not in the grid yet, so a box right around it finds nothing until
	// the rebuild.
	EXPECT_TRUE(world._Scratch.SelectedInstances.empty());
	world.rebuildInstanceGrid();
	world.selectInstances(around, world._Scratch);
	EXPECT_EQ(world._Scratch.SelectedInstances, std::vector<uint32>{1});
	// The block starts at 100 and is 4 wide. The flat instance at 500 does not stretch the world
	// box.
	EXPECT_EQ(world._WorldBox.getMax().x, 104.f);
}

TEST_F(World, BuildInstanceLinksAndRemoveInstanceUnlinks)
{
	CGlobalRetriever world(&Bank);
	world.resetWorld();
	sint32 id = 5;
	EXPECT_FALSE(world.buildInstance("unknown", CDoubleVector(0, 0, 0), id));
	// A failed build overwrites the old 5 with -1, so the caller cannot mistake it for a valid id.
	EXPECT_EQ(id, -1);
	ASSERT_TRUE(world.buildInstance("block", CDoubleVector(0, 0, 0), id));
	EXPECT_EQ(id, 0);
	// The block is 4 wide, so an origin at x = 4 makes the two instances touch, and they become
	// neighbours without a separate linking call.
	ASSERT_TRUE(world.buildInstance("block", CDoubleVector(4, 0, 0), id));
	EXPECT_EQ(world._Instances[0]._Neighbors, std::vector<sint32>{1});
	ASSERT_EQ(world._Instances[1]._SurfaceNodes.size(), 1u);
	// Surface nodes hold world positions: the local centre moved by the instance origin.
	EXPECT_EQ(world._Instances[1]._SurfaceNodes[0].Position.x, 4.f + Bank._Retrievers[0]._Surfaces[0].Center.x);
	EXPECT_EQ(world.getLocalRetrieverId(UGlobalPos(1, ULocalPos())), 0);
	EXPECT_EQ(world.getIdentifier(UGlobalPos(1, ULocalPos())), "block");
	EXPECT_EQ(world.getIdentifier(UGlobalPos(-1, ULocalPos())), "");
	EXPECT_EQ(world.getGlobalPosition(UGlobalPos(1, ULocalPos(0, CVector(1, 1, 0)))), CVector(5, 1, 0));

	world.check();
	// check() reports only through warnings, so an empty log is the passing result.
	EXPECT_TRUE(Warnings.texts().empty());

	world.removeInstance(1);
	EXPECT_TRUE(world._Instances[0]._Neighbors.empty());
	world.removeInstance(-1);
	// With two instances, 2 is the first index past the end and -1 the first below the start. Both
	// are reported instead of used.
	world.removeInstance(2);
	EXPECT_TRUE(has(Warnings, "CGlobalRetriever::removeInstance(): Can't unlink instance -1, doesn't exist"));
	EXPECT_TRUE(has(Warnings, "Can't unlink instance 2, doesn't exist"));
	EXPECT_FALSE(world.reservedQuery(0, 0));
}

TEST_F(World, FileRoundTripsAndRefusesDamage)
{
	CGlobalRetriever world(&Bank);
	world.resetWorld();
	world.makeInstance(0, 0, CVector::Zero);
	world.makeInstance(0, 0, CVector(4, 0, 0));
	// The links must exist before writing, as the neighbours are compared after reading.
	world.makeAllLinks();
	CMemStream s;
	s.serial(world);

	CGlobalRetriever back(&Bank);
	CMemStream in(true);
	in.fillFrom(s.buffer(), s.length());
	in.serial(back);
	ASSERT_EQ(back._Instances.size(), 2u);
	EXPECT_EQ(back._Instances[1]._Origin, CVector(4, 0, 0));
	EXPECT_EQ(back._Instances[0]._Neighbors, std::vector<sint32>{1});
	EXPECT_EQ(back._WorldBox.getMax().x, world._WorldBox.getMax().x);
	// This box spans x from 5.5 to 6.5, inside the second block only. Finding it shows that the
	// grid works right after reading, with no rebuild by the caller.
	CAABBox box;
	box.setCenter(CVector(6, 2, 0));
	box.setHalfSize(CVector(0.5f, 0.5f, 0.5f));
	back.selectInstances(box, back._Scratch);
	EXPECT_EQ(back._Scratch.SelectedInstances, std::vector<uint32>{1});

	// Cut short; an instance id that is not its slot.
	std::vector<uint8> bytes(s.buffer(), s.buffer() + s.length());
	for (int damage = 0; damage < 2; ++damage)
	{
		std::vector<uint8> d = bytes;
		// In the second round, five bytes come before the first instance and its version byte sits
		// at 5. Index 6 is therefore the first byte of its id, which stops being 0 and no longer
		// matches its slot.
		if (damage == 0)
			d.resize(d.size() / 2);
		else
			d[1 + 4 + 1] = 9; // first instance: version byte, then its id
		CMemStream ds(true);
		ds.fillFrom(d.data(), uint32(d.size()));
		CGlobalRetriever x(&Bank);
		EXPECT_THROW(ds.serial(x), EStream) << damage;
	}
}

TEST_F(World, ReferencesOutOfTheWorldAreRefused)
{
	using Damage = void (*)(CRetrieverInstance&);
	// The world below holds instances 0 and 1, so 2 is the smallest missing index. As -1 is the
	// legal "none" value, -2 is the first one that is wrong below it.
	const struct
	{
		const char* What;
		Damage Spoil;
	} cases[] = {
	    {"neighbour past the last instance", [](CRetrieverInstance& i) { i._Neighbors.push_back(2); }},
	    {"neighbour below -1", [](CRetrieverInstance& i) { i._Neighbors.push_back(-2); }},
	    {"orientation past a three-quarter turn", [](CRetrieverInstance& i) { i._Orientation = 4; }},
	    {"retriever id below -1", [](CRetrieverInstance& i) { i._RetrieverId = -2; }},
	    {"border link to a missing instance",
	     [](CRetrieverInstance& i)
	     {
		     i._BorderChainLinks.resize(1);
		     i._BorderChainLinks[0].Instance = 2;
	     }},
	    {"edge entry inside a missing instance", [](CRetrieverInstance& i)
	     { i._EdgeQuad._EdgeEntries.resize(1), i._EdgeQuad._EdgeEntries[0].Interior.RetrieverInstanceId = 2; }},
	    {"edge entry outside a missing instance", [](CRetrieverInstance& i)
	     { i._EdgeQuad._EdgeEntries.resize(1), i._EdgeQuad._EdgeEntries[0].Exterior.RetrieverInstanceId = 2; }},
	};
	for (const auto& c : cases)
	{
		CGlobalRetriever world(&Bank);
		world.resetWorld();
		world.makeInstance(0, 0, CVector::Zero);
		world.makeInstance(0, 0, CVector(4, 0, 0));
		// The damage is done in memory before writing. The writer lets it through, and the refusal
		// comes from the reader.
		c.Spoil(world._Instances[1]);
		CMemStream s;
		s.serial(world);
		CMemStream in(true);
		in.fillFrom(s.buffer(), s.length());
		CGlobalRetriever back(&Bank);
		EXPECT_THROW(in.serial(back), EInvalidDataStream) << c.What;
	}
}

namespace
{

struct Loading : VXTEST::PacsLogFixture
{
	// Thirteen slots give ids 0 to 12. Only 3 and 12 get a block, and the others stay empty.
	CRetrieverBank Bank{"zone", 13};
	CLocalRetriever Source = blockRetriever("block");
	void SetUp() override
	{
		PacsLogFixture::SetUp();
		Bank._Retrievers[12] = blockRetriever("block");
		Bank._Retrievers[3] = blockRetriever("block");
	}
	// The file object closes when the function returns, so the bytes are complete before a load
	// starts. A failed ASSERT here leaves only this helper, not the test.
	void writeFile(uint32 id)
	{
		COFile f;
		ASSERT_TRUE(f.open(Bank.getRetrieverFileName(id)));
		f.serial(Source);
	}
	// Waits for the background reads to end but takes nothing in. Finished loaders stay listed
	// until a refresh or finishPendingLoads handles them.
	static void waitIdle(CGlobalRetriever& w)
	{
		for (CGlobalRetriever::CLrLoader& l : w._Loaders)
			while (!l.isDone())
				sleepMs(1);
	}
};

} // namespace

TEST_F(Loading, LoadersAreNamedAfterTheirFile)
{
	CGlobalRetriever::CLrLoader l(CVector::Zero);
	l.FileName = Bank.getRetrieverFileName(12);
	std::string name;
	l.getName(name);
	EXPECT_EQ(name, "LoadLR(zone_12.lr)");
}

TEST_F(Loading, RefreshQueuesOneLoadPerRetrieverAndTakesOneInPerCall)
{
	CGlobalRetriever world(&Bank);
	world.resetWorld();
	world.makeInstance(12, 0, CVector::Zero);
	world.makeInstance(12, 0, CVector(4, 0, 0));
	world.makeInstance(3, 0, CVector(0, 4, 0));
	world.makeInstance(5, 0, CVector(0, -4, 0)); // empty retriever, no box: not in the grid
	// Resetting comes after the instances are made: they keep the boxes they got from the loaded
	// blocks, so the refresh can still find them around the origin.
	Bank._Retrievers[12].reset();
	Bank._Retrievers[3].reset();
	writeFile(12);
	writeFile(3);

	world.refreshLrAround(CVector::Zero, 50.f);
	// Two instances share retriever 12, so three instances in range need only two loads. Retriever
	// 5 has no box and is never asked for.
	ASSERT_EQ(world._Loaders.size(), 2u);
	EXPECT_EQ(world._Loaders.front().RetrieverId, 3u);
	// Ids that are already queued must not be queued again, whether their load has ended or not.
	world.refreshLrAround(CVector::Zero, 50.f);
	waitIdle(world);
	EXPECT_LE(world._Loaders.size(), 2u);
	// However fast the loads end, each call takes one finished load in, never more.
	for (size_t before = world._Loaders.size(); before > 0; before = world._Loaders.size())
	{
		waitIdle(world);
		world.refreshLrAround(CVector::Zero, 50.f);
		EXPECT_EQ(world._Loaders.size() + 1, before);
	}
	EXPECT_TRUE(Bank.isLoaded(12) && Bank.isLoaded(3));
	EXPECT_EQ(Bank._LoadedIds, (std::set<uint32>{3, 12}));

	// Far away: both are unloaded at once.
	world.refreshLrAround(CVector(5000, 5000, 0), 50.f);
	// Unloading is not limited to one per call, unlike taking in finished loads.
	EXPECT_FALSE(Bank.isLoaded(12));
	EXPECT_TRUE(Bank._LoadedIds.empty());
}

TEST_F(Loading, MissingFilesWarnAndLeaveTheRetrieverUnloaded)
{
	CGlobalRetriever world(&Bank);
	world.resetWorld();
	world.makeInstance(12, 0, CVector::Zero);
	Bank._Retrievers[12].reset();
	// Another test may have left this file behind, and it would turn the expected failure into a
	// success.
	std::remove("zone_12.lr");
	world.refreshLrAroundNow(CVector::Zero, 50.f);
	EXPECT_TRUE(has(Warnings, "Couldn't find file 'zone_12.lr' to load, retriever loading aborted"));
	EXPECT_FALSE(Bank.isLoaded(12));

	world.refreshLrAround(CVector::Zero, 50.f);
	waitIdle(world);
	world.refreshLrAround(CVector::Zero, 50.f);
	// The failed loader stays listed: no second load is queued.
	EXPECT_EQ(world._Loaders.size(), 1u);

	writeFile(12);
	// The failed loader would keep blocking a new load of retriever 12. Once it is cleared and the
	// file exists, the next refresh can read it.
	world.finishPendingLoads();
	EXPECT_TRUE(world._Loaders.empty());
	world.refreshLrAroundNow(CVector::Zero, 50.f);
	EXPECT_TRUE(Bank.isLoaded(12));
}

TEST_F(Loading, BankOperationsWarnWhenNotNeeded)
{
	// The stream holds nothing, so any attempt to read from it would fail. The call has to give up
	// on the loaded flag before touching it.
	CMemStream empty(true);
	Bank._Retrievers[5].setLoaded(true);
	Bank.loadRetriever(5, empty);
	EXPECT_TRUE(has(Warnings, "RetrieverBank 'zone' asked to load retriever 5 whereas not needed, aborted"));
	// 40 is past the 13 slots and gets the same warning as an id that is not loaded.
	Bank.unloadRetriever(40);
	EXPECT_TRUE(has(Warnings, "RetrieverBank 'zone' asked to unload retriever 40 whereas not needed, aborted"));
	std::set<uint32> toLoad, toUnload;
	Bank.diffLoaded({5, 99}, toLoad, toUnload);
	// 99 is beyond the bank and is dropped. 5 is still listed although its loaded flag is set,
	// because the comparison goes by _LoadedIds and not by the flag.
	EXPECT_EQ(toLoad, std::set<uint32>{5});
	EXPECT_TRUE(toUnload.empty());

	// A bank filled in memory has no files behind it, so refreshes queue nothing and an unload
	// request leaves the retriever in place.
	CRetrieverBank memory;
	memory.addRetriever(blockRetriever("x"));
	CGlobalRetriever world(&memory);
	world.resetWorld();
	world.makeInstance(0, 0, CVector::Zero);
	world.refreshLrAround(CVector::Zero, 50.f);
	world.refreshLrAroundNow(CVector::Zero, 50.f);
	EXPECT_TRUE(world._Loaders.empty());
	memory.unloadRetriever(0);
	EXPECT_TRUE(memory.isLoaded(0));
}

TEST_F(Loading, ADamagedFileLeftAtDestructionIsLoggedNotThrown)
{
	{
		// The inner scope closes the file before the background read opens it.
		COFile f;
		ASSERT_TRUE(f.open(Bank.getRetrieverFileName(12)));
		uint32 junk = 0xFFFFFFFF;
		f.serial(junk);
	}
	auto world = std::make_unique<CGlobalRetriever>(&Bank);
	world->resetWorld();
	world->makeInstance(12, 0, CVector::Zero);
	Bank._Retrievers[12].reset();
	world->refreshLrAround(CVector::Zero, 50.f);
	// The load must have ended but not been taken in, so that the damaged data is first parsed
	// while the world is being destroyed.
	waitIdle(*world);
	// Destructors are noexcept by default, so an exception escaping from there would end the whole
	// program. It has to be caught and logged inside.
	EXPECT_NO_THROW(world.reset());
	EXPECT_TRUE(has(Warnings, "exception while finishing the pending loads"));
	EXPECT_FALSE(Bank.isLoaded(12));
}

TEST_F(Loading, ErrorsReadingARetrieverFileNameIt)
{
	const std::string name = Bank.getRetrieverFileName(12);
	CMemStream out;
	out.serial(Source);
	const std::string good(reinterpret_cast<const char*>(out.buffer()), out.length());
	std::string olderRecord = good;
	// The first byte is the record version. 3 is one below the oldest version that is still read.
	olderRecord[0] = 3;
	// The first surface's version, after the retriever's and the chains' and sub-chains' counts.
	CLocalRetriever oneSurface;
	oneSurface.appendSurface(0, 0, 0, 0, 0, false, 0, false, CVector::Zero, CSurfaceQuadTree());
	CMemStream surfaceOut;
	surfaceOut.serial(oneSurface);
	std::string olderSurface(reinterpret_cast<const char*>(surfaceOut.buffer()), surfaceOut.length());
	// This offset finds the surface's version byte only because the lists stored before it are
	// empty. Adding a chain to oneSurface would move it.
	olderSurface[1 + 12 + 4] = 1;
	// Builds the full expected message. The path appears twice, once in the added text and once in
	// the stream's own message.
	auto older = [](const std::string& path, int stored, int current)
	{
		return path + ": written by an older version (record version " + std::to_string(stored) +
		       ", this build reads from " + std::to_string(current) + ") (In Stream: " + path +
		       ": The version in stream is older than the class)";
	};
	// Stored doubles as a switch: 0 marks the truncated file, for which only the start of the
	// message is compared.
	struct SCase
	{
		const char* Why;
		std::string Bytes;
		bool Async;
		int Stored, Current;
	};
	const SCase cases[] = {
	    {"older retriever", olderRecord, false, 3, 4},
	    {"older surface", olderSurface, false, 1, 2},
	    {"older retriever loaded in the background", olderRecord, true, 3, 4},
	    {"truncated file loaded in the background", good.substr(0, good.size() / 2), true, 0, 0},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Why);
		{
			COFile f;
			ASSERT_TRUE(f.open(name));
			f.serialBuffer(reinterpret_cast<uint8*>(const_cast<char*>(c.Bytes.data())), uint32(c.Bytes.size()));
		}
		// The slot is filled so that the instance gets a box, then emptied again so that the
		// retriever needs loading. Each case repeats this because the one before left the slot
		// empty.
		Bank._Retrievers[12] = blockRetriever("block");
		CGlobalRetriever world(&Bank);
		world.resetWorld();
		world.makeInstance(12, 0, CVector::Zero);
		Bank._Retrievers[12].reset();
		std::string path;
		try
		{
			if (c.Async)
			{
				world.refreshLrAround(CVector::Zero, 50.f);
				waitIdle(world);
				ASSERT_EQ(world._Loaders.size(), 1u);
				// The name is taken before the second refresh, because that call parses the buffer
				// and throws.
				path = world._Loaders.front().Buffer.getStreamName();
				world.refreshLrAround(CVector::Zero, 50.f);
			}
			else
			{
				CIFile in;
				ASSERT_TRUE(in.open(name));
				path = in.getStreamName();
				CLocalRetriever back;
				back.serial(in);
			}
			// Reached only when the damaged file was read without an exception.
			ADD_FAILURE() << "read";
		}
		catch (const EStream& e)
		{
			EXPECT_EQ(e.SourceName, path);
			if (c.Stored != 0)
				EXPECT_EQ(std::string(e.what()), older(path, c.Stored, c.Current));
			else
				EXPECT_EQ(std::string(e.what()).rfind(path + ": truncated", 0), 0u) << e.what();
		}
		// The stream name may carry a directory in front, so the file name only has to appear
		// somewhere in it.
		EXPECT_NE(path.find(name), std::string::npos);
	}
	std::remove(name.c_str());
}

TEST_F(World, CheckReportsBadReferences)
{
	CGlobalRetriever world(&Bank);
	world.resetWorld();
	world.makeInstance(0, 0, CVector::Zero);
	// Growing the list directly leaves instance 1 as constructed, without the setup that
	// makeInstance does.
	world._Instances.resize(3);
	// The id is valid so that only the retriever reference is wrong: 7 does not exist in a bank of
	// one.
	world._Instances[2]._InstanceId = 2;
	world._Instances[2]._RetrieverId = 7;
	world.check();
	EXPECT_TRUE(has(Warnings, "Uninitialized instance 1"));
	EXPECT_TRUE(has(Warnings, "Instance 2 has wrong retriever reference"));
}
