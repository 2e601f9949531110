// Instance group records, the .ig file and the surface light grids.
#include "vyx/3d/instance_group.h"

#include <gtest/gtest.h>

#include "vyx/3d/cluster.h"
#include "vyx/3d/point_light.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// The group is not const because serial is one method for both reading and writing.
std::vector<uint8> save(CInstanceGroup& g)
{
	CMemStream out;
	g.serial(out);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

void load(CInstanceGroup& g, const std::vector<uint8>& bytes)
{
	CMemStream in(true);
	// An empty vector may have a null data pointer, so the stream is left empty and the read
	// itself has to fail.
	if (!bytes.empty())
		in.fillFrom(bytes.data(), uint32(bytes.size()));
	g.serial(in);
	// All the bytes must be used, so a field skipped at the end is noticed too. When serial
	// throws, this check is not reached.
	EXPECT_EQ(uint32(in.getPos()), bytes.size());
}

// x serves as a mark: it tells two lights with the same name apart after build has reordered them.
CPointLightNamed light(const char* animation, float x)
{
	CPointLightNamed pl;
	pl.AnimatedLightName = animation;
	pl.setPosition(CVector(x, 0, 0));
	pl.setDiffuse(CRGBA(200, 100, 50, 255));
	return pl;
}

// Four equal corners fill a 2 x 2 grid, the smallest size that loading accepts.
CSurfaceLightGrid grid(CSurfaceLightGrid::CCellCorner corner)
{
	CSurfaceLightGrid g;
	g.Origin = CVector2f(1.f, 2.f);
	g.Width = 2;
	g.Height = 2;
	g.Cells.assign(4, corner);
	return g;
}

// A box cluster, planes facing outwards.
std::unique_ptr<CCluster> boxCluster(const char* name, const CVector& lo, const CVector& hi)
{
	auto c = std::make_unique<CCluster>();
	c->ClusterName = name;
	c->_LocalVolume = {CPlane(1, 0, 0, -hi.x), CPlane(-1, 0, 0, lo.x), CPlane(0, 1, 0, -hi.y),
	                   CPlane(0, -1, 0, lo.y), CPlane(0, 0, 1, -hi.z), CPlane(0, 0, -1, lo.z)};
	c->_Volume = c->_LocalVolume;
	c->LocalBox.setMinMax(lo, hi);
	c->WorldBox = c->LocalBox;
	c->SeesFather = true;
	c->HeardFromFather = true;
	c->setSoundGroup("cave");
	return c;
}

// Two instances, one lit by lights 0 and 2 of the input order, three lights and one grid.
struct CGroupFixture
{
	CInstanceGroup Group;
	// The inputs are kept beside the built group so that a test can change one and build again.
	CInstanceGroup::TInstanceArray Instances;
	std::vector<CPortal> Portals;
	// Sorting by name gives "a" (x = 1), "b" (x = 0), "b" (x = 2), so the old ids 0, 1, 2 become
	// 1, 0, 2. The expected ids in the tests follow from this.
	std::vector<CPointLightNamed> Lights{light("b", 0), light("a", 1), light("b", 2)};
	CIGSurfaceLight::TRetrieverGridMap Grids;
	// Below the door, above it, and around both.
	std::vector<std::unique_ptr<CCluster>> Clusters;

	// The pointers are borrowed: Clusters keeps ownership, and build makes its own copies.
	std::vector<CCluster*> clusters() const
	{
		std::vector<CCluster*> v;
		for (const auto& c : Clusters)
			v.push_back(c.get());
		return v;
	}

	CGroupFixture()
	{
		// The order matters, because a portal joins the first two clusters that hold it. "around"
		// holds the door as well but comes third, and "away" does not touch it.
		Clusters.push_back(boxCluster("below", CVector(-1, -1, -1), CVector(2, 0, 2)));
		Clusters.push_back(boxCluster("above", CVector(-1, 0, -1), CVector(2, 1, 2)));
		Clusters.push_back(boxCluster("around", CVector(-5, -5, -5), CVector(5, 5, 5)));
		Clusters.push_back(boxCluster("away", CVector(10, 10, 10), CVector(11, 11, 11)));
		Instances.resize(2);
		Instances[0].ShapeName = "tree.shape";
		Instances[0].NodeName = "tree01";
		Instances[0].Position = CVector(1, 2, 3);
		// A unit quaternion, since 0.36 + 0.64 = 1.
		Instances[0].Rotation = CQuat(0, 0, 0.6f, 0.8f);
		Instances[0].Scale = CVector(2, 2, 2);
		Instances[0].HasStaticLight = true;
		Instances[0].Light[0] = 0;
		Instances[0].Light[1] = 2;
		Instances[0].LocalAmbientId = 1;
		Instances[0].SunVisibility = 77;
		// Past the four clusters on purpose or not, these indices are only stored and compared
		// here: no test using this fixture adds the group to a scene.
		Instances[0].ClusterIndices = {4, 5};
		Instances[1].ShapeName = "rock";
		Instances[1].ParentIndex = 0;
		Instances[1].StartVisible = false;
		Instances[1].ExcludedFromScene = true;
		Instances[1].NoShadowForExterior = true;
		Instances[1].NoShadowForInterior = true;
		Instances[1].Light[0] = 9; // no static light: left alone

		CPortal door;
		door.setPolygon({CVector(0, 0, 0), CVector(0, 0, 1), CVector(1, 0, 1), CVector(1, 0, 0)});
		door.setName("door");
		door.setOcclusionModel("stone");
		// Closed, so that the round trip can show that the open state is not written.
		door.open(false);
		Portals.push_back(door);

		CSurfaceLightGrid::CCellCorner c;
		c.SunFactor = 10;
		// Only the first id is set; the second keeps 0xFF, which stands for no light and must not
		// be remapped.
		c.LightIds[0] = 2;
		c.AmbientLightId = 0;
		Grids[7].PerSurface.push_back(grid(c));
		// The cell size of 4 gives the inverse of 0.25 checked below.
		Group.build(CVector(10, 20, 30), Instances, clusters(), Portals, Lights, &Grids, 4.f);
	}
};

} // namespace

TEST(InstanceGroup, BuildRegroupsTheLightsAndRemapsEveryLightId)
{
	CGroupFixture fx;
	const CInstanceGroup& g = fx.Group;
	// "a" comes first, then both "b" in their order.
	ASSERT_EQ(g.getPointLightArray().getNumPointLights(), 3u);
	EXPECT_EQ(g.getPointLightArray().getPointLights()[0].AnimatedLightName, "a");
	const CInstanceGroup::CInstance& lit = g.getInstance(0);
	// Old ids 0 and 2 become 1 and 2, and the ambient id goes from 1 to 0.
	EXPECT_EQ(lit.Light[0], 1);
	EXPECT_EQ(lit.Light[1], 2);
	EXPECT_EQ(lit.LocalAmbientId, 0);
	// Without a static light the ids mean nothing, so build does not look them up, and 9 does no
	// harm with only three lights.
	EXPECT_EQ(g.getInstance(1).Light[0], 9);

	const CSurfaceLightGrid::CCellCorner& corner = g.getSurfaceLight().getGrids().at(7).PerSurface[0].Cells[3];
	EXPECT_EQ(corner.LightIds[0], 2);
	EXPECT_EQ(corner.LightIds[1], 0xFF);
	// The corner's ids go through the same table as the instances' ids: ambient 0 becomes 1, while
	// light 2 stays 2.
	EXPECT_EQ(corner.AmbientLightId, 1);
	EXPECT_FLOAT_EQ(g.getSurfaceLight().getInvGridCellSize(), 0.25f);

	// An index one past the last instance gives null.
	EXPECT_EQ(g.getInstanceModel(g.getNumInstance()), nullptr);
	CMatrix m;
	g.getInstanceMatrix(0, m);
	// The matrix holds the instance's own position; the group's global position of (10, 20, 30) is
	// not added.
	EXPECT_TRUE(m.mulPoint(CVector(0, 0, 0)) == CVector(1, 2, 3));
}

TEST(InstanceGroup, PortalJoinsTheFirstTwoOfTheClustersHoldingIt)
{
	CGroupFixture fx;
	const CInstanceGroup& g = fx.Group;
	ASSERT_EQ(g.getNumClusterRecords(), 4u);
	const CPortal& door = g.getPortalRecords()[0];
	EXPECT_EQ(door.getCluster(0), g.getClusterRecord(0));
	EXPECT_EQ(door.getCluster(1), g.getClusterRecord(1));
	// A portal has room for two clusters, but every cluster that holds it lists it, so "around"
	// does too although the door does not point back at it.
	for (uint32 i = 0; i < 3; ++i)
		EXPECT_EQ(g.getClusterRecord(i)->Portals, std::vector<CPortal*>{const_cast<CPortal*>(&door)}) << i;
	EXPECT_TRUE(g.getClusterRecord(3)->Portals.empty());
	EXPECT_EQ(g.getClusterRecord(2)->ClusterName, "around");
	EXPECT_EQ(g.getClusterRecord(2)->getSoundGroup(), "cave");
	// The caller's clusters are copied, not taken.
	EXPECT_TRUE(fx.Clusters[0]->Portals.empty());
}

TEST(InstanceGroup, FileRoundTripsEveryRecord)
{
	CGroupFixture fx;
	// A group is lit by the realtime sun unless told otherwise, so only false shows that the flag
	// is stored.
	fx.Group.setRealtimeSunLit(false);
	const std::vector<uint8> bytes = save(fx.Group);
	ASSERT_GE(bytes.size(), 5u);
	// The tag is written low byte first, so 0x54505247 appears as these four letters. The group
	// version follows in one byte.
	EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "GRPT");
	EXPECT_EQ(bytes[4], 5);

	CInstanceGroup back;
	load(back, bytes);
	EXPECT_EQ(back._InstanceRecords, fx.Group._InstanceRecords);
	EXPECT_TRUE(back.getGlobalPos() == CVector(10, 20, 30));
	EXPECT_FALSE(back.getRealtimeSunLit());
	ASSERT_EQ(back.getPortalRecords().size(), 1u);
	const CPortal& door = back.getPortalRecords()[0];
	EXPECT_EQ(door.getName(), "door");
	EXPECT_EQ(door.getOcclusionModel(), "stone");
	EXPECT_TRUE(door.isOpened()); // not stored
	ASSERT_EQ(back.getNumClusterRecords(), 4u);
	for (uint32 i = 0; i < 4; ++i)
	{
		const CCluster& a = *fx.Group.getClusterRecord(i);
		const CCluster& b = *back.getClusterRecord(i);
		EXPECT_EQ(b.ClusterName, a.ClusterName);
		EXPECT_EQ(b._LocalVolume, a._LocalVolume);
		// The world volume is compared with the source's local one: a loaded cluster starts out
		// unmoved.
		EXPECT_EQ(b._Volume, a._LocalVolume);
		EXPECT_EQ(b.SeesFather, a.SeesFather);
		EXPECT_EQ(b.HeardFromFather, a.HeardFromFather);
		EXPECT_EQ(b.getSoundGroup(), a.getSoundGroup());
		// The fixture sets no environment effect, and this is the name an unset one reads back as.
		EXPECT_EQ(b.getEnvironmentFx(), "no fx");
		ASSERT_EQ(b.Portals.size(), i < 3 ? 1u : 0u);
		if (i < 3)
		{
			// The link must lead into the loaded group's own portal array, not to a copy.
			EXPECT_EQ(b.Portals[0], &door);
		}
	}
	EXPECT_EQ(door.getCluster(0), back.getClusterRecord(0));
	EXPECT_EQ(door.getCluster(1), back.getClusterRecord(1));
	EXPECT_EQ(back.getPointLightArray().getNumPointLights(), 3u);
	// Lights are stored in their sorted order, so the one at x = 2 is still last.
	EXPECT_EQ(back.getPointLightArray().getPointLights()[2].getPosition().x, 2.f);
	EXPECT_EQ(back.getSurfaceLight().getGrids().at(7).PerSurface[0].Cells,
	          fx.Group.getSurfaceLight().getGrids().at(7).PerSurface[0].Cells);
	EXPECT_FLOAT_EQ(back.getSurfaceLight().getGridCellSize(), 4.f);
	// Writing the loaded group gives the same bytes, so nothing was lost or reordered. The door's
	// differing open state does not show, as it is not stored.
	EXPECT_EQ(save(back), bytes);
}

TEST(InstanceGroup, XmlFormRoundTripsTheClustersAndTheirLinks)
{
	CGroupFixture fx;
	CMemStream out;
	{
		// The inner scope destroys the writer before the text is taken from the stream.
		COXml xml;
		ASSERT_TRUE(xml.init(&out));
		xml.xmlPush("IG");
		fx.Group.serial(xml);
		xml.xmlPop();
	}
	const std::string text(out.buffer(), out.buffer() + out.length());
	// The four clusters, and the one-portal link list of each of the first three.
	EXPECT_NE(text.find("<VECTOR size=\"4\""), std::string::npos) << text.substr(0, 400);
	size_t links = 0;
	for (size_t at = text.find("<VECTOR size=\"1\""); at != std::string::npos;
	     at = text.find("<VECTOR size=\"1\"", at + 1))
		++links;
	// A lower bound, since other containers with a single element may be written in the same form.
	EXPECT_GE(links, 3u);

	CMemStream in(true);
	in.fillFrom(reinterpret_cast<const uint8*>(text.data()), uint32(text.size()));
	CIXml xml;
	ASSERT_TRUE(xml.init(in));
	// Reading has to enter the same node that the writer pushed around the group.
	xml.xmlPush("IG");
	CInstanceGroup back;
	back.serial(xml);
	xml.xmlPop();
	EXPECT_EQ(back._InstanceRecords, fx.Group._InstanceRecords);
	ASSERT_EQ(back.getNumClusterRecords(), 4u);
	ASSERT_EQ(back.getPortalRecords().size(), 1u);
	const CPortal& door = back.getPortalRecords()[0];
	for (uint32 i = 0; i < 4; ++i)
	{
		EXPECT_EQ(back.getClusterRecord(i)->ClusterName, fx.Group.getClusterRecord(i)->ClusterName);
		EXPECT_EQ(back.getClusterRecord(i)->Portals.size(), i < 3 ? 1u : 0u);
	}
	EXPECT_EQ(door.getCluster(1), back.getClusterRecord(1));
	EXPECT_EQ(back.getPointLightArray().getNumPointLights(), 3u);
	EXPECT_EQ(back.getSurfaceLight().getGrids().at(7).PerSurface[0].Cells,
	          fx.Group.getSurfaceLight().getGrids().at(7).PerSurface[0].Cells);
}

TEST(InstanceGroup, OldVersionsFillTheirDefaults)
{
	// Tag, version 0, one instance of record version 0: "s", identity, (1,2,3), scale 1, parent -1.
	CMemStream w;
	uint32 tag = 0x54505247;
	w.serial(tag);
	(void)w.serialVersion(0);
	uint32 n = 1;
	w.serial(n);
	(void)w.serialVersion(0);
	std::string shape = "s";
	CQuat q(0, 0, 0, 1);
	CVector pos(1, 2, 3), scale(1, 1, 1);
	sint32 parent = -1;
	// Version 0 ends here: the record has no cluster list, no node name and no lighting fields.
	w.serial(shape, q, pos, scale, parent);
	const std::vector<uint8> v0(w.buffer(), w.buffer() + w.length());

	CInstanceGroup g;
	load(g, v0);
	ASSERT_EQ(g.getNumInstance(), 1u);
	// From here on the checks cover what version 0 does not hold: the group falls back to the
	// origin, sunlight on, and no portals, clusters, lights or grids.
	EXPECT_TRUE(g.getGlobalPos() == CVector(0, 0, 0));
	EXPECT_TRUE(g.getRealtimeSunLit());
	EXPECT_TRUE(g.getPortalRecords().empty());
	EXPECT_EQ(g.getNumClusterRecords(), 0u);
	EXPECT_EQ(g.getPointLightArray().getNumPointLights(), 0u);
	EXPECT_TRUE(g.getSurfaceLight().getGrids().empty());
	const CInstanceGroup::CInstance& inst = g.getInstance(0);
	EXPECT_EQ(inst.ShapeName, "s");
	EXPECT_TRUE(inst.Position == pos);
	// 0xFF means no local ambient light.
	EXPECT_EQ(inst.LocalAmbientId, 0xFF);
	EXPECT_FALSE(inst.HasStaticLight);
	EXPECT_TRUE(inst.StartVisible);
	EXPECT_FALSE(inst.NoShadowForExterior);
}

TEST(InstanceGroup, EachRecordVersionReadsItsFieldsInOrder)
{
	// Every field holds a value other than its default, and its neighbours' values.
	CInstanceGroup::CInstance full;
	full.StartVisible = false;
	full.NoShadowForExterior = true;
	full.NoShadowForInterior = false;
	full.LocalAmbientId = 3;
	full.NoStaticLightPrecompute = false;
	full.NoShadowCasting = true;
	full.HasStaticLight = false;
	full.SunVisibility = 9;
	full.Light[0] = 1;
	full.Light[1] = 2;
	full.NodeName = "node";
	full.ExcludedFromScene = true;
	full.ClusterIndices = {4, 5};
	full.ShapeName = "s";
	full.Rotation = CQuat(0, 0, 0.6f, 0.8f);
	full.Position = CVector(1, 2, 3);
	full.Scale = CVector(2, 3, 4);
	full.ParentIndex = -1;
	// Starts at 1 because a version 0 record has no cluster list, which is written for every
	// version here.
	for (uint32 version = 1; version <= 7; ++version)
	{
		SCOPED_TRACE(version);
		// Tag, group version 2 (its position, no cluster, no portal), one record of this version.
		CInstanceGroup::CInstance r = full;
		CMemStream w;
		uint32 tag = 0x54505247;
		w.serial(tag);
		(void)w.serialVersion(2);
		CVector globalPos(7, 8, 9);
		uint32 none = 0, one = 1;
		// After the position come two empty counts, then the count of one for the record array.
		w.serial(globalPos, none, none, one);
		(void)w.serialVersion(version);
		// Newer fields come before older ones, so the tests run from the highest version down. A
		// version 3 record starts with the lighting fields, then the version 2 names, then the
		// part shared by all.
		if (version >= 7)
			w.serial(r.StartVisible);
		if (version >= 6)
			w.serial(r.NoShadowForExterior);
		if (version >= 5)
			w.serial(r.NoShadowForInterior);
		if (version >= 4)
			w.serial(r.LocalAmbientId);
		if (version >= 3)
			w.serial(r.NoStaticLightPrecompute, r.NoShadowCasting, r.HasStaticLight, r.SunVisibility, r.Light[0],
			         r.Light[1]);
		if (version >= 2)
			w.serial(r.NodeName, r.ExcludedFromScene);
		w.serialCont(r.ClusterIndices);
		w.serial(r.ShapeName, r.Rotation, r.Position, r.Scale, r.ParentIndex);

		CInstanceGroup g;
		load(g, std::vector<uint8>(w.buffer(), w.buffer() + w.length()));
		EXPECT_TRUE(g.getGlobalPos() == globalPos);
		ASSERT_EQ(g.getNumInstance(), 1u);
		// Starts from the defaults and takes only the fields the version holds, so a field read
		// too early, or not at all, makes the comparison fail.
		CInstanceGroup::CInstance expected;
		const CInstanceGroup::CInstance defaults;
		expected.ClusterIndices = full.ClusterIndices;
		expected.ShapeName = full.ShapeName;
		expected.Rotation = full.Rotation;
		expected.Position = full.Position;
		expected.Scale = full.Scale;
		if (version >= 2)
		{
			expected.NodeName = full.NodeName;
			expected.ExcludedFromScene = full.ExcludedFromScene;
		}
		if (version >= 3)
		{
			expected.NoShadowCasting = full.NoShadowCasting;
			expected.SunVisibility = full.SunVisibility;
			expected.Light[0] = full.Light[0];
			expected.Light[1] = full.Light[1];
		}
		// Versions 1 to 3 do not hold this field and must give 0xFF, not 3.
		expected.LocalAmbientId = version >= 4 ? full.LocalAmbientId : defaults.LocalAmbientId;
		expected.NoShadowForExterior = version >= 6 && full.NoShadowForExterior;
		expected.StartVisible = version >= 7 ? full.StartVisible : defaults.StartVisible;
		EXPECT_TRUE(g.getInstance(0) == expected);
	}
}

TEST(InstanceGroup, SurfaceLightBlockVersionsAndCorners)
{
	// A version 0 block keeps its cell size and drops its string-keyed grids.
	CMemStream w;
	(void)w.serialVersion(0);
	// Not inverses of each other, so the checks show that both values are read from the stream and
	// neither is worked out from the other.
	float size = 3.f, inv = 0.5f;
	w.serial(size, inv);
	// The old grids still have to be read to get past them, though none is kept.
	std::map<std::string, CIGSurfaceLight::CRetrieverGridSet> legacy;
	legacy["r"].PerSurface.push_back(grid({}));
	w.serialCont(legacy);
	CMemStream r(true);
	r.fillFrom(w.buffer(), w.length());
	CIGSurfaceLight sl;
	sl.serial(r);
	EXPECT_TRUE(sl.getGrids().empty());
	EXPECT_FLOAT_EQ(sl.getGridCellSize(), 3.f);
	EXPECT_FLOAT_EQ(sl.getInvGridCellSize(), 0.5f);

	// A version 0 corner has no local ambient.
	CMemStream cw;
	(void)cw.serialVersion(0);
	uint8 sun = 40, l0 = 1, l1 = 0xFF;
	cw.serial(sun, l0, l1);
	CMemStream cr(true);
	cr.fillFrom(cw.buffer(), cw.length());
	CSurfaceLightGrid::CCellCorner corner;
	// Set beforehand, so that the 0xFF below can only have come from reading the old corner.
	corner.AmbientLightId = 3;
	corner.serial(cr);
	EXPECT_EQ(corner.AmbientLightId, 0xFF);
	EXPECT_EQ(corner.SunFactor, 40);
	EXPECT_EQ(corner.LightIds[0], 1);
}

TEST(InstanceGroup, SurfaceLightQueryMissesLeaveTheDefaults)
{
	CGroupFixture fx;
	const CRGBA ambient(10, 20, 30, 255);
	const struct
	{
		uint32 Retriever;
		sint32 Surface;
		bool Found;
	} cases[] = {{7, 0, true}, {7, 1, false}, {7, -1, false}, {8, 0, false}};
	for (const auto& c : cases)
	{
		std::vector<CPointLightInfluence> lights;
		uint8 sun = 0;
		CRGBA local(0, 0, 0, 0);
		EXPECT_EQ(fx.Group.getSurfaceLight().getStaticLightSetup(ambient, c.Retriever, c.Surface, CVector(), lights,
		                                                         sun, local),
		          c.Found);
		// For a hit only the return value is checked; the outputs below are those of a miss.
		if (c.Found)
			continue;
		// A miss still writes its outputs: full sun in place of 0, and the caller's ambient in
		// place of black.
		EXPECT_EQ(sun, 255);
		EXPECT_EQ(local, ambient);
	}
	CInstanceGroup empty;
	std::vector<CPointLightInfluence> lights;
	uint8 sun = 0;
	CRGBA local;
	// A group that was never built or loaded has no grids, so the query misses without failing.
	EXPECT_FALSE(empty.getSurfaceLight().getStaticLightSetup(ambient, 0, 0, CVector(), lights, sun, local));
	EXPECT_EQ(sun, 255);
}

TEST(InstanceGroup, DamagedFilesAreRefused)
{
	CGroupFixture fx;
	const std::vector<uint8> good = save(fx.Group);
	// Cut to nothing, inside the tag, right after the tag and version byte, halfway, and one byte
	// short of the end.
	for (size_t cut : {size_t(0), size_t(3), size_t(5), good.size() / 2, good.size() - 1})
	{
		CInstanceGroup g;
		EXPECT_THROW(load(g, std::vector<uint8>(good.begin(), good.begin() + cut)), EStream) << cut;
	}
	std::vector<uint8> badTag = good;
	badTag[0] = 'X';
	CInstanceGroup g;
	EXPECT_THROW(load(g, badTag), EStream);

	// A link to a portal that is not there. The links (1 + 1, 1 + 1, 1 + 1, 0 words) come just
	// before the instances.
	{
		// The instance records end the file, so writing them alone gives the length to step back
		// over.
		CMemStream tail;
		tail.serialCont(fx.Group._InstanceRecords);
		std::vector<uint8> bytes = good;
		// The links take 7 words, or 28 bytes: a count and an id for each of three clusters, and a
		// zero count for the fourth. Adding 4 skips the first count and lands on the first id.
		const size_t link0 = bytes.size() - tail.length() - 28 + 4;
		ASSERT_EQ(bytes[link0], 0);
		// Turns the link to portal 0 into one to portal 1, while the group has a single portal.
		bytes[link0] = 1;
		CInstanceGroup back;
		EXPECT_THROW(load(back, bytes), EInvalidDataStream);
	}

	// Light ids past the three point lights, on an instance or on a corner.
	{
		CGroupFixture bad;
		// With three lights, 3 is the first id out of range. Saving does not check ids, so the bad
		// value reaches the file and loading has to refuse it.
		bad.Group.getInstance(0).Light[1] = 3;
		CInstanceGroup back;
		EXPECT_THROW(load(back, save(bad.Group)), EInvalidDataStream);
	}
	{
		CGroupFixture bad;
		bad.Grids[7].PerSurface[0].Cells[0].AmbientLightId = 5;
		bad.Group.build(CVector(), bad.Instances, {}, {}, bad.Lights, nullptr, 0);
		// Built directly, with a table that maps each id to itself and has an entry for 5, so the
		// bad id gets through unchanged to the file.
		bad.Group.getSurfaceLight().build(bad.Grids, 1.f, {0, 1, 2, 3, 4, 5});
		CInstanceGroup back;
		EXPECT_THROW(load(back, save(bad.Group)), EInvalidDataStream);
	}
	// A grid whose corners do not fill it, or under 2 x 2.
	for (uint32 width : {1u, 3u})
	{
		CGroupFixture bad;
		CIGSurfaceLight::TRetrieverGridMap grids;
		CSurfaceLightGrid gr = grid({});
		gr.Width = width;
		// A 1 x 2 grid gets the two corners it needs, so only its size can be refused. The 3 x 2
		// grid needs six corners and keeps four.
		if (width == 1)
			gr.Cells.resize(2);
		grids[0].PerSurface.push_back(gr);
		// The table can be empty because no corner here names a light.
		bad.Group.getSurfaceLight().build(grids, 1.f, {});
		CInstanceGroup back;
		EXPECT_THROW(load(back, save(bad.Group)), EInvalidDataStream) << width;
	}
}
