// Sound animations: markers, their files and their playing through the mixer.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>

#include "../misc/text_log_capture.h"
#include "null_mixer_fixture.h"
#include "test_support.h"
#include "virtual_slot.h"
#include "vyx/misc/file.h"
#include "vyx/sound/context_sound.h"
#include "vyx/sound/group_controller.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/sound_anim_manager.h"
#include "vyx/sound/sound_anim_marker.h"
#include "vyx/sound/sound_animation.h"
#include "vyx/sound/sound_bank.h"

namespace fs = std::filesystem;
using namespace VXSOUND;
using namespace VXMISC;

namespace
{

// A mixer whose sounds are simple sounds with a playable buffer, counted by the sources made.
class SoundAnimations : public VXTEST::CNullMixerFixture
{
protected:
	// The manager comes last because it takes the mixer that init has made. The search paths are
	// cleared and the folder is emptied before that, so files of an earlier run or test can't be
	// found under the same names.
	void SetUp() override
	{
		VXTEST::CNullMixerFixture::SetUp();
		CPath::clearMap();
		Dir = VXTEST::workDir() / "sound_anims";
		fs::remove_all(Dir);
		fs::create_directories(Dir / "data");
		init(8);
		Manager = std::make_unique<CSoundAnimManager>(Mixer.get());
	}
	void TearDown() override
	{
		// The manager was given a plain pointer to the mixer, so it goes before the base class
		// teardown.
		Manager.reset();
		VXTEST::CNullMixerFixture::TearDown();
	}

	std::unique_ptr<CSoundAnimManager> Manager;
	fs::path Dir;
};

// Returns a plain pointer, which the tests pass straight to addMarker and don't delete. An empty
// list gives a marker with a time but no sound.
CSoundAnimMarker* marker(float t, std::initializer_list<const char*> sounds)
{
	auto* m = new CSoundAnimMarker;
	m->setTime(t);
	for (const char* s : sounds)
		m->addSound(CSheetId(s));
	return m;
}

} // namespace

// A marker at time t fires when From <= t < To. The marker at 1 is left out of 0.9 to 1 and taken
// by 1 to 1.1, so intervals played one after another don't fire it twice. Equal or reversed ends
// fire nothing.
TEST_F(SoundAnimations, MarkersFireInHalfOpenIntervals)
{
	const uint32 id = Manager->createAnimation("walk.anim");
	ASSERT_NE(id, CSoundAnimManager::NoId);
	CSoundAnimation* anim = Manager->getAnimation("walk.anim");
	anim->addMarker(marker(1.f, {"step.sound"}));
	// This marker makes no source: the interval 1 to 1.1 counts one source although two markers
	// lie at time 1.
	anim->addMarker(marker(1.f, {}));
	anim->addMarker(marker(2.f, {"step.sound"}));
	auto* step = new CSimpleSound;
	step->setName(CSheetId("step.sound"));
	std::unique_ptr<IBuffer> buffer(mixer().getSoundDriver()->createBuffer());
	buffer->setName(mixer().map("step"));
	buffer->setFormat(IBuffer::FormatPCM, 1, 16, 1000);
	// 20000 bytes of mono 16-bit data are 10000 samples, which last ten seconds at 1000 Hz.
	std::vector<uint8> data(20000);
	buffer->fill(data.data(), uint32(data.size()));
	step->setBuffername(mixer().map("step"));
	step->setBuffer(buffer.get());
	step->setGroupController(static_cast<CGroupController*>(mixer().getGroupController("sound:effects:game")));
	// Markers hold sheet ids and not sounds, so the sound has to be in the bank under its id
	// before an animation can play it.
	mixer().getSoundBank()->addSound(step);
	CSoundContext context;
	context.GainFactor = 0.5f;
	struct CCase
	{
		float From, To;
		uint32 Fired;
	} cases[] = {{0.9f, 1.f, 0}, {1.f, 1.1f, 1}, {1.5f, 1.5f, 0}, {2.5f, 0.5f, 0}, {0.f, 3.f, 2}};
	for (const CCase& c : cases)
	{
		// Sources of earlier cases may still be counted, so each case compares the difference and
		// not the total.
		const uint32 before = Mixer->getSourceCount();
		Manager->playAnimation(id, c.From, c.To, nullptr, context);
		EXPECT_EQ(Mixer->getSourceCount() - before, c.Fired) << c.From << " " << c.To;
	}
	// Unknown ids play nothing.
	Manager->playAnimation(CSoundAnimManager::NoId, 0, 10, nullptr, context);
	Manager->playAnimation(id + 5, 0, 10, nullptr, context);
}

TEST_F(SoundAnimations, NamesIdsAndDuplicates)
{
	// With an extension, the last one is replaced and the directories are dropped, for either kind
	// of slash. Without an extension the directories stay, as in data/walk.
	EXPECT_EQ(CSoundAnimManager::fileNameOf("walk.anim"), "walk.sound_anim");
	EXPECT_EQ(CSoundAnimManager::fileNameOf("C:/data/walk.anim"), "walk.sound_anim");
	EXPECT_EQ(CSoundAnimManager::fileNameOf("C:\\data\\walk.anim"), "walk.sound_anim");
	EXPECT_EQ(CSoundAnimManager::fileNameOf("walk"), "walk.sound_anim");
	EXPECT_EQ(CSoundAnimManager::fileNameOf("data/walk"), "data/walk.sound_anim");
	EXPECT_EQ(CSoundAnimManager::fileNameOf("walk.anim.bak"), "walk.anim.sound_anim");

	EXPECT_THROW(CSoundAnimManager second(Mixer.get()), Exception);
	EXPECT_EQ(CSoundAnimManager::getInstance(), Manager.get());
	VXTEST::CTextLogCapture log;
	// Ids start at 0, so 0 is a valid id and a failure has to be tested against NoId.
	EXPECT_EQ(Manager->createAnimation("run"), 0u);
	EXPECT_EQ(Manager->createAnimation("run"), CSoundAnimManager::NoId);
	EXPECT_TRUE(log.contains("Duplicate sound animation \"run\""));
	EXPECT_EQ(Manager->createAnimation("jump"), 2u); // the refused id is used up
	EXPECT_EQ(Manager->getAnimationName(2), "jump");
	EXPECT_EQ(Manager->getAnimationName(1), "");
	EXPECT_EQ(Manager->getAnimationId("none"), CSoundAnimManager::NoId);
	EXPECT_EQ(Manager->getAnimation("none"), nullptr);
	// A file that can't be found gives NoId, while a damaged one throws, so callers have two kinds
	// of failure to handle.
	EXPECT_EQ(Manager->loadAnimation("absent.anim"), CSoundAnimManager::NoId);

	// A marker's sounds are a set in id order.
	CSoundAnimMarker m;
	m.addSound(CSheetId("b.sound"));
	m.addSound(CSheetId("a.sound"));
	m.addSound(CSheetId("b.sound"));
	EXPECT_TRUE(log.contains("Duplicate sound (b.sound)"));
	m.removeSound(CSheetId("c.sound"));
	EXPECT_TRUE(log.contains("No sound was removed (c.sound)"));
	std::vector<CSheetId> sounds;
	m.getSounds(sounds);
	ASSERT_EQ(sounds.size(), 2u);
	EXPECT_LT(sounds[0].asInt(), sounds[1].asInt());
}

// Pins the position of these virtual methods in their tables. Inserting, removing or moving a
// virtual method in either class shifts the ones after it and fails here. Slots 7 to 11 have room
// for exactly the five reserved methods.
TEST_F(SoundAnimations, ManagerAndContextSoundKeepTheirSlotOrder)
{
	using VXTEST::virtualSlotOf;
	EXPECT_EQ(virtualSlotOf(&CSoundAnimManager::loadAnimation), 1u);
	EXPECT_EQ(virtualSlotOf(&CSoundAnimManager::playAnimation), 6u);
	EXPECT_EQ(virtualSlotOf(&CSoundAnimManager::reserved1), 7u);
	EXPECT_EQ(virtualSlotOf(&CSoundAnimManager::reserved5), 11u);
	EXPECT_EQ(virtualSlotOf(&CSoundAnimManager::getAnimationName), 12u);
	EXPECT_EQ(virtualSlotOf(&CContextSound::serial), 7u);
	EXPECT_EQ(virtualSlotOf(&CContextSound::reservedQuery), 8u);

	CSoundAnimManager* base = Manager.get();
	// The reserved methods do nothing and return zero or false, and the manager still creates
	// animations after they have been called.
	EXPECT_EQ(base->reserved1(), 0u);
	EXPECT_EQ(base->reserved2(), 0u);
	EXPECT_FALSE(base->reserved4());
	base->reserved3();
	base->reserved5();
	const uint32 id = base->createAnimation("wave");
	EXPECT_EQ(base->getAnimationName(id), "wave");
	CContextSound context;
	EXPECT_FALSE(static_cast<const CContextSound&>(context).reservedQuery());
}

TEST_F(SoundAnimations, FilesRoundTripWhateverTheLocale)
{
	const uint32 id = Manager->createAnimation("walk.anim");
	CSoundAnimation* anim = Manager->getAnimation("walk.anim");
	// The later time is added first on purpose: reading back finds 0.5 before 0.25, so markers
	// keep the order they were added in and are not sorted by time.
	anim->addMarker(marker(0.5f, {"footstep.sound", "cloth.sound"}));
	anim->addMarker(marker(0.25f, {}));
	EXPECT_TRUE(anim->isDirty());
	const std::string path = (Dir / "walk.sound_anim").string();
	// A decimal comma for the C functions where the machine has one; restored below.
	const std::string oldC = std::setlocale(LC_NUMERIC, nullptr);
	// setlocale returns null for a locale the machine lacks, so the loop stops at the first one
	// present. With none of them the test goes on under the current locale.
	for (const char* n : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
		if (std::setlocale(LC_NUMERIC, n))
			break;
	Manager->saveAnimation(anim, path);
	EXPECT_FALSE(anim->isDirty());
	std::ifstream f(path);
	const std::string text(std::istreambuf_iterator<char>(f), {});
	// Under a decimal comma, printf-style output would give 0,500000, which the file must not
	// contain.
	EXPECT_NE(text.find("time=\"0.500000\""), std::string::npos) << text;
	EXPECT_NE(text.find("<MARKER time=\"0.250000\"/>"), std::string::npos) << text;
	(void)id;

	// Read back through the search paths under another manager.
	Manager.reset();
	// The old manager has to be gone already, since the constructor throws while another one
	// exists. Assigning over it would build the new one first.
	Manager = std::make_unique<CSoundAnimManager>(Mixer.get());
	CPath::addSearchPath(Dir.string(), false, false);
	// The file is looked up as walk.sound_anim, without the directory, but the animation is
	// registered under the full name given here.
	const uint32 loaded = Manager->loadAnimation("data/walk.anim");
	ASSERT_NE(loaded, CSoundAnimManager::NoId);
	CSoundAnimation* back = Manager->getAnimation("data/walk.anim");
	EXPECT_FALSE(back->isDirty());
	ASSERT_EQ(back->getNumMarkers(), 2u);
	EXPECT_EQ(back->getMarker(0)->getTime(), 0.5f);
	EXPECT_EQ(back->getMarker(1)->getTime(), 0.25f);
	std::vector<CSheetId> sounds;
	back->getMarker(0)->getSounds(sounds);
	ASSERT_EQ(sounds.size(), 2u);
	EXPECT_LT(sounds[0].asInt(), sounds[1].asInt());
	std::setlocale(LC_NUMERIC, oldC.c_str());

	// A name without an extension reads as a sound; a second load of a name is refused.
	std::ofstream(Dir / "jump.sound_anim") << "<?xml version=\"1.0\"?>\n<ANY><MARKER time=\"x\" other=\"1\"><SOUND "
	                                          "name=\"footstep\"/><NOTE/></MARKER><TEXT/></ANY>\n";
	// The file tests how lenient the reader is. The root name isn't checked, the time "x" reads as
	// 0, and the unknown attribute and elements are skipped.
	CPath::addSearchFile((Dir / "jump.sound_anim").string());
	ASSERT_NE(Manager->loadAnimation("jump"), CSoundAnimManager::NoId);
	CSoundAnimation* jump = Manager->getAnimation("jump");
	ASSERT_EQ(jump->getNumMarkers(), 1u);
	EXPECT_EQ(jump->getMarker(0)->getTime(), 0.f);
	sounds.clear();
	jump->getMarker(0)->getSounds(sounds);
	ASSERT_EQ(sounds.size(), 1u);
	EXPECT_EQ(sounds[0].toString(), "footstep.sound");
	// The refused load must not append to the animation already there, so the marker count stays
	// 1.
	EXPECT_EQ(Manager->loadAnimation("jump"), CSoundAnimManager::NoId);
	EXPECT_EQ(jump->getNumMarkers(), 1u);
}

TEST_F(SoundAnimations, DamagedFilesAndFailedSavesKeepWhatWasThere)
{
	// The second marker has no time at all, which throws, unlike a time that is present but
	// unreadable. The other two files are broken XML and an empty file.
	std::ofstream(Dir / "bad.sound_anim") << "<?xml version=\"1.0\"?>\n<SOUNDANIMATION><MARKER time=\"1\"/>"
	                                         "<MARKER><SOUND name=\"a\"/></MARKER></SOUNDANIMATION>\n";
	std::ofstream(Dir / "broken.sound_anim") << "<?xml version=\"1.0\"?>\n<SOUNDANIMATION><MARKER";
	std::ofstream(Dir / "cut.sound_anim") << "";
	for (const char* f : {"bad", "broken", "cut"})
		CPath::addSearchFile((Dir / (std::string(f) + ".sound_anim")).string());
	EXPECT_THROW(Manager->loadAnimation("bad"), Exception);
	CSoundAnimation* bad = Manager->getAnimation("bad");
	ASSERT_NE(bad, nullptr);
	EXPECT_EQ(bad->getNumMarkers(), 1u); // the markers before the damage stay
	EXPECT_THROW(Manager->loadAnimation("broken"), Exception);
	EXPECT_THROW(Manager->loadAnimation("cut"), Exception);

	// A save that cannot be written throws, keeps the old file and the modified flag.
	const std::string path = (Dir / "keep.sound_anim").string();
	const uint32 id = Manager->createAnimation("keep");
	CSoundAnimation* keep = Manager->getAnimation("keep");
	keep->addMarker(marker(1.f, {"a.sound"}));
	Manager->saveAnimation(keep, path);
	// Sets the modified flag again after the good save. The failed save below must leave it set.
	keep->addMarker(marker(2.f, {}));
	fs::create_directories(Dir / "locked");
	const std::string missing = (Dir / "missing" / "dir" / "x.sound_anim").string();
	try
	{
		// Two folders of this path don't exist, and saving doesn't create them. The try block is
		// used instead of EXPECT_THROW because the message is checked too.
		Manager->saveAnimation(keep, missing);
		ADD_FAILURE() << "saved into a folder that does not exist";
	}
	catch (const Exception& e)
	{
		// The file and the reason, so that the user can save it elsewhere.
		EXPECT_EQ(std::string(e.what()), "Can't open the file " + missing + " for writing: No such file or directory");
	}
	EXPECT_TRUE(keep->isDirty());
	// Still named as it was: the next save goes where the last one that worked went.
	EXPECT_EQ(keep->getFilename(), path);
	Manager->createAnimation("fresh");
	CSoundAnimation* fresh = Manager->getAnimation("fresh");
	EXPECT_THROW(Manager->saveAnimation(fresh, missing), Exception);
	EXPECT_EQ(fresh->getFilename(), ""); // asked for a name again at the next save
	std::ifstream f(path);
	const std::string text(std::istreambuf_iterator<char>(f), {});
	// The marker at time 2 was added after the good save, so finding it here would mean that the
	// failed save had touched the old file.
	EXPECT_EQ(text.find("2.000000"), std::string::npos);
	(void)id;
}
