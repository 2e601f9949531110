// Sound through the clusters and portals of a scene: the walk's statuses, the group sources and
// the environment of the listener's cluster.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "../misc/text_log_capture.h"
#include "null_mixer_fixture.h"
#include "test_support.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/portal.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/path.h"
#include "vyx/sound/clustered_sound.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/sound_bank.h"
#include "vyx/sound/u_source.h"

namespace fs = std::filesystem;
using namespace VXSOUND;
using namespace VXMISC;
using VX3D::CCluster;
using VX3D::CPortal;

namespace
{

// Builds small scenes of box-shaped clusters joined by portals and checks what a clustered sound
// hears in them. The fixture's helpers create clusters, put them in the scene's clip grid and link
// portals both ways. The tests then run soundTraverse from a chosen start set, or update, which
// finds the listener's cluster from a position, and read back the status of each cluster. One test
// goes through the mixer to check group sources and environment calls, and the last covers the
// group records' serialization. Teardown takes the mixer down before the scene it may refer to.
class ClusteredSound : public VXTEST::CNullMixerFixture
{
protected:
	void SetUp() override
	{
		VXTEST::CNullMixerFixture::SetUp();
		VX3D::CSceneModelRegistry::instance().clear();
		VX3D::CScene::registerBasics();
		Scene.initDefaultRoots();
	}
	void TearDown() override
	{
		// Undoes the insertClusterInGrid of cluster(). Nothing is deleted here, as the clusters
		// came from Scene.createModel and this list holds plain pointers.
		for (CCluster* c : Clusters)
			Scene.getClipTrav().eraseClusterFromGrid(c);
		Portals.clear();
		// A test may have given the mixer a clustered sound that points at Scene, so the mixer
		// goes first, while the scene still stands.
		VXTEST::CNullMixerFixture::TearDown();
		Scene.release();
	}
	// Makes a cluster that is an axis-aligned box. It is taken out of the hierarchy and off the
	// root's clip children, so it is reached only through the grid and the portals a test links.
	CCluster* cluster(const std::string& name, const CVector& bmin, const CVector& bmax)
	{
		auto* c = static_cast<CCluster*>(Scene.createModel(VX3D::ClusterClassId));
		c->hrcUnlink();
		Scene.getRoot()->clipDelChild(c);
		c->ClusterName = name;
		// The planes face outwards, so a point inside gives a value of zero or less on all six.
		// For x from 0 to 10 they are x - 10 and -x, and at x = 5 both give -5.
		c->_Volume = {CPlane(1, 0, 0, -bmax.x), CPlane(-1, 0, 0, bmin.x), CPlane(0, 1, 0, -bmax.y),
		              CPlane(0, -1, 0, bmin.y), CPlane(0, 0, 1, -bmax.z), CPlane(0, 0, -1, bmin.z)};
		c->WorldBox.setMinMax(bmin, bmax);
		Scene.getClipTrav().insertClusterInGrid(c);
		Clusters.push_back(c);
		return c;
	}
	// A 2 x 2 opening centred on a point, across the given axis (0 x, 1 y).
	CPortal* portal(CCluster* a, CCluster* b, const CVector& centre, int axis)
	{
		auto p = std::make_unique<CPortal>();
		// Any axis other than 0 gives an opening in the x-z plane, so an opening across z cannot
		// be made here. Centre (10, 5, 5) with axis 0 gives corners at x = 10 with y and z from 4
		// to 6.
		const CVector u = axis == 0 ? CVector(0, 1, 0) : CVector(1, 0, 0), v(0, 0, 1);
		p->setPolygon({centre - u - v, centre + u - v, centre + u + v, centre - u + v});
		link(p.get(), a, b);
		Portals.push_back(std::move(p));
		return Portals.back().get();
	}
	// Both directions are needed: the portal must know its two clusters, and each cluster must
	// list the portal.
	void link(CPortal* p, CCluster* a, CCluster* b)
	{
		p->attachCluster(a);
		p->attachCluster(b);
		a->linkPortal(p);
		b->linkPortal(p);
	}

	VX3D::CScene Scene{true};
	std::vector<CCluster*> Clusters;
	std::vector<std::unique_ptr<CPortal>> Portals;
};

} // namespace

// Distances add up from portal to portal, starting at the listener, and do not depend on where the
// cluster boxes lie. C is 5 + 10 = 15 and D is 5 + 5 = 10. E is 5 + 1 = 6, although its box is far
// from its portal. A right-angle turn costs a factor of 10^-0.25, about 0.56, and a full turn back
// 10^-0.5, about 0.32.
TEST_F(ClusteredSound, PortalTurnsCostGainAndPathsAddUp)
{
	// Listener in A; B behind a portal straight ahead; from B: C straight on, D at a right angle,
	// E turning back.
	CCluster* A = cluster("A", CVector(0, 0, 0), CVector(10, 10, 10));
	CCluster* B = cluster("B", CVector(10, 0, 0), CVector(20, 10, 10));
	CCluster* C = cluster("C", CVector(20, 0, 0), CVector(30, 10, 10));
	CCluster* D = cluster("D", CVector(10, 10, 0), CVector(20, 20, 10));
	CCluster* E = cluster("E", CVector(-10, 20, 0), CVector(0, 30, 10));
	portal(A, B, CVector(10, 5, 5), 0);
	portal(B, C, CVector(20, 5, 5), 0);
	portal(B, D, CVector(10, 10, 5), 1);
	portal(B, E, CVector(9, 5, 5), 0);
	CClusteredSound cs;
	cs.init(&Scene, 20.f, 100.f, 0.01f);
	CClusteredSound::SSoundTraverseContext start;
	start.Position = CVector(5, 5, 5);
	cs.soundTraverse({A}, start);

	struct CCase
	{
		CCluster* Cluster;
		float Dist, Gain;
	} cases[] = {
	    {A, 0.f, 1.f},
	    {B, 5.f, 1.f},
	    {C, 15.f, 1.f},
	    {D, 10.f, float(std::pow(10.0, -0.25))},
	    {E, 6.f, float(std::pow(10.0, -0.5))},
	};
	for (const CCase& c : cases)
	{
		const SAudibleClusterStatus* s = cs.getAudibleClusterStatus(c.Cluster);
		ASSERT_NE(s, nullptr) << c.Cluster->ClusterName;
		EXPECT_NEAR(s->Dist, c.Dist, 1e-4f) << c.Cluster->ClusterName;
		EXPECT_NEAR(s->Gain, c.Gain, 1e-4f) << c.Cluster->ClusterName;
		// The factor is the path length over the longest heard distance, 100 here.
		EXPECT_NEAR(s->DistFactor, c.Dist / 100.f, 1e-6f);
		EXPECT_LE(s->Direction.norm(), 1.01f);
	}
	// Straight ahead the sound arrives along +x, and halfway through the interpolation distance.
	const SAudibleClusterStatus* b = cs.getAudibleClusterStatus(B);
	EXPECT_NEAR(b->Direction.x, 1.f, 1e-5f);
	EXPECT_NEAR(b->PosAlpha, 0.25f, 1e-6f);
	EXPECT_FALSE(cs.getAudioPath().empty());

	// A path as long as the longest heard is not heard.
	CClusteredSound near;
	// The limit is now 15, exactly C's path, so C drops out while D at 10 stays.
	near.init(&Scene, 20.f, 15.f, 0.01f);
	near.soundTraverse({A}, start);
	EXPECT_NE(near.getAudibleClusterStatus(D), nullptr);
	EXPECT_EQ(near.getAudibleClusterStatus(C), nullptr);
}

// The boxes overlap from x = 9 to 10 and the listener stands at 9.5, inside both. The portal at x
// = 10 decides: the listener is on A's side, so A keeps distance 0 and B is reached through the
// opening, 10 - 9.5 = 0.5 away.
TEST_F(ClusteredSound, OverlappingListenerClustersKeepTheListenersSide)
{
	CCluster* A = cluster("A", CVector(0, 0, 0), CVector(10, 10, 10));
	CCluster* B = cluster("B", CVector(9, 0, 0), CVector(20, 10, 10));
	portal(A, B, CVector(10, 5, 5), 0);
	CCluster* F = cluster("F", CVector(-20, 0, 0), CVector(0, 10, 10));
	auto broken = std::make_unique<CPortal>(); // no polygon
	link(broken.get(), F, A);
	CClusteredSound cs;
	cs.init(&Scene, 20.f, 100.f, 0.01f);
	CClusteredSound::SSoundTraverseContext start;
	start.Position = CVector(9.5f, 5, 5);
	{
		// A's degenerate portal drops it from the start set, once reported.
		VXTEST::CTextLogCapture log;
		cs.soundTraverse({A, B}, start);
		EXPECT_TRUE(log.contains("Cluster [A] contains a portal [no name] with less than 3 vertex !"));
	}
	// Both clusters must let go of the portal. A would otherwise be dropped from the start set
	// again, and the portal is a local that dies before the clusters do.
	A->unlinkPortal(broken.get());
	F->unlinkPortal(broken.get());
	cs.soundTraverse({A, B}, start);
	ASSERT_NE(cs.getAudibleClusterStatus(A), nullptr);
	EXPECT_EQ(cs.getAudibleClusterStatus(A)->Dist, 0.f);
	ASSERT_NE(cs.getAudibleClusterStatus(B), nullptr);
	EXPECT_NEAR(cs.getAudibleClusterStatus(B)->Dist, 0.5f, 1e-5f); // heard through the portal
}

// Follows a group from its sheet to a playing source: the sheet maps "water" to water.sound, the
// bank holds that sound, and cluster B carries the group. The listener stands in A, so B is heard
// through the portal.
TEST_F(ClusteredSound, GroupSourcesAndTheListenersEnvironment)
{
	// The sound of group "water" comes from a sound-group sheet.
	const fs::path dir = VXTEST::workDir() / "clustered";
	fs::remove_all(dir);
	fs::create_directories(dir);
	for (const auto& f : fs::directory_iterator(VYX_SOUND_DATA_DIR))
		fs::copy_file(f.path(), dir / f.path().filename());
	std::ofstream(dir / "rooms.sound_group")
	    << "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ARRAY Name=\"Items\"><STRUCT><ATOM Name=\"SoundGroup\" "
	       "Value=\"water\"/><ATOM Name=\"Sound\" Value=\"water.sound\"/></STRUCT></ARRAY></STRUCT></FORM>\n";
	CPath::addSearchPath(dir.string(), true, false);
	Mixer.reset(UAudioMixer::createAudioMixer());
	// The sheet path is set before init, on a mixer created after the sheet was written.
	mixer().setPackedSheetPath(dir.string(), true);
	Mixer->init(8, true, false, nullptr, false, ISoundDriver::DriverAuto, false, true);
	ASSERT_TRUE(mixer().useEnvironmentEffects());
	IBuffer* buffer = mixer().getSoundDriver()->createBuffer();
	std::unique_ptr<IBuffer> keep(buffer);
	buffer->setName(mixer().map("water"));
	buffer->setFormat(IBuffer::FormatPCM, 1, 16, 1000);
	// 2000 zero bytes are 1000 16-bit samples, one second of silence at 1000 Hz.
	std::vector<uint8> data(2000);
	buffer->fill(data.data(), uint32(data.size()));
	auto* water = new CSimpleSound;
	water->setName(CSheetId("water.sound"));
	water->setBuffername(buffer->getName());
	water->setBuffer(buffer);
	water->setGroupController(static_cast<CGroupController*>(mixer().getGroupController("sound:effects:game")));
	mixer().getSoundBank()->addSound(water);

	CCluster* A = cluster("A", CVector(0, 0, 0), CVector(10, 10, 0.3f));
	CCluster* B = cluster("B", CVector(10, 0, 0), CVector(20, 10, 0.3f));
	// The opening reaches from z = -0.85 to 1.15, past the thin room, so the listener at z = 0.15
	// faces it squarely and the path is exactly 5.
	portal(A, B, CVector(10, 5, 0.15f), 0);
	B->setSoundGroup("water");
	A->setEnvironmentFx("CAVE");
	// The argument order is the reverse of CClusteredSound::init: 0.01 comes first, then the
	// longest heard distance, then the interpolation distance.
	mixer().initClusteredSound(&Scene, 0.01f, 50.f, 20.f);
	CClusteredSound* cs = mixer().getClusteredSound();
	ASSERT_NE(cs, nullptr);
	ASSERT_TRUE(fs::exists(dir / "sound_groups.packed_sheets"));
	EXPECT_EQ(cs->getSoundGroupSound(B->getSoundGroupId()), CSheetId("water.sound"));
	EXPECT_EQ(cs->getMaxEarDistance(), 50.f);
	EXPECT_EQ(cs->getPortalInterpolate(), 20.f);

	// Setup may already have set an environment, so only the calls made after this count are
	// judged.
	const size_t envBefore = Control->calls("setEnvironment").size();
	cs->update(CVector(5, 5, 0.15f), CVector(), CVector());
	USource* source = cs->getGroupSource(B->getSoundGroupId());
	ASSERT_NE(source, nullptr);
	EXPECT_TRUE(source->isPlaying());
	EXPECT_TRUE(source->getLooping());
	const float f = cs->getAudibleClusterStatus(B)->DistFactor;
	EXPECT_NEAR(f, 5.f / 50.f, 1e-5f);
	// With f = 0.1 the first update gives 1 - 0.01 = 0.99.
	EXPECT_NEAR(source->getRelativeGain(), 1.f - f * f, 1e-5f);
	cs->update(CVector(5, 5, 0.15f), CVector(), CVector());
	EXPECT_EQ(cs->getGroupSource(B->getSoundGroupId()), source);
	// The second update keeps the same source but gives 1 - f^4 = 0.9999, though the listener has
	// not moved. The tolerance is tight enough to tell the two gains apart.
	EXPECT_NEAR(source->getRelativeGain(), 1.f - f * f * f * f, 1e-5f);
	// A 0.3-unit-thin room gives the smallest size; set once while nothing changes.
	auto env = Control->calls("setEnvironment");
	ASSERT_EQ(env.size(), envBefore + 1);
	EXPECT_FLOAT_EQ(float(env.back().Args[10]), 1.f);

	// Out in the open: the root cluster, size 100, and the group is no longer heard.
	cs->update(CVector(500, 500, 500), CVector(), CVector());
	// env is a copy of the recorded calls, so it has to be fetched again after the update.
	env = Control->calls("setEnvironment");
	ASSERT_EQ(env.size(), envBefore + 2);
	EXPECT_FLOAT_EQ(float(env.back().Args[10]), 100.f);
	// The source pointer taken earlier is not used past this point, since the group no longer has
	// a source.
	EXPECT_EQ(cs->getGroupSource(B->getSoundGroupId()), nullptr);
}

TEST_F(ClusteredSound, WithoutASceneNothingIsHeard)
{
	init();
	VXTEST::CTextLogCapture log;
	CClusteredSound cs;
	cs.init(nullptr, 20.f, 100.f, 0.01f);
	cs.update(CVector(), CVector(), CVector());
	// Counted after the first update, so the test holds whether that update wrote the message or
	// an earlier test in the same process already had.
	const size_t lines = log.lines();
	cs.update(CVector(), CVector(), CVector());
	EXPECT_EQ(log.lines(), lines); // told once in the process
	EXPECT_EQ(cs.getRootCluster(), nullptr);
	EXPECT_TRUE(cs.getAudibleClusters().empty());
}

// The same serial call writes or reads depending on the stream it is given, so one record is
// written, read back and compared whole.
TEST_F(ClusteredSound, SoundGroupRecordsRoundTripAndRefuseDamage)
{
	CSoundGroupSerializer a;
	a._SoundGroupAssoc = {{CStringIdMapper::getGlobalMapper().map("water"), CSheetId("water.sound")},
	                      {CStringIdMapper::getGlobalMapper().map("fire"), CSheetId("fire.sound")}};
	CMemStream out(false);
	a.serial(out);
	CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	CSoundGroupSerializer b;
	b.serial(in);
	EXPECT_EQ(b._SoundGroupAssoc, a._SoundGroupAssoc);
	// One cut falls near the very start and the other loses only the last byte. Both must throw
	// rather than give a partial table.
	for (uint32 cut : {2u, out.length() - 1})
	{
		CMemStream part(true);
		part.fillFrom(out.buffer(), cut);
		CSoundGroupSerializer s;
		EXPECT_THROW(s.serial(part), EStream) << cut;
	}
	std::vector<uint8> bytes(out.buffer(), out.buffer() + out.length());
	// The length stays right and only this byte changes, so the refusal has to come from the count
	// itself.
	bytes[3] = 0x7f; // a count far past the data
	CMemStream bad(true);
	bad.fillFrom(bytes.data(), uint32(bytes.size()));
	CSoundGroupSerializer s;
	EXPECT_THROW(s.serial(bad), EStream);
}
