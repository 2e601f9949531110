// Public animation sets loaded from files, play lists and their manager driving a scene model.
#include "vyx/3d/play_list_user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../../misc/text_log_capture.h"
#include "test_support.h"
#include "vyx/3d/animation_set_user.h"
#include "vyx/3d/driver_user.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/track.h"
#include "vyx/3d/transform.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// An animation of one constant position track, written to the file.
void writeAnimation(const char* fileName, const char* track, const CVector& pos)
{
	CAnimation animation;
	auto* t = new CTrackDefaultVector;
	t->setDefaultValue(pos);
	animation.addTrack(track, t);
	COFile file;
	// A failed assertion leaves only this helper. The calling test carries on without the file,
	// with the failure already recorded.
	ASSERT_TRUE(file.open(fileName));
	animation.serial(file);
	file.close();
}

// Each test gets a driver loaded as a library from VYX_NULL_DRIVER_DIR, plus one animation set
// made by that driver.
class PlayListUser : public ::testing::Test
{
protected:
	void SetUp() override
	{
		registerSerial3d();
		// The library search paths are shared by the whole process. They are saved here and cut
		// down to one directory, so the driver can't be picked up from anywhere else.
		_Saved = CLibrary::getLibrarySearchPaths();
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPath(VYX_NULL_DRIVER_DIR);
		Driver.reset(static_cast<CDriverUser*>(UDriver::createDriver(0, false)));
		Set = static_cast<CAnimationSetUser*>(Driver->createAnimationSet(false));
	}
	void TearDown() override
	{
		Driver.reset();
		// The saved paths are added to the list rather than replacing it, so the list is emptied
		// first. Otherwise the null driver directory would stay in front of them for later tests.
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPaths(_Saved);
	}

	std::unique_ptr<CDriverUser> Driver;
	// Belongs to Driver and goes with it. A test that deletes the set earlier has to null this
	// pointer.
	CAnimationSetUser* Set = nullptr;

private:
	std::vector<std::string> _Saved;
};

TEST_F(PlayListUser, AnimationSetLoadsNamesAndRefusesBadIds)
{
	// With false as the last argument a missing file comes back as NotFound instead of an
	// exception, and the set stays empty.
	EXPECT_EQ(Set->addAnimation("no_such.anim", "none", false), UAnimationSet::NotFound);
	EXPECT_EQ(Set->getNumAnimation(), 0u);
	// A divisor of 0 is stored as 1.
	Set->setSampleDivisor(0);
	EXPECT_EQ(Set->getSampleDivisor(), 1u);

	writeAnimation("walk.anim", "t.pos", CVector(1, 2, 3));
	EXPECT_EQ(Set->addAnimation("walk.anim", "walk"), 0u);
	EXPECT_EQ(Set->getAnimationIdByName("walk"), 0u);
	EXPECT_EQ(Set->getAnimationIdByName("run"), UAnimationSet::NotFound);
	EXPECT_EQ(Set->getAnimationName(0), "walk");
	EXPECT_NE(Set->getAnimation(0), nullptr);
	// Channels exist once the set is built.
	EXPECT_EQ(Set->getChannelIdByName("t.pos"), UAnimationSet::NotFound);
	Set->build();
	EXPECT_NE(Set->getChannelIdByName("t.pos"), UAnimationSet::NotFound);

	// Only one animation is loaded, so 0 is the single good id and 1 is the first bad one. Bad ids
	// log an error and give an empty name, whereas unknown names just return NotFound.
	VXTEST::CTextLogCapture errors;
	EXPECT_EQ(Set->getAnimationName(1), "");
	EXPECT_TRUE(errors.contains("getAnimation*(): bad animation Id"));
	EXPECT_EQ(Set->getSkeletonWeightName(0), "");
	EXPECT_TRUE(errors.contains("getSkeletonWeight*(): bad SkeletonWeight Id"));
	EXPECT_EQ(Set->getSkeletonWeightIdByName("upper"), UAnimationSet::NotFound);
	// A skeleton weight missing from the search paths is an exception.
	EXPECT_THROW(Set->addSkeletonWeight("no_such.swt", "upper"), EPathNotFound);
}

TEST_F(PlayListUser, DamagedAnimationFilesRaiseTheStreamException)
{
	writeAnimation("whole.anim", "t.pos", CVector(1, 2, 3));
	// Half the file is still enough to be found and opened, but the data ends in the middle of
	// reading. The failed load must not leave a half-read animation counted in the set.
	std::filesystem::resize_file("whole.anim", std::filesystem::file_size("whole.anim") / 2);
	EXPECT_THROW(Set->addAnimation("whole.anim", "cut"), EStream);
	EXPECT_EQ(Set->getNumAnimation(), 0u);
}

TEST_F(PlayListUser, NewPlayListSlotsAndTheirSetters)
{
	// The manager is local, so its play list is gone before TearDown destroys the driver and the
	// set.
	CPlayListManagerUser manager;
	UPlayList* list = manager.createPlayList(Set);
	ASSERT_NE(list, nullptr);
	for (uint8 slot = 0; slot < 8; ++slot)
	{
		// The output arguments start at values the getters should never leave, -1 and true, so a
		// getter that forgets to write them is caught. Two untouched times would add up to -2.
		double t0 = -1, t1 = -1;
		bool inverted = true;
		EXPECT_EQ(list->getAnimation(slot), UPlayList::empty);
		EXPECT_EQ(list->getTimeOrigin(slot), 0.0);
		EXPECT_EQ(list->getSpeedFactor(slot), 1.f);
		EXPECT_EQ(list->getStartWeight(slot, t0), 1.f);
		EXPECT_EQ(list->getEndWeight(slot, t1), 1.f);
		EXPECT_EQ(t0 + t1, 0.0);
		EXPECT_EQ(list->getWeightSmoothness(slot), 0.f);
		EXPECT_EQ(list->getWrapMode(slot), UPlayList::WrapClamp);
		EXPECT_EQ(list->getSkeletonWeight(slot, inverted), UPlayList::empty);
		EXPECT_FALSE(inverted);
	}

	// One call sets both the start and the end weight, at time 0. With equal ends the local weight
	// is 0.5 at any time, before, at or after the origin.
	list->setWeight(3, 0.5f);
	double time = -1;
	EXPECT_EQ(list->getStartWeight(3, time), 0.5f);
	EXPECT_EQ(time, 0.0);
	EXPECT_EQ(list->getEndWeight(3, time), 0.5f);
	for (double t : {-10.0, 0.0, 3.5, 1000.0})
		EXPECT_EQ(list->getLocalWeight(3, t), 0.5f) << t;

	// Emptying keeps the wrap modes.
	list->setWrapMode(2, UPlayList::WrapRepeat);
	// The set holds no animation here. The ids are only numbers for emptyPlayList() to wipe.
	list->setAnimation(2, 0);
	list->setSpeedFactor(2, 2.f);
	list->setSkeletonWeight(2, 0, true);
	list->emptyPlayList();
	bool inverted = true;
	EXPECT_EQ(list->getAnimation(2), UPlayList::empty);
	EXPECT_EQ(list->getSpeedFactor(2), 1.f);
	EXPECT_EQ(list->getSkeletonWeight(2, inverted), UPlayList::empty);
	// Slot 3 still had its weight of 0.5 from above, so getting 1 shows that emptying resets the
	// weights too, and not just in slot 2.
	EXPECT_EQ(list->getLocalWeight(3, 5.0), 1.f);
	EXPECT_EQ(list->getWrapMode(2), UPlayList::WrapRepeat);
	EXPECT_FALSE(list->isChannelEnabled(42));
	list->enableChannel(42, true); // unknown: nothing
	EXPECT_FALSE(list->isChannelEnabled(42));
}

TEST_F(PlayListUser, PlayListDrivesARegisteredTransform)
{
	writeAnimation("walk.anim", "t.pos", CVector(1, 2, 3));
	ASSERT_EQ(Set->addAnimation("walk.anim", "walk"), 0u);
	Set->build();

	UScene* uscene = Driver->createScene(false);
	CScene& scene = static_cast<CSceneUser*>(uscene)->getScene();
	CTransform* model = scene.createModel(TransformClassId);
	ASSERT_NE(model, nullptr);

	CPlayListManagerUser manager;
	UPlayList* list = manager.createPlayList(Set);
	// The prefix is joined with the name of the animated value: "t." and "pos" give the channel
	// "t.pos", the track name in the file. The set must be built before this, as it has no
	// channels until then.
	list->registerTransform(UTransform(model), "t.");
	const uint32 channel = Set->getChannelIdByName("t.pos");
	EXPECT_TRUE(list->isChannelEnabled(channel));
	list->setAnimation(0, Set->getAnimationIdByName("walk"));
	EXPECT_EQ(list->getLocalTime(0, 0.5, *Set), 0.f); // clamped to a one-key animation
	// setup() alone leaves the model at the origin. The track value reaches it only through
	// animate().
	manager.setup(1.0);
	EXPECT_EQ(model->getPos(), CVector(0, 0, 0));
	manager.animate(1.0);
	EXPECT_EQ(model->getPos(), CVector(1, 2, 3));

	// A disabled channel is no longer written.
	model->setPos(CVector(0, 0, 0));
	list->enableChannel(channel, false);
	EXPECT_FALSE(list->isChannelEnabled(channel));
	manager.animate(2.0);
	EXPECT_EQ(model->getPos(), CVector(0, 0, 0));
	// The channel was already off, and the reset must not switch it back on. The transform is
	// registered again below before the channel is enabled.
	list->resetAllChannels();
	EXPECT_FALSE(list->isChannelEnabled(channel));

	// The play list keeps the engine set alive after the public set goes.
	Driver->deleteAnimationSet(Set);
	Set = nullptr;
	list->registerTransform(UTransform(model), "t.");
	list->enableChannel(channel, true);
	// The position was zeroed above, so (1, 2, 3) can only come from the track, read after the
	// public set was deleted.
	manager.animate(3.0);
	EXPECT_EQ(model->getPos(), CVector(1, 2, 3));
	// The model goes first, while the play list still has it registered, so deleting the list has
	// to cope with a transform that no longer exists.
	scene.deleteModel(model);
	manager.deletePlayList(list);
	// Both counts matter: the public manager's own list and the engine manager behind it must each
	// let go of the play list.
	EXPECT_EQ(manager.playListCount(), 0u);
	EXPECT_EQ(manager.getPlayListManager().size(), 0u);
}

TEST_F(PlayListUser, ManagerOwnsItsPlayLists)
{
	VXTEST::CTextLogCapture errors;
	auto manager = std::make_unique<CPlayListManagerUser>();
	EXPECT_EQ(manager->createPlayList(nullptr), nullptr);
	EXPECT_TRUE(errors.contains("createPlayList(): animSet==NULL"));

	manager->deletePlayList(nullptr);
	CPlayListManagerUser other;
	UPlayList* foreign = other.createPlayList(Set);
	// A play list made by another manager is refused with an error and stays with its owner, whose
	// count is still 1.
	manager->deletePlayList(foreign);
	EXPECT_TRUE(errors.contains("deletePlayList(): bad playList"));
	EXPECT_EQ(other.playListCount(), 1u);

	// Destroying the manager deletes what it still holds; the engine manager's weak references
	// drop a play list deleted behind its back.
	manager->createPlayList(Set);
	manager->createPlayList(Set);
	EXPECT_EQ(manager->playListCount(), 2u);
	manager.reset();
	CPlayListManager engine;
	{
		// This play list is added by address and destroyed at the end of the block without being
		// removed from the engine manager. The size is read again only after animate(), which
		// drops the dead entry.
		CPlayListUser alone(Set->getAnimationSetPtr());
		engine.addPlaylist(&alone.getPlayList(), &alone.getChannelMixer());
		EXPECT_EQ(engine.size(), 1u);
	}
	engine.animate(0);
	EXPECT_EQ(engine.size(), 0u);
}

} // namespace
