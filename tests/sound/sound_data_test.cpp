// Sound descriptions from sheets and packed records, the sound bank and the sample banks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "../misc/text_log_capture.h"
#include "null_mixer_fixture.h"
#include "sample_bank_file.h"
#include "test_support.h"
#include "vyx/dorvain/u_form_loader.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/sound/background_sound_manager.h"
#include "vyx/sound/group_controller_root.h"
#include "vyx/sound/sample_bank_manager.h"
#include "vyx/sound/sound_bank.h"

namespace fs = std::filesystem;
using namespace VXSOUND;
using namespace VXMISC;

namespace
{

class SoundData : public VXTEST::CNullMixerFixture
{
protected:
	void SetUp() override
	{
		VXTEST::CNullMixerFixture::SetUp();
		Dir = VXTEST::workDir() / "sound_data";
		fs::remove_all(Dir);
		fs::create_directories(Dir / "sheets");
		for (const auto& f : fs::directory_iterator(VYX_SOUND_DATA_DIR))
			fs::copy_file(f.path(), Dir / "sheets" / f.path().filename(), fs::copy_options::overwrite_existing);
		CPath::addSearchPath(Dir.string(), true, false);
	}

	// A sound sheet: the common keys as given, the ".SoundType" struct of a definition.
	void writeSheet(const std::string& name, const std::string& keys, const std::string& dfn = "simple_sound.dfn",
		const std::string& typeKeys = "")
	{
		std::ofstream(Dir / "sheets" / name) << "<?xml version=\"1.0\"?>\n<FORM><STRUCT>" << keys
											 << "<VSTRUCT Name=\"SoundType\" DfnName=\"" << dfn << "\">" << typeKeys
											 << "</VSTRUCT></STRUCT></FORM>\n";
		CPath::addSearchFile((Dir / "sheets" / name).string());
	}

	static std::string atom(const std::string& name, const std::string& value)
	{
		return "<ATOM Name=\"" + name + "\" Value=\"" + value + "\"/>";
	}

	// The description of a sheet, through the factory.
	std::unique_ptr<CSound> import(const std::string& name)
	{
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
IBuffer* namedBuffer(CAudioMixerUser& mixer, const std::string& name, uint32 samples)
{
	IBuffer* b = mixer.getSoundDriver()->createBuffer();
	b->setName(mixer.map(name));
	b->setFormat(IBuffer::FormatPCM, 1, 16, 1000);
	std::vector<uint8> data(samples * 2);
	b->fill(data.data(), uint32(data.size()));
	return b;
}

} // namespace

TEST_F(SoundData, FactoryConvertsTheSheetKeys)
{
	init();
	struct CCase
	{
		std::string Keys;
		float Gain, Pitch, Inner;
		CSound::TPriorityLevel Priority;
	} cases[] = {
		{atom("Gain", "6") + atom("Transpose", "12") + atom("Priority", "3") + atom("InternalConeAngle", "720"), 1.f, 2.f,
			float(2 * M_PI), CSound::PriorityHighest},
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
		EXPECT_NEAR(s->getGain(), c.Gain, c.Gain * 1e-5f) << name;
		EXPECT_FLOAT_EQ(s->getPitch(), c.Pitch) << name;
		EXPECT_FLOAT_EQ(s->getConeInnerAngle(), c.Inner) << name;
		EXPECT_EQ(s->getPriority(), c.Priority) << name;
		EXPECT_EQ(s->getName().toString(), name);
		EXPECT_EQ(s->getGroupController(), CGroupControllerRoot::getInstance()->getGroupController("sound:effects:game"));
		EXPECT_EQ(mixer().unmap(static_cast<CSimpleSound&>(*s).getBuffername()), "step");
	}
	std::unique_ptr<CSound> unit = import("case0.sound");
	EXPECT_EQ(unit->getPitch(), 2.f);

	// The definition names the kind, whole and case-sensitively; a sheet without one is refused.
	VXTEST::CTextLogCapture log;
	VXTEST::CAssertCounter asserts;
	writeSheet("stream.sound", "", "stream_sound.dfn");
	writeSheet("upper.sound", "", "Simple_sound.dfn");
	std::ofstream(Dir / "sheets" / "none.sound") << "<?xml version=\"1.0\"?>\n<FORM><STRUCT>" << atom("Gain", "0")
												 << "</STRUCT></FORM>\n";
	CPath::addSearchFile((Dir / "sheets" / "none.sound").string());
	std::unique_ptr<CSound> stream = import("stream.sound");
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(stream->getKind(), CSound::KindStream);
	EXPECT_EQ(import("upper.sound"), nullptr);
	EXPECT_TRUE(log.contains("SoundType unsuported : Simple_sound.dfn"));
	EXPECT_EQ(import("none.sound"), nullptr);
	EXPECT_TRUE(log.contains("No SoundType in : none.sound"));
	EXPECT_GE(asserts.count(), 1u);
}

TEST_F(SoundData, RecordsRoundTripAndRefuseDamage)
{
	init();
	writeSheet("step.sound", atom("Gain", "-6") + atom("Loop", "true") + atom("Priority", "2"), "simple_sound.dfn",
		atom("Filename", "sfx/step.wav") + atom("MinDistance", "2.5") + atom("MaxDistance", "40") + atom("Alpha", "0.25"));
	CSoundSheetSerializer written;
	written.Sound = import("step.sound");
	ASSERT_NE(written.Sound, nullptr);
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
		CMemStream part(true);
		part.fillFrom(out.buffer(), cut);
		CSoundSheetSerializer s;
		EXPECT_THROW(s.serial(part), EStream) << cut;
	}
	std::vector<uint8> bytes(out.buffer(), out.buffer() + out.length());
	bytes[12] = 9; // the priority
	CMemStream bad(true);
	bad.fillFrom(bytes.data(), uint32(bytes.size()));
	CSoundSheetSerializer s;
	EXPECT_THROW(s.serial(bad), EStream);
	bytes[0] = 7;
	CMemStream unknown(true);
	unknown.fillFrom(bytes.data(), uint32(bytes.size()));
	s.serial(unknown);
	EXPECT_EQ(s.Sound, nullptr);
}

TEST_F(SoundData, BankLoadsSheetsThroughItsPackedFile)
{
	writeSheet("step.sound", atom("Gain", "-6"), "simple_sound.dfn", atom("Filename", "step.wav"));
	writeSheet("wind.sound", "", "complex_sound.dfn");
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
	std::vector<CSheetId> names{CSheetId::Unknown};
	bank->getNames(names);
	EXPECT_EQ(names.size(), 3u); // appended
	const float gain = step->getGain();

	// Without updates the bank reads the packed file alone.
	Mixer.reset();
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
	const size_t lines = log.lines();
	EXPECT_EQ(bank->getSound(CSheetId::Unknown), nullptr);
	EXPECT_EQ(log.lines(), lines); // silent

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
	first->setBuffer(step.get());
	second->setBuffer(step.get());
	EXPECT_EQ(bank->numBufferAssocs(), 1u);
	bank->onBufferUnloaded(mixer().map("step"));
	EXPECT_EQ(first->fetchBuffer(), nullptr);
	std::vector<std::pair<std::string, CSound*>> subs;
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

TEST_F(SoundData, SampleBanksLoadTheirFileInTheMixersFormat)
{
	VXTEST::CTextLogCapture log;
	std::vector<sint16> tone(400);
	for (size_t i = 0; i < tone.size(); ++i)
		tone[i] = sint16(8000 * std::sin(double(i) / 8));
	VXTEST::writeSampleBank((Dir / "forest.sample_bank").string(),
		{{"data/bird.wav", tone, 22050}, {"wind.wav", std::vector<sint16>(100, 3), 11025}});
	CPath::addSearchFile((Dir / "forest.sample_bank").string());
	for (bool adpcm : {false, true})
	{
		Mixer.reset(); // one mixer at a time
		Mixer.reset(UAudioMixer::createAudioMixer());
		Mixer->init(8, false, adpcm, nullptr, false, ISoundDriver::DriverAuto, false, true);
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
		EXPECT_EQ(b->getSize(), adpcm ? 200u : 800u);
		EXPECT_EQ(bird.fetchBuffer(), b); // the waiting sound found it
		EXPECT_EQ(Mixer->getLoadedSampleBytes(), bank->getSize());

		// A second load warns; unloading keeps the names without buffers.
		Mixer->loadSampleBank(false, "forest");
		EXPECT_TRUE(log.contains("Trying to load an already loaded bank : forest"));
		EXPECT_TRUE(Mixer->releaseSampleBank("forest"));
		EXPECT_EQ(bank->getSampleCount(), 2u);
		EXPECT_EQ(bank->getSample(mixer().map("bird")), nullptr);
		EXPECT_EQ(bird.fetchBuffer(), nullptr);
		EXPECT_EQ(Mixer->getLoadedSampleBytes(), 0u);
		std::vector<std::pair<std::string, uint32>> listed;
		Mixer->listLoadedSampleBanks(listed);
		EXPECT_TRUE(listed.empty());
		Mixer->loadSampleBank(false, "forest");
		EXPECT_NE(bird.fetchBuffer(), nullptr);
		Mixer->listLoadedSampleBanks(listed);
		ASSERT_EQ(listed.size(), 1u);
		EXPECT_EQ(listed[0].first, "forest");
		Sounds.clear();
	}
}

TEST_F(SoundData, DamagedSampleBanksLoadNothingAndAreDeletedOnlyWhereTheBuilderWrites)
{
	VXTEST::CTextLogCapture log;
	const fs::path built = Dir / "built";
	fs::create_directories(built);
	VXTEST::writeSampleBank((built / "good.sample_bank").string(), {{"a.wav", std::vector<sint16>(64, 1)}});
	std::string bytes;
	{
		std::ifstream f(built / "good.sample_bank", std::ios::binary);
		bytes.assign(std::istreambuf_iterator<char>(f), {});
	}
	auto put = [&](const fs::path& p, std::string b) {
		std::ofstream(p, std::ios::binary) << b;
		CPath::addSearchFile(p.string());
	};
	std::string check = bytes;
	check[0] = 8;
	put(built / "checked.sample_bank", check);
	put(Dir / "cut.sample_bank", bytes.substr(0, bytes.size() - 40)); // into the PCM block
	put(Dir / "short.sample_bank", bytes.substr(0, 12));

	Mixer.reset(UAudioMixer::createAudioMixer());
	mixer().setSamplePaths((Dir / "wav").string(), built.string());
	Mixer->init(8, false, false, nullptr, false, ISoundDriver::DriverAuto, false, true);
	mixer().setPackedSheetPath(Dir.string(), true); // after the start-up's bank building
	for (const char* name : {"checked", "cut", "short"})
	{
		EXPECT_EQ(Mixer->loadSampleBank(false, name), 0u) << name;
		CSampleBank* bank = mixer().getSampleBankManager()->findBank(mixer().map(name));
		ASSERT_NE(bank, nullptr);
		EXPECT_TRUE(bank->isLoaded()) << name;
		EXPECT_EQ(bank->getSampleCount(), 0u) << name;
	}
	EXPECT_TRUE(log.contains("Exception"));
	EXPECT_TRUE(log.contains("during loading of sample bank"));
	EXPECT_FALSE(fs::exists(built / "checked.sample_bank")); // the builder makes it again
	EXPECT_TRUE(fs::exists(Dir / "cut.sample_bank"));		 // not the builder's: kept
	EXPECT_TRUE(log.contains("lies outside the sample bank directory"));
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
	std::ofstream(Dir / "sheets" / "weather.banks")
		<< "<?xml version=\"1.0\"?>\n<FORM><STRUCT><ARRAY Name=\"VirtualBanks\">"
		   "<STRUCT><ATOM Name=\"VirtualName\" Value=\"weather\"/><ARRAY Name=\"FilteredBank\">"
		   "<STRUCT><ATOM Name=\"SampleBank\" Value=\"rain\"/><ATOM Name=\"Filter\" Value=\"0\"/></STRUCT>"
		   "<STRUCT><ATOM Name=\"SampleBank\" Value=\"sun\"/><ATOM Name=\"Filter\" Value=\"1\"/></STRUCT>"
		   "<STRUCT><ATOM Name=\"SampleBank\" Value=\"nowhere\"/><ATOM Name=\"Filter\" Value=\"0\"/></STRUCT>"
		   "</ARRAY></STRUCT>"
		   "<STRUCT><ATOM Name=\"VirtualName\" Value=\"empty\"/></STRUCT>"
		   "</ARRAY></STRUCT></FORM>\n";
	CPath::addSearchPath((Dir / "sheets").string(), false, false);
	init();
	CSampleBankManager* banks = mixer().getSampleBankManager();
	VXDORVAIN::UFormLoader* loader = VXDORVAIN::UFormLoader::createLoader();
	{
		CSmartPtr<VXDORVAIN::UForm> form = loader->loadForm("weather.banks");
		ASSERT_TRUE(form);
		banks->init(&form->getRootNode());
	}
	VXDORVAIN::UFormLoader::releaseLoader(loader);
	banks->init(nullptr);
	EXPECT_EQ(banks->findBank(mixer().map("empty")), nullptr); // no member: no bank
	ASSERT_NE(banks->findBank(mixer().map("weather")), nullptr);
	new CSampleBank(mixer().map("rain"), banks);
	new CSampleBank(mixer().map("sun"), banks);
	UAudioMixer::TBackgroundFlagStates flags;
	flags.Flags[0] = true;
	mixer().getBackgroundSoundManager()->setBackgroundFlags(flags);
	Mixer->loadSampleBank(false, "weather");
	EXPECT_TRUE(banks->findBank(mixer().map("rain"))->isLoaded());
	EXPECT_FALSE(banks->findBank(mixer().map("sun"))->isLoaded());
	EXPECT_NE(banks->findSample(mixer().map("rain")), nullptr);
	EXPECT_EQ(banks->findSample(mixer().map("sun")), nullptr);
}
