// Ambient and clustered sound on the null sound driver: the background manager's update over
// 1,000 entries in 5 layers as the listener walks, and the clustered sound's update through 200
// clusters joined by 400 portals.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "vyx/3d/cluster.h"
#include "vyx/3d/portal.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/background_sound_manager.h"
#include "vyx/sound/clustered_sound.h"
#include "vyx/sound/group_controller.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/sound.h"
#include "vyx/sound/sound_bank.h"

using namespace VXSOUND;
using namespace VXMISC;

namespace
{

std::unique_ptr<UAudioMixer> nullMixer()
{
	// The path has to be known before init() below, which loads the sound driver.
	CLibrary::addLibrarySearchPath(VYX_NULL_SOUND_DRIVER_DIR);
	CSheetId::initWithoutSheet();
	std::unique_ptr<UAudioMixer> mixer(UAudioMixer::createAudioMixer());
	mixer->init(32, false, false, nullptr, false, ISoundDriver::DriverAuto, false, true);
	return mixer;
}

void BM_BackgroundSoundUpdate(benchmark::State& state)
{
	std::unique_ptr<UAudioMixer> mixer = nullMixer();
	// An unchecked downcast: it relies on createAudioMixer() returning a CAudioMixerUser, whose
	// driver, sound bank and background manager are needed below.
	auto& m = static_cast<CAudioMixerUser&>(*mixer);
	std::unique_ptr<IBuffer> buffer(m.getSoundDriver()->createBuffer());
	// One channel of 8 bits at 100 Hz is 100 bytes a second, so the 360,000 bytes last an hour
	// while staying small.
	buffer->setFormat(IBuffer::FormatPCM, 1, 8, 100);
	std::vector<uint8> bytes(360000, 0);
	buffer->fill(bytes.data(), uint32(bytes.size()));
	for (int i = 0; i < 5; ++i)
	{
		auto* sound = new CSimpleSound;
		// The bank's names carry the extension, while addSound() below passes the bare one:
		// "ambient2" there stands for "ambient2.sound" here. Both loops must keep to the same five
		// names.
		sound->setName(CSheetId("ambient" + std::to_string(i) + ".sound"));
		sound->setDistances(1.f, 40.f);
		sound->setLooping(true);
		sound->setBuffer(buffer.get());
		sound->setGroupController(static_cast<CGroupController*>(m.getGroupController("sound:effects:game")));
		m.getSoundBank()->addSound(sound);
	}
	CBackgroundSoundManager& manager = *m.getBackgroundSoundManager();
	// A fixed seed gives the same layout at each call, so that runs can be compared.
	CCrtRandom random(7);
	auto coord = [&](float range) { return float(random.next()) * range / float(CrtRandMax); };
	for (uint32 i = 0; i < 1000; ++i)
	{
		// The declarators are evaluated from left to right, so the draws come in the order x, y,
		// size; reordering them changes the layout. Size runs from 5 to 65.
		const float x = coord(2000.f), y = coord(2000.f), size = 5.f + coord(60.f);
		const std::string name = "ambient" + std::to_string(i % 5);
		// i % 3 picks the shape (one point, three points or a four-cornered square) and i % 5 the
		// sound and its layer. As 3 and 5 share no factor, each layer gets all three shapes: i = 7
		// is a three-point entry of "ambient2" in layer 2.
		if (i % 3 == 0)
			manager.addSound(name, i % 5, {CVector(x, y, 0)}, false);
		else if (i % 3 == 1)
			manager.addSound(name, i % 5,
			                 {CVector(x, y, 0), CVector(x + size, y + size / 2, 0), CVector(x + size * 2, y, 0)}, true);
		else
			manager.addSound(
			    name, i % 5,
			    {CVector(x, y, 0), CVector(x + size, y, 0), CVector(x + size, y + size, 0), CVector(x, y + size, 0)},
			    false);
	}
	manager.play();
	float t = 0.f;
	for (auto _ : state)
	{
		t += 1.f;
		// The listener goes 3 units along x and 1 along y per iteration, wrapping at 2000 and 500:
		// t = 700 gives (100, 1200). It stays over the area where the entries were placed.
		manager.setListenerPosition(CVector(float(int(t * 3.f) % 2000), 1000.f + float(int(t) % 500), 0));
	}
	// Done while the buffer and the mixer still exist; both are destroyed on return, the buffer
	// first.
	manager.unload();
}
BENCHMARK(BM_BackgroundSoundUpdate)->Unit(benchmark::kMicrosecond);

void BM_ClusteredSoundUpdate(benchmark::State& state)
{
	std::unique_ptr<UAudioMixer> mixer = nullMixer();
	// The registry is shared by the whole process and the library may call this function several
	// times, so it is emptied before the basics are registered again.
	VX3D::CSceneModelRegistry::instance().clear();
	VX3D::CScene::registerBasics();
	auto scene = std::make_unique<VX3D::CScene>(true);
	scene->initDefaultRoots();
	// A grid of 20 x 10 rooms of 10 units; each room opens on its neighbours, some twice eastward.
	const int nx = 20, ny = 10;
	std::vector<VX3D::CCluster*> rooms;
	for (int j = 0; j < ny; ++j)
		for (int i = 0; i < nx; ++i)
		{
			auto* c = static_cast<VX3D::CCluster*>(scene->createModel(VX3D::ClusterClassId));
			c->hrcUnlink();
			scene->getRoot()->clipDelChild(c);
			const CVector lo(float(i * 10), float(j * 10), 0), hi(float(i * 10 + 10), float(j * 10 + 10), 10);
			// Each plane is negative on the room's inner side. For a room from x = 20 to 30, the
			// point x = 25 gives 25 - 30 = -5 and 20 - 25 = -5.
			c->_Volume = {CPlane(1, 0, 0, -hi.x), CPlane(-1, 0, 0, lo.x), CPlane(0, 1, 0, -hi.y),
			              CPlane(0, -1, 0, lo.y), CPlane(0, 0, 1, -hi.z), CPlane(0, 0, -1, lo.z)};
			c->WorldBox.setMinMax(lo, hi);
			scene->getClipTrav().insertClusterInGrid(c);
			rooms.push_back(c);
		}
	// Owns the portals; the clusters are linked by raw pointer. Growth of the vector moves the
	// unique_ptrs, not the portals, so those links hold.
	std::vector<std::unique_ptr<VX3D::CPortal>> portals;
	auto join = [&](VX3D::CCluster* a, VX3D::CCluster* b, const CVector& centre, const CVector& u)
	{
		auto p = std::make_unique<VX3D::CPortal>();
		const CVector v(0, 0, 1);
		// The corners go round the rim of a 2 x 2 opening: centre (10, 3, 5) with u along y spans
		// y 2 to 4 and z 4 to 6.
		p->setPolygon({centre - u - v, centre + u - v, centre + u + v, centre - u + v});
		p->attachCluster(a);
		p->attachCluster(b);
		a->linkPortal(p.get());
		b->linkPortal(p.get());
		portals.push_back(std::move(p));
	};
	// This makes 19 x 10 = 190 openings eastward and 20 x 9 = 180 along y, 370 in all. The loop
	// after it adds the last 30, centred at y + 7 in their room instead of y + 3, so that they
	// don't overlap the first ones.
	for (int j = 0; j < ny; ++j)
		for (int i = 0; i < nx; ++i)
		{
			VX3D::CCluster* c = rooms[size_t(j * nx + i)];
			if (i + 1 < nx)
				join(c, rooms[size_t(j * nx + i + 1)], CVector(float(i * 10 + 10), float(j * 10 + 3), 5),
				     CVector(0, 1, 0));
			if (j + 1 < ny)
				join(c, rooms[size_t((j + 1) * nx + i)], CVector(float(i * 10 + 5), float(j * 10 + 10), 5),
				     CVector(1, 0, 0));
		}
	// Second openings eastward up to 400.
	for (size_t k = 0; portals.size() < 400; k += 3)
		if (k % size_t(nx) != size_t(nx - 1))
			join(rooms[k], rooms[k + 1], rooms[k]->WorldBox.getCenter() + CVector(5, 2, 0), CVector(0, 1, 0));
	CClusteredSound clustered;
	clustered.init(scene.get(), 20.f, 150.f, 0.01f);
	float t = 0.f;
	for (auto _ : state)
	{
		t += 1.f;
		// x stays within 5 to 194 and y within 5 to 94, so the listener is always inside the 200 x
		// 100 grid, at half a room's height.
		clustered.update(CVector(5.f + float(int(t) % 190), 5.f + float(int(t * 7.f) % 90), 5.f), CVector(), CVector());
	}
	// Counted at the last position only, not averaged over the run.
	state.counters["audible"] = double(clustered.getAudibleClusters().size());
	state.counters["portals"] = double(portals.size());
	// Order matters in this teardown: the clusters leave the grid, then the portals go while the
	// clusters they are attached to still exist, and the scene is released last.
	for (VX3D::CCluster* c : rooms)
		scene->getClipTrav().eraseClusterFromGrid(c);
	portals.clear();
	scene->release();
}
BENCHMARK(BM_ClusteredSoundUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
