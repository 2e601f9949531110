// Sound descriptions from sheets and packed records, the sound bank and the sample banks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "../misc/text_log_capture.h"
#include "null_mixer_fixture.h"
#include "sample_bank_file.h"
#include "test_support.h"
#include "vyx/dorvain/u_form_loader.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/sound/background_sound.h"
#include "vyx/sound/background_sound_manager.h"
#include "vyx/sound/complex_sound.h"
#include "vyx/sound/context_sound.h"
#include "vyx/sound/music_sound.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/stream_file_sound.h"
#include "vyx/sound/u_source.h"
#include "vyx/sound/group_controller_root.h"
#include "vyx/sound/sample_bank_manager.h"
#include "vyx/sound/sound_bank.h"

namespace fs = std::filesystem;
using namespace VXSOUND;
using namespace VXMISC;

namespace
{

// Gives each test an emptied folder with the sound definitions in it, and helpers that write a
// sheet and turn it into a sound. The mixer isn't started in SetUp, because some tests must write
// sheets or set paths first.
class SoundData : public VXTEST::CNullMixerFixture
{
protected:
	void SetUp() override
	{
		VXTEST::CNullMixerFixture::SetUp();
		CPath::clearMap(); // definitions other programs' tests left on the search paths
		Dir = VXTEST::workDir() / "sound_data";
		fs::remove_all(Dir);
		fs::create_directories(Dir / "sheets");
		// The definitions are copied so that tests can add sheets and definitions of their own
		// beside them without touching the originals.
		for (const auto& f : fs::directory_iterator(VYX_SOUND_DATA_DIR))
			fs::copy_file(f.path(), Dir / "sheets" / f.path().filename(), fs::copy_options::overwrite_existing);
		CPath::addSearchPath(Dir.string(), true, false);
	}

	// A sound sheet: the common keys as given, the ".SoundType" struct of a definition.
	void writeSheet(const std::string& name, const std::string& keys, const std::string& dfn = "simple_sound.dfn",
	                const std::string& typeKeys = "")
	{
		// Keys and typeKeys go into the XML as they are, so callers must pass well-formed
		// elements. The stream is a temporary, closed at the end of this statement, so the file is
		// complete before it is registered.
		std::ofstream(Dir / "sheets" / name)
		    << "<?xml version=\"1.0\"?>\n<FORM><STRUCT>" << keys << "<VSTRUCT Name=\"SoundType\" DfnName=\"" << dfn
		    << "\">" << typeKeys << "</VSTRUCT></STRUCT></FORM>\n";
		CPath::addSearchFile((Dir / "sheets" / name).string());
	}

	static std::string atom(const std::string& name, const std::string& value)
	{
		return "<ATOM Name=\"" + name + "\" Value=\"" + value + "\"/>";
	}

	// The description of a sheet, through the factory.
	std::unique_ptr<CSound> import(const std::string& name)
	{
		// Gives null both when the form can't be loaded and when the factory refuses it. The form
		// is let go before the loader is released, and the sound outlives both.
		VXDORVAIN::UFormLoader* loader = VXDORVAIN::UFormLoader::createLoader();
		CSmartPtr<VXDORVAIN::UForm> form = loader->loadForm(name.c_str());
		std::unique_ptr<CSound> sound;
		if (form)
			sound.reset(CSound::createSound(name, form->getRootNode()));
		form = nullptr;
		VXDORVAIN::UFormLoader::releaseLoader(loader);
		return sound;
	}

	fs::path Dir;
};

// A buffer of the null driver with a known name and length.
IBuffer* namedBuffer(CAudioMixerUser& mixer, const std::string& name, uint32 samples, uint32 rate = 1000)
{
	// The caller owns the buffer. A sample is two bytes, and at the default rate of 1000 Hz the
	// sample count is also the length in milliseconds.
	IBuffer* b = mixer.getSoundDriver()->createBuffer();
	b->setName(mixer.map(name));
	b->setFormat(IBuffer::FormatPCM, 1, 16, rate);
	std::vector<uint8> data(samples * 2);
	b->fill(data.data(), uint32(data.size()));
	return b;
}

} // namespace

TEST_F(SoundData, FactoryConvertsTheSheetKeys)
{
	init();
	// Gain is in decibels: -20 gives 10^(-20/20) = 0.1, 6 is capped at 1, and -200 stops at 1e-5.
	// Transpose is in semitones: 7 gives 2^(7/12) = 1.498. Cone angles turn from degrees into
	// radians, where 720 is capped at a full circle and a missing angle means a full circle.
	// Priorities 0, 2 and 3 are low, high and highest, and 4, past the last value, falls back to
	// medium.
	struct CCase
	{
		std::string Keys;
		float Gain, Pitch, Inner;
		CSound::TPriorityLevel Priority;
	} cases[] = {
	    {atom("Gain", "6") + atom("Transpose", "12") + atom("Priority", "3") + atom("InternalConeAngle", "720"), 1.f,
	     2.f, float(2 * M_PI), CSound::PriorityHighest},
	    {atom("Gain", "-20") + atom("Transpose", "-12") + atom("Priority", "4") + atom("InternalConeAngle", "90"), 0.1f,
	     0.5f, float(M_PI / 2), CSound::PriorityMedium},
	    {atom("Gain", "-200") + atom("Transpose", "7") + atom("Priority", "0"), 1e-5f, 1.4983071f, float(2 * M_PI),
	     CSound::PriorityLow},
	    {atom("Transpose", "0") + atom("Priority", "2"), 1.f, 1.f, float(2 * M_PI), CSound::PriorityHigh},
	};
	int n = 0;
	for (const CCase& c : cases)
	{
		const std::string name = "case" + std::to_string(n++) + ".sound";
		writeSheet(name, c.Keys, "simple_sound.dfn", atom("Filename", "sfx/step.wav"));
		std::unique_ptr<CSound> s = import(name);
		ASSERT_NE(s, nullptr) << name;
		EXPECT_EQ(s->getKind(), CSound::KindSimple);
		// The tolerance scales with the gain. A fixed one loose enough for 1 would accept nearly
		// anything at 1e-5.
		EXPECT_NEAR(s->getGain(), c.Gain, c.Gain * 1e-5f) << name;
		EXPECT_FLOAT_EQ(s->getPitch(), c.Pitch) << name;
		EXPECT_FLOAT_EQ(s->getConeInnerAngle(), c.Inner) << name;
		EXPECT_EQ(s->getPriority(), c.Priority) << name;
		EXPECT_EQ(s->getName().toString(), name);
		// No sheet here names a group, so this is the group a simple sound gets by default.
		EXPECT_EQ(s->getGroupController(),
		          CGroupControllerRoot::getInstance()->getGroupController("sound:effects:game"));
		// The directory and the extension of sfx/step.wav are dropped, which makes buffer names
		// match the names of the samples in the banks.
		EXPECT_EQ(mixer().unmap(static_cast<CSimpleSound&>(*s).getBuffername()), "step");
	}
	std::unique_ptr<CSound> unit = import("case0.sound");
	// An octave is exactly 2, so this check allows no rounding, unlike EXPECT_FLOAT_EQ in the
	// loop.
	EXPECT_EQ(unit->getPitch(), 2.f);

	// The definition names the kind, whole and case-sensitively; a sheet without one is refused.
	VXTEST::CTextLogCapture log;
	VXTEST::CAssertCounter asserts;
	writeSheet("stream.sound", "", "stream_sound.dfn");
	writeSheet("upper.sound", "", "Simple_sound.dfn");
	// Written by hand because writeSheet puts a SoundType struct into every sheet.
	std::ofstream(Dir / "sheets" / "none.sound")
	    << "<?xml version=\"1.0\"?>\n<FORM><STRUCT>" << atom("Gain", "0") << "</STRUCT></FORM>\n";
	CPath::addSearchFile((Dir / "sheets" / "none.sound").string());
	std::unique_ptr<CSound> stream = import("stream.sound");
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(stream->getKind(), CSound::KindStream);
	EXPECT_EQ(import("upper.sound"), nullptr);
	EXPECT_TRUE(log.contains("SoundType unsuported : Simple_sound.dfn"));
	EXPECT_EQ(import("none.sound"), nullptr);
	EXPECT_TRUE(log.contains("No SoundType in : none.sound"));
	EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(SoundData, RecordsRoundTripAndRefuseDamage)
{
	init();
	writeSheet("step.sound", atom("Gain", "-6") + atom("Loop", "true") + atom("Priority", "2"), "simple_sound.dfn",
	           atom("Filename", "sfx/step.wav") + atom("MinDistance", "2.5") + atom("MaxDistance", "40") +
	               atom("Alpha", "0.25"));
	CSoundSheetSerializer written;
	written.Sound = import("step.sound");
	ASSERT_NE(written.Sound, nullptr);
	// A serializer without a sound has a record too. Both records share one stream, so reading the
	// second one correctly also shows that the first consumed exactly its own bytes.
	CSoundSheetSerializer none;
	CMemStream out(false);
	written.serial(out);
	none.serial(out);

	CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	CSoundSheetSerializer read, empty;
	read.serial(in);
	empty.serial(in);
	ASSERT_NE(read.Sound, nullptr);
	EXPECT_EQ(empty.Sound, nullptr);
	auto& a = static_cast<CSimpleSound&>(*written.Sound);
	auto& b = static_cast<CSimpleSound&>(*read.Sound);
	EXPECT_EQ(b.getKind(), CSound::KindSimple);
	EXPECT_EQ(b.getGain(), a.getGain());
	EXPECT_EQ(b.getPriority(), CSound::PriorityHigh);
	EXPECT_TRUE(b.getLooping());
	EXPECT_EQ(b.getMinDistance(), 2.5f);
	EXPECT_EQ(b.getMaxDistance(), 40.f);
	EXPECT_EQ(b.getAlpha(), 0.25);
	EXPECT_EQ(b.getBuffername(), a.getBuffername());
	EXPECT_EQ(b.getName(), a.getName());
	EXPECT_EQ(b.getGroupController(), a.getGroupController());

	// A cut record and a priority outside its four values throw; an unknown kind is no sound.
	for (uint32 cut : {4u, 20u, out.length() - 9})
	{
		// A cut at 4 bytes leaves just the kind, and one at 20 ends after the inner cone angle.
		// The last cut is counted from the end of the stream and has to reach past the record of
		// the empty serializer into the first, since one record is read here.
		CMemStream part(true);
		part.fillFrom(out.buffer(), cut);
		CSoundSheetSerializer s;
		EXPECT_THROW(s.serial(part), EStream) << cut;
	}
	std::vector<uint8> bytes(out.buffer(), out.buffer() + out.length());
	// Kind, gain and pitch take four bytes each, so byte 12 is the low byte of the priority, whose
	// valid values are 0 to 3.
	bytes[12] = 9; // the priority
	CMemStream bad(true);
	bad.fillFrom(bytes.data(), uint32(bytes.size()));
	CSoundSheetSerializer s;
	EXPECT_THROW(s.serial(bad), EStream);
	// The bad priority is still in the bytes. That this read doesn't throw shows that an unknown
	// kind is given up before the shared fields are read.
	bytes[0] = 7;
	CMemStream unknown(true);
	unknown.fillFrom(bytes.data(), uint32(bytes.size()));
	s.serial(unknown);
	// The serializer is the one whose last read threw, so it can be used again after a failure.
	EXPECT_EQ(s.Sound, nullptr);

	// Every field of the shared part, in its file place; the lowest priority reads back.
	writeSheet("cone.sound",
	           atom("Priority", "0") + atom("Transpose", "-12") + atom("InternalConeAngle", "90") +
	               atom("ExternalConeAngle", "180") + atom("ExternalGain", "-20") + atom("Loop", "true") +
	               "<STRUCT Name=\"Direction\">" + atom("X", "3") + atom("Y", "4") + atom("Z", "5") + "</STRUCT>",
	           "simple_sound.dfn", atom("MaxDistance", "40"));
	// The record is compared with one written field by field below, since a plain round trip
	// wouldn't notice two fields swapped in both reading and writing.
	CSoundSheetSerializer cone;
	cone.Sound = import("cone.sound");
	ASSERT_NE(cone.Sound, nullptr);
	const CSound& c = *cone.Sound;
	ASSERT_EQ(c.getPriority(), CSound::PriorityLow);
	// Equal angles would hide a swap of the two, so the test first makes sure that the sheet gave
	// different ones.
	ASSERT_NE(c.getConeInnerAngle(), c.getConeOuterAngle());
	CMemStream rec(false);
	cone.serial(rec);
	CMemStream expect(false);
	uint32 kind = CSound::KindSimple, priority = uint32(CSound::PriorityLow);
	float gain = c.getGain(), pitch = c.getPitch(), inner = c.getConeInnerAngle(), outer = c.getConeOuterAngle(),
	      outerGain = c.getConeOuterGain(), x = 3, y = 4, z = 5, maxDistance = 40.f;
	bool loop = true;
	// The order of these calls is the file layout: kind, gain, pitch, priority, then the cone and
	// direction, then the loop flag and the maximum distance. Changing it in the code makes packed
	// files written before unreadable.
	expect.serial(kind, gain, pitch, priority);
	expect.serial(inner, outer, outerGain, x, y, z);
	expect.serial(loop, maxDistance);
	// The comparison reads expect.length() bytes from the record, so a shorter record has to stop
	// the test here. What follows the shared part is left out of the comparison.
	ASSERT_GE(rec.length(), expect.length());
	EXPECT_EQ(std::vector<uint8>(rec.buffer(), rec.buffer() + expect.length()),
	          std::vector<uint8>(expect.buffer(), expect.buffer() + expect.length()));
	CMemStream recIn(true);
	recIn.fillFrom(rec.buffer(), rec.length());
	CSoundSheetSerializer again;
	again.serial(recIn);
	ASSERT_NE(again.Sound, nullptr);
	EXPECT_EQ(again.Sound->getPitch(), pitch);
	EXPECT_EQ(again.Sound->getPriority(), CSound::PriorityLow);
	EXPECT_EQ(again.Sound->getConeInnerAngle(), inner);
	EXPECT_EQ(again.Sound->getConeOuterAngle(), outer);
	EXPECT_EQ(again.Sound->getConeOuterGain(), outerGain);
	// The direction comes back as given and isn't scaled to unit length.
	EXPECT_EQ(again.Sound->getDirection(), CVector(3, 4, 5));
}

TEST_F(SoundData, BankLoadsSheetsThroughItsPackedFile)
{
	writeSheet("step.sound", atom("Gain", "-6"), "simple_sound.dfn", atom("Filename", "step.wav"));
	writeSheet("wind.sound", "", "complex_sound.dfn");
	// The fixture's init isn't used, because the packed sheet path must be set between creating
	// the mixer and its init, which loads the sheets and writes the packed file.
	Mixer.reset(UAudioMixer::createAudioMixer());
	mixer().setPackedSheetPath(Dir.string(), true);
	Mixer->init(8, false, false, nullptr, false, ISoundDriver::DriverAuto, false, true);
	EXPECT_TRUE(fs::exists(Dir / "sounds.packed_sheets"));
	CSoundBank* bank = mixer().getSoundBank();
	ASSERT_TRUE(bank->isLoaded());
	CSound* step = bank->getSound(CSheetId("step.sound"));
	ASSERT_NE(step, nullptr);
	EXPECT_EQ(step->getKind(), CSound::KindSimple);
	ASSERT_NE(bank->getSound(CSheetId("wind.sound")), nullptr);
	// One entry is put in beforehand: 1 + 2 sheets = 3 shows that getNames adds to the list and
	// doesn't clear it.
	std::vector<CSheetId> names{CSheetId::Unknown};
	bank->getNames(names);
	EXPECT_EQ(names.size(), 3u); // appended
	const float gain = step->getGain();

	// Without updates the bank reads the packed file alone.
	Mixer.reset();
	// With its sheet deleted, step.sound can come from nothing but the packed file.
	fs::remove(Dir / "sheets" / "step.sound");
	Mixer.reset(UAudioMixer::createAudioMixer());
	mixer().setPackedSheetPath(Dir.string(), false);
	Mixer->init(8, false, false, nullptr, false, ISoundDriver::DriverAuto, false, true);
	step = mixer().getSoundBank()->getSound(CSheetId("step.sound"));
	ASSERT_NE(step, nullptr);
	EXPECT_EQ(step->getGain(), gain);
}

TEST_F(SoundData, BankLookupsAndBufferAssociations)
{
	VXTEST::CTextLogCapture log;
	init();
	CSoundBank* bank = mixer().getSoundBank();
	// No sheets anywhere: loaded, empty, one warning.
	EXPECT_TRUE(bank->isLoaded());
	EXPECT_TRUE(log.contains("VXSOUND: No sound sheets have been loaded"));
	EXPECT_EQ(bank->getSound(CSheetId::Unknown), nullptr);
	// Counting lines, and not searching for a text, proves that the next lookup logs nothing
	// whatever the message would be.
	const size_t lines = log.lines();
	EXPECT_EQ(bank->getSound(CSheetId::Unknown), nullptr);
	EXPECT_EQ(log.lines(), lines); // silent

	// The order in which the names are first turned into ids matters. The bank's range ends at
	// second.sound, so first.sound needs a lower id to hit an empty slot and third.sound a higher
	// one to lie past the end.
	auto* first = new CSimpleSound;
	first->setName(CSheetId("first.sound"));
	auto* second = new CSimpleSound;
	second->setName(CSheetId("second.sound"));
	bank->addSound(second);
	EXPECT_EQ(bank->getSound(CSheetId("second.sound")), second);
	EXPECT_EQ(bank->getSound(CSheetId("first.sound")), nullptr); // an empty slot: silent
	EXPECT_EQ(log.lines(), lines);
	EXPECT_EQ(bank->getSound(CSheetId("third.sound")), nullptr);
	EXPECT_TRUE(log.contains("VXSOUND: Sound sheet id 'third.sound' exceeds loaded sound sheets"));
	bank->addSound(first);

	// Simple sounds of one buffer name follow the buffer.
	first->setBuffername(mixer().map("step"));
	second->setBuffername(mixer().map("step"));
	std::unique_ptr<IBuffer> step(namedBuffer(mixer(), "step", 1234));
	bank->registerBufferAssoc(first, nullptr); // nothing
	EXPECT_EQ(bank->numBufferAssocs(), 0u);
	// setBuffer registers the sound with the bank itself. Two sounds give one association, since
	// they are counted by buffer name and not by sound.
	first->setBuffer(step.get());
	second->setBuffer(step.get());
	EXPECT_EQ(bank->numBufferAssocs(), 1u);
	// The sounds lose their buffer but stay associated with its name, which is how onBufferLoaded
	// can give it back to them below.
	bank->onBufferUnloaded(mixer().map("step"));
	EXPECT_EQ(first->fetchBuffer(), nullptr);
	std::vector<std::pair<std::string, CSound*>> subs;
	// A sound without its buffer lists the missing sample by name with a null sound. Once the
	// buffer is there it adds nothing.
	first->listSubSounds(subs);
	ASSERT_EQ(subs.size(), 1u);
	EXPECT_EQ(subs[0].first, "step (sample)");
	EXPECT_EQ(subs[0].second, nullptr);
	EXPECT_EQ(first->getLength(), 0u);
	bank->onBufferLoaded(step.get());
	EXPECT_EQ(second->fetchBuffer(), step.get());
	EXPECT_EQ(first->getLength(), 1234u); // 1234 samples at 1000 Hz
	subs.clear();
	first->listSubSounds(subs);
	EXPECT_TRUE(subs.empty());

	// A deleted sound leaves no pointer behind; the last one takes its name away.
	bank->removeSound(CSheetId("first.sound"));
	delete first;
	bank->onBufferUnloaded(mixer().map("step"));
	EXPECT_EQ(second->fetchBuffer(), nullptr);
	bank->onBufferLoaded(step.get());
	EXPECT_EQ(second->fetchBuffer(), step.get());
	bank->unregisterBufferAssoc(second, step.get());
	EXPECT_EQ(bank->numBufferAssocs(), 0u);
	bank->unload();
	EXPECT_FALSE(bank->isLoaded());
	EXPECT_EQ(bank->getSound(CSheetId("second.sound")), nullptr);
}

TEST_F(SoundData, SimpleSoundsLeaveTheBankWhateverTheyHoldWhenDeleted)
{
	init();
	CSoundBank* bank = mixer().getSoundBank();
	// 12349 samples at 10000 Hz last 1234.9 ms. The length is cut to whole milliseconds, not
	// rounded.
	std::unique_ptr<IBuffer> step(namedBuffer(mixer(), "step", 12349, 10000));
	std::unique_ptr<IBuffer> other(namedBuffer(mixer(), "other", 10));

	// Bufferless at deletion, after its bank unloaded.
	auto* unloaded = new CSimpleSound;
	unloaded->setBuffername(mixer().map("step"));
	unloaded->setBuffer(step.get());
	EXPECT_EQ(unloaded->getLength(), 1234u); // 1234.9 ms
	// The sound now holds no buffer, so on deletion it has to be found in the associations without
	// one. A pointer left there would be used by onBufferLoaded below.
	bank->onBufferUnloaded(mixer().map("step"));
	EXPECT_EQ(unloaded->getLength(), 0u);
	delete unloaded;
	EXPECT_EQ(bank->numBufferAssocs(), 0u);
	bank->onBufferLoaded(step.get()); // nobody left to tell

	// Holding a buffer given in code under another name than its own.
	auto* renamed = new CSimpleSound;
	renamed->setBuffername(mixer().map("step"));
	renamed->setBuffer(step.get());
	// The second buffer replaces the association of the first, so the count stays 1 and deleting
	// the sound leaves none behind.
	renamed->setBuffer(other.get());
	EXPECT_EQ(bank->numBufferAssocs(), 1u);
	bank->onBufferUnloaded(mixer().map("other"));
	delete renamed;
	EXPECT_EQ(bank->numBufferAssocs(), 0u);
}

TEST_F(SoundData, SampleBanksLoadTheirFileInTheMixersFormat)
{
	VXTEST::CTextLogCapture log;
	std::vector<sint16> tone(400);
	for (size_t i = 0; i < tone.size(); ++i)
		tone[i] = sint16(8000 * std::sin(double(i) / 8));
	VXTEST::writeSampleBank((Dir / "forest.sample_bank").string(),
	                        {{"data/bird.wav", tone, 22050}, {"wind.wav", std::vector<sint16>(100, 3), 11025}});
	CPath::addSearchFile((Dir / "forest.sample_bank").string());
	// The file holds both formats of each sample, and the flag passed to init decides which one a
	// mixer loads. Both passes use the same file.
	for (bool adpcm : {false, true})
	{
		Mixer.reset(); // one mixer at a time
		Mixer.reset(UAudioMixer::createAudioMixer());
		Mixer->init(8, false, adpcm, nullptr, false, ISoundDriver::DriverAuto, false, true);
		// The sound exists before the bank is loaded. Its failed fetch must not stop it from
		// getting the buffer when the bank arrives.
		Sounds.push_back(std::make_unique<CSimpleSound>());
		CSimpleSound& bird = static_cast<CSimpleSound&>(*Sounds.back());
		bird.setBuffername(mixer().map("bird"));
		EXPECT_EQ(bird.fetchBuffer(), nullptr);
		EXPECT_GT(Mixer->loadSampleBank(false, "forest"), 0u);
		CSampleBank* bank = mixer().getSampleBankManager()->findBank(mixer().map("forest"));
		ASSERT_NE(bank, nullptr);
		ASSERT_TRUE(bank->isLoaded());
		EXPECT_EQ(bank->getSampleCount(), 2u);
		IBuffer* b = bank->getSample(mixer().map("bird"));
		ASSERT_NE(b, nullptr);
		IBuffer::TBufferFormat format;
		uint8 channels, bits;
		uint32 rate;
		b->getFormat(format, channels, bits, rate);
		EXPECT_EQ(format, adpcm ? IBuffer::FormatADPCM : IBuffer::FormatPCM);
		EXPECT_EQ(rate, 22050u);
		// 400 samples take 800 bytes as 16-bit PCM and 200 bytes as ADPCM, at four bits a sample.
		EXPECT_EQ(b->getSize(), adpcm ? 200u : 800u);
		EXPECT_EQ(bird.fetchBuffer(), b); // the waiting sound found it
		EXPECT_EQ(Mixer->getLoadedSampleBytes(), bank->getSize());

		// A second load warns; unloading keeps the names without buffers.
		Mixer->loadSampleBank(false, "forest");
		EXPECT_TRUE(log.contains("Trying to load an already loaded bank : forest"));
		// Releasing unloads the samples but keeps the bank object with the manager, so the pointer
		// found above can still be used.
		EXPECT_TRUE(Mixer->releaseSampleBank("forest"));
		EXPECT_EQ(bank->getSampleCount(), 2u);
		EXPECT_EQ(bank->getSample(mixer().map("bird")), nullptr);
		EXPECT_EQ(bird.fetchBuffer(), nullptr);
		EXPECT_EQ(Mixer->getLoadedSampleBytes(), 0u);
		std::vector<std::pair<std::string, uint32>> listed;
		Mixer->listLoadedSampleBanks(listed);
		EXPECT_TRUE(listed.empty());
		// The sound isn't told anything by the test. It gets its buffer back through its
		// association with the sample's name.
		Mixer->loadSampleBank(false, "forest");
		EXPECT_NE(bird.fetchBuffer(), nullptr);
		Mixer->listLoadedSampleBanks(listed);
		ASSERT_EQ(listed.size(), 1u);
		EXPECT_EQ(listed[0].first, "forest");
		// The sound must go before the next pass destroys the mixer whose bank it is associated
		// with.
		Sounds.clear();
	}
}

namespace
{
// A bank whose split load a test finishes by hand.
struct CSplitLoadedBank : CSampleBank
{
	using CSampleBank::CSampleBank;
	// Sets the flags as they stand when the split part has ended but the bank hasn't taken note of
	// it, and then runs the update that closes the load.
	void finishSplitLoad()
	{
		_LoadingDone = false;
		_SplitLoadDone = true;
		onUpdate();
	}
};
} // namespace

TEST_F(SoundData, ABankWithoutManagerLoadsAndFinishesItsSplitLoad)
{
	VXTEST::writeSampleBank((Dir / "alone.sample_bank").string(), {{"drop.wav", std::vector<sint16>(32, 5)}});
	CPath::addSearchFile((Dir / "alone.sample_bank").string());
	init();
	// A null manager is allowed, so load, the update and unload all have to work without one to
	// report to.
	CSplitLoadedBank bank(mixer().map("alone"), nullptr);
	bank.load(false);
	EXPECT_TRUE(bank.isLoaded());
	bank.finishSplitLoad();
	EXPECT_TRUE(bank.isLoaded());
	// unload answers true, which shows that the update set the loading flag that finishSplitLoad
	// had cleared.
	EXPECT_TRUE(bank.unload()); // loading is done
}

TEST_F(SoundData, DamagedSampleBanksLoadNothingAndAreDeletedOnlyWhereTheBuilderWrites)
{
	VXTEST::CTextLogCapture log;
	const fs::path built = Dir / "built";
	fs::create_directories(built);
	VXTEST::writeSampleBank((built / "good.sample_bank").string(), {{"a.wav", std::vector<sint16>(64, 1)}});
	std::string bytes;
	{
		// The stream is binary, so no byte is changed on the way, and its scope closes the file
		// before the copies are made.
		std::ifstream f(built / "good.sample_bank", std::ios::binary);
		bytes.assign(std::istreambuf_iterator<char>(f), {});
	}
	// Writes a damaged copy and registers it, so that the loader finds it by name like an ordinary
	// bank.
	auto put = [&](const fs::path& p, std::string b)
	{
		std::ofstream(p, std::ios::binary) << b;
		CPath::addSearchFile(p.string());
	};
	std::string check = bytes;
	check[0] = 8;
	put(built / "checked.sample_bank", check);
	// The file ends with 128 bytes of PCM and 32 of ADPCM for the 64 samples. Taking off 40
	// removes the ADPCM and the last 8 bytes of PCM, so the data this PCM mixer reads is really
	// short.
	put(Dir / "cut.sample_bank", bytes.substr(0, bytes.size() - 40)); // into the PCM block
	// 12 bytes end inside the header, before any sample data.
	put(Dir / "short.sample_bank", bytes.substr(0, 12));

	Mixer.reset(UAudioMixer::createAudioMixer());
	// The second path is the folder the builder writes to. It decides below whether a damaged bank
	// may be deleted.
	mixer().setSamplePaths((Dir / "wav").string(), built.string());
	Mixer->init(8, false, false, nullptr, false, ISoundDriver::DriverAuto, false, true);
	mixer().setPackedSheetPath(Dir.string(), true); // after the start-up's bank building
	for (const char* name : {"checked", "cut", "short"})
	{
		// Damage is logged and doesn't reach the caller as an exception. The bank stays with the
		// manager, marked as loaded and with no samples.
		EXPECT_EQ(Mixer->loadSampleBank(false, name), 0u) << name;
		CSampleBank* bank = mixer().getSampleBankManager()->findBank(mixer().map(name));
		ASSERT_NE(bank, nullptr);
		EXPECT_TRUE(bank->isLoaded()) << name;
		EXPECT_EQ(bank->getSampleCount(), 0u) << name;
	}
	EXPECT_TRUE(log.contains("Exception"));
	EXPECT_TRUE(log.contains("during loading of sample bank"));
	EXPECT_FALSE(fs::exists(built / "checked.sample_bank")); // the builder makes it again
	EXPECT_TRUE(fs::exists(Dir / "cut.sample_bank"));        // not the builder's: kept
	EXPECT_TRUE(log.contains("lies outside the sample bank directory"));
	// A missing file is told apart from a damaged one by its own message, though both return 0.
	EXPECT_EQ(Mixer->loadSampleBank(false, "absent"), 0u);
	EXPECT_TRUE(log.contains("Could not find sample bank [absent.sample_bank]"));
}

TEST_F(SoundData, VirtualBanksLoadTheMembersWhoseFlagIsOn)
{
	for (const char* name : {"rain", "sun"})
	{
		VXTEST::writeSampleBank((Dir / (std::string(name) + ".sample_bank")).string(),
		                        {{std::string(name) + ".wav", std::vector<sint16>(32, 1)}});
		CPath::addSearchFile((Dir / (std::string(name) + ".sample_bank")).string());
	}
	std::ofstream(Dir / "sheets" / "virtual_bank.dfn")
	    << "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"VirtualName\" Type=\"Type\" Filename=\"mixer_string.typ\"/>"
	       "<ELEMENT Name=\"FilteredBank\" Type=\"Dfn\" Filename=\"filtered_bank.dfn\" Array=\"true\"/></DFN>\n";
	std::ofstream(Dir / "sheets" / "filtered_bank.dfn")
	    << "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"SampleBank\" Type=\"Type\" Filename=\"mixer_string.typ\"/>"
	       "<ELEMENT Name=\"Filter\" Type=\"Type\" Filename=\"mixer_uint32.typ\"/></DFN>\n";
	std::ofstream(Dir / "sheets" / "banks.dfn")
	    << "<?xml version=\"1.0\"?>\n<DFN><ELEMENT Name=\"VirtualBanks\" Type=\"Dfn\" Filename=\"virtual_bank.dfn\" "
	       "Array=\"true\"/></DFN>\n";
	// The virtual bank weather has rain and nowhere under flag 0 and sun under flag 1. No bank
	// called nowhere exists, so loading has to pass over it. The second virtual bank has no
	// members.
	std::ofstream(Dir / "sheets" / "weather.banks")
	    << "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ARRAY Name=\"VirtualBanks\">"
	       "<STRUCT><ATOM Name=\"VirtualName\" Value=\"weather\"/><ARRAY Name=\"FilteredBank\">"
	       "<STRUCT><ATOM Name=\"SampleBank\" Value=\"rain\"/><ATOM Name=\"Filter\" Value=\"0\"/></STRUCT>"
	       "<STRUCT><ATOM Name=\"SampleBank\" Value=\"sun\"/><ATOM Name=\"Filter\" Value=\"1\"/></STRUCT>"
	       "<STRUCT><ATOM Name=\"SampleBank\" Value=\"nowhere\"/><ATOM Name=\"Filter\" Value=\"0\"/></STRUCT>"
	       "</ARRAY></STRUCT>"
	       "<STRUCT><ATOM Name=\"VirtualName\" Value=\"empty\"/></STRUCT>"
	       "</ARRAY></STRUCT></FORM>\n";
	// Added after the files are written, so the definitions and weather.banks can be found when
	// the form is loaded.
	CPath::addSearchPath((Dir / "sheets").string(), false, false);
	init();
	CSampleBankManager* banks = mixer().getSampleBankManager();
	VXDORVAIN::UFormLoader* loader = VXDORVAIN::UFormLoader::createLoader();
	{
		// The inner scope lets go of the form before its loader is released.
		CSmartPtr<VXDORVAIN::UForm> form = loader->loadForm("weather.banks");
		ASSERT_TRUE(form);
		banks->init(&form->getRootNode());
	}
	VXDORVAIN::UFormLoader::releaseLoader(loader);
	// A null node must leave the virtual banks already read in place: weather is still found
	// afterwards.
	banks->init(nullptr);
	EXPECT_EQ(banks->findBank(mixer().map("empty")), nullptr); // no member: no bank
	ASSERT_NE(banks->findBank(mixer().map("weather")), nullptr);
	// The pointers aren't kept because the constructor hands the bank to its manager, where
	// findBank finds it below.
	new CSampleBank(mixer().map("rain"), banks);
	new CSampleBank(mixer().map("sun"), banks);
	UAudioMixer::TBackgroundFlagStates flags;
	// Just flag 0 is turned on, so of the members of weather rain is loaded and sun isn't.
	flags.Flags[0] = true;
	mixer().getBackgroundSoundManager()->setBackgroundFlags(flags);
	Mixer->loadSampleBank(false, "weather");
	EXPECT_TRUE(banks->findBank(mixer().map("rain"))->isLoaded());
	EXPECT_FALSE(banks->findBank(mixer().map("sun"))->isLoaded());
	EXPECT_NE(banks->findSample(mixer().map("rain")), nullptr);
	EXPECT_EQ(banks->findSample(mixer().map("sun")), nullptr);
}

namespace
{
// A simple sound in the mixer's bank whose buffer lasts ms milliseconds (1000 Hz, 16 bits).
CSimpleSound* lasting(CAudioMixerUser& mixer, const std::string& name, uint32 ms, float maxDistance = 50.f,
                      std::vector<std::unique_ptr<IBuffer>>* keep = nullptr)
{
	// With a keep list the buffer belongs to that list, which has to live as long as the sound is
	// used. The name is set before the buffer, so that the two agree when the sound is associated.
	auto* s = new CSimpleSound;
	s->setName(CSheetId(name));
	s->setDistances(1.f, maxDistance);
	IBuffer* b = namedBuffer(mixer, name, ms);
	s->setBuffername(b->getName());
	s->setBuffer(b);
	if (keep)
		keep->emplace_back(b);
	mixer.getSoundBank()->addSound(s);
	return s;
}
} // namespace

TEST_F(SoundData, ComplexLengthsDistancesAndSequences)
{
	init();
	std::vector<std::unique_ptr<IBuffer>> buffers;
	lasting(mixer(), "l4000.sound", 4000, 20.f, &buffers);
	lasting(mixer(), "l6000.sound", 6000, 80.f, &buffers);
	lasting(mixer(), "l1000.sound", 1000, 10.f, &buffers);
	lasting(mixer(), "l7000.sound", 7000, 10.f, &buffers);
	lasting(mixer(), "l3000.sound", 3000, 10.f, &buffers);
	lasting(mixer(), "l2000.sound", 2000, 10.f, &buffers);
	// Chained: 4000 + 6000 = 10000, less 2000 for the fades at beat 1 and less 1500 at beat 2.
	// AllInOne: the longest sound, 7000. Sparse: the delays 500 + 1000 + 3000 = 4500, plus 1000
	// for the sound after the third delay, where the two-entry sequence has started again at entry
	// 0, gives 5500, and the beat of 2 changes nothing. Sparse without sounds is the delays alone,
	// and a sound that isn't in the bank counts 0.
	struct CCase
	{
		CComplexSound::TComplexMode Mode;
		std::vector<const char*> Sounds;
		std::vector<uint32> Seq, Delays;
		float Beat;
		uint32 Length;
	} cases[] = {
	    {CComplexSound::ModeChained, {"l4000.sound", "l6000.sound"}, {0, 1}, {}, 1.f, 8000},
	    {CComplexSound::ModeChained, {"l4000.sound", "l6000.sound"}, {0, 1}, {}, 2.f, 8500},
	    {CComplexSound::ModeChained, {"l4000.sound", "l6000.sound"}, {0, 5}, {}, 1.f, 8000}, // 5 plays entry 1
	    {CComplexSound::ModeAllInOne, {"l1000.sound", "l7000.sound", "l3000.sound"}, {}, {}, 1.f, 7000},
	    {CComplexSound::ModeSparse, {"l1000.sound", "l2000.sound"}, {0, 1}, {500, 1000, 3000}, 2.f, 5500},
	    {CComplexSound::ModeSparse, {}, {0}, {500, 1000}, 1.f, 1500},
	    {CComplexSound::ModeAllInOne, {"none.sound"}, {}, {}, 1.f, 0},
	};
	for (const CCase& c : cases)
	{
		CComplexSound s;
		s._Mode = c.Mode;
		for (const char* n : c.Sounds)
			s._SoundList.emplace_back(n);
		s._SoundSeq = c.Seq;
		s._DelaySeq = c.Delays;
		s._Beat = c.Beat;
		EXPECT_EQ(s.getLength(), c.Length) << int(c.Mode) << " " << c.Beat;
	}
	CComplexSound two;
	// The furthest of the sounds counts, so 20 and 80 give 80. If none of them is in the bank, the
	// answer is a very large distance and not 0.
	two._SoundList = {CSheetId("l4000.sound"), CSheetId("l6000.sound")};
	EXPECT_EQ(two.getMaxDistance(), 80.f);
	CComplexSound none;
	none._SoundList = {CSheetId("none.sound")};
	EXPECT_EQ(none.getMaxDistance(), 1000000.f);
	EXPECT_EQ(none.getLength(), 0u); // undefined mode: 0, not kept
	std::vector<uint32> seq;
	// An empty entry reads as 0, but the last separator starts no further entry.
	CComplexSound::parseSequence("2;;1;", seq);
	EXPECT_EQ(seq, (std::vector<uint32>{2, 0, 1}));
	// Entries are read as whole numbers before they are multiplied: 0.5 gives 0, not 500. Text
	// gives 0 too. The list is replaced, not added to.
	CComplexSound::parseSequence("0.5;x;3", seq, 1000);
	EXPECT_EQ(seq, (std::vector<uint32>{0, 0, 3000}));

	// From a sheet, then through its record.
	writeSheet("cx.sound", "", "complex_sound.dfn",
	           atom("Mode", "Sparse") + atom("Beat", "0") + atom("XFadeLength", "2") + atom("SoundSeq", "1;0") +
	               atom("DelaySeq", "1;2") +
	               "<ARRAY Name=\"SoundList\"><ATOM Value=\"l1000.sound\"/><ATOM Value=\"l2000.sound\"/></ARRAY>");
	// The sheet gives the fade and the delays in seconds and the record keeps milliseconds, while
	// the sound order isn't scaled. A beat of 0 is taken as 1.
	std::unique_ptr<CSound> imported = import("cx.sound");
	auto* cx = dynamic_cast<CComplexSound*>(imported.get());
	ASSERT_NE(cx, nullptr);
	EXPECT_EQ(cx->getPatternMode(), CComplexSound::ModeSparse);
	EXPECT_EQ(cx->getBeat(), 1.f);
	EXPECT_EQ(cx->getFadeLength(), 2000u);
	EXPECT_EQ(cx->getDelaySeq(), (std::vector<uint32>{1000, 2000}));
	ASSERT_EQ(cx->_SoundList.size(), 2u);
	// Makes the two fade flags differ, so that swapping them in the record would show.
	cx->_DoFadeIn = true;
	CMemStream out(false);
	cx->serial(out);
	CComplexSound back;
	CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	back.serial(in);
	EXPECT_EQ(back._SoundList, cx->_SoundList);
	EXPECT_EQ(back.getSoundSeq(), (std::vector<uint32>{1, 0}));
	// The delays 1000 + 2000, plus 1000 for the last sound in the order 1;0, which is entry 0.
	EXPECT_EQ(back.getLength(), 1000u + 1000u + 2000u);
	EXPECT_EQ(back.getFadeLength(), 2000u);
	EXPECT_TRUE(back.doFadeIn());
	EXPECT_FALSE(back.doFadeOut());
	// The kind's fields after the shared part, in their file order.
	CMemStream expect(false);
	// The shared part is written by the base class itself, so its length gives the offset of the
	// mode without counting bytes here.
	cx->CSound::serial(expect);
	const uint32 modeAt = expect.length();
	uint32 mode = uint32(CComplexSound::ModeSparse), count = 2, fade = 2000;
	// The sounds are stored by name and not by id, so the record doesn't depend on how ids are
	// numbered.
	std::string first = cx->_SoundList[0].toString(), second = cx->_SoundList[1].toString();
	float beat = 1.f;
	std::vector<uint32> order{1, 0}, delays{1000, 2000};
	bool fadeIn = true, fadeOut = false;
	expect.serial(mode, count, first, second, beat);
	expect.serialCont(order);
	expect.serialCont(delays);
	expect.serial(fade, fadeIn, fadeOut);
	EXPECT_EQ(std::vector<uint8>(out.buffer(), out.buffer() + out.length()),
	          std::vector<uint8>(expect.buffer(), expect.buffer() + expect.length()));
	// A mode past the last is refused.
	std::vector<uint8> bytes(out.buffer(), out.buffer() + out.length());
	// Makes sure that the offset really hits the mode before the byte is changed. Otherwise a
	// throw could come from another damaged field.
	ASSERT_EQ(bytes[modeAt], uint8(CComplexSound::ModeSparse));
	bytes[modeAt] = uint8(CComplexSound::ModeSparse + 1);
	CMemStream badMode(true);
	badMode.fillFrom(bytes.data(), uint32(bytes.size()));
	CComplexSound refused;
	EXPECT_THROW(refused.serial(badMode), EInvalidDataStream);
	VXTEST::CTextLogCapture log;
	// An unknown mode is told but still gives a sound. Its length is 0, as for a sound whose mode
	// was never set.
	writeSheet("odd.sound", "", "complex_sound.dfn", atom("Mode", "Random"));
	std::unique_ptr<CSound> odd = import("odd.sound");
	EXPECT_TRUE(log.contains("Unsupported mode : Random"));
	EXPECT_EQ(odd->getLength(), 0u);
}

// A composed sheet naming a sound without its .sound extension (taken with it, as its packed
// record reads it back) or by another (no sound sheet), a complex sheet of an unknown mode, or a
// sheet of no sound kind, is told with the sheet: the data is the designer's, so no assertion fails.
TEST_F(SoundData, DesignersSheetsOfUnknownNamesModesAndKindsTellIt)
{
	// The mixer isn't started in this test, so the root that the factory needs to look up group
	// controllers is made here.
	CGroupControllerRoot root;
	const struct
	{
		const char* Sheet;
		const char* Dfn;
		std::string Keys;
		const char* Told;
	} cases[] = {
	    {"chained.sound", "complex_sound.dfn",
	     atom("Mode", "Chained") +
	         "<ARRAY Name=\"SoundList\"><ATOM Value=\"step.sound\"/><ATOM Value=\"step\"/></ARRAY>",
	     "chained.sound: its SoundList names 'step' without its .sound extension: taken as 'step.sound'"},
	    {"sampled.sound", "complex_sound.dfn",
	     atom("Mode", "Chained") + "<ARRAY Name=\"SoundList\"><ATOM Value=\"step.wav\"/></ARRAY>",
	     "sampled.sound: its SoundList names 'step.wav', which is no sound sheet: name it with its .sound extension"},
	    {"looped.sound", "complex_sound.dfn", atom("Mode", "Looped"),
	     "Unsupported mode : Looped, in looped.sound (the modes are Chained, Sparse and AllInOne)"},
	    {"around.sound", "background_sound.dfn",
	     "<ARRAY Name=\"Sounds\"><STRUCT><ATOM Name=\"Sound\" Value=\"wind\"/></STRUCT></ARRAY>",
	     "around.sound: its Sounds names 'wind' without its .sound extension: taken as 'wind.sound'"},
	};
	for (const auto& c : cases)
	{
		writeSheet(c.Sheet, "", c.Dfn, c.Keys);
		// The log and the counter are new in each pass, so a message about an earlier sheet can't
		// satisfy the check for this one.
		VXTEST::CTextLogCapture log;
		const VXTEST::CAssertCounter asserts;
		EXPECT_NE(import(c.Sheet), nullptr) << c.Sheet;
		EXPECT_EQ(asserts.count(), 0u) << c.Sheet;
		EXPECT_TRUE(log.contains(c.Told)) << c.Sheet;
	}
	// A name without extension is the sheet its packed record reads back.
	std::unique_ptr<CSound> chained = import("chained.sound");
	auto* cx = dynamic_cast<CComplexSound*>(chained.get());
	ASSERT_NE(cx, nullptr);
	// Both spellings end as the same id. The list keeps both entries, since a sequence refers to
	// them by position.
	EXPECT_EQ(cx->_SoundList, (std::vector<CSheetId>{CSheetId("step.sound"), CSheetId("step.sound")}));
	// A sound type of a definition that is no sound kind's gives no sound.
	writeSheet("direction.sound", "", "sound_direction.dfn", atom("X", "1"));
	VXTEST::CTextLogCapture log;
	const VXTEST::CAssertCounter asserts;
	EXPECT_EQ(import("direction.sound"), nullptr);
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_TRUE(log.contains("SoundType unsuported : sound_direction.dfn, in direction.sound"));
}

TEST_F(SoundData, BackgroundMusicAndStreamKinds)
{
	init();
	std::vector<std::unique_ptr<IBuffer>> buffers;
	lasting(mixer(), "wind.sound", 2000, 30.f, &buffers);
	lasting(mixer(), "rain.sound", 9000, 60.f, &buffers);
	CBackgroundSound bg;
	// Without sub-sounds the length is 0 but the distance is 1, not 0.
	EXPECT_EQ(bg.getLength(), 0u);
	EXPECT_EQ(bg.getMaxDistance(), 1.f);
	CBackgroundSound::TBackgroundSubSound a, b;
	a.SoundId = CSheetId("wind.sound");
	b.SoundId = CSheetId("rain.sound");
	b.Filter[3] = b.Filter[31] = true;
	bg._SubSounds = {a, b};
	// Sub-sounds play together, so the longest and the furthest of them count and nothing is added
	// up.
	EXPECT_EQ(bg.getLength(), 9000u);
	EXPECT_EQ(bg.getMaxDistance(), 60.f);
	CMemStream out(false);
	bg.serial(out);
	CBackgroundSound back;
	CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	back.serial(in);
	ASSERT_EQ(back._SubSounds.size(), 2u);
	EXPECT_EQ(back._SubSounds[1].SoundId, b.SoundId);
	// A sub-sound count far past what the record holds is refused before the list is made.
	{
		CMemStream shared(false);
		bg.CSound::serial(shared);
		std::vector<uint8> huge(out.buffer(), out.buffer() + out.length());
		// The sub-sound count directly follows the shared part. Four bytes of 0xFF make it
		// 4294967295.
		std::fill_n(huge.begin() + shared.length(), 4, uint8(0xFF));
		CMemStream hugeIn(true);
		hugeIn.fillFrom(huge.data(), uint32(huge.size()));
		CBackgroundSound refused;
		EXPECT_THROW(refused.serial(hugeIn), EInvalidDataStream);
	}
	EXPECT_TRUE(back._SubSounds[1].Filter[3] && back._SubSounds[1].Filter[31] && !back._SubSounds[1].Filter[4]);

	writeSheet("amb.sound", "", "background_sound.dfn",
	           "<ARRAY Name=\"Sounds\"><STRUCT><ATOM Name=\"Sound\" Value=\"wind.sound\"/><ATOM Name=\"Filter07\" "
	           "Value=\"true\"/></STRUCT></ARRAY>");
	std::unique_ptr<CSound> amb = import("amb.sound");
	auto* ambient = dynamic_cast<CBackgroundSound*>(amb.get());
	ASSERT_NE(ambient, nullptr);
	ASSERT_EQ(ambient->getSounds().size(), 1u);
	// Filter07 must set index 7. The check of index 6 would catch numbering that is off by one.
	EXPECT_TRUE(ambient->getSounds()[0].Filter[7]);
	EXPECT_FALSE(ambient->getSounds()[0].Filter[6]);

	// Music: the file name without its directories, no place, and an emptied list.
	writeSheet("theme.sound", "", "music_sound.dfn",
	           atom("FileName", "music/main/theme.ogg") + atom("FadeInLength", "500") +
	               atom("MinimumPlayTime", "3000"));
	std::unique_ptr<CSound> theme = import("theme.sound");
	auto* music = dynamic_cast<CMusicSound*>(theme.get());
	ASSERT_NE(music, nullptr);
	EXPECT_EQ(mixer().unmap(music->_FileName), "theme.ogg");
	EXPECT_EQ(music->_FadeInLength, 500);
	EXPECT_EQ(music->_MinimumPlayTime, 3000);
	EXPECT_EQ(music->getMaxDistance(), 0.f);
	// The sheet names no group here either: the music kind has a default group of its own.
	EXPECT_EQ(music->getGroupController(), mixer().getGroupController("sound:music:game"));
	// The list starts with an entry because music clears it, which an empty list couldn't show.
	std::vector<std::pair<std::string, CSound*>> subs{{"x", nullptr}};
	music->listSubSounds(subs);
	EXPECT_TRUE(subs.empty());
	CMemStream musicOut(false);
	music->serial(musicOut);
	CMusicSound musicBack;
	CMemStream musicIn(true);
	musicIn.fillFrom(musicOut.buffer(), musicOut.length());
	musicBack.serial(musicIn);
	EXPECT_EQ(musicBack._FileName, music->_FileName);
	EXPECT_EQ(musicBack._FadeInLength, 500);
	// The four times end the record in their order: fade in, fade out, play time, replay wait.
	music->_FadeOutLength = 700, music->_TimeBeforeCanReplay = 9;
	CMemStream timesOut(false);
	music->serial(timesOut);
	// The four values differ, so any swap shows. They are compared from the end of the record,
	// which needs no knowledge of how long the fields before them are.
	const sint32 times[4] = {500, 700, 3000, 9};
	// The subtraction in the next line is unsigned and would wrap around for a record shorter than
	// 16 bytes.
	ASSERT_GE(timesOut.length(), 16u);
	EXPECT_EQ(std::memcmp(timesOut.buffer() + timesOut.length() - 16, times, 16), 0);
	CMemStream timesIn(true);
	timesIn.fillFrom(timesOut.buffer(), timesOut.length());
	musicBack.serial(timesIn);
	EXPECT_EQ(musicBack._FadeOutLength, 700);
	EXPECT_EQ(musicBack._MinimumPlayTime, 3000);
	EXPECT_EQ(musicBack._TimeBeforeCanReplay, 9);

	// Stream file: its record keeps the path, the flag and the dialog group.
	CStreamFileSound file;
	file._Async = true;
	file._FilePath = "voices/hello.ogg";
	file.setDistances(2.f, 50.f);
	file._Alpha = 0.5f;
	CMemStream fileOut(false);
	file.serial(fileOut);
	CStreamFileSound fileBack;
	CMemStream fileIn(true);
	fileIn.fillFrom(fileOut.buffer(), fileOut.length());
	fileBack.serial(fileIn);
	EXPECT_TRUE(fileBack.getAsync());
	EXPECT_EQ(fileBack.getFilePath(), "voices/hello.ogg");
	EXPECT_EQ(fileBack.getMinDistance(), 2.f);
	EXPECT_EQ(fileBack.getAlpha(), 0.5f);
	// After the shared part: the minimum distance, then the alpha.
	CMemStream shared(false);
	file.CSound::serial(shared);
	// The maximum distance of 50 isn't expected here because it is already in the shared part.
	const float streamFields[2] = {2.f, 0.5f};
	ASSERT_GE(fileOut.length(), shared.length() + 8);
	EXPECT_EQ(std::memcmp(fileOut.buffer() + shared.length(), streamFields, 8), 0);
	// The group was never set on the sound written, so it comes from the kind when the record is
	// read.
	EXPECT_EQ(fileBack.getGroupController(), mixer().getGroupController("sound:dialog:game"));
	// Makes an existing sound over for a music channel: the distances 2 and 50, the name and the
	// dialog group read from the record are all replaced.
	fileBack.setupForMusicChannel("track.ogg", false, true);
	EXPECT_EQ(fileBack.getName().toString(), "music_channel.sound");
	EXPECT_EQ(fileBack.getMinDistance(), 1000.f);
	EXPECT_EQ(fileBack.getMaxDistance(), 9000.f);
	EXPECT_EQ(fileBack.getPriority(), CSound::PriorityHighest);
	EXPECT_TRUE(fileBack.getLooping());
	EXPECT_EQ(fileBack.getGroupController(), mixer().getGroupController("sound:music:game"));
}

namespace
{
// Tells which table a pattern has built: N is the number of jokers and R says whether it has a
// random part. It is false as well when no table exists, since a dynamic_cast of null gives null.
template <uint32 N, bool R> bool isContainer(const CContextSound& s)
{
	return dynamic_cast<const CContextSoundContainer<N, R, 5>*>(s.getContainer()) != nullptr;
}
} // namespace

TEST_F(SoundData, ContextPatternsChooseTheirTable)
{
	init();
	std::vector<std::unique_ptr<IBuffer>> buffers;
	// The names are given in mixed case on purpose, as patterns must match them whatever the case.
	for (const char* n : {"b4_0.sound", "B4_1.sound", "B4_2.sound", "bx.sound", "c3_7.sound", "C7_3.sound"})
		lasting(mixer(), n, 100, 10.f, &buffers);
	// The base is the text before the first '%'. Each %digit after it adds a joker, and %r makes
	// the table random with the count that follows it. In "B%1%r3" the r3 is lost, so the count is
	// 0 and the table isn't random.
	struct CCase
	{
		const char* Pattern;
		const char* Base;
		uint32 Random;
		bool (*Table)(const CContextSound&);
	} cases[] = {
	    {"B%1_%r3", "B", 3, isContainer<1, true>},
	    {"B%1%r3", "B", 0, isContainer<1, false>}, // the second '%' ends the joker
	    {"C%2_%0", "C", 0, isContainer<2, false>},
	    {"B", "B", 0, isContainer<0, false>},
	    {"B%r1", "B", 1, isContainer<0, true>},
	    {"B%r1_2", "B", 12, isContainer<0, true>}, // every digit after the 'r' counts
	    {"B%0_%1_%2_%3_%4_%5_%6_%7_%8_%9", "B", 0, isContainer<10, false>},
	};
	for (const CCase& c : cases)
	{
		CContextSound s;
		s.setPatternName(c.Pattern);
		// Called here to look at the table directly. The tests below leave it out, because
		// resolveSound builds the table when it is first needed.
		s.init();
		EXPECT_EQ(s.getBaseName(), c.Base) << c.Pattern;
		EXPECT_EQ(s.getRandomCount(), c.Random) << c.Pattern;
		EXPECT_TRUE(c.Table(s)) << c.Pattern;
	}

	// Jokers name arguments in pattern order: C3_7 has ArgValues[2] = 3 and ArgValues[0] = 7.
	CContextSound two;
	two.setPatternName("C%2_%0");
	CSoundContext context;
	context.ArgValues[2] = 3;
	context.ArgValues[0] = 7;
	CSound* found = two.resolveSound(context);
	ASSERT_NE(found, nullptr);
	EXPECT_EQ(found->getName().toString(), "c3_7.sound");
	// An argument of -1 matches no variant, so the result is null and not some nearest sound.
	context.ArgValues[0] = -1;
	EXPECT_EQ(two.resolveSound(context), nullptr);

	// Without '%' every variant has the empty key: the first listed wins, the others clash;
	// a name going on with a letter is never offered.
	{
		VXTEST::CTextLogCapture log;
		CContextSound plain;
		plain.setPatternName("B");
		CSoundContext any;
		found = plain.resolveSound(any);
		ASSERT_NE(found, nullptr);
		EXPECT_EQ(found->getName().toString(), "b4_0.sound");
		EXPECT_TRUE(log.contains("Sound b4_1.sound has the same context matcher as the sound b4_0.sound"));
		EXPECT_FALSE(log.contains("bx.sound"));
		std::vector<std::pair<std::string, CSound*>> subs;
		plain.listSubSounds(subs);
		// The variants that clashed aren't kept in the table, so one sub-sound is left of the
		// three.
		EXPECT_EQ(subs.size(), 1u);
	}

	// Eleven jokers are refused; a joker past the ten arguments matches nothing.
	VXTEST::CTextLogCapture log;
	VXTEST::CAssertCounter asserts;
	CContextSound eleven;
	eleven.setName(CSheetId("eleven.sound"));
	eleven.setPatternName("B%0_%1_%2_%3_%4_%5_%6_%7_%8_%9_%1");
	CSoundContext zero;
	// Gives every argument a usable value, so a null result can't be blamed on an argument left at
	// -1.
	std::fill(std::begin(zero.ArgValues), std::end(zero.ArgValues), 4);
	EXPECT_EQ(eleven.resolveSound(zero), nullptr);
	EXPECT_EQ(eleven.getContainer(), nullptr);
	EXPECT_EQ(eleven.getMaxDistance(), 0.f);
	EXPECT_TRUE(log.contains("Unsuported number of context argument in context sound 'eleven.sound'!"));
	EXPECT_TRUE(log.contains("Error will trying to play ContextSound 'eleven.sound'"));
	EXPECT_EQ(asserts.count(), 0u); // the designer's data: told, no assertion
	CContextSound far;
	// The 12 is read as one number and counts as one joker, so the table is still the one for a
	// single argument.
	far.setPatternName("B%12");
	EXPECT_EQ(far.resolveSound(zero), nullptr);
	EXPECT_TRUE((isContainer<1, false>(far)));
	// A second random part is told too.
	CContextSound twice;
	twice.setName(CSheetId("twice.sound"));
	twice.setPatternName("B%r%r2");
	twice.resolveSound(zero);
	EXPECT_TRUE(log.contains("Error will trying to play ContextSound 'twice.sound'"));
	EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(SoundData, ContextRandomVariantsNeverRepeatAndPlayThroughTheMixer)
{
	init();
	std::vector<std::unique_ptr<IBuffer>> buffers;
	// The digit at index 3 of the name sets the numbers: lengths of 100, 1100 and 2100 ms and
	// distances of 20, 21 and 22.
	for (const char* n : {"b4_0.sound", "B4_1.sound", "B4_2.sound"})
		lasting(mixer(), n, 100 + 1000 * uint32(n[3] - '0'), 20.f + float(n[3] - '0'), &buffers);
	CContextSound s;
	s.setPatternName("B%1_%r3");
	CSoundContext context;
	context.ArgValues[1] = 4;
	// The previous draw is told to the sound through the context, so even the first result here
	// can't be b4_1.sound.
	context.LastRandom = 1;
	std::string previous = "b4_1.sound";
	std::set<std::string> seen;
	for (int i = 0; i < 40; ++i)
	{
		CSound* found = s.resolveSound(context);
		ASSERT_NE(found, nullptr);
		const std::string name = found->getName().toString();
		EXPECT_NE(name, previous);
		// Sheet names are lower case; the pattern matches them whatever its case.
		EXPECT_EQ(name, "b4_" + std::to_string(context.LastRandom) + ".sound");
		seen.insert(name);
		previous = name;
	}
	// Forty draws make it all but certain that each of the three variants has come up.
	EXPECT_EQ(seen.size(), 3u);
	// Taken over the variants of the table, the largest distance is 22 and the longest sound lasts
	// 2100 ms.
	EXPECT_EQ(s.getMaxDistance(), 22.f);
	EXPECT_EQ(s.getLength(), 2100u);
	context.ArgValues[1] = -1;
	EXPECT_EQ(s.resolveSound(context), nullptr);

	// The mixer creates the resolved sound's source with the context sound's gain and pitch on it.
	s.setName(CSheetId("ctx.sound"));
	s.setGain(0.5f);
	s.setPitch(2.f);
	context.ArgValues[1] = 4;
	// Declared after the sound and the buffers, so the source is destroyed before them.
	std::unique_ptr<USource> source(Mixer->createSource(&s, false, nullptr, nullptr, nullptr, &context, nullptr));
	ASSERT_NE(source, nullptr);
	EXPECT_FLOAT_EQ(source->getGain(), 0.5f);
	EXPECT_FLOAT_EQ(source->getPitch(), 2.f);
	CSoundContext none; // argument 1 at -1: no variant, no source
	EXPECT_EQ(Mixer->createSource(&s, false, nullptr, nullptr, nullptr, &none, nullptr), nullptr);
	// Without a context there are no arguments to choose a variant by, so this gives no source
	// either.
	EXPECT_EQ(Mixer->createSource(&s, false, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(SoundData, ContextRecordsAndSheets)
{
	init();
	std::vector<std::unique_ptr<IBuffer>> buffers;
	lasting(mixer(), "D1.sound", 100, 10.f, &buffers);
	lasting(mixer(), "e1.sound", 100, 10.f, &buffers);
	writeSheet("door.sound", atom("Gain", "-6"), "context_sound.dfn", atom("PatternName", "D%0"));
	std::unique_ptr<CSound> imported = import("door.sound");
	auto* door = dynamic_cast<CContextSound*>(imported.get());
	ASSERT_NE(door, nullptr);
	EXPECT_EQ(door->getPatternName(), "D%0");
	EXPECT_EQ(door->getContainer(), nullptr); // built on first use
	CSoundContext one;
	one.ArgValues[0] = 1;
	// Builds the table of the first pattern, so that the read below has an old table to throw
	// away.
	ASSERT_NE(door->resolveSound(one), nullptr);

	CContextSound other;
	other.setPatternName("E%0");
	CMemStream out(false);
	other.serial(out);
	CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	door->serial(in); // a new pattern: the table goes and is built again from it
	EXPECT_EQ(door->getPatternName(), "E%0");
	EXPECT_EQ(door->getContainer(), nullptr);
	CSound* found = door->resolveSound(one);
	ASSERT_NE(found, nullptr);
	// Finding e1.sound with the same argument proves the new table is in use: the old one would
	// have answered with d1.sound.
	EXPECT_EQ(found->getName().toString(), "e1.sound");
	for (uint32 cut : {3u, out.length() - 1})
	{
		// 3 bytes don't fill even the first four-byte field, and the other cut lacks just the last
		// byte of the record. Both must throw and not leave a half-read sound unnoticed.
		CMemStream part(true);
		part.fillFrom(out.buffer(), cut);
		CContextSound s;
		EXPECT_THROW(s.serial(part), EStream) << cut;
	}
}
